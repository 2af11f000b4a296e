/*
 * Tests how rows of a statement are counted on a thread of its own, first through the mailbox and
 * thread directly, then through a dataset that uses them. A count starts with a mailbox, opens its
 * own connection, shows up as a hold in the lock watch while it runs, and hands its result over
 * once the main thread pumps events. The tests therefore pump until a delivery or state appears,
 * then often pump a little longer to catch a delivery that should not come. The lock watch, the
 * waiting threads and the engine holds are shared by the process, so teardown abandons leftover
 * counts before the connections go.
 */
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.SQLite3.LockWatch.h"

#include "ConnectionTestSupport.h"
#include "RecordingLogger.h"
#include "SQLDataSetTestSupport.h"

#include "Kiv.Data.DataLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <optional>

namespace {

// What a mailbox handed over, as the dataset would see it.
struct TDelivered
{
    QString SQL;
    int Count = 0;
    bool OnMainThread = false;
};

// Runs counts without a dataset. SetUp builds a main file with a table of 1000 rows, a second file
// with 250, and a temporary table that belongs to FDb alone, so a case can tell which of them a
// foreign connection reaches.
class RecordCountThreads : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to stop by
        // itself before it uses an engine that is not there.
        if (IsSkipped())
            return;
        FFile = Path(QStringLiteral("rows.db"));
        // The apostrophe and the space make the path need proper quoting when a count's connection
        // attaches this file again.
        const QString aux = Path(QStringLiteral("it's aux.db"));
        {
            // The block destroys this connection before FDb attaches the file below.
            TOwned<TDLSQLiteDatabase> other = NewConnection(FDriver, aux);
            other->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
            other->Execute(QStringLiteral(
                "create table u(id integer primary key);"
                "with recursive c(n) as (select 1 union all select n + 1 from c where n < 250) "
                "insert into u select n from c;"));
        }
        FDb = NewConnection(FDriver, FFile);
        // With an empty FKey this makes a plain database; a derived fixture that wants an
        // encrypted one must set the key before calling this SetUp.
        FDb->CreateDatabase(0, 1024, QStringLiteral("UTF-8"), FKey);
        FDb->Execute(QStringLiteral(
            "create table t(x integer primary key, y text);"
            "with recursive c(n) as (select 1 union all select n + 1 from c where n < 1000) "
            "insert into t select n, 'row' from c;"
            // Runs for minutes: only an interrupt ends a count over it early.
            "create view slow as with recursive c(n) as (select 1 union all select n + 1 from c "
            "where n < 2000000000) select n from c;"
            "create temp table scratch(a); insert into scratch values (1), (2);"));
        if (FKey.isEmpty())
            FDb->Attach(aux, QStringLiteral("Aux Schema"));
        // The list is refreshed after the attach so that FDatabases, which Start passes to the
        // counting threads, includes the attached schema.
        FDb->RefreshDatabaseList();
        FDb->GetDatabases(FDatabases);
    }

    // GoogleTest calls this after a skipped SetUp too, so nothing here relies on FDb having been
    // created.
    void TearDown() override
    {
        // A failed check may leave a count running; none may outlive the test.
        EXPECT_TRUE(AbandonRecordCountThreads());
        EngineTest::TearDown();
    }

    // Starts a count over sql on driver, with deliveries recorded in FDelivered.
    std::shared_ptr<TRecordCountMailbox> Start(const QString& sql, const TSQLite3Driver* driver,
                                               const QByteArray& key)
    {
        // The callback captures the fixture, which is why TearDown must end running counts before
        // the fixture goes. Comparing the current thread with the application's records where the
        // delivery ran.
        auto mailbox = std::make_shared<TRecordCountMailbox>([this](const QString& counted, int count) {
            FDelivered.push_back(
                {counted, count, QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
        TRecordCountThread::Create(mailbox, driver, FFile, sql, &FDatabases, key);
        return mailbox;
    }

    // The one delivery of a count over sql, or nothing when none came; checks that the
    // thread is gone and has released its lock-watch hold by then.
    std::optional<TDelivered> Count(const QString& sql, const QByteArray& key)
    {
        FDelivered.clear();
        auto mailbox = Start(sql, FDriver, key);
        // Both conditions matter: a delivery can arrive while its thread is still finishing, and
        // the hold checked below may not be released until then.
        if (!PumpUntil([&] { return !FDelivered.empty() && RecordCountThreadCount() == 0; }))
            return std::nullopt;
        // The condition is never true, so this just pumps events for a while and gives a wrongly
        // repeated delivery the chance to show up in the size check.
        PumpUntil([] { return false; }, 20);
        EXPECT_EQ(FDelivered.size(), 1u) << sql.toStdString();
        EXPECT_TRUE(LockWatch()->Snapshot().empty());
        return FDelivered.front();
    }

    // Waits until the running count's hold shows in the lock watch.
    bool CountIsRunning()
    {
        // The hold must be the sole one, so this helper does not suit a test with two counts
        // running at once.
        return PumpUntil([] {
            const std::vector<TLockHold> holds = LockWatch()->Snapshot();
            return holds.size() == 1 && holds.front().What == QLatin1String("counting rows") &&
                   holds.front().Owner == QLatin1String("rows.db");
        });
    }

    // Declared ahead of FDb and thus destroyed after it, which keeps the lock watch's module up
    // while the connection closes.
    TModuleScope FWatchModule{DlSQLiteModules(), {"Kiv.SQLite3.LockWatch"}};
    QString FFile;
    // The main file's key, empty for a plain database. Tests pass the key of a count separately,
    // so a wrong one can be tried.
    QByteArray FKey;
    TOwned<TDLSQLiteDatabase> FDb;
    QStringList FDatabases;
    std::vector<TDelivered> FDelivered;
};

struct TCountCase
{
    const char* Name;
    const char* SQL;
    int Expected;
};

TEST_P(RecordCountThreads, CountTheStatementOnAConnectionOfTheirOwn)
{
    // A count of -1 means failure and differs from 0, a statement without rows. The join gives 250
    // because ids 1 to 250 of u each match one x in 1 to 1000. The scratch cases fail although FDb
    // holds two rows there, since a temporary table is visible just to the connection that made
    // it.
    const TCountCase cases[] = {
        {"whole table", "select * from t", 1000},
        {"condition", "select x from t where x <= 10", 10},
        {"no row", "select * from t where 0", 0},
        {"attached schema under its own name", "select * from [Aux Schema].u", 250},
        {"join across the schemas", "select * from t join [Aux Schema].u on u.id = t.x", 250},
        {"temporary table", "select * from temp.scratch", -1},
        {"temporary table without schema", "select a from scratch", -1},
        {"missing table", "select * from nosuch", -1},
        {"two statements", "select 1; select 2", -1},
        {"not a query", "delete from t", -1},
        {"syntax error", "selec 1", -1},
    };
    TEventLog log;
    // Attached after SetUp, so the log holds what FDb runs during the counts and an empty log
    // proves they used another connection.
    log.Attach(*FDb);
    for (const TCountCase& c : cases) {
        const QString sql = QString::fromUtf8(c.SQL);
        const std::optional<TDelivered> delivered = Count(sql, QByteArray());
        ASSERT_TRUE(delivered.has_value()) << c.Name;
        EXPECT_EQ(delivered->SQL, sql) << c.Name;
        EXPECT_EQ(delivered->Count, c.Expected) << c.Name;
        EXPECT_TRUE(delivered->OnMainThread) << c.Name;
    }
    EXPECT_TRUE(log.All().isEmpty()) << "the dataset's connection ran " << log.All().join(u'|').toStdString();
    // The row total is still 1000, so the "delete from t" case was refused and not run.
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("1000"));
}

TEST_P(RecordCountThreads, WithoutAnEngineTheCountFails)
{
    auto mailbox = std::make_shared<TRecordCountMailbox>([this](const QString& sql, int count) {
        // The thread is not examined here, so the flag is simply set to true; the test looks at
        // the count.
        FDelivered.push_back({sql, count, true});
    });
    TRecordCountThread::Create(mailbox, nullptr, FFile, QStringLiteral("select * from t"), nullptr,
                               QByteArray());
    ASSERT_TRUE(PumpUntil([&] { return !FDelivered.empty() && RecordCountThreadCount() == 0; }));
    EXPECT_EQ(FDelivered.front().Count, -1);
    EXPECT_TRUE(LockWatch()->Snapshot().empty());
}

TEST_P(RecordCountThreads, AnAbandonedCountIsInterruptedAndNeverDelivered)
{
    auto mailbox = Start(QStringLiteral("select * from slow"), FDriver, QByteArray());
    // Detaching before the hold shows could abandon a count that has not reached the engine, and
    // the interrupt would go untested.
    ASSERT_TRUE(CountIsRunning());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(mailbox->Detach());
    // Finishing under DetachWait shows that the interrupt ended the statement, as the view would
    // otherwise run far beyond that wait.
    EXPECT_LT(clock.elapsed(), TRecordCountMailbox::DetachWait.count());
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(FDelivered.empty());
    EXPECT_EQ(RecordCountThreadCount(), 0);
    EXPECT_TRUE(LockWatch()->Snapshot().empty());
}

// A receiver may close its dataset when the count arrives, which abandons the mailbox
// from inside the delivery.
TEST_P(RecordCountThreads, AReceiverMayAbandonTheMailboxWhileTakingTheCount)
{
    std::shared_ptr<TRecordCountMailbox> mailbox;
    int calls = 0;
    // The callback captures the mailbox by reference: the variable is still null while the lambda
    // is made, and is assigned before events are pumped. A captured shared pointer to itself would
    // also keep the mailbox alive.
    mailbox = std::make_shared<TRecordCountMailbox>([&](const QString&, int count) {
        ++calls;
        EXPECT_EQ(count, 1000);
        EXPECT_TRUE(mailbox->Detach());
    });
    TRecordCountThread::Create(mailbox, FDriver, FFile, QStringLiteral("select * from t"), &FDatabases,
                               QByteArray());
    ASSERT_TRUE(PumpUntil([&] { return calls == 1 && RecordCountThreadCount() == 0; }));
    // A direct call after the abandonment must not reach the receiver, so calls stays at 1.
    mailbox->Deliver(QStringLiteral("select * from t"), 5);
    EXPECT_EQ(calls, 1);
}

// Opening one dataset after another starts no thread each time: a thread that finished
// its count waits for the next, holding no engine meanwhile.
TEST_P(RecordCountThreads, AFinishedThreadTakesTheNextCount)
{
    ASSERT_TRUE(Count(QStringLiteral("select * from t"), QByteArray()).has_value());
    EXPECT_EQ(WaitingRecordCountThreads(), 1);
    EXPECT_EQ(TSQLite3Driver::EngineHolds(), 0);
    // Drops the delivery of the first count, so the sizes checked below refer to the two counts
    // that follow.
    FDelivered.clear();
    auto slow = Start(QStringLiteral("select * from slow"), FDriver, QByteArray());
    ASSERT_TRUE(CountIsRunning());
    EXPECT_EQ(WaitingRecordCountThreads(), 0) << "the waiting thread took the count";
    EXPECT_EQ(RecordCountThreadCount(), 1);
    // A count while that one runs needs a thread of its own.
    auto small = Start(QStringLiteral("select x from t where x <= 10"), FDriver, QByteArray());
    // The slow count cannot deliver in this time, so the single delivery has to be that of the
    // small one.
    ASSERT_TRUE(PumpUntil([&] { return FDelivered.size() == 1; }));
    EXPECT_EQ(FDelivered.front().Count, 10);
    EXPECT_TRUE(slow->Detach());
    EXPECT_EQ(RecordCountThreadCount(), 0);
    // Two threads now wait: the one that did the small count and the one whose slow count was
    // interrupted. An interrupted thread is reused like one that finished.
    EXPECT_EQ(WaitingRecordCountThreads(), 2);
    EXPECT_EQ(TSQLite3Driver::EngineHolds(), 0);
    EXPECT_TRUE(AbandonRecordCountThreads());
    EXPECT_EQ(WaitingRecordCountThreads(), 0) << "module end ends the waiting threads";
    PumpUntil([] { return false; }, 50);
    // The size is still 1, the small count's delivery; neither the interrupted count nor the ended
    // threads added another.
    EXPECT_EQ(FDelivered.size(), 1u);
}

TEST_P(RecordCountThreads, ModuleEndAbandonsAndJoinsEveryRunningCount)
{
    auto first = Start(QStringLiteral("select * from slow"), FDriver, QByteArray());
    auto second = Start(QStringLiteral("select n from slow where n % 2 = 0"), FDriver, QByteArray());
    // CountIsRunning accepts exactly one hold, so two running counts are awaited by the number of
    // holds.
    ASSERT_TRUE(PumpUntil([] { return LockWatch()->Snapshot().size() == 2; }));
    QElapsedTimer clock;
    clock.start();
    {
        // Leaving this block ends the module, which has to interrupt and join both counts; the
        // clock started before it covers that work.
        TModuleScope module(DlSQLiteModules(), {"Kiv.SQLite3.SQLDataSet"});
    }
    EXPECT_LT(clock.elapsed(), TRecordCountMailbox::DetachWait.count());
    EXPECT_EQ(RecordCountThreadCount(), 0);
    EXPECT_TRUE(first->Abandoned() && second->Abandoned());
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(FDelivered.empty());
    EXPECT_TRUE(LockWatch()->Snapshot().empty());
}

// Stands in for the engine's shutdown of a test's own driver: the fixture's connections
// share the library, so the real one must never run here.
std::atomic<int> Shutdowns{0};

// Returns SQLITE_OK so that the unload sees a successful shutdown while the counter records that
// it was asked for.
int CountShutdown()
{
    ++Shutdowns;
    return SQLITE_OK;
}

// Unloading the engine clears the driver's table while a count may still run (one that
// outlived its dataset's wait): the thread keeps to the entry points it copied and to its
// own load of the library.
TEST_P(RecordCountThreads, ACountOutlivesTheUnloadOfItsDriver)
{
    // A driver of the test's own, since unloading FDriver would clear the table that the fixture's
    // connections use.
    TOwned<TSQLite3Driver> driver = TSQLite3Driver::Create();
    ASSERT_TRUE(driver->sqlite3drv_load_library(GetParam()));
    Shutdowns = 0;
    // Replaced after the load, which fills in the entry points, and before the unload that might
    // call it.
    driver->sqlite3_shutdown = &CountShutdown;
    // A million rows take long enough for the count to be caught running, yet it ends by itself,
    // unlike one over the slow view. It can thus show that a correct result still arrives after
    // the unload.
    const QString sql = QStringLiteral(
        "with recursive c(n) as (select 1 union all select n + 1 from c where n < 1000000) select n from c");
    auto mailbox = Start(sql, driver.get(), QByteArray());
    ASSERT_TRUE(CountIsRunning());
    driver->sqlite3drv_unload_library();
    // The null entry proves that the table was cleared while the count was running, so the thread
    // cannot be reading it from here on.
    ASSERT_EQ(driver->sqlite3_open_v2, nullptr);
    EXPECT_EQ(Shutdowns, 0) << "the engine was shut down under the running count";
    ASSERT_TRUE(PumpUntil([&] { return !FDelivered.empty() && RecordCountThreadCount() == 0; }, 20000));
    EXPECT_EQ(FDelivered.front().Count, 1000000);
    EXPECT_EQ(FDelivered.front().SQL, sql);
}

// A count held in the engine by a statement that runs for minutes, as one left running
// past its dataset's wait: the unload leaves the engine up and says so, the interrupt still
// ends the count, and the library loads and serves again afterwards.
TEST_P(RecordCountThreads, AnUnloadDoesNotShutTheEngineDownUnderALiveCount)
{
    // Recording starts before the unload, whose message about the remaining thread is checked
    // below.
    TRecordedLogging logging;
    TOwned<TSQLite3Driver> driver = TSQLite3Driver::Create();
    ASSERT_TRUE(driver->sqlite3drv_load_library(GetParam()));
    Shutdowns = 0;
    driver->sqlite3_shutdown = &CountShutdown;
    auto mailbox = Start(QStringLiteral("select * from slow"), driver.get(), QByteArray());
    ASSERT_TRUE(CountIsRunning());
    // The single hold is that of the running count; the unload reads this state to decide whether
    // the engine may be shut down.
    EXPECT_EQ(TSQLite3Driver::EngineHolds(), 1);
    driver->sqlite3drv_unload_library();
    EXPECT_EQ(Shutdowns, 0);
    EXPECT_EQ(logging.Logger->Lines()
                  .filter(QStringLiteral("unloaded without sqlite3_shutdown: 1 thread(s)"))
                  .size(),
              1)
        << logging.Logger->Lines().join(u'\n').toStdString();
    EXPECT_TRUE(CountIsRunning()) << "the count runs on after the unload";

    // The driver's table is already cleared here, so the interrupt has to work through the entry
    // points the thread copied.
    EXPECT_TRUE(mailbox->Detach());
    EXPECT_EQ(TSQLite3Driver::EngineHolds(), 0);
    PumpUntil([] { return false; }, 100);
    EXPECT_TRUE(FDelivered.empty());
    EXPECT_EQ(RecordCountThreadCount(), 0);
    EXPECT_TRUE(LockWatch()->Snapshot().empty());

    ASSERT_TRUE(driver->sqlite3drv_load_library(GetParam()));
    {
        // The block closes this connection before the second unload, which is expected to shut the
        // engine down.
        TOwned<TDLSQLiteDatabase> db = NewConnection(driver.get(), FFile);
        db->SetConnected(true);
        EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("1000"));
    }
    // The first unload cleared the table and the reload filled it again, so the counting function
    // must be put back. Shutdowns is still 0, hence the expected total of 1.
    driver->sqlite3_shutdown = &CountShutdown;
    driver->sqlite3drv_unload_library();
    EXPECT_EQ(Shutdowns, 1) << "with no count left the unload shuts the engine down";
}

DORVANE_BOTH_ENGINES(RecordCountThreads);

// Repeats the setup with an encrypted main file. GoogleTest binds each TEST_P to the fixture it
// names, so the tests of the base class are not run again with a key.
class EncryptedRecordCountThreads : public RecordCountThreads
{
protected:
    void SetUp() override
    {
        FKey = QByteArrayLiteral("count secret");
        // The driver is fetched ahead of the base SetUp because support for keys decides whether
        // the database can be created at all.
        FDriver = EngineDriver(CipherEngine);
        if (!FDriver || !FDriver->sqlite3drv_supports_encryption())
            GTEST_SKIP() << "SQLCipher with keys cannot be loaded here";
        RecordCountThreads::SetUp();
    }
};

TEST_P(EncryptedRecordCountThreads, OpenTheMainFileWithItsKey)
{
    const QString sql = QStringLiteral("select * from t");
    // A file that cannot be read for lack of the right key is reported as -1, just like a
    // statement that fails, and is still delivered.
    const struct
    {
        const char* Name;
        QByteArray Key;
        int Expected;
    } cases[] = {
        {"the main key", FKey, 1000},
        {"a wrong key", QByteArrayLiteral("wrong"), -1},
        {"no key", QByteArray(), -1},
    };
    for (const auto& c : cases) {
        const std::optional<TDelivered> delivered = Count(sql, c.Key);
        ASSERT_TRUE(delivered.has_value()) << c.Name;
        EXPECT_EQ(delivered->Count, c.Expected) << c.Name;
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, EncryptedRecordCountThreads, ::testing::Values(CipherEngine), EngineName);

// --- The dataset's side -------------------------------------------------------------

// Counts the data-set changes a grid would get, and the dataset's count notifications.
class TCountWatcher : public TDataLink
{
public:
    int DataSetChanges = 0;
    int CountChanges = 0;

    // Connects source to dataset and this link to the source, so dataset events reach DataEvent.
    // The handler captures this watcher, which must therefore outlive the dataset; the tests keep
    // the dataset as a local and the watcher in the fixture.
    void Watch(TDLSQLDataSet& ds)
    {
        FSource.SetDataSet(&ds);
        SetDataSource(&FSource);
        ds.OnRecordCountChanged = [this](TDataSet*) { ++CountChanges; };
    }
    void Reset()
    {
        DataSetChanges = 0;
        CountChanges = 0;
    }

protected:
    void DataEvent(TDataEvent event, std::intptr_t info) override
    {
        if (event == deDataSetChange)
            ++DataSetChanges;
        // Passed on so the link still behaves as an ordinary one besides counting.
        TDataLink::DataEvent(event, info);
    }

private:
    TDataSource FSource;
};

// The dataset tests of counting: the connection's log and the grid's view of the count.
class RecordCountFixture : public SQLDataSetBase
{
protected:
    // False (the test should skip) when the engine cannot be loaded.
    bool Start(const QString& engine)
    {
        if (!OpenOn(engine))
            return false;
        FLog.Attach(*FDb);
        return true;
    }
    void TearDown() override
    {
        // Counts are abandoned before the base class takes down what they were started from.
        EXPECT_TRUE(AbandonRecordCountThreads());
        SQLDataSetBase::TearDown();
    }

    // The row counts the dataset's own connection prepared (the open's catalogue
    // questions count rows of the schema tables; those are not the dataset's count).
    [[nodiscard]] QStringList CountsOnTheConnection() const
    {
        QStringList counts;
        // The opening parenthesis is part of the match: a wrapped count statement qualifies, while
        // a plain "select count(*) from t" does not.
        for (const QString& sql : FLog.BeforePrepare)
            if (sql.startsWith(QLatin1String("select count(*) from (")) &&
                !sql.contains(QLatin1String("sqlite_master")) &&
                !sql.contains(QLatin1String("sqlite_temp_master")))
                counts << sql;
        return counts;
    }

    // Declared first and so destroyed last, after the log and the watcher.
    TModuleScope FModules{DlSQLiteModules(), {"Kiv.SQLite3.LockWatch", "Kiv.SQLite3.SQLDataSet"}};
    TEventLog FLog;
    TCountWatcher FWatcher;
};

class BackgroundRecordCount : public RecordCountFixture, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        if (!Start(GetParam()))
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
    }
};

