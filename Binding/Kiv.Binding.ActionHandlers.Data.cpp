/*
 * Serves TSQLEvent bindings: OwnHandler supplies the value plugged into the source's event, and
 * EventHandler forwards each call to the bound targets.
 */
#include "Kiv.Binding.ActionHandlers.Data.h"

#include "Kiv.System.Rtti.h"

const TEventTypeInfo& SQLEventTypeInfo()
{
    // One static object, because the registry stores and compares its address.
    static const TEventTypeInfo info = MakeEventTypeInfo<TSQLEvent>(QStringLiteral("TSQLEvent"));
    return info;
}

TSQLEventSourceInfo::TSQLEventSourceInfo(QObject* source, const QString& sourceEventName)
    : TActionSourceInfo(source, sourceEventName)
{}

void TSQLEventSourceInfo::EventHandler(TObject* Sender, const QString& SQL)
{
    // Runs over the live list, so targets must not bind or unbind on this event meanwhile.
    Dispatch(TDispatch::LiveList, {Q_ARG(TObject*, Sender), Q_ARG(QString, SQL)});
}

QVariant TSQLEventSourceInfo::OwnHandler()
{
    return QVariant::fromValue(TSQLEvent(this, &TSQLEventSourceInfo::EventHandler));
}

void InitializeDataActionHandlers()
{
    RegisterPropertyKind(QMetaType::fromType<TSQLEvent>(), tkMethod);
    // ActionBinding() is used without a null check, so InitializeActionBinding must have run
    // first.
    ActionBinding()->RegisterEventHandler(SQLEventTypeInfo(), &TSQLEventSourceInfo::staticMetaObject);
}

void FinalizeDataActionHandlers()
{
    if (TActionBinding* binding = ActionBinding())
        binding->UnregisterEventHandler(SQLEventTypeInfo(), &TSQLEventSourceInfo::staticMetaObject);
    UnregisterPropertyKind(QMetaType::fromType<TSQLEvent>());
}
