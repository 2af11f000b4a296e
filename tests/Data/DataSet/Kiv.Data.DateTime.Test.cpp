/*
 * Checks the conversions between text, numbers and TDateTime, and the date and time fields built
 * on them. Most checks are tables of cases fed through parameterized tests, with results compared
 * as written text, so the reading checks lean on DateTimeToSQLText, which has its own table
 * further down. Failure takes two forms: unreadable text gives an empty optional, while numbers
 * that don't fit and dates that can't be written raise. The last part drives the same conversions
 * through a data set's fields, where unreadable text raises too. The default locale is shared by
 * the whole process, so the fixture that changes it puts it back.
 */
#include "Kiv.Data.DateTime.h"

#include "Kiv.Data.Modules.h"

#include "ModuleScope.h"
#include "RowsDataSet.h"
#include "TestPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>

namespace {

// Results are compared as their written text, which shows a wrong millisecond or day at once.
QString Written(std::optional<TDateTime> value)
{
    // DateTimeToSQLText raises for a value outside the calendar, so a reader that let such a value
    // through would fail the test with an exception instead of giving the marker text.
    return value ? DateTimeToSQLText(*value) : QStringLiteral("(unreadable)");
}

// Gives failure messages a readable kind. The cast value 99 used in one case below lands on the
// fallback text instead of reading past the table.
const char* KindName(TNumTimeType kind)
{
    // Indexed by the enum's value, so the order here must match the order of TNumTimeType, with
    // ntMicrosoftTicks last.
    static constexpr const char* Names[] = {"ntJulianDay",        "ntUnixTimeSec",  "ntUnixTimeMilliSec",
                                            "ntUnixTimeMicroSec", "ntDayCount1899", "ntMicrosoftTicks"};
    return kind <= ntMicrosoftTicks ? Names[kind] : "unknown kind";
}

// --- Reading text ---------------------------------------------------------------

struct TReadCase
{
    QString Text;
    // Matters only when Text is a plain number; text in date or time form reads the same under any
    // kind.
    TNumTimeType Kind;
    QString Expected; // written form, or "(unreadable)"
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// TReadCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const TReadCase& c, std::ostream* os)
{
    *os << '{' << c.Text.toStdString() << ", " << KindName(c.Kind) << " -> " << c.Expected.toStdString()
        << '}';
}

class TextToDateTimeValueTest : public ::testing::TestWithParam<TReadCase>
{};

TEST_P(TextToDateTimeValueTest, ReadsAsWritten)
{
    EXPECT_EQ(Written(TextToDateTimeValue(GetParam().Text, GetParam().Kind)), GetParam().Expected);
}

// Must stay equal to the text Written gives for an empty optional, or every case expecting a
// failed read would break.
const QString Unreadable = QStringLiteral("(unreadable)");

// Missing parts have fixed defaults: a date alone means midnight, a time alone falls on day zero,
// 1899-12-30. Milliseconds may follow the seconds without a point, so "30123" is 30 seconds and
// 123 ms. The 1750 case lies before day zero, where the day count is negative but the time of day
// still runs forward.
INSTANTIATE_TEST_SUITE_P(
    IsoLikeText, TextToDateTimeValueTest,
    ::testing::Values(TReadCase{"2024-01-31T10:20:30.123Z", ntJulianDay, "2024-01-31 10:20:30.123"},
                      TReadCase{"2024-01-31t10:20:30.123z", ntJulianDay, "2024-01-31 10:20:30.123"},
                      // The offset is dropped: the time is taken as written.
                      TReadCase{"2024-01-31 10:20:30.123+02:00", ntJulianDay, "2024-01-31 10:20:30.123"},
                      TReadCase{"2024-01-31 10:20:30-0500", ntJulianDay, "2024-01-31 10:20:30.000"},
                      TReadCase{"2024-01-31 10:20:30123", ntJulianDay, "2024-01-31 10:20:30.123"},
                      TReadCase{"20240131 10:20", ntJulianDay, "2024-01-31 10:20:00.000"},
                      TReadCase{" \t2024-01-31\r\n", ntJulianDay, "2024-01-31 00:00:00.000"},
                      TReadCase{"10:20", ntJulianDay, "1899-12-30 10:20:00.000"},
                      TReadCase{"1750-06-01 18:00", ntJulianDay, "1750-06-01 18:00:00.000"},
                      TReadCase{"9999-12-31 23:59:59.999", ntJulianDay, "9999-12-31 23:59:59.999"}));

// A fraction is a fraction of a second: ".5" is half a second, digits past the third are cut.
INSTANTIATE_TEST_SUITE_P(
    Fractions, TextToDateTimeValueTest,
    ::testing::Values(TReadCase{"2024-01-31 10:20:30.5", ntJulianDay, "2024-01-31 10:20:30.500"},
                      TReadCase{"10:20:30.12", ntJulianDay, "1899-12-30 10:20:30.120"},
                      TReadCase{"10:20:30.1239", ntJulianDay, "1899-12-30 10:20:30.123"},
                      TReadCase{"10:20:30.007", ntJulianDay, "1899-12-30 10:20:30.007"}));

// The kind decides what a bare number counts. Day 45322.5 and 638422992000000000 ticks are the
// same noon, since 599264352000000000 + 45322.5 * 864000000000 gives that tick count. The last
// case must come back empty, although NumToDateTime raises EIntOverflow for a tick count that is
// too large.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TextToDateTimeValueTest,
    ::testing::Values(TReadCase{"86400", ntUnixTimeSec, "1970-01-02 00:00:00.000"},
                      TReadCase{"2415018.5", ntJulianDay, "1899-12-30 00:00:00.000"},
                      TReadCase{"1500", ntUnixTimeMilliSec, "1970-01-01 00:00:01.500"},
                      TReadCase{"-1500", ntUnixTimeMilliSec, "1969-12-31 23:59:58.500"},
                      TReadCase{"45322.5", ntDayCount1899, "2024-01-31 12:00:00.000"},
                      TReadCase{"638422992000000000", ntMicrosoftTicks, "2024-01-31 12:00:00.000"},
                      // Eight digits alone are a number, here a day far past the calendar.
                      TReadCase{"20240131", ntJulianDay, Unreadable},
                      TReadCase{"1e300", ntMicrosoftTicks, Unreadable}));

// Covers blank text, wrong field widths or order, and well-formed text with impossible parts:
// February 30, hour 24, minute 60, year 0. A good date doesn't rescue a broken time, as the last
// case shows.
INSTANTIATE_TEST_SUITE_P(BadText, TextToDateTimeValueTest,
                         ::testing::Values(TReadCase{"", ntJulianDay, Unreadable},
                                           TReadCase{" \t ", ntJulianDay, Unreadable},
                                           TReadCase{"2024-1-31", ntJulianDay, Unreadable},
                                           TReadCase{"31.01.2024", ntJulianDay, Unreadable},
                                           TReadCase{"2024-02-30", ntJulianDay, Unreadable},
                                           TReadCase{"24:00", ntJulianDay, Unreadable},
                                           TReadCase{"10:60", ntJulianDay, Unreadable},
                                           TReadCase{"10:20:30.abc", ntJulianDay, Unreadable},
                                           TReadCase{"0000-01-01", ntJulianDay, Unreadable},
                                           TReadCase{"yesterday", ntJulianDay, Unreadable},
                                           TReadCase{"2024-01-31 10:", ntJulianDay, Unreadable}));

class DefaultLocale : public ::testing::Test
{
protected:
    // The default locale outlives the test, and the tables above need the decimal point. Resetting
    // it in the destructor also works when a check fails or throws.
    ~DefaultLocale() override { QLocale::setDefault(QLocale::c()); }
};

TEST_F(DefaultLocale, NumbersFollowItsDecimalSeparator)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 2415019.25 - 2415018.5 is 0.75 of a day after day zero, hence 18:00.
    EXPECT_EQ(Written(TextToDateTimeValue(QStringLiteral("2415019,25"), ntJulianDay)),
              QStringLiteral("1899-12-30 18:00:00.000"));
    // The date pieces are numbers too, so a decimal point no longer reads as one.
    EXPECT_EQ(Written(TextToDateTimeValue(QStringLiteral("2415019.25"), ntJulianDay)), Unreadable);
    // Dates and times hold only whole numbers between their separators, so the German locale
    // leaves them readable.
    EXPECT_EQ(Written(TextToDateTimeValue(QStringLiteral("2024-01-31 10:20"), ntJulianDay)),
              QStringLiteral("2024-01-31 10:20:00.000"));
}

