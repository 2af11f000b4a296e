// The change scripts on users' data: the table editor's rebuild of a 1,000,000-row table
// with an index and a trigger through the connection, next to the same SQL run by
// sqlite3_exec on an identical copy; ADD COLUMN at 10,000 and 1,000,000 rows (it should
// not depend on the row count); and the dependency map of 2,000 tables and 200 views next
// to a bare loop of the same prepares with an authorizer. File copies stay outside the
// timing.
#include "Kiv.SQLite3.Dependencies.h"
#include "Kiv.SQLite3.Editor.Table.h"
#include "Kiv.System.Rtti.h"

#include "BenchSupport.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Five columns as users fill them: multi-line and non-ASCII text, empty and huge values,
// NULLs and BLOBs.
QString TableSql(std::int64_t rows)
{
    // The counter runs from 1 to rows, and id is left out of the insert so that AUTOINCREMENT
    // assigns it. Row 1 has an empty note, row 2 one of 2000 characters, row 3 a single letter and
    // row 4 NULL; amount is NULL in every third row, and every fifth carries 64 random bytes.
    // Because of randomblob two builds differ, so runs to be compared must start from copies of
    // one master.
    return QStringLiteral("CREATE TABLE items(\n"
                          "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
                          "    title TEXT NOT NULL,\n"
                          "    note TEXT,\n"
                          "    amount REAL,\n"
                          "    data BLOB\n"
                          ");\n"
                          "CREATE INDEX items_title ON items(title);\n"
                          "CREATE TABLE audit(n);\n"
                          "CREATE TRIGGER items_del AFTER DELETE ON items BEGIN INSERT INTO audit VALUES "
                          "(old.id); END;\n"
                          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
                          "INSERT INTO items(title, note, amount, data) SELECT\n"
                          "    'Zeile ' || i || char(10) || 'Größe ä€',\n"
                          "    CASE i % 4 WHEN 0 THEN NULL WHEN 1 THEN '' WHEN 2 THEN printf('%.*c', 2000, "
                          "'x') ELSE 'ü' END,\n"
                          "    CASE WHEN i % 3 = 0 THEN NULL ELSE i * 1.5 END,\n"
                          "    CASE WHEN i % 5 = 0 THEN randomblob(64) ELSE NULL END\n"
                          "FROM n;\n")
        .arg(rows);
}

