#include "Kiv.System.QueueGuard.h"

#include <utility>

std::function<void()> GuardQueuedProc(std::function<void()> proc)
{
    return proc;
}
