/*
 * Checks how rows of an SQLite statement become TDLSQLiteRecData records and how fields read and
 * write them. TLoadedDataSet counts its SELECT on opening, then fills a buffered store page by
 * page through LoadRecord of the connection. The fixtures open a connection, and tables of cases
 * give an SQL expression, a field type and the expected outcome. Storage settings and
 * GlobalMaxBlobSize are shared by the whole process, so a test sets them before it opens its
 * dataset and they are put back afterwards. Value conversions run on the system engine, while the
 * loading tests take the engine as a parameter.
 */
#include "Kiv.SQLite3.DataSetData.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Data.BufferedData.h"
#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.DataSet.h"
#include "Kiv.SQLite3.DataTypes.Storage.h"
#include "Kiv.System.DataConversion.h"
#include "Kiv.System.GUIDVariant.h"

#include <functional>

namespace {

// A read-only paged dataset over one SELECT whose rows the connection loads into SQLite
// records, as the SQL datasets do: the columns come in the order of the field definitions,
// which the test gives, and key names given before opening stay.
class TLoadedDataSet : public TDLSQLDataSet
{
public:
    TLoadedDataSet(TDLSQLiteDatabase& db, const QString& sql) : FDb(db), FSQL(sql) {}
    // Closing here runs while the overrides below still apply; in a base destructor, virtual calls
    // would no longer reach this class.
    ~TLoadedDataSet() override { Close(); }

    // The count is taken once, when the store is created, so rows added later do not show until
    // the dataset is opened again.
    int GetUnfilteredCount() const override { return Active() ? FCount : 0; }
    bool ValidRecordCount() const override { return true; }
    void CalcRecordCount() override {}
    TDLRecDataClass GetRecDataClass() const override { return &CreateRecDataOf<TDLSQLiteRecData>; }
    // The cast is unchecked and relies on GetRecDataClass above, which makes the records
    // TDLSQLiteRecData.
    [[nodiscard]] TDLSQLiteRecData* Current() const
    {
        return static_cast<TDLSQLiteRecData*>(GetActiveRecData(this));
    }
    bool LoadBlobs = false;

protected:
    // The data layer's own open and close, around the store below.
    void InternalOpen() override { TDLDataSet::InternalOpen(); }
    void InternalClose() override { TDLDataSet::InternalClose(); }
    void InternalInitFieldDefs() override { TDLDataSet::InternalInitFieldDefs(); }
    void InternalLast() override { TDLDataSet::InternalLast(); }
    // Runs the count first and then hands out a store that fetches rows on demand. The callback
    // captures this dataset, so the store must not be used after the dataset is gone.
    TOwned<TDLDataSetData> CreateDataSetData() override
    {
        // The SELECT is wrapped as a subquery, so it must be a single statement without a closing
        // semicolon.
        FCount = FDb.GetStringValue(QStringLiteral("select count(*) from (%1)").arg(FSQL)).toInt();
        TOwned<TDLBufferedData> store(new TDLBufferedReadOnlyData(this));
        store->OnLoadRecords = [this](TDLBufferedData* sender, std::int64_t offset, std::int64_t limit) {
            // Each call delivers one page, so the rows of the page before go first.
            sender->Clear();
            TSQLite3Statement stmt;
            // Limit and offset are added at the end, so the SELECT may carry an order by but no
            // limit of its own. It must also hold no place marker such as %1, which the later arg
            // calls would fill in.
            FDb.PrepareStatement(QStringLiteral("%1 limit %2 offset %3").arg(FSQL).arg(limit).arg(offset),
                                 stmt);
            while (FDb.SQLite3Driver()->sqlite3_step(stmt.Get()) == SQLITE_ROW)
                FDb.LoadRecord(this, stmt.Get(), LoadBlobs);
        };
        return store;
    }

private:
    // Borrowed, not owned: the connection must outlive the dataset, because closing and paging
    // still use it.
    TDLSQLiteDatabase& FDb;
    QString FSQL;
    int FCount = 0;
};

// A connection on a new file with one table t(x) of three rows, and one-value datasets over it.
class RecordLoadBase : public ConnectionTest
{
protected:
    // When the engine cannot be loaded, FDriver stays null and FDb empty. Each SetUp that calls
    // this must therefore test FDriver and skip.
    void Start(const QString& engine)
    {
        FDriver = EngineDriver(engine);
        if (FDriver)
            FDb = OpenNew(FDriver);
    }
    // LazyLoadTest changes this process-wide limit, and a test that follows would otherwise load
    // its values under the wrong one.
    void TearDown() override { GlobalMaxBlobSize = 100000; }

