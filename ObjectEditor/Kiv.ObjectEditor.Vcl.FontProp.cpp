/*
 * Builds the sheet row for a font property and carries the chosen font back to its source.
 * AddPropertyEditor lays out the widgets and gives the two labels to a TFontPropertyHelper, whose
 * bindings link its Font property with the source's. A click runs the dialog on a private TFont,
 * and SetFont then refreshes the labels and fires OnChange, the event the write-back binding
 * names.
 */
#include "Kiv.ObjectEditor.Vcl.FontProp.h"

#include "Kiv.Button.h"
#include "Kiv.Localization.h"
#include "Kiv.UI.ColorTools.h"
#include "Kiv.UI.SkinPainter.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.UxGuideNotify.Intf.h"

#include "Kiv.Binding.Properties.h"

#include <QFontDialog>
#include <QPainter>

#include <utility>

namespace {

// A function-local static, so the slot exists whenever another unit first installs a handler,
// whatever the order of static initialization.
TFontDialogHandler& InstalledFontDialog()
{
    static TFontDialogHandler handler;
    return handler;
}

bool ShowFontDialog(TFont& font)
{
    // An empty std::function tests false, which leads on to the Qt dialog. There a cancel leaves
    // font untouched.
    if (const TFontDialogHandler& handler = InstalledFontDialog())
        return handler(font);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font.ToQFont());
    if (ok)
        font.AssignFont(chosen);
    return ok;
}

void TopPanelLayout(QObject* target)
{
    static_cast<TKivPanel*>(target)->SetHeight(UxGuide()->GetCommandButtonHeight());
}

void ModifyButtonLayout(QObject* target)
{
    static_cast<TKivButton*>(target)->SetWidth(UxGuide()->GetCommandButtonWidth());
}

} // namespace

TFontDialogHandler SetFontDialogHandler(TFontDialogHandler handler)
{
    // Handing back the previous handler lets a caller put it back afterwards.
    return std::exchange(InstalledFontDialog(), std::move(handler));
}

bool TVclFontPropertyEditor::HandlesProperty(const QMetaProperty& propInfo, const TProperty*) const
{
    return propInfo.metaType() == QMetaType::fromType<TFont*>();
}

void TVclFontPropertyEditor::AddPropertyEditor(const QMetaObject*, const QString& propertyName,
                                               TProperty* prop, QObject* container,
                                               TObjectEditorHelper* helper) const
{
    auto* parent = qobject_cast<QWidget*>(container);
    Assert(parent != nullptr, QStringLiteral("Assertion failure"), "Kiv.ObjectEditor.Vcl.FontProp");
    auto* controller = new TFontPropertyHelper(helper);
    auto* outer = new TFontPreviewPanel(parent);
    outer->SetAlign(alClient);
    auto* top = new TFontPreviewPanel(outer);
    top->SetAlign(alTop);
    auto* modify = new TKivButton(top);
    modify->SetAlign(alRight);
    modify->SetCaption(LocalizedLoadResString(QStringLiteral("Modify")));
    modify->setVisible(!prop->IsTrue(QStringLiteral("ReadOnly")));
    modify->SetOnClick(TNotifyEvent(controller, &TFontPropertyHelper::ButtonClick));
    auto* fontLabel = new TKivLabel(top);
    fontLabel->SetAlign(alClient);
    fontLabel->SetLayout(tlCenter);
    auto* sample = new TKivLabel(outer);
    sample->SetAlign(alClient);
    sample->SetCaption(QStringLiteral("AaBbYyZz"));
    sample->SetAlignment(Vcl::taCenter);
    sample->SetLayout(tlCenter);
    if (IUxGuideNotify* notify = helper->UxGuideNotify()) {
        notify->Add(top, &TopPanelLayout);
        notify->Add(modify, &ModifyButtonLayout);
    }
    // The labels are in place before the property name is set, because SetFont skips a null label
    // and does not return to it later.
    controller->FFontLabel = fontLabel;
    controller->FSampleLabel = sample;
    controller->SetPropertyName(propertyName);
}

void TFontPreviewPanel::paintEvent(QPaintEvent* event)
{
    const ISkinPainter* painter = GetSkinPainter();
    const QColor color =
        painter ? TColorToQColor(painter->DefaultContentColor()) : palette().color(QPalette::Button);
    // Setting a palette asks for another repaint, so it is done on a real change of colour;
    // without this test each paint would trigger the next.
    if (palette().color(QPalette::Window) != color) {
        QPalette colors = palette();
        colors.setColor(QPalette::Window, color);
        setPalette(colors);
    }
    // The temporary painter ends with this statement, before the base class paints: Qt allows one
    // active painter per widget.
    QPainter(this).fillRect(rect(), color);
    TKivPanel::paintEvent(event);
}

TFontPropertyHelper::TFontPropertyHelper(QObject* owner)
    : TPropertyEditorHelper(owner), FFontDialog(new TFont)
{}

TFontPropertyHelper::~TFontPropertyHelper()
{
    // Must run here: once this destructor has finished, a virtual call no longer reaches this
    // class's UnhookSource.
    ReleaseSource();
}

void TFontPropertyHelper::SetFont(TFont* value)
{
    // Compares addresses, not contents. A null value is stored, but the labels keep their last
    // text and no event fires.
    if (value == FFont)
        return;
    FFont = value;
    if (!FFont)
        return;
    if (FSampleLabel) {
        FSampleLabel->setFont(FFont->ToQFont());
        FSampleLabel->update();
    }
    if (FFontLabel)
        FFontLabel->SetCaption(QStringLiteral("%1, %2").arg(FFont->Name()).arg(FFont->Size()));
    if (FOnChange.Assigned())
        FOnChange(this);
}

void TFontPropertyHelper::ButtonClick(TObject*)
{
    if (!FFontDialog || !FFont)
        return;
    FFontDialog->Assign(*FFont);
    const int color = FFont->Color();
    // The dialog works with the window text colour, and the real one is put back on confirm,
    // cancel and exception alike.
    FFontDialog->SetColor(TFont::clWindowText);
    bool confirmed = false;
    try {
        confirmed = ShowFontDialog(*FFontDialog);
    } catch (...) {
        FFontDialog->SetColor(color);
        throw;
    }
    FFontDialog->SetColor(color);
    if (confirmed) {
        // After an earlier confirmation FFont can already be the dialog's own font, and SetFont
        // would return at once for the same address.
        FFont = nullptr;
        SetFont(FFontDialog.get());
    }
}

void TFontPropertyHelper::HookSource()
{
    if (!Source())
        return;
    // Both bindings name this object, so UnhookSource drops the pair with one call.
    PropertyBinding()->Add(Source(), PropertyName(), this, QStringLiteral("Font"));
    PropertyBinding()->Add(this, QStringLiteral("Font"), Source(), PropertyName(),
                           QStringLiteral("OnChange"));
}

void TFontPropertyHelper::UnhookSource()
{
    if (PropertyBinding())
        PropertyBinding()->RemoveBindingsForObject(this);
}

void InitializeFontPropEditor()
{
    TObjectEditor::RegisterPropertyEditor(&TVclFontPropertyEditor::staticMetaObject);
}

void FinalizeFontPropEditor()
{
    TObjectEditor::UnregisterPropertyEditor(&TVclFontPropertyEditor::staticMetaObject);
}
