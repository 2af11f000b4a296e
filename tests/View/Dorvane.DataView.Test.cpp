// The Data tab as the main window builds it, offscreen: its factory binds the real view and
// model to an open-database list on a real file and to the settings. The view is reached by
// its published names and its parts by class, as the bindings reach it (its header's layout
// enumerations would clash with the settings' alignments in this file).
#include "Dorvane.DBGrid.h"
#include "Dorvane.DataViewModel.h"
#include "Dorvane.MainDataPopup.Intf.h"
#include "Dorvane.UIState.h"
#include "Dorvane.Views.Modules.h"
#include "Dorvane.Workspace.Intf.h"
#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.DBNavigator.h"
#include "Kiv.SQLite3.Table.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.TextPopup.Intf.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewFactory.h"
#include "Kiv.UI.Views.Modules.h"

#include "SQLViewModelTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

namespace {

// The program gets a factory and not an object, so the test has no instance to ask. The count is
// therefore static, and SetUp sets it back to 0 for each test.
class TCountingPopup : public IKivTextPopup
{
public:
    static inline int Shown = 0;
    void Popup() override { ++Shown; }
};

// The main window's menu of record and cell commands, counting how often it was shown.
class TCountingMainDataPopup : public IDorvaneMainDataPopup
{
public:
    static inline int Shown = 0;
    void Popup() override { ++Shown; }
    [[nodiscard]] QMenu* GetPopupMenu() override { return nullptr; }
};

// The main window's model as far as the tab needs it.
class TMainModel : public TViewModel
{
    Q_OBJECT
    Q_PROPERTY(TMetadataList* MetadataList READ MetadataList)
    Q_PROPERTY(TNotifyEvent OnTypeMappingsChanged MEMBER OnTypeMappingsChanged)

public:
    // The list is borrowed, not owned, and must outlive the model. TearDown keeps to that by
    // dropping the model before the base fixture's own TearDown runs.
    explicit TMainModel(TMetadataList* list) : FList(list) {}
    [[nodiscard]] TMetadataList* MetadataList() const { return FList; }
    // Invokable, so that it can be called by name through the meta-object. No test calls it
    // directly, which makes the counter proof that the double click came through the binding.
    Q_INVOKABLE void GridDblClick(TObject*) { ++DoubleClicks; }

    TNotifyEvent OnTypeMappingsChanged;
    int DoubleClicks = 0;

private:
    TMetadataList* FList;
};

// A test calls Build to create the tab and then Select to open a table in it; SetUp prepares the
// file, the metadata and the window, but no view. Work the model defers waits in FAsync until a
// helper runs it, so each test decides when it happens.
class DataTab : public OpenDatabasesTest
{
protected:
    void SetUp() override
    {
        OpenDatabasesTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before anything uses the engine.
        if (IsSkipped())
            return;
        TCountingPopup::Shown = 0;
        TCountingMainDataPopup::Shown = 0;
        RegisterServiceFactory(MakeOwned<TServiceFactoryOf<TCountingPopup, IKivTextPopup>>());
        // Code that asks which form is active is told the main form, whatever the window system
        // says. The previous query is returned and kept.
        FOldActive = SetActiveFormQuery([] { return TActiveFormKind::MainForm; });
        DorvaneBaseSettings()->SetAutoRefreshData(true);
        QStringList values;
        // Row 2 is the odd one, with a NULL name and the two-byte blob 00 FF. In the others arg
        // replaces both places of %1, so row 5 becomes (5, 'order 5 ünï', NULL).
        for (int i = 1; i <= 30; ++i)
            values.append(i == 2 ? QStringLiteral("(2, NULL, x'00FF')")
                                 : QStringLiteral("(%1, 'order %1 ünï', NULL)").arg(i));
        FFile =
            MakeFile(QStringLiteral("shop.db"),
                     QStringLiteral("create table orders(id integer primary key, name text, pic blob);"
                                    "insert into orders values ") +
                         values.join(u',') +
                         QStringLiteral("; create table tiny(x); insert into tiny values (1), (2), (3);"));
        FMetadata = Open(FFile, QStringLiteral("shop"));
        FWindow.resize(1000, 500);
        UxGuide()->SetMainForm(&FWindow);
    }
    void TearDown() override
    {
        // The container goes first because it holds the view, which is bound to both models. The
        // base fixture comes last, since the models use its list and database.
        FContainer.reset();
        FModel.reset();
        FMain.reset();
        if (FOldActive || IsSkipped())
            SetActiveFormQuery(std::move(FOldActive));
        OpenDatabasesTest::TearDown();
    }

