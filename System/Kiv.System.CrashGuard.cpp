#include "Kiv.System.CrashGuard.h"

#include "Kiv.System.DiagnosticsWriter.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int MaxRecords = 10;
constexpr int MaxFrames = 48;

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
// Lowest usable address of this thread's stack, 0 when unknown (read by the handler).
thread_local std::uintptr_t ThreadStackLow = 0;

// An overflow faults at the stack's low end or somewhat below it (a large frame can jump
// the guard page; the main thread's guard gap is 1 MiB).
constexpr std::uintptr_t OverflowReach = 1024 * 1024 + 65536;

struct TFatalSignal
{
    int Signal;
    const char* Name;
};

constexpr TFatalSignal FatalSignals[] = {
    {SIGSEGV, "SEGMENTATION FAULT"}, {SIGBUS, "BUS ERROR"}, {SIGILL, "ILLEGAL INSTRUCTION"},
    {SIGFPE, "ARITHMETIC FAULT"},    {SIGABRT, "ABORT"},
};
constexpr int FatalSignalCount = sizeof FatalSignals / sizeof FatalSignals[0];

std::atomic<bool> Armed{false};
std::atomic<int> Busy{0};
std::atomic<int> FaultCount{0};
std::uintptr_t ImageBase = 0;
struct sigaction Previous[FatalSignalCount];

// A fixed buffer filled without formatting routines.
class TRecordLine
{
public:
    void Put(const char* text) noexcept
    {
        while (*text && FLength < sizeof FText)
            FText[FLength++] = *text++;
    }
    void PutHex(std::uintptr_t value, int digits) noexcept
    {
        if (FLength + static_cast<size_t>(digits) > sizeof FText)
            return;
        for (int i = digits - 1; i >= 0; --i) {
            FText[FLength + static_cast<size_t>(i)] = "0123456789ABCDEF"[value & 0xF];
            value >>= 4;
        }
        FLength += static_cast<size_t>(digits);
    }
    void PutDecimal(long value) noexcept
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long rest =
            negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[n++] = static_cast<char>('0' + rest % 10);
            rest /= 10;
        } while (rest > 0);
        if (negative)
            Put("-");
        while (n > 0 && FLength < sizeof FText)
            FText[FLength++] = digits[--n];
    }
    void PutTimestamp() noexcept
    {
        if (FLength + DiagnosticsTimestampLength <= sizeof FText)
            FLength += WriteDiagnosticsTimestamp(FText + FLength);
    }
    // Ends the line with CR LF and appends it to the run log.
    void Flush() noexcept
    {
        if (FLength + 2 > sizeof FText)
            FLength = sizeof FText - 2;
        FText[FLength++] = '\r';
        FText[FLength++] = '\n';
        AppendDiagnosticsBytes(FText, FLength);
        FLength = 0;
    }

private:
    char FText[1024];
    size_t FLength = 0;
};

std::uintptr_t ProgramCounter(const void* context) noexcept
{
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

bool IsStackOverflow(const siginfo_t* info) noexcept
{
    if (info->si_signo != SIGSEGV || ThreadStackLow == 0)
        return false;
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t page = 4096;
    return address < ThreadStackLow + page && address + OverflowReach >= ThreadStackLow;
}

void WriteRecord(int index, const siginfo_t* info, void* context, bool overflow) noexcept
{
    TRecordLine line;
    line.PutTimestamp();
    line.Put(overflow ? "STACK OVERFLOW" : FatalSignals[index].Name);
    line.Put(" (");
    line.PutHex(static_cast<std::uintptr_t>(info->si_signo), 8);
    line.Put(") at ");
    line.PutHex(ProgramCounter(context), 16);
    line.Put(" on thread ");
    line.PutDecimal(static_cast<long>(syscall(SYS_gettid)));
    line.Put(", image base ");
    line.PutHex(ImageBase, 16);
    if (info->si_signo != SIGABRT) {
        line.Put(", fault address ");
        line.PutHex(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
    }
    line.Flush();

    void* frames[MaxFrames];
    const int count = backtrace(frames, MaxFrames);
    line.Put("  frames:");
    for (int i = 0; i < count; ++i) {
        if (!frames[i])
            continue;
        line.Put(" ");
        line.PutHex(reinterpret_cast<std::uintptr_t>(frames[i]), 16);
    }
    line.Flush();
    line.Put("  (the addresses above are return addresses inside the program)");
    line.Flush();
}

void CrashGuardHandler(int signal, siginfo_t* info, void* context)
{
    int index = 0;
    while (index < FatalSignalCount && FatalSignals[index].Signal != signal)
        ++index;
    if (index == FatalSignalCount)
        return;

    if (Busy.exchange(1) == 0) {
        const int count = FaultCount.fetch_add(1) + 1;
        if (count <= MaxRecords) {
            const bool overflow = IsStackOverflow(info);
            WriteRecord(index, info, context, overflow);
            // Another thread's overflow may still be recorded; any other fault ends the run.
            if (overflow)
                Busy.store(0);
        } else if (count == MaxRecords + 1) {
            static constexpr char Closing[] =
                "=== that is 10 faults; the rest of this run is not being written down ===\r\n";
            AppendDiagnosticsBytes(Closing, sizeof Closing - 1);
        }
    }

    // Hand the fault back: with the previous disposition in place, a hardware fault recurs
    // when the instruction runs again, and a sent signal is raised anew (it stays blocked
    // until this handler returns).
    sigaction(signal, &Previous[index], nullptr);
    if (info->si_code <= 0)
        raise(signal);
}

void RememberStackBounds() noexcept
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0)
        ThreadStackLow = reinterpret_cast<std::uintptr_t>(low);
    pthread_attr_destroy(&attr);
}

} // namespace

void EnsureThreadStackGuarantee() noexcept
{
    ThreadAltStack.Ensure();
    if (ThreadStackLow == 0)
        RememberStackBounds();
}

void ArmCrashGuard()
{
    if (Armed.exchange(true))
        return;
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&ArmCrashGuard), &self) != 0)
        ImageBase = reinterpret_cast<std::uintptr_t>(self.dli_fbase);
    // backtrace() loads its unwinder on first use, which must not happen inside the handler.
    void* warm[2];
    backtrace(warm, 2);
    EnsureThreadStackGuarantee();

    struct sigaction action
    {};
    action.sa_sigaction = CrashGuardHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < FatalSignalCount; ++i)
        sigaction(FatalSignals[i].Signal, &action, &Previous[i]);

    AppendDiagnosticsLine(DiagnosticsTimestamp() + QStringLiteral("crash guard armed: stack guarantee ") +
                          QString::number(CrashGuardStackGuarantee) + QStringLiteral(" bytes"));
}

bool IsCrashGuardArmed() noexcept
{
    return Armed.load();
}

void AppendDiagnosticsLine(const QString& text) noexcept
{
    try {
        AppendDiagnosticsText(text + QStringLiteral("\r\n"));
    } catch (...) {
        // Out of memory: the line is lost.
    }
}
