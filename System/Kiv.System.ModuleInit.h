// Ordered module start-up without static constructors: each library lists its modules'
// initialization and finalization steps, the executable (or a test) runs the lists in
// layer order and finalizes in reverse.
#pragma once

#include <span>
#include <vector>

struct TModuleInit
{
    const char* Name;
    void (*Initialize)(); // may be null
    void (*Finalize)();   // may be null
};

// Runs module lists in the order given and finalizes every initialized module in
// reverse, at the latest in its destructor. Main thread only.
class TModuleRunner
{
public:
    TModuleRunner() = default;
    TModuleRunner(const TModuleRunner&) = delete;
    TModuleRunner& operator=(const TModuleRunner&) = delete;
    ~TModuleRunner();

    // Initializes the modules in list order. When one throws, the modules already
    // initialized are finalized in reverse and the exception propagates.
    void Initialize(std::span<const TModuleInit> modules);

    // Finalizes everything initialized so far, newest first; never throws.
    void FinalizeAll() noexcept;

private:
    std::vector<const TModuleInit*> FInitialized;
};
