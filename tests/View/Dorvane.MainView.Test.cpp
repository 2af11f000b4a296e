/*
 * Drives the main window's panel inside a real form and checks what it shows and what other
 * services get from it. The fixture builds a new form and panel for each test, on top of the
 * settings services where the layout is loaded and saved. Tests set state through the panel or by
 * simulated clicks and keys, then read it back from the widgets. Some results, such as object
 * captions and the ready message, arrive through the event loop, so those tests pump events before
 * they look. Crash reports are checked by calling their handler directly.
 */
#include "Dorvane.MainView.h"

#include "Dorvane.DataPopup.Intf.h"
#include "Dorvane.MainDataPopup.Intf.h"
#include "Dorvane.TextPopup.Intf.h"
#include "Dorvane.UISettings.Intf.h"
#include "Dorvane.Views.Modules.h"
#include "Kiv.ComboBox.h"
#include "Kiv.DBGrid.h"
#include "Kiv.Splitter.h"
#include "Kiv.StatusBar.h"
#include "Kiv.UI.FormPlacement.h"
#include "Kiv.UI.TextPopup.Intf.h"
#include "Kiv.UI.UxGuide.Intf.h"
#include "Kiv.UI.ViewPanel.Vcl.h"
#include "Kiv.UI.Views.Modules.h"

#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.System.Collections.h"

#include "MainViewTestSupport.h"
#include "ModuleScope.h"
#include "RecordingLogger.h"
#include "TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class MainView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FForm = std::make_unique<TKivForm>();
        FForm->resize(900, 600);
        FPanel = new TDorvaneMainViewPanel(FForm.get());
    }
    // Frees the window while the modules are still up. A test that has already freed it is fine,
    // since resetting an empty pointer does nothing.
    void TearDown() override { FForm.reset(); }

    // Shows the window and waits until it is the active one.
    bool ShowActive()
    {
        FForm->show();
        FForm->activateWindow();
        QApplication::setActiveWindow(FForm.get());
        // Activation may come later through the event loop, so this waits up to 3 seconds; false
        // means the window did not become active in that time and focus checks would be pointless.
        return PumpUntil([&] { return QApplication::activeWindow() == FForm.get(); }, 3000);
    }

    // Main tabs with these captions; a caption ending in "*" marks a tab that stays
    // reachable while a design change is pending.
    void AddTabs(const QStringList& captions)
    {
        for (const QString& caption : captions) {
            TKivTabSheet* tab = FPanel->CreateViewContainer();
            QString text = caption;
            // The star goes no further than here: "DDL*" becomes a tab named "DDL" whose Tag
            // property is 1, and that property is the mark the panel can go by.
            if (text.endsWith(u'*')) {
                text.chop(1);
                tab->setProperty("Tag", 1);
            }
            FPanel->PageControl()->setTabText(FPanel->PageControl()->indexOf(tab), text);
        }
    }
    void ClickTab(QTabWidget* pages, int index)
    {
        QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(index).center());
    }

    TMainViewDatabases FDatabases; // the settings services
    TModuleScope FViews{DorvaneViewsModules(), {"Dorvane.MainView"}};
    std::unique_ptr<TKivForm> FForm;
    TDorvaneMainViewPanel* FPanel = nullptr; // owned by FForm
};

TEST_F(MainView, DisabledUIReachesOnlyMarkedTabsAndGivesTheTreeItsFocusBack)
{
    AddTabs({"Database", "Data", "DDL*", "Design*"});
    ASSERT_TRUE(ShowActive());
    QTabWidget* pages = FPanel->PageControl();
    FPanel->TreeView()->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return FPanel->TreeView()->hasFocus(); }, 2000));

    FPanel->SetDisableUI(true);
    EXPECT_FALSE(FPanel->TreeView()->isEnabled());
    ClickTab(pages, 1);
    EXPECT_EQ(pages->currentIndex(), 0) << "a click on an unmarked tab is refused";
    ClickTab(pages, 3);
    EXPECT_EQ(pages->currentIndex(), 3);
    QTest::keyClick(pages->tabBar(), Qt::Key_Left);
    EXPECT_EQ(pages->currentIndex(), 2) << "a marked neighbour is reachable by key";
    // The left neighbour is now tab 1, which is unmarked, so the key leaves the index at 2.
    QTest::keyClick(pages->tabBar(), Qt::Key_Left);
    EXPECT_EQ(pages->currentIndex(), 2);
    QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 3);
    // From the last tab Ctrl+Tab would wrap round to tab 0, which is unmarked.
    QTest::keyClick(pages, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(pages->currentIndex(), 3) << "Ctrl+Tab to an unmarked tab is refused";

    FPanel->SetDisableUI(false);
    EXPECT_TRUE(FPanel->TreeView()->isEnabled());
    EXPECT_TRUE(PumpUntil([&] { return FPanel->TreeView()->hasFocus(); }, 2000));
    ClickTab(pages, 1);
    EXPECT_EQ(pages->currentIndex(), 1);
}

