#include "Kiv.System.ScopeExit.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Leaves its scope the way its argument says; returns 1 when it fell through. The cleanup
// is declared noexcept or not.
template <bool Nothrow>
int Leave(int how, int& cleanups)
{
    const TScopeExit cleanup([&]() noexcept(Nothrow) { ++cleanups; });
    if (how == 0)
        return 0;
    if (how == 1)
        throw std::runtime_error("left by exception");
    for (int i = 0;; ++i)
        if (i == 3)
            break;
    return 1;
}

} // namespace

TEST(ScopeExit, RunsOnceHoweverTheScopeEnds)
{
    for (auto leave : {&Leave<false>, &Leave<true>}) {
        int cleanups = 0;
        EXPECT_EQ(leave(0, cleanups), 0);
        EXPECT_EQ(cleanups, 1);
        EXPECT_THROW(leave(1, cleanups), std::runtime_error);
        EXPECT_EQ(cleanups, 2);
        EXPECT_EQ(leave(2, cleanups), 1);
        EXPECT_EQ(cleanups, 3);
    }
}

TEST(ScopeExit, FailingCleanupReachesTheCallerAfterANormalEnd)
{
    EXPECT_THROW({ const TScopeExit cleanup([] { throw std::logic_error("cleanup failed"); }); },
                 std::logic_error);
}

TEST(ScopeExit, FailingCleanupDuringAnExceptionKeepsTheFirstError)
{
    std::string reported;
    bool cleanupRan = false;
    try {
        const TScopeExit cleanup([&] {
            cleanupRan = true;
            throw std::logic_error("cleanup failed");
        });
        throw std::runtime_error("first error");
    } catch (const std::exception& e) {
        reported = e.what();
    }
    EXPECT_TRUE(cleanupRan);
    EXPECT_EQ(reported, "first error");
}

// A guard made inside a cleanup that runs while an exception unwinds still sees a normal
// end of its own scope.
TEST(ScopeExit, GuardInsideAnUnwindingCleanupSeesItsOwnNormalEnd)
{
    bool innerFailureSeen = false;
    try {
        const TScopeExit outer([&] {
            try {
                const TScopeExit inner([] { throw std::logic_error("inner"); });
            } catch (const std::logic_error&) {
                innerFailureSeen = true;
            }
        });
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(innerFailureSeen);
}
