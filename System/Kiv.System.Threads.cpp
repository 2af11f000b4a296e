#include "Kiv.System.Threads.h"

#include "Kiv.System.CrashGuard.h"
#include "Kiv.System.QueueGuard.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QtGlobal>

#include <algorithm>
#include <deque>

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

namespace {

// The calls queued for the main thread wait in this list, under a lock the thread sanitizer
// sees, each keyed by the bare wake-up event Qt carries to the receiver. Qt's posted-event
// queue hands events over under a lock of its own that the sanitizer cannot see, so
// nothing the posting thread wrote may travel inside what Qt carries.
struct TQueuedCall
{
    const QEvent* Event;
    std::function<void()> Call;
};

struct TQueuedCalls
{
    std::mutex Lock;
    std::deque<TQueuedCall> Calls;
};

TQueuedCalls& QueuedCalls()
{
    static TQueuedCalls calls;
    return calls;
}

QEvent::Type QueuedCallEventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Runs, on the main thread, the call its wake-up event stands for. The event is only
// compared by address, never read.
class TQueuedCallReceiver : public QObject
{
public:
    bool event(QEvent* event) override
    {
        std::function<void()> call;
        {
            TQueuedCalls& calls = QueuedCalls();
            std::lock_guard lock(calls.Lock);
            const auto found =
                std::find_if(calls.Calls.begin(), calls.Calls.end(),
                             [event](const TQueuedCall& entry) { return entry.Event == event; });
            if (found == calls.Calls.end())
                return QObject::event(event);
            call = std::move(found->Call);
            calls.Calls.erase(found);
        }
        call();
        return true;
    }
};

// The receiver lives on the application's thread for the rest of the process.
QObject* QueuedCallReceiver(QCoreApplication* app)
{
    static QObject* const receiver = [app] {
        auto* created = new TQueuedCallReceiver();
        created->moveToThread(app->thread());
        return created;
    }();
    return receiver;
}

} // namespace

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
    QObject* receiver = QueuedCallReceiver(app);
    auto* wakeUp = new QEvent(QueuedCallEventType());
    {
        TQueuedCalls& calls = QueuedCalls();
        std::lock_guard lock(calls.Lock);
        calls.Calls.push_back(TQueuedCall{wakeUp, std::move(call)});
    }
    QCoreApplication::postEvent(receiver, wakeUp);
}
