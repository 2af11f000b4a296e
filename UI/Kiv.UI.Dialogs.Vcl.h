// The option dialog behind IOptionDialog: a question over one row of answer buttons, as
// wide as that row; its module registers the service with the locator.
#pragma once

#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include <QStringList>

#include <vector>

class TKivButton;
class TKivLabel;
class TKivPanel;

// Made for one question, shown modally and freed. Main thread.
class TfrmOptionDialog : public TViewForm
{
    Q_OBJECT

public:
    // One button per option, the first at the left; the one at defaultAction is the
    // default, the one at cancelAction the cancel button (none when out of range).
    TfrmOptionDialog(QWidget* owner, const QString& caption, const QString& prompt,
                     const QStringList& options, int defaultAction, int cancelAction);
    ~TfrmOptionDialog() override;

    // Runs modally: the index of the clicked button, or the cancel action for the cancel
    // button, Esc and the close box.
    int ExecuteOption();

    // The answer buttons in option order; owned by the button panel.
    [[nodiscard]] const std::vector<TKivButton*>& Buttons() const noexcept { return FButtons; }
    [[nodiscard]] TKivPanel* ButtonPanel() const noexcept { return FButtonPanel; }
    [[nodiscard]] TKivLabel* PromptLabel() const noexcept { return FPromptLabel; }

protected:
    // Fits each button to its caption and fixes the form to the width of the row.
    void showEvent(QShowEvent* event) override;

private:
    // Remembers the clicked button's index.
    void ButtonClick(TObject* sender);

    std::vector<TKivButton*> FButtons;
    TKivLabel* FPromptLabel = nullptr;
    TKivPanel* FPromptPanel = nullptr;
    TKivPanel* FButtonPanel = nullptr;
    int FCancelAction = -1;
    int FResult = -1;
};

// A new dialog for every question.
class TOptionDialogVcl : public IOptionDialog
{
public:
    [[nodiscard]] int GetOption(const QString& caption, const QString& prompt, const QStringList& options,
                                int defaultAction, int cancelAction) override;
};

// Module step: registers the option dialog's factory (it stays until the registry goes).
void InitializeDialogsVcl();
