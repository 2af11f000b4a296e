#include "Kiv.Controls.Modules.h"

#include "Dorvane.SynHighlighters.h"
#include "Kiv.SynHighlighter.h"
#include "Kiv.SynHighlighterSQLite.h"
#include "Kiv.UI.EditorThemes.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one run before it.
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Kiv.UI.EditorThemes", &InitializeKivEditorThemes, &FinalizeKivEditorThemes},
    {"Kiv.SynHighlighterSQLite", &InitializeKivSynHighlighterSQLite, &FinalizeKivSynHighlighterSQLite},
    {"Kiv.SynHighlighter", &InitializeKivSynHighlighter, &FinalizeKivSynHighlighter},
    {"Dorvane.SynHighlighters", &InitializeDorvaneSynHighlighters, &FinalizeDorvaneSynHighlighters},
});

} // namespace

std::span<const TModuleInit> KivControlsModules()
{
    return Modules;
}
