/*
 * Shows a question as a modal form with one button per option and answers the index of the chosen
 * one. The constructor builds the prompt above a row of buttons, showEvent fits the form to that
 * row, and ExecuteOption turns the modal result and the index stored by ButtonClick into the
 * answer. InitializeDialogsVcl has to run before OptionDialog can reach this implementation.
 */
#include "Kiv.UI.Dialogs.Vcl.h"

#include "Kiv.Button.h"
#include "Kiv.Labels.h"
#include "Kiv.Panel.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include "Kiv.System.Services.h"

#include <memory>

TfrmOptionDialog::TfrmOptionDialog(QWidget* owner, const QString& caption, const QString& prompt,
                                   const QStringList& options, int defaultAction, int cancelAction)
    : TViewForm(owner), FCancelAction(cancelAction)
{
    const auto guide = UxGuide();
    setFont(guide->GetMainFont());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowTitle(caption);
    const int marginH = guide->GetSpacingDialogBoxMarginHorz();

    FPromptPanel = new TKivPanel(this);
    FPromptPanel->SetAlign(alTop);
    FPromptLabel = new TKivLabel(FPromptPanel);
    FPromptLabel->SetCaption(prompt);
    FPromptLabel->SetLayout(tlCenter);
    FPromptLabel->SetAlignment(Vcl::taCenter);
    FPromptLabel->SetTransparent(true);
    FPromptLabel->SetHeight(5 * guide->GetTextLabelHeight());
    FPromptLabel->SetAlign(alTop);
    FButtonPanel = new TKivPanel(FPromptPanel);
    FButtonPanel->SetHeight(guide->GetCommandButtonHeight());
    FButtonPanel->SetMargins(
        {0, guide->GetSpacingSmallestSpaceBetweenControlsVert(), 0, guide->GetSpacingDialogBoxMarginVert()});
    FButtonPanel->SetAlign(alTop);
    // The button panel's height leaves out its margins, so they are added here: a label of 75, a
    // panel of 25 and margins of 5 and 10 give 115.
    FPromptPanel->SetHeight(FPromptLabel->Height() + FButtonPanel->Height() + FButtonPanel->Margins().Top +
                            FButtonPanel->Margins().Bottom);

    // Right-docked controls take their strips from the right edge in creation order: the
    // last option is made first so that the first one ends up at the left.
    const int count = int(options.size());
    // Sized up front because the loop runs backwards yet stores each button at its option's index.
    FButtons.resize(std::size_t(count));
    for (int i = count - 1; i >= 0; --i) {
        auto* button = new TKivButton(FButtonPanel);
        button->setProperty("Tag", i);
        button->SetCaption(options[i]);
        button->SetCancel(i == cancelAction);
        button->SetDefault(i == defaultAction);
        // ExecuteOption tells the cancel option from the others by this result.
        button->SetModalResult(i == cancelAction ? mrCancel : mrOk);
        button->SetOnClick(TNotifyEvent(this, &TfrmOptionDialog::ButtonClick));
        // The outermost buttons carry the dialog margin and the others a gap on their right. A
        // lone button is both first and last, so it gets marginH on both sides.
        button->SetMargins(
            {i == 0 ? marginH : 0, 0, i == count - 1 ? marginH : guide->GetSpacingBetweenButtonsHorz(), 0});
        button->SetAutoWidth(true);
        button->SetAlign(alRight);
        FButtons[std::size_t(i)] = button;
    }
    // The buttons were created last to first, so the tab order is set explicitly to follow the
    // options.
    for (int i = 1; i < count; ++i)
        QWidget::setTabOrder(FButtons[std::size_t(i - 1)], FButtons[std::size_t(i)]);
    if (defaultAction >= 0 && defaultAction < count)
        FButtons[std::size_t(defaultAction)]->setFocus();
    resize(width(), FPromptPanel->Height());
}

TfrmOptionDialog::~TfrmOptionDialog() = default;

void TfrmOptionDialog::showEvent(QShowEvent* event)
{
    // The button row alone decides the width; the length of the prompt does not widen the form.
    int rowWidth = 0;
    for (TKivButton* button : FButtons) {
        button->AdjustWidth();
        rowWidth += button->OuterWidth();
    }
    setFixedSize(rowWidth, FPromptPanel->Height());
    TViewForm::showEvent(event);
}

void TfrmOptionDialog::ButtonClick(TObject* sender)
{
    if (const auto* button = dynamic_cast<const TKivButton*>(sender))
        FResult = button->property("Tag").toInt();
}

int TfrmOptionDialog::ExecuteOption()
{
    // Closing the form without a button also lands on FCancelAction. With three options and
    // cancelAction 2, the second button gives mrOk and 1, the third mrCancel and 2.
    return ShowModal() == mrOk ? FResult : FCancelAction;
}

int TOptionDialogVcl::GetOption(const QString& caption, const QString& prompt, const QStringList& options,
                                int defaultAction, int cancelAction)
{
    const auto form =
        std::make_unique<TfrmOptionDialog>(nullptr, caption, prompt, options, defaultAction, cancelAction);
    return form->ExecuteOption();
}

void InitializeDialogsVcl()
{
    // The locator takes ownership of the factory, which is freed through TObjectDeleter.
    RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter>(
        new TServiceFactoryOf<TOptionDialogVcl, IOptionDialog>));
}