TEST_P(BackgroundRecordCount, RunsOnAThreadAndArrivesOnce)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense"));
    FWatcher.Watch(*ds);
    ds->Open();
    // Before the count arrives the dataset knows its first 512 rows, and GetUnfilteredCount
    // reports 1024, twice that, while the end is unknown.
    EXPECT_EQ(ds->LastRecNo(), 512);
    EXPECT_EQ(ds->GetUnfilteredCount(), 1024);
    EXPECT_FALSE(ds->EofReached());
    // Opening raises events of its own; from here the counters cover the arrival of the count
    // alone.
    FWatcher.Reset();

    ASSERT_TRUE(PumpUntil([&] { return ds->EofReached() && RecordCountThreadCount() == 0; }));
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(ds->LastRecNo(), 100000);
    EXPECT_EQ(ds->GetUnfilteredCount(), 100000);
    EXPECT_EQ(FWatcher.DataSetChanges, 1);
    EXPECT_EQ(FWatcher.CountChanges, 1);
    EXPECT_EQ(CountsOnTheConnection(), QStringList());
    EXPECT_TRUE(LockWatch()->Snapshot().empty());
}

TEST_P(BackgroundRecordCount, ClosingWhileACountRunsInterruptsItWithoutDelivery)
{
    // A statement whose count would run for minutes.
    TOwned<TDLSQLDataSet> ds = NewDataSet(
        QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c where n < 2000000000) "
                       "select n from c"));
    FWatcher.Watch(*ds);
    ds->Open();
    // Closing earlier could find no statement running and would not test the interrupt.
    ASSERT_TRUE(PumpUntil([] { return LockWatch()->Snapshot().size() == 1; }));
    FWatcher.Reset();
    QElapsedTimer clock;
    clock.start();
    ds->Close();
    EXPECT_LT(clock.elapsed(), TRecordCountMailbox::DetachWait.count());
    EXPECT_EQ(RecordCountThreadCount(), 0);
    EXPECT_TRUE(LockWatch()->Snapshot().empty());
    PumpUntil([] { return false; }, 100);
    EXPECT_EQ(FWatcher.CountChanges, 0);
    // Closing leaves the end unknown, since no count was ever taken over.
    EXPECT_FALSE(ds->EofReached());
}

