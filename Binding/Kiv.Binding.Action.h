// Action binding: an event of a source object (an action's OnExecute, a form's
// OnCloseQuery) is bound by name to published methods of target objects. A small
// dispatcher, the event-source info, is plugged into the event and forwards each call to
// every bound method; its class is chosen by the event's type from a registry.
#pragma once

#include "Kiv.Binding.Base.h"
#include "Kiv.System.Method.h"

#include <QByteArrayList>
#include <QGenericArgument>
#include <QMetaMethod>
#include <QMetaObject>
#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

// What the signature check knows of an event type: its name, its return type ("void" for
// the procedures every event here is) and its parameter types without & and const.
struct TEventTypeInfo
{
    QMetaType Type;
    QString Name;
    QByteArray ReturnTypeName;
    QByteArrayList ParameterTypeNames;
};

// The type name a signature comparison uses: normalized, reference and const dropped, so
// a var (bool&) parameter matches a value parameter of the same type.
[[nodiscard]] QByteArray SignatureTypeName(const QByteArray& typeName);

// The description of an event type TMethod<Args...> (or a distinct type derived from one).
template <class... Args>
[[nodiscard]] TEventTypeInfo MakeEventTypeInfo(QMetaType type, const QString& name, const TMethod<Args...>*)
{
    return {type,
            name,
            QByteArrayLiteral("void"),
            {SignatureTypeName(QMetaType::fromType<std::remove_cvref_t<Args>>().name())...}};
}
template <class TEvent>
[[nodiscard]] TEventTypeInfo MakeEventTypeInfo(const QString& name)
{
    return MakeEventTypeInfo(QMetaType::fromType<TEvent>(), name, static_cast<const TEvent*>(nullptr));
}

// Checks that aClass has a method methodName (letter case ignored, any access) whose
// signature is the event's: kind, return type, parameter count, parameter types in order.
// Raises EBindingException "Method %s not found in %s", "Method types do not match for %s
// and %s", "Method return types do not match…", "Number of parameters do not match…" or
// "Type of parameters do not match…".
void CheckMethodSignature(const TEventTypeInfo& eventType, const QMetaObject* aClass,
                          const QString& methodName);

// One bound target method (a public Q_INVOKABLE method or slot of the target).
class TActionTargetInfo : public TSourceBindInfo
{
public:
    // EBindingException "Published method not found: %s.%s" when there is none.
    TActionTargetInfo(QObject* target, const QString& targetMethodName);

    [[nodiscard]] QObject* Target() const noexcept { return Source(); }
    [[nodiscard]] const QString& TargetMethodName() const noexcept { return SourcePropertyName(); }
    [[nodiscard]] const QMetaMethod& Method() const noexcept { return FMethod; }

    // Calls the method with the event's arguments; what it raises propagates.
    void Invoke(const std::array<QGenericArgument, 10>& args) const;

    // Unique per record made in this process: a record made at a freed one's address is
    // not taken for it. Main thread.
    [[nodiscard]] std::uint64_t Serial() const noexcept { return FSerial; }

private:
    QMetaMethod FMethod;
    std::uint64_t FSerial;
};

// One bound source event with its targets in the order bound. Every concrete class has a
// public Q_INVOKABLE EventHandler with exactly the event's signature, which is what the
// source's event holds while targets are bound.
class TActionSourceInfo : public QObject, public TSourceBindInfo
{
    Q_OBJECT

public:
    TActionSourceInfo(QObject* source, const QString& sourceEventName);
    ~TActionSourceInfo() override;

