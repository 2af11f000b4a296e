#include "Kiv.System.Rtti.h"

#include "Kiv.System.Cloneable.h"
#include "Kiv.System.Collections.Common.h"
#include "Kiv.System.NotifyProperty.Intf.h"
#include "Kiv.System.ObjectList.h"
#include "Kiv.System.ScopeExit.h"

#include <QHash>
#include <QMetaMethod>
#include <QSequentialIterable>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cxxabi.h>
#include <mutex>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr std::array<const char*, tkMRecord + 1> KindNames = {
    "tkUnknown", "tkInteger",  "tkChar",    "tkEnumeration", "tkFloat",   "tkString",
    "tkSet",     "tkClass",    "tkMethod",  "tkWChar",       "tkLString", "tkWString",
    "tkVariant", "tkArray",    "tkRecord",  "tkInterface",   "tkInt64",   "tkDynArray",
    "tkUString", "tkClassRef", "tkPointer", "tkProcedure",   "tkMRecord"};

struct TRttiState
{
    std::unordered_map<int, TTypeKind> Kinds; // by QMetaType id
    std::vector<std::unique_ptr<TPropertyComparer>> Comparers;
    QHash<QString, const QMetaObject*> Classes;
};

// Created by the module's initialization, dropped by its finalization; read from any
// thread in between, changed only on the main thread during start-up and shut-down.
std::unique_ptr<TRttiState> GState; // made and freed by the module steps

TRttiState& State()
{
    Assert(GState != nullptr, QStringLiteral("Reflection is not initialized"), "Kiv.System.Rtti");
    return *GState;
}

const TPropertyComparer& DefaultComparer()
{
    static const TPropertyComparer comparer;
    return comparer;
}

// Lower-case property names per class; built on first use, kept for the process (a class's
// meta-object never changes). Where two declared names differ only in case, the one declared
// last (a wrapper's own, over its widget's) is the one found.
class TPropertyIndex
{
public:
    int IndexOf(const QMetaObject* aClass, const QString& propertyName)
    {
        const std::lock_guard lock(FLock);
        auto it = FIndexes.find(aClass);
        if (it == FIndexes.end()) {
            TClassIndex index;
            for (int i = QObject::staticMetaObject.propertyCount(); i < aClass->propertyCount(); ++i)
                index.Folded.insert(QString::fromLatin1(aClass->property(i).name()).toLower(), i);
            // A declared spelling answers what its lower-case form answers, so the
            // shortcut finds the very property the folded lookup finds.
            for (int i = QObject::staticMetaObject.propertyCount(); i < aClass->propertyCount(); ++i) {
                const QString name = QString::fromLatin1(aClass->property(i).name());
                index.Declared.insert(name, index.Folded.value(name.toLower(), -1));
            }
            it = FIndexes.insert(aClass, index);
        }
        // Callers mostly pass the declared spelling: no case folding for them.
        if (const auto found = it->Declared.constFind(propertyName); found != it->Declared.cend())
            return *found;
        return it->Folded.value(propertyName.toLower(), -1);
    }

    // The index a look-up by the declared name of the property at index gives.
    int IndexOfDeclared(const QMetaObject* aClass, int index)
    {
        {
            const std::lock_guard lock(FLock);
            if (const auto it = FByIndex.constFind(aClass); it != FByIndex.cend())
                return it->at(std::size_t(index));
        }
        std::vector<int> resolved(std::size_t(aClass->propertyCount()), -1);
        for (int i = QObject::staticMetaObject.propertyCount(); i < aClass->propertyCount(); ++i)
            resolved[std::size_t(i)] = IndexOf(aClass, QString::fromLatin1(aClass->property(i).name()));
        const std::lock_guard lock(FLock);
        return FByIndex.insert(aClass, std::move(resolved))->at(std::size_t(index));
    }

private:
    struct TClassIndex
    {
        QHash<QString, int> Folded;   // lower-case name -> index
        QHash<QString, int> Declared; // declared spelling -> the index its folded form gives
    };

    std::mutex FLock;
    QHash<const QMetaObject*, TClassIndex> FIndexes;      // guarded by FLock
    QHash<const QMetaObject*, std::vector<int>> FByIndex; // guarded by FLock
};

TPropertyIndex& PropertyIndex()
{
    static TPropertyIndex* index = new TPropertyIndex; // never destroyed: used until exit
    return *index;
}