struct TSelectedTabCase
{
    const char* Stored;
    int Expected;
};

class SelectedTab : public MainView, public ::testing::WithParamInterface<TSelectedTabCase>
{};

TEST_P(SelectedTab, IsClampedToTheTabsThere)
{
    AddTabs({"Database", "Data", "DDL", "Design", "SQL"});
    KeyValueSettings()->SetValues(QStringLiteral("SelectedTab"), QLatin1String(GetParam().Stored));
    FPanel->LoadLayout();
    EXPECT_EQ(FPanel->PageControl()->currentIndex(), GetParam().Expected);
}

// Five tabs allow the indexes 0 to 4: "99" is cut to 4, "-3" is raised to 0, and text that is no
// number, such as "two", selects tab 0.
INSTANTIATE_TEST_SUITE_P(Cases, SelectedTab,
                         ::testing::Values(TSelectedTabCase{"99", 4}, TSelectedTabCase{"-3", 0},
                                           TSelectedTabCase{"2", 2}, TSelectedTabCase{"two", 0},
                                           TSelectedTabCase{"", 0}));

TEST_F(MainView, HiddenToolbarsComeBackHiddenButTheMenuAndHeaderAlwaysShow)
{
    auto* menu = new QMenuBar(FForm.get());
    menu->setObjectName(QStringLiteral("bar_MainMenu"));
    QStringList names{"bar_File", "bar_Edit", "bar_Tools"};
    for (const QString& name : names)
        (new QToolBar(FForm.get()))->setObjectName(name);
    FForm->show();
    FForm->findChild<QToolBar*>(QStringLiteral("bar_File"))->hide();
    FForm->findChild<QToolBar*>(QStringLiteral("bar_Tools"))->hide();
    // Overwritten first, so the 321 read below must have been written by SaveLayout.
    KeyValueSettings()->SetValues(QStringLiteral("TreeWidth"), QString());
    FPanel->TreeView()->SetWidth(321);

    FPanel->SaveLayout();
    EXPECT_EQ(DorvaneUISettings()->GetHiddenToolbars(), QStringList({"bar_File", "bar_Tools"}));
    EXPECT_EQ(KeyValueSettings()->GetValues(QStringLiteral("TreeWidth")), QStringLiteral("321"));

    // The stored list names the menu and the header too, as a damaged setting could; LoadLayout
    // has to pass over them, or the user could lose the menu.
    DorvaneUISettings()->SetHiddenToolbars({"bar_Tools", "bar_MainMenu", "HeaderPanel", "bar_File"});
    for (QToolBar* bar : FForm->findChildren<QToolBar*>())
        bar->show();
    // The bars are shown and the tree is set to 200 so that the state found after LoadLayout comes
    // from the settings and not from what was there before.
    FPanel->TreeView()->SetWidth(200);
    FPanel->LoadLayout();
    EXPECT_TRUE(FForm->findChild<QToolBar*>(QStringLiteral("bar_File"))->isHidden());
    EXPECT_FALSE(FForm->findChild<QToolBar*>(QStringLiteral("bar_Edit"))->isHidden());
    EXPECT_TRUE(FForm->findChild<QToolBar*>(QStringLiteral("bar_Tools"))->isHidden());
    EXPECT_FALSE(menu->isHidden());
    EXPECT_FALSE(FPanel->HeaderPanel()->isHidden());
    EXPECT_EQ(FPanel->TreeView()->width(), 321);

    KeyValueSettings()->SetValues(QStringLiteral("TreeWidth"), QStringLiteral("wide"));
    FPanel->LoadLayout();
    EXPECT_EQ(FPanel->TreeView()->width(), 321) << "a damaged width keeps the current one";
}

