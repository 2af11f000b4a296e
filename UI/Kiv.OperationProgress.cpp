/*
 * Shows a panel with a Stop button while a long operation runs on the main thread. BeginOperation
 * and EndOperation bracket the work and may nest; Report, called in between, reveals the panel
 * after a delay and from then on lets queued events run at intervals, which is how a Stop click or
 * Esc gets noticed. Stopping sets the cancelled state and calls OnCancelled; nothing here
 * interrupts the work itself. Operations that follow each other closely count as one run, sharing
 * their busy time, the visible panel and a stop.
 */
#include "Kiv.OperationProgress.h"

#include "Kiv.Button.h"
#include "Kiv.Labels.h"
#include "Kiv.Localization.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int PanelWidth = 340;
constexpr std::uint32_t PumpIntervalMs = 250;
constexpr std::uint32_t ContinueRunMs = 1000;
constexpr std::uint32_t StopCarriesOverMs = 1500;

std::uint32_t MonotonicTick()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    // The 32-bit count wraps after about 49 days. Times are compared by unsigned subtraction,
    // which stays right across one wrap, so keep to differences and never compare two ticks
    // directly.
    return static_cast<std::uint32_t>(clock.elapsed());
}

TKivOperationProgress::TTickSource& CurrentTickSource()
{
    static TKivOperationProgress::TTickSource source = &MonotonicTick;
    return source;
}

bool IsInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
        return true;
    default:
        return false;
    }
}

bool IsClientMouse(QEvent::Type type)
{
    return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
           type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove;
}

} // namespace

// Installed on the application only while queued work runs inside Report: the operation
// is still on the stack, so nothing may start other work in this window or close it.
class TKivOperationProgress::TPumpFilter : public QObject
{
public:
    explicit TPumpFilter(TKivOperationProgress& owner) : FOwner(owner) { qApp->installEventFilter(this); }
    ~TPumpFilter() override { qApp->removeEventFilter(this); }
    TPumpFilter(const TPumpFilter&) = delete;
    TPumpFilter& operator=(const TPumpFilter&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // Noted before the key is swallowed below; Report acts on the flag once the events have
        // been processed, so Stop does not run inside the filter.
        if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            // A key reaches this program only while one of its windows is in front.
            FOwner.FEscapeSeen = true;
        if (IsInput(type))
            return true;
        if (IsClientMouse(type)) {
            // The window hands its mouse events on to the widget under the pointer, where
            // they are judged.
            if (watched->isWindowType())
                return false;
            // Mouse events reach the Stop button alone; for any other widget they are dropped.
            return watched != FOwner.FStopButton;
        }
        // Swallowed for windows only, both the native window and its top-level widget; other
        // widgets may still be closed.
        if (type == QEvent::Close) {
            if (watched->isWindowType())
                return true;
            if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
                return true;
        }
        return false;
    }

private:
    TKivOperationProgress& FOwner;
};

TKivOperationProgress::TKivOperationProgress(QWidget* owner) : TKivPanel(owner)
{
    setVisible(false);
    SetWidth(PanelWidth);

    FText = new TKivLabel(this);
    FText->SetMargins({3, 0, 3, 0});
    FText->SetAlign(alClient);
    FText->SetLayout(tlCenter);
    FText->SetTransparent(true);
    FText->setWordWrap(false);

    FStopButton = new TKivButton(this);
    FStopButton->SetMargins({3, 0, 0, 0});
    FStopButton->SetAlign(alRight);
    FStopButton->SetWidth(80);
    FStopButton->SetCaption(LocalizedLoadResString(QStringLiteral("Stop")));
    // Clicking Stop must not pull the focus away from the widget the user was working in.
    FStopButton->setFocusPolicy(Qt::NoFocus);
    connect(FStopButton, &QPushButton::clicked, this, [this] { Stop(); });

    FHold = new QTimer(this);
    FHold->setInterval(400);
    FHold->setSingleShot(false);
    connect(FHold, &QTimer::timeout, this, [this] { HoldTimeout(); });
}

TKivOperationProgress::~TKivOperationProgress()
{
    if (FCursorSet)
        QGuiApplication::restoreOverrideCursor();
}

TKivOperationProgress::TTickSource TKivOperationProgress::SetTickSource(TTickSource source)
{
    TTickSource& current = CurrentTickSource();
    const TTickSource previous = current;
    // Null brings back the built-in clock.
    current = source ? source : &MonotonicTick;
    return previous;
}

std::uint32_t TKivOperationProgress::Tick()
{
    return CurrentTickSource()();
}