    // One row of "select <expression>" into a field of type; key names make values lazy.
    std::unique_ptr<TLoadedDataSet> OpenValue(const QString& expression, TFieldType type, int size = 0,
                                              bool withKey = false)
    {
        auto ds = std::make_unique<TLoadedDataSet>(*FDb, QStringLiteral("select %1 as v").arg(expression));
        // The definition is added before Open, so the field type is the one the test asks for and
        // not one derived from the column.
        ds->FieldDefs().Add(QStringLiteral("v"), type, size);
        // The select has no column named id; the tests need only that a key name is set before
        // Open.
        if (withKey)
            ds->SetOriginKeyFieldNames(QStringLiteral("id"));
        ds->Open();
        return ds;
    }

    TSQLite3Driver* FDriver = nullptr;
    TOwned<TDLSQLiteDatabase> FDb;

private:
    // The data layer's own field classes, as the program runs with them.
    TModuleScope FData{
        DlDataSetModules(),
        {"Kiv.SQLite3.DataTypes.Storage", "Kiv.Data.DateTime", "Kiv.Data.Blobs", "Kiv.Data.FloatField"}};
};

class DataSetDataTest : public RecordLoadBase
{
protected:
    // A skip in SetUp keeps the test body from running, so the bodies use FDb without testing it.
    void SetUp() override
    {
        Start(SystemEngine);
        if (!FDriver)
            GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
    }
};

// One stored value read through a field of a fixed type: the field's text, whether the
// value counts as suspicious, and the stored value itself as text.
struct TReadCase
{
    // Shown by PrintTo. The test names are Case and a number, because GoogleTest does not accept
    // blanks in a name.
    const char* Label;
    // Pasted into the select as it stands, so a text value brings its own SQL quotes.
    const char* Expression;
    TFieldType Type;
    const char* FieldText;
    bool Suspicious;
    const char* Actual;
};

// GoogleTest finds this by argument-dependent lookup and prints the label where it would otherwise
// dump the bytes of the struct.
void PrintTo(const TReadCase& c, std::ostream* os)
{
    *os << c.Label;
}

// A stored value as the tables write it: its text, <null>, or x'..' for bytes.
QString ValueText(const TVariant& value)
{
    if (value.IsNull())
        return QStringLiteral("<null>");
    // AsString raises for bytes that it cannot give as text, and that exception is what selects
    // the hexadecimal form.
    try {
        return value.AsString();
    } catch (const std::exception&) {
        return BytesToSQLHexLiteral(value.AsBytes());
    }
}

class ValueReadTest : public DataSetDataTest, public ::testing::WithParamInterface<TReadCase>
{};

// Upper case with braces is the form in which a GUID field gives its text, whichever form is
// stored.
const QString GuidText = QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
const QString ZeroGuid = QStringLiteral("{00000000-0000-0000-0000-000000000000}");

// Reads one value twice: through the field, which converts it to the field type, and through
// GetActualValue, which does not. For 'abc' in an integer field the first gives 0 and the second
// abc, and the value counts as suspicious.
TEST_P(ValueReadTest, ReadsByStorageClass)
{
    const TReadCase& c = GetParam();
    auto ds = OpenValue(QString::fromUtf8(c.Expression), c.Type, c.Type == ftWideString ? 40 : 0);
    TField* field = ds->FieldByName(QStringLiteral("v"));
    EXPECT_EQ(field->AsString(), QString::fromUtf8(c.FieldText));
    EXPECT_EQ(ds->Current()->IsSuspicious(field), c.Suspicious);
    EXPECT_EQ(ValueText(ds->Current()->GetActualValue(field)), QString::fromUtf8(c.Actual));
}

// Halves go to the even neighbour, so 1.5 and 2.5 both read 2. The value 9007199254740993 is 2^53
// + 1, which a double cannot hold: the field shows fifteen digits, while the actual value keeps
// all sixteen. The blob x'41004200' is read in little-endian pairs, 41 00 for A and 42 00 for B.
// Another storage class is not suspicious by itself, as the word 'True' in a boolean field shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueReadTest,
    ::testing::Values(
        TReadCase{"text in an integer column reads 0", "'abc'", ftLargeint, "0", true, "abc"},
        TReadCase{"numeric text in an integer column", "'10000000000'", ftLargeint, "10000000000", true,
                  "10000000000"},
        TReadCase{"real in an integer column rounds half up to even", "1.5", ftLargeint, "2", true, "1.5"},
        TReadCase{"real halves round to even", "2.5", ftLargeint, "2", true, "2.5"},
        TReadCase{"integer in an integer column", "-7", ftLargeint, "-7", false, "-7"},
        TReadCase{"small integer in a real column is exact", "3", ftFloat, "3", false, "3"},
        TReadCase{"unsafe integer in a real column keeps its digits", "9007199254740993", ftFloat,
                  "9.00719925474099E15", true, "9007199254740993"},
        TReadCase{"text in a real column", "'1.5'", ftFloat, "1.5", true, "1.5"},
        TReadCase{"non-number text in a real column reads 0", "'many'", ftFloat, "0", true, "many"},
        TReadCase{"integer in a text column", "42", ftWideString, "42", true, "42"},
        TReadCase{"real in a text column", "1.5", ftWideString, "1.5", true, "1.5"},
        TReadCase{"blob in a text column reads as UTF-16", "x'41004200'", ftWideString, "AB", true,
                  "x'41004200'"},
        TReadCase{"text in a text column", "'plain'", ftWideString, "plain", false, "plain"},
        TReadCase{"true word", "'True'", ftBoolean, "True", false, "True"},
        TReadCase{"unknown word reads false", "'yes'", ftBoolean, "False", true, "yes"},
        TReadCase{"small real reads false", "0.4", ftBoolean, "False", true, "0.4"},
        TReadCase{"integer 2 reads true", "2", ftBoolean, "True", false, "2"},
        TReadCase{"GUID text without braces", "'0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0'", ftGuid,
                  "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", false, "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},
        TReadCase{"GUID text with braces", "'{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}'", ftGuid,
                  "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}", false, "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"},
        TReadCase{"GUID text that is none", "'xyz'", ftGuid, "{00000000-0000-0000-0000-000000000000}", true,
                  "xyz"},
        TReadCase{"empty GUID text", "''", ftGuid, "{00000000-0000-0000-0000-000000000000}", true, ""},
        TReadCase{"integer in a GUID column", "5", ftGuid, "{00000000-0000-0000-0000-000000000000}", true,
                  "5"},
        TReadCase{"null reads empty and is never suspicious", "null", ftLargeint, "", false, "<null>"}),
    [](const ::testing::TestParamInfo<TReadCase>& info) { return "Case" + std::to_string(info.index); });

// Text without braces, text with braces and the bytes themselves must give the same field text,
// and none of them may count as suspicious.
TEST_F(DataSetDataTest, GuidFormsReadAsTheSameGuid)
{
    const QUuid guid = StringToGUID(GuidText);
    const QString blob = BytesToSQLHexLiteral(GUIDToBytes(guid));
    for (const QString& expression : {QStringLiteral("'0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0'"),
                                      QStringLiteral("'%1'").arg(GuidText), blob}) {
        auto ds = OpenValue(expression, ftGuid);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("v"))->AsString(), GuidText) << expression.toStdString();
        EXPECT_FALSE(ds->Current()->IsSuspicious(ds->FieldByName(QStringLiteral("v"))));
    }
    // Fifteen bytes, one short of a GUID, read as the zero GUID and not as a partly filled one.
    auto shortBlob = OpenValue(QStringLiteral("x'00112233445566778899AABBCCDDEE'"), ftGuid);
    EXPECT_EQ(shortBlob->FieldByName(QStringLiteral("v"))->AsString(), ZeroGuid);
}