// Created on the first call and shared by the program's connections and the bare handles, so both
// sides of a comparison run on the same engine. A failed load is only reported on stderr; the
// driver is returned all the same.
TSQLite3Driver& Driver()
{
    static TOwned<TSQLite3Driver> driver = [] {
        TOwned<TSQLite3Driver> d = TSQLite3Driver::Create();
        if (!d->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0")))
            std::fprintf(stderr, "libsqlite3.so.0 does not load\n");
        return d;
    }();
    return *driver;
}

QTemporaryDir& Dir()
{
    // The folder lives until the process ends and is then removed with its contents, so master
    // files are shared between the benchmarks of one run but not between runs.
    static QTemporaryDir dir;
    return dir;
}

// The master file of a size, made once.
QString MasterFile(std::int64_t rows)
{
    const QString path = Dir().filePath(QStringLiteral("master-%1.db").arg(rows));
    if (!QFile::exists(path)) {
        TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
        db->SetSQLite3Driver(&Driver());
        db->SetFileName(path);
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        db->Execute(TableSql(rows));
        // Disconnecting closes the file before CopyOf duplicates it at file level.
        db->SetConnected(false);
    }
    return path;
}

QString CopyOf(const QString& master, const QString& name)
{
    const QString path = Dir().filePath(name);
    // QFile::copy does not overwrite. Without the removal the previous iteration's file would
    // stay, and the script would meet a table that has already been edited.
    QFile::remove(path);
    QFile::copy(master, path);
    return path;
}

// A bound model on a copy, and the editor's script for one edit of items.
struct TEditedCopy
{
    // Connects the model to the file, clones the table's description, lets edit change the clone
    // and keeps the resulting script as text. Nothing here executes the script; the caller does
    // that, so the preparation can stay outside the timing.
    TEditedCopy(const QString& file, const std::function<void(TSQLiteTableInfo*)>& edit)
    {
        Db.reset(new TDLSQLiteDatabaseExt);
        Db->SetSQLite3Driver(&Driver());
        Db->SetFileName(file);
        Db->SetAliasName(QStringLiteral("bench"));
        Model.reset(new TDLSQLiteMetadata);
        Model->SetDatabase(Db.get());
        Db->SetConnected(true);
        TMetadataBaseItem* item = nullptr;
        Model->FindObject(QStringLiteral("items"), item);
        auto* source = dynamic_cast<TSQLiteTableInfo*>(item);
        // The model keeps its own description as the source, and the edit touches only the clone.
        // Ownership of the clone moves from the generic holder to Dest.
        TInstance copy = CloneObject(source);
        Dest.reset(dynamic_cast<TSQLiteTableInfo*>(copy.release()));
        Editor.reset(new TSQLiteTableEditor);
        Editor->SetSourceTableInfo(source);
        Editor->SetDestTableInfo(Dest.get());
        // The editor already points at the clone, so the edit has to come before GetSQL for the
        // script to contain it.
        edit(Dest.get());
        QStringList strings;
        Editor->GetSQL(strings);
        Script = ScriptText(strings);
    }

    // Members are destroyed in reverse order: the editor goes before the description it points to,
    // and the model before its database. Keep this order when adding members.
    TOwned<TDLSQLiteDatabaseExt> Db;
    TOwned<TDLSQLiteMetadata> Model;
    TOwned<TSQLiteTableInfo> Dest;
    TOwned<TSQLiteTableEditor> Editor;
    QString Script;
};

void ChangeNoteType(TSQLiteTableInfo* table)
{
    // Fields count from 0: id is 0, title 1, note 2. SQLite has no ALTER TABLE form that changes a
    // column's type, which is why this edit suits the rebuild benchmarks.
    table->GetFields()->Items(2)->SetSQLType(QStringLiteral("BLOB"));
}

void AddColumn(TSQLiteTableInfo* table)
{
    // The column has neither NOT NULL nor a default, so existing rows need no value and ADD COLUMN
    // can accept it. The field list takes ownership of the new object.
    auto* field = new TSQLiteFieldInfo;
    field->SetFieldName(QStringLiteral("added"));
    field->SetSQLType(QStringLiteral("TEXT"));
    table->GetFields()->Add(TOwned<TBaseFieldInfo>(field));
}

// Both rebuild benchmarks and the rows counter take their size from here, so they stay comparable.
std::int64_t RebuildRows()
{
    return BenchSize(1000000, 2000);
}

void BM_RebuildThroughEditor(benchmark::State& state)
{
    const QString master = MasterFile(RebuildRows());
    bool rebuilt = false;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a fresh copy, because the script changes the table's definition for
        // good.
        TEditedCopy copy(CopyOf(master, QStringLiteral("work.db")), ChangeNoteType);
        rebuilt = copy.Editor->GetScriptRebuildsTable();
        state.ResumeTiming();
        // The script runs between BeginUpdate and EndUpdate, and both calls are timed, so whatever
        // the model does there belongs to the figure.
        copy.Model->BeginUpdate();
        copy.Db->Execute(copy.Script);
        copy.Model->EndUpdate();
        state.PauseTiming();
        copy.Db->SetConnected(false);
        state.ResumeTiming();
    }
    // An edit carried out without a rebuild would time different work from the one named here, so
    // the result is then marked as an error.
    if (!rebuilt)
        state.SkipWithError("the edit did not rebuild");
    state.counters["rows"] = double(RebuildRows());
    // This is the peak as it stands, with no earlier level subtracted.
    state.counters["peak_KiB"] = PeakResidentKiB();
}

