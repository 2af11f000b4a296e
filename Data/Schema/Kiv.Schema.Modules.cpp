#include "Kiv.Schema.Modules.h"

#include "Kiv.SQLite3.Metadata.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Kiv.SQLite3.Metadata", InitializeSQLite3Metadata, FinalizeSQLite3Metadata},
});

} // namespace

std::span<const TModuleInit> DlSchemaModules()
{
    return Modules;
}
