#include "Kiv.SQLite.Modules.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr std::array<TModuleInit, 0> Modules{};

} // namespace

std::span<const TModuleInit> DlSQLiteModules()
{
    return Modules;
}
