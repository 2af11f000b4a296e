// Tokenizing and splitting a large generated script, next to a plain scan that only
// counts semicolons over the same buffer: the floor any tokenizer is measured against.
#include "Kiv.Parser.ScriptSplitter.h"
#include "Kiv.Parser.Tokenizer.h"

#include "BenchSupport.h"

#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// 50 MB, or 1 MB at the smoke size.
const qsizetype ScriptBytes = qsizetype(BenchSize(50 * 1024 * 1024, 1024 * 1024));

// INSERTs with quoted names and texts, comments of both kinds and trigger bodies, to
// about 50 MB of UTF-8.
const QString& Script()
{
    static const QString script = [] {
        QString text;
        text.reserve(ScriptBytes + 4096);
        qsizetype bytes = 0;
        for (int i = 0; bytes < ScriptBytes; ++i) {
            QString chunk;
            switch (i % 8) {
            case 0:
                chunk = QStringLiteral("-- row %1; still a comment\n").arg(i);
                break;
            case 1:
                chunk = QStringLiteral("/* block; comment %1 */\n").arg(i);
                break;
            case 2:
                chunk = QStringLiteral("CREATE TRIGGER \"trg %1\" AFTER INSERT ON [my table] BEGIN "
                                       "UPDATE `log` SET n = n + 1 WHERE id = new.id; END;\n")
                            .arg(i);
                break;
            default:
                chunk = QStringLiteral("INSERT INTO [my table] (\"id\", `name`, value) VALUES "
                                       "(%1, 'it''s; %1', %1.5e3);\n")
                            .arg(i);
                break;
            }
            bytes += chunk.toUtf8().size();
            text += chunk;
        }
        return text;
    }();
    return script;
}

qsizetype ScriptUtf8Size()
{
    static const qsizetype size = Script().toUtf8().size();
    return size;
}

void BM_PlainSemicolonScan(benchmark::State& state)
{
    const QString& script = Script();
    for (auto _ : state) {
        qsizetype count = 0;
        for (const QChar c : script)
            count += c == u';';
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(state.iterations() * ScriptUtf8Size());
}
BENCHMARK(BM_PlainSemicolonScan)->Unit(benchmark::kMillisecond);

int TokenCount(const QString& script)
{
    TTokenizer tokenizer;
    tokenizer.SetText(script);
    return tokenizer.TokenCount();
}

QStringList Statements(const QString& script)
{
    QStringList statements;
    SplitScriptWithTriggers(script, statements);
    return statements;
}

// Each timed pass allocates its tokens or statements afresh, as a caller would. One
// untimed pass first: the very first touch of a few hundred megabytes in a new process
// can cost a virtual machine more than the scan itself, and would swamp three passes.
void BM_Tokenize(benchmark::State& state)
{
    const QString& script = Script();
    benchmark::DoNotOptimize(TokenCount(script));
    for (auto _ : state)
        benchmark::DoNotOptimize(TokenCount(script));
    state.SetBytesProcessed(state.iterations() * ScriptUtf8Size());
}
BENCHMARK(BM_Tokenize)->Unit(benchmark::kMillisecond)->Iterations(3);

// Also reports the statements and the peak resident memory the split adds over the
// script itself (the pieces are copies, so about the script's size is expected).
void BM_SplitWithTriggers(benchmark::State& state)
{
    const QString& script = Script();
    const double before = ResetPeakResident() ? PeakResidentKiB() : 0;
    qsizetype statements = Statements(script).size();
    const double peak = PeakResidentKiB() - before;
    for (auto _ : state)
        benchmark::DoNotOptimize(statements = Statements(script).size());
    state.SetBytesProcessed(state.iterations() * ScriptUtf8Size());
    state.counters["statements"] = double(statements);
    state.counters["peak_added_MiB"] = peak / 1024;
    state.counters["script_MiB"] = double(script.size()) * 2 / (1024 * 1024);
}
BENCHMARK(BM_SplitWithTriggers)->Unit(benchmark::kMillisecond)->Iterations(3);

// A script of a million short statements (20,000 at the smoke size), split by the token
// splitter into ranges and into copies: the peak each adds over the script itself.
const QString& MillionStatements()
{
    static const QString script = [] {
        const std::int64_t count = BenchSize(1'000'000, 20'000);
        QString text;
        text.reserve(qsizetype(count) * 40);
        for (std::int64_t i = 0; i < count; ++i)
            text += QStringLiteral("INSERT INTO t VALUES (%1, 'v;%1');\n").arg(i);
        return text;
    }();
    return script;
}

template <class List>
void SplitMillion(benchmark::State& state)
{
    const QString& script = MillionStatements();
    const double before = ResetPeakResident() ? PeakResidentKiB() : 0;
    std::size_t statements = 0;
    for (auto _ : state) {
        List list;
        SplitScriptWithTriggers(script, list);
        statements = std::size_t(list.size());
        benchmark::DoNotOptimize(list);
    }
    state.counters["statements"] = double(statements);
    state.counters["peak_added_MiB"] = (PeakResidentKiB() - before) / 1024;
    state.counters["script_MiB"] = double(script.size()) * 2 / (1024 * 1024);
}

void BM_SplitMillionRanges(benchmark::State& state)
{
    SplitMillion<std::vector<TStatementRange>>(state);
}
BENCHMARK(BM_SplitMillionRanges)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SplitMillionCopies(benchmark::State& state)
{
    SplitMillion<QStringList>(state);
}
BENCHMARK(BM_SplitMillionCopies)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
