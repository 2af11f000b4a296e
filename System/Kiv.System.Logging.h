// The one entry point for diagnostic lines: TLogging hands each message (with a thread
// prefix off the main thread) to every registered logger, and traces routine spans with
// "enter"/"exit" lines. Nothing is written until both switches are on.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

class TObject;

class ILogger
{
public:
    virtual ~ILogger() = default;
    // Writes one message; may be called from several threads at once.
    virtual void Log(const QString& msg, const QString& params) = 0;
    // Reports a start-up that took longer than maxTime (a fraction of a day).
    virtual void CheckStartupTime(double maxTime) = 0;
};

// What the profiler hands back for a measured call: destroying it ends the call.
class IProfilerSpan
{
public:
    virtual ~IProfilerSpan() = default;
};

class IProfiler
{
public:
    virtual ~IProfiler() = default;
    [[nodiscard]] virtual std::unique_ptr<IProfilerSpan> BeginProc(const QString& name,
                                                                   const QString& params) = 0;
};

// A traced span: logs its exit line when destroyed (if logging is still on then). Empty
// when logging was off at BeginProc.
class TLogItem
{
public:
    TLogItem() = default;
    TLogItem(QString name, QString params, QString id);
    TLogItem(TLogItem&& other) noexcept;
    TLogItem& operator=(TLogItem&& other) noexcept;
    TLogItem(const TLogItem&) = delete;
    TLogItem& operator=(const TLogItem&) = delete;
    ~TLogItem();

    [[nodiscard]] bool IsActive() const noexcept { return FActive; }

private:
    void End() noexcept;

    QString FName;
    QString FParams;
    QString FID;
    bool FActive = false;
};

// Class-level state only; never instantiated. Every operation does something only while
// Enabled and Active are both true. Any thread.
class TLogging
{
public:
    TLogging() = delete;

    static void RegisterLogger(std::shared_ptr<ILogger> logger);
    // Removes the first registration of logger; an unknown logger is ignored.
    static void UnregisterLogger(const std::shared_ptr<ILogger>& logger);

    // Hands msg (prefixed "[thread <id>] " off the main thread) to every logger outside the
    // list lock; an exception from a logger is dropped and the others are still called.
    static void Log(const QString& msg, const QString& params = QString());
    // "<address> <class name> <msg>"; a null obj writes nothing.
    static void Log(const TObject* obj, const QString& msg, const QString& params = QString());
    // Inside a catch block whose error is deliberately not passed on: logs
    // "<where>: <the error's message> (dropped)", so that nothing vanishes unseen. Never raises.
    static void LogDropped(const QString& where) noexcept;

    // Logs "<name> enter <id>" and returns the span whose end logs "<name> exit  <id>";
    // ids are the trace counter in 10 digits. An empty span while logging is off.
    [[nodiscard]] static TLogItem BeginProc(const QString& name, const QString& params = QString());

    // Passes maxTime (a fraction of a day) to every logger; a logger's exception reaches
    // the caller.
    static void CheckStartupTime(double maxTime);

    static std::atomic<bool> Enabled;
    static std::atomic<bool> Active;
    // Filled by the profiler while profiling is on; never called from here.
    static std::shared_ptr<IProfiler> Profiler;

private:
    [[nodiscard]] static bool IsOn() noexcept { return Enabled.load() && Active.load(); }
};

// Module steps: initialization empties the logger list and turns both switches off;
// finalization empties the list and clears Profiler. Main thread.
void InitializeLogging();
void FinalizeLogging();
