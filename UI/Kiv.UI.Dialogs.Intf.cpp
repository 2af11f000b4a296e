/*
 * Routes the program's modal prompts to whichever handlers are installed at run time. Each kind of
 * prompt has one slot, which its Set function swaps and its Show or Browse function reads; a call
 * copies the handler out of the slot, raises if it is empty, and otherwise passes its arguments
 * straight on. The caller's reference parameters go through too, so the handler writes the answer
 * directly into the caller's variable. OptionDialog takes the other route, through the service
 * locator.
 */
#include "Kiv.UI.Dialogs.Intf.h"

#include "Kiv.System.SysUtils.h"

#include <utility>

namespace {

// The installed service of one kind; callers copy it before the call, so a handler that
// installs another while it runs does not destroy itself.
template <class THandler>
THandler& InstalledHandler()
{
    // The slot is chosen by the std::function type alone, so a new kind of prompt with exactly the
    // signature of an existing one would share its slot. Being local to the function, it is built
    // on first use and is ready even for a call made during static initialization.
    static THandler handler;
    return handler;
}

template <class THandler>
THandler RequireHandler(const char* missing)
{
    THandler handler = InstalledHandler<THandler>();
    // An empty std::function counts as no service, whether none was ever installed or an empty one
    // was set to remove it.
    if (!handler)
        throw Exception(QString::fromLatin1(missing));
    return handler;
}

} // namespace

TMessageDialogHandler SetMessageDialogHandler(TMessageDialogHandler handler)
{
    // The old handler is handed back, so a test can install its recorder and later restore what
    // was there.
    return std::exchange(InstalledHandler<TMessageDialogHandler>(), std::move(handler));
}

int ShowMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx)
{
    return ShowMessageDialogAt(msg, dlgType, buttons, helpCtx, -1, -1, QString());
}

int ShowMessageDialogAt(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx, int x,
                        int y, const QString& helpFileName)
{
    const auto handler = RequireHandler<TMessageDialogHandler>("No message dialog service is registered");
    return handler(msg, dlgType, buttons, helpCtx, x, y, helpFileName);
}

TInputQueryHandler SetInputQueryHandler(TInputQueryHandler handler)
{
    return std::exchange(InstalledHandler<TInputQueryHandler>(), std::move(handler));
}

bool ShowInputQuery(const QString& caption, const QString& prompt, QString& value,
                    const QString& defaultValue, bool acceptSameValue, bool showGutter, bool multiline)
{
    const auto handler = RequireHandler<TInputQueryHandler>("No input query service is registered");
    return handler(caption, prompt, value, defaultValue, acceptSameValue, showGutter, multiline);
}

QString ShowInputBox(const QString& caption, const QString& prompt, const QString& defaultText,
                     bool showGutter, bool multiline)
{
    // The prompt's true or false is dropped: Cancel leaves value alone, so starting it at
    // defaultText makes that the answer. Asked with "New", a cancelled prompt returns "New".
    QString value = defaultText;
    ShowInputQuery(caption, prompt, value, defaultText, false, showGutter, multiline);
    return value;
}

TGenericTextInputHandler SetGenericTextInputHandler(TGenericTextInputHandler handler)
{
    return std::exchange(InstalledHandler<TGenericTextInputHandler>(), std::move(handler));
}

bool ShowGenericTextInput(const QString& caption, const QString& prompt, const QStringList& values,
                          QString& value)
{
    const auto handler = RequireHandler<TGenericTextInputHandler>("No text input service is registered");
    return handler(caption, prompt, values, value);
}

TPasswordInputHandler SetPasswordInputHandler(TPasswordInputHandler handler)
{
    return std::exchange(InstalledHandler<TPasswordInputHandler>(), std::move(handler));
}

bool ShowPasswordInput(const QString& caption, const QString& prompt, const QString& confirmPrompt,
                       QString& value, bool confirm)
{
    const auto handler = RequireHandler<TPasswordInputHandler>("No password input service is registered");
    return handler(caption, prompt, confirmPrompt, value, confirm);
}

TSelectFieldsHandler SetSelectFieldsHandler(TSelectFieldsHandler handler)
{
    return std::exchange(InstalledHandler<TSelectFieldsHandler>(), std::move(handler));
}

bool ShowSelectFields(const QStringList& fieldNames, const QStringList& displayNames,
                      QStringList& selectedFieldNames, const QString& caption)
{
    const auto handler = RequireHandler<TSelectFieldsHandler>("No select fields service is registered");
    return handler(fieldNames, displayNames, selectedFieldNames, caption);
}

TBrowseForFolderHandler SetBrowseForFolderHandler(TBrowseForFolderHandler handler)
{
    return std::exchange(InstalledHandler<TBrowseForFolderHandler>(), std::move(handler));
}

bool BrowseForFolder(const QString& title, QString& directory)
{
    const auto handler = RequireHandler<TBrowseForFolderHandler>("No folder dialog service is registered");
    return handler(title, directory);
}

std::shared_ptr<IOptionDialog> OptionDialog()
{
    // No slot here: the locator finds the implementation by interface, so a factory must be
    // registered before the first call.
    return GetService<IOptionDialog>();
}
