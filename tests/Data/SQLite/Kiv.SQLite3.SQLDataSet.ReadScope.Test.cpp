#include "Kiv.SQLite3.SQLDataSet.h"

#include "DataEventLog.h"
#include "SQLDataSetTestSupport.h"

#include "Kiv.SQLite3.DataSetData.h"

#include "Kiv.DataSet.ReadScope.h"

#include <ostream>
#include <vector>

namespace {

// The width sample of a grid: the first 49 records of a result without a key, while the
// cursor stands deep in it. Going there and back would step the statement from the start
// to the cursor again; the scope reads the 49 records and leaves the cursor alone.
TEST_P(SQLDataSetTest, TheFirstRecordsReadAroundADeepCursorOfAKeylessResult)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select a, b from dense"));
    ds->Open();
    ds->SetRecNo(60000);
    ASSERT_EQ(ds->FieldByName(QStringLiteral("a"))->AsString(), QStringLiteral("a60000"));
    TDataSource source;
    source.SetDataSet(ds.get());
    TDataEventLog log;
    log.SetDataSource(&source);
    int scrolls = 0;
    ds->AfterScroll = [&scrolls](TDataSet*) { ++scrolls; };
    const std::int64_t stepsBefore = ds->Pager()->Stats().EngineSteps;
    TField* a = ds->FieldByName(QStringLiteral("a"));
    TField* b = ds->FieldByName(QStringLiteral("b"));
    for (int recNo = 1; recNo <= 49; ++recNo) {
        TDLReadScope scope(ds.get(), recNo);
        ASSERT_TRUE(scope.Active()) << recNo;
        EXPECT_EQ(ds->GetActualDisplayValue(a), QStringLiteral("a%1").arg(recNo));
        EXPECT_EQ(b->AsInteger(), recNo % 7);
    }
    EXPECT_EQ(ds->RecNo(), 60000);
    EXPECT_EQ(a->AsString(), QStringLiteral("a60000"));
    EXPECT_EQ(ds->GetActualDisplayValue(a), QStringLiteral("a60000"));
    EXPECT_EQ(scrolls, 0);
    EXPECT_TRUE(log.Events.empty());
    // One window from the start at most, nowhere near the 60,000 rows before the cursor.
    EXPECT_LT(ds->Pager()->Stats().EngineSteps - stepsBefore, 2000);
}

// What the grid asks of a record, read with the cursor on it or through the scope.
struct TCellFacts
{
    QString Display;
    QString Text;
    bool Null = false;
    bool HasData = false;
    bool Suspicious = false;
    bool Bytes = false;
    QByteArray Stored;
    friend bool operator==(const TCellFacts&, const TCellFacts&) = default;
};

void PrintTo(const TCellFacts& f, std::ostream* os)
{
    *os << "{" << f.Display.toStdString() << " | " << f.Text.left(20).toStdString() << " null=" << f.Null
        << " data=" << f.HasData << " odd=" << f.Suspicious << " bytes=" << f.Bytes << ":" << f.Stored.size()
        << "}";
}

class SQLDataSetReadScope : public SQLDataSetBase, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(GetParam());
        if (!FDriver)
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
        GlobalMaxBlobSize = 1000;
        FDb = NewConnection(FDriver, Path(QStringLiteral("scope.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        FDb->Execute(QStringLiteral(
            "create table t(id integer primary key, n integer, flag boolean, t text, data blob);"
            "insert into t values (1, 5, 1, 'plain', x'00');"
            "insert into t values (2, 'abc', 'maybe', x'0102', null);"
            "insert into t values (3, null, null, null, zeroblob(5000));"
            "insert into t values (4, 2.5, 0, 'line 1' || char(10) || 'line 2', 'text in a blob');"));
        FData = NewDataSet(QStringLiteral("select * from t order by id"));
        FData->Open();
    }
    void TearDown() override
    {
        FData.reset();
        GlobalMaxBlobSize = 100000;
    }

    TCellFacts Facts(const char* name) const
    {
        TField* field = FData->FieldByName(QString::fromLatin1(name));
        TCellFacts f;
        f.Display = FData->GetActualDisplayValue(field);
        f.Text = field->AsString();
        f.Null = field->IsNull();
        const TDLRecData* rec = GetActiveRecData(FData.get());
        f.HasData = rec && rec->GetHasData(field);
        f.Suspicious = FData->IsSuspiciousValue(field);
        f.Bytes = FData->SuspiciousValueAsBytes(field, f.Stored);
        return f;
    }

    TOwned<TDLSQLDataSet> FData;
};

