// The thread primitives our own worker classes are built on: a thread object with a
// termination request and a separate start, an event with automatic or manual reset, and
// the queue of calls that run on the main thread.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// An event object: set, reset and waited for by any thread. With automatic reset a
// successful wait consumes the signal (one waiter wakes per SetEvent); with manual reset it
// stays set until ResetEvent.
class TEvent
{
public:
    explicit TEvent(bool manualReset, bool initialState = false);
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();

    // Waits without a time limit.
    void WaitFor();

    // Waits at most timeout; true when the event was signalled.
    [[nodiscard]] bool WaitFor(std::chrono::milliseconds timeout);

private:
    const bool FManualReset;
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FSignalled; // guarded by FLock
};

// Base of every worker thread of the program's own. The thread runs Execute() once Start()
// is called; its first step reserves the alternate signal stack (EnsureThreadStackGuarantee)
// so a stack overflow can still be recorded. An exception escaping Execute() ends the thread
// and is kept as FatalException().
//
// C++ destroys derived members before the base destructor runs, so a derived class whose
// Execute() touches its own members stops the thread in its own destructor (StopThread())
// before those members go; the base destructor stops it as a last resort.
class TThread : public TObject
{
public:
    TThread();
    ~TThread() override;

    // Starts the thread; a second call does nothing. Creating thread only.
    void Start();

    // Asks the thread to stop: marks it terminated, then calls TerminatedSet(). Any thread.
    void Terminate();

    // Waits until the thread has ended (at once when it never started). Not from the
    // thread itself.
    void WaitFor();

    [[nodiscard]] bool Terminated() const noexcept { return FTerminated.load(); }
    [[nodiscard]] std::thread::id ThreadID() const noexcept { return FThreadID.load(); }

    // The exception that ended Execute(), if any; read it after WaitFor().
    [[nodiscard]] std::exception_ptr FatalException() const { return FFatalException; }

    // The owner of a queued call, taken when the call is requested and checked when it
    // runs: a call whose owner thread object is gone by then is dropped.
    class TQueueOwner
    {
    public:
        TQueueOwner() = default; // no owner: the call always runs
        explicit TQueueOwner(const TThread* owner);
        [[nodiscard]] bool Gone() const noexcept { return FHasOwner && FAlive.expired(); }

    private:
        bool FHasOwner = false;
        std::weak_ptr<const bool> FAlive;
    };

    // Queues proc to run on the main thread, after the calls queued before it, never inside
    // this call. The closure goes through GuardQueuedProc first. With an owner, the call is
    // dropped when the owner has been destroyed by the time it would run. An exception
    // escaping proc is dropped so it never ends the event loop. Any thread; owners are
    // destroyed on the main thread.
    static void Queue(const TQueueOwner& owner, std::function<void()> proc);
    static void Queue(TThread* owner, std::function<void()> proc)
    {
        Queue(TQueueOwner(owner), std::move(proc));
    }

protected:
    // The thread's work; runs on the thread.
    virtual void Execute() = 0;

    // Called by Terminate() after the terminated mark is set, on the calling thread: wake
    // whatever the thread waits on.
    virtual void TerminatedSet() {}

    // Terminate() and WaitFor() together: derived destructors call it first.
    void StopThread();

private:
    void Run() noexcept;

    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<std::thread::id> FThreadID{};
    std::exception_ptr FFatalException; // written by the thread before it ends
    // Calls queued with this thread as owner hold a weak reference; they run only while
    // this is alive.
    std::shared_ptr<const bool> FQueueOwnerToken;
};
