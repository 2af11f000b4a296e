#include "Kiv.Data.SQLLiterals.h"

#include "Kiv.System.DataConversion.h"
#include "Kiv.System.Variants.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    throw EConvertError(QStringLiteral("Conversion error hex to string"));
}

QString HexLiteral(const QByteArray& bytes)
{
    return QStringLiteral("x'") + QString::fromLatin1(bytes.toHex().toUpper()) + u'\'';
}

// Shortest digits that read back as value, in the general float layout: fixed notation
// while the integer part has at most 17 digits and the magnitude is at least 0.00001,
// otherwise mantissa "E" exponent (no plus sign, no leading zeros). digits and exponent10
// receive the same digits as an integer times a power of ten.
QString GeneralFloatText(double value, std::uint64_t& digits, int& exponent10)
{
    std::array<char, 64> buffer{};
    char* const first = buffer.data();
    char* const last = first + buffer.size();
    const std::string_view sci(first, std::to_chars(first, last, value, std::chars_format::scientific).ptr);
    const std::size_t e = sci.find('e');
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' || sci[e + 1] == '-' ? 2 : 1),
                    sci.data() + sci.size(), exponent);
    if (sci[e + 1] == '-')
        exponent = -exponent;
    digits = 0;
    int fraction = 0;
    bool point = false;
    for (std::size_t i = 0; i < e; ++i) {
        if (sci[i] == '.')
            point = true;
        else if (sci[i] >= '0' && sci[i] <= '9') {
            digits = digits * 10 + std::uint64_t(sci[i] - '0');
            fraction += point ? 1 : 0;
        }
    }
    exponent10 = exponent - fraction;
    if (value != 0 && (exponent >= 17 || exponent < -5))
        return QString::fromLatin1(sci.substr(0, e)) + u'E' + QString::number(exponent);
    return QString::fromLatin1(first,
                               std::to_chars(first, last, value, std::chars_format::fixed).ptr - first);
}

__extension__ typedef unsigned __int128 TWide;

// value cut to its top `bits` significant bits, half to even; sticky tells that bits
// below value were dropped before. exponent2 grows by the bits dropped here.
TWide RoundToBits(TWide value, int& exponent2, int bits, bool sticky)
{
    int width = 0;
    for (TWide v = value; v != 0; v >>= 1)
        ++width;
    if (width <= bits)
        return value;
    const int drop = width - bits;
    const TWide half = TWide(1) << (drop - 1);
    const TWide rest = value & ((TWide(1) << drop) - 1);
    TWide kept = value >> drop;
    exponent2 += drop;
    if (rest > half || (rest == half && (sticky || (kept & 1))))
        ++kept;
    return kept;
}

// True when an engine reading digits times 10^exponent10 with one correctly rounded
// operation gets value back, both straight into a double and through the 64-bit
// extended format (rounded twice), as engines built for x86-64 do. Only digit strings
// that fit a double and exponents whose power of ten is exact qualify.
bool DigitsReadBackExactly(double value, std::uint64_t digits, int exponent10)
{
    constexpr std::uint64_t ExactDigits = std::uint64_t(1) << 53;
    if (digits == 0 || exponent10 < -22 || exponent10 > 22)
        return false;
    TWide power = 1;
    for (int i = 0; i < std::abs(exponent10); ++i)
        power *= 10;
    // A whole number that fits 64 bits is read as an integer and converted exactly.
    constexpr double TwoToThe64 = 18446744073709551616.0;
    if (exponent10 >= 0 && std::fabs(value) < TwoToThe64 &&
        TWide(digits) * power == TWide(std::uint64_t(std::fabs(value))))
        return true;
    if (digits >= ExactDigits)
        return false;
    TWide significand = 0;
    int exponent2 = 0;
    bool sticky = false;
    if (exponent10 >= 0) {
        significand = TWide(digits) * power;
    } else {
        // Long division, one bit at a time, to 66 significant bits and a sticky rest.
        TWide remainder = TWide(digits);
        significand = remainder / power;
        remainder %= power;
        int width = 0;
        for (TWide v = significand; v != 0; v >>= 1)
            ++width;
        while (width < 66) {
            remainder <<= 1;
            --exponent2;
            significand <<= 1;
            if (remainder >= power) {
                significand |= 1;
                remainder -= power;
            }
            if (significand != 0)
                ++width;
        }
        sticky = remainder != 0;
    }
    const auto asDouble = [](TWide kept, int exponent) {
        return std::ldexp(double(std::uint64_t(kept)), exponent);
    };
    int direct = exponent2;
    const TWide once = RoundToBits(significand, direct, 53, sticky);
    int extended = exponent2;
    const TWide wide = RoundToBits(significand, extended, 64, sticky);
    const TWide twice = RoundToBits(wide, extended, 53, false);
    const double magnitude = std::fabs(value);
    return asDouble(once, direct) == magnitude && asDouble(twice, extended) == magnitude;
}

