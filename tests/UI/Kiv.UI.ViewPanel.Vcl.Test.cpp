/*
 * Tests which control a view panel takes as its default, and how panel selection, keyboard focus
 * and tab pages drive one another. The search for the default goes by position, top first and then
 * left, and passes over labels, disabled controls, unchecked radio buttons and inactive pages.
 * Selecting a panel brings its tab forward and focuses that control; focus entering or leaving the
 * panel changes the selection in turn, counted by TSelectionLog.
 */
#include "Kiv.UI.ViewPanel.Vcl.h"

#include "Kiv.Button.h"
#include "Kiv.Edit.h"
#include "Kiv.Labels.h"
#include "Kiv.PageControl.h"
#include "Kiv.RadioButton.h"
#include "Kiv.UI.ViewForm.Vcl.h"

#include "WrapperTestModules.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the panel's change events.
struct TSelectionLog : TObject
{
    void Changed(TObject*) { ++Count; }
    void Shown(TObject*) { ++Shows; }
    int Count = 0;
    int Shows = 0;
};

template <class T>
T* Place(QWidget* parent, int x, int y)
{
    // The parent owns the control; with one size for all, position alone decides the order.
    auto* control = new T(parent);
    control->setGeometry(x, y, 80, 20);
    return control;
}

class ViewPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Form.resize(600, 400);
        Panel = new TViewPanel(&Form);
        Panel->setGeometry(0, 0, 600, 400);
        Panel->SetOnSelectedChange(TNotifyEvent(&Log, &TSelectionLog::Changed));
    }

    TWrapperTestModules Modules;
    TViewForm Form;
    TViewPanel* Panel = nullptr;
    TSelectionLog Log;
};

TEST_F(ViewPanelTest, DefaultControlIsTheTopLeftInputControl)
{
    Place<TKivLabel>(Panel, 0, 0);
    // Both edits share the top 50, so the left edge decides, 10 before 300; with the left one
    // disabled, the edit on the right still beats the button down at 300.
    auto* right = Place<TKivEdit>(Panel, 300, 50);
    auto* left = Place<TKivEdit>(Panel, 10, 50);
    Place<TKivButton>(Panel, 10, 300);
    EXPECT_EQ(Panel->GetDefaultControl(), left);
    left->setEnabled(false);
    EXPECT_EQ(Panel->GetDefaultControl(), right);
}

TEST_F(ViewPanelTest, RadioButtonCountsOnlyWhenChecked)
{
    auto* radio = Place<TKivRadioButton>(Panel, 10, 10);
    // Lower than the radio button, so it wins just because the unchecked one is passed over.
    auto* button = Place<TKivButton>(Panel, 10, 200);
    EXPECT_EQ(Panel->GetDefaultControl(), button);
    radio->setChecked(true);
    EXPECT_EQ(Panel->GetDefaultControl(), radio);
}

TEST_F(ViewPanelTest, NoInputControlGivesNone)
{
    Place<TKivLabel>(Panel, 0, 0);
    EXPECT_EQ(Panel->GetDefaultControl(), nullptr);
}

TEST_F(ViewPanelTest, SelectingActivatesTheTabAndSkipsInactiveInnerPages)
{
    auto* outer = new TKivPageControl(&Form);
    outer->setGeometry(0, 0, 600, 400);
    outer->AddTab(QStringLiteral("First"));
    TKivTabSheet* second = outer->AddTab(QStringLiteral("Second"));
    auto* panel = new TViewPanel(second);
    panel->setGeometry(0, 0, 500, 300);
    auto* inner = new TKivPageControl(panel);
    inner->setGeometry(0, 0, 400, 200);
    TKivTabSheet* shown = inner->AddTab(QStringLiteral("Shown"));
    TKivTabSheet* hidden = inner->AddTab(QStringLiteral("Hidden"));
    Place<TKivEdit>(hidden, 0, 0); // top-most, but on an inactive page
    // Two candidates remain, this edit at 60 on the shown inner page and the one at 250 below; the
    // upper one gets the focus.
    auto* expected = Place<TKivEdit>(shown, 5, 60);
    Place<TKivEdit>(panel, 5, 250);
    Form.show();
    ASSERT_EQ(outer->currentIndex(), 0);

    panel->SetSelected(true);
    EXPECT_EQ(outer->currentWidget(), second);
    // Asks the form, not the application, so the test does not need an active window.
    EXPECT_EQ(Form.focusWidget(), expected);
}

TEST_F(ViewPanelTest, FocusAlreadyInAnEditStaysAndSelectionFollowsTheFocus)
{
    auto* first = Place<TKivEdit>(Panel, 0, 0);
    auto* second = Place<TKivEdit>(Panel, 0, 100);
    // Lies over the panel's area but is a child of the form, so focus here counts as outside the
    // panel.
    auto* outside = Place<TKivEdit>(&Form, 0, 380);
    outside->raise();
    Form.show();
    QApplication::setActiveWindow(&Form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    outside->setFocus();
    EXPECT_FALSE(Panel->Selected());
    Log.Count = 0; // activation may have focused the first edit on its way

    second->setFocus();
    EXPECT_TRUE(Panel->Selected());
    EXPECT_EQ(Log.Count, 1);
    EXPECT_EQ(Form.focusWidget(), second); // not moved to the first edit
    EXPECT_NE(Form.focusWidget(), first);

    outside->setFocus();
    EXPECT_FALSE(Panel->Selected());
    EXPECT_EQ(Log.Count, 2);
}

TEST_F(ViewPanelTest, ShowingFiresOnShow)
{
    Panel->SetOnShow(TNotifyEvent(&Log, &TSelectionLog::Shown));
    Panel->SetVisible(false);
    EXPECT_EQ(Log.Shows, 0);
    Panel->SetVisible(true);
    // Already visible, so no second event; the form itself is never shown in this test.
    Panel->SetVisible(true);
    EXPECT_EQ(Log.Shows, 1);
}

} // namespace
