/*
 * Checks how tabs get their rounded corners and how the page control holds its pages. The clip
 * shape is tested first as a function of bounds, tab shape and radius, then through the shared
 * painter, and finally in the pixels of a grabbed tab bar. Radius and painter hook belong to the
 * whole process, so tests set them through a scope object that clears them again.
 */
#include "Kiv.PageControl.h"

#include "TestPrinters.h"

#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct TTabClipCase
{
    const char* Name;
    QTabBar::Shape Shape;
    QRect Extended;      // the bounds of the clip for a tab at (10, 20, 80, 24) with radius 4
    QPoint JoinedCorner; // a corner that touches the page: inside
    QPoint FreeCorner;   // a corner away from the page: cut off
};

class RoundedTabClip : public ::testing::TestWithParam<TTabClipCase>
{};

// Sets and clears the process-wide tab settings around a test.
class TabHookScope
{
public:
    // The destructor resets to zero and an empty hook, not to the earlier values, so scopes must
    // not be nested: the end of an inner one would leave the outer one without its settings.
    TabHookScope(int radius, TTabPainterClassHook hook)
    {
        SetTabCornerRadius(radius);
        SetTabPainterClassHook(std::move(hook));
    }
    ~TabHookScope()
    {
        SetTabCornerRadius(0);
        SetTabPainterClassHook({});
    }
};

const QRect TabBounds(10, 20, 80, 24);

} // namespace

TEST_P(RoundedTabClip, RoundsOnlyTheFreeCorners)
{
    const QPainterPath clip = TKivRoundedTabPainter::RoundedTabClip(TabBounds, GetParam().Shape, 4);
    // The clip runs past the tab on the page side by twice the radius, which puts the rounding
    // there outside the tab. With radius 4, a top tab 24 high gets a clip 24 + 8 = 32 high.
    EXPECT_EQ(clip.boundingRect(), QRectF(GetParam().Extended));
    EXPECT_TRUE(clip.contains(QPointF(GetParam().JoinedCorner) + QPointF(0.5, 0.5)));
    // The half pixel moves the probe to the centre of the pixel. For the top tab that is (10.5,
    // 20.5), almost 5 away from the arc's centre at (14, 24) and so outside the radius of 4.
    EXPECT_FALSE(clip.contains(QPointF(GetParam().FreeCorner) + QPointF(0.5, 0.5)));
    EXPECT_TRUE(clip.contains(QPointF(TabBounds.center())));
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RoundedTabClip,
    ::testing::Values(
        TTabClipCase{"TopExtendsDown", QTabBar::RoundedNorth, {10, 20, 80, 32}, {10, 43}, {10, 20}},
        TTabClipCase{"BottomExtendsUp", QTabBar::RoundedSouth, {10, 12, 80, 32}, {10, 20}, {10, 43}},
        TTabClipCase{"LeftExtendsRight", QTabBar::RoundedWest, {10, 20, 88, 24}, {89, 20}, {10, 20}},
        TTabClipCase{"RightExtendsLeft", QTabBar::RoundedEast, {2, 20, 88, 24}, {10, 20}, {89, 20}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(RoundedTabClips, RadiusZeroOrNoBoundsClipNothing)
{
    QPainterPath plain;
    plain.addRect(TabBounds);
    EXPECT_EQ(TKivRoundedTabPainter::RoundedTabClip(TabBounds, QTabBar::RoundedNorth, 0), plain);
    EXPECT_TRUE(TKivRoundedTabPainter::RoundedTabClip(QRect(), QTabBar::RoundedNorth, 4).isEmpty());
}

TEST(RoundedTabClips, PainterUsesTheProcessRadius)
{
    const TabHookScope scope(4, {});
    const QPainterPath clip = TKivRoundedTabPainter::Instance()->TabClip(TabBounds, QTabBar::RoundedNorth);
    EXPECT_EQ(clip.boundingRect(), QRectF(10, 20, 80, 32));
    // The shared painter must look the radius up on each call, so a change shows without a new
    // painter.
    SetTabCornerRadius(0);
    EXPECT_EQ(TKivRoundedTabPainter::Instance()->TabClip(TabBounds, QTabBar::RoundedNorth).boundingRect(),
              QRectF(TabBounds));
}

TEST(PageControlPainter, TheHookChoosesThePainter)
{
    TKivPageControl pages;
    EXPECT_EQ(pages.TabBar()->Painter(), nullptr) << "no hook: the style's own painting";
    {
        const TabHookScope scope(4, [](const QStyle*) { return nullptr; });
        EXPECT_EQ(pages.TabBar()->Painter(), nullptr) << "a hook that declines";
    }
    // Declared before the scope because the hook writes to it by reference and must not outlive
    // it.
    const QStyle* asked = nullptr;
    const TabHookScope scope(4, [&asked](const QStyle* style) {
        asked = style;
        return TKivRoundedTabPainter::Instance();
    });
    EXPECT_EQ(pages.TabBar()->Painter(), TKivRoundedTabPainter::Instance());
    EXPECT_EQ(asked, pages.TabBar()->style());
}

TEST(PageControlPainter, RoundedTabsPaintWithTheirCornersCut)
{
    TKivPageControl pages;
    pages.AddTab(QStringLiteral("Database"));
    pages.AddTab(QStringLiteral("Data"));
    pages.resize(300, 200);
    const QImage square = pages.TabBar()->grab().toImage();
    const TabHookScope scope(4, [](const QStyle*) { return TKivRoundedTabPainter::Instance(); });
    const QImage rounded = pages.TabBar()->grab().toImage();
    const QRect tab = pages.TabBar()->tabRect(0);
    // tabRect gives logical pixels while the image holds device pixels, so positions are scaled
    // before a pixel is read.
    const qreal ratio = rounded.devicePixelRatio();
    const QColor window = pages.TabBar()->palette().color(QPalette::Window);
    EXPECT_NE(square, rounded);
    EXPECT_EQ(rounded.pixelColor(tab.topLeft() * ratio), window)
        << "the free corner of a top tab is left unpainted";
}

TEST(PageControlPages, AddTabAppendsOwnedPages)
{
    TKivPageControl pages;
    EXPECT_EQ(pages.TabIndex(), -1);
    TKivTabSheet* first = pages.AddTab(QStringLiteral("Database"));
    TKivTabSheet* second = pages.AddTab(QStringLiteral("Data"));
    ASSERT_EQ(pages.count(), 2);
    EXPECT_EQ(pages.widget(1), second);
    EXPECT_EQ(pages.tabText(1), QStringLiteral("Data"));
    // The page sits in a container inside the control, hence two parent steps. This chain is what
    // makes Qt delete the page along with the control.
    EXPECT_EQ(first->parentWidget()->parentWidget(), &pages);
    pages.SetTabIndex(1);
    EXPECT_EQ(pages.TabIndex(), 1);
    EXPECT_EQ(pages.currentWidget(), second);
}