// --- Numeric kinds --------------------------------------------------------------

struct TNumberCase
{
    double Value;
    TNumTimeType Kind;
    QString FromFloat;
    // An empty text skips the integer check in the test body.
    QString FromInt64; // empty when the value is no integer
};

void PrintTo(const TNumberCase& c, std::ostream* os)
{
    *os << '{' << c.Value << ", " << KindName(c.Kind) << '}';
}

class NumericKindTest : public ::testing::TestWithParam<TNumberCase>
{};

// Runs one value through both entry points, which may rightly differ where the integer has lost a
// fraction.
TEST_P(NumericKindTest, ConvertsFloatsAndIntegersAlike)
{
    const TNumberCase& c = GetParam();
    EXPECT_EQ(DateTimeToSQLText(NumToDateTime(c.Value, c.Kind)), c.FromFloat);
    if (!c.FromInt64.isEmpty()) {
        // The cast cuts the fraction: Julian day 2460340.5 becomes 2460340, which is half a day
        // earlier, so that case expects noon of January 30 and not midnight of January 31.
        EXPECT_EQ(DateTimeToSQLText(Int64ToDateTime(std::int64_t(c.Value), c.Kind)), c.FromInt64);
    }
}

// In a negative day count the whole part picks the day and the fraction still counts forward from
// its midnight: -1.25 is one day before 1899-12-30, at 06:00. A kind outside the enum gives day
// zero, whatever the number.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumericKindTest,
    ::testing::Values(
        TNumberCase{2460340.5, ntJulianDay, "2024-01-31 00:00:00.000", "2024-01-30 12:00:00.000"},
        TNumberCase{86400, ntUnixTimeSec, "1970-01-02 00:00:00.000", "1970-01-02 00:00:00.000"},
        // Whole seconds, halves to the even neighbour.
        TNumberCase{1.5, ntUnixTimeSec, "1970-01-01 00:00:02.000", ""},
        TNumberCase{2.5, ntUnixTimeSec, "1970-01-01 00:00:02.000", ""},
        // Milliseconds survive both paths.
        TNumberCase{1500, ntUnixTimeMilliSec, "1970-01-01 00:00:01.500", "1970-01-01 00:00:01.500"},
        TNumberCase{1706696430123, ntUnixTimeMilliSec, "2024-01-31 10:20:30.123", "2024-01-31 10:20:30.123"},
        TNumberCase{-1500, ntUnixTimeMilliSec, "1969-12-31 23:59:58.500", "1969-12-31 23:59:58.500"},
        TNumberCase{1500000, ntUnixTimeMicroSec, "1970-01-01 00:00:01.500", "1970-01-01 00:00:01.500"},
        TNumberCase{1706696430123000, ntUnixTimeMicroSec, "2024-01-31 10:20:30.123",
                    "2024-01-31 10:20:30.123"},
        TNumberCase{45322.25, ntDayCount1899, "2024-01-31 06:00:00.000", ""},
        TNumberCase{-1.25, ntDayCount1899, "1899-12-29 06:00:00.000", ""},
        TNumberCase{599264352000000000.0 + 864000000000.0, ntMicrosoftTicks, "1899-12-31 00:00:00.000",
                    "1899-12-31 00:00:00.000"},
        TNumberCase{12345, TNumTimeType(99), "1899-12-30 00:00:00.000", "1899-12-30 00:00:00.000"}));