TEST_P(BackgroundRecordCount, AThreadThatCannotCountLeavesTheCountToTheConnection)
{
    // The thread's connection cannot see this temporary table, so its count fails. The 3000 rows
    // exceed the first window of 512, so the end must come from a count.
    FDb->Execute(QStringLiteral("create temp table picked as select * from dense where id <= 3000"));
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from picked"));
    FWatcher.Watch(*ds);
    ds->Open();
    EXPECT_FALSE(ds->EofReached());
    // At this point no events have been pumped, so the failure has not arrived and the dataset's
    // connection has not counted yet.
    EXPECT_EQ(CountsOnTheConnection(), QStringList());
    FWatcher.Reset();
    ASSERT_TRUE(PumpUntil([&] { return ds->EofReached() && RecordCountThreadCount() == 0; }));
    EXPECT_EQ(ds->LastRecNo(), 3000);
    EXPECT_EQ(CountsOnTheConnection(), QStringList{TRecordCountThread::CountStatement(ds->CurrentSQL())});
    // The grid learns this count as it learns one from the thread.
    EXPECT_EQ(FWatcher.DataSetChanges, 1);
    EXPECT_EQ(FWatcher.CountChanges, 1);
}

TEST_P(BackgroundRecordCount, AnInMemoryDatabaseIsCountedAtOnce)
{
    // Another connection would not see this database's rows, so a thread cannot count them.
    TOwned<TDLSQLiteDatabase> memory = NewConnection(FDriver, QStringLiteral(":MEMORY:"));
    memory->SetConnected(true);
    memory->Execute(
        QStringLiteral("create table m(x); with recursive c(n) as (select 1 union all select n + 1 "
                       "from c where n < 2000) insert into m select n from c;"));
    FLog.Attach(*memory);
    TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
    ds->SetDatabase(memory.get());
    ds->SetSQLStr(QStringLiteral("select * from m"));
    ds->Open();
    // True without pumping, so Open itself did the counting; 2000 rows do not fit the first window
    // of 512.
    EXPECT_TRUE(ds->EofReached());
    EXPECT_EQ(ds->LastRecNo(), 2000);
    EXPECT_EQ(CountsOnTheConnection(), QStringList{TRecordCountThread::CountStatement(ds->CurrentSQL())});
    EXPECT_EQ(RecordCountThreadCount(), 0);
    ds->Close();
}

