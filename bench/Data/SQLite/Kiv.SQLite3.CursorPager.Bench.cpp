// What the pagers cost over a large table: the first window through a row sink that
// reads every column by storage class, a window near the end after the row count is
// known, the last window with the count unknown, and the ladder pass over gapped keys,
// each next to a bare loop over the same resolved entry points on the same connection
// (and the far window next to the LIMIT/OFFSET read a plain program would do). The
// table is built once into a file kept in the temporary folder.
#include "Kiv.SQLite3.CursorPager.h"

#include "BenchSupport.h"

#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <random>

namespace {

constexpr int WindowSize = 512;

std::int64_t TableRows()
{
    return BenchSize(10'000'000, 200'000);
}

// Five columns, one of each storage class and the key; every thousandth key is skipped
// so the keys have gaps and far jumps need the ladder.
QString CachedTable(TSQLite3Driver* driver)
{
    const std::int64_t rows = TableRows();
    QDir folder(QDir::temp().filePath(QStringLiteral("dorvane-bench")));
    folder.mkpath(QStringLiteral("."));
    const QString file = folder.filePath(QStringLiteral("pager-%1.db").arg(rows));
    if (QFile::exists(file))
        return file;
    const QString building = file + QStringLiteral(".building");
    QFile::remove(building);
    {
        TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
        db->SetSQLite3Driver(driver);
        db->SetFileName(building);
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        db->DisableChangeNotifications();
        db->Execute(
            QStringLiteral("pragma journal_mode = off; begin;"
                           "create table t(id integer primary key, a integer, b real, c text, d blob);"
                           "with recursive c(i) as (select 0 union all select i + 1 from c where i < %1) "
                           "insert into t select i + i / 1000, i * 7, i * 0.5, 'row ' || i, "
                           "x'0102030405060708' from c;"
                           "commit;")
                .arg(rows - 1));
        db->EnableChangeNotifications();
        db->SetConnected(false);
    }
    QFile::rename(building, file);
    return file;
}

class TPagerFixture
{
public:
    TPagerFixture()
    {
        TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
        if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0")))
            return;
        Db.reset(new TDLSQLiteDatabase);
        Db->SetSQLite3Driver(driver);
        Db->SetFileName(CachedTable(driver));
        Db->SetConnected(true);
        Driver = driver;
    }

    // The key at a row, asked the slow way once before timing.
    std::int64_t KeyAt(std::int64_t row)
    {
        return Db->GetStringValue(QStringLiteral("select id from t order by id limit 1 offset %1").arg(row))
            .toLongLong();
    }

    TOwned<TDLSQLiteDatabase> Db;
    TSQLite3Driver* Driver = nullptr;
};

// Reads every column by its storage class, as the dataset's record loader does.
std::int64_t ReadRow(TSQLite3Driver& driver, sqlite3_stmt* stmt, int columns)
{
    std::int64_t sum = 0;
    for (int i = 0; i < columns; ++i) {
        switch (driver.sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            sum += driver.sqlite3_column_int64(stmt, i);
            break;
        case SQLITE_FLOAT:
            sum += std::int64_t(driver.sqlite3_column_double(stmt, i));
            break;
        case SQLITE_TEXT:
            benchmark::DoNotOptimize(driver.sqlite3_column_text16(stmt, i));
            sum += driver.sqlite3_column_bytes16(stmt, i);
            break;
        case SQLITE_BLOB:
            benchmark::DoNotOptimize(driver.sqlite3_column_blob(stmt, i));
            sum += driver.sqlite3_column_bytes(stmt, i);
            break;
        default:
            break;
        }
    }
    return sum;
}

class TRowSink : public TObject
{
public:
    explicit TRowSink(TSQLite3Driver& driver) : Driver(driver) {}
    void OnRow(TObject*, sqlite3_stmt* stmt)
    {
        Sum += ReadRow(Driver, stmt, Driver.sqlite3_column_count(stmt));
    }
    TSQLite3Driver& Driver;
    std::int64_t Sum = 0;
};

// The bare loop (also the baseline of the last window, which is the window near the end): prepare, bind the
// key when given, step up to count rows reading them, finalize.
int BareWindow(TPagerFixture& fixture, const QByteArray& sql, const std::int64_t* key, std::int64_t& sum)
{
    TSQLite3Driver& driver = *fixture.Driver;
    sqlite3_stmt* stmt = nullptr;
    driver.sqlite3_prepare_v2(fixture.Db->Handle(), sql.constData(), -1, &stmt, nullptr);
    if (key)
        driver.sqlite3_bind_int64(stmt, 1, *key);
    const int columns = driver.sqlite3_column_count(stmt);
    int rows = 0;
    while (rows < WindowSize && driver.sqlite3_step(stmt) == SQLITE_ROW) {
        sum += ReadRow(driver, stmt, columns);
        ++rows;
    }
    driver.sqlite3_finalize(stmt);
    return rows;
}

#define DORVANE_PAGER_FIXTURE(fixture)                                                                       \
    TPagerFixture fixture;                                                                                   \
    if (!fixture.Db) {                                                                                       \
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");                                             \
        return;                                                                                              \
    }

void CheckWindow(benchmark::State& state, int rows)
{
    if (rows != WindowSize)
        state.SkipWithError("the window is not whole");
}

void BM_BareFirstWindow(benchmark::State& state)
{
    DORVANE_PAGER_FIXTURE(fixture)
    const QByteArray sql("select * from t");
    std::int64_t sum = 0;
    for (auto _ : state)
        CheckWindow(state, BareWindow(fixture, sql, nullptr, sum));
    benchmark::DoNotOptimize(sum);
}

template <class P>
void FirstWindow(benchmark::State& state)
{
    DORVANE_PAGER_FIXTURE(fixture)
    P pager(fixture.Db.get(), QStringLiteral("select * from t"), WindowSize);
    TRowSink sink(*fixture.Driver);
    pager.OnRow = TCursorRowSink(&sink, &TRowSink::OnRow);
    for (auto _ : state) {
        pager.Invalidate(false);
        CheckWindow(state, pager.LoadWindow(0));
    }
    benchmark::DoNotOptimize(sink.Sum);
}

void BM_SteppingFirstWindow(benchmark::State& state)
{
    FirstWindow<TSteppingCursorPager>(state);
}

void BM_KeysetFirstWindow(benchmark::State& state)
{
    FirstWindow<TKeysetCursorPager>(state);
}

const QByteArray SeekSQL("select * from t where rowid >= ? order by rowid limit 512");

void BM_BareSeekNearEnd(benchmark::State& state)
{
    DORVANE_PAGER_FIXTURE(fixture)
    const std::int64_t key = fixture.KeyAt(TableRows() - WindowSize);
    std::int64_t sum = 0;
    for (auto _ : state)
        CheckWindow(state, BareWindow(fixture, SeekSQL, &key, sum));
    benchmark::DoNotOptimize(sum);
}

void BM_BareLimitOffsetNearEnd(benchmark::State& state)
{
    DORVANE_PAGER_FIXTURE(fixture)
    const QByteArray sql =
        QStringLiteral("select * from t limit 512 offset %1").arg(TableRows() - WindowSize).toUtf8();
    std::int64_t sum = 0;
    for (auto _ : state)
        CheckWindow(state, BareWindow(fixture, sql, nullptr, sum));
    benchmark::DoNotOptimize(sum);
}

void BM_KeysetWindowNearEnd(benchmark::State& state)
{
    DORVANE_PAGER_FIXTURE(fixture)
    TKeysetCursorPager pager(fixture.Db.get(), QStringLiteral("select * from t"), WindowSize);
    TRowSink sink(*fixture.Driver);
    pager.OnRow = TCursorRowSink(&sink, &TRowSink::OnRow);
    std::int64_t total = 0;
    if (!pager.PrepareRandomAccess(total) || total != TableRows()) {
        state.SkipWithError("the row count is not known");
        return;
    }
    // Jumps all over the table first: the ladder is built and the anchors fill up.
    std::mt19937_64 random(42);
    for (int i = 0; i < 600; ++i)
        pager.LoadWindow(std::int64_t(random() % std::uint64_t(total - WindowSize)));
    for (auto _ : state)
        CheckWindow(state, pager.LoadWindow(total - WindowSize));
    state.counters["anchors"] = double(pager.Anchors().size());
    state.counters["rungs"] = double(pager.Ladder().size());
    state.counters["ladder_KiB"] = double(pager.Ladder().capacity() * sizeof(TKeyAnchor)) / 1024.0;
    benchmark::DoNotOptimize(sink.Sum);
}

void BM_KeysetLastWindowUnknownTotal(benchmark::State& state)
{
    DORVANE_PAGER_FIXTURE(fixture)
    TKeysetCursorPager pager(fixture.Db.get(), QStringLiteral("select * from t"), WindowSize);
    TRowSink sink(*fixture.Driver);
    pager.OnRow = TCursorRowSink(&sink, &TRowSink::OnRow);
    pager.Open();
    for (auto _ : state) {
        CheckWindow(state, pager.LoadLastWindow());
        if (pager.LastRoute() != prKeysetLast)
            state.SkipWithError("not served by keys");
    }
    benchmark::DoNotOptimize(sink.Sum);
}

void BM_BareRowidPass(benchmark::State& state)
{
    DORVANE_PAGER_FIXTURE(fixture)
    TSQLite3Driver& driver = *fixture.Driver;
    std::int64_t sum = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        driver.sqlite3_prepare_v2(fixture.Db->Handle(), "select rowid from t", -1, &stmt, nullptr);
        while (driver.sqlite3_step(stmt) == SQLITE_ROW)
            sum += driver.sqlite3_column_int64(stmt, 0);
        driver.sqlite3_finalize(stmt);
    }
    benchmark::DoNotOptimize(sum);
}

void BM_KeysetLadderPass(benchmark::State& state)
{
    DORVANE_PAGER_FIXTURE(fixture)
    TKeysetCursorPager pager(fixture.Db.get(), QStringLiteral("select * from t"), WindowSize);
    TRowSink sink(*fixture.Driver);
    pager.OnRow = TCursorRowSink(&sink, &TRowSink::OnRow);
    pager.Open();
    const std::int64_t total = TableRows();
    for (auto _ : state) {
        pager.Invalidate(false);
        pager.NoteTotalRows(total);
        CheckWindow(state, pager.LoadWindow(total / 2));
        if (!pager.LadderBuilt() || pager.LastRoute() != prKeysetRowExact)
            state.SkipWithError("the jump did not use the ladder");
    }
    state.counters["rungs"] = double(pager.Ladder().size());
    benchmark::DoNotOptimize(sink.Sum);
}

BENCHMARK(BM_BareFirstWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SteppingFirstWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeysetFirstWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSeekNearEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeysetWindowNearEnd)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLimitOffsetNearEnd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeysetLastWindowUnknownTotal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRowidPass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeysetLadderPass)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
