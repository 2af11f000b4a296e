// Parsing a generated 10 MB script of mixed statements into the statement model, next to
// the fast tokenizer alone over the same text (the floor of any grammar run) and to the
// engine preparing and finalizing the same statements through the driver's resolved entry
// points; with the peak memory one parse adds over the script's size. Rendering an
// IN list of 64k and of 1M items shows whether rendering grows linearly (time per item).
// With DORVANE_BENCH_SMOKE set the sizes shrink to run in seconds.
#include "Kiv.Parser.Keywords.h"
#include "Kiv.Parser.Tokenizer.h"
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.SQLite3.Driver.h"

#include "BenchSupport.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

const qsizetype GrammarScriptBytes = qsizetype(BenchSize(10 * 1024 * 1024, 256 * 1024));

struct TGrammarScript
{
    QString Text;
    qsizetype Utf8Size = 0;
    int Statements = 0;
};

// SELECTs with joins, windows and sub-queries, upserts, UPDATE and DELETE with RETURNING,
// CREATE TABLE with constraints, triggers and short statements, to about 10 MB of UTF-8.
const TGrammarScript& GrammarScript()
{
    static const TGrammarScript script = [] {
        TGrammarScript result;
        result.Text.reserve(GrammarScriptBytes + 4096);
        for (int i = 0; result.Utf8Size < GrammarScriptBytes; ++i) {
            QString chunk;
            switch (i % 8) {
            case 0:
                chunk =
                    QStringLiteral("SELECT t.a, count(*) AS n, sum(b) OVER (PARTITION BY c ORDER BY a ROWS "
                                   "BETWEEN 1 PRECEDING AND CURRENT ROW) FROM [my table] AS t LEFT JOIN s "
                                   "ON s.id = t.a WHERE t.a > %1 AND b IN (SELECT id FROM p) GROUP BY t.a "
                                   "ORDER BY n DESC LIMIT 10;\n")
                        .arg(i);
                break;
            case 1:
                chunk =
                    QStringLiteral("INSERT INTO u (k, v) VALUES (%1, 'it''s %1') ON CONFLICT (k) DO UPDATE "
                                   "SET v = excluded.v RETURNING *;\n")
                        .arg(i);
                break;
            case 2:
                chunk =
                    QStringLiteral("UPDATE t SET b = b || '-%1', c = CASE WHEN c > 0 THEN c - 1 ELSE 0 END "
                                   "WHERE a BETWEEN %1 AND %1 + 10;\n")
                        .arg(i);
                break;
            case 3:
                chunk =
                    QStringLiteral("CREATE TABLE IF NOT EXISTS \"t%1\"(id INTEGER PRIMARY KEY, name TEXT NOT "
                                   "NULL DEFAULT '' COLLATE nocase, ref INT REFERENCES p(id) ON DELETE "
                                   "CASCADE, CHECK (id > 0)) STRICT;\n")
                        .arg(i);
                break;
            case 4:
                chunk = QStringLiteral("CREATE TRIGGER tr%1 AFTER INSERT ON t BEGIN UPDATE s SET x = new.a; "
                                       "DELETE FROM p WHERE id = new.a; END;\n")
                            .arg(i);
                break;
            case 5:
                chunk = QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE "
                                       "n < %1) SELECT CAST(n AS TEXT) FROM c;\n")
                            .arg(i);
                break;
            case 6:
                chunk =
                    QStringLiteral("DELETE FROM t WHERE a = ?1 AND b LIKE 'x%' ESCAPE '\\' RETURNING a;\n");
                break;
            default:
                chunk = QStringLiteral("PRAGMA cache_size = -%1; SAVEPOINT sp; RELEASE sp;\n").arg(i);
                result.Statements += 2;
                break;
            }
            ++result.Statements;
            result.Utf8Size += chunk.toUtf8().size();
            result.Text += chunk;
        }
        return result;
    }();
    return script;
}

