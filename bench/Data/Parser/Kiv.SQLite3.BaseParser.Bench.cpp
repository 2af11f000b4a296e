// Parsing a generated 10 MB script of mixed statements into the statement model, next to
// the fast tokenizer alone over the same text (the floor of any grammar run) and to the
// engine preparing and finalizing the same statements through the driver's resolved entry
// points; with the peak memory one parse adds over the script's size. Rendering an
// IN list of 64k and of 1M items shows whether rendering grows linearly (time per item).
// The script's statements one at a time show what a parser kept for reuse costs or saves.
// With DORVANE_BENCH_SMOKE set the sizes shrink to run in seconds.
#include "Kiv.Parser.Keywords.h"
#include "Kiv.Parser.Tokenizer.h"
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.SQLite3.Driver.h"

#include "BenchSupport.h"
#include "GrammarScript.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

namespace {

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

// The script's statements one by one, as the editor asks for them: each chunk of the
// script (up to its ";" and line break) parsed alone.
const std::vector<QString>& ScriptChunks()
{
    static const std::vector<QString> chunks = [] {
        std::vector<QString> result;
        const QString& text = GrammarScript().Text;
        const qsizetype count = qsizetype(BenchSize(20000, 2000));
        qsizetype from = 0;
        while (from < text.size() && qsizetype(result.size()) < count) {
            qsizetype end = text.indexOf(QStringLiteral(";\n"), from);
            end = end < 0 ? text.size() : end + 2;
            result.push_back(text.mid(from, end - from));
            from = end;
        }
        return result;
    }();
    return chunks;
}

// Parses every chunk alone: through one parser for all of them when reused is set, else
// through a new parser for each.
void ParseChunks(benchmark::State& state, bool reused)
{
    InitializeKeywordLists();
    const std::vector<QString>& chunks = ScriptChunks();
    TSQLiteBaseParser shared;
    for (auto _ : state) {
        for (const QString& chunk : chunks) {
            std::optional<TSQLiteBaseParser> fresh;
            TSQLiteBaseParser& parser = reused ? shared : fresh.emplace();
            parser.SetSourceText(chunk);
            parser.Execute();
            if (!parser.Successful()) {
                state.SkipWithError("a statement did not parse");
                return;
            }
        }
    }
    state.counters["statements/s"] =
        benchmark::Counter(double(chunks.size()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_StatementsFreshParser(benchmark::State& state)
{
    ParseChunks(state, false);
}
BENCHMARK(BM_StatementsFreshParser)->Unit(benchmark::kMillisecond);

void BM_StatementsReusedParser(benchmark::State& state)
{
    ParseChunks(state, true);
}
BENCHMARK(BM_StatementsReusedParser)->Unit(benchmark::kMillisecond);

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
