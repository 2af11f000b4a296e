/*
 * Checks how an SQL dataset on SQLite reads, shows, edits and writes values whose storage class
 * does not fit the declared column type. The value fixtures load an engine driver, create a fresh
 * database file through FDb and fill it, and the tests then move a dataset over its rows and
 * compare typed reads, stored values and SQL literals. A fixture skips its tests when the engine
 * cannot be loaded, so the driver must be there before a connection is made. The later fixtures
 * edit and post through datasets and read the result back with plain SQL on FDb, which shows what
 * reached the file and not what the dataset believes. Tests that change shared rows inside a loop
 * put them back, since the next pass expects the same start.
 */
#include "Kiv.SQLite3.SQLDataSet.h"

#include "SQLDataSetTestSupport.h"

#include "Kiv.SQLite3.DataSetData.h"
#include "Kiv.SQLite3.Query.h"
#include "Kiv.SQLite3.Table.h"

#include "Kiv.Data.DataLink.h"
#include "Kiv.Data.TextImport.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.System.DataConversion.h"

#include <QBuffer>
#include <QUuid>

#include <ostream>

namespace {

// One table of values stored in classes that do not fit their declared types, read
// through an SQL dataset on a new file of the engine.
class SQLDataSetValues : public SQLDataSetBase, public ::testing::WithParamInterface<QString>
{
protected:
    // The skip must come before NewConnection, which needs the driver. The dataset is opened last,
    // once the rows are in the file, so the tests can go straight to a record.
    void SetUp() override
    {
        FDriver = EngineDriver(GetParam());
        if (!FDriver)
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
        FDb = NewConnection(FDriver, Path(QStringLiteral("values.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        // The misfits survive because SQLite's column affinity converts a value only where nothing
        // is lost: 'abc' and 1.5 stay TEXT and REAL in the integer column n, and 'not a date'
        // stays TEXT in d. Column u has no declared type, so its values keep the class they were
        // written with. The tests refer to these rows by number, so changing a value here changes
        // what several of them expect.
        FDb->Execute(QStringLiteral(
            "create table v(id integer primary key, n integer, r numeric, g guid, d date, m text, u, c "
            "currency);"
            "insert into v values (1, 'abc', 9007199254740993, '6f9619ff-8b86-d011-b42d-00c04fc964ff', "
            "2459000, 'memo', 42, 12.5);"
            "insert into v values (2, 1.5, 3, '{6F9619FF-8B86-D011-B42D-00C04FC964FF}', '2020-05-30', "
            "'x', 'text', null);"
            "insert into v values (3, 7, 2.5, x'ff19966f868b11d0b42d00c04fc964ff', 2459000.75, 'y', "
            "x'0102', 'dear');"
            "insert into v values (4, null, null, 'xyz', 'not a date', null, 1.25, 3);"));
        FData = NewDataSet(QStringLiteral("select * from v order by id"));
        FData->Open();
    }
    // Runs after a skipped SetUp too, when FData is still empty and the reset does nothing.
    // Otherwise it releases the dataset while the connection it reads through still exists.
    void TearDown() override { FData.reset(); }

    TField* F(const char* name) const { return FData->FieldByName(QString::fromLatin1(name)); }
    // Record numbers start at 1 and equal the ids here, because the query sorts by id and the ids
    // run from 1 to 4 without gaps.
    void Row(int recNo) { FData->SetRecNo(recNo); }

    TOwned<TDLSQLDataSet> FData;
};

// As a blob, row 3 holds this GUID with its first three groups in little-endian byte order:
// 6F9619FF is stored as ff 19 96 6f, 8B86 as 86 8b and D011 as 11 d0, while the last eight bytes
// keep their order.
const QUuid TheGuid(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));

// Typed access to 'abc' gives 0, which looks like a real value, so the fit has to be asked for
// separately. The stored text is available as a quoted SQL literal, as plain text and as a
// variant, but not as bytes, since its class is not blob.
TEST_P(SQLDataSetValues, TextInAnIntegerColumnReadsZeroAndIsKeptAsText)
{
    Row(1);
    EXPECT_EQ(F("n")->AsLargeInt(), 0);
    EXPECT_TRUE(FData->IsSuspiciousValue(F("n")));
    QString literal;
    EXPECT_TRUE(FData->SuspiciousValueAsSQL(F("n"), literal));
    EXPECT_EQ(literal, QStringLiteral("'abc'"));
    EXPECT_EQ(FData->GetActualValue(F("n")).AsString(), QStringLiteral("abc"));
    QString text;
    EXPECT_TRUE(FData->SuspiciousValueAsText(F("n"), text));
    EXPECT_EQ(text, QStringLiteral("abc"));
    TVariant value;
    EXPECT_TRUE(FData->SuspiciousValueAsVariant(F("n"), value));
    EXPECT_EQ(value.AsString(), QStringLiteral("abc"));
    QByteArray bytes;
    EXPECT_FALSE(FData->SuspiciousValueAsBytes(F("n"), bytes));
}

// 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; read as a double it
// would become 9007199254740992. The numeric column keeps it as an integer, and the display and
// the literal must come from that integer.
TEST_P(SQLDataSetValues, LargeIntegersInARealColumnShowEveryDigit)
{
    Row(1);
    EXPECT_TRUE(FData->IsSuspiciousValue(F("r")));
    EXPECT_EQ(FData->GetActualDisplayValue(F("r")), QStringLiteral("9007199254740993"));
    QString literal;
    EXPECT_TRUE(FData->SuspiciousValueAsSQL(F("r"), literal));
    EXPECT_EQ(literal, QStringLiteral("9007199254740993"));
    // The literal still holds row 1's digits here. A value that fits, such as 3, must return false
    // and also clear the output, or a caller would see the previous row's text.
    Row(2);
    EXPECT_FALSE(FData->IsSuspiciousValue(F("r")));
    EXPECT_FALSE(FData->SuspiciousValueAsSQL(F("r"), literal));
    EXPECT_TRUE(literal.isEmpty());
}

// 1.5 reads as 2, where cutting off the fraction would give 1. The literal still gives 1.5, so
// writing the value back by its literal loses nothing. Row 3 holds 7, an integer that fits.
TEST_P(SQLDataSetValues, RealsInAnIntegerColumnReadAsTheNearestInteger)
{
    Row(2);
    EXPECT_EQ(F("n")->AsLargeInt(), 2);
    EXPECT_TRUE(FData->IsSuspiciousValue(F("n")));
    QString literal;
    EXPECT_TRUE(FData->SuspiciousValueAsSQL(F("n"), literal));
    EXPECT_EQ(literal, QStringLiteral("1.5"));
    Row(3);
    EXPECT_FALSE(FData->IsSuspiciousValue(F("n")));
}

// Rows 1 to 3 hold the GUID as text without braces, as text with braces and as a 16-byte blob.
// Comparing through QUuid leaves braces and letter case out of the check. In row 4 'xyz' is no
// GUID: it reads as the null GUID and counts as a misfit.
TEST_P(SQLDataSetValues, EveryGuidFormReadsAsTheSameGuid)
{
    ASSERT_EQ(F("g")->DataType(), ftGuid);
    for (int row : {1, 2, 3}) {
        Row(row);
        EXPECT_EQ(QUuid::fromString(F("g")->AsString()), TheGuid) << "row " << row;
        EXPECT_FALSE(FData->IsSuspiciousValue(F("g"))) << "row " << row;
    }
    Row(4);
    EXPECT_TRUE(QUuid::fromString(F("g")->AsString()).isNull());
    EXPECT_TRUE(FData->IsSuspiciousValue(F("g")));
}

// The flag decides whether a GUID stored as text comes with SQL quotes. A GUID stored as a blob
// gives an x'..' literal whatever the flag, because a text form would not equal the stored blob in
// a comparison. The literal keeps the stored byte order, while the display value turns the bytes
// into the usual GUID text.
TEST_P(SQLDataSetValues, GuidsAsSQLKeepTheirStoredForm)
{
    Row(1);
    EXPECT_EQ(FData->GetGUIDFieldAsString(F("g"), true),
              QStringLiteral("'6f9619ff-8b86-d011-b42d-00c04fc964ff'"));
    EXPECT_EQ(FData->GetGUIDFieldAsString(F("g"), false),
              QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"));
    Row(3);
    const QString literal = FData->GetGUIDFieldAsString(F("g"), false);
    EXPECT_EQ(literal, FData->GetGUIDFieldAsString(F("g"), true));
    EXPECT_EQ(literal, QStringLiteral("x'FF19966F868B11D0B42D00C04FC964FF'"));
    EXPECT_EQ(FData->GetActualDisplayValue(F("g")), QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
}

// Numbers in a date column are read as Julian days, which begin at noon. 2459000 is 2020-05-30
// 12:00, and 2459000.75 lies 18 hours later, at 2020-05-31 06:00, so row 3 shows the next day.
// Text that is no date is shown as stored and is a misfit.
TEST_P(SQLDataSetValues, NumericDatesShowAsDates)
{
    ASSERT_EQ(F("d")->DataType(), ftDate);
    Row(1);
    EXPECT_EQ(FData->GetActualDisplayValue(F("d")), QStringLiteral("2020-05-30"));
    Row(2);
    EXPECT_EQ(FData->GetActualDisplayValue(F("d")), QStringLiteral("2020-05-30"));
    EXPECT_FALSE(FData->IsSuspiciousValue(F("d")));
    Row(3);
    EXPECT_EQ(FData->GetActualDisplayValue(F("d")), QStringLiteral("2020-05-31"));
    Row(4);
    EXPECT_EQ(FData->GetActualDisplayValue(F("d")), QStringLiteral("not a date"));
    EXPECT_TRUE(FData->IsSuspiciousValue(F("d")));
}

TEST_P(SQLDataSetValues, MemoValuesAreReadThroughBlobStreamsOnly)
{
    Row(1);
    TField* memo = F("m");
    ASSERT_TRUE(memo->DataType() == ftMemo || memo->DataType() == ftWideMemo);
    QByteArray buffer(64, '\0');
    // The call must throw, and ADD_FAILURE marks the test as failed if it returns. The message is
    // compared by its start and end, leaving open what stands between them, as the field may have
    // either of the two memo types.
    try {
        FData->GetFieldData(memo, &buffer);
        ADD_FAILURE() << "a memo was read through the record buffer";
    } catch (const EDatabaseError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Field m is a T"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral(
            ": blob data is not kept in the record buffer and cannot be read through GetFieldData. Read it "
            "with CreateBlobStream.")))
            << e.Message().toStdString();
    }
    EXPECT_EQ(memo->AsString(), QStringLiteral("memo"));
    // Whether there is a value needs no blob read.
    EXPECT_FALSE(memo->IsNull());
    // A null buffer asks only whether the field has a value, so the same call that throws with a
    // buffer must succeed here.
    EXPECT_TRUE(FData->GetFieldData(memo, nullptr));
}

// Without a declared type nothing can be a misfit, yet numbers and blobs still get a literal from
// their storage class. Row 2 holds 'text', which is left to the normal text path: both calls
// return false and the literal stays empty. SuspiciousValueAsSQL therefore answers by
// RenderFromStorageClass here, not by IsSuspiciousValue.
TEST_P(SQLDataSetValues, ColumnsWithoutTypeRenderNumbersAndBlobsFromTheirClass)
{
    struct TCase
    {
        int Row;
        bool Renders;
        const char* Literal;
    };
    const TCase cases[] = {{1, true, "42"}, {2, false, ""}, {3, true, "x'0102'"}, {4, true, "1.25"}};
    for (const TCase& c : cases) {
        Row(c.Row);
        EXPECT_TRUE(FData->GetDeclaredType(F("u")).isEmpty());
        EXPECT_FALSE(FData->IsSuspiciousValue(F("u")));
        EXPECT_EQ(FData->RenderFromStorageClass(F("u")), c.Renders) << "row " << c.Row;
        QString literal;
        EXPECT_EQ(FData->SuspiciousValueAsSQL(F("u"), literal), c.Renders);
        EXPECT_EQ(literal, QString::fromLatin1(c.Literal));
    }
    Row(3);
    QByteArray bytes;
    EXPECT_TRUE(FData->SuspiciousValueAsBytes(F("u"), bytes));
    EXPECT_EQ(bytes, QByteArray("\x01\x02", 2));
}

// A grid cell asks whether the value fits and for its bytes in one look: the answers are
// those of the two questions asked apart, on every row and column.
TEST_P(SQLDataSetValues, OneLookAnswersTheFitAndTheBytesAsTheTwoQuestions)
{
    for (int row = 1; row <= 4; ++row) {
        Row(row);
        for (const char* name : {"id", "n", "r", "g", "d", "m", "u", "c"}) {
            const bool suspicious = FData->IsSuspiciousValue(F(name));
            QByteArray apart;
            const bool bytes = FData->SuspiciousValueAsBytes(F(name), apart);
            // Both outputs start with wrong content, the flag with the opposite of the expected
            // answer and the bytes with leftover text, so a call that forgets to set either of
            // them fails the comparison.
            bool looked = !suspicious;
            QByteArray together("left over");
            EXPECT_EQ(FData->SuspiciousValueAsBytes(F(name), together, looked), bytes)
                << name << " row " << row;
            EXPECT_EQ(looked, suspicious) << name << " row " << row;
            EXPECT_EQ(together, apart) << name << " row " << row;
        }
    }
    // Having bytes and being a misfit are separate answers: a blob in the untyped column gives its
    // bytes and still fits. The flag starts as true to show that the call resets it.
    Row(3);
    bool suspicious = true;
    QByteArray bytes;
    EXPECT_TRUE(FData->SuspiciousValueAsBytes(F("u"), bytes, suspicious));
    EXPECT_FALSE(suspicious);
    EXPECT_EQ(bytes, QByteArray("\x01\x02", 2));
}

// The aliases n and c are swapped on purpose: the type must come from the column behind the
// result, so the field named n is currency and c is integer. The expression 1 + 1 has no column
// and u has no type, so both give an empty one. Looking up id2 for ID2 shows that field names
// ignore case.
TEST_P(SQLDataSetValues, DeclaredTypesFollowEachColumnOfTheResult)
{
    TOwned<TDLSQLDataSet> dataSet =
        NewDataSet(QStringLiteral("select c as n, n as c, u, 1 + 1 as e, d, id as ID2 from v"));
    dataSet->Open();
    const std::pair<const char*, const char*> cases[] = {
        {"n", "currency"}, {"c", "integer"}, {"u", ""}, {"e", ""}, {"d", "date"}, {"id2", "integer"}};
    for (const auto& [name, type] : cases) {
        const TField* field = dataSet->FieldByName(QString::fromLatin1(name));
        EXPECT_EQ(dataSet->GetDeclaredType(field).toLower(), QString::fromLatin1(type)) << name;
        EXPECT_EQ(dataSet->HasDeclaredType(field), *type != 0) << name;
    }
}

TEST_P(SQLDataSetValues, StoredTextIsTheValueAsTheEngineKeepsIt)
{
    struct TCase
    {
        int Row;
        const char* Field;
        bool Has;
        const char* Text;
    };
    // NULL counts as having a stored text, the empty one, while a blob has none and returns false.
    // In both cases the leftover text must be cleared, so a caller can tell NULL from a blob only
    // by the return value.
    const TCase cases[] = {
        {1, "n", true, "abc"}, {1, "r", true, "9007199254740993"}, {2, "n", true, "1.5"}, {3, "u", false, ""},
        {4, "n", true, ""},    {2, "d", true, "2020-05-30"},       {1, "id", true, "1"}};
    for (const TCase& c : cases) {
        Row(c.Row);
        QString text = QStringLiteral("left over");
        EXPECT_EQ(FData->TryGetFieldAsStoredText(F(c.Field), text), c.Has) << c.Field << " row " << c.Row;
        EXPECT_EQ(text, QString::fromLatin1(c.Text)) << c.Field << " row " << c.Row;
    }
}

// Texts of every UTF-8 shape, well formed or not, read as the engine's own conversion to
// UTF-16 gives them.
TEST_P(SQLDataSetValues, TextsReadAsTheEnginesConversionGivesThem)
{
    // The cast rows put raw bytes into TEXT: an embedded zero, a lead byte without its
    // continuation (c3 28), an overlong form (c0 af), an encoded surrogate (ed a0 80), the
    // noncharacter U+FFFE, a sequence cut short (e2 82), a code point above U+10FFFF and a byte
    // that never occurs in UTF-8 (ff). The printf rows add long texts, with and without a
    // character outside ASCII at the end.
    FDb->Execute(
        QStringLiteral("create table s(id integer primary key, t text);"
                       "insert into s(t) values ('plain'), (''), ('zwei' || char(10) || 'Zeilen äöü ß'), "
                       "('日本語 und 😀 am Ende 𝄞'), (cast(x'610062' as text)), (cast(x'c328' as text)), "
                       "(cast(x'c0af' as text)), (cast(x'eda080' as text)), (cast(x'efbfbe' as text)), "
                       "(cast(x'e282' as text)), (cast(x'f4908080' as text)), (cast(x'ff' as text)), "
                       "(printf('%1200s', 'lang ü')), (printf('%1200s', 'lang')), (printf('%1023s', 'ü')), "
                       // Runs of ASCII longer than a word beside other and broken sequences.
                       "('abcdefg😀hijklmnopqrstuvwxyz'), ('abcdefghä' || char(10) || 'ijklmnopq'), "
                       "(cast(x'6162636465666768696aff6b6c6d6e6f707172' as text)), "
                       "(cast(x'61626364656667c3' as text));"));
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from s order by id"));
    ds->Open();
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(FDriver->sqlite3_prepare_v2(FDb->Handle(), "select t from s order by id", -1, &stmt, nullptr),
              SQLITE_OK);
    int rows = 0;
    while (FDriver->sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        // The text must be fetched before its length, so that sqlite3_column_bytes16 measures the
        // UTF-16 form. Halving the bytes gives code units, and passing that length to QString
        // keeps what follows an embedded zero.
        const auto* units = static_cast<const char16_t*>(FDriver->sqlite3_column_text16(stmt, 0));
        const QString engine(reinterpret_cast<const QChar*>(units),
                             FDriver->sqlite3_column_bytes16(stmt, 0) / 2);
        ds->SetRecNo(rows);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("t"))->AsString(), engine) << "row " << rows;
    }
    // The statement was prepared directly on the connection's handle, so nothing else releases it,
    // and SQLite does not close a connection fully while a statement is open.
    FDriver->sqlite3_finalize(stmt);
    // The comparisons run only for rows that sqlite3_step delivers. The count catches a loop that
    // ended early and would otherwise pass with few comparisons or none.
    EXPECT_EQ(rows, 19);
}

