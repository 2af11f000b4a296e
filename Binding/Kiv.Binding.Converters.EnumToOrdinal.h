// Converters between enumerations (Booleans included) and integers: the ordinal value is
// copied, without a range check.
#pragma once

#include "Kiv.Binding.Converters.h"

class TPropertyConverterEnumToOrdinal : public TPropertyConverter
{
public:
    [[nodiscard]] QString ClassName() const override;
    [[nodiscard]] bool Handles(const QMetaProperty& sourceProperty,
                               const QMetaProperty& targetProperty) const override;
    void UpdateProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                        const QMetaProperty& targetProperty) const override;
    [[nodiscard]] static const TPropertyConverter* Class();
};

class TPropertyConverterOrdinalToEnum : public TPropertyConverterEnumToOrdinal
{
public:
    [[nodiscard]] QString ClassName() const override;
    [[nodiscard]] bool Handles(const QMetaProperty& sourceProperty,
                               const QMetaProperty& targetProperty) const override;
    [[nodiscard]] static const TPropertyConverter* Class();
};

// Copies the ordinal of source into target when they differ; the converters of this
// family share it.
void UpdateOrdinalProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                           const QMetaProperty& targetProperty);

// Module steps: register and unregister both converters.
void InitializeEnumToOrdinalConverters();
void FinalizeEnumToOrdinalConverters();
