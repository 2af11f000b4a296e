/*
 * Supplies the source infos for notify, close and close-query events. The Initialize function
 * registers each class under its event type, after which TActionBinding creates instances as
 * sources are bound. A fired event enters EventHandler and is dispatched over a snapshot, so
 * targets may change bindings while it runs.
 */
#include "Kiv.Binding.ActionHandlers.Vcl.h"

#include "Kiv.System.Rtti.h"

const TEventTypeInfo& NotifyEventTypeInfo()
{
    static const TEventTypeInfo info = MakeEventTypeInfo<TNotifyEvent>(QStringLiteral("TNotifyEvent"));
    return info;
}

const TEventTypeInfo& CloseEventTypeInfo()
{
    static const TEventTypeInfo info = MakeEventTypeInfo<TCloseEvent>(QStringLiteral("TCloseEvent"));
    return info;
}

const TEventTypeInfo& CloseQueryEventTypeInfo()
{
    static const TEventTypeInfo info =
        MakeEventTypeInfo<TCloseQueryEvent>(QStringLiteral("TCloseQueryEvent"));
    return info;
}

TNotifyEventSourceInfo::TNotifyEventSourceInfo(QObject* source, const QString& sourceEventName)
    : TActionSourceInfo(source, sourceEventName)
{}

void TNotifyEventSourceInfo::EventHandler(TObject* Sender)
{
    Dispatch(TDispatch::Snapshot, {Q_ARG(TObject*, Sender)});
}

QVariant TNotifyEventSourceInfo::OwnHandler()
{
    // Each call builds a new value from the same object and method; AddHandler compares it with
    // the event's current value to recognize its own hook.
    return QVariant::fromValue(TNotifyEvent(this, &TNotifyEventSourceInfo::EventHandler));
}

TCloseEventSourceInfo::TCloseEventSourceInfo(QObject* source, const QString& sourceEventName)
    : TActionSourceInfo(source, sourceEventName)
{}

void TCloseEventSourceInfo::EventHandler(TObject* Sender, TCloseAction& Action)
{
    // Action is passed by reference, so each target sees what earlier ones wrote and the caller
    // gets the last value.
    Dispatch(TDispatch::Snapshot, {Q_ARG(TObject*, Sender), Q_ARG(TCloseAction&, Action)});
}

QVariant TCloseEventSourceInfo::OwnHandler()
{
    return QVariant::fromValue(TCloseEvent(this, &TCloseEventSourceInfo::EventHandler));
}

TCloseQueryEventSourceInfo::TCloseQueryEventSourceInfo(QObject* source, const QString& sourceEventName)
    : TActionSourceInfo(source, sourceEventName)
{}

void TCloseQueryEventSourceInfo::EventHandler(TObject* Sender, bool& CanClose)
{
    // Answers are not combined, and a false does not stop the round: if the first target sets
    // CanClose to false and the second sets it to true, the caller reads true. A target taking a
    // plain bool also passes the signature check but changes only its copy.
    Dispatch(TDispatch::Snapshot, {Q_ARG(TObject*, Sender), Q_ARG(bool&, CanClose)});
}

QVariant TCloseQueryEventSourceInfo::OwnHandler()
{
    return QVariant::fromValue(TCloseQueryEvent(this, &TCloseQueryEventSourceInfo::EventHandler));
}

void InitializeVclActionHandlers()
{
    // Only the two close events have their kind registered here; TNotifyEvent's is left alone, at
    // shutdown too.
    RegisterPropertyKind(QMetaType::fromType<TCloseEvent>(), tkMethod);
    RegisterPropertyKind(QMetaType::fromType<TCloseQueryEvent>(), tkMethod);
    // Must not be null, so the action binding has to be initialized before this step.
    TActionBinding* binding = ActionBinding();
    binding->RegisterEventHandler(NotifyEventTypeInfo(), &TNotifyEventSourceInfo::staticMetaObject);
    binding->RegisterEventHandler(CloseEventTypeInfo(), &TCloseEventSourceInfo::staticMetaObject);
    binding->RegisterEventHandler(CloseQueryEventTypeInfo(), &TCloseQueryEventSourceInfo::staticMetaObject);
}

void FinalizeVclActionHandlers()
{
    // Undoes the registrations in reverse order. The binding may already be gone, but the property
    // kinds are still unregistered.
    if (TActionBinding* binding = ActionBinding()) {
        binding->UnregisterEventHandler(CloseQueryEventTypeInfo(),
                                        &TCloseQueryEventSourceInfo::staticMetaObject);
        binding->UnregisterEventHandler(CloseEventTypeInfo(), &TCloseEventSourceInfo::staticMetaObject);
        binding->UnregisterEventHandler(NotifyEventTypeInfo(), &TNotifyEventSourceInfo::staticMetaObject);
    }
    UnregisterPropertyKind(QMetaType::fromType<TCloseQueryEvent>());
    UnregisterPropertyKind(QMetaType::fromType<TCloseEvent>());
}