// '12abc' must not be cut to 12 or turned into 0 on its way into the integer column. The record
// has to hold it as TEXT, mark the field as modified and pass that very field to OnDataChange, so
// that linked controls can redraw it. Nothing is posted, so the old value remains the 1.5 of the
// file.
TEST_P(SQLDataSetValues, StoringTextKeepsItAsTextAndSignalsTheField)
{
    TDataSource source;
    source.SetDataSet(FData.get());
    TField* changed = nullptr;
    source.OnDataChange = [&changed](TDataSource*, TField* field) { changed = field; };
    Row(2);
    FData->SetFieldAsStoredText(F("n"), QStringLiteral("12abc"));
    auto* rec = static_cast<TDLSQLiteRecData*>(GetActiveRecData(FData.get()));
    EXPECT_EQ(rec->GetStorageClass(F("n")), StorageClassText);
    EXPECT_TRUE(rec->GetModified(F("n")));
    EXPECT_EQ(FData->GetActualValue(F("n")).AsString(), QStringLiteral("12abc"));
    EXPECT_TRUE(FData->IsSuspiciousValue(F("n")));
    EXPECT_EQ(changed, F("n"));
    // The value as the store holds it has not changed.
    EXPECT_EQ(FData->GetActualOldValue(F("n")).AsDouble(), 1.5);
    // FData lives on until TearDown, longer than this local source, so the link is cut before the
    // source goes out of scope.
    source.SetDataSet(nullptr);
}

