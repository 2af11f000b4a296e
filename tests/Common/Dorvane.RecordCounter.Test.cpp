/*
 * Checks TRecordCounter, which counts the rows of tables and views in the open databases and
 * reports each count through an event. The fixture connects a counter to the test's list of
 * databases and records what it reports; tests enable it, pump the event loop and compare. Objects
 * of the main file, in-memory tables and attached views are counted on the connection itself,
 * while tables of attached files go to one background worker per file. Timing matters throughout:
 * requests wait for a quiet period, and closing or detaching has to cancel what is waiting or
 * running.
 */
#include "Dorvane.RecordCounter.h"

#include "OpenDatabasesTestSupport.h"

#include <QElapsedTimer>
#include <QFile>

#include <map>

namespace {

// Shortens the counter's timers tenfold; constructed before the modules read it.
struct TFastAsync
{
    TFastAsync() { qputenv("KIV_ASYNC_FAST", "10"); }
    ~TFastAsync() { qunsetenv("KIV_ASYNC_FAST"); }
};

// Every count the counter delivers, by alias and object name.
class TCounts : public TObject
{
public:
    // Keys look like "m/t", or "one/a.x" for an object of an attached schema. Last keeps the
    // newest count, while Times shows whether an object was reported more than once.
    void Heard(TObject*, const QString& alias, const QString& name, std::int64_t count)
    {
        Last[alias + u'/' + name] = count;
        ++Times[alias + u'/' + name];
        ++Total;
    }
    std::map<QString, std::int64_t> Last;
    std::map<QString, int> Times;
    int Total = 0;
};

// Bases are constructed in the order listed, so the variable is set before OpenDatabasesTest
// exists and is cleared only after it is gone. Swapping the two would leave the timers at full
// length.
class RecordCounts : private TFastAsync, public OpenDatabasesTest
{
protected:
    // When the base skips, the counter is never made and FCounter stays null. The event is
    // connected before the list is handed over, so no count can go unheard. The counter is left as
    // constructed, and each test enables it itself.
    void SetUp() override
    {
        OpenDatabasesTest::SetUp();
        if (IsSkipped())
            return;
        FCounter.reset(new TRecordCounter);
        FCounter->OnRecordCount = TRecordCountEvent(&FCounts, &TCounts::Heard);
        FCounter->SetMetadataList(FList.get());
    }
    void TearDown() override
    {
        // The counter works on FList, so it has to go before the base takes the databases down.
        FCounter.reset();
        OpenDatabasesTest::TearDown();
    }

    // Returns as soon as the first count for the key is there, or false after five seconds. A key
    // that was heard before counts as arrived at once.
    bool Arrived(const QString& key)
    {
        return PumpUntil([&] { return FCounts.Last.count(key) > 0; }, 5000);
    }
    // Pumps for a while, for checks that something does not happen.
    static void Settle(int ms = 300)
    {
        (void)PumpUntil([] { return false; }, ms);
    }

    // Declared before the counter and so destroyed after it: the counter's event points at this
    // object.
    TCounts FCounts;
    TOwned<TRecordCounter> FCounter;
};

// The three objects have different expected counts or kinds: t has 3 rows, v passes 2 of them (x >
// 1), and docs is a virtual table with 2.
const QString Main = QStringLiteral("create table t(x); insert into t values (1), (2), (3); "
                                    "create view v as select x from t where x > 1; "
                                    "create virtual table docs using fts5(body); "
                                    "insert into docs values ('a'), ('b');");

} // namespace