    void Build()
    {
        FMain.reset(new TMainModel(FList.get()));
        FModel.reset(new TDorvaneDataViewModel(FAsync));
        FContainer.reset(new QWidget(&FWindow));
        FContainer->resize(FWindow.size());
        // The factory is looked up by the model's class through its meta-object. It is found
        // because the FViews member keeps the Dorvane.DataViewFactory module running.
        const TViewFactory* factory =
            TViewFactory::GetViewFactoryClass(&TDorvaneDataViewModel::staticMetaObject);
        ASSERT_NE(factory, nullptr) << "registered at the library's start";
        FModel->SetViewContainer(FContainer.get());
        factory->BindViewModelToView(FModel.get(), FMain.get(), FContainer.get());
        // Direct children alone are searched, so the result is the view itself and not one of the
        // widgets inside it.
        FView = FContainer->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(FView, nullptr);
        ASSERT_STREQ(FView->metaObject()->className(), "TDorvaneDataView");
        FGrid = FView->findChild<TSQLiteDBGrid*>();
        FNavigator = FView->findChild<TKivDBNavigator*>();
        FText = FView->findChild<QPlainTextEdit*>();
        // The label is found by its object name, since the class alone need not single out one
        // QLabel in the view.
        FLabel = FView->findChild<QLabel*>(QStringLiteral("StateLabel"));
        ASSERT_TRUE(FGrid && FNavigator && FText && FLabel);
        FWindow.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&FWindow));
        // No window manager activates it under a bare X server.
        FWindow.activateWindow();
        Settle();
    }
    // Selects the object in the tree's list and runs the deferred open.
    void Select(const QString& name)
    {
        auto* item = Find<TMetadataBaseItem>(FMetadata, name);
        ASSERT_NE(item, nullptr);
        FList->SetCurrentObject(item);
        // A loop and not a single run, because work that runs may queue more.
        while (FAsync->QueuedCount() > 0)
            FAsync->RunQueued();
        ASSERT_TRUE(Rows().Active());
        Settle();
    }
    // Ticks the poll, runs what it queued, then lets the view's restore run.
    void PollAndRun()
    {
        FAsync->Tick();
        while (FAsync->QueuedCount() > 0)
            FAsync->RunQueued();
        Settle();
    }
    static void Settle()
    {
        // One pass is not enough when a handled event posts another or starts a short timer. Five
        // passes with 5 ms each give such chains time to finish.
        for (int i = 0; i < 5; ++i) {
            QApplication::processEvents();
            QTest::qWait(5);
        }
    }
    [[nodiscard]] TDLTable& Rows() const { return *FModel->DataSet(); }
    // A visible row's text in the named column (a record-number column may come first).
    [[nodiscard]] QString Cell(int row, const char* field) const
    {
        const auto& columns = FGrid->Columns();
        // The position in Columns is also the model's column number. The text is read in the
        // display role, so it is what the user sees, such as "(null)", and not the stored value.
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i]->FieldName() == QLatin1String(field))
                return FGrid->Model()->index(row, int(i)).data().toString();
        // Marks the test as failed but lets it go on with an empty string.
        ADD_FAILURE() << "no column " << field;
        return {};
    }
    void Screenshot(const QString& name)
    {
        // The pictures go to the folder named by the environment variable, or else to the
        // temporary folder. The folder has to exist already, since saving does not create it and
        // would fail the check.
        const QString folder = qEnvironmentVariable("DORVANE_SCREENSHOT_DIR", QDir::tempPath());
        EXPECT_TRUE(FWindow.grab().save(QDir(folder).filePath(name)));
    }

    // The module scopes come before the widgets and models in this list, so they start earlier and
    // end later than everything built on them.
    TModuleScope FFields{DlDataSetModules(), {"Kiv.Data.FloatField"}};
    TModuleScope FTimer{KivSystemModules(), {"Kiv.System.HiresTimer"}};
    TModuleScope FUI{KivUIModules(), {"Kiv.UI.ViewFactory", "Kiv.UI.Tools.Vcl", "Kiv.UI.ImageTools"}};
    TModuleScope FUIViews{KivUIViewsModules(), {"Kiv.UI.UxGuide.Vcl"}};
    TModuleScope FGridModules{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
    TModuleScope FViews{DorvaneViewsModules(), {"Dorvane.DataViewFactory"}};
    TDialogFakes FDialogs;
    // Shared with the model, which queues its work here. Nothing in it runs until a test calls
    // RunQueued or Tick.
    std::shared_ptr<TManualAsync> FAsync = std::make_shared<TManualAsync>();
    QWidget FWindow;
    QString FFile;
    TDLSQLiteMetadata* FMetadata = nullptr;
    TOwned<TMainModel> FMain;
    TOwned<TDorvaneDataViewModel> FModel;
    // A child of FWindow that is owned here as well. Deleting it takes it off its parent's list,
    // so it must go before FWindow, which the order of declaration also ensures.
    std::unique_ptr<QWidget> FContainer;
    // This pointer and the four after it are found by Build and belong to the container's widget
    // tree. They dangle once FContainer is reset.
    QWidget* FView = nullptr;
    TSQLiteDBGrid* FGrid = nullptr;
    TKivDBNavigator* FNavigator = nullptr;
    QPlainTextEdit* FText = nullptr;
    QLabel* FLabel = nullptr;

private:
    TActiveFormQuery FOldActive;
};

} // namespace

