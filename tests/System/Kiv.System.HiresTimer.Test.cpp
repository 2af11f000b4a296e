#include "Kiv.System.HiresTimer.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

// A counter of 10^18 ticks a second: the real time between two readings in a test counts
// as nothing, and moving the lap's start back by n milliseconds adds exactly n.
constexpr std::int64_t TicksPerMillisecond = 1'000'000'000'000'000;

class HiresTimerLaps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FSaved = CounterFrequency.load();
        CounterFrequency.store(TicksPerMillisecond * 1000);
    }
    void TearDown() override { CounterFrequency.store(FSaved); }

    // As if milliseconds had passed since the last Start or Resume.
    void Wait(THiresTimer& timer, std::int64_t milliseconds)
    {
        timer.FStartCounter -= milliseconds * TicksPerMillisecond;
    }

    std::int64_t FSaved = 0;
};

} // namespace

TEST_F(HiresTimerLaps, PausesAreLeftOut)
{
    THiresTimer timer;
    timer.Start();
    Wait(timer, 200);
    EXPECT_EQ(timer.Pause(), 200);
    timer.Resume(); // the second of pause before it counts for nothing
    Wait(timer, 300);
    EXPECT_EQ(timer.Elapsed(), 500);
    EXPECT_EQ(timer.Elapsed(), 500) << "reading does not bank the lap";
}

TEST_F(HiresTimerLaps, StartForgetsEarlierRuns)
{
    THiresTimer timer;
    timer.Start();
    Wait(timer, 700);
    timer.Pause();
    timer.Resume();
    timer.Start();
    EXPECT_EQ(timer.Elapsed(), 0);
}

TEST_F(HiresTimerLaps, NoFrequencyMakesEveryLapZero)
{
    for (const std::int64_t frequency : {std::int64_t{0}, std::int64_t{-5}}) {
        CounterFrequency.store(frequency);
        THiresTimer timer;
        timer.Start();
        Wait(timer, 200);
        EXPECT_EQ(timer.Pause(), 0);
        timer.Resume();
        EXPECT_EQ(timer.Elapsed(), 0);
    }
}

TEST(HiresTimerCounter, ModuleReadsANanosecondCounterThatNeverRunsBack)
{
    const std::int64_t saved = CounterFrequency.load();
    InitializeHiresTimer();
    EXPECT_EQ(CounterFrequency.load(), 1'000'000'000);
    const std::int64_t first = ReadPerformanceCounter();
    EXPECT_LE(first, ReadPerformanceCounter());
    CounterFrequency.store(saved);
}

TEST(FormatMilliseconds, WritesTheCountAndUnit)
{
    EXPECT_EQ(FormatMilliseconds(1234), QStringLiteral("1234 ms"));
    EXPECT_EQ(FormatMilliseconds(0), QStringLiteral("0 ms"));
    EXPECT_EQ(FormatMilliseconds(-7), QStringLiteral("-7 ms"));
    EXPECT_EQ(FormatMilliseconds(9'000'000'000), QStringLiteral("9000000000 ms"));
}
