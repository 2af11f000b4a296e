// The schema model's refresh on a file of 2,000 tables (two indexes and a trigger each) and
// 200 views: a refresh that finds no change next to a bare read of the same schema rows,
// the first refresh by stage next to parsing the same texts alone, and a refresh after
// one CREATE INDEX.
#include "Kiv.SQLite3.DDLCache.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.System.UIHooks.h"

#include "BenchSupport.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Measures how long the schema model takes to bring itself up to date, against cheaper work on the
// same schema. BuildSchema writes one script, TFixture runs it into a database in a temporary
// folder and keeps the open connection and the stored statement texts, and the benchmarks share
// that fixture through Fixture(). A benchmark that needs a model binds its own to the shared
// connection and unbinds it at the end. The one that changes the schema drops its index again in
// the same iteration, so the others meet the schema as built.
int TableCount()
{
    return int(BenchSize(2000, 40));
}

int ViewCount()
{
    return int(BenchSize(200, 4));
}

// Tables as users write them: several lines, comments, non-ASCII names and texts, empty
// and long defaults, foreign keys to earlier tables; views that join two of them.
QString BuildSchema()
{
    // One transaction spans the script; without it SQLite would commit each of the 8,200
    // statements of the full size (2,000 * 4 + 200) on its own.
    QString sql = QStringLiteral("begin;");
    const QString longDefault = QString(400, u'ä');
    for (int i = 0; i < TableCount(); ++i) {
        const QString t = QStringLiteral("t%1").arg(i);
        // Each arg() fills the lowest-numbered placeholder left, wherever it occurs, so the order
        // of the calls matters. For i = 20 they insert t20, 20, the 400-character default and t19;
        // t0 has no earlier table and references itself.
        sql += QStringLiteral("create table %1 (\n"
                              "    id integer primary key autoincrement, -- the key\n"
                              "    \"Größe %2\" real not null default 0 check (\"Größe %2\" >= 0),\n"
                              "    note text default '%3',\n"
                              "    empty text default '',\n"
                              "    parent integer references %4(id) on delete cascade,\n"
                              "    created text default (datetime('now'))\n"
                              ");\n")
                   .arg(t)
                   .arg(i)
                   .arg(i % 10 == 0 ? longDefault : QStringLiteral("Zeile\nzwei"))
                   .arg(i > 0 ? QStringLiteral("t%1").arg(i - 1) : t);
        sql += QStringLiteral(
                   "create index %1_note on %1(note collate nocase);"
                   "create unique index %1_parent on %1(parent, created desc) where parent is not null;"
                   "create trigger %1_ins after insert on %1 when new.note is null\n"
                   "begin\n  update %1 set note = 'leer' where id = new.id;\nend;")
                   .arg(t);
    }
    // View i joins table i with table i + 1, whose parent column references it: v3 reads t3 and t4
    // and takes its size from the column numbered 4. The number in the column name must be that of
    // b, or the column does not exist.
    for (int i = 0; i < ViewCount(); ++i)
        sql += QStringLiteral("create view v%1 as select a.id, a.note, b.\"Größe %3\" as size\n"
                              "from t%2 a join t%3 b on b.parent = a.id where a.note <> '';")
                   .arg(i)
                   .arg(i % TableCount())
                   .arg((i + 1) % TableCount());
    return sql + QStringLiteral("commit;");
}

// Times the stages of a refresh by the status texts it reports.
class TStageClock : public IProgress
{
public:
    void DoProgress(const QString& text, int, int) override
    {
        // Only these texts start a new stage; time spent under other messages stays with the stage
        // already open. The closing text counts as a stage too, so what follows it is not charged
        // to the DDL.
        if (text == QLatin1String("Refreshing metadata...") ||
            text == QLatin1String("Refreshing schema...") ||
            text == QLatin1String("Refreshing references...") || text == QLatin1String("Refreshing DDL...") ||
            text == QLatin1String("Finished refreshing DDL")) {
            if (!FLast.isEmpty())
                Totals[FLast] += FTimer.nsecsElapsed();
            FLast = text;
            FTimer.restart();
        }
    }
    // Charges the open stage and leaves none open, so the time up to the next refresh is counted
    // nowhere.
    void Stop()
    {
        if (!FLast.isEmpty())
            Totals[FLast] += FTimer.nsecsElapsed();
        FLast.clear();
    }

    QHash<QString, qint64> Totals;

private:
    QString FLast;
    QElapsedTimer FTimer;
};