// Dates are read by storage class with the numeric kind of the storage settings.
struct TDateCase
{
    const char* Label;
    // Says how a stored number is to be understood; the rows holding text use ntJulianDay
    // throughout.
    TNumTimeType Kind;
    const char* Expression;
    const char* DateTime;
    bool Suspicious;
};

void PrintTo(const TDateCase& c, std::ostream* os)
{
    *os << c.Label;
}

class DateReadTest : public DataSetDataTest, public ::testing::WithParamInterface<TDateCase>
{
protected:
    // The storage settings are process-wide, so the defaults come back before the base class
    // restores the blob limit.
    void TearDown() override
    {
        SetSQLiteStorageSettings(TSQLiteStorageSettings());
        RecordLoadBase::TearDown();
    }
};

TEST_P(DateReadTest, ReadsWithTheNumericKind)
{
    const TDateCase& c = GetParam();
    TSQLiteStorageSettings settings;
    settings.NumTimeType = c.Kind;
    SetSQLiteStorageSettings(settings);
    auto ds = OpenValue(QString::fromUtf8(c.Expression), ftDateTime);
    TField* field = ds->FieldByName(QStringLiteral("v"));
    // Compares the value itself, down to the milliseconds, and not the display text of the field.
    EXPECT_EQ(DateTimeToSQLText(field->AsVariant().AsDateTime()), QString::fromUtf8(c.DateTime));
    EXPECT_EQ(ds->Current()->IsSuspicious(field), c.Suspicious);
}

