// A logger that keeps the lines it is given, and the scope that turns logging on with one
// of them registered, for the suites that check what the program logs.
#pragma once

#include "Kiv.System.Logging.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <mutex>

// Any thread: jobs and pool threads log too. A line with parameters is "msg / params".
class TRecordingLogger : public ILogger
{
public:
    void Log(const QString& msg, const QString& params) override
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FLines.append(params.isEmpty() ? msg : msg + QStringLiteral(" / ") + params);
    }
    void CheckStartupTime(double maxTime) override
    {
        const std::lock_guard<std::mutex> lock(FLock);
        FStartupLimits.append(maxTime);
    }

    [[nodiscard]] QStringList Lines()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FLines;
    }
    [[nodiscard]] QList<double> StartupLimits()
    {
        const std::lock_guard<std::mutex> lock(FLock);
        return FStartupLimits;
    }

private:
    std::mutex FLock;
    QStringList FLines;           // guarded by FLock
    QList<double> FStartupLimits; // guarded by FLock
};

// Logging initialized and switched on, with Logger registered, until the scope ends.
class TRecordedLogging
{
public:
    TRecordedLogging()
    {
        InitializeLogging();
        TLogging::Enabled = true;
        TLogging::Active = true;
        TLogging::RegisterLogger(Logger);
    }
    ~TRecordedLogging() { FinalizeLogging(); }
    TRecordedLogging(const TRecordedLogging&) = delete;
    TRecordedLogging& operator=(const TRecordedLogging&) = delete;

    const std::shared_ptr<TRecordingLogger> Logger = std::make_shared<TRecordingLogger>();
};
