/*
 * Shows a pick-list property as a column of radio buttons, one per item, with a refresh button
 * below when the property has a refresh handler. The editor class decides whether it applies,
 * builds the panels and hands them to a TRadioGroupHelper, which creates the buttons and keeps the
 * items. Two property bindings, made in HookSource, link the checked button to the source object
 * in both directions. A refresh fetches the items again, rebuilds the buttons and restores the
 * choice by its text.
 */
#include "Kiv.ObjectEditor.Vcl.RadioProp.h"

#include "Kiv.ObjectEditor.PickListProp.h"

#include "Kiv.Button.h"
#include "Kiv.Panel.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.Rtti.h"

#include <QFontMetrics>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

void Check(bool condition)
{
    Assert(condition, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.RadioProp");
}

// The cast is unchecked, so this may be registered for radio buttons only.
void RadioButtonLayout(QObject* target)
{
    static_cast<TKivRadioButton*>(target)->SetHeight(UxGuide()->GetTextBoxHeight());
}

void RefreshPanelLayout(QObject* target)
{
    const auto g = UxGuide();
    static_cast<TKivPanel*>(target)->SetHeight(g->GetCommandButtonHeight() +
                                               g->GetSpacingSmallestSpaceBetweenControlsVert());
}

void RefreshButtonLayout(QObject* target)
{
    const auto g = UxGuide();
    auto* button = static_cast<TKivButton*>(target);
    button->SetWidth(g->GetCommandButtonWidth());
    button->SetHeight(g->GetCommandButtonHeight());
}

bool HasRefresh(const TPickListProperty* prop)
{
    return prop && prop->OnRefreshItems().Assigned();
}

} // namespace

// The cast gives null for a null property as well as for another class, so both are turned down.
bool TVclRadioPropertyEditor::HandlesProperty(const QMetaProperty&, const TProperty* prop) const
{
    const auto* pickList = qobject_cast<const TPickListProperty*>(prop);
    return pickList && pickList->EditorType() == TPickListProperty::plRadioGroup;
}

// One unit per item, plus two for the refresh row: three items take 3 units, or 5 with a refresh
// handler.
int TVclRadioPropertyEditor::GetHeightUnits(const TProperty* prop) const
{
    const auto* pickList = qobject_cast<const TPickListProperty*>(prop);
    if (!pickList)
        return 1;
    return int(pickList->Items().size()) + (HasRefresh(pickList) ? 2 : 0);
}

void TVclRadioPropertyEditor::AddPropertyEditor(const QMetaObject* sourceClass, const QString& propertyName,
                                                TProperty* prop, QObject* container,
                                                TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Check(parent != nullptr);
    auto* pickList = qobject_cast<TPickListProperty*>(prop);
    const QMetaProperty propInfo = FindPublishedProperty(sourceClass, propertyName);
    const bool enumeration = IsEnumerationProperty(propInfo);
    if (enumeration) {
        const QStringList names = OrdinalNames(propInfo);
        // An enumeration is bound by button index, so the items must match its names one for one;
        // 32 names or more fail the check.
        Check(pickList && names.size() < 32 && pickList->Items().size() == names.size());
    }
    auto* controller = new TRadioGroupHelper(helper);
    if (pickList)
        controller->SetItems(pickList->Items());
    controller->FProp = pickList;
    controller->FEditorHelper = helper;
    controller->FContainer = parent;
    controller->FEnumeration = enumeration;
    controller->FReadOnly = prop->IsTrue(QStringLiteral("ReadOnly"));

    auto* host = new TKivPanel(parent);
    host->SetAlign(alClient);
    controller->FHost = host;
    if (HasRefresh(pickList)) {
        auto* bottom = new TKivPanel(host);
        bottom->SetAlign(alBottom);
        auto* refresh = new TKivButton(bottom);
        refresh->SetAlign(alLeft);
        const QString caption = prop->GetValue(QStringLiteral("RefreshCaption"));
        refresh->SetCaption(caption.isEmpty() ? QStringLiteral("Refresh") : caption);
        refresh->setEnabled(!controller->FReadOnly);
        refresh->SetOnClick(TNotifyEvent(controller, &TRadioGroupHelper::RefreshClick));
        if (IUxGuideNotify* notify = helper->UxGuideNotify()) {
            notify->Add(bottom, &RefreshPanelLayout);
            notify->Add(refresh, &RefreshButtonLayout);
        }
    }
    // Must follow the assignments above: it reads the host, the items, the property, the editor
    // helper and the read-only flag.
    controller->BuildButtons();
    controller->SetPropertyName(propertyName);
}

TRadioGroupHelper::TRadioGroupHelper(QObject* owner) : TPropertyEditorHelper(owner) {}

