#include "Kiv.UI.Controls.Modules.h"

#include "Kiv.ObjectEditor.Vcl.HighlighterList.h"
#include "Kiv.ObjectEditor.Vcl.ObjectListProp.h"
#include "Kiv.UI.MapFields.Vcl.h"
#include "Kiv.UI.SyntaxEditorFactory.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one, the controls' among them, run before it.
constexpr std::array<TModuleInit, 4> Modules{{
    {"Kiv.UI.SyntaxEditorFactory", &InitializeSyntaxEditorFactory, nullptr},
    {"Kiv.ObjectEditor.Vcl.ObjectListProp", &InitializeObjectListPropEditor, &FinalizeObjectListPropEditor},
    // After the list editor: the scheme list is an object list that has an editor of its own.
    {"Kiv.ObjectEditor.Vcl.HighlighterList", &InitializeHighlighterListEditor,
     &FinalizeHighlighterListEditor},
    {"Kiv.UI.MapFields.Vcl", &InitializeMapFieldsVcl, nullptr},
}};

} // namespace

std::span<const TModuleInit> KivUIControlsModules()
{
    return Modules;
}
