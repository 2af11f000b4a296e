/*
 * Connects a source object's event to methods of target objects found by name. Add checks the
 * target method's signature, creates a source info of the class registered for the event's type if
 * that event has none yet, and lets AddHandler hook the event and append a target record. When the
 * event fires, the info's EventHandler hands its arguments to Dispatch, which invokes the records
 * in turn. Bindings end through Remove or, when an object goes, through RemoveReference; both
 * empty the source event before freeing its info, because the event points into that info.
 */
#include "Kiv.Binding.Action.h"

#include "Kiv.Binding.Converters.h"
#include "Kiv.Binding.Exceptions.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.SmartReferences.h"

#include <QMetaProperty>

#include <algorithm>
#include <utility>

namespace {

// Serials start at 1 and are not reused. The counter is a plain static without locking, so records
// must be made on one thread.
std::uint64_t NextTargetSerial() noexcept
{
    static std::uint64_t last = 0;
    return ++last;
}

// Owned here: set by InitializeActionBinding, freed and nulled by FinalizeActionBinding.
TActionBinding* GActionBinding = nullptr;

QString ClassNameOf(const QMetaObject* aClass)
{
    return QString::fromLatin1(aClass->className());
}

// Leaves out signals and constructors, so binding to a signal's name fails as not found.
bool IsCallable(const QMetaMethod& method)
{
    return method.methodType() == QMetaMethod::Method || method.methodType() == QMetaMethod::Slot;
}

// The most derived method of that name (letter case ignored); with publicOnly, only a
// public one: the published methods are the public invokables and slots.
QMetaMethod FindMethod(const QMetaObject* aClass, const QString& name, bool publicOnly)
{
    // The index is compared before it is decremented, which leaves out QObject's own methods: with
    // 9 methods of which, say, 5 are QObject's, indexes 8 down to 5 are tried. Counting down
    // reaches derived classes before their bases.
    for (int i = aClass->methodCount(); i-- > QObject::staticMetaObject.methodCount();) {
        const QMetaMethod method = aClass->method(i);
        if (!IsCallable(method) || (publicOnly && method.access() != QMetaMethod::Public))
            continue;
        if (name.compare(QLatin1StringView(method.name()), Qt::CaseInsensitive) == 0)
            return method;
    }
    return {};
}

// Registers the object so that its destruction is announced and reaches ObjectDestroyed. The cast
// gives null for a QObject that is not also a TObject.
void Track(const QObject* object)
{
    RegisterSmartReference(dynamic_cast<const TObject*>(object));
}

[[noreturn]] void ThrowMismatch(const char* what, const QString& methodName, const TEventTypeInfo& eventType)
{
    throw EBindingException(QString::fromLatin1(what) + methodName + QStringLiteral(" and ") +
                            eventType.Name);
}

} // namespace

QByteArray SignatureTypeName(const QByteArray& typeName)
{
    QByteArray name = QMetaObject::normalizedType(typeName.constData());
    // Normalizing already turns "const QString&" into "QString", but a non-const reference keeps
    // its &, so "bool&" becomes "bool" here.
    while (name.endsWith('&'))
        name.chop(1);
    if (name.startsWith("const "))
        name.remove(0, 6);
    return name;
}

void CheckMethodSignature(const TEventTypeInfo& eventType, const QMetaObject* aClass,
                          const QString& methodName)
{
    // The first match decides: if it does not fit, another overload of the same name is not tried.
    const QMetaMethod method = FindMethod(aClass, methodName, false);
    if (!method.isValid())
        throw EBindingException(QStringLiteral("Method ") + methodName + QStringLiteral(" not found in ") +
                                ClassNameOf(aClass));
    const QByteArray returnType = SignatureTypeName(method.typeName());
    const QByteArray eventReturnType = SignatureTypeName(eventType.ReturnTypeName);
    // A void method against a non-void event, or the reverse, gets its own message before the
    // types are compared by name. MakeEventTypeInfo sets "void", so a method returning a value
    // fails here for such events.
    if ((returnType == "void") != (eventReturnType == "void"))
        ThrowMismatch("Method types do not match for ", methodName, eventType);
    if (returnType != eventReturnType)
        ThrowMismatch("Method return types do not match for ", methodName, eventType);
    const QList<QByteArray> parameters = method.parameterTypes();
    if (parameters.size() != eventType.ParameterTypeNames.size())
        ThrowMismatch("Number of parameters do not match for ", methodName, eventType);
    // Compares names, not convertibility: int does not match double. The count check above keeps
    // the index inside both lists.
    for (qsizetype i = 0; i < parameters.size(); ++i)
        if (SignatureTypeName(parameters.at(i)) != SignatureTypeName(eventType.ParameterTypeNames.at(i)))
            ThrowMismatch("Type of parameters do not match for ", methodName, eventType);
}

