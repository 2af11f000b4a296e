// Crash guard: a short record of a fatal signal in the run log before the process goes
// down, and the per-thread alternate signal stack that lets the record be written even
// after a stack overflow.
#pragma once

// Gives the calling thread a 64 KiB alternate signal stack (kept when the thread already
// has one at least that large), so a fatal-signal handler can run after the thread's own
// stack is exhausted. The first call of every thread of the program's own; repeated calls
// are cheap. Never throws; any thread.
void EnsureThreadStackGuarantee() noexcept;

// Bytes reserved by EnsureThreadStackGuarantee.
inline constexpr long CrashGuardStackGuarantee = 65536;
