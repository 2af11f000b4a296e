// String-list converters: lists are copied by their text (every line followed by CR LF),
// between two lists and between a list and a text property.
#pragma once

#include "Kiv.Binding.Converters.h"

#include <QStringList>

class TPropertyConverterStrings : public TPropertyConverter
{
public:
    [[nodiscard]] QString ClassName() const override;
    [[nodiscard]] bool Handles(const QMetaProperty& sourceProperty,
                               const QMetaProperty& targetProperty) const override;
    // Copies when the texts differ other than by trailing blanks and line breaks.
    void UpdateProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                        const QMetaProperty& targetProperty) const override;
    [[nodiscard]] static const TPropertyConverter* Class();
};

class TPropertyConverterStringsToString : public TPropertyConverter
{
public:
    [[nodiscard]] QString ClassName() const override;
    [[nodiscard]] bool Handles(const QMetaProperty& sourceProperty,
                               const QMetaProperty& targetProperty) const override;
    // The list's text less one trailing CR LF, when it differs from the target's text.
    void UpdateProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                        const QMetaProperty& targetProperty) const override;
    [[nodiscard]] static const TPropertyConverter* Class();
};

class TPropertyConverterStringToStrings : public TPropertyConverter
{
public:
    [[nodiscard]] QString ClassName() const override;
    [[nodiscard]] bool Handles(const QMetaProperty& sourceProperty,
                               const QMetaProperty& targetProperty) const override;
    // Splits the text into the list's lines when it differs from the list's text less one
    // trailing CR LF.
    void UpdateProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                        const QMetaProperty& targetProperty) const override;
    [[nodiscard]] static const TPropertyConverter* Class();
};

// A list as one text: every line followed by CR LF, the last one too.
[[nodiscard]] QString StringListText(const QStringList& lines);
// Lines split at CR LF, CR or LF; a final line break ends the last line, it adds none.
[[nodiscard]] QStringList StringListFromText(const QString& text);

// Module steps: register and unregister the three converters.
void InitializeStringsConverters();
void FinalizeStringsConverters();
