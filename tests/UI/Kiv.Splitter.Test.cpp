/*
 * Drags a splitter with simulated mouse events and checks the sizes of the panels around it. Each
 * case builds a parent with a neighbour, a splitter on the same edge and a client panel that fills
 * the rest. The neighbour's size is read during the drag and after the release, which tells live
 * resizing from resizing on release. A last test covers the values that the align and resize style
 * setters refuse or replace.
 */
#include "Kiv.Splitter.h"

#include "Kiv.Panel.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

struct TDragCase
{
    const char* Name;
    TAlign Align;
    TKivSplitter::TResizeStyle Style;
    QPoint Move;        // from the press point
    int SizeWhileMoved; // the neighbour's width or height during the drag
    int SizeAfter;      // after the release
};

// The neighbour starts 100 wide or 40 high in a 300 × 200 parent.
const TDragCase DragCases[] = {
    {"LeftLive", alLeft, TKivSplitter::rsUpdate, {30, 0}, 130, 130},
    {"LeftOnRelease", alLeft, TKivSplitter::rsNone, {30, 0}, 100, 130},
    {"RightShrinksWhenMovedRight", alRight, TKivSplitter::rsUpdate, {20, 0}, 80, 80},
    {"TopLive", alTop, TKivSplitter::rsUpdate, {0, 25}, 65, 65},
    {"BottomGrowsWhenMovedUp", alBottom, TKivSplitter::rsUpdate, {0, -10}, 50, 50},
    {"NeverBelowZero", alLeft, TKivSplitter::rsUpdate, {-500, 0}, 0, 0},
};

class SplitterDragTest : public ::testing::TestWithParam<TDragCase>
{};

// Measures along the drag: the width for left and right, the height for top and bottom.
int SizeOf(const QWidget& widget, TAlign align)
{
    return align == alLeft || align == alRight ? widget.width() : widget.height();
}

} // namespace

TEST_P(SplitterDragTest, ResizesTheNeighbourBeforeIt)
{
    const TDragCase& c = GetParam();
    QWidget parent;
    parent.resize(300, 200);
    auto* neighbour = new TKivPanel(&parent);
    neighbour->resize(100, 40);
    neighbour->SetAlign(c.Align);
    auto* splitter = new TKivSplitter(&parent);
    splitter->SetAlign(c.Align);
    splitter->SetResizeStyle(c.Style);
    // Derives from TObject so that a TNotifyEvent can be bound to it.
    struct TMoves : TObject
    {
        int Count = 0;
        void Moved(TObject*) { ++Count; }
    } moves;
    splitter->SetOnMoved(TNotifyEvent(&moves, &TMoves::Moved));
    auto* client = new TKivPanel(&parent);
    client->SetAlign(alClient);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Confirms that the layout has run and kept the starting size, since the expected sizes are
    // counted from it.
    ASSERT_EQ(SizeOf(*neighbour, c.Align), c.Align == alLeft || c.Align == alRight ? 100 : 40);

    // The mouse stays where it is while the splitter moves under it: positions are taken
    // from one point on the screen.
    const QPoint press(2, 2);
    const QPoint target = splitter->mapToGlobal(press + c.Move);
    QTest::mousePress(splitter, Qt::LeftButton, {}, press);
    QTest::mouseMove(splitter, splitter->mapFromGlobal(target));
    EXPECT_EQ(SizeOf(*neighbour, c.Align), c.SizeWhileMoved);
    EXPECT_EQ(moves.Count, 0) << "moved is told once the drag ends";
    // The local position is worked out again because a live splitter has moved since the press. In
    // LeftLive it went 30 to the right, so the same screen point is back at (2, 2); in
    // LeftOnRelease it is still at (32, 2).
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, splitter->mapFromGlobal(target));
    EXPECT_EQ(SizeOf(*neighbour, c.Align), c.SizeAfter);
    EXPECT_EQ(moves.Count, 1);
    // The splitter and the client follow the neighbour.
    EXPECT_EQ(SizeOf(*client, c.Align),
              (c.Align == alLeft || c.Align == alRight ? 300 : 200) - c.SizeAfter - 5);
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitterDragTest, ::testing::ValuesIn(DragCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(Splitter, AlignTakesOnlyEdgesAndResizeStyleOnlyUpdateOrNone)
{
    QWidget parent;
    // Declared after its parent, so it is destroyed first and the parent no longer has it as a
    // child to delete.
    TKivSplitter splitter(&parent);
    EXPECT_EQ(splitter.Align(), alLeft);
    splitter.SetAlign(alClient);
    EXPECT_EQ(splitter.Align(), alLeft);
    splitter.SetAlign(alBottom);
    EXPECT_EQ(splitter.Align(), alBottom);
    // A style other than live updating falls back to rsNone, which resizes on release.
    splitter.SetResizeStyle(TKivSplitter::rsPattern);
    EXPECT_EQ(splitter.ResizeStyle(), TKivSplitter::rsNone);
    splitter.SetResizeStyle(TKivSplitter::rsUpdate);
    EXPECT_EQ(splitter.ResizeStyle(), TKivSplitter::rsUpdate);
}
