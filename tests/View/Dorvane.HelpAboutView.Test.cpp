// The about box and the splash screen, offscreen: density steps, sizes, the tagline's
// clicks, the "-ns" switch, the modal guard and the slow start-up report.
#include "Dorvane.HelpAboutView.h"
#include "Dorvane.HelpAboutViewModel.h"
#include "Dorvane.SplashScreen.h"

#include "Dorvane.Views.Modules.h"
#include "Kiv.Binding.Modules.h"
#include "Kiv.System.Logging.LogFile.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.UI.ViewFactory.h"
#include "Kiv.UI.ViewForm.Vcl.h"
#include "Kiv.UI.Views.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

namespace {

TEST(HelpAboutDensity, StepsFollowTheScreenDensity)
{
    // Each step covers 24 dpi above 96, rounded up: 120 is exactly one step, 121 already gives 2,
    // and 265 is 169 over 96, a little more than seven steps, so it gives 8. Densities below 96
    // stay at step 0, and 600 still gives 8.
    const std::pair<int, int> cases[] = {{72, 0},  {96, 0},  {97, 1},  {120, 1}, {121, 2}, {144, 2}, {168, 3},
                                         {192, 4}, {216, 5}, {240, 6}, {264, 7}, {265, 8}, {600, 8}};
    for (const auto& [dpi, step] : cases)
        EXPECT_EQ(HelpAboutDensityForDpi(dpi).Step, step) << dpi;
    const THelpAboutDensity six = HelpAboutDensityForDpi(240);
    EXPECT_EQ(six.ScalePercent, 250);
    EXPECT_STREQ(six.HeaderImage, "pngHeader_840x200");
    EXPECT_DOUBLE_EQ(six.ImageFactor, 1.25);
    EXPECT_STREQ(HelpAboutDensityForDpi(144).LogoImage, "pngLogo_192x192");
}

TEST(HelpAboutDensity, DevicePixelRatioCountsAndTaglinesAreForty)
{
    // The density is multiplied by the pixel ratio: 96 * 2.0 is 192, step 4 in the table above.
    // The value is shared by the whole program and this test has no fixture to restore it, so the
    // second call also puts it back for the tests that follow.
    SetHelpAboutScreenDensity(96, 2.0);
    EXPECT_EQ(HelpAboutDensity().Step, 4);
    SetHelpAboutScreenDensity(96, 1.0);
    EXPECT_EQ(HelpAboutDensity().Step, 0);
    EXPECT_EQ(HelpAboutTaglines().size(), 40);
    // removeDuplicates changes the list it is called on and returns how many entries it took out,
    // so a copy is used and 0 means no tagline occurs twice.
    QStringList lines = HelpAboutTaglines();
    EXPECT_EQ(lines.removeDuplicates(), 0);
}

class HelpAbout : public ::testing::Test
{
protected:
    // Runs before the module scopes below are destroyed, so a splash left open by a test closes
    // while its module is still up. The density is reset because the size test changes it for the
    // whole program.
    void TearDown() override
    {
        CloseSplashScreen();
        SetHelpAboutScreenDensity(96, 1.0);
    }

    // The about box's form, made as the About command makes it.
    TViewForm* MakeAbout(TDorvaneHelpAboutViewModel*& model)
    {
        // The call fills both variables. Ownership then leaves the holder through release(), so a
        // caller has to close the form and deliver the posted events for the model to go.
        TOwned<TViewModel> owned;
        QObject* view = nullptr;
        CreateViewModelAndView(&TDorvaneHelpAboutViewModel::staticMetaObject, owned, view);
        model = qobject_cast<TDorvaneHelpAboutViewModel*>(owned.release());
        return qobject_cast<TViewForm*>(view);
    }

