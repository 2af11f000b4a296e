/*
 * Keeps one shared progress sink, made on demand, and connects it and the busy cursor to the
 * hooks.
 */
#include "Kiv.UI.Progress.h"

#include "Kiv.UI.Tools.Vcl.h"

namespace {

std::shared_ptr<IProgress>& Kept()
{
    static std::shared_ptr<IProgress> progress;
    return progress;
}

} // namespace

void TProgress::DoProgress(const QString&, int, int) {}

std::shared_ptr<IProgress> Progress()
{
    std::shared_ptr<IProgress>& kept = Kept();
    if (!kept)
        kept = std::make_shared<TProgress>();
    return kept;
}

void InitializeProgress()
{
    SetProgressSink(Progress());
    SetBusyCursorHooks(&BeginBusyCursor, &EndBusyCursor);
}

void FinalizeProgress()
{
    SetBusyCursorHooks(nullptr, nullptr);
    SetProgressSink(nullptr);
    // Drops only this reference: other holders keep the sink alive, and a later Progress() makes a
    // new one.
    Kept().reset();
}
