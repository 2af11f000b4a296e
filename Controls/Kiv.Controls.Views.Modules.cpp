#include "Kiv.Controls.Views.Modules.h"

#include "Kiv.DBGrid.DX.h"
#include "Kiv.SynSearch.Editor.h"
#include "Kiv.UI.EditorThemes.DX.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one run before it.
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Kiv.DBGrid.DX", &InitializeKivDBGridDX, &FinalizeKivDBGridDX},
    {"Kiv.UI.EditorThemes.DX", &InitializeKivEditorThemesDX, nullptr},
    {"Kiv.SynSearch.Dialogs", &InitializeKivSynSearchDialogs, &FinalizeKivSynSearchDialogs},
});

} // namespace

std::span<const TModuleInit> KivControlsViewsModules()
{
    return Modules;
}
