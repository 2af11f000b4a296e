#include "Kiv.UI.Views.Modules.h"

#include "Kiv.Dialogs.GenericTextInput.h"
#include "Kiv.Dialogs.PasswordInput.h"
#include "Kiv.Dialogs.SelectFields.h"
#include "Kiv.FolderDialog.h"
#include "Kiv.UI.DX.h"
#include "Kiv.UI.Dialogs.Vcl.h"
#include "Kiv.UI.DragDrop.h"
#include "Kiv.UI.OpenDialog.Vcl.h"
#include "Kiv.UI.SkinPainter.h"
#include "Kiv.UI.UxGuide.Vcl.h"
#include "Kiv.UI.ViewFactory.Vcl.h"
#include "Kiv.WndProcHook.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the lists of the
// libraries below this one run before it.
constexpr std::array<TModuleInit, 12> Modules{{
    {"Kiv.UI.UxGuide.Vcl", &InitializeUxGuide, &FinalizeUxGuide},
    {"Kiv.WndProcHook", nullptr, &FinalizeWndProcHook},
    {"Kiv.UI.DragDrop", &InitializeDragDrop, &FinalizeDragDrop},
    {"Kiv.UI.SkinPainter", &InitializeSkinPainter, &FinalizeSkinPainter},
    {"Kiv.UI.DX", &InitializeSkinPainters, &FinalizeSkinPainters},
    {"Kiv.UI.ViewFactory.Vcl", nullptr, &FinalizeViewFactoryVcl},
    {"Kiv.Dialogs.GenericTextInput", &InitializeGenericTextInput, &FinalizeGenericTextInput},
    {"Kiv.Dialogs.PasswordInput", &InitializePasswordInput, &FinalizePasswordInput},
    {"Kiv.UI.Dialogs.Vcl", &InitializeDialogsVcl, nullptr},
    {"Kiv.UI.OpenDialog.Vcl", &InitializeOpenDialogVcl, nullptr},
    {"Kiv.Dialogs.SelectFields", &InitializeSelectFields, &FinalizeSelectFields},
    {"Kiv.FolderDialog", &InitializeFolderDialog, &FinalizeFolderDialog},
}};

} // namespace

std::span<const TModuleInit> KivUIViewsModules()
{
    return Modules;
}
