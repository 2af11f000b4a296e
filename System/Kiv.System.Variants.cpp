/*
 * Converts, compares and prints the values a TVariant holds, and carries them to and from
 * QVariant. Numeric conversions go through ReadNumber, which reduces a number, Boolean, date or
 * text to a TNumber; ReadInteger, ReadCurrency and ReadDouble then fit that to the target. The As
 * methods and VarAsType share these readers, so they agree on rounding and errors. VarCompareValue
 * reads a text as the other operand's kind and may raise, CompareVariants ranks kinds without
 * converting, and operator== demands the same stored type.
 */
#include "Kiv.System.Variants.h"

#include "Kiv.System.GUIDVariant.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QVariantList>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

// Grants the free functions of this file access to the stored alternative.
class TVariantAccess
{
public:
    static const TVariant::TValue& Value(const TVariant& v) { return v.FValue; }
    // Starts from a default variant and replaces its value, so the alternative is exactly the one
    // passed in and no converting constructor gets a say.
    static TVariant Make(TVariant::TValue value)
    {
        TVariant v;
        v.FValue = std::move(value);
        return v;
    }
    static TVariant::TValue AnsiValue(QByteArray bytes) { return TVariant::TAnsiText{std::move(bytes)}; }
    static TVariant::TValue BytesValue(QByteArray bytes) { return TVariant::TBytes{std::move(bytes)}; }
    // The list is held as shared const data: copies of the stored value point at one vector, which
    // nobody may change afterwards.
    static TVariant::TValue ItemsValue(std::vector<TVariant> items)
    {
        return TVariant::TItems{std::make_shared<const std::vector<TVariant>>(std::move(items))};
    }
    // Null when another alternative is stored. The pointer leads into v itself, so it must not
    // outlive v or an assignment to it; the same goes for Bytes() and Items().
    static const QByteArray* Ansi(const TVariant& v)
    {
        const auto* p = std::get_if<TVariant::TAnsiText>(&v.FValue);
        return p ? &p->Bytes : nullptr;
    }
    static const QByteArray* Bytes(const TVariant& v)
    {
        const auto* p = std::get_if<TVariant::TBytes>(&v.FValue);
        return p ? &p->Bytes : nullptr;
    }
    static const std::vector<TVariant>* Items(const TVariant& v)
    {
        const auto* p = std::get_if<TVariant::TItems>(&v.FValue);
        return p ? p->Items.get() : nullptr;
    }
};

namespace {

using TAccess = TVariantAccess;

// Type code of each alternative of TVariant::TValue, in its order.
constexpr std::array<TVarType, 20> kVarTypes{
    varEmpty,  varNull,     varSmallint, varInteger,         varSingle,
    varDouble, varCurrency, varDate,     varBoolean,         varShortInt,
    varByte,   varWord,     varLongWord, varInt64,           varUInt64,
    varString, varUString,  varGUID,     varArray | varByte, varArray | varVariant};

struct TTypeName
{
    TVarType Type;
    const char* Name;
};
// Searched in order by VarTypeAsText(). Variant is listed although no single value has that code,
// because it names the elements of an item array: "Array Variant".
constexpr std::array<TTypeName, 19> kTypeNames{{{varEmpty, "Empty"},
                                                {varNull, "Null"},
                                                {varSmallint, "Smallint"},
                                                {varInteger, "Integer"},
                                                {varSingle, "Single"},
                                                {varDouble, "Double"},
                                                {varCurrency, "Currency"},
                                                {varDate, "Date"},
                                                {varBoolean, "Boolean"},
                                                {varVariant, "Variant"},
                                                {varShortInt, "ShortInt"},
                                                {varByte, "Byte"},
                                                {varWord, "Word"},
                                                {varLongWord, "LongWord"},
                                                {varInt64, "Int64"},
                                                {varUInt64, "UInt64"},
                                                {varString, "String"},
                                                {varUString, "UnicodeString"},
                                                {varGUID, "GUID"}}};

// Days from 1899-12-30 to the Julian day count's origin.
constexpr qint64 kJulianDayOfZero = 2415019;
constexpr qint64 kMsPerDay = 86400000;

// The noreturn mark matters here: value-returning functions end in this call without a return
// statement after it.
[[noreturn]] void ThrowCast(TVarType from, TVarType to)
{
    throw EVariantTypeCastError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                                    .arg(VarTypeAsText(from), VarTypeAsText(to)));
}

[[noreturn]] void ThrowOverflow(TVarType from, TVarType to)
{
    throw EVariantOverflowError(
        QStringLiteral("Overflow while converting variant of type (%1) into type (%2)")
            .arg(VarTypeAsText(from), VarTypeAsText(to)));
}

[[noreturn]] void ThrowInvalidOp()
{
    throw EVariantInvalidOpError(QStringLiteral("Invalid variant operation"));
}