TEST_P(BackgroundRecordCount, ANewOrderAbandonsTheRunningCountAndCountsAgain)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense"));
    FWatcher.Watch(*ds);
    ds->Open();
    // No events are pumped between Open and here, so the first count cannot have been delivered.
    // If it still came after this, CountChanges would be 2 below.
    ds->SetOrderClause(QStringLiteral("order by b desc"));
    FWatcher.Reset();
    ASSERT_TRUE(PumpUntil([&] { return ds->EofReached() && RecordCountThreadCount() == 0; }));
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(ds->LastRecNo(), 100000);
    EXPECT_EQ(FWatcher.CountChanges, 1);
    EXPECT_EQ(CountsOnTheConnection(), QStringList());
}

TEST_P(BackgroundRecordCount, ACountArrivingAfterTheEndWasReachedChangesNothing)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from small"));
    FWatcher.Watch(*ds);
    ds->Open();
    ASSERT_FALSE(ds->EofReached());
    // The next window reaches the end before the queued count is taken.
    ds->LoadRecords(512, 512);
    ASSERT_TRUE(ds->EofReached());
    EXPECT_EQ(ds->LastRecNo(), 1000);
    // Reset after the load, so a change the load itself reported is not mistaken for one caused by
    // the late count.
    FWatcher.Reset();
    ASSERT_TRUE(PumpUntil([] { return RecordCountThreadCount() == 0; }));
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(FWatcher.CountChanges, 0);
    EXPECT_EQ(ds->LastRecNo(), 1000);
}