// A Julian day begins at noon, so 2459000 is 12:00 and a further 0.25 day is six hours, giving
// 18:00. Unix second 1590833430 is 10:10:30, and 1590833430.6 is rounded to the next whole second,
// 10:10:31. A value that is no date reads as day 0, 1899-12-30. The blob holds one byte for each
// character, so reading it as UTF-16 joins them in pairs and no date comes out.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateReadTest,
    ::testing::Values(
        TDateCase{"integer Julian day of a noon", ntJulianDay, "2459000", "2020-05-30 12:00:00.000", false},
        TDateCase{"real Julian day", ntJulianDay, "2459000.25", "2020-05-30 18:00:00.000", false},
        TDateCase{"text with a blank", ntJulianDay, "'2020-05-30 10:20:30'", "2020-05-30 10:20:30.000",
                  false},
        TDateCase{"ISO text with T", ntJulianDay, "'2020-05-30T10:20:30.500'", "2020-05-30 10:20:30.500",
                  false},
        TDateCase{"Unix milliseconds keep the milliseconds", ntUnixTimeMilliSec, "1590833430250",
                  "2020-05-30 10:10:30.250", false},
        TDateCase{"Unix seconds from a real round first", ntUnixTimeSec, "1590833430.6",
                  "2020-05-30 10:10:31.000", false},
        TDateCase{"text that is no date reads 0", ntJulianDay, "'soon'", "1899-12-30 00:00:00.000", true},
        TDateCase{"a blob is read as UTF-16 text", ntJulianDay, "cast('2020-05-30' as blob)",
                  "1899-12-30 00:00:00.000", true}),
    [](const ::testing::TestParamInfo<TDateCase>& info) { return "Case" + std::to_string(info.index); });

// A memo field has two ways to its value: GetFieldData must refuse it with an error, while
// GetBlobData must deliver it.
TEST_F(DataSetDataTest, MemoValuesAreNeverReadThroughTheRecordBuffer)
{
    auto ds = OpenValue(QStringLiteral("42"), ftMemo);
    TField* field = ds->FieldByName(QStringLiteral("v"));
    QByteArray buffer;
    try {
        (void)ds->GetFieldData(field, &buffer);
        // Reached only when GetFieldData returns normally. A plain try block is used because the
        // message text is checked as well as the type.
        ADD_FAILURE() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Field v is a TDLMemoField: blob data is not kept in the record buffer "
                                 "and cannot be read through GetFieldData. Read it with "
                                 "CreateBlobStream."));
    }
    // Read as a blob, a stored integer is its decimal text in UTF-16.
    EXPECT_EQ(ds->Current()->GetBlobData(field), StringToBytes(QStringLiteral("42")));
    // Text is the default class of a memo field, and an integer is stored here.
    EXPECT_TRUE(ds->Current()->IsSuspicious(field));
}

// What a write through the record stores, by field type and settings: class and bytes.
TEST_F(DataSetDataTest, WritesKeepTheClassInStepWithTheBytes)
{
    auto ds = OpenValue(QStringLiteral("1"), ftLargeint);
    TField* field = ds->FieldByName(QStringLiteral("v"));
    TDLSQLiteRecData* rec = ds->Current();
    // A null pointer in place of a buffer writes null, and the integer class of the loaded 1 must
    // go along with its bytes.
    rec->SetField(field, nullptr);
    EXPECT_EQ(rec->GetStorageClass(field), StorageClassNull);
    EXPECT_FALSE(rec->GetHasData(field));
    EXPECT_FALSE(rec->IsSuspicious(field));
    // The record takes an integer as its eight raw bytes, not as text.
    const QByteArray seven = Int64ToBytes(7);
    rec->SetField(field, &seven);
    EXPECT_EQ(rec->GetStorageClass(field), StorageClassInteger);
    EXPECT_EQ(rec->GetActualValue(field).AsInt64(), 7);
}

// A row fills in all three settings, though the GUID rows vary only GuidType and NumTimeType
// departs from ntJulianDay only in the Unix row.
struct TWriteCase
{
    const char* Label;
    TFieldType Type;
    TTimeType TimeType;
    TNumTimeType NumTimeType;
    TGuidType GuidType;
    int StorageClass;
    const char* Actual;
};

void PrintTo(const TWriteCase& c, std::ostream* os)
{
    *os << c.Label;
}

class ValueWriteTest : public DataSetDataTest, public ::testing::WithParamInterface<TWriteCase>
{
protected:
    // Runs even when the ASSERT in the body ends the test early, so changed settings do not reach
    // the next test.
    void TearDown() override
    {
        SetSQLiteStorageSettings(TSQLiteStorageSettings());
        RecordLoadBase::TearDown();
    }
};

// 2024-03-01 12:30:00.250 as days since 1899-12-30.
const TDateTime WrittenMoment(45352.0 + (12 * 3600 + 30 * 60 + 0.25) / 86400.0);

