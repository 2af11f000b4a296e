// The event-source class of the data layer's SQL events, dispatched over the live list
// of targets.
#pragma once

#include "Kiv.Binding.Action.h"

// Sender, SQL. A type of its own, so it is never taken for another event with the same
// parameters.
class TSQLEvent : public TMethod<TObject*, const QString&>
{
public:
    using TMethod::TMethod;
};

[[nodiscard]] const TEventTypeInfo& SQLEventTypeInfo();

class TSQLEventSourceInfo : public TActionSourceInfo
{
    Q_OBJECT

public:
    Q_INVOKABLE TSQLEventSourceInfo(QObject* source, const QString& sourceEventName);
    Q_INVOKABLE void EventHandler(TObject* Sender, const QString& SQL);

protected:
    [[nodiscard]] QVariant OwnHandler() override;
};

// Module steps: register the class with ActionBinding() (and the event type's property
// kind), and unregister it.
void InitializeDataActionHandlers();
void FinalizeDataActionHandlers();