TEST(Ticks, CountFromYearOne)
{
    // Day zero of TDateTime, 1899-12-30, lies 693593 days after 0001-01-01, and 693593 *
    // 864000000000 ticks a day is this number.
    EXPECT_EQ(DateTimeToTicks(TDateTime(0)), 599264352000000000);
    EXPECT_EQ(DateTimeToTicks(TDateTime(-693593)), 0); // 0001-01-01
    // A quarter of a day's ticks is six hours. The fraction 0.25 is exact in binary, so the values
    // can be compared directly.
    EXPECT_EQ(TicksToDateTime(599264352000000000 + 864000000000 / 4), TDateTime(0.25));
    const TDateTime noon = *TextToDateTimeValue(QStringLiteral("2024-01-31 12:00"), ntJulianDay);
    EXPECT_EQ(TicksToDateTime(DateTimeToTicks(noon)), noon);
}

// The seconds are made whole before they are multiplied, so a larger unit adds zeros and no
// precision. For 43981.5 that is 18412.5 days after 1970, times 86400, or 1590840000 seconds.
// Cutting goes toward zero: 1.5 seconds before 1970 gives -1, then -1000 in milliseconds.
TEST(UnixTime, WholeSecondsTimesTheUnit)
{
    struct TCase
    {
        double Days;
        // How many units make one second: 1, 1000 for milliseconds, 1000000 for microseconds.
        std::int64_t Units;
        std::int64_t Expected;
    };
    // 1970-01-01, 2020-05-30 12:00:00.750 (the fraction goes), 1969-12-31 23:59:58.5.
    const TCase cases[] = {{UnixDateDelta, 1, 0},
                           {43981.5 + 0.75 / 86400, 1, 1590840000},
                           {43981.5 + 0.75 / 86400, 1000, 1590840000000},
                           {43981.5 + 0.75 / 86400, 1000000, 1590840000000000},
                           {UnixDateDelta - 1.5 / 86400, 1000, -1000}};
    for (const TCase& c : cases)
        EXPECT_EQ(DateTimeToUnixTime(TDateTime(c.Days), c.Units), c.Expected) << c.Days << " x " << c.Units;
    // Seconds that fit, but not once multiplied; and seconds beyond 64 bits.
    EXPECT_THROW((void)DateTimeToUnixTime(TDateTime(2e8), 1000000), EIntOverflow);
    // The same day passes with a unit of 1: about 1.7e13 seconds fit in 64 bits, while 1.7e19
    // microseconds exceed the limit of about 9.2e18.
    EXPECT_NO_THROW((void)DateTimeToUnixTime(TDateTime(2e8), 1));
    EXPECT_THROW((void)DateTimeToUnixTime(TDateTime(1e15), 1), EIntOverflow);
    // NaN has no integer value and is reported like an overflow.
    EXPECT_THROW((void)DateTimeToUnixTime(TDateTime(std::numeric_limits<double>::quiet_NaN()), 1),
                 EIntOverflow);
}

