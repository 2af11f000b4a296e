/*
 * Shows a property as read-only text beside a button that runs the descriptor's command.
 * AddPropertyEditor creates the button, the edit and a TCommandHelper that links them. HookSource
 * binds the property to the edit in one direction only, and ButtonClick reads the property again
 * after the command has run. The two layout functions are handed to the guide notifier, when there
 * is one, to size and space the controls.
 */
#include "Kiv.ObjectEditor.Vcl.CommandProp.h"

#include "Kiv.ObjectEditor.CommandProp.h"

#include "Kiv.Button.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.Rtti.h"

namespace {

void CommandButtonLayout(QObject* target)
{
    AlignTextBox(target);
    // The cast is unchecked, so this function may be registered for a TKivButton only.
    static_cast<TKivButton*>(target)->SetWidth(UxGuide()->GetCommandButtonWidth());
}

void CommandEditLayout(QObject* target)
{
    AlignTextBox(target);
    auto* edit = static_cast<TKivEdit*>(target);
    // Starts from the margins the edit already has, so that only the right one, the gap to the
    // button, is replaced.
    TMargins margins = edit->Margins();
    margins.Right = UxGuide()->GetSpacingSmallestSpaceBetweenControlsHorz();
    edit->SetMargins(margins);
}

} // namespace

bool TVclCommandPropertyEditor::HandlesProperty(const QMetaProperty&, const TProperty* prop) const
{
    // The descriptor alone decides; the property's type is not looked at.
    return qobject_cast<const TCommandProperty*>(prop) != nullptr;
}

void TVclCommandPropertyEditor::AddPropertyEditor(const QMetaObject*, const QString& propertyName,
                                                  TProperty* prop, QObject* container,
                                                  TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.CommandProp");
    auto* controller = new TCommandHelper(helper);
    controller->FProp = qobject_cast<TCommandProperty*>(prop);
    auto* button = new TKivButton(parent);
    button->SetAlign(alRight);
    const QString caption = prop->GetValue(QStringLiteral("ButtonCaption"));
    button->SetCaption(caption.isEmpty() ? QStringLiteral("...") : caption);
    button->SetOnClick(TNotifyEvent(controller, &TCommandHelper::ButtonClick));
    auto* edit = new TKivEdit(parent);
    edit->SetAlign(alClient);
    edit->setReadOnly(true);
    if (IUxGuideNotify* notify = helper->UxGuideNotify()) {
        notify->Add(button, &CommandButtonLayout);
        notify->Add(edit, &CommandEditLayout);
    }
    controller->FEdit = edit;
    controller->SetPropertyName(propertyName);
}

void TCommandHelper::ButtonClick(TObject*)
{
    // The handler receives null when there is no source or when the source is not a TObject.
    if (FProp && FProp->OnExecute().Assigned())
        FProp->OnExecute()(dynamic_cast<TObject*>(Source()));
    // Reading the value directly shows the command's result even if the source announces no
    // change. The source is checked again because the command has run in between.
    if (FEdit && Source() && !PropertyName().isEmpty())
        FEdit->SetText(
            FindPublishedProperty(Source()->metaObject(), PropertyName()).read(Source()).toString());
}

void TCommandHelper::HookSource()
{
    // There is no binding back to the source, as the user cannot type into this edit.
    if (Source() && FEdit)
        PropertyBinding()->Add(Source(), PropertyName(), FEdit, QStringLiteral("Text"));
}

void TCommandHelper::UnhookSource()
{
    // The edit is one end of the only binding made here, so clearing it is enough.
    if (FEdit && PropertyBinding())
        PropertyBinding()->RemoveBindingsForObject(FEdit);
}

void InitializeCommandPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclCommandPropertyEditor::staticMetaObject);
}

void FinalizeCommandPropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclCommandPropertyEditor::staticMetaObject);
}
