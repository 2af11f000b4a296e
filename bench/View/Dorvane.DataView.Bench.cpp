// The Data tab on a large table at 1280 x 800 offscreen, through the program's own start-up,
// its real model, view and factory, each figure next to its bare baseline in the same run:
// (a) from selecting the table to the grid's first paint with rows, against the first
// window read by storage class plus one synchronous repaint of the same grid; (b) Ctrl+End
// with the count known, to the painted last page, against the bare last window by key plus
// that repaint; and the peak resident memory after both, per table size. Both sides run
// under the look-and-feel the settings give the main window, as the program shows the tab.
#include "Dorvane.DBGrid.h"
#include "Dorvane.DataViewModel.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.Skins.h"
#include "Dorvane.UISettings.Intf.h"
#include "Dorvane.UIState.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.Table.h"
#include "Kiv.UI.ViewFactory.h"

#include "BenchSupport.h"
#include "SQLiteBenchTables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

std::int64_t LargeRows()
{
    return BenchSize(10'000'000, 100'000);
}

std::int64_t SmallRows()
{
    return BenchSize(1'000'000, 20'000);
}

// The settings' look-and-feel, applied as the main window applies it at start-up, for as
// long as the object lives; the application's style, palette and skin are put back after.
// Without it the tab would be measured under Qt's own style, which the program never
// starts with.
class TProgramLook
{
public:
    TProgramLook()
        : FOldSkin(ActiveSkinName()), FOldStyle(QApplication::style()->name()),
          FOldPalette(QApplication::palette())
    {
        ActivateSkin(DorvaneUISettings()->GetLookAndFeel());
    }
    ~TProgramLook()
    {
        ActivateSkin(FOldSkin);
        if (QStyle* style = QStyleFactory::create(FOldStyle))
            QApplication::setStyle(style);
        QApplication::setPalette(FOldPalette);
    }
    TProgramLook(const TProgramLook&) = delete;
    TProgramLook& operator=(const TProgramLook&) = delete;

private:
    QString FOldSkin;
    QString FOldStyle;
    QPalette FOldPalette;
};

// An open-database list on the file and a Data tab built by its factory in a 1280 x 800
// container, as the main window builds it.
class TDataTabBench
{
public:
    explicit TDataTabBench(std::int64_t rows)
    {
        Driver = BenchEngineDriver();
        if (!Driver)
            return;
        // The container stands in for the main window, which the tab opens rows only under.
        FOldActive = SetActiveFormQuery([] { return TActiveFormKind::MainForm; });
        List.reset(new TMetadataList);
        Metadata = List->OpenDatabase(CachedUserShapedTable(Driver, rows), QStringLiteral("big"), false,
                                      QByteArray(), nullptr);
        TMetadataBaseItem* item = nullptr;
        if (!Metadata || !Metadata->FindObject(QStringLiteral("t"), item))
            return;
        Table = item;
        Model.reset(new TDorvaneDataViewModel);
        Container = std::make_unique<QWidget>();
        Container->resize(1280, 800);
        Model->SetViewContainer(Container.get());
        const TViewFactory* factory =
            TViewFactory::GetViewFactoryClass(&TDorvaneDataViewModel::staticMetaObject);
        if (!factory)
            return;
        factory->BindViewModelToView(Model.get(), nullptr, Container.get());
        Grid = Container->findChild<TSQLiteDBGrid*>();
        if (Grid)
            Grid->View()->viewport()->installEventFilter(&FPaints);
        Container->show();
        QApplication::processEvents();
    }
    ~TDataTabBench()
    {
        Container.reset();
        Model.reset();
        List.reset();
        if (Driver)
            SetActiveFormQuery(std::move(FOldActive));
    }

    [[nodiscard]] bool Ready() const { return Grid != nullptr; }
    [[nodiscard]] TDLTable& Rows() const { return *Model->DataSet(); }

    // Selects the table and runs the queue until the grid holds rows, then paints them unless
    // the loop already did: the time to the first paint with rows. Kept out of line, as the
    // key press below, so that a profile tells the timed steps apart.
    [[gnu::noinline]] bool ShowTable()
    {
        FPaintedRows = false;
        Model->SetCurrentObject(Table);
        QElapsedTimer limit;
        limit.start();
        while (!(Rows().Active() && !Grid->Controller().Records().empty()) && limit.elapsed() < 60000)
            QApplication::processEvents();
        if (!FPaintedRows)
            Grid->View()->viewport()->repaint();
        return Rows().Active();
    }
    void HideTable()
    {
        Model->SetCurrentObject(nullptr);
        QApplication::processEvents();
    }
    [[gnu::noinline]] void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(Grid->View(), &press);
        Grid->View()->viewport()->repaint();
    }

    TSQLite3Driver* Driver = nullptr;
    TOwned<TMetadataList> List;
    TDLSQLiteMetadata* Metadata = nullptr;
    TMetadataBaseItem* Table = nullptr;
    TOwned<TDorvaneDataViewModel> Model;
    std::unique_ptr<QWidget> Container;
    TSQLiteDBGrid* Grid = nullptr;

private:
    TProgramLook FLook; // made before the body builds the tab, undone after the body frees it
    // Notes a paint of the rows' area while the grid holds rows.
    class TPaintWatch : public QObject
    {
    public:
        explicit TPaintWatch(TDataTabBench& bench) : FBench(bench) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && FBench.Grid && !FBench.Grid->Controller().Records().empty())
                FBench.FPaintedRows = true;
            return false;
        }

    private:
        TDataTabBench& FBench;
    };

    TActiveFormQuery FOldActive;
    TPaintWatch FPaints{*this};
    bool FPaintedRows = false;
};