// The same SQL through sqlite3_exec on a fresh copy and a bare handle of the same driver.
void BM_RebuildBareExec(benchmark::State& state)
{
    const QString master = MasterFile(RebuildRows());
    QString script;
    {
        // The script comes from the same edit on a separate copy. Only its text is kept, and the
        // block closes that connection before the loop starts; the text fits bare.db because both
        // files are copies of one master.
        TEditedCopy copy(CopyOf(master, QStringLiteral("script.db")), ChangeNoteType);
        script = copy.Script;
    }
    const QByteArray sql = script.toUtf8();
    TSQLite3Driver& d = Driver();
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray file = CopyOf(master, QStringLiteral("bare.db")).toUtf8();
        sqlite3* db = nullptr;
        d.sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        state.ResumeTiming();
        char* error = nullptr;
        // One call runs all the statements of the script. The engine allocates the error text, so
        // it is reported first and then released with sqlite3_free.
        if (d.sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            state.SkipWithError(error ? error : "exec failed");
            d.sqlite3_free(error);
        }
        state.PauseTiming();
        d.sqlite3_close(db);
        state.ResumeTiming();
    }
}

// With a fixed count the library does not repeat until its minimum time is reached, which limits
// the untimed copying to three files per benchmark.
BENCHMARK(BM_RebuildThroughEditor)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RebuildBareExec)->Iterations(3)->Unit(benchmark::kMillisecond);