TEST_P(BackgroundRecordCount, IsOffWhenTheDatasetSaysSo)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense"));
    // Has to be set before Open, which is where the count would start.
    ds->SetBackgroundRecordCounting(false);
    ds->Open();
    EXPECT_EQ(RecordCountThreadCount(), 0);
    PumpUntil([] { return false; }, 20);
    EXPECT_FALSE(ds->EofReached());
    EXPECT_EQ(ds->LastRecNo(), 512);
}

INSTANTIATE_TEST_SUITE_P(Engines, BackgroundRecordCount, ::testing::Values(SystemEngine, CipherEngine),
                         EngineName);

// --- Counting inside a transaction --------------------------------------------------

// A change made inside an open transaction, and the rows of small (1000) it leaves.
struct TTransactionCase
{
    const char* Name;
    const char* Change;
    int Rows;
};

// Starting from 1000 rows, the cases leave 1000 - 100 = 900, 1000 + 100 = 1100, 900 again because
// the insert is undone, and 1000 - 50 = 950. A savepoint outside a transaction opens one, so the
// last case needs no begin. Each result exceeds the first window of 512, so a count is needed to
// find the end.
const TTransactionCase TransactionCases[] = {
    {"Delete", "begin; delete from small where id > 900", 900},
    {"Insert", "begin; insert into small select id + 1000, v from small where id <= 100", 1100},
    {"RolledBackSavepoint",
     "begin; delete from small where id > 900; savepoint s; insert into small select id + 1000, v from "
     "small; rollback to s; release s",
     900},
    {"SavepointAlone", "savepoint s; delete from small where id > 950", 950},
};

