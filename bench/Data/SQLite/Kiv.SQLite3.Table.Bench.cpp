// What the table dataset costs over the cached large table, each figure next to a bare
// loop over the same resolved entry points on the same connection: the first window
// (from the load request to 512 records in the store), the whole open, and the open from
// the file (the connection's, then the table's, next to the bare open and window); the
// jump to the last window with the row count known, next to the bare rowid seek and the
// bare LIMIT/OFFSET read, and with the count unknown (to the last and to the middle row),
// next to a bare count; peak memory after opening, jumping to the end and scrolling
// 100,000 rows over a small and the large table; and a record search that misses. Further
// cases take a TTableBench and a table from NewTable.
#include "Kiv.SQLite3.Table.h"

#include "Kiv.Data.BufferedData.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

std::int64_t TableRows()
{
    return BenchSize(10'000'000, 200'000);
}

// The small table of the memory comparison.
std::int64_t SmallTableRows()
{
    return BenchSize(1'000'000, 20'000);
}

// The cached table of rows rows, open on the system engine.
class TTableBench
{
public:
    explicit TTableBench(std::int64_t rows = TableRows()) : Rows(rows)
    {
        Driver = BenchEngineDriver();
        if (!Driver)
            return;
        Db.reset(new TDLSQLiteDatabase);
        Db->SetSQLite3Driver(Driver);
        Db->SetFileName(CachedBenchTable(Driver, rows));
        Db->SetConnected(true);
    }

    // A closed table dataset over t; the background count is off unless a case turns it on.
    TOwned<TDLTable> NewTable(bool keysetPaging = true) const
    {
        TOwned<TDLTable> table(new TDLTable);
        table->SetDatabase(Db.get());
        table->SetTableName(QStringLiteral("t"));
        table->SetBackgroundRecordCounting(false);
        table->SetKeysetPaging(keysetPaging);
        return table;
    }

    // A closed connection of its own to the cached table's file.
    [[nodiscard]] TOwned<TDLSQLiteDatabase> NewConnection() const
    {
        TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
        db->SetSQLite3Driver(Driver);
        db->SetFileName(Db->FileName());
        return db;
    }

    // The statement the table dataset opens, for the bare loops.
    [[nodiscard]] QByteArray SelectSQL() const { return Db->GetSelectSQL(QStringLiteral("t")).toUtf8(); }

    // The key at a row, asked the slow way once before timing.
    [[nodiscard]] std::int64_t KeyAt(std::int64_t row) const
    {
        return Db->GetStringValue(QStringLiteral("select id from t order by id limit 1 offset %1").arg(row))
            .toLongLong();
    }

    std::int64_t Rows;
    TSQLite3Driver* Driver = nullptr;
    TOwned<TDLSQLiteDatabase> Db;
};

#define DORVANE_TABLE_BENCH(bench, ...)                                                                      \
    TTableBench bench{__VA_ARGS__};                                                                          \
    if (!bench.Db) {                                                                                         \
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");                                             \
        return;                                                                                              \
    }

void CheckRows(benchmark::State& state, std::int64_t rows, std::int64_t expected)
{
    if (rows != expected)
        state.SkipWithError("the window is not whole");
}

// The records the paged store holds now: the window last loaded.
int WindowRecords(const TDLTable& table)
{
    const auto* store = dynamic_cast<const TDLBufferedData*>(table.Store());
    return store ? store->LoadedCount() : 0;
}

// --- First window and open ---------------------------------------------------------------

void BM_TableBareFirstWindow(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    const QByteArray sql = bench.SelectSQL();
    std::int64_t sum = 0;
    for (auto _ : state)
        CheckRows(state, BareWindow(*bench.Driver, bench.Db->Handle(), sql, nullptr, sum), BenchWindowSize);
    benchmark::DoNotOptimize(sum);
}

// From the load request to 512 records in the store: the pager forgets its window first,
// so every load steps the statement again.
void FirstWindowLoads(benchmark::State& state, TDLTable& table)
{
    table.Open();
    for (auto _ : state) {
        table.Pager()->Invalidate(false);
        table.LoadRecords(0, BenchWindowSize);
        CheckRows(state, WindowRecords(table), BenchWindowSize);
    }
}

void BM_TableFirstWindow(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    TOwned<TDLTable> table = bench.NewTable();
    FirstWindowLoads(state, *table);
}

// The whole open: the statement, the connection's check of it, the keyset detection and
// the first window.
void BM_TableOpen(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    TOwned<TDLTable> table = bench.NewTable();
    int rows = BenchWindowSize;
    for (auto _ : state) {
        table->Open();
        state.PauseTiming();
        rows = std::min(rows, WindowRecords(*table));
        table->Close();
        state.ResumeTiming();
    }
    CheckRows(state, rows, BenchWindowSize);
}

// From a file to a table's first window as opening a table of a file does: connect, then
// the table's open with its first 512 rows. The table's close and the disconnect are not
// timed.
void BM_ConnectTableOpen(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    TOwned<TDLSQLiteDatabase> db = bench.NewConnection();
    TOwned<TDLTable> table = bench.NewTable();
    table->SetDatabase(db.get());
    int rows = BenchWindowSize;
    for (auto _ : state) {
        db->SetConnected(true);
        table->Open();
        state.PauseTiming();
        rows = std::min(rows, WindowRecords(*table));
        table->Close();
        db->SetConnected(false);
        state.ResumeTiming();
    }
    CheckRows(state, rows, BenchWindowSize);
}

// Its baseline: the bare open, then the bare first window; the close is not timed.
void BM_BareOpenFirstWindow(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    const QByteArray sql = bench.SelectSQL();
    const QByteArray path = bench.Db->FileName().toUtf8();
    std::int64_t sum = 0;
    for (auto _ : state) {
        sqlite3* db = BareOpen(state, *bench.Driver, path);
        if (!db)
            return;
        CheckRows(state, BareWindow(*bench.Driver, db, sql, nullptr, sum), BenchWindowSize);
        state.PauseTiming();
        bench.Driver->sqlite3_close(db);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
}

// The open from the file and its baseline in turn, in each iteration, the order swapped every
// other one: the machine's speed drifts by tens of percent within seconds here, and the pair
// above runs its two sides apart. The counters give the medians of both and of their
// per-iteration ratio.
void BM_ConnectTableOpenWithBare(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    TOwned<TDLSQLiteDatabase> db = bench.NewConnection();
    TOwned<TDLTable> table = bench.NewTable();
    table->SetDatabase(db.get());
    const QByteArray sql = bench.SelectSQL();
    const QByteArray path = bench.Db->FileName().toUtf8();
    std::int64_t sum = 0;
    int rows = BenchWindowSize;
    std::vector<double> ours;
    std::vector<double> bare;
    std::vector<double> ratio;
    const auto timeOurs = [&] {
        QElapsedTimer timer;
        timer.start();
        db->SetConnected(true);
        table->Open();
        ours.push_back(double(timer.nsecsElapsed()) / 1e3);
        rows = std::min(rows, WindowRecords(*table));
        table->Close();
        db->SetConnected(false);
    };
    const auto timeBare = [&] {
        QElapsedTimer timer;
        timer.start();
        sqlite3* raw = BareOpen(state, *bench.Driver, path);
        if (!raw)
            return false;
        CheckRows(state, BareWindow(*bench.Driver, raw, sql, nullptr, sum), BenchWindowSize);
        bare.push_back(double(timer.nsecsElapsed()) / 1e3);
        bench.Driver->sqlite3_close(raw);
        return true;
    };
    bool oursFirst = true;
    for (auto _ : state) {
        if (oursFirst)
            timeOurs();
        if (!timeBare())
            return;
        if (!oursFirst)
            timeOurs();
        oursFirst = !oursFirst;
        ratio.push_back(ours.back() / bare.back());
    }
    CheckRows(state, rows, BenchWindowSize);
    benchmark::DoNotOptimize(sum);
    state.counters["ours_us"] = MedianOf(ours);
    state.counters["bare_us"] = MedianOf(bare);
    state.counters["ratio"] = MedianOf(ratio);
}

// The parts of the open the bare loop does not have.
void BM_TableOpenSelectText(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.Db->GetSelectSQL(QStringLiteral("t")));
}

void BM_TableOpenKeysetDetection(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    const QString sql = QString::fromUtf8(bench.SelectSQL());
    for (auto _ : state) {
        TKeysetCursorPager pager(bench.Db.get(), sql, BenchWindowSize);
        pager.Open();
        if (!pager.KeysetAvailable())
            state.SkipWithError("no keyset");
    }
}

// --- Jumps to the last window ----------------------------------------------------------------

void BM_TableBareRowidSeekLast(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    const QByteArray sql = bench.SelectSQL() + " where rowid >= ? order by rowid limit 512";
    const std::int64_t key = bench.KeyAt(bench.Rows - BenchWindowSize);
    std::int64_t sum = 0;
    for (auto _ : state)
        CheckRows(state, BareWindow(*bench.Driver, bench.Db->Handle(), sql, &key, sum), BenchWindowSize);
    benchmark::DoNotOptimize(sum);
}

void BM_TableBareLimitOffsetLast(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    const QByteArray sql =
        bench.SelectSQL() + QStringLiteral(" limit 512 offset %1").arg(bench.Rows - BenchWindowSize).toUtf8();
    std::int64_t sum = 0;
    for (auto _ : state)
        CheckRows(state, BareWindow(*bench.Driver, bench.Db->Handle(), sql, nullptr, sum), BenchWindowSize);
    benchmark::DoNotOptimize(sum);
}

void CheckLast(benchmark::State& state, TDLTable& table, const TTableBench& bench)
{
    if (table.RecNo() != bench.Rows)
        state.SkipWithError("Last did not reach the last row");
}

// The count is known (counted at open); the first window is loaded again outside the timing.
void BM_TableJumpLastCountKnown(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    TOwned<TDLTable> table = bench.NewTable();
    table->SetRecordCounting(true);
    table->Open();
    for (auto _ : state) {
        state.PauseTiming();
        table->First();
        state.ResumeTiming();
        table->Last();
    }
    CheckLast(state, *table, bench);
}

// The count is not known yet: the jump learns it first.
void BM_TableJumpLastCold(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    TOwned<TDLTable> table = bench.NewTable();
    for (auto _ : state) {
        state.PauseTiming();
        table->Close();
        table->Open();
        state.ResumeTiming();
        table->Last();
    }
    CheckLast(state, *table, bench);
}

// A jump to the middle with the count unknown: the count, then on these gapped keys the
// ladder of keys.
void BM_TableJumpMiddleCold(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    TOwned<TDLTable> table = bench.NewTable();
    const int target = int(bench.Rows / 2);
    for (auto _ : state) {
        state.PauseTiming();
        table->Close();
        table->Open();
        state.ResumeTiming();
        table->SetRecNo(target);
    }
    if (table->RecNo() != target)
        state.SkipWithError("the jump did not reach the middle row");
}

void BM_TableBareCount(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    TSQLite3Driver& driver = *bench.Driver;
    std::int64_t count = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        driver.sqlite3_prepare_v2(bench.Db->Handle(), "select count(*) from t", -1, &stmt, nullptr);
        if (driver.sqlite3_step(stmt) == SQLITE_ROW)
            count = driver.sqlite3_column_int64(stmt, 0);
        driver.sqlite3_finalize(stmt);
    }
    if (count != bench.Rows)
        state.SkipWithError("wrong count");
}

// --- Memory ------------------------------------------------------------------------------------

// Peak resident memory after each step, in KiB above the peak before the open; the two
// sizes should differ by a few MiB at most.
void TableMemory(benchmark::State& state, std::int64_t rows)
{
    DORVANE_TABLE_BENCH(bench, rows)
    for (auto _ : state) {
        TOwned<TDLTable> table = bench.NewTable();
        ResetPeakResident();
        const double before = PeakResidentKiB();
        table->Open();
        state.counters["open_KiB"] = PeakResidentKiB() - before;
        table->Last();
        state.counters["last_KiB"] = PeakResidentKiB() - before;
        table->First();
        for (int i = 0; i < 100'000 && !table->Eof(); ++i)
            table->Next();
        state.counters["scroll_KiB"] = PeakResidentKiB() - before;
        state.counters["peak_MiB"] = PeakResidentKiB() / 1024.0;
        if (table->RecNo() < std::min<std::int64_t>(rows, 100'000))
            state.SkipWithError("the scroll stopped early");
    }
}

void BM_TableMemorySmall(benchmark::State& state)
{
    TableMemory(state, SmallTableRows());
}

void BM_TableMemoryLarge(benchmark::State& state)
{
    TableMemory(state, TableRows());
}

// --- A record search that misses ----------------------------------------------------------------

void BM_TableBareMissByText(benchmark::State& state)
{
    DORVANE_TABLE_BENCH(bench)
    TSQLite3Driver& driver = *bench.Driver;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        driver.sqlite3_prepare_v2(bench.Db->Handle(), "select 1 from t where c = 'no such row' limit 1", -1,
                                  &stmt, nullptr);
        if (driver.sqlite3_step(stmt) == SQLITE_ROW)
            state.SkipWithError("a row matched");
        driver.sqlite3_finalize(stmt);
    }
}

// keyField: "c" (a text column without index), "id" (the key) or "b" (a REAL column the
// engine is not asked about: the records are scanned).
void LocateMiss(benchmark::State& state, const QString& keyField, const TVariant& value)
{
    DORVANE_TABLE_BENCH(bench)
    TOwned<TDLTable> table = bench.NewTable();
    table->Open();
    for (auto _ : state)
        if (table->Locate(keyField, value, 0))
            state.SkipWithError("a record matched");
}

void BM_TableLocateMissByText(benchmark::State& state)
{
    LocateMiss(state, QStringLiteral("c"), TVariant(QStringLiteral("no such row")));
}

void BM_TableLocateMissByKey(benchmark::State& state)
{
    LocateMiss(state, QStringLiteral("id"), TVariant(std::int64_t(-5)));
}

void BM_TableLocateMissScanningRecords(benchmark::State& state)
{
    LocateMiss(state, QStringLiteral("b"), TVariant(-1.25));
}

BENCHMARK(BM_TableBareFirstWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableFirstWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareOpenFirstWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectTableOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectTableOpenWithBare)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableOpenSelectText)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableOpenKeysetDetection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableBareRowidSeekLast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableJumpLastCountKnown)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableBareLimitOffsetLast)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableBareCount)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableJumpLastCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableJumpMiddleCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableMemorySmall)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TableMemoryLarge)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_TableBareMissByText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableLocateMissByText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TableLocateMissByKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableLocateMissScanningRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
