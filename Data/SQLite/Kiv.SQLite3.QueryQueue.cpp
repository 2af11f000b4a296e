#include "Kiv.SQLite3.QueryQueue.h"

#include "Kiv.SQLite3.LockWatch.h"

#include "Kiv.System.Collections.h"

#include <QFileInfo>

TBaseQueryTask::TBaseQueryTask(const QString& SQL, const TNotifyEvent& OnTerminate)
    : TThreadTask(OnTerminate), SQL(SQL)
{}

TQueryQueue& TBaseQueryTask::QueryQueue() const
{
    auto* queue = dynamic_cast<TQueryQueue*>(Queue());
    if (!queue)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    return *queue;
}

sqlite3* TBaseQueryTask::DB() const
{
    return QueryQueue().DB();
}

TSQLite3Driver& TBaseQueryTask::SQLite3Driver() const
{
    return *QueryQueue().SQLite3Driver();
}

QString TBaseQueryTask::OwnerText() const
{
    const auto* queue = dynamic_cast<const TQueryQueue*>(Queue());
    return queue ? QFileInfo(queue->DBFileName()).fileName() : QString();
}

void TQueryTask::Execute()
{
    TQueryQueue& queue = QueryQueue();
    sqlite3* db = queue.DB();
    if (!db)
        return;
    TSQLite3Driver& driver = SQLite3Driver();
    TLockHoldScope hold(*LockWatch(), OwnerText(), SQL);
    TSQLite3Statement stmt(driver);
    const QString text = TSQLite3Driver::StatementText(SQL);
    // A fresh connection reads the schema while preparing, so a writer's lock can stop the
    // prepare as well as the step: both wait in the same retry budget.
    int code = SQLITE_BUSY;
    for (int attempt = 0;; ++attempt) {
        if (!stmt) {
            code = driver.sqlite3_prepare16_v2(db, text.utf16(), -1, stmt.Out(), nullptr);
            if (code == SQLITE_OK && !stmt)
                return;
        }
        if (stmt)
            code = driver.sqlite3_step(stmt.Get());
        if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || attempt >= BusyRetries ||
            queue.WaitBeforeRetry(BusyRetryDelay))
            break;
    }
    if (!stmt)
        return;
    if (code == SQLITE_ROW) {
        switch (driver.sqlite3_column_type(stmt.Get(), 0)) {
        case SQLITE_INTEGER:
            FResult = TVariant(static_cast<std::int64_t>(driver.sqlite3_column_int64(stmt.Get(), 0)));
            break;
        case SQLITE_FLOAT:
            FResult = TVariant(driver.sqlite3_column_double(stmt.Get(), 0));
            break;
        case SQLITE_TEXT: {
            const auto* chars = static_cast<const char16_t*>(driver.sqlite3_column_text16(stmt.Get(), 0));
            const int bytes = driver.sqlite3_column_bytes16(stmt.Get(), 0);
            FResult = TVariant(QString::fromUtf16(chars, bytes / 2));
            break;
        }
        default:
            break;
        }
    }
}

TQueryQueue::TQueryQueue(TSQLite3Driver* SQLite3Driver, const QString& DBFileName,
                         const QByteArray& EncryptionKey)
    : FDBFileName(DBFileName), FEncryptionKey(EncryptionKey), FSQLite3Driver(SQLite3Driver)
{}

TQueryQueue::~TQueryQueue()
{
    StopThread();
}

void TQueryQueue::ThreadStart()
{
    TSQLite3Driver& driver = *FSQLite3Driver;
    sqlite3* db = nullptr;
    // A failed open is not reported: the tasks then fail to prepare and answer Null.
    driver.sqlite3_open_v2(FDBFileName.toUtf8().constData(), &db,
                           SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (db && !FEncryptionKey.isEmpty()) {
        if (driver.sqlite3_key)
            driver.sqlite3_key(db, FEncryptionKey.constData(), int(FEncryptionKey.size()));
        else if (driver.sqlite3_key_v2)
            driver.sqlite3_key_v2(db, "main", FEncryptionKey.constData(), int(FEncryptionKey.size()));
    }
    // An interrupt only reaches statements already running, so a statement that starts
    // after the worker was told to stop would run to its end: the progress check stops it.
    if (db)
        driver.sqlite3_progress_handler(db, 1000, &TQueryQueue::ProgressCheck, this);
    const TMutexLock lock(FDBLock);
    FDB = db;
}

int TQueryQueue::ProgressCheck(void* queue) noexcept
{
    return static_cast<TQueryQueue*>(queue)->Terminated() ? 1 : 0;
}

void TQueryQueue::ThreadStop()
{
    sqlite3* db = nullptr;
    {
        const TMutexLock lock(FDBLock);
        db = FDB;
        FDB = nullptr;
    }
    // The _v2 close still frees the connection when a statement is left open on it, where
    // the plain close would fail and leak it.
    if (db && FSQLite3Driver->sqlite3_close_v2)
        FSQLite3Driver->sqlite3_close_v2(db);
    else if (db)
        FSQLite3Driver->sqlite3_close(db);
}

void TQueryQueue::TerminatedSet()
{
    {
        // The connection stays open while the lock is held, so interrupting it is safe.
        const TMutexLock lock(FDBLock);
        if (FDB)
            FSQLite3Driver->sqlite3_interrupt(FDB);
    }
    FRetryWake.notify_all();
    TThreadQueue::TerminatedSet();
}

bool TQueryQueue::WaitBeforeRetry(std::chrono::milliseconds delay)
{
    std::unique_lock lock(FDBLock);
    return FRetryWake.wait_for(lock, delay, [this] { return Terminated(); });
}

void InitializeSQLite3QueryQueue() {}

void FinalizeSQLite3QueryQueue() {}
