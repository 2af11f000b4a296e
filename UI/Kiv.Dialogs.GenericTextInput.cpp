/*
 * Asks for one text in a modal form and hands it back through a reference.
 * ShowGenericTextInputDialog creates the form, has CreateControls build either a list or a text
 * box, runs it, and reads Value only after OK. CreateControls must run before the form is shown,
 * because the constructor makes no controls. The button row and the window flags are free
 * functions, so other small prompts can share them.
 */
#include "Kiv.Dialogs.GenericTextInput.h"

#include "Kiv.Button.h"
#include "Kiv.ComboBox.h"
#include "Kiv.Edit.h"
#include "Kiv.Labels.h"
#include "Kiv.Localization.h"
#include "Kiv.Panel.h"
#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include <QFontMetrics>

#include <memory>

TOkCancelButtons CreateOkCancelButtons(TKivPanel* panel)
{
    const auto guide = UxGuide();
    const int unrelated = guide->GetSpacingUnrelatedControlsVert();
    const int marginV = guide->GetSpacingDialogBoxMarginVert();
    // Right-docked controls take their strips from the right edge in creation order, so
    // Cancel, which sits at the edge, is made first.
    auto* cancel = new TKivButton(panel);
    auto* ok = new TKivButton(panel);
    ok->SetCaption(LocalizedLoadResString(QStringLiteral("OK")));
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    // This width holds until the button is created on screen; from then on the automatic width
    // takes over, which may grow for a long localized caption.
    ok->SetWidth(guide->GetCommandButtonWidth());
    ok->SetAutoWidth(true);
    ok->SetMargins({0, unrelated, 0, marginV});
    ok->SetAlign(alRight);
    cancel->SetCaption(LocalizedLoadResString(QStringLiteral("Cancel")));
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    cancel->SetWidth(guide->GetCommandButtonWidth());
    cancel->SetAutoWidth(true);
    // The left margin is the gap to OK, which has no right margin of its own; the right margin is
    // the distance to the edge of the dialog.
    cancel->SetMargins(
        {guide->GetSpacingBetweenButtonsHorz(), unrelated, guide->GetSpacingDialogBoxMarginHorz(), marginV});
    cancel->SetAlign(alRight);
    QWidget::setTabOrder(ok, cancel);
    return {ok, cancel};
}

void SetPromptWindowFlags(QWidget* form)
{
    form->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint);
}

TfrmGenericTextInput::TfrmGenericTextInput(QWidget* parent) : TViewForm(parent) {}

TfrmGenericTextInput::~TfrmGenericTextInput() = default;

void TfrmGenericTextInput::CreateControls(const QString& prompt, const QStringList& values,
                                          const QString& value)
{
    const auto guide = UxGuide();
    const int marginH = guide->GetSpacingDialogBoxMarginHorz();
    const int marginV = guide->GetSpacingDialogBoxMarginVert();
    // Set before the prompt is measured below, since the label's width is taken from the form's
    // font.
    setFont(guide->GetMainFont());
    SetPromptWindowFlags(this);
    setWindowTitle(QStringLiteral("Title"));
    const int clientWidth = 50 * guide->GetHorzBaseUnits();

    pnlTop = new TKivPanel(this);
    // The row is as high as the text box plus the margin above it: a box of 23 and a margin of 11
    // give 34. The space below comes from the bottom panel.
    pnlTop->SetHeight(guide->GetTextBoxHeight() + marginV);
    pnlTop->SetAlign(alTop);
    pnlBottom = new TKivPanel(this);
    pnlBottom->SetHeight(guide->GetCommandButtonHeight() + guide->GetSpacingUnrelatedControlsVert() +
                         marginV);
    pnlBottom->SetAlign(alTop);

    lblPrompt = new TKivLabel(pnlTop);
    lblPrompt->SetCaption(prompt);
    lblPrompt->SetLayout(tlCenter);
    lblPrompt->SetTransparent(true);
    lblPrompt->SetWidth(QFontMetrics(font()).horizontalAdvance(prompt));
    lblPrompt->SetMargins({marginH, marginV, 0, 0});
    lblPrompt->SetAlign(alLeft);

    const TMargins valueMargins{guide->GetSpacingTextLabelHorz(), marginV, marginH, 0};
    QWidget* valueControl = nullptr;
    // Exactly one of cbValues and edValue is created; the other stays null, and Value uses that to
    // tell which one to read.
    if (!values.isEmpty()) {
        cbValues = new TKivComboBox(pnlTop);
        cbValues->SetStyle(TKivComboBox::csDropDownList);
        cbValues->SetItems(values);
        // The items must be in place before the index is set. A value not in the list gives
        // indexOf -1, which selects nothing.
        cbValues->setCurrentIndex(int(values.indexOf(value)));
        cbValues->SetMargins(valueMargins);
        cbValues->SetAlign(alClient);
        valueControl = cbValues;
    } else {
        edValue = new TKivEdit(pnlTop);
        edValue->SetText(value);
        edValue->SetMargins(valueMargins);
        edValue->SetAlign(alClient);
        valueControl = edValue;
    }

    const TOkCancelButtons buttons = CreateOkCancelButtons(pnlBottom);
    btnOK = buttons.OK;
    btnCancel = buttons.Cancel;
    // Puts the input ahead of OK; CreateOkCancelButtons has already put Cancel after OK.
    QWidget::setTabOrder(valueControl, btnOK);
    valueControl->setFocus();
    // Both panel heights were set above, so their sum is the full height of the form.
    setFixedSize(clientWidth, pnlTop->Height() + pnlBottom->Height());
}

QString TfrmGenericTextInput::Value() const
{
    if (cbValues)
        return cbValues->currentIndex() >= 0 ? cbValues->currentText() : QString();
    return edValue ? edValue->text() : QString();
}

bool ShowGenericTextInputDialog(const QString& caption, const QString& prompt, const QStringList& values,
                                QString& value)
{
    const auto form = std::make_unique<TfrmGenericTextInput>();
    form->CreateControls(prompt, values, value);
    // Replaces the placeholder title that CreateControls sets, so it has to come after that call.
    form->setWindowTitle(caption);
    // On any result but OK the caller's value is left as it was.
    if (form->ShowModal() != mrOk)
        return false;
    value = form->Value();
    return true;
}

void InitializeGenericTextInput()
{
    SetGenericTextInputHandler(&ShowGenericTextInputDialog);
}

void FinalizeGenericTextInput()
{
    SetGenericTextInputHandler({});
}
