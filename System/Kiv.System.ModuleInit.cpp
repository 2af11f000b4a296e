/*
 * Runs module steps forward and unwinds them from a stack of pointers, so the caller's lists must
 * outlive the runner.
 */
#include "Kiv.System.ModuleInit.h"

TModuleRunner::~TModuleRunner()
{
    FinalizeAll();
}

void TModuleRunner::Initialize(std::span<const TModuleInit> modules)
{
    for (const TModuleInit& module : modules) {
        try {
            if (module.Initialize)
                module.Initialize();
        } catch (...) {
            FinalizeAll();
            throw;
        }
        // Recorded only after success: a module whose Initialize threw is not finalized.
        FInitialized.push_back(&module);
    }
}

void TModuleRunner::FinalizeAll() noexcept
{
    while (!FInitialized.empty()) {
        const TModuleInit* module = FInitialized.back();
        // Popped before its step runs, so a nested FinalizeAll cannot finalize it twice.
        FInitialized.pop_back();
        try {
            if (module->Finalize)
                module->Finalize();
        } catch (...) {
            // Shut-down goes on: one failing module must not keep the others alive.
        }
    }
}
