/*
 * Works out how a value typed as text would be stored in a column, and renders stored values for
 * display. A declared type is reduced to an affinity plus, for STRICT tables, a strict type; the
 * text is parsed once per storage class, and the column's rules then give the class it would end
 * up in, or refuse it. GetStorageOptions runs that whole path and yields the distinct outcomes,
 * which StoragePreviewText can show. The rest reads numbers without regard to the locale where
 * possible, writes floats so that they read back unchanged, and makes excerpts of texts and bytes.
 * No state is kept between calls.
 */
#include "Kiv.SQLite3.ValueInfo.h"

#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.FloatField.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

namespace {

// The order matters beyond display: GetStorageOptions keeps the first bound class that reaches a
// stored class, so an earlier entry here wins over a later one.
constexpr TSQLiteStorageClass EnumerationOrder[] = {scInteger, scReal, scText, scBlob, scNull};

// The text as ASCII bytes for the locale-free number readers; nothing for other text.
bool ToAscii(const QString& text, std::string& out)
{
    out.clear();
    out.reserve(std::size_t(text.size()));
    for (QChar ch : text) {
        if (ch.unicode() > 0x7F)
            return false;
        out.push_back(char(ch.unicode()));
    }
    return true;
}

// Reads the whole text or fails: blanks, trailing characters and numbers outside 64 bits are
// refused. value may already be written when the result is false ("12x" leaves 12), so it counts
// only after true.
bool ReadInt64(const QString& text, std::int64_t& value)
{
    std::string ascii;
    if (!ToAscii(text, ascii) || ascii.empty())
        return false;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    // std::from_chars takes no leading "+", so it is skipped here. In "+-5" it is left in place,
    // which makes the read fail instead of giving -5.
    if (*first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    const auto result = std::from_chars(first, last, value);
    return result.ec == std::errc() && result.ptr == last;
}

// The invariant form: an optional sign, digits with one ".", an optional exponent.
bool ReadInvariantDouble(const QString& text, double& value)
{
    std::string ascii;
    if (!ToAscii(text, ascii) || ascii.empty())
        return false;
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    if (*first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    double read = 0;
    const auto result = std::from_chars(first, last, read, std::chars_format::general);
    // std::from_chars also accepts "inf" and "nan", which the finite test turns away. value is
    // assigned only after all tests, so a failed read leaves the caller's number alone.
    if (result.ec != std::errc() || result.ptr != last || !std::isfinite(read))
        return false;
    value = read;
    return true;
}

// -2^63 < x < 2^63 without a fraction: the reals the engine turns into integers.
bool IsWholeDouble(double x)
{
    // Both bounds are exclusive, so a value that passes can be cast to a 64-bit integer without
    // overflow. NaN fails the comparisons.
    return x > -9223372036854775808.0 && x < 9223372036854775808.0 && std::trunc(x) == x;
}

// Applies the rules of an ordinary, not STRICT, column; these convert where they can and never
// refuse. With INTEGER or NUMERIC affinity the text "12.0" classifies as real, reads as 12 and
// ends as an integer, 2.5 stays real, and "abc" stays text.
TSQLiteStorageClass StoredClassAfterAffinity(TSQLiteAffinity affinity, TSQLiteStorageClass bound,
                                             const QString& text, double value)
{
    if (bound == scNull || bound == scBlob || affinity == afBlob)
        return bound;
    if (affinity == afText)
        return scText;
    TSQLiteStorageClass stored = bound;
    if (bound == scText) {
        // A text brings no number of its own in value, so the number is read from the text here,
        // before the whole-number test below needs it.
        stored = NumericTextClass(text);
        if (stored == scText)
            return scText;
        if (!ReadInvariantDouble(text.trimmed(), value))
            stored = scReal;
    }
    // This comes after the text check, so a REAL column turns "5" and the integer 5 into reals but
    // leaves "abc" as text.
    if (affinity == afReal)
        return scReal;
    if (stored == scReal && IsWholeDouble(value))
        return scInteger;
    return stored;
}

// Whether a value bound as the class is a number (a text only when it reads as one), and
// whether that number is whole.
bool NumericValue(TSQLiteStorageClass bound, const QString& text, double value, bool& whole)
{
    whole = false;
    switch (bound) {
    case scInteger:
        whole = true;
        return true;
    case scReal:
        whole = IsWholeDouble(value);
        return true;
    case scText: {
        const TSQLiteStorageClass numeric = NumericTextClass(text);
        if (numeric == scText)
            return false;
        double number = 0;
        // "3.0" classifies as real but reads as a whole number, so it counts as whole.
        // "9223372036854775808" is 2^63, too large for the integer class, and the exclusive upper
        // bound of IsWholeDouble makes it not whole.
        whole =
            numeric == scInteger || (ReadInvariantDouble(text.trimmed(), number) && IsWholeDouble(number));
        return true;
    }
    default:
        return false;
    }
}

QString RemoveWhiteSpace(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (QChar ch : text)
        if (ch != u'\t' && ch != u'\n' && ch != u'\r' && ch != u' ')
            result.append(ch);
    return result;
}

// Needed before QByteArray::fromHex, which skips characters that are not hex digits instead of
// failing. An empty text passes and stands for an empty blob.
bool IsEvenHexText(const QString& text)
{
    if (text.size() % 2 != 0)
        return false;
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

// The significant digits (trailing zeros removed down to one) and decimal exponent of
// value written with n significant digits; false when there are none (infinities, NaN).
bool ScientificDigits(double value, int n, bool& negative, std::string& digits, int& exponent)
{
    char buffer[64];
    // The precision counts digits after the point, and one stands before it, hence n - 1.
    const auto result = std::to_chars(buffer, buffer + 63, value, std::chars_format::scientific, n - 1);
    if (result.ec != std::errc())
        return false;
    std::string text(buffer, result.ptr);
    negative = !text.empty() && text[0] == '-';
    if (negative)
        text.erase(0, 1);
    const std::size_t e = text.find('e');
    // Infinities and NaN are written as words without an "e", which is how they are told apart
    // from numbers.
    if (e == std::string::npos)
        return false;
    digits.clear();
    for (std::size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            digits.push_back(text[i]);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    if (digits.empty())
        return false;
    int power = 0;
    const char* first = text.data() + e + 1;
    if (*first == '+')
        ++first;
    std::from_chars(first, text.data() + text.size(), power);
    // The exponent is counted for a point in front of the first digit. With n = 15, 1234.5 is
    // written as 1.23450000000000e+03, giving the digits "12345" and the exponent 4, that is
    // 0.12345 * 10^4.
    exponent = power + 1;
    return true;
}

// Expects at least one digit and the exponent as ScientificDigits gives it. "12345" with 4 gives
// "1234.5", "12" with 4 is padded to "1200", and "5" with -2 gives "0.005". Outside -6 to 18 the
// scientific form is used: "15" with 20 gives "1.5E19".
std::string FormatDecimalDigits(bool negative, const std::string& digits, int exponent)
{
    std::string text = negative ? "-" : "";
    const int count = int(digits.size());
    if (exponent >= -6 && exponent <= 0) {
        text += "0.";
        text.append(std::size_t(-exponent), '0');
        text += digits;
    } else if (exponent >= 1 && exponent <= 18) {
        if (count > exponent) {
            text += digits.substr(0, std::size_t(exponent));
            text += '.';
            text += digits.substr(std::size_t(exponent));
        } else {
            text += digits;
            text.append(std::size_t(exponent - count), '0');
        }
    } else {
        text += digits[0];
        if (count > 1) {
            text += '.';
            text += digits.substr(1);
        }
        text += 'E';
        text += std::to_string(exponent - 1);
    }
    return text;
}

bool ReadsBackAs(const std::string& text, double value)
{
    double read = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), read);
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && read == value;
}

} // namespace

// The numbers are the engine's own column type codes. Its code for NULL, like any number outside 1
// to 4, takes the default branch.
TSQLiteStorageClass StorageClassOfColumnType(int ColumnType)
{
    switch (ColumnType) {
    case 1:
        return scInteger;
    case 2:
        return scReal;
    case 3:
        return scText;
    case 4:
        return scBlob;
    default:
        return scNull;
    }
}

// The tests are substring searches, and the first hit wins, so their order is part of the rule.
// "POINT" contains "INT" and is INTEGER, an empty type is BLOB, and "DECIMAL(10,2)" matches none
// of them and is NUMERIC.
TSQLiteAffinity AffinityOfDeclaredType(const QString& DeclaredType)
{
    const QString type = DeclaredType.toUpper();
    if (type.contains(QLatin1StringView("INT")))
        return afInteger;
    if (type.contains(QLatin1StringView("CHAR")) || type.contains(QLatin1StringView("CLOB")) ||
        type.contains(QLatin1StringView("TEXT")))
        return afText;
    if (type.isEmpty() || type.contains(QLatin1StringView("BLOB")))
        return afBlob;
    if (type.contains(QLatin1StringView("REAL")) || type.contains(QLatin1StringView("FLOA")) ||
        type.contains(QLatin1StringView("DOUB")))
        return afReal;
    return afNumeric;
}

QString AffinityName(TSQLiteAffinity Affinity)
{
    switch (Affinity) {
    case afText:
        return QStringLiteral("TEXT");
    case afNumeric:
        return QStringLiteral("NUMERIC");
    case afInteger:
        return QStringLiteral("INTEGER");
    case afReal:
        return QStringLiteral("REAL");
    default:
        return QStringLiteral("BLOB");
    }
}

QString StorageClassName(TSQLiteStorageClass StorageClass)
{
    switch (StorageClass) {
    case scInteger:
        return QStringLiteral("INTEGER");
    case scReal:
        return QStringLiteral("REAL");
    case scText:
        return QStringLiteral("TEXT");
    case scBlob:
        return QStringLiteral("BLOB");
    default:
        return QStringLiteral("NULL");
    }
}

// Unlike the affinity, a strict type needs the whole name to match: "VARCHAR" has TEXT affinity
// but is stNone here. INT and INTEGER are the same strict type.
TSQLiteStrictType StrictTypeOf(const QString& TypeName)
{
    const QString type = TypeName.trimmed().toUpper();
    if (type == QLatin1StringView("INT") || type == QLatin1StringView("INTEGER"))
        return stInt;
    if (type == QLatin1StringView("REAL"))
        return stReal;
    if (type == QLatin1StringView("TEXT"))
        return stText;
    if (type == QLatin1StringView("BLOB"))
        return stBlob;
    if (type == QLatin1StringView("ANY"))
        return stAny;
    return stNone;
}

TColumnStorageInfo DeclaredTypeInfo(const QString& DeclaredType, bool Strict)
{
    const TSQLiteStrictType strict = Strict ? StrictTypeOf(DeclaredType) : stNone;
    // The affinity goes in the low bits and the strict type from bit 8 up. The affinity is filled
    // in for STRICT tables too, so a type name that is not a strict one still falls back on the
    // affinity rules.
    return TColumnStorageInfo(AffinityOfDeclaredType(DeclaredType) | (strict << 8));
}

// A strict type settles the answer on its own; the affinity is consulted only for stNone. NULL is
// in every set, because NOT NULL constraints are not known here.
TSQLiteStorageClasses PossibleStorageClasses(TColumnStorageInfo Info)
{
    const TSQLiteStorageClasses all = StorageClassBit(scNull) | StorageClassBit(scInteger) |
                                      StorageClassBit(scReal) | StorageClassBit(scText) |
                                      StorageClassBit(scBlob);
    const TSQLiteStorageClasses null = StorageClassBit(scNull);
    switch (StrictTypeOfInfo(Info)) {
    case stAny:
        return all;
    case stInt:
        return null | StorageClassBit(scInteger);
    case stReal:
        return null | StorageClassBit(scReal);
    case stText:
        return null | StorageClassBit(scText);
    case stBlob:
        return null | StorageClassBit(scBlob);
    case stNone:
        break;
    }
    switch (AffinityOf(Info)) {
    case afText:
        // Numbers become text under TEXT affinity, so the integer and real classes cannot occur.
        // Under REAL affinity integers become reals, and only the integer class drops out.
        return null | StorageClassBit(scText) | StorageClassBit(scBlob);
    case afReal:
        return null | StorageClassBit(scReal) | StorageClassBit(scText) | StorageClassBit(scBlob);
    default:
        return all;
    }
}

QString StorageClassSetText(TSQLiteStorageClasses Classes)
{
    QStringList names;
    for (TSQLiteStorageClass storageClass : EnumerationOrder)
        if (Classes & StorageClassBit(storageClass))
            names.append(StorageClassName(storageClass));
    return names.join(QStringLiteral(", "));
}

// A failed read is reported in Problem, and the value fields mean something only while that is
// clear. Text and NULL cannot fail, and the text is not put into the result, which is why callers
// pass the original text along with the parsed value.
TSQLiteValue ParseStorageValue(TSQLiteStorageClass StorageClass, const QString& Text)
{
    TSQLiteValue value;
    switch (StorageClass) {
    case scInteger:
        if (!ReadInt64(Text.trimmed(), value.AsInt))
            value.Problem = vpNotAnInteger;
        break;
    case scReal:
        if (!TryTextToFloat(Text.trimmed(), value.AsFloat))
            value.Problem = vpNotAReal;
        break;
    case scBlob: {
        // Blanks and line breaks between the digits are allowed, so "01 AB" gives two bytes; an
        // odd number of digits is a problem.
        const QString digits = RemoveWhiteSpace(Text);
        if (IsEvenHexText(digits))
            value.AsBytes = QByteArray::fromHex(digits.toLatin1());
        else
            value.Problem = vpNotHexBytes;
        break;
    }
    default:
        break;
    }
    return value;
}

bool TryTextToFloat(const QString& Text, double& Value)
{
    // The invariant form comes first, so "1.5" means the same in every locale. Only a text that
    // fails there, such as "1,5", is tried with the user's decimal separator.
    if (ReadInvariantDouble(Text, Value))
        return true;
    QLocale locale;
    // Without this a locale that groups with commas would read "1,234" as 1234; it is refused
    // instead.
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double read = locale.toDouble(Text, &ok);
    if (!ok || !std::isfinite(read))
        return false;
    Value = read;
    return true;
}

// Walks the text as sign, digits, point, digits, exponent, and calls it a number only if nothing
// is left over. "12" is an integer; "12." and ".5" are reals; ".", "1e" and "12x" are text.
TSQLiteStorageClass NumericTextClass(const QString& Text)
{
    const QString text = Text.trimmed();
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipSign = [&] {
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            ++i;
    };
    auto skipDigits = [&] {
        const qsizetype start = i;
        while (i < n && text[i].unicode() >= u'0' && text[i].unicode() <= u'9')
            ++i;
        return int(i - start);
    };
    skipSign();
    int digits = skipDigits();
    const bool point = i < n && text[i] == u'.';
    if (point) {
        ++i;
        digits += skipDigits();
    }
    if (digits == 0)
        return scText;
    const bool exponent = i < n && (text[i] == u'e' || text[i] == u'E');
    if (exponent) {
        ++i;
        skipSign();
        if (skipDigits() == 0)
            return scText;
    }
    if (i < n)
        return scText;
    std::int64_t integer = 0;
    // Digits alone are not enough for an integer: the number must also fit 64 bits.
    // "99999999999999999999" does not and is classed as real.
    if (!point && !exponent && ReadInt64(text, integer))
        return scInteger;
    return scReal;
}

// False means that a STRICT column refuses the value. Stored is written in that case too and must
// then be ignored. Without a strict type the result is always true.
bool StoredClassFor(TColumnStorageInfo Info, TSQLiteStorageClass Bound, const QString& Text, double Value,
                    TSQLiteStorageClass& Stored)
{
    Stored = Bound;
    const TSQLiteStrictType strict = StrictTypeOfInfo(Info);
    if (strict == stNone) {
        Stored = StoredClassAfterAffinity(AffinityOf(Info), Bound, Text, Value);
        return true;
    }
    // NULL is accepted before any type is looked at; a NOT NULL constraint is not considered here.
    if (Bound == scNull)
        return true;
    bool whole = false;
    switch (strict) {
    case stAny:
        return true;
    case stInt:
        Stored = scInteger;
        // The number has to be whole, not the bound class: real 3.0 and the text "3.0" are stored
        // as integer 3, while 2.5 and "abc" are refused.
        return NumericValue(Bound, Text, Value, whole) && whole;
    case stReal:
        Stored = scReal;
        return NumericValue(Bound, Text, Value, whole);
    case stText:
        Stored = scText;
        // Integers and reals are accepted and become text; only a blob is refused.
        return Bound != scBlob;
    case stBlob:
        return Bound == scBlob;
    default:
        return false;
    }
}

// Tries the text as each class in turn. "12" under INTEGER affinity ends as an integer when bound
// as integer, real or text, so only the first of these is listed, followed by the blob (12 is
// valid hex) and NULL. A class is skipped when the text does not parse as it or the column refuses
// it.
TSQLiteStorageOptions GetStorageOptions(TColumnStorageInfo Info, const QString& Text)
{
    TSQLiteStorageOptions options;
    for (TSQLiteStorageClass bound : EnumerationOrder) {
        const TSQLiteValue value = ParseStorageValue(bound, Text);
        if (!value.Ok())
            continue;
        TSQLiteStorageClass stored = scNull;
        if (!StoredClassFor(Info, bound, Text, value.AsFloat, stored))
            continue;
        bool known = false;
        for (const TSQLiteStorageOption& option : options)
            known = known || option.Stored == stored;
        if (!known)
            options.push_back({bound, stored});
    }
    return options;
}

// Value must be Text parsed as Option.Bound, and Option must be one the column's rules produced:
// the conversions below count on that pairing and do not check it again.
QString StoragePreviewText(const TSQLiteStorageOption& Option, const QString& Text, const TSQLiteValue& Value)
{
    switch (Option.Stored) {
    case scInteger: {
        if (Option.Bound == scInteger)
            return QString::number(Value.AsInt);
        // StoredClassFor lets a real become an integer only when it is whole and within range, so
        // the cast fits and the truncation drops nothing.
        if (Option.Bound == scReal)
            return QString::number(std::int64_t(std::trunc(Value.AsFloat)));
        std::int64_t integer = 0;
        // The integer read comes before the float read to keep all digits: "9007199254740993"
        // would lose its last digit as a double. Texts such as "3.0" go on to the float read.
        if (ReadInt64(Text.trimmed(), integer))
            return QString::number(integer);
        double number = 0;
        if (TryTextToFloat(Text.trimmed(), number) && IsWholeDouble(std::trunc(number)))
            return QString::number(std::int64_t(std::trunc(number)));
        return QStringLiteral("0");
    }
    case scText:
        return DisplayTextExcerpt(Text, 60);
    case scBlob:
        return HexBytesExcerpt(Value.AsBytes, 32);
    case scReal: {
        if (Option.Bound == scReal)
            return ExactFloatText(Value.AsFloat);
        if (Option.Bound == scInteger)
            return ExactFloatText(double(Value.AsInt));
        double number = 0;
        if (!TryTextToFloat(Text.trimmed(), number))
            number = 0;
        return ExactFloatText(number);
    }
    default:
        return QString();
    }
}

// Looks for the shortest form that gives the same double back, starting at 15 significant digits.
// 0.1 is done at once as "0.1"; the sum 0.1 + 0.2 fails with 15 and 16 digits, which both give
// "0.3", and comes out as "0.30000000000000004" with 17.
QString ExactFloatText(double Value)
{
    std::string rendering;
    for (int n = 15; n <= 17; ++n) {
        bool negative = false;
        std::string digits;
        int exponent = 0;
        if (!ScientificDigits(Value, n, negative, digits, exponent))
            break;
        rendering = FormatDecimalDigits(negative, digits, exponent);
        if (ReadsBackAs(rendering, Value))
            return QString::fromLatin1(rendering.data(), qsizetype(rendering.size()));
    }
    if (!rendering.empty())
        return QString::fromLatin1(rendering.data(), qsizetype(rendering.size()));
    // No digits (infinities, NaN): the general form's own words.
    const TFloatFormatSettings invariant;
    return FloatToStrF(Value, TFloatFormat::ffGeneral, 15, 0, invariant);
}

TDateReadings GetDateReadings(double Number, bool NumberIsInteger)
{
    // Indexed by the time type itself, so the names must stay in the order of TNumTimeType, from
    // ntJulianDay to ntMicrosoftTicks.
    static const char* const Names[] = {"Julian Day",        "Unix seconds",          "Unix milliseconds",
                                        "Unix microseconds", "Days since 1899-12-30", "Microsoft Ticks"};
    TDateReadings readings;
    for (int kind = ntJulianDay; kind <= ntMicrosoftTicks; ++kind) {
        TDateReading reading;
        reading.Name = QString::fromLatin1(Names[kind]);
        // Each reading has its own try block: a number out of range for one unit is marked
        // invalid, and the other units are still read.
        try {
            TDateTime value;
            if (NumberIsInteger) {
                const double rounded = std::nearbyint(Number);
                // The cast to a 64-bit integer is undefined for a double outside its range, so the
                // range is tested first.
                if (!IsWholeDouble(rounded))
                    throw EIntOverflow();
                value = Int64ToDateTime(std::int64_t(rounded), TNumTimeType(kind));
            } else {
                value = NumToDateTime(Number, TNumTimeType(kind));
            }
            reading.Text = DateTimeToSQLText(value);
            reading.Valid = true;
        } catch (const Exception&) {
            reading.Text.clear();
            reading.Valid = false;
        }
        readings.push_back(reading);
    }
    return readings;
}

QString RenderControlChars(const QString& Text)
{
    QString result;
    result.reserve(Text.size());
    for (QChar ch : Text) {
        switch (ch.unicode()) {
        case u'\t':
            result += QStringLiteral("<TAB>");
            break;
        case u'\n':
            result += QStringLiteral("<LF>");
            break;
        case u'\r':
            result += QStringLiteral("<CR>");
            break;
        case u'\0':
            result += QStringLiteral("<NUL>");
            break;
        default:
            result += ch;
        }
    }
    return result;
}

// The cut is made after rendering, so Length counts rendered characters: a tab takes five of them,
// as "<TAB>". The dots come on top of Length.
QString DisplayTextExcerpt(const QString& Text, int Length)
{
    const QString rendered = RenderControlChars(Text);
    if (rendered.size() > Length)
        return rendered.left(Length) + QStringLiteral("...");
    return rendered;
}

// Gives a line break only when the text uses exactly one kind; a text without breaks and one with
// mixed breaks both give an empty string.
QString DetectLineBreak(const QString& Text)
{
    bool crlf = false;
    bool lf = false;
    bool cr = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] == u'\r') {
            if (i + 1 < Text.size() && Text[i + 1] == u'\n') {
                crlf = true;
                // Stepping over the LF keeps a CR LF pair from also counting as a lone LF, which
                // would make the text look mixed.
                ++i;
            } else {
                cr = true;
            }
        } else if (Text[i] == u'\n') {
            lf = true;
        }
    }
    if (int(crlf) + int(lf) + int(cr) != 1)
        return QString();
    return crlf ? QStringLiteral("\r\n") : lf ? QStringLiteral("\n") : QStringLiteral("\r");
}

QString HexBytesExcerpt(const QByteArray& Bytes, int Count)
{
    if (Bytes.isEmpty())
        return QString();
    // A Count of 0 or less shows all bytes. With a Count of 2, the bytes 01 AB FF give "01 AB
    // ...".
    const bool cut = Count > 0 && Count < Bytes.size();
    const QByteArray shown = cut ? Bytes.left(Count) : Bytes;
    QString text = QString::fromLatin1(shown.toHex(' ').toUpper());
    if (cut)
        text += QStringLiteral(" ...");
    return text;
}
