/*
 * Drives a queue that runs tasks on one worker thread and delivers their completion steps on the
 * main thread, and a pool that deals tasks to several such queues. Tasks report to a log from
 * their work step, their completion event and their destructor. Completions arrive only while a
 * test pumps the main loop, so the test decides when they happen. Events hold a worker inside a
 * task, which fixes the state of the queue while more tasks are added. Log and events are declared
 * before the queue or pool, so that they outlive the workers using them.
 */
#include "Kiv.System.ThreadQueue.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// What the tasks of one test did: work steps in order, completion steps with the thread
// they ran on, and how many tasks were freed.
class TTaskLog : public TObject
{
public:
    void WorkDone(int id)
    {
        std::lock_guard lock(FLock);
        FWork.push_back(id);
    }
    // Returns a copy taken under the lock, so a test can look at it while the worker is still
    // adding steps.
    std::vector<int> Work()
    {
        std::lock_guard lock(FLock);
        return FWork;
    }
    void Completed(TObject* sender);

    // Has no lock, unlike the work steps: tests read it on the main thread, where the completion
    // steps are expected to run too.
    std::vector<int> Completions;
    bool CompletedOnMainThread = true;
    int Freed = 0;
    std::function<void()> OnCompleted; // runs inside a completion step

private:
    std::mutex FLock;
    std::vector<int> FWork; // guarded by FLock
};

// A task with an id; it may wait at a gate first or fail its work step.
class TLogTask : public TThreadTask
{
public:
    TLogTask(TTaskLog& log, int id, TEvent* gate = nullptr, TEvent* started = nullptr, bool fail = false)
        : TThreadTask(TNotifyEvent(&log, &TTaskLog::Completed)), Id(id), FLog(log), FGate(gate),
          FStarted(started), FFail(fail)
    {}
    ~TLogTask() override { ++FLog.Freed; }
    void Execute() override
    {
        // Signals before waiting at the gate, so a test that has seen the event knows the worker
        // took this task and is held inside it.
        if (FStarted)
            FStarted->SetEvent();
        if (FGate)
            FGate->WaitFor();
        // Recorded before the failure below, so a task that raises still shows up in the work
        // list.
        FLog.WorkDone(Id);
        if (FFail)
            throw std::runtime_error("work step failed");
    }
    const int Id;

private:
    TTaskLog& FLog;
    TEvent* FGate;
    TEvent* FStarted;
    bool FFail;
};

// Defined after TLogTask because it reads the Id. The cast holds because only TLogTask binds this
// handler, and the sender is the task itself.
void TTaskLog::Completed(TObject* sender)
{
    Completions.push_back(static_cast<TLogTask*>(sender)->Id);
    // Once false it stays false, so a single completion on another thread is enough to fail the
    // check.
    CompletedOnMainThread = CompletedOnMainThread && QThread::currentThread() == qApp->thread();
    // Comes last, since the hook may throw or free the queue; the completion is already recorded
    // by then.
    if (OnCompleted)
        OnCompleted();
}

TOwned<TThreadTask> Task(TTaskLog& log, int id, TEvent* gate = nullptr, TEvent* started = nullptr,
                         bool fail = false)
{
    return TOwned<TThreadTask>(new TLogTask(log, id, gate, started, fail));
}

TOwned<TThreadQueue> StartedQueue()
{
    TOwned<TThreadQueue> queue(new TThreadQueue);
    queue->Start();
    return queue;
}

} // namespace

TEST(ThreadQueueOrder, HighPriorityTaskRunsBeforeTheWaitingOnes)
{
    TTaskLog log;
    TEvent gate(true);
    TEvent started(true);
    TOwned<TThreadQueue> queue = StartedQueue();
    // Keeps the worker busy at the gate. Without it the worker could run task 1 before task 9 is
    // even added.
    queue->AddTask(Task(log, 0, &gate, &started));
    // Task 0 must have left the waiting list first, or the high-priority task could be placed
    // ahead of it.
    ASSERT_TRUE(started.WaitFor(5s));
    for (int id = 1; id <= 3; ++id)
        queue->AddTask(Task(log, id));
    queue->AddTask(Task(log, 9), true);
    gate.SetEvent();
    ASSERT_TRUE(PumpUntil([&] { return log.Completions.size() == 5; }));
    EXPECT_EQ(log.Work(), (std::vector<int>{0, 9, 1, 2, 3}));
    EXPECT_EQ(log.Completions, (std::vector<int>{0, 9, 1, 2, 3}));
    EXPECT_TRUE(log.CompletedOnMainThread);
    EXPECT_EQ(log.Freed, 5);
}

