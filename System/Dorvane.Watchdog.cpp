/*
 * Launches a separate program detached from this process, so that it can outlive it, passing the
 * process id and run-log path.
 */
#include "Dorvane.Watchdog.h"

#include "Kiv.System.DebugSwitches.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <atomic>

void StartWatchdog()
{
    static std::atomic<bool> started{false};
    // The level is tested first, so a call below the deep level does not use up the single start.
    if (!IsDeepDiagnostics() || started.exchange(true))
        return;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/DorvaneWatchdog");
    if (!QFileInfo(program).isFile())
        return;
    QProcess watchdog;
    watchdog.setProgram(program);
    watchdog.setArguments({QString::number(QCoreApplication::applicationPid()), GetRunLogFileName()});
    watchdog.setStandardInputFile(QProcess::nullDevice());
    watchdog.setStandardOutputFile(QProcess::nullDevice());
    watchdog.setStandardErrorFile(QProcess::nullDevice());
    watchdog.startDetached();
}
