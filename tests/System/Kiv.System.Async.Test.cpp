/*
 * Tests a service that runs calls later on the main loop. A test gets an IAsync from CreateAsync,
 * asks for calls with DoLater, DoAfter or DoEvery, and then turns the main loop with PumpUntil or
 * Settle, since nothing runs until the loop does. Counters and flags captured by the closures show
 * what ran, how often and on which thread. The module must be initialized before requests are made
 * and finalized afterwards, which the AsyncModule fixture does. The last two suites check the
 * reading of the speed-up variable and the scaling of delays without starting the module.
 */
#include "Kiv.System.Async.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every fixture runs the module with delays divided by 10, so the delays below stay those a
// caller would write while the suite stays quick.
class AsyncModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the module starts, so that the factor is in place for whatever delay a test
        // asks for. With 10, a delay of 500 becomes 50 ms.
        qputenv("KIV_ASYNC_FAST", "10");
        InitializeAsync();
    }
    void TearDown() override
    {
        FinalizeAsync();
        qunsetenv("KIV_ASYNC_FAST");
    }

    // Pumps until a call requested now, after everything else, has run: every earlier
    // request with at most this delay has run or been dropped by then.
    static bool Settle(std::uint32_t delay = 0)
    {
        // The probe has its own service object, so it still runs when the test has stopped or
        // released its own. If pumping gives up, leaving the function releases the probe and
        // cancels the call, which would otherwise write to a dead local.
        const std::shared_ptr<IAsync> probe = CreateAsync();
        bool ran = false;
        probe->DoAfter([&ran] { ran = true; }, delay);
        return PumpUntil([&ran] { return ran; });
    }
};

// An owner with a method to be called later, the way view models use the service.
class TCounter
{
public:
    void Tick() { ++Calls; }
    void Fail()
    {
        // Counted before the throw, so that a failed call shows in Calls too.
        ++Calls;
        throw std::runtime_error("call failed");
    }
    int Calls = 0;
};

} // namespace

struct TBurstCase
{
    const char* Name;
    TTaskOption Option;
    int ExpectedCalls;
};

void PrintTo(const TBurstCase& c, std::ostream* os)
{
    *os << c.Name;
}

class BurstOfRequests : public AsyncModule, public ::testing::WithParamInterface<TBurstCase>
{};

// A new TThreadMethod is built on each turn, so coalescing has to go by the object and method it
// names, not by the wrapper. Ten requests give 1 call with toIfNotQueued and 10 with toAlways. The
// loop is not turned before the first check, so a count above 0 there means a call ran inside
// DoLater.
TEST_P(BurstOfRequests, RunsOnTheMainLoopAfterTheCallerReturns)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    TCounter counter;
    for (int i = 0; i < 10; ++i)
        async->DoLater(TThreadMethod(&counter, &TCounter::Tick), GetParam().Option);
    EXPECT_EQ(counter.Calls, 0) << "ran inside the request";
    ASSERT_TRUE(Settle());
    EXPECT_EQ(counter.Calls, GetParam().ExpectedCalls);
}

TEST_P(BurstOfRequests, CoalescesTheSameClosureByIdentity)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    int calls = 0;
    // One closure object is kept and passed ten times because lambdas cannot be compared by
    // content; writing the lambda inside the loop would make ten separate closures.
    const TThreadProcedure proc = [&calls] { ++calls; };
    for (int i = 0; i < 10; ++i)
        async->DoAfter(proc, 50, GetParam().Option);
    ASSERT_TRUE(Settle(50));
    EXPECT_EQ(calls, GetParam().ExpectedCalls);
}

INSTANTIATE_TEST_SUITE_P(Cases, BurstOfRequests,
                         ::testing::Values(TBurstCase{"IfNotQueued", toIfNotQueued, 1},
                                           TBurstCase{"Always", toAlways, 10}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AsyncModule, IfNotQueuedAcceptsTheCallAgainOnceItHasRun)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    TCounter counter;
    async->DoLater(TThreadMethod(&counter, &TCounter::Tick), toIfNotQueued);
    ASSERT_TRUE(Settle());
    async->DoLater(TThreadMethod(&counter, &TCounter::Tick), toIfNotQueued);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(counter.Calls, 2);
}

