/*
 * Checks events, the life of a thread from start to join, and calls queued to the main thread.
 * Most tests wrap a closure in a small thread class and join it before reading what it wrote, so
 * the results need no lock. Queued calls run only while the main loop is pumped, which lets a test
 * look at the state before and after delivery.
 */
#include "Kiv.System.Threads.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// A thread that runs one closure.
class TClosureThread final : public TThread
{
public:
    explicit TClosureThread(std::function<void()> body) : FBody(std::move(body)) {}
    // The worker runs FBody, a member of this class, so it has to end before the members are
    // destroyed.
    ~TClosureThread() override { StopThread(); }

protected:
    void Execute() override { FBody(); }

private:
    std::function<void()> FBody;
};

} // namespace

TEST(EventReset, AutomaticResetConsumesTheSignalManualResetKeepsIt)
{
    // The first argument selects manual reset and the second the initial signal. This event starts
    // signalled, so the first wait succeeds and uses the signal up, and the second fails at once.
    TEvent automatic(false, true);
    EXPECT_TRUE(automatic.WaitFor(0ms));
    EXPECT_FALSE(automatic.WaitFor(0ms));

    TEvent manual(true, true);
    EXPECT_TRUE(manual.WaitFor(0ms));
    EXPECT_TRUE(manual.WaitFor(0ms));
    manual.ResetEvent();
    EXPECT_FALSE(manual.WaitFor(0ms));
}

TEST(EventReset, WakesAWaiterOnAnotherThread)
{
    TEvent event(false);
    TEvent woke(true);
    TClosureThread waiter([&] {
        event.WaitFor();
        woke.SetEvent();
    });
    waiter.Start();
    // May happen before the waiter reaches its wait; the signal is kept until a wait consumes it,
    // so the test does not depend on timing.
    event.SetEvent();
    EXPECT_TRUE(woke.WaitFor(5s));
}

TEST(ThreadLifecycle, TerminateRunsTheHookAndExecuteSeesTheMark)
{
    TEvent wake(true);
    class TWaiter final : public TThread
    {
    public:
        explicit TWaiter(TEvent& wake) : FWake(wake) {}
        ~TWaiter() override { StopThread(); }
        bool SawTermination = false;

    protected:
        void Execute() override
        {
            FWake.WaitFor();
            SawTermination = Terminated();
        }
        // Wakes Execute from its wait. The termination mark has to be set before this hook runs,
        // or Execute could read it too early.
        void TerminatedSet() override { FWake.SetEvent(); }

    private:
        TEvent& FWake;
    } waiter(wake);
    waiter.Start();
    waiter.Terminate();
    waiter.WaitFor();
    EXPECT_TRUE(waiter.SawTermination);
}

TEST(ThreadLifecycle, KeepsTheExceptionThatEndedExecute)
{
    TClosureThread thread([] { throw std::runtime_error("worker failed"); });
    thread.Start();
    thread.WaitFor();
    ASSERT_NE(thread.FatalException(), nullptr);
    try {
        std::rethrow_exception(thread.FatalException());
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "worker failed");
    }
}

TEST(ThreadLifecycle, WaitForWithoutStartReturnsAtOnce)
{
    TClosureThread thread([] {});
    thread.WaitFor();
    EXPECT_EQ(thread.FatalException(), nullptr);
}

TEST(MainThreadQueue, RunsCallsOnTheMainThreadInQueuedOrderNeverInsideTheCall)
{
    std::vector<int> order;
    std::vector<std::thread::id> ranOn;
    auto record = [&](int id) {
        // Copies the id, because the parameter is gone by the time the closure runs, and refers to
        // the two lists, which live as long as the test.
        return [&, id] {
            order.push_back(id);
            ranOn.push_back(std::this_thread::get_id());
        };
    };
    TThread::Queue(nullptr, record(1));
    EXPECT_TRUE(order.empty());
    TClosureThread worker([&] {
        TThread::Queue(nullptr, record(2));
        TThread::Queue(nullptr, record(3));
    });
    worker.Start();
    // Once the worker has ended, calls 2 and 3 are queued behind call 1, so the expected order is
    // fixed.
    worker.WaitFor();
    ASSERT_TRUE(PumpUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (const std::thread::id id : ranOn)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(MainThreadQueue, DropsACallWhoseOwnerIsGone)
{
    bool ownerCallRan = false;
    bool laterCallRan = false;
    {
        TClosureThread owner([] {});
        TThread::Queue(&owner, [&] { ownerCallRan = true; });
    }
    // Queued after the owner's call, so once this one has run, the earlier one would have run as
    // well if it had not been dropped.
    TThread::Queue(nullptr, [&] { laterCallRan = true; });
    ASSERT_TRUE(PumpUntil([&] { return laterCallRan; }));
    EXPECT_FALSE(ownerCallRan);
}

TEST(MainThreadQueue, ACallThatRaisesDoesNotStopTheNextOne)
{
    bool nextRan = false;
    TThread::Queue(nullptr, [] { throw std::runtime_error("queued call failed"); });
    TThread::Queue(nullptr, [&] { nextRan = true; });
    EXPECT_TRUE(PumpUntil([&] { return nextRan; }));
}
