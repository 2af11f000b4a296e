// Repair of a healthy five-column file at two sizes (rows per second should not fall with
// the size), next to VACUUM INTO over the same resolved entry points and the sqlite3 shell's
// .recover into a new file; the same rows in a WITHOUT ROWID table show the cost of reading
// such a table in windows by the values of its key. The STRICT survey of the five columns next
// to the same aggregate statement stepped bare. Sources are the shared cached tables of the
// SQLite benches (1,000,000 and 100,000 rows; 200,000 and 20,000 at smoke size).
#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Repair.h"
#include "Kiv.SQLite3.StrictConversion.h"

#include "Kiv.Data.Identifier.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

std::int64_t LargeRows()
{
    return BenchSize(1'000'000, 200'000);
}

std::int64_t SmallRows()
{
    return BenchSize(100'000, 20'000);
}

// The shared five-column table of the given size, or the same rows in a WITHOUT ROWID
// table, copied from it once into a cached file of its own.
QString SourceFile(TSQLite3Driver* driver, std::int64_t rows, bool withoutRowID)
{
    const QString table = CachedBenchTable(driver, rows);
    if (!withoutRowID)
        return table;
    return CachedBenchFile(driver, table + QStringLiteral(".norowid"), [&table](TDLSQLiteDatabase& db) {
        db.Attach(table, QStringLiteral("source"));
        db.Execute(QStringLiteral("pragma journal_mode = off; begin;"
                                  "create table t(id integer primary key, a integer, b real, c text, d blob) "
                                  "without rowid;"
                                  "insert into t select * from source.t; commit;"));
    });
}

struct TCopyFixture
{
    TCopyFixture(benchmark::State& state, bool withoutRowID = false)
    {
        Driver = BenchEngineDriver();
        if (!Driver) {
            state.SkipWithError("libsqlite3.so.0 cannot be loaded");
            return;
        }
        Rows = state.range(0) ? LargeRows() : SmallRows();
        Source = SourceFile(Driver, Rows, withoutRowID);
        Copy = Dir.filePath(QStringLiteral("copy.db"));
    }
    void Finish(benchmark::State& state) const
    {
        state.SetItemsProcessed(std::int64_t(state.iterations()) * Rows);
        state.counters["rows"] = double(Rows);
    }
    TSQLite3Driver* Driver = nullptr;
    std::int64_t Rows = 0;
    QString Source;
    QTemporaryDir Dir;
    QString Copy;
};

void RunRepair(benchmark::State& state, bool withoutRowID)
{
    TCopyFixture fixture(state, withoutRowID);
    if (!fixture.Driver)
        return;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(fixture.Copy);
        state.ResumeTiming();
        TSQLiteRepair repair;
        repair.SQLiteRepair(fixture.Driver, fixture.Source, fixture.Copy, QByteArray(), false);
    }
    fixture.Finish(state);
}

void BM_Repair(benchmark::State& state)
{
    RunRepair(state, false);
}

void BM_RepairWithoutRowID(benchmark::State& state)
{
    RunRepair(state, true);
}

