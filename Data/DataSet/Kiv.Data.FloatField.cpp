/*
 * Turns floating-point values into display and edit text, and registers the float and currency
 * field classes that use it. A field's GetText reaches NumberText, which takes the field's format
 * text to FormatFloat or, without one, picks a standard form for FloatToStrF. Both work on decimal
 * digits obtained from the double, so rounding is done on those digits, half away from zero.
 * Locale settings come from a cache kept for each thread. InitializeFloatFields has to run before
 * a dataset creates its fields, or those fields get the classes registered earlier.
 */
#include "Kiv.Data.FloatField.h"

#include "Kiv.Data.DataSet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// A double keeps any decimal of 15 significant digits within its normal range. The shortcuts in
// RoundedDecimal and PlainGeneralForm rely on this limit.
constexpr int MaxPrecision = 15;
// The cap on decimals in FixedForm. TSection has a member of the same name, which counts
// placeholders and is not tied to this value.
constexpr int MaxDecimals = 18;

// The exact decimal value of a magnitude: value = D1.D2D3... x 10^Exponent, no leading
// zeros (no digits for zero). Rounding works on these digits, half away from zero, as
// people round: 2.25 to one decimal is 2.3 (the binary value is exactly 2.25).
struct TDecimal
{
    std::string Digits;
    int Exponent = 0;
};

TDecimal ExactDecimal(double magnitude)
{
    // The largest double has 309 integer digits; with the point and 1100 decimals that is 1410
    // characters. The smallest needs 1074 decimals, so 1100 write out every double exactly.
    char buffer[1600];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 1100).ptr;
    const std::string text(buffer, end);
    const std::size_t point = text.find('.');
    std::string all = text.substr(0, point) + text.substr(point + 1);
    // The power of ten of the first digit before leading zeros are dropped. For 0.25 the text
    // starts "0.25", so this is 0; one zero is erased, which gives Digits "25" and Exponent -1.
    int exponent = int(point) - 1;
    const std::size_t first = all.find_first_not_of('0');
    if (first == std::string::npos)
        return {};
    all.erase(0, first);
    exponent -= int(first);
    // Trailing zeros go, so the length of Digits is the number of significant digits, which
    // RoundTo compares with its count.
    all.erase(all.find_last_not_of('0') + 1);
    return {all, exponent};
}

