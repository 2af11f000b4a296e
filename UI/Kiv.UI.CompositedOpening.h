// A form's first frames: the window counts as composited from its show until the first
// paints are through, then the follow-up the caller gave runs (the wizards lay out there).
// Qt double-buffers every window, so only the timing and the follow-up remain to do.
#pragma once

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

// The stopper of one form, its child. Ticks every 16 ms from Start; drops at the fourth
// tick, or 30 ms after the first tick when the form holds a visible rich-text box, and in
// any case 2000 ms after Start. Main thread.
class TCompositingStopper : public QObject, public TObject
{
    Q_OBJECT

public:
    using TTickClock = std::function<std::uint64_t()>;

    static constexpr int TickInterval = 16;
    static constexpr std::uint64_t Deadline = 2000;
    static constexpr std::uint64_t RichEditGrace = 30;
    static constexpr int TicksToDrop = 4;

    explicit TCompositingStopper(QWidget* form);
    ~TCompositingStopper() override;

    // (Re)starts the opening; afterDropped is called with the form as sender at its end.
    void Start(const TNotifyEvent& afterDropped);
    // One timer tick; public so that a test can drive the stopper on its own clock.
    void Tick();
    // Milliseconds since some fixed point; a steady clock unless replaced.
    void SetClock(TTickClock clock) { FClock = std::move(clock); }

    [[nodiscard]] bool Composited() const noexcept { return FComposited; }
    [[nodiscard]] bool TimerActive() const { return FTimer.isActive(); }

private:
    void Drop();

    QTimer FTimer;
    QPointer<QWidget> FForm; // the parent
    TNotifyEvent FAfterDropped;
    int FTicks = 0;
    bool FStorms = false;
    bool FDecided = false;
    bool FComposited = false;
    std::uint64_t FDeadline = 0;
    std::uint64_t FGraceUntil = 0;
    TTickClock FClock;
};

// Nothing for a null form; otherwise starts the form's stopper, made on first use.
void BeginCompositedOpening(QWidget* form, const TNotifyEvent& afterDropped = {});
// The form's stopper, null before its first opening.
[[nodiscard]] TCompositingStopper* CompositingStopperOf(const QWidget* form);
// Whether a visible rich-text box (a TKivRichEdit or a class derived from it, by class
// name, letter case ignored) lies anywhere inside form.
[[nodiscard]] bool HasVisibleRichEdit(const QWidget* form);