// First ten changes while disabled, which must leave neither a count nor a pending request. Then
// the same ten after enabling, 5 ms apart, each arriving before the quiet period is over, so they
// merge into one pass.
TEST_F(RecordCounts, ABurstOfChangesGivesOnePassAndDisabledCountsNothing)
{
    TDLSQLiteMetadata* model = Open(MakeFile(QStringLiteral("m.db"), Main), QStringLiteral("m"));
    for (int i = 0; i < 10; ++i) {
        FCounter->MetadataChange(model);
        Settle(5);
    }
    Settle();
    EXPECT_EQ(FCounts.Total, 0) << "counted while disabled";
    EXPECT_EQ(FCounter->PendingRequests(), 0);

    FCounter->SetEnabled(true);
    for (int i = 0; i < 10; ++i) {
        FCounter->MetadataChange(model);
        Settle(5);
    }
    ASSERT_TRUE(Arrived(QStringLiteral("m/docs")));
    ASSERT_TRUE(Arrived(QStringLiteral("m/v")));
    ASSERT_TRUE(Arrived(QStringLiteral("m/t")));
    Settle();
    EXPECT_EQ(FCounts.Last[QStringLiteral("m/t")], 3);
    EXPECT_EQ(FCounts.Last[QStringLiteral("m/v")], 2);
    EXPECT_EQ(FCounts.Last[QStringLiteral("m/docs")], 2);
    // A second pass would report the objects again and raise these to 2.
    for (const auto& [key, times] : FCounts.Times)
        EXPECT_EQ(times, 1) << key.toStdString();
    // The main file's objects do not need a worker of their own kind; those are for attached
    // files.
    EXPECT_EQ(FCounter->FileWorkerCount(), 0);
}

// The counter has to use the connection that holds the transaction: 3 committed rows plus 2
// pending ones give 5, while a second connection would still see 3.
TEST_F(RecordCounts, InsideATransactionTheCountsSeeUncommittedRows)
{
    TDLSQLiteMetadata* model = Open(MakeFile(QStringLiteral("m.db"), Main), QStringLiteral("m"));
    TDLSQLiteDatabaseExt* db = model->GetDatabase();
    db->BeginTransaction();
    db->Execute(QStringLiteral("insert into t values (4), (5)"));
    FCounter->SetEnabled(true);
    ASSERT_TRUE(Arrived(QStringLiteral("m/t")));
    EXPECT_EQ(FCounts.Last[QStringLiteral("m/t")], 5);
    db->Rollback();
}

// A ":memory:" database exists only within its own connection, so no worker could open it by name.
TEST_F(RecordCounts, InMemoryTablesAreCountedOnTheConnection)
{
    TDLSQLiteMetadata* model = Open(QStringLiteral(":memory:"), QStringLiteral("mem"));
    model->GetDatabase()->Execute(QStringLiteral("create table m(a); insert into m values (1), (2);"));
    FCounter->SetEnabled(true);
    ASSERT_TRUE(Arrived(QStringLiteral("mem/m")));
    EXPECT_EQ(FCounts.Last[QStringLiteral("mem/m")], 2);
}

// Two databases attach the same file under the same alias. Its table is reported to both, yet the
// file gets a single worker, as the list with one entry shows.
TEST_F(RecordCounts, AttachedFilesCountOnOneSharedWorkerAndTheirViewsOnTheConnection)
{
    const QString aux =
        MakeFile(QStringLiteral("aux.db"), QStringLiteral("create table x(a); insert into x values (1); "
                                                          "create view av as select a from x;"));
    TDLSQLiteMetadata* first = Open(MakeFile(QStringLiteral("1.db")), QStringLiteral("one"));
    TDLSQLiteMetadata* second = Open(MakeFile(QStringLiteral("2.db")), QStringLiteral("two"));
    for (TDLSQLiteMetadata* model : {first, second})
        model->GetDatabase()->Execute(QStringLiteral("attach '%1' as a").arg(aux));
    FCounter->SetEnabled(true);
    ASSERT_TRUE(Arrived(QStringLiteral("one/a.x")));
    ASSERT_TRUE(Arrived(QStringLiteral("two/a.x")));
    ASSERT_TRUE(Arrived(QStringLiteral("one/a.av")));
    EXPECT_EQ(FCounts.Last[QStringLiteral("one/a.x")], 1);
    EXPECT_EQ(FCounts.Last[QStringLiteral("two/a.av")], 1);
    EXPECT_EQ(FCounter->FileWorkerFiles(), QStringList({DatabaseFileKey(aux)}));

    for (TDLSQLiteMetadata* model : {first, second})
        model->GetDatabase()->Execute(QStringLiteral("detach a"));
    // The worker is released once neither database has the file attached.
    EXPECT_TRUE(PumpUntil([this] { return FCounter->FileWorkerCount() == 0; }, 2000));
}

