/*
 * Lets the action binding connect an apply event to a named method on a target. The source object
 * hands out its own EventHandler as the event's handler, and a call to it is dispatched with its
 * three arguments to the bound targets. Initialization must run before such events are bound.
 */
#include "Kiv.ObjectEditor.ActionHandlers.h"

#include "Kiv.System.Rtti.h"

const TEventTypeInfo& ApplyChangesEventTypeInfo()
{
    static const TEventTypeInfo info =
        MakeEventTypeInfo<TApplyChangesEvent>(QStringLiteral("TApplyChangesEvent"));
    return info;
}

TApplyChangesEventSourceInfo::TApplyChangesEventSourceInfo(QObject* source, const QString& sourceEventName)
    : TActionSourceInfo(source, sourceEventName)
{}

void TApplyChangesEventSourceInfo::EventHandler(TObject* Sender, QObject* Source, QObject* Target)
{
    Dispatch(TDispatch::LiveList,
             {Q_ARG(TObject*, Sender), Q_ARG(QObject*, Source), Q_ARG(QObject*, Target)});
}

QVariant TApplyChangesEventSourceInfo::OwnHandler()
{
    return QVariant::fromValue(TApplyChangesEvent(this, &TApplyChangesEventSourceInfo::EventHandler));
}

void InitializeObjectEditorActionHandlers()
{
    // The property kind goes in before the handler class, and finalization undoes the two in
    // reverse order.
    RegisterPropertyKind(QMetaType::fromType<TApplyChangesEvent>(), tkMethod);
    ActionBinding()->RegisterEventHandler(ApplyChangesEventTypeInfo(),
                                          &TApplyChangesEventSourceInfo::staticMetaObject);
}

void FinalizeObjectEditorActionHandlers()
{
    // The binding may already be gone at shutdown, while the property kind must still be removed.
    if (TActionBinding* binding = ActionBinding())
        binding->UnregisterEventHandler(ApplyChangesEventTypeInfo(),
                                        &TApplyChangesEventSourceInfo::staticMetaObject);
    UnregisterPropertyKind(QMetaType::fromType<TApplyChangesEvent>());
}
