#include "Kiv.UI.Views.Modules.h"

#include "Kiv.UI.UxGuide.Vcl.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one run before it.
constexpr std::array<TModuleInit, 1> Modules{{
    {"Kiv.UI.UxGuide.Vcl", &InitializeUxGuide, &FinalizeUxGuide},
}};

} // namespace

std::span<const TModuleInit> KivUIViewsModules()
{
    return Modules;
}
