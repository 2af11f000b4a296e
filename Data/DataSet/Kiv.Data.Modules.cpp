#include "Kiv.Data.Modules.h"

#include "Kiv.ClipObjects.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized.
constexpr std::array<TModuleInit, 1> Modules{{
    {"Kiv.ClipObjects", &InitializeClipObjects, &FinalizeClipObjects},
}};

} // namespace

std::span<const TModuleInit> DlDataSetModules()
{
    return Modules;
}
