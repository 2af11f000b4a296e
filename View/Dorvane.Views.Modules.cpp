#include "Dorvane.Views.Modules.h"

#include "Dorvane.EditTarget.Vcl.h"
#include "Dorvane.FindTarget.Vcl.h"
#include "Dorvane.HintPolicy.h"
#include "Dorvane.UIState.Vcl.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one run before it.
constexpr std::array<TModuleInit, 4> Modules{{
    {"Dorvane.HintPolicy", InitializeHintPolicy, FinalizeHintPolicy},
    {"Dorvane.EditTarget.Vcl", InitializeEditTargetVcl, nullptr},
    {"Dorvane.FindTarget.Vcl", InitializeFindTargetVcl, FinalizeFindTargetVcl},
    {"Dorvane.UIState.Vcl", InitializeUIStateVcl, FinalizeUIStateVcl},
}};

} // namespace

std::span<const TModuleInit> DorvaneViewsModules()
{
    return Modules;
}
