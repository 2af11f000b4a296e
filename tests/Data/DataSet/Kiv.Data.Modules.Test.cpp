/*
 * Runs the shared well-formedness check over the list DlDataSetModules returns.
 */
#include "Kiv.Data.Modules.h"

#include "ModuleListChecks.h"

TEST(dl_dataset_modules, ListIsWellFormed)
{
    ExpectWellFormedModuleList(DlDataSetModules());
}
