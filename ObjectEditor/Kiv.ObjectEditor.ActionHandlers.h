// The event-source class of the object editor's apply events, so a view can bind a sheet's
// OnApplyChanges to a method of its own by name.
#pragma once

#include "Kiv.ObjectEditor.Base.h"

#include "Kiv.Binding.Action.h"

[[nodiscard]] const TEventTypeInfo& ApplyChangesEventTypeInfo();

// Calls every bound target by position up to the count at the start of the call.
class TApplyChangesEventSourceInfo : public TActionSourceInfo
{
    Q_OBJECT

public:
    Q_INVOKABLE TApplyChangesEventSourceInfo(QObject* source, const QString& sourceEventName);
    Q_INVOKABLE void EventHandler(TObject* Sender, QObject* Source, QObject* Target);

protected:
    [[nodiscard]] QVariant OwnHandler() override;
};

// Module steps: register the class with ActionBinding() (and the event type's property
// kind), and unregister it.
void InitializeObjectEditorActionHandlers();
void FinalizeObjectEditorActionHandlers();
