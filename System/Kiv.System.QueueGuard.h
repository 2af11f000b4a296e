// Queue guard: every closure queued to the main thread passes through GuardQueuedProc.
// Closures here are std::function values without a reference count, so the lost-reference
// fault the guard watches for cannot occur and nothing is checked; the guard keeps its
// switch (KIV_QUEUE_GUARD) and its ring sizing, and its start-up line says it checks nothing.
#pragma once

#include <functional>

// Returns the closure to queue in place of proc: proc itself, unchanged (an empty proc
// stays empty). Any thread; never throws beyond what moving proc throws.
[[nodiscard]] std::function<void()> GuardQueuedProc(std::function<void()> proc);

// The ring size the guard was armed with, 0 while it is not armed.
[[nodiscard]] int QueueGuardRingSize() noexcept;

// Module steps. Initialization arms the guard when KIV_QUEUE_GUARD is set and not empty:
// a number n > 1 gives the smallest power of two not below n (at most 1,048,576), anything
// else 4096; then writes "queue guard pass-through: ring N entries unused; ..." to the run
// log.
// Finalization disarms it. Main thread.
void InitializeQueueGuard();
void FinalizeQueueGuard();
