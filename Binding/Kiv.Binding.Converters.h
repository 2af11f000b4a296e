// Property converters: how a binding copies one published property into another when the
// two have different kinds (a Boolean into an integer, a string list into a text…), and
// the value access by kind that the converters and the persisted properties share.
#pragma once

#include "Kiv.Binding.Exceptions.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.Variants.h"

#include <QMetaProperty>
#include <QObject>

// A value that does not fit its property: "Invalid property type: %s" for a kind without
// a variant form, "Invalid property element: %s" for a name that no member has.
class EPropertyConvertError : public Exception
{
public:
    using Exception::Exception;
};

// A converter serves the property pairs its Handles() accepts. Converters are stateless:
// each class has one constant instance, and the instance is the class reference.
class TPropertyConverter
{
public:
    TPropertyConverter() = default;
    TPropertyConverter(const TPropertyConverter&) = delete;
    TPropertyConverter& operator=(const TPropertyConverter&) = delete;
    virtual ~TPropertyConverter();

    [[nodiscard]] virtual QString ClassName() const;
    // True for every pair here.
    [[nodiscard]] virtual bool Handles(const QMetaProperty& sourceProperty,
                                       const QMetaProperty& targetProperty) const;
    // Copies the source value into the target when they differ. Here both are read as
    // variants (enumerations and sets by name) and the source's is written through the
    // target's conversion; a text that is no number or no member name raises.
    virtual void UpdateProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                                const QMetaProperty& targetProperty) const;
    // EBindingException "Unhandled conversion from %s to %s" (the property type names)
    // when Handles() rejects the pair.
    void CheckTypes(const QMetaProperty& sourceProperty, const QMetaProperty& targetProperty) const;

    // The base class, registered first and accepting every pair.
    [[nodiscard]] static const TPropertyConverter* Class();
};

using TPropertyConverterClass = const TPropertyConverter*;

// The registry, in registration order. Module initialization, main thread.
void RegisterPropertyConverter(TPropertyConverterClass converterClass);
void UnregisterPropertyConverter(TPropertyConverterClass converterClass);
// The most recently registered converter that handles the pair; the base when the
// registry does not exist.
[[nodiscard]] TPropertyConverterClass FindPropertyConverter(const QMetaProperty& sourceProperty,
                                                            const QMetaProperty& targetProperty);

// The property's type name as declared ("int", "TKivAction*", "QStringList").
[[nodiscard]] QString PropertyTypeName(const QMetaProperty& property);

// The value of a value-kind property: numbers, texts, Booleans as they are; enumeration
// members and sets by name (a set as "a,b"). Other kinds raise EPropertyConvertError.
[[nodiscard]] TVariant GetPropValue(const QObject* object, const QMetaProperty& property);
// Writes value converted to the property's kind: numbers from text, members and sets from
// their names (letter case ignored, a set with or without brackets) or from their ordinal
// or mask. Raises the variant conversion errors and EPropertyConvertError.
void SetPropValue(QObject* object, const QMetaProperty& property, const TVariant& value);

// The ordinal of an integer, enumeration (False 0, True 1) or set (its bit mask) property,
// and its writing without a range check.
[[nodiscard]] qint64 GetOrdProp(const QObject* object, const QMetaProperty& property);
void SetOrdProp(QObject* object, const QMetaProperty& property, qint64 value);

// Writes a Qt value as it is; EPropertyConvertError for a read-only property or a value the
// property does not take.
void WriteQtValue(QObject* object, const QMetaProperty& property, const QVariant& value);

// The object of a class-kind property, and its writing (null included).
[[nodiscard]] QObject* GetObjectProp(const QObject* object, const QMetaProperty& property);
void SetObjectProp(QObject* object, const QMetaProperty& property, QObject* value);

// Module steps: the registry lives from initialization (which registers the base) to
// finalization. Main thread.
void InitializeConverters();
void FinalizeConverters();
