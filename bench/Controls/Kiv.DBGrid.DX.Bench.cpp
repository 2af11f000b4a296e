// What the data grid costs on the cached large tables (tidy rows, and rows shaped like users'
// data), 1280 x 800 offscreen, each figure
// next to a bare loop over the same engine in the same run: Page Down with a synchronous
// repaint against stepping a prepared select over the same rows; Ctrl+End with the count
// known against stepping to the end and against the bare last-page seek by key; the first
// Ctrl+End before the count is known against a bare count(*); and the peak resident
// memory after both, per table size.
#include "Kiv.DBGrid.DX.h"

#include "Kiv.SQLite3.Table.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <QApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

namespace {

constexpr int Pages = 200;

std::int64_t LargeRows()
{
    return BenchSize(10'000'000, 100'000);
}

std::int64_t SmallRows()
{
    return BenchSize(1'000'000, 20'000);
}

// A connection on a cached table and a shown grid over a table dataset of it; usersShape
// picks the table of two-line, non-ASCII, empty and 64 KiB texts, NULLs and blobs.
class TGridBench
{
public:
    TGridBench(std::int64_t rows, bool usersShape)
    {
        Driver = BenchEngineDriver();
        if (!Driver)
            return;
        Db.reset(new TDLSQLiteDatabase);
        Db->SetSQLite3Driver(Driver);
        Db->SetFileName(usersShape ? CachedUserShapedTable(Driver, rows) : CachedBenchTable(Driver, rows));
        Db->SetConnected(true);
    }

    void OpenGrid()
    {
        Table.reset(new TDLTable);
        Table->SetDatabase(Db.get());
        Table->SetTableName(QStringLiteral("t"));
        Table->SetBackgroundRecordCounting(false);
        Source.SetDataSet(Table.get());
        Grid = std::make_unique<TKivDBGridDX>();
        Grid->resize(1280, 800);
        Grid->SetDataSource(&Source);
        Table->Open();
        Grid->show();
        QApplication::processEvents();
    }

    void CloseGrid()
    {
        Grid.reset();
        Source.SetDataSet(nullptr);
        Table.reset();
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(Grid->View(), &press);
        Grid->repaint();
    }

    // Steps the prepared statement over rows rows, reading each value by its storage class.
    std::int64_t BareStep(const QByteArray& sql, std::int64_t rows)
    {
        sqlite3_stmt* stmt = nullptr;
        Driver->sqlite3_prepare_v2(Db->Handle(), sql.constData(), -1, &stmt, nullptr);
        std::int64_t sum = 0;
        for (std::int64_t i = 0; i < rows && Driver->sqlite3_step(stmt) == SQLITE_ROW; ++i)
            sum += ReadRowByStorageClass(*Driver, stmt, 5);
        Driver->sqlite3_finalize(stmt);
        return sum;
    }

    TSQLite3Driver* Driver = nullptr;
    TOwned<TDLSQLiteDatabase> Db;
    TOwned<TDLTable> Table;
    TDataSource Source;
    std::unique_ptr<TKivDBGridDX> Grid;
};

#define DORVANE_GRID_BENCH(bench, rows)                                                                      \
    TGridBench bench{rows, state.range(1) != 0};                                                             \
    if (!bench.Db) {                                                                                         \
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");                                             \
        return;                                                                                              \
    }

void ReportPeak(benchmark::State& state)
{
    state.counters["peak_KiB"] = PeakResidentKiB();
}

// (a) Page Down plus a synchronous repaint, per page.
void BM_GridPageDown(benchmark::State& state)
{
    ResetPeakResident();
    DORVANE_GRID_BENCH(bench, state.range(0));
    bench.OpenGrid();
    for (auto _ : state) {
        state.PauseTiming();
        bench.Key(Qt::Key_Home, Qt::ControlModifier);
        state.ResumeTiming();
        for (int page = 0; page < Pages; ++page)
            bench.Key(Qt::Key_PageDown);
    }
    state.counters["ms_per_page"] = benchmark::Counter(Pages, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
    state.counters["rows_per_page"] = bench.Grid->VisibleRowCount();
    ReportPeak(state);
}

// The bare loop over the same rows: as many rows as the grid's pages showed.
void BM_BarePageStep(benchmark::State& state)
{
    DORVANE_GRID_BENCH(bench, state.range(0));
    bench.OpenGrid();
    const std::int64_t rows = std::int64_t(bench.Grid->VisibleRowCount()) * (Pages + 1);
    const QByteArray sql = bench.Db->GetSelectSQL(QStringLiteral("t")).toUtf8();
    bench.CloseGrid();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.BareStep(sql, rows));
    state.counters["ms_per_page"] = benchmark::Counter(Pages, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

// (b) Ctrl+End to the painted last page, the count known.
void BM_GridCtrlEndCounted(benchmark::State& state)
{
    ResetPeakResident();
    DORVANE_GRID_BENCH(bench, state.range(0));
    bench.OpenGrid();
    bench.Key(Qt::Key_End, Qt::ControlModifier);
    for (auto _ : state) {
        state.PauseTiming();
        bench.Key(Qt::Key_Home, Qt::ControlModifier);
        state.ResumeTiming();
        bench.Key(Qt::Key_End, Qt::ControlModifier);
    }
    if (bench.Grid->FocusedRecNo() != bench.Table->RecordCount())
        state.SkipWithError("Ctrl+End did not reach the last record");
    ReportPeak(state);
}

// Stepping the same result to its end.
void BM_BareStepToEnd(benchmark::State& state)
{
    DORVANE_GRID_BENCH(bench, state.range(0));
    const QByteArray sql = bench.Db->GetSelectSQL(QStringLiteral("t")).toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.BareStep(sql, state.range(0)));
}

// The last page by key: the last 40 rows in descending key order.
void BM_BareLastPageByKey(benchmark::State& state)
{
    DORVANE_GRID_BENCH(bench, state.range(0));
    const QByteArray sql("select * from t order by id desc limit 40");
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.BareStep(sql, 40));
}

// (b) The first Ctrl+End of a freshly opened grid, before the count is known.
void BM_GridFirstCtrlEnd(benchmark::State& state)
{
    ResetPeakResident();
    DORVANE_GRID_BENCH(bench, state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        bench.OpenGrid();
        state.ResumeTiming();
        bench.Key(Qt::Key_End, Qt::ControlModifier);
        state.PauseTiming();
        bench.CloseGrid();
        state.ResumeTiming();
    }
    ReportPeak(state);
}

void BM_BareCount(benchmark::State& state)
{
    DORVANE_GRID_BENCH(bench, state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.BareStep("select count(*) from t", 1));
}

#define DORVANE_GRID_SIZES                                                                                   \
    ->ArgsProduct({{SmallRows(), LargeRows()}, {0, 1}})                                                      \
        ->ArgNames({"rows", "users"})                                                                        \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->UseRealTime()

BENCHMARK(BM_GridPageDown) DORVANE_GRID_SIZES->Iterations(3);
BENCHMARK(BM_BarePageStep) DORVANE_GRID_SIZES;
BENCHMARK(BM_GridCtrlEndCounted) DORVANE_GRID_SIZES->Iterations(5);
BENCHMARK(BM_BareStepToEnd) DORVANE_GRID_SIZES->Iterations(2);
BENCHMARK(BM_BareLastPageByKey) DORVANE_GRID_SIZES;
BENCHMARK(BM_GridFirstCtrlEnd) DORVANE_GRID_SIZES->Iterations(1);
BENCHMARK(BM_BareCount) DORVANE_GRID_SIZES->Iterations(2);

} // namespace
