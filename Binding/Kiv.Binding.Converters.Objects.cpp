/*
 * Copies an object reference between two class-typed properties. Only the pointer travels: the
 * object itself is neither cloned nor compared by content.
 */
#include "Kiv.Binding.Converters.Objects.h"

QString TPropertyConverterObject::ClassName() const
{
    return QStringLiteral("TPropertyConverterObject");
}

bool TPropertyConverterObject::Handles(const QMetaProperty& sourceProperty,
                                       const QMetaProperty& targetProperty) const
{
    return PropertyKind(sourceProperty) == tkClass && PropertyKind(targetProperty) == tkClass;
}

void TPropertyConverterObject::UpdateProperty(QObject* source, const QMetaProperty& sourceProperty,
                                              QObject* target, const QMetaProperty& targetProperty) const
{
    CheckTypes(sourceProperty, targetProperty);
    // The kind test alone does not rule out a string list, so the exact type of the source is
    // checked before the reference is read.
    Assert(sourceProperty.metaType() != QMetaType::fromType<QStringList>(),
           QStringLiteral("String lists are copied by text"), "Kiv.Binding.Converters.Objects");
    QObject* value = GetObjectProp(source, sourceProperty);
    // Identity decides: two distinct objects with equal contents still cause a write, while the
    // same object on both sides causes none.
    if (value != GetObjectProp(target, targetProperty))
        SetObjectProp(target, targetProperty, value);
}

const TPropertyConverter* TPropertyConverterObject::Class()
{
    // The instance has no state and lives until the program ends, so the registered pointer does
    // not dangle.
    static const TPropertyConverterObject converter;
    return &converter;
}

void InitializeObjectConverters()
{
    RegisterPropertyConverter(TPropertyConverterObject::Class());
}

void FinalizeObjectConverters()
{
    UnregisterPropertyConverter(TPropertyConverterObject::Class());
}
