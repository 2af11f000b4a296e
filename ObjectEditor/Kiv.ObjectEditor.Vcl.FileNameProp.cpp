/*
 * Extends the string editor with a button that opens a file dialog. The inherited
 * AddPropertyEditor makes the text line; this one finds it, obtains a dialog from the services,
 * configures it from the descriptor and gives both to a TFileNameHelper. Each click reuses that
 * dialog, seeding it with the line's current text and writing a confirmed name back to the line.
 */
#include "Kiv.ObjectEditor.Vcl.FileNameProp.h"

#include "Kiv.ObjectEditor.FileNameProp.h"

#include "Kiv.Button.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.System.Services.h"

bool TVclFileNamePropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const
{
    return propInfo.metaType() == QMetaType::fromType<TFileName>();
}

TKivEdit* FindPropertyEdit(QObject* container)
{
    // Only direct children count, so an edit nested inside another control of the container is not
    // found.
    return container->findChild<TKivEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

void TVclFileNamePropertyEditor::AddPropertyEditor(const QMetaObject* sourceClass,
                                                   const QString& propertyName, TProperty* prop,
                                                   QObject* container, TObjectEditorHelper* helper) const
{
    // Has to come before the lookup below, since it puts the edit into the container.
    TVclStringPropertyEditor::AddPropertyEditor(sourceClass, propertyName, prop, container, helper);
    auto* parent = qobject_cast<QWidget*>(container);
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.FileNameProp");
    auto* controller = new TFileNameHelper(container);
    auto* button = new TKivButton(parent);
    button->SetCaption(QStringLiteral("..."));
    button->SetAlign(alRight);
    if (IUxGuideNotify* notify = helper->UxGuideNotify())
        notify->Add(button, &AlignSquareButton);
    TKivEdit* edit = FindPropertyEdit(container);
    // Leaving here means the button gets no handler and no dialog is requested.
    if (!edit)
        return;
    button->SetOnClick(TNotifyEvent(controller, &TFileNameHelper::ButtonClick));
    controller->Edit = edit;

    // The service wants IsSaveDialog before anything else.
    auto dialog = GetService<IOpenDialog>();
    // With any other kind of descriptor the dialog keeps the settings it came with.
    if (const auto* fileProp = qobject_cast<const TFileNameProperty*>(prop)) {
        dialog->SetIsSaveDialog(fileProp->IsSaveDialog);
        dialog->SetDefaultExt(fileProp->DefaultExt);
        dialog->SetFilter(fileProp->Filter);
        dialog->SetInitialDir(fileProp->InitialDir);
        dialog->SetOptions(fileProp->Options);
        dialog->SetOptionsEx(fileProp->OptionsEx);
        dialog->SetTitle(fileProp->Title);
    }
    // The helper holds the dialog from here on, which keeps it available between clicks.
    controller->OpenDialog = std::move(dialog);
    edit->setReadOnly(prop->IsTrue(QStringLiteral("ReadOnly")));
}

void TFileNameHelper::ButtonClick(TObject*)
{
    if (!Edit || !OpenDialog)
        return;
    // Set on every click, so the dialog follows text typed or bound since the last one; cancelling
    // leaves the line alone.
    OpenDialog->SetFileName(Edit->text());
    if (OpenDialog->Execute())
        Edit->SetText(OpenDialog->GetFileName());
}

void InitializeFileNamePropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclFileNamePropertyEditor::staticMetaObject);
}

void FinalizeFileNamePropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclFileNamePropertyEditor::staticMetaObject);
}
