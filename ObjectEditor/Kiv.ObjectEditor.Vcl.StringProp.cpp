/*
 * Gives text properties a one-line edit. The editor class places the edit in the property's
 * container and hands it to a helper, which binds it to the source when one is hooked and drops
 * those bindings when it is unhooked. Registering the class makes it a candidate for the object
 * editor.
 */
#include "Kiv.ObjectEditor.Vcl.StringProp.h"

#include "Kiv.ObjectEditor.StringProp.h"

#include "Kiv.Edit.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.Binding.Properties.h"

bool TVclStringPropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const
{
    const auto* text = qobject_cast<const TStringProperty*>(prop);
    // The cast gives null for a null descriptor or one of another type, so such text properties
    // still count as single-line.
    return IsStringProperty(propInfo) && !(text && text->MultiLine());
}

void TVclStringPropertyEditor::AddPropertyEditor(const QMetaObject*, const QString& propertyName,
                                                 TProperty* prop, QObject* container,
                                                 TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.StringProp");
    auto* controller = new TStringPropertyHelper(helper);
    controller->SetPropertyName(propertyName);
    auto* edit = new TKivEdit(parent);
    edit->SetAlign(alClient);
    edit->setReadOnly(prop->IsTrue(QStringLiteral("ReadOnly")));
    if (IUxGuideNotify* notify = helper->UxGuideNotify())
        notify->Add(edit, &AlignTextBox);
    controller->Edit = edit;
}

void TStringPropertyHelper::HookSource()
{
    if (!Source() || !Edit)
        return;
    // One binding per direction: the property fills Text, and the edit's OnChange sends Text back.
    // UnhookSource removes both through the edit they share.
    PropertyBinding()->Add(Source(), PropertyName(), Edit, QStringLiteral("Text"));
    PropertyBinding()->Add(Edit, QStringLiteral("Text"), Source(), PropertyName(),
                           QStringLiteral("OnChange"));
}

void TStringPropertyHelper::UnhookSource()
{
    if (Edit && PropertyBinding())
        PropertyBinding()->RemoveBindingsForObject(Edit);
}

void InitializeStringPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclStringPropertyEditor::staticMetaObject);
}

void FinalizeStringPropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclStringPropertyEditor::staticMetaObject);
}
