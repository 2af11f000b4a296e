// A dataset filter evaluated over a million in-memory records, next to a plain loop
// that tests the same condition on the same values.
#include "Kiv.Data.Expr.h"

#include <benchmark/benchmark.h>

#include <optional>
#include <vector>

namespace {

constexpr int RecordCount = 1'000'000;
const QString Filter = QStringLiteral("(a > 10 AND b LIKE 'x%') OR c IS NULL");

struct TRecord
{
    std::int32_t A;
    QString B;
    std::optional<std::int32_t> C;
};

const std::vector<TRecord>& Records()
{
    static const std::vector<TRecord> records = [] {
        const QString texts[] = {QStringLiteral("xylophone"), QStringLiteral("Xenon"), QStringLiteral("yak"),
                                 QStringLiteral("zebra x")};
        std::vector<TRecord> list;
        list.reserve(RecordCount);
        for (int i = 0; i < RecordCount; ++i) {
            TRecord record{i % 21, texts[(i / 3) % 4], std::nullopt};
            if (i % 7 != 0)
                record.C = i;
            list.push_back(record);
        }
        return list;
    }();
    return records;
}

int PlainLoopMatches()
{
    int matches = 0;
    for (const TRecord& r : Records()) {
        if ((r.A > 10 && r.B.startsWith(u'x', Qt::CaseInsensitive)) || !r.C)
            ++matches;
    }
    return matches;
}

// The fields are found by name once per parse and read by handle per record, as a
// dataset does; a text goes out as a view of the record's own buffer, the way a record
// buffer holds its UTF-16 bytes, so no record copies its text for the filter.
int FilterMatches(TDLExpr& expr)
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
            value = QString::fromRawData(current->B.constData(), current->B.size());
            break;
        case 2:
            if (current->C)
                value = *current->C;
            break;
        default:
            break;
        }
    };
    expr.SetExpression(Filter);
    int matches = 0;
    for (const TRecord& r : Records()) {
        current = &r;
        expr.Execute();
        if (const bool* accepted = expr.Value().TryGet<bool>(); accepted && *accepted)
            ++matches;
    }
    return matches;
}

void BM_FilterExpression(benchmark::State& state)
{
    TDLExpr expr;
    if (FilterMatches(expr) != PlainLoopMatches()) {
        state.SkipWithError("the filter and the plain loop disagree");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FilterMatches(expr));
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_FilterExpression)->Unit(benchmark::kMillisecond);

void BM_FilterPlainLoopBaseline(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainLoopMatches());
    state.SetItemsProcessed(state.iterations() * RecordCount);
}
BENCHMARK(BM_FilterPlainLoopBaseline)->Unit(benchmark::kMillisecond);

} // namespace
