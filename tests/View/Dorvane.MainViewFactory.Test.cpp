/*
 * Tests how a main window panel is bound to a fake main view model over real SQLite files, and the
 * JSON and picture report made from that window. The fixture prepares a model with three tab
 * models, a tree adapter and a form, and the tests then bind a panel inside that form. Changes run
 * both ways: a test alters the model or its tab list and looks at the widgets, or works the tree
 * and the window and looks at the metadata list, the settings or the model's recorded calls. View
 * factories are registered before anything is bound, and teardown destroys the form before the
 * model and the model before the adapter.
 */
#include "Dorvane.MainViewFactory.h"

#include "Dorvane.Common.Modules.h"
#include "Dorvane.MainView.h"
#include "Dorvane.TreeViewAdapter.SQLiteMetadata.h"
#include "Dorvane.Views.Modules.h"
#include "Dorvane.WindowReport.h"
#include "Kiv.UI.FormPlacement.h"
#include "Kiv.UI.Modules.h"

#include "Kiv.Binding.Exceptions.h"
#include "Kiv.KeyValueSettings.Intf.h"

#include "FakeMainViewModelMaker.h"
#include "MainViewTestSupport.h"
#include "ModuleScope.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Builds a label with the model's title inside its tab, as a workspace view would.
class TLabelViewFactory : public TViewFactory
{
public:
    explicit TLabelViewFactory(const QMetaObject* viewModelClass) : FClass(viewModelClass) {}
    [[nodiscard]] const QMetaObject* ViewModelClass() const override { return FClass; }
    // Supplies no container: the label goes into the widget that BindViewModelToView is handed.
    [[nodiscard]] QObject* CreateViewContainer(TViewModel*) const override { return nullptr; }
    void BindViewModelToView(TViewModel* viewModel, TViewModel*, QObject* view) const override
    {
        // The view has to be a QWidget: the cast gives null for anything else, and the walk below
        // starts from its parent. The label is the tab's child and is deleted with it.
        auto* tab = qobject_cast<QWidget*>(view);
        (void)new QLabel(viewModel->Title(), tab);
        // The caption a real view binds from the title.
        for (QWidget* up = tab->parentWidget(); up; up = up->parentWidget())
            if (auto* pages = qobject_cast<QTabWidget*>(up)) {
                // indexOf is -1 when the tab is not itself a page here. The walk stops at the
                // nearest tab widget either way, so a nested tab captions its own page and leaves
                // the outer one alone.
                if (pages->indexOf(tab) >= 0)
                    pages->setTabText(pages->indexOf(tab), viewModel->Title());
                break;
            }
    }

private:
    const QMetaObject* FClass;
};

