/*
 * Runs the shared well-formedness check over the views module list.
 */
#include "Kiv.UI.Views.Modules.h"

#include "ModuleListChecks.h"

TEST(kiv_ui_views_modules, ListIsWellFormed)
{
    ExpectWellFormedModuleList(KivUIViewsModules());
}
