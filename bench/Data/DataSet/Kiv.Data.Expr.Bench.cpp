// A dataset filter evaluated over in-memory records (100k, 1M and 10M; 10k when
// DORVANE_BENCH_SMOKE set), next to a plain loop that tests the same condition on the same
// values. The compiled path reads typed fields; the variant path by handle is kept for
// comparison. Then the same through a dataset: its own filtering of the records of a
// memory store (100k and 1M), next to a plain loop reading the same values from the same
// records.
#include "Kiv.Data.Expr.h"
#include "Kiv.Data.Like.h"
#include "Kiv.DataSet.h"
#include "Kiv.MemDataSet.Data.h"

#include "Kiv.System.DataConversion.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QtEndian>

#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace {

const QString Filter = QStringLiteral("(a > 10 AND b LIKE 'x%') OR c IS NULL");

void Sizes(benchmark::internal::Benchmark* bench)
{
    if (BenchSmoke()) {
        bench->Arg(10'000);
        return;
    }
    for (const int count : {100'000, 1'000'000, 10'000'000})
        bench->Arg(count);
}

struct TRecord
{
    std::int32_t A;
    bool HasC;
    std::int32_t C;
    QStringView B; // the record's text, shared by many records to keep 10M in memory
};

// The first count records; built once for the largest count asked for.
const TRecord* Records(std::size_t count)
{
    static const QString texts[] = {QStringLiteral("xylophone"), QStringLiteral("Xenon"),
                                    QStringLiteral("yak"), QStringLiteral("zebra x")};
    static std::vector<TRecord> records;
    for (std::size_t i = records.size(); i < count; ++i)
        records.push_back({std::int32_t(i % 21), i % 7 != 0, std::int32_t(i), texts[(i / 3) % 4]});
    return records.data();
}

int PlainLoopMatches(const TRecord* records, std::size_t count)
{
    int matches = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const TRecord& r = records[i];
        if ((r.A > 10 && r.B.startsWith(u'x', Qt::CaseInsensitive)) || !r.HasC)
            ++matches;
    }
    return matches;
}

// Parses the filter again (so its fields resolve through the handler just set) and
// counts the records it accepts, current pointing at each in turn.
int CountMatches(TDLExpr& expr, const TRecord* records, std::size_t count, const TRecord*& current)
{
    expr.SetExpression(QString());
    expr.SetExpression(Filter);
    int matches = 0;
    for (std::size_t i = 0; i < count; ++i) {
        current = &records[i];
        matches += expr.Matches();
    }
    return matches;
}

// The fields are located once per parse, as a record buffer's fields are, and read in
// place per record.
int LocatedMatches(TDLExpr& expr, const TRecord* records, std::size_t count)
{
    const TRecord* current = nullptr;
    expr.OnResolveField = [&current](const QString& ident) {
        TDLExprField field;
        field.Record = reinterpret_cast<const void* const*>(&current);
        if (ident == u"a") {
            field.Kind = TDLExprField::TKind::Int32;
            field.Offset = offsetof(TRecord, A);
        } else if (ident == u"b") {
            field.Kind = TDLExprField::TKind::Text;
            field.Offset = offsetof(TRecord, B);
        } else if (ident == u"c") {
            field.Kind = TDLExprField::TKind::Int32;
            field.Offset = offsetof(TRecord, C);
            field.HasValueOffset = offsetof(TRecord, HasC);
        }
        return field;
    };
    return CountMatches(expr, records, count, current);
}

// The fields are typed once per parse and read through their readers per record; a text
// goes out as a view of the record's own text.
int ReaderMatches(TDLExpr& expr, const TRecord* records, std::size_t count)
{
    const TRecord* current = nullptr;
    expr.OnResolveField = [&current](const QString& ident) {
        TDLExprField field;
        if (ident == u"a") {
            field.Kind = TDLExprField::TKind::Int32;
            field.ReadInteger = [&current](std::int64_t& value) {
                value = current->A;
                return true;
            };
        } else if (ident == u"b") {
            field.Kind = TDLExprField::TKind::Text;
            field.ReadText = [&current](QStringView& value) {
                value = current->B;
                return true;
            };
        } else if (ident == u"c") {
            field.Kind = TDLExprField::TKind::Int32;
            field.ReadInteger = [&current](std::int64_t& value) {
                value = current->C;
                return current->HasC;
            };
        }
        return field;
    };
    return CountMatches(expr, records, count, current);
}

// Fields found by name once per parse and read by handle into variants per record.
int VariantMatches(TDLExpr& expr, const TRecord* records, std::size_t count)
{
    const TRecord* current = nullptr;
    expr.OnResolveIdentifier = [](const QString& ident) {
        const QString names[] = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
        for (int handle = 0; handle < 3; ++handle) {
            if (ident == names[handle])
                return handle;
        }
        return -1;
    };
    expr.OnGetFieldValue = [&current](int handle, TVariant& value) {
        switch (handle) {
        case 0:
            value = current->A;
            break;
        case 1:
            value = QString::fromRawData(current->B.data(), current->B.size());
            break;
        case 2:
            if (current->HasC)
                value = current->C;
            break;
        default:
            break;
        }
    };
    expr.SetExpression(Filter);
    int matches = 0;
    for (std::size_t i = 0; i < count; ++i) {
        current = &records[i];
        expr.Execute();
        if (const bool* accepted = expr.Value().TryGet<bool>(); accepted && *accepted)
            ++matches;
    }
    return matches;
}

template <int (*Run)(TDLExpr&, const TRecord*, std::size_t)>
void BM_Filter(benchmark::State& state)
{
    const auto count = std::size_t(state.range(0));
    const TRecord* records = Records(count);
    TDLExpr expr;
    if (Run(expr, records, count) != PlainLoopMatches(records, count)) {
        state.SkipWithError("the filter and the plain loop disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Run(expr, records, count));
    state.SetItemsProcessed(state.iterations() * std::int64_t(count));
}
BENCHMARK_TEMPLATE(BM_Filter, LocatedMatches)
    ->Name("BM_FilterCompiled")
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Filter, ReaderMatches)
    ->Name("BM_FilterCompiledReaders")
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_Filter, VariantMatches)
    ->Name("BM_FilterVariantsByHandle")
    ->Apply(Sizes)
    ->Unit(benchmark::kMillisecond);

void BM_FilterPlainLoopBaseline(benchmark::State& state)
{
    const auto count = std::size_t(state.range(0));
    const TRecord* records = Records(count);
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainLoopMatches(records, count));
    state.SetItemsProcessed(state.iterations() * std::int64_t(count));
}
BENCHMARK(BM_FilterPlainLoopBaseline)->Apply(Sizes)->Unit(benchmark::kMillisecond);

// --- Through a dataset --------------------------------------------------------------

void DataSetSizes(benchmark::internal::Benchmark* bench)
{
    if (BenchSmoke()) {
        bench->Arg(10'000);
        return;
    }
    for (const int count : {100'000, 1'000'000})
        bench->Arg(count);
}

// The filter with LIKE, which a dataset decides itself (here as the pattern says), and
// one the compiled filter answers alone.
const QString LikeFilter = Filter;
const QString CompareFilter = QStringLiteral("(a > 10 AND b >= 'x') OR c IS NULL");

// The records of Records(count) in a memory store, filled on open; text of the data
// layer's text field class, as the program's datasets have.
class TBenchDataSet : public TDLDataSet
{
public:
    explicit TBenchDataSet(int count) : FCount(count)
    {
        FieldDefs().Add("a", ftInteger);
        FieldDefs().Add("b", ftWideString, 20);
        FieldDefs().Add("c", ftInteger);
    }
    ~TBenchDataSet() override { Close(); }

protected:
    void DoCustomLike(const TVariant& source, const TVariant& pattern, bool& result) override
    {
        result = LikeMatch(source.AsString(), pattern.AsString(), u'%', u'_');
    }

    TOwned<TDLDataSetData> CreateDataSetData() override
    {
        auto store = MakeOwned<TDLMemDataSetData>(this);
        const TRecord* records = Records(std::size_t(FCount));
        TField* a = FieldByName("a");
        TField* b = FieldByName("b");
        TField* c = FieldByName("c");
        for (int i = 0; i < FCount; ++i) {
            const TRecord& r = records[i];
            TDLRecData* rec = store->CreateRecData(GetRecDataClass());
            rec->SetRawData(a, IntegerToBytes(r.A));
            rec->SetHasData(a, true);
            rec->SetAsString(b, r.B.toString());
            rec->SetHasData(b, true);
            if (r.HasC)
                rec->SetRawData(c, IntegerToBytes(r.C));
            rec->SetHasData(c, r.HasC);
            store->Append(rec);
        }
        return store;
    }

private:
    int FCount;
};

// One open dataset per size, filtered by text; built once (a million records take a while).
TBenchDataSet& BenchDataSet(int count, const QString& filter)
{
    // Never destroyed: at exit the modules its fields need are finalized already.
    static auto* dataSets = new std::map<int, std::unique_ptr<TBenchDataSet>>;
    std::unique_ptr<TBenchDataSet>& ds = (*dataSets)[count];
    if (!ds) {
        ds = std::make_unique<TBenchDataSet>(count);
        ds->Open();
        ds->SetFiltered(true);
    }
    ds->SetFilterText(filter); // the same text again changes nothing
    return *ds;
}

// The dataset's own test of each record, as numbering the accepted records runs it.
int DataSetMatches(TBenchDataSet& ds)
{
    TDLDataSetData* store = ds.Store();
    const int count = store->GetCount();
    int matches = 0;
    for (int j = 0; j < count; ++j)
        matches += ds.RecordFiltered(store->GetItems(j));
    return matches;
}

// The same condition read straight from the same records, by the store's field indexes.
template <bool WithLike>
int DataSetPlainLoopMatches(TBenchDataSet& ds)
{
    TDLDataSetData* store = ds.Store();
    const int a = store->GetFieldIndex(ds.FieldByName("a"));
    const int b = store->GetFieldIndex(ds.FieldByName("b"));
    const int c = store->GetFieldIndex(ds.FieldByName("c"));
    const int count = store->GetCount();
    int matches = 0;
    for (int j = 0; j < count; ++j) {
        const TDLRecData* rec = store->GetItems(j);
        const QByteArrayView bytes = rec->RawDataAt(b);
        const QStringView text(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        const bool textMatches = WithLike ? text.startsWith(u'x', Qt::CaseInsensitive) : text >= u"x";
        if (((rec->FlagsAt(a) & TDLRecData::HasDataFlag) &&
             qFromLittleEndian<std::int32_t>(rec->RawDataAt(a).constData()) > 10 &&
             (rec->FlagsAt(b) & TDLRecData::HasDataFlag) && textMatches) ||
            !(rec->FlagsAt(c) & TDLRecData::HasDataFlag))
            ++matches;
    }
    return matches;
}

template <bool WithLike>
void BM_DataSetFilter(benchmark::State& state)
{
    TBenchDataSet& ds = BenchDataSet(int(state.range(0)), WithLike ? LikeFilter : CompareFilter);
    if (DataSetMatches(ds) != DataSetPlainLoopMatches<WithLike>(ds)) {
        state.SkipWithError("the dataset's filter and the plain loop disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(DataSetMatches(ds));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_DataSetFilter, false)
    ->Name("BM_DataSetFilterCompare")
    ->Apply(DataSetSizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DataSetFilter, true)
    ->Name("BM_DataSetFilterLike")
    ->Apply(DataSetSizes)
    ->Unit(benchmark::kMillisecond);

template <bool WithLike>
void BM_DataSetPlainLoopBaseline(benchmark::State& state)
{
    TBenchDataSet& ds = BenchDataSet(int(state.range(0)), WithLike ? LikeFilter : CompareFilter);
    for (auto _ : state)
        benchmark::DoNotOptimize(DataSetPlainLoopMatches<WithLike>(ds));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK_TEMPLATE(BM_DataSetPlainLoopBaseline, false)
    ->Name("BM_DataSetPlainLoopBaselineCompare")
    ->Apply(DataSetSizes)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_DataSetPlainLoopBaseline, true)
    ->Name("BM_DataSetPlainLoopBaselineLike")
    ->Apply(DataSetSizes)
    ->Unit(benchmark::kMillisecond);

} // namespace