// Keeps count significant digits (0 or fewer: only a carry into a new first digit).
TDecimal RoundTo(TDecimal d, int count)
{
    if (int(d.Digits.size()) <= count)
        return d;
    // With a count of 0 the first digit decides: 0.5 to no decimals has Digits "5" and becomes 1.
    // A negative count means the first digit lies below the rounding place, so the result is zero.
    const bool up = count >= 0 && d.Digits[std::size_t(count)] >= '5';
    d.Digits.resize(std::size_t(std::max(count, 0)));
    if (up) {
        // Carries leftwards through nines. 9.96 to two digits keeps "99" and rounds up: both turn
        // to 0, a 1 goes in front and the exponent rises to 1, giving 10.
        int i = count - 1;
        for (; i >= 0 && d.Digits[std::size_t(i)] == '9'; --i)
            d.Digits[std::size_t(i)] = '0';
        if (i >= 0) {
            ++d.Digits[std::size_t(i)];
        } else {
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    // Restores the form without trailing zeros after a carry. For an empty string the search gives
    // npos, and npos + 1 wraps to 0, which erase accepts.
    d.Digits.erase(std::min(d.Digits.size(), d.Digits.find_last_not_of('0') + 1));
    // Zero has one form, no digits and exponent 0, whatever it was rounded from.
    if (d.Digits.empty())
        d.Exponent = 0;
    return d;
}

// |value| in scientific form with decimals digits after the point: the digits without
// the point, and the exponent of the first one.
struct TScientific
{
    std::string Digits;
    int Exponent = 0;
};

// The digits and exponent of a to_chars scientific text ("1.25e+02": "125", 2).
TDecimal ParseScientific(const char* begin, const char* end)
{
    TDecimal d;
    const char* p = begin;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            d.Digits.push_back(*p);
    // from_chars accepts a minus sign but not a plus, so the plus that to_chars writes is stepped
    // over.
    if (p < end)
        std::from_chars(p + 1 + (p[1] == '+'), end, d.Exponent);
    d.Digits.erase(std::min(d.Digits.size(), d.Digits.find_last_not_of('0') + 1));
    return d;
}

// RoundTo(ExactDecimal(magnitude), count) without writing out the exact value: for up
// to 15 digits a double's shortest text, or to_chars rounding to count digits, gives
// the same digits, except at an exact tie, which goes the long way to round half away
// from zero.
TDecimal RoundedDecimal(double magnitude, int count)
{
    if (magnitude == 0)
        return {};
    // Outside 1 to 15 digits the shortcuts below are not valid, and the exact digits are rounded
    // instead.
    if (count < 1 || count > MaxPrecision)
        return RoundTo(ExactDecimal(magnitude), count);
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    TDecimal shortest = ParseScientific(buffer, end);
    // The shortest text already fits: 0.1 gives "1" and exponent -1, with nothing to round.
    if (int(shortest.Digits.size()) <= count)
        return shortest;
    // One digit too many and that digit a 5 may be a tie. 2.25 to two digits is an exact one and
    // must give 2.3, where to_chars would round to the even 2.2. 2.675 to three digits just looks
    // like one: its exact value lies below, so the long way gives 2.67.
    if (int(shortest.Digits.size()) == count + 1 && shortest.Digits.back() == '5')
        return RoundTo(ExactDecimal(magnitude), count);
    // The precision of scientific form counts the digits after the point, hence one fewer than
    // count.
    end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, count - 1)
              .ptr;
    return ParseScientific(buffer, end);
}

TScientific ToScientific(double magnitude, int decimals)
{
    const TDecimal d = RoundedDecimal(magnitude, decimals + 1);
    TScientific result{d.Digits, d.Exponent};
    // Puts back the zeros that rounding trimmed, so callers get exactly decimals + 1 digits. It
    // does not cut any, since the rounding above left no more than that. 1250 with four decimals
    // gives "12500" and exponent 3; zero gives zeros alone.
    result.Digits.resize(std::size_t(decimals + 1), '0');
    return result;
}

// |value| with decimals digits after the point, no separators: "1234.50".
std::string ToFixed(double magnitude, int decimals)
{
    TDecimal d = ExactDecimal(magnitude);
    // Converts decimals into significant digits. 1234.5 has exponent 3, so two decimals keep six
    // digits; 0.004 has exponent -3, so two decimals keep none and it rounds to zero.
    d = RoundTo(d, d.Exponent + 1 + decimals);
    std::string integer;
    std::string fraction(std::size_t(decimals), '0');
    for (int i = 0; i < int(d.Digits.size()); ++i) {
        // For 12.5 the exponent is 1: the digits fall at positions 1, 0 and -1, so "12" goes to
        // the integer part and "5" to the first decimal. Rounding has removed digits beyond the
        // last decimal, which keeps the fraction index in range.
        const int position = d.Exponent - i; // 0: units, -1: tenths
        if (position >= 0)
            integer += d.Digits[std::size_t(i)];
        else
            fraction[std::size_t(-position - 1)] = d.Digits[std::size_t(i)];
    }
    // Integer zeros were trimmed from Digits: 1200 is "12" with exponent 3 and needs two zeros
    // appended.
    if (!d.Digits.empty() && d.Exponent >= 0)
        integer.append(std::size_t(std::max(0, d.Exponent + 1 - int(d.Digits.size()))), '0');
    // Built in place: g++ 12 at -O3 reports a false overlap (-Wrestrict) for assigning
    // a literal to a string here.
    if (integer.empty())
        integer.push_back('0');
    if (decimals > 0) {
        integer.push_back('.');
        integer.append(fraction);
    }
    return integer;
}

QString Grouped(const QString& integerDigits, const QString& separator)
{
    QString result;
    const qsizetype n = integerDigits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes where the digits still to come are a multiple of three. "1234567" gets
        // one before the 2 and one before the 5; the test on i keeps "123456" from starting with
        // one.
        if (i > 0 && (n - i) % 3 == 0)
            result += separator;
        result += integerDigits[i];
    }
    return result;
}

QString ExponentText(int exponent, bool alwaysSign, int minDigits)
{
    QString digits = QString::number(std::abs(exponent));
    // The minimum width covers digits without the sign: 5 with a width of 2 and a forced sign
    // gives "+05". Exponent 0 counts as positive.
    if (digits.size() < minDigits)
        digits = QString(minDigits - digits.size(), u'0') + digits;
    if (exponent < 0)
        return u'-' + digits;
    return alwaysSign ? u'+' + digits : digits;
}

