// The SQL dataset's reading paths on its default settings, each beside the bare loop a C
// program would write over the same resolved entry points on the same connection. Every
// case times a dataset opened afresh (outside the timing where the open is not the
// point), so no repetition is served from what an earlier one left in the pager.
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.Data.BufferedData.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <benchmark/benchmark.h>

namespace {

std::int64_t Rows()
{
    return BenchSize(10'000'000, 200'000);
}

// The cached file beside the large table's whose rows the statement fill makes, its %1
// standing for the last row number (from 0).
QString CachedRowsFile(TSQLite3Driver* driver, std::int64_t rows, const QString& stem, const QString& fill)
{
    return CachedBenchFile(driver,
                           CachedBenchTable(driver, rows).replace(QStringLiteral("pager-"), stem + u'-'),
                           [rows, fill](TDLSQLiteDatabase& db) {
                               db.Execute(QStringLiteral("pragma journal_mode = off; begin;") +
                                          fill.arg(rows - 1) + QStringLiteral("commit;"));
                           });
}

// The file of w(id integer primary key, a integer, c text) without rowid: keys with gaps,
// texts over two lines with letters beyond ASCII, every hundredth one empty.
QString WithoutRowIdFile(TSQLite3Driver* driver, std::int64_t rows)
{
    return CachedRowsFile(
        driver, rows, QStringLiteral("norowid"),
        QStringLiteral("create table w(id integer primary key, a integer, c text) without rowid;"
                       "with recursive c(i) as (select 0 union all select i + 1 from c where "
                       "i < %1) insert into w select i + i / 1000, i * 7, case when i % 100 = 0 "
                       "then '' else 'Zeile ' || i || char(10) || 'größe ' || (i % 977) end "
                       "from c;"));
}

// The file of k(k text primary key, a integer, c text), a rowid table keyed by a text:
// keys over several lines with letters beyond ASCII, texts empty every hundredth row and
// every thousandth one 2,000 characters long.
QString TextKeyFile(TSQLite3Driver* driver, std::int64_t rows)
{
    return CachedRowsFile(
        driver, rows, QStringLiteral("textkey"),
        QStringLiteral("create table k(k text primary key, a integer, c text);"
                       "with recursive c(i) as (select 0 union all select i + 1 from c where "
                       "i < %1) insert into k select 'Schlüssel ' || i || char(10) || 'ß', "
                       "i * 7, case when i % 100 = 0 then '' when i % 1000 = 1 then "
                       "printf('%2000s', 'lang ü') else 'Zeile ' || i || char(10) || "
                       "'größe ' || (i % 977) end from c;"));
}

enum class TBenchTable
{
    Rowid,
    WithoutRowId,
    TextKey
};

// One connection on the cached large table (t), the table without rowid (w) or the table
// keyed by a text (k).
class TDataSetBench
{
public:
    explicit TDataSetBench(TBenchTable table = TBenchTable::Rowid)
    {
        Driver = BenchEngineDriver();
        if (!Driver)
            return;
        Db.reset(new TDLSQLiteDatabase);
        Db->SetSQLite3Driver(Driver);
        Db->SetFileName(table == TBenchTable::WithoutRowId ? WithoutRowIdFile(Driver, Rows())
                        : table == TBenchTable::TextKey    ? TextKeyFile(Driver, Rows())
                                                           : CachedBenchTable(Driver, Rows()));
        Db->SetConnected(true);
    }

    // A closed dataset on default settings, but for the background count, whose thread
    // would compete with the timed work.
    [[nodiscard]] TOwned<TDLSQLDataSet> NewDataSet(const QString& sql) const
    {
        TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
        ds->SetDatabase(Db.get());
        ds->SetSQLStr(sql);
        ds->SetBackgroundRecordCounting(false);
        return ds;
    }

    [[nodiscard]] std::int64_t Scalar(const QString& sql) const
    {
        return Db->GetStringValue(sql).toLongLong();
    }

    TSQLite3Driver* Driver = nullptr;
    TOwned<TDLSQLiteDatabase> Db;
};

#define DORVANE_DATASET_BENCH(bench, ...)                                                                    \
    TDataSetBench bench{__VA_ARGS__};                                                                        \
    if (!bench.Db) {                                                                                         \
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");                                             \
        return;                                                                                              \
    }

void Bare(benchmark::State& state, const TDataSetBench& bench, const QByteArray& sql, const std::int64_t* key,
          int expected)
{
    std::int64_t sum = 0;
    for (auto _ : state)
        if (BareWindow(*bench.Driver, bench.Db->Handle(), sql, key, sum) != expected)
            state.SkipWithError("the bare window is not whole");
    benchmark::DoNotOptimize(sum);
}

int StoredRecords(const TDLSQLDataSet& ds)
{
    const auto* store = dynamic_cast<const TDLBufferedData*>(ds.Store());
    return store ? store->LoadedCount() : 0;
}

// The whole open, which ends with the first window in the store.
void Opens(benchmark::State& state, const TDataSetBench& bench, const QString& sql)
{
    int rows = BenchWindowSize;
    for (auto _ : state) {
        TOwned<TDLSQLDataSet> ds = bench.NewDataSet(sql);
        ds->Open();
        state.PauseTiming();
        rows = std::min(rows, StoredRecords(*ds));
        ds.reset();
        state.ResumeTiming();
    }
    if (rows != BenchWindowSize)
        state.SkipWithError("the first window is not whole");
}

// A jump to record recNo of a dataset opened outside the timing, with the count known
// (counted at the open) or not.
void Jumps(benchmark::State& state, const TDataSetBench& bench, const QString& sql, std::int64_t recNo,
           bool countKnown)
{
    for (auto _ : state) {
        state.PauseTiming();
        TOwned<TDLSQLDataSet> ds = bench.NewDataSet(sql);
        ds->SetRecordCounting(countKnown);
        ds->Open();
        state.ResumeTiming();
        if (recNo < 0)
            ds->Last();
        else
            ds->SetRecNo(int(recNo));
        state.PauseTiming();
        if (ds->RecNo() != (recNo < 0 ? ds->RecordCount() : recNo) || ds->RecordCount() != Rows())
            state.SkipWithError("the jump did not land");
        state.counters["keyset"] = ds->ScrollStrategy() == ssKeyset ? 1 : 0;
        ds.reset();
        state.ResumeTiming();
    }
}

// --- Sorted and filtered first windows ------------------------------------------------------

void BM_DataSetBareTopNByText(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench)
    Bare(state, bench, "select * from t order by c limit 512", nullptr, BenchWindowSize);
}

void BM_DataSetOpenSortedByText(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench)
    Opens(state, bench, QStringLiteral("select * from t order by c"));
}

// One row in ten.
void BM_DataSetBareFilterFirstWindow(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench)
    Bare(state, bench, "select * from t where a % 70 = 0 limit 512", nullptr, BenchWindowSize);
}

