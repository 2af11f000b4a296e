// The data layer's float and currency fields: their display and edit texts follow the
// field's formats, or its Scale (decimals shown) and Precision, under the user's number
// and currency settings. Also the float-to-text conversions those texts are made with.
// The dataset's thread.
#pragma once

#include "Kiv.Data.Fields.h"

#include <QLocale>
#include <QString>

#include <cstddef>

// The separators and currency layout numbers are shown with.
struct TFloatFormatSettings
{
    QString DecimalSeparator = QStringLiteral(".");
    QString ThousandSeparator = QStringLiteral(",");
    // An amount's layout with "%1" where the unsigned number goes, e.g. "$%1" / "-$%1".
    QString PositiveCurrency = QStringLiteral("%1");
    QString NegativeCurrency = QStringLiteral("-%1");
    int CurrencyDecimals = 2;

    // The settings of a locale; the currency layout and decimals are the locale's own.
    [[nodiscard]] static TFloatFormatSettings FromLocale(const QLocale& locale);
    // FromLocale of the default locale, kept per thread until the default locale changes:
    // reading a locale's settings costs more than formatting a number with them.
    [[nodiscard]] static const TFloatFormatSettings& Current();
};

enum class TFloatFormat
{
    ffGeneral,  // shortest of fixed and scientific, precision significant digits
    ffExponent, // scientific, precision significant digits, digits exponent digits
    ffFixed,    // digits decimals; scientific when the integer part needs more than precision digits
    ffNumber,   // as ffFixed with thousands separators
    ffCurrency  // as ffNumber in the currency layout
};

// The value as text. ffGeneral: digits is the least number of exponent digits (0 to 4)
// and trailing zeros go; the fixed form is used while the integer part fits precision
// digits and the magnitude is at least 0.00001. Precision is kept within 1 to 15.
// NaN and the infinities read "NAN", "INF" and "-INF".
[[nodiscard]] QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                                  const TFloatFormatSettings& settings);

// The value by a format text: up to three sections "positive;negative;zero"; in a
// section "0" is a digit always shown, "#" a digit shown when significant, the first
// "." the decimal separator, a "," in the integer part turns on thousands separators,
// "E+", "E-", "e+", "e-" followed by "0"s an exponent, text in quotes is copied, every
// other character is copied. An empty section (or format) gives the general form.
[[nodiscard]] QString FormatFloat(const QString& format, double value, const TFloatFormatSettings& settings);

class TDLFloatField : public TFloatField
{
public:
    [[nodiscard]] QString GetText(bool displayText) const override;
    // GetText's text of a value not read from the record (a writer reading the store).
    [[nodiscard]] QString TextOf(double value, bool displayText) const;
    // For a writer of many values: the decimal separator as one ASCII byte when TextOf
    // (not for display) may be written by PlainTextOf, else 0; asked once per export.
    [[nodiscard]] char PlainSeparator() const;
    // TextOf(value, false) as ASCII into out (room for 40 bytes), separator being
    // PlainSeparator's; 0 (nothing written) when only TextOf writes it.
    [[nodiscard]] std::size_t PlainTextOf(double value, char separator, char* out) const;
    [[nodiscard]] int Scale() const { return FScale; }
    // Kept within 0 to Precision; a change is announced to the dataset's links.
    void SetScale(int value);

private:
    int FScale = -1; // -1: the default decimals
};

class TDLCurrencyField : public TCurrencyField
{
public:
    [[nodiscard]] QString GetText(bool displayText) const override;
    [[nodiscard]] int Scale() const { return FScale; }
    // Kept at most Precision; a negative value selects the locale's currency decimals.
    void SetScale(int value);

private:
    int FScale = -1;
};

// Puts the float and currency fields into the default field-class table.
void InitializeFloatFields();
