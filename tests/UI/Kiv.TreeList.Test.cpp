/*
 * Checks the rounded corners of the tree list and its index of the focused node. The radius comes
 * from a process-wide hook, which tests install through a scope object that removes it at the end.
 * The radius shapes two things: the widget's mask, which cuts the outer corners, and the
 * selection, which is compared by grabbing the viewport with and without the hook.
 */
#include "Kiv.TreeList.h"

#include "TestPrinters.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Sets and clears the process-wide radius hook around a test.
class RadiusHookScope
{
public:
    explicit RadiusHookScope(int radius)
    {
        SetTreeListCornerRadiusHook([radius](const TKivTreeList*) { return radius; });
    }
    ~RadiusHookScope() { SetTreeListCornerRadiusHook({}); }
};

struct TCornerCase
{
    const char* Name;
    int Radius;
    QSize Size;
    bool Masked;
};

class TreeListCorners : public ::testing::TestWithParam<TCornerCase>
{};

// Gives each top-level node one child. The items belong to the tree, so nothing has to delete
// them.
void AddNodes(TKivTreeList& tree, int count)
{
    for (int i = 0; i < count; ++i) {
        auto* node = new QTreeWidgetItem(&tree, {QStringLiteral("Table %1").arg(i)});
        new QTreeWidgetItem(node, {QStringLiteral("Column")});
    }
}

} // namespace

TEST_P(TreeListCorners, RoundedOnlyWhenTheCornersFit)
{
    // Installed before the tree exists, so the mask must be right on first show without a call to
    // UpdateCorners.
    const RadiusHookScope scope(GetParam().Radius);
    TKivTreeList tree;
    tree.resize(GetParam().Size);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const QRegion mask = tree.mask();
    // An empty mask means that the widget is not clipped at all.
    EXPECT_EQ(!mask.isEmpty(), GetParam().Masked);
    if (GetParam().Masked) {
        EXPECT_FALSE(mask.contains(QPoint(0, 0)));
        EXPECT_FALSE(mask.contains(QPoint(GetParam().Size.width() - 1, 0)));
        EXPECT_TRUE(mask.contains(QPoint(GetParam().Size.width() / 2, GetParam().Size.height() / 2)));
        EXPECT_TRUE(mask.contains(QPoint(GetParam().Size.width() / 2, 0)));
    }
}

// Two corners of radius 4 need more than 8 pixels on a side, so a height of exactly 8 already gets
// no mask.
INSTANTIATE_TEST_SUITE_P(Cases, TreeListCorners,
                         ::testing::Values(TCornerCase{"Rounded", 4, {200, 100}, true},
                                           TCornerCase{"TooNarrow", 4, {6, 100}, false},
                                           TCornerCase{"TooLow", 4, {200, 8}, false},
                                           TCornerCase{"RadiusZero", 0, {200, 100}, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TreeListCornerUpdates, ResizingAndTheHookMoveTheMask)
{
    TKivTreeList tree;
    tree.resize(200, 100);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    EXPECT_TRUE(tree.mask().isEmpty()) << "no hook, no corners";
    const RadiusHookScope scope(4);
    // The tree was shown before the hook was set, so it is told to read the radius again.
    tree.UpdateCorners();
    EXPECT_TRUE(tree.mask().contains(QPoint(150, 80)));
    tree.resize(300, 120);
    // The point lies outside the former 200 by 100, so a mask left from the old size would fail
    // here.
    EXPECT_TRUE(tree.mask().contains(QPoint(250, 110))) << "the mask follows the size";
    tree.resize(7, 120);
    EXPECT_TRUE(tree.mask().isEmpty());
}

TEST(TreeListItemIndex, FocusFollowsTheIndex)
{
    TKivTreeList tree;
    AddNodes(tree, 3);
    EXPECT_EQ(tree.ItemIndex(), -1) << "no focused node";
    tree.SetItemIndex(2);
    EXPECT_EQ(tree.currentItem(), tree.topLevelItem(2));
    EXPECT_EQ(tree.ItemIndex(), 2);
    tree.SetItemIndex(-1);
    EXPECT_EQ(tree.currentItem(), nullptr);
    EXPECT_EQ(tree.ItemIndex(), -1);
    // Focuses a real node first, so that the next call visibly has something to clear.
    tree.SetItemIndex(1);
    tree.SetItemIndex(3);
    EXPECT_EQ(tree.currentItem(), nullptr) << "the node count is past the last node";
    tree.setCurrentItem(tree.topLevelItem(1)->child(0));
    // An index read from a child does not lead back to it, because SetItemIndex counts top-level
    // nodes.
    EXPECT_EQ(tree.ItemIndex(), 0) << "the index among its siblings";
}

TEST(TreeListSelection, RoundedSelectionLeavesTheCellCornersInTheContentColour)
{
    TKivTreeList tree;
    tree.setHeaderHidden(true);
    AddNodes(tree, 3);
    tree.resize(200, 100);
    tree.SetItemIndex(1);
    tree.topLevelItem(1)->setSelected(true);
    // visualItemRect is in viewport coordinates, which is why the viewport is grabbed below and
    // not the tree.
    const QRect cell = tree.visualItemRect(tree.topLevelItem(1));
    const QColor highlight = tree.palette().color(QPalette::Active, QPalette::Highlight);
    const QColor base = tree.palette().color(QPalette::Base);
    const auto pixel = [&](const QImage& image, QPoint at) {
        return image.pixelColor(at * image.devicePixelRatio());
    };
    const QPoint corner = cell.bottomRight();
    // Six pixels in from the edge is beyond the radius of 4, so this point is highlighted in both
    // forms.
    const QPoint inside(cell.right() - 6, cell.center().y());

    QImage square = tree.viewport()->grab().toImage();
    EXPECT_EQ(pixel(square, corner), highlight) << "without a radius the style's square selection";

    const RadiusHookScope scope(4);
    QImage rounded = tree.viewport()->grab().toImage();
    EXPECT_EQ(pixel(rounded, corner), base);
    EXPECT_EQ(pixel(rounded, inside), highlight);
}
