/*
 * Checks the docking of child controls inside a parent widget by comparing exact rectangles. A
 * table covers the placement rules: strips take their room from the edges and an alClient child
 * gets what is left. The DockedPanels tests start from one top strip and one client and then
 * change something, such as the parent size, an alignment or the parent itself. Some changes are
 * visible at once, while others arrive through Qt events and need PumpUntil. The last tests
 * address the layout object and the text width helpers directly.
 */
#include "Kiv.UI.DockLayout.h"

#include "Kiv.Panel.h"

#include "TestSupport.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMetaProperty>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct TChild
{
    TAlign Align;
    int Width;
    int Height;
    // Order is left, top, right, bottom. A 20 high top strip with {2, 3, 4, 5} in a 200 wide
    // parent gets x 2, y 3 and width 200 - 2 - 4 = 194, and the client starts at 3 + 20 + 5 = 28.
    TMargins Margins = {};
    // A hidden child keeps the geometry it was given by resize, and the others are placed as if it
    // were absent.
    bool Hidden = false;
};

// Top strips are placed before left ones whatever the creation order, so a 20 high top created
// after a left strip still spans all 200 pixels and pushes the left strip down to y 20. Among
// children with the same alignment, creation order decides.
struct TDockCase
{
    const char* Name;
    std::vector<TChild> Children; // in creation order
    bool AlignInReverse;          // dock the last created first
    // In the order of Children, not in the order of docking or of position on screen.
    std::vector<QRect> Expected;  // one per child
};

// The parent is 200 × 100 throughout.
const TDockCase DockCases[] = {
    {"TopsStackDownThenClientFills",
     {{alTop, 50, 20}, {alTop, 50, 10}, {alClient, 5, 5}},
     false,
     {{0, 0, 200, 20}, {0, 20, 200, 10}, {0, 30, 200, 70}}},
    {"BottomsStackUpFromTheEdge",
     {{alBottom, 50, 20}, {alBottom, 50, 10}},
     false,
     {{0, 80, 200, 20}, {0, 70, 200, 10}}},
    {"LeftRightAndClient",
     {{alLeft, 30, 5}, {alRight, 40, 5}, {alClient, 5, 5}},
     false,
     {{0, 0, 30, 100}, {160, 0, 40, 100}, {30, 0, 130, 100}}},
    {"TopTakesTheFullWidthEvenWhenCreatedAfterLeft",
     {{alLeft, 30, 5}, {alTop, 5, 20}, {alClient, 5, 5}},
     false,
     {{0, 20, 30, 80}, {0, 0, 200, 20}, {30, 20, 170, 80}}},
    {"CreationOrderNotDockingOrder",
     {{alTop, 5, 20}, {alTop, 5, 10}},
     true,
     {{0, 0, 200, 20}, {0, 20, 200, 10}}},
    {"MarginsAroundAStrip",
     {{alTop, 5, 20, {2, 3, 4, 5}}, {alClient, 5, 5}},
     false,
     {{2, 3, 194, 20}, {0, 28, 200, 72}}},
    {"MarginsAroundTheClient", {{alClient, 5, 5, {10, 10, 10, 10}}}, false, {{10, 10, 180, 80}}},
    {"HiddenControlTakesNoRoom",
     {{alTop, 5, 20, {}, true}, {alClient, 5, 5}},
     false,
     {{0, 0, 5, 20}, {0, 0, 200, 100}}},
    {"StripLargerThanTheParentLeavesAnEmptyClient",
     {{alLeft, 250, 5}, {alClient, 5, 5}},
     false,
     {{0, 0, 250, 100}, {250, 0, 0, 100}}},
};

class DockLayoutTest : public ::testing::TestWithParam<TDockCase>
{};

} // namespace

