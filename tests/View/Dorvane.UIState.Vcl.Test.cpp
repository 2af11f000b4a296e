/*
 * Checks how the active window is classified as main form, options dialog or something else, and
 * that the answer comes from a query function which can be replaced. The fixture holds the views
 * module for the length of a test, so its test asks the answers installed there. The plain test
 * runs without that scope and expects None until it sets a query of its own. The main form and the
 * query are shared by the whole process, so both tests put back what they changed.
 */
#include "Dorvane.UIState.Vcl.h"

#include "Dorvane.UIState.h"
#include "Dorvane.Views.Modules.h"
#include "Kiv.UI.FormPlacement.h"
#include "ModuleScope.h"
#include "TestSupport.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

class UIStateVcl : public ::testing::Test
{
protected:
    // The test body owns the window it registered and destroys it on return, so the registration
    // must not outlive the test.
    void TearDown() override { SetApplicationMainForm(nullptr); }

    // Shows the window and waits until the platform reports it active.
    static bool Activate(QWidget& window)
    {
        // Activation may arrive later through the event loop, so events are pumped until the
        // window is active. After 3000 ms the result is false and the caller's ASSERT ends the
        // test.
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        return PumpUntil([&] { return QApplication::activeWindow() == &window; }, 3000);
    }

    TModuleScope FViews{DorvaneViewsModules(), {"Dorvane.UIState.Vcl"}};
};

} // namespace

TEST_F(UIStateVcl, TellsTheMainWindowTheOptionsDialogAndOthersApart)
{
    auto main = std::make_unique<QWidget>();
    SetApplicationMainForm(main.get());
    ASSERT_TRUE(Activate(*main));
    EXPECT_EQ(ActiveFormKind(), TActiveFormKind::MainForm);
    EXPECT_TRUE(IsMainFormActive());
    EXPECT_FALSE(GridEditorHasFocus());

    auto options = std::make_unique<QWidget>();
    options->setObjectName(QStringLiteral("Settings_Editor"));
    ASSERT_TRUE(Activate(*options));
    EXPECT_EQ(ActiveFormKind(), TActiveFormKind::SettingsEditor);

    auto other = std::make_unique<QWidget>();
    // The longer name shows that the object name is compared as a whole: a mere prefix match would
    // report the options dialog here.
    other->setObjectName(QStringLiteral("Settings_Editor_Copy"));
    ASSERT_TRUE(Activate(*other));
    EXPECT_EQ(ActiveFormKind(), TActiveFormKind::Other);
    EXPECT_FALSE(IsMainFormActive());
}

TEST(UIStateWithoutViews, AnswersNothingUntilTheViewsInstallTheirAnswers)
{
    EXPECT_EQ(ActiveFormKind(), TActiveFormKind::None);
    EXPECT_FALSE(GridEditorHasFocus());
    const TActiveFormQuery old = SetActiveFormQuery([] { return TActiveFormKind::SettingsEditor; });
    EXPECT_EQ(ActiveFormKind(), TActiveFormKind::SettingsEditor);
    SetActiveFormQuery(old);
    EXPECT_EQ(ActiveFormKind(), TActiveFormKind::None);
}