// The amount is tested loosely, since the format may add a symbol or change the separators: it
// must contain 12 and differ from the bare 12.5. Text in the currency column is shown as it is and
// counts as a misfit.
TEST_P(SQLDataSetValues, CurrencyShowsInTheCurrencyFormatAndIntegersStayWhole)
{
    ASSERT_EQ(F("c")->DataType(), ftCurrency);
    Row(1);
    const QString amount = FData->GetActualDisplayValue(F("c"));
    EXPECT_TRUE(amount.contains(QStringLiteral("12")));
    EXPECT_NE(amount, QStringLiteral("12.5"));
    Row(3);
    EXPECT_EQ(FData->GetActualDisplayValue(F("c")), QStringLiteral("dear"));
    EXPECT_TRUE(FData->IsSuspiciousValue(F("c")));
}

// Key and changed values reach writes as the engine stored them, not converted by type.
TEST_P(SQLDataSetValues, ParametersCarryTheStoredValue)
{
    struct TCase
    {
        int Row;
        const char* Field;
        TFieldType Type;
        const char* Value;
    };
    // The parameter type follows the storage class and not the field type: the integer in date
    // column d gives ftLargeint, the text in the same column ftWideString, and 1.5 in an integer
    // column ftFloat. A WHERE clause built with converted values would miss its row, as 0 does not
    // equal 'abc'. NULL has no class to follow and goes out as a null ftWideString.
    const TCase cases[] = {{1, "n", ftWideString, "abc"},   {1, "r", ftLargeint, "9007199254740993"},
                           {1, "d", ftLargeint, "2459000"}, {2, "d", ftWideString, "2020-05-30"},
                           {2, "n", ftFloat, "1.5"},        {4, "n", ftWideString, "<null>"}};
    for (const TCase& c : cases) {
        Row(c.Row);
        // On a row that is not being edited the old and the current value are the same, so both
        // conversions must give the same parameter.
        for (bool old : {false, true}) {
            TParam param;
            if (old)
                OldFieldToParam(*F(c.Field), param);
            else
                FieldToParam(*F(c.Field), param);
            EXPECT_EQ(param.DataType(), c.Type) << c.Field << " row " << c.Row;
            EXPECT_EQ(param.IsNull() ? QStringLiteral("<null>") : param.Value().AsString(),
                      QString::fromLatin1(c.Value))
                << c.Field << " row " << c.Row;
            EXPECT_EQ(param.Size(), F(c.Field)->DataSize());
        }
    }
    // A GUID stored as a blob is passed on as its 16 bytes in stored order, not as GUID text,
    // which SQLite would not find equal to the blob.
    Row(3);
    TParam blob;
    FieldToParam(*F("g"), blob);
    EXPECT_EQ(blob.DataType(), ftBlob);
    EXPECT_EQ(blob.Value().AsBytes(), QByteArray::fromHex("ff19966f868b11d0b42d00c04fc964ff"));
}

