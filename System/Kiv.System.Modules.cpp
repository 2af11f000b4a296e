#include "Kiv.System.Modules.h"

#include "Kiv.System.Rtti.h"
#include "Kiv.System.Services.h"
#include "Kiv.System.SmartReferences.h"
#include "Kiv.System.ValidObject.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr std::array<TModuleInit, 4> Modules{{
    {"Kiv.System.SmartReferences", &InitializeSmartReferences, &FinalizeSmartReferences},
    {"Kiv.System.Services", &InitializeServices, &FinalizeServices},
    {"Kiv.System.Rtti", &InitializeRtti, &FinalizeRtti},
    {"Kiv.System.ValidObject", &InitializeValidObject, nullptr},
}};

} // namespace

std::span<const TModuleInit> KivSystemModules()
{
    return Modules;
}
