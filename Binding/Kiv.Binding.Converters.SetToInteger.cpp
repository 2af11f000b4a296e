/*
 * Copies values between set and integer properties by treating the set as a number. The two
 * converters differ in the direction they accept and share one update, which relies on the ordinal
 * copy routine of the enumeration converters and so writes only on a difference.
 */
#include "Kiv.Binding.Converters.SetToInteger.h"

#include "Kiv.Binding.Converters.EnumToOrdinal.h"

QString TPropertyConverterSetToInteger::ClassName() const
{
    return QStringLiteral("TPropertyConverterSetToInteger");
}

bool TPropertyConverterSetToInteger::Handles(const QMetaProperty& sourceProperty,
                                             const QMetaProperty& targetProperty) const
{
    return PropertyKind(sourceProperty) == tkSet && PropertyKind(targetProperty) == tkInteger;
}

void TPropertyConverterSetToInteger::UpdateProperty(QObject* source, const QMetaProperty& sourceProperty,
                                                    QObject* target,
                                                    const QMetaProperty& targetProperty) const
{
    CheckTypes(sourceProperty, targetProperty);
    // Each element is one bit of the ordinal: a set holding the elements 0 and 2 arrives in the
    // integer as 1 + 4 = 5.
    UpdateOrdinalProperty(source, sourceProperty, target, targetProperty);
}

const TPropertyConverter* TPropertyConverterSetToInteger::Class()
{
    static const TPropertyConverterSetToInteger converter;
    return &converter;
}

QString TPropertyConverterIntegerToSet::ClassName() const
{
    return QStringLiteral("TPropertyConverterIntegerToSet");
}

bool TPropertyConverterIntegerToSet::Handles(const QMetaProperty& sourceProperty,
                                             const QMetaProperty& targetProperty) const
{
    // The mirrored test is all this direction needs; the inherited update turns the integer 5 back
    // into the elements 0 and 2.
    return PropertyKind(sourceProperty) == tkInteger && PropertyKind(targetProperty) == tkSet;
}

const TPropertyConverter* TPropertyConverterIntegerToSet::Class()
{
    static const TPropertyConverterIntegerToSet converter;
    return &converter;
}

void InitializeSetToIntegerConverters()
{
    RegisterPropertyConverter(TPropertyConverterSetToInteger::Class());
    RegisterPropertyConverter(TPropertyConverterIntegerToSet::Class());
}

void FinalizeSetToIntegerConverters()
{
    // The same static instances that were registered are taken out again, last one first.
    UnregisterPropertyConverter(TPropertyConverterIntegerToSet::Class());
    UnregisterPropertyConverter(TPropertyConverterSetToInteger::Class());
}
