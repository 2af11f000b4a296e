// The object tree over one database of 10,000 tables of 10 rows: a full walk of the tree
// model (children, texts, icons) plus one arriving count per table (unchanged, and new
// each time), next to inserting the same names into a QHash from a plain vector; and a
// whole counting pass of that database on the connection's four workers, next to one
// bare connection stepping the same count statements one after another.
#include "Dorvane.Settings.h"
#include "Dorvane.TreeViewAdapter.SQLiteMetadata.h"

#include "BenchSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// The counter's tick and quiet second, shortened before the timers' module reads it, so
// that the pass itself is what is timed.
const bool FastTimers = (qputenv("KIV_ASYNC_FAST", "1000"), true);

constexpr int RowsPerTable = 10;

std::int64_t TableCount()
{
    return BenchSize(10'000, 200);
}

// The database file, made once per program; only plain data outlives the benchmarks.
struct TTreeFile
{
    TTreeFile()
    {
        TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
        if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0")))
            return;
        Path = Dir.filePath(QStringLiteral("tables.db"));
        TOwned<TDLSQLiteDatabase> create(new TDLSQLiteDatabase);
        create->SetSQLite3Driver(driver);
        create->SetFileName(Path);
        create->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        QString script = QStringLiteral("begin;");
        for (std::int64_t i = 0; i < TableCount(); ++i) {
            const QString name = QStringLiteral("t%1").arg(i);
            Names.push_back(name);
            script += QStringLiteral("create table %1(x); insert into %1 select value from "
                                     "(with recursive c(value) as (select 1 union all select value + 1 "
                                     "from c where value < %2) select value from c);")
                          .arg(name)
                          .arg(RowsPerTable);
        }
        create->Execute(script + QStringLiteral("commit;"));
    }

    QTemporaryDir Dir;
    QString Path; // empty when the engine did not load
    std::vector<QString> Names;
};

const TTreeFile& TreeFile()
{
    static const TTreeFile file;
    return file;
}

// The file open in the list with a tree model over it, for one benchmark run.
class TTreeFixture
{
public:
    TTreeFixture() : File(TreeFile().Path), Names(TreeFile().Names)
    {
        if (File.isEmpty())
            return;
        Driver = SQLite3DriverList()->SQLite3Driver();
        FSettings.reset(new TDorvaneSettings);
        SetApplicationSettings(FSettings.get());
        if (!FindService(IDorvaneBaseSettings::IID))
            RegisterServiceFactory(MakeOwned<TDorvaneSettingsServiceFactory>());
        List.reset(new TMetadataList);
        Model = List->OpenDatabase(File, QStringLiteral("tables"), false, QByteArray(), nullptr);
        Adapter.reset(new TTreeViewAdapterSQLiteMetadata);
        Adapter->SetMetadataList(List.get());
    }
    ~TTreeFixture()
    {
        Adapter.reset();
        List.reset();
        SetApplicationSettings(nullptr);
    }

    TSQLite3Driver* Driver = nullptr;
    const QString File;
    const std::vector<QString>& Names;
    TOwned<TMetadataList> List;
    TDLSQLiteMetadata* Model = nullptr;
    TOwned<TTreeViewAdapterSQLiteMetadata> Adapter;

private:
    TOwned<TDorvaneSettings> FSettings;
};

// The walk, then one count per table: the same count each time, as a recount mostly
// finds, or a new count each time, which gives every node a new text.
void WalkAndCount(benchmark::State& state, bool newCounts)
{
    TTreeFixture fixture;
    if (!fixture.Driver) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    TTreeViewAdapterSQLiteMetadata& adapter = *fixture.Adapter;
    std::int64_t texts = 0;
    for (auto _ : state) {
        TObject* root = adapter.GetRoot();
        for (int d = 0; d < adapter.GetItemCount(root); ++d) {
            TObject* database = adapter.GetItem(root, d);
            texts += adapter.GetText(database).size() + adapter.GetIconName(database).size();
            for (int i = 0; i < adapter.GetItemCount(database); ++i) {
                TObject* item = adapter.GetItem(database, i);
                texts += adapter.GetText(item).size() + adapter.GetIconName(item).size();
            }
        }
        const std::int64_t count = newCounts ? RowsPerTable + std::int64_t(state.iterations()) : RowsPerTable;
        for (const QString& name : fixture.Names)
            adapter.RecordCountArrived(nullptr, QStringLiteral("tables"), name, count);
    }
    benchmark::DoNotOptimize(texts);
    state.SetItemsProcessed(state.iterations() * std::int64_t(fixture.Names.size()));
}

void BM_TreeWalkAndArrivingCounts(benchmark::State& state)
{
    WalkAndCount(state, false);
}

void BM_TreeWalkAndNewCounts(benchmark::State& state)
{
    WalkAndCount(state, true);
}

void BM_BaselineNamesIntoAHash(benchmark::State& state)
{
    const std::vector<QString>& names = TreeFile().Names;
    for (auto _ : state) {
        QHash<QString, std::int64_t> counts;
        for (const QString& name : names)
            counts.insert(name, RowsPerTable);
        benchmark::DoNotOptimize(counts.size());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(names.size()));
}

class TCountSink : public TObject
{
public:
    void Heard(TObject*, const QString&, const QString&, std::int64_t count)
    {
        ++Arrived;
        Rows += count;
    }
    std::int64_t Arrived = 0;
    std::int64_t Rows = 0;
};

void BM_CountingPassOnFourWorkers(benchmark::State& state)
{
    TTreeFixture fixture;
    if (!fixture.Driver) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    // Every table counts, the schema table among them.
    const std::int64_t tables = fixture.Model->GetTables()->Count();
    TCountSink sink;
    TRecordCounter counter;
    counter.OnRecordCount = TRecordCountEvent(&sink, &TCountSink::Heard);
    counter.SetMetadataList(fixture.List.get());
    counter.SetEnabled(true);
    for (auto _ : state) {
        sink.Arrived = 0;
        sink.Rows = 0;
        counter.MetadataChange(fixture.Model);
        // Sleeps between events as the program's own loop does: a loop that spins here
        // would take a core from the workers.
        while (sink.Arrived < tables)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (sink.Arrived != tables || sink.Rows < std::int64_t(fixture.Names.size()) * RowsPerTable)
        state.SkipWithError(
            QStringLiteral("%1 counts gave %2 rows").arg(sink.Arrived).arg(sink.Rows).toStdString().c_str());
    state.SetItemsProcessed(state.iterations() * tables);
}

void BM_BaselineCountsOnOneConnection(benchmark::State& state)
{
    TTreeFixture fixture;
    if (!fixture.Driver) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    TSQLite3Driver& driver = *fixture.Driver;
    std::vector<QString> statements;
    for (const QString& name : fixture.Names)
        statements.push_back(TSQLite3Driver::StatementText(QStringLiteral("select count(*) from ") + name));
    const QByteArray path = fixture.File.toUtf8();
    sqlite3* db = nullptr;
    driver.sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    std::int64_t rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const QString& text : statements) {
            sqlite3_stmt* stmt = nullptr;
            driver.sqlite3_prepare16_v2(db, text.utf16(), -1, &stmt, nullptr);
            if (driver.sqlite3_step(stmt) == SQLITE_ROW)
                rows += driver.sqlite3_column_int64(stmt, 0);
            driver.sqlite3_finalize(stmt);
        }
    }
    driver.sqlite3_close(db);
    if (rows != std::int64_t(statements.size()) * RowsPerTable)
        state.SkipWithError("a count was wrong");
    state.SetItemsProcessed(state.iterations() * std::int64_t(statements.size()));
}

} // namespace

BENCHMARK(BM_TreeWalkAndArrivingCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeWalkAndNewCounts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineNamesIntoAHash)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountingPassOnFourWorkers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BaselineCountsOnOneConnection)->Unit(benchmark::kMillisecond)->UseRealTime();
