#include "Kiv.System.Async.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

std::atomic<int> DelayDivisor{1};
std::atomic<bool> ShuttingDown{false}; // set by module finalization: every state reads inactive
// Counts module finalizations: a delayed call from before one never runs, even when the
// module is started again (tests do that).
std::atomic<std::uint64_t> ModuleEpoch{0};

// The shared state of one TAsync. Pending delayed calls and repeat entries hold it too, so
// it outlives its TAsync. Stopping bumps the generation: a call requested before the stop
// never runs, even when the state is made active again before the call falls due.
class TAsyncState
{
public:
    [[nodiscard]] bool IsActive() const noexcept { return FActive.load() && !ShuttingDown.load(); }

    void SetActive(bool value)
    {
        std::lock_guard lock(Lock);
        FActive.store(value);
        if (value)
            return;
        ++Generation;
        Procs.clear();
        Methods.clear();
        BoolMethods.clear();
        BoolFuncs.clear();
    }

    std::mutex Lock;
    std::uint64_t Generation = 0;               // guarded by Lock
    std::vector<TThreadMethod> Methods;         // pending method calls; guarded by Lock
    std::vector<TThreadProcedure> Procs;        // pending closure calls; guarded by Lock
    std::vector<TThreadBoolMethod> BoolMethods; // repeated methods; guarded by Lock
    std::vector<TThreadBoolFunction> BoolFuncs; // repeated closures; guarded by Lock

private:
    std::atomic<bool> FActive{true};
};

using TStatePtr = std::shared_ptr<TAsyncState>;

template <class TCall>
void RemoveOne(std::vector<TCall>& list, const TCall& call)
{
    const auto it = std::find(list.begin(), list.end(), call);
    if (it != list.end())
        list.erase(it);
}

