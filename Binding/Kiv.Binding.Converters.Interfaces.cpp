/*
 * Copies an interface reference from one property to another when the two differ. The converter
 * accepts a pair only if both properties are of interface kind, and it keeps no state, so one
 * static instance serves every binding.
 */
#include "Kiv.Binding.Converters.Interfaces.h"

QString TPropertyConverterInterface::ClassName() const
{
    return QStringLiteral("TPropertyConverterInterface");
}

bool TPropertyConverterInterface::Handles(const QMetaProperty& sourceProperty,
                                          const QMetaProperty& targetProperty) const
{
    return PropertyKind(sourceProperty) == tkInterface && PropertyKind(targetProperty) == tkInterface;
}

void TPropertyConverterInterface::UpdateProperty(QObject* source, const QMetaProperty& sourceProperty,
                                                 QObject* target, const QMetaProperty& targetProperty) const
{
    CheckTypes(sourceProperty, targetProperty);
    // The source is read once, so the value compared is also the value written, even if a getter
    // would return something else the second time.
    const QVariant value = sourceProperty.read(source);
    // Interface references are registered value types (shared pointers): equal values
    // are the same reference.
    if (value != targetProperty.read(target))
        WriteQtValue(target, targetProperty, value);
}

const TPropertyConverter* TPropertyConverterInterface::Class()
{
    // Registration and unregistration both obtain the converter here and so pass the same pointer.
    static const TPropertyConverterInterface converter;
    return &converter;
}

void InitializeInterfaceConverters()
{
    RegisterPropertyConverter(TPropertyConverterInterface::Class());
}

void FinalizeInterfaceConverters()
{
    UnregisterPropertyConverter(TPropertyConverterInterface::Class());
}