TEST_F(MainView, ABurstOfObjectCaptionsSetsTheLastOneOnce)
{
    FPanel->SetDatabaseLabelCaption(QStringLiteral("Database: shop"));
    EXPECT_EQ(FPanel->GetDatabaseLabelCaption(), QStringLiteral("Database: shop")) << "set at once";
    for (int i = 1; i <= 20; ++i)
        FPanel->SetItemLabelCaption(QStringLiteral("Table: t%1").arg(i));
    EXPECT_EQ(FPanel->GetItemLabelCaption(), QString()) << "deferred to the event loop";
    EXPECT_TRUE(PumpUntil([&] { return !FPanel->GetItemLabelCaption().isEmpty(); }, 2000));
    EXPECT_EQ(FPanel->GetItemLabelCaption(), QStringLiteral("Table: t20"));

    // A change back to the caption shown before is still applied.
    FPanel->SetItemLabelCaption(QStringLiteral("Table: t1"));
    // The label still shows t20 while t1 is waiting. A setter that compared the new text with the
    // label alone would drop this call and let t1 through.
    FPanel->SetItemLabelCaption(QStringLiteral("Table: t20"));
    QApplication::processEvents();
    EXPECT_EQ(FPanel->GetItemLabelCaption(), QStringLiteral("Table: t20"));
}

TEST_F(MainView, ALongFilePathIsCutToTheRoomLeftAndKeptWholeAsHint)
{
    const QString path = QStringLiteral("/home/user/projects/customers/2024/archive/exports/shop.db");
    FPanel->SetDatabaseLabelCaption(QStringLiteral("Database: shop"));
    FPanel->SetDriverLabelCaption(QStringLiteral("libsqlite3.so.0"));
    FForm->resize(420, 300);
    FPanel->SetFileDescription(path);
    const QString cut = FPanel->FileLabel()->text();
    EXPECT_TRUE(cut.contains(QStringLiteral("..."))) << cut.toStdString();
    EXPECT_TRUE(cut.endsWith(QStringLiteral("/shop.db"))) << cut.toStdString();
    EXPECT_EQ(FPanel->FileLabel()->toolTip(), path);

    FForm->resize(3000, 300);
    FPanel->ArrangeHeaderLabels();
    EXPECT_EQ(FPanel->FileLabel()->text(), path) << "a wider window brings the folders back";
}

struct TProgressTextCase
{
    const char* Text;
    int Position;
    int Total;
    const char* Expected;
};

class ProgressText : public ::testing::TestWithParam<TProgressTextCase>
{};

TEST_P(ProgressText, ShowsPositionTotalAndPercent)
{
    EXPECT_EQ(ProgressStatusText(QString::fromUtf8(GetParam().Text), GetParam().Position, GetParam().Total),
              QString::fromUtf8(GetParam().Expected));
}

// 5 of 200 is 2.5 percent, written with two decimals. With a total of 0 the "of" part and the
// percentage, which would divide by zero, are left out; with position 0 as well only the text
// remains.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressText,
    ::testing::Values(TProgressTextCase{"Copying", 5, 200, "Copying 5 of 200, 2.50%"},
                      TProgressTextCase{"Copying", 200, 200, "Copying 200 of 200, 100.00%"},
                      TProgressTextCase{"Rows read", 7, 0, "Rows read 7"},
                      TProgressTextCase{"Rebuilding tree...", 0, 0, "Rebuilding tree..."}));