TEST(Ticks, OverflowIsAnError)
{
    // 1e10 days make 8.64e21 ticks, far above the 64-bit limit.
    EXPECT_THROW((void)DateTimeToTicks(TDateTime(1e10)), EIntOverflow);
    EXPECT_THROW((void)DateTimeToTicks(TDateTime(std::numeric_limits<double>::quiet_NaN())), EIntOverflow);
    // Here the overflow comes from moving the origin: taking 599264352000000000 from the smallest
    // 64-bit integer leaves the range.
    EXPECT_THROW((void)TicksToDateTime(std::numeric_limits<std::int64_t>::min()), EIntOverflow);
    EXPECT_THROW((void)NumToDateTime(1e19, ntMicrosoftTicks), EIntOverflow);
    // A try block is used because the message is checked as well as the type.
    try {
        (void)DateTimeToTicks(TDateTime(-1e10));
        FAIL() << "no exception";
    } catch (const EIntOverflow& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Integer overflow"));
    }
}

// The offset ends in .5 because Julian days begin at noon, while TDateTime days begin at midnight.
TEST(JulianDay, IsDayCountPlusOffset)
{
    EXPECT_EQ(DateTimeToJulianDay(TDateTime(0)), 2415018.5);
    EXPECT_EQ(JulianDayToDateTime(2415019.5), TDateTime(1));
}