// The filter of a field shown under another name than its column's never becomes SQL.
TEST_P(SQLDataSetValues, FiltersOnRenamedColumnsStayWithTheDataset)
{
    // An empty result means the filter cannot go to the engine. The renamed u is refused since SQL
    // would look for a different column, and the date column d is refused even without a rename.
    // The origin "U" is accepted because column names ignore case.
    F("u")->SetOrigin(QStringLiteral("other"));
    EXPECT_TRUE(TDLSQLiteDatabase::FixFilterExpression(QStringLiteral("u = 42"), FData.get()).isEmpty());
    EXPECT_TRUE(TDLSQLiteDatabase::FixFilterExpression(QStringLiteral("d = 1"), FData.get()).isEmpty());
    EXPECT_FALSE(TDLSQLiteDatabase::FixFilterExpression(QStringLiteral("n = 7"), FData.get()).isEmpty());
    F("u")->SetOrigin(QStringLiteral("U"));
    EXPECT_FALSE(TDLSQLiteDatabase::FixFilterExpression(QStringLiteral("u = 42"), FData.get()).isEmpty());
    EXPECT_TRUE(
        TDLSQLiteDatabase::FixFilterExpression(QStringLiteral("1=1; delete from v"), FData.get()).isEmpty());
}

// A filter that is not one condition is evaluated by the dataset and runs nothing.
TEST_P(SQLDataSetValues, AFilterWithFurtherStatementsRunsNothing)
{
    FData->SetFilterText(QStringLiteral("1=1; delete from v"));
    try {
        FData->SetFiltered(true);
    } catch (const std::exception&) {
        // The data layer's own filter may refuse the text; nothing reached the engine.
    }
    // Counted through the connection and not the dataset, whose own filter could hide rows; 4
    // means the delete never ran.
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select count(*) from v")), QStringLiteral("4"));
}

