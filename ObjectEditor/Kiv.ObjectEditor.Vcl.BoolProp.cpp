/*
 * Edits a Boolean property with a toggle switch. AddPropertyEditor creates the switch and hands
 * it, with the property name, to a TBooleanPropertyHelper. That helper binds the switch to the
 * source object in HookSource and drops the bindings in UnhookSource.
 */
#include "Kiv.ObjectEditor.Vcl.BoolProp.h"

#include "Kiv.ToggleSwitch.h"

#include "Kiv.Binding.Properties.h"

bool TVclBooleanPropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const
{
    return propInfo.metaType() == QMetaType::fromType<bool>();
}

void TVclBooleanPropertyEditor::AddPropertyEditor(const QMetaObject*, const QString& propertyName,
                                                  TProperty* prop, QObject* container,
                                                  TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    // The container arrives as a plain QObject, but the switch needs a widget as its parent.
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.BoolProp");
    auto* controller = new TBooleanPropertyHelper(helper);
    controller->SetPropertyName(propertyName);
    auto* control = new TKivToggleSwitch(parent);
    control->SetCaption(prop->GetValue(QStringLiteral("Caption")));
    control->setEnabled(!prop->IsTrue(QStringLiteral("ReadOnly")));
    control->SetAlign(alClient);
    controller->Switch = control;
}

void TBooleanPropertyHelper::HookSource()
{
    // Both ends must exist before anything can be bound; Switch is a QPointer and turns null when
    // the switch is destroyed.
    if (!Source() || !Switch)
        return;
    PropertyBinding()->Add(Source(), PropertyName(), Switch, QStringLiteral("Checked"));
    // The way back runs on the switch's click event.
    PropertyBinding()->Add(Switch, QStringLiteral("Checked"), Source(), PropertyName(),
                           QStringLiteral("OnClick"));
}

void TBooleanPropertyHelper::UnhookSource()
{
    // The switch takes part in both bindings, so naming it covers both directions.
    if (Switch && PropertyBinding())
        PropertyBinding()->RemoveBindingsForObject(Switch);
}

void InitializeBoolPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclBooleanPropertyEditor::staticMetaObject);
}

void FinalizeBoolPropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclBooleanPropertyEditor::staticMetaObject);
}
