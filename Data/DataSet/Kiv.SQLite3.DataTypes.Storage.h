// How dates, times, GUIDs and booleans are written to and read from SQLite values: one
// process-wide settings record, published as immutable snapshots because record readers
// on worker threads consult it while the main thread changes it. It lives with the data
// layer, below the engine access, because the date-time field's own text input reads it.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>

enum TTimeType : std::uint8_t
{
    ttTextISO8601,
    ttText,
    ttNumeric
};

// The numeric date/time storage kinds (their conversions live with the date-time routines).
enum TNumTimeType : std::uint8_t
{
    ntJulianDay,
    ntUnixTimeSec,
    ntUnixTimeMilliSec,
    ntUnixTimeMicroSec,
    ntDayCount1899,
    ntMicrosoftTicks
};

enum TGuidType : std::uint8_t
{
    gtBlob,
    gtText,
    gtTextWithBraces
};

struct TSQLiteStorageSettings
{
    TNumTimeType NumTimeType = ntJulianDay;
    TTimeType TimeType = ttText;
    TGuidType GuidType = gtBlob;
    QString BooleanTrueValues = QStringLiteral("1;true;t");
    QString BooleanFalseValues = QStringLiteral("0;false;f");

    friend bool operator==(const TSQLiteStorageSettings&, const TSQLiteStorageSettings&) = default;
};

// The settings in force now. A reader keeps the snapshot for as long as it needs one
// consistent view; it never changes under it. Any thread.
[[nodiscard]] std::shared_ptr<const TSQLiteStorageSettings> SQLiteStorageSettings();

// Publishes new settings; they apply to the next value written or read. Any thread,
// normally the main thread.
void SetSQLiteStorageSettings(const TSQLiteStorageSettings& settings);

// True when one of the ";"-separated items of List equals Word ignoring letter case. Items
// are not trimmed; an empty item matches an empty Word.
[[nodiscard]] bool WordInList(const QString& List, const QString& Word);

// Reads trimmed Text with the configured true and false words, the true words first.
// False, with Value false, for empty text and for a word in neither list.
[[nodiscard]] bool TextToBool(const QString& Text, bool& Value);

// The integers a double holds exactly: -2^53 to 2^53, both ends included.
[[nodiscard]] constexpr bool IsSafeInteger(std::int64_t Value) noexcept
{
    return Value >= -9007199254740992LL && Value <= 9007199254740992LL;
}

// Module start-up and shut-down: both put the defaults in force.
void InitializeSQLiteStorageSettings();
void FinalizeSQLiteStorageSettings();
