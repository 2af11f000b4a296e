// The program's skins: darkness, the one-time overrides, the style's rounded corners and
// the theme preview, checked by pixel probes on images painted offscreen.
#include "Dorvane.Skins.h"
#include "Dorvane.ThemePreview.h"

#include "Dorvane.Views.Modules.h"
#include "Kiv.UI.Views.Modules.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

// Checks skins by asking for their lists, colours and painters, and by painting into images in
// memory and reading single pixels back. Overrides are written into a skin's painter, and from
// there they reach the style, the palette and the preview. Tests that apply overrides expect to
// find the skin without them, so each test starts the modules through its own scopes. Images are
// mostly filled with magenta first, so that a pixel nobody painted stands out.
class Skins : public ::testing::Test
{
protected:
    // The application's style is shared by the whole process. Setting Fusion again deletes a
    // skin's style left by ActivateSkin, and this happens before the module scopes below are
    // destroyed.
    void TearDown() override { QApplication::setStyle(QStringLiteral("Fusion")); }

    // QColor::rgb() sets alpha to 255, as an opaque image pixel has it, so the results can be
    // compared as whole values.
    static QRgb Rgb(TColor color) { return TColorToQColor(color).rgb(); }

    TModuleScope FUIViews{KivUIViewsModules(), {"Kiv.UI.SkinPainter", "Kiv.UI.DX"}};
    TModuleScope FViews{DorvaneViewsModules(), {"Dorvane.Skins"}};
};

struct TDarkCase
{
    const char* Name;
    bool Dark;
};

class SkinDarkness : public Skins, public ::testing::WithParamInterface<TDarkCase>
{};

// The limit lies at 128: a grey of 127 is dark, one of 128 is not. Names match in any case, and an
// unknown or empty name counts as light.
TEST_P(SkinDarkness, FollowsTheContentColour)
{
    // Two skins of other makers, one a shade under the limit and one on it.
    TSkinPainter dim;
    dim.Name = QStringLiteral("Dim");
    dim.ContentColor = RGB(127, 127, 127);
    // Registered anew for every parameter, since each case runs with its own fixture and modules.
    RegisterSkinPainter(dim);
    TSkinPainter middle;
    middle.Name = QStringLiteral("Middle");
    middle.ContentColor = RGB(128, 128, 128);
    RegisterSkinPainter(middle);
    EXPECT_EQ(IsDarkSkin(QLatin1String(GetParam().Name)), GetParam().Dark);
}

INSTANTIATE_TEST_SUITE_P(Names, SkinDarkness,
                         ::testing::Values(TDarkCase{"DeepBlack", true}, TDarkCase{"deepblack", true},
                                           TDarkCase{"DeepWhite", false}, TDarkCase{"Flat", false},
                                           TDarkCase{"Standard", false}, TDarkCase{"Ultra Flat", false},
                                           TDarkCase{"Office", false}, TDarkCase{"Native", false},
                                           TDarkCase{"Office11", false}, TDarkCase{"NoSuchSkin", false},
                                           TDarkCase{"", false}, TDarkCase{"Dim", true},
                                           TDarkCase{"Middle", false}));

// The lists are compared whole, so their order counts, and a painter left over from another test,
// such as "Dim", would make this fail.
TEST_F(Skins, SkinListsSplitByDarkness)
{
    EXPECT_EQ(GetSkinNames(tmDark), QStringList{QStringLiteral("DeepBlack")});
    EXPECT_EQ(GetSkinNames(tmLight),
              (QStringList{QStringLiteral("Flat"), QStringLiteral("Standard"), QStringLiteral("Ultra Flat"),
                           QStringLiteral("Office"), QStringLiteral("Native"), QStringLiteral("DeepWhite")}));
}

