// How dates, times, GUIDs and booleans are written to and read from SQLite values: one
// process-wide settings record, published as immutable snapshots because record readers
// on worker threads consult it while the main thread changes it.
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

// Module start-up and shut-down: both put the defaults in force.
void InitializeSQLiteStorageSettings();
void FinalizeSQLiteStorageSettings();
