// The main window's tree over one database of 10,000 tables (grouped, no details) on a
// shown window: the rebuild next to a QStandardItemModel of the same texts and icons built
// into a shown QTreeView, and 10,000 arriving record counts, each a queued call as the
// counter delivers them, next to the same texts set through a hash of standard items. The
// arrivals also report the longest gap between ticks of a 10 ms timer, which is how long
// the window stops answering.
#include "Dorvane.MainView.h"

#include "Dorvane.TreeViewAdapter.SQLiteMetadata.h"
#include "Kiv.UI.FormPlacement.h"
#include "Kiv.UI.ImageTools.Intf.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

std::int64_t TableCount()
{
    return BenchSize(10'000, 200);
}

// Table names as users write them: plain, with blanks and non-ASCII letters, quoted
// keywords, and a few very long ones.
QString TableName(std::int64_t i)
{
    // Every name carries its index, so names are unique and can later serve as hash keys. None
    // contains a double quote or a percent sign, which lets them go unescaped into the create
    // statements and through chained arg calls.
    switch (i % 4) {
    case 0:
        return QStringLiteral("orders_%1").arg(i);
    case 1:
        return QStringLiteral("Bestellung Größe %1").arg(i);
    case 2:
        return QStringLiteral("заказ-%1").arg(i);
    default:
        // An index ending in 03 leaves remainder 3 by 4 as well, so one table in a hundred gets
        // the long form: 103 becomes "t103_" and 200 letters, while 7 becomes "t7_" and 8.
        return QStringLiteral("t%1_").arg(i) + QString(i % 100 == 3 ? 200 : 8, u'x');
    }
}

// Counts from empty tables to very large ones.
std::int64_t Count(std::int64_t i, int round)
{
    static const std::int64_t Sizes[] = {0, 3, 1000, 123'456'789, 9'000'000'000'000LL};
    // A table's count changes from each round to the next, so an arrival brings a new text. Table
    // 4 gets 0 + 1 = 1 in round 1 and 3 + 2 = 5 in round 2.
    return Sizes[(i + round) % 5] + round;
}

struct TTreeFile
{
    // Writes the database once, with one single-column table per name. If the library does not
    // load, Path stays empty, and TWindowFixture takes that as the sign to build nothing.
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
        // One transaction around all the create statements; without it SQLite would commit each
        // table separately.
        QString script = QStringLiteral("begin;");
        for (std::int64_t i = 0; i < TableCount(); ++i) {
            Names.push_back(TableName(i));
            script += QStringLiteral("create table \"%1\"(x);").arg(Names.back());
        }
        create->Execute(script + QStringLiteral("commit;"));
    }

    // Removes the directory with the database when destroyed, so this object has to outlive each
    // user of Path.
    QTemporaryDir Dir;
    QString Path;
    std::vector<QString> Names;
};

const TTreeFile& TreeFile()
{
    // Built on the first call and kept until the program exits, so the benchmarks share one file.
    // They call this before their timed loops, which keeps the cost of writing it out of the
    // figures.
    static const TTreeFile file;
    return file;
}

// The file open in the list, the tree model over it and a shown main window.
class TWindowFixture
{
public:
    TWindowFixture()
    {
        // Leaves Model and Panel null, so Ready() reports false and the benchmark skips.
        if (TreeFile().Path.isEmpty())
            return;
        List.reset(new TMetadataList);
        Model = List->OpenDatabase(TreeFile().Path, QStringLiteral("tables"), false, QByteArray(), nullptr);
        Adapter.reset(new TTreeViewAdapterSQLiteMetadata);
        Adapter->SetMetadataList(List.get());
        Adapter->SetGroupObjectsByType(true);
        Form = std::make_unique<TKivForm>();
        Form->resize(1280, 800);
        Panel = new TDorvaneMainViewPanel(Form.get());
        // The adapter is fully set up before the panel gets it, and the queue is run after the
        // form is shown, so the work of opening falls outside the timed loops.
        Panel->SetTreeViewAdapterObject(Adapter.get());
        Form->show();
        QApplication::processEvents();
    }
    ~TWindowFixture()
    {
        // The teardown goes from user to used: the panel lets go of the adapter, the form takes
        // the panel with it, then the adapter goes, and last the list it was given. Panel is null
        // when the constructor returned early.
        if (Panel)
            Panel->SetTreeViewAdapterObject(nullptr);
        Form.reset();
        Adapter.reset();
        List.reset();
    }