TEST_P(DockLayoutTest, PlacesChildren)
{
    const TDockCase& c = GetParam();
    QWidget parent;
    parent.resize(200, 100);
    std::vector<TKivPanel*> children;
    // All children exist before the first one is aligned, so that creation order and docking order
    // can differ in the second loop.
    for (const TChild& child : c.Children) {
        auto* panel = new TKivPanel(&parent);
        // Only the thickness matters for a docked strip: the height for top and bottom, the width
        // for left and right. The other dimension is overwritten by docking.
        panel->resize(child.Width, child.Height);
        panel->SetMargins(child.Margins);
        if (child.Hidden)
            panel->hide();
        children.push_back(panel);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        // With two children and AlignInReverse the indexes run 1, 0, yet child 0 must still end up
        // nearest the edge.
        const std::size_t index = c.AlignInReverse ? children.size() - 1 - i : i;
        children[index]->SetAlign(c.Children[index].Align);
    }
    ASSERT_EQ(children.size(), c.Expected.size());
    for (std::size_t i = 0; i < children.size(); ++i)
        EXPECT_EQ(children[i]->geometry(), c.Expected[i]) << "child " << i;
}

INSTANTIATE_TEST_SUITE_P(Cases, DockLayoutTest, ::testing::ValuesIn(DockCases),
                         [](const auto& info) { return std::string(info.param.Name); });

class DockedPanels : public ::testing::Test
{
protected:
    DockedPanels()
    {
        Parent.resize(200, 100);
        Top->resize(10, 20);
        Top->SetAlign(alTop);
        Client->SetAlign(alClient);
    }

    // Declared before the panels because their initialisers take its address. As their Qt parent
    // it also deletes them, so the fixture has no cleanup of its own.
    QWidget Parent;
    TKivPanel* Top = new TKivPanel(&Parent);
    TKivPanel* Client = new TKivPanel(&Parent);
};

TEST_F(DockedPanels, FollowTheParentsSize)
{
    Parent.resize(300, 50);
    Parent.show();
    // The new size reaches the layout through events, so the test pumps them until the client has
    // the remaining 50 - 20 = 30 pixels of height.
    ASSERT_TRUE(PumpUntil([&] { return Client->geometry() == QRect(0, 20, 300, 30); }));
    EXPECT_EQ(Top->geometry(), QRect(0, 0, 300, 20));
}

TEST_F(DockedPanels, HeightWrittenByNameRelaysOut)
{
    const QMetaProperty height = Top->metaObject()->property(Top->metaObject()->indexOfProperty("Height"));
    ASSERT_TRUE(height.isWritable());
    // Writing through the meta-object must have the same effect as a resize in code: the strip
    // grows to 35, keeps its docked width of 200, and the client shrinks to 65 without events
    // being pumped.
    ASSERT_TRUE(height.write(Top, 35));
    EXPECT_EQ(Top->geometry(), QRect(0, 0, 200, 35));
    EXPECT_EQ(Client->geometry(), QRect(0, 35, 200, 65));
}

TEST_F(DockedPanels, AlignWrittenByNameTakesEnumNames)
{
    const QMetaProperty align = Top->metaObject()->property(Top->metaObject()->indexOfProperty("Align"));
    ASSERT_TRUE(align.isEnumType());
    EXPECT_STREQ(align.enumerator().valueToKey(alBottom), "alBottom");
    // The strip keeps its height of 20 while changing edge, so it moves to y 100 - 20 = 80 and the
    // client goes back to the top.
    ASSERT_TRUE(align.write(Top, QVariant::fromValue(alBottom)));
    EXPECT_EQ(Top->Align(), alBottom);
    EXPECT_EQ(Top->geometry(), QRect(0, 80, 200, 20));
    EXPECT_EQ(Client->geometry(), QRect(0, 0, 200, 80));
}

TEST_F(DockedPanels, AlNoneLeavesTheControlWhereItWas)
{
    Top->SetAlign(alNone);
    Top->move(7, 9);
    // The width stays at the 200 it had while docked; the original 10 from the fixture is not
    // restored.
    EXPECT_EQ(Top->geometry(), QRect(7, 9, 200, 20));
    EXPECT_EQ(Client->geometry(), QRect(0, 0, 200, 100));
}

TEST_F(DockedPanels, DestroyedStripGivesItsRoomBack)
{
    // Deleting the child is enough; the layout notices its removal without a SetAlign(alNone)
    // first, but only once events are pumped.
    delete Top;
    ASSERT_TRUE(PumpUntil([&] { return Client->geometry() == QRect(0, 0, 200, 100); }));
}

