// Hidden windows: invisible message receivers whose messages go to one handler. Posted
// messages are Qt events delivered by the event loop of the thread that made the window;
// sent messages are direct calls on that thread; timer events arrive as WM_TIMER.
#pragma once

#include <QEvent>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

inline constexpr std::uint32_t WM_TIMER = 275;
inline constexpr std::uint32_t WM_USER = 1024;
// The highest message number that can be posted: each maps onto one Qt user event type.
inline constexpr std::uint32_t WM_USER_LAST = WM_USER + (QEvent::MaxUser - QEvent::User);

// One message as the window handler sees it. Result is answered to a sender.
struct TMessage
{
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

// The handler of a hidden window. Messages it does not handle keep Result 0.
using TWndMethod = std::function<void(TMessage& message)>;

// A hidden window. It belongs to the thread that made it: only that thread sends it
// messages, processes its pending messages and destroys it, and that thread must run an
// event loop for posted messages to arrive. Messages still pending when it is destroyed
// are dropped.
class THiddenWindow final : public QObject
{
    Q_OBJECT

public:
    explicit THiddenWindow(TWndMethod method);

    // Calls the handler at once and answers its Result. The window's thread only; an
    // exception of the handler reaches the caller.
    std::intptr_t SendMessage(std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

    // Queues a message for the window's thread. Answers false, posting nothing, for a
    // number outside WM_USER to WM_USER_LAST. Any thread.
    bool PostMessage(std::uint32_t msg, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

protected:
    bool event(QEvent* event) override;

private:
    friend void ThreadDeallocateHWnd(std::unique_ptr<THiddenWindow>& wnd) noexcept;

    void Dispatch(TMessage& message) noexcept;

    TWndMethod FMethod;
    int FDispatching = 0;   // depth of handler calls under way
    bool FDetached = false; // deallocated while a handler ran: gets no further message
    // Bumped (release) before each post and read (acquire) before each delivery, so the
    // hand-over of a message is ordered in the language's own terms and not only by Qt's
    // internal lock, which a thread sanitizer cannot see in an uninstrumented Qt.
    std::atomic<std::uint32_t> FPosted{0};
};

// A new hidden window of the calling thread whose messages go to method; never null.
[[nodiscard]] std::unique_ptr<THiddenWindow> ThreadAllocateHWnd(TWndMethod method);

// Destroys the window and clears the handle; pending messages are dropped. Called from the
// window's own handler (an owner freed by one of its messages), the window stops taking
// messages at once and is deleted once the handler has returned. The window's thread only.
void ThreadDeallocateHWnd(std::unique_ptr<THiddenWindow>& wnd) noexcept;

// Dispatches the messages already posted to wnd and returns when none is left, in the
// middle of work on the window's thread.
void ProcessPendingMessages(THiddenWindow* wnd);
