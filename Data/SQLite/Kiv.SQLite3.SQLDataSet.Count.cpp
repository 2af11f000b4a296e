// Counting the rows of an SQL dataset in the background: the dataset's side, the count
// thread with its own read-only connection, the mailbox between them and the registry
// that owns the threads.
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.SQLite3.LockWatch.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <vector>

#include <dlfcn.h>
#include <link.h>

namespace {

// The count threads not yet freed, oldest first. Main thread only.
std::vector<TOwned<TRecordCountThread>>& CountThreads()
{
    static std::vector<TOwned<TRecordCountThread>> threads;
    return threads;
}

// Loads the driver's library once more, by the name the loader knows it under and only
// when it is loaded already, so the count's copied entry points stay mapped even when the
// program unloads the engine meanwhile. Null when the driver has nothing loaded.
void* LoadEngineAgain(const TSQLite3Driver* driver)
{
    if (!driver || !driver->DLLHandle() || driver->DLLFileName().isEmpty())
        return nullptr;
    link_map* map = nullptr;
    if (dlinfo(driver->DLLHandle(), RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return nullptr;
    return dlopen(map->l_name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

} // namespace

TRecordCountEntryPoints TRecordCountEntryPoints::CopyFrom(const TSQLite3Driver* driver) noexcept
{
    TRecordCountEntryPoints entries;
    if (!driver)
        return entries;
    entries.sqlite3_open_v2 = driver->sqlite3_open_v2;
    entries.sqlite3_close = driver->sqlite3_close;
    entries.sqlite3_close_v2 = driver->sqlite3_close_v2;
    entries.sqlite3_prepare_v2 = driver->sqlite3_prepare_v2;
    entries.sqlite3_step = driver->sqlite3_step;
    entries.sqlite3_finalize = driver->sqlite3_finalize;
    entries.sqlite3_column_int64 = driver->sqlite3_column_int64;
    entries.sqlite3_interrupt = driver->sqlite3_interrupt;
    entries.sqlite3_progress_handler = driver->sqlite3_progress_handler;
    entries.sqlite3_key = driver->sqlite3_key;
    entries.sqlite3_key_v2 = driver->sqlite3_key_v2;
    return entries;
}

TRecordCountMailbox::TRecordCountMailbox(TRecordCountDelivery ADeliver) : FDeliver(std::move(ADeliver)) {}

void TRecordCountMailbox::SetConnection(decltype(TSQLite3Driver::sqlite3_interrupt) interrupt,
                                        sqlite3* handle)
{
    const TMutexLock lock(FLock);
    FInterrupt = interrupt;
    FDB = handle;
}

bool TRecordCountMailbox::Abandoned() const
{
    const TMutexLock lock(FLock);
    return FAbandoned;
}

void TRecordCountMailbox::Abandon()
{
    TRecordCountDelivery dropped;
    {
        const TMutexLock lock(FLock);
        dropped = std::move(FDeliver);
        FDeliver = nullptr;
        FAbandoned = true;
        // The thread closes its connection only after clearing it here, under this lock, so
        // the interrupt never meets a connection being closed.
        if (FInterrupt && FDB)
            FInterrupt(FDB);
    }
}

bool TRecordCountMailbox::Detach(std::chrono::milliseconds wait)
{
    Abandon();
    return WaitFinished(wait);
}

void TRecordCountMailbox::Deliver(const QString& SQL, int Count)
{
    // Called outside the lock: a receiver that closes its dataset abandons this mailbox
    // from inside the call. Only the main thread changes the receiver, so the copy is the
    // one Abandon would have dropped.
    TRecordCountDelivery deliver;
    {
        const TMutexLock lock(FLock);
        if (FAbandoned)
            return;
        deliver = FDeliver;
    }
    if (deliver)
        deliver(SQL, Count);
}

void TRecordCountMailbox::Finished()
{
    FFinished.SetEvent();
}

bool TRecordCountMailbox::WaitFinished(std::chrono::milliseconds wait)
{
    return FFinished.WaitFor(wait);
}

QString TRecordCountThread::CountStatement(const QString& SQL)
{
    return QStringLiteral("select count(*) from (%1)").arg(SQL);
}

TRecordCountThread::TJob TRecordCountThread::MakeJob(std::shared_ptr<TRecordCountMailbox> AMailbox,
                                                     const TSQLite3Driver* ADriver, const QString& AFileName,
                                                     const QString& ASQL, const QStringList* ADatabases,
                                                     const QByteArray& AKey)
{
    TJob job;
    job.Mailbox = std::move(AMailbox);
    job.Module = LoadEngineAgain(ADriver);
    if (job.Module) {
        job.Engine = TRecordCountEntryPoints::CopyFrom(ADriver);
        // Held from here, before the count runs, so that no unload between the start and
        // the count's first call can shut the engine down.
        TSQLite3Driver::HoldEngine();
        job.HoldsEngine = true;
    }
    job.FileName = AFileName;
    job.SQL = ASQL;
    job.Databases = ADatabases ? *ADatabases : QStringList();
    job.Key = AKey;
    return job;
}

void TRecordCountThread::TJob::LeaveEngine() noexcept
{
    if (HoldsEngine)
        TSQLite3Driver::ReleaseEngine();
    HoldsEngine = false;
    if (Module)
        dlclose(Module);
    Module = nullptr;
}

TRecordCountThread::TRecordCountThread(TJob AJob)
{
    FCurrent = AJob.Mailbox;
    FNext = std::move(AJob);
    FBusy = true;
}

TRecordCountThread::~TRecordCountThread()
{
    // The registry frees threads that ended, whose last queued delivery must still arrive;
    // only a count still running is abandoned first.
    AbandonCount();
    StopThread();
    if (FNext) {
        // Given but never taken: it ends here, undelivered.
        FNext->Mailbox->Abandon();
        FNext->Mailbox->Finished();
        FNext->LeaveEngine();
        FNext.reset();
    }
}

void TRecordCountThread::Create(std::shared_ptr<TRecordCountMailbox> AMailbox, const TSQLite3Driver* ADriver,
                                const QString& AFileName, const QString& ASQL, const QStringList* ADatabases,
                                const QByteArray& AKey)
{
    ReapRecordCountThreads();
    TJob job = MakeJob(std::move(AMailbox), ADriver, AFileName, ASQL, ADatabases, AKey);
    for (const TOwned<TRecordCountThread>& waiting : CountThreads())
        if (waiting->TryTake(job))
            return;
    TOwned<TRecordCountThread> thread(new TRecordCountThread(std::move(job)));
    TRecordCountThread* started = thread.get();
    CountThreads().push_back(std::move(thread));
    started->Start();
}

bool TRecordCountThread::TryTake(TJob& job)
{
    {
        const TMutexLock lock(FLock);
        if (FBusy || FEnded || Terminated())
            return false;
        FCurrent = job.Mailbox;
        FNext = std::move(job);
        FBusy = true;
    }
    FWake.notify_one();
    return true;
}

bool TRecordCountThread::Busy() const
{
    const TMutexLock lock(FLock);
    return FBusy;
}

bool TRecordCountThread::Ended() const
{
    const TMutexLock lock(FLock);
    return FEnded;
}

void TRecordCountThread::AbandonCount()
{
    std::shared_ptr<TRecordCountMailbox> running;
    {
        const TMutexLock lock(FLock);
        if (FBusy)
            running = FCurrent;
    }
    if (running)
        running->Abandon();
}

bool TRecordCountThread::WaitIdle(std::chrono::milliseconds wait)
{
    std::shared_ptr<TRecordCountMailbox> running;
    {
        const TMutexLock lock(FLock);
        if (!FBusy)
            return true;
        running = FCurrent;
    }
    // The thread is idle by the time the mailbox says finished.
    return running->WaitFinished(wait);
}

void TRecordCountThread::TerminatedSet()
{
    {
        // Under the lock, so the wake cannot fall between the thread's test and its wait.
        const TMutexLock lock(FLock);
    }
    FWake.notify_all();
}

void TRecordCountThread::Execute()
{
    for (;;) {
        std::optional<TJob> job;
        {
            const TMutexLock lock(FLock);
            // The wait takes the mutex itself, so the lock stays visible to the analysis.
            const auto idleEnd = std::chrono::steady_clock::now() + IdleWait;
            while (!FNext && !Terminated())
                if (FWake.wait_until(FLock, idleEnd) == std::cv_status::timeout)
                    break;
            if (!FNext || Terminated()) {
                FEnded = true;
                return;
            }
            job = std::move(FNext);
            FNext.reset();
        }
        RunCount(*job);
    }
}

void TRecordCountThread::RunCount(TJob& job)
{
    int count = -1;
    try {
        count = CountRows(job);
    } catch (...) {
        count = -1;
    }
    // The connection is closed: nothing below calls the engine.
    job.LeaveEngine();
    if (!job.Mailbox->Abandoned())
        Queue(TQueueOwner(), [mailbox = job.Mailbox, sql = job.SQL, count] { mailbox->Deliver(sql, count); });
    {
        // Idle before the mailbox says finished, so whoever waited for it finds the thread
        // free for the next count.
        const TMutexLock lock(FLock);
        FBusy = false;
        FCurrent.reset();
    }
    job.Mailbox->Finished();
}

int TRecordCountThread::ProgressCheck(void* mailbox) noexcept
{
    return static_cast<TRecordCountMailbox*>(mailbox)->Abandoned() ? 1 : 0;
}

bool TRecordCountThread::ExecuteOne(const TJob& job, sqlite3* db, const QString& SQL)
{
    TSQLite3Statement stmt(job.Engine.sqlite3_finalize);
    if (job.Engine.sqlite3_prepare_v2(db, SQL.toUtf8().constData(), -1, stmt.Out(), nullptr) != SQLITE_OK ||
        !stmt)
        return false;
    const int code = job.Engine.sqlite3_step(stmt.Get());
    return code == SQLITE_ROW || code == SQLITE_DONE;
}

int TRecordCountThread::CountRows(const TJob& job)
{
    TLockHoldScope hold(*LockWatch(), QFileInfo(job.FileName).fileName(), QStringLiteral("counting rows"));
    if (!job.Engine.sqlite3_open_v2 || job.Mailbox->Abandoned())
        return -1;

    QString mainFile;
    QStringList others; // name, file, name, file, ...
    for (const QString& line : job.Databases) {
        const qsizetype split = line.indexOf(u'=');
        if (split < 0)
            continue;
        const QString name = line.left(split);
        const QString file = line.mid(split + 1);
        if (name.compare(QLatin1String("main"), Qt::CaseInsensitive) == 0)
            mainFile = file;
        else if (!name.isEmpty() && !file.isEmpty())
            others << name << file;
    }
    if (mainFile.isEmpty())
        mainFile = job.FileName;

    sqlite3* db = nullptr;
    TSQLite3Statement stmt(job.Engine.sqlite3_finalize);
    TScopeExit cleanUp([&]() noexcept {
        stmt.Finalize();
        job.Mailbox->SetConnection(nullptr, nullptr);
        if (db && job.Engine.sqlite3_close_v2)
            job.Engine.sqlite3_close_v2(db);
        else if (db)
            job.Engine.sqlite3_close(db);
    });
    // Read-only and nothing else: the connection is this thread's alone.
    if (job.Engine.sqlite3_open_v2(mainFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return -1;
    job.Mailbox->SetConnection(job.Engine.sqlite3_interrupt, db);
    // An interrupt reaches only a statement already running; the check stops one that
    // starts after the count was abandoned.
    job.Engine.sqlite3_progress_handler(db, 100, &TRecordCountThread::ProgressCheck, job.Mailbox.get());
    // The same key the query workers open the main file with.
    if (!job.Key.isEmpty()) {
        if (job.Engine.sqlite3_key)
            job.Engine.sqlite3_key(db, job.Key.constData(), int(job.Key.size()));
        else if (job.Engine.sqlite3_key_v2)
            job.Engine.sqlite3_key_v2(db, "main", job.Key.constData(), int(job.Key.size()));
    }
    // A count reads each page once: a few cached pages are recycled instead of a cache
    // that grows to its full size and is freed again, whose memory churn the main thread
    // pays for too (its mappings change under it).
    if (!ExecuteOne(job, db, QStringLiteral("pragma cache_size = 16")))
        return -1;
    for (qsizetype i = 0; i + 1 < others.size(); i += 2)
        if (!ExecuteOne(job, db,
                        QStringLiteral("attach %1 as %2")
                            .arg(TextToSQLLiteral(others.at(i + 1)), QuoteIdentifier(others.at(i)))))
            return -1;

    if (job.Engine.sqlite3_prepare_v2(db, CountStatement(job.SQL).toUtf8().constData(), -1, stmt.Out(),
                                      nullptr) != SQLITE_OK ||
        !stmt)
        return -1;
    // The engine forgets an interrupt that came before the first step, and a plain count
    // is one instruction the progress check never sees: a count abandoned while the
    // connection was being opened would read the whole table while the dataset waits.
    if (job.Mailbox->Abandoned())
        return -1;
    if (job.Engine.sqlite3_step(stmt.Get()) != SQLITE_ROW)
        return -1;
    const sqlite3_int64 count = job.Engine.sqlite3_column_int64(stmt.Get(), 0);
    if (count < 0 || count > std::numeric_limits<int>::max())
        return -1;
    return int(count);
}

void TDLSQLDataSet::StartBackgroundCount(const QString& sql)
{
    if (!FBackgroundRecordCounting || (FCountMailbox && FCountingSQL == sql) || sql.isEmpty() || !FDatabase)
        return;
    const QString& file = FDatabase->FileName();
    TSQLite3Driver* driver = FDatabase->SQLite3Driver();
    // Another connection cannot see an in-memory database nor the rows of an open
    // transaction, and an engine built without thread safety must not be called from a
    // second thread.
    if (file.isEmpty() || file.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0 ||
        FDatabase->InTransaction() ||
        (driver && driver->sqlite3_threadsafe && driver->sqlite3_threadsafe() == 0)) {
        CountRecordsNow(sql);
        return;
    }
    StopBackgroundCount();
    FCountMailbox = std::make_shared<TRecordCountMailbox>(
        [this](const QString& counted, int count) { RecordCountDelivered(counted, count); });
    FCountingSQL = sql;
    FCountChanges = FDatabase->GetTotalChanges();
    FCountDatabases.clear();
    FDatabase->GetDatabases(FCountDatabases);
    TRecordCountThread::Create(FCountMailbox, driver, file, sql, &FCountDatabases,
                               FDatabase->GetEncryptionKeys(QStringLiteral("main")));
}

void TDLSQLDataSet::StopBackgroundCount()
{
    if (FCountMailbox) {
        FCountMailbox->Detach();
        FCountMailbox.reset();
        ReapRecordCountThreads();
    }
    FCountingSQL.clear();
}

void TDLSQLDataSet::RecordCountDelivered(const QString& sql, int count)
{
    if (sql != FCountingSQL || !Active() || (FEofReached && !FCountStale))
        return;
    // A transaction begun while the thread counted holds rows the thread cannot see.
    if (count < 0 || FDatabase->InTransaction()) {
        CountRecordsNow(sql);
        if (!FEofReached)
            return;
    } else if (FDatabase->GetTotalChanges() != FCountChanges) {
        // Rows were written on this connection since the count began: the thread may have
        // counted before them, and a count that is too large shows rows that are gone.
        StopBackgroundCount();
        StartBackgroundCount(sql);
        return;
    } else {
        if (count < LastRecNo() && !FCountStale)
            return;
        FEofReached = true;
        FCountStale = false;
        SetLastRecNo(count);
    }
    if (DataSetDestroying())
        return;
    DataEvent(deDataSetChange, 0);
    if (OnRecordCountChanged)
        OnRecordCountChanged(this);
    NotifyEventListeners(TDataSetEventKind::RecordCountChanged);
}

int RecordCountThreadCount()
{
    ReapRecordCountThreads();
    return int(std::count_if(CountThreads().begin(), CountThreads().end(),
                             [](const TOwned<TRecordCountThread>& thread) { return thread->Busy(); }));
}

int WaitingRecordCountThreads()
{
    ReapRecordCountThreads();
    return int(std::count_if(CountThreads().begin(), CountThreads().end(),
                             [](const TOwned<TRecordCountThread>& thread) { return !thread->Busy(); }));
}

void ReapRecordCountThreads()
{
    // A thread that has ended only has to return from its run: joining it is immediate.
    std::erase_if(CountThreads(), [](const TOwned<TRecordCountThread>& thread) { return thread->Ended(); });
}

bool AbandonRecordCountThreads(std::chrono::milliseconds wait)
{
    auto& threads = CountThreads();
    for (const TOwned<TRecordCountThread>& thread : threads)
        thread->AbandonCount();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (const TOwned<TRecordCountThread>& thread : threads) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        (void)thread->WaitIdle(std::max(left, std::chrono::milliseconds(0)));
    }
    // The idle ones are told to end and joined.
    std::erase_if(threads, [](const TOwned<TRecordCountThread>& thread) { return !thread->Busy(); });
    if (threads.empty())
        return true;
    // Joining a thread stuck inside the engine would hang the program's end; it is left
    // running, its object never freed (a joinable thread must not be destroyed).
    TLogging::Log(QStringLiteral("record count threads still running at module end: %1").arg(threads.size()));
    for (TOwned<TRecordCountThread>& thread : threads)
        (void)thread.release();
    threads.clear();
    return false;
}

void InitializeSQLite3SQLDataSet() {}

void FinalizeSQLite3SQLDataSet()
{
    AbandonRecordCountThreads();
}
