// A timer object built on a hidden window: its handler runs on the thread that made it,
// from that thread's event loop, every Interval milliseconds while Enabled.
#pragma once

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.ThreadAllocHWND.h"

#include <cstdint>
#include <memory>

// No timer could be started: "Not enough timers available".
class EOutOfResources : public Exception
{
public:
    using Exception::Exception;
};

// Ticks only when enabled with a non-zero interval; a new interval set while ticking
// starts the wait over. Having no handler does not stop it. Made, used and destroyed by
// one thread, which runs an event loop (the main thread everywhere here).
class TThreadTimer : public TObject
{
public:
    TThreadTimer();
    ~TThreadTimer() override;

    [[nodiscard]] std::uint32_t Interval() const noexcept { return FInterval; }
    // Throws EOutOfResources when the timer should run and cannot be started.
    void SetInterval(std::uint32_t value);

    [[nodiscard]] bool Enabled() const noexcept { return FEnabled; }
    // Throws EOutOfResources when the timer should run and cannot be started.
    void SetEnabled(bool value);

    [[nodiscard]] const TNotifyEvent& OnTimer() const noexcept { return FOnTimer; }
    // Always restarts the countdown of a running timer. Throws as SetEnabled.
    void SetOnTimer(const TNotifyEvent& value);

protected:
    // One tick: calls OnTimer with the timer as sender.
    virtual void Timer();

private:
    void UpdateTimer();
    void WndProc(TMessage& message);

    std::uint32_t FInterval = 1000;
    std::unique_ptr<THiddenWindow> FWindowHandle;
    TNotifyEvent FOnTimer;
    bool FEnabled = false;
    int FTimerID = 0; // the running system timer of FWindowHandle, 0 when none
};