void TKivOperationProgress::BeginOperation()
{
    // Only the outermost call starts an operation; nested ones just raise the depth that
    // EndOperation counts down.
    if (++FDepth > 1)
        return;
    FHold->stop();
    const std::uint32_t now = Tick();
    // With a visible panel, or at most 1000 ms after the last end, the run goes on and keeps its
    // busy time and stop state. Otherwise it starts afresh, yet a stop less than 1500 ms old still
    // counts: stopped 1400 ms ago and ended 1200 ms ago, the new operation begins cancelled.
    const bool continues = FRevealed || (FEverEnded && now - FEndTick <= ContinueRunMs);
    if (!continues) {
        FBusyMs = 0;
        FGestureStopped = FEverStopped && now - FStoppedTick < StopCarriesOverMs;
    }
    // A chain of operations stops as a whole: one begun right after a stop, or continuing
    // a stopped run, starts cancelled.
    FCancelled = FGestureStopped;
    FOpStart = now;
    FActive = true;
}

void TKivOperationProgress::Report(const QString& text)
{
    if (!FActive)
        return;
    const std::uint32_t now = Tick();
    // Includes earlier operations of the run: 300 ms from before plus 250 ms in this one give 550,
    // so many short operations can reveal the panel together.
    const std::uint32_t elapsed = now - FOpStart + FBusyMs;
    if (!FRevealed) {
        if (elapsed < static_cast<std::uint32_t>(std::max(FDelayMs, 0)))
            return;
        Reveal(now);
    } else if (now - FLastPump < PumpIntervalMs) {
        return;
    }
    FLastPump = now;
    // Seconds are cut, not rounded: "Copying" at 3400 ms shows as "Copying  3s".
    const QString shown = elapsed >= 2000 ? QStringLiteral("%1  %2s").arg(text).arg(elapsed / 1000) : text;
    if (FText->text() != shown) {
        FText->setText(shown);
        FText->repaint();
    }
    FEscapeSeen = false;
    Pump();
    // A click on Stop during the pump has already cancelled, so Esc then adds nothing.
    if (!FCancelled && FEscapeSeen)
        Stop();
    FEscapeSeen = false;
}

void TKivOperationProgress::Stop()
{
    if (FCancelled)
        return;
    FCancelled = true;
    // Outlives HidePanel, which clears FCancelled, so that the next operation of the same run
    // starts cancelled too.
    FGestureStopped = true;
    FStoppedTick = Tick();
    FEverStopped = true;
    FText->setText(LocalizedLoadResString(QStringLiteral("Stopping...")));
    FText->repaint();
    if (FOnCancelled.Assigned())
        FOnCancelled(this);
}

void TKivOperationProgress::EndOperation()
{
    if (FDepth == 0)
        return;
    if (--FDepth > 0)
        return;
    FActive = false;
    const std::uint32_t now = Tick();
    FEndTick = now;
    FEverEnded = true;
    // Pauses between operations are not counted: 300 ms, a pause of 100 and then 200 ms add up to
    // 500.
    FBusyMs += now - FOpStart;
    // A revealed panel that was not stopped stays for the hold time of 400 ms, so it does not
    // flicker when another operation follows at once.
    if (FCancelled || !FRevealed)
        HidePanel();
    else
        FHold->start();
}

void TKivOperationProgress::Reveal(std::uint32_t now)
{
    FRevealed = true;
    FLastPump = now;
    // Remembered before the panel shows, so HidePanel can give the focus back.
    FSavedFocus = QApplication::focusWidget();
    if (!FCursorSet) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        FCursorSet = true;
    }
    setVisible(true);
    if (QWidget* parent = parentWidget()) {
        if (auto* dock = qobject_cast<TDockLayout*>(parent->layout()))
            dock->Realign();
        const int height = parent->contentsRect().height() - Margins().Top - Margins().Bottom;
        if (this->height() != height || width() < 1)
            setGeometry(x(), Margins().Top, PanelWidth, height);
    }
    // Places the label and button now; the layout would otherwise wait for an event that the busy
    // thread is not yet processing, and the repaints below would draw them at old positions.
    if (layout())
        layout()->activate();
    raise();
    repaint();
    FStopButton->repaint();
}

void TKivOperationProgress::HidePanel()
{
    FHold->stop();
    FCancelled = false;
    if (FRevealed) {
        if (FCursorSet) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (cursor && cursor->shape() == Qt::WaitCursor)
                QGuiApplication::restoreOverrideCursor();
            FCursorSet = false;
        }
        FRevealed = false;
    }
    setVisible(false);
    if (FSavedFocus)
        FSavedFocus->setFocus();
    FSavedFocus = nullptr;
}

void TKivOperationProgress::HoldTimeout()
{
    FHold->stop();
    if (!FActive)
        HidePanel();
}

void TKivOperationProgress::Pump()
{
    // Lives exactly as long as the event processing below; its destructor takes the filter off
    // even when a handler throws.
    const TPumpFilter filter(*this);
    // Timers stay queued: a timer's handler could start other work while the operation is
    // still running. Posted calls, painting and the Stop button's clicks go through.
    QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers);
}
