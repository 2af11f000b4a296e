/*
 * Compares colour and density helpers with worked values kept in small case tables. The colour
 * half covers darkness, blending and the lookup of system colours, whose expected values are read
 * from the running application's palette so that they hold under whichever theme is active. The
 * scaling half passes explicit densities first and then asks for the current screen's, which stays
 * at the 100 % row.
 */
#include "Kiv.UI.ColorTools.h"

#include "Kiv.UI.Scaling.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

// The weighted sum is compared with 16500, and a colour is dark when it lies below. Grey 0xA5 is
// 165 in each channel, 165 · 100 = 16500, and counts as light; 0xA4 gives 16400 and is dark.
TEST(ColorTools, DarknessByWeightedBrightness)
{
    struct TCase
    {
        TColor Color;
        bool Dark;
    };
    const TCase cases[] = {
        {clWhite, false},          {clBlack, true},
        {0x808080, true},                                  // 30·128 + 59·128 + 11·128 = 12800
        {0xA5A5A5, false},                                 // exactly 16500
        {0xA4A4A4, true},          {RGB(255, 0, 0), true}, // 7650
        {RGB(0, 255, 0), true},                            // 15045
        {RGB(0, 255, 140), false},                         // 15045 + 1540
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsDarkColor(c.Color), c.Dark) << std::hex << c.Color;
}

// Alpha is the share of the first colour out of 255. At 51 the share is 0.2, so red 255 over blue
// 255 gives red 51 and blue 204.
TEST(ColorTools, BlendsChannelsRoundingHalfToEven)
{
    struct TCase
    {
        TColor Color1, Color2;
        std::uint8_t Alpha;
        TColor Blend;
    };
    const TCase cases[] = {
        {clWhite, clBlack, 128, 0x808080},
        {clWhite, clBlack, 255, clWhite},
        {clWhite, clBlack, 0, clBlack},
        {RGB(10, 20, 30), RGB(200, 100, 50), 255, RGB(10, 20, 30)},
        {RGB(10, 20, 30), RGB(200, 100, 50), 0, RGB(200, 100, 50)},
        // 0.5019608 × 1 + 0.4980392 × 0 = 0.50196: rounds up; 1 and 2 at alpha 128 give 1.4980.
        {RGB(1, 1, 1), RGB(0, 0, 0), 128, RGB(1, 1, 1)},
        {RGB(1, 0, 0), RGB(2, 0, 0), 128, RGB(1, 0, 0)},
        {RGB(255, 0, 0), RGB(0, 0, 255), 51, RGB(51, 0, 204)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BlendColors(c.Color1, c.Color2, c.Alpha), c.Blend)
            << std::hex << c.Color1 << " " << c.Color2;
}

TEST(ColorTools, SystemColoursFollowThePalette)
{
    const QPalette palette = QGuiApplication::palette();
    EXPECT_EQ(ColorToRGB(clSystemColor | 5), QColorToTColor(palette.color(QPalette::Active, QPalette::Base)));
    EXPECT_EQ(ColorToRGB(clSystemColor | 13),
              QColorToTColor(palette.color(QPalette::Active, QPalette::Highlight)));
    // An index without a palette role resolves to black, while a plain RGB value passes through
    // unchanged.
    EXPECT_EQ(ColorToRGB(clSystemColor | 99), clBlack);
    EXPECT_EQ(ColorToRGB(0x123456), 0x123456);
    EXPECT_EQ(TColorToQColor(RGB(1, 2, 3)), QColor(1, 2, 3));
    EXPECT_EQ(IsDarkColor(clSystemColor | 5), IsDarkColor(QColorToTColor(palette.color(QPalette::Base))));
}

// The percentage rounds up to the next step of 25 and is held between 100 and 300: 97 DPI is about
// 101 % and becomes 125, 265 is about 276 % and becomes 300, and 72 stays at 100.
TEST(Scaling, TablesByDensity)
{
    struct TCase
    {
        int DPI, Percent, Small, Large;
    };
    const TCase cases[] = {
        {72, 100, 16, 24},  {96, 100, 16, 24},  {97, 125, 24, 32},  {120, 125, 24, 32},
        {144, 150, 32, 48}, {168, 175, 32, 48}, {192, 200, 32, 48}, {216, 225, 32, 48},
        {240, 250, 32, 48}, {264, 275, 32, 48}, {265, 300, 32, 48}, {480, 300, 32, 48},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(UIScalePercent(c.DPI), c.Percent) << c.DPI;
        EXPECT_EQ(SmallIconSize(c.DPI), c.Small) << c.DPI;
        EXPECT_EQ(LargeIconSize(c.DPI), c.Large) << c.DPI;
    }
}

TEST(Scaling, MulDivRoundsHalfAwayFromZero)
{
    EXPECT_EQ(MulDiv(7, 125, 100), 9); // ScaleValue(7) at 125 %
    EXPECT_EQ(MulDiv(50, 7, 4), 88);
    // The exact value is -87.5, so the half moves away from zero to -88 and not up to -87.
    EXPECT_EQ(MulDiv(-50, 7, 4), -88);
    EXPECT_EQ(MulDiv(10, 150, 100), 15);
    EXPECT_EQ(MulDiv(1, 1, 3), 0);
    // A zero divisor is answered with -1 instead of a division error.
    EXPECT_EQ(MulDiv(5, 1, 0), -1);
}

TEST(Scaling, ScreenDensityIsTheLogicalOne)
{
    // Qt reports 96 logical dots per inch and moves the factor into the pixel ratio, so the
    // scale stays 100 % however dense the screen: scaling again would double it.
    EXPECT_EQ(ScreenDPI(), 96);
    EXPECT_EQ(ScaleValue(7), 7);
    EXPECT_EQ(GetSmallIconSize(), 16);
    EXPECT_EQ(GetLargeIconSize(), 24);
}
