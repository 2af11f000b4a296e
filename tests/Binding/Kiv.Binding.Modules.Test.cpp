/*
 * Checks that the binding module list passes the shared well-formedness checks.
 */
#include "Kiv.Binding.Modules.h"

#include "ModuleListChecks.h"

TEST(kiv_binding_modules, ListIsWellFormed)
{
    ExpectWellFormedModuleList(KivBindingModules());
}
