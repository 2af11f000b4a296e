// Converters between sets and integers: the set's bit mask is copied as an ordinal value,
// without a range check.
#pragma once

#include "Kiv.Binding.Converters.h"

class TPropertyConverterSetToInteger : public TPropertyConverter
{
public:
    [[nodiscard]] QString ClassName() const override;
    [[nodiscard]] bool Handles(const QMetaProperty& sourceProperty,
                               const QMetaProperty& targetProperty) const override;
    void UpdateProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                        const QMetaProperty& targetProperty) const override;
    [[nodiscard]] static const TPropertyConverter* Class();
};

class TPropertyConverterIntegerToSet : public TPropertyConverterSetToInteger
{
public:
    [[nodiscard]] QString ClassName() const override;
    [[nodiscard]] bool Handles(const QMetaProperty& sourceProperty,
                               const QMetaProperty& targetProperty) const override;
    [[nodiscard]] static const TPropertyConverter* Class();
};

// Module steps: register and unregister both converters.
void InitializeSetToIntegerConverters();
void FinalizeSetToIntegerConverters();
