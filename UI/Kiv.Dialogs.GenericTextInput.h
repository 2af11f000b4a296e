// The one-line text prompt behind ShowGenericTextInput: a free text box, or a fixed list
// when the caller offers choices, with OK and Cancel below.
#pragma once

#include "Kiv.UI.ViewForm.Vcl.h"

#include <QStringList>

class TKivButton;
class TKivComboBox;
class TKivEdit;
class TKivLabel;
class TKivPanel;

// Made for one question, shown modally and freed. Main thread.
class TfrmGenericTextInput : public TViewForm
{
    Q_OBJECT

public:
    explicit TfrmGenericTextInput(QWidget* parent = nullptr);
    ~TfrmGenericTextInput() override;

    // Builds the rows: the prompt beside a fixed list of values with value selected (none
    // when it is not among them), or beside a text box holding value when values is
    // empty; then OK and Cancel. Sizes the form to its rows, 50 horizontal base units wide.
    void CreateControls(const QString& prompt, const QStringList& values, const QString& value);
    // The text of the box, or the selected entry ("" when none is).
    [[nodiscard]] QString Value() const;

    TKivPanel* pnlBottom = nullptr;
    TKivPanel* pnlTop = nullptr;
    TKivButton* btnOK = nullptr;
    TKivButton* btnCancel = nullptr;
    TKivLabel* lblPrompt = nullptr;
    TKivComboBox* cbValues = nullptr; // only with values
    TKivEdit* edValue = nullptr;      // only without values
};

// The row of OK and Cancel at the bottom of the small prompts: both right-aligned, Cancel
// at the right edge, OK the default and Cancel the cancel button, each at least a command
// button wide. Creates both in panel and answers them.
struct TOkCancelButtons
{
    TKivButton* OK;
    TKivButton* Cancel;
};
[[nodiscard]] TOkCancelButtons CreateOkCancelButtons(TKivPanel* panel);

// The window decorations of the small fixed-size prompts: a title with the close box.
void SetPromptWindowFlags(QWidget* form);

// The dialog as the text-input service, and the module steps that install and remove it.
bool ShowGenericTextInputDialog(const QString& caption, const QString& prompt, const QStringList& values,
                                QString& value);
void InitializeGenericTextInput();
void FinalizeGenericTextInput();
