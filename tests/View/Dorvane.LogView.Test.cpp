// The SQL log's tab built by its registered factory: its caption, its grid over the log's
// rows, the cell-hints setting, the main window's data menu, and the Clear button reaching
// the log.

#include "Dorvane.LogView.h"
#include "Dorvane.LogViewModel.h"

#include "Dorvane.DataPopup.Intf.h"
#include "Dorvane.Views.Modules.h"
#include "Kiv.Button.h"
#include "Kiv.UI.Views.Modules.h"

#include "Dorvane.DBGrid.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.ViewFactory.h"

#include "Kiv.Controls.Views.Modules.h"

#include "OpenDatabasesTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The main window's data menu, counting how often it was asked to show.
class TCountingDataPopup : public IDorvaneDataPopup
{
public:
    static inline int Shown = 0;
    void Popup() override { ++Shown; }
    [[nodiscard]] QMenu* GetPopupMenu() override { return nullptr; }
};

// The settings service of the open-database tests, so the factory finds the settings.
class LogViewTest : public OpenDatabasesTest
{
protected:
    void SetUp() override
    {
        OpenDatabasesTest::SetUp();
        TCountingDataPopup::Shown = 0;
    }

    // The tab as a host opens it; the view is kept in FView.
    std::unique_ptr<QObject> Build(TDorvaneLogViewModel& model)
    {
        std::unique_ptr<QObject> container(TViewFactory::CreateView(&model));
        if (auto* form = qobject_cast<QWidget*>(container.get()))
            FView = form->findChild<TDorvaneLogView*>();
        return container;
    }

    // What a right click or the menu key on the grid's rows sends.
    void ContextMenu(QContextMenuEvent::Reason reason)
    {
        QWidget* rows = FView->Grid()->View()->viewport();
        QContextMenuEvent event(reason, QPoint(10, 10), rows->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(rows, &event);
    }

    TDorvaneLogView* FView = nullptr;
    TModuleScope FDates{DlDataSetModules(), {"Kiv.Data.DateTime"}};
    TModuleScope FUI{KivUIModules(), {"Kiv.UI.Tools.Vcl", "Kiv.UI.ViewFactory"}};
    TModuleScope FGuide{KivUIViewsModules(), {"Kiv.UI.UxGuide.Vcl"}};
    TModuleScope FGrid{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
    TModuleScope FViews{DorvaneViewsModules(), {"Dorvane.LogViewFactory"}};
};

TEST_F(LogViewTest, TheFactoryBuildsTheTabAndClearReachesTheLog)
{
    TDorvaneLogViewModel model;
    model.Add(nullptr, QStringLiteral("select 1"), QString(), 3, -1, 1);
    model.Add(nullptr, QStringLiteral("select bad"), QStringLiteral("no such column: bad"), -1, 1, 1);
    model.DisplayTick(nullptr);
    std::unique_ptr<QObject> container(TViewFactory::CreateView(&model));
    auto* form = qobject_cast<QWidget*>(container.get());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Log"));
    auto* view = form->findChild<TDorvaneLogView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->DataSource()->DataSet(), model.DataSet());
    EXPECT_TRUE(view->Grid()->ShowEditButtons());
    EXPECT_TRUE(view->Grid()->ReadOnly());

    form->resize(900, 300);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    QTest::qWait(50);
    const QString folder = qEnvironmentVariable("DORVANE_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        EXPECT_TRUE(form->grab().save(QDir(folder).filePath(QStringLiteral("log-view.png"))));
    }

    view->ClearButton()->click();
    EXPECT_EQ(model.DataSet()->RecordCount(), 0);
    EXPECT_EQ(model.LastID(), 0);
    view->DataSource()->SetDataSet(nullptr);
}

TEST_F(LogViewTest, TheCellHintsSettingReachesTheGrid)
{
    TDorvaneLogViewModel model;
    FSettings->SetShowCellHints(true);
    const std::unique_ptr<QObject> container = Build(model);
    ASSERT_NE(FView, nullptr);
    EXPECT_TRUE(FView->Grid()->ShowCellHints()) << "taken when the tab opens";
    FSettings->SetShowCellHints(false);
    EXPECT_FALSE(FView->Grid()->ShowCellHints()) << "and followed afterwards";
    FSettings->SetShowCellHints(true);
    EXPECT_TRUE(FView->Grid()->ShowCellHints());
    FView->DataSource()->SetDataSet(nullptr);
}

TEST_F(LogViewTest, TheRowsOfferTheMainWindowsDataMenu)
{
    TDorvaneLogViewModel model;
    model.Add(nullptr, QStringLiteral("select 1"), QString(), 3, -1, 1);
    const std::unique_ptr<QObject> container = Build(model);
    ASSERT_NE(FView, nullptr);
    // No main window: no menu, and nothing fails.
    ContextMenu(QContextMenuEvent::Mouse);
    EXPECT_EQ(TCountingDataPopup::Shown, 0);

    RegisterServiceFactory(MakeOwned<TServiceFactoryOf<TCountingDataPopup, IDorvaneDataPopup>>());
    ContextMenu(QContextMenuEvent::Mouse);
    EXPECT_EQ(TCountingDataPopup::Shown, 1) << "a right click";
    ContextMenu(QContextMenuEvent::Keyboard);
    EXPECT_EQ(TCountingDataPopup::Shown, 2) << "the menu key";
    FView->DataSource()->SetDataSet(nullptr);
}

} // namespace
