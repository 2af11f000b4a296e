/*
 * Registers two functions that answer the models afresh at each call; nothing is cached here, and
 * finalization puts null in their place.
 */
#include "Dorvane.UIState.Vcl.h"

#include "Dorvane.UIState.h"
#include "Kiv.DBGrid.Tools.h"
#include "Kiv.UI.FormPlacement.h"

#include <QApplication>
#include <QWidget>

namespace {

TActiveFormKind RealActiveForm()
{
    const QWidget* active = QApplication::activeWindow();
    if (!active)
        return TActiveFormKind::None;
    if (active == ApplicationMainForm())
        return TActiveFormKind::MainForm;
    // The dialog is recognized by its object name alone; under another name it would count as
    // Other.
    if (active->objectName() == QLatin1StringView("Settings_Editor"))
        return TActiveFormKind::SettingsEditor;
    return TActiveFormKind::Other;
}

} // namespace

void InitializeUIStateVcl()
{
    SetActiveFormQuery(RealActiveForm);
    SetGridEditorFocusQuery([] { return IsGridEditorFocused(); });
}

void FinalizeUIStateVcl()
{
    SetActiveFormQuery(nullptr);
    SetGridEditorFocusQuery(nullptr);
}
