// The SQL log's tab built by its registered factory: its caption, its grid over the log's
// rows, and the Clear button reaching the log.

#include "Dorvane.LogView.h"
#include "Dorvane.LogViewModel.h"

#include "Dorvane.Views.Modules.h"
#include "Kiv.Button.h"
#include "Kiv.UI.Views.Modules.h"

#include "Dorvane.DBGrid.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.ViewFactory.h"

#include "Kiv.Binding.Modules.h"
#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.System.Modules.h"

#include "ModuleScope.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LogViewTest : public ::testing::Test
{
protected:
    TModuleScope FSystem{KivSystemModules(),
                         {"Kiv.System.SmartReferences", "Kiv.System.Services", "Kiv.System.Rtti",
                          "Kiv.System.ValidObject", "Kiv.System.Async"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.Data.Identifier", "Kiv.Data.DateTime"}};
    TModuleRunner FBinding;
    bool FBindingStarted = (FBinding.Initialize(KivBindingModules()), true);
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

} // namespace
