// The process-wide status sink of the UI framework. It discards what it is told: the main
// window's status bar is not installed in its place. The module start installs it, and
// the busy cursor, as the hooks the model layers report through.
#pragma once

#include "Kiv.System.UIHooks.h"

#include <memory>

// Ignores every text.
class TProgress : public IProgress
{
public:
    void DoProgress(const QString& text, int position, int total) override;
};

// Made by the first call and kept until module finalization.
[[nodiscard]] std::shared_ptr<IProgress> Progress();

// Module steps: install Progress() and the busy cursor as the model layers' hooks, and
// remove them again.
void InitializeProgress();
void FinalizeProgress();
