// Rows written back through a query dataset on its default settings, inside one
// transaction: every row of a table updated, a table filled by inserts, every row deleted,
// each with the re-read after the post on and off. Beside each, the bare loop over the same
// resolved entry points on the same kind of connection: one prepared statement rebound per
// row (and one prepared SELECT by key for the re-read), with a SELECT stepped over the rows
// where the dataset walks them. Every repetition writes a table made fresh for it, outside
// the timing, so no case times what an earlier repetition left behind.
#include "Kiv.SQLite3.Query.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::int64_t RowCount()
{
    return BenchSize(100'000, 1'000);
}

// The text of row i: multi-line and non-ASCII most of the time, now and then empty or large.
QString RowText(std::int64_t i)
{
    if (i % 97 == 0)
        return QString();
    if (i % 9973 == 0)
        return QString(200'000, QChar(u'ж'));
    return QStringLiteral("Zeile %1\nstraße «%2» — 東京\n").arg(i).arg(i * 31);
}

QByteArray RowBlob(std::int64_t i)
{
    if (i % 89 == 0)
        return QByteArray();
    return QByteArray(int(8 + i % 64), char(i & 0x7f));
}

enum class TFill : std::uint8_t
{
    Empty,
    Full
};

// A new database file whose table t holds RowCount rows (or none), open on the system
// engine; made outside the timing.
class TFreshTable
{
public:
    explicit TFreshTable(TFill fill)
    {
        Driver = BenchEngineDriver();
        if (!Driver)
            return;
        Db.reset(new TDLSQLiteDatabase);
        Db->SetSQLite3Driver(Driver);
        Db->SetFileName(FDir.filePath(QStringLiteral("writes.db")));
        Db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        Db->Execute(
            QStringLiteral("create table t(id integer primary key, a integer, b real, c text, d blob, "
                           "e date)"));
        if (fill == TFill::Full)
            Db->Execute(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n "
                                       "where i < %1) insert into t select i, i * 7, i * 0.5, "
                                       "case when i % 97 = 0 then null else 'row ' || i || char(10) || "
                                       "'ünïcode ' || i end, randomblob(i % 50), '2024-02-29' from n")
                            .arg(RowCount()));
        Db->SetConnected(false);
        Db->SetConnected(true);
    }

    [[nodiscard]] sqlite3* Handle() const { return Db->Handle(); }

    QTemporaryDir FDir;
    TOwned<TDLSQLiteDatabase> Db;
    TSQLite3Driver* Driver = nullptr;
};

void CheckRows(benchmark::State& state, TFreshTable& table, std::int64_t expected)
{
    const std::int64_t rows = table.Db->GetStringValue(QStringLiteral("select count(*) from t")).toLongLong();
    if (rows != expected) {
        static std::string message;
        message = "the table holds " + std::to_string(rows) + " rows, not " + std::to_string(expected);
        state.SkipWithError(message.c_str());
    }
}

// The dataset over the whole table, on its default settings but for the re-read.
TOwned<TDLQuery> OpenDataSet(TFreshTable& table, bool refresh)
{
    TOwned<TDLQuery> query(new TDLQuery);
    query->SetDatabase(table.Db.get());
    query->SetRefreshAfterPost(refresh);
    query->SetSQL(QStringLiteral("select * from t"));
    query->Open();
    return query;
}

// Prepared once; each use binds, steps and resets.
class TBareStatement
{
public:
    TBareStatement(TFreshTable& table, const char* sql) : FDriver(*table.Driver)
    {
        FDriver.sqlite3_prepare_v2(table.Handle(), sql, -1, &Stmt, nullptr);
    }
    ~TBareStatement() { FDriver.sqlite3_finalize(Stmt); }
    TBareStatement(const TBareStatement&) = delete;
    TBareStatement& operator=(const TBareStatement&) = delete;

