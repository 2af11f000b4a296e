// Crash guard: a short record of a fatal signal in the run log before the process goes
// down, and the per-thread alternate signal stack that lets the record be written even
// after a stack overflow.
#pragma once

#include <QString>

// Gives the calling thread a 64 KiB alternate signal stack (kept when the thread already
// has one at least that large) and remembers the thread's stack bounds, so a fatal-signal
// handler can run after the thread's own stack is exhausted and tell an overflow from other
// faults. The first call of every thread of the program's own; repeated calls are cheap.
// Threads the program does not create have no alternate stack: an overflow there ends the
// process without a record. Never throws; any thread.
void EnsureThreadStackGuarantee() noexcept;

// Bytes reserved by EnsureThreadStackGuarantee.
inline constexpr long CrashGuardStackGuarantee = 65536;

// Installs one handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE and SIGABRT on the alternate
// stack and writes "crash guard armed: stack guarantee 65536 bytes". A fatal signal then
// writes a three-line record (at most 10 per run, then one closing line), restores the
// previous disposition and re-raises: the guard never handles or suppresses a fault. A
// second call does nothing. Main thread, at start-up.
void ArmCrashGuard();

[[nodiscard]] bool IsCrashGuardArmed() noexcept;

// Appends text and CR LF to the run log (AppendDiagnosticsText). Any thread; never throws.
void AppendDiagnosticsLine(const QString& text) noexcept;