TEST_F(RecordCounts, DetachingFreesABusyFileWorkerWithoutWaitingForItsCount)
{
    const QString aux =
        MakeFile(QStringLiteral("aux.db"), QStringLiteral("create table x(a); insert into x values (1);"));
    TDLSQLiteMetadata* model = Open(MakeFile(QStringLiteral("1.db")), QStringLiteral("one"));
    model->GetDatabase()->Execute(QStringLiteral("attach '%1' as a").arg(aux));
    // Another program holds the file: the worker's count waits on its lock for seconds.
    TOwned<TDLSQLiteDatabase> locker(new TDLSQLiteDatabase);
    locker->SetSQLite3Driver(SQLite3DriverList()->SQLite3Driver());
    locker->SetFileName(aux);
    locker->SetConnected(true);
    // An exclusive transaction keeps other connections from reading the file, so the worker's
    // count cannot finish while it lasts.
    locker->Execute(QStringLiteral("begin exclusive"));
    FCounter->SetEnabled(true);
    ASSERT_TRUE(PumpUntil([this] { return FCounter->FileWorkerCount() == 1; }, 2000));
    // Gives the worker time to start the count and run into the lock; a detach before that would
    // test only an idle worker.
    Settle(100);

    QElapsedTimer timer;
    timer.start();
    model->GetDatabase()->Execute(QStringLiteral("detach a"));
    EXPECT_TRUE(PumpUntil([this] { return FCounter->FileWorkerCount() == 0; }, 3000));
    // The lock is still held here, so a quick end means the count was interrupted and not waited
    // for.
    EXPECT_LT(timer.elapsed(), 2000);
    // Only now could a surviving count finish. Settling after the lock is gone shows that nothing
    // is delivered for the detached schema.
    locker->Execute(QStringLiteral("rollback"));
    Settle();
    EXPECT_EQ(FCounts.Last.count(QStringLiteral("one/a.x")), 0u);
}

// Enabling files one request for the open database at once, and closing removes it before its time
// comes. With timers shortened tenfold a second lasts about 100 ms, so the 300 ms of settling
// would reveal a late pass.
TEST_F(RecordCounts, ClosingBeforeTheQuietSecondDropsTheRequest)
{
    Open(MakeFile(QStringLiteral("m.db"), Main), QStringLiteral("m"));
    FCounter->SetEnabled(true);
    EXPECT_EQ(FCounter->PendingRequests(), 1);
    FList->CloseCurrentDatabase();
    EXPECT_EQ(FCounter->PendingRequests(), 0);
    Settle();
    EXPECT_EQ(FCounts.Total, 0);
}

TEST_F(RecordCounts, AStatementThatChangesRowsRequestsCountsAndASelectDoesNot)
{
    TDLSQLiteMetadata* model = Open(MakeFile(QStringLiteral("m.db"), Main), QStringLiteral("m"));
    FCounter->SetEnabled(true);
    ASSERT_TRUE(Arrived(QStringLiteral("m/t")));
    Settle();
    // Forgets the first pass, so that Arrived below waits for a new count instead of finding the
    // old one. The insert makes it 3 + 1 = 4.
    FCounts.Last.clear();
    model->GetDatabase()->Execute(QStringLiteral("select * from t"));
    EXPECT_EQ(FCounter->PendingRequests(), 0);
    model->GetDatabase()->Execute(QStringLiteral("insert into t values (9)"));
    ASSERT_TRUE(Arrived(QStringLiteral("m/t")));
    EXPECT_EQ(FCounts.Last[QStringLiteral("m/t")], 4);
}

// The name is taken apart and quoted again only where needed: "my t" has a space and gets
// brackets, aux does not. With a fourth argument the SQL uses that name instead, so the count can
// run where no schema is called aux, while the result is still reported as aux.x.
TEST(RecordCountTask, CountsTheNameItIsGivenQuotedAsNeeded)
{
    TRecordCountTask task(QStringLiteral("a"), QStringLiteral("aux.\"my t\""), {});
    EXPECT_EQ(task.SQL, QStringLiteral("select count(*) from aux.[my t]"));
    TRecordCountTask bare(QStringLiteral("a"), QStringLiteral("aux.x"), {}, QStringLiteral("x"));
    EXPECT_EQ(bare.SQL, QStringLiteral("select count(*) from x"));
    EXPECT_EQ(bare.ObjectName(), QStringLiteral("aux.x"));
}