// The general float text the settings files and messages use: `digits` significant
// digits, fixed notation
// while the integer part has at most `digits` digits and the magnitude is at least
// 0.00001, otherwise mantissa "E" exponent (no plus sign, no leading zeros).
QString FloatToText(double value, int digits)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Also catches negative zero, which would otherwise print with a sign.
    if (value == 0)
        return QStringLiteral("0");
    std::array<char, 64> buffer{};
    // Rounding happens here, before the exponent is looked at. With 7 digits 999999.96 becomes
    // 1.000000e+06, so the layout below is chosen for 1000000 and not for the unrounded value.
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::scientific, digits - 1)
                         .ptr;
    const QString sci = QString::fromLatin1(buffer.data(), int(end - buffer.data()));
    const bool negative = sci.startsWith(u'-');
    const qsizetype ePos = sci.indexOf(u'e');
    // Leaves the bare digits, without sign or point: -1234.5 gives "12345" once the trailing zeros
    // are gone, with exponent 3.
    QString mantissa = sci.mid(negative ? 1 : 0, ePos - (negative ? 1 : 0)).remove(u'.');
    const int exponent = sci.mid(ePos + 1).toInt();
    // At least one digit must stay, since the layouts below take the first one.
    while (mantissa.size() > 1 && mantissa.endsWith(u'0'))
        mantissa.chop(1);
    QString text;
    // 1.5e20 at 15 digits has exponent 20 and prints as "1.5E20"; 0.00001 has exponent -5 and
    // still prints in fixed notation.
    if (exponent >= digits || exponent < -5) {
        text = mantissa.left(1);
        if (mantissa.size() > 1)
            text += u'.' + mantissa.mid(1);
        text += u'E' + QString::number(exponent);
    } else if (exponent < 0) {
        // The zeros between the point and the first digit: 0.00012 has exponent -4 and digits
        // "12", so three zeros go in.
        text = QStringLiteral("0.") + QString(-exponent - 1, u'0') + mantissa;
    } else if (mantissa.size() <= exponent + 1) {
        // A whole number whose trailing zeros were stripped gets them back: 1200 has digits "12"
        // and exponent 3, so two zeros are added.
        text = mantissa + QString(exponent + 1 - mantissa.size(), u'0');
    } else {
        text = mantissa.left(exponent + 1) + u'.' + mantissa.mid(exponent + 1);
    }
    return negative ? u'-' + text : text;
}

// Works on the scaled integer alone, so no binary rounding enters the text: -12345 prints as
// "-1.2345" and 15000 as "1.5".
QString CurrencyToText(Currency value)
{
    const bool negative = value.Scaled < 0;
    // Magnitude in unsigned arithmetic: the smallest value has no positive counterpart.
    const std::uint64_t magnitude = negative ? 0 - std::uint64_t(value.Scaled) : std::uint64_t(value.Scaled);
    QString text = QString::number(magnitude / 10000);
    // Padding to four digits keeps the leading zeros of the fraction: 500 gives "0500", then "05",
    // and the result is "0.05". A whole amount strips down to nothing and gets no point.
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += u'.' + fraction;
    return negative ? u'-' + text : text;
}

QString DateTimeToText(TDateTime value)
{
    // Infinities, NaN and day counts beyond a thousand million print as plain numbers, because the
    // integer cast and the calendar below need a bounded value.
    if (!std::isfinite(value.Value) || std::abs(value.Value) > 1e9)
        return FloatToText(value.Value, 15);
    // The whole part is the day and the size of the fraction is the time, counted forwards even
    // before day zero: -1.25 is 1899-12-29 06:00:00, not 18:00.
    qint64 days = qint64(std::trunc(value.Value));
    qint64 ms = qint64(std::llround(std::abs(value.Value - double(days)) * kMsPerDay));
    // Rounding to milliseconds can reach a full day, which QTime cannot hold. For 1.9999999999 the
    // count becomes 86400000, so the day moves to 2 and the time to midnight.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        days += value.Value < 0 ? -1 : 1;
    }
    const QDate date = QDate::fromJulianDay(days + kJulianDayOfZero);
    QString text = date.toString(QStringLiteral("yyyy-MM-dd"));
    // Midnight prints as the date alone, and milliseconds appear just when they are not zero.
    // TextToDateTime() accepts all three forms.
    if (ms != 0) {
        const QTime time = QTime::fromMSecsSinceStartOfDay(int(ms));
        text +=
            u' ' + time.toString(time.msec() ? QStringLiteral("HH:mm:ss.zzz") : QStringLiteral("HH:mm:ss"));
    }
    return text;
}

// The reverse of the split in DateTimeToText(): before day zero the time is subtracted, so
// 1899-12-29 06:00 becomes -1 - 0.25 = -1.25. Adding it would give -0.75, which reads back as a
// different day.
TDateTime DateTimeFromParts(const QDate& date, const QTime& time)
{
    const double days = double(date.toJulianDay() - kJulianDayOfZero);
    const double fraction = double(time.msecsSinceStartOfDay()) / double(kMsPerDay);
    return TDateTime(days >= 0 ? days + fraction : days - fraction);
}

