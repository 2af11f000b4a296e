// Pasting rows of the typed JSON clipboard form into an empty table, next to a bare
// prepared INSERT loop writing the same rows inside one transaction on the same engine.
// Each repetition writes a table made fresh outside the timing.
#include "Kiv.DBGrid.Clipboard.h"

#include "Kiv.MemDataSet.h"
#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.System.JSON.Writer.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

std::int64_t RowCount()
{
    return BenchSize(100'000, 1'000);
}

struct TPasteRow
{
    std::int64_t A;
    double B;
    // Null, as opposed to empty, stands for an SQL NULL. The JSON leaves the field out and the
    // bare loop binds NULL.
    QString C;
    QByteArray D;
};

// Made on the first call and then shared, so both sides write the same values. Row 1 is 7, 0.5, a
// text ending in «31» and nine bytes of 'b'. Row 97 is 679, 48.5, a null text and 25 bytes of 't'.
// Blob lengths run from 8 to 47.
const std::vector<TPasteRow>& Rows()
{
    static const std::vector<TPasteRow> rows = [] {
        std::vector<TPasteRow> made;
        for (std::int64_t i = 1; i <= RowCount(); ++i)
            made.push_back(
                {i * 7, double(i) * 0.5,
                 i % 97 == 0 ? QString() : QStringLiteral("row %1\nstraße «%2»").arg(i).arg(i * 31),
                 QByteArray(int(8 + i % 40), char('a' + i % 26))});
        return made;
    }();
    return rows;
}

// The rows as the grid's copy writes them: compact, blobs in Base64, NULLs left out.
QByteArray RowsAsJson()
{
    TJSONValue columns = TJSONValue::Array();
    // These names must match the columns of t that TEmptyTable creates. The id column is not among
    // them, just as the bare INSERT leaves it out.
    const std::pair<const char*, const char*> kinds[] = {
        {"a", "integer"}, {"b", "float"}, {"c", "text"}, {"d", "blob"}};
    for (const auto& [name, type] : kinds) {
        TJSONValue column = TJSONValue::Object();
        column.AddPair(QStringLiteral("name"), QString::fromLatin1(name));
        column.AddPair(QStringLiteral("type"), QString::fromLatin1(type));
        column.AddPair(QStringLiteral("size"), 0);
        columns.Add(std::move(column));
    }
    TJSONValue rows = TJSONValue::Array();
    for (const TPasteRow& row : Rows()) {
        TJSONValue value = TJSONValue::Object();
        value.AddPair(QStringLiteral("a"), row.A);
        value.AddPair(QStringLiteral("b"), row.B);
        // Row 97 is the first without a "c": its object holds only a, b and d.
        if (!row.C.isNull())
            value.AddPair(QStringLiteral("c"), row.C);
        // Base64 is plain ASCII, so the Latin-1 conversion is exact; the nine bytes of row 1
        // become 12 characters.
        value.AddPair(QStringLiteral("d"), QString::fromLatin1(row.D.toBase64()));
        rows.Add(std::move(value));
    }
    TJSONValue document = TJSONValue::Object();
    document.AddPair(QStringLiteral("columns"), std::move(columns));
    document.AddPair(QStringLiteral("rows"), std::move(rows));
    return TJSONWriter().Write(document).toUtf8();
}

// A clipboard of the benchmark's own holding one form.
class TBenchClipboard : public IClipboard
{
public:
    // Takes ownership and frees whatever was held before, so a pointer got earlier from MimeData()
    // is dead after this call.
    void SetMimeData(std::unique_ptr<QMimeData> data) override { FData = std::move(data); }
    // Null until the first SetMimeData; the clipboard keeps ownership of what it returns.
    [[nodiscard]] const QMimeData* MimeData() const override { return FData.get(); }

private:
    std::unique_ptr<QMimeData> FData;
};

// An empty t(id integer primary key, a integer, b real, c text, d blob) on a new file.
class TEmptyTable
{
public:
    // Without an engine this returns with Driver null and Db unset, so callers must test Driver
    // before they touch Db.
    TEmptyTable()
    {
        Driver = BenchEngineDriver();
        if (!Driver)
            return;
        Db.reset(new TDLSQLiteDatabase);
        Db->SetSQLite3Driver(Driver);
        Db->SetFileName(FDir.filePath(QStringLiteral("paste.db")));
        Db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        Db->Execute(
            QStringLiteral("create table t(id integer primary key, a integer, b real, c text, d blob)"));
    }

    // Declared ahead of Db and so destroyed after it: the database is released while its file
    // still exists, and only then is the directory removed.
    QTemporaryDir FDir;
    TOwned<TDLSQLiteDatabase> Db;
    TSQLite3Driver* Driver = nullptr;
};

