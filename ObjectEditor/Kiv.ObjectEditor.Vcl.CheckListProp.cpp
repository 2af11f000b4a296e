/*
 * Edits a set property as a column of check boxes whose states together form one integer.
 * AddPropertyEditor creates the boxes in ordinal order and appends them to the helper's Buttons,
 * so the position in that list is the bit number. A click reaches ButtonChange, which fires
 * OnChange; the binding then carries Value to the source. In the other direction SetValue spreads
 * the integer over the boxes.
 */
#include "Kiv.ObjectEditor.Vcl.CheckListProp.h"

#include "Kiv.ObjectEditor.CheckListProp.h"

#include "Kiv.CheckBox.h"
#include "Kiv.Panel.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.Binding.Properties.h"

#include <QScopedValueRollback>

namespace {

void Check(bool condition)
{
    Assert(condition, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.CheckListProp");
}

// The target must be a TKivCheckBox, as the cast is unchecked; AddPropertyEditor registers it for
// its boxes alone.
void CheckBoxLayout(QObject* target)
{
    static_cast<TKivCheckBox*>(target)->SetHeight(UxGuide()->GetTextBoxHeight());
}

} // namespace

bool TVclCheckListPropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const
{
    return IsSetProperty(propInfo);
}

int TVclCheckListPropertyEditor::GetHeightUnits(const TProperty* prop) const
{
    const auto* list = qobject_cast<const TCheckListProperty*>(prop);
    // A set of five elements asks for five units; any other descriptor, or none, gets a single
    // one.
    return list ? int(list->Items().size()) : 1;
}

void TVclCheckListPropertyEditor::AddPropertyEditor(const QMetaObject* sourceClass,
                                                    const QString& propertyName, TProperty* prop,
                                                    QObject* container, TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Check(parent != nullptr);
    const auto* list = qobject_cast<const TCheckListProperty*>(prop);
    const QStringList elements = OrdinalNames(FindPublishedProperty(sourceClass, propertyName));
    // At most 31 elements are allowed, so the highest bit is 30 and the sign bit of Value stays
    // clear. The counts must agree because box i is taken as element i.
    Check(list && elements.size() < 32 && list->Items().size() == elements.size());
    auto* panel = new TKivPanel(parent);
    panel->SetAlign(alClient);
    auto* controller = new TCheckListPropertyHelper(helper);
    controller->SetPropertyName(propertyName);
    for (const QString& item : list->Items()) {
        auto* box = new TKivCheckBox(panel);
        box->setText(item);
        box->SetAlign(alTop);
        if (IUxGuideNotify* notify = helper->UxGuideNotify())
            notify->Add(box, &CheckBoxLayout);
        controller->Buttons.append(box);
        // With the controller as context, Qt drops the connection when the controller is
        // destroyed, so the captured pointer is not used afterwards.
        QObject::connect(box, &QCheckBox::toggled, controller, [controller] { controller->ButtonChange(); });
    }
}

int TCheckListPropertyHelper::Value() const
{
    int value = 0;
    // Boxes 0 and 2 checked give 1 | 4 = 5; a box that has been destroyed counts as unchecked.
    for (int i = 0; i < Buttons.size() && i < 32; ++i)
        if (Buttons[i] && Buttons[i]->isChecked())
            value |= 1 << i;
    return value;
}

void TCheckListPropertyHelper::SetValue(int value)
{
    // An unchanged value ends here without an event, which keeps the two-way binding from echoing.
    if (value == Value())
        return;
    {
        // The boxes change one by one; a change event per box would write a half-set value.
        const QScopedValueRollback<bool> writing(FWriting, true);
        for (int i = 0; i < Buttons.size(); ++i)
            if (Buttons[i])
                Buttons[i]->setChecked(i < 32 && (value & (1 << i)) != 0);
    }
    // Must follow the block above: while FWriting is still true, ButtonChange does nothing.
    ButtonChange();
}

void TCheckListPropertyHelper::ButtonChange()
{
    if (!FWriting && FOnChange.Assigned())
        FOnChange(this);
}

void TCheckListPropertyHelper::HookSource()
{
    if (!Source())
        return;
    // The helper itself is the bound object, since no single box holds the whole set.
    PropertyBinding()->Add(Source(), PropertyName(), this, QStringLiteral("Value"));
    PropertyBinding()->Add(this, QStringLiteral("Value"), Source(), PropertyName(),
                           QStringLiteral("OnChange"));
}

void TCheckListPropertyHelper::UnhookSource()
{
    if (PropertyBinding())
        PropertyBinding()->RemoveBindingsForObject(this);
}

void InitializeCheckListPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclCheckListPropertyEditor::staticMetaObject);
}

void FinalizeCheckListPropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclCheckListPropertyEditor::staticMetaObject);
}
