/*
 * Checks a timer that calls its handler from the event loop of the thread that enabled it. The
 * fixture binds one timer to a counter, and the tests change interval, enabled state or handler
 * and pump the loop until enough ticks have arrived. To show that a timer is silent, they let a
 * second timer of the same interval tick and then compare the first one's count.
 */
#include "Kiv.System.ThreadTimer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// An owner whose method handles the ticks, optionally failing each one.
class TTickCounter : public TObject
{
public:
    void Tick(TObject* sender)
    {
        // Counted before the exception, so failing ticks are still seen by the test.
        ++Ticks;
        LastSender = sender;
        if (Fail)
            throw std::runtime_error("tick failed");
    }
    int Ticks = 0;
    TObject* LastSender = nullptr;
    bool Fail = false;
};

// Pumps until a fresh probe timer of the given interval has ticked three times: long
// enough for a timer of that interval that should be stopped to show it is not.
bool PumpProbeTicks(std::uint32_t interval)
{
    TThreadTimer probe;
    TTickCounter counter;
    probe.SetOnTimer(TNotifyEvent(&counter, &TTickCounter::Tick));
    probe.SetInterval(interval);
    probe.SetEnabled(true);
    // False means that the probe itself did not tick in time, in which case a silent timer proves
    // nothing; callers therefore assert the result.
    return PumpUntil([&] { return counter.Ticks >= 3; });
}

class ThreadTimer : public ::testing::Test
{
protected:
    TThreadTimer Timer;
    TTickCounter Counter;
    void SetUp() override { Timer.SetOnTimer(TNotifyEvent(&Counter, &TTickCounter::Tick)); }
};

} // namespace

TEST_F(ThreadTimer, StartsDisabledWithAOneSecondInterval)
{
    EXPECT_FALSE(Timer.Enabled());
    EXPECT_EQ(Timer.Interval(), 1000u);
}

TEST_F(ThreadTimer, TicksWithItselfAsSenderWhileEnabled)
{
    Timer.SetInterval(5);
    Timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return Counter.Ticks >= 3; }));
    EXPECT_EQ(Counter.LastSender, &Timer);
}

TEST_F(ThreadTimer, IntervalZeroStopsItAndAnIntervalStartsItAgain)
{
    Timer.SetInterval(5);
    Timer.SetEnabled(true);
    ASSERT_TRUE(PumpUntil([&] { return Counter.Ticks >= 1; }));
    Timer.SetInterval(0);
    const int ticksAtStop = Counter.Ticks;
    ASSERT_TRUE(PumpProbeTicks(5));
    EXPECT_EQ(Counter.Ticks, ticksAtStop);
    // Interval zero only pauses the timer and leaves the enabled mark set, which is why the new
    // interval below is enough to restart it.
    EXPECT_TRUE(Timer.Enabled());
    Timer.SetInterval(5);
    EXPECT_TRUE(PumpUntil([&] { return Counter.Ticks > ticksAtStop; }));
}

TEST_F(ThreadTimer, EnablingTwiceLeavesOneTimerThatDisablingStops)
{
    Timer.SetInterval(5);
    Timer.SetEnabled(true);
    Timer.SetEnabled(true);
    Timer.SetOnTimer(TNotifyEvent(&Counter, &TTickCounter::Tick)); // restarts, still one timer
    ASSERT_TRUE(PumpUntil([&] { return Counter.Ticks >= 1; }));
    Timer.SetEnabled(false);
    const int ticksAtStop = Counter.Ticks;
    ASSERT_TRUE(PumpProbeTicks(5));
    // A second timer left behind by the repeated enabling would have kept counting during the
    // probe.
    EXPECT_EQ(Counter.Ticks, ticksAtStop);
}

TEST_F(ThreadTimer, HandlerThatRaisesDoesNotStopIt)
{
    Counter.Fail = true;
    Timer.SetInterval(5);
    Timer.SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return Counter.Ticks >= 3; }));
}

TEST_F(ThreadTimer, RunsWithoutAHandler)
{
    Timer.SetOnTimer(TNotifyEvent());
    Timer.SetInterval(5);
    Timer.SetEnabled(true);
    ASSERT_TRUE(PumpProbeTicks(5));
    // The probe counts in its own counter, so this one stays at zero.
    EXPECT_EQ(Counter.Ticks, 0);
}

TEST(ThreadTimerFailure, ThreadWithoutAnEventLoopCannotStartOne)
{
    // Stays empty when nothing is raised, which tells a missing exception from one with an empty
    // text.
    std::optional<QString> message;
    bool enabledAfterFailure = false;
    std::thread worker([&] {
        TThreadTimer timer;
        timer.SetInterval(5);
        try {
            timer.SetEnabled(true);
        } catch (const EOutOfResources& e) {
            message = e.Message();
        }
        // The failed start leaves the timer marked as enabled, and the last check pins that down.
        enabledAfterFailure = timer.Enabled();
    });
    worker.join();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, QStringLiteral("Not enough timers available"));
    EXPECT_TRUE(enabledAfterFailure);
}
