/*
 * Edits whole-number properties in a spin edit, or in a validated text edit when a 64-bit property
 * lacks a usable bound. AddPropertyEditor stores the chosen control in the controller, and
 * HookSource later binds whichever is set, in both directions. The source therefore has to arrive
 * after the control exists.
 */
#include "Kiv.ObjectEditor.Vcl.IntegerProp.h"

#include "Kiv.Edit.h"
#include "Kiv.SpinEdit.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.Rtti.h"

#include <QRegularExpressionValidator>

#include <limits>

bool TVclIntegerPropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const
{
    const TTypeKind kind = PropertyKind(propInfo);
    return kind == tkInteger || kind == tkInt64;
}

void TVclIntegerPropertyEditor::AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName,
                                                  TProperty* prop, QObject* container,
                                                  TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.IntegerProp");
    auto* controller = new TIntegerPropertyHelper(helper);
    controller->SetPropertyName(propertyName);
    const bool readOnly = prop->IsTrue(QStringLiteral("ReadOnly"));
    bool minOk = false;
    bool maxOk = false;
    // The flags tell a missing bound from a bound of 0. Text that is no number, or does not fit an
    // int such as "9999999999", leaves its flag false.
    const int min = prop->GetValue(QStringLiteral("Min")).toInt(&minOk);
    const int max = prop->GetValue(QStringLiteral("Max")).toInt(&maxOk);
    QWidget* control = nullptr;
    // A 64-bit property with Min "0" and Max "100" still gets the spin edit; with Min alone it
    // gets the text edit.
    if (PropertyKind(FindPublishedProperty(sourceClass, propertyName)) == tkInt64 && !(minOk && maxOk)) {
        auto* edit = new TKivEdit(parent);
        // Nineteen digits is the length of the largest signed 64-bit value, 9223372036854775807.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]{0,19}")), edit));
        edit->setReadOnly(readOnly);
        controller->Edit = edit;
        control = edit;
    } else {
        auto* spin = new TKivSpinEdit(parent);
        // Opens the full int range first, then each given bound narrows its own side: Min "1"
        // without Max gives 1 to 2147483647.
        spin->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        spin->setReadOnly(readOnly);
        if (minOk)
            spin->setMinimum(min);
        if (maxOk)
            spin->setMaximum(max);
        controller->SpinEdit = spin;
        control = spin;
    }
    // Held as a QWidget here, so the dock interface is reached by a cross-cast that both control
    // types must support.
    dynamic_cast<TDockControl*>(control)->SetAlign(alClient);
    if (IUxGuideNotify* notify = helper->UxGuideNotify())
        notify->Add(control, &AlignTextBox);
}

void TIntegerPropertyHelper::HookSource()
{
    if (!Source())
        return;
    if (SpinEdit) {
        PropertyBinding()->Add(Source(), PropertyName(), SpinEdit, QStringLiteral("Value"));
        PropertyBinding()->Add(SpinEdit, QStringLiteral("Value"), Source(), PropertyName(),
                               QStringLiteral("OnChange"));
    } else if (Edit) {
        PropertyBinding()->Add(Source(), PropertyName(), Edit, QStringLiteral("Text"));
        PropertyBinding()->Add(Edit, QStringLiteral("Text"), Source(), PropertyName(),
                               QStringLiteral("OnChange"));
    }
}

void TIntegerPropertyHelper::UnhookSource()
{
    if (!PropertyBinding())
        return;
    // The bindings were made with the control, not with this helper, so they are removed by
    // control. The QPointer is null if the widget went first.
    if (SpinEdit)
        PropertyBinding()->RemoveBindingsForObject(SpinEdit);
    if (Edit)
        PropertyBinding()->RemoveBindingsForObject(Edit);
}

void InitializeIntegerPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclIntegerPropertyEditor::staticMetaObject);
}

void FinalizeIntegerPropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclIntegerPropertyEditor::staticMetaObject);
}