bool AllZero(const std::string& digits)
{
    // Characters outside 1 to 9 are passed over, so a fixed text can be given with its point.
    // Callers use this to drop the minus of a value that rounded to zero.
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c < '1' || c > '9'; });
}

QString NonFinite(double value)
{
    // NaN is tested first, as it compares false with 0 and would otherwise come out as "INF".
    if (std::isnan(value))
        return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString ExponentForm(double value, int precision, int digits, const TFloatFormatSettings& settings)
{
    // precision counts all significant digits, the one before the point included. digits is the
    // least width of the exponent: 1234.5 with precision 3 and digits 2 gives "1.23E+03".
    const TScientific s = ToScientific(std::fabs(value), precision - 1);
    QString text = QString::fromLatin1(s.Digits.substr(0, 1));
    if (s.Digits.size() > 1)
        text += settings.DecimalSeparator + QString::fromLatin1(s.Digits.substr(1));
    text += u'E' + ExponentText(s.Exponent, true, std::clamp(digits, 0, 4));
    return (value < 0 && !AllZero(s.Digits) ? QStringLiteral("-") : QString()) + text;
}

// Whether digits read back as a finite number of value's class (normal, subnormal).
bool ReadsBackAlike(const TScientific& s, double value)
{
    std::string text = s.Digits.substr(0, 1) + '.' + s.Digits.substr(1) + 'e' + std::to_string(s.Exponent);
    double back = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    (void)ptr;
    // The largest double rounded to 15 digits is 1.79769313486232E308, which is above the range
    // and ends here.
    if (ec != std::errc())
        return false; // out of range
    return std::isfinite(back) && std::fpclassify(back) == std::fpclassify(value);
}

// The digits of a to_chars scientific text without trailing zeros, and its exponent.
int ScientificDigits(const char* begin, const char* end, char* digits, int& exponent)
{
    // The same result as ParseScientific, written into the caller's array to avoid building a
    // string. No terminator is added; the count is the return value.
    int count = 0;
    const char* p = begin;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.')
            digits[count++] = *p;
    exponent = 0;
    if (p < end)
        std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    while (count > 0 && digits[count - 1] == '0')
        --count;
    return count;
}

// GeneralForm of a finite value that needs no exponent, written straight into out (room
// for 40 bytes) with an ASCII separator: what the digit strings below give, without
// them. 0 when the value takes the long way: an exact tie, or the exponent form.
std::size_t PlainGeneralForm(double value, int precision, char separator, char* out)
{
    // Negative zero compares equal to 0 too, so it also gives a plain "0".
    if (value == 0) {
        out[0] = '0';
        return 1;
    }
    const double magnitude = std::fabs(value);
    char buffer[64];
    char digits[32];
    int exponent = 0;
    const char* end =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific).ptr;
    int count = ScientificDigits(buffer, end, digits, exponent);
    if (count > precision) {
        // A possible tie, as in RoundedDecimal. Returning 0 sends the caller to the string
        // version, which rounds the exact digits.
        if (count == precision + 1 && digits[count - 1] == '5')
            return 0;
        end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific,
                            precision - 1)
                  .ptr;
        count = ScientificDigits(buffer, end, digits, exponent);
    }
    // These limits must match the test for plain notation in GeneralForm, or the two paths would
    // differ. With precision 15, 1E14 is written out and 1E15 is left to the exponent form;
    // 0.00001 is the smallest power of ten written out.
    if (count == 0 || exponent >= precision || exponent < -5)
        return 0;
    std::size_t n = 0;
    if (value < 0)
        out[n++] = '-';
    if (exponent < 0) {
        out[n++] = '0';
        out[n++] = separator;
        // 0.0025 has exponent -3, so two zeros stand between the separator and "25".
        for (int i = 0; i < -exponent - 1; ++i)
            out[n++] = '0';
        std::memcpy(out + n, digits, std::size_t(count));
        return n + std::size_t(count);
    }
    const int integerDigits = exponent + 1;
    // The digits end before the units place: 1200 has two digits for four integer places and gets
    // two zeros, with no separator.
    if (count <= integerDigits) {
        std::memcpy(out + n, digits, std::size_t(count));
        n += std::size_t(count);
        for (int i = count; i < integerDigits; ++i)
            out[n++] = '0';
        return n;
    }
    // Digits on both sides of the point: 1234.5 has exponent 3, so four digits go before the
    // separator and one after.
    std::memcpy(out + n, digits, std::size_t(integerDigits));
    n += std::size_t(integerDigits);
    out[n++] = separator;
    std::memcpy(out + n, digits + integerDigits, std::size_t(count - integerDigits));
    return n + std::size_t(count - integerDigits);
}

