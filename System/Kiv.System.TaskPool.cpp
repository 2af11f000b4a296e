#include "Kiv.System.TaskPool.h"

#include "Kiv.System.Logging.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Written only under PoolLock: by the first use after Initialize, and by Finalize.
std::vector<TOwned<TKivPoolThread>> PoolThreads;
std::mutex PoolLock;
std::atomic<bool> PoolOpen{false};    // between Initialize and Finalize
std::atomic<bool> PoolStarted{false}; // the threads exist
// Index of the thread that received the last job. Atomic so concurrent callers stay
// within range; two of them may still pick the same thread, which only evens out later.
std::atomic<int> TurnIndex{-1};

// The threads are started by the first job (or question about them), not at start-up:
// starting them all costs more than the rest of the program's start-up together.
void EnsureThreads()
{
    if (PoolStarted.load(std::memory_order_acquire) || !PoolOpen.load())
        return;
    std::lock_guard lock(PoolLock);
    if (PoolStarted.load() || !PoolOpen.load())
        return;
    const int count = TKivTaskPool::PoolSize(static_cast<int>(std::thread::hardware_concurrency()));
    PoolThreads.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        PoolThreads.emplace_back(new TKivPoolThread);
    TurnIndex.store(count - 1);
    PoolStarted.store(true, std::memory_order_release);
}

} // namespace

TKivPoolThread::TKivPoolThread()
{
    Start();
}

TKivPoolThread::~TKivPoolThread()
{
    StopThread();
}

void TKivPoolThread::Add(TProc proc, QString name)
{
    {
        const TMutexLock lock(FLock);
        FFuncs.push_back(TJob{std::move(proc), std::move(name)});
    }
    FWork.SetEvent();
}

void TKivPoolThread::RunJob(const TJob& job) noexcept
{
    // A worker that died with its job would silently swallow every later job dealt to it
    // in turn, so the failure stays with the job.
    QString message;
    try {
        job.Proc();
        return;
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::exception& e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = QStringLiteral("unknown exception");
    }
    try {
        const QString name = job.Name.isEmpty() ? QStringLiteral("(unnamed)") : job.Name;
        TLogging::Log(QStringLiteral("Task pool job %1 raised: %2").arg(name, message));
    } catch (...) {
        // Nothing is left to tell about a job whose failure cannot even be logged.
    }
}

void TKivPoolThread::TerminatedSet()
{
    FWork.SetEvent();
}

void TKivPoolThread::Execute()
{
    while (!Terminated()) {
        FWork.WaitFor();
        bool taken = true;
        while (taken) {
            if (Terminated())
                break;
            TJob job;
            {
                const TMutexLock lock(FLock);
                taken = !FFuncs.empty();
                if (taken) {
                    job = std::move(FFuncs.front());
                    FFuncs.pop_front();
                }
            }
            if (taken && job.Proc)
                RunJob(job);
        }
    }
}

int TKivTaskPool::PoolSize(int processorCount) noexcept
{
    return std::max(processorCount * 2, 8);
}

int TKivTaskPool::ThreadCount() noexcept
{
    try {
        EnsureThreads();
    } catch (...) {
        return 0; // no thread could be started
    }
    return PoolStarted.load(std::memory_order_acquire) ? static_cast<int>(PoolThreads.size()) : 0;
}

TKivPoolThread* TKivTaskPool::Thread(int index) noexcept
{
    if (index < 0 || index >= ThreadCount())
        return nullptr;
    return PoolThreads[static_cast<size_t>(index)].get();
}

void TKivTaskPool::Run(TProc proc, QString name)
{
    EnsureThreads();
    const int count = ThreadCount();
    Assert(count > 0, QStringLiteral("The task pool is not running"), "Kiv.System.TaskPool");
    int current = TurnIndex.load();
    int next = 0;
    do {
        next = (current + 1) % count;
    } while (!TurnIndex.compare_exchange_weak(current, next));
    PoolThreads[static_cast<size_t>(next)]->Add(std::move(proc), std::move(name));
}

void TKivTaskPool::Initialize()
{
    PoolOpen.store(true);
}

void TKivTaskPool::Finalize() noexcept
{
    std::lock_guard lock(PoolLock);
    PoolOpen.store(false);
    PoolStarted.store(false);
    for (TOwned<TKivPoolThread>& thread : PoolThreads)
        thread.reset();
    PoolThreads.clear();
    TurnIndex.store(-1);
}
