// What a running background count costs the main thread's window reads: the table
// dataset's open (its statement, the keyset probe and the first window of 512 rows) over
// the cached large table while a count thread scans the same file, next to the same open
// with no count running; and the open that starts its own count, next to one that does
// not, which times what starting the count costs the main thread; and that start alone on
// a waiting count thread, next to starting a bare thread.
#include "Kiv.SQLite3.Table.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <benchmark/benchmark.h>

#include <thread>

namespace {

std::int64_t TableRows()
{
    return BenchSize(10'000'000, 200'000);
}

// A scan the engine cannot answer from the table's page count alone, so the count keeps
// reading the file for a while.
const QString ScanSQL = QStringLiteral("select * from t where a >= 0");

class TCountBench
{
public:
    TCountBench()
    {
        Driver = BenchEngineDriver();
        if (!Driver)
            return;
        Db.reset(new TDLSQLiteDatabase);
        Db->SetSQLite3Driver(Driver);
        Db->SetFileName(CachedBenchTable(Driver, TableRows()));
        Db->SetConnected(true);
        // The first open reads the schema and the first pages from disk; the figures are of
        // a warm file.
        TOwned<TDLTable> warm = NewTable(false);
        warm->Open();
        warm->Close();
    }
    ~TCountBench() { AbandonRecordCountThreads(); }

    [[nodiscard]] TOwned<TDLTable> NewTable(bool backgroundCount) const
    {
        TOwned<TDLTable> table(new TDLTable);
        table->SetDatabase(Db.get());
        table->SetTableName(QStringLiteral("t"));
        table->SetKeysetPaging(true);
        table->SetBackgroundRecordCounting(backgroundCount);
        return table;
    }

    // Keeps one count thread scanning the file: starts one when none runs.
    void KeepCountRunning()
    {
        if (FMailbox && !FMailbox->WaitFinished(std::chrono::milliseconds(0)))
            return;
        ReapRecordCountThreads();
        FMailbox = std::make_shared<TRecordCountMailbox>([](const QString&, int) {});
        QStringList databases;
        Db->GetDatabases(databases);
        TRecordCountThread::Create(FMailbox, Driver, Db->FileName(), ScanSQL, &databases, QByteArray());
    }

    TSQLite3Driver* Driver = nullptr;
    TOwned<TDLSQLiteDatabase> Db;

private:
    std::shared_ptr<TRecordCountMailbox> FMailbox;
};

#define DORVANE_COUNT_BENCH(bench)                                                                           \
    TCountBench bench;                                                                                       \
    if (!bench.Db) {                                                                                         \
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");                                             \
        return;                                                                                              \
    }

void CheckFirstWindow(benchmark::State& state, const TDLTable& table)
{
    if (table.LastRecNo() != BenchWindowSize || table.EofReached())
        state.SkipWithError("the first window is not whole");
}

// Opens and closes the table; the close, which abandons the table's own count, is not
// timed.
void OpenFirstWindow(benchmark::State& state, TCountBench& bench, bool ownCount, bool countRunning)
{
    TOwned<TDLTable> table = bench.NewTable(ownCount);
    for (auto _ : state) {
        if (countRunning) {
            state.PauseTiming();
            bench.KeepCountRunning();
            state.ResumeTiming();
        }
        table->Open();
        state.PauseTiming();
        CheckFirstWindow(state, *table);
        table->Close();
        state.ResumeTiming();
    }
}

void BM_TableOpenNoCountRunning(benchmark::State& state)
{
    DORVANE_COUNT_BENCH(bench)
    OpenFirstWindow(state, bench, false, false);
}

void BM_TableOpenWhileACountRuns(benchmark::State& state)
{
    DORVANE_COUNT_BENCH(bench)
    OpenFirstWindow(state, bench, false, true);
}

void BM_TableOpenStartingItsCount(benchmark::State& state)
{
    DORVANE_COUNT_BENCH(bench)
    OpenFirstWindow(state, bench, true, false);
}

// What starting a count costs the main thread once a count thread waits for work, next
// to starting a bare thread; the count's end is not timed.
void BM_CountStartOnAWaitingThread(benchmark::State& state)
{
    DORVANE_COUNT_BENCH(bench)
    QStringList databases;
    bench.Db->GetDatabases(databases);
    for (auto _ : state) {
        auto mailbox = std::make_shared<TRecordCountMailbox>([](const QString&, int) {});
        TRecordCountThread::Create(mailbox, bench.Driver, bench.Db->FileName(), QStringLiteral("select 1"),
                                   &databases, QByteArray());
        state.PauseTiming();
        if (!mailbox->WaitFinished(TRecordCountMailbox::DetachWait))
            state.SkipWithError("the count did not finish");
        state.ResumeTiming();
    }
}

void BM_BareThreadStart(benchmark::State& state)
{
    for (auto _ : state) {
        std::thread thread([] {});
        state.PauseTiming();
        thread.join();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_TableOpenNoCountRunning)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableOpenWhileACountRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TableOpenStartingItsCount)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountStartOnAWaitingThread)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareThreadStart)->Unit(benchmark::kMicrosecond);
