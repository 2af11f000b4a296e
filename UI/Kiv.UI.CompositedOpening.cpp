/*
 * Runs one timer-driven stopper per form that ends the form's opening phase.
 * BeginCompositedOpening finds or makes the stopper and calls Start, which resets all its state,
 * so an opening begun during another replaces its deadline and follow-up. Each Tick checks the
 * deadline first, then the rich-edit grace or the tick count, and the first limit reached calls
 * Drop, which stops the timer and runs the follow-up.
 */
#include "Kiv.UI.CompositedOpening.h"

#include <chrono>

static std::uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

TCompositingStopper::TCompositingStopper(QWidget* form)
    : QObject(form), FForm(form), FClock(&SteadyMilliseconds)
{
    FTimer.setInterval(TickInterval);
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
}

TCompositingStopper::~TCompositingStopper() = default;

void TCompositingStopper::Start(const TNotifyEvent& afterDropped)
{
    FAfterDropped = afterDropped;
    FDecided = false;
    FStorms = false;
    FTicks = 0;
    FDeadline = FClock() + Deadline;
    FComposited = true;
    FTimer.start(TickInterval);
}

void TCompositingStopper::Tick()
{
    const std::uint64_t now = FClock();
    if (now >= FDeadline) {
        Drop();
        return;
    }
    // The form is searched once, at the first tick, and the answer holds for the whole opening.
    // With a rich edit and a first tick at 16 ms the grace ends at 46, so the tick at 48 drops.
    if (!FDecided) {
        FDecided = true;
        FStorms = HasVisibleRichEdit(FForm);
        FGraceUntil = now + RichEditGrace;
    }
    if (FStorms) {
        if (now >= FGraceUntil)
            Drop();
        return;
    }
    if (++FTicks >= TicksToDrop)
        Drop();
}

void TCompositingStopper::Drop()
{
    // Timer and flag are settled before the call, so a follow-up that starts a new opening does
    // not have it undone here.
    FTimer.stop();
    FComposited = false;
    if (FAfterDropped.Assigned())
        FAfterDropped(dynamic_cast<TObject*>(FForm.data()));
}

void BeginCompositedOpening(QWidget* form, const TNotifyEvent& afterDropped)
{
    if (!form)
        return;
    TCompositingStopper* stopper = CompositingStopperOf(form);
    if (!stopper)
        stopper = new TCompositingStopper(form);
    stopper->Start(afterDropped);
}

TCompositingStopper* CompositingStopperOf(const QWidget* form)
{
    return form ? form->findChild<TCompositingStopper*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

static bool IsRichEditClass(const QMetaObject* meta)
{
    for (; meta; meta = meta->superClass())
        if (QLatin1String(meta->className()).compare(QLatin1String("TKivRichEdit"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool HasVisibleRichEdit(const QWidget* form)
{
    if (!form)
        return false;
    const QList<QWidget*> widgets = form->findChildren<QWidget*>();
    for (const QWidget* widget : widgets)
        if (IsRichEditClass(widget->metaObject()) && widget->isVisibleTo(form))
            return true;
    return false;
}
