// A millisecond stopwatch on the monotonic high-resolution counter that can leave out
// pauses (a prompt shown in the middle of a timed run), and the status-line text of a
// millisecond count.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

// Counter ticks per second, read once by the module's initialization; 0 until then.
// A value of 0 or less makes every lap 0.
extern std::atomic<std::int64_t> CounterFrequency;

// The monotonic counter now, in ticks of CounterFrequency. Any thread.
[[nodiscard]] std::int64_t ReadPerformanceCounter() noexcept;

// A plain value living inside its owner. Use: Start, any number of Pause/Resume pairs,
// Elapsed while it runs. One thread at a time.
struct THiresTimer
{
    std::int64_t FTotal = 0;        // milliseconds banked by Pause
    std::int64_t FStartCounter = 0; // counter at the last Start or Resume
    std::int64_t FCounter = 0;      // counter at the last reading

    void Start() noexcept;
    // Milliseconds since the last Start or Resume, rounded down.
    std::int64_t LapMilliseconds() noexcept;
    // Banks the running lap and answers it; the lap keeps running until Resume.
    std::int64_t Pause() noexcept;
    void Resume() noexcept;
    // Banked time plus the running lap.
    [[nodiscard]] std::int64_t Elapsed() noexcept;
};

// "<value> ms".
[[nodiscard]] QString FormatMilliseconds(std::int64_t value);

// Module step: reads the counter frequency.
void InitializeHiresTimer();