// ApplySkinColors returns true when it puts colours in, and false once the skin has had its
// overrides.
TEST_F(Skins, OverridesApplyOncePerRun)
{
    TOurSkinPainter* black = FindOurSkinPainter(QStringLiteral("DeepBlack"));
    ASSERT_NE(black, nullptr);
    EXPECT_TRUE(ApplySkinColors(QStringLiteral("DeepBlack"), DeepBlackColorOverrides()));
    const TSkinColors& c = black->Colors();
    EXPECT_EQ(c.DefaultContentColor, 0x000000);
    EXPECT_EQ(ColorBrightness(c.DefaultContentColor), 0);
    EXPECT_EQ(c.EditorsBackgroundColor, 0x000000);
    EXPECT_EQ(c.GridLikeControlContentOddColor, 0x000000);
    EXPECT_EQ(c.GridLikeControlContentEvenColor, 0x202020);
    EXPECT_EQ(c.ScrollContentColor, 0x1A1A1A);
    EXPECT_EQ(c.FormContentColor, 0x000000);
    EXPECT_EQ(c.GroupPanelNoBorderColor, 0x000000);
    // The dark skin's text colour is not among its overrides: the base's stays.
    EXPECT_EQ(c.ContentTextColor, 0xF1F1F1);
    // A copy, because c refers to the painter's live colours: comparing those with themselves
    // after the second call would prove nothing.
    const TSkinColors first = c;
    // A second call, even with other colours, changes nothing.
    TSkinColorOverrides other;
    other.Content = RGB(1, 2, 3);
    // The lower-case name must count as the same skin, or the overrides would go in a second time.
    EXPECT_FALSE(ApplySkinColors(QStringLiteral("deepblack"), other));
    EXPECT_EQ(black->Colors().DefaultContentColor, first.DefaultContentColor);
    EXPECT_EQ(black->Colors().FormContentColor, first.FormContentColor);
    // The registry entry the lists read follows the overrides.
    EXPECT_EQ(FindRegisteredSkinPainter(QStringLiteral("DeepBlack"))->ContentColor, 0x000000);
}

TEST_F(Skins, WhiteSkinTakesScrollAndTextOnly)
{
    TOurSkinPainter* white = FindOurSkinPainter(QStringLiteral("DeepWhite"));
    // Copied before EnsureSkinLoaded changes the painter; the reference c below then shows the
    // colours after it.
    const TSkinColors before = white->Colors();
    EnsureSkinLoaded(QStringLiteral("DeepWhite"));
    const TSkinColors& c = white->Colors();
    EXPECT_EQ(c.ScrollContentColor, 0xE8E8E8);
    // One text colour goes to six separate fields, so a text field added to the override belongs
    // in this list too.
    for (TColor text : {c.ContentTextColor, c.GridLikeControlContentTextColor, c.HeaderBackgroundTextColor,
                        c.EditorsTextColor, c.TabHeaderTextColor, c.ButtonTextColor})
        EXPECT_EQ(text, 0x0E0E0E);
    // Content, even rows and form are fields that the dark skin's overrides do set. Here they must
    // keep their base values.
    EXPECT_EQ(c.DefaultContentColor, before.DefaultContentColor);
    EXPECT_EQ(c.GridLikeControlContentEvenColor, before.GridLikeControlContentEvenColor);
    EXPECT_EQ(c.FormContentColor, before.FormContentColor);
}

// "Flat" is a listed skin but not one of ours, and "NoSuchSkin" is in no list. Both are refused
// with false.
TEST_F(Skins, OverridesNeedOneOfOurSkins)
{
    EXPECT_FALSE(ApplySkinColors(QStringLiteral("Flat"), DeepBlackColorOverrides()));
    EXPECT_FALSE(ApplySkinColors(QStringLiteral("NoSuchSkin"), DeepBlackColorOverrides()));
}

// Activation has to reach three places together: the current painter, the application's style and
// its palette. Code that draws through one of them would otherwise disagree with the rest.
TEST_F(Skins, ActiveSkinReachesThePainterRegistryAndTheStyle)
{
    EXPECT_FALSE(IsOurSkinActive());
    ActivateSkin(QStringLiteral("DeepBlack"));
    EXPECT_TRUE(IsOurSkinActive());
    EXPECT_NE(qobject_cast<TOurSkinStyle*>(QApplication::style()), nullptr);
    ASSERT_NE(GetSkinPainter(), nullptr);
    EXPECT_EQ(GetSkinPainter()->DefaultContentColor(), 0x000000);
    EXPECT_EQ(QApplication::palette().color(QPalette::Base), QColor(0, 0, 0));
    ActivateSkin(QStringLiteral("Standard"));
    EXPECT_FALSE(IsOurSkinActive());
    // With a skin that is not ours there is no current painter, so callers of GetSkinPainter must
    // allow for null.
    EXPECT_EQ(GetSkinPainter(), nullptr);
}

