/*
 * Checks how dataset fields become statement parameters and in which form the engine then stores
 * them. The fixture fills a one-record memory dataset; Stored turns named fields into parameters
 * under the current storage settings, inserts them into a new database file and reads back type
 * and literal as one string. The settings are shared by the tests, so a test sets them before
 * converting and TearDown puts the defaults back. The parameterized suites at the end need no
 * database: they check the parameter type chosen for a variant and the text made from one.
 */
#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.SQLite3.DataTypes.Storage.h"
#include "Kiv.System.DataConversion.h"
#include "Kiv.System.GUIDVariant.h"

#include <QLocale>
#include <QUuid>

#include <clocale>

namespace {

// The bytes count up from 01 to 10 hexadecimal, so a stored form shows at once which bytes changed
// places.
const char* const GuidText = "{01020304-0506-0708-090A-0B0C0D0E0F10}";

// The text must be a valid date, because the result is dereferenced without a check.
TDateTime When(const char* text)
{
    return *TextToDateTimeValue(QString::fromUtf8(text), ntJulianDay);
}

// A connection on the system engine and a memory dataset with one field of each kind the
// storage settings convert, filled with one record.
class FieldParamsTest : public ConnectionTest
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(SystemEngine);
        // The skip also returns from SetUp, so the dataset stays closed and the test body does not
        // run.
        if (!FDriver)
            GTEST_SKIP() << "libsqlite3 cannot be loaded here";
        FData.FieldDefs().Add(QStringLiteral("dt"), ftDateTime, 0);
        FData.FieldDefs().Add(QStringLiteral("d"), ftDate, 0);
        // GuidText with its braces is 38 characters long.
        FData.FieldDefs().Add(QStringLiteral("g"), ftGuid, 38);
        FData.FieldDefs().Add(QStringLiteral("n"), ftInteger, 0);
        FData.Open();
        FData.Append();
        // The 250 milliseconds make forms that keep the fraction differ from those that drop it.
        DateTimeField("dt").SetAsDateTime(When("2024-03-01 12:30:00.250"));
        DateTimeField("d").SetAsDateTime(When("2024-03-01"));
        FData.FieldByName(QStringLiteral("g"))->SetAsString(QString::fromUtf8(GuidText));
        FData.FieldByName(QStringLiteral("n"))->SetAsInteger(5);
        FData.Post();
    }
    // Without this reset a test that relies on the defaults would depend on which test ran before
    // it.
    void TearDown() override { SetSQLiteStorageSettings(TSQLiteStorageSettings{}); }

    TDateTimeField& DateTimeField(const char* name)
    {
        // The cast is not checked at run time, so name must be one of the date fields, dt or d.
        return static_cast<TDateTimeField&>(*FData.FieldByName(QString::fromUtf8(name)));
    }

    // Writes the named fields' parameters into a fresh table and answers typeof and quote
    // of each stored column, joined by "|".
    QString Stored(const QString& fieldNames, bool old = false)
    {
        // The counter gives s1.db, s2.db and so on. Tests call Stored more than once, and "create
        // table s" would fail in a file that already has the table.
        auto db = OpenNew(FDriver, QStringLiteral("s%1.db").arg(++FFiles));
        TParams params;
        if (old)
            OldFieldsToParams(FData, fieldNames, params);
        else
            FieldsToParams(FData, fieldNames, params);
        QStringList columns, places, reads;
        for (int i = 0; i < params.Count(); ++i) {
            // The columns get no declared type, so they have no affinity that would convert a
            // number or text on insert; typeof then shows what was really bound.
            columns.append(QStringLiteral("c%1").arg(i));
            places.append(QStringLiteral("?"));
            reads.append(QStringLiteral("typeof(c%1) || ' ' || quote(c%1)").arg(i));
        }
        // For two fields this runs "create table s(c0,c1); insert into s values (?,?)". The
        // placeholders are matched by position, since the parameters carry no names.
        db->Execute(QStringLiteral("create table s(%1); insert into s values (%2)")
                        .arg(columns.join(u','), places.join(u',')),
                    &params);
        // Quote turns a null into the text NULL. A bare null in the concatenation would make the
        // whole row null and hide the other columns.
        return db->GetStringValue(QStringLiteral("select ") + reads.join(QStringLiteral(" || '|' || ")) +
                                  QStringLiteral(" from s"));
    }

    TSQLite3Driver* FDriver = nullptr;
    int FFiles = 0;
    // Declared ahead of FData, so it is constructed before the dataset and destroyed after it.
    TModuleScope FDataModules{DlDataSetModules(),
                              {"Kiv.Data.Identifier", "Kiv.SQLite3.DataTypes.Storage", "Kiv.Data.DateTime",
                               "Kiv.Data.Blobs", "Kiv.Data.FloatField"}};
    TDLMemDataSet FData;
};

