// Row-count tasks through the extended connection's four query workers, each answered on
// the main thread, next to the same count statements run one after another on one bare
// thread over the same engine's resolved entry points and one read-only connection.
#include "Kiv.SQLite3.DatabaseExt.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK(BM_RowCountTasksOnFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RowCountsOnOneBareThread)->Unit(benchmark::kMillisecond)->UseRealTime();
