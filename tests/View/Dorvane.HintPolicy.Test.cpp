/*
 * Checks which tooltips the hint policy suppresses and which settings it applies to widgets. Each
 * table case makes a label or a button, sends it a tooltip event straight through the policy's
 * filter, and compares the outcome with the table. The last test covers the module's start and
 * end: once started, it fills the settings' hooks, which then act on widgets that already exist,
 * and when finished it clears the hook for thumb tracking again.
 */
#include "Dorvane.HintPolicy.h"

#include "Dorvane.Settings.h"

#include "TestPrinters.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

struct THintCase
{
    const char* Caption;
    const char* Hint;
    bool Label;
    bool Shown;
};

void PrintTo(const THintCase& c, std::ostream* os)
{
    *os << (c.Label ? "label " : "button ") << '"' << c.Caption << "\" / \"" << c.Hint << '"';
}

class HintPolicy : public ::testing::TestWithParam<THintCase>
{};

// Sends a tooltip event through the application's filters; true when the policy kept it.
bool Swallowed(QWidget& widget)
{
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    THintPolicy policy;
    return policy.eventFilter(&widget, &event);
}

} // namespace

TEST_P(HintPolicy, RepeatedCaptionIsNotShown)
{
    const THintCase& c = GetParam();
    std::unique_ptr<QWidget> widget;
    if (c.Label)
        widget = std::make_unique<QLabel>(QString::fromUtf8(c.Caption));
    else
        widget = std::make_unique<QPushButton>(QString::fromUtf8(c.Caption));
    widget->setToolTip(QString::fromUtf8(c.Hint));
    EXPECT_EQ(!Swallowed(*widget), c.Shown);
}

// Caption and hint are compared without case, outer spaces and the caption's shortcut mark:
// "&Open" and "  open " both come down to "open". A doubled && stands for one real ampersand.
// Labels are left alone, so the last case shows its repeated hint.
INSTANTIATE_TEST_SUITE_P(Cases, HintPolicy,
                         ::testing::Values(THintCase{"&Open", "  open ", false, false},
                                           THintCase{"Save &As", "Save as", false, false},
                                           THintCase{"&Open", "Open a database file", false, true},
                                           THintCase{"", "Refresh", false, true},
                                           THintCase{"Tom && Jerry", "tom & jerry", false, false},
                                           THintCase{"Open", "open", true, true}));

TEST(HintPolicyModule, FillsTheSettingsHooksAndTheyActOnWidgets)
{
    InitializeHintPolicy();
    ASSERT_TRUE(SettingsHooks().SetThumbTracking);
    QScrollArea area;
    area.show();
    SettingsHooks().SetThumbTracking(false);
    EXPECT_FALSE(area.verticalScrollBar()->hasTracking());
    SettingsHooks().SetThumbTracking(true);
    EXPECT_TRUE(area.verticalScrollBar()->hasTracking());
    // Made before EnableFormHints runs, so the call finds it among the existing widgets.
    QPushButton button(&area);
    button.setToolTip(QStringLiteral("x"));
    SettingsHooks().EnableFormHints();
    EXPECT_EQ(button.toolTipDuration(), 10000);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(13);
    SettingsHooks().SetMenuFont(font);
    EXPECT_EQ(QApplication::font("QMenu").pointSize(), 13);
    FinalizeHintPolicy();
    EXPECT_FALSE(SettingsHooks().SetThumbTracking);
}