    [[nodiscard]] bool Ready() const { return Model != nullptr; }

    TOwned<TMetadataList> List;
    TDLSQLiteMetadata* Model = nullptr;
    TOwned<TTreeViewAdapterSQLiteMetadata> Adapter;
    std::unique_ptr<TKivForm> Form;
    TDorvaneMainViewPanel* Panel = nullptr; // owned by Form
};

// The pictures the window would show, loaded as the window loads them.
struct TIcons
{
    TIcons()
    {
        // The order of the names is a contract with the baselines, which pick icons by position: 0
        // for the database, 1 to 3 for the Tables, Virtual Tables and Views groups, 4 for a single
        // table.
        TKivImageList images;
        for (const char* name : {"pngDatabaseConnected_16", "pngTables_16", "pngVirtualTables_16",
                                 "pngViews_16", "pngTable_16"}) {
            const int index = ImageTools()->AddImageToImageList(images, QLatin1String(name), itNormal);
            Icons.append(QIcon(QPixmap::fromImage(images.Images.at(index))));
        }
    }
    QList<QIcon> Icons;
};

// The longest time between two ticks of a 10 ms timer while the loop runs until done.
qint64 RunLoopUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        // With ticks at 10, 20 and 95 ms the result is 75. An idle loop gives about 10, the
        // timer's own interval, so only what exceeds that is blocking.
        longest = std::max(longest, now - last);
        last = now;
    });
    timer.start();
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    // Counts the stretch after the last tick too. If all the work ran in one pass with no tick,
    // the loop above would have recorded nothing.
    longest = std::max(longest, clock.elapsed() - last);
    return longest;
}

void BM_RefreshTreeInAShownWindow(benchmark::State& state)
{
    TWindowFixture fixture;
    if (!fixture.Ready()) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    for (auto _ : state) {
        fixture.Panel->RefreshTree();
        // Paints at once inside the timed step instead of leaving an update queued; the queue is
        // then run so that work the rebuild posted is timed as well.
        fixture.Panel->TreeView()->viewport()->repaint();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * TableCount());
}

void BM_BaselineStandardModelInAShownTreeView(benchmark::State& state)
{
    const TIcons icons;
    const std::vector<QString>& names = TreeFile().Names;
    QTreeView view;
    view.setHeaderHidden(true);
    view.resize(250, 800);
    view.show();
    QApplication::processEvents();
    for (auto _ : state) {
        auto* model = new QStandardItemModel(&view);
        auto* database = new QStandardItem(icons.Icons[0], QStringLiteral("tables"));
        auto* tables = new QStandardItem(icons.Icons[1], QStringLiteral("Tables"));
        QList<QStandardItem*> rows;
        rows.reserve(qsizetype(names.size()));
        for (const QString& name : names)
            rows.append(new QStandardItem(icons.Icons[4], name));
        // The rows go in as one list while the group still belongs to no model, so no view is told
        // of single rows.
        tables->appendColumn(rows);
        database->appendRow(tables);
        database->appendRow(new QStandardItem(icons.Icons[2], QStringLiteral("Virtual Tables")));
        database->appendRow(new QStandardItem(icons.Icons[3], QStringLiteral("Views")));
        model->appendRow(database);
        QAbstractItemModel* old = view.model();
        view.setModel(model);
        // The view does not delete a replaced model, and each iteration's would otherwise pile up
        // until the view dies. Deleting comes after the switch so that the view never holds a dead
        // model; the first time round the pointer is null.
        delete old;
        // Only the database node is opened, so the repaint draws four rows and the table rows stay
        // collapsed.
        view.expand(model->index(0, 0));
        view.viewport()->repaint();
        QApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(names.size()));
}

