// Starts the external watchdog program at the deep diagnostics level: "DorvaneWatchdog"
// beside the executable, given this process's identifier and the run-log path.
#pragma once

// At most once per process and only at dlDeep; does nothing when the program is missing.
// The arguments go to the program as they are, without a shell. Any failure is ignored.
// Main thread.
void StartWatchdog();
