// Reflection over Qt meta-objects: create objects from a class reference, copy, clone and
// compare objects through their published properties, and find classes by name.
// Published properties are the Q_PROPERTYs declared below QObject (objectName is not
// one), visited base class first, then in declaration order.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QMetaObject>
#include <QMetaProperty>
#include <QMetaType>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <memory>

// The kinds of published property types. The names are part of what the program shows
// and stores (the "tk…" texts of unsupported kinds), so they stay fixed.
enum TTypeKind : std::uint8_t
{
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure,
    tkMRecord
};

// "tkInteger" and so on.
[[nodiscard]] QString TypeKindName(TTypeKind kind);

// The kind of a property: int → tkInteger, qint64 → tkInt64, bool and Q_ENUMs →
// tkEnumeration, Q_FLAGs → tkSet, double → tkFloat, QString → tkUString, QChar → tkWChar,
// QVariant → tkVariant, a QObject pointer → tkClass, a registered event type → tkMethod.
// A QStringList is a string list object here: tkClass, copied and compared by
// content. Other types are unsupported: tkPointer, tkDynArray (QByteArray, lists) or
// tkRecord. Types registered with RegisterPropertyKind() take their registered kind.
[[nodiscard]] TTypeKind PropertyKind(const QMetaProperty& property);

// Kinds that are read and written as values.
[[nodiscard]] bool IsValueKind(TTypeKind kind);

// Gives a distinct property type (an event type, TDateTime as tkFloat, TIdentString as
// tkUString…) its kind; the registering module unregisters it in its finalization.
// Throws EAssertionFailed before the module's initialization. Main thread.
void RegisterPropertyKind(QMetaType type, TTypeKind kind);
void UnregisterPropertyKind(QMetaType type);

// A reflection error; wrapping errors carry the underlying one.
class EReflectionError : public Exception
{
public:
    explicit EReflectionError(const QString& message, std::exception_ptr inner = nullptr);

    [[nodiscard]] const std::exception_ptr& InnerException() const noexcept { return FInner; }

private:
    std::exception_ptr FInner;
};

// Compares two objects' values of one property type. The default compares by kind;
// a comparer registered for a type replaces it for properties of exactly that type.
class TPropertyComparer
{
public:
    virtual ~TPropertyComparer();

    // The type this comparer is for; invalid for the default.
    [[nodiscard]] virtual QMetaType GetTypeInfo() const;
    // Answers whether source's and target's values of the named property are the same:
    // true when the property is not read-write; objects deeply, handlers by (code,
    // object), values as values (NaN is the same as NaN). Throws EReflectionError
    // "Unsupported property type" for other kinds.
    [[nodiscard]] virtual bool SameProperty(const QObject* source, const QObject* target,
                                            const QString& propertyName) const;

    // Throws EReflectionError "Property comparer already registered" when the type has
    // one, EAssertionFailed before the module's initialization. Main thread.
    static void RegisterComparer(std::unique_ptr<TPropertyComparer> comparer);
    static void UnregisterComparer(QMetaType type);
    // The comparer registered for type, or the default.
    [[nodiscard]] static const TPropertyComparer& GetComparer(QMetaType type);
};

// Frees a created object through Free() when it is one of ours, else with delete.
struct TInstanceDeleter
{
    void operator()(QObject* object) const noexcept;
};
using TInstance = std::unique_ptr<QObject, TInstanceDeleter>;

// A new object of exactly aClass, made with its first Q_INVOKABLE constructor that takes
// no parameters or only a QObject pointer (the owner, passed empty). Throws
// EReflectionError "Constructor not found for class X".
[[nodiscard]] TInstance CreateInstanceOfClass(const QMetaObject* aClass);

// Copies source's read-write published properties onto dest, whose class must be
// source's or derived from it ("Cannot copy %s to %s" otherwise). Values and handlers are
// written; an object-valued property is copied by content into dest's own object, never
// by handing over the reference (that would give the object two owners). Then dest's
// ICopyProperties, when it has one, copies the rest. Errors are wrapped as "Can not copy
// property Class.Name".
void CopyPublishedProperties(const QObject* source, QObject* dest);

// A new object of obj's class with obj's published properties (empty for empty). Throws
// "Error creating class: expected %s actual %s" when the class gives an object of another
// class (a subclass without Q_OBJECT).
[[nodiscard]] TInstance CloneObject(const QObject* obj);

// The type of the named published property (letter case ignored), invalid when none.
[[nodiscard]] QMetaType GetPropertyTypeInfo(const QObject* obj, const QString& propertyName);
// The named published property of aClass, letter case ignored; invalid when none.
[[nodiscard]] QMetaProperty FindPublishedProperty(const QMetaObject* aClass, const QString& propertyName);

// Deep equality through published properties, owned lists item by item.
[[nodiscard]] bool ComparePublishedProperties(const QObject* a, const QObject* b);

// Adds the names of the properties in which a and b differ; "ClassType" alone when their
// classes differ; nothing when either is empty or both are the same object.
void GetChangedProperties(const QObject* a, const QObject* b, QStringList& names);

// The class registry by name, for classes recreated from a persisted form. Registering
// a class twice keeps one entry; another class of the same name throws EReflectionError
// "A class named X already exists". Main thread.
void RegisterClass(const QMetaObject* aClass);
void UnregisterClass(const QMetaObject* aClass);
// The registered class of that exact name, or null.
[[nodiscard]] const QMetaObject* FindClass(const QString& className);

// Module steps: the registries live from initialization to finalization; initialization
// gives the foundation's event types their kind. Main thread.
void InitializeRtti();
void FinalizeRtti();