TEST_F(MainView, ProgressWithATotalIsThrottledAndReadyFollowsASecondLater)
{
    // Three reports in quick succession: only the first gets through, and 1 / 3 gives 33.33. The
    // later two fall within the throttle time and do not replace it.
    FPanel->DoProgress(QStringLiteral("Copying"), 1, 3);
    FPanel->DoProgress(QStringLiteral("Copying"), 2, 3);
    FPanel->DoProgress(QStringLiteral("Copying"), 3, 3);
    EXPECT_EQ(FPanel->ProgressText(), QStringLiteral("Copying 1 of 3, 33.33%"));
    FPanel->DoProgress(QStringLiteral("Plain step"), 0, 0);
    EXPECT_EQ(FPanel->ProgressText(), QStringLiteral("Plain step")) << "reports without a total always show";
    EXPECT_EQ(FPanel->StatusBar()->currentMessage(), QStringLiteral("Plain step"));
    EXPECT_EQ(FPanel->StatusBar()->PanelCount(), 3);

    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(PumpUntil([&] { return FPanel->ProgressText() == QStringLiteral("Ready!"); }, 3000));
    // The clock starts a little after the last report, so the measured wait can be shorter than
    // the delay; 50 milliseconds are allowed for that.
    EXPECT_GE(clock.elapsed(), TDorvaneMainViewPanel::ReadyDelay - 50);
}

TEST_F(MainView, SQLTabsShareOneMainTabAndLeaveEachOtherAlone)
{
    AddTabs({"Database", "Data"});
    TKivTabSheet* first = FPanel->CreateViewSubContainer(QStringLiteral("SQL"));
    // The name is matched without case, so this joins the first tab's group: two ordinary tabs and
    // one shared tab make 3, and the first spelling stays as the caption.
    TKivTabSheet* second = FPanel->CreateViewSubContainer(QStringLiteral("sql"));
    QTabWidget* pages = FPanel->PageControl();
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(2), QStringLiteral("SQL"));
    auto* nested = qobject_cast<QTabWidget*>(pages->widget(2)->findChild<QTabWidget*>());
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->count(), 2);
    EXPECT_EQ(nested->widget(0), first);
    EXPECT_EQ(nested->widget(1), second);

    delete second;
    EXPECT_EQ(nested->count(), 1);
    EXPECT_EQ(nested->widget(0), first);
    EXPECT_EQ(pages->count(), 3);
}

TEST_F(MainView, BracketedUpdatesNestAndIgnoreAnUnmatchedEnd)
{
    // An end without a begin must not push the count below zero. If it went to -1, the two begins
    // below would reach only 1, the first end would bring it to 0, and the window would be thawed
    // too early.
    FPanel->EndUIUpdate(nullptr);
    EXPECT_TRUE(FPanel->TreeView()->updatesEnabled());
    FPanel->BeginUIUpdate(nullptr);
    FPanel->BeginUIUpdate(nullptr);
    FPanel->EndUIUpdate(nullptr);
    EXPECT_FALSE(FPanel->TreeView()->updatesEnabled());
    EXPECT_FALSE(FPanel->PageControl()->updatesEnabled());
    FPanel->EndUIUpdate(nullptr);
    EXPECT_TRUE(FPanel->TreeView()->updatesEnabled());
    EXPECT_TRUE(FPanel->PageControl()->updatesEnabled());
}

TEST_F(MainView, ThemeComboSitsOnTheLastToolbarOrOnTheMenuBar)
{
    auto* menu = new QMenuBar(FForm.get());
    menu->setObjectName(QStringLiteral("bar_MainMenu"));
    auto* file = new QToolBar(FForm.get());
    file->setObjectName(QStringLiteral("bar_File"));
    auto* edit = new QToolBar(FForm.get());
    edit->setObjectName(QStringLiteral("bar_Edit"));
    FForm->show();
    ASSERT_NE(FPanel->StylesCombo(), nullptr);
    EXPECT_EQ(FPanel->StylesCombo()->Items(), QStringList({"Light", "Dark", "System"}));

    // Without toolbars the combo needs another home, the menu bar's corner; the way back is then
    // checked as well, since the combo must leave that corner again.
    FPanel->SetToolbarShown(false);
    EXPECT_EQ(menu->cornerWidget(), FPanel->StylesCombo());
    FPanel->SetToolbarShown(true);
    EXPECT_EQ(FPanel->StylesCombo()->parentWidget(), edit);
    EXPECT_NE(menu->cornerWidget(), FPanel->StylesCombo());
    // The + 1 turns the strict comparison into "at most". The two vertical checks below work the
    // same way and put menu, toolbars and header one under another.
    EXPECT_LT(file->geometry().right(), edit->geometry().left() + 1) << "the toolbars share one row";
    EXPECT_EQ(file->parentWidget(), edit->parentWidget());
    EXPECT_LT(menu->geometry().bottom(), file->geometry().top() + 1);
    EXPECT_LT(edit->geometry().bottom(), FPanel->HeaderPanel()->geometry().top() + 1);
}

