// Edit targets for the program's text controls: the editors, plain and rich text boxes
// and one-line boxes (grid cell editors among them). Other controls have none.
#pragma once

void InitializeEditTargetVcl();
