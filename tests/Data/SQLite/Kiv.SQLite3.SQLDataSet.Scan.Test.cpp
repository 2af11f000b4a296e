#include "Kiv.SQLite3.SQLDataSet.h"

#include "DataEventLog.h"
#include "SQLDataSetTestSupport.h"

#include "Kiv.Data.BufferedData.h"
#include "Kiv.DataSet.ReadScope.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace {

struct TScanned
{
    std::int64_t Row;
    QString A;
    bool Null;
};

std::vector<TScanned> Scan(TDLSQLDataSet& ds, int offset, TField* field, int& count)
{
    std::vector<TScanned> rows;
    count = ds.ScanWindow(offset, {field}, [&](std::int64_t row, TDLRecData& record) {
        TDLReadScope scope(&ds, int(row + 1), record);
        rows.push_back({row, field->AsString(), field->IsNull()});
    });
    return rows;
}

// Windows read without records, on both pagers and in either order: each row comes with its
// number in the result and its value as a loaded record gives it; the cursor, the store's
// window and the grid's events stay, and the end of the result is learned.
TEST_P(SQLDataSetTest, AWindowIsReadWithoutRecordsAndTheCursorStays)
{
    const struct
    {
        const char* Order;
        bool Keyset;
    } cases[] = {{"", false}, {"", true}, {"order by id desc", true}, {"order by b, id", false}};
    for (const auto& c : cases) {
        TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select id, a from dense"), c.Keyset);
        ds->SetBackgroundRecordCounting(false);
        ds->Open();
        ds->SetOrderClause(QLatin1String(c.Order));
        ds->SetRecNo(3);
        const QString current = ds->FieldByName(QStringLiteral("a"))->AsString();
        const auto* store = static_cast<const TDLBufferedData*>(ds->Store());
        const int storeOffset = store->Offset();
        TDataSource source;
        source.SetDataSet(ds.get());
        TDataEventLog log;
        log.SetDataSource(&source);
        TField* a = ds->FieldByName(QStringLiteral("a"));
        const int rows = ds->WindowRows();
        std::vector<std::pair<int, std::vector<TScanned>>> windows;
        for (const int offset : {1000, 0, 100000 - rows / 2}) {
            int count = 0;
            windows.emplace_back(offset, Scan(*ds, offset, a, count));
            ASSERT_EQ(count, std::min(rows, 100000 - offset)) << c.Order << offset;
            ASSERT_EQ(int(windows.back().second.size()), count) << c.Order << offset;
        }
        EXPECT_TRUE(ds->EofReached()) << c.Order;
        EXPECT_EQ(ds->RecordCount(), 100000) << c.Order;
        EXPECT_EQ(ds->RecNo(), 3) << c.Order;
        EXPECT_EQ(ds->FieldByName(QStringLiteral("a"))->AsString(), current) << c.Order;
        EXPECT_EQ(store->Offset(), storeOffset) << c.Order;
        EXPECT_TRUE(log.Events.empty()) << c.Order;
        // The values are the records' own, read through the store afterwards.
        for (const auto& [offset, scanned] : windows)
            for (const std::size_t i : {std::size_t(0), scanned.size() - 1}) {
                const int recNo = offset + int(i) + 1;
                TDLReadScope scope(ds.get(), recNo);
                EXPECT_EQ(scanned[i].Row, recNo - 1) << c.Order << recNo;
                EXPECT_EQ(scanned[i].A, a->AsString()) << c.Order << recNo;
            }
    }
}

// The scanned record holds only the fields asked for, with NULL told from text.
TEST_P(SQLDataSetTest, AScanReadsNullsAndTextsAsTheFieldsDo)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select id, v from small"), true);
    ds->Open();
    TField* v = ds->FieldByName(QStringLiteral("v"));
    int count = 0;
    const std::vector<TScanned> scanned = Scan(*ds, 600, v, count);
    ASSERT_EQ(count, 400);
    for (const TScanned& row : scanned) {
        const bool null = (row.Row + 1) % 10 == 0;
        EXPECT_EQ(row.Null, null) << row.Row;
        EXPECT_EQ(row.A, null ? QString() : QStringLiteral("v%1").arg(row.Row + 1)) << row.Row;
    }
}