TEST_P(ValueWriteTest, StoresTheSettingsForm)
{
    const TWriteCase& c = GetParam();
    TSQLiteStorageSettings settings;
    settings.TimeType = c.TimeType;
    settings.NumTimeType = c.NumTimeType;
    settings.GuidType = c.GuidType;
    SetSQLiteStorageSettings(settings);
    // The record starts as null, so the class found afterwards can only come from the write.
    auto ds = OpenValue(QStringLiteral("null"), c.Type);
    TField* field = ds->FieldByName(QStringLiteral("v"));
    TDLSQLiteRecData* rec = ds->Current();
    // Builds the bytes in the form the field type keeps in a record. Currency is scaled by 10000,
    // so 123456 stands for 12.3456; types other than GUID and currency are written as date-times.
    const QByteArray buffer = c.Type == ftGuid       ? GUIDToBytes(StringToGUID(GuidText))
                              : c.Type == ftCurrency ? CurrencyToBytes(Currency::FromScaled(123456))
                                                     : DateTimeToBytes(WrittenMoment);
    rec->SetField(field, &buffer);
    EXPECT_EQ(rec->GetStorageClass(field), c.StorageClass);
    EXPECT_EQ(rec->GetActualValue(field).AsString(), QString::fromUtf8(c.Actual));
    EXPECT_TRUE(rec->GetModified(field));
    // Read back through the record, the value is the one written.
    QByteArray back;
    ASSERT_TRUE(rec->GetField(field, &back));
    // Date-times are not compared byte for byte, because some stored forms lose part of the
    // moment: a date drops the time, and the Unix row drops 250 milliseconds.
    if (c.Type == ftGuid || c.Type == ftCurrency) {
        EXPECT_EQ(back, buffer);
    }
}

// The moment written is 2024-03-01 12:30:00.250. In Unix time that is second 1709296200, stored as
// 1709296200000 without the 250. As a Julian day it is 45352 + 2415018.5 + 45000.25 / 86400, or
// 2460371.02083623.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueWriteTest,
    ::testing::Values(TWriteCase{"date-time as ISO text", ftDateTime, ttTextISO8601, ntJulianDay, gtBlob,
                                 StorageClassText, "2024-03-01T12:30:00.250"},
                      TWriteCase{"date-time as text with a blank", ftDateTime, ttText, ntJulianDay, gtBlob,
                                 StorageClassText, "2024-03-01 12:30:00.250"},
                      TWriteCase{"date as text", ftDate, ttTextISO8601, ntJulianDay, gtBlob, StorageClassText,
                                 "2024-03-01"},
                      TWriteCase{"Unix milliseconds drop the milliseconds", ftDateTime, ttNumeric,
                                 ntUnixTimeMilliSec, gtBlob, StorageClassInteger, "1709296200000"},
                      TWriteCase{"Julian day as real", ftDateTime, ttNumeric, ntJulianDay, gtBlob,
                                 StorageClassFloat, "2460371.02083623"},
                      TWriteCase{"GUID without braces", ftGuid, ttText, ntJulianDay, gtText, StorageClassText,
                                 "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"},
                      TWriteCase{"GUID with braces", ftGuid, ttText, ntJulianDay, gtTextWithBraces,
                                 StorageClassText, "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"},
                      TWriteCase{"currency as the real amount", ftCurrency, ttText, ntJulianDay, gtBlob,
                                 StorageClassFloat, "12.3456"}),
    [](const ::testing::TestParamInfo<TWriteCase>& info) { return "Case" + std::to_string(info.index); });

// A write that cannot be converted must fail before it touches the record, so both class and value
// are checked after the error.
TEST_F(DataSetDataTest, UnixMicrosecondsBeyondSixtyFourBitsRaiseAndStoreNothing)
{
    TSQLiteStorageSettings settings;
    settings.TimeType = ttNumeric;
    settings.NumTimeType = ntUnixTimeMicroSec;
    SetSQLiteStorageSettings(settings);
    auto ds = OpenValue(QStringLiteral("5"), ftDateTime);
    TField* field = ds->FieldByName(QStringLiteral("v"));
    TDLSQLiteRecData* rec = ds->Current();
    // A billion days are 8.64e19 microseconds, while 2^63 is about 9.22e18.
    const QByteArray far = DateTimeToBytes(TDateTime(1.0e9)); // microseconds past 2^63
    EXPECT_THROW(rec->SetField(field, &far), EIntOverflow);
    EXPECT_EQ(rec->GetStorageClass(field), StorageClassInteger);
    EXPECT_EQ(rec->GetActualValue(field).AsInt64(), 5);
    // The TearDown of this fixture restores only the blob limit, so the test resets the settings
    // itself. The EXPECT checks above do not leave the body when they fail, so this line is still
    // reached.
    SetSQLiteStorageSettings(TSQLiteStorageSettings());
}