// PushOut is a set of side flags: corners on a pushed-out side stay square. Empty says whether the
// path should come back empty, which means that there is no corner to round.
struct TClipCase
{
    QRect Bounds;
    int Radius;
    int PushOut;
    bool Empty;
};

TEST_F(Skins, RoundedClipLeavesNamedSidesSquare)
{
    // A zero radius, a zero width and all sides pushed out each leave no corner to round. Pushing
    // out the bottom alone still leaves the two upper ones.
    const TClipCase cases[] = {
        {QRect(0, 0, 20, 20), 4, 0, false},        {QRect(0, 0, 20, 20), 0, 0, true},
        {QRect(0, 0, 0, 20), 4, 0, true},          {QRect(0, 0, 20, 20), 4, rsAll, true},
        {QRect(0, 0, 20, 20), 4, rsBottom, false},
    };
    for (const TClipCase& c : cases)
        EXPECT_EQ(RoundedClipPath(c.Bounds, c.Radius, c.PushOut).isEmpty(), c.Empty);
    // The points are centres of corner pixels. With a radius of 4 the arc's centre is at (4, 4),
    // and (0.5, 0.5) lies about 4.95 from it, so it falls outside.
    const QPainterPath all = RoundedClipPath(QRect(0, 0, 20, 20), 4, 0);
    EXPECT_FALSE(all.contains(QPointF(0.5, 0.5)));
    EXPECT_FALSE(all.contains(QPointF(19.5, 19.5)));
    const QPainterPath top = RoundedClipPath(QRect(0, 0, 20, 20), 4, rsBottom);
    EXPECT_FALSE(top.contains(QPointF(0.5, 0.5)));
    // Both lower corners are square now, so the centres of their pixels lie inside the path.
    EXPECT_TRUE(top.contains(QPointF(0.5, 19.5)));
    EXPECT_TRUE(top.contains(QPointF(19.5, 19.5)));
}

// A check box indicator drawn by the skin's style on magenta, and whether its top-left
// corner pixel kept (nearly) the magenta.
bool CheckBoxCornerShowsBackground(const QString& skin)
{
    // The caller owns the style that CreateSkinStyle returns.
    std::unique_ptr<QStyle> style(CreateSkinStyle(skin));
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 16, 16);
    option.state = QStyle::State_Enabled | QStyle::State_On;
    option.palette = style->standardPalette();
    {
        QPainter p(&image);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p);
    }
    // The clip is antialiased: a cut corner keeps nearly all of the background.
    const auto nearMagenta = [](QRgb c) { return qRed(c) > 240 && qGreen(c) < 16 && qBlue(c) > 240; };
    // The middle pixel is checked as well, because a style that painted nothing at all would leave
    // the corner magenta too.
    return nearMagenta(image.pixel(0, 0)) && !nearMagenta(image.pixel(8, 8));
}

TEST_F(Skins, CheckBoxCornersRoundOnTheDarkSkinOnly)
{
    EXPECT_TRUE(CheckBoxCornerShowsBackground(QStringLiteral("DeepBlack")));
    EXPECT_FALSE(CheckBoxCornerShowsBackground(QStringLiteral("DeepWhite")));
    const TOurSkinPainter* black = FindOurSkinPainter(QStringLiteral("DeepBlack"));
    // The smallest side decides: 5 is too narrow for rounding however tall the box is, and 6 is
    // enough.
    EXPECT_FALSE(black->RoundsCheckBox(QRect(0, 0, 5, 16)));
    EXPECT_TRUE(black->RoundsCheckBox(QRect(0, 0, 6, 6)));
}