// Tries date with time, then date, then time alone. Null means that no format fitted, and
// ReadDouble() then reads the text as a number.
std::optional<TDateTime> TextToDateTime(const QString& text)
{
    const QString t = text.trimmed();
    // Each format has to fit the whole text, so a value without seconds or with milliseconds needs
    // an entry of its own.
    static const std::array<const char*, 4> dateTimeFormats{"yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd HH:mm:ss",
                                                            "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss"};
    for (const char* format : dateTimeFormats) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(format));
        if (dt.isValid())
            return DateTimeFromParts(dt.date(), dt.time());
    }
    const QDate date = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
    if (date.isValid())
        return DateTimeFromParts(date, QTime(0, 0));
    // A time without a date falls on day zero, so its value is just the fraction: "06:00" gives
    // 0.25.
    for (const char* format : {"HH:mm:ss.zzz", "HH:mm:ss", "HH:mm"}) {
        const QTime time = QTime::fromString(t, QString::fromLatin1(format));
        if (time.isValid())
            return TDateTime(double(time.msecsSinceStartOfDay()) / double(kMsPerDay));
    }
    return std::nullopt;
}

// A number written with "." as decimal separator, optional sign, optional exponent and
// blanks around it.
std::optional<double> TextToDouble(const QString& text)
{
    // Characters outside Latin-1 turn into a question mark here, which the filter below rejects.
    QByteArray t = text.trimmed().toLatin1();
    // std::from_chars does not accept a leading plus sign.
    if (t.startsWith('+'))
        t.remove(0, 1);
    if (t.isEmpty())
        return std::nullopt;
    // Keeps out words such as "inf" and "nan", which std::from_chars would accept as numbers.
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' || c == '-' ||
              c == '+'))
            return std::nullopt;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(t.constData(), t.constData() + t.size(), value);
    // The filter lets through texts such as "1-2" or "1.5e"; the parser stops early in them, and
    // the end check turns them away.
    if (ptr != t.constData() + t.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::nullopt;
    return value;
}

// Reads whole decimal integers within 64 signed bits. "12.5" stops at the point and
// "9223372036854775808" is out of range; both give null, and ReadNumber() goes on to read them as
// floats.
std::optional<std::int64_t> TextToInt64(const QString& text)
{
    QByteArray t = text.trimmed().toLatin1();
    if (t.startsWith('+'))
        t.remove(0, 1);
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(t.constData(), t.constData() + t.size(), value);
    if (t.isEmpty() || ec != std::errc() || ptr != t.constData() + t.size())
        return std::nullopt;
    return value;
}

// The UTF-16 text of a text variant (8-bit text read as UTF-8), or null.
std::optional<QString> TextOf(const TVariant& v)
{
    if (const QString* s = v.TryGet<QString>())
        return *s;
    if (const QByteArray* a = TAccess::Ansi(v))
        return QString::fromUtf8(*a);
    return std::nullopt;
}

// A number as an exact integer, a float, or a scaled currency: the common ground on which
// numeric conversions and comparisons work.
struct TNumber
{
    // Says which of the three fields below carries the value; the other two stay 0. A default
    // TNumber is the integer 0.
    enum class TKind
    {
        Int,
        Float,
        Curr
    } Kind = TKind::Int;
    // Wide enough for both the signed and the unsigned 64-bit range, and for either multiplied by
    // 10000 in CompareNumbers().
    __int128 Int = 0;
    long double Float = 0;
    std::int64_t Scaled = 0;

    // Exact only as far as long double goes: a large integer may be rounded where that type has
    // fewer than 64 bits of precision.
    [[nodiscard]] long double AsFloat() const
    {
        switch (Kind) {
        case TKind::Int:
            return static_cast<long double>(Int);
        case TKind::Curr:
            return static_cast<long double>(Scaled) / 10000.0L;
        case TKind::Float:
            break;
        }
        return Float;
    }
};

// The numeric value of a variant that is held as a number, Boolean or date; null otherwise.
std::optional<TNumber> NumberOf(const TVariant& v)
{
    return std::visit(
        [](const auto& x) -> std::optional<TNumber> {
            using T = std::decay_t<decltype(x)>;
            TNumber n;
            // Must come before the integral branch, because bool is an integral type too. True
            // counts as -1, so it equals the number -1 and sorts before False.
            if constexpr (std::is_same_v<T, bool>) {
                n.Int = x ? -1 : 0;
            } else if constexpr (std::is_integral_v<T>) {
                n.Int = x;
            } else if constexpr (std::is_floating_point_v<T>) {
                n.Kind = TNumber::TKind::Float;
                n.Float = x;
            } else if constexpr (std::is_same_v<T, TDateTime>) {
                // A date counts as its number of days, which lets it be compared with plain
                // numbers.
                n.Kind = TNumber::TKind::Float;
                n.Float = x.Value;
            } else if constexpr (std::is_same_v<T, Currency>) {
                n.Kind = TNumber::TKind::Curr;
                n.Scaled = x.Scaled;
            } else {
                // Unassigned, Null, texts, GUIDs and arrays end up here. CompareVariants() uses
                // this answer to tell its number kind from the others.
                return std::nullopt;
            }
            return n;
        },
        TAccess::Value(v));
}

