/*
 * Supplies a fixed table of module names with their start and finish routines, in the order they
 * are to be started. An entry may have a null finish routine, so whoever walks the table must
 * check for that before calling it.
 */
#include "Kiv.Data.Modules.h"

#include "Kiv.ClipObjects.h"
#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.DbCommon.TypeMappingExt.h"
#include "Kiv.SQLite3.DataTypes.Storage.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Kiv.Data.Identifier", &InitializeIdentifierComparer, &FinalizeIdentifierComparer},
    {"Kiv.DbCommon.TypeMappingExt", &InitializeTypeMappingExt, &FinalizeTypeMappingExt},
    {"Kiv.SQLite3.DataTypes.Storage", &InitializeSQLiteStorageSettings, &FinalizeSQLiteStorageSettings},
    {"Kiv.Data.DateTime", &InitializeDateTimeFields, &FinalizeDateTimeFields},
    // The field-class entries stay registered after finalization.
    {"Kiv.Data.Blobs", &InitializeDataLayerFieldClasses, nullptr},
    {"Kiv.Data.FloatField", &InitializeFloatFields, nullptr},
    {"Kiv.ClipObjects", &InitializeClipObjects, &FinalizeClipObjects},
});

} // namespace

std::span<const TModuleInit> DlDataSetModules()
{
    // A view of the constant table, not a copy; it stays valid for the whole run of the program.
    return Modules;
}
