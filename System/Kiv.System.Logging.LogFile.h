// The file logger: turns each message of TLogging into one time-stamped line of this run's
// log, written at once through the run-log writer or, in cached mode, by its thread every
// 50 ms. Its module writes "Program started" and "Program stopped".
#pragma once

#include "Kiv.System.Logging.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Turns text into a fragment of one line: leading blanks and blanks after a line break
// vanish, a tab becomes a blank, every run of line breaks becomes " | ", breaks at the end
// vanish.
[[nodiscard]] QString FlattenLogText(const QString& text);

// The writer thread behind TFileLogger; FLock also serializes all writing of the logger.
class TLogThread
{
public:
    TLogThread();
    TLogThread(const TLogThread&) = delete;
    TLogThread& operator=(const TLogThread&) = delete;
    // Stops the thread; lines queued before are written by its last round.
    ~TLogThread();

private:
    friend class TFileLogger;

    void Execute();
    // Writes and empties the queue; FLock held.
    void WriteQueued();

    std::mutex FLock;
    std::condition_variable FWake;
    QString FFileName;     // guarded by FLock
    QString FFolder;       // guarded by FLock
    bool FEnabled = false; // guarded by FLock
    bool FStop = false;    // guarded by FLock
    QStringList FMessages; // guarded by FLock
    std::thread FThread;   // last member: starts once the others exist
};

class TFileLogger : public ILogger
{
public:
    TFileLogger();

    // One line "yyyy-mm-dd hh:nn:ss.zzz  <msg> <params>" without trailing blanks; never throws.
    void Log(const QString& msg, const QString& params) override;
    // Logs "Slow startup detected: hh:nn:ss.zzz" when more than maxTime (a fraction of a
    // day) passed since the logger was created.
    void CheckStartupTime(double maxTime) override;

    [[nodiscard]] bool Enabled();
    void SetEnabled(bool value);
    [[nodiscard]] QString Folder();
    void SetFolder(const QString& value);
    [[nodiscard]] QString FileName();
    void SetFileName(const QString& value);
    [[nodiscard]] bool Cached() const noexcept { return FCached; }
    void SetCached(bool value) noexcept { FCached = value; }

protected:
    // The clock behind CheckStartupTime.
    [[nodiscard]] virtual std::chrono::steady_clock::duration Elapsed() const;

private:
    std::chrono::steady_clock::time_point FStartTime;
    TLogThread FLogThread;
    bool FCached = false;
};

// Module steps. Initialization (after logging and the diagnostics settings) does nothing at
// dlOff; otherwise turns TLogging on, registers a direct-mode file logger on this run's log
// and logs "Program started". Finalization logs "Program stopped" and unregisters it.
void InitializeLogFile();
void FinalizeLogFile();
