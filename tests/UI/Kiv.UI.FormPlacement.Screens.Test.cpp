// Placement across two monitors: this suite runs on an offscreen platform given two
// screens side by side, 800 × 600 at the origin and 1024 × 768 to its right.
#include "Kiv.UI.FormPlacement.h"

#include "FakePlacements.h"
#include "WrapperTestModules.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

// Puts the main form on the left screen before each test, because a dialog's stored position is
// resolved against the screen the main form is on.
class TwoScreensTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test compares positions
        // on the wrong screens.
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the suite needs its two-screen configuration";
        MainForm.setObjectName(QStringLiteral("TMainViewModel"));
        MainForm.resize(400, 300);
        MainForm.show();
        MainForm.move(50, 40);
        SetApplicationMainForm(&MainForm);
    }
    // The main form is a fixture member and is destroyed after TearDown, so the global pointer is
    // cleared while the form still exists.
    void TearDown() override { SetApplicationMainForm(nullptr); }

    TWrapperTestModules Modules;
    std::shared_ptr<TFakePlacements> Store = RegisterFakePlacements();
    TKivForm MainForm;
};

TEST_F(TwoScreensTest, DialogStoredOnTheSecondScreenFollowsTheMainForm)
{
    // Stored x 900 is 100 pixels into the second screen, which starts at 800. With the main form
    // on the first screen the offset is kept and the dialog opens at x 100, with y unchanged.
    Store->Placements = {QStringLiteral("TDialog=") +
                         PlacementRecordToText(PlacementRecord(1, QRect(900, 100, 300, 200)))};
    TKivForm dialog;
    dialog.PersistPlacementAs(QStringLiteral("TDialog"));
    dialog.show();
    EXPECT_EQ(dialog.frameGeometry(), QRect(100, 100, 300, 200));
    EXPECT_EQ(dialog.screen(), QGuiApplication::screens().at(0));
}

TEST_F(TwoScreensTest, DialogStaysOnTheSecondScreenWithTheMainFormThere)
{
    // Moved before the dialog gets its key, so that the stored screen and the main form's screen
    // agree and no shift is made.
    MainForm.move(1000, 50);
    Store->Placements = {QStringLiteral("TDialog=") +
                         PlacementRecordToText(PlacementRecord(1, QRect(900, 100, 300, 200)))};
    TKivForm dialog;
    dialog.PersistPlacementAs(QStringLiteral("TDialog"));
    dialog.show();
    EXPECT_EQ(dialog.frameGeometry(), QRect(900, 100, 300, 200));
    // Closing writes the placement back, and an unmoved dialog must store the same rectangle it
    // was opened with.
    dialog.done(mrOk);
    EXPECT_EQ(TextToPlacementRecord(Store->Line(QStringLiteral("TDialog"))).NormalRect(),
              QRect(900, 100, 300, 200));
}

TEST_F(TwoScreensTest, WorkAreaIsTheNearestScreens)
{
    TKivForm form;
    form.resize(200, 100);
    form.show();
    form.move(1500, 300);
    EXPECT_EQ(WorkAreaOf(&form), QRect(800, 0, 1024, 768));
    // At x 650 a 200 wide form has 150 pixels on the left screen and 50 on the right.
    form.move(650, 300); // mostly on the left screen
    EXPECT_EQ(WorkAreaOf(&form), QRect(0, 0, 800, 600));
}

} // namespace
