#include "Kiv.UI.ShortcutDispatcher.h"

#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.System.SysUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

QKeySequence KeySequenceOf(const QKeyEvent& event)
{
    const int key = event.key();
    switch (key) {
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return {};
    default:
        break;
    }
    Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
    // Shift+Tab arrives as Backtab.
    const Qt::Key qtKey = key == Qt::Key_Backtab ? Qt::Key_Tab : Qt::Key(key);
    return QKeySequence(QKeyCombination(modifiers, qtKey));
}

TShortcutDispatcher::TShortcutDispatcher(QWidget* window, const TKivActionList& actions)
    : QObject(window), FWindow(window), FActions(actions)
{
    qApp->installEventFilter(this);
}

TShortcutDispatcher::~TShortcutDispatcher()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

TKivAction* TShortcutDispatcher::ActionFor(const QKeySequence& key) const
{
    if (key.isEmpty())
        return nullptr;
    const TShortCut wanted = KeySequenceToShortCut(key);
    // The keypad's plus and minus are the only keys of their kind, whatever the keypad
    // flag says; try the key without it as well.
    const QKeyCombination combination = key[0];
    const TShortCut plain =
        combination.keyboardModifiers().testFlag(Qt::KeypadModifier)
            ? KeySequenceToShortCut(QKeySequence(
                  QKeyCombination(combination.keyboardModifiers() & ~Qt::KeypadModifier, combination.key())))
            : TShortCut(0);
    for (const TShortCut shortcut : {wanted, plain}) {
        if (shortcut == 0)
            continue;
        for (int i = 0; i < FActions.Count(); ++i) {
            TKivAction* action = FActions.Items(i);
            if (action && action->Shortcut() == shortcut && action->Enabled() && action->Visible() &&
                action->OnExecute().Assigned())
                return action;
        }
    }
    return nullptr;
}

bool TShortcutDispatcher::Dispatch(const QKeySequence& key)
{
    TKivAction* action = ActionFor(key);
    if (!action)
        return false;
    try {
        action->OnExecute()(action);
    } catch (...) {
        // A command's failure is shown; it must never leave through the event loop.
        HandleCurrentException();
    }
    return true;
}

bool TShortcutDispatcher::Watches(QObject* object) const
{
    auto* widget = qobject_cast<QWidget*>(object);
    return FWindow && widget && (widget == FWindow || FWindow->isAncestorOf(widget)) &&
           widget->window() == FWindow;
}

bool TShortcutDispatcher::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !Watches(watched))
        return false;
    // Only the event sent to the focused widget counts; a press passed on to its parents
    // was not taken by us the first time.
    if (watched != QApplication::focusWidget() && watched != FWindow)
        return false;
    const QKeySequence key = KeySequenceOf(*static_cast<QKeyEvent*>(event));
    if (type == QEvent::ShortcutOverride) {
        // Claim the key so that no QShortcut or QAction of the window takes it as well.
        if (ActionFor(key)) {
            event->accept();
            return true;
        }
        return false;
    }
    return Dispatch(key);
}
