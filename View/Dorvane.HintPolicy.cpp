/*
 * Filters tooltip events for the whole application and supplies the widget functions that the
 * settings call through a hook table. A tooltip event goes from eventFilter to ShowHint, which
 * compares the control's hint with its caption. The hooks are filled even when there is no widget
 * application; only the event filter depends on one.
 */
#include "Dorvane.HintPolicy.h"

#include "Dorvane.Settings.h"

#include "Kiv.UI.Tools.Vcl.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QScrollBar>

namespace {

THintPolicy* Policy = nullptr; // owned by the application object

constexpr int HintDurationMs = 10000;

// What a control shows as its caption: the published Caption, else a button's text,
// without hot-key markers.
QString CaptionOf(const QObject* control)
{
    const QString caption = GetControlCaption(control);
    if (!caption.isEmpty())
        return caption;
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        QString text = button->text();
        // Doubled markers are parked as character 1 while the single ones are removed, then come
        // back as one ampersand: "&Save && E&xit" gives "Save & Exit".
        text.replace(QLatin1String("&&"), QString(QChar(1)));
        text.remove(u'&');
        return text.replace(QChar(1), u'&');
    }
    return QString();
}

void SetThumbTracking(bool on)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        for (QScrollBar* bar : top->findChildren<QScrollBar*>())
            bar->setTracking(on);
    }
}

void SetMenuFont(const QFont& font)
{
    QApplication::setFont(font, "QMenu");
}

} // namespace

bool THintPolicy::ShowHint(const QObject* control)
{
    // FDeciding guards against re-entry: if reading the hint or caption asks this method again,
    // the inner call answers true at once instead of recursing.
    if (!control || FDeciding)
        return true;
    FDeciding = true;
    const QString hint = GetControlHint(control).trimmed();
    const bool isLabel = qobject_cast<const QLabel*>(control) != nullptr;
    const QString caption = isLabel ? QString() : CaptionOf(control).trimmed();
    FDeciding = false;
    // A control without a caption keeps its hint. A button "&Save" with the hint " save " loses
    // it, while "Save the file" still shows.
    return caption.isEmpty() || caption.compare(hint, Qt::CaseInsensitive) != 0;
}

bool THintPolicy::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && watched->isWidgetType() && !ShowHint(watched)) {
        // Returning true keeps the control from showing its tip; the ignored event can still
        // travel on to the parent widget.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void EnableFormHints()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // findChildren returns descendants only, so the window itself is put in first.
        QList<QObject*> controls{top};
        controls += top->findChildren<QObject*>();
        for (QObject* control : controls) {
            UpdateControlHint(control);
            if (auto* widget = qobject_cast<QWidget*>(control))
                widget->setToolTipDuration(HintDurationMs);
        }
    }
}

void InitializeHintPolicy()
{
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        Policy = new THintPolicy(app);
        app->installEventFilter(Policy);
    }
    TSettingsHooks& hooks = SettingsHooks();
    hooks.EnableFormHints = EnableFormHints;
    hooks.SetThumbTracking = SetThumbTracking;
    hooks.SetMenuFont = SetMenuFont;
}

void FinalizeHintPolicy()
{
    TSettingsHooks& hooks = SettingsHooks();
    hooks.EnableFormHints = nullptr;
    hooks.SetThumbTracking = nullptr;
    hooks.SetMenuFont = nullptr;
    // Deleting the filter also takes it off the application; this must happen while the
    // application object, its parent, still exists.
    delete Policy;
    Policy = nullptr;
}
