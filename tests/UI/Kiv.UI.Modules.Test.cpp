/*
 * Runs the shared module list checks over what KivUIModules returns.
 */
#include "Kiv.UI.Modules.h"

#include "ModuleListChecks.h"

TEST(kiv_ui_modules, ListIsWellFormed)
{
    ExpectWellFormedModuleList(KivUIModules());
}
