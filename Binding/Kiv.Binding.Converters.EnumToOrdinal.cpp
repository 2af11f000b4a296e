/*
 * Copies ordinal values between enumeration and integer properties. Each converter accepts one
 * direction through its kind test, while both run the same update, which checks the types and then
 * hands over to a shared copy routine. That routine writes only when the ordinals differ. The
 * converters are single static objects, registered and unregistered through the same pointers.
 */
#include "Kiv.Binding.Converters.EnumToOrdinal.h"

namespace {

bool HasKinds(const QMetaProperty& source, TTypeKind sourceKind, const QMetaProperty& target,
              TTypeKind targetKind)
{
    return PropertyKind(source) == sourceKind && PropertyKind(target) == targetKind;
}

} // namespace

void UpdateOrdinalProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                           const QMetaProperty& targetProperty)
{
    // Both sides are compared as 64-bit ordinals. When source and target both hold 2, nothing is
    // written and the target's setter does not run.
    const qint64 value = GetOrdProp(source, sourceProperty);
    if (value != GetOrdProp(target, targetProperty))
        SetOrdProp(target, targetProperty, value);
}

QString TPropertyConverterEnumToOrdinal::ClassName() const
{
    return QStringLiteral("TPropertyConverterEnumToOrdinal");
}

bool TPropertyConverterEnumToOrdinal::Handles(const QMetaProperty& sourceProperty,
                                              const QMetaProperty& targetProperty) const
{
    return HasKinds(sourceProperty, tkEnumeration, targetProperty, tkInteger);
}

void TPropertyConverterEnumToOrdinal::UpdateProperty(QObject* source, const QMetaProperty& sourceProperty,
                                                     QObject* target,
                                                     const QMetaProperty& targetProperty) const
{
    // The type check comes before any value is read, so a mismatched pair is not left to the
    // ordinal copy.
    CheckTypes(sourceProperty, targetProperty);
    UpdateOrdinalProperty(source, sourceProperty, target, targetProperty);
}

const TPropertyConverter* TPropertyConverterEnumToOrdinal::Class()
{
    static const TPropertyConverterEnumToOrdinal converter;
    return &converter;
}

QString TPropertyConverterOrdinalToEnum::ClassName() const
{
    return QStringLiteral("TPropertyConverterOrdinalToEnum");
}

bool TPropertyConverterOrdinalToEnum::Handles(const QMetaProperty& sourceProperty,
                                              const QMetaProperty& targetProperty) const
{
    // Only the accepted direction is reversed here. The inherited update serves unchanged, because
    // it reads and writes ordinals whatever the two kinds are.
    return HasKinds(sourceProperty, tkInteger, targetProperty, tkEnumeration);
}

const TPropertyConverter* TPropertyConverterOrdinalToEnum::Class()
{
    // Built on the first call and shared afterwards, so every call returns the same address.
    static const TPropertyConverterOrdinalToEnum converter;
    return &converter;
}

void InitializeEnumToOrdinalConverters()
{
    RegisterPropertyConverter(TPropertyConverterEnumToOrdinal::Class());
    RegisterPropertyConverter(TPropertyConverterOrdinalToEnum::Class());
}

void FinalizeEnumToOrdinalConverters()
{
    // Unregistered in the reverse order of registration.
    UnregisterPropertyConverter(TPropertyConverterOrdinalToEnum::Class());
    UnregisterPropertyConverter(TPropertyConverterEnumToOrdinal::Class());
}
