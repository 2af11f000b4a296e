// Who is reading a database file through a connection of its own right now: the
// background readers register a hold before their statement and release it afterwards,
// so diagnostics can show what keeps a file busy. Nothing waits on the holds.
#pragma once

#include "Kiv.System.SysUtils.h"
#include "Kiv.System.ThreadSafety.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// One reader at work.
struct TLockHold
{
    std::int32_t Token = 0;
    QString Owner; // the database file's name without its folder
    QString What;  // the statement, or "counting rows"
    // In UTC: the local time zone's conversion would cost more than a count itself.
    QDateTime Since;
};

// The record of current holds. Every operation may be called from any thread and runs no
// caller code under its lock.
class TLockWatch : public TObject
{
public:
    // A new token, 1 for the first hold of this watch; tokens are never reused.
    std::int32_t Hold(const QString& AOwner, const QString& AWhat);
    // Removes the hold with that token; an unknown token changes nothing.
    void Release(std::int32_t AToken);
    // A copy of the current holds, oldest first.
    [[nodiscard]] std::vector<TLockHold> Snapshot() const;

private:
    mutable TMutex FLock;
    std::vector<TLockHold> FHolds GUARDED_BY(FLock); // oldest first
    std::int32_t FNextToken GUARDED_BY(FLock) = 0;
};

// Releases its hold when it goes, so a failing statement still releases.
class TLockHoldScope
{
public:
    TLockHoldScope(TLockWatch& watch, const QString& owner, const QString& what)
        : FWatch(watch), FToken(watch.Hold(owner, what))
    {}
    ~TLockHoldScope() { FWatch.Release(FToken); }
    TLockHoldScope(const TLockHoldScope&) = delete;
    TLockHoldScope& operator=(const TLockHoldScope&) = delete;

private:
    TLockWatch& FWatch;
    std::int32_t FToken;
};

// The process's watch, created on first use while the module is initialized.
[[nodiscard]] TLockWatch* LockWatch();

// Module steps: the end frees the watch. Main thread, while no reader runs.
void InitializeSQLite3LockWatch();
void FinalizeSQLite3LockWatch();
