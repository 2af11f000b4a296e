// A data search that finds nothing over the cached 100,000-row table (every row read, the
// text column tested), next to a bare loop stepping a select of the same column and
// looking for the same text, in the same run.
#include "Kiv.DataSearch.h"

#include "Kiv.SQLite3.Table.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// Both benchmarks look for this same text, and it must not occur in column c, or the passes would
// no longer measure a complete miss.
const QString Missing = QStringLiteral("no such text anywhere");

// Sizes the cached table and also scales the item counts, so both uses must agree for the rates to
// hold.
std::int64_t Rows()
{
    return BenchSize(100'000, 10'000);
}

// Answers the search without any window, so a miss inside the timed loop never waits for a user.
class TNoDialogs : public IDataSearchDialogs
{
public:
    bool ShowDataSearchDialog(TSearchOptions&, bool&, const QStringList&, const QStringList&) override
    {
        return false;
    }
    void TextNotFound() override {}
};

void BM_DataSearchMiss(benchmark::State& state)
{
    TSQLite3Driver* driver = BenchEngineDriver();
    if (!driver) {
        state.SkipWithError("the system engine cannot be loaded");
        return;
    }
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(driver);
    db->SetFileName(CachedBenchTable(driver, Rows()));
    db->SetConnected(true);
    TOwned<TDLTable> table(new TDLTable);
    table->SetDatabase(db.get());
    table->SetTableName(QStringLiteral("t"));
    // Turned off before Open so that no background count runs beside the timed search.
    table->SetBackgroundRecordCounting(false);
    table->Open();
    TDataSearch search;
    search.SearchOptions.gsSearchText = Missing;
    search.SearchOptions.gsFieldsText = QStringLiteral("c");
    TNoDialogs dialogs;
    for (auto _ : state)
        benchmark::DoNotOptimize(search.SearchNext(table.get(), nullptr, nullptr, dialogs));
    // Items are rows: 3 iterations over 100,000 rows report 300,000, which makes the two
    // benchmarks comparable per row.
    state.SetItemsProcessed(state.iterations() * Rows());
}

void BM_BareColumnScan(benchmark::State& state)
{
    TSQLite3Driver* driver = BenchEngineDriver();
    if (!driver) {
        state.SkipWithError("the system engine cannot be loaded");
        return;
    }
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(driver);
    db->SetFileName(CachedBenchTable(driver, Rows()));
    db->SetConnected(true);
    const QByteArray missing = Missing.toUtf8();
    // Preparing and finalizing sit inside the timed loop, so each pass pays for compiling the
    // statement as well as for stepping it.
    for (auto _ : state) {
        sqlite3_stmt* stmt = nullptr;
        driver->sqlite3_prepare_v2(db->Handle(), "select c from t", -1, &stmt, nullptr);
        int found = 0;
        while (driver->sqlite3_step(stmt) == SQLITE_ROW) {
            const char* text = reinterpret_cast<const char*>(driver->sqlite3_column_text(stmt, 0));
            // SQLite returns a null pointer for an SQL NULL, which strstr must not receive; the
            // match is bytewise on UTF-8 and case-sensitive.
            if (text && std::strstr(text, missing.constData()))
                ++found;
        }
        driver->sqlite3_finalize(stmt);
        // Nothing else reads the counter, so this keeps the optimizer from discarding the
        // comparisons.
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * Rows());
}

} // namespace

BENCHMARK(BM_DataSearchMiss)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareColumnScan)->Unit(benchmark::kMillisecond);
