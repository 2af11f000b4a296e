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
    std::lock_guard lock(FLock);
    FInterrupt = interrupt;
    FDB = handle;
}

bool TRecordCountMailbox::Abandoned() const
{
    std::lock_guard lock(FLock);
    return FAbandoned;
}

void TRecordCountMailbox::Abandon()
{
    TRecordCountDelivery dropped;
    {
        std::lock_guard lock(FLock);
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
        std::lock_guard lock(FLock);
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

TRecordCountThread::TRecordCountThread(std::shared_ptr<TRecordCountMailbox> AMailbox,
                                       const TSQLite3Driver* ADriver, const QString& AFileName,
                                       const QString& ASQL, const QStringList* ADatabases,
                                       const QByteArray& AKey)
    : FMailbox(std::move(AMailbox)), FModule(LoadEngineAgain(ADriver)),
      FEngine(FModule ? TRecordCountEntryPoints::CopyFrom(ADriver) : TRecordCountEntryPoints()),
      FFileName(AFileName), FSQL(ASQL), FDatabases(ADatabases ? *ADatabases : QStringList()), FKey(AKey)
{
    // Held from here, before the thread runs, so that no unload between the start and the
    // thread's first call can shut the engine down.
    if (FModule) {
        TSQLite3Driver::HoldEngine();
        FHoldsEngine = true;
    }
}

void TRecordCountThread::LeaveEngine() noexcept
{
    if (FHoldsEngine.exchange(false))
        TSQLite3Driver::ReleaseEngine();
}

TRecordCountThread::~TRecordCountThread()
{
    // The registry frees finished threads, whose queued delivery must still arrive; only
    // a thread freed while it runs is abandoned first.
    if (!FMailbox->WaitFinished(std::chrono::milliseconds(0)))
        FMailbox->Abandon();
    WaitFor();
    LeaveEngine();
    if (FModule)
        dlclose(FModule);
}

void TRecordCountThread::Create(std::shared_ptr<TRecordCountMailbox> AMailbox, const TSQLite3Driver* ADriver,
                                const QString& AFileName, const QString& ASQL, const QStringList* ADatabases,
                                const QByteArray& AKey)
{
    ReapRecordCountThreads();
    TOwned<TRecordCountThread> thread(
        new TRecordCountThread(std::move(AMailbox), ADriver, AFileName, ASQL, ADatabases, AKey));
    TRecordCountThread* started = thread.get();
    CountThreads().push_back(std::move(thread));
    started->Start();
}

void TRecordCountThread::Execute()
{
    FCount = -1;
    try {
        FCount = CountRows();
    } catch (...) {
        FCount = -1;
    }
    // The connection is closed: nothing below calls the engine.
    LeaveEngine();
    if (!FMailbox->Abandoned())
        Queue(TQueueOwner(),
              [mailbox = FMailbox, sql = FSQL, count = FCount] { mailbox->Deliver(sql, count); });
    FMailbox->Finished();
}

int TRecordCountThread::ProgressCheck(void* mailbox) noexcept
{
    return static_cast<TRecordCountMailbox*>(mailbox)->Abandoned() ? 1 : 0;
}

bool TRecordCountThread::ExecuteOne(sqlite3* db, const QString& SQL) const
{
    sqlite3_stmt* stmt = nullptr;
    if (FEngine.sqlite3_prepare_v2(db, SQL.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK || !stmt)
        return false;
    const int code = FEngine.sqlite3_step(stmt);
    FEngine.sqlite3_finalize(stmt);
    return code == SQLITE_ROW || code == SQLITE_DONE;
}

int TRecordCountThread::CountRows()
{
    TLockHoldScope hold(*LockWatch(), QFileInfo(FFileName).fileName(), QStringLiteral("counting rows"));
    if (!FEngine.sqlite3_open_v2 || FMailbox->Abandoned())
        return -1;

    QString mainFile;
    QStringList others; // name, file, name, file, ...
    for (const QString& line : FDatabases) {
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
        mainFile = FFileName;

    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    TScopeExit cleanUp([&]() noexcept {
        if (stmt)
            FEngine.sqlite3_finalize(stmt);
        FMailbox->SetConnection(nullptr, nullptr);
        if (db)
            FEngine.sqlite3_close(db);
    });
    // Read-only and nothing else: the connection is this thread's alone.
    if (FEngine.sqlite3_open_v2(mainFile.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK)
        return -1;
    FMailbox->SetConnection(FEngine.sqlite3_interrupt, db);
    // An interrupt reaches only a statement already running; the check stops one that
    // starts after the count was abandoned.
    FEngine.sqlite3_progress_handler(db, 100, &TRecordCountThread::ProgressCheck, FMailbox.get());
    // The same key the query workers open the main file with.
    if (!FKey.isEmpty()) {
        if (FEngine.sqlite3_key)
            FEngine.sqlite3_key(db, FKey.constData(), int(FKey.size()));
        else if (FEngine.sqlite3_key_v2)
            FEngine.sqlite3_key_v2(db, "main", FKey.constData(), int(FKey.size()));
    }
    for (qsizetype i = 0; i + 1 < others.size(); i += 2)
        if (!ExecuteOne(db, QStringLiteral("attach %1 as %2")
                                .arg(TextToSQLLiteral(others.at(i + 1)), QuoteIdentifier(others.at(i)))))
            return -1;

    if (FEngine.sqlite3_prepare_v2(db, CountStatement(FSQL).toUtf8().constData(), -1, &stmt, nullptr) !=
            SQLITE_OK ||
        !stmt)
        return -1;
    if (FEngine.sqlite3_step(stmt) != SQLITE_ROW)
        return -1;
    const sqlite3_int64 count = FEngine.sqlite3_column_int64(stmt, 0);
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
    // Another connection cannot see an in-memory database, and an engine built without
    // thread safety must not be called from a second thread.
    if (file.isEmpty() || file.compare(QLatin1String(":memory:"), Qt::CaseInsensitive) == 0 ||
        (driver && driver->sqlite3_threadsafe && driver->sqlite3_threadsafe() == 0)) {
        CountRecordsNow(sql);
        return;
    }
    StopBackgroundCount();
    FCountMailbox = std::make_shared<TRecordCountMailbox>(
        [this](const QString& counted, int count) { RecordCountDelivered(counted, count); });
    FCountingSQL = sql;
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
    if (sql != FCountingSQL || !Active() || FEofReached)
        return;
    if (count < 0) {
        CountRecordsNow(sql);
        if (!FEofReached)
            return;
    } else {
        if (count < LastRecNo())
            return;
        FEofReached = true;
        SetLastRecNo(count);
    }
    if (DataSetDestroying())
        return;
    DataEvent(deDataSetChange, 0);
    if (OnRecordCountChanged)
        OnRecordCountChanged(this);
}

int RecordCountThreadCount()
{
    ReapRecordCountThreads();
    return int(CountThreads().size());
}

void ReapRecordCountThreads()
{
    auto& threads = CountThreads();
    // A thread that has signalled its end only has to return from its run: joining it
    // is immediate.
    std::erase_if(threads, [](const TOwned<TRecordCountThread>& thread) {
        return thread->Mailbox().WaitFinished(std::chrono::milliseconds(0));
    });
}

bool AbandonRecordCountThreads(std::chrono::milliseconds wait)
{
    auto& threads = CountThreads();
    for (const TOwned<TRecordCountThread>& thread : threads)
        thread->Mailbox().Abandon();
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (const TOwned<TRecordCountThread>& thread : threads) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        (void)thread->Mailbox().WaitFinished(std::max(left, std::chrono::milliseconds(0)));
    }
    ReapRecordCountThreads();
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
