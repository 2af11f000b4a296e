// Diagnostics settings fixed at start-up: how much a run collects (the level stored in
// "debug.ini", raised by KIV_HEAP_PROBE / KIV_QUEUE_GUARD), where the diagnostics folder is
// (KIV_DIAG_DIR) and the path of this run's log.
#pragma once

#include <QString>

enum TDiagnosticLevel
{
    dlOff = 0,
    dlLogging = 1,
    dlDeep = 2,
};

// Folders end with '/'. The data folder is the folders service's per-user data path.
[[nodiscard]] QString GetDataFolder();
[[nodiscard]] QString GetSettingsFolder();
// KIV_DIAG_DIR when set and not empty, else the data folder + "Diagnostics/"; created with
// its parents on every call (failure ignored).
[[nodiscard]] QString GetDiagnosticsFolder();
[[nodiscard]] QString GetDebugIniFileName();

// [Debug] Level of "debug.ini": 0 to 2 is taken; any other value, a missing file or an
// error gives dlLogging. ReadDiagnosticLevel and GetStoredDiagnosticLevel read anew.
[[nodiscard]] TDiagnosticLevel ReadDiagnosticLevel();
[[nodiscard]] TDiagnosticLevel GetStoredDiagnosticLevel();
// Stores the level for the next start; false when the Settings folder or the file cannot
// be written. Never throws.
[[nodiscard]] bool WriteDiagnosticLevel(TDiagnosticLevel level);

// The level of this run and its run-log path, fixed by the module's initialization.
[[nodiscard]] TDiagnosticLevel GetDiagnosticLevel();
[[nodiscard]] bool IsLoggingOn();
[[nodiscard]] bool IsDeepDiagnostics();
[[nodiscard]] QString GetRunLogFileName();

// Sets the environment variable name to value only when it is unset or empty.
void SetEnvironmentDefault(const char* name, const QString& value);

// Module steps. Initialization: reads the level, raises it for KIV_HEAP_PROBE (dlDeep) or
// KIV_QUEUE_GUARD (dlLogging from dlOff), names the run log
// "<diagnostics folder>yyyy-mm-dd_hhnnss_p<pid>.log" and makes it the run-log target; above
// dlOff defaults KIV_QUEUE_GUARD to "1" and arms the crash guard; at dlDeep defaults
// KIV_HEAP_PROBE to "1". Finalization clears the run-log path. Main thread.
void InitializeDebugSwitches();
void FinalizeDebugSwitches();