// The storage class must travel with the bytes. Without it, a copy of 'abc' in an integer field
// would no longer be known as text, nor as suspicious.
TEST_F(DataSetDataTest, RecordsCopyTheirClasses)
{
    auto ds = OpenValue(QStringLiteral("'abc'"), ftLargeint);
    TField* field = ds->FieldByName(QStringLiteral("v"));
    TOwned<TDLRecData> copy(ds->Store()->CreateRecData(ds->GetRecDataClass()));
    auto* rec = static_cast<TDLSQLiteRecData*>(copy.get());
    // A freshly initialised record has the null class, which shows that the text class seen later
    // comes from Assign.
    rec->Init();
    EXPECT_EQ(rec->GetStorageClass(field), StorageClassNull);
    rec->Assign(ds->Current());
    EXPECT_EQ(rec->GetStorageClass(field), StorageClassText);
    EXPECT_TRUE(rec->IsSuspicious(field));
    // An ASSERT, because the next line uses the pointer.
    ASSERT_NE(rec->Encoding(), nullptr);
    EXPECT_EQ(rec->Encoding()->CodePage(), TEncoding::CodePageUTF8);
    // The native bytes are the text as the database holds it.
    EXPECT_EQ(rec->GetNativeData(field), QByteArray("abc"));
}

// This is the class a type is stored in by default, not the only one it accepts: a GUID defaults
// to blob, yet the read cases above take GUID text without suspicion.
TEST_F(DataSetDataTest, DefaultStorageClassOfEveryKind)
{
    const std::pair<TFieldType, int> cases[] = {
        {ftBoolean, StorageClassInteger}, {ftLargeint, StorageClassInteger}, {ftFloat, StorageClassFloat},
        {ftCurrency, StorageClassFloat},  {ftBlob, StorageClassBlob},        {ftGraphic, StorageClassBlob},
        {ftGuid, StorageClassBlob},       {ftWideString, StorageClassText},  {ftDate, StorageClassText},
        {ftMemo, StorageClassText}};
    for (const auto& [type, storageClass] : cases)
        EXPECT_EQ(DefaultStorageClass(type), storageClass) << FieldTypeName(type).toStdString();
}

// --- Loading rows ------------------------------------------------------------------------

class RecordLoadTest : public RecordLoadBase, public ::testing::WithParamInterface<QString>
{
protected:
    // The engine name is the test parameter, so a machine that lacks one engine skips its tests
    // and still runs those of the other.
    void SetUp() override
    {
        Start(GetParam());
        if (!FDriver)
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
    }
};

struct TLazyCase
{
    const char* Label;
    const char* Expression;
    TFieldType Type;
    // Key names decide whether a long blob may be left out: the same 200000 bytes load as nothing
    // with a key and whole without one.
    bool WithKey;
    int MaxBlobSize;
    // Size of the raw data in the record. Text is held as UTF-16 there, so a character such as é
    // counts two bytes.
    int StoredBytes;
    // What GetFullData must report, which is not the same as all bytes being there: one case loads
    // its 800 bytes completely and still reports false.
    bool Whole;
};

void PrintTo(const TLazyCase& c, std::ostream* os)
{
    *os << c.Label;
}

class LazyLoadTest : public RecordLoadBase,
                     public ::testing::WithParamInterface<std::tuple<QString, TLazyCase>>
{
protected:
    void SetUp() override
    {
        Start(std::get<0>(GetParam()));
        if (!FDriver)
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
    }
};

TEST_P(LazyLoadTest, KeepsWhatTheRulesSay)
{
    const TLazyCase& c = std::get<1>(GetParam());
    // Must come before OpenValue, since opening already loads the row under this limit.
    GlobalMaxBlobSize = c.MaxBlobSize;
    auto ds = OpenValue(QString::fromUtf8(c.Expression), c.Type, 0, c.WithKey);
    TField* field = ds->FieldByName(QStringLiteral("v"));
    TDLSQLiteRecData* rec = ds->Current();
    // True even where no byte was stored. It tells a value from null, and GetFullData tells a
    // whole value from one still to be fetched.
    EXPECT_TRUE(rec->GetHasData(field));
    EXPECT_EQ(rec->GetFullData(field), c.Whole);
    EXPECT_EQ(rec->GetRawData(field).size(), c.StoredBytes);
}

// The two shortened texts both fit a head of 512 bytes of UTF-8. For é, 256 characters of two
// bytes fill it. For 'a' and the euro signs, 1 + 170 * 3 = 511 bytes fit and the next sign would
// be cut, so 171 characters remain, 342 bytes in the record. The value of 400 characters exceeds
// the limit of 300 but is shorter than the head, so all 800 bytes arrive without being marked
// whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, LazyLoadTest,
    ::testing::Combine(
        ::testing::Values(SystemEngine, CipherEngine),
        ::testing::Values(
            TLazyCase{"short blob loads whole", "randomblob(300)", ftBlob, true, 100000, 300, true},
            TLazyCase{"long blob with a key loads nothing", "randomblob(200000)", ftBlob, true, 100000, 0,
                      false},
            TLazyCase{"long blob without a key loads whole", "randomblob(200000)", ftBlob, false, 100000,
                      200000, true},
            TLazyCase{"blob in a memo field loads whole", "randomblob(200000)", ftMemo, true, 100000, 200000,
                      true},
            TLazyCase{"long two-byte text keeps 256 characters", "replace(hex(zeroblob(100000)), '00', 'é')",
                      ftWideMemo, true, 100000, 512, false},
            TLazyCase{"the head ends before a cut three-byte character",
                      "'a' || replace(hex(zeroblob(100000)), '00', '€')", ftMemo, true, 100000, 171 * 2,
                      false},
            TLazyCase{"a value under the limit's floor loads whole but not whole", "hex(zeroblob(200))",
                      ftMemo, true, 300, 800, false},
            TLazyCase{"text in a blob field loads whole", "hex(zeroblob(100000))", ftBlob, true, 100000,
                      400000, true})),
    [](const ::testing::TestParamInfo<std::tuple<QString, TLazyCase>>& info) {
        // Combine varies its last list fastest, so the index modulo 8 is the position in the table
        // of eight cases. The 8 must follow when a case is added or removed.
        return EngineName({std::get<0>(info.param), info.index}) + "Case" + std::to_string(info.index % 8);
    });

