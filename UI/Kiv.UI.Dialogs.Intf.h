// The program's modal prompts as replaceable services: view models and commands ask through
// these functions and never name a dialog class, so they run headless; the widget library
// installs the real dialogs at its start-up and tests install recorders.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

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
