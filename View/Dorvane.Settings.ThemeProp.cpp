/*
 * Builds the editor panel for a theme property, a drop-down list of names above a preview, and
 * keeps both in step with the edited object. AddPropertyEditor creates the widgets and hands them
 * to a TThemePropertyHelper. HookSource then binds that helper to the source, so a changed
 * property arrives in SetText, while a choice in the list goes back to the property. UnhookSource
 * takes the bindings away again.
 */
#include "Dorvane.Settings.ThemeProp.h"

#include "Kiv.ObjectEditor.PickListProp.h"

#include "Kiv.Panel.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.Binding.Properties.h"

namespace {

void AlignThemeList(QObject* control)
{
    if (auto* combo = qobject_cast<TKivComboBox*>(control))
        combo->SetHeight(UxGuide()->GetTextBoxHeight());
}

void AlignThemePreview(QObject* control)
{
    if (auto* preview = qobject_cast<TThemePreview*>(control))
        preview->SetMargins({0, UxGuide()->GetSpacingRelatedControlsVert(), 0, 0});
}

} // namespace

void TVclThemePropertyEditor::AddPropertyEditor(const QMetaObject*, const QString& propertyName,
                                                TProperty* prop, QObject* container,
                                                TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Dorvane.Settings.ThemeProp");
    auto* controller = new TThemePropertyHelper(helper);
    controller->SetPropertyName(propertyName);
    auto* panel = new TKivPanel(parent);
    panel->SetAlign(alClient);

    auto* combo = new TKivComboBox(panel);
    combo->SetAlign(alTop);
    combo->SetStyle(TKivComboBox::csDropDownList);
    combo->setMaxVisibleItems(20);
    combo->SetAutoComplete(true);
    // A property of another kind leaves the list empty; SetText later adds the current value
    // itself.
    if (const auto* list = qobject_cast<const TBaseListProperty*>(prop))
        combo->SetItems(list->Items());
    combo->setEnabled(!prop->IsTrue(QStringLiteral("ReadOnly")));

    auto* preview = new TThemePreview(panel);
    preview->SetAlign(alClient);
    // With a notifier the two align functions are registered as callbacks; without one they run
    // once, here.
    if (IUxGuideNotify* notify = helper->UxGuideNotify()) {
        notify->Add(combo, &AlignThemeList);
        notify->Add(preview, &AlignThemePreview);
    } else {
        AlignThemeList(combo);
        AlignThemePreview(preview);
    }
    // HookSource binds nothing until ComboBox is set.
    controller->ComboBox = combo;
    controller->Preview = preview;
}

void TThemePropertyHelper::SetText(const QString& value)
{
    FText = value;
    if (ComboBox) {
        QStringList items = ComboBox->Items();
        // With items A and B, the value C makes the list A, B, C and selects index 2. An empty
        // value is not added, so indexOf gives -1 and nothing is selected unless the list has an
        // empty entry.
        if (!value.isEmpty() && !items.contains(value)) {
            items.append(value);
            ComboBox->SetItems(items);
        }
        ComboBox->setCurrentIndex(int(items.indexOf(value)));
    }
    if (Preview)
        Preview->SetThemeName(value);
}

void TThemePropertyHelper::HookSource()
{
    if (!Source() || !ComboBox)
        return;
    // One binding for each direction: the source's property into Text here, then the list's Text
    // into the source on OnChange.
    PropertyBinding()->Add(Source(), PropertyName(), this, QStringLiteral("Text"));
    PropertyBinding()->Add(ComboBox, QStringLiteral("Text"), Source(), PropertyName(),
                           QStringLiteral("OnChange"));
}

void TThemePropertyHelper::UnhookSource()
{
    if (!PropertyBinding())
        return;
    PropertyBinding()->RemoveBindingsForObject(this);
    if (ComboBox)
        PropertyBinding()->RemoveBindingsForObject(ComboBox);
}

void InitializeThemePropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclThemePropertyEditor::staticMetaObject);
}

void FinalizeThemePropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclThemePropertyEditor::staticMetaObject);
}