// The record must keep what the engine holds, and conversion to the field type waits until the
// field is read.
TEST_P(RecordLoadTest, ValuesKeepTheEngineClassWhateverTheFieldType)
{
    // Column affinity decides what is stored: 'x' is no number and stays text in the integer
    // column, the 3 becomes a real in the real column, and column a has no type, so 12 stays an
    // integer.
    FDb->Execute(QStringLiteral("create table v(a, b integer, c real, d blob, e);"
                                "insert into v values (12, 'x', 3, x'0102', null)"));
    TLoadedDataSet ds(*FDb, QStringLiteral("select a, b, c, d, e from v"));
    ds.FieldDefs().Add(QStringLiteral("a"), ftWideString, 20);
    ds.FieldDefs().Add(QStringLiteral("b"), ftLargeint);
    ds.FieldDefs().Add(QStringLiteral("c"), ftFloat);
    ds.FieldDefs().Add(QStringLiteral("d"), ftBlob);
    ds.FieldDefs().Add(QStringLiteral("e"), ftWideString, 20);
    ds.Open();
    TDLSQLiteRecData* rec = ds.Current();
    const char* names[] = {"a", "b", "c", "d", "e"};
    const int classes[] = {StorageClassInteger, StorageClassText, StorageClassFloat, StorageClassBlob,
                           StorageClassNull};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rec->GetStorageClass(ds.FieldByName(QString::fromLatin1(names[i]))), classes[i])
            << names[i];
    // The text field a keeps the eight bytes of the integer 12; the text "12" is made only when
    // the field is read, as checked below.
    EXPECT_EQ(rec->GetRawData(ds.FieldByName(QStringLiteral("a"))), Int64ToBytes(12));
    EXPECT_FALSE(rec->GetHasData(ds.FieldByName(QStringLiteral("e"))));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("0"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("a"))->AsString(), QStringLiteral("12"));
}

TEST_P(RecordLoadTest, FieldsNoColumnFillsStayPresentAndEmpty)
{
    TLoadedDataSet ds(*FDb, QStringLiteral("select x from t order by x"));
    ds.FieldDefs().Add(QStringLiteral("x"), ftLargeint);
    // The select delivers only x, so no column fills this second field.
    ds.FieldDefs().Add(QStringLiteral("extra"), ftWideString, 10);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 3);
    ds.Last();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("x"))->AsLargeInt(), 3);
    TField* extra = ds.FieldByName(QStringLiteral("extra"));
    // An unfilled field must differ from null: it has data, but that data is empty and not marked
    // whole, unlike field e in the test above, which reports no data.
    EXPECT_TRUE(ds.Current()->GetHasData(extra));
    EXPECT_FALSE(ds.Current()->GetFullData(extra));
    EXPECT_TRUE(ds.Current()->GetRawData(extra).isEmpty());
}

TEST_P(RecordLoadTest, TextComesInTheConnectionEncoding)
{
    // Declared before the dataset, so that the connection is still there when the dataset closes.
    TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, Path(QStringLiteral("u16.db")));
    // SQLite fixes the text encoding of a database when its content is first created, so it is
    // chosen here, ahead of the table.
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-16le"));
    db->Execute(QStringLiteral("create table w(s text); insert into w values ('zé')"));
    TLoadedDataSet ds(*db, QStringLiteral("select s from w"));
    ds.FieldDefs().Add(QStringLiteral("s"), ftWideString, 10);
    ds.Open();
    TField* field = ds.FieldByName(QStringLiteral("s"));
    EXPECT_EQ(field->AsString(), QStringLiteral("zé"));
    // The text is held as 7A 00 E9 00. The length 4 must be given, since the literal contains zero
    // bytes and would otherwise end after the z.
    EXPECT_EQ(ds.Current()->GetNativeData(field), QByteArray("z\0\xE9\0", 4));
    ds.Close();
}

