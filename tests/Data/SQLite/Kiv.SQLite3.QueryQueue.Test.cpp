#include "Kiv.SQLite3.QueryQueue.h"

#include "Kiv.SQLite3.LockWatch.h"

#include "Kiv.System.Collections.h"
#include "Kiv.System.ScopeExit.h"

#include "ConnectionTestSupport.h"

#include <QCoreApplication>
#include <QThread>

#include <QElapsedTimer>
#include <QFileInfo>

#include <optional>
#include <stdexcept>

namespace {

// Collects the results of finished tasks, as their completion events see them.
class TResults : public TObject
{
public:
    std::vector<TVariant> Values;
    std::vector<bool> OnMainThread;

    void Finished(TObject* sender)
    {
        Values.push_back(static_cast<TQueryTask*>(sender)->Result());
        OnMainThread.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
    }
    [[nodiscard]] TNotifyEvent Event() { return TNotifyEvent(this, &TResults::Finished); }
};

class QueryWorkers : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (IsSkipped())
            return;
        FFile = Path(QStringLiteral("rows.db"));
        TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, FFile);
        db->CreateDatabase(0, 1024, QStringLiteral("UTF-8"), FKey);
        db->Execute(QStringLiteral(
            "pragma journal_mode = delete; create table t(x integer primary key, y text);"
            "with recursive c(n) as (select 1 union all select n + 1 from c where n < 1000) "
            "insert into t select n, 'row' from c;"
            // A view that runs for minutes: only an interrupt ends it early.
            "create view slow as with recursive c(n) as (select 1 union all select n + 1 from c "
            "where n < 2000000000) select count(*) from c;"));
    }

    TOwned<TQueryQueue> StartWorker(const QByteArray& key = QByteArray())
    {
        TOwned<TQueryQueue> queue(new TQueryQueue(FDriver, FFile, key));
        queue->Start();
        return queue;
    }

    // Runs one task on a new worker and answers its result, or nothing when it never ended.
    std::optional<TVariant> RunOne(const QString& sql, const QByteArray& key = QByteArray())
    {
        TOwned<TQueryQueue> queue = StartWorker(key);
        TResults results;
        queue->AddTask(TOwned<TThreadTask>(new TQueryTask(sql, results.Event())));
        if (!PumpUntil([&] { return !results.Values.empty(); }))
            return std::nullopt;
        EXPECT_EQ(results.OnMainThread, std::vector<bool>{true});
        return results.Values.front();
    }

    TModuleScope FWatchModule{DlSQLiteModules(), {"Kiv.SQLite3.LockWatch"}};
    QString FFile;
    QByteArray FKey;
};

struct TQueryCase
{
    const char* Name;
    const char* SQL;
    TVariant Expected;
};

TEST_P(QueryWorkers, AnswerTheFirstValueOfTheFirstRowOrNull)
{
    const TQueryCase cases[] = {
        {"row count", "select count(*) from t", TVariant(std::int64_t(1000))},
        {"float", "select 2.5", TVariant(2.5)},
        {"text", "select 'caf\xc3\xa9' || y from t where x = 7",
         TVariant(QString::fromUtf8("caf\xc3\xa9row"))},
        {"null value", "select null", TVariant::Null()},
        {"no row", "select x from t where x < 0", TVariant::Null()},
        {"blob", "select x'00ff'", TVariant::Null()},
        {"missing table", "select count(*) from nosuch", TVariant::Null()},
        {"syntax error", "selec 1", TVariant::Null()},
        {"write on a read-only connection", "delete from t", TVariant::Null()},
    };
    for (const TQueryCase& c : cases) {
        const std::optional<TVariant> result = RunOne(QString::fromUtf8(c.SQL));
        ASSERT_TRUE(result.has_value()) << c.Name;
        EXPECT_EQ(*result, c.Expected) << c.Name;
    }
    // The read-only worker wrote nothing.
    EXPECT_EQ(RunOne(QStringLiteral("select count(*) from t")), TVariant(std::int64_t(1000)));
}