void ReportRates(benchmark::State& state)
{
    const TGrammarScript& script = GrammarScript();
    state.SetBytesProcessed(state.iterations() * script.Utf8Size);
    state.counters["statements/s"] = benchmark::Counter(
        double(script.Statements) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_GrammarTokenizerAlone(benchmark::State& state)
{
    const TGrammarScript& script = GrammarScript();
    for (auto _ : state) {
        TTokenizer tokenizer;
        tokenizer.SetText(script.Text);
        benchmark::DoNotOptimize(tokenizer.TokenCount());
    }
    ReportRates(state);
}
BENCHMARK(BM_GrammarTokenizerAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

// The tables the script's statements name, so that the engine prepares every one.
const char* const GrammarSchema = "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, c REAL);"
                                  "CREATE TABLE [my table](a INTEGER PRIMARY KEY, b, c);"
                                  "CREATE TABLE s(id INTEGER PRIMARY KEY, x);"
                                  "CREATE TABLE p(id INTEGER PRIMARY KEY);"
                                  "CREATE TABLE u(k INTEGER PRIMARY KEY, v TEXT);";

void BM_GrammarEnginePrepare(benchmark::State& state)
{
    TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
    if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0"))) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    sqlite3* db = nullptr;
    if (driver->sqlite3_open(":memory:", &db) != SQLITE_OK ||
        driver->sqlite3_exec(db, GrammarSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
        state.SkipWithError("the schema could not be made");
        driver->sqlite3_close(db);
        return;
    }
    const TGrammarScript& script = GrammarScript();
    const QByteArray text = script.Text.toUtf8();
    for (auto _ : state) {
        const char* tail = text.constData();
        const char* const end = tail + text.size();
        int statements = 0;
        while (tail < end) {
            sqlite3_stmt* stmt = nullptr;
            // -1: the text ends in its NUL, so the engine reads it in place; a length short of
            // the NUL would make it copy the whole rest of the script per statement.
            if (driver->sqlite3_prepare_v2(db, tail, -1, &stmt, &tail) != SQLITE_OK) {
                state.SkipWithError(driver->sqlite3_errmsg(db));
                break;
            }
            if (!stmt)
                continue; // blanks at the end
            driver->sqlite3_finalize(stmt);
            ++statements;
        }
        if (statements != script.Statements) {
            state.SkipWithError("the engine prepared another number of statements");
            break;
        }
    }
    driver->sqlite3_close(db);
    ReportRates(state);
}
BENCHMARK(BM_GrammarEnginePrepare)->Unit(benchmark::kMillisecond)->Iterations(3);

// Also reports the peak resident memory a parse adds, against the script's UTF-8 size.
void BM_GrammarParse(benchmark::State& state)
{
    InitializeKeywordLists();
    const TGrammarScript& script = GrammarScript();
    const double before = ResetPeakResident() ? PeakResidentKiB() : 0;
    for (auto _ : state) {
        TSQLiteBaseParser parser;
        parser.SetSourceText(script.Text);
        parser.Execute();
        if (!parser.Successful() || parser.SQLList().Count() != script.Statements) {
            state.SkipWithError("the generated script did not parse");
            break;
        }
    }
    const double peakBytes = (PeakResidentKiB() - before) * 1024;
    ReportRates(state);
    state.counters["peak_added_MiB"] = peakBytes / (1024 * 1024);
    state.counters["peak_per_script_byte"] = peakBytes / double(script.Utf8Size);
}
BENCHMARK(BM_GrammarParse)->Unit(benchmark::kMillisecond)->Iterations(3);

// "SELECT a FROM t WHERE a IN (0, 1, …)" parsed once, then its rendering timed.
void BM_RenderInList(benchmark::State& state)
{
    InitializeKeywordLists();
    InitializeSQLClasses();
    const qsizetype items = qsizetype(state.range(0));
    QString sql = QStringLiteral("SELECT a FROM t WHERE a IN (0");
    sql.reserve(items * 9);
    for (qsizetype i = 1; i < items; ++i)
        sql += QStringLiteral(", ") + QString::number(i);
    sql += u')';
    TSQLiteBaseParser parser;
    parser.SetSourceText(sql);
    parser.Execute();
    if (!parser.Successful() || parser.SQLList().Count() != 1) {
        state.SkipWithError("the IN list did not parse");
        return;
    }
    // One rendering before the timed ones: the first touch of a large text's fresh pages
    // costs the same per item whatever the rendering does, and varies with the machine.
    benchmark::DoNotOptimize(parser.SQLList()[0]->Text());
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.SQLList()[0]->Text());
    // Seconds per item: flat from 64k to 1M items when rendering is linear.
    state.counters["s/item"] = benchmark::Counter(
        double(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RenderInList)
    ->Arg(BenchSize(65536, 4096))
    ->Arg(BenchSize(1 << 20, 16384))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
