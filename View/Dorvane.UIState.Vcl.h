// The real windows' answers to what the models ask about them: which kind of window is
// active (the main window, the options dialog, another one) and whether a grid's cell
// editor has the focus.
#pragma once

// Module steps: install the answers; finalization removes them. Main thread.
void InitializeUIStateVcl();
void FinalizeUIStateVcl();