// 3000000000 is above 2147483647, the largest signed 32-bit value, so a narrower type anywhere
// between the engine and the event would spoil it.
TEST_F(RecordCounts, ATaskDeliversCountsBeyondThirtyTwoBits)
{
    struct TSink : TObject
    {
        std::int64_t Count = 0;
        bool Done = false;
        void Heard(TObject* sender)
        {
            Count = static_cast<TRecordCountTask*>(sender)->Result().AsInt64();
            Done = true;
        }
    } sink;
    TOwned<TQueryQueue> queue(new TQueryQueue(SQLite3DriverList()->SQLite3Driver(),
                                              MakeFile(QStringLiteral("big.db")), QByteArray()));
    queue->Start();
    auto* task =
        new TRecordCountTask(QStringLiteral("a"), QStringLiteral("t"), TNotifyEvent(&sink, &TSink::Heard));
    // Swaps in a constant query before the task is queued, as a table of that size would be far
    // too slow to build. After AddTask the queue owns the task, and the raw pointer must not be
    // used.
    task->SQL = QStringLiteral("select 3000000000");
    queue->AddTask(TOwned<TThreadTask>(task));
    ASSERT_TRUE(PumpUntil([&] { return sink.Done; }));
    EXPECT_EQ(sink.Count, 3000000000);
}

namespace {

// The process's engine is SQLCipher's, for files that need a key.
class KeyedRecordCounts : public RecordCounts
{
protected:
    // The engine has to be loaded before the base prepares its databases. A skip leaves SetUp
    // early, so the counter is never made.
    void SetUp() override
    {
        if (!LoadSQLCipherEngine() || !SQLite3DriverList()->SQLite3Driver()->sqlite3drv_supports_encryption())
            GTEST_SKIP() << "SQLCipher with keys cannot be loaded here";
        RecordCounts::SetUp();
    }
    // A file that opens only with key (SQLCipher 3 keeps keyed files in pages of 1024 bytes).
    QString MakeKeyedFile(const QString& name, const QByteArray& key, const QString& sql)
    {
        // The connection lives only within this function, so the file is complete and closed
        // before a test attaches it.
        TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
        db->SetSQLite3Driver(SQLite3DriverList()->SQLite3Driver());
        db->SetFileName(Path(name));
        db->CreateDatabase(0, 1024, QStringLiteral("UTF-8"), key);
        db->Execute(sql);
        return db->FileName();
    }
};

} // namespace

TEST_F(KeyedRecordCounts, AnAttachedKeyedFileCountsOnItsWorkerWithItsKey)
{
    const QByteArray key = QByteArrayLiteral("aux secret");
    const QString aux = MakeKeyedFile(QStringLiteral("keyed.db"), key,
                                      QStringLiteral("create table x(a); insert into x values (1), (2);"));
    QFile raw(aux);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // A plain SQLite file begins with this text. Without the check, an engine that ignored the key
    // would let the test pass with nothing encrypted.
    ASSERT_FALSE(raw.read(16).startsWith("SQLite format 3")) << "the file is not encrypted";
    raw.close();

    TDLSQLiteMetadata* model = Open(MakeFile(QStringLiteral("1.db")), QStringLiteral("one"));
    // The key is given to the connection alone. The worker opens the file separately, so a count
    // of 2 shows that the key was passed on to it.
    model->GetDatabase()->Attach(aux, QStringLiteral("k"), key);
    FCounter->SetEnabled(true);
    ASSERT_TRUE(Arrived(QStringLiteral("one/k.x")));
    EXPECT_EQ(FCounts.Last[QStringLiteral("one/k.x")], 2);
    EXPECT_EQ(FCounter->FileWorkerFiles(), QStringList({DatabaseFileKey(aux)}));
}
