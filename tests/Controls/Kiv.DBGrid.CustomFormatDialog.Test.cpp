/*
 * Tests the custom format dialog on its own and then the grid that shows the rules it yields. The
 * dialog tests drive the editors and buttons and read the result back through Rules, so an edit
 * has to reach the selected rule at once. The grid tests replace the dialog with a runner function
 * that edits the rule vector and returns whether it was accepted, then read colours and fonts
 * through the model's roles. Picker and runner are process-wide hooks, so a replaced one is put
 * back afterwards.
 */
#include "Kiv.DBGrid.CustomFormatDialog.h"

#include "GridTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

namespace {

using enum TKivFormatCondition;

class CustomFormatDialogTest : public ::testing::Test
{
protected:
    // The two lists run in parallel: field names first, their captions second, so index 2 is the
    // field price shown as "Price (€)".
    std::unique_ptr<TKivCustomFormatDialog> Make(std::vector<TKivCellFormatRule> rules = {})
    {
        return std::make_unique<TKivCustomFormatDialog>(
            QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("price")},
            QStringList{QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Price (€)")},
            std::move(rules));
    }
};

TEST_F(CustomFormatDialogTest, TheEditorsBuildRulesInTheListedOrder)
{
    auto dialog = Make();
    EXPECT_FALSE(dialog->DeleteButton()->isEnabled()) << "nothing to delete yet";
    EXPECT_FALSE(dialog->ValueEdit()->isEnabled());
    dialog->AddButton()->click();
    ASSERT_EQ(dialog->Rules().size(), 1u);
    EXPECT_TRUE(dialog->Rules()[0].FieldName.isEmpty()) << "a first rule is for every column";
    // Entry 0 stands for every column, so the three fields start at 1 and index 3 is price.
    dialog->ColumnBox()->setCurrentIndex(3);
    // The box lists the conditions in enum order, which lets the enum value serve as index.
    dialog->ConditionBox()->setCurrentIndex(int(Greater));
    dialog->ValueEdit()->setText(QStringLiteral("10"));
    dialog->BoldBox()->setChecked(true);
    dialog->SetSelectedTextColor(QColor(Qt::red));
    const TKivCellFormatRule first = dialog->Rules()[0];
    EXPECT_EQ(first.FieldName, QStringLiteral("price"));
    EXPECT_EQ(first.Condition, Greater);
    EXPECT_EQ(first.Value, QStringLiteral("10"));
    EXPECT_TRUE(first.Bold);
    EXPECT_EQ(first.TextColor, QColor(Qt::red));
    EXPECT_EQ(dialog->RuleList()->item(0, 0)->text(), QStringLiteral("Price (€)"));
    EXPECT_EQ(dialog->RuleList()->item(0, 1)->text(), QStringLiteral("is greater than"));

    dialog->AddButton()->click();
    ASSERT_EQ(dialog->Rules().size(), 2u);
    EXPECT_EQ(dialog->Rules()[1].FieldName, QStringLiteral("price")) << "a next rule keeps the column";
    dialog->ConditionBox()->setCurrentIndex(int(IsNull));
    EXPECT_FALSE(dialog->ValueEdit()->isEnabled()) << "a NULL test takes no value";
    EXPECT_FALSE(dialog->DownButton()->isEnabled());
    // The new IsNull rule moves above the price rule and stays selected, so Up is disabled at the
    // top and Delete removes it, not the first rule.
    dialog->UpButton()->click();
    EXPECT_EQ(dialog->Rules()[0].Condition, IsNull);
    EXPECT_EQ(dialog->Rules()[1], first);
    EXPECT_FALSE(dialog->UpButton()->isEnabled());
    dialog->DeleteButton()->click();
    ASSERT_EQ(dialog->Rules().size(), 1u);
    EXPECT_EQ(dialog->Rules()[0], first);
    EXPECT_EQ(dialog->ValueEdit()->text(), QStringLiteral("10")) << "the remaining rule is shown";
}

TEST_F(CustomFormatDialogTest, ARuleForAFieldNotShownIsKeptUnderItsName)
{
    const TKivCellFormatRule gone{QStringLiteral("gone"), Contains, QStringLiteral("x"), {},
                                  QColor(Qt::yellow),     false};
    // The field is in none of the dialog's columns; an edit of the value must not lose or replace
    // its name.
    auto dialog = Make({gone});
    EXPECT_EQ(dialog->RuleList()->item(0, 0)->text(), QStringLiteral("gone"));
    EXPECT_EQ(dialog->ColumnBox()->currentText(), QStringLiteral("gone"));
    dialog->ValueEdit()->setText(QStringLiteral("y"));
    ASSERT_EQ(dialog->Rules().size(), 1u);
    EXPECT_EQ(dialog->Rules()[0].FieldName, QStringLiteral("gone"));
    EXPECT_EQ(dialog->Rules()[0].Value, QStringLiteral("y"));
}

TEST_F(CustomFormatDialogTest, TheColourButtonsAskThePickerAndACancelKeepsTheColour)
{
    auto dialog = Make({{QString(), Equal, QStringLiteral("a"), QColor(Qt::green), {}, false}});
    QColor answer(Qt::blue);
    QColor asked;
    // The lambda holds answer and asked by reference, so changing answer later changes what the
    // next click gets; it has to be taken out again before they go out of scope.
    const auto previous = TKivCustomFormatDialog::SetColorPicker([&](const QColor& initial, QWidget*) {
        asked = initial;
        return answer;
    });
    auto* textButton = dialog->findChildren<QPushButton*>().at(0);
    ASSERT_TRUE(textButton->text().contains(QStringLiteral("Text")));
    textButton->click();
    EXPECT_EQ(asked, QColor(Qt::green));
    EXPECT_EQ(dialog->Rules()[0].TextColor, QColor(Qt::blue));
    // An invalid colour is how the picker reports a cancel.
    answer = QColor();
    textButton->click();
    EXPECT_EQ(dialog->Rules()[0].TextColor, QColor(Qt::blue)) << "cancelled";
    TKivCustomFormatDialog::SetColorPicker(previous);
}

class GridCustomFormats : public GridOwnFileTest
{
protected:
    void SetUp() override
    {
        GridOwnFileTest::SetUp();
        if (!FDriver)
            return;
        // Ids 1 to 4 become model rows 0 to 3; the columns are id 0, name 1 and price 2. The blob
        // in price is stored despite the real type.
        FOwn->Execute(QStringLiteral("create table t(id integer primary key, name text, price real);"
                                     "insert into t(name, price) values ('cheap', 5), ('dear', 500), "
                                     "(null, 50), ('blob', x'00ff');"));
        ShowTable(QStringLiteral("t"));
    }

