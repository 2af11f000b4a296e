/*
 * Turns Qt events into handler calls for hidden windows. PostMessage wraps a message in a user
 * event, which the event loop brings back through event() to Dispatch, where exceptions are
 * logged; timer events take the same route as WM_TIMER. SendMessage calls the handler directly and
 * lets exceptions out. Both paths count their depth in FDispatching, which ThreadDeallocateHWnd
 * reads to choose between deleting at once and deleting later.
 */
#include "Kiv.System.ThreadAllocHWND.h"

#include "Kiv.System.SysUtils.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

namespace {

// A posted message; its event type is the message number's place in Qt's user range.
class TMessageEvent final : public QEvent
{
public:
    // The offset from WM_USER is kept: WM_USER + 20 (1044) becomes QEvent::User + 20 (1020).
    TMessageEvent(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(static_cast<QEvent::Type>(QEvent::User + static_cast<int>(msg - WM_USER))), Message{
                                                                                                 msg, wParam,
                                                                                                 lParam, 0}
    {}
    TMessage Message;
};

bool IsMessageEvent(const QEvent* event) noexcept
{
    // Other code may post user-range events of its own, so the number alone does not prove the
    // class; the static_cast in event() relies on this check.
    return event->type() >= QEvent::User && event->type() <= QEvent::MaxUser &&
           dynamic_cast<const TMessageEvent*>(event) != nullptr;
}

} // namespace

THiddenWindow::THiddenWindow(TWndMethod method) : FMethod(std::move(method)) {}

std::intptr_t THiddenWindow::SendMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    Assert(QThread::currentThread() == thread(), QStringLiteral("A message was sent from another thread"),
           "Kiv.System.ThreadAllocHWND");
    TMessage message{msg, wParam, lParam, 0};
    if (!FMethod || FDetached)
        return 0;
    ++FDispatching;
    struct TLeave
    {
        // Decremented on scope exit even when the handler throws; a count left above zero would
        // push a later deallocation onto the deferred path.
        int& Depth;
        ~TLeave() { --Depth; }
    } leave{FDispatching};
    FMethod(message);
    return message.Result;
}

bool THiddenWindow::PostMessage(std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    if (msg < WM_USER || msg > WM_USER_LAST)
        return false;
    auto* event = new TMessageEvent(msg, wParam, lParam);
    FPosted.fetch_add(1, std::memory_order_release);
    QCoreApplication::postEvent(this, event);
    return true;
}

bool THiddenWindow::event(QEvent* event)
{
    // Pairs with the post: whatever the posting thread wrote before it is visible here.
    (void)FPosted.load(std::memory_order_acquire);
    if (IsMessageEvent(event)) {
        Dispatch(static_cast<TMessageEvent*>(event)->Message);
        return true;
    }
    if (event->type() == QEvent::Timer) {
        TMessage message{WM_TIMER, static_cast<std::uintptr_t>(static_cast<QTimerEvent*>(event)->timerId()),
                         0, 0};
        Dispatch(message);
        return true;
    }
    return QObject::event(event);
}

void THiddenWindow::Dispatch(TMessage& message) noexcept
{
    if (!FMethod || FDetached)
        return;
    ++FDispatching;
    struct TLeave
    {
        int& Depth;
        ~TLeave() { --Depth; }
    } leave{FDispatching};
    try {
        FMethod(message);
    } catch (const std::exception& e) {
        // Nothing may leave the event loop's dispatch; the handler's owner reports its own errors.
        qWarning("A hidden window's handler raised: %s", e.what());
    } catch (...) {
        qWarning("A hidden window's handler raised an unknown exception");
    }
}

std::unique_ptr<THiddenWindow> ThreadAllocateHWnd(TWndMethod method)
{
    return std::make_unique<THiddenWindow>(std::move(method));
}

void ThreadDeallocateHWnd(std::unique_ptr<THiddenWindow>& wnd) noexcept
{
    if (!wnd)
        return;
    if (wnd->FDispatching == 0) {
        wnd.reset();
        return;
    }
    // Deleting a QObject inside its own event handler is unsafe: let the loop do it later.
    wnd->FDetached = true;
    // Must precede deleteLater(), which itself posts an event: clearing the queue afterwards would
    // remove the deletion too and leak the window.
    QCoreApplication::removePostedEvents(wnd.get());
    wnd.release()->deleteLater();
}

void ProcessPendingMessages(THiddenWindow* wnd)
{
    // A null receiver would make Qt deliver this thread's posted events for every object; type 0
    // means all event types.
    if (wnd)
        QCoreApplication::sendPostedEvents(wnd, 0);
}