class CountInTransaction : public RecordCountFixture,
                           public ::testing::WithParamInterface<std::tuple<QString, TTransactionCase>>
{
protected:
    void SetUp() override
    {
        if (!Start(std::get<0>(GetParam())))
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
    }
    void TearDown() override
    {
        // A failed assertion can leave the transaction open, so it is rolled back before the base
        // teardown. FDb is tested first because it may be unset after a skip.
        if (FDb && FDb->InTransaction())
            FDb->Execute(QStringLiteral("rollback"));
        RecordCountFixture::TearDown();
    }
};

// Another connection would see the 1000 committed rows, so the result must come from what the
// dataset's own connection sees.
TEST_P(CountInTransaction, SeesTheUncommittedRowsAndRecountsAfterTheRollback)
{
    const TTransactionCase& change = std::get<1>(GetParam());
    FDb->Execute(QString::fromUtf8(change.Change));
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from small"));
    ds->Open();
    ASSERT_TRUE(PumpUntil([&] { return ds->EofReached() && RecordCountThreadCount() == 0; }));
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(ds->LastRecNo(), change.Rows);
    // Moving to the last row checks the count against real data: a total of 1000 in the Delete
    // case would put the cursor where no row exists.
    ds->Last();
    EXPECT_EQ(ds->RecNo(), change.Rows);
    EXPECT_FALSE(ds->FieldByName(QStringLiteral("id"))->IsNull());

    // A plain rollback also ends the transaction that a lone savepoint opened.
    FDb->Execute(QStringLiteral("rollback"));
    ds->Refresh();
    ASSERT_TRUE(PumpUntil([&] { return ds->EofReached() && RecordCountThreadCount() == 0; }));
    PumpUntil([] { return false; }, 20);
    EXPECT_EQ(ds->LastRecNo(), 1000);
    ds->Last();
    EXPECT_EQ(ds->RecNo(), 1000);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("id"))->AsInteger(), 1000);
}