// One file and one connection for the whole program; the model is bound for each
// benchmark that needs it.
struct TFixture
{
    // On a failed load Db stays null, which is what Ready() tests; the benchmarks then skip with
    // an error instead of using the connection.
    TFixture()
    {
        Driver = TSQLite3Driver::Create();
        if (!Driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0"))) {
            std::fprintf(stderr, "libsqlite3.so.0 does not load\n");
            return;
        }
        Db.reset(new TDLSQLiteDatabaseExt);
        Db->SetSQLite3Driver(Driver.get());
        Db->SetFileName(Dir.filePath(QStringLiteral("schema.db")));
        Db->SetAliasName(QStringLiteral("bench"));
        Db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        Db->Execute(BuildSchema());
        // Reconnecting makes the benchmarks start on a connection that did not itself run the
        // script.
        Db->SetConnected(false);
        Db->SetConnected(true);
        TSQLite3Driver& d = *Driver;
        sqlite3_stmt* stmt = nullptr;
        d.sqlite3_prepare16_v2(Db->Handle(), u"select sql from sqlite_master where sql is not null", -1,
                               &stmt, nullptr);
        // The byte count is halved because QString wants UTF-16 units. Besides the script's own
        // objects, the texts include the sqlite_sequence table that SQLite adds for autoincrement.
        while (d.sqlite3_step(stmt) == SQLITE_ROW)
            Texts.append(QString(static_cast<const QChar*>(d.sqlite3_column_text16(stmt, 0)),
                                 d.sqlite3_column_bytes16(stmt, 0) / 2));
        d.sqlite3_finalize(stmt);
    }

    [[nodiscard]] bool Ready() const { return Db != nullptr; }

    // Members are destroyed in reverse order: Db goes before the driver it was given as a raw
    // pointer, and the folder with the file goes last.
    QTemporaryDir Dir;
    TOwned<TSQLite3Driver> Driver;
    TOwned<TDLSQLiteDatabaseExt> Db;
    QStringList Texts;
};

// Built on the first call, which each benchmark makes before its loop, so creating the schema is
// not timed.
TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

