/*
 * Applies the shared well-formedness checks to this library's module list.
 */
#include "Kiv.System.Modules.h"

#include "ModuleListChecks.h"

TEST(kiv_system_modules, ListIsWellFormed)
{
    ExpectWellFormedModuleList(KivSystemModules());
}