// value as an integer times a power of two, the power written as integer literals of
// at most 2^62: every engine computes this without rounding, whatever its decimal
// reader does. -0.75 gives (-3.0/4).
QString ExactBinaryText(double value)
{
    int exponent2 = 0;
    const double fraction = std::frexp(std::fabs(value), &exponent2);
    auto significand = std::uint64_t(std::ldexp(fraction, 53));
    exponent2 -= 53;
    while ((significand & 1) == 0) {
        significand >>= 1;
        ++exponent2;
    }
    QString text = QStringLiteral("(");
    if (value < 0)
        text += u'-';
    text += QString::number(significand) + QStringLiteral(".0");
    const QChar operation = exponent2 < 0 ? u'/' : u'*';
    for (int left = std::abs(exponent2); left > 0;) {
        const int step = std::min(left, 62);
        text += operation + QString::number(std::uint64_t(1) << step);
        left -= step;
    }
    return text + u')';
}

QString QuotedText(QStringView text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += u'\'';
    for (const QChar c : text) {
        result += c;
        if (c == u'\'')
            result += c;
    }
    result += u'\'';
    return result;
}

// A character the text does not hold, to stand for its NULs; a null QChar when the text
// holds every candidate.
QChar FreeMarker(const QString& text)
{
    constexpr char16_t PrivateFirst = 0xE000;
    constexpr char16_t PrivateLast = 0xF8FF;
    std::vector<bool> used(PrivateLast - PrivateFirst + 1);
    for (const QChar c : text)
        if (c.unicode() >= PrivateFirst && c.unicode() <= PrivateLast)
            used[c.unicode() - PrivateFirst] = true;
    for (std::size_t i = 0; i < used.size(); ++i)
        if (!used[i])
            return QChar(char16_t(PrivateFirst + i));
    return {};
}

// The pieces between NULs joined as a balanced tree of ||, so the nesting grows only
// with the logarithm of their number.
QString JoinedAroundNuls(const QList<QStringView>& pieces, qsizetype first, qsizetype last)
{
    if (last - first == 1)
        return QuotedText(pieces[first]);
    const qsizetype middle = first + (last - first) / 2;
    return u'(' + JoinedAroundNuls(pieces, first, middle) + QStringLiteral("||char(0)||") +
           JoinedAroundNuls(pieces, middle, last) + u')';
}

} // namespace

QByteArray HexToBytes(const QString& text)
{
    if (text.size() % 2 != 0)
        throw EConvertError(QStringLiteral("Conversion error hex to string"));
    QByteArray bytes(text.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(HexDigitValue(text[2 * i]) * 16 + HexDigitValue(text[2 * i + 1]));
    return bytes;
}

bool IsSQLHexLiteral(const QString& text)
{
    return text.size() >= 3 && (text[0] == u'x' || text[0] == u'X') && text[1] == u'\'' &&
           text.back() == u'\'';
}

QByteArray SQLLiteralToBytes(const QString& text)
{
    if (IsSQLHexLiteral(text))
        return HexToBytes(text.mid(2, text.size() - 3));
    if (text.size() > 1 && text.front() == u'\'' && text.back() == u'\'')
        return text.mid(1, text.size() - 2).toUtf8();
    return text.toUtf8();
}

QString BytesToSQLLiteral(const QByteArray& bytes)
{
    return bytes.isEmpty() ? QStringLiteral("''") : HexLiteral(bytes);
}

QString BytesToSQLHexLiteral(const QByteArray& bytes)
{
    return HexLiteral(bytes);
}

QString GuidToSQLHexLiteral(const QUuid& guid)
{
    return BytesToSQLLiteral(GUIDToBytes(guid));
}

QString FloatToSQLText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("null");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("9.0e+999") : QStringLiteral("-9.0e+999");
    std::uint64_t digits = 0;
    int exponent10 = 0;
    QString text = GeneralFloatText(value, digits, exponent10);
    // Engines that read decimal text through extended precision, or scale by inexact
    // powers of ten, return a neighbouring double for some digit strings.
    if (value != 0 && !DigitsReadBackExactly(value, digits, exponent10))
        return ExactBinaryText(value);
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'E'))
        text += QStringLiteral(".0");
    return text;
}

QString ReplaceLoneSurrogates(const QString& text)
{
    const qsizetype size = text.size();
    const auto lone = [size](const QChar* units, qsizetype& i) {
        if (!units[i].isSurrogate())
            return false;
        if (units[i].isHighSurrogate() && i + 1 < size && units[i + 1].isLowSurrogate()) {
            ++i;
            return false;
        }
        return true;
    };
    qsizetype i = 0;
    // Most texts are well-formed: they come back shared, without a copy.
    while (i < size && !lone(text.constData(), i))
        ++i;
    if (i == size)
        return text;
    QString result = text;
    QChar* units = result.data();
    for (; i < size; ++i)
        if (lone(units, i))
            units[i] = QChar::ReplacementCharacter;
    return result;
}

QString TextToSQLLiteral(const QString& value)
{
    const QString text = ReplaceLoneSurrogates(value);
    if (!text.contains(QChar(u'\0')))
        return QuotedText(text);
    // One replace() keeps the expression flat however many NULs there are; a chain of ||
    // would pass the engine's limit on expression depth.
    if (const QChar marker = FreeMarker(text); !marker.isNull()) {
        QString marked = text;
        marked.replace(QChar(u'\0'), marker);
        return QStringLiteral("replace(") + QuotedText(marked) + QStringLiteral(", char(") +
               QString::number(marker.unicode()) + QStringLiteral("), char(0))");
    }
    const QList<QStringView> pieces = QStringView(text).split(QChar(u'\0'));
    return JoinedAroundNuls(pieces, 0, pieces.size());
}