// What the visitor raises reaches the caller once the window is read; the dataset stays
// open and reads on.
TEST_P(SQLDataSetTest, AScanVisitorThatRaisesLeavesTheDataSetOpen)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select id, a from dense"), true);
    ds->Open();
    TField* a = ds->FieldByName(QStringLiteral("a"));
    int visits = 0;
    EXPECT_THROW(ds->ScanWindow(2000, {a},
                                [&](std::int64_t, TDLRecData&) {
                                    ++visits;
                                    throw std::runtime_error("visitor");
                                }),
                 std::runtime_error);
    EXPECT_EQ(visits, 1);
    EXPECT_TRUE(ds->Active());
    int count = 0;
    const std::vector<TScanned> scanned = Scan(*ds, 2000, a, count);
    ASSERT_EQ(count, ds->WindowRows());
    EXPECT_EQ(scanned.front().A, QStringLiteral("a2001"));
    ds->SetRecNo(2001);
    EXPECT_EQ(a->AsString(), QStringLiteral("a2001"));
}

// One statement in the key's order from a record on, either way, numbering the rows as the
// records; the visitor stops it. Results without a key order answer false, visiting none.
TEST_P(SQLDataSetTest, AScanByKeyWalksFromARecordInTheKeysOrder)
{
    const struct
    {
        const char* Table;
        const char* Order; // the dataset's order clause
        bool Keyset;
        int From;
        bool Backwards;
        bool ByKey; // false: the scan answers false
    } cases[] = {
        {"dense", "", true, 1, false, true},
        {"gapped", "", true, 5000, false, true},
        {"gapped", "", true, 0, true, true}, // 0: the last record, the count known
        {"dense", "", true, 70000, true, true},
        {"dense", "order by id desc", true, 30000, false, true},
        {"gapped", "order by id desc", true, 0, true, true},
        {"dense", "order by b, id", true, 10, false, false},
        {"dense", "", false, 10, false, false},
    };
    for (const auto& c : cases) {
        const QString label = QString::fromLatin1(c.Table) + QLatin1String(c.Order) + QString::number(c.From);
        TOwned<TDLSQLDataSet> ds =
            NewDataSet(QStringLiteral("select id, a from %1").arg(QLatin1String(c.Table)), c.Keyset);
        ds->SetBackgroundRecordCounting(false);
        ds->Open();
        ds->SetOrderClause(QLatin1String(c.Order));
        if (c.From == 0)
            ds->CalcRecordCount();
        const int from = c.From == 0 ? ds->RecordCount() : c.From;
        ds->SetRecNo(7);
        TField* id = ds->FieldByName(QStringLiteral("id"));
        const std::int64_t current = id->AsLargeInt();
        TField* a = ds->FieldByName(QStringLiteral("a"));
        std::vector<std::pair<std::int64_t, QString>> seen;
        const bool byKey = ds->ScanByKey(from, c.Backwards, {a}, [&](std::int64_t row, TDLRecData& record) {
            TDLReadScope scope(ds.get(), int(row + 1), record);
            seen.emplace_back(row, a->AsString());
            return seen.size() < 1500;
        });
        ASSERT_EQ(byKey, c.ByKey) << label.toStdString();
        if (!c.ByKey) {
            EXPECT_TRUE(seen.empty()) << label.toStdString();
            continue;
        }
        ASSERT_EQ(seen.size(), std::size_t(std::min(1500, c.Backwards ? from : 100000 - from + 1)))
            << label.toStdString();
        EXPECT_EQ(ds->RecNo(), 7) << label.toStdString();
        EXPECT_EQ(id->AsLargeInt(), current) << label.toStdString();
        for (std::size_t i = 0; i < seen.size(); i += 499) {
            const std::int64_t row = from - 1 + (c.Backwards ? -std::int64_t(i) : std::int64_t(i));
            EXPECT_EQ(seen[i].first, row) << label.toStdString() << i;
            TDLReadScope scope(ds.get(), int(row + 1));
            EXPECT_EQ(seen[i].second, a->AsString()) << label.toStdString() << i;
        }
    }
}

// The load's progress handler can stop a long walk by key, as it stops a long load.
TEST_P(SQLDataSetTest, AScanByKeyStopsWhenTheProgressHandlerCancels)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select id, a from dense"), true);
    ds->Open();
    std::int64_t asked = 0;
    ds->OnLoadProgress = [&asked](TDataSet*, std::int64_t rows, bool& cancel) {
        asked = rows;
        cancel = rows >= 8192;
    };
    std::int64_t visited = 0;
    EXPECT_TRUE(
        ds->ScanByKey(1, false, {ds->FieldByName(QStringLiteral("a"))}, [&](std::int64_t, TDLRecData&) {
            ++visited;
            return true;
        }));
    EXPECT_EQ(asked, 8192);
    EXPECT_EQ(visited, 8192);
    EXPECT_TRUE(ds->Active());
}

} // namespace
