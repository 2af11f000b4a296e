/*
 * Asks for a password in a modal form, optionally typed twice. ShowPasswordInputDialog has
 * CreateControls build both rows through CreateRow, runs the form and copies the first box's text
 * out after OK. Each edit of either box leads to EnableControls, which decides whether OK can be
 * pressed, while the switch sets the echo mode of both boxes together. In normal echo an event
 * filter on each box takes over mouse releases.
 */
#include "Kiv.Dialogs.PasswordInput.h"

#include "Kiv.Button.h"
#include "Kiv.Dialogs.GenericTextInput.h"
#include "Kiv.Edit.h"
#include "Kiv.Labels.h"
#include "Kiv.Localization.h"
#include "Kiv.Panel.h"
#include "Kiv.ToggleSwitch.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include <algorithm>
#include <memory>

namespace {

// A line edit in normal echo hands its selection to the X11 primary selection when the
// left button is released, where every client on the display can read it. For the time
// of that release the box is put in password echo, in which Qt exports nothing.
class TSelectionGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        // Only a release over a box in normal echo is taken over; other events, and those arriving
        // while FBusy is set, go on to the box as usual.
        if (FBusy || !edit || event->type() != QEvent::MouseButtonRelease ||
            edit->echoMode() != QLineEdit::Normal)
            return false;
        FBusy = true;
        edit->setEchoMode(QLineEdit::Password);
        static_cast<QObject*>(edit)->event(event);
        edit->setEchoMode(QLineEdit::Normal);
        FBusy = false;
        // The box has already handled the release through the direct call above, so true stops Qt
        // from delivering it a second time.
        return true;
    }

private:
    bool FBusy = false;
};

} // namespace

TfrmPasswordInput::TfrmPasswordInput(QWidget* parent) : TViewForm(parent) {}

TfrmPasswordInput::~TfrmPasswordInput()
{
    // The boxes are child widgets, which QObject's destructor deletes only after this body has
    // run, so they can still be used here. They are null if CreateControls was never called.
    if (edValue)
        edValue->clear();
    if (edConfirmValue)
        edConfirmValue->clear();
}

// Fills one panel with a label and a hidden text box. The label goes back through the reference
// into the form's field and the box is the return value, so both rows are built alike.
TKivEdit* TfrmPasswordInput::CreateRow(TKivPanel* panel, TKivLabel*& label, const QString& prompt,
                                       int labelWidth)
{
    const auto guide = UxGuide();
    const int marginH = guide->GetSpacingDialogBoxMarginHorz();
    const int marginV = guide->GetSpacingDialogBoxMarginVert();
    panel->SetHeight(guide->GetTextBoxHeight() + marginV);
    panel->SetAlign(alTop);
    label = new TKivLabel(panel);
    label->SetCaption(prompt);
    label->SetLayout(tlCenter);
    label->SetTransparent(true);
    label->SetWidth(labelWidth);
    label->SetMargins({marginH, marginV, 0, 0});
    label->SetAlign(alLeft);
    // Never bound and never persisted: the text is a key.
    auto* edit = new TKivEdit(panel);
    edit->setEchoMode(QLineEdit::Password);
    // A line edit lets selected text be dragged out by default; this turns that off for when the
    // characters are shown.
    edit->setDragEnabled(false);
    // The box owns its guard, so the filter lives exactly as long as the box.
    edit->installEventFilter(new TSelectionGuard(edit));
    edit->SetMargins({guide->GetSpacingTextLabelHorz(), marginV, marginH, 0});
    edit->SetAlign(alClient);
    connect(edit, &QLineEdit::textChanged, this, [this] { EnableControls(); });
    return edit;
}

