// The SQL datasets' background record count: a thread that counts a statement's rows on
// a read-only connection of its own, and the mailbox through which it hands the count
// back to the dataset on the main thread.
#pragma once

#include "Kiv.SQLite3.Driver.h"

#include "Kiv.System.Threads.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

// --- Background record count (Kiv.SQLite3.SQLDataSet.Count.cpp) ---------------------

// What a count thread calls of the engine, copied from the driver when the count starts:
// unloading the engine clears the driver's table while a thread that outlived its wait may
// still be running, and the thread's own load of the library keeps these valid.
struct TRecordCountEntryPoints
{
    decltype(TSQLite3Driver::sqlite3_open_v2) sqlite3_open_v2 = nullptr;
    decltype(TSQLite3Driver::sqlite3_close) sqlite3_close = nullptr;
    decltype(TSQLite3Driver::sqlite3_prepare_v2) sqlite3_prepare_v2 = nullptr;
    decltype(TSQLite3Driver::sqlite3_step) sqlite3_step = nullptr;
    decltype(TSQLite3Driver::sqlite3_finalize) sqlite3_finalize = nullptr;
    decltype(TSQLite3Driver::sqlite3_column_int64) sqlite3_column_int64 = nullptr;
    decltype(TSQLite3Driver::sqlite3_interrupt) sqlite3_interrupt = nullptr;
    decltype(TSQLite3Driver::sqlite3_progress_handler) sqlite3_progress_handler = nullptr;
    decltype(TSQLite3Driver::sqlite3_key) sqlite3_key = nullptr;
    decltype(TSQLite3Driver::sqlite3_key_v2) sqlite3_key_v2 = nullptr;

    // The driver's current pointers; all null for a missing driver.
    [[nodiscard]] static TRecordCountEntryPoints CopyFrom(const TSQLite3Driver* driver) noexcept;
};

// Receives a count on the main thread: the statement counted and its row count, -1 when
// the count failed.
using TRecordCountDelivery = std::function<void(const QString& SQL, int Count)>;

// The only link between a count thread and its dataset. Shared by the dataset, the thread
// and the queued delivery, so it lives as long as any of them holds it. Every field is
// guarded by FLock.
class TRecordCountMailbox
{
public:
    // How long Detach waits for the thread.
    static constexpr std::chrono::milliseconds DetachWait{5000};

    explicit TRecordCountMailbox(TRecordCountDelivery ADeliver);
    TRecordCountMailbox(const TRecordCountMailbox&) = delete;
    TRecordCountMailbox& operator=(const TRecordCountMailbox&) = delete;

    // The thread's open connection and the engine's interrupt call for it; (nullptr,
    // nullptr) before the thread closes it. Count thread.
    void SetConnection(decltype(TSQLite3Driver::sqlite3_interrupt) interrupt, sqlite3* handle);
    [[nodiscard]] bool Abandoned() const;

    // The dataset no longer wants the count: no delivery reaches it any more, and the
    // thread's running statement is interrupted. Main thread.
    void Abandon();
    // Abandon, then wait for the thread at most wait; answers whether it finished.
    // Main thread.
    bool Detach(std::chrono::milliseconds wait = DetachWait);
    // Hands the count to the dataset unless abandoned. Main thread.
    void Deliver(const QString& SQL, int Count);

    // The thread is done, whether or not it delivered. Count thread.
    void Finished();
    [[nodiscard]] bool WaitFinished(std::chrono::milliseconds wait);

private:
    mutable std::mutex FLock;
    TRecordCountDelivery FDeliver; // empty once abandoned
    bool FAbandoned = false;
    TEvent FFinished{true, false};
    decltype(TSQLite3Driver::sqlite3_interrupt) FInterrupt = nullptr;
    sqlite3* FDB = nullptr;
};

// Counts the rows of one statement on its own read-only connection to the database file
// ("select count(*) from (<statement>)"), attaching the other file schemas of the list
// under their names, and queues the count to the main thread through the mailbox. Each
// thread is owned by the process's registry of count threads, which frees it once it has
// finished and abandons and joins every one still running at module end.
class TRecordCountThread : public TThread
{
public:
    // The statement the thread prepares for SQL.
    [[nodiscard]] static QString CountStatement(const QString& SQL);

    // Starts a count at once. Databases lists the connection's schemas, one "name=file"
    // line each (null or empty: FileName alone); Key is the main schema's key, empty for
    // none. Main thread.
    static void Create(std::shared_ptr<TRecordCountMailbox> AMailbox, const TSQLite3Driver* ADriver,
                       const QString& AFileName, const QString& ASQL, const QStringList* ADatabases,
                       const QByteArray& AKey);
    ~TRecordCountThread() override;

    [[nodiscard]] TRecordCountMailbox& Mailbox() const noexcept { return *FMailbox; }

protected:
    void Execute() override;

private:
    TRecordCountThread(std::shared_ptr<TRecordCountMailbox> AMailbox, const TSQLite3Driver* ADriver,
                       const QString& AFileName, const QString& ASQL, const QStringList* ADatabases,
                       const QByteArray& AKey);

    // The row count, -1 on any failure. Count thread.
    [[nodiscard]] int CountRows();
    bool ExecuteOne(sqlite3* db, const QString& SQL) const;
    static int ProgressCheck(void* mailbox) noexcept;

    std::shared_ptr<TRecordCountMailbox> FMailbox;
    void* FModule = nullptr; // owned: the thread's own load of the engine library
    const TRecordCountEntryPoints FEngine;
    const QString FFileName;
    const QString FSQL;
    int FCount = -1;
    const QStringList FDatabases;
    const QByteArray FKey;
};

// Count threads not yet freed: running ones and finished ones the registry has not
// reaped yet. Reaps first. Main thread.
[[nodiscard]] int RecordCountThreadCount();
// Frees the threads that have finished. Main thread.
void ReapRecordCountThreads();
// Abandons every count thread and waits for all of them together at most wait, then
// frees those that finished; one that is still running is left to the process's end.
// Answers whether all finished. Main thread.
bool AbandonRecordCountThreads(std::chrono::milliseconds wait = TRecordCountMailbox::DetachWait);

// Module steps of the SQL datasets: the end abandons every count still running and joins
// it within the detach wait, so no count thread outlives the program's end. Main thread.
void InitializeSQLite3SQLDataSet();
void FinalizeSQLite3SQLDataSet();
