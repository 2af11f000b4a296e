#include "Kiv.System.ThreadTimer.h"

#include <chrono>

TThreadTimer::TThreadTimer()
    : FWindowHandle(ThreadAllocateHWnd([this](TMessage& message) { WndProc(message); }))
{}

TThreadTimer::~TThreadTimer()
{
    FEnabled = false;
    try {
        UpdateTimer();
    } catch (...) {
        // Stopping starts nothing, so nothing can fail here.
    }
    ThreadDeallocateHWnd(FWindowHandle);
}

void TThreadTimer::SetInterval(std::uint32_t value)
{
    if (value == FInterval)
        return;
    FInterval = value;
    UpdateTimer();
}

void TThreadTimer::SetEnabled(bool value)
{
    if (value == FEnabled)
        return;
    FEnabled = value;
    UpdateTimer();
}

void TThreadTimer::SetOnTimer(const TNotifyEvent& value)
{
    FOnTimer = value;
    UpdateTimer();
}

void TThreadTimer::Timer()
{
    if (FOnTimer.Assigned())
        FOnTimer(this);
}

void TThreadTimer::UpdateTimer()
{
    if (FTimerID != 0) {
        FWindowHandle->killTimer(FTimerID);
        FTimerID = 0;
    }
    if (FInterval == 0 || !FEnabled)
        return;
    // Qt answers 0 when the interval is out of its range or the thread has no event loop.
    FTimerID = FWindowHandle->startTimer(std::chrono::milliseconds(FInterval));
    if (FTimerID == 0)
        throw EOutOfResources(QStringLiteral("Not enough timers available"));
}

void TThreadTimer::WndProc(TMessage& message)
{
    if (message.Msg != WM_TIMER || static_cast<int>(message.WParam) != FTimerID)
        return;
    try {
        Timer();
    } catch (...) {
        // A failing tick must not stop the timer; there is no application-wide error
        // hook below the user interface, so the exception is dropped here.
    }
}