// The base class stores the target as its source, so SourceKey() of this record is the target's
// key. The target must not be null, since its meta-object is read at once.
TActionTargetInfo::TActionTargetInfo(QObject* target, const QString& targetMethodName)
    : TSourceBindInfo(target, targetMethodName),
      FMethod(FindMethod(target->metaObject(), targetMethodName, true)), FSerial(NextTargetSerial())
{
    if (!FMethod.isValid())
        throw EBindingException(Format(QStringLiteral("Published method not found: %s.%s"),
                                       {ClassNameOf(target->metaObject()), targetMethodName}));
}

void TActionTargetInfo::Invoke(const std::array<QGenericArgument, 10>& args) const
{
    // The direct call runs the method before returning, so what it writes to a reference argument
    // is visible to the caller. Qt does not check argument types here, which is why Add compares
    // signatures beforehand. The method may unbind itself and free this record, so nothing of the
    // record is read after a successful call.
    if (!FMethod.invoke(Target(), Qt::DirectConnection, args[0], args[1], args[2], args[3], args[4], args[5],
                        args[6], args[7], args[8], args[9]))
        throw EBindingException(Format(QStringLiteral("Cannot call %s.%s"),
                                       {ClassNameOf(Target()->metaObject()), TargetMethodName()}));
}

TActionSourceInfo::TActionSourceInfo(QObject* source, const QString& sourceEventName)
    : TSourceBindInfo(source, sourceEventName)
{}

// Tells a Dispatch still on the stack that its object is gone; it holds its own share of the flag.
TActionSourceInfo::~TActionSourceInfo()
{
    *FAlive = false;
}

// The pointers are borrowed and stay valid only until their record is removed.
std::vector<TActionTargetInfo*> TActionSourceInfo::GetTargetInfos() const
{
    std::vector<TActionTargetInfo*> result;
    result.reserve(FTargetInfos.size());
    for (const auto& info : FTargetInfos)
        result.push_back(info.get());
    return result;
}

// Compares addresses without dereferencing item, so Dispatch may ask about a record that has
// already been freed.
bool TActionSourceInfo::HasTargetInfo(const TActionTargetInfo* item) const
{
    return std::any_of(FTargetInfos.begin(), FTargetInfos.end(),
                       [&](const auto& info) { return info.get() == item; });
}

bool TActionSourceInfo::Has(const QObject* target, const QString& targetMethodName) const
{
    const void* key = BindingKey(target);
    return std::any_of(FTargetInfos.begin(), FTargetInfos.end(), [&](const auto& info) {
        // Letter case is ignored as in FindMethod, so "execute" and "Execute" count as the same
        // binding.
        return info->SourceKey() == key &&
               info->TargetMethodName().compare(targetMethodName, Qt::CaseInsensitive) == 0;
    });
}

// Leaves the source event hooked even when no target remains; RemoveReference empties it
// afterwards.
void TActionSourceInfo::Remove(const void* targetKey)
{
    std::erase_if(FTargetInfos, [&](const auto& info) { return info->SourceKey() == targetKey; });
}

QMetaProperty TActionSourceInfo::EventProperty() const
{
    return FindPublishedProperty(Source()->metaObject(), SourceEventName());
}

void TActionSourceInfo::AddHandler(QObject* target, const QString& targetMethodName)
{
    // metaObject() is virtual, so this looks in the concrete class, where EventHandler is
    // declared.
    if (!FindMethod(metaObject(), QStringLiteral("EventHandler"), true).isValid())
        throw EBindingException(QStringLiteral("Event handler not found for ") + ClassNameOf(metaObject()));
    const QMetaProperty event = EventProperty();
    if (!event.isValid() || !event.isReadable() || !event.isWritable())
        throw EBindingException(QStringLiteral("Change event not found"));
    const QVariant own = OwnHandler();
    const QVariant current = event.read(Source());
    // A default-constructed value means the event is free, and our own handler means an earlier
    // target was bound. Anything else was assigned elsewhere and must not be overwritten.
    if (current != QVariant(event.metaType()) && current != own)
        throw EBindingException(QStringLiteral("Source event handler already assigned"));
    // Hooked before the target is checked, so a duplicate or a missing published method throws
    // with the event already pointing at this info.
    WriteQtValue(Source(), event, own);
    if (Has(target, targetMethodName))
        throw Exception(QStringLiteral("Action binding already exists"));
    FTargetInfos.emplace_back(new TActionTargetInfo(target, targetMethodName));
}