// A class's published properties, made once per class and thread: copying or comparing a
// list of many items walks the same class for each of them. Classes live until exit, as
// the property index assumes too.
const std::vector<QMetaProperty>& PublishedProperties(const QMetaObject* aClass)
{
    thread_local std::unordered_map<const QMetaObject*, std::vector<QMetaProperty>> known;
    const auto [it, added] = known.try_emplace(aClass);
    if (added)
        for (int i = QObject::staticMetaObject.propertyCount(); i < aClass->propertyCount(); ++i)
            it->second.push_back(aClass->property(i));
    return it->second;
}

template <class F>
void ForEachPublishedProperty(const QMetaObject* aClass, F f)
{
    // The map's nodes stay put while f walks nested classes.
    for (const QMetaProperty& property : PublishedProperties(aClass))
        f(property);
}

bool IsReadWrite(const QMetaProperty& property)
{
    return property.isReadable() && property.isWritable();
}

bool IsStringList(const QMetaProperty& property)
{
    return property.metaType() == QMetaType::fromType<QStringList>();
}

QObject* ObjectValue(const QMetaProperty& property, const QObject* owner)
{
    return property.read(owner).value<QObject*>();
}

QString ClassNameOf(const QObject* obj)
{
    return obj ? QString::fromLatin1(obj->metaObject()->className()) : QStringLiteral("nil");
}

QString PropertyPath(const QObject* obj, const QMetaProperty& property)
{
    return ClassNameOf(obj) + u'.' + QString::fromLatin1(property.name());
}

QString DemangledName(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && name ? name : type.name());
    std::free(name);
    return result;
}

bool SameValue(TTypeKind kind, const QVariant& a, const QVariant& b)
{
    if (a == b)
        return true;
    if (kind != tkFloat)
        return false;
    // One unset float value equals another; a plain comparison would call every NaN a change.
    bool okA = false;
    bool okB = false;
    const double x = a.toDouble(&okA);
    const double y = b.toDouble(&okB);
    return okA && okB && std::isnan(x) && std::isnan(y);
}

bool SameItem(const TObject* a, const TObject* b)
{
    const auto* qa = dynamic_cast<const QObject*>(a);
    const auto* qb = dynamic_cast<const QObject*>(b);
    if (!qa || !qb)
        return a == b;
    return ComparePublishedProperties(qa, qb);
}

void CopyObjectProperty(const QMetaProperty& property, const QObject* source, QObject* dest)
{
    const QObject* from = ObjectValue(property, source);
    QObject* to = ObjectValue(property, dest);
    if (from == to)
        return;
    if (!from || !to)
        throw EReflectionError(
            Format(QStringLiteral("Cannot copy %s to %s"), {ClassNameOf(from), ClassNameOf(to)}));
    CopyPublishedProperties(from, to);
}

} // namespace

QString TypeKindName(TTypeKind kind)
{
    return QString::fromLatin1(KindNames.at(kind));
}

TTypeKind PropertyKind(const QMetaProperty& property)
{
    const QMetaType type = property.metaType();
    if (GState) {
        const auto it = GState->Kinds.find(type.id());
        if (it != GState->Kinds.end())
            return it->second;
    }
    if (property.isEnumType())
        return property.isFlagType() ? tkSet : tkEnumeration;
    switch (type.id()) {
    case QMetaType::Bool:
        return tkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
        return tkInteger;
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return tkChar;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
        return tkInt64;
    case QMetaType::Double:
    case QMetaType::Float:
        return tkFloat;
    case QMetaType::QString:
        return tkUString;
    case QMetaType::QChar:
        return tkWChar;
    case QMetaType::QVariant:
        return tkVariant;
    case QMetaType::QStringList:
        return tkClass;
    case QMetaType::QByteArray:
        return tkDynArray;
    default:
        break;
    }
    if (type.flags() & QMetaType::PointerToQObject)
        return tkClass;
    if (type.flags() & QMetaType::IsPointer)
        return tkPointer;
    if (QMetaType::canView(type, QMetaType::fromType<QSequentialIterable>()))
        return tkDynArray;
    return tkRecord;
}

bool IsValueKind(TTypeKind kind)
{
    switch (kind) {
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkFloat:
    case tkString:
    case tkSet:
    case tkWChar:
    case tkLString:
    case tkWString:
    case tkVariant:
    case tkInt64:
    case tkUString:
        return true;
    default:
        return false;
    }
}

void RegisterPropertyKind(QMetaType type, TTypeKind kind)
{
    State().Kinds[type.id()] = kind;
}

void UnregisterPropertyKind(QMetaType type)
{
    if (GState)
        GState->Kinds.erase(type.id());
}

EReflectionError::EReflectionError(const QString& message, std::exception_ptr inner)
    : Exception(message), FInner(std::move(inner))
{}