// The numeric value of any variant that has one: numbers as they are, Unassigned as 0,
// texts read as integers or floats. Null, GUIDs, arrays and unreadable texts raise.
TNumber ReadNumber(const TVariant& v, TVarType target)
{
    if (v.IsEmpty())
        return TNumber{};
    if (auto n = NumberOf(v))
        return *n;
    if (auto text = TextOf(v)) {
        // Integers are tried first to keep every digit: "9007199254740993" read as a double would
        // come out as 9007199254740992.
        if (auto i = TextToInt64(*text)) {
            TNumber n;
            n.Int = *i;
            return n;
        }
        if (auto d = TextToDouble(*text)) {
            TNumber n;
            n.Kind = TNumber::TKind::Float;
            n.Float = *d;
            return n;
        }
    }
    ThrowCast(v.VarType(), target);
}

// Rounds half to even: float-to-integer conversions must not drift upwards on halves.
long double RoundHalfEven(long double x)
{
    // Taking the floor makes the difference non-negative for either sign: 2.5 gives 2, 3.5 gives
    // 4, and -2.5 has floor -3, which is odd, so it gives -2. NaN and infinities pass through
    // unchanged, and the callers test for them.
    const long double floor = std::floor(x);
    const long double diff = x - floor;
    if (diff > 0.5L)
        return floor + 1;
    if (diff < 0.5L)
        return floor;
    return std::fmod(floor, 2.0L) == 0 ? floor : floor + 1;
}

// Gives the value rounded and within min and max, both included, or raises an overflow. The limits
// apply after rounding: for a ShortInt 127.4 gives 127, while 127.5 rounds to the even 128 and
// raises.
__int128 ReadInteger(const TVariant& v, TVarType target, __int128 min, __int128 max)
{
    const TNumber n = ReadNumber(v, target);
    __int128 result = 0;
    if (n.Kind == TNumber::TKind::Int) {
        result = n.Int;
    } else {
        const long double f = RoundHalfEven(n.AsFloat());
        // This has to precede the cast, since converting NaN, an infinity or a value too large for
        // the integer type is undefined.
        if (!std::isfinite(f) || f < static_cast<long double>(min) || f > static_cast<long double>(max))
            ThrowOverflow(v.VarType(), target);
        result = static_cast<__int128>(f);
    }
    // Checks the integer path, and repeats the float path exactly: a limit such as 2^63 - 1 may
    // have been rounded up when it was turned into a long double above.
    if (result < min || result > max)
        ThrowOverflow(v.VarType(), target);
    return result;
}

