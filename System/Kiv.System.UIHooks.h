// What model code below the UI asks of the UI without linking it: a sink for status texts
// with a position, and the busy cursor. The UI installs both at start-up; until then (and
// in every library test) status texts are discarded and the cursor calls do nothing.
// Main thread.
#pragma once

#include <QString>

#include <memory>

// A sink for short status texts; position and total are 0 for a plain status line.
class IProgress
{
public:
    virtual ~IProgress() = default;
    virtual void DoProgress(const QString& text, int position, int total) = 0;
};

// The installed sink, or one that discards.
[[nodiscard]] IProgress& ProgressSink();
// Installs the sink (null puts the discarding one back); returns the previous one.
std::shared_ptr<IProgress> SetProgressSink(std::shared_ptr<IProgress> sink);

using TBusyCursorHook = void (*)();
// Installs the two busy-cursor calls (nulls make them do nothing again).
void SetBusyCursorHooks(TBusyCursorHook begin, TBusyCursorHook end);

// Shows the busy cursor through the installed hook for the life of the scope.
class TBusyCursorScope
{
public:
    TBusyCursorScope();
    ~TBusyCursorScope();
    TBusyCursorScope(const TBusyCursorScope&) = delete;
    TBusyCursorScope& operator=(const TBusyCursorScope&) = delete;

private:
    TBusyCursorHook FEnd; // the hook that matches the begin that ran
};
