// The program's one message box: a form built in code whose every size follows the
// average character of the user-interface font, with the whole dialog copyable as text
// by Ctrl+C. Installed as the message dialog service at the widget library's start-up.
#pragma once

#include "Kiv.UI.Dialogs.Intf.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include <QSize>
#include <QString>

class TKivLabel;

// The dialog sizes derived from one font's average character (x = width of the 52 letters
// div 52, y = their height), in pixels.
struct TMessageDialogMetrics
{
    int X = 0;
    int Y = 0;
    int HorzMargin = 0;
    int VertMargin = 0;
    int HorzSpacing = 0;
    int VertSpacing = 0;
    int ButtonWidth = 0;
    int ButtonHeight = 0;
    int ButtonSpacing = 0;

    [[nodiscard]] static TMessageDialogMetrics Of(const QFont& font);
};

// The caption a button of the dialog shows (with its "&"), localized.
[[nodiscard]] QString MessageDialogButtonCaption(TMsgDlgBtn button);
// The window caption of a dialog kind; the application's name for mtCustom.
[[nodiscard]] QString MessageDialogCaption(TMsgDlgType dlgType);

class TMessageForm : public TViewForm
{
    Q_OBJECT

public:
    explicit TMessageForm(QWidget* parent = nullptr);
    ~TMessageForm() override;

    // The label that shows the message text.
    TKivLabel* Message = nullptr;

    [[nodiscard]] int HelpContext() const noexcept { return FHelpContext; }
    [[nodiscard]] const QString& HelpFile() const noexcept { return FHelpFile; }

    // The dialog as text: divider, caption, divider, message, divider, the button captions
    // each followed by three blanks with every "&" dropped, divider; CR LF line breaks.
    [[nodiscard]] QString GetDialogText() const;
    // Puts GetDialogText() on the clipboard.
    void CopyToClipboard() const;

    // Places the form at x and y (each only when not negative; centred on the screen when
    // both are), shows it modally and frees it, also when showing raises. Answers the
    // modal result. The form must not be used afterwards. Main thread.
    int ShowDialog(int helpCtx, int x, int y, const QString& helpFileName);

    // The help button's click: the dialog stays open.
    void HelpClick(TObject* sender);

    // Keeps the position the dialog was given: the form base would centre it on its owner.
    void setVisible(bool visible) override;

protected:
    // Ctrl+C (Ctrl alone): a beep, then the dialog text on the clipboard.
    void keyPressEvent(QKeyEvent* event) override;

private:
    int FHelpContext = 0;
    QString FHelpFile;
};

// A built, unshown dialog that the caller owns. The Enter button, unless named: OK, failing
// that Yes, failing that Retry; a set with none of them has no Enter button. Main thread.
[[nodiscard]] TMessageForm* CreateMessageDialog(const QString& msg, TMsgDlgType dlgType,
                                                TMsgDlgButtons buttons);
[[nodiscard]] TMessageForm* CreateMessageDialog(const QString& msg, TMsgDlgType dlgType,
                                                TMsgDlgButtons buttons, TMsgDlgBtn defaultButton);

// The service the module installs: builds, shows and frees the dialog.
int ExecuteMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx, int x,
                         int y, const QString& helpFileName);

// Module steps: install the dialog as the message dialog service, and put back what it
// replaced. Main thread.
void InitializeMessageDlg();
void FinalizeMessageDlg();
