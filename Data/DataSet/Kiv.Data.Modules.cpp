#include "Kiv.Data.Modules.h"

#include "Kiv.ClipObjects.h"
#include "Kiv.Data.DateTime.h"
#include "Kiv.DbCommon.TypeMappingExt.h"
#include "Kiv.SQLite3.DataTypes.Storage.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr std::array<TModuleInit, 4> Modules{{
    {"Kiv.DbCommon.TypeMappingExt", &InitializeTypeMappingExt, &FinalizeTypeMappingExt},
    {"Kiv.SQLite3.DataTypes.Storage", &InitializeSQLiteStorageSettings, &FinalizeSQLiteStorageSettings},
    {"Kiv.Data.DateTime", &InitializeDateTimeFields, &FinalizeDateTimeFields},
    {"Kiv.ClipObjects", &InitializeClipObjects, &FinalizeClipObjects},
}};

} // namespace

std::span<const TModuleInit> DlDataSetModules()
{
    return Modules;
}
