// A change notification's cost must not depend on how many bindings exist elsewhere:
// UpdateTargets with 10,000 bindings on other sources, next to the same call with none.
#include "BenchSupport.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.NotifyProperty.h"

#include <benchmark/benchmark.h>

#include <memory>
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

// state.range(0): 0 for no other bindings, 1 for the full count of them.
struct TBindingSet
{
    explicit TBindingSet(bool withOthers)
    {
        const std::int64_t others = withOthers ? BenchSize(10000, 1000) : 0;
        for (std::int64_t i = 0; i < others; ++i) {
            Others.emplace_back(new TBenchModel);
            PropertyBinding()->Add(Others.back().get(), QStringLiteral("Value"), OthersTarget.get(),
                                   QStringLiteral("Value"));
        }
        PropertyBinding()->Add(Source.get(), QStringLiteral("Value"), Target.get(), QStringLiteral("Value"));
    }
    ~TBindingSet()
    {
        PropertyBinding()->RemoveBindingsForObject(Source.get());
        PropertyBinding()->RemoveBindingsForObject(OthersTarget.get());
    }

    TOwned<TBenchModel> Source{new TBenchModel};
    TOwned<TBenchModel> Unbound{new TBenchModel};
    TOwned<TBenchModel> Target{new TBenchModel};
    TOwned<TBenchModel> OthersTarget{new TBenchModel};
    std::vector<TOwned<TBenchModel>> Others;
};

// The notification of a bound property whose target is already up to date: find the
// source's records, resolve both properties, compare.
void BM_UpdateTargetsBound(benchmark::State& state)
{
    const TBindingSet bindings(state.range(0) != 0);
    const QString name = QStringLiteral("Value");
    for (auto _ : state)
        PropertyBinding()->UpdateTargets(bindings.Source.get(), name);
    state.counters["bindings"] = double(PropertyBinding()->BindingCount());
}
BENCHMARK(BM_UpdateTargetsBound)->ArgName("others")->Arg(0)->Arg(1);

// The notification of an object nothing binds: only the bucket scan.
void BM_UpdateTargetsUnbound(benchmark::State& state)
{
    const TBindingSet bindings(state.range(0) != 0);
    const QString name = QStringLiteral("Value");
    for (auto _ : state)
        PropertyBinding()->UpdateTargets(bindings.Unbound.get(), name);
    state.counters["bindings"] = double(PropertyBinding()->BindingCount());
}
BENCHMARK(BM_UpdateTargetsUnbound)->ArgName("others")->Arg(0)->Arg(1);

} // namespace

#include "Kiv.Binding.Properties.Bench.moc"
