// Row-count tasks through the extended connection's four query workers, each answered on
// the main thread, next to the same count statements run one after another on one bare
// thread over the same engine's resolved entry points and one read-only connection. Also
// how soon a worker that waits on another connection's lock answers once that lock is
// gone, beside a task on a free file, and how long freeing a pool takes while its worker
// runs a statement that would last for minutes, beside freeing an idle one.
#include "Kiv.SQLite3.DatabaseExt.h"
#include "Kiv.SQLite3.LockWatch.h"
#include "Kiv.SQLite3.QueryQueue.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <thread>

namespace {

const QString CountSQL = QStringLiteral("select count(*) from t");
constexpr std::int64_t TableRows = 10'000;

std::int64_t TaskCount()
{
    return BenchSize(1'000, 100);
}

// A file with one table, open through the extended connection on the system engine.
class TCountFixture : public TObject
{
public:
    TCountFixture()
    {
        FDriver = SQLite3DriverList()->SQLite3Driver();
        if (!FDriver->DriverLoaded() && !FDriver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0")))
            return;
        FFile = FDir.filePath(QStringLiteral("counts.db"));
        TOwned<TDLSQLiteDatabase> create(new TDLSQLiteDatabase);
        create->SetSQLite3Driver(FDriver);
        create->SetFileName(FFile);
        create->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        create->Execute(QStringLiteral("create table t(id integer primary key, v text);"
                                       "with recursive c(n) as (select 1 union all select n + 1 from c "
                                       "where n < %1) insert into t select n, 'value ' || n from c;")
                            .arg(TableRows));
        create.reset();
        Db.reset(new TDLSQLiteDatabaseExt);
        Db->SetSQLite3Driver(FDriver);
        Db->SetFileName(FFile);
        Db->SetConnected(true);
    }

    void Finished(TObject* sender)
    {
        const TVariant& result = static_cast<TQueryTask*>(sender)->Result();
        if (result == TVariant(TableRows))
            ++Answered;
        ++Completed;
    }

    TSQLite3Driver* FDriver = nullptr;
    QTemporaryDir FDir;
    QString FFile;
    TOwned<TDLSQLiteDatabaseExt> Db;
    std::int64_t Completed = 0;
    std::int64_t Answered = 0;
};

void BM_RowCountTasksOnFourWorkers(benchmark::State& state)
{
    TCountFixture fixture;
    if (!fixture.Db) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    const std::int64_t tasks = TaskCount();
    for (auto _ : state) {
        fixture.Completed = 0;
        fixture.Answered = 0;
        for (std::int64_t i = 0; i < tasks; ++i)
            fixture.Db->RunAsyncTask(TOwned<TBaseQueryTask>(
                new TQueryTask(CountSQL, TNotifyEvent(&fixture, &TCountFixture::Finished))));
        while (fixture.Completed < tasks)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    if (fixture.Answered != tasks)
        state.SkipWithError("a task did not answer the row count");
    state.SetItemsProcessed(state.iterations() * tasks);
}

void BM_RowCountsOnOneBareThread(benchmark::State& state)
{
    TCountFixture fixture;
    if (!fixture.Db) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    const std::int64_t tasks = TaskCount();
    TSQLite3Driver& driver = *fixture.FDriver;
    const QByteArray path = fixture.FFile.toUtf8();
    const QString text = TSQLite3Driver::StatementText(CountSQL);
    for (auto _ : state) {
        std::int64_t answered = 0;
        std::thread worker([&] {
            sqlite3* db = nullptr;
            driver.sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                                   nullptr);
            for (std::int64_t i = 0; i < tasks; ++i) {
                sqlite3_stmt* stmt = nullptr;
                driver.sqlite3_prepare16_v2(db, text.utf16(), -1, &stmt, nullptr);
                if (driver.sqlite3_step(stmt) == SQLITE_ROW &&
                    driver.sqlite3_column_int64(stmt, 0) == TableRows)
                    ++answered;
                driver.sqlite3_finalize(stmt);
            }
            driver.sqlite3_close(db);
        });
        worker.join();
        if (answered != tasks)
            state.SkipWithError("a count did not answer the row count");
    }
    state.SetItemsProcessed(state.iterations() * tasks);
}

// The statement texts a worker holding the file with a slow statement runs, and the view.
const QString SlowSQL = QStringLiteral("select * from slow");
const QString SlowView = QStringLiteral("create view if not exists slow as with recursive c(n) as "
                                        "(select 1 union all select n + 1 from c where n < 2000000000) "
                                        "select count(*) from c;");

// A connection of the benchmark's own, for holding a lock.
class TLockHolder
{
public:
    TLockHolder(TSQLite3Driver& driver, const QString& path) : FDriver(driver)
    {
        FDriver.sqlite3_open_v2(path.toUtf8().constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr);
    }
    ~TLockHolder() { FDriver.sqlite3_close(FDb); }
    TLockHolder(const TLockHolder&) = delete;
    TLockHolder& operator=(const TLockHolder&) = delete;
    bool Exec(const char* sql)
    {
        return FDriver.sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    TSQLite3Driver& FDriver;
    sqlite3* FDb = nullptr;
};

void PumpUntil(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// From the moment another connection commits to the answer on the main thread, for a task
// that was waiting on that connection's exclusive lock (arg 1), or from handing the task
// over to its answer on a file nobody holds (arg 0).
void BM_AnswerAfterALockEnds(benchmark::State& state)
{
    TCountFixture fixture;
    if (!fixture.Db) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    const bool locked = state.range(0) != 0;
    TOwned<TQueryQueue> queue(new TQueryQueue(fixture.FDriver, fixture.FFile, QByteArray()));
    queue->Start();
    TLockHolder writer(*fixture.FDriver, fixture.FFile);
    for (auto _ : state) {
        fixture.Completed = 0;
        fixture.Answered = 0;
        if (locked && !writer.Exec("begin exclusive; update t set v = v where id = 1;")) {
            state.SkipWithError("the lock could not be taken");
            break;
        }
        QElapsedTimer clock;
        clock.start();
        queue->AddTask(
            TOwned<TThreadTask>(new TQueryTask(CountSQL, TNotifyEvent(&fixture, &TCountFixture::Finished))));
        if (locked) {
            // The worker has met the lock once it is in the middle of its task.
            PumpUntil([] { return !LockWatch()->Snapshot().empty(); });
            clock.start();
            writer.Exec("commit");
        }
        PumpUntil([&] { return fixture.Completed > 0; });
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        if (fixture.Answered != 1)
            state.SkipWithError("the task did not answer the row count");
    }
}

// Freeing a pool of one worker that runs a statement of minutes (arg 1), or one whose
// worker has nothing to do (arg 0).
void BM_FreeAPool(benchmark::State& state)
{
    TCountFixture fixture;
    if (!fixture.Db) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    fixture.Db->Execute(SlowView);
    const bool busy = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto pool = MakeOwned<TThreadPool>();
        TOwned<TQueryQueue> queue(new TQueryQueue(fixture.FDriver, fixture.FFile, QByteArray()));
        queue->Start();
        pool->AddQueue(std::move(queue));
        if (busy) {
            TOwned<TThreadTask> slow(
                new TQueryTask(SlowSQL, TNotifyEvent(&fixture, &TCountFixture::Finished)));
            pool->AddTask(slow);
            PumpUntil([] { return !LockWatch()->Snapshot().empty(); });
        }
        state.ResumeTiming();
        pool.reset();
    }
}

} // namespace

BENCHMARK(BM_AnswerAfterALockEnds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FreeAPool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowCountTasksOnFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowCountsOnOneBareThread)->Unit(benchmark::kMillisecond)->UseRealTime();
