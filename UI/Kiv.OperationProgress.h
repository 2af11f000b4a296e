// The in-view panel of a long operation that runs on the main thread: it appears only when
// the operation outlasts a delay, shows the operation's text with the elapsed seconds, and
// keeps the window painting and its Stop button (and Esc) working while other input and
// close requests are dropped. The operation reads Cancelled at each report. Main thread.
#pragma once

#include "Kiv.Panel.h"

#include "Kiv.System.Method.h"

#include <QPointer>

#include <cstdint>

class QTimer;
class TKivButton;
class TKivLabel;

class TKivOperationProgress : public TKivPanel
{
    Q_OBJECT
    Q_PROPERTY(TNotifyEvent OnCancelled READ OnCancelled WRITE SetOnCancelled)

public:
    // A millisecond tick that wraps at 2^32.
    using TTickSource = std::uint32_t (*)();

    explicit TKivOperationProgress(QWidget* owner = nullptr);
    ~TKivOperationProgress() override;

    // The process-wide tick every panel reads; tests install their own clock. Null puts the
    // monotonic clock back. Answers the previous source.
    static TTickSource SetTickSource(TTickSource source);
    [[nodiscard]] static std::uint32_t Tick();

    // How long an operation runs before the panel shows, in milliseconds.
    [[nodiscard]] int Delay() const noexcept { return FDelayMs; }
    void SetDelay(int value) noexcept { FDelayMs = value; }
    [[nodiscard]] bool Active() const noexcept { return FActive; }
    [[nodiscard]] bool Cancelled() const noexcept { return FCancelled; }
    [[nodiscard]] TNotifyEvent OnCancelled() const { return FOnCancelled; }
    void SetOnCancelled(const TNotifyEvent& value) { FOnCancelled = value; }

    // Pairs nest; only the outermost pair starts and ends the operation.
    void BeginOperation();
    void EndOperation();
    // Called at every progress step of the operation: shows the panel once the delay has
    // passed, refreshes the text and lets queued work run at most every 250 ms.
    void Report(const QString& text);
    // Asks the operation to stop, as the Stop button and Esc do.
    void Stop();

    // The two children, for the view's layout and for tests.
    [[nodiscard]] TKivLabel* TextLabel() const noexcept { return FText; }
    [[nodiscard]] TKivButton* StopButton() const noexcept { return FStopButton; }

private:
    class TPumpFilter;

    void Reveal(std::uint32_t now);
    void HidePanel();
    void HoldTimeout();
    // Runs what is queued except timers, with input not aimed at Stop and close requests
    // dropped.
    void Pump();

    TKivLabel* FText = nullptr;        // child
    TKivButton* FStopButton = nullptr; // child
    int FDelayMs = 200;
    std::uint32_t FOpStart = 0;
    std::uint32_t FBusyMs = 0; // earlier operations of the same run
    bool FActive = false;
    int FDepth = 0;
    bool FRevealed = false;
    bool FCancelled = false;
    bool FGestureStopped = false; // the user stopped the current run
    QTimer* FHold = nullptr;      // child; keeps the panel up briefly after the end
    bool FCursorSet = false;
    QPointer<QWidget> FSavedFocus;
    std::uint32_t FStoppedTick = 0;
    std::uint32_t FEndTick = 0;
    bool FEverEnded = false;
    bool FEverStopped = false;
    std::uint32_t FLastPump = 0;
    bool FEscapeSeen = false;
    TNotifyEvent FOnCancelled;
};