class MainViewFactory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip leaves the test body unrun, yet googletest still calls TearDown, where resetting
        // the empty pointers does nothing.
        if (!FDatabases.EngineLoaded())
            GTEST_SKIP() << "the system engine cannot be loaded here";
        FViewModel = MakeFakeMainViewModel();
        TOwned<TViewModel> sql = MakeSQLTabViewModel();
        // The throwaway model exists to name its class; a meta-object belongs to the class, so it
        // outlives the instance.
        TViewFactory::RegisterViewFactoryClass(
            MakeOwned<TLabelViewFactory>(MakeFakeTabViewModel({})->metaObject()));
        TViewFactory::RegisterViewFactoryClass(MakeOwned<TLabelViewFactory>(sql->metaObject()));
        FAdapter.reset(new TTreeViewAdapterSQLiteMetadata);
        FAdapter->SetMetadataList(FDatabases.List());
        FAdapter->SetGroupObjectsByType(true);
        // The properties carry bare pointers; the fixture keeps ownership of list and adapter.
        // Naming QObject* makes the variant hold that type instead of the derived pointer's.
        FViewModel->setProperty("MetadataList", QVariant::fromValue<QObject*>(FDatabases.List()));
        FViewModel->setProperty("TreeViewAdapter", QVariant::fromValue<QObject*>(FAdapter.get()));
        TViewModelList& tabs = FakeViewModels(FViewModel.get());
        // release() hands each model over to the list. The order fixes the page numbers: Database
        // 0, Data 1, SQL 2.
        tabs.Add(MakeFakeTabViewModel(QStringLiteral("Database")).release());
        tabs.Add(MakeFakeTabViewModel(QStringLiteral("Data")).release());
        tabs.Add(sql.release());
        FForm = std::make_unique<TKivForm>();
        FForm->resize(900, 600);
    }
    void TearDown() override
    {
        // The form takes its child panel with it while the bound model still exists; the model
        // then goes before the adapter its property points to.
        FForm.reset();
        FViewModel.reset();
        FAdapter.reset();
    }

    // The form owns the panel, so the returned pointer is good until FForm is reset.
    TDorvaneMainViewPanel* Bind()
    {
        auto* panel = new TDorvaneMainViewPanel(FForm.get());
        BindMainView(panel, FViewModel.get());
        return panel;
    }
    // Stores first and announces second, so a listener that reads the property on the notice finds
    // the new value.
    void Announce(const char* name, const QVariant& value)
    {
        FViewModel->setProperty(name, value);
        FViewModel->NotifyPropertyChanged(QLatin1String(name));
    }
    [[nodiscard]] QStringList Calls() const { return FViewModel->property("Calls").toStringList(); }
    // Takes the last main page for the SQL page, which holds because SetUp adds that model last.
    // Gives null if the page contains no tab widget.
    [[nodiscard]] QTabWidget* SQLTabs(TDorvaneMainViewPanel* panel) const
    {
        QTabWidget* pages = panel->PageControl();
        return pages->widget(pages->count() - 1)->findChild<QTabWidget*>();
    }

    // Members are destroyed in reverse order, so the databases outlive everything below, and the
    // module scopes outlive the adapter, model and form.
    TMainViewDatabases FDatabases;
    TModuleScope FHandlers{DorvaneCommonModules(), {"Dorvane.ActionHandlers"}};
    TModuleScope FUI{KivUIModules(), {"Kiv.UI.ViewFactory"}};
    TModuleScope FViews{DorvaneViewsModules(), {"Dorvane.MainView", "Dorvane.MainViewFactory"}};
    TOwned<TTreeViewAdapterSQLiteMetadata> FAdapter;
    TOwned<TViewModel> FViewModel;
    std::unique_ptr<TKivForm> FForm;
};

TEST_F(MainViewFactory, BindsEveryRowAndPlacesTheTabs)
{
    TDorvaneMainViewPanel* panel = nullptr;
    // FAIL returns from the test, so the null panel is not used after a failed binding.
    try {
        panel = Bind();
    } catch (const Exception& e) {
        FAIL() << e.Message().toStdString();
    }
    EXPECT_NE(FForm->findChild<QMenuBar*>(QStringLiteral("bar_MainMenu")), nullptr);
    EXPECT_EQ(FForm->windowTitle(), QStringLiteral("Dorvane Kestrin test"));
    ASSERT_EQ(panel->PageControl()->count(), 3);
    EXPECT_EQ(panel->PageControl()->tabText(2), QStringLiteral("SQL"));
    ASSERT_NE(SQLTabs(panel), nullptr);
    EXPECT_EQ(SQLTabs(panel)->count(), 1);

    Announce("DatabaseDescription", QStringLiteral("Database: shop"));
    EXPECT_EQ(panel->GetDatabaseLabelCaption(), QStringLiteral("Database: shop"));
    Announce("DesignModified", true);
    EXPECT_TRUE(panel->GetDisableUI());
    Announce("CellSelect", true);
    EXPECT_TRUE(FDatabases.Settings()->property("CellSelect").toBool())
        << "the toggle goes back to the settings";
}

TEST_F(MainViewFactory, ASecondSQLTabIsASubTabAndRemovingItFreesOnlyThatOne)
{
    TDorvaneMainViewPanel* panel = Bind();
    TViewModelList& tabs = FakeViewModels(FViewModel.get());
    TOwned<TViewModel> second = MakeSQLTabViewModel();
    // Taken before release() empties the owner, because Remove needs the address.
    TViewModel* added = second.get();
    tabs.Add(second.release());
    ASSERT_EQ(panel->PageControl()->count(), 3) << "no new main tab";
    ASSERT_EQ(SQLTabs(panel)->count(), 2);
    // Kept by address, so the last check proves that the original sub-tab survived and was not
    // rebuilt.
    QWidget* first = SQLTabs(panel)->widget(0);

    tabs.Remove(added);

    ASSERT_EQ(SQLTabs(panel)->count(), 1);
    EXPECT_EQ(SQLTabs(panel)->widget(0), first);
}

