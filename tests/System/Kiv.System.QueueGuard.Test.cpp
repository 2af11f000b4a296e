#include "Kiv.System.QueueGuard.h"

#include <gtest/gtest.h>

TEST(GuardQueuedProc, ReturnsAClosureThatRunsTheOriginalOnce)
{
    int calls = 0;
    const std::function<void()> guarded = GuardQueuedProc([&calls] { ++calls; });
    ASSERT_TRUE(guarded);
    guarded();
    EXPECT_EQ(calls, 1);
}

TEST(GuardQueuedProc, LeavesAnEmptyClosureEmpty)
{
    EXPECT_FALSE(GuardQueuedProc({}));
}