void BM_BareSchemaRowRead(benchmark::State& state)
{
    TFixture& f = Fixture();
    if (!f.Ready())
        return state.SkipWithError("no engine");
    TSQLite3Driver& d = *f.Driver;
    int rows = 0;
    for (auto _ : state) {
        // Reset in each pass, so the counter shows the rows of one pass and not a total over the
        // iterations.
        rows = 0;
        for (const char16_t* query : {u"select name, type, tbl_name, sql from \"main\".\"sqlite_master\"",
                                      u"select name, type, tbl_name, sql from sqlite_temp_master"}) {
            sqlite3_stmt* stmt = nullptr;
            d.sqlite3_prepare16_v2(f.Db->Handle(), query, -1, &stmt, nullptr);
            while (d.sqlite3_step(stmt) == SQLITE_ROW) {
                ++rows;
                for (int c = 0; c < 4; ++c) {
                    // SQLite's text pointer is valid only until the next step or finalize, so the
                    // value is copied into a QString, as a reader that keeps it would have to. A
                    // null column becomes a null string.
                    const void* text = d.sqlite3_column_text16(stmt, c);
                    QString value =
                        text ? QString(static_cast<const QChar*>(text), d.sqlite3_column_bytes16(stmt, c) / 2)
                             : QString();
                    benchmark::DoNotOptimize(value);
                }
            }
            d.sqlite3_finalize(stmt);
        }
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_BareSchemaRowRead)->Unit(benchmark::kMillisecond);

void BM_NoChangeRefresh(benchmark::State& state)
{
    TFixture& f = Fixture();
    if (!f.Ready())
        return state.SkipWithError("no engine");
    TDLSQLiteMetadata model;
    model.SetDatabase(f.Db.get());
    // The untimed first refresh fills the model; the timed ones then find nothing changed.
    model.Refresh();
    for (auto _ : state)
        model.Refresh();
    state.counters["tables"] = model.GetTables()->Count();
    state.counters["peak_KiB"] = PeakResidentKiB();
    model.SetDatabase(nullptr);
}
BENCHMARK(BM_NoChangeRefresh)->Unit(benchmark::kMillisecond);

void BM_ParseTextsAlone(benchmark::State& state)
{
    TFixture& f = Fixture();
    if (!f.Ready())
        return state.SkipWithError("no engine");
    for (auto _ : state)
        for (const QString& text : f.Texts) {
            TOwned<TSQLStmt> stmt = ParseSingleStatementOrNil(text);
            benchmark::DoNotOptimize(stmt.get());
        }
    state.counters["texts"] = f.Texts.size();
}
BENCHMARK(BM_ParseTextsAlone)->Unit(benchmark::kMillisecond);

// The same texts through one parser, as a refresh parses them.
void BM_ParseTextsOneParser(benchmark::State& state)
{
    TFixture& f = Fixture();
    if (!f.Ready())
        return state.SkipWithError("no engine");
    for (auto _ : state) {
        // One parser serves all texts of an iteration, so its construction is paid once per pass
        // and not once per text.
        TSQLiteParser parser;
        for (const QString& text : f.Texts) {
            parser.SetSQL(text);
            TOwned<TSQLStmt> stmt;
            // A text that fails to parse or holds several statements leaves stmt null, and the
            // loop goes on.
            if (parser.GetSuccessful() && parser.GetSQLList().Count() == 1)
                stmt = parser.GetSQLList().Extract(0);
            benchmark::DoNotOptimize(stmt.get());
        }
    }
    state.counters["texts"] = f.Texts.size();
}
BENCHMARK(BM_ParseTextsOneParser)->Unit(benchmark::kMillisecond);

void BM_FirstRefresh(benchmark::State& state)
{
    TFixture& f = Fixture();
    if (!f.Ready())
        return state.SkipWithError("no engine");
    auto clock = std::make_shared<TStageClock>();
    // The sink is shared by the whole program, so the previous one is kept and put back after the
    // loop.
    std::shared_ptr<IProgress> previous = SetProgressSink(clock);
    TDLSQLiteMetadata model;
    model.SetDatabase(f.Db.get());
    for (auto _ : state) {
        state.PauseTiming();
        // Emptying the model outside the timing makes every iteration a first refresh.
        model.Clear();
        state.ResumeTiming();
        model.Refresh();
        // At smoke size the script is read as well. This falls inside the timed part and before
        // Stop(), so its time also goes to whichever stage is open.
        if (BenchSmoke())
            benchmark::DoNotOptimize(model.GetDDL());
        clock->Stop();
    }
    SetProgressSink(previous);
    const double runs = double(state.iterations());
    const auto ms = [&](const char* stage) {
        // Nanoseconds summed over the loop become milliseconds per iteration: 30,000,000 ns in 10
        // runs give 3. The clock is local to this call, so its totals and the iteration count
        // cover the same runs. A stage that was never reported gives 0.
        return double(clock->Totals.value(QLatin1String(stage))) / 1e6 / runs;
    };
    state.counters["read_ms"] = ms("Refreshing metadata...");
    state.counters["load_ms"] = ms("Refreshing schema...");
    state.counters["references_ms"] = ms("Refreshing references...");
    state.counters["ddl_ms"] = ms("Refreshing DDL...");
    state.counters["peak_KiB"] = PeakResidentKiB();
    model.SetDatabase(nullptr);
}
BENCHMARK(BM_FirstRefresh)->Unit(benchmark::kMillisecond);

// withDDL: the whole-schema script is read after each refresh, as the DDL tab does.
void BM_RefreshAfterCreateIndex(benchmark::State& state)
{
    const bool withDDL = state.range(0) != 0;
    TFixture& f = Fixture();
    if (!f.Ready())
        return state.SkipWithError("no engine");
    TDLSQLiteMetadata model;
    model.SetDatabase(f.Db.get());
    model.Refresh();
    for (auto _ : state) {
        // The loop makes no Refresh call of its own; the statement runs between BeginUpdate and
        // EndUpdate. The indexed column is the one named empty, and t1 exists at both sizes.
        model.BeginUpdate();
        f.Db->Execute(QStringLiteral("create index t1_extra on t1(empty);"));
        model.EndUpdate();
        if (withDDL)
            benchmark::DoNotOptimize(model.GetDDL());
        // Dropping the index is untimed and restores the starting schema; without it the next
        // create would fail because the name is taken.
        state.PauseTiming();
        model.BeginUpdate();
        f.Db->Execute(QStringLiteral("drop index t1_extra;"));
        model.EndUpdate();
        // Reading the script here too lets it catch up with the drop off the clock, so the next
        // timed read follows one change, not two.
        if (withDDL)
            benchmark::DoNotOptimize(model.GetDDL());
        state.ResumeTiming();
    }
    model.SetDatabase(nullptr);
}
BENCHMARK(BM_RefreshAfterCreateIndex)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshAfterCreateIndex)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
