/*
 * Checks the percent text of the progress bar over normal, empty and inverted ranges, and that
 * marquee mode hides the text and the range only for as long as it lasts.
 */
#include "Kiv.ProgressBar.h"

#include <gtest/gtest.h>

namespace {

struct TPercentCase
{
    const char* Name;
    int Min;
    int Max;
    double Position;
    bool Marquee;
    const char* Text;
};

// The percent is (Position - Min) / (Max - Min), with halves rounded to the even number: 1 of 8 is
// 12.5 and gives 12, 3 of 8 is 37.5 and gives 38. A range without a positive length has no
// percent, so the text is empty.
const TPercentCase PercentCases[] = {
    {"Quarter", 0, 200, 50, false, "25%"},
    {"HalfRoundsToEvenDown", 0, 8, 1, false, "12%"},
    {"HalfRoundsToEvenUp", 0, 8, 3, false, "38%"},
    {"OffsetRange", 10, 20, 15, false, "50%"},
    {"Full", 0, 3, 3, false, "100%"},
    {"EmptyRange", 5, 5, 5, false, ""},
    {"InvertedRange", 10, 5, 7, false, ""},
    {"Marquee", 0, 200, 50, true, ""},
};

class ProgressPercentTest : public ::testing::TestWithParam<TPercentCase>
{};

} // namespace

TEST_P(ProgressPercentTest, ShowsTheRoundedPercent)
{
    const TPercentCase& c = GetParam();
    TKivProgressBar bar;
    bar.SetPercentText(true);
    bar.SetMin(c.Min);
    bar.SetMax(c.Max);
    bar.SetPosition(c.Position);
    bar.SetMarquee(c.Marquee);
    EXPECT_EQ(bar.text(), QString::fromLatin1(c.Text));
    // The limits must read back as they were set, even when Max is below Min or the marquee has
    // put Qt's own maximum at 0.
    EXPECT_EQ(bar.Min(), c.Min);
    EXPECT_EQ(bar.Max(), c.Max);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgressPercentTest, ::testing::ValuesIn(PercentCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ProgressBar, MarqueeOffRestoresTheRangeAndText)
{
    TKivProgressBar bar;
    bar.SetPercentText(true);
    bar.SetMax(200);
    bar.SetPosition(50);
    bar.SetMarquee(true);
    EXPECT_EQ(bar.maximum(), 0) << "Qt's busy indicator";
    bar.SetMarquee(false);
    EXPECT_EQ(bar.maximum(), 200);
    EXPECT_EQ(bar.value(), 50);
    EXPECT_EQ(bar.text(), QStringLiteral("25%"));
}

TEST(ProgressBar, WithoutPercentTextShowsNothing)
{
    TKivProgressBar bar;
    bar.SetMax(200);
    bar.SetPosition(50);
    EXPECT_FALSE(bar.isTextVisible());
    EXPECT_EQ(bar.text(), QString());
}
