/*
 * Decides once at start-up how much diagnostics this run collects and where its log goes.
 * InitializeDebugSwitches combines the stored level with the environment, keeps the result in
 * ProcessLevel and RunLogFileName, and the plain getters then answer from these two.
 * WriteDiagnosticLevel changes only the ini file, so the running process keeps its level.
 */
#include "Kiv.System.DebugSwitches.h"

#include "Kiv.AppFolders.h"
#include "Kiv.System.CrashGuard.h"
#include "Kiv.System.DiagnosticsWriter.h"
#include "Kiv.System.IniFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

namespace {

TDiagnosticLevel ProcessLevel = dlOff;
QString RunLogFileName;

constexpr QLatin1String DebugSection("Debug");
constexpr QLatin1String LevelKey("Level");

} // namespace

QString GetDataFolder()
{
    // Without a folders service the data path is empty, and the folders built on it become
    // relative, such as "Settings/".
    const std::shared_ptr<IAppFolders> folders = AppFolders();
    return folders ? folders->GetUserDataPath() : QString();
}

QString GetSettingsFolder()
{
    return GetDataFolder() + QStringLiteral("Settings/");
}

QString GetDiagnosticsFolder()
{
    QString folder = qEnvironmentVariable("KIV_DIAG_DIR");
    if (folder.isEmpty())
        folder = GetDataFolder() + QStringLiteral("Diagnostics/");
    else if (!folder.endsWith(u'/'))
        folder += u'/';
    QDir().mkpath(folder);
    return folder;
}

QString GetDebugIniFileName()
{
    return GetSettingsFolder() + QStringLiteral("debug.ini");
}

TDiagnosticLevel ReadDiagnosticLevel()
{
    try {
        const int stored = TIniFile(GetDebugIniFileName()).ReadInteger(DebugSection, LevelKey, dlLogging);
        // Checked before the cast, so that a stored 3 falls through to the default instead of
        // becoming an enum value without a name.
        if (stored >= dlOff && stored <= dlDeep)
            return static_cast<TDiagnosticLevel>(stored);
    } catch (...) {
        // Unreadable settings: the default level.
    }
    return dlLogging;
}

TDiagnosticLevel GetStoredDiagnosticLevel()
{
    return ReadDiagnosticLevel();
}

bool WriteDiagnosticLevel(TDiagnosticLevel level)
{
    try {
        if (!QDir().mkpath(GetSettingsFolder()))
            return false;
        TIniFile ini(GetDebugIniFileName());
        ini.WriteInteger(DebugSection, LevelKey, static_cast<int>(level));
        ini.UpdateFile();
        return true;
    } catch (...) {
        return false;
    }
}

TDiagnosticLevel GetDiagnosticLevel()
{
    return ProcessLevel;
}

bool IsLoggingOn()
{
    return ProcessLevel > dlOff;
}

bool IsDeepDiagnostics()
{
    return ProcessLevel == dlDeep;
}

QString GetRunLogFileName()
{
    return RunLogFileName;
}

void SetEnvironmentDefault(const char* name, const QString& value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value.toLocal8Bit());
}

void InitializeDebugSwitches()
{
    TDiagnosticLevel level = ReadDiagnosticLevel();
    // Only emptiness is tested, so a value of "0" counts as set too. The variables can raise the
    // level but not lower it: a stored dlDeep stays dlDeep when only KIV_QUEUE_GUARD is set.
    if (!qEnvironmentVariableIsEmpty("KIV_HEAP_PROBE"))
        level = dlDeep;
    else if (!qEnvironmentVariableIsEmpty("KIV_QUEUE_GUARD") && level == dlOff)
        level = dlLogging;
    ProcessLevel = level;

    RunLogFileName =
        GetDiagnosticsFolder() + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HHmmss")) +
        QStringLiteral("_p") + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".log");
    // Must come before ArmCrashGuard, which writes its first line to the run log.
    SetDiagnosticsFileName(RunLogFileName);

    if (level > dlOff) {
        // Set only after the level has been worked out, since the same variables are inputs to
        // that decision above.
        SetEnvironmentDefault("KIV_QUEUE_GUARD", QStringLiteral("1"));
        ArmCrashGuard();
    }
    if (level == dlDeep)
        SetEnvironmentDefault("KIV_HEAP_PROBE", QStringLiteral("1"));
}

void FinalizeDebugSwitches()
{
    RunLogFileName.clear();
}