// The storage settings, the fields written, and what the engine stores.
struct TStorageCase
{
    const char* Label;
    TTimeType TimeType;
    TNumTimeType NumTimeType;
    TGuidType GuidType;
    const char* Fields;
    const char* Row;
};

// GoogleTest calls this to show the parameter in its messages; without it the struct would be
// printed as raw bytes.
void PrintTo(const TStorageCase& c, std::ostream* os)
{
    *os << c.Label;
}

// The fixture already derives from the GoogleTest base class, so the parameter comes in through
// WithParamInterface. TestWithParam would add that base a second time.
class StorageWriteTest : public FieldParamsTest, public ::testing::WithParamInterface<TStorageCase>
{};

TEST_P(StorageWriteTest, StoresTheConfiguredForm)
{
    const TStorageCase& c = GetParam();
    TSQLiteStorageSettings settings;
    settings.TimeType = c.TimeType;
    settings.NumTimeType = c.NumTimeType;
    settings.GuidType = c.GuidType;
    // The record was filled in SetUp under the defaults, so the expected rows also show that the
    // form is chosen when parameters are made and not when a field is set.
    SetSQLiteStorageSettings(settings);
    EXPECT_EQ(Stored(QString::fromUtf8(c.Fields)), QString::fromUtf8(c.Row));
}

// The numbers describe one day. Midnight of 2024-03-01 is 1709251200 Unix seconds, and 12:30 adds
// 45000 to give 1709296200. The same midnight is 19783 days after 1970-01-01, so the Julian day is
// 2440587.5 + 19783 = 2460370.5 and the count from 1899-12-30 is 25569 + 19783 = 45352. Unix times
// and ticks are stored as integers, the two day counts as reals. All Unix forms lose the 250
// milliseconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, StorageWriteTest,
    ::testing::Values(TStorageCase{"text with a blank", ttText, ntJulianDay, gtBlob, "dt;d;n",
                                   "text '2024-03-01 12:30:00.250'|text '2024-03-01'|integer 5"},
                      TStorageCase{"ISO text with a T", ttTextISO8601, ntJulianDay, gtBlob, "dt;d",
                                   "text '2024-03-01T12:30:00.250'|text '2024-03-01'"},
                      TStorageCase{"Unix seconds", ttNumeric, ntUnixTimeSec, gtBlob, "dt;d",
                                   "integer 1709296200|integer 1709251200"},
                      TStorageCase{"Unix milliseconds drop the milliseconds", ttNumeric, ntUnixTimeMilliSec,
                                   gtBlob, "dt", "integer 1709296200000"},
                      TStorageCase{"Unix microseconds", ttNumeric, ntUnixTimeMicroSec, gtBlob, "dt",
                                   "integer 1709296200000000"},
                      TStorageCase{"Julian day", ttNumeric, ntJulianDay, gtBlob, "d", "real 2460370.5"},
                      TStorageCase{"day count", ttNumeric, ntDayCount1899, gtBlob, "d", "real 45352.0"},
                      TStorageCase{"ticks", ttNumeric, ntMicrosoftTicks, gtBlob, "d",
                                   "integer 638448480000000000"},
                      TStorageCase{"GUID as bytes in memory order", ttText, ntJulianDay, gtBlob, "g",
                                   "blob X'0403020106050807090A0B0C0D0E0F10'"},
                      TStorageCase{"GUID as text", ttText, ntJulianDay, gtText, "g",
                                   "text '01020304-0506-0708-090A-0B0C0D0E0F10'"},
                      TStorageCase{"GUID as braced text", ttText, ntJulianDay, gtTextWithBraces, "g",
                                   "text '{01020304-0506-0708-090A-0B0C0D0E0F10}'"}));

