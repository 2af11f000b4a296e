// The program's modal prompts as replaceable services: view models and commands ask through
// these functions and never name a dialog class, so they run headless; the widget library
// installs the real dialogs at its start-up and tests install recorders.
#pragma once

#include "Kiv.System.Services.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

enum TMsgDlgType
{
    mtWarning,
    mtError,
    mtInformation,
    mtConfirmation,
    mtCustom,
};

// In the left-to-right order the message dialog lays its buttons out.
enum TMsgDlgBtn
{
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose,
};
inline constexpr int MsgDlgBtnCount = mbClose + 1;

// A set of buttons: ShowMessageDialog(text, mtConfirmation, {mbYes, mbNo}, 0).
class TMsgDlgButtons
{
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons)
    {
        for (TMsgDlgBtn button : buttons)
            FBits |= Bit(button);
    }

    [[nodiscard]] constexpr bool Contains(TMsgDlgBtn button) const { return (FBits & Bit(button)) != 0; }
    constexpr void Include(TMsgDlgBtn button) { FBits |= Bit(button); }
    constexpr void Exclude(TMsgDlgBtn button) { FBits &= ~Bit(button); }
    [[nodiscard]] constexpr bool IsEmpty() const { return FBits == 0; }
    [[nodiscard]] constexpr int Count() const
    {
        int count = 0;
        for (std::uint32_t bits = FBits; bits != 0; bits &= bits - 1)
            ++count;
        return count;
    }
    [[nodiscard]] constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    [[nodiscard]] static constexpr std::uint32_t Bit(TMsgDlgBtn button) { return std::uint32_t{1} << button; }
    std::uint32_t FBits = 0;
};

// What the message dialog service answers: the modal result of the pressed button
// (mrYes = 6, mrNo = 7, mrOk = 1, mrCancel = 2 ...), 2 for the close box. x and y are -1 for
// "centred on the screen"; helpFileName is empty for the program's own help.
using TMessageDialogHandler =
    std::function<int(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx, int x,
                      int y, const QString& helpFileName)>;

// Installs handler as the message dialog service and answers the one it replaces (empty
// before the first). Main thread.
TMessageDialogHandler SetMessageDialogHandler(TMessageDialogHandler handler);

// The one message box of the program. Without an installed service it raises Exception
// "No message dialog service is registered", so a headless caller never takes a silent
// answer for the user's. Main thread.
int ShowMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx);
int ShowMessageDialogAt(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx, int x,
                        int y, const QString& helpFileName);

// The one-field text prompt. True on OK with value holding the entered text; on Cancel value
// is left as it was. With acceptSameValue off, OK needs a text different from the incoming
// value.
using TInputQueryHandler =
    std::function<bool(const QString& caption, const QString& prompt, QString& value,
                       const QString& defaultValue, bool acceptSameValue, bool showGutter, bool multiline)>;

// Installs handler as the input-query service and answers the one it replaces. Main thread.
TInputQueryHandler SetInputQueryHandler(TInputQueryHandler handler);

// Without an installed service both raise Exception "No input query service is registered".
bool ShowInputQuery(const QString& caption, const QString& prompt, QString& value,
                    const QString& defaultValue, bool acceptSameValue, bool showGutter, bool multiline);
// ShowInputQuery with value and default both defaultText and acceptSameValue off: the entered
// text on OK, defaultText on Cancel.
QString ShowInputBox(const QString& caption, const QString& prompt, const QString& defaultText,
                     bool showGutter, bool multiline);

// One line of text, or one entry of a fixed list when values holds any. True on OK with
// value holding the text (the chosen entry, "" when none is chosen); on Cancel value is
// left as it was.
using TGenericTextInputHandler = std::function<bool(const QString& caption, const QString& prompt,
                                                    const QStringList& values, QString& value)>;

// Installs handler as the text-input service and answers the one it replaces. Main thread.
TGenericTextInputHandler SetGenericTextInputHandler(TGenericTextInputHandler handler);
// Without an installed service raises Exception "No text input service is registered".
bool ShowGenericTextInput(const QString& caption, const QString& prompt, const QStringList& values,
                          QString& value);

// A password, typed twice when confirm is set. True on OK with value holding the first
// edit's text; the incoming value is never shown.
using TPasswordInputHandler = std::function<bool(const QString& caption, const QString& prompt,
                                                 const QString& confirmPrompt, QString& value, bool confirm)>;

// Installs handler as the password service and answers the one it replaces. Main thread.
TPasswordInputHandler SetPasswordInputHandler(TPasswordInputHandler handler);
// Without an installed service raises Exception "No password input service is registered".
bool ShowPasswordInput(const QString& caption, const QString& prompt, const QString& confirmPrompt,
                       QString& value, bool confirm);

// Two lists to pick and order columns. displayNames[i] is what the user sees of
// fieldNames[i] (the field name itself past the end of displayNames). True on OK with
// selectedFieldNames holding the chosen field names in the chosen order; on Cancel it is
// left as it was. Selected names that are no field are dropped.
using TSelectFieldsHandler =
    std::function<bool(const QStringList& fieldNames, const QStringList& displayNames,
                       QStringList& selectedFieldNames, const QString& caption)>;

// Installs handler as the select-fields service and answers the one it replaces. Main thread.
TSelectFieldsHandler SetSelectFieldsHandler(TSelectFieldsHandler handler);
// Without an installed service raises Exception "No select fields service is registered".
bool ShowSelectFields(const QStringList& fieldNames, const QStringList& displayNames,
                      QStringList& selectedFieldNames, const QString& caption);

// A folder picker that shows directory first. True with directory holding the chosen
// folder's path; false when cancelled, directory then empty.
using TBrowseForFolderHandler = std::function<bool(const QString& title, QString& directory)>;

// Installs handler as the folder service and answers the one it replaces. Main thread.
TBrowseForFolderHandler SetBrowseForFolderHandler(TBrowseForFolderHandler handler);
// Without an installed service raises Exception "No folder dialog service is registered".
bool BrowseForFolder(const QString& title, QString& directory);

// A question with one button per answer, from the service locator.
class IOptionDialog : public IInterface
{
public:
    static inline const QUuid IID{QStringLiteral("{8FC01EC9-D644-45AF-8DAD-968E0E7DF81E}")};

    // The index of the chosen option; cancelAction when the dialog was cancelled or closed.
    // defaultAction and cancelAction outside the options' range give no default or no
    // cancel button.
    [[nodiscard]] virtual int GetOption(const QString& caption, const QString& prompt,
                                        const QStringList& options, int defaultAction, int cancelAction) = 0;
};

// The registered option dialog; raises "Service factory not found for " followed by the
// identifier when none is registered. Main thread.
[[nodiscard]] std::shared_ptr<IOptionDialog> OptionDialog();