#define DORVANE_DATA_TAB_BENCH(bench, rows)                                                                  \
    TDataTabBench bench{rows};                                                                               \
    if (!bench.Ready()) {                                                                                    \
        state.SkipWithError("the Data tab could not be built on the engine here");                           \
        return;                                                                                              \
    }

void ReportPeak(benchmark::State& state)
{
    state.counters["peak_KiB"] = PeakResidentKiB();
}

// A baseline's step: the bare window read by storage class and one repaint of the grid,
// out of line for the same reason as the tab's steps.
[[gnu::noinline]] void BareWindowAndRepaint(const TDataTabBench& bench, sqlite3* db, const QByteArray& sql,
                                            const std::int64_t* key, std::int64_t& sum)
{
    benchmark::DoNotOptimize(BareWindow(*bench.Driver, db, sql, key, sum));
    bench.Grid->View()->viewport()->repaint();
}

// (a) Selecting the table to the first paint with rows.
void BM_DataTabFirstRows(benchmark::State& state)
{
    ResetPeakResident();
    DORVANE_DATA_TAB_BENCH(bench, state.range(0));
    // Once untimed, as its baseline shows the table before timing: the connection's page
    // cache and the fonts are warm on both sides.
    bench.ShowTable();
    bench.HideTable();
    for (auto _ : state) {
        if (!bench.ShowTable()) {
            state.SkipWithError("the table did not open");
            return;
        }
        state.PauseTiming();
        bench.HideTable();
        state.ResumeTiming();
    }
    ReportPeak(state);
}

// Its baseline: the first window read by storage class, and one repaint of the same grid.
void BM_BareFirstWindowAndRepaint(benchmark::State& state)
{
    DORVANE_DATA_TAB_BENCH(bench, state.range(0));
    bench.ShowTable();
    sqlite3* db = bench.Metadata->GetDatabase()->Handle();
    std::int64_t sum = 0;
    for (auto _ : state)
        BareWindowAndRepaint(bench, db, "select * from t", nullptr, sum);
}

// (a) and its baseline step by step in turn, on one tab: the machine's speed drifts by
// tens of percent within seconds here, and the two sides run apart above. Each iteration
// times the tab's first rows and then the bare window with its repaint; the counters give
// the medians of both and of their per-iteration ratio.
void BM_DataTabFirstRowsStepByStepWithBare(benchmark::State& state)
{
    DORVANE_DATA_TAB_BENCH(bench, state.range(0));
    bench.ShowTable();
    bench.HideTable();
    sqlite3* db = bench.Metadata->GetDatabase()->Handle();
    std::int64_t sum = 0;
    std::vector<double> tab;
    std::vector<double> bare;
    std::vector<double> ratio;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!bench.ShowTable()) {
            state.SkipWithError("the table did not open");
            return;
        }
        tab.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        BareWindowAndRepaint(bench, db, "select * from t", nullptr, sum);
        bare.push_back(double(timer.nsecsElapsed()) / 1e6);
        ratio.push_back(tab.back() / bare.back());
        state.PauseTiming();
        bench.HideTable();
        state.ResumeTiming();
    }
    state.counters["tab_ms"] = MedianOf(tab);
    state.counters["bare_ms"] = MedianOf(bare);
    state.counters["ratio"] = MedianOf(ratio);
}

// (b) Ctrl+End with the count known, to the painted last page.
void BM_DataTabCtrlEndCounted(benchmark::State& state)
{
    ResetPeakResident();
    DORVANE_DATA_TAB_BENCH(bench, state.range(0));
    bench.ShowTable();
    bench.Key(Qt::Key_End, Qt::ControlModifier);
    for (auto _ : state) {
        state.PauseTiming();
        bench.Key(Qt::Key_Home, Qt::ControlModifier);
        state.ResumeTiming();
        bench.Key(Qt::Key_End, Qt::ControlModifier);
    }
    if (bench.Grid->FocusedRecNo() != state.range(0))
        state.SkipWithError("Ctrl+End did not reach the last record");
    ReportPeak(state);
}

// Its baseline: the last window by key, and one repaint of the same grid.
void BM_BareLastWindowAndRepaint(benchmark::State& state)
{
    DORVANE_DATA_TAB_BENCH(bench, state.range(0));
    bench.ShowTable();
    sqlite3* db = bench.Metadata->GetDatabase()->Handle();
    const std::int64_t last = state.range(0) + 1;
    std::int64_t sum = 0;
    for (auto _ : state)
        BareWindowAndRepaint(bench, db, "select * from t where id < ?1 order by id desc", &last, sum);
}

#define DORVANE_DATA_TAB_SIZES                                                                               \
    ->Arg(SmallRows())->Arg(LargeRows())->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK(BM_DataTabFirstRows) DORVANE_DATA_TAB_SIZES->Iterations(5);
BENCHMARK(BM_BareFirstWindowAndRepaint) DORVANE_DATA_TAB_SIZES;
BENCHMARK(BM_DataTabFirstRowsStepByStepWithBare) DORVANE_DATA_TAB_SIZES->Iterations(41);
BENCHMARK(BM_DataTabCtrlEndCounted) DORVANE_DATA_TAB_SIZES->Iterations(5);
BENCHMARK(BM_BareLastWindowAndRepaint) DORVANE_DATA_TAB_SIZES;

} // namespace