TEST_F(AsyncModule, MethodsOfDifferentObjectsAreDifferentCalls)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    TCounter first;
    TCounter second;
    // The three requests differ in object or in method, so none is taken for a repeat of another.
    // The first counter reaches 2 from one Tick and one Fail, and the exception from Fail does not
    // stop the loop.
    async->DoLater(TThreadMethod(&first, &TCounter::Tick), toIfNotQueued);
    async->DoLater(TThreadMethod(&second, &TCounter::Tick), toIfNotQueued);
    async->DoLater(TThreadMethod(&first, &TCounter::Fail), toIfNotQueued);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(first.Calls, 2);
    EXPECT_EQ(second.Calls, 1);
}

TEST_F(AsyncModule, RequestFromAWorkerRunsOnTheMainThread)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    std::optional<std::thread::id> laterOn;
    std::optional<std::thread::id> afterOn;
    std::thread worker([&] {
        async->DoLater([&] { laterOn = std::this_thread::get_id(); });
        async->DoAfter([&] { afterOn = std::this_thread::get_id(); }, 50);
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return laterOn && afterOn; }));
    EXPECT_EQ(*laterOn, std::this_thread::get_id());
    EXPECT_EQ(*afterOn, std::this_thread::get_id());
}

TEST_F(AsyncModule, LongDelayDoesNotHoldUpLaterCalls)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    bool longRan = false;
    int shortCalls = 0;
    // Scaled, this is still 5000 ms, far longer than the forty immediate calls need, so a
    // scheduler that waited for it would hold them up.
    async->DoAfter([&] { longRan = true; }, 50000);
    for (int i = 0; i < 40; ++i)
        async->DoLater([&] { ++shortCalls; });
    ASSERT_TRUE(PumpUntil([&] { return shortCalls == 40; }));
    EXPECT_FALSE(longRan);
}

TEST_F(AsyncModule, StopAllTasksCancelsAPendingDelayedCall)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    bool ran = false;
    // Due after 300 ms once scaled. The first Settle waits 100 ms, so the call is already pending
    // but not yet due when it is stopped; the second waits another 300 ms, which takes the test
    // past the due time.
    async->DoAfter([&] { ran = true; }, 3000);
    ASSERT_TRUE(Settle(1000));
    async->StopAllTasks();
    EXPECT_FALSE(async->GetActive());
    ASSERT_TRUE(Settle(3000));
    EXPECT_FALSE(ran);
}

TEST_F(AsyncModule, ReleasingTheLastReferenceCancelsEverything)
{
    std::shared_ptr<IAsync> async = CreateAsync();
    TCounter counter;
    async->DoLater(TThreadMethod(&counter, &TCounter::Tick));
    async->DoAfter(TThreadMethod(&counter, &TCounter::Tick), 500);
    async->DoEvery(
        [&counter] {
            counter.Tick();
            return true;
        },
        100);
    // One request of each kind is pending here, and they point at the counter, so an owner relies
    // on this release to keep late calls off itself.
    async.reset();
    ASSERT_TRUE(Settle(1000));
    EXPECT_EQ(counter.Calls, 0);
}

TEST_F(AsyncModule, CallStoppedThenReactivatedBeforeItIsDueStaysCancelled)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    int oldCalls = 0;
    int newCalls = 0;
    // The same closure is requested before the stop and after the restart. A result of 2 would
    // mean the stopped request came back to life, and 0 would mean that the cancelled request
    // still counted as queued and blocked the new one.
    const TThreadProcedure old = [&] { ++oldCalls; };
    async->DoAfter(old, 500, toIfNotQueued);
    async->SetActive(false);
    async->DoLater([&] { ++newCalls; }); // dropped: requested while stopped
    async->SetActive(true);
    EXPECT_TRUE(async->GetActive());
    async->DoAfter(old, 500, toIfNotQueued);
    async->DoLater([&] { ++newCalls; });
    ASSERT_TRUE(Settle(500));
    EXPECT_EQ(oldCalls, 1) << "only the request made after reactivation runs";
    EXPECT_EQ(newCalls, 1);
}

