/*
 * Connects two application event types to the action binding. Each source-info class receives its
 * event in EventHandler and passes the arguments on through Dispatch, while OwnHandler supplies
 * that method as an event value. The initialize step registers the types and classes, and the
 * finalize step takes the same registrations back.
 */
#include "Dorvane.ActionHandlers.h"

#include "Kiv.System.Rtti.h"

const TEventTypeInfo& FileEventTypeInfo()
{
    // Built on the first call and kept, so registering and unregistering pass the same object.
    static const TEventTypeInfo info = MakeEventTypeInfo<TFileEvent>(QStringLiteral("TFileEvent"));
    return info;
}

const TEventTypeInfo& CopyObjectsEventTypeInfo()
{
    static const TEventTypeInfo info =
        MakeEventTypeInfo<TCopyObjectsEvent>(QStringLiteral("TCopyObjectsEvent"));
    return info;
}

TFileEventSourceInfo::TFileEventSourceInfo(QObject* source, const QString& sourceEventName)
    : TActionSourceInfo(source, sourceEventName)
{}

void TFileEventSourceInfo::EventHandler(TObject* Sender, const QString& FileName)
{
    // Qt compares argument types by normalized name, in which const QString& becomes QString.
    Dispatch(TDispatch::Snapshot, {Q_ARG(TObject*, Sender), Q_ARG(QString, FileName)});
}

QVariant TFileEventSourceInfo::OwnHandler()
{
    // The variant must hold exactly TFileEvent, the type registered below as a tkMethod property
    // kind.
    return QVariant::fromValue(TFileEvent(this, &TFileEventSourceInfo::EventHandler));
}

TCopyObjectsEventSourceInfo::TCopyObjectsEventSourceInfo(QObject* source, const QString& sourceEventName)
    : TActionSourceInfo(source, sourceEventName)
{}

void TCopyObjectsEventSourceInfo::EventHandler(TObject* Sender, TObjectArray Selection, QObject* Source,
                                               QObject* Target)
{
    Dispatch(TDispatch::Snapshot, {Q_ARG(TObject*, Sender), Q_ARG(TObjectArray, Selection),
                                   Q_ARG(QObject*, Source), Q_ARG(QObject*, Target)});
}

QVariant TCopyObjectsEventSourceInfo::OwnHandler()
{
    return QVariant::fromValue(TCopyObjectsEvent(this, &TCopyObjectsEventSourceInfo::EventHandler));
}

void InitializeDorvaneActionHandlers()
{
    // Both event types are known as method properties before any handler class is registered for
    // them.
    RegisterPropertyKind(QMetaType::fromType<TFileEvent>(), tkMethod);
    RegisterPropertyKind(QMetaType::fromType<TCopyObjectsEvent>(), tkMethod);
    ActionBinding()->RegisterEventHandler(FileEventTypeInfo(), &TFileEventSourceInfo::staticMetaObject);
    ActionBinding()->RegisterEventHandler(CopyObjectsEventTypeInfo(),
                                          &TCopyObjectsEventSourceInfo::staticMetaObject);
}

void FinalizeDorvaneActionHandlers()
{
    // The binding may already be gone at shutdown; the property kinds below are withdrawn either
    // way.
    if (TActionBinding* binding = ActionBinding()) {
        binding->UnregisterEventHandler(FileEventTypeInfo(), &TFileEventSourceInfo::staticMetaObject);
        binding->UnregisterEventHandler(CopyObjectsEventTypeInfo(),
                                        &TCopyObjectsEventSourceInfo::staticMetaObject);
    }
    UnregisterPropertyKind(QMetaType::fromType<TFileEvent>());
    UnregisterPropertyKind(QMetaType::fromType<TCopyObjectsEvent>());
}
