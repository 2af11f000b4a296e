#include "Kiv.System.Modules.h"

#include "Kiv.System.SmartReferences.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr std::array<TModuleInit, 1> Modules{{
    {"Kiv.System.SmartReferences", &InitializeSmartReferences, &FinalizeSmartReferences},
}};

} // namespace

std::span<const TModuleInit> KivSystemModules()
{
    return Modules;
}
