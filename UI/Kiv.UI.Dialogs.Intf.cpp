#include "Kiv.UI.Dialogs.Intf.h"

#include "Kiv.System.SysUtils.h"

#include <utility>

namespace {

TMessageDialogHandler& MessageDialogHandler()
{
    static TMessageDialogHandler handler;
    return handler;
}

TInputQueryHandler& InputQueryHandler()
{
    static TInputQueryHandler handler;
    return handler;
}

} // namespace

TMessageDialogHandler SetMessageDialogHandler(TMessageDialogHandler handler)
{
    return std::exchange(MessageDialogHandler(), std::move(handler));
}

int ShowMessageDialog(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx)
{
    return ShowMessageDialogAt(msg, dlgType, buttons, helpCtx, -1, -1, QString());
}

int ShowMessageDialogAt(const QString& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx, int x,
                        int y, const QString& helpFileName)
{
    // A copy, so a handler that installs another while it runs does not destroy itself.
    const TMessageDialogHandler handler = MessageDialogHandler();
    if (!handler)
        throw Exception(QStringLiteral("No message dialog service is registered"));
    return handler(msg, dlgType, buttons, helpCtx, x, y, helpFileName);
}

TInputQueryHandler SetInputQueryHandler(TInputQueryHandler handler)
{
    return std::exchange(InputQueryHandler(), std::move(handler));
}

bool ShowInputQuery(const QString& caption, const QString& prompt, QString& value,
                    const QString& defaultValue, bool acceptSameValue, bool showGutter, bool multiline)
{
    const TInputQueryHandler handler = InputQueryHandler();
    if (!handler)
        throw Exception(QStringLiteral("No input query service is registered"));
    return handler(caption, prompt, value, defaultValue, acceptSameValue, showGutter, multiline);
}

QString ShowInputBox(const QString& caption, const QString& prompt, const QString& defaultText,
                     bool showGutter, bool multiline)
{
    QString value = defaultText;
    ShowInputQuery(caption, prompt, value, defaultText, false, showGutter, multiline);
    return value;
}
