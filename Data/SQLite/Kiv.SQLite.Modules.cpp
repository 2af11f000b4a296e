#include "Kiv.SQLite.Modules.h"

#include "Kiv.SQLite3.Driver.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr std::array<TModuleInit, 1> Modules{{
    {"Kiv.SQLite3.Driver", InitializeSQLite3Driver, FinalizeSQLite3Driver},
}};

} // namespace

std::span<const TModuleInit> DlSQLiteModules()
{
    return Modules;
}
