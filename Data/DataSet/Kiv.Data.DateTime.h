// Date-time values (days since 1899-12-30) to and from the forms SQLite columns hold:
// the fixed texts the program writes, a tolerant reader for ISO-8601-like text, and the
// numeric kinds (Julian day, Unix seconds/milliseconds/microseconds, day count, ticks).
// Free functions without state; any thread.
#pragma once

#include "Kiv.Data.Fields.h"
#include "Kiv.SQLite3.DataTypes.Storage.h"

#include "Kiv.System.StringBuilder.h" // EIntOverflow
#include "Kiv.System.Variants.h"

#include <QString>

#include <cstdint>
#include <optional>

inline constexpr double JulianDayOf1899 = 2415018.5;
inline constexpr double UnixDateDelta = 25569;
inline constexpr std::int64_t TicksOf1899 = 599264352000000000;
inline constexpr std::int64_t TicksPerDay = 864000000000;

[[nodiscard]] double DateTimeToJulianDay(TDateTime value);
[[nodiscard]] TDateTime JulianDayToDateTime(double value);

// Raise EIntOverflow when the tick count does not fit 64 bits (the value rounded half to
// even).
[[nodiscard]] std::int64_t DateTimeToTicks(TDateTime value);
[[nodiscard]] TDateTime TicksToDateTime(std::int64_t ticks);

// Whole seconds since 1970-01-01 00:00 of a value taken as UTC (the fraction dropped
// toward zero), times unitsPerSecond (1, 1000 or 1000000 for the Unix kinds). Raises
// EIntOverflow when the result does not fit 64 bits.
[[nodiscard]] std::int64_t DateTimeToUnixTime(TDateTime value, std::int64_t unitsPerSecond);

// A stored number of the given kind as a date-time; Unix milliseconds and microseconds
// keep their milliseconds. An unknown kind gives 0. Raises EIntOverflow for ticks beyond
// 64 bits.
[[nodiscard]] TDateTime NumToDateTime(double value, TNumTimeType kind);
[[nodiscard]] TDateTime Int64ToDateTime(std::int64_t value, TNumTimeType kind);

// Reads ISO-8601-like text ("2024-01-31T10:20:30.123Z", "20240131 10:20", "10:20",
// compact fractions, a time-zone offset that is dropped so the time is taken as written)
// or, when the whole text is a number in the default locale's format, a number of the
// given kind. Nothing when the text cannot be read or its value lies outside
// 0001-01-01 .. 9999-12-31. Never raises.
[[nodiscard]] std::optional<TDateTime> TextToDateTimeValue(const QString& text, TNumTimeType kind);

// "yyyy-mm-dd hh:nn:ss.zzz", "yyyy-mm-dd", "hh:nn:ss.zzz" and the ISO form with "T",
// whatever the locale. Raise EConvertError "Invalid argument to date encode" for a value
// outside 0001-01-01 .. 9999-12-31 or not finite.
[[nodiscard]] QString DateTimeToSQLText(TDateTime value);
[[nodiscard]] QString DateToSQLText(TDateTime value);
[[nodiscard]] QString TimeToSQLText(TDateTime value);
[[nodiscard]] QString DateTimeToISO8601Text(TDateTime value);

// 1-based position of the last ch in text, 0 when none.
[[nodiscard]] qsizetype LastCharPos(QChar ch, const QString& text);

// The date-time field of every dataset: its text (display and edit alike) is the fixed
// form for its type, never the locale's; a text assigned to it is read by
// TextToDateTimeValue with the storage settings' numeric kind.
class TDLDateTimeField : public TDateTimeField
{
public:
    TDLDateTimeField() = default;

    // Empty for NULL. A date field gives "yyyy-mm-dd", a time field "hh:nn:ss.zzz" and a
    // date-time field both, space-separated; a number too large for a calendar date is
    // shown as the number itself.
    [[nodiscard]] QString AsString() const override;
    [[nodiscard]] QString GetText(bool displayText) const override;
    // The empty text makes the field NULL. Raises EConvertError "'%s' is not a valid
    // date and time" for text that cannot be read, and the value stays as it was.
    void SetAsString(const QString& value) override;
};

class TDLDateField : public TDLDateTimeField
{
public:
    TDLDateField() { SetDataType(ftDate); }
};

class TDLTimeField : public TDLDateTimeField
{
public:
    TDLTimeField() { SetDataType(ftTime); }
};

// Module start-up: the three classes serve every DateTime, Date and Time column; shut-down
// gives the types back to the framework's own date-time field.
void InitializeDateTimeFields();
void FinalizeDateTimeFields();
