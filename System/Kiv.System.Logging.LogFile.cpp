/*
 * Turns each log message into one time-stamped line and appends it to the diagnostics text, either
 * at once on the calling thread or through a queue that a background thread empties. One mutex
 * guards the settings, the queue and the writing, so lines from several threads stay whole. The
 * start step switches logging on and registers the logger before it sends the first message; the
 * stop step sends the last message before it unregisters the logger.
 */
#include "Kiv.System.Logging.LogFile.h"

#include "Kiv.System.CrashGuard.h"
#include "Kiv.System.DebugSwitches.h"
#include "Kiv.System.DiagnosticsWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

constexpr auto CachedInterval = std::chrono::milliseconds(50);

std::shared_ptr<TFileLogger> FileLogger; // main thread only

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

} // namespace

QString FlattenLogText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // A break is held back until the next visible character, which merges runs and drops breaks at
    // the end: "a\r\n\r\n  b\n" gives "a | b".
    bool breakPending = false;
    for (const QChar c : text) {
        if (c == u'\t' || c == u' ') {
            if (!breakPending && !out.isEmpty())
                out += u' ';
        } else if (c == u'\r' || c == u'\n') {
            breakPending = true;
        } else {
            if (breakPending && !out.isEmpty())
                out += QStringLiteral(" | ");
            breakPending = false;
            out += c;
        }
    }
    return out;
}

TLogThread::TLogThread() : FThread([this] { Execute(); }) {}

TLogThread::~TLogThread()
{
    {
        // Setting the flag under the lock keeps the thread from missing it between testing the
        // condition and falling asleep.
        const std::lock_guard<std::mutex> lock(FLock);
        FStop = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TLogThread::Execute()
{
    EnsureThreadStackGuarantee();
    std::unique_lock<std::mutex> lock(FLock);
    while (!FStop) {
        // The wait gives up FLock while sleeping and holds it again on return, as WriteQueued
        // needs. A stop ends the wait early, and the round below still writes what is queued.
        FWake.wait_for(lock, CachedInterval, [this] { return FStop; });
        WriteQueued();
    }
}

void TLogThread::WriteQueued()
{
    // Without this test every idle round would append a bare line break.
    if (FMessages.isEmpty())
        return;
    try {
        AppendDiagnosticsText(FMessages.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    } catch (...) {
        // The batch is lost; the queue is emptied all the same.
    }
    FMessages.clear();
}

TFileLogger::TFileLogger() : FStartTime(std::chrono::steady_clock::now())
{
    SetEnabled(true);
}

void TFileLogger::Log(const QString& msg, const QString& params)
{
    // Enabled() takes FLock itself and the mutex is not recursive, so this must come before the
    // lock below.
    if (!Enabled())
        return;
    const std::lock_guard<std::mutex> lock(FLogThread.FLock);
    try {
        char stamp[DiagnosticsTimestampLength];
        QString line = QString::fromLatin1(stamp, static_cast<qsizetype>(WriteLocalTimestamp(stamp))) +
                       FlattenLogText(msg) + u' ' + FlattenLogText(params);
        // The blank between msg and params is there even when params is empty, so it has to be
        // trimmed here.
        qsizetype end = line.size();
        while (end > 0 && IsBlankOrControl(line[end - 1]))
            --end;
        line.truncate(end);
        if (FCached) {
            FLogThread.FMessages.append(line);
            return;
        }
        // The folder is made only when the file cannot be opened: looking for it before
        // every line would cost more than the line.
        line += QStringLiteral("\r\n");
        if (!AppendDiagnosticsText(line) && !FLogThread.FFolder.isEmpty() &&
            QDir().mkpath(FLogThread.FFolder))
            AppendDiagnosticsText(line);
    } catch (...) {
        // A line that cannot be formatted is dropped.
    }
}

std::chrono::steady_clock::duration TFileLogger::Elapsed() const
{
    return std::chrono::steady_clock::now() - FStartTime;
}

void TFileLogger::CheckStartupTime(double maxTime)
{
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Elapsed());
    // A day has 86400000 ms, so a maxTime of 0.0001 allows 8640 ms; exactly that much is not yet
    // slow.
    if (static_cast<double>(elapsed.count()) <= maxTime * 86400000.0)
        return;
    // The remainder keeps the value within one day, as QTime requires: 25 hours would show as
    // 01:00:00.000.
    const QTime time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(elapsed.count() % 86400000));
    Log(QStringLiteral("Slow startup detected: ") + time.toString(QStringLiteral("HH:mm:ss.zzz")), QString());
}

bool TFileLogger::Enabled()
{
    const std::lock_guard<std::mutex> lock(FLogThread.FLock);
    return FLogThread.FEnabled;
}

void TFileLogger::SetEnabled(bool value)
{
    const std::lock_guard<std::mutex> lock(FLogThread.FLock);
    FLogThread.FEnabled = value;
}

QString TFileLogger::Folder()
{
    const std::lock_guard<std::mutex> lock(FLogThread.FLock);
    return FLogThread.FFolder;
}

void TFileLogger::SetFolder(const QString& value)
{
    const std::lock_guard<std::mutex> lock(FLogThread.FLock);
    FLogThread.FFolder = value;
}

QString TFileLogger::FileName()
{
    const std::lock_guard<std::mutex> lock(FLogThread.FLock);
    return FLogThread.FFileName;
}

void TFileLogger::SetFileName(const QString& value)
{
    const std::lock_guard<std::mutex> lock(FLogThread.FLock);
    FLogThread.FFileName = value;
}

void InitializeLogFile()
{
    if (!IsLoggingOn())
        return;
    TLogging::Enabled.store(true);
    TLogging::Active.store(true);
    auto logger = std::make_shared<TFileLogger>();
    logger->SetCached(false);
    const QFileInfo runLog(GetRunLogFileName());
    logger->SetFolder(runLog.absolutePath());
    logger->SetFileName(runLog.fileName());
    // Kept because unregistering looks the logger up by this same pointer.
    FileLogger = logger;
    TLogging::RegisterLogger(logger);
    TLogging::Log(QStringLiteral("Program started"));
}

void FinalizeLogFile()
{
    // Null when initialization returned early with logging off.
    if (!FileLogger)
        return;
    TLogging::Log(QStringLiteral("Program stopped"));
    TLogging::UnregisterLogger(FileLogger);
    FileLogger.reset();
}
