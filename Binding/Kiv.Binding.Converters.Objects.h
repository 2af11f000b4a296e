// The object converter: a class-typed property receives the source's object reference.
#pragma once

#include "Kiv.Binding.Converters.h"

class TPropertyConverterObject : public TPropertyConverter
{
public:
    [[nodiscard]] QString ClassName() const override;
    [[nodiscard]] bool Handles(const QMetaProperty& sourceProperty,
                               const QMetaProperty& targetProperty) const override;
    // EAssertionFailed for a string-list source: lists are copied by text, never shared.
    void UpdateProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                        const QMetaProperty& targetProperty) const override;
    [[nodiscard]] static const TPropertyConverter* Class();
};

// Module steps: register and unregister the converter.
void InitializeObjectConverters();
void FinalizeObjectConverters();