// The separator as one ASCII byte, 0 when it is not one.
char AsciiSeparator(const TFloatFormatSettings& settings)
{
    // A separator that is longer than one character or outside ASCII gives 0, which keeps the
    // caller on the QString path.
    const QString& separator = settings.DecimalSeparator;
    return separator.size() == 1 && separator[0].unicode() > 0 && separator[0].unicode() < 0x80
               ? char(separator[0].unicode())
               : '\0';
}

QString GeneralForm(double value, int precision, int digits, const TFloatFormatSettings& settings)
{
    if (value == 0)
        return QStringLiteral("0");
    // Most of the string work is avoided when this succeeds. A length of 0 is not an empty text
    // but a request to go on with the digits below.
    if (const char separator = AsciiSeparator(settings)) {
        char out[40];
        if (const std::size_t n = PlainGeneralForm(value, precision, separator, out))
            return QString::fromLatin1(out, qsizetype(n));
    }
    TScientific s = ToScientific(std::fabs(value), precision - 1);
    // Near the ends of the range the rounded digits may read back as infinity, or cross
    // between normal and subnormal: then as many digits as reading back takes.
    if (std::abs(s.Exponent) >= 307 && !ReadsBackAlike(s, value)) {
        char buffer[64];
        const auto end =
            std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific)
                .ptr;
        const TDecimal shortest = ParseScientific(buffer, end);
        s = {shortest.Digits, shortest.Exponent};
        precision = std::max(precision, int(s.Digits.size()));
    }
    // General form shows no trailing zeros; one digit is kept for the code below.
    while (s.Digits.size() > 1 && s.Digits.back() == '0')
        s.Digits.pop_back();
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    const QString all = QString::fromLatin1(s.Digits);
    // Plain notation applies while the integer part needs no more than precision digits and the
    // exponent is at least -5. Otherwise the exponent form follows, with no plus sign: 1E20.
    if (s.Exponent < precision && s.Exponent >= -5) {
        if (s.Exponent < 0)
            return sign + u'0' + settings.DecimalSeparator + QString(-s.Exponent - 1, u'0') + all;
        const qsizetype integerDigits = s.Exponent + 1;
        if (all.size() <= integerDigits)
            return sign + all + QString(integerDigits - all.size(), u'0');
        return sign + all.left(integerDigits) + settings.DecimalSeparator + all.mid(integerDigits);
    }
    QString text = all.left(1);
    if (all.size() > 1)
        text += settings.DecimalSeparator + all.mid(1);
    return sign + text + u'E' + ExponentText(s.Exponent, false, std::clamp(digits, 0, 4));
}

// Fixed, number and currency forms.
QString FixedForm(double value, TFloatFormat format, int precision, int digits,
                  const TFloatFormatSettings& settings)
{
    // A value with more integer digits than precision covers switches to exponent form: with
    // precision 15, 1E15 gives "1.00000000000000E+15".
    if (std::fabs(value) >= std::pow(10.0, precision))
        return ExponentForm(value, precision, 2, settings);
    const std::string fixed = ToFixed(std::fabs(value), std::clamp(digits, 0, MaxDecimals));
    const std::size_t point = fixed.find('.');
    QString integer = QString::fromLatin1(fixed.substr(0, point));
    if (format != TFloatFormat::ffFixed)
        integer = Grouped(integer, settings.ThousandSeparator);
    QString number = integer;
    if (point != std::string::npos)
        number += settings.DecimalSeparator + QString::fromLatin1(fixed.substr(point + 1));
    // The sign is decided after rounding: -0.001 with two decimals gives "0.00" and no minus.
    const bool negative = value < 0 && !AllZero(fixed);
    // The currency patterns hold %1 where the number goes, and the negative one carries its own
    // sign layout, so no minus is added here.
    if (format == TFloatFormat::ffCurrency)
        return (negative ? settings.NegativeCurrency : settings.PositiveCurrency).arg(number);
    return negative ? u'-' + number : number;
}