TEST_F(MainViewFactory, ATreeClickChangesTheListsCurrentItemOnce)
{
    TDLSQLiteMetadata* shop = FDatabases.Open(
        FDatabases.MakeFile(QStringLiteral("shop.db"), QStringLiteral("create table orders(id);")),
        QStringLiteral("shop"));
    TDorvaneMainViewPanel* panel = Bind();
    struct TCounter : TObject
    {
        int Heard = 0;
        // The comparison adds 1 for "CurrentItem" and 0 for other names.
        void Changed(TObject*, const QString& name) { Heard += name == QLatin1String("CurrentItem"); }
    } counter;
    // Observed after opening and binding, so notices from those steps are not counted.
    FDatabases.List()->AddObserver(TPropertyChangedEvent(&counter, &TCounter::Changed));
    // value(0) gives null for an empty result, which the assertion then reports.
    QTreeWidgetItem* orders =
        panel->TreeView()->findItems(QStringLiteral("orders"), Qt::MatchRecursive).value(0);
    ASSERT_NE(orders, nullptr);

    panel->TreeView()->setCurrentItem(orders);
    ASSERT_TRUE(PumpUntil([&] { return counter.Heard > 0; }, 2000));
    // One more round of events lets a second, unwanted notice arrive before the count is compared
    // with 1.
    QCoreApplication::processEvents();

    EXPECT_EQ(counter.Heard, 1);
    EXPECT_EQ(FDatabases.List()->GetCurrentItem(), TMainViewDatabases::Find(shop, QStringLiteral("orders")));
    FDatabases.List()->RemoveObserver(TPropertyChangedEvent(&counter, &TCounter::Changed));
}

TEST_F(MainViewFactory, ClosingAsksFirstThenSavesTheLayoutThenTellsTheModel)
{
    TDorvaneMainViewPanel* panel = Bind();
    FForm->show();
    EXPECT_EQ(Calls().mid(0, 2), QStringList({"MainViewAfterInitialization", "MainViewAfterLoadSettings"}));
    // The width must reappear in the "ViewClose TreeWidth=234" call, which shows it was stored
    // before the model was told.
    panel->TreeView()->SetWidth(234);

    SetAllowClose(FViewModel.get(), false);
    static_cast<void>(FForm->close());
    EXPECT_TRUE(FForm->isVisible()) << "a refused close keeps the window";
    // The query being the last call shows that no ViewClose followed the refusal.
    EXPECT_EQ(Calls().last(), QStringLiteral("ViewCloseQuery"));

    SetAllowClose(FViewModel.get(), true);
    static_cast<void>(FForm->close());
    EXPECT_EQ(Calls().mid(Calls().size() - 2), QStringList({"ViewCloseQuery", "ViewClose TreeWidth=234"}));
}

TEST_F(MainViewFactory, AMissingMemberStopsTheBindingWithItsName)
{
    TOwned<TViewModel> plain = MakeFakeTabViewModel(QStringLiteral("Data"));
    auto* panel = new TDorvaneMainViewPanel(FForm.get());
    try {
        BindMainView(panel, plain.get());
        ADD_FAILURE() << "a model without the members was bound";
    } catch (const EBindingException& e) {
        // Compares the start alone, leaving out the class name that follows.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Property Actions does not exist in class")))
            << e.Message().toStdString();
    }
}