std::uint64_t TickCount() noexcept
{
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Runs body on the main thread after delay milliseconds. A main-thread single-shot timer
// does the timing, so no worker sits out the delay; a request from another thread first
// hops to the main thread to start the timer.
void QueueAfter(std::uint32_t delay, const TThread::TQueueOwner& owner, std::function<void()> body)
{
    if (delay == 0) {
        TThread::Queue(owner, std::move(body));
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    auto startTimer = [app, delay, owner, body = std::move(body)]() mutable {
        QTimer::singleShot(
            std::chrono::milliseconds(delay), Qt::PreciseTimer, app,
            [owner, body = std::move(body)]() mutable { TThread::Queue(owner, std::move(body)); });
    };
    if (QThread::currentThread() == app->thread())
        startTimer();
    else
        TThread::Queue(TThread::TQueueOwner(), std::move(startTimer));
}

// One DoAfter/DoLater request of either call kind; list is the pending list of that kind.
template <class TCall>
void RequestCall(const TStatePtr& state, std::vector<TCall> TAsyncState::*list, const TCall& proc,
                 std::uint32_t delay, TTaskOption taskOption, TThread* thread)
{
    if (!proc)
        return;
    std::uint64_t generation = 0;
    const std::uint64_t epoch = ModuleEpoch.load();
    {
        std::lock_guard lock(state->Lock);
        std::vector<TCall>& pending = (*state).*list;
        if (!state->IsActive() ||
            (taskOption == toIfNotQueued && std::find(pending.begin(), pending.end(), proc) != pending.end()))
            return;
        pending.push_back(proc);
        generation = state->Generation;
    }
    auto body = [state, list, proc, generation, epoch] {
        if (ModuleEpoch.load() != epoch)
            return;
        {
            std::lock_guard lock(state->Lock);
            if (state->Generation != generation)
                return; // stopped since: the pending lists were cleared
            RemoveOne((*state).*list, proc);
            if (!state->IsActive())
                return;
        }
        try {
            proc();
        } catch (...) {
            // A failing call is dropped silently; it must not reach the event loop.
        }
    };
    QueueAfter(ScaleAsyncDelay(delay, DelayDivisor.load()), TThread::TQueueOwner(thread), std::move(body));
}

// One repeated call in the scheduler.
class TRepeatEntry
{
public:
    TRepeatEntry(TStatePtr state, std::uint64_t generation, TThreadBoolFunction boolFunc,
                 TThreadBoolMethod boolMethod, TThread* thread, std::uint32_t delay)
        : FState(std::move(state)), FGeneration(generation), FBoolFunc(std::move(boolFunc)),
          FBoolMethod(std::move(boolMethod)), FThread(thread), FDelay(std::max<std::uint32_t>(delay, 1))
    {}

    [[nodiscard]] const TThread::TQueueOwner& Thread() const noexcept { return FThread; }
    [[nodiscard]] std::uint32_t ScaledDelay() const noexcept
    {
        return ScaleAsyncDelay(FDelay, DelayDivisor.load());
    }

    // Whether the entry is still to be ticked. Scheduler thread.
    [[nodiscard]] bool StaysScheduled() const
    {
        if (ShuttingDown.load() || FKeep.load() != 1 || !FState->IsActive())
            return false;
        std::lock_guard lock(FState->Lock);
        return FState->Generation == FGeneration;
    }

    // Claims the entry for one tick; false while the previous tick has not run yet.
    [[nodiscard]] bool TryClaimTick() noexcept
    {
        int idle = 0;
        return FInFlight.compare_exchange_strong(idle, 1);
    }
    [[nodiscard]] bool InFlight() const noexcept { return FInFlight.load() != 0; }

    // The tick, on the main thread.
    void Fire() noexcept
    {
        bool result = false;
        try {
            // The scheduler may have claimed this tick after checking the entry and just before
            // the previous tick answered false: a repetition that was told to stop runs no more.
            if (FKeep.load() == 1 && FState->IsActive() && SameGeneration())
                result = FBoolFunc ? FBoolFunc() : FBoolMethod();
        } catch (...) {
            result = false; // a raising call ends the repetition silently
        }
        if (!result)
            FKeep.exchange(0);
        FInFlight.exchange(0);
    }

    // Takes the call off its state's list, unless the state was stopped since (which
    // cleared the list). Scheduler thread, under the scheduler's lock.
    void Retire()
    {
        std::lock_guard lock(FState->Lock);
        if (FState->Generation != FGeneration)
            return;
        if (FBoolFunc)
            RemoveOne(FState->BoolFuncs, FBoolFunc);
        else
            RemoveOne(FState->BoolMethods, FBoolMethod);
    }

    std::uint64_t NextDue = 0; // guarded by the scheduler's lock

private:
    [[nodiscard]] bool SameGeneration() const
    {
        std::lock_guard lock(FState->Lock);
        return FState->Generation == FGeneration;
    }

    const TStatePtr FState;
    const std::uint64_t FGeneration;
    const TThreadBoolFunction FBoolFunc; // exactly one of the two is set
    const TThreadBoolMethod FBoolMethod;
    const TThread::TQueueOwner FThread;
    const std::uint32_t FDelay;
    std::atomic<int> FKeep{1};     // 0 once a tick answered false
    std::atomic<int> FInFlight{0}; // 1 from queueing a tick until it has run
};

using TEntryPtr = std::shared_ptr<TRepeatEntry>;

// The thread that times every repeated call of the process.
class TKivRepeatScheduler final : public TThread
{
public:
    TKivRepeatScheduler() { Start(); }
    ~TKivRepeatScheduler() override { StopThread(); }

    void Add(TEntryPtr entry)
    {
        {
            std::lock_guard lock(FLock);
            entry->NextDue = TickCount() + entry->ScaledDelay();
            FEntries.push_back(std::move(entry));
        }
        FWake.SetEvent();
    }

protected:
    void Execute() override
    {
        std::vector<TEntryPtr> due;
        while (!Terminated()) {
            const std::uint64_t wait = CollectDue(due);
            for (const TEntryPtr& entry : due)
                TThread::Queue(entry->Thread(), [entry] { entry->Fire(); });
            due.clear();
            if (Terminated())
                break;
            (void)FWake.WaitFor(std::chrono::milliseconds(wait));
        }
    }

    void TerminatedSet() override { FWake.SetEvent(); }

private:
    // One pass: fills due (newest registration first) and answers how long to sleep.
    std::uint64_t CollectDue(std::vector<TEntryPtr>& due)
    {
        constexpr std::uint64_t MaxWait = 1000;
        const std::uint64_t now = TickCount();
        std::uint64_t earliest = 0;
        bool any = false;
        {
            std::lock_guard lock(FLock);
            for (auto i = static_cast<std::ptrdiff_t>(FEntries.size()) - 1; i >= 0; --i) {
                const TEntryPtr& entry = FEntries[static_cast<size_t>(i)];
                if (entry->StaysScheduled()) {
                    if (entry->NextDue <= now) {
                        if (entry->TryClaimTick())
                            due.push_back(entry);
                        entry->NextDue = now + entry->ScaledDelay();
                    }
                    earliest = any ? std::min(earliest, entry->NextDue) : entry->NextDue;
                    any = true;
                } else if (ShuttingDown.load() || !entry->InFlight()) {
                    entry->Retire();
                    FEntries.erase(FEntries.begin() + i);
                }
            }
        }
        if (!any)
            return MaxWait;
        if (earliest <= now)
            return 0;
        return std::min(earliest - now, MaxWait);
    }

    std::mutex FLock;
    TEvent FWake{false};
    std::vector<TEntryPtr> FEntries; // guarded by FLock
};

std::mutex ModuleLock;
TOwned<TKivRepeatScheduler> Scheduler; // created on first use; guarded by ModuleLock

TKivRepeatScheduler* GetRepeatScheduler()
{
    std::lock_guard lock(ModuleLock);
    if (!Scheduler && !ShuttingDown.load())
        Scheduler.reset(new TKivRepeatScheduler);
    return Scheduler.get();
}

template <class TCall>
void RequestRepeat(const TStatePtr& state, std::vector<TCall> TAsyncState::*list, const TCall& proc,
                   TThreadBoolFunction boolFunc, TThreadBoolMethod boolMethod, std::uint32_t delay,
                   TThread* thread)
{
    if (!proc)
        return;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(state->Lock);
        if (!state->IsActive())
            return;
        ((*state).*list).push_back(proc);
        generation = state->Generation;
    }
    // The scheduler's lock is taken only after the state lock is left: the scheduler takes
    // them in the other order.
    if (TKivRepeatScheduler* scheduler = GetRepeatScheduler())
        scheduler->Add(std::make_shared<TRepeatEntry>(state, generation, std::move(boolFunc),
                                                      std::move(boolMethod), thread, delay));
}

class TAsync final : public IAsync
{
public:
    ~TAsync() override { FState->SetActive(false); }

    void DoLater(const TThreadProcedure& proc, TTaskOption taskOption, TThread* thread) override
    {
        RequestCall(FState, &TAsyncState::Procs, proc, 0, taskOption, thread);
    }
    void DoLater(const TThreadMethod& proc, TTaskOption taskOption, TThread* thread) override
    {
        RequestCall(FState, &TAsyncState::Methods, proc, 0, taskOption, thread);
    }
    void DoAfter(const TThreadProcedure& proc, std::uint32_t delay, TTaskOption taskOption,
                 TThread* thread) override
    {
        RequestCall(FState, &TAsyncState::Procs, proc, delay, taskOption, thread);
    }
    void DoAfter(const TThreadMethod& proc, std::uint32_t delay, TTaskOption taskOption,
                 TThread* thread) override
    {
        RequestCall(FState, &TAsyncState::Methods, proc, delay, taskOption, thread);
    }
    void DoEvery(const TThreadBoolFunction& proc, std::uint32_t delay, TThread* thread) override
    {
        RequestRepeat(FState, &TAsyncState::BoolFuncs, proc, proc, {}, delay, thread);
    }
    void DoEvery(const TThreadBoolMethod& proc, std::uint32_t delay, TThread* thread) override
    {
        RequestRepeat(FState, &TAsyncState::BoolMethods, proc, {}, proc, delay, thread);
    }
    void StopAllTasks() override { FState->SetActive(false); }
    bool GetActive() const override { return FState->IsActive(); }
    void SetActive(bool value) override { FState->SetActive(value); }

private:
    const TStatePtr FState = std::make_shared<TAsyncState>();
};

} // namespace

std::shared_ptr<IAsync> CreateAsync()
{
    return std::make_shared<TAsync>();
}

int ReadAsyncFastFactor()
{
    bool ok = false;
    const int value = qEnvironmentVariable("KIV_ASYNC_FAST").trimmed().toInt(&ok);
    return ok && value > 1 ? value : 1;
}

std::uint32_t ScaleAsyncDelay(std::uint32_t delay, int divisor) noexcept
{
    if (delay == 0 || divisor <= 1)
        return delay;
    return std::max<std::uint32_t>(delay / static_cast<std::uint32_t>(divisor), 1);
}

void InitializeAsync()
{
    ShuttingDown.store(false);
    DelayDivisor.store(ReadAsyncFastFactor());
}

void FinalizeAsync() noexcept
{
    ShuttingDown.store(true);
    ModuleEpoch.fetch_add(1);
    std::lock_guard lock(ModuleLock);
    Scheduler.reset();
}