TEST(ThreadQueueFailure, TaskWhoseWorkStepRaisesStillCompletes)
{
    TTaskLog log;
    TOwned<TThreadQueue> queue = StartedQueue();
    queue->AddTask(Task(log, 1, nullptr, nullptr, true));
    // Shows that the worker survived the exception of task 1 and goes on with the next one.
    queue->AddTask(Task(log, 2));
    ASSERT_TRUE(PumpUntil([&] { return log.Completions.size() == 2; }));
    EXPECT_EQ(log.Completions, (std::vector<int>{1, 2}));
}

TEST(ThreadQueueFailure, CompletionHandlerThatRaisesDoesNotStopTheNext)
{
    TTaskLog log;
    log.OnCompleted = [&log] {
        // Completed records the id before calling this hook, so the size is 1 on the first
        // completion, which throws, and 2 on the second, which does not.
        if (log.Completions.size() == 1)
            throw std::runtime_error("completion failed");
    };
    TOwned<TThreadQueue> queue = StartedQueue();
    queue->AddTask(Task(log, 1));
    queue->AddTask(Task(log, 2));
    ASSERT_TRUE(PumpUntil([&] { return log.Completions.size() == 2; }));
    EXPECT_EQ(log.Freed, 2);
}

TEST(ThreadQueueCounts, RunningTaskIsNotCounted)
{
    TTaskLog log;
    TEvent gate(true);
    TEvent started(true);
    TOwned<TThreadQueue> queue = StartedQueue();
    queue->AddTask(Task(log, 1, &gate, &started));
    ASSERT_TRUE(started.WaitFor(5s));
    // Task 1 is held in its work step here, so zero shows that the count covers the waiting tasks
    // only.
    EXPECT_EQ(queue->ActiveTasks(), 0);
    queue->AddTask(Task(log, 2));
    EXPECT_EQ(queue->ActiveTasks(), 1);
    gate.SetEvent();
    ASSERT_TRUE(PumpUntil([&] { return log.Completions.size() == 2; }));
    EXPECT_EQ(queue->ActiveTasks(), 0);
}

TEST(ThreadQueueShutdown, DestroyingFreesWaitingAndFinishedTasksWithoutCompleting)
{
    TTaskLog log;
    TEvent gate(true);
    TEvent started(true);
    TOwned<TThreadQueue> queue = StartedQueue();
    queue->AddTask(Task(log, 1, &gate, &started));
    queue->AddTask(Task(log, 2));
    queue->AddTask(Task(log, 3));
    ASSERT_TRUE(started.WaitFor(5s));
    // Must come before the gate opens: the worker then finds the mark when task 1 returns and
    // leaves tasks 2 and 3 unstarted.
    queue->Terminate();
    gate.SetEvent();
    queue.reset();
    // Gives a completion call that is still pending its chance to run, so that an empty list
    // proves it was dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(log.Work(), (std::vector<int>{1}));
    EXPECT_TRUE(log.Completions.empty());
    EXPECT_EQ(log.Freed, 3);
}