// Runs after the timed part, with the timer paused, and compares the number of rows, not their
// contents. An answer that is not a number converts to 0 and counts as a mismatch.
void CheckRows(benchmark::State& state, TEmptyTable& table)
{
    const std::int64_t rows = table.Db->GetStringValue(QStringLiteral("select count(*) from t")).toLongLong();
    if (rows != RowCount())
        state.SkipWithError("the table does not hold every row");
}

void BM_PasteJsonDataSet(benchmark::State& state)
{
    // The text is made once before the loop, so neither the rows nor the JSON writer are timed.
    const QByteArray json = RowsAsJson();
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<TEmptyTable>();
        if (!table->Driver) {
            state.SkipWithError("libsqlite3.so.0 cannot be loaded");
            return;
        }
        TBenchClipboard clipboard;
        auto data = std::make_unique<QMimeData>();
        data->setData(CF_JSON_DATASET, json);
        clipboard.SetMimeData(std::move(data));
        TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
        ds->SetDatabase(table->Db.get());
        ds->SetSQLStr(QStringLiteral("select * from t"));
        // Switched off so that no row counting competes with the paste for the same database while
        // it is timed.
        ds->SetBackgroundRecordCounting(false);
        ds->Open();
        state.ResumeTiming();
        // The clipboard is handed in, so the run neither reads nor changes the desktop's own. The
        // time covers both reading the JSON and writing the rows.
        PasteClipboardIntoDataSet(ds.get(), QString(), false, {}, nullptr, clipboard);
        state.PauseTiming();
        // The dataset holds a raw pointer to the table's database, so it has to go before the
        // table does.
        ds.reset();
        CheckRows(state, *table);
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RowCount());
}
BENCHMARK(BM_PasteJsonDataSet)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reading half of the paste alone: the clipboard's JSON into the memory dataset.
void BM_ReadJsonDataSetOnly(benchmark::State& state)
{
    // Not const because QBuffer takes a pointer to a modifiable array. The buffer reads these
    // bytes in place, so the array must outlive it.
    QByteArray json = RowsAsJson();
    for (auto _ : state) {
        // A fresh buffer per pass starts at position 0; a reused one would already be at its end.
        QBuffer stream(&json);
        stream.open(QIODevice::ReadOnly);
        TDLMemDataSet data;
        LoadClipboardJSON(data, stream, {});
        benchmark::DoNotOptimize(data.RecordCount());
    }
    state.SetItemsProcessed(state.iterations() * RowCount());
}
BENCHMARK(BM_ReadJsonDataSetOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BarePreparedInsertLoop(benchmark::State& state)
{
    // The rows are made before the timing, as the paste's text is: a run of this benchmark
    // alone must not time making them.
    const std::vector<TPasteRow>& rows = Rows();
    for (auto _ : state) {
        state.PauseTiming();
        auto table = std::make_unique<TEmptyTable>();
        if (!table->Driver) {
            state.SkipWithError("libsqlite3.so.0 cannot be loaded");
            return;
        }
        TSQLite3Driver& driver = *table->Driver;
        // Borrowed from Db, which keeps ownership, so the handle is not closed here and must not
        // be used after table.reset().
        sqlite3* db = table->Db->Handle();
        state.ResumeTiming();
        // One transaction around all rows; without it every INSERT would commit on its own, and
        // the commits would dominate the time.
        driver.sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
        sqlite3_stmt* stmt = nullptr;
        driver.sqlite3_prepare_v2(db, "insert into t(a, b, c, d) values (?, ?, ?, ?)", -1, &stmt, nullptr);
        for (const TPasteRow& row : rows) {
            driver.sqlite3_bind_int64(stmt, 1, row.A);
            driver.sqlite3_bind_double(stmt, 2, row.B);
            // Bindings survive sqlite3_reset, so the NULL has to be bound explicitly: otherwise
            // row 97 would store the text of row 96. The text length is in bytes, two per UTF-16
            // unit, so the 17 units of row 1 give 34.
            if (row.C.isNull())
                driver.sqlite3_bind_null(stmt, 3);
            else
                driver.sqlite3_bind_text16(stmt, 3, row.C.utf16(), int(row.C.size() * 2), SQLITE_TRANSIENT);
            // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so that copying is
            // part of the baseline's time.
            driver.sqlite3_bind_blob(stmt, 4, row.D.constData(), int(row.D.size()), SQLITE_TRANSIENT);
            driver.sqlite3_step(stmt);
            // A stepped statement must be reset before new values can be bound; without this the
            // binds for the next row would be refused with SQLITE_MISUSE.
            driver.sqlite3_reset(stmt);
        }
        driver.sqlite3_finalize(stmt);
        // The commit falls inside the timing, because that is where the bulk of the writing to the
        // file may happen.
        driver.sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        state.PauseTiming();
        CheckRows(state, *table);
        // Closes the database and deletes its directory while the timer is paused.
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * RowCount());
}
// A single iteration, as for the paste, so both sides fill one new table per run.
BENCHMARK(BM_BarePreparedInsertLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
