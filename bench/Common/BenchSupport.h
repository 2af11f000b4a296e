// What every benchmark program shares: the smoke-size switch CI uses to keep each benchmark
// building and running in seconds, the process's peak resident memory, and the program's
// own module start-up (ProgramModuleLists, StartProgramModules).
#pragma once

#include "Dorvane.ProgramModules.h"

#include <cstdint>
#include <span>
#include <vector>

// True when DORVANE_BENCH_SMOKE is set to a non-empty value other than "0".
[[nodiscard]] bool BenchSmoke();

// The full size, or the smoke size when the smoke switch is on.
[[nodiscard]] std::int64_t BenchSize(std::int64_t full, std::int64_t smoke);

// VmHWM of /proc/self/status in KiB (0 where it cannot be read).
[[nodiscard]] double PeakResidentKiB();

// VmRSS of /proc/self/status in KiB (0 where it cannot be read).
[[nodiscard]] double ResidentKiB();

// Resets the peak to the current resident size (Linux clear_refs "5"); false where refused.
bool ResetPeakResident();

// The middle value (the upper one of an even count); 0 for none.
[[nodiscard]] double MedianOf(std::vector<double> values);
