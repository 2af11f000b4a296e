#include "Kiv.System.TaskPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Generous bound for things that must happen "soon"; never a guess at how long work takes.
constexpr auto Soon = 5s;

struct TPoolSizeCase
{
    int Processors;
    int Threads;
};

void PrintTo(const TPoolSizeCase& c, std::ostream* os)
{
    *os << c.Processors << " processors";
}

class PoolSize : public ::testing::TestWithParam<TPoolSizeCase>
{};

// Records the order jobs ran in and whether two of them ever overlapped.
class TJobLog
{
public:
    TProc Job(int id)
    {
        return [this, id] {
            if (FRunning.fetch_add(1) != 0)
                FOverlapped = true;
            FRunning.fetch_sub(1);
            // The last touch of the log, under its lock: a waiter that sees the job done
            // may destroy the log at once.
            std::lock_guard lock(FLock);
            FOrder.push_back(id);
            FRan.SetEvent();
        };
    }
    std::vector<int> Order()
    {
        std::lock_guard lock(FLock);
        return FOrder;
    }
    // Waits until count jobs have run.
    bool WaitForCount(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + Soon;
        while (Order().size() < count) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            (void)FRan.WaitFor(10ms);
        }
        return true;
    }
    bool Overlapped() const { return FOverlapped.load(); }

private:
    std::mutex FLock;
    std::vector<int> FOrder; // guarded by FLock
    std::atomic<int> FRunning{0};
    std::atomic<bool> FOverlapped{false};
    TEvent FRan{false};
};

// A job that reports it has started and then blocks until released.
struct TBlockingJob
{
    TEvent Started{true};
    TEvent Release{true};
    TProc Job()
    {
        return [this] {
            Started.SetEvent();
            Release.WaitFor();
        };
    }
};

} // namespace

TEST_P(PoolSize, IsTwiceTheProcessorsButAtLeastEight)
{
    EXPECT_EQ(TKivTaskPool::PoolSize(GetParam().Processors), GetParam().Threads);
}

INSTANTIATE_TEST_SUITE_P(Cases, PoolSize,
                         ::testing::Values(TPoolSizeCase{0, 8}, TPoolSizeCase{1, 8}, TPoolSizeCase{2, 8},
                                           TPoolSizeCase{3, 8}, TPoolSizeCase{4, 8}, TPoolSizeCase{6, 12},
                                           TPoolSizeCase{12, 24}, TPoolSizeCase{16, 32}));

TEST(PoolThreadJobs, RunInTheOrderAddedWithoutOverlapping)
{
    TJobLog log;
    TKivPoolThread thread;
    TBlockingJob gate;
    thread.Add(gate.Job());
    for (int id = 1; id <= 5; ++id)
        thread.Add(log.Job(id));
    gate.Release.SetEvent();
    ASSERT_TRUE(log.WaitForCount(5));
    EXPECT_EQ(log.Order(), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(log.Overlapped());
}

TEST(PoolThreadJobs, JobAddedWhileAnotherRunsRunsRightAfterIt)
{
    TJobLog log;
    TKivPoolThread thread;
    TBlockingJob running;
    thread.Add(running.Job());
    ASSERT_TRUE(running.Started.WaitFor(Soon));
    thread.Add(log.Job(1));
    running.Release.SetEvent();
    EXPECT_TRUE(log.WaitForCount(1));
}

TEST(PoolThreadShutdown, EndsAnIdleThreadPromptly)
{
    TKivPoolThread thread;
    thread.Terminate();
    thread.WaitFor();
    EXPECT_TRUE(thread.Terminated());
    EXPECT_EQ(thread.FatalException(), nullptr);
}

TEST(PoolThreadShutdown, FinishesTheRunningJobAndDropsTheWaitingOnes)
{
    TJobLog log;
    TBlockingJob running;
    bool runningJobFinished = false;
    {
        TKivPoolThread thread;
        thread.Add([&] {
            running.Job()();
            runningJobFinished = true;
        });
        thread.Add(log.Job(1));
        ASSERT_TRUE(running.Started.WaitFor(Soon));
        thread.Terminate();
        running.Release.SetEvent();
        thread.WaitFor();
    }
    EXPECT_TRUE(runningJobFinished);
    EXPECT_TRUE(log.Order().empty());
}

TEST(PoolThreadFailure, RaisingJobEndsTheThreadAndLaterJobsNeverRun)
{
    TJobLog log;
    TKivPoolThread thread;
    thread.Add([] { throw std::runtime_error("job failed"); });
    thread.Add(log.Job(1));
    thread.WaitFor(); // ends by itself: no termination was asked for
    EXPECT_FALSE(thread.Terminated());
    ASSERT_NE(thread.FatalException(), nullptr);
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::runtime_error);
    EXPECT_TRUE(log.Order().empty());
}

class TaskPoolRun : public ::testing::Test
{
protected:
    void SetUp() override { TKivTaskPool::Initialize(); }
    void TearDown() override { TKivTaskPool::Finalize(); }
};

TEST_F(TaskPoolRun, DealsJobsToTheThreadsInTurnStartingWithTheFirst)
{
    const int count = TKivTaskPool::ThreadCount();
    ASSERT_EQ(count, TKivTaskPool::PoolSize(static_cast<int>(std::thread::hardware_concurrency())));
    std::mutex lock;
    std::vector<std::thread::id> ranOn(static_cast<size_t>(count + 1));
    TJobLog log;
    for (int job = 0; job <= count; ++job) {
        TProc record = log.Job(job);
        TKivTaskPool::Run([&, job, record] {
            {
                std::lock_guard guard(lock);
                ranOn[static_cast<size_t>(job)] = std::this_thread::get_id();
            }
            record();
        });
    }
    ASSERT_TRUE(log.WaitForCount(static_cast<size_t>(count + 1)));
    std::lock_guard guard(lock);
    for (int job = 0; job <= count; ++job)
        EXPECT_EQ(ranOn[static_cast<size_t>(job)], TKivTaskPool::Thread(job % count)->ThreadID()) << job;
}

TEST_F(TaskPoolRun, ShutsDownWithAJobStillWaitingBehindARunningOne)
{
    TBlockingJob running;
    TJobLog log;
    const int count = TKivTaskPool::ThreadCount();
    TKivTaskPool::Run(running.Job());
    for (int job = 1; job < count; ++job)
        TKivTaskPool::Run([] {});
    TKivTaskPool::Run(log.Job(1)); // the same thread as the blocking job
    ASSERT_TRUE(running.Started.WaitFor(Soon));
    TKivTaskPool::Thread(0)->Terminate();
    running.Release.SetEvent();
    TKivTaskPool::Finalize();
    EXPECT_TRUE(log.Order().empty());
}
