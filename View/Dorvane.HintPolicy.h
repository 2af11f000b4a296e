// The application's hint policy: a tooltip that only repeats what the control already
// shows is not shown, and the widget side of the settings' reactions (form hints, thumb
// tracking, the menu font) is installed into the settings' hook table.
#pragma once

#include <QObject>

class QEvent;

// Installed on the application: swallows the tooltip of a control whose caption equals
// the hint apart from letter case, hot-key markers and surrounding blanks; labels keep
// theirs. Main thread.
class THintPolicy : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Whether the hint of control may show.
    [[nodiscard]] bool ShowHint(const QObject* control);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool FDeciding = false;
};

// Every top-level widget's controls with hint parts update their hints, and hints stay
// 10 seconds.
void EnableFormHints();

// Module steps: initialization installs the policy on the application (when one exists)
// and fills the settings' widget hooks; finalization removes both.
void InitializeHintPolicy();
void FinalizeHintPolicy();
