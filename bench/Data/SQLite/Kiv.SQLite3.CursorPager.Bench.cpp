// What the pagers cost over a large table: the first window through a row sink that
// reads every column by storage class, a window near the end after the row count is
// known, the last window with the count unknown, and the ladder pass over gapped keys,
// each next to a bare loop over the same resolved entry points on the same connection
// (and the far window next to the LIMIT/OFFSET read a plain program would do). The
// table is built once into a file kept in the temporary folder.
#include "Kiv.SQLite3.CursorPager.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// Times windows of rows read through two pagers against hand-written SQLite loops. Each benchmark
// opens its own connection through the fixture macro, then either steps a bare statement or drives
// a pager whose row callback feeds a sink. Both sides add up what they read, and the sum goes to
// DoNotOptimize so that the reads cannot be dropped. The window benchmarks also check the number
// of rows, so a short read is reported as an error and not as a fast time.
constexpr int WindowSize = BenchWindowSize;

// Both the table's size and the row positions below derive from this number, so they agree at full
// and at smoke size.
std::int64_t TableRows()
{
    return BenchSize(10'000'000, 200'000);
}

class TPagerFixture
{
public:
    // Without an engine the constructor returns early and Db stays null, which is what
    // DORVANE_PAGER_FIXTURE tests.
    TPagerFixture()
    {
        TSQLite3Driver* driver = BenchEngineDriver();
        if (!driver)
            return;
        Db.reset(new TDLSQLiteDatabase);
        Db->SetSQLite3Driver(driver);
        Db->SetFileName(CachedBenchTable(driver, TableRows()));
        Db->SetConnected(true);
        Driver = driver;
    }

    // The key at a row, asked the slow way once before timing.
    std::int64_t KeyAt(std::int64_t row)
    {
        return Db->GetStringValue(QStringLiteral("select id from t order by id limit 1 offset %1").arg(row))
            .toLongLong();
    }

    // The pagers are given a raw pointer to this connection. Benchmarks declare the fixture before
    // the pager, so the pager is destroyed first.
    TOwned<TDLSQLiteDatabase> Db;
    TSQLite3Driver* Driver = nullptr;
};

// Receives the pager's rows through a callback bound to an object and a method. The sum runs on
// over all windows of a benchmark and is read only at its end.
class TRowSink : public TObject
{
public:
    explicit TRowSink(TSQLite3Driver& driver) : Driver(driver) {}
    void OnRow(TObject*, sqlite3_stmt* stmt)
    {
        Sum += ReadRowByStorageClass(Driver, stmt, Driver.sqlite3_column_count(stmt));
    }
    TSQLite3Driver& Driver;
    std::int64_t Sum = 0;
};

// The bare loop (also the baseline of the last window, which is the window near the end).
int BareWindow(TPagerFixture& fixture, const QByteArray& sql, const std::int64_t* key, std::int64_t& sum)
{
    return BareWindow(*fixture.Driver, fixture.Db->Handle(), sql, key, sum);
}

// A macro and not a function, because its return has to leave the benchmark itself. It expects a
// benchmark::State named state in scope and declares the fixture as a local there.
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

// Shared by both pager kinds, so they differ only in the class. Invalidate comes before every load
// so that each pass asks for window 0 anew, as the bare loop runs its query anew.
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

// The literal 512 has to equal WindowSize, or CheckWindow reports the run. The bound is inclusive:
// in 10,000,000 rows the key at offset 9,999,488 leaves exactly 512 rows to read.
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

// OFFSET makes the engine step over every skipped row, so the cost grows with the distance from
// the start, unlike the seek by key above.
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

// The total is compared with TableRows() because the window's start is computed from it; another
// total would time a different window than the bare seek reads.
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
    // The fixed seed repeats the same jumps in every run. The remainder keeps each start below
    // total - WindowSize, so no jump runs past the end of the table.
    for (int i = 0; i < 600; ++i)
        pager.LoadWindow(std::int64_t(random() % std::uint64_t(total - WindowSize)));
    for (auto _ : state)
        CheckWindow(state, pager.LoadWindow(total - WindowSize));
    state.counters["anchors"] = double(pager.Anchors().size());
    state.counters["rungs"] = double(pager.Ladder().size());
    // Uses capacity and not size, to count the memory the ladder has reserved and not just the
    // part in use.
    state.counters["ladder_KiB"] = double(pager.Ladder().capacity() * sizeof(TKeyAnchor)) / 1024.0;
    benchmark::DoNotOptimize(sink.Sum);
}

// No row count is asked for or noted here, so the pager has to find the end by itself. The route
// is checked each time, so that a window served in another way is not reported as the keyed one.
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

// Walks the whole table but reads only the key, as the baseline for the ladder pass. Preparing and
// finalizing are inside the timed loop.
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

// The total is noted again after each Invalidate and before the jump to the middle, row 5,000,000
// of 10,000,000. Both the built ladder and the exact-row route are required, so a jump served
// without them fails the run.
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
// The far OFFSET read and the two passes below are fixed at three iterations and shown in
// milliseconds, since they go through far more rows than one window.
BENCHMARK(BM_BareLimitOffsetNearEnd)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeysetLastWindowUnknownTotal)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRowidPass)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KeysetLadderPass)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
