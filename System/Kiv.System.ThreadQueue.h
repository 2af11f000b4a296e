// Long-lived worker threads that run task objects one after another and hand each
// finished task back to the main thread, where its completion step runs and the task is
// freed; and a pool that deals tasks to several such queues in turn.
#pragma once

#include "Kiv.System.Deque.h"
#include "Kiv.System.Method.h"
#include "Kiv.System.ThreadAllocHWND.h"
#include "Kiv.System.ThreadSafety.h"
#include "Kiv.System.Threads.h"

#include <memory>
#include <mutex>
#include <vector>

class TThreadQueue;

// The base of every task: Execute() is the work step on the worker thread, OnTerminate the
// completion step on the main thread. Whoever makes a task frees it, unless it was handed
// to a queue: AddTask takes it over, and the queue deletes it when done.
class TThreadTask : public TObject
{
public:
    explicit TThreadTask(const TNotifyEvent& onTerminate = {});

    // The work step; empty here. Worker thread. An exception is swallowed by the queue and
    // the completion step still runs.
    virtual void Execute() {}

    // The completion step: calls OnTerminate with the task as sender and swallows any
    // exception it raises. Main thread.
    void DoTerminate() noexcept;

    // The queue the task was given to; null until then.
    [[nodiscard]] TThreadQueue* Queue() const noexcept { return FQueue; }

    TNotifyEvent OnTerminate;

private:
    friend class TThreadQueue; // sets FQueue when it takes the task
    TThreadQueue* FQueue = nullptr;
};

// A task list several threads may share; every call takes its lock for one operation.
class TTaskList : public TObject
{
public:
    // Takes the task; in front of the waiting ones when highPriority.
    void Add(TThreadTask* task, bool highPriority);
    // The task at the front, now the caller's; null when empty.
    [[nodiscard]] TThreadTask* Get();
    [[nodiscard]] int Count() const;
    [[nodiscard]] bool IsEmpty() const { return Count() == 0; }

private:
    mutable TMutex FCriticalSection;
    TDeque FList GUARDED_BY(FCriticalSection){false}; // the holder of the list frees the tasks
};

// One worker thread with its queue of tasks. Created suspended on the main thread, which
// owns its notify window: the creator calls Start() after construction. Subclasses that
// override ThreadStart, ThreadStop or AddTask call StopThread() first in their destructor.
class TThreadQueue : public TThread
{
public:
    TThreadQueue();
    ~TThreadQueue() override;

    // Gives the task to this queue (in front of the waiting ones when highPriority) and
    // wakes the worker. Any thread.
    virtual void AddTask(TOwned<TThreadTask> task, bool highPriority = false);

    // Tasks waiting plus tasks finished but not yet completed; the task whose work step is
    // running is in neither. Any thread.
    [[nodiscard]] int ActiveTasks() const;

    // The message number that reports finished tasks to the notify window.
    static constexpr std::uint32_t TaskFinishedMessage = WM_USER + 20;

protected:
    // Run on the worker thread before the first task and after the last one.
    virtual void ThreadStart() {}
    virtual void ThreadStop() {}

    void Execute() override;
    void TerminatedSet() override;

private:
    void NotifyWndProc(TMessage& message);

    TTaskList FNewTasks;
    TTaskList FFinishedTasks;
    TEvent FWakeUp{true};
    std::unique_ptr<THiddenWindow> FNotify; // made and destroyed on the creating thread
    bool* FCompletingDestroyed = nullptr;   // set while completion steps run, to see a
                                            // completion step free this queue
};

// Deals tasks to its queues in turn. Main thread only.
class TThreadPool : public TObject
{
public:
    TThreadPool() = default;
    // Tells every queue to stop before waiting for the first, then frees them in order.
    ~TThreadPool() override;

    // Takes a queue the owner has created and started.
    void AddQueue(TOwned<TThreadQueue> queue);

    // Gives the task to the next queue in turn, the first task to queue 0, and answers true.
    // With no queue, answers false and the task stays with the caller.
    bool AddTask(TOwned<TThreadTask>& task, bool highPriority = false);

    [[nodiscard]] int ThreadCount() const noexcept { return static_cast<int>(FThreads.size()); }
    [[nodiscard]] int ActiveTasks() const;

private:
    std::vector<TOwned<TThreadQueue>> FThreads;
    int FCurrent = 0;
};
