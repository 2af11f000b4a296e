/*
 * Converts date-time values, counted in days from 1899-12-30 with the time as the fraction, to and
 * from Julian days, Unix times, ticks and text, and implements the fields that show and read such
 * text. Reading runs from SetAsString through TextToDateTimeValue to ReadDateTimeText, which tries
 * a plain number first and otherwise cuts the text into parts for EncodeDateTime or EncodeTime.
 * Writing runs through DecodeDateTime and the two part formatters. InitializeDateTimeFields has to
 * register the field classes before they serve their types.
 */
#include "Kiv.Data.DateTime.h"

#include "Kiv.Data.Tools.h"

#include "Kiv.System.SysUtils.h"

#include <QDate>
#include <QLocale>

#include <cmath>

namespace {

constexpr std::int64_t MSecsPerDay = 86400000;
// QDate's Julian day number of 1899-12-30.
constexpr std::int64_t JulianDayNumberOf1899 = 2415019;
// 0001-01-01 and the first day after 9999-12-31 as date-time values.
constexpr double MinDateTime = -693593;
constexpr double EndDateTime = 2958466;

// Halves go to the even neighbour under the default rounding mode.
double RoundHalfEven(double value)
{
    return std::nearbyint(value);
}

// value rounded to a 64-bit integer; EIntOverflow when it does not fit.
std::int64_t RoundToInt64(double value)
{
    // The range test below is written negated so that NaN, for which both comparisons are false,
    // raises too instead of reaching the cast.
    const double rounded = RoundHalfEven(value);
    // 2^63 is exact as a double; every double below it in magnitude fits.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0))
        throw EIntOverflow();
    return static_cast<std::int64_t>(rounded);
}

TDateTime UnixMSecsToDateTime(double msecs)
{
    return TDateTime(UnixDateDelta + msecs / double(MSecsPerDay));
}

struct TDateTimeParts
{
    QDate Date;
    int MSecOfDay = 0;
};

// The lower bound lies a day below MinDateTime because a negative value grows in magnitude through
// its day: -693593.75 is still 0001-01-01, at 18:00.
bool InCalendar(TDateTime value)
{
    return std::isfinite(value.Value) && value.Value > MinDateTime - 1 && value.Value < EndDateTime;
}

// The date and the rounded time of day; a negative value counts its fraction forward
// from the start of its (negative) day, as the encoding below writes it.
TDateTimeParts DecodeDateTime(TDateTime value)
{
    if (!InCalendar(value))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    // Rounding the whole value before splitting it lets a time carry into the date: a positive
    // value a hair below 1 becomes day 1 at 00:00, not 24:00 of day 0. For -1.25 the total is
    // -108000000; division toward zero gives day -1, 1899-12-29, and the remainder of the absolute
    // total gives 21600000 ms, 06:00.
    const auto total = static_cast<std::int64_t>(RoundHalfEven(value.Value * double(MSecsPerDay)));
    const std::int64_t days = total / MSecsPerDay;
    TDateTimeParts parts{QDate::fromJulianDay(days + JulianDayNumberOf1899),
                         int(std::abs(total) % MSecsPerDay)};
    // InCalendar lets through a value just under EndDateTime that rounding has now lifted to the
    // first day of year 10000, which would not fit four digits.
    if (parts.Date.year() > 9999)
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return parts;
}

QString Digits(int value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

QString DatePart(const QDate& date)
{
    return Digits(date.year(), 4) + u'-' + Digits(date.month(), 2) + u'-' + Digits(date.day(), 2);
}

// Expects 0 to 86399999, as DecodeDateTime delivers: 45296789 gives 12:34:56.789.
QString TimePart(int msecOfDay)
{
    return Digits(msecOfDay / 3600000, 2) + u':' + Digits(msecOfDay / 60000 % 60, 2) + u':' +
           Digits(msecOfDay / 1000 % 60, 2) + u'.' + Digits(msecOfDay % 1000, 3);
}

// Covers the space and the control characters below it, tabs and line breaks included, but not
// wider blanks such as the no-break space.
bool IsTrimmed(QChar c)
{
    return c.unicode() <= u' ';
}

QString TrimControls(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && IsTrimmed(text[first]))
        ++first;
    while (last > first && IsTrimmed(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

// Numbers in date-time text follow the default locale's decimal separator.
TNumberFormatSettings LocaleNumberFormat()
{
    const QString decimal = QLocale().decimalPoint();
    TNumberFormatSettings format;
    // A separator of more than one character does not fit the single QChar, so the point stands in
    // for it.
    format.DecimalSeparator = decimal.size() == 1 ? decimal[0] : QChar(u'.');
    return format;
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// One part of a date or time: a locale number, rounded, in 0..65535.
std::optional<int> ReadPart(const QString& piece, const TNumberFormatSettings& format)
{
    double value = 0;
    if (!TryStrToFloat(piece, value, format))
        return std::nullopt;
    // Rounding comes before the range test, and the negated test refuses NaN. Callers rely on the
    // result not being negative: EncodeTime checks upper limits only.
    value = RoundHalfEven(value);
    if (!(value >= 0 && value <= 65535))
        return std::nullopt;
    return int(value);
}

// The fraction after the seconds: up to three digits scaled to milliseconds (".5" is
// 500 ms, ".12" 120 ms); a piece that is not plain digits is read as a number of
// milliseconds.
std::optional<int> ReadMilliseconds(const QString& rest, const TNumberFormatSettings& format)
{
    // Digits past the third are cut, not rounded: "1239" gives 123.
    const QString piece = rest.left(3);
    if (std::all_of(piece.begin(), piece.end(), IsDigit))
        return piece.leftJustified(3, u'0').toInt();
    return ReadPart(piece, format);
}

// yyyymmdd at the start becomes yyyy-mm-dd.
void ExpandCompactDate(QString& s)
{
    if (s.size() < 8)
        return;
    // Only the leading digit of month and day is narrowed here; an impossible date such as month
    // 19 is refused later by EncodeDateTime.
    const auto in = [&](int i, char16_t low, char16_t high) { return s[i] >= low && s[i] <= high; };
    if (in(0, u'1', u'2') && IsDigit(s[1]) && IsDigit(s[2]) && IsDigit(s[3]) && in(4, u'0', u'1') &&
        IsDigit(s[5]) && in(6, u'0', u'3') && IsDigit(s[7])) {
        // The later hyphen goes in first, so that position 4 is still the start of the month for
        // the second insert.
        s.insert(6, u'-');
        s.insert(4, u'-');
    }
}

// A trailing "+hh:mm" or "-hhmm" after the date is dropped, not applied.
void DropZoneOffset(QString& s)
{
    qsizetype i = s.size(); // 1-based position
    // Walks back over digits and colons to the character before them. In
    // "2024-01-31T10:15:00+02:00" that is the plus sign, and the text is cut there; without an
    // offset it is the T and nothing happens. Stopping at position 10 keeps the hyphens of the
    // date from being taken for a sign.
    while (i > 10 && (IsDigit(s[i - 1]) || s[i - 1] == u':'))
        --i;
    if (i > 10 && (s[i - 1] == u'+' || s[i - 1] == u'-'))
        s.truncate(i - 1);
}

// "10:20:30123" becomes "10:20:30.123".
void ExpandCompactFraction(QString& s)
{
    const qsizetype colon = s.lastIndexOf(u':');
    if (colon < 0)
        return;
    if (s.size() - colon - 1 > 2 && IsDigit(s[colon + 3]))
        s.insert(colon + 3, u'.');
}

std::optional<TDateTime> EncodeTime(int hour, int minute, int second, int msec)
{
    if (hour >= 24 || minute >= 60 || second >= 60 || msec >= 1000)
        return std::nullopt;
    // The largest sum is 86399999, well within int. 06:00 gives 21600000 / 86400000 = 0.25.
    return TDateTime(double(((hour * 60 + minute) * 60 + second) * 1000 + msec) / double(MSecsPerDay));
}

std::optional<TDateTime> EncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                                        int msec)
{
    const std::optional<TDateTime> time = EncodeTime(hour, minute, second, msec);
    if (!time || year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return std::nullopt;
    const double days = double(QDate(year, month, day).toJulianDay() - JulianDayNumberOf1899);
    // Before day 0 the time is subtracted, the form DecodeDateTime expects: 1899-12-29 06:00 is -1
    // - 0.25 = -1.25.
    return TDateTime(days >= 0 ? days + time->Value : days - time->Value);
}

std::optional<TDateTime> ReadDateTimeText(const QString& text, TNumTimeType kind)
{
    const TNumberFormatSettings format = LocaleNumberFormat();
    QString s = TrimControls(text);
    if (s.isEmpty())
        return std::nullopt;
    // Numbers come before any date pattern, so a bare "20240131" is a number of the given kind;
    // ExpandCompactDate matters only when more text follows the eight digits, as in "20240131
    // 10:15".
    if (double number = 0; TryStrToFloat(s, number, format)) {
        // A number far outside the calendar (an eight-digit date read as a Julian day)
        // is no readable date either.
        const TDateTime value = NumToDateTime(number, kind);
        return InCalendar(value) ? std::optional(value) : std::nullopt;
    }
    if (s.endsWith(u'Z', Qt::CaseInsensitive))
        s.chop(1);
    // The order matters: DropZoneOffset counts on the date filling ten positions, so the hyphens
    // must be in by then, and ExpandCompactFraction looks for the last colon, which would be the
    // offset's if that were still there.
    ExpandCompactDate(s);
    DropZoneOffset(s);
    ExpandCompactFraction(s);
    s.replace(u'T', u' ');

    std::optional<int> year;
    std::optional<int> month;
    std::optional<int> day;
    if (s.contains(u'-')) {
        // The hyphens must stand after exactly four and two characters, so "24-01-31" is refused.
        // Text without a hyphen is read as a time alone.
        if (s.indexOf(u'-') != 4)
            return std::nullopt;
        year = ReadPart(s.left(4), format);
        s.remove(0, 5);
        if (s.indexOf(u'-') != 2)
            return std::nullopt;
        month = ReadPart(s.left(2), format);
        s.remove(0, 3);
        day = ReadPart(s.left(2), format);
        // Takes the separator after the day along with it, whatever character it is.
        s.remove(0, 3);
        if (!year || !month || !day)
            return std::nullopt;
    }
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
    // Each step ends the reading when nothing is left.
    const auto read = [&]() -> bool {
        s = TrimControls(s);
        if (s.isEmpty())
            return true;
        // The hour needs two characters and a colon, so "9:05" is refused. Parts not reached keep
        // their zero: "10:20" means 10:20:00.000.
        if (s.indexOf(u':') != 2)
            return false;
        const std::optional<int> h = ReadPart(s.left(2), format);
        s.remove(0, 3);
        const qsizetype colon = s.indexOf(u':');
        if (colon >= 0 && colon != 2)
            return false;
        const std::optional<int> n = ReadPart(s.left(2), format);
        // Removes the colon too when seconds follow; otherwise just the two minute digits.
        s.remove(0, colon == 2 ? 3 : 2);
        if (!h || !n)
            return false;
        hour = *h;
        minute = *n;
        s = TrimControls(s);
        if (s.isEmpty())
            return true;
        const qsizetype dot = s.indexOf(u'.');
        if (dot >= 0 && dot != 2)
            return false;
        const std::optional<int> sec = ReadPart(s.left(2), format);
        s.remove(0, dot == 2 ? 3 : 2);
        if (!sec)
            return false;
        second = *sec;
        s = TrimControls(s);
        if (s.isEmpty())
            return true;
        const std::optional<int> ms = ReadMilliseconds(s, format);
        if (!ms)
            return false;
        msec = *ms;
        return true;
    };
    if (!read())
        return std::nullopt;
    // A time alone comes back as a fraction of day 0.
    if (year)
        return EncodeDateTime(*year, *month, *day, hour, minute, second, msec);
    return EncodeTime(hour, minute, second, msec);
}

} // namespace

double DateTimeToJulianDay(TDateTime value)
{
    return value.Value + JulianDayOf1899;
}

TDateTime JulianDayToDateTime(double value)
{
    return TDateTime(value - JulianDayOf1899);
}

std::int64_t DateTimeToUnixTime(TDateTime value, std::int64_t unitsPerSecond)
{
    // Fractions of a second are dropped toward zero before scaling, so 1.5 s after the epoch gives
    // 1000, not 1500, with 1000 units per second. The small nudge away from zero makes up for the
    // inexact day fraction: a whole second that computes as 9.9999995 still counts as 10.
    const double seconds =
        std::trunc((value.Value - UnixDateDelta) * 86400.0 + (value.Value >= UnixDateDelta ? 1e-6 : -1e-6));
    // The limit lies inside the 64-bit range, so the cast below is defined; NaN fails the test as
    // well.
    if (!(seconds >= -9.2e18 && seconds <= 9.2e18))
        throw EIntOverflow();
    std::int64_t result = 0;
    if (__builtin_mul_overflow(std::int64_t(seconds), unitsPerSecond, &result))
        throw EIntOverflow();
    return result;
}

std::int64_t DateTimeToTicks(TDateTime value)
{
    std::int64_t ticks = RoundToInt64(value.Value * double(TicksPerDay));
    if (__builtin_add_overflow(ticks, TicksOf1899, &ticks))
        throw EIntOverflow();
    return ticks;
}

TDateTime TicksToDateTime(std::int64_t ticks)
{
    std::int64_t sinceZero = 0;
    if (__builtin_sub_overflow(ticks, TicksOf1899, &sinceZero))
        throw EIntOverflow();
    // Whole days apart from the rest keeps the precision a double cannot hold for the sum.
    return TDateTime(double(sinceZero / TicksPerDay) + double(sinceZero % TicksPerDay) / double(TicksPerDay));
}

// Unix values are rounded to whole seconds or milliseconds first: 1.5 as ntUnixTimeSec means 2 s,
// and microseconds lose everything below a millisecond. A tick count beyond 64 bits raises
// EIntOverflow.
TDateTime NumToDateTime(double value, TNumTimeType kind)
{
    switch (kind) {
    case ntJulianDay:
        return JulianDayToDateTime(value);
    case ntUnixTimeSec:
        return UnixMSecsToDateTime(RoundHalfEven(value) * 1000);
    case ntUnixTimeMilliSec:
        return UnixMSecsToDateTime(RoundHalfEven(value));
    case ntUnixTimeMicroSec:
        return UnixMSecsToDateTime(RoundHalfEven(value / 1000));
    case ntDayCount1899:
        return TDateTime(value);
    case ntMicrosoftTicks:
        return TicksToDateTime(RoundToInt64(value));
    }
    return TDateTime();
}

TDateTime Int64ToDateTime(std::int64_t value, TNumTimeType kind)
{
    switch (kind) {
    case ntJulianDay:
        return JulianDayToDateTime(double(value));
    case ntUnixTimeSec:
        return TDateTime(UnixDateDelta + double(value) / 86400);
    case ntUnixTimeMilliSec:
        // Whole seconds and the rest are divided apart: 1500 ms is 1 s plus 500 ms. The remainder
        // takes the sign of the value, so times before the epoch add up as well.
        return TDateTime(UnixDateDelta + double(value / 1000) / 86400 + double(value % 1000) / 86400000);
    case ntUnixTimeMicroSec:
        return TDateTime(UnixDateDelta + double(value / 1000000) / 86400 +
                         double(value % 1000000) / 86400000000.0);
    case ntDayCount1899:
        return TDateTime(double(value));
    case ntMicrosoftTicks:
        return TicksToDateTime(value);
    }
    return TDateTime();
}

std::optional<TDateTime> TextToDateTimeValue(const QString& text, TNumTimeType kind)
{
    try {
        // An Exception raised while converting counts as unreadable text, so callers have one
        // failure to test for.
        return ReadDateTimeText(text, kind);
    } catch (const Exception&) {
        return std::nullopt;
    }
}

QString DateTimeToSQLText(TDateTime value)
{
    const TDateTimeParts parts = DecodeDateTime(value);
    return DatePart(parts.Date) + u' ' + TimePart(parts.MSecOfDay);
}

QString DateToSQLText(TDateTime value)
{
    return DatePart(DecodeDateTime(value).Date);
}

QString TimeToSQLText(TDateTime value)
{
    return TimePart(DecodeDateTime(value).MSecOfDay);
}

QString DateTimeToISO8601Text(TDateTime value)
{
    const TDateTimeParts parts = DecodeDateTime(value);
    return DatePart(parts.Date) + u'T' + TimePart(parts.MSecOfDay);
}

// Answers a 1-based position, 0 when the character is absent: the last b of "abcb" is at 4.
qsizetype LastCharPos(QChar ch, const QString& text)
{
    return text.lastIndexOf(ch) + 1;
}

QString TDLDateTimeField::AsString() const
{
    if (IsNull())
        return QString();
    const TDateTime value = AsDateTime();
    // The text functions below raise EConvertError for a value outside the calendar; the base
    // class's text is used for it instead.
    if (!InCalendar(value))
        return TDateTimeField::AsString();
    switch (DataType()) {
    case ftDate:
        return DateToSQLText(value);
    case ftTime:
        return TimeToSQLText(value);
    default:
        return DateTimeToSQLText(value);
    }
}

// The flag is ignored, so both kinds of text a caller may ask for are the same.
QString TDLDateTimeField::GetText(bool) const
{
    return AsString();
}

void TDLDateTimeField::SetAsString(const QString& value)
{
    if (value.isEmpty())
        return Clear();
    // Text that is a plain number is read by the storage settings' number kind, so the same digits
    // can mean different dates under different settings.
    const std::optional<TDateTime> read = TextToDateTimeValue(value, SQLiteStorageSettings()->NumTimeType);
    if (!read)
        throw EConvertError(Format(QStringLiteral("'%s' is not a valid date and time"), {value}));
    SetAsDateTime(*read);
}

void InitializeDateTimeFields()
{
    RegisterFieldClass(ftDateTime, &CreateFieldOf<TDLDateTimeField>);
    RegisterFieldClass(ftDate, &CreateFieldOf<TDLDateField>);
    RegisterFieldClass(ftTime, &CreateFieldOf<TDLTimeField>);
}

// Puts TDateTimeField in place for all three types, whatever class was registered for them before.
void FinalizeDateTimeFields()
{
    for (const TFieldType type : {ftDateTime, ftDate, ftTime})
        RegisterFieldClass(type, &CreateFieldOf<TDateTimeField>);
}