TEST_F(DockedPanels, MovedToAnotherParentDocksThere)
{
    QWidget other;
    other.resize(50, 60);
    // The alignment travels with the control. The new parent docks it immediately, while the old
    // one gives the room back later, hence the pump below.
    Top->setParent(&other);
    EXPECT_EQ(Top->geometry(), QRect(0, 0, 50, 20));
    ASSERT_TRUE(PumpUntil([&] { return Client->geometry() == QRect(0, 0, 200, 100); }));
}

TEST(DockLayout, PaddingIsTheLayoutsContentsMargins)
{
    QWidget parent;
    parent.resize(100, 100);
    auto* client = new TKivPanel(&parent);
    client->SetAlign(alClient);
    TDockLayout* layout = TDockLayout::Of(&parent);
    ASSERT_NE(layout, nullptr);
    layout->setContentsMargins(12, 13, 12, 13);
    // Called explicitly so that the new margins take effect before the check. The client gets 100
    // - 12 - 12 = 76 by 100 - 13 - 13 = 74.
    layout->Realign();
    EXPECT_EQ(client->geometry(), QRect(12, 13, 76, 74));
}

TEST(DockLayout, NeighbourBeforeIsTheLastVisibleOfTheSameAlign)
{
    QWidget parent;
    parent.resize(200, 100);
    auto* first = new TKivPanel(&parent);
    auto* top = new TKivPanel(&parent);
    auto* hidden = new TKivPanel(&parent);
    auto* last = new TKivPanel(&parent);
    first->SetAlign(alLeft);
    top->SetAlign(alTop);
    hidden->SetAlign(alLeft);
    hidden->hide();
    last->SetAlign(alLeft);
    TDockLayout* layout = TDockLayout::Of(&parent);
    // Going back from last, hidden is skipped because it is not visible and top because its
    // alignment differs, which leaves first.
    EXPECT_EQ(layout->NeighbourBefore(last), first);
    EXPECT_EQ(layout->NeighbourBefore(first), nullptr);
    EXPECT_EQ(layout->NeighbourBefore(top), nullptr);
}

TEST(DockLayout, ParentWithAnotherLayoutIsLeftAlone)
{
    QWidget parent;
    // Constructing the box layout with a parent installs it there. A widget can have only one
    // layout, so docking must not replace it: Of gives null, yet the panel still remembers its
    // alignment.
    auto* other = new QHBoxLayout(&parent);
    static_cast<void>(other);
    auto* panel = new TKivPanel(&parent);
    panel->SetAlign(alTop);
    EXPECT_EQ(TDockLayout::Of(&parent), nullptr);
    EXPECT_EQ(panel->Align(), alTop);
}

TEST(LayoutArithmetic, CountsTheDockMargins)
{
    QWidget parent;
    auto* check = new TKivPanel(&parent);
    check->resize(40, 17);
    check->SetMargins({3, 0, 5, 0});
    QWidget plain;
    plain.resize(40, 30);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    const QFontMetrics metrics(font);
    const QString caption = QStringLiteral("Strict ✓");
    // The width of one extra capital R is added to the measured caption as slack.
    const int text = metrics.horizontalAdvance(caption) + metrics.horizontalAdvance(u'R');
    // The margins of 3 and 5 are counted around the control. The plain widget below has no dock
    // margins, so its width is the same sum without them.
    EXPECT_EQ(TextControlWidth(*check, font, caption, 16, 2), 3 + 16 + text + 2 + 5);
    EXPECT_EQ(TextControlWidth(plain, font, caption, 16, 2), 16 + text + 2);
    EXPECT_EQ(OuterWidth(*check), 48);
    EXPECT_EQ(check->OuterWidth(), 48);
    EXPECT_EQ(OuterWidth(plain), 40);
    // First height minus second, 17 - 30, so the result is negative when the second control is
    // taller.
    EXPECT_EQ(HeightDifference(*check, plain), -13);
}