TEST_P(QueryWorkers, TasksRunInOrderAndAHighPriorityTaskGoesFirst)
{
    TOwned<TQueryQueue> queue(new TQueryQueue(FDriver, FFile, QByteArray()));
    TResults results;
    // Queued before the thread runs, so the order is decided by the queue alone.
    queue->AddTask(TOwned<TThreadTask>(new TQueryTask(QStringLiteral("select 1"), results.Event())));
    queue->AddTask(TOwned<TThreadTask>(new TQueryTask(QStringLiteral("select 2"), results.Event())));
    queue->AddTask(TOwned<TThreadTask>(new TQueryTask(QStringLiteral("select 3"), results.Event())), true);
    queue->Start();
    ASSERT_TRUE(PumpUntil([&] { return results.Values.size() == 3; }));
    EXPECT_EQ(results.Values, (std::vector<TVariant>{TVariant(std::int64_t(3)), TVariant(std::int64_t(1)),
                                                     TVariant(std::int64_t(2))}));
}

TEST_P(QueryWorkers, AWorkerThatCannotOpenItsFileAnswersNull)
{
    FFile = Path(QStringLiteral("missing.db"));
    EXPECT_EQ(RunOne(QStringLiteral("select 1")), TVariant::Null());
    EXPECT_FALSE(QFileInfo::exists(FFile)) << "a read-only worker must not create the file";
}

TEST_P(QueryWorkers, ATaskOutsideAQueryWorkerFailsTheClassCheck)
{
    TQueryTask task(QStringLiteral("select 1"), TNotifyEvent());
    EXPECT_THROW(task.Execute(), EInvalidCast);
    EXPECT_TRUE(task.Result().IsNull());
}

// A step that fails by throwing, as a failing engine call inside the task would.
int ThrowingStep(sqlite3_stmt*)
{
    throw std::runtime_error("the step failed");
}

TEST_P(QueryWorkers, ATaskWhoseStepThrowsLeavesNoStatementOpen)
{
    TOwned<TQueryQueue> queue = StartWorker();
    const auto realStep = FDriver->sqlite3_step;
    FDriver->sqlite3_step = &ThrowingStep;
    const TScopeExit restore([this, realStep]() noexcept { FDriver->sqlite3_step = realStep; });
    TResults results;
    queue->AddTask(
        TOwned<TThreadTask>(new TQueryTask(QStringLiteral("select count(*) from t"), results.Event())));
    ASSERT_TRUE(PumpUntil([&] { return !results.Values.empty(); }));
    EXPECT_EQ(results.Values.front(), TVariant::Null());
    ASSERT_NE(queue->DB(), nullptr);
    EXPECT_EQ(FDriver->sqlite3_next_stmt(queue->DB(), nullptr), nullptr)
        << "the statement stays open on the worker's connection";
}

DORVANE_BOTH_ENGINES(QueryWorkers);

class EncryptedQueryWorkers : public QueryWorkers
{
protected:
    void SetUp() override
    {
        FKey = QByteArrayLiteral("worker secret");
        FDriver = EngineDriver(CipherEngine);
        if (!FDriver || !FDriver->sqlite3drv_supports_encryption())
            GTEST_SKIP() << "SQLCipher with keys cannot be loaded here";
        QueryWorkers::SetUp();
    }
};

TEST_P(EncryptedQueryWorkers, OpenTheFileWithTheKeyTheyAreGiven)
{
    EXPECT_EQ(RunOne(QStringLiteral("select count(*) from t"), FKey), TVariant(std::int64_t(1000)));
    EXPECT_EQ(RunOne(QStringLiteral("select count(*) from t"), QByteArrayLiteral("wrong")), TVariant::Null());
    EXPECT_EQ(RunOne(QStringLiteral("select count(*) from t")), TVariant::Null());
}

INSTANTIATE_TEST_SUITE_P(Engines, EncryptedQueryWorkers, ::testing::Values(CipherEngine), EngineName);