// --- Writing text ---------------------------------------------------------------

struct TWriteCase
{
    double Value;
    QString DateTime;
    QString Date;
    QString Time;
    QString Iso;
};

void PrintTo(const TWriteCase& c, std::ostream* os)
{
    *os << '{' << c.Value << " -> " << c.DateTime.toStdString() << '}';
}

class SQLTextTest : public ::testing::TestWithParam<TWriteCase>
{};

// The way back is compared with the written text, not with the original double, because writing
// rounds to whole milliseconds. 45322.9999999999 is written as the next midnight and has to read
// back as that.
TEST_P(SQLTextTest, WritesFixedForms)
{
    const TDateTime value(GetParam().Value);
    EXPECT_EQ(DateTimeToSQLText(value), GetParam().DateTime);
    EXPECT_EQ(DateToSQLText(value), GetParam().Date);
    EXPECT_EQ(TimeToSQLText(value), GetParam().Time);
    EXPECT_EQ(DateTimeToISO8601Text(value), GetParam().Iso);
    // What the program writes, it reads back to the millisecond.
    EXPECT_EQ(Written(TextToDateTimeValue(GetParam().DateTime, ntJulianDay)), GetParam().DateTime);
    EXPECT_EQ(Written(TextToDateTimeValue(GetParam().Iso, ntJulianDay)), GetParam().DateTime);
}

// The date and time forms must agree with the full form about rounding: when the time rounds up to
// 00:00:00.000, the date alone must move to the next day too. The last case is the first day the
// calendar holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, SQLTextTest,
    ::testing::Values(
        TWriteCase{0, "1899-12-30 00:00:00.000", "1899-12-30", "00:00:00.000", "1899-12-30T00:00:00.000"},
        TWriteCase{45322.5 + 0.123 / 86400, "2024-01-31 12:00:00.123", "2024-01-31", "12:00:00.123",
                   "2024-01-31T12:00:00.123"},
        // Less than half a millisecond before midnight rounds into the next day.
        TWriteCase{45322.9999999999, "2024-02-01 00:00:00.000", "2024-02-01", "00:00:00.000",
                   "2024-02-01T00:00:00.000"},
        TWriteCase{-1.75, "1899-12-29 18:00:00.000", "1899-12-29", "18:00:00.000", "1899-12-29T18:00:00.000"},
        TWriteCase{-693593, "0001-01-01 00:00:00.000", "0001-01-01", "00:00:00.000",
                   "0001-01-01T00:00:00.000"}));

TEST(SQLText, ValuesOutsideTheCalendarRaise)
{
    // The calendar runs from day -693593, 0001-01-01, to day 2958465, 9999-12-31. 2958466 and
    // -693594 are the nearest whole days outside it.
    for (const double value :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 2958466.0,
          2958465.9999999999, -693594.0, 1e300}) {
        try {
            (void)DateTimeToSQLText(TDateTime(value));
            // ADD_FAILURE records the failure and lets the loop go on to the remaining values,
            // where FAIL would leave the test.
            ADD_FAILURE() << "no exception for " << value;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid argument to date encode")) << value;
        }
    }
}

// Zero can mean "not found" because positions start at 1; an empty text gives zero as well.
TEST(LastCharPos, CountsFromOne)
{
    EXPECT_EQ(LastCharPos(u'a', QStringLiteral("banana")), 6);
    EXPECT_EQ(LastCharPos(u'b', QStringLiteral("banana")), 1);
    EXPECT_EQ(LastCharPos(u'x', QStringLiteral("banana")), 0);
    EXPECT_EQ(LastCharPos(u'x', QString()), 0);
}

// --- Field classes --------------------------------------------------------------

class DateTimeFields : public ::testing::Test
{
protected:
    DateTimeFields()
    {
        // Fields take values only while the data set is being edited, and it has to be open before
        // Edit.
        FDataSet.Open();
        FDataSet.Edit();
    }
    TField* Field(const char* name) const { return FDataSet.FieldByName(QString::fromLatin1(name)); }