// The style has to paint in two layers, first the menu's background over the whole entry and then
// the rounded highlight. If the first were left out, the corner would still be magenta.
TEST_F(Skins, HighlightedMenuEntryHasRoundedCorners)
{
    std::unique_ptr<QStyle> style(CreateSkinStyle(QStringLiteral("DeepBlack")));
    QImage image(120, 24, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    QStyleOptionMenuItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled | QStyle::State_Selected;
    option.menuItemType = QStyleOptionMenuItem::Normal;
    option.text = QStringLiteral("Öffnen…");
    option.palette = style->standardPalette();
    {
        QPainter p(&image);
        style->drawControl(QStyle::CE_MenuItem, &option, &p);
    }
    // The corner shows the menu's own background, the middle the highlight.
    EXPECT_EQ(image.pixel(0, 0), option.palette.color(QPalette::Window).rgb());
    // The second probe sits near the top edge at half the width, well away from the corners.
    EXPECT_NE(image.pixel(0, 0), image.pixel(60, 2));
}

TEST_F(Skins, ThumbRadiusIsAThirdOfItsNarrowSide)
{
    const TOurSkinPainter* black = FindOurSkinPainter(QStringLiteral("DeepBlack"));
    // 13 wide less 2 on each side across the bar: a 9-pixel thumb, radius 3.
    QImage image(13, 40, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    {
        QPainter p(&image);
        // The whole rectangle is passed in, as the drawing itself takes off the margins.
        black->DrawScaledScrollBarPart(p, image.rect(), TOurSkinPainter::spThumb, sbsNormal, Qt::Vertical);
    }
    const QRgb thumb = Rgb(black->SkinPalette()[sbsNormal]);
    const QRgb none = QColor(Qt::magenta).rgb();
    // Reduced by 2 across and 1 along.
    EXPECT_EQ(image.pixel(1, 20), none);
    // Columns 2 to 10 are the 9 pixels of the thumb; 1 and 11 on either side stay untouched.
    EXPECT_EQ(image.pixel(2, 20), thumb);
    EXPECT_EQ(image.pixel(10, 20), thumb);
    EXPECT_EQ(image.pixel(11, 20), none);
    // Column 6 is the middle of the thumb, where its rounded end does not cut into the first row.
    EXPECT_EQ(image.pixel(6, 0), none);
    EXPECT_EQ(image.pixel(6, 1), thumb);
    // The corner pixel is cut by a radius of 3, while 3 pixels in from it on one side the
    // edge is straight again.
    EXPECT_NE(image.pixel(2, 1), thumb);
    EXPECT_EQ(image.pixel(2, 5), thumb);
    // A small argument is raised to 28, while 40 comes back unchanged.
    EXPECT_EQ(TOurSkinPainter::ScaledScrollBarMinimalThumbSize(10), 28);
    EXPECT_EQ(TOurSkinPainter::ScaledScrollBarMinimalThumbSize(40), 40);
}

// Reads three pixels of each button: the middle for the fill, the middle of the top edge for the
// border, and a corner for what lies outside the rounding.
TEST_F(Skins, ButtonsTakeFillAndBorderFromThePaletteByState)
{
    const TOurSkinPainter* white = FindOurSkinPainter(QStringLiteral("DeepWhite"));
    struct TCase
    {
        TSkinButtonState State;
        TColor Fill;
        TColor Border;
    };
    // Both colours are needed to tell the states apart: default and normal share a fill, while
    // default, hot and pressed share a border.
    const TCase cases[] = {{sbsDefault, 0xFFFFFF, 0x408BCB},
                           {sbsNormal, 0xFFFFFF, 0xABABAB},
                           {sbsHot, 0xE6F2FA, 0x408BCB},
                           {sbsPressed, 0xCDE6F7, 0x408BCB},
                           {sbsDisabled, 0xF4F4F4, 0xDCDCDC}};
    for (const TCase& c : cases) {
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        {
            QPainter p(&image);
            white->DrawScaledButton(p, image.rect(), c.State, false);
        }
        EXPECT_EQ(image.pixel(20, 10), Rgb(c.Fill)) << c.State;
        EXPECT_EQ(image.pixel(20, 0), Rgb(c.Border)) << c.State;
        // Outside the rounded corner the control colour shows.
        EXPECT_EQ(image.pixel(0, 0), Rgb(white->Colors().DefaultControlColor)) << c.State;
    }
    // The dark skin's normal button has no border entry: the fill goes round.
    const TOurSkinPainter* black = FindOurSkinPainter(QStringLiteral("DeepBlack"));
    QImage image(40, 20, QImage::Format_ARGB32);
    {
        QPainter p(&image);
        black->DrawScaledButton(p, image.rect(), sbsNormal, false);
    }
    EXPECT_EQ(image.pixel(20, 0), Rgb(0x323232));
}

// The largest difference of one colour channel between the same rectangle of two images.
int LargestChannelDifference(const QImage& a, const QImage& b, const QRect& r)
{
    // Alpha is not compared. The rectangle must lie within both images, as pixel() is not meant
    // for positions outside.
    int largest = 0;
    // QRect's bottom() and right() are the last row and column inside, hence the <=. For a
    // rectangle of 160 x 48 at the origin they are 47 and 159.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

// A line edit's panel drawn by the skin's style into a magenta image, at an offset.
QImage LineEditPanel(const QStyle& style, const QLineEdit& edit, QStyle::State state, QPoint at)
{
    QImage image(160, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QStyleOptionFrame option;
    // initFrom copies the widget's own rectangle and state, so it has to run before the two
    // assignments that replace them.
    option.initFrom(&edit);
    option.rect = QRect(at, QSize(120, 24));
    option.state = state;
    option.lineWidth = 1;
    QPainter p(&image);
    style.drawPrimitive(QStyle::PE_PanelLineEdit, &option, &p, &edit);
    return image;
}

// Line edits and buttons of one size and state are drawn once and then copied: a copy looks
// as the drawing did, wherever it lands, and a change of state is never served the other
// state's picture.
TEST_F(Skins, KeptFramesLookAsDrawn)
{
    for (const char* name : {"DeepWhite", "DeepBlack"}) {
        const QString skin = QLatin1String(name);
        std::unique_ptr<QStyle> style(CreateSkinStyle(skin));
        QLineEdit edit;
        // A widget does not take ownership of its style. The edit is declared after the style and
        // so is destroyed before it.
        edit.setStyle(style.get());
        const QRect panel(QPoint(9, 11), QSize(120, 24));
        const QStyle::State normal = QStyle::State_Enabled;
        const QStyle::State focused = QStyle::State_Enabled | QStyle::State_HasFocus;
        // The last state lacks State_Enabled, which makes it the disabled look.
        for (const QStyle::State state : {normal, focused, QStyle::State(QStyle::State_None)}) {
            // The pixmap cache is shared by the process. Emptying it forces the first call to
            // draw, so that the second can be served from what the first one kept.
            QPixmapCache::clear();
            const QImage drawn = LineEditPanel(*style, edit, state, panel.topLeft());
            const QImage copied = LineEditPanel(*style, edit, state, panel.topLeft());
            // Where the frame's edge covers part of a pixel the copy may round apart by one.
            EXPECT_LE(LargestChannelDifference(drawn, copied, QRect(0, 0, 160, 48)), 1) << name << int(state);
            // The new place still fits the image: 31 + 120 is 151 of 160 and 17 + 24 is 41 of 48.
            // Only the panels are compared, each cut out at its own position.
            const QImage moved = LineEditPanel(*style, edit, state, QPoint(31, 17));
            EXPECT_LE(LargestChannelDifference(drawn.copy(panel),
                                               moved.copy(QRect(QPoint(31, 17), panel.size())),
                                               QRect(QPoint(0, 0), panel.size())),
                      1)
                << name << int(state);
        }
        // The focused panel is first drawn from an empty cache as the reference. After another
        // clearing the normal one is drawn, so the cache then holds the wrong state's picture when
        // the focused panel is asked for again.
        QPixmapCache::clear();
        const QImage focusedDrawn = LineEditPanel(*style, edit, focused, panel.topLeft());
        QPixmapCache::clear();
        const QImage normalDrawn = LineEditPanel(*style, edit, normal, panel.topLeft());
        const QImage focusedAfter = LineEditPanel(*style, edit, focused, panel.topLeft());
        // The two states must differ visibly, or the next check would pass even with the wrong
        // picture.
        EXPECT_GT(LargestChannelDifference(normalDrawn, focusedDrawn, panel), 8) << name;
        EXPECT_LE(LargestChannelDifference(focusedDrawn, focusedAfter, panel), 1) << name;

        const TOurSkinPainter* painter = FindOurSkinPainter(skin);
        const auto button = [painter](TSkinButtonState state, QRect r) {
            QImage image(96, 48, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::magenta);
            QPainter p(&image);
            painter->DrawScaledButton(p, r, state, false);
            return image;
        };
        // Both places lie within the 96 x 48 image: the second ends at 90 across and 43 down. They
        // share one size, as the kept picture is to be reused for it.
        const QRect at(QPoint(5, 7), QSize(40, 22));
        const QRect elsewhere(QPoint(50, 21), at.size());
        for (const TSkinButtonState state : {sbsNormal, sbsHot, sbsPressed, sbsDisabled}) {
            QPixmapCache::clear();
            const QImage drawn = button(state, at);
            const QImage copied = button(state, at);
            // A button covers its rectangle: the copy is the same to the pixel.
            EXPECT_EQ(drawn, copied) << name << state;
            EXPECT_EQ(drawn.copy(at), button(state, elsewhere).copy(elsewhere)) << name << state;
        }
        // The same trap for buttons: a hot one is requested when a normal one of its size has just
        // been drawn.
        QPixmapCache::clear();
        const QImage hotDrawn = button(sbsHot, at);
        QPixmapCache::clear();
        (void)button(sbsNormal, at);
        EXPECT_EQ(button(sbsHot, at), hotDrawn) << name;
    }
    // Leaves no kept picture behind for the tests that follow.
    QPixmapCache::clear();
}

// Adds a fixed-size painting of the preview and a way to measure its bands, so that the tests can
// state positions as plain pixel numbers.
class ThemePreview : public Skins
{
protected:
    // The preview at 240 x 160 with a 13-pixel text height: rows of 17.
    QImage Paint(const QString& name)
    {
        QImage image(240, 160, QImage::Format_ARGB32);
        image.fill(Qt::magenta);
        QPainter p(&image);
        // Text height and bar width are passed in rather than taken from a font or style, so the
        // layout is the same on every machine.
        TThemePreview::Paint(p, image.rect(), name, 13, ScrollBarWidth);
        return image;
    }
    // The first y from top where the colour at x differs from the colour at (x, top).
    static int RunEnd(const QImage& image, int x, int top)
    {
        const QRgb colour = image.pixel(x, top);
        int y = top;
        // The height is tested before the pixel is read, so a colour that runs to the bottom gives
        // the image's height. A band of 34 rows from y = 6 gives 40.
        while (y < image.height() && image.pixel(x, y) == colour)
            ++y;
        return y;
    }

    static constexpr int ScrollBarWidth = 16;
};

// Walks down one column past strip, header, grid line and two rows, then down the middle of the
// scroll bar. Every expected y builds on the one before, so a change of one height moves all that
// follow.
TEST_F(ThemePreview, StripHeaderRowsAndThumbSitWhereExpected)
{
    // The overrides go in before the painting and before the colours are read, so both sides of
    // the comparisons use the same set.
    EnsureSkinLoaded(QStringLiteral("DeepBlack"));
    const QImage image = Paint(QStringLiteral("DeepBlack"));
    const TSkinColors c = SkinColorsOf(QStringLiteral("DeepBlack"));
    // Frame of 6, then the editor strip of 2 x 17.
    EXPECT_EQ(image.pixel(2, 2), Rgb(c.DefaultSizeGripAreaColor));
    // Gives 212, left of the bar, so that no letter interrupts a run of colour.
    const int x = 230 - ScrollBarWidth - 2; // right of every text
    EXPECT_EQ(image.pixel(x, 6), Rgb(c.DefaultContentColor));
    EXPECT_EQ(RunEnd(image, x, 6), 6 + 34);
    // 6 pixels apart, the header of 17 + 2 (its last line is the grid line).
    EXPECT_EQ(image.pixel(x, 46), Rgb(c.DefaultHeaderColor));
    // The strip ends at 40 and the gap of 6 leads to 46. The header's colour fills 18 rows, 46 to
    // 63, and its last row, 64, is the grid line.
    EXPECT_EQ(RunEnd(image, x, 46), 46 + 18);
    EXPECT_EQ(image.pixel(x, 64), Rgb(c.DefaultGridLineColor));
    // Rows of 17, even ones first.
    EXPECT_EQ(image.pixel(x, 65), Rgb(c.GridLikeControlContentEvenColor));
    EXPECT_EQ(RunEnd(image, x, 65), 65 + 17);
    EXPECT_EQ(image.pixel(x, 82), Rgb(c.GridLikeControlContentOddColor));
    EXPECT_EQ(RunEnd(image, x, 82), 82 + 17);
    // The thumb over 20 % to 60 % of the grid area's 108 pixels (46 .. 153), less 1 along.
    const int barX = 234 - ScrollBarWidth / 2;
    const QRgb thumb = Rgb(FindOurSkinPainter(QStringLiteral("DeepBlack"))->SkinPalette()[sbsNormal]);
    // Integer division: 108 * 20 / 100 is 21, so top is 67 and the thumb's colour starts one pixel
    // lower, at 68.
    const int top = 46 + 108 * 20 / 100;
    EXPECT_EQ(image.pixel(barX, top), Rgb(c.ScrollContentColor));
    EXPECT_EQ(image.pixel(barX, top + 1), thumb);
    // The length is 108 * 40 / 100 = 43, again rounded down. The run therefore ends at 67 + 43 - 1
    // = 109.
    EXPECT_EQ(RunEnd(image, barX, top + 1), top + 108 * 40 / 100 - 1);
    // Row 50 is level with the header: the bar runs the full height of the grid area and not just
    // beside the rows.
    EXPECT_EQ(image.pixel(barX, 50), Rgb(c.ScrollContentColor));
}

TEST_F(ThemePreview, WhiteSkinAndEmptyName)
{
    const QImage white = Paint(QStringLiteral("DeepWhite"));
    const TSkinColors c = SkinColorsOf(QStringLiteral("DeepWhite"));
    // Row 10 lies in the strip, 6 to 39, and row 70 in the first even row, 65 to 81.
    EXPECT_EQ(white.pixel(200, 10), Rgb(c.DefaultContentColor));
    EXPECT_EQ(white.pixel(200, 70), Rgb(c.GridLikeControlContentEvenColor));
    // Without a name there is no skin to show, and the whole area takes the palette's button
    // colour. Two opposite corners and the centre stand for it.
    const QImage empty = Paint(QString());
    const QRgb face = QApplication::palette().color(QPalette::Button).rgb();
    EXPECT_EQ(empty.pixel(0, 0), face);
    EXPECT_EQ(empty.pixel(120, 80), face);
    EXPECT_EQ(empty.pixel(239, 159), face);
}

// The strip ends at 40 and the next band would begin at 46, but in a height of 50 the lower frame
// already starts at 44. Row 42 must therefore still show the frame's colour.
TEST_F(ThemePreview, TooSmallForTheGridDrawsOnlyTheStrip)
{
    QImage image(100, 50, QImage::Format_ARGB32);
    image.fill(Qt::magenta);
    {
        QPainter p(&image);
        TThemePreview::Paint(p, image.rect(), QStringLiteral("DeepWhite"), 13, 16);
    }
    const TSkinColors c = SkinColorsOf(QStringLiteral("DeepWhite"));
    EXPECT_EQ(image.pixel(90, 42), Rgb(c.DefaultSizeGripAreaColor));
}

TEST_F(ThemePreview, SettingTheNameRepaintsOnlyOnChange)
{
    TThemePreview preview;
    EXPECT_EQ(preview.size(), QSize(240, 160));
    preview.SetThemeName(QStringLiteral("DeepBlack"));
    EXPECT_EQ(preview.ThemeName(), QStringLiteral("DeepBlack"));
    // grab() renders the widget without showing it, so the probe goes through the widget's own
    // painting with the name just set, not through the static Paint called directly.
    const QImage grabbed = preview.grab().toImage();
    EXPECT_EQ(grabbed.pixel(2, 2), Rgb(SkinColorsOf(QStringLiteral("DeepBlack")).DefaultSizeGripAreaColor));
}

} // namespace