    // Members are constructed in this order and destroyed in reverse, so the system services are
    // there before the views and outlive them.
    TModuleScope FSystem{KivSystemModules(), {"Kiv.System.Services", "Kiv.System.Version"}};
    TModuleScope FBinding{KivBindingModules(), {"Kiv.Binding.Properties"}};
    TModuleScope FUI{KivUIModules(), {"Kiv.UI.ViewFactory"}};
    TModuleScope FUIViews{KivUIViewsModules(), {"Kiv.UI.ViewFactory.Vcl"}};
    TModuleScope FViews{DorvaneViewsModules(),
                        {"Dorvane.HelpAboutView", "Dorvane.HelpAboutViewFactory", "Dorvane.SplashScreen"}};
};

TEST_F(HelpAbout, ModelTextsReachTheView)
{
    TDorvaneHelpAboutViewModel* model = nullptr;
    // QPointer turns null when the form is destroyed, which lets the end of the test free the form
    // only if closing it has not done so.
    QPointer<TViewForm> form = MakeAbout(model);
    ASSERT_TRUE(form && model);
    auto* about = form->findChild<TDorvaneHelpAboutView*>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->Title(), QStringLiteral("Kestrin Edition"));
    EXPECT_TRUE(about->Version().startsWith(QStringLiteral("Version: ")));
    EXPECT_TRUE(about->Version().endsWith(QStringLiteral(" (x64)")));
    model->SetVersion(QStringLiteral("Version: 6.1 (x64)"));
    EXPECT_EQ(about->Version(), QStringLiteral("Version: 6.1 (x64)"));
    EXPECT_TRUE(model->IsSplashScreen());
    EXPECT_EQ(form->property("Tag").toInt(), 9999);
    EXPECT_TRUE(HelpAboutTaglines().contains(about->TaglineLabel()->text()));
    form->close();
    QCoreApplication::sendPostedEvents(); // the model frees itself after the close
    if (form)
        form->Free();
}

TEST(HelpAboutViewModel, VersionLineWithAndWithoutAVersion)
{
    EXPECT_EQ(TDorvaneHelpAboutViewModel::VersionLine(QStringLiteral("6.1.2.345")),
              QStringLiteral("Version: 6.1.2.345 (x64)"));
    EXPECT_EQ(TDorvaneHelpAboutViewModel::VersionLine(QString()),
              QStringLiteral("Version: 5.3 (debug) (x64)"));
}

struct TSizeCase
{
    int Dpi;
    QSize Client;
};

TEST_F(HelpAbout, ClientSizeFollowsTheStep)
{
    // The sizes are 460 x 340 scaled, plus 2 pixels that do not scale: at 120 dpi 460 * 1.25 + 2
    // is 577 and 340 * 1.25 + 2 is 427; at 192 dpi 460 * 2 + 2 is 922.
    for (const TSizeCase& c :
         {TSizeCase{96, QSize(462, 342)}, TSizeCase{192, QSize(922, 682)}, TSizeCase{120, QSize(577, 427)}}) {
        SetHelpAboutScreenDensity(c.Dpi, 1.0);
        TDorvaneHelpAboutViewModel* model = nullptr;
        QPointer<TViewForm> form = MakeAbout(model);
        ASSERT_TRUE(form);
        EXPECT_EQ(form->size(), c.Client) << c.Dpi;
        auto* about = form->findChild<TDorvaneHelpAboutView*>();
        EXPECT_EQ(about->OuterPanel()->size(), c.Client) << c.Dpi;
        form->close();
        QCoreApplication::sendPostedEvents();
        if (form)
            form->Free();
    }
}

TEST_F(HelpAbout, FourthTaglineClickCloses)
{
    TDorvaneHelpAboutViewModel* model = nullptr;
    QPointer<TViewForm> form = MakeAbout(model);
    // MakeAbout hands out a plain pointer that dangles once the model is freed; this one turns
    // null and so can prove it.
    QPointer<TDorvaneHelpAboutViewModel> watchedModel = model;
    form->show();
    auto* about = form->findChild<TDorvaneHelpAboutView*>();
    QLabel* tagline = about->TaglineLabel();
    for (int click = 1; click <= 3; ++click) {
        QTest::mouseClick(tagline, Qt::LeftButton);
        EXPECT_TRUE(form->isVisible()) << click;
        EXPECT_EQ(about->ClickCount(), click);
        EXPECT_TRUE(HelpAboutTaglines().contains(tagline->text()));
    }
    QTest::mouseClick(tagline, Qt::LeftButton);
    EXPECT_FALSE(form->isVisible());
    // Closing freed the model.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(watchedModel.isNull());
    if (form)
        form->Free();
}

