/*
 * Defines one constant table that pairs each module's name with its start and stop functions. The
 * position of an entry is its dependency order, so a module that uses another has to stand below
 * it. A null function marks a module without that step: the edit and find targets have only a
 * finalizer, the metadata list only an initializer. Nothing runs here; the caller receives the
 * table and walks it.
 */
#include "Dorvane.Common.Modules.h"

#include "Dorvane.ActionHandlers.h"
#include "Dorvane.ColumnsCache.h"
#include "Dorvane.DDLViewModel.h"
#include "Dorvane.DbCache.h"
#include "Dorvane.EditTarget.h"
#include "Dorvane.ExtensionProfiles.h"
#include "Dorvane.FileAssociations.ViewModel.h"
#include "Dorvane.FileAssociations.h"
#include "Dorvane.FindTarget.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.PickAlias.h"
#include "Dorvane.Settings.h"
#include "Kiv.VersionCheck.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one run before it.
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Dorvane.ActionHandlers", InitializeDorvaneActionHandlers, FinalizeDorvaneActionHandlers},
    {"Dorvane.DbCache", InitializeDbCache, FinalizeDbCache},
    {"Dorvane.ColumnsCache", InitializeColumnsCache, FinalizeColumnsCache},
    {"Dorvane.ExtensionProfiles", InitializeExtensionProfiles, FinalizeExtensionProfiles},
    {"Dorvane.FileAssociations", InitializeFileAssociations, FinalizeFileAssociations},
    {"Dorvane.FileAssociations.ViewModel", InitializeFileAssociationViewModel,
     FinalizeFileAssociationViewModel},
    {"Dorvane.Settings", InitializeDorvaneSettings, FinalizeDorvaneSettings},
    {"Dorvane.Settings.Application", InitializeApplicationSettings, FinalizeApplicationSettings},
    {"Dorvane.EditTarget", nullptr, FinalizeEditTarget},
    {"Dorvane.FindTarget", nullptr, FinalizeFindTarget},
    {"Dorvane.MetadataList", InitializeMetadataList, nullptr},
    {"Dorvane.PickAlias", InitializePickAlias, FinalizePickAlias},
    {"Dorvane.DDLViewModel", InitializeDDLViewModel, FinalizeDDLViewModel},
    {"Kiv.VersionCheck", InitializeVersionCheck, FinalizeVersionCheck},
});

} // namespace

std::span<const TModuleInit> DorvaneCommonModules()
{
    // The span refers to the constant array, which has static storage, so it stays valid for the
    // whole run and nobody has to copy or free it.
    return Modules;
}
