// Worker threads for small read-only queries about an open database, such as the object
// tree's row counts. A worker has its own read-only connection, made on its thread, and
// works through its queue in order; a task that is done goes back to the main thread,
// and its completion event is where the caller picks up the result.
#pragma once

#include "Kiv.SQLite3.Driver.h"

#include "Kiv.System.ThreadQueue.h"
#include "Kiv.System.ThreadSafety.h"
#include "Kiv.System.Variants.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>

class TQueryQueue;

// A statement to run on a query worker. The worker's connection and driver are reached
// through the queue the task was given to; outside a TQueryQueue that fails with
// EInvalidCast.
class TBaseQueryTask : public TThreadTask
{
public:
    TBaseQueryTask(const QString& SQL, const TNotifyEvent& OnTerminate);

    QString SQL;

protected:
    [[nodiscard]] TQueryQueue& QueryQueue() const;
    // The worker's connection; null when its open failed. Worker thread.
    [[nodiscard]] sqlite3* DB() const;
    [[nodiscard]] TSQLite3Driver& SQLite3Driver() const;
    // The worker's database file without its folder; empty off a query worker.
    [[nodiscard]] QString OwnerText() const;
};

// Runs its statement and keeps the first value of the first row: an integer, a float or
// a text; Null for no row, a NULL or blob value, or any failure.
class TQueryTask : public TBaseQueryTask
{
public:
    using TBaseQueryTask::TBaseQueryTask;

    [[nodiscard]] const TVariant& Result() const noexcept { return FResult; }

    void Execute() override;

    // How often a statement that meets a lock is stepped again, and how long apart.
    static constexpr int BusyRetries = 100;
    static constexpr std::chrono::milliseconds BusyRetryDelay{100};

private:
    TVariant FResult = TVariant::Null();
};

// One query worker with its own read-only connection to DBFileName. Created on the main
// thread; the creator calls Start(). Terminating it interrupts the statement running on
// its connection and ends a lock wait at once.
class TQueryQueue : public TThreadQueue
{
public:
    TQueryQueue(TSQLite3Driver* SQLite3Driver, const QString& DBFileName, const QByteArray& EncryptionKey);
    ~TQueryQueue() override;

    [[nodiscard]] bool IsTerminating() const noexcept { return Terminated(); }
    [[nodiscard]] const QString& DBFileName() const noexcept { return FDBFileName; }
    [[nodiscard]] TSQLite3Driver* SQLite3Driver() const noexcept { return FSQLite3Driver; }
    // The worker's connection; null until its thread opened it, or when that failed.
    // Worker thread, which alone writes it: its own reads need no lock.
    [[nodiscard]] sqlite3* DB() const noexcept NO_THREAD_SAFETY_ANALYSIS { return FDB; }

    // Waits delay, or less when the worker is told to terminate meanwhile; answers whether
    // it is terminating. Worker thread.
    bool WaitBeforeRetry(std::chrono::milliseconds delay);

protected:
    void ThreadStart() override;
    void ThreadStop() override;
    void TerminatedSet() override;

private:
    static int ProgressCheck(void* queue) noexcept;

    const QString FDBFileName;
    const QByteArray FEncryptionKey;
    TSQLite3Driver* const FSQLite3Driver; // not owned
    // FDB is written only by the worker thread, under FDBLock, so that a terminating
    // thread can interrupt it without meeting a connection being closed.
    TMutex FDBLock;
    std::condition_variable_any FRetryWake;
    sqlite3* FDB GUARDED_BY(FDBLock) = nullptr;
};

// Module steps (nothing to set up). Main thread.
void InitializeSQLite3QueryQueue();
void FinalizeSQLite3QueryQueue();