// Rows of changing shapes over several windows, read forwards, backwards and after an
// edit: each row must read as the engine holds it, whatever the row before it in the same
// record left (a long text, a text too long to keep, a number, a blob, NULL).
TEST_P(SQLDataSetValues, EveryWindowReadsItsOwnRowsWhatTheRecordsHeldBefore)
{
    constexpr int Rows = 2500;
    // Neither t nor b has a type, so the values keep the class the query gives them. The shape of
    // t repeats every 5 rows and that of b every 3, so a combination returns after 15 rows. For id
    // 1, t is 21 times 'ä' (1 % 7 + 20), which takes 42 bytes in UTF-8; for id 3 it is 4999 spaces
    // and a 3. For id 150, b is a blob of length 0, which must not turn into NULL.
    FDb->Execute(
        QStringLiteral("create table w(id integer primary key, t, b);"
                       "with recursive c(i) as (select 1 union all select i + 1 from c where i < {rows}) "
                       "insert into w select i, case i % 5 when 0 then null when 1 then "
                       "replace(printf('%.*c', i % 7 + 20, "
                       "'x'), 'x', 'ä') when 2 then 'x' when 3 then printf('%5000d', i) else i end, "
                       "case i % 3 when 0 then zeroblob(i % 50) when 1 then 1.5 * i else null end from c;")
            .replace(QStringLiteral("{rows}"), QString::number(Rows)));
    // Works out the expected values from the id with the same formulas as the insert, so the two
    // must be changed together. A failed ASSERT leaves only this lambda; the loops around it go on
    // with the next row.
    const auto expectRow = [](TDLSQLDataSet& ds, int id) {
        SCOPED_TRACE(id);
        ASSERT_EQ(ds.FieldByName(QStringLiteral("id"))->AsInteger(), id);
        const TVariant t = ds.GetActualValue(ds.FieldByName(QStringLiteral("t")));
        switch (id % 5) {
        case 0:
            EXPECT_TRUE(t.IsNull());
            break;
        case 1:
            EXPECT_EQ(t.AsString(), QString(id % 7 + 20, u'ä'));
            break;
        case 2:
            EXPECT_EQ(t.AsString(), QStringLiteral("x"));
            break;
        case 3:
            EXPECT_EQ(t.AsString(), QStringLiteral("%1").arg(id, 5000));
            break;
        default:
            // The type is checked as well as the text, because the text alone would also match if
            // the number had been kept as a string.
            EXPECT_EQ(t.VarType(), varInt64);
            EXPECT_EQ(t.AsString(), QString::number(id));
        }
        const TVariant b = ds.GetActualValue(ds.FieldByName(QStringLiteral("b")));
        if (id % 3 == 0)
            EXPECT_EQ(b.AsBytes(), QByteArray(id % 50, '\0'));
        else if (id % 3 == 1)
            EXPECT_EQ(b.AsDouble(), 1.5 * id);
        else
            EXPECT_TRUE(b.IsNull());
    };
    for (const bool keyset : {false, true}) {
        SCOPED_TRACE(keyset ? "keyset" : "stepping");
        TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from w"), keyset);
        ds->SetBackgroundRecordCounting(false);
        ds->Open();
        // The query has no ORDER BY, so the passes count on the rows arriving by id, in both
        // modes. The backward pass fills the same records in the opposite order, so a row meets
        // different leftovers than on the way forward.
        for (int id = 1; id <= Rows; ++id, ds->Next())
            expectRow(*ds, id);
        ds->Last();
        for (int id = Rows; id >= 1; --id, ds->Prior())
            expectRow(*ds, id);
        // An edited row, then windows far from it and back.
        ds->SetRecNo(7);
        ds->Edit();
        ds->FieldByName(QStringLiteral("t"))->SetAsString(QStringLiteral("neu"));
        ds->Post();
        // Going to row 2497 and back to 7 makes the dataset leave the window of the edited row, so
        // "neu" must survive the trip. Row 8 next to it must not have picked up anything from the
        // edit.
        ds->SetRecNo(Rows - 3);
        expectRow(*ds, Rows - 3);
        ds->SetRecNo(7);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("t"))->AsString(), QStringLiteral("neu"));
        ds->SetRecNo(8);
        expectRow(*ds, 8);
        // Puts back what the formula gives for id 7 (7 % 5 is 2, so 'x'); otherwise the second
        // pass of the loop would fail on this row.
        FDb->Execute(QStringLiteral("update w set t = 'x' where id = 7"));
        ds->Close();
    }
}

