/*
 * Checks the colours a DX editor theme reports against two references. With no skin in play they
 * must equal the native theme's, and with a test painter in the registry they must follow that
 * painter. The parameterised cases set the painter first, build a fresh theme, then compare each
 * getter with a fixed value from the case or with the painter's own answer.
 */
#include "Kiv.UI.EditorThemes.DX.h"

#include "EditorTestSupport.h"

namespace {

using EditorThemeDX = EditorModules;

TEST_F(EditorThemeDX, WithoutASkinEveryColourIsTheNativeOne)
{
    const TEditorThemeDX skinned;
    const TEditorTheme native;
    EXPECT_EQ(skinned.GetColor(), native.GetColor());
    EXPECT_EQ(skinned.GetFontColor(), native.GetFontColor());
    EXPECT_EQ(skinned.GetGutterColor(), native.GetGutterColor());
    EXPECT_EQ(skinned.GetGutterFontColor(), native.GetGutterFontColor());
    EXPECT_EQ(skinned.GetGutterBorderColor(), native.GetGutterBorderColor());
    EXPECT_EQ(skinned.GetRightEdgeColor(), native.GetRightEdgeColor());
    EXPECT_EQ(skinned.GetGutterGradientEndColor(), native.GetGutterGradientEndColor());
    EXPECT_EQ(skinned.GetGutterGradientStartColor(), native.GetGutterGradientStartColor());
    // The gradient flag is where the two themes differ, so each side is pinned to its own value
    // instead of being compared.
    EXPECT_FALSE(skinned.GetGutterGradient());
    EXPECT_TRUE(native.GetGutterGradient());
    // Fixed values for two of the native colours, so the comparisons above cannot pass merely
    // because both themes return the same wrong colour.
    EXPECT_EQ(native.GetColor(), TColor(0xFF000005));
    EXPECT_EQ(native.GetGutterColor(), TColor(0xFF00000F));
}

TEST_F(EditorThemeDX, IsTheCurrentThemeOnceStarted)
{
    // The cast tests the run-time class: a non-null pointer alone would not tell the DX theme from
    // the native one.
    EXPECT_NE(dynamic_cast<TEditorThemeDX*>(EditorTheme().get()), nullptr);
}

struct TSkinCase
{
    const char* Name;
    const TTestSkinPainter* Painter;
    TColor Background;
    TColor Gutter;
    TColor GutterText;
};

class SkinColours : public EditorModules, public ::testing::WithParamInterface<TSkinCase>
{};

// The background is the skin colour blended half way to black or white, never the
// skin's own content colour; gutter text is fixed whatever the skin's text colours.
TEST_P(SkinColours, FollowTheSkinsDarkness)
{
    // The case table holds pointers to const painters while the registry takes a mutable one,
    // hence the cast.
    SkinPainterRegistry()->SetPainter(const_cast<TTestSkinPainter*>(GetParam().Painter));
    const TEditorThemeDX theme;
    EXPECT_EQ(theme.GetColor(), GetParam().Background);
    EXPECT_NE(theme.GetColor(), GetParam().Painter->DefaultContentColor());
    EXPECT_EQ(theme.GetGutterColor(), GetParam().Gutter);
    EXPECT_EQ(theme.GetGutterFontColor(), GetParam().GutterText);
    EXPECT_EQ(theme.GetFontColor(), GetParam().Painter->DefaultContentTextColor());
    EXPECT_EQ(theme.GetGutterBorderColor(), GetParam().Painter->DefaultGridLineColor());
    EXPECT_EQ(theme.GetRightEdgeColor(), GetParam().Painter->DefaultGridLineColor());
    EXPECT_FALSE(theme.GetGutterGradient());
}

INSTANTIATE_TEST_SUITE_P(Cases, SkinColours,
                         ::testing::Values(TSkinCase{"Dark", &DarkPainter, 0x181818, 0x202020, 0xC0C0C0},
                                           TSkinCase{"Light", &LightPainter, 0xF7F7F7, 0xEFEFEF, 0x3F3F3F}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
