/*
 * Holds one process-wide atomic handler for wrong-thread reports; a null one makes a report fatal.
 */
#include "Kiv.System.ThreadSafety.h"

#include <QtGlobal>

#include <atomic>

namespace {

std::atomic<TWrongThreadHandler> Handler{nullptr};

} // namespace

TWrongThreadHandler SetWrongThreadHandler(TWrongThreadHandler handler) noexcept
{
    return Handler.exchange(handler);
}

void ReportWrongThread(const char* entry)
{
    if (const TWrongThreadHandler handler = Handler.load()) {
        handler(entry);
        // Once the handler returns, the reported entry carries on.
        return;
    }
    qFatal("%s was called on a thread other than its object's", entry);
}
