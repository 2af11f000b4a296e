// The keyboard side of a window's actions. Several actions may hold one key (Copy of the
// tree, of the editor and of the grid all hold Ctrl+C) and their enabled states decide
// which one runs; Qt would run none of two enabled actions sharing a key. So one
// dispatcher watches the window's key presses and runs the first enabled, visible action
// holding the key, in the list's order; the bar items only show the keys. A key no usable
// action holds goes on to the focused control.
#pragma once

#include "Kiv.UI.Actions.h"

#include <QKeySequence>
#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

class TShortcutDispatcher : public QObject
{
    Q_OBJECT

public:
    // Watches key presses inside window (its own and those of any widget in it) for as
    // long as both live. The action list is not owned and must outlive the dispatcher.
    TShortcutDispatcher(QWidget* window, const TKivActionList& actions);
    ~TShortcutDispatcher() override;

    // The action that a press of the key would run now, or null. A keypad key also
    // matches an action holding the same key of the main block.
    [[nodiscard]] TKivAction* ActionFor(const QKeySequence& key) const;
    // Runs ActionFor(key) with the action as sender; false when there is none.
    bool Dispatch(const QKeySequence& key);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool Watches(QObject* object) const;

    QPointer<QWidget> FWindow;
    const TKivActionList& FActions;
};

// The key sequence a key press stands for: its key with its modifiers; empty for a lone
// modifier key.
[[nodiscard]] QKeySequence KeySequenceOf(const QKeyEvent& event);