// ADD COLUMN and the rewrite of the stored text: the same work at any row count.
void BM_AddColumnThroughEditor(benchmark::State& state)
{
    // The row count is the argument given at registration; each size has its own master file.
    const std::int64_t rows = state.range(0);
    const QString master = MasterFile(rows);
    for (auto _ : state) {
        state.PauseTiming();
        TEditedCopy copy(CopyOf(master, QStringLiteral("add.db")), AddColumn);
        state.ResumeTiming();
        copy.Model->BeginUpdate();
        copy.Db->Execute(copy.Script);
        copy.Model->EndUpdate();
        state.PauseTiming();
        copy.Db->SetConnected(false);
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}

// Each Arg is reported as a separate result, so the two times can be compared directly.
BENCHMARK(BM_AddColumnThroughEditor)
    ->Arg(BenchSize(10000, 200))
    ->Arg(BenchSize(1000000, 2000))
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

// --- The dependency map ----------------------------------------------------------------

QString SchemaFile()
{
    const QString path = Dir().filePath(QStringLiteral("schema.db"));
    if (QFile::exists(path))
        return path;
    const int tables = int(BenchSize(2000, 40));
    const int views = int(BenchSize(200, 4));
    QString sql = QStringLiteral("BEGIN;");
    // The tables form a chain: t2 refers to t1, t1 to t0, and t0 to itself. The insert trigger of
    // each table updates the same table its parent column refers to, so a table is tied to its
    // predecessor both by key and by trigger.
    for (int i = 0; i < tables; ++i)
        sql +=
            QStringLiteral(
                "CREATE TABLE t%1(\n  id INTEGER PRIMARY KEY,\n  \"Größe\" REAL,\n  note TEXT DEFAULT '',\n"
                "  parent INTEGER REFERENCES t%2(id)\n);\n"
                "CREATE TRIGGER t%1_ins AFTER INSERT ON t%1 BEGIN UPDATE t%2 SET note = new.note "
                "WHERE id = new.parent; END;\n")
                .arg(i)
                .arg(i > 0 ? i - 1 : 0);
    // Each view joins a table with the next one along the parent reference: v0 reads t0 and t1, v1
    // reads t1 and t2. The remainder wraps the numbers, so the table names exist even if there are
    // more views than tables.
    for (int i = 0; i < views; ++i)
        sql += QStringLiteral(
                   "CREATE VIEW v%1 AS SELECT a.id, b.\"Größe\" FROM t%2 a JOIN t%3 b ON b.parent = a.id;\n")
                   .arg(i)
                   .arg(i % tables)
                   .arg((i + 1) % tables);
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(&Driver());
    db->SetFileName(path);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    // BEGIN at the head and COMMIT here put the whole schema into one transaction, sparing a
    // commit for each statement.
    db->Execute(sql + QStringLiteral("COMMIT;"));
    db->SetConnected(false);
    return path;
}

void BM_DependencyMapBuild(benchmark::State& state)
{
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(&Driver());
    db->SetFileName(SchemaFile());
    db->SetConnected(true);
    int usages = 0;
    for (auto _ : state) {
        // A new map in each iteration makes Build start from nothing. Connecting is done before
        // the loop and is not timed, while the lookup of t1 is.
        TSQLiteDependencyMap map(db.get());
        map.Build(QStringLiteral("main"));
        usages = int(map.UsersOfTable(QStringLiteral("t1")).size());
    }
    state.counters["users_of_t1"] = usages;
}

// The engine calls this for each access it meets while compiling. SQLITE_OK permits the access, so
// the statement compiles as it would without an authorizer; the counter arrives through the
// pointer given at installation.
int CountingAuthorizer(void* counter, int, const char*, const char*, const char*, const char*) noexcept
{
    ++*static_cast<int*>(counter);
    return SQLITE_OK;
}

// The same statements prepared on a bare handle with an authorizer installed around
// each prepare, the column lists read by table_info as the map does.
void BM_BarePreparesWithAuthorizer(benchmark::State& state)
{
    TSQLite3Driver& d = Driver();
    const QByteArray file = SchemaFile().toUtf8();
    sqlite3* db = nullptr;
    d.sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // As on every connection of the program: the engine then compiles the key checks into
    // the same statements and asks the authorizer about them, so these are the map's prepares.
    d.sqlite3_exec(db, "pragma foreign_keys = on", nullptr, nullptr, nullptr);
    // The names are collected and the statement finalized before the caller prepares anything, so
    // no listing is open while the authorizer is switched on and off.
    auto names = [&](const char* type) {
        QStringList list;
        sqlite3_stmt* stmt = nullptr;
        const QByteArray sql =
            QByteArray("select name from main.sqlite_master where type = '") + type + "' order by name";
        d.sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr);
        while (d.sqlite3_step(stmt) == SQLITE_ROW)
            list.append(QString::fromUtf8(reinterpret_cast<const char*>(d.sqlite3_column_text(stmt, 0))));
        d.sqlite3_finalize(stmt);
        return list;
    };
    int count = 0;
    // The statement is compiled and dropped without a step, so the inserts, updates and deletes
    // below change no data. The authorizer is removed straight afterwards, which keeps the listing
    // queries out of the count.
    auto prepare = [&](const QString& sql) {
        sqlite3_stmt* stmt = nullptr;
        d.sqlite3_set_authorizer(db, CountingAuthorizer, &count);
        d.sqlite3_prepare16_v2(db, sql.utf16(), -1, &stmt, nullptr);
        d.sqlite3_set_authorizer(db, nullptr, nullptr);
        d.sqlite3_finalize(stmt);
    };
    for (auto _ : state) {
        // Reset on each pass, so the accesses counter shows one pass and not the sum over the
        // iterations.
        count = 0;
        for (const QString& view : names("view"))
            prepare(QStringLiteral("select * from \"main\".\"%1\"").arg(view));
        // None of the schema's tables uses AUTOINCREMENT, so the engine adds no sequence table of
        // its own to this list.
        for (const QString& table : names("table")) {
            const QString name = QStringLiteral("\"main\".\"%1\"").arg(table);
            prepare(QStringLiteral("insert into %1 default values").arg(name));
            QStringList sets;
            sqlite3_stmt* info = nullptr;
            const QString pragma = QStringLiteral("pragma \"main\".table_info(\"%1\")").arg(table);
            d.sqlite3_prepare16_v2(db, pragma.utf16(), -1, &info, nullptr);
            // Column 1 of table_info is the column's name. Setting each column to itself makes the
            // update name them all; for t1 the list is "id" = "id", "Größe" = "Größe", "note" =
            // "note", "parent" = "parent".
            while (d.sqlite3_step(info) == SQLITE_ROW) {
                const QString column =
                    QString::fromUtf8(reinterpret_cast<const char*>(d.sqlite3_column_text(info, 1)));
                sets.append(QStringLiteral("\"%1\" = \"%1\"").arg(column));
            }
            d.sqlite3_finalize(info);
            // Both values go into one arg call, so text inserted for the first marker is not
            // searched again for the second.
            prepare(QStringLiteral("update %1 set %2").arg(name, sets.join(QStringLiteral(", "))));
            prepare(QStringLiteral("delete from %1").arg(name));
        }
    }
    d.sqlite3_close(db);
    state.counters["accesses"] = count;
}

BENCHMARK(BM_DependencyMapBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BarePreparesWithAuthorizer)->Unit(benchmark::kMillisecond);

} // namespace
