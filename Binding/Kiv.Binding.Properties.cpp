/*
 * Keeps bound properties in step and mirrors persisted ones into a list of key=value lines. Add
 * and Persist subscribe to the source and file a record; a change report then reaches
 * UpdateTargets, which runs UpdateTarget on the matching records. A property record copies through
 * the converter of the pair, while a persist record hands its text back to SetPersistedValue. The
 * records hold plain pointers to objects they do not own, so the destroy observer has to drop them
 * when an object dies.
 */
#include "Kiv.Binding.Properties.h"

#include "Kiv.Binding.Converters.h"
#include "Kiv.Binding.Exceptions.h"
#include "Kiv.Binding.PersistedProperties.Intf.h"
#include "Kiv.System.Method.h"
#include "Kiv.System.NotifyProperty.Intf.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.SmartReferences.h"

#include <exception>

namespace {

TPropertyBinding* GPropertyBinding = nullptr;

QString ClassNameOf(const QObject* object)
{
    return QString::fromLatin1(object->metaObject()->className());
}

// Registers the object so that its destruction is reported to ObjectDestroyed. The cast gives null
// for a null object and for a QObject that is not a TObject, and that null is passed on.
void Track(const QObject* object)
{
    RegisterSmartReference(dynamic_cast<const TObject*>(object));
}

bool IsObjectProperty(const QMetaProperty& property)
{
    return (property.metaType().flags() & QMetaType::PointerToQObject) != 0;
}

// Compares the key with the text before the first equals sign, so a key must not contain one.
// Lines without the sign are ignored, the first match wins, and "Grid=120" is found under "grid".
qsizetype IndexOfName(const QStringList& lines, const QString& key)
{
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0 && QStringView(line).left(equals).compare(key, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

QMetaProperty ResolveBoundProperty(const QObject* object, const QString& propertyName)
{
    const QMetaProperty property = FindPublishedProperty(object->metaObject(), propertyName);
    if (!property.isValid())
        throw EBindingException(Format(QStringLiteral("Property %s does not exist in class %s"),
                                       {propertyName, ClassNameOf(object)}));
    return property;
}

TPropertyBindInfo::TPropertyBindInfo(QObject* source, const QString& sourcePropertyName, QObject* target,
                                     const QString& targetPropertyName)
    : TBindInfo(source, sourcePropertyName), FTarget(target), FTargetKey(BindingKey(target)),
      FTargetPropertyName(targetPropertyName), FOriginalTargetClassName(ClassNameOf(target))
{}

bool TPropertyBindInfo::References(const void* key) const
{
    return key == SourceKey() || key == FTargetKey;
}

void TPropertyBindInfo::ClearObjectReferences(const void* key)
{
    // Without the null test, a null key would match a record that has pushed no object, as its
    // FLastValue is null too.
    if (!key || key != FLastValue)
        return;
    FLastValue = nullptr;
    const QMetaProperty property = FindPublishedProperty(FTarget->metaObject(), FTargetPropertyName);
    // Only the object this binding pushed is taken back; something set since stays.
    if (IsObjectProperty(property) && BindingKey(GetObjectProp(FTarget, property)) == key)
        SetObjectProp(FTarget, property, nullptr);
}

void TPropertyBindInfo::UpdateTarget()
{
    const QMetaProperty sourceProperty = ResolveBoundProperty(Source(), SourcePropertyName());
    const QMetaProperty targetProperty = ResolveBoundProperty(FTarget, FTargetPropertyName);
    if (IsObjectProperty(sourceProperty)) {
        // Remembered before the copy: the target's setter may end this binding, after
        // which this record must not be touched.
        const QObject* value = GetObjectProp(Source(), sourceProperty);
        FLastValue = value ? BindingKey(value) : nullptr;
        Track(value);
    }
    // The arguments are read before the converter runs, and nothing of this record is used after
    // it, because the setter may have deleted the record.
    FindPropertyConverter(sourceProperty, targetProperty)
        ->UpdateProperty(Source(), sourceProperty, FTarget, targetProperty);
}

TPersistBindInfo::TPersistBindInfo(QObject* source, const QString& sourcePropertyName, const QString& key,
                                   TPropertyBinding& owner)
    : TBindInfo(source, sourcePropertyName), FKey(key), FOwner(owner)
{}

void TPersistBindInfo::UpdateTarget()
{
    const QMetaProperty property = ResolveBoundProperty(Source(), SourcePropertyName());
    // An empty text property is treated like a kind without a text form: its line is removed from
    // the list.
    const QString text =
        IsValueKind(PropertyKind(property)) ? VarToStr(GetPropValue(Source(), property)) : QString();
    FOwner.SetPersistedValue(FKey, text);
}

TPropertyBinding::TPropertyBinding() : FBindInfos(new TBindInfoList(true))
{
    // The destructor removes this observer with an event built from the same object and method, so
    // the two must be changed together.
    AddDestroyObserver(TNotifyEvent(this, &TPropertyBinding::ObjectDestroyed));
}

TPropertyBinding::~TPropertyBinding()
{
    RemoveDestroyObserver(TNotifyEvent(this, &TPropertyBinding::ObjectDestroyed));
}

void TPropertyBinding::Add(QObject* source, const QString& sourcePropertyName, QObject* target,
                           const QString& targetPropertyName, const QString& changeEvent)
{
    // Both names are resolved for their exceptions alone, so that a missing property raises before
    // the source is subscribed to.
    static_cast<void>(ResolveBoundProperty(source, sourcePropertyName));
    static_cast<void>(ResolveBoundProperty(target, targetPropertyName));
    Subscribe(source, changeEvent);
    // Announced before the first copy, so a binding whose first copy fails still goes
    // with its objects.
    Track(source);
    Track(target);
    auto* info = new TPropertyBindInfo(source, sourcePropertyName, target, targetPropertyName);
    FBindInfos->Add(info);
    // Comes last, since a setter may remove the binding and leave info dangling. If the copy
    // raises, the record stays in the list and later changes are still followed.
    info->UpdateTarget();
}

void TPropertyBinding::Remove(QObject* source, const QString& sourcePropertyName, QObject* target,
                              const QString& targetPropertyName, const QString& changeEvent)
{
    const void* sourceKey = BindingKey(source);
    const void* targetKey = BindingKey(target);
    for (TSourceBindInfo* item : FBindInfos->Filter(sourceKey, QString())) {
        auto* info = dynamic_cast<TPropertyBindInfo*>(item);
        // The cast passes over persist records of the same source. The loop does not stop at a
        // match, so a binding added twice is removed entirely.
        if (info && info->TargetKey() == targetKey &&
            info->SourcePropertyName().compare(sourcePropertyName, Qt::CaseInsensitive) == 0 &&
            info->TargetPropertyName().compare(targetPropertyName, Qt::CaseInsensitive) == 0)
            FBindInfos->Remove(info);
    }
    // Another binding of this source, a persisted one included, still needs the notifications, so
    // observer and event stay until the last one goes.
    if (FBindInfos->FindFirst(sourceKey, QString()))
        return;
    if (auto* notifier = dynamic_cast<INotifyPropertyChanged*>(source))
        notifier->RemoveObserver(TPropertyChangedEvent(this, &TPropertyBinding::PropertyChanged));
    UnhookChangeEvent(source, changeEvent);
}

void TPropertyBinding::Persist(QObject* source, const QString& sourcePropertyName, const QString& key,
                               const QString& changeEvent)
{
    if (!FPersistedPropertiesLoaded) {
        // The loaded flag is set only when a store answers, so a call made before the settings
        // exist leaves the loading to a later one.
        if (const auto settings = PersistedProperties()) {
            FPersistedProperties = settings->GetStoredProperties();
            FPersistedPropertiesLoaded = true;
        }
    }
    Subscribe(source, changeEvent);
    // A persisted control that is freed without being unbound must not leave a record
    // behind that a later object at the same address would hit.
    Track(source);
    FBindInfos->Add(new TPersistBindInfo(source, sourcePropertyName, key, *this));
    const qsizetype index = IndexOfName(FPersistedProperties, key);
    if (index < 0)
        return;
    const QString& line = FPersistedProperties.at(index);
    // Takes what follows the first equals sign: "Width=120" gives "120", and "Path=a=b" gives
    // "a=b". The text is copied out before the write, because the setter may report a change and
    // the record just added may then alter the list that line refers to.
    SetPropValue(source, ResolveBoundProperty(source, sourcePropertyName), line.mid(line.indexOf(u'=') + 1));
}

void TPropertyBinding::RemoveBindingsForObject(const QObject* object)
{
    if (object)
        FBindInfos->RemoveReference(BindingKey(object));
}

void TPropertyBinding::ComponentChange(TObject* sender)
{
    // The event does not say which property changed, so the empty name refreshes all the sender's
    // bindings; the base converter leaves values that already agree alone.
    UpdateTargets(sender, QString());
}

void TPropertyBinding::UpdateTargets(const TObject* sender, const QString& propertyName)
{
    const std::vector<TSourceBindInfo*> infos = FBindInfos->Filter(sender, propertyName);
    if (infos.empty())
        return;
    // While the generation is unchanged, the collected pointers are known to be valid and the
    // lookup is spared. It is not read again, so after a first change each remaining record is
    // checked by Contains before use.
    const std::uint64_t generation = FBindInfos->Generation();
    for (TSourceBindInfo* info : infos) {
        // An update may remove bindings; a record that went is skipped, never touched.
        if (FBindInfos->Generation() != generation && !FBindInfos->Contains(sender, info))
            continue;
        // Add and Persist put only TBindInfo descendants into the list, which is what makes this
        // unchecked cast valid.
        static_cast<TBindInfo*>(info)->UpdateTarget();
    }
}

void TPropertyBinding::SetPersistedValue(const QString& key, const QString& value)
{
    const qsizetype index = IndexOfName(FPersistedProperties, key);
    const QString line = key + u'=' + value;
    // With "grid=100" stored, the key "Grid" and value "120" replace that line by "Grid=120"; an
    // empty value removes it. An identical line or the removal of an absent key returns early, so
    // the settings are not called without a change.
    if (value.isEmpty()) {
        if (index < 0)
            return;
        FPersistedProperties.removeAt(index);
    } else if (index < 0) {
        FPersistedProperties.append(line);
    } else if (FPersistedProperties.at(index) != line) {
        FPersistedProperties[index] = line;
    } else {
        return;
    }
    PersistedPropertiesChange();
}

bool TPropertyBinding::Names(const QObject* object) const
{
    const void* key = BindingKey(object);
    // The list is searched by source, but the object may be only a target, so all records are
    // visited.
    for (int bucket = 0; bucket < FBindInfos->BucketCount(); ++bucket)
        for (const TSourceBindInfo* info : FBindInfos->Bucket(bucket))
            if (info->References(key))
                return true;
    return false;
}

int TPropertyBinding::BindingCount() const
{
    return FBindInfos->Count();
}

void TPropertyBinding::PropertyChanged(TObject* sender, const QString& propertyName)
{
    UpdateTargets(sender, propertyName);
}

void TPropertyBinding::ObjectDestroyed(TObject* object)
{
    // Pointers are compared only: the object is on its way out.
    std::exception_ptr error;
    // Taking the dying object back out of a target runs that target's setter, which may raise. The
    // error is held until the records naming the object are gone, as they would otherwise keep a
    // dangling pointer.
    try {
        FBindInfos->ClearObjectReferences(object);
    } catch (...) {
        error = std::current_exception();
    }
    FBindInfos->RemoveReference(object);
    if (error)
        std::rethrow_exception(error);
}

void TPropertyBinding::Subscribe(QObject* source, const QString& changeEvent)
{
    // A source may report in both ways or in neither; in the last case its bindings are refreshed
    // only by direct calls to UpdateTargets.
    if (auto* notifier = dynamic_cast<INotifyPropertyChanged*>(source))
        notifier->AddObserver(TPropertyChangedEvent(this, &TPropertyBinding::PropertyChanged));
    if (!changeEvent.isEmpty())
        HookChangeEvent(source, changeEvent);
}

namespace {

QMetaProperty ChangeEventProperty(const QObject* source, const QString& eventName)
{
    const QString className = ClassNameOf(source);
    const QMetaProperty property = FindPublishedProperty(source->metaObject(), eventName);
    if (!property.isValid())
        throw EBindingException(className + u'.' + eventName + QStringLiteral(" is not published"));
    // The type must match exactly, because reading another type as TNotifyEvent could give an
    // empty event and make an occupied slot look free.
    if (property.metaType() != QMetaType::fromType<TNotifyEvent>())
        throw EBindingException(className + u'.' + eventName + QStringLiteral(" is not TNotifyEvent"));
    if (!property.isReadable() || !property.isWritable())
        throw EBindingException(
            Format(QStringLiteral("Change event %s not found in class %s"), {eventName, className}));
    return property;
}

} // namespace

void TPropertyBinding::HookChangeEvent(QObject* source, const QString& eventName)
{
    const QMetaProperty property = ChangeEventProperty(source, eventName);
    const TNotifyEvent handler(this, &TPropertyBinding::ComponentChange);
    const TNotifyEvent current = property.read(source).value<TNotifyEvent>();
    // The event holds one handler, so a foreign one is refused instead of overwritten. Finding
    // this binding's own handler is normal when the source is bound more than once.
    if (current.Assigned() && !(current == handler))
        throw EBindingException(QStringLiteral("Change event handler already assigned"));
    WriteQtValue(source, property, QVariant::fromValue(handler));
}

void TPropertyBinding::UnhookChangeEvent(QObject* source, const QString& eventName)
{
    if (!source || eventName.isEmpty())
        return;
    const QMetaProperty property = ChangeEventProperty(source, eventName);
    const TNotifyEvent current = property.read(source).value<TNotifyEvent>();
    if (!current.Assigned())
        throw EBindingException(QStringLiteral("Change event handler unassigned"));
    // A handler set by someone else since the hooking is left in place and reported.
    if (!(current == TNotifyEvent(this, &TPropertyBinding::ComponentChange)))
        throw EBindingException(QStringLiteral("Change event handler assigned to a different object"));
    WriteQtValue(source, property, QVariant::fromValue(TNotifyEvent()));
}

void TPropertyBinding::PersistedPropertiesChange()
{
    // The whole list is handed over at each change; without a store it is kept in memory only.
    if (const auto settings = PersistedProperties())
        settings->SetStoredProperties(FPersistedProperties);
}

TPropertyBinding* PropertyBinding()
{
    return GPropertyBinding;
}

void InitializePropertyBinding()
{
    if (!GPropertyBinding)
        GPropertyBinding = new TPropertyBinding;
}

void FinalizePropertyBinding()
{
    // The global is cleared before the object is freed, so PropertyBinding() already returns null
    // while the destructor runs.
    TObject::FreeObject(std::exchange(GPropertyBinding, nullptr));
}