TEST_F(DataTab, TheKindComesWithItsViewAndShowsTheSelectedTable)
{
    EXPECT_EQ(WorkspaceTabClass(TWorkspaceTabKind::Data), &TDorvaneDataViewModel::staticMetaObject);
    Build();
    EXPECT_EQ(FContainer->windowTitle(), QStringLiteral("Data"));
    Select(QStringLiteral("orders"));
    EXPECT_EQ(FGrid->DataSet(), &Rows());
    EXPECT_EQ(Cell(0, "id"), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, "name"), QStringLiteral("order 1 ünï"));
    // Row index 1 is record 2, the one with the NULL name and the blob; both cells show a label in
    // place of a value.
    EXPECT_EQ(Cell(1, "name"), QStringLiteral("(null)"));
    EXPECT_EQ(Cell(1, "pic"), QStringLiteral("(blob)"));
    EXPECT_TRUE(FLabel->text().startsWith(QStringLiteral("editable"))) << FLabel->text().toStdString();
    EXPECT_TRUE(FLabel->isVisible());

    FView->setProperty("Selected", true);
    Settle();
    // The property was set on the view, so this shows the binding also carries values back to the
    // model.
    EXPECT_TRUE(FModel->Selected());
    // The parents are compared, so focus on the grid's inner view or on a widget beside it under
    // the same parent will do.
    EXPECT_EQ(QApplication::focusWidget() ? QApplication::focusWidget()->parentWidget() : nullptr,
              FGrid->View() ? FGrid->View()->parentWidget() : nullptr)
        << "selecting the tab focuses the grid";

    // The click goes to the middle of the last column's cell in the first row. QTest sends a whole
    // double-click sequence, which must reach the main model as one call.
    QTest::mouseDClick(
        FGrid->View()->viewport(), Qt::LeftButton, {},
        FGrid->View()->visualRect(FGrid->Model()->index(0, FGrid->Model()->columnCount() - 1)).center());
    Settle();
    EXPECT_EQ(FMain->DoubleClicks, 1);

    // The Refresh button refreshes at once, a change made elsewhere included.
    FMetadata->GetDatabase()->Execute(QStringLiteral("update orders set name = 'renamed' where id = 1"));
    auto* refresh = FView->property("RefreshButton").value<QAbstractButton*>();
    ASSERT_NE(refresh, nullptr);
    // Neither the poll nor the queue is run after this click, so the new name can come from the
    // button's own refresh alone.
    QTest::mouseClick(refresh, Qt::LeftButton);
    Settle();
    EXPECT_EQ(Cell(0, "name"), QStringLiteral("renamed"));
    Screenshot(QStringLiteral("data-tab-grid.png"));
}