// What a plain C program would do for a copy: one VACUUM INTO on the same pointers.
void BM_BareVacuumInto(benchmark::State& state)
{
    TCopyFixture fixture(state);
    if (!fixture.Driver)
        return;
    TSQLite3Driver& driver = *fixture.Driver;
    sqlite3* db = nullptr;
    driver.sqlite3_open_v2(fixture.Source.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray sql = QStringLiteral("vacuum into '%1'").arg(fixture.Copy).toUtf8();
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(fixture.Copy);
        state.ResumeTiming();
        if (driver.sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError("vacuum into failed");
    }
    driver.sqlite3_close(db);
    fixture.Finish(state);
}

// The sqlite3 shell's .recover piped into a second shell, process starts included. Debian's
// shell lacks the page table .recover needs, so there the case is skipped with that reason.
void BM_ShellRecover(benchmark::State& state)
{
    TCopyFixture fixture(state);
    if (!fixture.Driver)
        return;
    const QString shell = QStringLiteral("/usr/bin/sqlite3");
    if (!QFile::exists(shell)) {
        state.SkipWithError("/usr/bin/sqlite3 is not installed");
        return;
    }
    // The shell's .recover reads pages through sqlite_dbpage; without it the command only
    // prints "SQL logic error (1)", and there is nothing to time.
    QProcess probe;
    probe.start(shell, {QStringLiteral(":memory:"), QStringLiteral("select count(*) from sqlite_dbpage")});
    probe.waitForFinished(-1);
    if (probe.exitCode() != 0) {
        state.SkipWithError("the sqlite3 shell's library has no sqlite_dbpage table, which .recover needs");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(fixture.Copy);
        state.ResumeTiming();
        QProcess recover;
        QProcess load;
        recover.setStandardOutputProcess(&load);
        recover.start(shell, {fixture.Source, QStringLiteral(".recover")});
        load.start(shell, {fixture.Copy});
        recover.waitForFinished(-1);
        load.closeWriteChannel();
        load.waitForFinished(-1);
        const QByteArray errors = recover.readAllStandardError();
        if (recover.exitCode() != 0 || !errors.isEmpty()) {
            state.SkipWithError(("the shell's .recover failed: " + errors.trimmed()).constData());
            break;
        }
    }
    fixture.Finish(state);
}

// The survey through the planner, next to the same aggregate statement stepped bare.
struct TSurveyFixture
{
    explicit TSurveyFixture(benchmark::State& state)
    {
        TSQLite3Driver* driver = BenchEngineDriver();
        if (!driver) {
            state.SkipWithError("libsqlite3.so.0 cannot be loaded");
            return;
        }
        Db.reset(new TDLSQLiteDatabase);
        Db->SetSQLite3Driver(driver);
        Db->SetFileName(SourceFile(driver, LargeRows(), false));
        Db->SetConnected(true);
        Survey = QStringLiteral("select count(*)");
        for (const char* column : {"id", "a", "b", "c", "d"})
            Survey += StrictCountExpressions(QuoteIdentifier(QString::fromLatin1(column)));
        Survey += QStringLiteral(" from t");
    }
    TOwned<TDLSQLiteDatabase> Db;
    QString Survey;
};

void BM_StrictSurvey(benchmark::State& state)
{
    TSurveyFixture fixture(state);
    if (!fixture.Db)
        return;
    for (auto _ : state) {
        auto plan = PlanStrictConversion(*fixture.Db, QString(), QStringLiteral("t"));
        if (plan->Rows() != LargeRows())
            state.SkipWithError("the survey counted the wrong number of rows");
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * LargeRows());
}

void BM_BareSurveyStatement(benchmark::State& state)
{
    TSurveyFixture fixture(state);
    if (!fixture.Db)
        return;
    TSQLite3Driver& driver = *fixture.Db->SQLite3Driver();
    const QByteArray sql = fixture.Survey.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        driver.sqlite3_prepare_v2(fixture.Db->Handle(), sql.constData(), -1, &stmt, nullptr);
        if (driver.sqlite3_step(stmt) != SQLITE_ROW || driver.sqlite3_column_int64(stmt, 0) != LargeRows())
            state.SkipWithError("the bare survey counted the wrong number of rows");
        std::int64_t sum = 0;
        for (int i = 1; i < driver.sqlite3_column_count(stmt); ++i)
            sum += driver.sqlite3_column_int64(stmt, i);
        benchmark::DoNotOptimize(sum);
        driver.sqlite3_finalize(stmt);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * LargeRows());
}

} // namespace

// Argument 1: the large file, 0: the small one.
BENCHMARK(BM_Repair)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_RepairWithoutRowID)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_BareVacuumInto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ShellRecover)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_StrictSurvey)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareSurveyStatement)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