    void TearDown() override
    {
        // Each test stores the runner it replaced, and it goes back before the base takes the grid
        // down.
        SetCustomFormatDialogRunner(std::move(FPreviousRunner));
        GridOwnFileTest::TearDown();
    }

    [[nodiscard]] QVariant Role(int row, int column, int role) const
    {
        return FGrid->Model()->index(row, column).data(role);
    }

    TCustomFormatDialogRunner FPreviousRunner;
};

TEST_F(GridCustomFormats, AcceptedRulesColourTheirCellsAndSurviveARefresh)
{
    int runs = 0;
    FPreviousRunner = SetCustomFormatDialogRunner([&](TKivDBGridDX&, std::vector<TKivCellFormatRule>& rules) {
        ++runs;
        rules.push_back({QStringLiteral("price"), Greater, QStringLiteral("100"), QColor(Qt::red),
                         QColor(Qt::yellow), true});
        rules.push_back({QString(), IsNull, QString(), {}, QColor(Qt::gray), false});
        return true;
    });
    FGrid->ShowCustomFormatDialog();
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(FGrid->CellFormats().Rules().size(), 2u);
    EXPECT_EQ(Role(1, 2, Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow)) << "500 > 100";
    EXPECT_EQ(Role(1, 2, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_TRUE(Role(1, 2, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(Role(0, 2, Qt::BackgroundRole).isValid()) << "5 is not";
    EXPECT_FALSE(Role(1, 1, Qt::BackgroundRole).isValid()) << "another column";
    EXPECT_EQ(Role(2, 1, Qt::BackgroundRole).value<QColor>(), QColor(Qt::gray)) << "the NULL name";
    EXPECT_NE(Role(3, 2, Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow)) << "a blob is not compared";

    // Closing and opening again loads the rows afresh; the rules name their field and hold no
    // reference to it, so they apply again.
    FDataSet->Close();
    FDataSet->Open();
    ASSERT_TRUE(PumpUntil([&] { return FGrid->Model()->rowCount() == 4; }, 2000));
    EXPECT_EQ(Role(1, 2, Qt::BackgroundRole).value<QColor>(), QColor(Qt::yellow)) << "kept by field name";
    EXPECT_EQ(FDataSet->RecNo(), 1) << "formatting moves no cursor";
}

TEST_F(GridCustomFormats, ACancelledDialogChangesNothingAndAlternateColoursYieldToRules)
{
    FGrid->SetCellFormatRules(
        {{QStringLiteral("name"), BeginsWith, QStringLiteral("ch"), {}, QColor(Qt::cyan), false}});
    FGrid->SetAlternateRowColor(true);
    // The runner empties the vector but returns false, so the grid has to drop the edited rules
    // and keep its one rule.
    FPreviousRunner = SetCustomFormatDialogRunner([](TKivDBGridDX&, std::vector<TKivCellFormatRule>& rules) {
        rules.clear();
        return false;
    });
    FGrid->ShowCustomFormatDialog();
    ASSERT_EQ(FGrid->CellFormats().Rules().size(), 1u);
    // Row 0 is "cheap", which begins with "ch": the rule's cyan wins there, while the id cell
    // beside it keeps the even row colour.
    EXPECT_EQ(Role(0, 1, Qt::BackgroundRole).value<QColor>(), QColor(Qt::cyan));
    EXPECT_EQ(Role(0, 0, Qt::BackgroundRole).value<QColor>(), FGrid->EvenRowColor());
}

} // namespace