TPropertyComparer::~TPropertyComparer() = default;

QMetaType TPropertyComparer::GetTypeInfo() const
{
    return {};
}

namespace {

// The default comparison of one property, once it is found.
bool SameFoundProperty(const QMetaProperty& property, const QObject* source, const QObject* target)
{
    if (!property.isValid() || !IsReadWrite(property))
        return true;
    const TTypeKind kind = PropertyKind(property);
    if (kind == tkClass && !IsStringList(property))
        return ComparePublishedProperties(ObjectValue(property, source), ObjectValue(property, target));
    if (kind == tkClass || kind == tkMethod || IsValueKind(kind))
        return SameValue(kind, property.read(source), property.read(target));
    throw EReflectionError(QStringLiteral("Unsupported property type"));
}

} // namespace

bool TPropertyComparer::SameProperty(const QObject* source, const QObject* target,
                                     const QString& propertyName) const
{
    return SameFoundProperty(FindPublishedProperty(source->metaObject(), propertyName), source, target);
}

void TPropertyComparer::RegisterComparer(std::unique_ptr<TPropertyComparer> comparer)
{
    TRttiState& state = State();
    if (&GetComparer(comparer->GetTypeInfo()) != &DefaultComparer())
        throw EReflectionError(QStringLiteral("Property comparer already registered"));
    state.Comparers.push_back(std::move(comparer));
}

void TPropertyComparer::UnregisterComparer(QMetaType type)
{
    if (GState)
        std::erase_if(GState->Comparers,
                      [&](const auto& comparer) { return comparer->GetTypeInfo() == type; });
}

const TPropertyComparer& TPropertyComparer::GetComparer(QMetaType type)
{
    if (GState)
        for (const auto& comparer : GState->Comparers)
            if (comparer->GetTypeInfo() == type)
                return *comparer;
    return DefaultComparer();
}

void TInstanceDeleter::operator()(QObject* object) const noexcept
{
    if (auto* owned = dynamic_cast<TObject*>(object))
        owned->Free();
    else
        delete object;
}

TInstance CreateInstanceOfClass(const QMetaObject* aClass)
{
    Assert(aClass != nullptr, QStringLiteral("No class to create"), "Kiv.System.Rtti");
    for (int i = 0; i < aClass->constructorCount(); ++i) {
        const QMetaMethod constructor = aClass->constructor(i);
        QObject* created = nullptr;
        if (constructor.parameterCount() == 0) {
            // The constructor found is called by its index: newInstance would build its
            // signature as text and look it up again, a cost as large as a small clone's copy.
            void* arguments[] = {&created};
            if (aClass->static_metacall(QMetaObject::CreateInstance, i, arguments) >= 0)
                created = nullptr;
        } else if (constructor.parameterCount() == 1 &&
                   (constructor.parameterMetaType(0).flags() & QMetaType::PointerToQObject)) {
            const QByteArray ownerType = constructor.parameterTypeName(0);
            QObject* noOwner = nullptr;
            created = aClass->newInstance(QGenericArgument(ownerType.constData(), &noOwner));
        } else {
            continue;
        }
        if (created)
            return TInstance(created);
        break;
    }
    throw EReflectionError(QStringLiteral("Constructor not found for class ") +
                           QString::fromLatin1(aClass->className()));
}