void TActionSourceInfo::RemoveHandler(const QObject* target, const QString& targetMethodName)
{
    const void* key = BindingKey(target);
    // Removes at most one record, because AddHandler refuses duplicates.
    std::erase_if(FTargetInfos, [&](const auto& info) {
        return info->SourceKey() == key &&
               info->TargetMethodName().compare(targetMethodName, Qt::CaseInsensitive) == 0;
    });
}

void TActionSourceInfo::ClearSourceEvent()
{
    const QMetaProperty event = EventProperty();
    if (event.isValid() && event.isWritable())
        event.write(Source(), QVariant(event.metaType()));
}

void TActionSourceInfo::Dispatch(TDispatch mode, const std::array<QGenericArgument, 10>& args)
{
    // A local share of the flag outlives this object, which a target may free during its call. An
    // exception from a target leaves the loop, and the remaining targets are not called.
    const std::shared_ptr<bool> alive = FAlive;
    if (mode == TDispatch::Snapshot) {
        // A target removed by an earlier call is skipped, and so is one added in its place,
        // even when its record took the freed record's address.
        std::vector<std::pair<TActionTargetInfo*, std::uint64_t>> snapshot;
        snapshot.reserve(FTargetInfos.size());
        for (const auto& info : FTargetInfos)
            snapshot.emplace_back(info.get(), info->Serial());
        // With A, B and C bound, if A unbinds B and binds D, then C is still called, B is skipped,
        // and D waits for the next event.
        for (const auto& [target, serial] : snapshot) {
            if (!*alive)
                return;
            // Membership is tested first because the pointer may dangle; only then can the serial
            // be read.
            if (HasTargetInfo(target) && target->Serial() == serial)
                target->Invoke(args);
        }
        return;
    }
    const std::size_t count = FTargetInfos.size();
    // The flag is read before the size, which belongs to a possibly freed object. Removal shifts
    // positions: if the first of three targets unbinds itself, the second moves to position 0 and
    // is passed over.
    for (std::size_t i = 0; i < count && *alive && i < FTargetInfos.size(); ++i)
        FTargetInfos[i]->Invoke(args);
}

void TActionSourceInfoList::RemoveReference(const void* key)
{
    // Every bucket is searched, because lists are looked up by source and the object may be a
    // target under any of them. Going backwards, a deletion moves only entries already visited.
    for (int bucket = 0; bucket < BucketCount(); ++bucket)
        for (std::size_t i = FLists[std::size_t(bucket)].size(); i-- > 0;) {
            // Guards against the bucket having shrunk by more than the one entry deleted in the
            // previous round.
            if (i >= FLists[std::size_t(bucket)].size())
                continue;
            auto* info = static_cast<TActionSourceInfo*>(FLists[std::size_t(bucket)][i]);
            info->Remove(key);
            // When the object is the source, the info goes even if it still has targets; when it
            // was a target, only if none is left. The event is emptied first, or it would keep
            // calling a freed info.
            if (info->SourceKey() == key || info->Empty()) {
                info->ClearSourceEvent();
                DeleteAt(bucket, i);
            }
        }
}

TActionBinding::TActionBinding() : FActionSourceInfos(new TActionSourceInfoList(true))
{
    AddDestroyObserver(TNotifyEvent(this, &TActionBinding::ObjectDestroyed));
}

// Without this, the observer list would go on calling into a freed object.
TActionBinding::~TActionBinding()
{
    RemoveDestroyObserver(TNotifyEvent(this, &TActionBinding::ObjectDestroyed));
}

void TActionBinding::RegisterEventHandler(const TEventTypeInfo& eventType,
                                          const QMetaObject* actionSourceInfoClass)
{
    // Checking at registration makes a class with a wrong EventHandler fail at start-up and not at
    // its first event. The address of eventType is stored, so it must outlive the registration.
    CheckMethodSignature(eventType, actionSourceInfoClass, QStringLiteral("EventHandler"));
    FEventHandlers.push_back({&eventType, actionSourceInfoClass});
}

void TActionBinding::UnregisterEventHandler(const TEventTypeInfo& eventType,
                                            const QMetaObject* actionSourceInfoClass)
{
    // Matches by address, so pass the same TEventTypeInfo object that was registered, not an equal
    // copy.
    std::erase_if(FEventHandlers, [&](const TEventHandler& handler) {
        return handler.TypeInfo == &eventType && handler.ActionSourceInfoClass == actionSourceInfoClass;
    });
}

const TEventHandler* TActionBinding::FindEventHandlerClass(QMetaType type) const
{
    // Needs the exact type, so a class derived from a registered event type is not served by its
    // base's entry. The earliest registration wins.
    for (const TEventHandler& handler : FEventHandlers)
        if (handler.TypeInfo->Type == type)
            return &handler;
    return nullptr;
}

