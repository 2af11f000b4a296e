// The password prompt behind ShowPasswordInput: one or two hidden text boxes, a switch that
// shows the characters, OK and Cancel. The typed key is never bound, stored or logged and
// never reaches the X11 primary selection; the boxes are emptied before the form goes.
#pragma once

#include "Kiv.UI.ViewForm.Vcl.h"

class TKivButton;
class TKivEdit;
class TKivLabel;
class TKivPanel;
class TKivToggleSwitch;

// Made for one question, shown modally and freed. Main thread.
class TfrmPasswordInput : public TViewForm
{
    Q_OBJECT

public:
    explicit TfrmPasswordInput(QWidget* parent = nullptr);
    // Empties both boxes before anything else is torn down.
    ~TfrmPasswordInput() override;

    // Builds the rows: the prompt and its box, the confirmation row (hidden without
    // confirm), then the switch, OK and Cancel; both prompts as wide as the wider of them
    // plus a blank. 60 horizontal base units wide, as high as its rows.
    void CreateControls(const QString& prompt, const QString& confirmPrompt, bool confirm);
    // With confirm, OK is enabled exactly when both boxes hold the same text.
    void EnableControls();
    // The switch on shows both boxes' characters, off hides them.
    void cbShowCharsClick(TObject* sender);

    TKivPanel* pnlBottom = nullptr;
    TKivButton* btnOK = nullptr;
    TKivButton* btnCancel = nullptr;
    TKivPanel* pnlValue = nullptr;
    TKivLabel* lblPrompt = nullptr;
    TKivEdit* edValue = nullptr;
    TKivPanel* pnlConfirmValue = nullptr;
    TKivLabel* lblConfirmPrompt = nullptr;
    TKivEdit* edConfirmValue = nullptr;
    TKivToggleSwitch* cbShowChars = nullptr;

private:
    TKivEdit* CreateRow(TKivPanel* panel, TKivLabel*& label, const QString& prompt, int labelWidth);

    bool FConfirm = false;
};

// The dialog as the password service, and the module steps that install and remove it.
bool ShowPasswordInputDialog(const QString& caption, const QString& prompt, const QString& confirmPrompt,
                             QString& value, bool confirm);
void InitializePasswordInput();
void FinalizePasswordInput();