    // Members are built in declaration order and destroyed in reverse, so the modules are there
    // before the data set and outlast it. Keep this above FDataSet.
    TModuleScope FModules{DlDataSetModules(), {"Kiv.SQLite3.DataTypes.Storage", "Kiv.Data.DateTime"}};
    TRowsDataSet FDataSet{{"stamp", ftDateTime}, {"day", ftDate}, {"clock", ftTime}};
};

// The columns are declared only by data type; the casts check that each one got the field class
// meant for that type.
TEST_F(DateTimeFields, ServeEveryDateAndTimeColumn)
{
    EXPECT_NE(dynamic_cast<TDLDateTimeField*>(Field("stamp")), nullptr);
    EXPECT_NE(dynamic_cast<TDLDateField*>(Field("day")), nullptr);
    EXPECT_NE(dynamic_cast<TDLTimeField*>(Field("clock")), nullptr);
}

// All three fields get the same full text, and each shows just its own part. The trailing Z
// changes nothing in the time.
TEST_F(DateTimeFields, ShowTheFixedFormOfTheirType)
{
    for (const char* name : {"stamp", "day", "clock"})
        Field(name)->SetAsString(QStringLiteral("2024-01-31T10:20:30.5Z"));
    EXPECT_EQ(Field("stamp")->DisplayText(), QStringLiteral("2024-01-31 10:20:30.500"));
    EXPECT_EQ(Field("day")->DisplayText(), QStringLiteral("2024-01-31"));
    EXPECT_EQ(Field("clock")->Text(), QStringLiteral("10:20:30.500"));
    EXPECT_EQ(Field("clock")->AsString(), QStringLiteral("10:20:30.500"));
}

TEST_F(DateTimeFields, EmptyTextMakesNull)
{
    Field("stamp")->SetAsString(QStringLiteral("2024-01-31"));
    // Setting a real value first shows that the empty text clears it, and that the field wasn't
    // simply null from the start.
    Field("stamp")->SetAsString(QString());
    EXPECT_TRUE(Field("stamp")->IsNull());
    EXPECT_EQ(Field("stamp")->DisplayText(), QString());
}

// A failed assignment must leave the field as it was, whether it held a value or was null. Both
// starting states are tried.
TEST_F(DateTimeFields, UnreadableTextRaisesAndKeepsTheValue)
{
    Field("day")->SetAsString(QStringLiteral("2024-01-31"));
    for (const QString& bad :
         {QStringLiteral("31.01.2024"), QStringLiteral("2024-02-30"), QStringLiteral("soon")}) {
        try {
            Field("day")->SetAsString(bad);
            ADD_FAILURE() << "no exception for " << bad.toStdString();
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid date and time").arg(bad));
        }
        // Checked after each bad text, so a value changed before the exception would show up at
        // once.
        EXPECT_EQ(Field("day")->Text(), QStringLiteral("2024-01-31"));
    }
    Field("clock")->Clear();
    EXPECT_THROW(Field("clock")->SetAsString(QStringLiteral("25:00")), EConvertError);
    EXPECT_TRUE(Field("clock")->IsNull());
}

// SetAsString takes no kind, so a bare number gets its meaning from the storage settings. Read as
// a Julian day, this number would lie far outside the calendar, so the expected text shows that
// the milliseconds setting was used.
TEST_F(DateTimeFields, NumbersFollowTheStorageSettings)
{
    TSQLiteStorageSettings settings;
    settings.NumTimeType = ntUnixTimeMilliSec;
    SetSQLiteStorageSettings(settings);
    Field("stamp")->SetAsString(QStringLiteral("1706696430123"));
    EXPECT_EQ(Field("stamp")->Text(), QStringLiteral("2024-01-31 10:20:30.123"));
}

// SetAsFloat accepts a day that DateTimeToSQLText would refuse with an exception. Showing the
// field must not raise, so it falls back to the text a variant gives for the same value.
TEST_F(DateTimeFields, AValueOutsideTheCalendarShowsAsItsNumber)
{
    Field("stamp")->SetAsFloat(1e12);
    EXPECT_EQ(Field("stamp")->DisplayText(), TVariant(TDateTime(1e12)).AsString());
}

} // namespace
