/*
 * Extends the string editor with a button that browses for a folder. The inherited
 * AddPropertyEditor builds the text line, which is then looked up in the container and handed to a
 * TDirectoryNameHelper. On a click the helper passes the line's text to the folder dialog and puts
 * the chosen folder back into the same line. The helper touches only the edit and never the
 * property itself.
 */
#include "Kiv.ObjectEditor.Vcl.DirectoryNameProp.h"

#include "Kiv.ObjectEditor.DirectoryNameProp.h"
#include "Kiv.ObjectEditor.Vcl.FileNameProp.h"

#include "Kiv.Button.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

bool TVclDirectoryNamePropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const
{
    // The exact type is compared, so a plain QString property is not matched even if it holds a
    // folder.
    return propInfo.metaType() == QMetaType::fromType<TDirectoryName>();
}

void TVclDirectoryNamePropertyEditor::AddPropertyEditor(const QMetaObject* sourceClass,
                                                        const QString& propertyName, TProperty* prop,
                                                        QObject* container, TObjectEditorHelper* helper) const
{
    // Must run first: it creates the edit that FindPropertyEdit looks for below.
    TVclStringPropertyEditor::AddPropertyEditor(sourceClass, propertyName, prop, container, helper);
    auto* parent = qobject_cast<QWidget*>(container);
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.DirectoryNameProp");
    auto* controller = new TDirectoryNameHelper(container);
    auto* button = new TKivButton(parent);
    button->SetCaption(QStringLiteral("..."));
    button->SetAlign(alRight);
    if (IUxGuideNotify* notify = helper->UxGuideNotify())
        notify->Add(button, &AlignSquareButton);
    TKivEdit* edit = FindPropertyEdit(container);
    // Without an edit the button stays in place but has no click handler.
    if (!edit)
        return;
    button->SetOnClick(TNotifyEvent(controller, &TDirectoryNameHelper::ButtonClick));
    controller->Edit = edit;
    // The start folder is what the line holds, never the descriptor's InitialDir.
    if (const auto* folderProp = qobject_cast<const TDirectoryNameProperty*>(prop))
        controller->Title = folderProp->Title;
    edit->setReadOnly(prop->IsTrue(QStringLiteral("ReadOnly")));
}

void TDirectoryNameHelper::ButtonClick(TObject*)
{
    // The edit is held by a QPointer, which turns null if the edit is destroyed before the helper.
    if (!Edit)
        return;
    // This variable carries the start folder in and the choice out; the edit is written only when
    // the dialog reports success.
    QString folder = Edit->text();
    if (BrowseForFolder(Title, folder))
        Edit->SetText(folder);
}

void InitializeDirectoryNamePropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclDirectoryNamePropertyEditor::staticMetaObject);
}

void FinalizeDirectoryNamePropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclDirectoryNamePropertyEditor::staticMetaObject);
}