TEST_P(CountInTransaction, ACountTakenInTheTransactionIsReplacedOnceItEnds)
{
    const TTransactionCase& change = std::get<1>(GetParam());
    FDb->Execute(QString::fromUtf8(change.Change));
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from small"));
    FWatcher.Watch(*ds);
    ds->Open();
    ASSERT_TRUE(PumpUntil([&] { return ds->EofReached() && RecordCountThreadCount() == 0; }));
    ASSERT_EQ(ds->LastRecNo(), change.Rows);
    FDb->Execute(QStringLiteral("rollback"));
    FWatcher.Reset();
    // The next window the grid asks for notices that the transaction is over.
    ds->LoadRecords(0, 512);
    // Waits for the total of 1000 because EofReached is still true from the earlier count and
    // might end the wait at once.
    ASSERT_TRUE(PumpUntil([&] { return ds->LastRecNo() == 1000 && RecordCountThreadCount() == 0; }));
    EXPECT_TRUE(ds->EofReached());
    EXPECT_EQ(FWatcher.CountChanges, 1);
}

// Two engines combined with four changes give eight instances of each test.
INSTANTIATE_TEST_SUITE_P(Engines, CountInTransaction,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(TransactionCases)),
                         EngineAndCaseName<TTransactionCase>);

} // namespace
