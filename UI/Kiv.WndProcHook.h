// Hooks on the events of objects one does not own: any number of clients attach handlers
// to a widget or window, run in the order added before or after the object's own event
// handling, and any handler can consume the event. Handlers may come and go while an
// event is being dispatched, also re-entrantly, and the object may be destroyed in the
// middle of a dispatch.
#pragma once

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QHash>
#include <QObject>

#include <array>
#include <list>
#include <memory>
#include <vector>

class QEvent;

enum THookOrder
{
    hoBeforeMsg, // before the object's own event()
    hoAfterMsg   // after it
};

// One event as the handlers see it. A handler sets Handled to consume the event: no later
// handler runs, and a before handler also keeps it from the object. Result is what the
// object's own event() answered (after handlers only).
struct THookMessage
{
    QObject* Receiver;
    QEvent* Event;
    bool Result = false;
    bool Handled = false;
};

// A handler, identified by its method and object.
using TControlHook = TMethod<THookMessage&>;

class TWndProcHook;

// Everything about one hooked object: its two handler chains and the walk positions of
// the dispatches under way. Installed as the object's event filter while it has handlers.
class THookInfos : public QObject
{
public:
    THookInfos(QObject* control, TWndProcHook& controller);
    ~THookInfos() override;

    void Add(THookOrder order, const TControlHook& hook);
    // Removes the first equal handler of that order; the record stays.
    void Delete(THookOrder order, const TControlHook& hook);
    // The object is gone: no further handler runs, and the record is freed later.
    void ControlDestroyed();

    // Whether the record is installed as the object's event filter (it has handlers).
    [[nodiscard]] bool Hooked() const noexcept { return FHooked; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TWndProcHook;
    using TChain = std::list<TControlHook>;
    using TCursor = TChain::iterator;

    // Walks one chain from the cursor of the innermost level; true when a handler
    // consumed the event or the object was destroyed.
    bool Walk(std::size_t level, THookOrder order, THookMessage& message);
    void Hook();
    void Unhook();

    std::array<TChain, 2> FChains;
    std::vector<std::array<TCursor, 2>> FStack; // per nesting level, one cursor per order
    QObject* FControl;                          // compared only once destroyed
    bool FControlDestroyed = false;
    bool FHooked = false;
    TWndProcHook* FController;
};

// The hook service; the process-wide one is WndProcHook(). Main thread only.
class TWndProcHook : public QObject, public TObject
{
public:
    TWndProcHook();
    ~TWndProcHook() override;

    // False for a null control or a handler without code; otherwise appends the handler
    // to the chain of order (the same handler twice runs twice).
    bool RegisterWndProc(QObject* control, const TControlHook& hook, THookOrder order);
    // False for a null control, a handler without code, or a control that never had a
    // handler; otherwise removes the first equal handler and answers true (also when
    // that handler was not there).
    bool UnRegisterWndProc(QObject* control, const TControlHook& hook, THookOrder order);

    // Records waiting for their deferred release (destroyed objects).
    [[nodiscard]] int PendingReleases() const noexcept { return int(FReleasing.size()); }

private:
    friend class THookInfos;

    // The record leaves the list at once and is freed by a queued call, after any
    // dispatch of it on the stack has returned.
    void Release(THookInfos* infos);

    QHash<const QObject*, THookInfos*> FHookInfos;       // owned
    std::vector<std::unique_ptr<THookInfos>> FReleasing; // owned, awaiting the queued free
};

// The process-wide service, made on first use and freed by the module's finalization.
[[nodiscard]] TWndProcHook& WndProcHook();
// The service's registration for control; unregistering without a service answers false.
bool RegisterWndProc(QObject* control, const TControlHook& hook, THookOrder order);
bool UnRegisterWndProc(QObject* control, const TControlHook& hook, THookOrder order);

// Module step: frees the records still waiting, then the service (every record removes
// its event filter).
void FinalizeWndProcHook();