// Released here because virtual calls made later, from the base destructor, no longer reach this
// class's UnhookSource.
TRadioGroupHelper::~TRadioGroupHelper()
{
    ReleaseSource();
}

QString TRadioGroupHelper::Value() const
{
    const int index = Index();
    // The upper bound matters during a refresh, when FItems may already be shorter than the old
    // row of buttons.
    return index >= 0 && index < FItems.size() ? FItems[index] : QString();
}

// A text that isn't among the items gives -1, which SetIndex turns into the first button.
void TRadioGroupHelper::SetValue(const QString& value)
{
    SetIndex(int(FItems.indexOf(value)));
}

int TRadioGroupHelper::Index() const
{
    int index = -1;
    for (int i = 0; i < FButtons.size(); ++i)
        if (FButtons[i] && FButtons[i]->isChecked())
            index = i;
    return index;
}

void TRadioGroupHelper::SetIndex(int value)
{
    if (FButtons.isEmpty())
        return;
    // With three buttons, -1 becomes 0 and 7 becomes 2. Checking a button from code emits no
    // clicked signal, so ButtonChange doesn't run.
    const int index = std::clamp(value, 0, int(FButtons.size()) - 1);
    if (FButtons[index])
        FButtons[index]->setChecked(true);
}

void TRadioGroupHelper::BuildButtons()
{
    if (!FHost)
        return;
    IUxGuideNotify* notify = FEditorHelper ? FEditorHelper->UxGuideNotify() : nullptr;
    FHost->setUpdatesEnabled(false);
    for (auto it = FButtons.rbegin(); it != FButtons.rend(); ++it) {
        if (!*it)
            continue;
        // Unregistered before the delete, or the notifier would keep a pointer to a dead button.
        if (notify)
            notify->Remove(*it, &RadioButtonLayout);
        delete it->data();
    }
    FButtons.clear();
    const QFontMetrics metrics(FHost->font());
    int widest = 0;
    for (int i = 0; i < FItems.size(); ++i) {
        auto* button = new TKivRadioButton(FHost);
        button->SetAlign(alTop);
        // The caption is display text only; Value returns the FItems entry at the same position.
        const QString caption = FProp ? FProp->GetDisplayValue(i) : FItems[i];
        button->setText(caption);
        button->setEnabled(!FReadOnly);
        if (notify)
            notify->Add(button, &RadioButtonLayout);
        connect(button, &QAbstractButton::clicked, this, [this] { ButtonChange(); });
        widest = std::max(widest, metrics.horizontalAdvance(caption));
        FButtons.append(button);
    }
    FHost->setUpdatesEnabled(true);
    // Captions 40 and 65 wide with a text box height of 23 give a minimum of 88; without any
    // caption text it is 0.
    FHost->setMinimumWidth(widest > 0 ? widest + UxGuide()->GetTextBoxHeight() : 0);
}

void TRadioGroupHelper::ButtonChange()
{
    if (!FUpdating && FOnChange.Assigned())
        FOnChange(this);
}

void TRadioGroupHelper::RefreshClick(TObject*)
{
    if (!HasRefresh(FProp))
        return;
    // Kept as text, since positions may shift: B, second in A, B, C, is third after a refresh to
    // C, A, B.
    const QString chosen = Value();
    FProp->OnRefreshItems()(FProp);
    FItems = FProp->Items();
    const QScopedValueRollback<bool> updating(FUpdating, true);
    BuildButtons();
    if (auto* container = qobject_cast<TKivPanel*>(FContainer)) {
        // Matches GetHeightUnits, as a refresh handler is certain here. Four items make 6 units;
        // at a box height of 23 and a spacing of 7 the container gets 145.
        const int units = int(FItems.size()) + 2;
        container->setProperty("KivHeightUnits", units);
        const TAlign align = container->Align();
        if (align != alLeft && align != alRight && align != alClient) {
            const auto g = UxGuide();
            container->SetHeight(g->GetTextBoxHeight() * units + g->GetSpacingRelatedControlsVert());
        }
    }
    SetValue(chosen);
}

void TRadioGroupHelper::HookSource()
{
    if (!Source())
        return;
    // FEnumeration must be set before this runs, as it picks the property that both bindings use.
    const QString own = FEnumeration ? QStringLiteral("Index") : QStringLiteral("Value");
    PropertyBinding()->Add(Source(), PropertyName(), this, own);
    PropertyBinding()->Add(this, own, Source(), PropertyName(), QStringLiteral("OnChange"));
}

void TRadioGroupHelper::UnhookSource()
{
    // This helper is an end of both bindings, so one call covers the pair.
    if (PropertyBinding())
        PropertyBinding()->RemoveBindingsForObject(this);
}

void InitializeRadioPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclRadioPropertyEditor::staticMetaObject);
}

void FinalizeRadioPropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclRadioPropertyEditor::staticMetaObject);
}