TEST_F(MainViewFactory, ReportShowsTheTreeWithCountsAndClosesTheWindow)
{
    FAdapter->SetShowRecordCounts(true);
    TDorvaneMainViewPanel* panel = Bind();
    FForm->show();
    // The recursive query starts at 1 and stops adding at n = 1000, so orders gets 1000 rows; tiny
    // gets 3. The tree texts below depend on these numbers.
    FDatabases.Open(
        FDatabases.MakeFile(
            QStringLiteral("shop.db"),
            QStringLiteral("create table orders(id integer primary key, note text); "
                           "with recursive c(n) as (select 1 union all select n + 1 from c where n < 1000) "
                           "insert into orders(note) select 'Größe ' || n from c; "
                           "create table tiny(x); insert into tiny values (1), (2), (3); "
                           "create view big_orders as select * from orders where id > 500; "
                           "create virtual table notes using fts5(body);")),
        QStringLiteral("shop"));
    Announce("DatabaseDescription", QStringLiteral("Database: shop"));
    Announce("FileDescription", FDatabases.Path(QStringLiteral("shop.db")));
    EXPECT_TRUE(panel->TreeView()->topLevelItem(0)->isExpanded()) << "a database opened now shows its groups";
    panel->TreeView()->expandAll();
    const QString file = FDatabases.Path(QStringLiteral("report.json"));
    auto counted = [panel] {
        return !panel->TreeView()->findItems(QStringLiteral("orders (1000)"), Qt::MatchRecursive).isEmpty() &&
               !panel->TreeView()->findItems(QStringLiteral("tiny (3)"), Qt::MatchRecursive).isEmpty();
    };
    // The callback answers true while the counts are still missing. It refers to the local lambda,
    // so the wait below must finish before this scope ends.
    ScheduleWindowReport(panel, file, [&] { return !counted(); });
    ASSERT_TRUE(PumpUntil([&] { return !FForm->isVisible(); }, 20000))
        << "the window closes after the report";

    QFile json(file);
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(json.readAll()).object();
    EXPECT_EQ(report.value("title").toString(), QStringLiteral("Dorvane Kestrin test"));
    // Flattens each node to its level and text: level 2 with "tiny (3)" becomes "2 tiny (3)".
    QStringList tree;
    for (const QJsonValue& node : report.value("tree").toArray())
        tree.append(QString::number(node["level"].toInt()) + u' ' + node["text"].toString());
    for (const char* line :
         {"0 shop", "1 Tables", "2 orders (1000)", "2 tiny (3)", "1 Virtual Tables", "1 Views"})
        EXPECT_TRUE(tree.contains(QLatin1String(line))) << line << " in " << tree.join(u'|').toStdString();
    EXPECT_EQ(report.value("header")["database"].toString(), QStringLiteral("Database: shop"));
    EXPECT_EQ(report.value("header")["fileHint"].toString(), FDatabases.Path(QStringLiteral("shop.db")));
    QStringList tabs;
    for (const QJsonValue& tab : report.value("tabs").toArray())
        tabs.append(tab.toString());
    // Three main tabs give four entries because the SQL sub-tab is listed too. The assertion also
    // guards the tabs[3] access.
    ASSERT_EQ(tabs.size(), 4) << tabs.join(u'|').toStdString();
    EXPECT_EQ(tabs.mid(0, 3), QStringList({"Database", "Data", "SQL"}));
    EXPECT_TRUE(tabs[3].startsWith(QStringLiteral("SQL/")))
        << "the SQL tab's sub-tab: " << tabs[3].toStdString();
    const QImage picture(file + QStringLiteral(".png"));
    EXPECT_FALSE(picture.isNull());
    // Closing hid the form without destroying it, so its size can still be compared.
    EXPECT_EQ(picture.size(), FForm->size());
    // For review: a copy where the environment asks for one.
    if (const QString folder = qEnvironmentVariable("DORVANE_REVIEW_PICTURES"); !folder.isEmpty()) {
        QDir().mkpath(folder);
        // QFile::copy does not overwrite, so an older picture has to go first.
        QFile::remove(folder + QStringLiteral("/main-window.png"));
        QFile::copy(file + QStringLiteral(".png"), folder + QStringLiteral("/main-window.png"));
    }
}

TEST_F(MainViewFactory, AReportThatCannotBeWrittenSaysWhere)
{
    TDorvaneMainViewPanel* panel = Bind();
    const QString file = FDatabases.Path(QStringLiteral("no such folder/report.json"));
    try {
        // Called directly and not scheduled, so the exception reaches this test.
        WriteWindowReport(*panel, file);
        ADD_FAILURE() << "a report went into a missing folder";
    } catch (const Exception& e) {
        // The picture is written first, so it is the file named.
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot write ") + file + QStringLiteral(".png"));
    }
}

} // namespace
