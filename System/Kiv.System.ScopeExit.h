// A cleanup that runs when its scope ends, however it ends (fall-through, return, break
// or exception): the one form of "do this afterwards in any case" in the program.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

// Runs the action once, when destroyed. A failing action reaches the caller when the
// scope ended normally; while an exception is already leaving the scope, the action's own
// failure is dropped so that the first error is the one reported (two exceptions in
// flight would end the program). An action declared noexcept just runs: counting the
// exceptions under way costs a thread-local lookup, noticeable in a per-record loop.
template <class F>
class [[nodiscard]] TScopeExit
{
    static constexpr bool NothrowAction = std::is_nothrow_invocable_v<F&>;

public:
    explicit TScopeExit(F action) noexcept(std::is_nothrow_move_constructible_v<F>)
        : FAction(std::move(action)), FExceptions(NothrowAction ? 0 : std::uncaught_exceptions())
    {}
    ~TScopeExit() noexcept(NothrowAction)
    {
        if constexpr (NothrowAction) {
            FAction();
        } else if (std::uncaught_exceptions() <= FExceptions) {
            FAction();
        } else {
            try {
                FAction();
            } catch (...) {
                // The exception already under way is the one to report.
            }
        }
    }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    F FAction;
    int FExceptions; // exceptions under way when the scope began
};