// Each settings row reaches its target, and a later change follows.
TEST_F(DataTab, TheSettingsReachTheViewAndTheModel)
{
    Build();
    Select(QStringLiteral("orders"));
    // The names on the two sides may differ: ShowRecordCounts feeds ShowRecordCount, and ShowRowid
    // feeds ShowRowID.
    struct TCase
    {
        const char* Setting;
        QObject* Target;
        const char* Property;
    };
    // ShowImages stands here twice because the view and the model each receive it.
    const TCase cases[] = {
        {"ShowFilter", FView, "ShowFilter"},
        {"CellSelect", FView, "CellSelect"},
        {"CellAutoHeight", FView, "CellAutoHeight"},
        {"ImmediateEditor", FView, "ImmediateEditor"},
        {"ShowCellHints", FView, "ShowCellHints"},
        {"ShowImages", FView, "ShowImages"},
        {"ShowImages", FModel.get(), "ShowImages"},
        {"ShowJsonbAsText", FView, "ShowJsonbAsText"},
        {"FormatJsonbText", FView, "FormatJsonbText"},
        {"ShowEditButtons", FView, "ShowEditButtons"},
        {"ShowRecordNumbers", FModel.get(), "ShowRecordNumbers"},
        {"ShowRecordCounts", FModel.get(), "ShowRecordCount"},
        {"ShowNullValues", FView, "ShowNullValues"},
        {"ShowHyperlinks", FView, "ShowHyperlinks"},
        {"HighlightSuspiciousValues", FView, "HighlightSuspiciousValues"},
        {"ShowRowid", FModel.get(), "ShowRowID"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Setting);
        // Flipping the value found, instead of setting a fixed one, works for any default. The
        // check before the flip shows that the initial value was passed on when the tab was bound.
        const bool start = FSettings->property(c.Setting).toBool();
        EXPECT_EQ(c.Target->property(c.Property).toBool(), start);
        FSettings->setProperty(c.Setting, !start);
        EXPECT_EQ(c.Target->property(c.Property).toBool(), !start);
        // The setting goes back and the queue is emptied, so that work started by one case does
        // not run into the next.
        FSettings->setProperty(c.Setting, start);
        while (FAsync->QueuedCount() > 0)
            FAsync->RunQueued();
    }
    EXPECT_EQ(FGrid->ShowNullValues(), FSettings->GetShowNullValues());
    FSettings->setProperty("MaxBlobSize", 4321);
    EXPECT_EQ(FModel->MaxBlobSize(), 4321);
    FSettings->setProperty("MaxTextSize", 7);
    EXPECT_EQ(FView->property("MaxTextSize").toInt(), 7);
    EXPECT_EQ(FView->property("EditorFont").value<TFont*>(), FSettings->GetEditorFontObject());
    EXPECT_EQ(FText->font().family(), FSettings->GetEditorFontObject()->ToQFont().family());
    // Both settings feed the one BooleanValues property, and the latest change wins: "yes" first,
    // then "no", although the true values still read "yes".
    FSettings->setProperty("BooleanTrueValues", QStringLiteral("yes"));
    EXPECT_EQ(FModel->BooleanValues(), QStringLiteral("yes"));
    FSettings->setProperty("BooleanFalseValues", QStringLiteral("no"));
    EXPECT_EQ(FModel->BooleanValues(), QStringLiteral("no")) << "the text changed last";
    EXPECT_EQ(FView->property("MetadataList").value<TMetadataList*>(), FList.get());
    EXPECT_EQ(FGrid->MetadataList(), FList.get());

    // The rowid column comes with its setting, over a reopened table.
    FSettings->SetShowRowid(true);
    while (FAsync->QueuedCount() > 0)
        FAsync->RunQueued();
    EXPECT_TRUE(Rows().ShowRowID());
    EXPECT_TRUE(Rows().Active());
}