DORVANE_BOTH_ENGINES(SQLDataSetValues);

// A class of its own below the table, known only to the general cast.
class TNamedTable : public TDLTable
{};

// Each kind of dataset is found to be the SQL dataset it is, through its own class or the
// general cast, and a dataset of another kind is none.
TEST(AsSQLDataSet, FindsTheSQLDatasetOfEveryKind)
{
    TDLSQLDataSet plain;
    TDLTable table;
    TDLQuery query;
    TNamedTable named;
    TDLMemDataSet memory;
    // Pairs a dataset with the pointer expected from AsSQLDataSet. A null pointer and a memory
    // dataset both give null, so callers can test the result without asking for the kind first.
    const std::pair<TDataSet*, TDLSQLDataSet*> cases[] = {{nullptr, nullptr}, {&plain, &plain},
                                                          {&table, &table},   {&query, &query},
                                                          {&named, &named},   {&memory, nullptr}};
    for (const auto& [dataSet, sql] : cases) {
        EXPECT_EQ(AsSQLDataSet(dataSet), sql);
        // The cast selects the call for a const dataset, which must find the same object as the
        // one above.
        EXPECT_EQ(AsSQLDataSet(static_cast<const TDataSet*>(dataSet)), sql);
    }
}

// --- Old values while editing, and key values that are never cut short ----------------------

// A writable file of the engine: t keyed by its rowid, v a view keyed by its whole row.
class SQLDataSetEditedValues : public SQLDataSetBase, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(GetParam());
        if (!FDriver)
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
        FDb = NewConnection(FDriver, Path(QStringLiteral("edited.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        // The long name is 'xy' a thousand times: hex of 1000 zero bytes is 2000 digits, and each
        // '00' becomes 'xy'. Updates of the view go through the trigger, which finds the row of d
        // by its old name and old n. An old name that had been cut short would match no row, and
        // the update would change nothing without an error.
        FDb->Execute(QStringLiteral(
            "create table t(id integer primary key, name text, n integer);"
            "insert into t values (1, 'a', 'abc'), (2, 'b', 2);"
            "create table d(name text, n integer);"
            "insert into d values ('short', 1), (replace(hex(zeroblob(1000)), '00', 'xy'), 2);"
            "create view v as select name, n from d;"
            "create trigger v_update instead of update on v begin "
            "update d set name = new.name, n = new.n where name = old.name and n = old.n; end;"));
        // Long values of datasets with a key load only a head.
        GlobalMaxBlobSize = 300;
    }
    // The limit is global to the process, so it must be set back or later tests would run with
    // 300. This runs after a skip as well.
    void TearDown() override { GlobalMaxBlobSize = 100000; }

    [[nodiscard]] QString Value(const QString& sql) { return FDb->GetStringValue(sql); }
};

// The plain SQL dataset and the table dataset over the same table.
TOwned<TDLSQLDataSet> OpenOver(TDLSQLiteDatabase* db, bool asTable)
{
    TOwned<TDLSQLDataSet> dataSet;
    if (asTable) {
        // The smart pointer takes the table over at once, so it is freed even if one of the calls
        // below throws. The typed pointer is kept because the table name is set through TDLTable.
        auto* table = new TDLTable;
        dataSet.reset(table);
        table->SetDatabase(db);
        table->SetTableName(QStringLiteral("t"));
    } else {
        dataSet.reset(new TDLSQLDataSet);
        dataSet->SetDatabase(db);
        dataSet->SetSQLStr(QStringLiteral("select id, name, n from t order by id"));
    }
    dataSet->Open();
    return dataSet;
}

TEST_P(SQLDataSetEditedValues, TheOldValueStaysTheStoredOneWhileTheFieldIsEdited)
{
    for (const bool asTable : {false, true}) {
        SCOPED_TRACE(asTable ? "table dataset" : "SQL dataset");
        TOwned<TDLSQLDataSet> dataSet = OpenOver(FDb.get(), asTable);
        ASSERT_TRUE(dataSet->CanModify()) << dataSet->CannotModifyReason().toStdString();
        TField* name = dataSet->FieldByName(QStringLiteral("name"));
        TField* n = dataSet->FieldByName(QStringLiteral("n"));
        dataSet->Edit();
        name->SetAsString(QStringLiteral("changed"));
        n->SetAsLargeInt(5);
        EXPECT_EQ(dataSet->GetActualValue(name).AsString(), QStringLiteral("changed"));
        EXPECT_EQ(dataSet->GetActualOldValue(name).AsString(), QStringLiteral("a"));
        // The stored TEXT in the integer column is the old value as it was, not as it reads.
        const TVariant oldN = dataSet->GetActualOldValue(n);
        // The type check tells the stored text from a converted number: read as an integer, the
        // old value would be 0.
        EXPECT_EQ(oldN.VarType(), varUString);
        EXPECT_EQ(oldN.AsString(), QStringLiteral("abc"));
        EXPECT_EQ(dataSet->GetActualValue(n).AsInt64(), 5);
        dataSet->Cancel();
        EXPECT_EQ(dataSet->GetActualValue(name).AsString(), QStringLiteral("a"));

        // Once posted, the written value is the old one of the next edit.
        dataSet->Edit();
        name->SetAsString(QStringLiteral("posted"));
        dataSet->Post();
        dataSet->Edit();
        name->SetAsString(QStringLiteral("again"));
        // The old value must move on with the post: 'a' would be the value from before it and
        // 'again' is the edit not yet posted.
        EXPECT_EQ(dataSet->GetActualOldValue(name).AsString(), QStringLiteral("posted"));
        dataSet->Cancel();
        // The post changed the file, so the name is set back for the second pass, which expects
        // 'a' again. Column n needs no reset because its edit was cancelled.
        FDb->Execute(QStringLiteral("update t set name = 'a' where id = 1"));
    }
}

// A view's key is its whole row: a long text in it must be held whole, or the row it names
// is not found again.
TEST_P(SQLDataSetEditedValues, LongKeyValuesLoadWholeSoTheirRowIsFoundAgain)
{
    TOwned<TDLSQLDataSet> dataSet = NewDataSet(QStringLiteral("select name, n from v order by n"));
    dataSet->Open();
    ASSERT_EQ(dataSet->KeyFieldNames(), QStringLiteral("[name];[n]"));
    TField* name = dataSet->FieldByName(QStringLiteral("name"));
    ASSERT_TRUE(name->DataType() == ftWideMemo || name->DataType() == ftMemo);
    dataSet->Last();
    // The 2000 characters are far above the limit of 300 set in SetUp, but since name belongs to
    // the key they must be loaded whole. Refreshing then finds the row by that key.
    EXPECT_TRUE(dataSet->HasFullData(name));
    EXPECT_EQ(dataSet->GetActualValue(name).AsString().size(), 2000);
    EXPECT_TRUE(dataSet->RefreshCurrentRow());
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("n"))->SetAsLargeInt(7);
    dataSet->Post();
    // Read from the table d and not from the view or the dataset: only a complete old name lets
    // the trigger match the row, so a 7 here proves the key was whole.
    EXPECT_EQ(Value(QStringLiteral("select n from d where length(name) = 2000")), QStringLiteral("7"));
}