// The parts of one section of a format text.
struct TSection
{
    QString Prefix;           // copied before the number
    QString Suffix;           // copied after it, with any text between the digits
    int MinIntegerDigits = 0; // "0"s from the first "0" to the point
    int MinDecimals = 0;      // up to the last "0" after the point
    int MaxDecimals = 0;      // every placeholder after the point
    bool Thousands = false;
    bool Scientific = false;
    bool ExponentAlwaysSigned = false;
    int ExponentDigits = 0;
};

TSection ParseSection(const QString& section)
{
    TSection s;
    bool seenDigit = false;
    bool seenPoint = false;
    bool afterNumber = false;
    int integerPlaceholders = 0;
    int firstZero = -1;
    // Text met after the first placeholder goes to the suffix, even when more placeholders follow:
    // "0-0" formats 12 as "12-".
    auto literal = [&](const QString& text) { (seenDigit ? s.Suffix : s.Prefix) += text; };
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"' || c == u'\'') {
            const qsizetype close = section.indexOf(c, i + 1);
            // A quote that is not closed takes the rest of the section. i is left on the closing
            // quote, and the loop's increment steps over it.
            const qsizetype stop = close < 0 ? section.size() : close;
            literal(section.mid(i + 1, stop - i - 1));
            i = stop;
        } else if ((c == u'0' || c == u'#') && !afterNumber) {
            seenDigit = true;
            if (seenPoint) {
                ++s.MaxDecimals;
                // "0.00##" has four decimals at most and two at least; "0.#0" has two of both,
                // because the last "0" counts.
                if (c == u'0')
                    s.MinDecimals = s.MaxDecimals;
            } else {
                if (c == u'0' && firstZero < 0)
                    firstZero = integerPlaceholders;
                ++integerPlaceholders;
            }
        } else if (c == u'.' && !seenPoint && !afterNumber) {
            seenPoint = true;
            // A point counts as the start of the number, so text after it goes to the suffix even
            // if no digit placeholder came before.
            seenDigit = true;
        } else if (c == u',' && !seenPoint && !afterNumber) {
            // The position of the comma does not matter before the point; it turns on grouping for
            // the whole integer part.
            s.Thousands = true;
        } else if ((c == u'E' || c == u'e') && seenDigit && !afterNumber && i + 1 < section.size() &&
                   (section[i + 1] == u'+' || section[i + 1] == u'-')) {
            s.Scientific = true;
            s.ExponentAlwaysSigned = section[i + 1] == u'+';
            i += 2;
            while (i < section.size() && section[i] == u'0') {
                ++s.ExponentDigits;
                ++i;
            }
            // The loop over the zeros stops one past the exponent, and the outer loop increments
            // again, so without this step the next character would be skipped.
            --i;
            // After the exponent, placeholders, points and commas are copied as ordinary text.
            afterNumber = true;
        } else {
            literal(QString(c));
        }
    }
    // "#,##0" has four integer placeholders with the first "0" at index 3, so at least one digit
    // is shown. "0#0" gives three, as the "#" after a "0" counts too.
    s.MinIntegerDigits = firstZero < 0 ? 0 : integerPlaceholders - firstZero;
    return s;
}

QString Decimals(std::string digits, const TSection& s)
{
    // Trims zeros down to the required decimals: "50" becomes "5" if none are required and stays
    // "50" if two are.
    while (int(digits.size()) > s.MinDecimals && !digits.empty() && digits.back() == '0')
        digits.pop_back();
    return QString::fromLatin1(digits);
}

QString FormatSection(const TSection& s, double magnitude, const TFloatFormatSettings& settings,
                      bool& anyDigit)
{
    QString integer;
    QString fraction;
    QString exponent;
    if (s.Scientific) {
        // Scientific sections have one digit before the point, so the minimum integer digits and
        // the grouping flag are not used here.
        const TScientific sci = ToScientific(magnitude, s.MaxDecimals);
        anyDigit = !AllZero(sci.Digits);
        integer = QString::fromLatin1(sci.Digits.substr(0, 1));
        fraction = Decimals(sci.Digits.substr(1), s);
        exponent = u'E' + ExponentText(sci.Exponent, s.ExponentAlwaysSigned, s.ExponentDigits);
    } else {
        const std::string fixed = ToFixed(magnitude, s.MaxDecimals);
        anyDigit = !AllZero(fixed);
        const std::size_t point = fixed.find('.');
        integer = QString::fromLatin1(fixed.substr(0, point));
        // ToFixed writes "0" before the point for values below one. Removing it lets the
        // placeholders decide: 0.5 gives ".5" with "#.##" and "0.5" with "0.##".
        while (!integer.isEmpty() && integer[0] == u'0')
            integer.remove(0, 1);
        if (integer.size() < s.MinIntegerDigits)
            integer = QString(s.MinIntegerDigits - integer.size(), u'0') + integer;
        // Grouping comes after the padding, so the filled-in zeros are grouped as well: 5 with
        // "0,000" gives "0,005" when the separator is a comma.
        if (s.Thousands)
            integer = Grouped(integer, settings.ThousandSeparator);
        if (point != std::string::npos)
            fraction = Decimals(fixed.substr(point + 1), s);
    }
    QString number = integer;
    // The separator appears just with a fraction, so 3 with "0.##" gives "3".
    if (!fraction.isEmpty())
        number += settings.DecimalSeparator + fraction;
    return s.Prefix + number + exponent + s.Suffix;
}

