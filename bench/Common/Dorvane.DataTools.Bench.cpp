// The table layout of a result as text over 100,000 rows of a cached file, next to a bare
// loop that steps the same statement, reads each cell with sqlite3_column_text (blobs with
// sqlite3_column_blob) and builds the same padded lines. The rows carry what users' rows
// carry: several lines, non-ASCII text, empty and NULL values, and every thousandth row a
// 64 KiB text and a 64 KiB blob.
#include "Dorvane.DataTools.h"

#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.Data.Tools.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <QDir>

#include <benchmark/benchmark.h>

#include <limits>
#include <vector>

namespace {

// Gives the table's size, the file's name and the expected line count, so the three agree in both
// the smoke and the full run.
std::int64_t RowCount()
{
    return BenchSize(100'000, 2'000);
}

QString ResultsFile(TSQLite3Driver* driver)
{
    QDir folder(QDir::temp().filePath(QStringLiteral("dorvane-bench")));
    folder.mkpath(QStringLiteral("."));
    // The row count is part of the name, so a smoke run's 2,000-row file is not mistaken for the
    // 100,000-row one.
    const QString path = folder.filePath(QStringLiteral("results-text-%1.db").arg(RowCount()));
    return CachedBenchFile(driver, path, [](TDLSQLiteDatabase& db) {
        // The blank after "%" in "i % 1000" matters: arg would take "%1" there for the place
        // marker of the row count. The first matching case wins, so the test for 1000 must stand
        // before the one for 100. Row 1000 gets a note of 65,536 two-byte letters and a
        // 65,536-byte blob, row 100 an empty note, row 50 a null note, and row 10 an ordinary note
        // but a null blob.
        db.Execute(QStringLiteral(
                       "pragma journal_mode = off; begin;"
                       "create table r(id integer primary key, amount real, name text, note text, data blob);"
                       "with recursive c(i) as (select 1 union all select i + 1 from c where i < %1) "
                       "insert into r select i, i * 0.25, "
                       "'Zo\u00EB \u6771\u4EAC ' || i, "
                       "case when i % 1000 = 0 then replace(hex(zeroblob(32768)), '0', '\u00E9') "
                       "     when i % 100 = 0 then '' when i % 100 = 50 then null "
                       "     else 'first line ' || i || char(10) || 'zweite Zeile \u00C4\u20AC\U0001F600' "
                       "          || char(10) || '\u6771\u4EAC' end, "
                       "case when i % 1000 = 0 then zeroblob(65536) when i % 10 = 0 then null "
                       "     else x'00112233445566778899AABBCCDDEEFF' end "
                       "from c;"
                       "commit;")
                       .arg(RowCount()));
    });
}

struct TResultsFixture
{
    TResultsFixture()
    {
        Driver = BenchEngineDriver();
        // Without the engine Database stays empty; the benchmarks test that and skip themselves.
        if (!Driver)
            return;
        Database.reset(new TDLSQLiteDatabase);
        Database->SetSQLite3Driver(Driver);
        Database->SetFileName(ResultsFile(Driver));
        Database->SetConnected(true);
    }

    TSQLite3Driver* Driver = nullptr;
    TOwned<TDLSQLiteDatabase> Database;
};

const QByteArray ResultsSQL = QByteArrayLiteral("select * from r");

void BM_WriteResultsTable(benchmark::State& state)
{
    // Made per run, not kept in a static: the connection must close before the program's
    // modules finalize.
    const TResultsFixture fixture;
    if (!fixture.Database) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    // Declared after the fixture, so it is destroyed first, while the connection it reads from
    // still exists.
    TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
    ds->SetDatabase(fixture.Database.get());
    ds->SetSQLStr(QString::fromLatin1(ResultsSQL));
    // Switched off before Open, so that no row counting runs beside the timed loop.
    ds->SetBackgroundRecordCounting(false);
    ds->Open();
    QStringList lines;
    for (auto _ : state) {
        // Opening lies outside the timing; what is measured is the walk over the rows and the
        // layout. The largest limit keeps any row from being cut off.
        WriteResultsTable(*ds, lines, std::numeric_limits<std::int64_t>::max(), {});
        benchmark::DoNotOptimize(lines.size());
    }
    // A header and an underline precede the rows, so 100,000 rows make 100,002 lines. A limit, or
    // lines left over from an earlier iteration, would show up here.
    if (lines.size() != RowCount() + 2)
        state.SkipWithError("not every row was written");
    state.counters["rows"] = double(lines.size() - 2);
}
BENCHMARK(BM_WriteResultsTable)->Unit(benchmark::kMillisecond);

// The cell text without the dataset: "(null)", the blob's kind and size, else the engine's
// text on one line of at most 60 characters.
QString BareCellText(TSQLite3Driver& driver, sqlite3_stmt* stmt, int column)
{
    // The type is asked for first: once column_text has converted a value, SQLite no longer
    // defines what column_type answers.
    switch (driver.sqlite3_column_type(stmt, column)) {
    case SQLITE_NULL:
        return QStringLiteral("(null)");
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(driver.sqlite3_column_blob(stmt, column));
        // fromRawData copies nothing, and SQLite's bytes last only until the next step or
        // finalize, so just the finished text may leave this function.
        return BlobKindText(QByteArray::fromRawData(bytes, driver.sqlite3_column_bytes(stmt, column)), true);
    }
    default: {
        // SQLite turns numbers into text in this call, so the byte count is asked for afterwards.
        // For row 1 the amount arrives as "0.25".
        const auto* text = reinterpret_cast<const char*>(driver.sqlite3_column_text(stmt, column));
        return AbbreviateText(QString::fromUtf8(text, driver.sqlite3_column_bytes(stmt, column)), 60);
    }
    }
}