// A long value that is no key still loads only its head, and is completed by key.
TEST_P(SQLDataSetEditedValues, LongValuesBesideTheKeyLoadTheirHeadOnly)
{
    TOwned<TDLSQLDataSet> dataSet = NewDataSet(QStringLiteral("select id, name from t"));
    // Makes the name 2000 characters long, above the limit of 300, before the dataset is opened
    // and reads it. Here id is the key, so name may be loaded in part.
    FDb->Execute(QStringLiteral("update t set name = replace(hex(zeroblob(1000)), '00', 'xy') where id = 2"));
    dataSet->Open();
    dataSet->Last();
    TField* name = dataSet->FieldByName(QStringLiteral("name"));
    EXPECT_FALSE(dataSet->HasFullData(name));
    EXPECT_TRUE(dataSet->HasWholeValue(name));
    EXPECT_EQ(dataSet->GetActualValue(name).AsString().size(), 2000);
}

// A blob in a text column is given whole with its misfit; a text in an integer column has
// the misfit and no bytes.
TEST_P(SQLDataSetEditedValues, OneLookTellsTheFitOfBlobsAndTextsInTypedColumns)
{
    // The blob of 1000 bytes is above the limit of 300, so its expected bytes also show that the
    // value is completed and not handed over as a mere head.
    FDb->Execute(QStringLiteral("update t set name = zeroblob(1000) where id = 2"));
    TOwned<TDLSQLDataSet> dataSet = NewDataSet(QStringLiteral("select id, name, n from t order by id"));
    dataSet->Open();
    TField* name = dataSet->FieldByName(QStringLiteral("name"));
    TField* n = dataSet->FieldByName(QStringLiteral("n"));
    struct TCase
    {
        int Row;
        TField* Field;
        bool Suspicious;
        QByteArray Bytes;
        bool HasBytes;
    };
    const TCase cases[] = {{1, name, false, {}, false},
                           {1, n, true, {}, false},
                           {2, name, true, QByteArray(1000, '\0'), true},
                           {2, n, false, {}, false}};
    for (const TCase& c : cases) {
        dataSet->SetRecNo(c.Row);
        // Starts with the opposite of the expected flag and with leftover bytes, so an output that
        // is not set shows up as a failure.
        bool suspicious = !c.Suspicious;
        QByteArray bytes("left over");
        EXPECT_EQ(dataSet->SuspiciousValueAsBytes(c.Field, bytes, suspicious), c.HasBytes)
            << c.Field->FieldName().toStdString() << " row " << c.Row;
        EXPECT_EQ(suspicious, c.Suspicious) << c.Field->FieldName().toStdString() << " row " << c.Row;
        EXPECT_EQ(bytes, c.Bytes) << c.Field->FieldName().toStdString() << " row " << c.Row;
    }
}

DORVANE_BOTH_ENGINES(SQLDataSetEditedValues);

// Bytes given to a text column (an x'..' literal read by the text import, a blob copied in
// from another grid) reach the file as those bytes, every one of them.
struct THexCase
{
    const char* Name;
    QByteArray Bytes;
};

// GoogleTest finds this function by the argument's namespace and uses it in messages. Printing
// only the name keeps the content of the three-megabyte case out of the output.
void PrintTo(const THexCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Appends whole patterns until the size is reached and then cuts the surplus: for 3145729 bytes
// and a pattern of 5 it appends 629146 times, giving 3145730, and drops one byte. The pattern must
// not be empty unless size is 0, or the loop would not end.
QByteArray Repeated(const QByteArray& pattern, qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size);
    while (bytes.size() < size)
        bytes.append(pattern);
    bytes.truncate(size);
    return bytes;
}