QStringList SplitSections(const QString& format)
{
    // Starts with one empty section, so FormatFloat can read the first one even for an empty
    // format.
    QStringList sections{QString()};
    QChar quote;
    for (QChar c : format) {
        // Inside quotes a semicolon does not split, and just the same kind of quote closes. The
        // quotes stay in the text because ParseSection needs them.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections << QString();
            continue;
        }
        sections.last() += c;
    }
    return sections;
}

// The display text of a float or currency field: its format, else the form its
// Currency flag and scale choose.
template <class TFieldClass>
QString NumberText(const TFieldClass& field, double value, int scale, bool displayText)
{
    const TFloatFormatSettings& settings = TFloatFormatSettings::Current();
    // Edit text falls back to the display format when the field has no edit format.
    const QString& format =
        displayText || field.EditFormat().isEmpty() ? field.DisplayFormat() : field.EditFormat();
    if (!format.isEmpty())
        return FormatFloat(format, value, settings);
    // A negative scale means that none is set, and the locale's number of currency decimals is
    // used.
    if (field.Currency())
        return FloatToStrF(value, displayText ? TFloatFormat::ffCurrency : TFloatFormat::ffFixed,
                           field.Precision(), scale >= 0 ? scale : settings.CurrencyDecimals, settings);
    // In general form the scale is just the least width of an exponent and does not fix the
    // decimals: 2.5 with scale 4 is still "2.5".
    return FloatToStrF(value, TFloatFormat::ffGeneral, field.Precision(), scale >= 0 ? scale : 0, settings);
}

template <class TFieldClass>
QString NumberFieldText(const TFieldClass& field, int scale, bool displayText)
{
    // NULL is tested first because AsFloat gives 0 for it, which would be shown as a number.
    return field.IsNull() ? QString() : NumberText(field, field.AsFloat(), scale, displayText);
}

void AnnounceScale(const TField& field)
{
    // An inactive or missing dataset gets no event.
    if (TDataSet* dataSet = field.DataSet(); dataSet && dataSet->Active())
        dataSet->DataEvent(deDataSetChange, 0);
}

} // namespace

TFloatFormatSettings TFloatFormatSettings::FromLocale(const QLocale& locale)
{
    TFloatFormatSettings s;
    s.DecimalSeparator = locale.decimalPoint();
    s.ThousandSeparator = locale.groupSeparator();
    // The locale writes one unit in its own layout; the "1" marks where a number goes.
    const QString symbol = locale.currencySymbol();
    // Formatting with no decimals leaves the "1" as the number, so replacing it gives a pattern
    // such as "$%1".
    s.PositiveCurrency = locale.toCurrencyString(1.0, symbol, 0).replace(u'1', QStringLiteral("%1"));
    s.NegativeCurrency = locale.toCurrencyString(-1.0, symbol, 0).replace(u'1', QStringLiteral("%1"));
    // Without an explicit count the locale uses its own decimals, and the loop counts the digits
    // after the separator: "$1.00" gives 2. It stops at the first other character, so a symbol
    // behind the number is not counted; with no separator the count stays 0.
    const QString unit = locale.toCurrencyString(1.0, symbol);
    const qsizetype point = unit.indexOf(s.DecimalSeparator);
    s.CurrencyDecimals = 0;
    if (point >= 0)
        for (qsizetype i = point + s.DecimalSeparator.size(); i < unit.size() && unit[i].isDigit(); ++i)
            ++s.CurrencyDecimals;
    return s;
}

