// The application's own event types that views raise and view models answer by name: a
// file handed to a window (dropped, or chosen from a recent list) and a copy of schema
// objects from one place to another.
#pragma once

#include "Kiv.Binding.Action.h"
#include "Kiv.System.Method.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <vector>

// Objects not owned by the array. A type of its own rather than an alias, so bound method
// signatures name it the same way the event type does.
class TObjectArray : public std::vector<QObject*>
{
public:
    using vector::vector;
};
Q_DECLARE_METATYPE(TObjectArray)

// Sender, FileName.
class TFileEvent : public TMethod<TObject*, const QString&>
{
public:
    using TMethod::TMethod;
};

// Sender, Selection, Source, Target.
class TCopyObjectsEvent : public TMethod<TObject*, TObjectArray, QObject*, QObject*>
{
public:
    using TMethod::TMethod;
};

[[nodiscard]] const TEventTypeInfo& FileEventTypeInfo();
[[nodiscard]] const TEventTypeInfo& CopyObjectsEventTypeInfo();

class TFileEventSourceInfo : public TActionSourceInfo
{
    Q_OBJECT

public:
    Q_INVOKABLE TFileEventSourceInfo(QObject* source, const QString& sourceEventName);
    Q_INVOKABLE void EventHandler(TObject* Sender, const QString& FileName);

protected:
    [[nodiscard]] QVariant OwnHandler() override;
};

class TCopyObjectsEventSourceInfo : public TActionSourceInfo
{
    Q_OBJECT

public:
    Q_INVOKABLE TCopyObjectsEventSourceInfo(QObject* source, const QString& sourceEventName);
    Q_INVOKABLE void EventHandler(TObject* Sender, TObjectArray Selection, QObject* Source, QObject* Target);

protected:
    [[nodiscard]] QVariant OwnHandler() override;
};

// Module steps: both classes serve their event types in ActionBinding().
void InitializeDorvaneActionHandlers();
void FinalizeDorvaneActionHandlers();