    [[nodiscard]] const QString& SourceEventName() const noexcept { return SourcePropertyName(); }
    [[nodiscard]] bool Empty() const noexcept { return FTargetInfos.empty(); }
    [[nodiscard]] std::vector<TActionTargetInfo*> GetTargetInfos() const;
    [[nodiscard]] bool HasTargetInfo(const TActionTargetInfo* item) const;
    [[nodiscard]] bool Has(const QObject* target, const QString& targetMethodName) const;
    // Frees every target whose object has that key.
    void Remove(const void* targetKey);
    // Plugs EventHandler into the source's event and appends the target. Raises
    // "Event handler not found for %s", "Change event not found", "Source event handler
    // already assigned" (EBindingException) or "Action binding already exists".
    void AddHandler(QObject* target, const QString& targetMethodName);
    void RemoveHandler(const QObject* target, const QString& targetMethodName);
    // Empties the source's event without looking at what it holds.
    void ClearSourceEvent();

    // The event type this info was created for.
    [[nodiscard]] const TEventTypeInfo* EventType() const noexcept { return FEventType; }
    void SetEventType(const TEventTypeInfo* value) noexcept { FEventType = value; }

protected:
    // The source's event value that calls this info's EventHandler.
    [[nodiscard]] virtual QVariant OwnHandler() = 0;

    enum class TDispatch
    {
        // Targets present when the call began, each only while still bound, so one
        // removed by an earlier target is skipped (how the framework's own events behave).
        Snapshot,
        // Targets by position up to the count at the start; targets must not change the
        // bindings of the event while it runs.
        LiveList
    };
    // Calls the targets with args; stops when a target frees this info.
    void Dispatch(TDispatch mode, const std::array<QGenericArgument, 10>& args);

private:
    [[nodiscard]] QMetaProperty EventProperty() const;

    std::vector<TOwned<TActionTargetInfo>> FTargetInfos;
    const TEventTypeInfo* FEventType = nullptr;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true); // false once destroyed
};

// The owning hash list of source infos.
class TActionSourceInfoList : public TBindInfoList
{
public:
    using TBindInfoList::TBindInfoList;

    // In every bucket, newest first: drops the targets of the object; a source info whose
    // source it is, or that has no target left, empties its event and is freed.
    void RemoveReference(const void* key) override;
};

// One registry entry: an event type and the source-info class that serves it.
struct TEventHandler
{
    const TEventTypeInfo* TypeInfo;
    const QMetaObject* ActionSourceInfoClass;
};

// The action-binding component; one process-wide instance is ActionBinding(). Main thread.
class TActionBinding : public TObject
{
public:
    TActionBinding();
    ~TActionBinding() override;

    // Registers the class (with a Q_INVOKABLE (QObject*, QString) constructor) serving
    // eventType, after checking its EventHandler against the type. Module initialization.
    void RegisterEventHandler(const TEventTypeInfo& eventType, const QMetaObject* actionSourceInfoClass);
    void UnregisterEventHandler(const TEventTypeInfo& eventType, const QMetaObject* actionSourceInfoClass);

    // Binds the published event of the source to the published method of the target.
    // "OnDestroy" is refused (Exception "OnDestroy cannot be bound"); a missing event
    // raises "Method not found Class.Event", an event type nobody serves "Event handler
    // not found for Type", a method that does not fit the signature check's messages.
    void Add(QObject* source, const QString& sourceEventName, QObject* target,
             const QString& targetMethodName);
    // Removes that binding; the source's event is emptied when its last target goes.
    void Remove(QObject* source, const QString& sourceEventName, const QObject* target,
                const QString& targetMethodName);
    [[nodiscard]] bool Has(const QObject* source, const QString& sourceEventName, const QObject* target,
                           const QString& targetMethodName) const;
    void RemoveBindingsForObject(const QObject* object);
    // Whether any binding has the object as source or target.
    [[nodiscard]] bool Names(const QObject* object) const;

private:
    [[nodiscard]] const TEventHandler* FindEventHandlerClass(QMetaType type) const;
    void ObjectDestroyed(TObject* object);

    TOwned<TActionSourceInfoList> FActionSourceInfos;
    std::vector<TEventHandler> FEventHandlers;
};

// The process-wide action binding; null outside the module's life.
[[nodiscard]] TActionBinding* ActionBinding();

// Module steps: create and free ActionBinding(). Main thread.
void InitializeActionBinding();
void FinalizeActionBinding();
