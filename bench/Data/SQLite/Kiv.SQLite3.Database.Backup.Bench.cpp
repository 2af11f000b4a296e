// The online backup of a large file through the connection, next to the sqlite3 shell's
// .backup of the same file and a bare backup loop over the same resolved entry points.
// The source (10,000,000 rows of five columns; 200,000 at smoke size) is built once into
// a cached file under the temporary folder and kept for later runs.
#include "Kiv.SQLite3.Database.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

std::int64_t SourceRows()
{
    return BenchSize(10'000'000, 200'000);
}

// The cached source file of the given size.
QString SourceFile(TSQLite3Driver* driver, std::int64_t rows)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("dorvane-bench-cache"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("rows5-%1.db").arg(rows));
    return CachedBenchFile(driver, path, [rows](TDLSQLiteDatabase& db) {
        db.Execute(
            QStringLiteral("pragma journal_mode = off; pragma synchronous = off; "
                           "create table t(id integer primary key, a integer, b real, c text, d blob)"));
        db.BeginTransaction();
        db.Execute(
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                           "insert into t select i, i * 7, i / 3.0, 'row ' || i, randomblob(16) from n")
                .arg(rows));
        db.Commit();
    });
}

struct TBackupFixture
{
    TBackupFixture()
    {
        Driver = BenchEngineDriver();
        if (!Driver)
            return;
        Source = SourceFile(Driver, SourceRows());
        Bytes = QFileInfo(Source).size();
        Copy = Dir.filePath(QStringLiteral("copy.db"));
    }
    TSQLite3Driver* Driver = nullptr;
    QString Source;
    QTemporaryDir Dir;
    QString Copy;
    qint64 Bytes = 0;
};

void Finish(benchmark::State& state, const TBackupFixture& fixture)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * fixture.Bytes);
    state.counters["rows"] = double(SourceRows());
    if (QFileInfo(fixture.Copy).size() != fixture.Bytes)
        state.SkipWithError("the copy does not have the source's size");
}

void BM_BackupThroughConnection(benchmark::State& state)
{
    TBackupFixture fixture;
    if (!fixture.Driver) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(fixture.Driver);
    db->SetFileName(fixture.Source);
    db->SetConnected(true);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(fixture.Copy);
        state.ResumeTiming();
        if (db->Backup(fixture.Copy) != SQLITE_OK)
            state.SkipWithError("the backup failed");
    }
    db->SetConnected(false);
    Finish(state, fixture);
}

// What a plain C program would do with the same pointers: init, 256-page steps, finish.
void BM_BareBackupLoop(benchmark::State& state)
{
    TBackupFixture fixture;
    if (!fixture.Driver) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    TSQLite3Driver& driver = *fixture.Driver;
    sqlite3* source = nullptr;
    driver.sqlite3_open_v2(fixture.Source.toUtf8().constData(), &source, SQLITE_OPEN_READWRITE, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(fixture.Copy);
        state.ResumeTiming();
        sqlite3* copy = nullptr;
        driver.sqlite3_open_v2(fixture.Copy.toUtf8().constData(), &copy,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        sqlite3_backup* backup = driver.sqlite3_backup_init(copy, "main", source, "main");
        while (driver.sqlite3_backup_step(backup, 256) == SQLITE_OK) {
        }
        if (driver.sqlite3_backup_finish(backup) != SQLITE_OK)
            state.SkipWithError("the bare backup failed");
        driver.sqlite3_close(copy);
    }
    driver.sqlite3_close(source);
    Finish(state, fixture);
}

// The sqlite3 shell's own .backup of the same file, process start included.
void BM_ShellBackup(benchmark::State& state)
{
    TBackupFixture fixture;
    if (!fixture.Driver) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    const QString shell = QStringLiteral("/usr/bin/sqlite3");
    if (!QFile::exists(shell)) {
        state.SkipWithError("/usr/bin/sqlite3 is not installed");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(fixture.Copy);
        state.ResumeTiming();
        if (QProcess::execute(shell, {fixture.Source, QStringLiteral(".backup '%1'").arg(fixture.Copy)}) != 0)
            state.SkipWithError("the shell's backup failed");
    }
    Finish(state, fixture);
}

} // namespace

BENCHMARK(BM_BackupThroughConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_BareBackupLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ShellBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
