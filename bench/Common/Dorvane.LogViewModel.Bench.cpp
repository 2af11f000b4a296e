// Storing 100,000 entries in the SQL log, which trims itself nine times on the way, next to
// the same appends and deletes on a bare in-memory dataset with the same ten fields. The
// statements are what users run: several lines, non-ASCII names, every hundredth one
// empty and every thousandth a 64 KiB script.
#include "Dorvane.LogViewModel.h"

#include "Kiv.Data.Fields.h"

#include "BenchSupport.h"

#include <QDate>

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

namespace {

std::int64_t EntryCount()
{
    return BenchSize(100'000, 25'000);
}

const std::vector<QString>& Statements()
{
    // Built on the first call and then shared. Both benchmarks call this before their timed loop,
    // so making the texts is not measured. They index it with i % 1000, so it must keep exactly
    // 1,000 entries.
    static const std::vector<QString> statements = [] {
        std::vector<QString> result;
        // 65,536 letters that take two bytes each in UTF-8, wrapped in an insert statement.
        const QString large =
            QStringLiteral("insert into t values ('") + QString(64 * 1024, u'\u00E9') + QStringLiteral("')");
        for (int i = 0; i < 1000; ++i) {
            // 999 also satisfies the test for empty texts, so it must be checked first. That
            // leaves one large text, nine empty ones (99, 199 up to 899) and 990 ordinary ones.
            if (i == 999)
                result.push_back(large);
            else if (i % 100 == 99)
                result.emplace_back();
            else
                result.push_back(QStringLiteral("select \"Stra\u00DFe\", \"\u6771\u4EAC\"\n  from kunden\n "
                                                " where id = %1\n  order by 2")
                                     .arg(i));
        }
        return result;
    }();
    return statements;
}

void BM_LogStoresEntries(benchmark::State& state)
{
    const std::vector<QString>& statements = Statements();
    std::int64_t rows = 0;
    for (auto _ : state) {
        // A new log in each iteration starts empty and so trims equally often; making and
        // destroying it is part of the time.
        TDorvaneLogViewModel log;
        for (std::int64_t i = 0; i < EntryCount(); ++i)
            log.Add(nullptr, statements[std::size_t(i % 1000)], QString(), int(i % 50), -1, 4242);
        // What is left after the trims, not the number of entries stored.
        rows = log.DataSet()->RecordCount();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LogStoresEntries)->Unit(benchmark::kMillisecond);

// The same rows by hand: fields looked up once, the same values, the same trims.
void BM_BareMemDataSetAppends(benchmark::State& state)
{
    const std::vector<QString>& statements = Statements();
    const QDateTime first(QDate(2026, 1, 2), QTime(3, 4, 5));
    std::int64_t rows = 0;
    for (auto _ : state) {
        TDLMemDataSet ds;
        struct TColumn
        {
            const char* Name;
            TFieldType Type;
            int Size;
        };
        // The order fixes the indexes used below: fields[5] is SQL, and fields[1] and fields[2]
        // must stay date and time columns for the casts to TDateTimeField to hold.
        static constexpr std::array Columns{
            TColumn{"ID", ftLargeint, 0},        TColumn{"DateTime", ftDateTime, 0},
            TColumn{"Delta", ftTime, 0},         TColumn{"TotalTime", ftLargeint, 0},
            TColumn{"Alias", ftWideString, 100}, TColumn{"SQL", ftWideMemo, 0},
            TColumn{"ErrorCode", ftLargeint, 0}, TColumn{"ErrorMessage", ftWideString, 500},
            TColumn{"ThreadID", ftLargeint, 0},  TColumn{"Stack", ftWideMemo, 0},
        };
        for (const TColumn& column : Columns)
            ds.FieldDefs().Add(QString::fromLatin1(column.Name), column.Type, column.Size);
        ds.Open();
        // Looked up once after Open, so the loop pays for no search by name.
        std::array<TField*, Columns.size()> fields{};
        for (std::size_t i = 0; i < Columns.size(); ++i)
            fields[i] = ds.FieldByName(QString::fromLatin1(Columns[i].Name));
        ds.DisableControls();
        for (std::int64_t i = 0; i < EntryCount(); ++i) {
            // The clock is read for every row, so that cost is part of the baseline as well.
            const QDateTime now = QDateTime::currentDateTime();
            ds.Append();
            fields[0]->SetAsVariant(TVariant(i + 1));
            // Milliseconds divided by 86,400,000 give days, the unit of TDateTime: 12 hours are
            // 43,200,000 ms, hence 0.5.
            static_cast<TDateTimeField*>(fields[1])->SetAsDateTime(
                TDateTime(double(first.msecsTo(now)) / 864e5));
            static_cast<TDateTimeField*>(fields[2])->SetAsDateTime(
                TDateTime(double(first.msecsTo(now)) / 864e5));
            fields[3]->SetAsVariant(TVariant(std::int64_t(i % 50)));
            fields[4]->SetAsVariant(TVariant(QString()));
            fields[5]->SetAsVariant(TVariant(statements[std::size_t(i % 1000)]));
            fields[7]->SetAsVariant(TVariant(QString()));
            fields[8]->SetAsVariant(TVariant(std::int64_t(4242)));
            fields[9]->SetAsVariant(TVariant(QString()));
            ds.Post();
            // Checked after each Post, so the count never passes the limit. Were the limit 10, the
            // tenth row would cut the set to 5 and the next trim would come five rows later.
            if (ds.RecordCount() >= TDorvaneLogViewModel::RowLimit) {
                // The oldest rows stand first. Delete moves on to the row after the deleted one,
                // so repeating it clears the older half without moving the cursor; Last then goes
                // back to the newest row.
                ds.First();
                for (int k = 0; k < TDorvaneLogViewModel::RowLimit / 2 && !ds.Eof(); ++k)
                    ds.Delete();
                ds.Last();
            }
        }
        rows = ds.RecordCount();
        // Matches the DisableControls before the loop; the two calls must stay paired.
        ds.EnableControls();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_BareMemDataSetAppends)->Unit(benchmark::kMillisecond);

} // namespace
