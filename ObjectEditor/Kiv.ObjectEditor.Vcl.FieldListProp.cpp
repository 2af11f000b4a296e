/*
 * Edits a list of column names through a read-only line and a button. TFieldListPropertyHelper
 * stands between the property and the line: its List is bound to the property, its Value to the
 * edit's text, and both are views of FList. ButtonClick changes the list through SetList or
 * SetValue, and the single OnChange then drives the bindings towards the property and the edit.
 * The equality tests in the two setters stop a change from circling between the ends.
 */
#include "Kiv.ObjectEditor.Vcl.FieldListProp.h"

#include "Kiv.ObjectEditor.FieldListProp.h"

#include "Kiv.Button.h"
#include "Kiv.Edit.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.Data.Identifier.h"

bool TVclFieldListPropertyEditor::HandlesProperty(const QMetaProperty&, const TProperty* prop) const
{
    return qobject_cast<const TFieldListProperty*>(prop) != nullptr;
}

void TVclFieldListPropertyEditor::AddPropertyEditor(const QMetaObject*, const QString& propertyName,
                                                    TProperty* prop, QObject* container,
                                                    TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.FieldListProp");
    auto* controller = new TFieldListPropertyHelper(helper);
    auto* edit = new TKivEdit(parent);
    edit->SetAlign(alClient);
    edit->setReadOnly(true);
    IUxGuideNotify* notify = helper->UxGuideNotify();
    if (notify)
        notify->Add(edit, &AlignTextBox);
    controller->Edit = edit;
    controller->OnGetItems = prop->OnGetItems();
    // One label serves three places: the end of the select dialog's title, and the caption and
    // prompt of the text input.
    const QString label = prop->GetValue(QStringLiteral("Label"));
    controller->PropertyDisplayName = label;

    auto* button = new TKivButton(parent);
    button->SetCaption(QStringLiteral("..."));
    button->SetAlign(alRight);
    if (notify)
        notify->Add(button, &AlignSquareButton);
    button->SetOnClick(TNotifyEvent(controller, &TFieldListPropertyHelper::ButtonClick));
    // The line itself can never be typed into, so hiding the button is what makes the property
    // read-only.
    button->setVisible(!prop->IsTrue(QStringLiteral("ReadOnly")));

    controller->SetPropertyName(propertyName);
    controller->Caption = label;
    controller->Prompt = label;
}

void TFieldListPropertyHelper::SetList(const QStringList& value)
{
    // Order counts in this comparison, so moving a column is a change. An equal list stops here,
    // which ends the round trip when the property's binding writes back what was just sent.
    if (value == FList)
        return;
    FList = value;
    if (FOnChange.Assigned())
        FOnChange(this);
}

QString TFieldListPropertyHelper::Value() const
{
    return JoinIdentifierList(FList, true, u',');
}

void TFieldListPropertyHelper::SetValue(const QString& value)
{
    // Compares against the joined text, so the edit echoing its own content is neither split again
    // nor reported.
    if (value == Value())
        return;
    QStringList names;
    SplitIdentifierList(value, names, u',');
    SetList(names);
}

void TFieldListPropertyHelper::ButtonClick(TObject*)
{
    if (OnGetItems.Assigned()) {
        QStringList names;
        OnGetItems(this, Source(), names);
        // A handler that supplies no names ends the click without any dialog; the text prompt is
        // only for a missing handler.
        if (names.isEmpty())
            return;
        // The dialog works on a copy, so FList stays as it was unless the dialog is confirmed. A
        // label of "Key columns" gives the title "Select Key columns".
        QStringList selection = FList;
        if (ShowSelectFields(names, names, selection, QStringLiteral("Select ") + PropertyDisplayName))
            SetList(selection);
        return;
    }
    // The prompt opens with the quoted text; confirming it unchanged does nothing, because
    // SetValue finds it equal.
    QString text = Value();
    if (ShowGenericTextInput(Caption, Prompt, {}, text))
        SetValue(text);
}

void TFieldListPropertyHelper::HookSource()
{
    if (!Source() || !Edit)
        return;
    const QString list = QStringLiteral("List");
    const QString value = QStringLiteral("Value");
    const QString onChange = QStringLiteral("OnChange");
    // The first pair of bindings links the property with List, the second links Value with the
    // edit. Value is computed from List, so the one OnChange announces both: a new list reaches
    // the property and the line together.
    PropertyBinding()->Add(Source(), PropertyName(), this, list);
    PropertyBinding()->Add(this, list, Source(), PropertyName(), onChange);
    PropertyBinding()->Add(this, value, Edit, QStringLiteral("Text"), onChange);
    PropertyBinding()->Add(Edit, QStringLiteral("Text"), this, value, onChange);
}

void TFieldListPropertyHelper::UnhookSource()
{
    if (!PropertyBinding())
        return;
    // All four bindings have the helper at one end.
    PropertyBinding()->RemoveBindingsForObject(this);
    if (Edit)
        PropertyBinding()->RemoveBindingsForObject(Edit);
}

void InitializeFieldListPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclFieldListPropertyEditor::staticMetaObject);
}

void FinalizeFieldListPropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclFieldListPropertyEditor::staticMetaObject);
}
