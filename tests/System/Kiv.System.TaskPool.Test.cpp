#include "Kiv.System.TaskPool.h"

#include "Kiv.System.Logging.h"

#include "RecordingLogger.h"

#include <QRegularExpression>
#include <QStringList>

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

// A small machine still gets enough threads that one long wait holds up few jobs; a
// large one gets two per processor.
TEST(PoolSize, SmallMachinesGetEightThreadsLargeOnesTwoPerProcessor)
{
    EXPECT_EQ(TKivTaskPool::PoolSize(2), 8);
    EXPECT_EQ(TKivTaskPool::PoolSize(12), 24);
}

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

// Logging on with one logger that keeps the lines.
class PoolThreadFailure : public ::testing::Test
{
protected:
    TRecordedLogging FLogging;
    const std::shared_ptr<TRecordingLogger>& FLogger = FLogging.Logger;
};

TEST_F(PoolThreadFailure, RaisingJobIsLoggedByNameAndLaterJobsStillRun)
{
    TJobLog log;
    TKivPoolThread thread;
    thread.Add([] { throw std::runtime_error("disk gone"); }, QStringLiteral("delayed save"));
    thread.Add([] { throw Exception(QStringLiteral("bad state")); });
    thread.Add(log.Job(1));
    ASSERT_TRUE(log.WaitForCount(1));
    EXPECT_FALSE(thread.Terminated());
    EXPECT_EQ(thread.FatalException(), nullptr);
    QStringList lines = FLogger->Lines();
    lines.replaceInStrings(QRegularExpression(QStringLiteral("^\\[thread \\d+\\] ")), QString());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Task pool job delayed save raised: disk gone"),
                                  QStringLiteral("Task pool job (unnamed) raised: bad state")}));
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

// The pool deals jobs in turn, so a worker lost to a raising job would swallow every
// job dealt to it after that.
TEST_F(TaskPoolRun, ThreadWhoseJobRaisedStillRunsTheJobsDealtToItLater)
{
    const int count = TKivTaskPool::ThreadCount();
    TJobLog log;
    TKivTaskPool::Run([] { throw std::runtime_error("job failed"); }, QStringLiteral("failing"));
    for (int job = 1; job <= count; ++job)
        TKivTaskPool::Run(log.Job(job)); // the last one goes to the thread of the raising job
    ASSERT_TRUE(log.WaitForCount(static_cast<size_t>(count)));
    EXPECT_EQ(TKivTaskPool::Thread(0)->FatalException(), nullptr);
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