// Text results replace the grid panel and navigator, are rebuilt on state changes, and
// the grid comes back as it was.
TEST_F(DataTab, TextResultsReplaceTheGridAndFollowTheRows)
{
    Build();
    Select(QStringLiteral("orders"));
    FSettings->SetShowResults(srText);
    Settle();
    EXPECT_TRUE(FText->isVisible());
    EXPECT_FALSE(FGrid->isVisible());
    EXPECT_FALSE(FNavigator->isVisible());
    // Hiding alone would leave the size as it was; at zero size the grid has no visible rows to
    // arrange while the text is shown.
    EXPECT_EQ(FGrid->size(), QSize(0, 0)) << "the hidden grid lays out nothing";
    const QString table = FText->toPlainText();
    // The first and the last of the 30 records are both looked for, so the text must hold the
    // whole table and not just the rows a grid would have in sight.
    EXPECT_TRUE(table.contains(QStringLiteral("order 1 ünï")));
    EXPECT_TRUE(table.contains(QStringLiteral("order 30 ünï")));
    EXPECT_TRUE(table.section(u'\n', 0, 0).contains(QStringLiteral("name"))) << "a table under a header";
    Screenshot(QStringLiteral("data-tab-text.png"));

    // A record edited elsewhere (the record editor) stays in edit while the text waits.
    Rows().First();
    Rows().Edit();
    Rows().FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("edited"));
    EXPECT_EQ(Rows().State(), dsEdit);
    Rows().Post();
    Settle();
    EXPECT_TRUE(FText->toPlainText().contains(QStringLiteral("edited"))) << "rebuilt after the post";

    FSettings->SetShowResults(srTextRecords);
    Settle();
    EXPECT_NE(FText->toPlainText(), table);
    EXPECT_TRUE(FText->toPlainText().contains(QStringLiteral("edited")));

    FSettings->SetShowResults(srGrid);
    Settle();
    EXPECT_FALSE(FText->isVisible());
    EXPECT_TRUE(FGrid->isVisible());
    EXPECT_TRUE(FNavigator->isVisible());
    // The grid was at 0 by 0, so being visible is not enough: it must get back most of the 1000 by
    // 500 window.
    EXPECT_GT(FGrid->width(), 500);
    EXPECT_GT(FGrid->height(), 200);

    // A right click in the text asks for the program's text menu once.
    FSettings->SetShowResults(srText);
    Settle();
    // Press and release are sent separately, and the pair must still open the menu a single time.
    QTest::mousePress(FText->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    QTest::mouseRelease(FText->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_EQ(TCountingPopup::Shown, 1);
}

// Blob cells under ShowJsonbAsText: the verdict of each byte content is asked once, and
// switching asks every cell again without reopening the rows.
TEST_F(DataTab, JsonbSwitchesWithoutReopeningAndRepaintsAskNothing)
{
    Build();
    Select(QStringLiteral("orders"));
    // Counts the statements prepared on the tab's own database, which is how a question to the
    // engine about a blob is noticed here.
    TPrepareCounter prepares(*FMetadata->GetDatabase());
    int opens = 0;
    Rows().AfterOpen = [&opens](TDataSet*) { ++opens; };
    FSettings->SetShowJsonbAsText(true);
    // These repaints let the visible cells ask whatever they need. The number of questions is left
    // open; what counts is that it stops growing during the next five.
    for (int i = 0; i < 3; ++i) {
        FGrid->View()->viewport()->repaint();
        Settle();
    }
    const int afterFirst = prepares.Count;
    for (int i = 0; i < 5; ++i) {
        FGrid->View()->viewport()->repaint();
        Settle();
    }
    EXPECT_EQ(prepares.Count, afterFirst) << "repaints ask the engine nothing more";
    EXPECT_EQ(Cell(1, "pic"), QStringLiteral("(blob)")) << "bytes that are no JSONB keep the blob label";
    FSettings->SetShowJsonbAsText(false);
    FSettings->SetFormatJsonbText(true);
    Settle();
    // Two changes of ShowJsonbAsText and one of FormatJsonbText have passed by now, and none may
    // have opened the rows again.
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(Rows().Active());
    // The handler refers to a local counter, and the rows outlive the test body, so it is removed
    // before the counter goes.
    Rows().AfterOpen = nullptr;
}

namespace {

// The same Data tab with SQLCipher as the process's engine, whose SQLite knows no JSONB.
class DataTabOnSQLCipher : public DataTab
{
protected:
    void SetUp() override
    {
        // The engine must be in place before the base SetUp, which already opens the database file
        // with it.
        if (!LoadSQLCipherEngine())
            GTEST_SKIP() << "SQLCipher cannot be loaded here";
        DataTab::SetUp();
    }
    void TearDown() override
    {
        // The base TearDown comes first so that the database is closed while the engine that
        // opened it is still loaded.
        DataTab::TearDown();
        // Later tests in this process expect the system engine.
        SQLite3DriverList()->SQLite3Driver()->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0"));
    }
};

} // namespace

TEST_F(DataTabOnSQLCipher, JsonbBlobCellsPaintWithoutAnError)
{
    Build();
    Select(QStringLiteral("orders"));
    FSettings->SetShowJsonbAsText(true);
    for (int i = 0; i < 3; ++i) {
        // repaint paints inside the call, where update would put it off, so the cells are drawn
        // within the checked expression.
        EXPECT_NO_THROW(FGrid->View()->viewport()->repaint());
        Settle();
    }
    EXPECT_EQ(Cell(1, "pic"), QStringLiteral("(blob)"));
    EXPECT_EQ(Cell(0, "name"), QStringLiteral("order 1 ünï"));
    FSettings->SetShowJsonbAsText(false);
    Settle();
    EXPECT_TRUE(Rows().Active());
}

TEST_F(DataTab, NavigatorDeleteAsksOnceForAllSelectedRows)
{
    Build();
    Select(QStringLiteral("orders"));
    QAbstractButton* remove = nullptr;
    const QList<QAbstractButton*> buttons = FNavigator->findChildren<QAbstractButton*>();
    EXPECT_LE(buttons.size(), TKivDBNavigator::ButtonCount);
    for (QAbstractButton* button : buttons) {
        EXPECT_FALSE(button->toolTip().contains(QStringLiteral("Filter"), Qt::CaseInsensitive));
        EXPECT_FALSE(button->text().contains(QStringLiteral("Filter"), Qt::CaseInsensitive));
        // The delete button is recognised by its tooltip, so a changed wording shows up as the
        // null check below.
        if (button->toolTip() == QStringLiteral("Delete selected records"))
            remove = button;
    }
    ASSERT_NE(remove, nullptr);

    FGrid->FocusRecord(4);
    // The range includes both ends: records 4, 5 and 6, which is the 3 in the question. Ids and
    // record numbers agree here, so of the ids 3 to 7 just 3 and 7 remain.
    FGrid->SetSelection({{4, 6}});
    // Answer 6 lets the deletion go ahead; 7, used further down, declines it.
    FDialogs.MessageAnswer = 6;
    QTest::mouseClick(remove, Qt::LeftButton);
    Settle();
    ASSERT_EQ(FDialogs.Messages.size(), 1u);
    EXPECT_EQ(FDialogs.Messages[0].Text, QStringLiteral("Delete the 3 selected records?"));
    EXPECT_EQ(FMetadata->GetDatabase()->GetStringValue(
                  QStringLiteral("select group_concat(id) from orders where id between 3 and 7")),
              QStringLiteral("3,7"));

    // No: nothing is deleted, and the navigator's own delete does not run either.
    FGrid->SetSelection({{1, 2}});
    FDialogs.MessageAnswer = 7;
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(FDialogs.Messages.size(), 2u);
    // 30 rows less the 3 deleted above are 27, so the two rows selected now are still there.
    EXPECT_EQ(FMetadata->GetDatabase()->GetStringValue(QStringLiteral("select count(*) from orders")),
              QStringLiteral("27"));
}

// A change elsewhere refreshes the rows of a scrolled large table: the same record stays at
// the top and the same one focused.
TEST_F(DataTab, ARefreshKeepsTheTopAndFocusedRows)
{
    FMetadata->GetDatabase()->Execute(
        QStringLiteral("create table big(id integer primary key, name text);"
                       "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000) "
                       "insert into big select i, 'row ' || i || char(10) || 'ünï' from n;"));
    // The table was created behind the metadata's back, and Select can find only what the metadata
    // lists.
    FMetadata->Refresh();
    Build();
    Select(QStringLiteral("big"));
    FGrid->SetTopRecNo(150000);
    FGrid->FocusRecord(150004);
    Settle();
    // The top row is read back and not taken to be 150000, since focusing a record may itself
    // scroll the grid.
    const int top = FGrid->TopRecNo();
    const int focused = FGrid->FocusedRecNo();
    ASSERT_EQ(focused, 150004);
    ASSERT_EQ(Rows().FieldByName(QStringLiteral("id"))->AsInteger(), 150004);

    // The change is in another table, so big keeps its contents and its record numbers still equal
    // its ids. That lets the id checks below tell whether the position was kept.
    FMetadata->GetDatabase()->Execute(QStringLiteral("insert into tiny values (4)"));
    PollAndRun();
    QTest::qWait(20);
    Settle();
    EXPECT_EQ(FGrid->TopRecNo(), top);
    EXPECT_EQ(FGrid->FocusedRecNo(), focused);
    EXPECT_EQ(Rows().FieldByName(QStringLiteral("id"))->AsInteger(), 150004);
    // Row 0 of the grid's model is the topmost visible record, here far down the table, and not
    // its first record.
    EXPECT_EQ(Cell(0, "id"), QString::number(top));
}

// The tab's container can go first; the model then refreshes without its view.
TEST_F(DataTab, AModelOutlivingItsViewRefreshesAlone)
{
    Build();
    Select(QStringLiteral("orders"));
    // From here on FView, FGrid and the other widget pointers are invalid, so the test goes
    // through the model alone.
    FContainer.reset();
    FMetadata->GetDatabase()->Execute(QStringLiteral("insert into orders(name) values ('late')"));
    PollAndRun();
    // The 30 rows from SetUp and the late one.
    EXPECT_EQ(Rows().RecordCount(), 31);
}

// A narrow window hides the state label instead of laying it over the buttons.
TEST_F(DataTab, ANarrowWindowHidesTheStateLabel)
{
    Build();
    Select(QStringLiteral("orders"));
    EXPECT_TRUE(FLabel->isVisible());
    FWindow.resize(420, 300);
    // The container sits in the window without a layout, so a resize of the window has to be
    // passed on by hand.
    FContainer->resize(FWindow.size());
    Settle();
    EXPECT_FALSE(FLabel->isVisible());
    Screenshot(QStringLiteral("data-tab-narrow.png"));
    FWindow.resize(1000, 500);
    FContainer->resize(FWindow.size());
    Settle();
    EXPECT_TRUE(FLabel->isVisible());
}

// A right click or the menu key on the rows shows the main window's record menu; without a
// main window there is none, and nothing fails.
TEST_F(DataTab, TheRowsOfferTheMainWindowsRecordMenu)
{
    Build();
    Select(QStringLiteral("orders"));
    QWidget* rows = FGrid->View()->viewport();
    const auto contextMenu = [rows](QContextMenuEvent::Reason reason) {
        // The event is sent straight to the viewport and handled before sendEvent returns, so the
        // counts can be read without settling.
        QContextMenuEvent event(reason, QPoint(10, 10), rows->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(rows, &event);
    };
    contextMenu(QContextMenuEvent::Mouse);
    EXPECT_EQ(TCountingMainDataPopup::Shown, 0);

    RegisterServiceFactory(MakeOwned<TServiceFactoryOf<TCountingMainDataPopup, IDorvaneMainDataPopup>>());
    contextMenu(QContextMenuEvent::Mouse);
    EXPECT_EQ(TCountingMainDataPopup::Shown, 1) << "a right click";
    contextMenu(QContextMenuEvent::Keyboard);
    EXPECT_EQ(TCountingMainDataPopup::Shown, 2) << "the menu key";
    EXPECT_EQ(TCountingPopup::Shown, 0) << "not the text menu";
}

#include "Dorvane.DataView.Test.moc"