TEST_F(FieldParamsTest, UnixMillisecondsReadBackWithTheirMilliseconds)
{
    TSQLiteStorageSettings settings;
    settings.TimeType = ttNumeric;
    settings.NumTimeType = ntUnixTimeMilliSec;
    SetSQLiteStorageSettings(settings);
    const QString stored = Stored(QStringLiteral("dt"));
    ASSERT_TRUE(stored.endsWith(QStringLiteral("000"))) << stored.toStdString();
    // Stored answers "integer 1709296200000"; the section after the blank is the number.
    const std::int64_t number = stored.section(u' ', 1).toLongLong();
    // Writing drops the fraction, so it is added by hand here to show that reading keeps it.
    EXPECT_EQ(DateTimeToSQLText(Int64ToDateTime(number + 250, ntUnixTimeMilliSec)),
              QStringLiteral("2024-03-01 12:30:00.250"));
}

TEST_F(FieldParamsTest, TheJulianDayOfDayZeroIsExact)
{
    TSQLiteStorageSettings settings;
    settings.TimeType = ttNumeric;
    SetSQLiteStorageSettings(settings);
    FData.Edit();
    // Day zero is 1899-12-30 at midnight, 45352 days before the Julian day 2460370.5 used above,
    // hence 2415018.5. NumTimeType stays at its default.
    DateTimeField("dt").SetAsDateTime(TDateTime(0));
    FData.Post();
    EXPECT_EQ(Stored(QStringLiteral("dt")), QStringLiteral("real 2415018.5"));
}

TEST_F(FieldParamsTest, ANumberBeyondSixtyFourBitsRaisesAndWritesNothing)
{
    TSQLiteStorageSettings settings;
    settings.TimeType = ttNumeric;
    settings.NumTimeType = ntUnixTimeMicroSec;
    SetSQLiteStorageSettings(settings);
    FData.Edit();
    // A billion days are about 8.64e19 microseconds, while a signed 64-bit integer ends near
    // 9.22e18. The error comes while the parameter is made, before there is a statement to run.
    DateTimeField("dt").SetAsDateTime(TDateTime(1e9));
    FData.Post();
    TParams params;
    EXPECT_THROW(FieldsToParams(FData, QStringLiteral("dt"), params), EIntOverflow);
}

TEST_F(FieldParamsTest, NullFieldsStayNullInEveryForm)
{
    TSQLiteStorageSettings settings;
    settings.TimeType = ttNumeric;
    settings.GuidType = gtText;
    SetSQLiteStorageSettings(settings);
    FData.Edit();
    // Nulls must pass by the conversions: a cleared date must not turn into day zero, nor a
    // cleared GUID into text.
    FData.FieldByName(QStringLiteral("dt"))->Clear();
    FData.FieldByName(QStringLiteral("g"))->Clear();
    FData.Post();
    EXPECT_EQ(Stored(QStringLiteral("dt;g")), QStringLiteral("null NULL|null NULL"));
}

TEST_F(FieldParamsTest, OldValuesAreTheStoredRecordsWhileEditing)
{
    FData.Edit();
    FData.FieldByName(QStringLiteral("n"))->SetAsInteger(6);
    DateTimeField("d").SetAsDateTime(When("2025-01-02"));
    // The edit is still open here. Old values come from the record as posted, current ones from
    // the pending changes.
    EXPECT_EQ(Stored(QStringLiteral("n;d"), true), QStringLiteral("integer 5|text '2024-03-01'"));
    EXPECT_EQ(Stored(QStringLiteral("n;d")), QStringLiteral("integer 6|text '2025-01-02'"));
    FData.Cancel();
    // Outside an edit the old value is the current one.
    EXPECT_EQ(Stored(QStringLiteral("n"), true), QStringLiteral("integer 5"));
    // A record being appended has no stored version, so its old value is null, although the
    // dataset already holds a record with n = 5.
    FData.Append();
    EXPECT_EQ(Stored(QStringLiteral("n"), true), QStringLiteral("null NULL"));
    FData.Cancel();
}

TEST_F(FieldParamsTest, AnUnknownFieldNameRaisesAndAddsNothingForIt)
{
    TParams params;
    try {
        FieldsToParams(FData, QStringLiteral("n;nosuch"), params);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Field 'nosuch' not found"));
    }
    // Names are handled from left to right, so n was added before nosuch raised. A caller that
    // catches the error is left with a partly filled list.
    EXPECT_EQ(params.Count(), 1);
}

TEST_F(FieldParamsTest, ParametersCarryTheFieldsSizeAndNoName)
{
    TParams params;
    FieldsToParams(FData, QStringLiteral("g;n"), params);
    ASSERT_EQ(params.Count(), 2);
    EXPECT_TRUE(params[0].Name().isEmpty());
    EXPECT_EQ(params[0].DataType(), ftBlob); // default GUID form
    // The size follows the converted value: 16 bytes as a blob, not the 38 of the field
    // definition.
    EXPECT_EQ(params[0].Size(), 16);
    EXPECT_EQ(params[1].DataType(), ftInteger);
    EXPECT_EQ(params[1].Size(), FData.FieldByName(QStringLiteral("n"))->DataSize());
}

