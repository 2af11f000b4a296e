// The splash on an offscreen platform with two screens: it follows the main window's
// stored placement to its monitor.
#include "Dorvane.SplashScreen.h"

#include "Dorvane.Views.Modules.h"
#include "Kiv.Binding.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.Views.Modules.h"

#include "FakePlacements.h"
#include "ModuleScope.h"
#include "TestPrinters.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The scopes are constructed in declaration order and destroyed in reverse, so the splash module
// in FViews is set up last and taken down first, after TearDown has closed the splash.
class SplashScreens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so at(1) in the tests is not reached
        // with one screen. TearDown still runs, with no splash open.
        if (QGuiApplication::screens().size() < 2)
            GTEST_SKIP() << "the platform has one screen";
        Store = RegisterFakePlacements();
    }
    void TearDown() override { CloseSplashScreen(); }

    std::shared_ptr<TFakePlacements> Store;
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Services", "Kiv.System.Version"}};
    TModuleScope FBinding{KivBindingModules(), {"Kiv.Binding.Properties"}};
    TModuleScope FUI{KivUIModules(), {"Kiv.UI.ViewFactory"}};
    TModuleScope FUIViews{KivUIViewsModules(), {"Kiv.UI.ViewFactory.Vcl"}};
    TModuleScope FViews{DorvaneViewsModules(),
                        {"Dorvane.HelpAboutView", "Dorvane.HelpAboutViewFactory", "Dorvane.SplashScreen"}};
};

TEST_F(SplashScreens, CentresOnTheStoredMainWindowsMonitor)
{
    const QRect right = QGuiApplication::screens().at(1)->geometry();
    // The stored window starts 50 pixels inside the second screen's left edge, which puts it on
    // that monitor wherever the screen lies on the desktop.
    Store->Placements = {QStringLiteral("TDorvaneMainViewModel=") +
                         PlacementRecordToText(PlacementRecord(1, QRect(right.left() + 50, 40, 600, 400)))};
    PrepareSplashScreen({QStringLiteral("dorvane")});
    QWidget* splash = SplashScreenForm();
    ASSERT_NE(splash, nullptr);
    // For a second screen 800 wide starting at x 800 and a splash 400 wide, x is 800 + (800 - 400)
    // / 2 = 1000.
    EXPECT_EQ(splash->pos(), QPoint(right.left() + (right.width() - splash->width()) / 2,
                                    right.top() + (right.height() - splash->height()) / 2));
}

TEST_F(SplashScreens, DamagedOrMissingPlacementKeepsTheViewsPosition)
{
    // The first list holds a record of just four characters, the second no record at all. Neither
    // may raise or move the splash to the second screen.
    for (const QStringList& lines :
         {QStringList{QStringLiteral("TDorvaneMainViewModel=12AB")}, QStringList{}}) {
        Store->Placements = lines;
        PrepareSplashScreen({QStringLiteral("dorvane")});
        QWidget* splash = SplashScreenForm();
        ASSERT_NE(splash, nullptr);
        const QRect right = QGuiApplication::screens().at(1)->geometry();
        EXPECT_FALSE(right.contains(splash->geometry().center()));
        // Closed inside the loop, so that the second pass does not meet the first pass's splash.
        CloseSplashScreen();
    }
}

} // namespace
