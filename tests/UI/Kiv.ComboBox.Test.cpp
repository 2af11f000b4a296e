/*
 * Checks the combo box where it differs from a plain Qt one: which style reads back after one is
 * written, how long the list counts as dropped down, and what replacing the items does to the
 * selection. The styles need no window, while the drop-down test shows a parent first because it
 * opens a real popup.
 */
#include "Kiv.ComboBox.h"

#include "TestSupport.h"

#include <QAbstractItemView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct TStyleCase
{
    // The style set, and the one answered afterwards; several written styles read back as
    // csDropDown.
    TKivComboBox::TComboBoxStyle Written;
    TKivComboBox::TComboBoxStyle Read;
    bool Editable;
    bool SizeableList;
};

const TStyleCase StyleCases[] = {
    {TKivComboBox::csDropDown, TKivComboBox::csDropDown, true, false},
    {TKivComboBox::csSimple, TKivComboBox::csDropDown, true, false},
    {TKivComboBox::csDropDownList, TKivComboBox::csDropDownList, false, false},
    {TKivComboBox::csOwnerDrawFixed, TKivComboBox::csDropDown, true, false},
    {TKivComboBox::csOwnerDrawVariable, TKivComboBox::csDropDown, true, true},
};

class ComboStyleTest : public ::testing::TestWithParam<TStyleCase>
{};

} // namespace

TEST_P(ComboStyleTest, ReadsBackItsListKind)
{
    TKivComboBox combo;
    // Starts from the non-editable style, so the editable cases have to switch the box back and
    // cannot pass on its initial state.
    combo.SetStyle(TKivComboBox::csDropDownList);
    combo.SetStyle(GetParam().Written);
    EXPECT_EQ(combo.Style(), GetParam().Read);
    EXPECT_EQ(combo.isEditable(), GetParam().Editable);
    EXPECT_EQ(combo.SizeableList(), GetParam().SizeableList);
}

INSTANTIATE_TEST_SUITE_P(Styles, ComboStyleTest, ::testing::ValuesIn(StyleCases));

TEST(ComboDroppedDown, StaysTrueWhileTheClosingEscIsHandled)
{
    QWidget parent;
    auto* combo = new TKivComboBox(&parent);
    combo->SetStyle(TKivComboBox::csDropDownList);
    combo->SetItems({QStringLiteral("one"), QStringLiteral("two")});
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_FALSE(combo->IsDroppedDown());
    combo->showPopup();
    ASSERT_TRUE(combo->view()->isVisible());
    EXPECT_TRUE(combo->IsDroppedDown());

    // The key goes to the list view, which has the popup open, and not to the combo box.
    QTest::keyClick(combo->view(), Qt::Key_Escape);
    EXPECT_FALSE(combo->view()->isVisible()) << "the list closed";
    EXPECT_TRUE(combo->IsDroppedDown()) << "until the queued close-up arrives";
    // The flag drops only when the queued event is handled, so the event loop has to run before it
    // can be seen.
    EXPECT_TRUE(PumpUntil([&] { return !combo->IsDroppedDown(); }));
}

TEST(ComboItems, ReplacingThemKeepsTheSelectionInRange)
{
    TKivComboBox combo;
    combo.SetStyle(TKivComboBox::csDropDownList);
    combo.SetItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    // Filling the list selects nothing by itself.
    EXPECT_EQ(combo.currentIndex(), -1);
    combo.setCurrentIndex(2);
    combo.SetItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z"), QStringLiteral("w")});
    // The position is kept, not the text: index 2 was "c" and is now "z".
    EXPECT_EQ(combo.currentIndex(), 2);
    combo.SetItems({QStringLiteral("only")});
    // Index 2 does not exist in a list of one, so the selection is cleared and not moved to the
    // last item.
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.Items(), QStringList{QStringLiteral("only")});
}
