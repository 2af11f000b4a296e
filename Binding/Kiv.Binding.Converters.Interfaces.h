// The interface converter: an interface-typed property receives the source's reference.
#pragma once

#include "Kiv.Binding.Converters.h"

class TPropertyConverterInterface : public TPropertyConverter
{
public:
    [[nodiscard]] QString ClassName() const override;
    [[nodiscard]] bool Handles(const QMetaProperty& sourceProperty,
                               const QMetaProperty& targetProperty) const override;
    void UpdateProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                        const QMetaProperty& targetProperty) const override;
    [[nodiscard]] static const TPropertyConverter* Class();
};

// Module steps: register and unregister the converter.
void InitializeInterfaceConverters();
void FinalizeInterfaceConverters();