const TFloatFormatSettings& TFloatFormatSettings::Current()
{
    // Declared before the settings, whose initializer reads it. Having one pair for each thread
    // makes locks unnecessary.
    thread_local QLocale cachedLocale;
    thread_local TFloatFormatSettings cached = FromLocale(cachedLocale);
    const QLocale current;
    // A change of the default locale is noticed at the next call. The settings are then
    // overwritten in place, so the returned reference shows the new values too and should not be
    // kept or passed to another thread.
    if (current != cachedLocale) {
        cachedLocale = current;
        cached = FromLocale(current);
    }
    return cached;
}

QString FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                    const TFloatFormatSettings& settings)
{
    // Must come before the digit code, which expects a number with a point in its text.
    if (!std::isfinite(value))
        return NonFinite(value);
    // A precision of 0 becomes 1, and the 19 of a currency field becomes 15.
    precision = std::clamp(precision, 1, MaxPrecision);
    switch (format) {
    case TFloatFormat::ffGeneral:
        return GeneralForm(value, precision, digits, settings);
    case TFloatFormat::ffExponent:
        return ExponentForm(value, precision, digits, settings);
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency:
        break;
    }
    return FixedForm(value, format, precision, digits, settings);
}

QString FormatFloat(const QString& format, double value, const TFloatFormatSettings& settings)
{
    if (!std::isfinite(value))
        return NonFinite(value);
    const QStringList sections = SplitSections(format);
    QString chosen = sections[0];
    // A negative value shown by the first section needs a minus added. One with its own section
    // does not, since that section spells out its sign: -2.5 with "0.0;(0.0)" gives "(2.5)".
    bool signed_ = value < 0;
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        chosen = sections[1];
        signed_ = false;
    } else if (value == 0 && sections.size() > 2 && !sections[2].isEmpty()) {
        chosen = sections[2];
    }
    // An empty section means general form. It receives the signed value, so the minus is handled
    // there.
    if (chosen.isEmpty())
        return FloatToStrF(value, TFloatFormat::ffGeneral, MaxPrecision, 0, settings);
    bool anyDigit = false;
    const QString text = FormatSection(ParseSection(chosen), std::fabs(value), settings, anyDigit);
    // The minus goes before the prefix: -5 with "$0" gives "-$5". It is dropped when the shown
    // digits are all zero, as for -0.04 with "0.0".
    return signed_ && anyDigit ? u'-' + text : text;
}

QString TDLFloatField::GetText(bool displayText) const
{
    return NumberFieldText(*this, FScale, displayText);
}

QString TDLFloatField::TextOf(double value, bool displayText) const
{
    return NumberText(*this, value, FScale, displayText);
}

// Tells whether the field's text is the plain general form with an ASCII separator. The result is
// meant for PlainTextOf; '\0' means that TextOf has to be used.
char TDLFloatField::PlainSeparator() const
{
    if (!EditFormat().isEmpty() || !DisplayFormat().isEmpty() || Currency())
        return '\0';
    return AsciiSeparator(TFloatFormatSettings::Current());
}

// Writes into out, which needs room for 40 bytes, and adds no terminator. A return of 0 means that
// nothing usable was written and TextOf must give the text, as for NaN, infinities, possible ties
// and exponent forms.
std::size_t TDLFloatField::PlainTextOf(double value, char separator, char* out) const
{
    if (!std::isfinite(value))
        return 0;
    return PlainGeneralForm(value, std::clamp(Precision(), 1, MaxPrecision), separator, out);
}

void TDLFloatField::SetScale(int value)
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
    value = std::clamp(value, 0, std::max(Precision(), 0));
    if (value == FScale)
        return;
    FScale = value;
    AnnounceScale(*this);
}

QString TDLCurrencyField::GetText(bool displayText) const
{
    return NumberFieldText(*this, FScale, displayText);
}

void TDLCurrencyField::SetScale(int value)
{
    // Limited just from above: a negative scale is kept, and NumberText then takes the locale's
    // currency decimals.
    value = std::min(value, Precision());
    if (value == FScale)
        return;
    FScale = value;
    AnnounceScale(*this);
}

// Replaces the built-in entries for both types, so fields created from then on format their text
// with the code above.
void InitializeFloatFields()
{
    RegisterFieldClass(ftFloat, &CreateFieldOf<TDLFloatField>);
    RegisterFieldClass(ftCurrency, &CreateFieldOf<TDLCurrencyField>);
}