TEST_F(FieldParamsTest, TheOriginNamesTheFieldWhenKnown)
{
    TField& field = *FData.FieldByName(QStringLiteral("n"));
    EXPECT_EQ(FieldOriginOrName(field), QStringLiteral("n"));
    field.SetOrigin(QStringLiteral("t.number"));
    // A set origin is returned as it stands, table prefix included; the field name is used just
    // while the origin is unset.
    EXPECT_EQ(FieldOriginOrName(field), QStringLiteral("t.number"));
}

TEST(GuidBytes, AreSixteenBytesInMemoryOrder)
{
    const TVariant bytes = GuidToVariantBytes(QUuid::fromString(QLatin1StringView(GuidText)));
    EXPECT_EQ(bytes.VarType(), varArray | varByte);
    ASSERT_EQ(bytes.ArrayCount(), 16);
    // The first group, 01020304, lies in memory with its lowest byte first, so element 0 is 4 and
    // element 3 is 1. The last eight bytes keep their written order and end in 10 hexadecimal,
    // which is 16.
    EXPECT_EQ(bytes.ArrayElement(0).AsInt64(), 4);
    EXPECT_EQ(bytes.ArrayElement(3).AsInt64(), 1);
    EXPECT_EQ(bytes.ArrayElement(15).AsInt64(), 16);
}

struct TTypeCase
{
    const char* Label;
    TVariant Value;
    TFieldType Type;
};

void PrintTo(const TTypeCase& c, std::ostream* os)
{
    *os << c.Label;
}

class ParamTypeTest : public ::testing::TestWithParam<TTypeCase>
{};

TEST_P(ParamTypeTest, FollowsTheEnginesValueKind)
{
    EXPECT_EQ(VariantToParamDataType(GetParam().Value), GetParam().Type);
}

// Small integers map to the 64-bit type as well, because the engine has a single integer kind.
// Null and boolean have no kind of their own here and end up as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamTypeTest,
    ::testing::Values(TTypeCase{"bytes", TVariant::FromBytes("ab"), ftBlob},
                      TTypeCase{"64-bit integer", TVariant(std::int64_t(1) << 40), ftLargeint},
                      TTypeCase{"32-bit integer", TVariant(std::int32_t(3)), ftLargeint},
                      TTypeCase{"double", TVariant(2.5), ftFloat},
                      TTypeCase{"currency", TVariant(Currency::FromScaled(5)), ftFloat},
                      TTypeCase{"nested variants", TVariant::FromArray({TVariant(1)}), ftBlob},
                      TTypeCase{"text", TVariant(QStringLiteral("x")), ftWideString},
                      TTypeCase{"null", TVariant::Null(), ftWideString},
                      TTypeCase{"boolean", TVariant(true), ftWideString}));

struct TTextCase
{
    const char* Label;
    TVariant Value;
    const char* Text;
};

void PrintTo(const TTextCase& c, std::ostream* os)
{
    *os << c.Label;
}

// Floats and currency follow the user's number format: run under a comma-decimal locale.
class ValueTextTest : public ::testing::TestWithParam<TTextCase>
{
protected:
    // The default locale belongs to the whole process, so TearDown sets it to C again; otherwise
    // later tests would format numbers with a decimal comma.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(ValueTextTest, GivesTheValuesText)
{
    EXPECT_EQ(VarRecToVariant(GetParam().Value), QString::fromUtf8(GetParam().Text));
}

// True becomes -1, not 1. Currency is held as an integer scaled by 10000, so 123456 is 12,3456 in
// the German format. Null gives an empty text, which cannot be told from an empty string.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueTextTest,
    ::testing::Values(TTextCase{"integer", TVariant(std::int64_t(-42)), "-42"},
                      TTextCase{"true", TVariant(true), "-1"}, TTextCase{"false", TVariant(false), "0"},
                      TTextCase{"float", TVariant(2.5), "2,5"},
                      TTextCase{"currency", TVariant(Currency::FromScaled(123456)), "12,3456"},
                      TTextCase{"text", TVariant(QStringLiteral("full text")), "full text"},
                      TTextCase{"null", TVariant::Null(), ""}));

} // namespace
