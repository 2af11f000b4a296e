/*
 * Builds the sheet row for a property that holds the highlighter scheme list: a panel with a top
 * row and a button, sized by the UX guide. Which properties qualify is decided by the syntax
 * editor factory, a service looked up at each question. The controller gets the property name
 * last, when the widgets exist.
 */
#include "Kiv.ObjectEditor.Vcl.HighlighterList.h"

#include "Kiv.ObjectEditor.Vcl.MemoProp.h"

#include "Kiv.Button.h"
#include "Kiv.Localization.h"
#include "Kiv.Panel.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

namespace {

void TopPanelLayout(QObject* target)
{
    static_cast<TKivPanel*>(target)->SetHeight(UxGuide()->GetCommandButtonHeight());
}

void ModifyButtonLayout(QObject* target)
{
    static_cast<TKivButton*>(target)->SetWidth(UxGuide()->GetCommandButtonWidth());
}

} // namespace

bool TVclHighlighterListPropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const
{
    // Without a registered factory the answer is false, so such a property is left to other
    // editors.
    const auto factory = SyntaxEditorFactory();
    return factory && factory->IsHighlighterList(propInfo);
}

void TVclHighlighterListPropertyEditor::AddPropertyEditor(const QMetaObject*, const QString& propertyName,
                                                          TProperty* prop, QObject* container,
                                                          TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.HighlighterList");
    auto* controller = new THighlighterListPropertyHelper(helper);
    auto* panel = new TKivPanel(parent);
    panel->SetAlign(alClient);
    auto* top = new TKivPanel(panel);
    top->SetAlign(alTop);
    auto* modify = new TKivButton(top);
    modify->SetAlign(alRight);
    modify->SetCaption(LocalizedLoadResString(QStringLiteral("Modify")));
    // Read-only hides the button instead of disabling it, and the row keeps its place.
    modify->setVisible(!prop->IsTrue(QStringLiteral("ReadOnly")));
    // The notifier may be null; then neither layout function is registered and the controls keep
    // their default size.
    if (IUxGuideNotify* notify = helper->UxGuideNotify()) {
        notify->Add(top, &TopPanelLayout);
        notify->Add(modify, &ModifyButtonLayout);
    }
    controller->SetPropertyName(propertyName);
}

void InitializeHighlighterListEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclHighlighterListPropertyEditor::staticMetaObject);
}

void FinalizeHighlighterListEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclHighlighterListPropertyEditor::staticMetaObject);
}
