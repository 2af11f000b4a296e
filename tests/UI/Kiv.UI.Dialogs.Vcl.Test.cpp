/*
 * Drives the option dialog as a user would and checks both its answer and its geometry. The answer
 * tests queue an action for the modal form, then call GetOption, which returns once that action
 * has closed the dialog. The result is the index of the chosen option, or the cancel action when
 * the dialog is dismissed. The layout test builds the form directly, without a modal loop, and
 * derives the expected sizes from Guide rather than from fixed pixel values.
 */
#include "Kiv.UI.Dialogs.Vcl.h"

#include "Kiv.Button.h"
#include "Kiv.Labels.h"
#include "Kiv.Panel.h"

#include "DialogTestSupport.h"

#include <QCloseEvent>
#include <QTest>

#include <functional>

namespace {

class OptionDialogTest : public DialogTest
{};

const QStringList ShutdownOptions{QStringLiteral("Apply"), QStringLiteral("Do not apply"),
                                  QStringLiteral("Cancel")};

// One way of closing the dialog and the number it must give. CancelAction need not be a button
// index: with three options, 2 makes the last button the cancel button, while 5 matches no button
// and is simply returned when the window is closed.
struct TAnswerCase
{
    const char* Name;
    int CancelAction;
    std::function<void(TfrmOptionDialog*)> Act;
    int Expected;
};

class OptionDialogAnswerTest : public OptionDialogTest, public ::testing::WithParamInterface<TAnswerCase>
{};

void CloseBox(TfrmOptionDialog* form)
{
    form->close();
}

// The default option is 0 in each case, so Enter gives 0 whatever the cancel action is. With
// CancelAction 5 the close box gives 5, but the last button still gives its own index, 2.
const TAnswerCase AnswerCases[] = {
    {"Enter", 2, [](TfrmOptionDialog* form) { QTest::keyClick(form, Qt::Key_Return); }, 0},
    {"Esc", 2, [](TfrmOptionDialog* form) { QTest::keyClick(form, Qt::Key_Escape); }, 2},
    {"CloseBox", 2, &CloseBox, 2},
    {"MiddleButton", 2, [](TfrmOptionDialog* form) { form->Buttons()[1]->click(); }, 1},
    {"CancelButton", 2, [](TfrmOptionDialog* form) { form->Buttons()[2]->click(); }, 2},
    {"CloseBoxOutsideTheRange", 5, &CloseBox, 5},
    {"EnterOutsideTheRange", 5, [](TfrmOptionDialog* form) { QTest::keyClick(form, Qt::Key_Return); }, 0},
    {"LastButtonOutsideTheRange", 5, [](TfrmOptionDialog* form) { form->Buttons()[2]->click(); }, 2},
};

} // namespace

TEST_P(OptionDialogAnswerTest, AnswersTheIndexOrTheCancelAction)
{
    const TAnswerCase& c = GetParam();
    // Queued before GetOption is called, because that call blocks until the dialog has been
    // answered.
    WhenModal([&c](QWidget* modal) {
        auto* form = qobject_cast<TfrmOptionDialog*>(modal);
        // A failed ASSERT leaves only this lambda, not the test body.
        ASSERT_NE(form, nullptr);
        c.Act(form);
    });
    const auto service = OptionDialog();
    EXPECT_EQ(service->GetOption(QStringLiteral("Dorvane"), QStringLiteral("Apply pending changes?"),
                                 ShutdownOptions, 0, c.CancelAction),
              c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, OptionDialogAnswerTest, ::testing::ValuesIn(AnswerCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OptionDialogTest, EscDoesNothingWithoutACancelButton)
{
    // Starts as false, so the check at the end also fails if the lambda never reaches the
    // assignment.
    bool stillOpen = false;
    WhenModal([&stillOpen](QWidget* modal) {
        auto* form = qobject_cast<TfrmOptionDialog*>(modal);
        ASSERT_NE(form, nullptr);
        QTest::keyClick(form, Qt::Key_Escape);
        stillOpen = form->isVisible();
        // Esc has left the dialog open, so a real button has to end it; otherwise GetOption would
        // not return. Its index, 1, is the expected answer.
        form->Buttons()[1]->click();
    });
    EXPECT_EQ(OptionDialog()->GetOption(QStringLiteral("c"), QStringLiteral("p"), ShutdownOptions, 0, 5), 1);
    EXPECT_TRUE(stillOpen);
}

TEST_F(OptionDialogTest, ButtonsInOneRowAsWideAsTheClient)
{
    TfrmOptionDialog form(nullptr, QStringLiteral("Dorvane"), QStringLiteral("Save all modified files?"),
                          {QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel")}, 0,
                          2);
    form.show();
    QCoreApplication::processEvents();
    const auto& buttons = form.Buttons();
    ASSERT_EQ(buttons.size(), 3u);
    const int marginH = Guide->GetSpacingDialogBoxMarginHorz();
    const int between = Guide->GetSpacingBetweenButtonsHorz();
    int row = 0;
    for (TKivButton* button : buttons) {
        EXPECT_EQ(button->width(), button->GetOptimalWidth());
        // OuterWidth includes the button's margins, so this sum is the full width of the row and
        // not just of the button faces.
        row += button->OuterWidth();
    }
    // Three buttons leave two gaps between them, and the dialog margin occurs once at each end.
    EXPECT_EQ(row,
              buttons[0]->width() + buttons[1]->width() + buttons[2]->width() + 2 * marginH + 2 * between);
    EXPECT_EQ(form.width(), row);
    // Equal minimum and maximum widths are what keep the user from resizing the form horizontally.
    EXPECT_EQ(form.minimumWidth(), row);
    EXPECT_EQ(form.maximumWidth(), row);
    EXPECT_FALSE(form.IsSizeable());
    // The options from the left, in their order.
    EXPECT_EQ(buttons[0]->x(), marginH);
    // QRect::right() is x + width - 1, so 1 is added to get the first pixel after the button.
    EXPECT_EQ(buttons[1]->x(), buttons[0]->geometry().right() + 1 + between);
    EXPECT_EQ(buttons[2]->geometry().right() + 1, form.width() - marginH);
    EXPECT_EQ(buttons[1]->Caption(), QStringLiteral("Discard"));
    EXPECT_TRUE(buttons[0]->isDefault());
    EXPECT_TRUE(buttons[2]->Cancel());
    EXPECT_FALSE(buttons[1]->Cancel());

    // The label is five text lines high even though this prompt is short; the panel position and
    // form height below build on that.
    const int labelHeight = 5 * Guide->GetTextLabelHeight();
    EXPECT_EQ(form.PromptLabel()->height(), labelHeight);
    EXPECT_EQ(form.PromptLabel()->Caption(), QStringLiteral("Save all modified files?"));
    EXPECT_EQ(form.ButtonPanel()->y(), labelHeight + Guide->GetSpacingSmallestSpaceBetweenControlsVert());
    EXPECT_EQ(form.height(), labelHeight + Guide->GetSpacingSmallestSpaceBetweenControlsVert() +
                                 Guide->GetCommandButtonHeight() + Guide->GetSpacingDialogBoxMarginVert());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Dorvane"));
}

TEST_F(OptionDialogTest, EveryRequestGetsItsOwnDialog)
{
    // Both temporaries live until the end of the expression, so the second object cannot reuse the
    // address of the first.
    EXPECT_NE(OptionDialog(), OptionDialog());
}