template <class T>
T ReadIntegral(const TVariant& v, TVarType target)
{
    // The 128-bit limits hold the range of signed and unsigned targets alike, and the narrowing
    // cast loses nothing because ReadInteger() has checked the range.
    return T(ReadInteger(v, target, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

double ReadDouble(const TVariant& v, TVarType target)
{
    // Only a date target tries the date formats. A text that fits none falls through to the number
    // reading, so "1.5" as a date is day 1 at noon.
    if (auto text = TextOf(v); text && target == varDate) {
        if (auto dt = TextToDateTime(*text))
            return dt->Value;
    }
    return double(ReadNumber(v, target).AsFloat());
}

Currency ReadCurrency(const TVariant& v)
{
    const TNumber n = ReadNumber(v, varCurrency);
    // A currency is passed on as its scaled integer, without a detour through floating point.
    if (n.Kind == TNumber::TKind::Curr)
        return Currency::FromScaled(n.Scaled);
    // Rounds to the fourth decimal: 2.34567 becomes 23456.7, then 23457, which is 2.3457.
    const long double scaled = RoundHalfEven(n.AsFloat() * 10000.0L);
    constexpr auto kMin = static_cast<long double>(std::numeric_limits<std::int64_t>::min());
    constexpr auto kMax = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
    // The upper test includes equality because kMax may have been rounded up to 2^63, which no
    // longer fits the cast.
    if (!std::isfinite(scaled) || scaled < kMin || scaled >= kMax)
        ThrowOverflow(v.VarType(), varCurrency);
    return Currency::FromScaled(static_cast<std::int64_t>(scaled));
}

// The words true and false are taken in any letter case. Other texts must be numbers, where
// anything but zero is true: "0.5" is true, "0" is false and "yes" raises. Unassigned is false.
bool ReadBoolean(const TVariant& v)
{
    if (auto text = TextOf(v)) {
        if (text->trimmed().compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (text->trimmed().compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
    }
    const TNumber n = ReadNumber(v, varBoolean);
    return n.Kind == TNumber::TKind::Int ? n.Int != 0 : n.AsFloat() != 0;
}

QString ReadText(const TVariant& v, TVarType target)
{
    // 8-bit text is handled ahead of the visit, whose last branch raises for any alternative it
    // has no text for, Null and arrays among them.
    if (const QByteArray* a = TAccess::Ansi(v))
        return QString::fromUtf8(*a);
    // Bool is tested before the integral types so that it prints as a word. A Single gets 7 digits
    // and a Double 15, which hides the binary noise: 0.1 held as a Single prints as "0.1", not
    // "0.100000001490116".
    return std::visit(
        [&](const auto& x) -> QString {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QString();
            else if constexpr (std::is_same_v<T, bool>)
                return x ? QStringLiteral("True") : QStringLiteral("False");
            else if constexpr (std::is_integral_v<T>)
                return QString::number(x);
            else if constexpr (std::is_same_v<T, float>)
                return FloatToText(x, 7);
            else if constexpr (std::is_same_v<T, double>)
                return FloatToText(x, 15);
            else if constexpr (std::is_same_v<T, Currency>)
                return CurrencyToText(x);
            else if constexpr (std::is_same_v<T, TDateTime>)
                return DateTimeToText(x);
            else if constexpr (std::is_same_v<T, QString>)
                return x;
            else if constexpr (std::is_same_v<T, QUuid>)
                return GUIDToString(x);
            else
                ThrowCast(v.VarType(), target);
        },
        TAccess::Value(v));
}

TVariantRelationship FromSign(int sign)
{
    return sign < 0   ? TVariantRelationship::vrLessThan
           : sign > 0 ? TVariantRelationship::vrGreaterThan
                      : TVariantRelationship::vrEqual;
}

// Compares two numbers exactly where both are integers or currencies; NaN gives no order.
std::optional<int> CompareNumbers(const TNumber& a, const TNumber& b)
{
    using K = TNumber::TKind;
    if (a.Kind == K::Int && b.Kind == K::Int)
        return a.Int < b.Int ? -1 : a.Int > b.Int ? 1 : 0;
    // An integer is brought to the currency scale instead of the other way round: 1.5 against 1 is
    // compared as 15000 against 10000. The 128-bit product cannot overflow for 64-bit values.
    if (a.Kind != K::Float && b.Kind != K::Float) {
        const __int128 x = a.Kind == K::Curr ? __int128(a.Scaled) : a.Int * 10000;
        const __int128 y = b.Kind == K::Curr ? __int128(b.Scaled) : b.Int * 10000;
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const long double x = a.AsFloat();
    const long double y = b.AsFloat();
    if (std::isnan(x) || std::isnan(y))
        return std::nullopt;
    return x < y ? -1 : x > y ? 1 : 0;
}

} // namespace

TVariant TVariant::FromAnsiString(const QByteArray& text)
{
    return TAccess::Make(TAccess::AnsiValue(text));
}

TVariant TVariant::FromBytes(const QByteArray& bytes)
{
    return TAccess::Make(TAccess::BytesValue(bytes));
}

TVariant TVariant::FromArray(std::vector<TVariant> items)
{
    return TAccess::Make(TAccess::ItemsValue(std::move(items)));
}

TVarType TVariant::VarType() const noexcept
{
    // The index of the stored alternative selects the code, so the table and TVariant::TValue must
    // be changed together.
    return kVarTypes[FValue.index()];
}

// Null raises here, as in the other As methods for plain values, while Unassigned converts to
// false, zero or an empty text.
bool TVariant::AsBoolean() const
{
    if (IsNull())
        ThrowCast(varNull, varBoolean);
    return ReadBoolean(*this);
}

std::int32_t TVariant::AsInteger() const
{
    if (IsNull())
        ThrowCast(varNull, varInteger);
    return ReadIntegral<std::int32_t>(*this, varInteger);
}

std::int64_t TVariant::AsInt64() const
{
    if (IsNull())
        ThrowCast(varNull, varInt64);
    return ReadIntegral<std::int64_t>(*this, varInt64);
}

double TVariant::AsDouble() const
{
    if (IsNull())
        ThrowCast(varNull, varDouble);
    return ReadDouble(*this, varDouble);
}

Currency TVariant::AsCurrency() const
{
    if (IsNull())
        ThrowCast(varNull, varCurrency);
    return ReadCurrency(*this);
}

// Takes numbers as day counts and texts as dates, times or numbers, by way of the date target in
// ReadDouble().
TDateTime TVariant::AsDateTime() const
{
    if (IsNull())
        ThrowCast(varNull, varDate);
    return TDateTime(ReadDouble(*this, varDate));
}

QString TVariant::AsString() const
{
    if (IsNull())
        ThrowCast(varNull, varUString);
    return ReadText(*this, varUString);
}

QUuid TVariant::AsGUID() const
{
    return VarToGUID(*this);
}

// 8-bit text gives its bytes as stored. UTF-16 text raises, since no encoding is chosen for it
// here.
QByteArray TVariant::AsBytes() const
{
    if (const QByteArray* b = TAccess::Bytes(*this))
        return *b;
    if (const QByteArray* a = TAccess::Ansi(*this))
        return *a;
    ThrowCast(VarType(), varArray | varByte);
}

qsizetype TVariant::ArrayCount() const
{
    if (const QByteArray* b = TAccess::Bytes(*this))
        return b->size();
    if (const auto* items = TAccess::Items(*this))
        return qsizetype(items->size());
    ThrowInvalidOp();
}

TVariant TVariant::ArrayElement(qsizetype index) const
{
    // ArrayCount() also raises for a variant that is not an array, so past this check either the
    // bytes or the item list exists.
    if (index < 0 || index >= ArrayCount())
        throw EVariantBadIndexError(QStringLiteral("Variant or safe array index out of bounds"));
    // The cast keeps bytes above 127 positive: 0xFF comes out as 255 even where char is signed.
    if (const QByteArray* b = TAccess::Bytes(*this))
        return TVariant(std::uint8_t(b->at(index)));
    return (*TAccess::Items(*this))[std::size_t(index)];
}

// Compares type and value without conversion: Integer 1 and Double 1 differ here, though
// VarSameValue() calls them the same.
bool operator==(const TVariant& a, const TVariant& b)
{
    // Besides giving the answer, this makes sure that std::get below finds the same alternative in
    // b.
    if (a.FValue.index() != b.FValue.index())
        return false;
    // NaN equals NaN here, so a variant equals its own copy. Item lists that share one vector are
    // equal at once; others are compared item by item, which comes back to this operator.
    return std::visit(
        [&](const auto& x) -> bool {
            using T = std::decay_t<decltype(x)>;
            const T& y = std::get<T>(b.FValue);
            if constexpr (std::is_floating_point_v<T>)
                return x == y || (std::isnan(x) && std::isnan(y));
            else if constexpr (std::is_same_v<T, TDateTime>)
                return x == y || (std::isnan(x.Value) && std::isnan(y.Value));
            else if constexpr (std::is_same_v<T, TVariant::TItems>)
                return x.Items == y.Items || *x.Items == *y.Items;
            else
                return x == y;
        },
        a.FValue);
}

TVariant VarAsType(const TVariant& value, TVarType type)
{
    const TVarType from = value.VarType();
    // Comes before the array test, so an array can be asked for its own type and is returned as it
    // is.
    if (from == type)
        return value;
    // Unassigned and Null can be reached from any value, so both are handled before the sources
    // that cannot be converted.
    if (type == varEmpty)
        return TVariant();
    if (type == varNull)
        return TVariant::Null();
    // Past this point the source is Unassigned, a number, a Boolean, a date, a text or a GUID, and
    // the target is not an array.
    if (value.IsNull() || value.IsArray() || (type & varArray))
        ThrowCast(from, type);
    switch (type) {
    case varSmallint:
        return ReadIntegral<std::int16_t>(value, type);
    case varInteger:
        return ReadIntegral<std::int32_t>(value, type);
    case varShortInt:
        return ReadIntegral<std::int8_t>(value, type);
    case varByte:
        return ReadIntegral<std::uint8_t>(value, type);
    case varWord:
        return ReadIntegral<std::uint16_t>(value, type);
    case varLongWord:
        return ReadIntegral<std::uint32_t>(value, type);
    case varInt64:
        return ReadIntegral<std::int64_t>(value, type);
    case varUInt64:
        return ReadIntegral<std::uint64_t>(value, type);
    case varSingle: {
        const double d = ReadDouble(value, type);
        // Only a finite value can overflow; infinities and NaN have a Single counterpart and pass.
        // The check comes first because casting a finite double outside the float range is
        // undefined.
        if (std::isfinite(d) && std::abs(d) > double(std::numeric_limits<float>::max()))
            ThrowOverflow(from, type);
        return float(d);
    }
    case varDouble:
        return ReadDouble(value, type);
    case varDate:
        return TDateTime(ReadDouble(value, type));
    case varCurrency:
        return ReadCurrency(value);
    case varBoolean:
        return ReadBoolean(value);
    case varUString:
        return ReadText(value, type);
    case varString:
        // Written as UTF-8, the encoding in which TextOf() and ReadText() read 8-bit text back.
        return TVariant::FromAnsiString(ReadText(value, type).toUtf8());
    case varGUID:
        return VarToGUID(value);
    default:
        ThrowCast(from, type);
    }
}

// Null becomes an empty text instead of raising as in AsString(); arrays still raise.
QString VarToStr(const TVariant& value)
{
    return value.IsNull() ? QString() : value.AsString();
}

QString VarTypeAsText(TVarType type)
{
    // The element type is named after the prefix, so varArray | varByte gives "Array Byte".
    if (type & varArray)
        return QStringLiteral("Array ") + VarTypeAsText(type & varTypeMask);
    for (const TTypeName& entry : kTypeNames)
        if (entry.Type == type)
            return QString::fromLatin1(entry.Name);
    // A code without a name is shown as hexadecimal, padded to four digits, so that error messages
    // can still report it.
    return QStringLiteral("$%1").arg(type, 4, 16, QLatin1Char('0')).toUpper();
}

// Orders two values after bringing them to a common kind. Raises for arrays, and for a text that
// cannot be read as the other operand's kind.
TVariantRelationship VarCompareValue(const TVariant& a, const TVariant& b)
{
    const bool aClear = a.IsEmpty() || a.IsNull();
    const bool bClear = b.IsEmpty() || b.IsNull();
    // Decided before the array test, so comparing an array with Unassigned or Null gives an order
    // and does not raise.
    if (aClear || bClear) {
        if (a.VarType() == b.VarType())
            return TVariantRelationship::vrEqual;
        // Unassigned, then Null, then every value.
        const int rankA = a.IsEmpty() ? 0 : a.IsNull() ? 1 : 2;
        const int rankB = b.IsEmpty() ? 0 : b.IsNull() ? 1 : 2;
        return FromSign(rankA - rankB);
    }
    if (a.IsArray() || b.IsArray())
        ThrowInvalidOp();
    // One GUID is enough: the other operand is converted by VarToGUID().
    if (VarIsGUID(a) || VarIsGUID(b))
        return FromSign(CompareGUIDs(VarToGUID(a), VarToGUID(b)));
    const auto textA = TextOf(a);
    const auto textB = TextOf(b);
    // Two texts are compared as texts even if both look like numbers: "10" comes before "9",
    // whereas "10" against the number 9 is greater.
    if (textA && textB) {
        const int c = textA->compare(*textB, Qt::CaseSensitive);
        return FromSign(c);
    }
    TNumber x;
    TNumber y;
    if (textA || textB) {
        // A text meets a number, Boolean or date: it is read as that kind of value first.
        const TVariant& text = textA ? a : b;
        // This holds a value in every case: Unassigned, Null, arrays, GUIDs and a second text have
        // been dealt with above, which leaves the kinds NumberOf() knows.
        const TNumber other = *NumberOf(textA ? b : a);
        const TVarType otherType = (textA ? b : a).VarType();
        TNumber read;
        if (otherType == varDate) {
            read.Kind = TNumber::TKind::Float;
            read.Float = ReadDouble(text, varDate);
        } else if (otherType == varBoolean) {
            // Uses the same -1 and 0 as NumberOf(). The text "5" therefore equals True, because it
            // is first read as a Boolean.
            read.Int = ReadBoolean(text) ? -1 : 0;
        } else {
            read = ReadNumber(text, otherType);
        }
        // Puts the operands back in their original order; otherwise the sign would be reversed
        // whenever the text is b.
        x = textA ? read : other;
        y = textA ? other : read;
    } else {
        x = *NumberOf(a);
        y = *NumberOf(b);
    }
    const auto c = CompareNumbers(x, y);
    return c ? FromSign(*c) : TVariantRelationship::vrNotEqual;
}

// Unassigned and Null each match only their own kind. NaN is not the same as itself here, and two
// arrays raise as in VarCompareValue().
bool VarSameValue(const TVariant& a, const TVariant& b)
{
    if (a.IsEmpty() || b.IsEmpty() || a.IsNull() || b.IsNull())
        return a.VarType() == b.VarType();
    return VarCompareValue(a, b) == TVariantRelationship::vrEqual;
}

// Orders by kind first and by value within a kind. No text is read as a number, because an
// exception leaving a noexcept function ends the program. The text "5" therefore comes after the
// number 10.
int CompareVariants(const TVariant& a, const TVariant& b) noexcept
{
    // Numbers, Booleans and dates share one rank, so they are compared by value with each other.
    // The last line is reached by arrays alone: bytes rank 5, item lists 6.
    const auto rank = [](const TVariant& v) {
        if (v.IsEmpty())
            return 0;
        if (v.IsNull())
            return 1;
        if (NumberOf(v))
            return 2;
        if (TextOf(v))
            return 3;
        if (VarIsGUID(v))
            return 4;
        return TAccess::Bytes(v) ? 5 : 6;
    };
    const int rankA = rank(a);
    const int rankB = rank(b);
    if (rankA != rankB)
        return rankA < rankB ? -1 : 1;
    switch (rankA) {
    case 2: {
        const TNumber x = *NumberOf(a);
        const TNumber y = *NumberOf(b);
        if (const auto c = CompareNumbers(x, y))
            return *c;
        // NaN after every number, equal to itself.
        return std::isnan(x.AsFloat()) - std::isnan(y.AsFloat());
    }
    case 3: {
        const int c = TextOf(a)->compare(*TextOf(b), Qt::CaseSensitive);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    case 4:
        return CompareGUIDs(*a.TryGet<QUuid>(), *b.TryGet<QUuid>());
    case 5: {
        const QByteArray& x = *TAccess::Bytes(a);
        const QByteArray& y = *TAccess::Bytes(b);
        // Compares the common length as unsigned bytes, so 0x80 comes after 0x7F. When one array
        // is the start of the other, the shorter comes first.
        const int c = std::memcmp(x.constData(), y.constData(), std::size_t(std::min(x.size(), y.size())));
        if (c != 0)
            return c < 0 ? -1 : 1;
        return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
    }
    case 6: {
        const auto& x = *TAccess::Items(a);
        const auto& y = *TAccess::Items(b);
        // The first pair of items that differs decides, nested lists included; only then does the
        // length count.
        for (std::size_t i = 0; i < std::min(x.size(), y.size()); ++i)
            if (const int c = CompareVariants(x[i], y[i]))
                return c;
        return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
    }
    // Ranks 0 and 1 have no value to compare: two Unassigned or two Nulls are equal.
    default:
        return 0;
    }
}

QVariant VariantToQVariant(const TVariant& value)
{
    // Null travels as a valid QVariant holding nullptr, which keeps it apart from Unassigned, an
    // invalid QVariant. VariantFromQVariant() tells them apart the same way.
    if (value.IsNull())
        return QVariant::fromValue(nullptr);
    if (const QByteArray* b = TAccess::Bytes(value))
        return *b;
    if (const auto* items = TAccess::Items(value)) {
        QVariantList list;
        for (const TVariant& item : *items)
            list.append(VariantToQVariant(item));
        return list;
    }
    // Currency and TDateTime keep their own meta types, so they come back unchanged. The last
    // branch is left with 8-bit text, which leaves as a QString and returns as UTF-16 text.
    return std::visit(
        [&](const auto& x) -> QVariant {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QVariant();
            else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QUuid> ||
                               std::is_arithmetic_v<T> || std::is_same_v<T, Currency> ||
                               std::is_same_v<T, TDateTime>)
                return QVariant::fromValue(x);
            else
                return QVariant(ReadText(value, varUString));
        },
        TAccess::Value(value));
}

TVariant VariantFromQVariant(const QVariant& value)
{
    if (!value.isValid())
        return TVariant();
    const QMetaType type = value.metaType();
    // These two types are compared as meta types because they have no constant id that the switch
    // below could use.
    if (type == QMetaType::fromType<TDateTime>())
        return value.value<TDateTime>();
    if (type == QMetaType::fromType<Currency>())
        return value.value<Currency>();
    switch (type.id()) {
    case QMetaType::Nullptr:
        return TVariant::Null();
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Char:
    case QMetaType::SChar:
        return value.value<std::int8_t>();
    case QMetaType::UChar:
        return value.value<std::uint8_t>();
    case QMetaType::Short:
        return value.value<std::int16_t>();
    case QMetaType::UShort:
        return value.value<std::uint16_t>();
    case QMetaType::Int:
        return value.toInt();
    case QMetaType::UInt:
        return value.toUInt();
    // The width of long depends on the platform, so it is widened to 64 bits on all of them.
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Float:
        return value.toFloat();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QUuid:
        return value.toUuid();
    // Taken as raw bytes, not as 8-bit text, which matches what VariantToQVariant() sends for a
    // byte array.
    case QMetaType::QByteArray:
        return TVariant::FromBytes(value.toByteArray());
    case QMetaType::QDate:
        return DateTimeFromParts(value.toDate(), QTime(0, 0));
    // As in TextToDateTime(), a time alone is a fraction of day zero: 18:00 gives 0.75.
    case QMetaType::QTime:
        return TDateTime(double(value.toTime().msecsSinceStartOfDay()) / double(kMsPerDay));
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // Takes the date and time as the QDateTime shows them; its time zone or offset is not
        // kept.
        return DateTimeFromParts(dt.date(), dt.time());
    }
    case QMetaType::QVariantList: {
        std::vector<TVariant> items;
        // Items are converted one by one, nested lists included, so a single item of an
        // unsupported type makes the whole conversion raise.
        for (const QVariant& item : value.toList())
            items.push_back(VariantFromQVariant(item));
        return TVariant::FromArray(std::move(items));
    }
    default:
        throw EVariantTypeCastError(
            QStringLiteral("Could not convert variant of type (%1) into type (Variant)")
                .arg(QString::fromLatin1(type.name())));
    }
}