void TActionBinding::Add(QObject* source, const QString& sourceEventName, QObject* target,
                         const QString& targetMethodName)
{
    if (sourceEventName.compare(QLatin1StringView("OnDestroy"), Qt::CaseInsensitive) == 0)
        throw Exception(QStringLiteral("OnDestroy cannot be bound"));
    auto* info =
        static_cast<TActionSourceInfo*>(FActionSourceInfos->FindFirst(BindingKey(source), sourceEventName));
    if (!info) {
        const QMetaProperty event = FindPublishedProperty(source->metaObject(), sourceEventName);
        if (!event.isValid())
            throw EBindingException(QStringLiteral("Method not found ") + ClassNameOf(source->metaObject()) +
                                    u'.' + sourceEventName);
        const TEventHandler* handler = FindEventHandlerClass(event.metaType());
        if (!handler)
            throw EBindingException(QStringLiteral("Event handler not found for ") +
                                    QString::fromLatin1(event.typeName()));
        // Done before the info is created, so a method that does not fit leaves the source and the
        // list unchanged.
        CheckMethodSignature(*handler->TypeInfo, target->metaObject(), targetMethodName);
        // Returns null when the class has no invokable constructor taking these two arguments; the
        // assertion below catches that.
        QObject* created = handler->ActionSourceInfoClass->newInstance(Q_ARG(QObject*, source),
                                                                       Q_ARG(QString, sourceEventName));
        info = dynamic_cast<TActionSourceInfo*>(created);
        Assert(info != nullptr, QStringLiteral("Event source class cannot be created"), "Kiv.Binding.Action");
        // Kept so that later targets of this event are checked without another registry search.
        info->SetEventType(handler->TypeInfo);
        FActionSourceInfos->Add(info);
        // The source info's event hooks the source from here on, so the source must be
        // announced even when binding the target fails below.
        Track(source);
    } else {
        CheckMethodSignature(*info->EventType(), target->metaObject(), targetMethodName);
    }
    info->AddHandler(target, targetMethodName);
    Track(target);
}

void TActionBinding::Remove(QObject* source, const QString& sourceEventName, const QObject* target,
                            const QString& targetMethodName)
{
    auto* info =
        static_cast<TActionSourceInfo*>(FActionSourceInfos->FindFirst(BindingKey(source), sourceEventName));
    // Removing a binding that does not exist is silently accepted.
    if (!info)
        return;
    info->RemoveHandler(target, targetMethodName);
    if (!info->Empty())
        return;
    // The event must let go of the info before the list frees it. This may happen inside that
    // info's own Dispatch, which then stops on its flag.
    info->ClearSourceEvent();
    FActionSourceInfos->Remove(info);
}

bool TActionBinding::Has(const QObject* source, const QString& sourceEventName, const QObject* target,
                         const QString& targetMethodName) const
{
    const auto* info = static_cast<const TActionSourceInfo*>(
        FActionSourceInfos->FindFirst(BindingKey(source), sourceEventName));
    return info && info->Has(target, targetMethodName);
}

void TActionBinding::RemoveBindingsForObject(const QObject* object)
{
    if (object)
        FActionSourceInfos->RemoveReference(BindingKey(object));
}

bool TActionBinding::Names(const QObject* object) const
{
    const void* key = BindingKey(object);
    for (int bucket = 0; bucket < FActionSourceInfos->BucketCount(); ++bucket)
        for (const TSourceBindInfo* item : FActionSourceInfos->Bucket(bucket)) {
            const auto* info = static_cast<const TActionSourceInfo*>(item);
            if (info->SourceKey() == key)
                return true;
            // The source key settles only half the question; the object may also be a target of
            // someone else's event.
            const std::vector<TActionTargetInfo*> targets = info->GetTargetInfos();
            if (std::any_of(targets.begin(), targets.end(),
                            [key](const TActionTargetInfo* target) { return target->SourceKey() == key; }))
                return true;
        }
    return false;
}

void TActionBinding::ObjectDestroyed(TObject* object)
{
    // Passes the TObject address itself as the key, so it relies on BindingKey giving that same
    // address for such objects.
    FActionSourceInfos->RemoveReference(object);
}

TActionBinding* ActionBinding()
{
    return GActionBinding;
}

void InitializeActionBinding()
{
    // A repeated call keeps the existing instance and its bindings.
    if (!GActionBinding)
        GActionBinding = new TActionBinding;
}

void FinalizeActionBinding()
{
    // The global is nulled before the object is freed, so ActionBinding() already returns null
    // while the destructor runs.
    TObject::FreeObject(std::exchange(GActionBinding, nullptr));
}
