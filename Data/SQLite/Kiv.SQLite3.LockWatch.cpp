/*
 * Keeps a mutex-guarded list of readers at work and creates the one process-wide watch on demand.
 * Hold hands out a token, Release finds the entry by it, and Snapshot copies the list so callers
 * read it without the lock.
 */
#include "Kiv.SQLite3.LockWatch.h"

#include <algorithm>
#include <atomic>

namespace {

std::mutex& CreationLock()
{
    static std::mutex lock;
    return lock;
}

std::atomic<TLockWatch*> GLockWatch{nullptr};

} // namespace

std::int32_t TLockWatch::Hold(const QString& AOwner, const QString& AWhat)
{
    const TMutexLock lock(FLock);
    const std::int32_t token = ++FNextToken;
    // UTC: a local-time read resets the C library's time-zone state every time, which
    // costs more than a small count and races with other readers doing the same.
    FHolds.push_back(TLockHold{token, AOwner, AWhat, QDateTime::currentDateTimeUtc()});
    return token;
}

void TLockWatch::Release(std::int32_t AToken)
{
    const TMutexLock lock(FLock);
    const auto found = std::find_if(FHolds.rbegin(), FHolds.rend(),
                                    [AToken](const TLockHold& hold) { return hold.Token == AToken; });
    // A reverse iterator's base() lies one element further on, hence the step before it: releasing
    // token 2 from 1, 2, 3 erases 2, not 3.
    if (found != FHolds.rend())
        FHolds.erase(std::next(found).base());
}

std::vector<TLockHold> TLockWatch::Snapshot() const
{
    const TMutexLock lock(FLock);
    return FHolds;
}

TLockWatch* LockWatch()
{
    if (TLockWatch* watch = GLockWatch.load(std::memory_order_acquire))
        return watch;
    std::lock_guard lock(CreationLock());
    // Another thread may have created the watch between the first load and the lock; without this
    // second look a second one would replace it.
    TLockWatch* watch = GLockWatch.load(std::memory_order_relaxed);
    if (!watch) {
        watch = new TLockWatch();
        GLockWatch.store(watch, std::memory_order_release);
    }
    return watch;
}

void InitializeSQLite3LockWatch() {}

void FinalizeSQLite3LockWatch()
{
    std::lock_guard lock(CreationLock());
    TObject::FreeObject(GLockWatch.exchange(nullptr));
}