// Texts and blobs of every length around what a record holds in place, ASCII or not, well
// formed or not, come back as the engine's own UTF-16 conversion gives them, in databases
// of either encoding.
TEST_P(RecordLoadTest, ValuesComeBackByteForByteWhateverTheirLength)
{
    struct TText
    {
        const char* SQL;
        // False for bytes that are not valid UTF-8; the loop below passes over these for memo
        // fields in the UTF-16 database.
        bool WellFormed;
    };
    // Character 128512 lies outside the basic plane and takes two UTF-16 units. With char(0)
    // inside, the length must come from a byte count and not from a terminator. The malformed
    // texts hold a byte that UTF-8 never uses, or a sequence that breaks off after its first or
    // second byte.
    const TText texts[] = {
        {"''", true},
        {"'abc'", true},
        {"'abcdefghijkl'", true},  // 24 bytes as UTF-16
        {"'abcdefghijklm'", true}, // 26
        {"'zé'", true},
        {"'a' || char(128512) || 'b'", true},
        {"'a' || char(0) || 'b'", true},
        {"cast(x'61ff62' as text)", false},
        {"cast(x'c3' as text)", false},
        {"cast(x'e282' as text)", false},
        {"hex(zeroblob(150))", true},
    };
    for (const QString& encoding : {QStringLiteral("UTF-8"), QStringLiteral("UTF-16le")}) {
        SCOPED_TRACE(encoding.toStdString());
        // The encoding is part of the file name, so each round works on a database of its own.
        TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, Path(encoding + QStringLiteral(".db")));
        db->CreateDatabase(0, 4096, encoding);
        db->Execute(QStringLiteral("create table w(k integer primary key, s text, b blob)"));
        int k = 0;
        // Row k holds the text at index k - 1 and a blob of 3 * k random bytes, so the eleven rows
        // have blobs of 3 to 33 bytes. The random bytes are stored, so both readings below see the
        // same ones.
        for (const TText& text : texts)
            db->Execute(QStringLiteral("insert into w values (%1, %2, randomblob(%1 * 3))")
                            .arg(++k)
                            .arg(QString::fromUtf8(text.SQL)));
        // The same rows are read as a sized string and as a memo, and both must hold the same
        // UTF-16 bytes.
        for (const TFieldType type : {ftWideString, ftWideMemo}) {
            TLoadedDataSet ds(*db, QStringLiteral("select k, s, b from w order by k"));
            ds.FieldDefs().Add(QStringLiteral("k"), ftLargeint);
            ds.FieldDefs().Add(QStringLiteral("s"), type, type == ftWideString ? 400 : 0);
            ds.FieldDefs().Add(QStringLiteral("b"), ftBlob);
            ds.Open();
            TField* s = ds.FieldByName(QStringLiteral("s"));
            TField* b = ds.FieldByName(QStringLiteral("b"));
            TSQLite3Statement stmt;
            // A second statement reads the rows straight from the engine to give the expected
            // bytes. It needs the same order by as the dataset, because the two are matched by row
            // number.
            db->PrepareStatement(QStringLiteral("select s, b from w order by k"), stmt);
            TSQLite3Driver& driver = *db->SQLite3Driver();
            for (int row = 1; driver.sqlite3_step(stmt.Get()) == SQLITE_ROW; ++row) {
                const TText& text = texts[row - 1];
                SCOPED_TRACE(text.SQL);
                // Record numbers start at 1, like the row counter, while the array of texts starts
                // at 0.
                ds.SetRecNo(row);
                // A memo's length is asked as UTF-8 first (long ones load a head only), and
                // the old engine does not convert a malformed UTF-16 text there and back
                // unchanged.
                if (type == ftWideMemo && encoding != QLatin1StringView("UTF-8") && !text.WellFormed)
                    continue;
                // Asking for the text comes first because it makes the engine convert the value to
                // UTF-16, and the byte count below is then that of the converted text.
                const auto* units = static_cast<const char*>(driver.sqlite3_column_text16(stmt.Get(), 0));
                // Copies the bytes at once, since the pointer from the engine lasts only until the
                // next step or conversion.
                const QByteArray expected(units, driver.sqlite3_column_bytes16(stmt.Get(), 0));
                EXPECT_EQ(ds.Current()->GetRawData(s), expected);
                EXPECT_EQ(ds.Current()->GetStorageClass(s), StorageClassText);
                EXPECT_TRUE(ds.Current()->GetFullData(s));
                const auto* bytes = static_cast<const char*>(driver.sqlite3_column_blob(stmt.Get(), 1));
                EXPECT_EQ(ds.Current()->GetRawData(b),
                          QByteArray(bytes, driver.sqlite3_column_bytes(stmt.Get(), 1)));
            }
            ds.Close();
        }
    }
}

// TEST_P bodies need an instantiation to supply their parameter, here the engine name that SetUp
// hands to Start.
DORVANE_BOTH_ENGINES(RecordLoadTest);

} // namespace
