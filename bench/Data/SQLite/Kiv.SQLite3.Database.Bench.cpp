// What one statement run through the connection costs: a one-row UPDATE executed again
// and again inside one transaction, with the change check after each statement and with
// it bracketed off, next to a bare prepare/step/finalize loop over the same engine's
// resolved entry points on the same connection.
#include "Kiv.SQLite3.Database.h"

#include "BenchSupport.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

const QString UpdateSQL = QStringLiteral("update t set v = v + 1 where id = 1");

std::int64_t StatementCount()
{
    return BenchSize(100'000, 5'000);
}

// A file with one table of one row, open on the system engine inside a transaction.
class TUpdateFixture
{
public:
    TUpdateFixture()
    {
        TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
        if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0")))
            return;
        Db.reset(new TDLSQLiteDatabase);
        Db->SetSQLite3Driver(driver);
        Db->SetFileName(FDir.filePath(QStringLiteral("bench.db")));
        Db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        Db->Execute(QStringLiteral(
            "create table t(id integer primary key, v integer); insert into t values (1, 0);"));
        Db->SetConnected(false);
        Db->SetConnected(true);
        Db->BeginTransaction();
    }
    ~TUpdateFixture()
    {
        if (Db && Db->InTransaction())
            Db->Commit();
    }

    QTemporaryDir FDir;
    TOwned<TDLSQLiteDatabase> Db;
};

void CheckRows(benchmark::State& state, TDLSQLiteDatabase& db)
{
    state.SetItemsProcessed(state.iterations());
    if (db.GetStringValue(QStringLiteral("select v from t")).toLongLong() != state.iterations())
        state.SkipWithError("the updates did not all reach the row");
}

void BM_ExecuteWithChangeCheck(benchmark::State& state)
{
    TUpdateFixture fixture;
    if (!fixture.Db) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    for (auto _ : state)
        fixture.Db->Execute(UpdateSQL);
    CheckRows(state, *fixture.Db);
}

void BM_ExecuteChangeCheckOff(benchmark::State& state)
{
    TUpdateFixture fixture;
    if (!fixture.Db) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    fixture.Db->DisableChangeNotifications();
    for (auto _ : state)
        fixture.Db->Execute(UpdateSQL);
    fixture.Db->EnableChangeNotifications();
    CheckRows(state, *fixture.Db);
}

// The baseline: what a plain C program would do with the same pointers and connection.
void BM_BarePrepareStepFinalize(benchmark::State& state)
{
    TUpdateFixture fixture;
    if (!fixture.Db) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    TSQLite3Driver& driver = *fixture.Db->SQLite3Driver();
    sqlite3* db = fixture.Db->Handle();
    const QByteArray sql = UpdateSQL.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        driver.sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        if (driver.sqlite3_step(stmt) != SQLITE_DONE)
            state.SkipWithError("the bare update failed");
        driver.sqlite3_finalize(stmt);
    }
    CheckRows(state, *fixture.Db);
}

BENCHMARK(BM_BarePrepareStepFinalize)->Iterations(StatementCount())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExecuteChangeCheckOff)->Iterations(StatementCount())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExecuteWithChangeCheck)->Iterations(StatementCount())->Unit(benchmark::kMicrosecond);

} // namespace