void AppendBarePadded(QString& line, const QString& text, int width, bool right)
{
    // Width 6 and the text "ab" give 4 blanks, before the text when right is set, else after it. A
    // text wider than the column gets none instead of a negative count. Sizes are UTF-16 units
    // here and in the widths, so an emoji counts as two in both.
    const int padding = std::max(0, width - int(text.size()));
    if (right)
        line.append(QString(padding, u' '));
    line.append(text);
    if (!right)
        line.append(QString(padding, u' '));
    line.append(u' ');
}

// Each iteration does the whole job: prepare, step every row, then build the lines. It needs two
// passes, because a column's width is known only after the last row, so the cell texts of all rows
// are held until then.
void BM_BareColumnTextTable(benchmark::State& state)
{
    const TResultsFixture fixture;
    if (!fixture.Database) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    TSQLite3Driver& driver = *fixture.Driver;
    sqlite3* db = fixture.Database->Handle();
    QStringList lines;
    for (auto _ : state) {
        lines.clear();
        sqlite3_stmt* stmt = nullptr;
        // Length -1 makes SQLite read up to the terminating zero, which the QByteArray supplies.
        driver.sqlite3_prepare_v2(db, ResultsSQL.constData(), -1, &stmt, nullptr);
        const int columns = driver.sqlite3_column_count(stmt);
        std::vector<QString> names;
        std::vector<int> widths;
        std::vector<bool> right;
        for (int i = 0; i < columns; ++i) {
            names.push_back(QString::fromUtf8(driver.sqlite3_column_name(stmt, i)));
            // Starting from the name's length keeps a column at least as wide as its header, even
            // when all its values are shorter.
            widths.push_back(int(names.back().size()));
            const QByteArray type = QByteArray(driver.sqlite3_column_decltype(stmt, i)).toLower();
            // Aligns by declared type: id (integer) and amount (real) go to the right, name, note
            // and blob to the left. A column without a declared type gives a null pointer, which
            // becomes an empty array and is aligned left.
            right.push_back(type.contains("int") || type.contains("real"));
        }
        std::vector<std::vector<QString>> rows;
        while (driver.sqlite3_step(stmt) == SQLITE_ROW) {
            std::vector<QString>& row = rows.emplace_back(std::size_t(columns));
            for (int i = 0; i < columns; ++i) {
                row[std::size_t(i)] = BareCellText(driver, stmt, i);
                widths[std::size_t(i)] = std::max(widths[std::size_t(i)], int(row[std::size_t(i)].size()));
            }
        }
        // The rows hold their own texts by now, so the statement can go before the layout starts;
        // left open, it would keep the connection from closing properly.
        driver.sqlite3_finalize(stmt);
        QString header;
        QString underline;
        for (int i = 0; i < columns; ++i) {
            AppendBarePadded(header, names[std::size_t(i)], widths[std::size_t(i)], right[std::size_t(i)]);
            underline += QString(widths[std::size_t(i)], u'-') + u' ';
        }
        lines.append(header);
        lines.append(underline);
        for (const std::vector<QString>& row : rows) {
            QString line;
            // All lines are padded to the same widths, so each is exactly as long as the header
            // and one allocation is enough.
            line.reserve(header.size());
            for (int i = 0; i < columns; ++i)
                AppendBarePadded(line, row[std::size_t(i)], widths[std::size_t(i)], right[std::size_t(i)]);
            lines.append(line);
        }
        benchmark::DoNotOptimize(lines.size());
    }
    // Takes off the header and the underline, so the counter is comparable with that of
    // BM_WriteResultsTable.
    state.counters["rows"] = double(lines.size() - 2);
}
BENCHMARK(BM_BareColumnTextTable)->Unit(benchmark::kMillisecond);

} // namespace