void BM_ArrivingCountsInAShownWindow(benchmark::State& state)
{
    TWindowFixture fixture;
    if (!fixture.Ready()) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    fixture.Adapter->SetShowRecordCounts(true);
    // The background counts of the opening itself are not what is timed.
    fixture.Adapter->RecordCounter().SetEnabled(false);
    fixture.Panel->RefreshTree();
    // Opens the Tables group, so that arriving counts change rows that are laid out, some of them
    // on screen.
    fixture.Panel->TreeView()->expandAll();
    QApplication::processEvents();
    const std::vector<QString>& names = TreeFile().Names;
    TTreeViewAdapterSQLiteMetadata* adapter = fixture.Adapter.get();
    int round = 0;
    qint64 longestGap = 0;
    for (auto _ : state) {
        ++round;
        // The queued calls hold a reference to this local. The iteration may not end before all of
        // them have run, which RunLoopUntil ensures by waiting for the full number.
        std::size_t arrived = 0;
        for (std::size_t i = 0; i < names.size(); ++i)
            QMetaObject::invokeMethod(
                adapter,
                [adapter, &names, &arrived, i, round] {
                    // The database is named as the fixture opened it; another name would not
                    // denote this file.
                    adapter->RecordCountArrived(nullptr, QStringLiteral("tables"), names[i],
                                                Count(std::int64_t(i), round));
                    ++arrived;
                },
                Qt::QueuedConnection);
        // The gap clock starts once all calls are queued, so posting them counts in the
        // benchmark's time but not in the gap. The worst iteration is kept.
        longestGap = std::max(longestGap, RunLoopUntil([&] { return arrived == names.size(); }));
        fixture.Panel->TreeView()->viewport()->repaint();
    }
    state.counters["longest_timer_gap_ms"] = double(longestGap);
    state.SetItemsProcessed(state.iterations() * std::int64_t(names.size()));
}

void BM_BaselineCountTextsThroughAHash(benchmark::State& state)
{
    const TIcons icons;
    const std::vector<QString>& names = TreeFile().Names;
    QTreeView view;
    view.setHeaderHidden(true);
    // Spares the view from measuring each row by itself.
    view.setUniformRowHeights(true);
    view.resize(250, 800);
    QStandardItemModel model;
    auto* tables = new QStandardItem(icons.Icons[1], QStringLiteral("Tables"));
    QHash<QString, QStandardItem*> items;
    QList<QStandardItem*> rows;
    for (const QString& name : names) {
        rows.append(new QStandardItem(icons.Icons[4], name));
        items.insert(name, rows.back());
    }
    tables->appendColumn(rows);
    model.appendRow(tables);
    view.setModel(&model);
    view.expandAll();
    view.show();
    QApplication::processEvents();
    int round = 0;
    qint64 longestGap = 0;
    for (auto _ : state) {
        ++round;
        std::size_t arrived = 0;
        for (std::size_t i = 0; i < names.size(); ++i)
            QMetaObject::invokeMethod(
                &view,
                [&items, &names, &arrived, i, round] {
                    // The lookup would give null for an unknown name, but each name was inserted
                    // above. setText notifies the view through the model, once per arrival.
                    items.value(names[i])->setText(
                        QStringLiteral("%1 (%2)").arg(names[i]).arg(Count(std::int64_t(i), round)));
                    ++arrived;
                },
                Qt::QueuedConnection);
        longestGap = std::max(longestGap, RunLoopUntil([&] { return arrived == names.size(); }));
        view.viewport()->repaint();
    }
    state.counters["longest_timer_gap_ms"] = double(longestGap);
    state.SetItemsProcessed(state.iterations() * std::int64_t(names.size()));
}

} // namespace

BENCHMARK(BM_RefreshTreeInAShownWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineStandardModelInAShownTreeView)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArrivingCountsInAShownWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineCountTextsThroughAHash)->Unit(benchmark::kMillisecond);