    void Text(int index, const QString& text)
    {
        if (text.isNull())
            FDriver.sqlite3_bind_null(Stmt, index);
        else
            FDriver.sqlite3_bind_text16(Stmt, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
    }
    void Blob(int index, const QByteArray& bytes)
    {
        FDriver.sqlite3_bind_blob(Stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    }
    // Steps once; answers the step's result and resets.
    int Run(std::int64_t& sum)
    {
        const int code = FDriver.sqlite3_step(Stmt);
        if (code == SQLITE_ROW)
            sum += ReadRowByStorageClass(FDriver, Stmt, FDriver.sqlite3_column_count(Stmt));
        FDriver.sqlite3_reset(Stmt);
        return code;
    }

    sqlite3_stmt* Stmt = nullptr;

private:
    TSQLite3Driver& FDriver;
};

// Runs body once per iteration inside one transaction on a table made fresh for it outside
// the timing, and checks the rows it leaves.
template <typename TBody>
void TimeOnFreshTables(benchmark::State& state, TFill fill, std::int64_t rowsLeft, TBody body)
{
    for (auto _ : state) {
        state.PauseTiming();
        TFreshTable table(fill);
        if (!table.Db) {
            state.SkipWithError("libsqlite3.so.0 cannot be loaded");
            return;
        }
        state.ResumeTiming();
        table.Db->BeginTransaction();
        body(table);
        table.Db->Commit();
        state.PauseTiming();
        CheckRows(state, table, rowsLeft);
        if (state.error_occurred())
            return;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RowCount());
}

// --- Update every row ---------------------------------------------------------------------

void BM_BareUpdateLoop(benchmark::State& state)
{
    const bool refresh = state.range(0) != 0;
    TimeOnFreshTables(state, TFill::Full, RowCount(), [&state, refresh](TFreshTable& table) {
        TSQLite3Driver& driver = *table.Driver;
        std::int64_t sum = 0;
        TBareStatement rows(table, "select * from t");
        TBareStatement update(table, "update t set a = ?, c = ? where id = ?");
        TBareStatement reread(table, "select id, a, b, c, d, e from t where id = ?");
        while (driver.sqlite3_step(rows.Stmt) == SQLITE_ROW) {
            const std::int64_t id = driver.sqlite3_column_int64(rows.Stmt, 0);
            sum += ReadRowByStorageClass(driver, rows.Stmt, 6);
            driver.sqlite3_bind_int64(update.Stmt, 1, id * 3);
            update.Text(2, RowText(id));
            driver.sqlite3_bind_int64(update.Stmt, 3, id);
            if (update.Run(sum) != SQLITE_DONE || driver.sqlite3_changes(table.Handle()) != 1)
                state.SkipWithError("the update failed");
            if (refresh) {
                driver.sqlite3_bind_int64(reread.Stmt, 1, id);
                reread.Run(sum);
            }
        }
        benchmark::DoNotOptimize(sum);
    });
}
BENCHMARK(BM_BareUpdateLoop)
    ->ArgName("refresh")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_WriteBackUpdate(benchmark::State& state)
{
    const bool refresh = state.range(0) != 0;
    TimeOnFreshTables(state, TFill::Full, RowCount(), [&state, refresh](TFreshTable& table) {
        TOwned<TDLQuery> query = OpenDataSet(table, refresh);
        TField* a = query->FieldByName(QStringLiteral("a"));
        TField* c = query->FieldByName(QStringLiteral("c"));
        TField* id = query->FieldByName(QStringLiteral("id"));
        std::int64_t written = 0;
        while (!query->Eof()) {
            const std::int64_t key = id->AsLargeInt();
            query->Edit();
            a->SetAsLargeInt(key * 3);
            const QString text = RowText(key);
            if (text.isNull())
                c->Clear();
            else
                c->SetAsString(text);
            query->Post();
            query->Next();
            ++written;
        }
        if (written != RowCount())
            state.SkipWithError("the dataset did not reach every row");
    });
}
BENCHMARK(BM_WriteBackUpdate)
    ->ArgName("refresh")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// --- Insert into an empty table -----------------------------------------------------------

void BM_BareInsertLoop(benchmark::State& state)
{
    const bool refresh = state.range(0) != 0;
    TimeOnFreshTables(state, TFill::Empty, RowCount(), [&state, refresh](TFreshTable& table) {
        TSQLite3Driver& driver = *table.Driver;
        std::int64_t sum = 0;
        TBareStatement insert(table, "insert into t(a, b, c, d) values(?, ?, ?, ?)");
        TBareStatement reread(table, "select id, a, b, c, d, e from t where id = ?");
        for (std::int64_t i = 1; i <= RowCount(); ++i) {
            driver.sqlite3_bind_int64(insert.Stmt, 1, i * 7);
            driver.sqlite3_bind_double(insert.Stmt, 2, double(i) * 0.25);
            insert.Text(3, RowText(i));
            insert.Blob(4, RowBlob(i));
            if (insert.Run(sum) != SQLITE_DONE)
                state.SkipWithError("the insert failed");
            if (refresh) {
                driver.sqlite3_bind_int64(reread.Stmt, 1, driver.sqlite3_last_insert_rowid(table.Handle()));
                reread.Run(sum);
            }
        }
        benchmark::DoNotOptimize(sum);
    });
}
BENCHMARK(BM_BareInsertLoop)
    ->ArgName("refresh")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_WriteBackInsert(benchmark::State& state)
{
    const bool refresh = state.range(0) != 0;
    TimeOnFreshTables(state, TFill::Empty, RowCount(), [refresh](TFreshTable& table) {
        TOwned<TDLQuery> query = OpenDataSet(table, refresh);
        TField* a = query->FieldByName(QStringLiteral("a"));
        TField* b = query->FieldByName(QStringLiteral("b"));
        TField* c = query->FieldByName(QStringLiteral("c"));
        TField* d = query->FieldByName(QStringLiteral("d"));
        for (std::int64_t i = 1; i <= RowCount(); ++i) {
            query->Append();
            a->SetAsLargeInt(i * 7);
            b->SetAsFloat(double(i) * 0.25);
            const QString text = RowText(i);
            if (!text.isNull())
                c->SetAsString(text);
            d->SetAsBytes(RowBlob(i));
            query->Post();
        }
    });
}
BENCHMARK(BM_WriteBackInsert)
    ->ArgName("refresh")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// --- Delete every row ---------------------------------------------------------------------

void BM_BareDeleteLoop(benchmark::State& state)
{
    TimeOnFreshTables(state, TFill::Full, 0, [&state](TFreshTable& table) {
        TSQLite3Driver& driver = *table.Driver;
        std::int64_t sum = 0;
        TBareStatement rows(table, "select * from t");
        TBareStatement erase(table, "delete from t where id = ?");
        while (driver.sqlite3_step(rows.Stmt) == SQLITE_ROW) {
            sum += ReadRowByStorageClass(driver, rows.Stmt, 6);
            driver.sqlite3_bind_int64(erase.Stmt, 1, driver.sqlite3_column_int64(rows.Stmt, 0));
            if (erase.Run(sum) != SQLITE_DONE || driver.sqlite3_changes(table.Handle()) != 1)
                state.SkipWithError("the delete failed");
        }
        benchmark::DoNotOptimize(sum);
    });
}
BENCHMARK(BM_BareDeleteLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_WriteBackDelete(benchmark::State& state)
{
    TimeOnFreshTables(state, TFill::Full, 0, [](TFreshTable& table) {
        TOwned<TDLQuery> query = OpenDataSet(table, true);
        // While the row count is unknown, deleting every row read so far leaves the dataset
        // empty with rows still in the table; the count comes first.
        query->EnsureRandomAccess();
        while (!query->IsEmpty())
            query->Delete();
    });
}
BENCHMARK(BM_WriteBackDelete)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
