/*
 * Prepares the database files the SQLite benchmarks read, and reads rows by calling the engine's
 * functions directly. An existing file is used as it is; otherwise a new one is filled or copied
 * under a .building name and takes its final name afterwards. For reading, BareWindow steps a
 * statement on a handle, which may come from BareOpen, and ReadRowByStorageClass turns each row
 * into a number for the caller's running sum.
 */
#include "SQLiteBenchTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <benchmark/benchmark.h>

TSQLite3Driver* BenchEngineDriver()
{
    TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
    if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0")))
        return nullptr;
    return driver;
}

// Only the existence of path is tested, not its contents, so a changed fill takes effect only
// under a new file name or after the old file is deleted.
QString CachedBenchFile(TSQLite3Driver* driver, const QString& path,
                        const std::function<void(TDLSQLiteDatabase&)>& fill)
{
    if (QFile::exists(path))
        return path;
    const QString building = path + QStringLiteral(".building");
    QFile::remove(building);
    {
        // The block ends the connection's life before the rename, so the finished name is given to
        // a closed file.
        TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
        db->SetSQLite3Driver(driver);
        db->SetFileName(building);
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        db->DisableChangeNotifications();
        fill(*db);
        db->EnableChangeNotifications();
        db->SetConnected(false);
    }
    QFile::rename(building, path);
    return path;
}

QString CachedBenchTable(TSQLite3Driver* driver, std::int64_t rows, const QString& stem)
{
    QDir folder(QDir::temp().filePath(QStringLiteral("dorvane-bench")));
    folder.mkpath(QStringLiteral("."));
    const QString file = folder.filePath(QStringLiteral("%1-%2.db").arg(stem).arg(rows));
    if (QFile::exists(file))
        return file;
    // Another stem's file holds the same rows: a copy saves building them again.
    const QString pagerFile = folder.filePath(QStringLiteral("pager-%1.db").arg(rows));
    if (stem != QLatin1String("pager") && QFile::exists(pagerFile)) {
        const QString building = file + QStringLiteral(".building");
        QFile::remove(building);
        // The copy also goes through the .building name, so one cut short is not taken for a
        // finished file. If copying fails, control falls through to building the rows.
        if (QFile::copy(pagerFile, building)) {
            QFile::rename(building, file);
            return file;
        }
    }
    return CachedBenchFile(driver, file, [rows](TDLSQLiteDatabase& db) {
        // The journal mode is set before begin because it cannot be changed inside a transaction.
        // The counter runs from 0 to rows - 1, and i / 1000 is an integer division: i = 999 gets
        // key 999, i = 1000 gets 1001, so key 1000 is missing.
        db.Execute(
            QStringLiteral("pragma journal_mode = off; begin;"
                           "create table t(id integer primary key, a integer, b real, c text, d blob);"
                           "with recursive c(i) as (select 0 union all select i + 1 from c where i < %1) "
                           "insert into t select i + i / 1000, i * 7, i * 0.5, 'row ' || i, "
                           "x'0102030405060708' from c;"
                           "commit;")
                .arg(rows - 1));
    });
}

QString CachedUserShapedTable(TSQLite3Driver* driver, std::int64_t rows)
{
    const QString file =
        QDir(QDir::tempPath()).filePath(QStringLiteral("dorvane-bench/data-view-%1.db").arg(rows));
    QDir().mkpath(QFileInfo(file).absolutePath());
    return CachedBenchFile(driver, file, [rows](TDLSQLiteDatabase& db) {
        // The value of i % 4 picks the text. The 64 KiB case sits in the branch for remainder 3
        // and is still reached at 3, 100003 and 200003, since 100,000 is divisible by 4.
        db.Execute(
            QStringLiteral(
                "pragma journal_mode = off; begin;"
                "create table t(id integer primary key, a integer, b real, c text, d blob);"
                "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                "insert into t select i, i * 7, i * 0.5, case i % 4 "
                "when 0 then 'row ' || i || char(10) || 'second line' "
                "when 1 then 'Zürich 東京 ' || i when 2 then '' "
                "else case when i % 100000 = 3 then printf('%.*c', 65536, 'x') else 'plain ' || i end end, "
                "case when i % 3 = 0 then null else x'0102030405060708' end from n;"
                "commit;")
                .arg(rows));
    });
}

std::int64_t ReadRowByStorageClass(TSQLite3Driver& driver, sqlite3_stmt* stmt, int columns)
{
    // Row i = 3 of the CachedBenchTable data gives 3 + 21 + 1 + 10 + 8 = 43: 1.5 is cut to 1, 'row
    // 3' takes 10 bytes in UTF-16, and the blob has 8. NULL adds nothing.
    std::int64_t sum = 0;
    for (int i = 0; i < columns; ++i) {
        switch (driver.sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER:
            sum += driver.sqlite3_column_int64(stmt, i);
            break;
        case SQLITE_FLOAT:
            sum += std::int64_t(driver.sqlite3_column_double(stmt, i));
            break;
        case SQLITE_TEXT:
            benchmark::DoNotOptimize(driver.sqlite3_column_text16(stmt, i));
            sum += driver.sqlite3_column_bytes16(stmt, i);
            break;
        case SQLITE_BLOB:
            benchmark::DoNotOptimize(driver.sqlite3_column_blob(stmt, i));
            sum += driver.sqlite3_column_bytes(stmt, i);
            break;
        default:
            break;
        }
    }
    return sum;
}

sqlite3* BareOpen(benchmark::State& state, TSQLite3Driver& driver, const QByteArray& path)
{
    sqlite3* db = nullptr;
    if (driver.sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                               nullptr) != SQLITE_OK) {
        // A failed open can still hand out a handle, which has to be closed.
        driver.sqlite3_close(db);
        state.SkipWithError("the bare open failed");
        return nullptr;
    }
    driver.sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    // Called about every 100 engine instructions; returning 0 lets the statement go on, anything
    // else would interrupt it.
    driver.sqlite3_progress_handler(
        db, 100, [](void*) { return 0; }, nullptr);
    driver.sqlite3_busy_timeout(db, 3000);
    int on = 0;
    driver.sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, 1, &on);
    sqlite3_stmt* stmt = nullptr;
    // The limit allows no rows, so SQLITE_DONE is the expected answer, yet the engine must read
    // the schema to compile the statement.
    driver.sqlite3_prepare_v2(db, "select name from sqlite_master limit 0, 0", -1, &stmt, nullptr);
    if (driver.sqlite3_step(stmt) != SQLITE_DONE)
        state.SkipWithError("the bare probe failed");
    driver.sqlite3_finalize(stmt);
    return db;
}

int BareWindow(TSQLite3Driver& driver, sqlite3* db, const QByteArray& sql, const std::int64_t* key,
               std::int64_t& sum)
{
    sqlite3_stmt* stmt = nullptr;
    driver.sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
    if (key)
        driver.sqlite3_bind_int64(stmt, 1, *key);
    const int columns = driver.sqlite3_column_count(stmt);
    int rows = 0;
    // The row limit is tested before the step, so a full window does not pay for a 513th row.
    while (rows < BenchWindowSize && driver.sqlite3_step(stmt) == SQLITE_ROW) {
        sum += ReadRowByStorageClass(driver, stmt, columns);
        ++rows;
    }
    driver.sqlite3_finalize(stmt);
    return rows;
}
