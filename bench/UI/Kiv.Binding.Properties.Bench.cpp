// A change notification's cost must not depend on how many bindings exist elsewhere:
// UpdateTargets with 10,000 bindings on other sources, next to the same call with none.
// The other sources come from the heap, or lie exactly 128 bytes apart, as a pool lays
// out small objects; the buckets their addresses fall in are counted too.
#include "BenchSupport.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.NotifyProperty.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace {

class TBenchModel : public TNotifyPropertyChanged
{
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)

public:
    [[nodiscard]] int Value() const { return FValue; }
    void SetValue(int value) { SetAndNotify(FValue, value, QStringLiteral("Value")); }

private:
    int FValue = 0;
};

// Objects built one after the other in one block, Stride bytes apart, freed with it.
class TStridedModels
{
public:
    static constexpr std::size_t Stride = 128;
    static_assert(sizeof(TBenchModel) <= Stride && alignof(TBenchModel) <= Stride);

    explicit TStridedModels(std::size_t count)
        : FBlock(static_cast<std::byte*>(::operator new(count* Stride, std::align_val_t(Stride))))
    {
        for (; FCount < count; ++FCount)
            new (FBlock + FCount * Stride) TBenchModel;
    }
    ~TStridedModels()
    {
        for (std::size_t i = 0; i < FCount; ++i)
            At(i)->~TBenchModel();
        ::operator delete(FBlock, std::align_val_t(Stride));
    }
    TStridedModels(const TStridedModels&) = delete;
    TStridedModels& operator=(const TStridedModels&) = delete;

    [[nodiscard]] TBenchModel* At(std::size_t i) const
    {
        return std::launder(reinterpret_cast<TBenchModel*>(FBlock + i * Stride));
    }
    [[nodiscard]] std::size_t Count() const noexcept { return FCount; }

private:
    std::byte* FBlock;
    std::size_t FCount = 0;
};

enum TOthers
{
    NoOthers,
    HeapOthers,
    StridedOthers
};

// state.range(0): one of TOthers. With strided others, the unbound object is the slot
// after the last of them, 128 bytes on.
struct TBindingSet
{
    explicit TBindingSet(std::int64_t others)
    {
        const std::int64_t count = others == NoOthers ? 0 : BenchSize(10000, 1000);
        if (others == StridedOthers) {
            Strided = std::make_unique<TStridedModels>(std::size_t(count) + 1);
            Unbound = Strided->At(std::size_t(count));
        }
        for (std::int64_t i = 0; i < count; ++i) {
            TBenchModel* other =
                Strided ? Strided->At(std::size_t(i)) : OtherModels.emplace_back(new TBenchModel).get();
            OtherKeys.push_back(BindingKey(static_cast<const QObject*>(other)));
            PropertyBinding()->Add(other, QStringLiteral("Value"), OthersTarget.get(),
                                   QStringLiteral("Value"));
        }
        PropertyBinding()->Add(Source.get(), QStringLiteral("Value"), Target.get(), QStringLiteral("Value"));
    }
    ~TBindingSet()
    {
        PropertyBinding()->RemoveBindingsForObject(Source.get());
        PropertyBinding()->RemoveBindingsForObject(OthersTarget.get());
    }

    // How the other sources fill a table of 256 buckets: the buckets used, and the most
    // sources in one.
    void CountBuckets(benchmark::State& state) const
    {
        if (OtherKeys.empty())
            return;
        std::vector<int> counts(256, 0);
        for (const void* key : OtherKeys)
            ++counts[std::size_t(TSourceBindInfo::HashOf(key, 8))];
        state.counters["buckets_used_of_256"] = double(256 - std::count(counts.begin(), counts.end(), 0));
        state.counters["fullest"] = double(*std::max_element(counts.begin(), counts.end()));
    }

    TOwned<TBenchModel> Source{new TBenchModel};
    TOwned<TBenchModel> OwnUnbound{new TBenchModel};
    TBenchModel* Unbound = OwnUnbound.get();
    TOwned<TBenchModel> Target{new TBenchModel};
    TOwned<TBenchModel> OthersTarget{new TBenchModel};
    std::unique_ptr<TStridedModels> Strided;
    std::vector<TOwned<TBenchModel>> OtherModels;
    std::vector<const void*> OtherKeys;
};

// The notification of a bound property whose target is already up to date: find the
// source's records, resolve both properties, compare.
void BM_UpdateTargetsBound(benchmark::State& state)
{
    const TBindingSet bindings(state.range(0));
    const QString name = QStringLiteral("Value");
    for (auto _ : state)
        PropertyBinding()->UpdateTargets(bindings.Source.get(), name);
    state.counters["bindings"] = double(PropertyBinding()->BindingCount());
}
BENCHMARK(BM_UpdateTargetsBound)->ArgName("others")->Arg(NoOthers)->Arg(HeapOthers)->Arg(StridedOthers);

// The notification of an object nothing binds: only the bucket scan.
void BM_UpdateTargetsUnbound(benchmark::State& state)
{
    const TBindingSet bindings(state.range(0));
    const QString name = QStringLiteral("Value");
    for (auto _ : state)
        PropertyBinding()->UpdateTargets(bindings.Unbound, name);
    state.counters["bindings"] = double(PropertyBinding()->BindingCount());
    bindings.CountBuckets(state);
}
BENCHMARK(BM_UpdateTargetsUnbound)->ArgName("others")->Arg(NoOthers)->Arg(HeapOthers)->Arg(StridedOthers);

} // namespace

#include "Kiv.Binding.Properties.Bench.moc"
