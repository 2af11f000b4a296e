/*
 * Lists the start-up and shut-down functions of the SQLite modules in one constant table, driver
 * first and data set last, and hands that table out through a single function. Nothing here calls
 * the listed functions; running them, and in which direction, is left to whoever receives the
 * list.
 */
#include "Kiv.SQLite.Modules.h"

#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.DatabaseExt.h"
#include "Kiv.SQLite3.Driver.Hack.API.h"
#include "Kiv.SQLite3.Driver.Hack.Extensions.h"
#include "Kiv.SQLite3.Driver.h"
#include "Kiv.SQLite3.Extensions.h"
#include "Kiv.SQLite3.ExtensionsExt.h"
#include "Kiv.SQLite3.LockWatch.h"
#include "Kiv.SQLite3.QueryQueue.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Kiv.SQLite3.Driver", InitializeSQLite3Driver, FinalizeSQLite3Driver},
    {"Kiv.SQLite3.Driver.Hack.API", InitializeSQLite3DriverHackAPI, FinalizeSQLite3DriverHackAPI},
    {"Kiv.SQLite3.Driver.Hack.Extensions", InitializeSQLite3DriverHackExtensions,
     FinalizeSQLite3DriverHackExtensions},
    {"Kiv.SQLite3.Database", InitializeSQLite3Database, FinalizeSQLite3Database},
    {"Kiv.SQLite3.Extensions", InitializeSQLite3Extensions, FinalizeSQLite3Extensions},
    {"Kiv.SQLite3.ExtensionsExt", InitializeSQLite3ExtensionsExt, FinalizeSQLite3ExtensionsExt},
    {"Kiv.SQLite3.LockWatch", InitializeSQLite3LockWatch, FinalizeSQLite3LockWatch},
    {"Kiv.SQLite3.QueryQueue", InitializeSQLite3QueryQueue, FinalizeSQLite3QueryQueue},
    {"Kiv.SQLite3.DatabaseExt", InitializeSQLite3DatabaseExt, FinalizeSQLite3DatabaseExt},
    {"Kiv.SQLite3.SQLDataSet", InitializeSQLite3SQLDataSet, FinalizeSQLite3SQLDataSet},
});

} // namespace

// The result is a view, not a copy: the caller owns nothing, and entries keep the table's order.
std::span<const TModuleInit> DlSQLiteModules()
{
    // The span stays valid after the return because the array has static storage; a local array
    // here would leave it dangling.
    return Modules;
}