constexpr const char* Columns[] = {"id", "n", "flag", "t", "data"};

// Every answer through the scope is the one the cursor gives on that record.
TEST_P(SQLDataSetReadScope, AnswersAsTheCursorOnTheRecordWould)
{
    std::vector<std::vector<TCellFacts>> atCursor;
    for (int recNo = 1; recNo <= 4; ++recNo) {
        FData->SetRecNo(recNo);
        atCursor.emplace_back();
        for (const char* column : Columns)
            atCursor.back().push_back(Facts(column));
    }
    FData->SetRecNo(1);
    for (int recNo = 4; recNo >= 1; --recNo) {
        TDLReadScope scope(FData.get(), recNo);
        for (std::size_t c = 0; c < std::size(Columns); ++c)
            EXPECT_EQ(Facts(Columns[c]), atCursor[std::size_t(recNo - 1)][c]) << recNo << " " << Columns[c];
    }
    EXPECT_EQ(FData->RecNo(), 1);
    EXPECT_EQ(Facts("t").Text, QStringLiteral("plain"));
}

// The cases a grid tells apart, each read through the scope with the cursor elsewhere.
TEST_P(SQLDataSetReadScope, TellsOddUnloadedAndMissingValuesApart)
{
    FData->SetRecNo(1);
    {
        TDLReadScope scope(FData.get(), 2);
        EXPECT_TRUE(Facts("n").Suspicious);
        EXPECT_EQ(Facts("n").Display, QStringLiteral("abc"));
        EXPECT_TRUE(Facts("flag").Suspicious);
        const TCellFacts blobInText = Facts("t");
        EXPECT_TRUE(blobInText.Bytes);
        EXPECT_EQ(blobInText.Stored, QByteArray::fromHex("0102"));
        const TCellFacts missing = Facts("data");
        EXPECT_TRUE(missing.Null);
        EXPECT_FALSE(missing.HasData);
    }
    {
        // Above the blob limit: not loaded, yet the record has data for the field.
        TDLReadScope scope(FData.get(), 3);
        const TCellFacts unloaded = Facts("data");
        EXPECT_TRUE(unloaded.HasData);
        EXPECT_FALSE(Facts("n").HasData);
    }
    EXPECT_FALSE(Facts("n").Suspicious);
    EXPECT_EQ(Facts("n").Display, QStringLiteral("5"));
}

// A value left out of a record read through the scope is completed from that record's own
// row, in the scope's record: the cursor's record is not changed, and no control is told.
TEST_P(SQLDataSetReadScope, AValueCompletedInTheScopeIsItsOwnRowsValue)
{
    FData->SetRecNo(1);
    TDataSource source;
    source.SetDataSet(FData.get());
    TDataEventLog log;
    log.SetDataSource(&source);
    TField* data = FData->FieldByName(QStringLiteral("data"));
    {
        TDLReadScope scope(FData.get(), 3);
        ASSERT_FALSE(FData->HasFullData(data));
        EXPECT_TRUE(FData->RequestFullData(data));
        EXPECT_EQ(data->AsBytes(), QByteArray(5000, '\0'));
    }
    EXPECT_TRUE(log.Events.empty());
    EXPECT_EQ(FData->RecNo(), 1);
    EXPECT_EQ(data->AsBytes(), QByteArray::fromHex("00"));
    TDLReadScope again(FData.get(), 3);
    EXPECT_FALSE(FData->HasFullData(data)) << "the store's record is left as it was";
}

DORVANE_BOTH_ENGINES(SQLDataSetReadScope);

} // namespace
