#include "Kiv.System.Threads.h"

#include "Kiv.System.CrashGuard.h"
#include "Kiv.System.QueueGuard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtGlobal>

TEvent::TEvent(bool manualReset, bool initialState) : FManualReset(manualReset), FSignalled(initialState) {}

void TEvent::SetEvent()
{
    // Notified under the lock: a waiter that wakes and destroys the event cannot do so
    // while this call still touches it.
    std::lock_guard lock(FLock);
    FSignalled = true;
    if (FManualReset)
        FChanged.notify_all();
    else
        FChanged.notify_one();
}

void TEvent::ResetEvent()
{
    std::lock_guard lock(FLock);
    FSignalled = false;
}

void TEvent::WaitFor()
{
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FSignalled; });
    if (!FManualReset)
        FSignalled = false;
}

bool TEvent::WaitFor(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(FLock);
    if (!FChanged.wait_for(lock, timeout, [this] { return FSignalled; }))
        return false;
    if (!FManualReset)
        FSignalled = false;
    return true;
}

TThread::TThread() : FQueueOwnerToken(std::make_shared<const bool>(true)) {}

TThread::~TThread()
{
    StopThread();
}

void TThread::Start()
{
    if (FThread.joinable())
        return;
    FThread = std::thread([this] { Run(); });
    FThreadID.store(FThread.get_id());
}

void TThread::Terminate()
{
    FTerminated.store(true);
    TerminatedSet();
}

void TThread::WaitFor()
{
    if (FThread.joinable())
        FThread.join();
}

void TThread::StopThread()
{
    if (!FThread.joinable())
        return;
    Terminate();
    WaitFor();
}

void TThread::Run() noexcept
{
    EnsureThreadStackGuarantee();
    try {
        Execute();
    } catch (...) {
        FFatalException = std::current_exception();
    }
}

TThread::TQueueOwner::TQueueOwner(const TThread* owner)
    : FHasOwner(owner != nullptr), FAlive(owner ? owner->FQueueOwnerToken : std::shared_ptr<const bool>())
{}

void TThread::Queue(const TQueueOwner& owner, std::function<void()> proc)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !proc)
        return;
    auto call = [owner, guarded = GuardQueuedProc(std::move(proc))] {
        if (owner.Gone())
            return;
        try {
            guarded();
        } catch (const std::exception& e) {
            qWarning("A call queued to the main thread raised: %s", e.what());
        } catch (...) {
            qWarning("A call queued to the main thread raised an unknown exception");
        }
    };
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}