TEST_F(AsyncModule, RaisingCallDoesNotDisturbLaterRequests)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    TCounter counter;
    // The second identical request is accepted only if the queued mark is cleared although the
    // call threw. Two Fails and one Tick make 3.
    async->DoLater(TThreadMethod(&counter, &TCounter::Fail), toIfNotQueued);
    ASSERT_TRUE(Settle());
    async->DoLater(TThreadMethod(&counter, &TCounter::Fail), toIfNotQueued);
    async->DoLater(TThreadMethod(&counter, &TCounter::Tick));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(counter.Calls, 3);
    EXPECT_TRUE(async->GetActive());
}

TEST_F(AsyncModule, ShutdownReadsInactiveAndDropsRequests)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    bool ran = false;
    async->DoAfter([&] { ran = true; }, 50);
    // Shuts the module down with a call still pending. The object must read inactive without being
    // told, and the restart below, which Settle needs to run its probe, must not revive the
    // pending call or the dropped one.
    FinalizeAsync();
    EXPECT_FALSE(async->GetActive());
    async->DoLater([&] { ran = true; });
    InitializeAsync();
    ASSERT_TRUE(Settle(50));
    EXPECT_FALSE(ran);
}

// A repeated call and the answers it gives, in order; "raise" throws.
struct TRepeatCase
{
    const char* Name;
    std::vector<std::string> Answers;
};

void PrintTo(const TRepeatCase& c, std::ostream* os)
{
    *os << c.Name;
}

class RepeatedCall : public AsyncModule, public ::testing::WithParamInterface<TRepeatCase>
{};