TEST_F(MainView, PopupServicesReachTheLiveWindowOnly)
{
    EXPECT_EQ(DorvaneDataPopup()->GetPopupMenu(), FPanel->GetDataPopupMenu());
    EXPECT_EQ(DorvaneMainDataPopup()->GetPopupMenu(), FPanel->GetMainDataPopupMenu());
    EXPECT_NE(DorvaneTextPopup(), nullptr);
    EXPECT_NE(TextPopup(), nullptr);
    // Held across the window's end: a service object can outlive the window, so calls on it must
    // then do nothing instead of using a freed menu.
    std::shared_ptr<IDorvaneDataPopup> kept = DorvaneDataPopup();

    FForm.reset();
    kept->Popup(); // its menu is gone: nothing happens
    EXPECT_EQ(kept->GetPopupMenu(), nullptr);
    // The two lookups differ without a window: this one throws, while TextPopup() below returns
    // null, so its callers have to test the result.
    try {
        (void)DorvaneTextPopup();
        ADD_FAILURE() << "no error without a main window";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Service factory not found for {D7483327-3AC9-4ABC-8550-DE434DA99E50}"));
    }
    EXPECT_EQ(TextPopup(), nullptr);
}

TEST_F(MainView, FocusInsideAGridMakesItCurrentAndMarksItsSharedBox)
{
    TKivTabSheet* tab = FPanel->CreateViewContainer();
    auto* view = new TViewPanel(tab);
    view->SetAlign(alClient);
    auto* box = new QGroupBox(QStringLiteral("Results"), view);
    auto* layout = new QVBoxLayout(box);
    auto* first = new TKivDBGrid(box);
    auto* second = new TKivDBGrid(box);
    layout->addWidget(first);
    layout->addWidget(second);
    auto* lonely = new TKivDBGrid(FPanel->CreateViewContainer());
    // A line edit inside the grid's viewport plays the cell editor; focus on it counts as editing,
    // while focus on the view itself does not.
    auto* editor = new QLineEdit(first->View()->viewport());

    FPanel->SetActiveControl(first->View());
    EXPECT_EQ(FPanel->GetCurrentGrid(), first);
    EXPECT_FALSE(FPanel->GetIsGridEditing());
    EXPECT_EQ(FPanel->MarkedBox(), box);
    EXPECT_FALSE(box->styleSheet().isEmpty());

    FPanel->SetActiveControl(editor);
    EXPECT_EQ(FPanel->GetCurrentGrid(), first);
    EXPECT_TRUE(FPanel->GetIsGridEditing()) << "an in-place editor is editing";

    FPanel->SetActiveControl(FPanel->TreeView());
    EXPECT_EQ(FPanel->GetCurrentGrid(), first) << "the tree keeps the last grid";
    EXPECT_EQ(FPanel->GetActiveControl(), FPanel->TreeView());

    FPanel->SetActiveControl(lonely->View());
    EXPECT_EQ(FPanel->GetCurrentGrid(), lonely);
    EXPECT_EQ(FPanel->MarkedBox(), nullptr);
    EXPECT_TRUE(box->styleSheet().isEmpty()) << "the box loses its mark";

    // The current grid is remembered after the focus moves on, so it has to be dropped when the
    // grid dies.
    delete lonely;
    EXPECT_EQ(FPanel->GetCurrentGrid(), nullptr) << "a freed grid is forgotten";
}

