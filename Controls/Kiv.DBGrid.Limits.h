// The display limits every data grid follows, set process-wide by the settings. They live
// below the widgets so the settings can set them without linking a grid; the grid library
// installs the reaction that lays every grid out again.
#pragma once

#include <functional>

// Characters of a TEXT value shown in a cell (0 or below: no limit); initially 1024.
[[nodiscard]] int GridMaxTextLength();
// Lines of a cell's text shown (0 or below: no limit); initially 16.
[[nodiscard]] int GridMaxCellLines();

// Store the value as it comes (the settings clamp it); a different value relayouts every
// grid through the installed reaction.
void SetGridMaxTextLength(int value);
void SetGridMaxCellLines(int value);

// The reaction to a changed limit; empty until the grid library installs it. Main thread.
void SetRelayoutAllGridsHandler(std::function<void()> handler);
// Runs the installed reaction, if any.
void RelayoutAllGrids();
