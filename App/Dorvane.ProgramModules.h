// The start-up lists of every library in the program's layer order: each library's modules
// may use those of the libraries before it. The executable and the benchmarks start the
// same way.
#pragma once

#include "Kiv.System.ModuleInit.h"

#include <span>

[[nodiscard]] std::span<const std::span<const TModuleInit>> ProgramModuleLists();

// Runs every list in order; false (after printing why to stderr) when one of them fails.
[[nodiscard]] bool StartProgramModules(TModuleRunner& modules);
