/*
 * Holds the installed progress sink and the busy-cursor hooks in unsynchronized globals, with a
 * static no-op sink standing in while none is installed.
 */
#include "Kiv.System.UIHooks.h"

namespace {

class TDiscardingProgress final : public IProgress
{
public:
    void DoProgress(const QString&, int, int) override {}
};

TDiscardingProgress DiscardingProgress;
std::shared_ptr<IProgress> InstalledSink;
TBusyCursorHook BeginHook = nullptr;
TBusyCursorHook EndHook = nullptr;

} // namespace

IProgress& ProgressSink()
{
    return InstalledSink ? *InstalledSink : DiscardingProgress;
}

std::shared_ptr<IProgress> SetProgressSink(std::shared_ptr<IProgress> sink)
{
    // After the swap the parameter holds the previous sink, so returning it passes that ownership
    // to the caller.
    InstalledSink.swap(sink);
    return sink;
}

void SetBusyCursorHooks(TBusyCursorHook begin, TBusyCursorHook end)
{
    BeginHook = begin;
    EndHook = end;
}

TBusyCursorScope::TBusyCursorScope() : FEnd(EndHook)
{
    if (BeginHook)
        BeginHook();
}

TBusyCursorScope::~TBusyCursorScope()
{
    if (FEnd)
        FEnd();
}
