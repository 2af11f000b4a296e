/*
 * Holds the start and stop table of the UI framework and hands it out as a span. Each row pairs a
 * module's name with the function that sets it up and the one that tears it down; nothing here
 * calls them, so the caller that walks the table decides when they run. A row's position is part
 * of its meaning: moving one changes when the module starts relative to its neighbours and, for
 * the property descriptors, the order in which their tests are tried.
 */
#include "Kiv.UI.Modules.h"

#include "Kiv.Dialogs.InputQuery.h"
#include "Kiv.Localization.h"
#include "Kiv.ObjectEditor.ActionHandlers.h"
#include "Kiv.ObjectEditor.Base.h"
#include "Kiv.ObjectEditor.BaseListProp.h"
#include "Kiv.ObjectEditor.CheckListProp.h"
#include "Kiv.ObjectEditor.CommandProp.h"
#include "Kiv.ObjectEditor.DirectoryNameProp.h"
#include "Kiv.ObjectEditor.FieldListProp.h"
#include "Kiv.ObjectEditor.FileNameProp.h"
#include "Kiv.ObjectEditor.PickListProp.h"
#include "Kiv.ObjectEditor.StringProp.h"
#include "Kiv.UI.Actions.h"
#include "Kiv.UI.ImageTools.h"
#include "Kiv.UI.Progress.h"
#include "Kiv.UI.Tools.Vcl.h"
#include "Kiv.UI.ViewFactory.h"

#include <array>

namespace {

// Add each module's entry where its dependencies are already initialized; the binding
// library's list runs before this one.
constexpr auto Modules = std::to_array<TModuleInit>({
    {"Kiv.UI.Actions", &InitializeActions, &FinalizeActions},
    {"Kiv.UI.Tools.Vcl", nullptr, &FinalizeBusyCursor},
    {"Kiv.UI.Progress", &InitializeProgress, &FinalizeProgress},
    {"Kiv.UI.ImageTools", &InitializeImageTools, &FinalizeImageTools},
    {"Kiv.Localization", &InitializeLocalization, &FinalizeLocalization},
    {"Kiv.UI.ViewFactory", &InitializeViewFactory, &FinalizeViewFactory},
    {"Kiv.ObjectEditor.Base", &InitializeObjectEditor, &FinalizeObjectEditor},
    {"Kiv.ObjectEditor.ActionHandlers", &InitializeObjectEditorActionHandlers,
     &FinalizeObjectEditorActionHandlers},
    // The descriptor classes in the order their tests are searched against (newest first).
    {"Kiv.ObjectEditor.StringProp", &InitializeStringProp, &FinalizeStringProp},
    {"Kiv.ObjectEditor.FileNameProp", &InitializeFileNameProp, &FinalizeFileNameProp},
    {"Kiv.ObjectEditor.BaseListProp", &InitializeBaseListProp, &FinalizeBaseListProp},
    {"Kiv.ObjectEditor.PickListProp", &InitializePickListProp, &FinalizePickListProp},
    {"Kiv.ObjectEditor.CheckListProp", &InitializeCheckListProp, &FinalizeCheckListProp},
    {"Kiv.ObjectEditor.DirectoryNameProp", &InitializeDirectoryNameProp, &FinalizeDirectoryNameProp},
    {"Kiv.ObjectEditor.FieldListProp", &InitializeFieldListProp, &FinalizeFieldListProp},
    {"Kiv.ObjectEditor.CommandProp", &InitializeCommandProp, &FinalizeCommandProp},
    {"Kiv.Dialogs.InputQuery", &InitializeInputQuery, &FinalizeInputQuery},
});

} // namespace

// A row may lack a step: Kiv.UI.Tools.Vcl has a null initializer beside its finalizer, so a caller
// must test a pointer before calling it.
std::span<const TModuleInit> KivUIModules()
{
    // The span points into a constexpr array with static storage, so it stays valid for the whole
    // run.
    return Modules;
}