// A worker meeting a writer's lock waits it out in steps of 100 ms, and the lock watch
// shows what it waits with meanwhile.
TEST_P(QueryWorkers, AWorkerWaitsOutAnotherConnectionsLockAndAnswersSoonAfter)
{
    TRawConnection writer(*FDriver, FFile);
    ASSERT_EQ(writer.Exec("begin exclusive; update t set y = 'held';"), SQLITE_OK);

    TOwned<TQueryQueue> queue = StartWorker();
    TResults results;
    const QString sql = QStringLiteral("select count(*) from t");
    queue->AddTask(TOwned<TThreadTask>(new TQueryTask(sql, results.Event())));

    // Held for 3 s, as a long write would (1 s on the second engine: the same path), and
    // the worker must still be waiting throughout.
    const qint64 holdFor = GetParam() == SystemEngine ? 3000 : 1000;
    QElapsedTimer held;
    held.start();
    int snapshots = 0;
    while (held.elapsed() < holdFor) {
        PumpUntil([] { return false; }, 250);
        const std::vector<TLockHold> holds = LockWatch()->Snapshot();
        ASSERT_EQ(holds.size(), 1u);
        EXPECT_EQ(holds[0].Owner, QStringLiteral("rows.db"));
        EXPECT_EQ(holds[0].What, sql);
        ++snapshots;
    }
    EXPECT_TRUE(results.Values.empty());
    EXPECT_GE(snapshots, int(holdFor / 300));

    ASSERT_EQ(writer.Exec("commit"), SQLITE_OK);
    // How soon it answers is measured by the query queue benchmark; here it must answer,
    // with the committed rows, before its retry budget is spent.
    ASSERT_TRUE(PumpUntil([&] { return !results.Values.empty(); },
                          int(TQueryTask::BusyRetries * TQueryTask::BusyRetryDelay.count())));
    EXPECT_EQ(results.Values, std::vector<TVariant>{TVariant(std::int64_t(1000))});
    EXPECT_EQ(results.OnMainThread, std::vector<bool>{true});
    EXPECT_TRUE(LockWatch()->Snapshot().empty());
}

// Freeing the pool must not wait for a long statement or a lock wait to end: both are cut
// short, and no completion event runs for them afterwards.
TEST_P(QueryWorkers, FreeingThePoolInterruptsWhatRunsAndCompletesNothing)
{
    // The first worker runs the slow view on the file; the second waits on a copy of it
    // that another connection keeps locked.
    const QString locked = Path(QStringLiteral("locked.db"));
    ASSERT_TRUE(QFile::copy(FFile, locked));
    TRawConnection writer(*FDriver, locked);
    ASSERT_EQ(writer.Exec("begin exclusive; update t set y = 'held';"), SQLITE_OK);

    TResults results;
    auto pool = MakeOwned<TThreadPool>();
    pool->AddQueue(StartWorker());
    TOwned<TQueryQueue> waiter(new TQueryQueue(FDriver, locked, QByteArray()));
    waiter->Start();
    pool->AddQueue(std::move(waiter));
    TOwned<TThreadTask> slow(new TQueryTask(QStringLiteral("select * from slow"), results.Event()));
    TOwned<TThreadTask> blocked(new TQueryTask(QStringLiteral("select count(*) from t"), results.Event()));
    ASSERT_TRUE(pool->AddTask(slow));
    ASSERT_TRUE(pool->AddTask(blocked));
    ASSERT_TRUE(PumpUntil([] { return LockWatch()->Snapshot().size() == 2; }));
    // Both are well into their work.
    PumpUntil([] { return false; }, 300);
    ASSERT_TRUE(results.Values.empty());

    // Without the interrupt the slow view would hold freeing for minutes and the waiter
    // for its whole retry budget; how long freeing takes is measured by the query queue
    // benchmark.
    QElapsedTimer freeing;
    freeing.start();
    pool.reset();
    EXPECT_LT(freeing.elapsed(), TQueryTask::BusyRetries * TQueryTask::BusyRetryDelay.count())
        << "the waiting worker sat out its retry budget";
    PumpUntil([] { return false; }, 300);
    EXPECT_TRUE(results.Values.empty()) << "a completion event ran after the pool was freed";
    EXPECT_TRUE(LockWatch()->Snapshot().empty());
}

} // namespace
