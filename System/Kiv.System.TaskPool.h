// The process-wide task pool: a fixed set of worker threads, each running the jobs handed
// to it one after another in the order they came. Jobs are dealt to the threads in turn.
#pragma once

#include "Kiv.System.ThreadSafety.h"
#include "Kiv.System.Threads.h"

#include <QString>

#include <deque>
#include <functional>
#include <vector>

using TProc = std::function<void()>;

// One pool worker with its own first-in first-out job queue. Starts when constructed.
class TKivPoolThread final : public TThread
{
public:
    TKivPoolThread();
    ~TKivPoolThread() override;

    // Appends a job; it runs on this thread after the jobs added before it. An exception
    // escaping the job is logged with name and the thread goes on with its next job. Any
    // thread.
    void Add(TProc proc, QString name = QString());

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    struct TJob
    {
        TProc Proc;
        QString Name; // for the log line of a job that raised
    };

    // Runs one job; an exception it raises ends here, logged.
    static void RunJob(const TJob& job) noexcept;

    TMutex FLock;
    std::deque<TJob> FFuncs GUARDED_BY(FLock);
    TEvent FWork{false}; // set once per job added and once for termination
};

// The pool itself: process-wide state only, set up and torn down by its module steps.
class TKivTaskPool
{
public:
    TKivTaskPool() = delete;

    // Hands proc to the next thread in turn and returns at once. A job that raises is
    // logged with name; its thread keeps running later jobs. Any thread, between
    // Initialize() and Finalize().
    static void Run(TProc proc, QString name = QString());

    // The number of threads for a machine reporting processorCount processors: twice that,
    // at least 8.
    [[nodiscard]] static int PoolSize(int processorCount) noexcept;

    [[nodiscard]] static int ThreadCount() noexcept;

    // The pool thread at index (creation order), or null when out of range.
    [[nodiscard]] static TKivPoolThread* Thread(int index) noexcept;

    // Opens the pool; its threads are created and started by the first use (Run,
    // ThreadCount or Thread), and the first job goes to thread 0. Main thread.
    static void Initialize();

    // Stops and frees the threads in creation order; a running job finishes first, jobs
    // still waiting are dropped without being run. Main thread.
    static void Finalize() noexcept;
};
