/*
 * Checks the registry that records which owner is busy with which statement. Hold adds an entry
 * and returns its token, Release removes the entry with that token, and Snapshot copies out the
 * entries present at that moment. TLockHoldScope ties the pair to a C++ scope. Most tests build
 * their own TLockWatch, so tokens start at 1 for each of them; the last one goes through the
 * process-wide LockWatch().
 */
#include "Kiv.SQLite3.LockWatch.h"

#include "Kiv.SQLite.Modules.h"

#include "ModuleScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include <thread>
#include <vector>

namespace {

std::vector<std::int32_t> Tokens(const std::vector<TLockHold>& holds)
{
    std::vector<std::int32_t> tokens;
    for (const TLockHold& hold : holds)
        tokens.push_back(hold.Token);
    return tokens;
}

TEST(LockWatch, TokensCountFromOneAndReleaseRemovesOnlyTheirHold)
{
    TLockWatch watch;
    EXPECT_TRUE(watch.Snapshot().empty());
    const QDateTime before = QDateTime::currentDateTime();
    EXPECT_EQ(watch.Hold(QStringLiteral("a.db"), QStringLiteral("select 1")), 1);
    // The same owner and text are held twice on purpose: entries are told apart by token alone, so
    // equal holds are not merged.
    EXPECT_EQ(watch.Hold(QStringLiteral("a.db"), QStringLiteral("select 1")), 2);
    const std::vector<TLockHold> both = watch.Snapshot();
    ASSERT_EQ(Tokens(both), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(both[0].Owner, QStringLiteral("a.db"));
    EXPECT_EQ(both[0].What, QStringLiteral("select 1"));
    EXPECT_GE(both[0].Since, before);
    EXPECT_LE(both[1].Since, QDateTime::currentDateTime());

    watch.Release(1);
    EXPECT_EQ(Tokens(watch.Snapshot()), std::vector<std::int32_t>{2});
    // The snapshot taken before is a copy.
    EXPECT_EQ(both.size(), 2u);

    // Token 1 was released above and the others were never handed out, so none of them may disturb
    // hold 2 or raise an error.
    for (std::int32_t unknown : {1, 0, -5, 99})
        watch.Release(unknown);
    EXPECT_EQ(Tokens(watch.Snapshot()), std::vector<std::int32_t>{2});
    watch.Release(2);
    EXPECT_TRUE(watch.Snapshot().empty());
    // Tokens are never reused.
    EXPECT_EQ(watch.Hold(QStringLiteral("b.db"), QStringLiteral("counting rows")), 3);
}

TEST(LockWatch, AScopeReleasesItsHoldWhenTheStatementFails)
{
    TLockWatch watch;
    try {
        // The hold lives inside the try block, so unwinding destroys it before the handler is
        // entered.
        TLockHoldScope hold(watch, QStringLiteral("a.db"), QStringLiteral("select boom"));
        EXPECT_EQ(watch.Snapshot().size(), 1u);
        throw std::runtime_error("boom");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(watch.Snapshot().empty());
}

TEST(LockWatch, ThreadsHoldingAtOnceGetDistinctTokens)
{
    TLockWatch watch;
    constexpr int threads = 4;
    constexpr int holdsEach = 200;
    std::vector<std::thread> workers;
    // Sized before any thread starts: each worker appends only to its own element, so the test
    // needs no lock of its own.
    std::vector<std::vector<std::int32_t>> seen(threads);
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            for (int n = 0; n < holdsEach; ++n) {
                const std::int32_t token = watch.Hold(QString::number(i), QStringLiteral("x"));
                seen[std::size_t(i)].push_back(token);
                (void)watch.Snapshot();
                watch.Release(token);
            }
        });
    for (std::thread& worker : workers)
        worker.join();
    std::vector<std::int32_t> all;
    for (const auto& tokens : seen)
        all.insert(all.end(), tokens.begin(), tokens.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // With no duplicates, a highest token of 4 * 200 = 800 among 800 tokens starting at 1 means
    // that no number was skipped.
    EXPECT_EQ(all.back(), threads * holdsEach);
    EXPECT_TRUE(watch.Snapshot().empty());
}

TEST(LockWatch, TheProcessWatchIsOneInstance)
{
    TModuleScope scope{DlSQLiteModules(), {"Kiv.SQLite3.LockWatch"}};
    TLockWatch* first = nullptr;
    TLockWatch* second = nullptr;
    // Both threads may make the first call at once. The join must come before second is read, as
    // it is written on the other thread.
    std::thread other([&] { second = LockWatch(); });
    first = LockWatch();
    other.join();
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
}

} // namespace
