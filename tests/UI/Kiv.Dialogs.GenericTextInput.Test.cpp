/*
 * Exercises the dialog that asks for one text, either typed freely or picked from a fixed list.
 * Most tests call the blocking show function: they first register a callback that plays the user
 * on the open dialog, then check the answer and the value passed by reference. The others create
 * the form directly and look at its controls and geometry. The value serves as both input and
 * output, so each test compares it after the dialog has closed.
 */
#include "Kiv.Dialogs.GenericTextInput.h"

#include "Kiv.Button.h"
#include "Kiv.ComboBox.h"
#include "Kiv.Edit.h"
#include "Kiv.Labels.h"
#include "Kiv.Panel.h"

#include "DialogTestSupport.h"

#include <QTest>

#include <optional>

namespace {

class GenericTextInputTest : public DialogTest
{};

// One run of the dialog: what it is given, what the user does, and the value left after OK. With
// neither Typed nor Chosen set, OK is pressed on the untouched dialog.
struct TTextInputCase
{
    const char* Name;
    // An empty list gives the free edit, any entries give the fixed list.
    QStringList Values;
    QString Value;
    // What the user does before OK: a text typed into the edit, or a list index chosen.
    std::optional<QString> Typed;
    // Only for cases with Values, since the list control does not exist otherwise.
    std::optional<int> Chosen;
    QString Expected;
};

// Joins the dialog fixture with the case parameter, so the plain tests can use the same fixture
// without one.
class GenericTextInputResultTest : public GenericTextInputTest,
                                   public ::testing::WithParamInterface<TTextInputCase>
{};

// In the last case "zz" is not in the list, so nothing is preselected and OK replaces the value by
// an empty text. EmptyTextIsAnAnswer holds a present but empty Typed, which differs from nullopt:
// the user clears the edit.
const TTextInputCase TextInputCases[] = {
    {"FreeEditKeepsValue", {}, QStringLiteral("sp1"), std::nullopt, std::nullopt, QStringLiteral("sp1")},
    {"FreeEditTakesTypedText",
     {},
     QStringLiteral("sp1"),
     QStringLiteral("Zwischenstand ä"),
     std::nullopt,
     QStringLiteral("Zwischenstand ä")},
    {"EmptyTextIsAnAnswer", {}, QStringLiteral("sp1"), QString(), std::nullopt, QString()},
    {"ListPreselectsValue",
     {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
     QStringLiteral("b"),
     std::nullopt,
     std::nullopt,
     QStringLiteral("b")},
    {"ListChoice",
     {QStringLiteral("a"), QStringLiteral("b")},
     QStringLiteral("a"),
     std::nullopt,
     1,
     QStringLiteral("b")},
    {"ListWithoutValueGivesEmptyText",
     {QStringLiteral("a"), QStringLiteral("b")},
     QStringLiteral("zz"),
     std::nullopt,
     std::nullopt,
     QString()},
};

} // namespace

TEST_P(GenericTextInputResultTest, OkAnswersTheEntry)
{
    const TTextInputCase& c = GetParam();
    // Has to be registered before the dialog is shown, because the show call returns only after
    // the dialog has closed.
    WhenModal([&c](QWidget* modal) {
        auto* form = qobject_cast<TfrmGenericTextInput*>(modal);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("New savepoint"));
        EXPECT_EQ(form->lblPrompt->Caption(), QStringLiteral("Name:"));
        if (c.Typed) {
            ASSERT_NE(form->edValue, nullptr);
            // Selecting everything makes the typed text replace the preset "sp1" instead of
            // extending it.
            form->edValue->selectAll();
            // An empty text produces no key strokes and would leave the selected text standing, so
            // that case clears the edit explicitly.
            TypeText(form->edValue, *c.Typed);
            if (c.Typed->isEmpty())
                form->edValue->clear();
        }
        if (c.Chosen)
            form->cbValues->setCurrentIndex(*c.Chosen);
        form->btnOK->click();
    });
    // A copy, because the dialog writes its answer into it and the case table is constant.
    QString value = c.Value;
    EXPECT_TRUE(ShowGenericTextInputDialog(QStringLiteral("New savepoint"), QStringLiteral("Name:"), c.Values,
                                           value));
    EXPECT_EQ(value, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GenericTextInputResultTest, ::testing::ValuesIn(TextInputCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(GenericTextInputTest, CancelAndEscKeepTheValue)
{
    // Both ways of leaving must act alike, so each gets a fresh dialog and a fresh value.
    for (const bool esc : {false, true}) {
        WhenModal([esc](QWidget* modal) {
            auto* form = qobject_cast<TfrmGenericTextInput*>(modal);
            ASSERT_NE(form, nullptr);
            // Changes the edit first; otherwise a dialog that wrongly wrote its text back could go
            // unnoticed.
            form->edValue->setText(QStringLiteral("typed"));
            if (esc)
                QTest::keyClick(form, Qt::Key_Escape);
            else
                form->btnCancel->click();
        });
        QString value = QStringLiteral("kept");
        EXPECT_FALSE(ShowGenericTextInputDialog(QStringLiteral("c"), QStringLiteral("p"), {}, value));
        EXPECT_EQ(value, QStringLiteral("kept"));
    }
}

TEST_F(GenericTextInputTest, EnterConfirms)
{
    WhenModal([](QWidget* modal) {
        auto* form = qobject_cast<TfrmGenericTextInput*>(modal);
        ASSERT_NE(form, nullptr);
        TypeText(form->edValue, QStringLiteral("x"));
        // Sent to the edit and not to the button, so the dialog itself has to turn Return into OK.
        QTest::keyClick(form->edValue, Qt::Key_Return);
    });
    QString value;
    EXPECT_TRUE(ShowGenericTextInputDialog(QStringLiteral("c"), QStringLiteral("p"), {}, value));
    EXPECT_EQ(value, QStringLiteral("x"));
}

// Exactly one of the two input controls is created and the other pointer stays null, so code that
// uses the form must check which one it has.
TEST_F(GenericTextInputTest, FreeEditOrFixedList)
{
    TfrmGenericTextInput free;
    free.CreateControls(QStringLiteral("Name:"), {}, QStringLiteral("v"));
    ASSERT_NE(free.edValue, nullptr);
    EXPECT_EQ(free.cbValues, nullptr);
    EXPECT_EQ(free.edValue->text(), QStringLiteral("v"));

    TfrmGenericTextInput list;
    list.CreateControls(QStringLiteral("Name:"), {QStringLiteral("a"), QStringLiteral("b")},
                        QStringLiteral("b"));
    ASSERT_NE(list.cbValues, nullptr);
    EXPECT_EQ(list.edValue, nullptr);
    EXPECT_EQ(list.cbValues->Style(), TKivComboBox::csDropDownList);
    EXPECT_EQ(list.cbValues->Items(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The preset value "b" is found as the second entry, index 1.
    EXPECT_EQ(list.cbValues->currentIndex(), 1);
}

TEST_F(GenericTextInputTest, LayoutFollowsTheMetrics)
{
    TfrmGenericTextInput form;
    form.CreateControls(QStringLiteral("Name:"), {}, QString());
    form.show();
    // Lets pending show and layout events run, so the geometry read below is final.
    QCoreApplication::processEvents();
    const int h = Guide->GetHorzBaseUnits();
    const int marginH = Guide->GetSpacingDialogBoxMarginHorz();
    const int marginV = Guide->GetSpacingDialogBoxMarginVert();
    const int unrelated = Guide->GetSpacingUnrelatedControlsVert();
    const int buttonHeight = Guide->GetCommandButtonHeight();

    EXPECT_EQ(form.font(), DialogTestFont());
    EXPECT_EQ(form.width(), 50 * h);
    EXPECT_EQ(form.pnlTop->height(), Guide->GetTextBoxHeight() + marginV);
    // From top to bottom: the gap to the unrelated controls above, the button, and the dialog
    // margin.
    EXPECT_EQ(form.pnlBottom->height(), buttonHeight + unrelated + marginV);
    EXPECT_EQ(form.pnlBottom->y(), form.pnlTop->height());
    // The two panels fill the form without a gap, so a change in either height must also change
    // the form's.
    EXPECT_EQ(form.height(), form.pnlTop->height() + form.pnlBottom->height());
    EXPECT_FALSE(form.IsSizeable());

    EXPECT_EQ(form.lblPrompt->geometry().topLeft(), QPoint(marginH, marginV));
    const QRect edit = form.edValue->geometry();
    // QRect::right() is the last pixel inside, so the edge is one further: a label at 10 with
    // width 30 has right() 39 and ends at 40. The same + 1 recurs below.
    EXPECT_EQ(edit.left(), form.lblPrompt->geometry().right() + 1 + Guide->GetSpacingTextLabelHorz());
    EXPECT_EQ(edit.top(), marginV);
    EXPECT_EQ(edit.right() + 1, form.width() - marginH);
    EXPECT_EQ(edit.height(), Guide->GetTextBoxHeight());

    const QRect cancel = form.btnCancel->geometry();
    const QRect ok = form.btnOK->geometry();
    EXPECT_EQ(cancel.right() + 1, form.width() - marginH);
    // The buttons are placed from the right: Cancel at the margin, then OK one button spacing to
    // its left.
    EXPECT_EQ(ok.right() + 1 + Guide->GetSpacingBetweenButtonsHorz(), cancel.left());
    EXPECT_EQ(ok.top(), unrelated);
    EXPECT_EQ(ok.height(), buttonHeight);
    // Only a lower bound, since a button may need more room for its caption.
    EXPECT_GE(ok.width(), Guide->GetCommandButtonWidth());
    EXPECT_TRUE(form.btnOK->isDefault());
    EXPECT_TRUE(form.btnCancel->Cancel());
    EXPECT_FALSE(form.btnOK->Cancel());
    EXPECT_EQ(form.btnOK->Caption(), QStringLiteral("OK"));
    EXPECT_EQ(form.btnCancel->Caption(), QStringLiteral("Cancel"));
}
