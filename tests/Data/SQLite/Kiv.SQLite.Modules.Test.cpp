/*
 * Runs the shared well-formedness check over the list DlSQLiteModules returns.
 */
#include "Kiv.SQLite.Modules.h"

#include "ModuleListChecks.h"

TEST(dl_sqlite_modules, ListIsWellFormed)
{
    ExpectWellFormedModuleList(DlSQLiteModules());
}
