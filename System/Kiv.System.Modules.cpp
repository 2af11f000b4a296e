#include "Kiv.System.Modules.h"

#include "Dorvane.AppFolders.h"
#include "Kiv.AppFolders.h"
#include "Kiv.Profiler.h"
#include "Kiv.System.Async.h"
#include "Kiv.System.DebugSwitches.h"
#include "Kiv.System.DiagnosticsWriter.h"
#include "Kiv.System.Encoding.Uchardet.h"
#include "Kiv.System.Encoding.h"
#include "Kiv.System.HeapProbe.h"
#include "Kiv.System.HiresTimer.h"
#include "Kiv.System.Logging.LogFile.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.QueueGuard.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.Services.h"
#include "Kiv.System.SmartReferences.h"
#include "Kiv.System.TaskPool.h"
#include "Kiv.System.ValidObject.h"
#include "Kiv.System.Version.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Kiv.AppFolders", &InitializeAppFolders, &FinalizeAppFolders},
    {"Dorvane.AppFolders", &InitializeDorvaneAppFolders, nullptr},
    {"Kiv.System.DiagnosticsWriter", nullptr, &FinalizeDiagnosticsWriter},
    {"Kiv.System.DebugSwitches", &InitializeDebugSwitches, &FinalizeDebugSwitches},
    {"Kiv.System.HeapProbe", &InitializeHeapProbe, &FinalizeHeapProbe},
    {"Kiv.System.QueueGuard", &InitializeQueueGuard, &FinalizeQueueGuard},
    {"Kiv.System.Logging", &InitializeLogging, &FinalizeLogging},
    {"Kiv.System.Logging.LogFile", &InitializeLogFile, &FinalizeLogFile},
    {"Kiv.System.SmartReferences", &InitializeSmartReferences, &FinalizeSmartReferences},
    {"Kiv.System.Services", &InitializeServices, &FinalizeServices},
    {"Kiv.System.Rtti", &InitializeRtti, &FinalizeRtti},
    {"Kiv.System.ValidObject", &InitializeValidObject, nullptr},
    {"Kiv.System.Encoding", &InitializeEncoding, &FinalizeEncoding},
    // The task pool before the asynchronous jobs, so the jobs stop first at shutdown.
    {"Kiv.System.TaskPool", &TKivTaskPool::Initialize, &TKivTaskPool::Finalize},
    {"Kiv.System.Async", &InitializeAsync, &FinalizeAsync},
    // Stopwatch frequency first: the profiler's report converts its ticks with it.
    {"Kiv.System.HiresTimer", &InitializeHiresTimer, nullptr},
    {"Kiv.System.Version", &InitializeVersion, &FinalizeVersion},
    {"Kiv.Profiler", &InitializeProfiler, &FinalizeProfiler},
    // The charset-detecting plug-in replaces the base detector last of all.
    {"Kiv.System.Encoding.Uchardet", &InitializeEncodingUchardet, nullptr},
});

} // namespace

std::span<const TModuleInit> KivSystemModules()
{
    return Modules;
}
