#include "Kiv.System.CrashGuard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The alternate stack of one thread: mapped on first use with a guard page below it,
// unmapped when the thread ends (after the kernel has been told to stop using it).
class TAltStack
{
public:
    TAltStack() = default;
    TAltStack(const TAltStack&) = delete;
    TAltStack& operator=(const TAltStack&) = delete;

    ~TAltStack()
    {
        if (!FMapping)
            return;
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == FStack) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        munmap(FMapping, FMappingSize);
    }

    void Ensure() noexcept
    {
        if (FMapping)
            return;
        stack_t current{};
        if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE) &&
            current.ss_size >= static_cast<size_t>(CrashGuardStackGuarantee))
            return;
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t size = static_cast<size_t>(CrashGuardStackGuarantee);
        void* mapping =
            mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapping == MAP_FAILED)
            return;
        // Stacks grow down: a handler that overruns the alternate stack hits the guard page.
        mprotect(mapping, page, PROT_NONE);
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(mapping) + page;
        stack.ss_size = size;
        if (sigaltstack(&stack, nullptr) != 0) {
            munmap(mapping, size + page);
            return;
        }
        FMapping = mapping;
        FMappingSize = size + page;
        FStack = stack.ss_sp;
    }

private:
    void* FMapping = nullptr;
    size_t FMappingSize = 0;
    void* FStack = nullptr;
};

thread_local TAltStack ThreadAltStack;

} // namespace

void EnsureThreadStackGuarantee() noexcept
{
    ThreadAltStack.Ensure();
}
