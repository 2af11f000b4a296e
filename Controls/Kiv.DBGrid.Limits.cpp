/*
 * Keeps the two display limits in process-wide variables and runs the installed handler when a
 * setter really changes one.
 */
#include "Kiv.DBGrid.Limits.h"

#include <utility>

namespace {

int MaxTextLength = 1024;
int MaxCellLines = 16;
std::function<void()> RelayoutHandler;

void Store(int& slot, int value)
{
    if (slot == value)
        return;
    // Stored before the relayout, so a handler that reads the limits gets the new value.
    slot = value;
    RelayoutAllGrids();
}

} // namespace

int GridMaxTextLength()
{
    return MaxTextLength;
}

int GridMaxCellLines()
{
    return MaxCellLines;
}

void SetGridMaxTextLength(int value)
{
    Store(MaxTextLength, value);
}

void SetGridMaxCellLines(int value)
{
    Store(MaxCellLines, value);
}

void SetRelayoutAllGridsHandler(std::function<void()> handler)
{
    RelayoutHandler = std::move(handler);
}

void RelayoutAllGrids()
{
    if (RelayoutHandler)
        RelayoutHandler();
}
