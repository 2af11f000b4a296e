// The event-source classes of the framework's own events: plain notifications, close and
// close-query events. Each dispatches to a snapshot of its targets.
#pragma once

#include "Kiv.Binding.Action.h"

#include <cstdint>

// What closing a form does with it.
enum TCloseAction : std::uint8_t
{
    caNone,
    caHide,
    caFree,
    caMinimize
};

// Sender, Action (in out).
using TCloseEvent = TMethod<TObject*, TCloseAction&>;
// Sender, CanClose (in out).
using TCloseQueryEvent = TMethod<TObject*, bool&>;

[[nodiscard]] const TEventTypeInfo& NotifyEventTypeInfo();
[[nodiscard]] const TEventTypeInfo& CloseEventTypeInfo();
[[nodiscard]] const TEventTypeInfo& CloseQueryEventTypeInfo();

class TNotifyEventSourceInfo : public TActionSourceInfo
{
    Q_OBJECT

public:
    Q_INVOKABLE TNotifyEventSourceInfo(QObject* source, const QString& sourceEventName);
    Q_INVOKABLE void EventHandler(TObject* Sender);

protected:
    [[nodiscard]] QVariant OwnHandler() override;
};

class TCloseEventSourceInfo : public TActionSourceInfo
{
    Q_OBJECT

public:
    Q_INVOKABLE TCloseEventSourceInfo(QObject* source, const QString& sourceEventName);
    // Every target sees the Action the previous one set.
    Q_INVOKABLE void EventHandler(TObject* Sender, TCloseAction& Action);

protected:
    [[nodiscard]] QVariant OwnHandler() override;
};

class TCloseQueryEventSourceInfo : public TActionSourceInfo
{
    Q_OBJECT

public:
    Q_INVOKABLE TCloseQueryEventSourceInfo(QObject* source, const QString& sourceEventName);
    // Every target sees the CanClose the previous one set.
    Q_INVOKABLE void EventHandler(TObject* Sender, bool& CanClose);

protected:
    [[nodiscard]] QVariant OwnHandler() override;
};

// Module steps: register the three classes with ActionBinding() (and the event types'
// property kind), and unregister them.
void InitializeVclActionHandlers();
void FinalizeVclActionHandlers();
