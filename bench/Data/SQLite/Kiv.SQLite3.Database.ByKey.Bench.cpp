// What one edit of a row costs when it is written back and read again, on a cached
// 10M-row table: the dataset's post (the keyed UPDATE, then the keyed SELECT of the
// refresh) next to a bare loop that prepares, binds, steps and finalizes the same two
// statements over the same resolved entry points on the same connection. The post
// benchmark also checks that the window after a post is served by the keyset, counting
// REWIND+SCAN routes (none expected).
#include "Kiv.SQLite3.Query.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <benchmark/benchmark.h>

namespace {

std::int64_t TableRows()
{
    return BenchSize(10'000'000, 200'000);
}

class TWriteFixture
{
public:
    TWriteFixture()
    {
        TSQLite3Driver* driver = BenchEngineDriver();
        if (!driver)
            return;
        Db.reset(new TDLSQLiteDatabase);
        Db->SetSQLite3Driver(driver);
        // Written to by the benchmarks, so a file of its own.
        Db->SetFileName(CachedBenchTable(driver, TableRows(), QStringLiteral("writes")));
        Db->SetConnected(true);
        Driver = driver;
    }

    TOwned<TDLSQLiteDatabase> Db;
    TSQLite3Driver* Driver = nullptr;
};

#define DORVANE_WRITE_FIXTURE(fixture)                                                                       \
    TWriteFixture fixture;                                                                                   \
    if (!fixture.Db) {                                                                                       \
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");                                             \
        return;                                                                                              \
    }

// The row edited: one in the middle of the table, asked the slow way once before timing.
std::int64_t EditedId(TDLSQLiteDatabase& db)
{
    return db
        .GetStringValue(QStringLiteral("select id from t order by id limit 1 offset %1").arg(TableRows() / 2))
        .toLongLong();
}

void BM_BarePostWithRefresh(benchmark::State& state)
{
    DORVANE_WRITE_FIXTURE(fixture)
    TSQLite3Driver& driver = *fixture.Driver;
    sqlite3* db = fixture.Db->Handle();
    const std::int64_t id = EditedId(*fixture.Db);
    std::int64_t value = 0;
    std::int64_t sum = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        driver.sqlite3_prepare_v2(db, "update t set a = ? where id = ?", -1, &stmt, nullptr);
        driver.sqlite3_bind_int64(stmt, 1, ++value);
        driver.sqlite3_bind_int64(stmt, 2, id);
        if (driver.sqlite3_step(stmt) != SQLITE_DONE || driver.sqlite3_changes(db) != 1)
            state.SkipWithError("the update failed");
        driver.sqlite3_finalize(stmt);
        driver.sqlite3_prepare_v2(db, "select id, a, b, c, d from t where id = ?", -1, &stmt, nullptr);
        driver.sqlite3_bind_int64(stmt, 1, id);
        if (driver.sqlite3_step(stmt) == SQLITE_ROW)
            sum += driver.sqlite3_column_int64(stmt, 1) + driver.sqlite3_column_bytes(stmt, 3) +
                   driver.sqlite3_column_bytes(stmt, 4);
        driver.sqlite3_finalize(stmt);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_BarePostWithRefresh)->Unit(benchmark::kMicrosecond);

// The dataset's post of one edited field on a keyset-paged SELECT of the whole table: the
// checked UPDATE by rowid and the refresh by rowid. After timing, the window after the
// edited one is loaded; the counters say how it was served.
void BM_PostWithRefresh(benchmark::State& state)
{
    DORVANE_WRITE_FIXTURE(fixture)
    TOwned<TDLQuery> query(new TDLQuery);
    query->SetDatabase(fixture.Db.get());
    query->SetKeysetPaging(true);
    query->SetSQL(QStringLiteral("select * from t"));
    query->Open();
    if (!query->CannotModifyReason().isEmpty()) {
        state.SkipWithError(query->CannotModifyReason().toStdString().c_str());
        return;
    }
    query->SetRecNo(int(TableRows() / 2));
    TField* a = query->FieldByName(QStringLiteral("a"));
    std::int64_t value = 0;
    for (auto _ : state) {
        query->Edit();
        a->SetAsLargeInt(++value);
        query->Post();
    }
    const int rewindsBefore = query->Pager() ? query->Pager()->Stats().Rewinds : -1;
    query->SetRecNo(query->RecNo() + 600);
    TCursorPager* pager = query->Pager();
    state.counters["rewinds_after_post"] = pager ? pager->Stats().Rewinds - rewindsBefore : -1;
    state.counters["keyset_route"] = pager && pager->LastRoute() >= prKeysetSeek ? 1 : 0;
    state.SetLabel(pager ? pager->RouteDescription().toStdString() : std::string("no pager"));
}
BENCHMARK(BM_PostWithRefresh)->Unit(benchmark::kMicrosecond);

} // namespace
