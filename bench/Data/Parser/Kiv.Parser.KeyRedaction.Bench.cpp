// Key redaction over a script of 40,000 key statements (400 at smoke size),
// next to a plain scan that only counts semicolons over the same text.
#include "Kiv.Parser.KeyRedaction.h"

#include "BenchSupport.h"

#include <QString>

#include <benchmark/benchmark.h>

namespace {

int Statements()
{
    return int(BenchSize(40000, 400));
}

const QString& Script()
{
    static const QString script =
        QStringLiteral("PRAGMA key = 'secret one';\nATTACH 'a.db' AS o KEY x'00FF';\n")
            .repeated(Statements() / 2);
    return script;
}

void BM_RedactionBaselineSemicolonScan(benchmark::State& state)
{
    const QString& script = Script();
    for (auto _ : state) {
        qsizetype count = 0;
        for (const QChar c : script)
            count += c == u';';
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * Statements());
}
BENCHMARK(BM_RedactionBaselineSemicolonScan)->Unit(benchmark::kMillisecond);

void BM_RedactEncryptionKeys(benchmark::State& state)
{
    const QString& script = Script();
    for (auto _ : state)
        benchmark::DoNotOptimize(RedactEncryptionKeys(script));
    state.SetItemsProcessed(state.iterations() * Statements());
}
BENCHMARK(BM_RedactEncryptionKeys)->Unit(benchmark::kMillisecond);

} // namespace
