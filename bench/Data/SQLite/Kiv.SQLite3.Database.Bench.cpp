// What one statement run through the connection costs: a one-row UPDATE executed again
// and again inside one transaction, with the change check after each statement and with
// it bracketed off, next to a bare prepare/step/finalize loop over the same engine's
// resolved entry points on the same connection; and a bound INSERT of many rows through
// Execute with values, next to bare loops that re-prepare per row or reuse one statement;
// connecting to a file and disconnecting, next to a bare open with the same settings.
#include "Kiv.SQLite3.Database.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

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

const QString InsertSQL = QStringLiteral("insert into r values (?, ?, ?)");

std::int64_t RowCount()
{
    return BenchSize(1'000'000, 20'000);
}

void CheckInserted(benchmark::State& state, TDLSQLiteDatabase& db)
{
    state.SetItemsProcessed(state.iterations());
    if (db.GetStringValue(QStringLiteral("select count(*) from r")).toLongLong() != state.iterations())
        state.SkipWithError("not every row was inserted");
}

void BM_ExecuteValuesInsert(benchmark::State& state)
{
    TUpdateFixture fixture;
    if (!fixture.Db) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    fixture.Db->Execute(QStringLiteral("create table r(a integer, b real, c text)"));
    fixture.Db->DisableChangeNotifications();
    std::int64_t i = 0;
    for (auto _ : state) {
        ++i;
        fixture.Db->Execute(InsertSQL,
                            {TVariant(i), TVariant(double(i) / 4), TVariant(QStringLiteral("row"))});
    }
    fixture.Db->EnableChangeNotifications();
    CheckInserted(state, *fixture.Db);
}

void BindRow(TSQLite3Driver& driver, sqlite3_stmt* stmt, std::int64_t i)
{
    static const QString text = QStringLiteral("row");
    driver.sqlite3_bind_int64(stmt, 1, i);
    driver.sqlite3_bind_double(stmt, 2, double(i) / 4);
    driver.sqlite3_bind_text16(stmt, 3, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
}

void BM_BareInsertPreparedPerRow(benchmark::State& state)
{
    TUpdateFixture fixture;
    if (!fixture.Db) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    fixture.Db->Execute(QStringLiteral("create table r(a integer, b real, c text)"));
    TSQLite3Driver& driver = *fixture.Db->SQLite3Driver();
    const QByteArray sql = InsertSQL.toUtf8();
    std::int64_t i = 0;
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        driver.sqlite3_prepare_v2(fixture.Db->Handle(), sql.constData(), -1, &stmt, nullptr);
        BindRow(driver, stmt, ++i);
        if (driver.sqlite3_step(stmt) != SQLITE_DONE)
            state.SkipWithError("the bare insert failed");
        driver.sqlite3_finalize(stmt);
    }
    CheckInserted(state, *fixture.Db);
}

void BM_BareInsertOneStatement(benchmark::State& state)
{
    TUpdateFixture fixture;
    if (!fixture.Db) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    fixture.Db->Execute(QStringLiteral("create table r(a integer, b real, c text)"));
    TSQLite3Driver& driver = *fixture.Db->SQLite3Driver();
    const QByteArray sql = InsertSQL.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    driver.sqlite3_prepare_v2(fixture.Db->Handle(), sql.constData(), -1, &stmt, nullptr);
    std::int64_t i = 0;
    for (auto _ : state) {
        BindRow(driver, stmt, ++i);
        if (driver.sqlite3_step(stmt) != SQLITE_DONE)
            state.SkipWithError("the bare insert failed");
        driver.sqlite3_reset(stmt);
    }
    driver.sqlite3_finalize(stmt);
    CheckInserted(state, *fixture.Db);
}

// --- Opening a connection ------------------------------------------------------------------

// A file with a handful of tables, an index, a view and a trigger, as users' files have.
class TOpenFixture
{
public:
    TOpenFixture()
    {
        Driver = SQLite3DriverList()->SQLite3Driver();
        if (!Driver->DriverLoaded() && !Driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0"))) {
            Driver = nullptr;
            return;
        }
        FileName = FDir.filePath(QStringLiteral("open.db"));
        TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
        db->SetSQLite3Driver(Driver);
        db->SetFileName(FileName);
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        db->Execute(QStringLiteral(
            "create table kunden(id integer primary key, name text not null, notiz text);"
            "create table bestellungen(id integer primary key, kunde integer references kunden(id), "
            "betrag real, datum date);"
            "create index bestellungen_kunde on bestellungen(kunde);"
            "create table w(k text primary key, v blob) without rowid;"
            "create view offene as select * from bestellungen where betrag > 0;"
            "create trigger t1 after insert on bestellungen begin select 1; end;"
            "insert into kunden(name, notiz) values ('Zoë', 'Zeile 1\nZeile 2'), ('東京', '');"));
    }

    QTemporaryDir FDir;
    QString FileName;
    TSQLite3Driver* Driver = nullptr;
};

// Connect and disconnect through the connection, as opening a file from the program does.
void BM_ConnectionOpen(benchmark::State& state)
{
    TOpenFixture fixture;
    if (!fixture.Driver) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(fixture.Driver);
    db->SetFileName(fixture.FileName);
    for (auto _ : state) {
        db->SetConnected(true);
        db->SetConnected(false);
    }
}

// The baseline: open, the settings the program must make (defensive mode, progress handler,
// busy timeout, foreign keys), one read of the schema to find out the file is a database,
// close.
void BM_BareOpen(benchmark::State& state)
{
    TOpenFixture fixture;
    if (!fixture.Driver) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    TSQLite3Driver& driver = *fixture.Driver;
    const QByteArray path = fixture.FileName.toUtf8();
    for (auto _ : state) {
        sqlite3* db = BareOpen(state, driver, path);
        if (!db)
            return;
        driver.sqlite3_close(db);
    }
}

BENCHMARK(BM_BareOpen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConnectionOpen)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_BarePrepareStepFinalize)->Iterations(StatementCount())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExecuteChangeCheckOff)->Iterations(StatementCount())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExecuteWithChangeCheck)->Iterations(StatementCount())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareInsertOneStatement)->Iterations(RowCount())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareInsertPreparedPerRow)->Iterations(RowCount())->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExecuteValuesInsert)->Iterations(RowCount())->Unit(benchmark::kMicrosecond);

} // namespace
