// One run of the main view model's action states with a current database, grid, data set
// and a selection of two tables, next to a loop that writes the same Enabled, Visible,
// Caption and shortcut values into the 103 actions directly.
#include "Dorvane.MainViewModel.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.Settings.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.Query.h"
#include "Kiv.System.Collections.h"

#include "BenchSupport.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A shop database as users keep them: non-ASCII names, multi-line and empty texts, a huge
// value and a view.
QString MakeShop(const QTemporaryDir& dir, TSQLite3Driver* driver)
{
    const QString path = dir.filePath(QStringLiteral("shop.db"));
    // Owned by this function, so the connection is closed on return, before the view model opens
    // the same file.
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(driver);
    db->SetFileName(path);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    // The order table stays tiny but holds a 1 MiB blob; the recursive query fills kunden with
    // 10,000 rows, or 100 in a smoke run.
    db->Execute(
        QStringLiteral(
            "create table \"Bestellungen ü\"(id integer primary key, notiz text, bild blob);"
            "create table kunden(id integer primary key, name text not null);"
            "create view neueste as select * from \"Bestellungen ü\";"
            "insert into \"Bestellungen ü\"(notiz, bild) values ('erste\nZeile zwei', null), ('', "
            "zeroblob(1048576));"
            "insert into kunden(name) select 'Kunde ' || value from "
            "(with recursive c(value) as (select 1 union all select value + 1 from c where value < %1) "
            "select value from c);")
            .arg(BenchSize(10'000, 100)));
    return path;
}

struct TShopFixture
{
    TShopFixture()
    {
        Driver = SQLite3DriverList()->SQLite3Driver();
        // The library is loaded only if no earlier fixture or module has done so. On failure
        // Driver becomes null and nothing else is made, which the benchmarks and the destructor
        // both check.
        if (!Driver->DriverLoaded() && !Driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0"))) {
            Driver = nullptr;
            return;
        }
        Settings.reset(new TDorvaneSettings);
        Settings->SetCheckUpdateDays(0);
        Settings->SetSQLiteLibrary(Driver->DLLFileName());
        SetApplicationSettings(Settings.get());
        // The library calls a benchmark function several times and each call builds a fixture, so
        // the factory is registered only when the service is not found yet.
        if (!FindService(IDorvaneBaseSettings::IID))
            RegisterServiceFactory(MakeOwned<TDorvaneSettingsServiceFactory>());
        const QString file = MakeShop(Dir, Driver);
        ViewModel.reset(new TDorvaneMainViewModel);
        TDLSQLiteMetadata* model = ViewModel->MetadataList()->OpenDatabase(file, QStringLiteral("shop"),
                                                                           false, QByteArray(), nullptr);
        TMetadataBaseItem* orders = nullptr;
        TMetadataBaseItem* customers = nullptr;
        // The items found belong to the metadata of the opened database; the fixture only borrows
        // them.
        model->FindObject(QStringLiteral("Bestellungen ü"), orders);
        model->FindObject(QStringLiteral("kunden"), customers);
        // Made without ownership: the two tables belong to the metadata, and deleting them through
        // this list as well would free them twice.
        Selection.reset(new TKivObjectList<TObject>(false));
        Selection->Add(orders);
        Selection->Add(customers);
        Query.reset(new TDLQuery);
        Query->SetDatabase(model->GetDatabase());
        Query->SetSQL(QStringLiteral("select * from kunden"));
        Query->Open();
        // A bare QObject takes the grid's place; its two answers are set by name as dynamic
        // properties.
        Grid.setProperty("IsFilterRowFocused", false);
        Grid.setProperty("HandlesClipboardKeys", false);
        // Every command present, as in the finished program.
        for (int i = 0; i < ViewModel->Actions()->Count(); ++i)
            if (!ViewModel->Actions()->Items(i)->OnExecute().Assigned())
                ViewModel->Actions()->Items(i)->SetOnExecute(TNotifyEvent(&Sink, &TSink::Run));
        // Set last, when the database, the selection and the open query exist and the commands
        // have handlers. The view model receives plain pointers, so the fixture must keep these
        // objects until its destructor takes them back.
        ViewModel->SetCurrentMetadata(model);
        ViewModel->SetSelection(Selection.get());
        ViewModel->SetCurrentObject(orders);
        ViewModel->SetCurrentDataSet(Query.get());
        ViewModel->SetCurrentGrid(&Grid);
        ViewModel->SetSelectedSQL(QStringLiteral("select *\n  from kunden -- Ü"));
    }
    ~TShopFixture()
    {
        // Empty when the engine could not be loaded. Otherwise the data set and the selection are
        // detached first, then the query goes while its database is still open, then the view
        // model, and the application's settings pointer is cleared before Settings itself is
        // destroyed.
        if (ViewModel) {
            ViewModel->SetCurrentDataSet(nullptr);
            ViewModel->SetSelection(nullptr);
        }
        Query.reset();
        ViewModel.reset();
        SetApplicationSettings(nullptr);
    }

    struct TSink : TObject
    {
        // Does nothing; it only makes OnExecute count as assigned for commands that have no
        // handler here.
        void Run(TObject*) {}
    } Sink;
    // Members are destroyed in reverse order, so the folder and the database file in it are
    // removed only after everything declared below is gone.
    QTemporaryDir Dir;
    TSQLite3Driver* Driver = nullptr;
    TOwned<TDorvaneSettings> Settings;
    TOwned<TDorvaneMainViewModel> ViewModel;
    TOwned<TKivObjectList<TObject>> Selection;
    TOwned<TDLQuery> Query;
    QObject Grid;
};

void BM_EnableActions(benchmark::State& state)
{
    TShopFixture fixture;
    if (!fixture.Driver) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    TDorvaneMainViewModel& vm = *fixture.ViewModel;
    // The state does not change between passes, so each one decides the same values again;
    // building the fixture is not timed.
    for (auto _ : state)
        vm.EnableActions();
    state.SetItemsProcessed(state.iterations());
}

// The same writes without deciding anything: every action's current state written back.
void BM_BaselineAssignActionStates(benchmark::State& state)
{
    TShopFixture fixture;
    if (!fixture.Driver) {
        state.SkipWithError("libsqlite3.so.0 cannot be loaded");
        return;
    }
    TDorvaneMainViewModel& vm = *fixture.ViewModel;
    // Run once so that the states recorded below are those the view model decides for this
    // fixture, and not the actions' initial ones.
    vm.EnableActions();
    struct TState
    {
        TKivAction* Action;
        bool Enabled;
        bool Visible;
        QString Caption;
        TShortCut Shortcut;
    };
    // Copied before the timing starts, so the loop reads a plain vector and calls only the four
    // setters.
    std::vector<TState> states;
    for (int i = 0; i < vm.Actions()->Count(); ++i) {
        TKivAction* action = vm.Actions()->Items(i);
        states.push_back(
            {action, action->Enabled(), action->Visible(), action->Caption(), action->Shortcut()});
    }
    for (auto _ : state)
        for (const TState& s : states) {
            s.Action->SetEnabled(s.Enabled);
            s.Action->SetVisible(s.Visible);
            s.Action->SetCaption(s.Caption);
            s.Action->SetShortcut(s.Shortcut);
        }
    // One item is a pass over all actions, not a single action, so items per second compare
    // directly with BM_EnableActions.
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_EnableActions);
BENCHMARK(BM_BaselineAssignActionStates);