void TfrmPasswordInput::CreateControls(const QString& prompt, const QString& confirmPrompt, bool confirm)
{
    const auto guide = UxGuide();
    FConfirm = confirm;
    const QFontMetrics metrics(font());
    // Both labels get the wider width so that the boxes line up: prompts of 80 and 120 make both
    // 120. The confirmation prompt counts even when its row is hidden.
    const int labelWidth =
        std::max(metrics.horizontalAdvance(prompt + u' '), metrics.horizontalAdvance(confirmPrompt + u' '));
    SetPromptWindowFlags(this);
    setWindowTitle(QStringLiteral("Title"));
    const int clientWidth = 60 * guide->GetHorzBaseUnits();

    pnlValue = new TKivPanel(this);
    edValue = CreateRow(pnlValue, lblPrompt, prompt, labelWidth);
    pnlConfirmValue = new TKivPanel(this);
    // Built even without confirm, because the tab order and cbShowCharsClick use the second box
    // unconditionally.
    edConfirmValue = CreateRow(pnlConfirmValue, lblConfirmPrompt, confirmPrompt, labelWidth);
    pnlConfirmValue->setVisible(confirm);

    pnlBottom = new TKivPanel(this);
    pnlBottom->SetHeight(guide->GetCommandButtonHeight() + guide->GetSpacingUnrelatedControlsVert() +
                         guide->GetSpacingDialogBoxMarginVert());
    pnlBottom->SetAlign(alTop);
    cbShowChars = new TKivToggleSwitch(pnlBottom);
    cbShowChars->SetCaption(LocalizedLoadResString(QStringLiteral("Show characters")));
    cbShowChars->SetWidth(cbShowChars->NaturalWidth());
    cbShowChars->SetMargins({guide->GetSpacingDialogBoxMarginHorz(), guide->GetSpacingUnrelatedControlsVert(),
                             0, guide->GetSpacingDialogBoxMarginVert()});
    cbShowChars->SetAlign(alLeft);
    // Connected only now, since the handler reaches into both boxes and they must exist by then.
    cbShowChars->SetOnClick(TNotifyEvent(this, &TfrmPasswordInput::cbShowCharsClick));
    // On, then off: the handler runs once and the characters start hidden.
    cbShowChars->SetChecked(true);
    cbShowChars->SetChecked(false);

    const TOkCancelButtons buttons = CreateOkCancelButtons(pnlBottom);
    btnOK = buttons.OK;
    btnCancel = buttons.Cancel;
    QWidget::setTabOrder(edValue, edConfirmValue);
    QWidget::setTabOrder(edConfirmValue, cbShowChars);
    QWidget::setTabOrder(cbShowChars, btnOK);
    edValue->setFocus();
    // Sets the starting state of OK, as calls made before btnOK was assigned would have had no
    // effect.
    EnableControls();
    // A hidden confirmation row must not leave a gap: with rows of 34 and a bottom panel of 50 the
    // form is 84 high, or 118 with confirm.
    const int height = pnlValue->Height() + (confirm ? pnlConfirmValue->Height() : 0) + pnlBottom->Height();
    setFixedSize(clientWidth, height);
}

void TfrmPasswordInput::EnableControls()
{
    // The comparison is exact, including case. Two empty boxes match as well, so OK starts out
    // enabled even with confirm.
    if (btnOK)
        btnOK->setEnabled(!FConfirm || edValue->text() == edConfirmValue->text());
}

void TfrmPasswordInput::cbShowCharsClick(TObject*)
{
    const QLineEdit::EchoMode mode = cbShowChars->Checked() ? QLineEdit::Normal : QLineEdit::Password;
    edValue->setEchoMode(mode);
    edConfirmValue->setEchoMode(mode);
}

bool ShowPasswordInputDialog(const QString& caption, const QString& prompt, const QString& confirmPrompt,
                             QString& value, bool confirm)
{
    const auto form = std::make_unique<TfrmPasswordInput>();
    form->CreateControls(prompt, confirmPrompt, confirm);
    form->setWindowTitle(caption);
    if (form->ShowModal() != mrOk)
        return false;
    // Read while the form still exists, as its destructor empties the boxes. After Cancel the
    // caller's value stays untouched.
    value = form->edValue->text();
    return true;
}

void InitializePasswordInput()
{
    SetPasswordInputHandler(&ShowPasswordInputDialog);
}

void FinalizePasswordInput()
{
    SetPasswordInputHandler({});
}
