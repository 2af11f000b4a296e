#include "Kiv.Controls.Modules.h"

#include "Kiv.SynHighlighterSQLite.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one run before it.
constexpr std::array<TModuleInit, 1> Modules{{
    {"Kiv.SynHighlighterSQLite", &InitializeKivSynHighlighterSQLite, &FinalizeKivSynHighlighterSQLite},
}};

} // namespace

std::span<const TModuleInit> KivControlsModules()
{
    return Modules;
}
