/*
 * Checks how a button derives its optimal width from its caption, and when it applies that width
 * to itself. The table-driven part rebuilds the expected width from font metrics instead of fixed
 * pixel counts, so it holds whatever the font's real glyph widths are. The other tests cover the
 * removal of accelerator marks and the automatic width before and after the window is shown.
 */
#include "Kiv.Button.h"

#include "Kiv.UI.UxGuide.Intf.h"

#include "WrapperTestModules.h"

#include <QFontMetrics>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct TWidthCase
{
    const char* Name;
    const char* Caption;
    const char* Measured; // the text the width is taken from
    bool CommandButton;
    bool WithMenu;
};

// Measured differs from Caption where ampersands are involved: a single one vanishes, a doubled
// one counts as one character, and a trailing one is measured as an underscore. An empty caption
// is measured as one space.
const TWidthCase WidthCases[] = {
    {"Short", "OK", "OK", false, false},
    {"ShortCommand", "OK", "OK", true, false},
    {"Accelerator", "&Save", "Save", false, false},
    {"DoubledAmpersand", "A&&B", "A&B", false, false},
    {"TrailingAmpersand", "Trail&", "Trail_", false, false},
    {"Empty", "", " ", false, false},
    {"LongCommand", "Rebuild the table and keep every row", "Rebuild the table and keep every row", true,
     false},
    {"WithMenu", "&Export", "Export", false, true},
    {"WithMenuCommand", "OK", "OK", true, true},
};

// Used for the button and for the expected value alike; the two widths only agree when both use
// the same font. The pixel size keeps it independent of the screen's resolution.
QFont ButtonFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    return font;
}

class ButtonWidthTest : public ::testing::TestWithParam<TWidthCase>
{
protected:
    TWrapperTestModules Modules;
};

} // namespace

TEST_P(ButtonWidthTest, FitsTheCaption)
{
    const TWidthCase& c = GetParam();
    TKivButton button;
    button.setFont(ButtonFont());
    button.SetCaption(QString::fromUtf8(c.Caption));
    button.SetCommandButton(c.CommandButton);
    QMenu menu;
    if (c.WithMenu)
        button.setMenu(&menu);
    const QFontMetrics metrics(ButtonFont());
    const int r = metrics.horizontalAdvance(u'R');
    // Text width plus three widths of 'R' plus 14 pixels, and two more 'R' for a menu. With a text
    // of 20 and an 'R' of 9 that is 20 + 27 + 14 = 61, or 79 with a menu.
    int expected =
        metrics.horizontalAdvance(QString::fromUtf8(c.Measured)) + 3 * r + 14 + (c.WithMenu ? 2 * r : 0);
    // The command button width is a lower limit, applied after the menu allowance; a long caption
    // still exceeds it.
    if (c.CommandButton)
        expected = std::max(expected, UxGuide()->GetCommandButtonWidth());
    EXPECT_EQ(button.GetOptimalWidth(), expected);
}

INSTANTIATE_TEST_SUITE_P(Captions, ButtonWidthTest, ::testing::ValuesIn(WidthCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StripAccelerators, DropsMarks)
{
    // The first two marks become one '&', the third is dropped before 'x', and the last one, with
    // nothing after it, becomes '_'.
    EXPECT_EQ(StripAccelerators(QStringLiteral("&&&x&")), QStringLiteral("&x_"));
    EXPECT_EQ(StripAccelerators(QStringLiteral("Ünï&cödé")), QStringLiteral("Ünïcödé"));
}

TEST(ButtonAutoWidth, ActsOnlyOnceTheWindowExists)
{
    TWrapperTestModules modules;
    QWidget parent;
    auto* button = new TKivButton(&parent);
    button->setGeometry(4, 5, 10, 30);
    button->SetCaption(QStringLiteral("A much longer caption"));
    button->SetAutoWidth(true);
    EXPECT_EQ(button->width(), 10) << "no window yet";

    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Only the width adapts; position and height stay as set before the window existed.
    EXPECT_EQ(button->geometry(), QRect(4, 5, button->GetOptimalWidth(), 30));

    button->SetCaption(QStringLiteral("OK"));
    // Read without running the event loop: a new caption or font must refit the button at once.
    EXPECT_EQ(button->width(), button->GetOptimalWidth());
    QFont larger = button->font();
    larger.setPixelSize(30);
    button->setFont(larger);
    EXPECT_EQ(button->width(), button->GetOptimalWidth());
}
