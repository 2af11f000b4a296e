#include "Dorvane.Views.Modules.h"

#include "Dorvane.HintPolicy.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one run before it.
constexpr std::array<TModuleInit, 1> Modules{{
    {"Dorvane.HintPolicy", InitializeHintPolicy, FinalizeHintPolicy},
}};

} // namespace

std::span<const TModuleInit> DorvaneViewsModules()
{
    return Modules;
}