TEST_F(HelpAbout, ClickOutsideTheTaglineOrEscapeCloses)
{
    for (const bool escape : {false, true}) {
        TDorvaneHelpAboutViewModel* model = nullptr;
        QPointer<TViewForm> form = MakeAbout(model);
        form->show();
        if (escape)
            QTest::keyClick(form, Qt::Key_Escape);
        else
            QTest::mouseClick(form->findChild<TDorvaneHelpAboutView*>()->OuterPanel(), Qt::LeftButton);
        EXPECT_FALSE(form->isVisible()) << escape;
        QCoreApplication::sendPostedEvents();
        if (form)
            form->Free();
    }
}

TEST_F(HelpAbout, NoSplashSwitchInAnyCase)
{
    for (const char* flag : {"-ns", "-NS", "-Ns"}) {
        PrepareSplashScreen({QStringLiteral("dorvane"), QStringLiteral("a.db"), QLatin1String(flag)});
        EXPECT_EQ(SplashScreenForm(), nullptr) << flag;
        EXPECT_FALSE(SplashModalGuardInstalled()) << flag;
    }
    // The program's own name is no switch.
    PrepareSplashScreen({QStringLiteral("-ns")});
    // The first argument is skipped, so the splash exists here; TearDown closes it.
    EXPECT_NE(SplashScreenForm(), nullptr);
}

TEST_F(HelpAbout, ModalWindowClosesTheSplashFirst)
{
    PrepareSplashScreen({QStringLiteral("dorvane")});
    QPointer<QWidget> splash = SplashScreenForm();
    ASSERT_TRUE(splash);
    EXPECT_TRUE(SplashModalGuardInstalled());
    ShowSplashScreen();
    EXPECT_TRUE(splash->isVisible());
    EXPECT_FALSE(splash->updatesEnabled());
    bool splashGoneWhenShown = false;
    QDialog box;
    // A zero timer fires only when exec() runs its event loop, by which time the box is shown. It
    // notes whether the splash is gone and then rejects the box; without that exec() would not
    // return.
    QTimer::singleShot(0, &box, [&] {
        splashGoneWhenShown = splash.isNull();
        box.reject();
    });
    box.exec();
    EXPECT_TRUE(splashGoneWhenShown);
    EXPECT_FALSE(SplashModalGuardInstalled());
    // A second close does nothing.
    CloseSplashScreen();
}

// The log file's start-up check with a clock set by the test; the lines it logs are kept.
class TClockedLogger : public TFileLogger
{
public:
    std::chrono::steady_clock::duration Now{};
    QStringList Lines;

    void Log(const QString& msg, const QString&) override { Lines.append(msg); }

protected:
    // Replaces the real clock, so a start-up of 15 seconds is tested without waiting for it.
    [[nodiscard]] std::chrono::steady_clock::duration Elapsed() const override { return Now; }
};

TEST_F(HelpAbout, SlowStartUpIsLoggedWhenTheSplashCloses)
{
    TModuleScope logging{KivSystemModules(), {"Kiv.System.Logging"}};
    TLogging::Enabled = true;
    TLogging::Active = true;
    // The limit lies between these two: 15 seconds is reported, 13 is not.
    for (const auto& [seconds, logged] : {std::pair{15, true}, std::pair{13, false}}) {
        auto logger = std::make_shared<TClockedLogger>();
        logger->Now = std::chrono::seconds(seconds);
        TLogging::RegisterLogger(logger);
        PrepareSplashScreen({QStringLiteral("dorvane")});
        CloseSplashScreen();
        TLogging::UnregisterLogger(logger);
        EXPECT_EQ(logger->Lines.contains(QStringLiteral("Slow startup detected: 00:00:15.000")), logged)
            << seconds;
        // The check above looks for the 15-second text, which a wrong report of 13 seconds would
        // not contain; this one demands that nothing was logged.
        EXPECT_EQ(logger->Lines.isEmpty(), !logged) << seconds;
    }
    // Without a splash nothing is measured.
    auto logger = std::make_shared<TClockedLogger>();
    // Well over the limit, so an empty list can only be due to the missing splash.
    logger->Now = std::chrono::seconds(20);
    TLogging::RegisterLogger(logger);
    CloseSplashScreen();
    TLogging::UnregisterLogger(logger);
    EXPECT_TRUE(logger->Lines.isEmpty());
}

} // namespace
