#include "Kiv.System.ThreadQueue.h"

TThreadTask::TThreadTask(const TNotifyEvent& onTerminate) : OnTerminate(onTerminate) {}

void TThreadTask::DoTerminate() noexcept
{
    if (!OnTerminate.Assigned())
        return;
    try {
        OnTerminate(this);
    } catch (...) {
        // A failing completion handler must not stop the tasks completed after it.
    }
}

void TTaskList::Add(TThreadTask* task, bool highPriority)
{
    const TMutexLock lock(FCriticalSection);
    if (highPriority)
        FList.PushFront(task);
    else
        FList.PushBack(task);
}

TThreadTask* TTaskList::Get()
{
    const TMutexLock lock(FCriticalSection);
    return static_cast<TThreadTask*>(FList.ExtractFront());
}

int TTaskList::Count() const
{
    const TMutexLock lock(FCriticalSection);
    return FList.Count();
}

TThreadQueue::TThreadQueue()
    : FNotify(ThreadAllocateHWnd([this](TMessage& message) { NotifyWndProc(message); }))
{}

TThreadQueue::~TThreadQueue()
{
    StopThread();
    if (FCompletingDestroyed)
        *FCompletingDestroyed = true;
    // Task-finished messages still queued for the window go with it.
    ThreadDeallocateHWnd(FNotify);
    while (TThreadTask* task = FNewTasks.Get())
        task->Free();
    while (TThreadTask* task = FFinishedTasks.Get())
        task->Free();
}

void TThreadQueue::AddTask(TOwned<TThreadTask> task, bool highPriority)
{
    if (!task)
        return;
    task->FQueue = this;
    FNewTasks.Add(task.release(), highPriority);
    FWakeUp.SetEvent();
}

int TThreadQueue::ActiveTasks() const
{
    return FNewTasks.Count() + FFinishedTasks.Count();
}

void TThreadQueue::TerminatedSet()
{
    FWakeUp.SetEvent();
}

void TThreadQueue::Execute()
{
    ThreadStart();
    while (!Terminated()) {
        FWakeUp.WaitFor();
        // Reset before draining: a task added from now on is either found below or
        // leaves the event set for the next wait.
        FWakeUp.ResetEvent();
        while (!Terminated()) {
            TThreadTask* task = FNewTasks.Get();
            if (!task)
                break;
            try {
                task->Execute();
            } catch (...) {
                // The task still gets its completion step.
            }
            FFinishedTasks.Add(task, false);
            FNotify->PostMessage(TaskFinishedMessage);
        }
    }
    ThreadStop();
}

void TThreadQueue::NotifyWndProc(TMessage& message)
{
    if (message.Msg != TaskFinishedMessage)
        return;
    // A completion step may free this queue (its owner closing); the loop then stops
    // before touching it again, and the queue's destructor frees the tasks left.
    bool destroyed = false;
    bool* const outer = FCompletingDestroyed; // a completion step that pumped messages
    FCompletingDestroyed = &destroyed;
    while (TThreadTask* task = FFinishedTasks.Get()) {
        task->DoTerminate();
        task->Free();
        if (destroyed) {
            if (outer)
                *outer = true;
            return;
        }
    }
    FCompletingDestroyed = outer;
}

TThreadPool::~TThreadPool()
{
    for (const TOwned<TThreadQueue>& queue : FThreads)
        queue->Terminate();
    for (TOwned<TThreadQueue>& queue : FThreads)
        queue.reset();
}

void TThreadPool::AddQueue(TOwned<TThreadQueue> queue)
{
    if (queue)
        FThreads.push_back(std::move(queue));
}

bool TThreadPool::AddTask(TOwned<TThreadTask>& task, bool highPriority)
{
    if (FThreads.empty() || !task)
        return false;
    FThreads[static_cast<size_t>(FCurrent)]->AddTask(std::move(task), highPriority);
    FCurrent = (FCurrent + 1) % ThreadCount();
    return true;
}

int TThreadPool::ActiveTasks() const
{
    int count = 0;
    for (const TOwned<TThreadQueue>& queue : FThreads)
        count += queue->ActiveTasks();
    return count;
}
