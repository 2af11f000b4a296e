// Queue guard: every closure queued to the main thread passes through GuardQueuedProc.
// Closures here are std::function values without a reference count, so the lost-reference
// fault the guard watches for cannot occur; the guard keeps its switch and start-up line.
#pragma once

#include <functional>

// Returns the closure to queue in place of proc: proc itself, unchanged (an empty proc
// stays empty). Any thread; never throws beyond what moving proc throws.
[[nodiscard]] std::function<void()> GuardQueuedProc(std::function<void()> proc);
