/*
 * Gives the modules of the widget-view library, with their start and stop steps, as one constant
 * table. Either step of a row may be null: the window-procedure hook and the view factory only
 * finalize, while two of the dialog modules only initialize. Row order carries meaning, because a
 * module stands below those it depends on, and among the property editors a later row is searched
 * before an earlier one. Moving an editor's row can therefore change which editor a property gets.
 * The table holds just function addresses, so nothing runs until a caller of KivUIViewsModules
 * walks it.
 */
#include "Kiv.UI.Views.Modules.h"

#include "Kiv.Dialogs.GenericTextInput.h"
#include "Kiv.Dialogs.PasswordInput.h"
#include "Kiv.Dialogs.SelectFields.h"
#include "Kiv.FolderDialog.h"
#include "Kiv.MessageDlg.h"
#include "Kiv.ObjectEditor.Vcl.BoolProp.h"
#include "Kiv.ObjectEditor.Vcl.CheckListProp.h"
#include "Kiv.ObjectEditor.Vcl.ColorProp.h"
#include "Kiv.ObjectEditor.Vcl.ComboProp.h"
#include "Kiv.ObjectEditor.Vcl.CommandProp.h"
#include "Kiv.ObjectEditor.Vcl.DirectoryNameProp.h"
#include "Kiv.ObjectEditor.Vcl.FieldListProp.h"
#include "Kiv.ObjectEditor.Vcl.FileNameProp.h"
#include "Kiv.ObjectEditor.Vcl.FontProp.h"
#include "Kiv.ObjectEditor.Vcl.IntegerProp.h"
#include "Kiv.ObjectEditor.Vcl.MemoProp.h"
#include "Kiv.ObjectEditor.Vcl.RadioProp.h"
#include "Kiv.ObjectEditor.Vcl.StringProp.h"
#include "Kiv.ObjectEditor.Vcl.h"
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
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Kiv.UI.UxGuide.Vcl", &InitializeUxGuide, &FinalizeUxGuide},
    {"Kiv.WndProcHook", nullptr, &FinalizeWndProcHook},
    {"Kiv.UI.DragDrop", &InitializeDragDrop, &FinalizeDragDrop},
    {"Kiv.UI.SkinPainter", &InitializeSkinPainter, &FinalizeSkinPainter},
    {"Kiv.UI.DX", &InitializeSkinPainters, &FinalizeSkinPainters},
    {"Kiv.UI.ViewFactory.Vcl", nullptr, &FinalizeViewFactoryVcl},
    {"Kiv.MessageDlg", &InitializeMessageDlg, &FinalizeMessageDlg},
    {"Kiv.ObjectEditor.Vcl", &InitializeObjectEditorVcl, &FinalizeObjectEditorVcl},
    // The editors in their search order (newest first): a colour before a number.
    {"Kiv.ObjectEditor.Vcl.BoolProp", &InitializeBoolPropEditor, &FinalizeBoolPropEditor},
    {"Kiv.ObjectEditor.Vcl.CheckListProp", &InitializeCheckListPropEditor, &FinalizeCheckListPropEditor},
    {"Kiv.ObjectEditor.Vcl.IntegerProp", &InitializeIntegerPropEditor, &FinalizeIntegerPropEditor},
    {"Kiv.ObjectEditor.Vcl.ColorProp", &InitializeColorPropEditor, &FinalizeColorPropEditor},
    {"Kiv.ObjectEditor.Vcl.StringProp", &InitializeStringPropEditor, &FinalizeStringPropEditor},
    {"Kiv.ObjectEditor.Vcl.ComboProp", &InitializeComboPropEditor, &FinalizeComboPropEditor},
    {"Kiv.ObjectEditor.Vcl.DirectoryNameProp", &InitializeDirectoryNamePropEditor,
     &FinalizeDirectoryNamePropEditor},
    {"Kiv.ObjectEditor.Vcl.MemoProp", &InitializeMemoPropEditor, &FinalizeMemoPropEditor},
    {"Kiv.ObjectEditor.Vcl.FieldListProp", &InitializeFieldListPropEditor, &FinalizeFieldListPropEditor},
    {"Kiv.ObjectEditor.Vcl.FileNameProp", &InitializeFileNamePropEditor, &FinalizeFileNamePropEditor},
    {"Kiv.ObjectEditor.Vcl.RadioProp", &InitializeRadioPropEditor, &FinalizeRadioPropEditor},
    {"Kiv.ObjectEditor.Vcl.CommandProp", &InitializeCommandPropEditor, &FinalizeCommandPropEditor},
    {"Kiv.ObjectEditor.Vcl.FontProp", &InitializeFontPropEditor, &FinalizeFontPropEditor},
    {"Kiv.Dialogs.GenericTextInput", &InitializeGenericTextInput, &FinalizeGenericTextInput},
    {"Kiv.Dialogs.PasswordInput", &InitializePasswordInput, &FinalizePasswordInput},
    {"Kiv.UI.Dialogs.Vcl", &InitializeDialogsVcl, nullptr},
    {"Kiv.UI.OpenDialog.Vcl", &InitializeOpenDialogVcl, nullptr},
    {"Kiv.Dialogs.SelectFields", &InitializeSelectFields, &FinalizeSelectFields},
    {"Kiv.FolderDialog", &InitializeFolderDialog, &FinalizeFolderDialog},
});

} // namespace

// Hands out a view of the table, not a copy. The table has static storage, so the span stays valid
// for as long as the program's code can use it, and its const elements keep callers from changing
// a row. Whoever runs the steps has to test each function pointer for null before calling it.
std::span<const TModuleInit> KivUIViewsModules()
{
    // The array converts to the span with its length, which std::to_array takes from the rows, so
    // a new row needs no count to be updated.
    return Modules;
}
