// Format() against QString::arg for the message texts the program builds most often.
#include "Kiv.System.SysUtils.h"

#include <benchmark/benchmark.h>

// Times two ways of filling the same message with a string, an integer and a number of two
// decimals; both build the text anew in each iteration.
static void BM_Format(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(Format(QStringLiteral("%s: %d rows in %.2f ms"), {"main", 12345, 3.5}));
}
BENCHMARK(BM_Format);

static void BM_QStringArgBaseline(benchmark::State& state)
{
    // The last arg() asks for fixed notation with two digits, giving 3.50 to match %.2f.
    for (auto _ : state)
        benchmark::DoNotOptimize(QStringLiteral("%1: %2 rows in %3 ms")
                                     .arg(QStringLiteral("main"))
                                     .arg(12345)
                                     .arg(3.5, 0, 'f', 2));
}
BENCHMARK(BM_QStringArgBaseline);
