#include "Kiv.SQLite.Modules.h"

#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Driver.h"
#include "Kiv.SQLite3.Extensions.h"
#include "Kiv.SQLite3.ExtensionsExt.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr std::array<TModuleInit, 4> Modules{{
    {"Kiv.SQLite3.Driver", InitializeSQLite3Driver, FinalizeSQLite3Driver},
    {"Kiv.SQLite3.Database", InitializeSQLite3Database, FinalizeSQLite3Database},
    {"Kiv.SQLite3.Extensions", InitializeSQLite3Extensions, FinalizeSQLite3Extensions},
    {"Kiv.SQLite3.ExtensionsExt", InitializeSQLite3ExtensionsExt, FinalizeSQLite3ExtensionsExt},
}};

} // namespace

std::span<const TModuleInit> DlSQLiteModules()
{
    return Modules;
}
