/*
 * Takes a ring size from the environment at start-up, keeps it in an atomic and reports it to the
 * run log, while closures pass through untouched.
 */
#include "Kiv.System.QueueGuard.h"

#include "Kiv.System.DiagnosticsWriter.h"

#include <QtGlobal>

#include <atomic>
#include <utility>

namespace {

constexpr int DefaultRing = 4096;
constexpr int MaxRing = 1048576;

std::atomic<int> RingSize{0};

int RingSizeFor(const QString& value)
{
    bool ok = false;
    const qint64 n = value.toLongLong(&ok);
    // A number too large for 64 bits fails to parse, so it gives 4096 and not the maximum.
    if (!ok || n <= 1)
        return DefaultRing;
    qint64 size = 1;
    // 5000 passes 4096 and stops at 8192; 2000000 stops at 1048576, itself a power of two, so the
    // result fits an int.
    while (size < n && size < MaxRing)
        size *= 2;
    return static_cast<int>(size);
}

} // namespace

std::function<void()> GuardQueuedProc(std::function<void()> proc)
{
    return proc;
}

int QueueGuardRingSize() noexcept
{
    return RingSize.load();
}

void InitializeQueueGuard()
{
    const QString value = qEnvironmentVariable("KIV_QUEUE_GUARD").trimmed();
    if (value.isEmpty())
        return;
    const int size = RingSizeFor(value);
    RingSize.store(size);
    // The run log must not claim a check that is not made: say that closures pass
    // unchecked, and what does protect a queued call.
    AppendDiagnosticsText(DiagnosticsTimestamp() + QStringLiteral("queue guard pass-through: ring ") +
                          QString::number(size) +
                          QStringLiteral(" entries unused; calls queued for a destroyed receiver are dropped "
                                         "by the main-thread queue\r\n"));
}

void FinalizeQueueGuard()
{
    RingSize.store(0);
}