namespace {

// Where dynamic_cast finds the faces a copy asks an object for, as distances from its
// QObject part, kept per most-derived class and thread: the library's cast walks the class
// tree comparing class names, which costs more than copying a small item's values. In a
// class without virtual bases a face lies at one distance in every object of the class,
// also in one still being built or destroyed; classes with virtual bases are cast each time.
constexpr std::ptrdiff_t NoFace = PTRDIFF_MIN;

struct TCopyFaces
{
    std::ptrdiff_t Bracket = NoFace; // IUpdateBracket
    std::ptrdiff_t Copier = NoFace;  // ICopyProperties
    std::ptrdiff_t Object = NoFace;  // TObject
};

bool HasVirtualBase(const std::type_info& type)
{
    if (const auto* single = dynamic_cast<const abi::__si_class_type_info*>(&type))
        return HasVirtualBase(*single->__base_type);
    if (const auto* multiple = dynamic_cast<const abi::__vmi_class_type_info*>(&type))
        for (unsigned i = 0; i < multiple->__base_count; ++i)
            if (multiple->__base_info[i].__is_virtual_p() ||
                HasVirtualBase(*multiple->__base_info[i].__base_type))
                return true;
    return false;
}

template <class Face>
std::ptrdiff_t FaceDistance(QObject* object)
{
    auto* face = dynamic_cast<Face*>(object);
    return face ? reinterpret_cast<char*>(face) - reinterpret_cast<char*>(object) : NoFace;
}

// Null for a class with virtual bases.
const TCopyFaces* FacesOf(QObject* object)
{
    thread_local std::unordered_map<const std::type_info*, std::optional<TCopyFaces>> known;
    const QObject& whole = *object;
    const std::type_info& type = typeid(whole);
    const auto [it, added] = known.try_emplace(&type);
    if (added && !HasVirtualBase(type))
        it->second = TCopyFaces{FaceDistance<IUpdateBracket>(object), FaceDistance<ICopyProperties>(object),
                                FaceDistance<TObject>(object)};
    return it->second ? &*it->second : nullptr;
}

template <class Face>
Face* FaceOf(QObject* object, std::ptrdiff_t TCopyFaces::*distance)
{
    if (!object)
        return nullptr;
    const TCopyFaces* faces = FacesOf(object);
    if (!faces)
        return dynamic_cast<Face*>(object);
    const std::ptrdiff_t at = faces->*distance;
    return at == NoFace ? nullptr : reinterpret_cast<Face*>(reinterpret_cast<char*>(object) + at);
}

// Copies a value through the property switch moc wrote for the declaring class, in a
// buffer of the property's own type: a QMetaProperty read and write would pass a variant
// through the whole chain of the class's virtual meta-calls, which costs most of a clone of
// many small items. Source and target share the type, so no conversion is lost. False,
// copying nothing, when the class has no such switch or the type does not fit the buffer.
bool CopyValueDirectly(const QMetaProperty& property, const QObject* source, QObject* dest)
{
    const QMetaObject* declaring = property.enclosingMetaObject();
    const QMetaObject::Data::StaticMetacallFunction access =
        declaring ? declaring->d.static_metacall : nullptr;
    const QMetaType type = property.metaType();
    alignas(std::max_align_t) std::byte buffer[64];
    if (!access || !type.isValid() || type.sizeOf() <= 0 || std::size_t(type.sizeOf()) > sizeof buffer ||
        std::size_t(type.alignOf()) > alignof(std::max_align_t))
        return false;
    const int index = property.relativePropertyIndex();
    void* value = type.construct(buffer);
    const TScopeExit destroy([&]() noexcept { type.destruct(value); });
    int status = -1;
    void* readArguments[] = {value, nullptr, &status};
    access(const_cast<QObject*>(source), QMetaObject::ReadProperty, index, readArguments);
    int flags = 0;
    void* writeArguments[] = {value, nullptr, &status, &flags};
    access(dest, QMetaObject::WriteProperty, index, writeArguments);
    return true;
}

void CopyPublishedPropertiesOnce(const QObject* source, QObject* dest)
{
    ForEachPublishedProperty(source->metaObject(), [&](const QMetaProperty& property) {
        if (!IsReadWrite(property))
            return;
        try {
            const TTypeKind kind = PropertyKind(property);
            if (kind == tkClass && !IsStringList(property)) {
                CopyObjectProperty(property, source, dest);
            } else if (kind == tkClass || kind == tkMethod || IsValueKind(kind)) {
                if (!CopyValueDirectly(property, source, dest) &&
                    !property.write(dest, property.read(source)))
                    throw EReflectionError(QStringLiteral("Invalid property value"));
            } else {
                throw EReflectionError(QStringLiteral("Unsupported property type: ") +
                                       QString::fromLatin1(property.name()));
            }
        } catch (...) {
            throw EReflectionError(QStringLiteral("Can not copy property ") + PropertyPath(source, property),
                                   std::current_exception());
        }
    });
    if (auto* copier = FaceOf<ICopyProperties>(dest, &TCopyFaces::Copier))
        copier->CopyProperties(FaceOf<TObject>(const_cast<QObject*>(source), &TCopyFaces::Object));
}

} // namespace

void CopyPublishedProperties(const QObject* source, QObject* dest)
{
    if (!source || !dest || !dest->metaObject()->inherits(source->metaObject()))
        throw EReflectionError(
            Format(QStringLiteral("Cannot copy %s to %s"), {ClassNameOf(source), ClassNameOf(dest)}));
    auto* bracket = FaceOf<IUpdateBracket>(dest, &TCopyFaces::Bracket);
    if (bracket)
        bracket->BeginUpdate();
    try {
        CopyPublishedPropertiesOnce(source, dest);
    } catch (...) {
        if (bracket)
            bracket->EndUpdate();
        throw;
    }
    if (bracket)
        bracket->EndUpdate();
}