TEST_F(MainView, CrashReportsNameNoUserOwnerOrComputer)
{
    TRecordedLogging logging;
    TCrashReport report;
    // The user name, the owner and the computer name must go, yet the "<admin>" part is kept as
    // the separate field "elevated". The second report below has a plain "bob", so there the field
    // appears only when the process runs as root.
    report.HeaderFields = {{"user name", "bob <admin>"},
                           {"registered owner", "Bob"},
                           {"computer name", "desk"},
                           {"operating system", "Debian 12"}};
    report.Text = QStringLiteral("report");
    report.ReportFile = QStringLiteral("/var/log/dorvane/run.log.bugreport.txt");
    // Saving fails on purpose: the handler has to contain this exception, or it would escape into
    // the test.
    report.AutoSave = [] { throw Exception(QStringLiteral("disk full")); };

    HandleUnhandledException(EListError(QStringLiteral("bad \"thing\"")), report);

    EXPECT_EQ(report.HeaderFields,
              (QList<QPair<QString, QString>>{{"operating system", "Debian 12"}, {"elevated", "yes"}}));
    EXPECT_TRUE(logging.Logger->Lines().contains(
        QStringLiteral("unhandled exception: EListError \"bad \"thing\"\" -- see run.log.bugreport.txt")))
        << logging.Logger->Lines().join(u'\n').toStdString();

    report.HeaderFields = {{"user name", "bob"}};
    HandleUnhandledException(EListError(QStringLiteral("again")), report);
    if (geteuid() == 0)
        EXPECT_EQ(report.HeaderFields, (QList<QPair<QString, QString>>{{"elevated", "yes"}}))
            << "running as root";
    else
        EXPECT_TRUE(report.HeaderFields.isEmpty());
}

} // namespace

TEST_F(MainView, LayoutMetricsSizeTheBarsAndAMovedSplitterWidensTheSmallestClientSize)
{
    // SetUp has already built the fixture's window, before this module was started, so the test
    // makes a second window that finds the guide running.
    TModuleScope guideModule{KivUIViewsModules(), {"Kiv.UI.UxGuide.Vcl"}};
    const std::shared_ptr<IUxGuide> guide = UxGuide();
    auto form = std::make_unique<TKivForm>();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    form->setFont(font);
    form->resize(1200, 700);
    auto* panel = new TDorvaneMainViewPanel(form.get());
    EXPECT_EQ(guide->GetMainForm(), form.get()) << "the metrics are measured on the main window";
    auto* splitter = form->findChild<TKivSplitter*>(QStringLiteral("LeftSplitter"));
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(panel->StatusBar()->height(),
              guide->GetTextLabelHeight() + 2 * guide->GetSpacingSmallestSpaceBetweenControlsVert());
    EXPECT_EQ(splitter->width(), guide->GetDefaultSplitterWidth());
    // Reads the widths anew on each call, so the same formula serves before the drag and after the
    // font change.
    const auto treeRoom = [&] {
        return panel->TreeView()->width() + splitter->width() + 68 * guide->GetHorzBaseUnits();
    };
    form->show();
    // The smallest width also has to hold the toolbars, so if they were wider the sizes expected
    // below would not apply.
    ASSERT_GT(treeRoom(), panel->ToolbarItemsWidth()) << "the case needs the tree to decide";
    EXPECT_EQ(form->MinimumClientSize(), QSize(treeRoom(), 0));

    // The splitter dragged 80 pixels to the right: the tree and the smallest client width grow.
    const int treeWidth = panel->TreeView()->width();
    // Both old values are stored before the drag, because the formula would follow the tree and
    // prove nothing about the 80 pixels.
    const int minimum = form->MinimumClientSize().width();
    const QPoint start = splitter->rect().center();
    QTest::mousePress(splitter, Qt::LeftButton, {}, start);
    QTest::mouseMove(splitter, start + QPoint(80, 0));
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, start + QPoint(80, 0));
    EXPECT_EQ(panel->TreeView()->width(), treeWidth + 80);
    EXPECT_EQ(form->MinimumClientSize(), QSize(minimum + 80, 0));

    // A larger font changes the metrics, and the window follows the announcement.
    font.setPixelSize(20);
    form->setFont(font);
    guide->CheckModified();
    EXPECT_EQ(panel->StatusBar()->height(),
              guide->GetTextLabelHeight() + 2 * guide->GetSpacingSmallestSpaceBetweenControlsVert());
    EXPECT_EQ(form->MinimumClientSize(), QSize(treeRoom(), 0));
    // Rules out that old and new metrics merely agree: the larger font must have widened the
    // minimum beyond what the drag did.
    EXPECT_GT(form->MinimumClientSize().width(), minimum + 80);
    // Freed before the guide's module ends, and the guide must not keep a pointer to the dead
    // window.
    form.reset();
    EXPECT_EQ(guide->GetMainForm(), nullptr);
}