TEST_P(RepeatedCall, EndsAtTheFirstFalseOrRaise)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    const std::vector<std::string>& answers = GetParam().Answers;
    size_t calls = 0;
    async->DoEvery(
        [&] {
            // Past the end of the list the answer is "true", so a call that should have ended
            // keeps ticking and pushes the count above the number of answers.
            const std::string answer = calls < answers.size() ? answers[calls] : "true";
            ++calls;
            if (answer == "raise")
                throw std::runtime_error("tick failed");
            return answer == "true";
        },
        500);
    ASSERT_TRUE(PumpUntil([&] { return calls == answers.size(); }));
    // A second repeated call registered now is due after the first would be: once it has
    // ticked twice, the first has had its chance to run again.
    int laterTicks = 0;
    async->DoEvery([&laterTicks] { return ++laterTicks < 2; }, 500);
    ASSERT_TRUE(PumpUntil([&] { return laterTicks == 2; }));
    EXPECT_EQ(calls, answers.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, RepeatedCall,
                         ::testing::Values(TRepeatCase{"TrueTrueFalse", {"true", "true", "false"}},
                                           TRepeatCase{"FalseAtOnce", {"false"}},
                                           TRepeatCase{"Raise", {"raise"}},
                                           TRepeatCase{"TrueThenRaise", {"true", "raise"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AsyncModule, RepeatedMethodRunsOnTheMainThreadUntilStopped)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    class TPoller
    {
    public:
        bool Poll()
        {
            ++Calls;
            OnMainThread = OnMainThread && std::this_thread::get_id() == MainThread;
            return true;
        }
        std::thread::id MainThread = std::this_thread::get_id();
        bool OnMainThread = true;
        int Calls = 0;
    } poller;
    async->DoEvery(TThreadBoolMethod(&poller, &TPoller::Poll), 0); // 0 counts as 1 ms
    ASSERT_TRUE(PumpUntil([&] { return poller.Calls >= 3; }));
    async->StopAllTasks();
    // Taken right after the stop. The Settle below then lasts 10 ms, room for several ticks of a 1
    // ms call, so even one late tick would change the count.
    const int callsAtStop = poller.Calls;
    ASSERT_TRUE(Settle(100));
    EXPECT_EQ(poller.Calls, callsAtStop);
    EXPECT_TRUE(poller.OnMainThread);
}

// While the first tick runs, the call falls due again; none of those turns may queue a
// second tick. A second repeated call started inside the first tick shows when the
// scheduler has been round: its second tick is queued in a later pass than any the first
// call fell due in meanwhile, so whatever those passes queued reaches the main thread,
// inside the first tick, before it.
TEST_F(AsyncModule, TickStillWaitingIsNotQueuedTwice)
{
    const std::shared_ptr<IAsync> async = CreateAsync();
    int calls = 0;
    bool inFirstTick = false;
    bool overlapped = false;
    int witnessTicks = 0;
    async->DoEvery(
        [&] {
            // The nested pump below runs the main loop inside the first tick, so a second tick
            // queued meanwhile would enter here with inFirstTick still set. The flag is sticky, so
            // one overlap is remembered to the end.
            overlapped = overlapped || inFirstTick;
            ++calls;
            if (calls == 1) {
                inFirstTick = true;
                async->DoEvery([&witnessTicks] { return ++witnessTicks < 2; }, 1);
                EXPECT_TRUE(PumpUntil([&] { return witnessTicks == 2; }));
                inFirstTick = false;
            }
            return calls < 2;
        },
        1);
    ASSERT_TRUE(PumpUntil([&] { return calls == 2; }));
    ASSERT_TRUE(Settle(100));
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(calls, 2);
}

struct TFastCase
{
    const char* Value; // null: variable unset
    int Divisor;
};

// Quotes the value so that an empty string and an unset variable look different in a failure
// message.
void PrintTo(const TFastCase& c, std::ostream* os)
{
    *os << (c.Value ? '"' + std::string(c.Value) + '"' : std::string("unset"));
}

class AsyncFastFactor : public ::testing::TestWithParam<TFastCase>
{
protected:
    void TearDown() override { qunsetenv("KIV_ASYNC_FAST"); }
};

// Spaces around the number are accepted, but "10x" is refused as a whole and not read as 10.
// Anything refused, and whatever is below 2, gives 1, which leaves delays unchanged.
TEST_P(AsyncFastFactor, ReadsOnlyWholeNumbersAboveOne)
{
    if (GetParam().Value)
        qputenv("KIV_ASYNC_FAST", GetParam().Value);
    else
        qunsetenv("KIV_ASYNC_FAST");
    EXPECT_EQ(ReadAsyncFastFactor(), GetParam().Divisor);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsyncFastFactor,
                         ::testing::Values(TFastCase{"10", 10}, TFastCase{" 10 ", 10}, TFastCase{"2", 2},
                                           TFastCase{"1", 1}, TFastCase{"0", 1}, TFastCase{"-5", 1},
                                           TFastCase{"abc", 1}, TFastCase{"10x", 1}, TFastCase{"", 1},
                                           TFastCase{nullptr, 1}));

struct TScaleCase
{
    std::uint32_t Delay;
    int Divisor;
    std::uint32_t Scaled;
};

void PrintTo(const TScaleCase& c, std::ostream* os)
{
    *os << c.Delay << " ms / " << c.Divisor;
}

class AsyncDelayScale : public ::testing::TestWithParam<TScaleCase>
{};

// 5 / 10 is 0 in whole numbers and is raised to 1, so a short delay does not turn into none, while
// a requested 0 stays 0. A divisor of 0 or -4 leaves the delay as it is. The largest delay halves
// to 2147483647, which needs unsigned arithmetic.
TEST_P(AsyncDelayScale, DividesButNeverReachesZero)
{
    EXPECT_EQ(ScaleAsyncDelay(GetParam().Delay, GetParam().Divisor), GetParam().Scaled);
}

INSTANTIATE_TEST_SUITE_P(Cases, AsyncDelayScale,
                         ::testing::Values(TScaleCase{3000, 10, 300}, TScaleCase{5, 10, 1},
                                           TScaleCase{0, 10, 0}, TScaleCase{3000, 1, 3000},
                                           TScaleCase{3000, 0, 3000}, TScaleCase{3000, -4, 3000},
                                           TScaleCase{4294967295u, 2, 2147483647u}));