TInstance CloneObject(const QObject* obj)
{
    if (!obj)
        return {};
    TInstance clone = CreateInstanceOfClass(obj->metaObject());
    // Named references keep typeid's operand free of side effects.
    const QObject& made = *clone;
    const QObject& original = *obj;
    if (typeid(made) != typeid(original))
        throw EReflectionError(Format(QStringLiteral("Error creating class: expected %s actual %s"),
                                      {DemangledName(typeid(original)), DemangledName(typeid(made))}));
    CopyPublishedProperties(obj, clone.get());
    return clone;
}

QMetaProperty FindPublishedProperty(const QMetaObject* aClass, const QString& propertyName)
{
    if (!aClass)
        return {};
    const int index = PropertyIndex().IndexOf(aClass, propertyName);
    return index < 0 ? QMetaProperty() : aClass->property(index);
}

QMetaType GetPropertyTypeInfo(const QObject* obj, const QString& propertyName)
{
    return obj ? FindPublishedProperty(obj->metaObject(), propertyName).metaType() : QMetaType();
}

bool ComparePublishedProperties(const QObject* a, const QObject* b)
{
    if (a == b)
        return true;
    if (!a || !b || a->metaObject() != b->metaObject())
        return false;
    bool same = true;
    ForEachPublishedProperty(a->metaObject(), [&](const QMetaProperty& property) {
        if (!same)
            return;
        try {
            const TPropertyComparer& comparer = TPropertyComparer::GetComparer(property.metaType());
            if (&comparer == &DefaultComparer()) {
                // What a look-up by the property's name would find, without looking it up.
                const QMetaObject* meta = a->metaObject();
                const int index = PropertyIndex().IndexOfDeclared(meta, property.propertyIndex());
                same = SameFoundProperty(index < 0 ? QMetaProperty() : meta->property(index), a, b);
            } else {
                same = comparer.SameProperty(a, b, QString::fromLatin1(property.name()));
            }
        } catch (...) {
            throw EReflectionError(QStringLiteral("Can not compare property ") + PropertyPath(a, property),
                                   std::current_exception());
        }
    });
    if (!same)
        return false;
    const auto* listA = dynamic_cast<const IObjectList*>(a);
    const auto* listB = dynamic_cast<const IObjectList*>(b);
    if (listA && listB) {
        if (listA->GetCount() != listB->GetCount())
            return false;
        for (int i = 0; i < listA->GetCount(); ++i)
            if (!SameItem(listA->GetItem(i), listB->GetItem(i)))
                return false;
    }
    return true;
}

void GetChangedProperties(const QObject* a, const QObject* b, QStringList& names)
{
    if (a == b || !a || !b)
        return;
    if (a->metaObject() != b->metaObject()) {
        names.append(QStringLiteral("ClassType"));
        return;
    }
    ForEachPublishedProperty(a->metaObject(), [&](const QMetaProperty& property) {
        const QString name = QString::fromLatin1(property.name());
        bool same = true;
        try {
            same = TPropertyComparer::GetComparer(property.metaType()).SameProperty(a, b, name);
        } catch (...) {
            throw EReflectionError(QStringLiteral("Can not compare property ") + PropertyPath(a, property),
                                   std::current_exception());
        }
        if (!same)
            names.append(name);
    });
}

void RegisterClass(const QMetaObject* aClass)
{
    TRttiState& state = State();
    const QString name = QString::fromLatin1(aClass->className());
    const QMetaObject* known = state.Classes.value(name);
    if (known == aClass)
        return;
    if (known)
        throw EReflectionError(Format(QStringLiteral("A class named %s already exists"), {name}));
    state.Classes.insert(name, aClass);
}

void UnregisterClass(const QMetaObject* aClass)
{
    if (GState && GState->Classes.value(QString::fromLatin1(aClass->className())) == aClass)
        GState->Classes.remove(QString::fromLatin1(aClass->className()));
}

const QMetaObject* FindClass(const QString& className)
{
    return GState ? GState->Classes.value(className) : nullptr;
}

void InitializeRtti()
{
    if (GState)
        return;
    GState = std::make_unique<TRttiState>();
    for (const QMetaType type :
         {QMetaType::fromType<TNotifyEvent>(), QMetaType::fromType<TPropertyChangedEvent>(),
          QMetaType::fromType<TKivCollectionNotifyEvent>()})
        GState->Kinds[type.id()] = tkMethod;
}

void FinalizeRtti()
{
    GState.reset();
}
