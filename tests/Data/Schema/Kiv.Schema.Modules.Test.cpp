/*
 * Checks that the schema library's module list is well formed.
 */
#include "Kiv.Schema.Modules.h"

#include "ModuleListChecks.h"

TEST(dl_schema_modules, ListIsWellFormed)
{
    ExpectWellFormedModuleList(DlSchemaModules());
}