TEST(ThreadQueueShutdown, CompletionStepThatFreesItsQueueEndsTheDelivery)
{
    TTaskLog log;
    TOwned<TThreadQueue> queue = StartedQueue();
    // Destroys the queue from inside the very completion step it is delivering.
    log.OnCompleted = [&queue] { queue.reset(); };
    for (int id = 1; id <= 3; ++id)
        queue->AddTask(Task(log, id));
    // All three finish their work before the main loop delivers the first completion.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Sleeps instead of pumping, so that no completion is delivered yet. The deadline turns a
    // stuck worker into a failed assertion rather than a hang.
    while (log.Work().size() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(log.Work().size(), 3u);
    // Waits for the frees, not the completions: only one completion comes, and the other two tasks
    // go with the queue.
    ASSERT_TRUE(PumpUntil([&] { return log.Freed == 3; }));
    EXPECT_EQ(log.Completions.size(), 1u);
    EXPECT_EQ(queue, nullptr);
}

TEST(ThreadQueueHooks, StartAndStopRunOnTheWorkerAroundTheTasks)
{
    class THookedQueue final : public TThreadQueue
    {
    public:
        explicit THookedQueue(std::vector<std::string>& events) : FEvents(events) {}
        // Ends the worker while this class is still whole; once the base destructor runs, a call
        // to ThreadStop no longer reaches the override below.
        ~THookedQueue() override { StopThread(); }
        std::thread::id HookThread;

    protected:
        void ThreadStart() override
        {
            HookThread = std::this_thread::get_id();
            FEvents.push_back("start");
        }
        void ThreadStop() override
        {
            // A hook called on another thread leaves no entry, so it shows up as a missing "stop"
            // in the final comparison.
            if (HookThread == std::this_thread::get_id())
                FEvents.push_back("stop");
        }

    private:
        std::vector<std::string>& FEvents;
    };
    std::vector<std::string> events;
    TTaskLog log;
    {
        TOwned<THookedQueue> queue(new THookedQueue(events));
        queue->Start();
        queue->AddTask(Task(log, 1));
        // After the first completion the start hook has certainly run, so HookThread can be read.
        ASSERT_TRUE(PumpUntil([&] { return log.Completions.size() == 1; }));
        EXPECT_NE(queue->HookThread, std::this_thread::get_id());
    }
    EXPECT_EQ(events, (std::vector<std::string>{"start", "stop"}));
}

TEST(ThreadPoolTurns, DealsTasksToTheQueuesInTurn)
{
    TTaskLog log;
    TThreadPool pool;
    std::vector<TThreadQueue*> queues;
    for (int i = 0; i < 4; ++i) {
        TOwned<TThreadQueue> queue = StartedQueue();
        // Kept only to compare addresses, as ownership passes to the pool on the next line.
        queues.push_back(queue.get());
        pool.AddQueue(std::move(queue));
    }
    EXPECT_EQ(pool.ThreadCount(), 4);
    std::vector<TThreadQueue*> givenTo;
    // Five tasks for four queues: the fifth wraps round to the first queue.
    for (int id = 1; id <= 5; ++id) {
        TOwned<TThreadTask> task = Task(log, id);
        TThreadTask* observed = task.get();
        ASSERT_TRUE(pool.AddTask(task));
        EXPECT_EQ(task, nullptr);
        givenTo.push_back(observed->Queue()); // read before the main loop can complete it
    }
    EXPECT_EQ(givenTo, (std::vector<TThreadQueue*>{queues[0], queues[1], queues[2], queues[3], queues[0]}));
    ASSERT_TRUE(PumpUntil([&] { return log.Completions.size() == 5; }));
    EXPECT_EQ(pool.ActiveTasks(), 0);
}

TEST(ThreadPoolTurns, PoolWithoutQueuesLeavesTheTaskWithTheCaller)
{
    TTaskLog log;
    TThreadPool pool;
    TOwned<TThreadTask> task = Task(log, 1);
    EXPECT_FALSE(pool.AddTask(task));
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(pool.ActiveTasks(), 0);
    // The refused task still belongs to the caller, so freeing it here accounts for the one
    // destructor call.
    task.reset();
    EXPECT_EQ(log.Freed, 1);
}

TEST(ThreadPoolTurns, DestroyingThePoolStopsEveryQueue)
{
    TTaskLog log;
    TEvent gate(true);
    TEvent started(true);
    {
        TThreadPool pool;
        for (int i = 0; i < 3; ++i)
            pool.AddQueue(StartedQueue());
        TOwned<TThreadTask> running = Task(log, 1, &gate, &started);
        pool.AddTask(running);
        ASSERT_TRUE(started.WaitFor(5s));
        // Opened before the pool goes out of scope, because its destructor waits for the worker,
        // which could not leave the gate otherwise.
        gate.SetEvent();
    } // every worker joined, the finished task freed without its completion step
    EXPECT_EQ(log.Work(), (std::vector<int>{1}));
    EXPECT_TRUE(log.Completions.empty());
    EXPECT_EQ(log.Freed, 1);
}
