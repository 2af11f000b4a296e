/*
 * Measures milliseconds as tick differences of std::chrono::steady_clock, banking finished laps in
 * FTotal. InitializeHiresTimer must run first, since laps read 0 while the frequency is 0.
 */
#include "Kiv.System.HiresTimer.h"

#include <chrono>
#include <limits>

std::atomic<std::int64_t> CounterFrequency{0};

namespace {

using TCounterClock = std::chrono::steady_clock;

} // namespace

std::int64_t ReadPerformanceCounter() noexcept
{
    return static_cast<std::int64_t>(TCounterClock::now().time_since_epoch().count());
}

void THiresTimer::Start() noexcept
{
    FTotal = 0;
    FStartCounter = ReadPerformanceCounter();
}

// The division truncates: 2,500,000 ticks at 1,000,000,000 per second give 2. A result beyond 64
// bits is capped at the maximum.
std::int64_t THiresTimer::LapMilliseconds() noexcept
{
    FCounter = ReadPerformanceCounter();
    const std::int64_t frequency = CounterFrequency.load();
    if (frequency <= 0)
        return 0;
    // A 128-bit product: the nanosecond counter would overflow 64 bits after 106 days.
    const __int128 ms = static_cast<__int128>(FCounter - FStartCounter) * 1000 / frequency;
    if (ms > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(ms);
}

std::int64_t THiresTimer::Pause() noexcept
{
    const std::int64_t lap = LapMilliseconds();
    // The start counter is not moved, so Resume must come before Elapsed or another Pause;
    // otherwise the same lap is counted twice.
    FTotal += lap;
    return lap;
}

void THiresTimer::Resume() noexcept
{
    FStartCounter = ReadPerformanceCounter();
}

std::int64_t THiresTimer::Elapsed() noexcept
{
    return FTotal + LapMilliseconds();
}

QString FormatMilliseconds(std::int64_t value)
{
    return QString::number(value) + QStringLiteral(" ms");
}

void InitializeHiresTimer()
{
    using TPeriod = TCounterClock::period;
    CounterFrequency.store(static_cast<std::int64_t>(TPeriod::den / TPeriod::num));
}
