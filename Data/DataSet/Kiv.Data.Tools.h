// Small routines the dataset, the text importer and the grid share: key values as
// arrays, numbers written with thousands separators or an accounting-style sign, the
// longest line of a text, and one-line abbreviations. Stateless; any thread.
#pragma once

#include "Kiv.System.Variants.h"

#include <QString>

#include <cstdint>
#include <vector>

// The separators a number text is read with (the user's, or those a detection found).
struct TNumberFormatSettings
{
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
};

// Null gives no values, an array its elements from index 0, any other value itself.
[[nodiscard]] std::vector<TVariant> KeyValuesToArray(const TVariant& keyValues);

// A decimal integer: optional leading blanks, an optional sign, digits. Never reads the
// locale.
[[nodiscard]] bool TryStrToInt64(const QString& text, std::int64_t& value);
// A float with the given decimal separator: optional blanks around, an optional sign,
// digits with at most one separator, an optional exponent. Never reads the locale.
[[nodiscard]] bool TryStrToFloat(const QString& text, double& value, const TNumberFormatSettings& format);

// An integer, also with thousands separators in groups of three ("1,234,567").
[[nodiscard]] bool TryStrToInt64Grouped(const QString& text, std::int64_t& value,
                                        const TNumberFormatSettings& format);
// A float, also with thousands separators in groups of three and a negative amount
// written in parentheses ("(1,234.50)" is -1234.5).
[[nodiscard]] bool TryStrToFloatGrouped(const QString& text, double& value,
                                        const TNumberFormatSettings& format);

// The first of the longest lines (lines end at every CR and every LF).
[[nodiscard]] QString LongestLine(const QString& text);

// The text on one line: whitespace runs become one blank, leading and trailing ones
// go, and a text longer than maxLength ends in "..." within maxLength characters.
// maxLength <= 0 only normalizes the whitespace.
[[nodiscard]] QString AbbreviateText(const QString& text, int maxLength);
