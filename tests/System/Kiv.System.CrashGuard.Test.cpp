#include "Kiv.System.CrashGuard.h"

#include <gtest/gtest.h>

#include <thread>

#include <signal.h>

namespace {

stack_t CurrentAltStack()
{
    stack_t current{};
    sigaltstack(nullptr, &current);
    return current;
}

} // namespace

TEST(StackGuarantee, GivesAFreshThreadAnAlternateStackOnce)
{
    std::thread worker([] {
        ASSERT_TRUE(CurrentAltStack().ss_flags & SS_DISABLE) << "a new thread starts without one";
        EnsureThreadStackGuarantee();
        const stack_t first = CurrentAltStack();
        EXPECT_FALSE(first.ss_flags & SS_DISABLE);
        EXPECT_GE(first.ss_size, static_cast<size_t>(CrashGuardStackGuarantee));
        EnsureThreadStackGuarantee();
        EXPECT_EQ(CurrentAltStack().ss_sp, first.ss_sp);
    });
    worker.join();
}

TEST(StackGuarantee, KeepsALargeEnoughStackTheThreadAlreadyHas)
{
    std::thread worker([] {
        alignas(16) static thread_local char own[2 * CrashGuardStackGuarantee];
        stack_t stack{};
        stack.ss_sp = own;
        stack.ss_size = sizeof own;
        ASSERT_EQ(sigaltstack(&stack, nullptr), 0);
        EnsureThreadStackGuarantee();
        EXPECT_EQ(CurrentAltStack().ss_sp, static_cast<void*>(own));
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    });
    worker.join();
}
