/*
 * Pairs a combo box with a helper that keeps it in step with the edited property.
 * AddPropertyEditor builds both from a pick-list descriptor, and HookSource then adds the
 * bindings, so the combo has to be in place before the source is hooked. An enumeration binds
 * straight to the combo's ItemIndex, while a pick list goes through the helper's own Text
 * property, which can hold a value the list lacks. FWriting is shared by the methods that fill or
 * set the combo, so that their changes are not taken for the user's.
 */
#include "Kiv.ObjectEditor.Vcl.ComboProp.h"

#include "Kiv.ObjectEditor.PickListProp.h"

#include "Kiv.ComboBox.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.Collections.h"

#include <QScopedValueRollback>

namespace {

void Check(bool condition)
{
    Assert(condition, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.ComboProp");
}

} // namespace

bool TVclComboPropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty* prop) const
{
    // An enumeration is accepted whatever its descriptor, but AddPropertyEditor still throws
    // EInvalidCast unless that descriptor is a TPickListProperty.
    if (IsEnumerationProperty(propInfo))
        return true;
    const auto* pickList = qobject_cast<const TPickListProperty*>(prop);
    return pickList && (pickList->EditorType() == TPickListProperty::plDropDown ||
                        pickList->EditorType() == TPickListProperty::plDropDownList);
}

void TVclComboPropertyEditor::AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName,
                                                TProperty* prop, QObject* container,
                                                TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Check(parent != nullptr);
    const auto* pickList = qobject_cast<const TPickListProperty*>(prop);
    if (!pickList)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    const QMetaProperty propInfo = FindPublishedProperty(sourceClass, propertyName);
    const bool enumeration = IsEnumerationProperty(propInfo);
    if (enumeration) {
        const QStringList names = OrdinalNames(propInfo);
        // HookSource binds an enumeration by position, so the shown items must match the names one
        // for one: an enumeration of 3 names with 4 items fails here. 31 names are the most that
        // pass.
        Check(names.size() < 32 && pickList->Items().size() == names.size());
    }
    auto* controller = new TComboPropertyHelper(helper);
    controller->SetPropertyName(propertyName);
    controller->Enumeration = enumeration;
    auto* combo = new TKivComboBox(parent);
    combo->SetAlign(alClient);
    if (IUxGuideNotify* notify = helper->UxGuideNotify())
        notify->Add(combo, &AlignTextBox);
    combo->setMaxVisibleItems(20);
    // An enumeration gets the fixed list even when its descriptor says plDropDown, as only a
    // listed entry has an index to bind.
    combo->SetStyle(enumeration || pickList->EditorType() == TPickListProperty::plDropDownList
                        ? TKivComboBox::csDropDownList
                        : TKivComboBox::csDropDown);
    combo->SetItems(pickList->Items());
    combo->SetAutoComplete(true);
    combo->setEnabled(!prop->IsTrue(QStringLiteral("ReadOnly")));
    combo->SetOnDropDown(TNotifyEvent(controller, &TComboPropertyHelper::ComboGetItems));
    controller->OnGetItems = prop->OnGetItems();
    // HookSource adds no binding while this is null.
    controller->ComboBox = combo;
}

void TComboPropertyHelper::ComboGetItems(TObject* sender)
{
    if (!OnGetItems.Assigned() || !sender || !ComboBox)
        return;
    // The handler starts from the current items, so it can extend the list as well as replace it.
    QStringList items = ComboBox->Items();
    OnGetItems(this, Source(), items);
    // ComboChange ignores what the combo reports during the refill. The rollback restores the
    // former value, so a call from SetText leaves the flag set until SetText itself ends.
    const QScopedValueRollback<bool> writing(FWriting, true);
    ComboBox->SetItems(items);
}

QString TComboPropertyHelper::Text() const
{
    if (FHasOutsideText)
        return FOutsideText;
    return ComboBox ? ComboBox->currentText() : QString();
}

void TComboPropertyHelper::SetText(const QString& value)
{
    if (!ComboBox)
        return;
    const QScopedValueRollback<bool> writing(FWriting, true);
    if (ComboBox->Style() == TKivComboBox::csDropDownList) {
        // Refills first, so that a value only OnGetItems supplies can be found below. The argument
        // merely has to be non-null, since ComboGetItems returns at once on a null sender.
        ComboGetItems(this);
        // With the items "A" and "B", writing "C" gives index -1: the combo shows no entry,
        // FOutsideText becomes "C" and Text() answers "C". An empty value also gives -1 if
        // unlisted, but is not kept as outside text.
        const int index = int(ComboBox->Items().indexOf(value));
        ComboBox->setCurrentIndex(index);
        // A fixed list cannot show a text it lacks; keep it, so it reads back unchanged.
        FHasOutsideText = index < 0 && !value.isEmpty();
        FOutsideText = FHasOutsideText ? value : QString();
    } else {
        ComboBox->SetText(value);
        FHasOutsideText = false;
    }
}

void TComboPropertyHelper::ComboChange(TObject*)
{
    if (FWriting)
        return;
    // The user's choice replaces a kept text. The flag must drop before FOnChange runs, or whoever
    // reads Text in response would still get the old one.
    FHasOutsideText = false;
    if (FOnChange.Assigned())
        FOnChange(this);
}

void TComboPropertyHelper::HookSource()
{
    if (!Source() || !ComboBox)
        return;
    // Both directions skip the helper, so Text and the outside text play no part for enumerations.
    if (Enumeration) {
        PropertyBinding()->Add(Source(), PropertyName(), ComboBox, QStringLiteral("ItemIndex"));
        PropertyBinding()->Add(ComboBox, QStringLiteral("ItemIndex"), Source(), PropertyName(),
                               QStringLiteral("OnChange"));
        return;
    }
    // The combo's event is routed through ComboChange, which filters out programmatic changes
    // before the helper's own OnChange triggers the second binding.
    ComboBox->SetOnChange(TNotifyEvent(this, &TComboPropertyHelper::ComboChange));
    PropertyBinding()->Add(Source(), PropertyName(), this, QStringLiteral("Text"));
    PropertyBinding()->Add(this, QStringLiteral("Text"), Source(), PropertyName(),
                           QStringLiteral("OnChange"));
}

void TComboPropertyHelper::UnhookSource()
{
    if (!PropertyBinding())
        return;
    // Enumeration bindings hang on the combo and pick-list bindings on the helper; clearing both
    // covers either case without asking which was hooked.
    if (ComboBox)
        PropertyBinding()->RemoveBindingsForObject(ComboBox);
    PropertyBinding()->RemoveBindingsForObject(this);
}

void InitializeComboPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclComboPropertyEditor::staticMetaObject);
}

void FinalizeComboPropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclComboPropertyEditor::staticMetaObject);
}