void BM_DataSetOpenFiltered(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench)
    Opens(state, bench, QStringLiteral("select * from t where a % 70 = 0"));
}

// The first window again and again from a dataset opened once: the pager forgets its
// window before every load, so each steps the statement from its start as the bare loop does.
void BM_DataSetBareFirstWindowTextKey(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench, TBenchTable::TextKey)
    Bare(state, bench, "select * from k", nullptr, BenchWindowSize);
}

void BM_DataSetFirstWindowTextKey(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench, TBenchTable::TextKey)
    TOwned<TDLSQLDataSet> ds = bench.NewDataSet(QStringLiteral("select * from k"));
    ds->Open();
    for (auto _ : state) {
        ds->Pager()->Invalidate(false);
        ds->LoadRecords(0, BenchWindowSize);
        if (StoredRecords(*ds) != BenchWindowSize)
            state.SkipWithError("the first window is not whole");
    }
}

// --- Last and far jumps -------------------------------------------------------------------------

// The last window read by its key from the key a window before the end.
void BareSeekLast(benchmark::State& state, const TDataSetBench& bench, const QString& table)
{
    const std::int64_t key =
        bench.Scalar(QStringLiteral("select id from %1 order by id desc limit 1 offset %2")
                         .arg(table)
                         .arg(BenchWindowSize - 1));
    Bare(state, bench,
         QStringLiteral("select * from %1 where id >= ? order by id limit 512").arg(table).toUtf8(), &key,
         BenchWindowSize);
}

void BM_DataSetBareRowidSeekLast(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench)
    BareSeekLast(state, bench, QStringLiteral("t"));
}

void BM_DataSetBareCount(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench)
    for (auto _ : state)
        if (bench.Scalar(QStringLiteral("select count(*) from t")) != Rows())
            state.SkipWithError("wrong count");
}

void BM_DataSetLastCountKnown(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench)
    Jumps(state, bench, QStringLiteral("select * from t"), -1, true);
}

void BM_DataSetLastCountUnknown(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench)
    Jumps(state, bench, QStringLiteral("select * from t"), -1, false);
}

void BM_DataSetBareSeekLastWithoutRowId(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench, TBenchTable::WithoutRowId)
    BareSeekLast(state, bench, QStringLiteral("w"));
}

void BM_DataSetLastWithoutRowIdCountKnown(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench, TBenchTable::WithoutRowId)
    Jumps(state, bench, QStringLiteral("select * from w"), -1, true);
}

// Past the middle, between two rungs of the ladder of keys.
std::int64_t FarRecord()
{
    return Rows() / 2 + 777;
}

void BM_DataSetFarJumpUnordered(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench)
    Jumps(state, bench, QStringLiteral("select * from t"), FarRecord(), true);
}

void BM_DataSetFarJumpOrderedByTheKey(benchmark::State& state)
{
    DORVANE_DATASET_BENCH(bench)
    Jumps(state, bench, QStringLiteral("select * from t order by id"), FarRecord(), true);
}

BENCHMARK(BM_DataSetBareTopNByText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetOpenSortedByText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetBareFilterFirstWindow)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataSetOpenFiltered)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataSetBareFirstWindowTextKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataSetFirstWindowTextKey)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataSetBareRowidSeekLast)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataSetLastCountKnown)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_DataSetBareCount)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DataSetLastCountUnknown)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DataSetBareSeekLastWithoutRowId)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataSetLastWithoutRowIdCountKnown)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_DataSetFarJumpUnordered)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetFarJumpOrderedByTheKey)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