// The lengths are given explicitly because some of the literals contain zero bytes, at which a
// plain C string would end. Odd sizes cannot be split into 16-bit units, so a detour through
// UTF-16 text would lose or add a byte. The bytes 00 D8 are U+D800 in little-endian order, a
// surrogate without its partner, which a text conversion would replace.
const THexCase HexCases[] = {
    {"Empty", QByteArray()},
    {"OneByte", QByteArray("\x41", 1)},
    {"Odd", QByteArray("\x41\x42\x43", 3)},
    {"Even", QByteArray("\x41\x42", 2)},
    {"ZeroAndFF", QByteArray("\x00\xFF\x00", 3)},
    {"LoneSurrogateAsText", QByteArray("\x00\xD8", 2)},
    {"HugeOdd", Repeated(QByteArray("\x00\x01\xFE\xFF\x7F", 5), 3 * 1024 * 1024 + 1)},
};

// A new file of the engine with the table t(id integer primary key, m text).
class TextColumnFile : public SQLDataSetBase
{
protected:
    // Reports a missing engine by its result instead of skipping here, because GTEST_SKIP returns
    // from the function it stands in without a value and so belongs in the void SetUp.
    bool MakeFile(const QString& engine)
    {
        FDriver = EngineDriver(engine);
        if (!FDriver)
            return false;
        FDb = NewConnection(FDriver, Path(QStringLiteral("bytes.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        FDb->Execute(QStringLiteral("create table t(id integer primary key, m text)"));
        return true;
    }
};

class BytesIntoTextColumn : public TextColumnFile,
                            public ::testing::WithParamInterface<std::tuple<QString, THexCase>>
{
protected:
    void SetUp() override
    {
        if (!MakeFile(std::get<0>(GetParam())))
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
    }

    [[nodiscard]] const QByteArray& Bytes() const { return std::get<1>(GetParam()).Bytes; }

    // What the file holds for row 1: its storage class and its bytes.
    void ExpectStored()
    {
        // The class is checked apart from the bytes: for the empty case the hex digits would be
        // empty for a text or NULL too, and only typeof tells them from an empty blob.
        EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select typeof(m) from t where id = 1")),
                  QStringLiteral("blob"));
        const QString hex = FDb->GetStringValue(QStringLiteral("select hex(m) from t where id = 1"));
        EXPECT_EQ(hex.size(), Bytes().size() * 2);
        // Compared inside EXPECT_TRUE so that a failure does not print both strings, which have
        // over six million digits in the largest case. The size check above already tells whether
        // bytes were lost or added.
        EXPECT_TRUE(hex == QString::fromLatin1(Bytes().toHex().toUpper())) << "the stored bytes differ";
    }
};

TEST_P(BytesIntoTextColumn, AnImportedHexLiteralIsStoredWhole)
{
    // For the one-byte case the text is a header line and the row 1,x'41'. QBuffer works on this
    // array without copying it, so the array must be declared first and outlive the stream.
    QByteArray text = "id,m\r\n1,x'" + Bytes().toHex() + "'\r\n";
    QBuffer stream(&text);
    stream.open(QIODevice::ReadOnly);
    TOwned<TDLSQLDataSet> dataSet = NewDataSet(QStringLiteral("select id, m from t"));
    TTextImporter importer;
    importer.LoadDataSet(*dataSet, stream, u',', u'.', TEncoding::UTF8(), true);
    ExpectStored();
}

TEST_P(BytesIntoTextColumn, ABlobCopiedIntoTheColumnIsStoredWholeAndReadBack)
{
    TOwned<TDLSQLDataSet> dataSet = NewDataSet(QStringLiteral("select id, m from t"));
    dataSet->Open();
    dataSet->Append();
    dataSet->FieldByName(QStringLiteral("id"))->SetAsLargeInt(1);
    TField* memo = dataSet->FieldByName(QStringLiteral("m"));
    // The variant carries the value as bytes, which is what marks it as a blob for a column
    // declared as text.
    memo->SetAsVariant(TVariant::FromBytes(Bytes()));
    dataSet->Post();
    ExpectStored();
    // Closing and opening again makes the value come from the file and not from the record that
    // was just posted.
    dataSet->Close();
    dataSet->Open();
    EXPECT_TRUE(dataSet->GetActualValue(dataSet->FieldByName(QStringLiteral("m"))).AsBytes() == Bytes());
}

// Combines 2 engines with 7 cases into 14 runs per test, with names built from both parts.
INSTANTIATE_TEST_SUITE_P(Cases, BytesIntoTextColumn,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(HexCases)),
                         EngineAndCaseName<THexCase>);

class TextIntoTextColumn : public TextColumnFile, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        if (!MakeFile(GetParam()))
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
    }
};

// Text stays text: only bytes given as bytes take the blob class.
TEST_P(TextIntoTextColumn, TextGivenAsTextStaysText)
{
    TOwned<TDLSQLDataSet> dataSet = NewDataSet(QStringLiteral("select id, m from t"));
    dataSet->Open();
    dataSet->Append();
    dataSet->FieldByName(QStringLiteral("id"))->SetAsLargeInt(1);
    // The text looks like a hex literal but is set as a string, so it must not be turned into the
    // bytes 41 42. The two characters outside ASCII show that the rest is stored unchanged as
    // well.
    dataSet->FieldByName(QStringLiteral("m"))->SetAsString(QStringLiteral("x'4142' \u00e9\u6f22"));
    dataSet->Post();
    // Joins the storage class and the content into one string, so a single query checks both. The
    // table has just the one row, so no condition is needed.
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select typeof(m) || ':' || m from t")),
              QStringLiteral("text:x'4142' \u00e9\u6f22"));
}

DORVANE_BOTH_ENGINES(TextIntoTextColumn);

} // namespace
