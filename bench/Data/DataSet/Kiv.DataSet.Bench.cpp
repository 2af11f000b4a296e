// The paged dataset over a source of 1M and 10M rows computed on demand: opening and
// reading the first 512 rows, jumping to the last record, and scrolling through 100,000
// records, next to a plain loop that computes the same rows. The peak resident memory
// is reported with each, so runs of the two sizes show that it does not grow with the
// source.
#include "Kiv.DataSet.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.BufferedData.h"

#include "Kiv.System.DataConversion.h"

#include "BenchSupport.h"
#include "PagedTestDataSet.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int ScrollCount = 100'000;

// The name the paged test dataset gives a row.
QString RowName(std::int64_t row)
{
    return QStringLiteral("row%1").arg(row + 1);
}

void ReportMemory(benchmark::State& state)
{
    state.counters["peak_rss_kib"] = PeakResidentKiB();
}

struct TFieldClasses
{
    TFieldClasses() { InitializeDataLayerFieldClasses(); }
};

void EnsureFieldClasses()
{
    static const TFieldClasses once;
}

void BM_OpenAndReadFirst512(benchmark::State& state)
{
    EnsureFieldClasses();
    for (auto _ : state) {
        TPagedTestDataSet ds(int(state.range(0)), true);
        ds.Open();
        std::int64_t sum = 0;
        for (int i = 0; i < 512 && !ds.Eof(); ++i, ds.Next())
            sum += ds.FieldByName("id")->AsLargeInt() + ds.FieldByName("name")->AsString().size();
        benchmark::DoNotOptimize(sum);
    }
    ReportMemory(state);
}

void BM_JumpToLast(benchmark::State& state)
{
    EnsureFieldClasses();
    TPagedTestDataSet ds(int(state.range(0)), true);
    ds.Open();
    for (auto _ : state) {
        state.PauseTiming();
        ds.First();
        state.ResumeTiming();
        ds.Last();
        benchmark::DoNotOptimize(ds.FieldByName("id")->AsLargeInt());
    }
    ReportMemory(state);
}

void BM_Scroll100k(benchmark::State& state)
{
    EnsureFieldClasses();
    TPagedTestDataSet ds(int(state.range(0)), true);
    ds.Open();
    for (auto _ : state) {
        ds.First();
        std::int64_t sum = 0;
        for (int i = 0; i < ScrollCount; ++i, ds.Next())
            sum += ds.FieldByName("id")->AsLargeInt();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ScrollCount);
    ReportMemory(state);
}

// The baseline: the same rows computed and read in a plain loop, no dataset.
void BM_PlainLoop100k(benchmark::State& state)
{
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::int64_t i = 0; i < ScrollCount; ++i) {
            const QByteArray id = Int64ToBytes(i + 1);
            sum += BytesToInt64(id) + RowName(i).size();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * ScrollCount);
    ReportMemory(state);
}

BENCHMARK(BM_OpenAndReadFirst512)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JumpToLast)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Scroll100k)->Arg(1'000'000)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoop100k)->Unit(benchmark::kMillisecond);

} // namespace
