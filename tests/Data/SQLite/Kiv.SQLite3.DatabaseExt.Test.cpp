/*
 * Exercises TDLSQLiteDatabaseExt: its row-count workers, file watchers, extension list, key
 * changes and connect errors. Most tests build a database file through a plain connection, reopen
 * it through Open, act on it, and compare what the connection says about itself with what its
 * events left in the log. Results and change checks arrive while events are pumped, so a test
 * pumps before it reads them and clears a counter before the step it measures. The log belongs to
 * the fixture and the connections to the test bodies, so the log outlives the connections that
 * report to it. Derived fixtures replace SetUp to choose another engine and keep the same helpers.
 */
#include "Kiv.SQLite3.DatabaseExt.h"

#include "Kiv.SQLite3.Driver.Hack.Extensions.h"

#include "ConnectionTestSupport.h"
#include "EngineShimCalls.h"

#include <QFile>

namespace {

const QString ExtensionEntry = QStringLiteral("sqlite3_dorvanetest_init");

QString TestExtension()
{
    return QString::fromUtf8(DORVANE_TEST_EXTENSION);
}

// A row-count task that tells whether it ran and when it is freed.
class TTrackedTask : public TQueryTask
{
public:
    TTrackedTask(const QString& sql, const TNotifyEvent& onTerminate, bool& freed)
        : TQueryTask(sql, onTerminate), FFreed(freed)
    {}
    // The flag is set by destruction alone, so it shows that the task was freed, whether or not it
    // ran.
    ~TTrackedTask() override { FFreed = true; }

private:
    // Refers to a variable of the test, which must stay alive until the task is gone.
    bool& FFreed;
};

// What the connection and its tasks reported.
class TConnectionLog : public TObject
{
public:
    std::vector<TVariant> Results;
    int Changes = 0;
    int LoadEvents = 0;

    // The events are bound to this object's address, so the log must not be moved or destroyed
    // while the connection can still raise them.
    void Attach(TDLSQLiteDatabaseExt& db)
    {
        db.OnChange = TNotifyEvent(this, &TConnectionLog::Changed);
        db.OnLoadExtension = TNotifyEvent(this, &TConnectionLog::Loaded);
    }
    // The cast is unchecked: only tasks derived from TQueryTask may be given this handler. The
    // result is copied out here, so the log doesn't need the task afterwards.
    void Finished(TObject* sender) { Results.push_back(static_cast<TQueryTask*>(sender)->Result()); }
    [[nodiscard]] TNotifyEvent TaskDone() { return TNotifyEvent(this, &TConnectionLog::Finished); }

private:
    void Changed(TObject*) { ++Changes; }
    void Loaded(TObject*) { ++LoadEvents; }
};

class ExtendedConnection : public EngineTest
{
protected:
    // A file with table t(x, y) of three rows, in the journal mode asked for.
    QString NewFile(const QString& name, const QString& journalMode = QStringLiteral("delete"),
                    const QByteArray& key = QByteArray())
    {
        // This connection goes out of scope on return, so the caller gets a file that this helper
        // no longer holds open.
        TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, Path(name));
        db->CreateDatabase(0, 1024, QStringLiteral("UTF-8"), key);
        // The journal mode is set before the table is made. WAL mode is stored in the file, so
        // connections that open it later use it too. The inserts leave out x, which SQLite fills
        // with 1, 2 and 3.
        db->Execute(QStringLiteral("pragma journal_mode = ") + journalMode +
                    QStringLiteral("; create table t(x integer primary key, y text);"
                                   "insert into t(y) values ('a'), ('b'), ('c');"));
        return db->FileName();
    }

    TOwned<TDLSQLiteDatabaseExt> Open(const QString& file, TSQLite3Driver* driver = nullptr,
                                      const QByteArray& key = QByteArray())
    {
        TOwned<TDLSQLiteDatabaseExt> db(new TDLSQLiteDatabaseExt);
        db->SetSQLite3Driver(driver ? driver : FDriver);
        db->SetFileName(file);
        // Keys are handed over before the connect, because an encrypted file can't be read without
        // them.
        if (!key.isEmpty())
            db->SetEncryptionKeys(QStringLiteral("main"), key);
        // Attached before the connect, so events raised while opening are counted as well; tests
        // that need exact numbers reset the counters after Open.
        FLog.Attach(*db);
        db->SetConnected(true);
        return db;
    }

    // Runs a row count on the connection's workers and answers its result.
    TVariant CountRows(TDLSQLiteDatabaseExt& db)
    {
        // Old results are dropped first, so that the front entry read below belongs to this count.
        FLog.Results.clear();
        db.RunAsyncTask(TOwned<TBaseQueryTask>(
            new TQueryTask(QStringLiteral("select count(*) from t"), FLog.TaskDone())));
        EXPECT_TRUE(PumpUntil([&] { return !FLog.Results.empty(); }));
        // A count that never reports gives a default TVariant here, so the caller's comparison
        // with 3 fails instead of reading from an empty vector.
        return FLog.Results.empty() ? TVariant() : FLog.Results.front();
    }

    TModuleScope FMore{DlSQLiteModules(), {"Kiv.SQLite3.LockWatch", "Kiv.SQLite3.DatabaseExt"}};
    TConnectionLog FLog;
};

TEST_P(ExtendedConnection, AFileDatabaseGetsWorkersAndWatchersAndInMemoryNone)
{
    const QString file = NewFile(QStringLiteral("main.db"));
    TOwned<TDLSQLiteDatabaseExt> db = Open(file);
    EXPECT_EQ(db->QueryWorkerCount(), 4);
    // The -wal name is expected although NewFile chose the "delete" journal mode, so the watch
    // list doesn't depend on the mode in use.
    EXPECT_EQ(db->WatchedFiles(), (QStringList{file, file + QStringLiteral("-wal")}));
    EXPECT_EQ(CountRows(*db), TVariant(std::int64_t(3)));
    db->SetConnected(false);
    EXPECT_EQ(db->QueryPool(), nullptr);
    EXPECT_TRUE(db->WatchedFiles().isEmpty());

    TOwned<TDLSQLiteDatabaseExt> memory = Open(QStringLiteral(":memory:"));
    EXPECT_EQ(memory->QueryWorkerCount(), 0);
    EXPECT_TRUE(memory->WatchedFiles().isEmpty());

    // Without workers, and on a closed connection, a task is freed without running.
    FLog.Results.clear();
    // Covers two states: the open in-memory connection, which has no workers, and the file
    // connection closed above.
    for (TDLSQLiteDatabaseExt* target : {memory.get(), db.get()}) {
        bool freed = false;
        target->RunAsyncTask(
            TOwned<TBaseQueryTask>(new TTrackedTask(QStringLiteral("select 1"), FLog.TaskDone(), freed)));
        // Checked before any pumping, so the task has to be freed inside RunAsyncTask itself.
        EXPECT_TRUE(freed);
        // The condition is never true, so the pump uses up its whole time limit and gives a stray
        // termination event the chance to show up.
        PumpUntil([] { return false; }, 50);
        EXPECT_TRUE(FLog.Results.empty());
    }
}

TEST_P(ExtendedConnection, AttachingAndDetachingAFileMovesTheWatchers)
{
    const QString file = NewFile(QStringLiteral("main.db"));
    const QString aux = NewFile(QStringLiteral("aux.db"));
    TOwned<TDLSQLiteDatabaseExt> db = Open(file);
    db->Execute(QStringLiteral("attach database '") + aux + QStringLiteral("' as aux"));
    // The order matters in this comparison: the main file's pair comes first and the attached
    // file's pair follows.
    EXPECT_EQ(db->WatchedFiles(),
              (QStringList{file, file + QStringLiteral("-wal"), aux, aux + QStringLiteral("-wal")}));
    db->Execute(QStringLiteral("detach database aux"));
    EXPECT_EQ(db->WatchedFiles(), (QStringList{file, file + QStringLiteral("-wal")}));
}

// Another program writing the file makes one delayed change check per burst, whether the
// write lands in the main file or in the write-ahead log.
TEST_P(ExtendedConnection, WritesByAnotherConnectionMakeOneChangeCheck)
{
    for (const QString& mode : {QStringLiteral("delete"), QStringLiteral("wal")}) {
        const QString file = NewFile(mode + QStringLiteral(".db"), mode);
        TOwned<TDLSQLiteDatabaseExt> db = Open(file);
        // Lets events left over from opening the file arrive before the counter is reset, so they
        // aren't taken for the other connection's writes.
        PumpUntil([] { return false; }, 50);
        FLog.Changes = 0;
        const QString before = db->DataVersion();

        TOwned<TDLSQLiteDatabase> other = NewConnection(FDriver, file);
        other->SetConnected(true);
        other->Execute(QStringLiteral("insert into t(y) values ('d')"));
        // A short pause between the two inserts makes them separate commits within one burst.
        PumpUntil([] { return false; }, 30);
        other->Execute(QStringLiteral("insert into t(y) values ('e')"));
        EXPECT_TRUE(PumpUntil([&] { return FLog.Changes > 0; }, 2000)) << mode.toStdString();
        // Keeps pumping after the first check, so that a second one caused by the same burst would
        // be counted and fail the comparison with 1.
        PumpUntil([] { return false; }, 400);
        EXPECT_EQ(FLog.Changes, 1) << mode.toStdString();
        EXPECT_NE(db->DataVersion(), before) << mode.toStdString();
        // The connection's own writes move nothing it has not seen already.
        db->Execute(QStringLiteral("insert into t(y) values ('f')"));
        // Reset after the insert has run, so only what arrives during the following wait is
        // counted.
        FLog.Changes = 0;
        PumpUntil([] { return false; }, 400);
        EXPECT_EQ(FLog.Changes, 0) << mode.toStdString();
    }
}

TEST_P(ExtendedConnection, AnExecutedLoadExtensionIsRecordedOnceAndReportedEachTime)
{
    TOwned<TDLSQLiteDatabaseExt> db = Open(NewFile(QStringLiteral("main.db")));
    FLog.LoadEvents = 0;
    const QString sql = QStringLiteral("select load_extension('") + TestExtension() + QStringLiteral("', '") +
                        ExtensionEntry + "')";
    // The same statement runs twice on purpose: the event count rises to 2 while the list stays at
    // one entry.
    db->Execute(sql);
    db->Execute(sql);
    EXPECT_EQ(FLog.LoadEvents, 2);
    ASSERT_EQ(db->Extensions().Count(), 1);
    EXPECT_EQ(db->Extensions().Items(0)->FileName(), TestExtension());
    EXPECT_EQ(db->Extensions().Items(0)->EntryPoint(), ExtensionEntry);
    EXPECT_FALSE(db->Extensions().Items(0)->Auto());
    // This function comes from the test extension, so a result of 42 shows that the library was
    // really loaded, not merely listed.
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select dorvane_test_answer()")), QStringLiteral("42"));
    // Listed already: LoadExtension leaves it alone.
    db->LoadExtension(TestExtension(), ExtensionEntry);
    EXPECT_EQ(db->Extensions().Count(), 1);
    db->SetConnected(false);
    EXPECT_EQ(db->Extensions().Count(), 0);
}

TEST_P(ExtendedConnection, AFailedLoadRaisesTheEnginesMessageAndListsNothing)
{
    TOwned<TDLSQLiteDatabaseExt> db = Open(NewFile(QStringLiteral("main.db")));
    const struct
    {
        QString File;
        QString Entry;
    } cases[] = {
        {Path(QStringLiteral("libmissing.so")), ExtensionEntry},
        {TestExtension(), QStringLiteral("sqlite3_nosuch_init")},
    };
    for (const auto& c : cases) {
        // Caught by hand rather than with EXPECT_THROW because the message is examined too. It has
        // to contain the file or the entry point, whichever the engine names.
        try {
            db->LoadExtension(c.File, c.Entry);
            ADD_FAILURE() << "no exception for " << c.File.toStdString();
        } catch (const Exception& e) {
            EXPECT_FALSE(e.Message().isEmpty());
            EXPECT_TRUE(e.Message().contains(c.File) || e.Message().contains(c.Entry))
                << e.Message().toStdString();
        }
        EXPECT_EQ(db->Extensions().Count(), 0);
    }
    // Has a driver but was never connected, so the load must throw without an open database.
    TOwned<TDLSQLiteDatabaseExt> closed(new TDLSQLiteDatabaseExt);
    closed->SetSQLite3Driver(FDriver);
    EXPECT_THROW(closed->LoadExtension(TestExtension(), ExtensionEntry), ESQLiteException);
}

// A file made by someone else may hide a load_extension call in its schema, reached by
// merely reading or writing a table. No such call may load anything; the program's own
// loads, before and after, still work.
struct THostileSchemaCase
{
    const char* Label;
    // The placeholder is filled through QString::arg, so the call's own quotes end up inside the
    // schema text.
    const char* Schema; // %1 is the call
    const char* Action;
};

// Each action makes the engine evaluate the expression stored in the schema: selecting from the
// view, firing the trigger, leaving out b so that its default is needed, or testing the check on
// a. In the last, coalesce turns a null from the call into 1, so the check itself would pass if
// the call ran.
const THostileSchemaCase HostileSchemaCases[] = {
    {"view", "create view hostile as select %1 as x", "select * from hostile"},
    {"trigger", "create trigger hostile after insert on t begin select %1; end",
     "insert into t(y) values ('d')"},
    {"default", "create table hostile(a, b default (%1))", "insert into hostile(a) values (1)"},
    {"check", "create table hostile(a check (coalesce(%1, 1)))", "insert into hostile(a) values (1)"},
};

TEST_P(ExtendedConnection, ASchemaInTheFileCannotLoadAnExtension)
{
    const QString call = QStringLiteral("load_extension('%1', '%2')").arg(TestExtension(), ExtensionEntry);
    for (const THostileSchemaCase& c : HostileSchemaCases) {
        const QString file = NewFile(QString::fromLatin1(c.Label) + QStringLiteral(".db"));
        {
            // The inner scope ends the maker before the tested connection opens. Its statement
            // only stores the call in the schema and doesn't run it.
            TOwned<TDLSQLiteDatabase> maker = NewConnection(FDriver, file);
            maker->SetConnected(true);
            maker->Execute(QString::fromLatin1(c.Schema).arg(call));
        }
        TOwned<TDLSQLiteDatabaseExt> db = Open(file);
        // Loading has to be allowed at this point; otherwise the refusals below could come from
        // the switch being off and would prove nothing about the schema.
        ASSERT_TRUE(db->LoadExtensionEnabled());
        // Reading through a dataset's path and through a script both stay refused.
        EXPECT_THROW(db->Execute(QString::fromLatin1(c.Action)), ESQLiteException) << c.Label;
        // Looking up the extension's function is the probe: it's unknown to the engine unless the
        // library was loaded, so the query must fail.
        EXPECT_THROW((void)db->GetStringValue(QStringLiteral("select dorvane_test_answer()")),
                     ESQLiteException)
            << c.Label << ": the file's schema loaded the extension";
        EXPECT_EQ(db->Extensions().Count(), 0) << c.Label;
        // The program's own load works, and the engine refuses the file's call again after it.
        db->LoadExtension(TestExtension(), ExtensionEntry);
        EXPECT_EQ(db->GetStringValue(QStringLiteral("select dorvane_test_answer()")), QStringLiteral("42"));
        EXPECT_THROW(db->Execute(QString::fromLatin1(c.Action)), ESQLiteException) << c.Label;
    }
}

TEST_P(ExtendedConnection, ALoadIsRefusedWhenTheConnectionDoesNotAllowIt)
{
    TOwned<TDLSQLiteDatabaseExt> db = Open(NewFile(QStringLiteral("main.db")));
    db->SetLoadExtensionEnabled(false);
    EXPECT_ANY_THROW(db->LoadExtension(TestExtension(), ExtensionEntry));
    EXPECT_THROW(
        db->Execute(QStringLiteral("select load_extension('%1', '%2')").arg(TestExtension(), ExtensionEntry)),
        ESQLiteException);
    EXPECT_EQ(db->Extensions().Count(), 0);
    // Switched back on the same open connection, so permission takes effect without a reconnect.
    db->SetLoadExtensionEnabled(true);
    db->LoadExtension(TestExtension(), ExtensionEntry);
    EXPECT_EQ(db->Extensions().Count(), 1);
}

DORVANE_BOTH_ENGINES(ExtendedConnection);

// Through the counting test engine, which sees every call the connection makes.
class ExtendedConnectionEngineCalls : public ExtendedConnection
{
protected:
    void SetUp() override
    {
        // Replaces the base SetUp without calling it, so the driver comes from here and not from
        // the test parameter. When it can't be loaded, the skip keeps the test body from running
        // with a null driver.
        FDriver = EngineDriver(QString::fromUtf8(DORVANE_ENGINE_FULL));
        if (!FDriver)
            GTEST_SKIP() << "the counting test engine cannot be loaded";
    }
};

TEST_P(ExtendedConnectionEngineCalls, LoadingOneExtensionTwiceCallsTheEngineOnce)
{
    TOwned<TDLSQLiteDatabaseExt> db = Open(NewFile(QStringLiteral("main.db")));
    // Taken as a baseline, since the counter may already hold earlier calls; only the difference
    // is compared.
    const int before = EngineShimCalls(DORVANE_ENGINE_FULL, "sqlite3_load_extension");
    FLog.LoadEvents = 0;
    db->LoadExtension(TestExtension(), ExtensionEntry);
    db->LoadExtension(TestExtension(), ExtensionEntry);
    EXPECT_EQ(EngineShimCalls(DORVANE_ENGINE_FULL, "sqlite3_load_extension"), before + 1);
    // A repeated LoadExtension stops before the engine and raises no second event, unlike a
    // load_extension statement, which is reported on each run.
    EXPECT_EQ(FLog.LoadEvents, 1);
    ASSERT_EQ(db->Extensions().Count(), 1);
    EXPECT_FALSE(db->Extensions().Items(0)->Auto());
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select dorvane_test_answer()")), QStringLiteral("42"));
}

// The value only labels the run, as this fixture's SetUp doesn't read it, but a TEST_P suite needs
// at least one instance to run.
INSTANTIATE_TEST_SUITE_P(Engines, ExtendedConnectionEngineCalls,
                         ::testing::Values(QStringLiteral("counting")));

// The driver's automatic extensions are listed at every connect; loaded ones go with the
// connection.
TEST_P(ExtendedConnection, AReconnectListsOnlyTheAutomaticExtensions)
{
    // Uses a driver of its own, so the automatic extension registered below stays out of the
    // fixture's driver.
    TOwned<TSQLite3DriverHackExtensions> driver(new TSQLite3DriverHackExtensions());
    ASSERT_TRUE(driver->sqlite3drv_load_library(GetParam()));
    const QString autoCopy = Path(QStringLiteral("libauto.so"));
    // The copy gives the same library a second file name. The automatic entry and the one loaded
    // later then count as different extensions, which is why the list can reach 2.
    ASSERT_TRUE(QFile::copy(TestExtension(), autoCopy));
    // Registered before Open, because automatic extensions are listed at connect time.
    driver->sqlite3drv_auto_load_extension(autoCopy, ExtensionEntry);

    TOwned<TDLSQLiteDatabaseExt> db = Open(NewFile(QStringLiteral("main.db")), driver.get());
    ASSERT_EQ(db->Extensions().Count(), 1);
    EXPECT_TRUE(db->Extensions().Items(0)->Auto());
    EXPECT_EQ(db->Extensions().Items(0)->FileName(), autoCopy);
    db->LoadExtension(TestExtension(), ExtensionEntry);
    EXPECT_EQ(db->Extensions().Count(), 2);
    db->SetConnected(false);
    db->SetConnected(true);
    ASSERT_EQ(db->Extensions().Count(), 1);
    EXPECT_TRUE(db->Extensions().Items(0)->Auto());
    // Frees the connection while the driver it uses still exists.
    db.reset();
}

class EncryptedExtendedConnection : public ExtendedConnection
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(CipherEngine);
        // An engine that loads but has no key support is skipped as well, since these tests can't
        // work without it.
        if (!FDriver || !FDriver->sqlite3drv_supports_encryption())
            GTEST_SKIP() << "SQLCipher with keys cannot be loaded here";
    }
};

TEST_P(EncryptedExtendedConnection, ANewMainKeyRestartsTheWorkersUnderIt)
{
    const QByteArray first = QByteArrayLiteral("first key");
    const QByteArray second = QByteArrayLiteral("second key");
    TOwned<TDLSQLiteDatabaseExt> db =
        Open(NewFile(QStringLiteral("secret.db"), QStringLiteral("delete"), first), nullptr, first);
    EXPECT_EQ(CountRows(*db), TVariant(std::int64_t(3)));

    // The same key again keeps the workers: a task running on each of them goes on.
    bool freed[TDLSQLiteDatabaseExt::QueryWorkers] = {};
    // Counting to two billion takes far longer than the pauses here, so a flag that turns true
    // early means the task was stopped, not finished.
    const QString slow = QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c "
                                        "where n < 2000000000) select count(*) from c");
    for (bool& flag : freed)
        db->RunAsyncTask(TOwned<TBaseQueryTask>(new TTrackedTask(slow, FLog.TaskDone(), flag)));
    // Gives the workers time to pick up their tasks before the key is set again.
    PumpUntil([] { return false; }, 50);
    db->SetEncryptionKeys(QStringLiteral("main"), first);
    PumpUntil([] { return false; }, 50);
    for (bool flag : freed)
        EXPECT_FALSE(flag);
    // Must stop the running counts and free their tasks before it returns, as the flags are read
    // straight afterwards.
    db->FinalizeQueryQueue();
    for (bool flag : freed)
        EXPECT_TRUE(flag);
    // Workers are started again so that the key change below meets a live pool.
    db->InitializeQueryQueue();

    db->SetEncryptionKeys(QStringLiteral("main"), second);
    EXPECT_EQ(db->QueryWorkerCount(), 4);
    // Each count waits for its result before the next begins. A count taken by a worker still on
    // the old key would give null and fail the comparison with 3.
    for (int i = 0; i < TDLSQLiteDatabaseExt::QueryWorkers; ++i)
        EXPECT_EQ(CountRows(*db), TVariant(std::int64_t(3))) << "worker " << i;
    // The file really has the new key now.
    db->SetConnected(false);
    // A separate queue opens the closed file with the first key. Its task still reports that it
    // ended, but with a null result, because the key no longer fits.
    TOwned<TQueryQueue> oldKey(new TQueryQueue(FDriver, db->FileName(), first));
    oldKey->Start();
    FLog.Results.clear();
    oldKey->AddTask(
        TOwned<TThreadTask>(new TQueryTask(QStringLiteral("select count(*) from t"), FLog.TaskDone())));
    ASSERT_TRUE(PumpUntil([&] { return !FLog.Results.empty(); }));
    EXPECT_TRUE(FLog.Results.front().IsNull());
}

INSTANTIATE_TEST_SUITE_P(Engines, EncryptedExtendedConnection, ::testing::Values(CipherEngine), EngineName);

// A connection whose engine did not load says why, in the loader's own words.
TEST_F(ConnectionTest, AConnectWithoutEngineTellsWhyTheEngineDidNotLoad)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("libsqlite3-missing.so"));
    const QString junk = QString::fromUtf8(DORVANE_TEST_JUNK_LIBRARY);
    const struct
    {
        const char* Name;
        QString Library; // empty: never asked to load
        // Compared in full, so the missing-file case also depends on the exact wording of the
        // system's dynamic loader.
        QString Message;
    } cases[] = {
        {"never loaded", QString(), QStringLiteral("SQLite Library not loaded")},
        {"missing file", missing,
         QStringLiteral("SQLite Library not loaded: ") + missing +
             QStringLiteral(": cannot open shared object file: No such file or directory")},
        {"not a library", junk,
         QStringLiteral("SQLite Library not loaded: ") + junk + QStringLiteral(": not an SQLite library")},
    };
    // The database is made with a working engine, so the only obstacle left to the connect is the
    // driver's library.
    const QString file = CreateFile(EngineDriver(SystemEngine), QStringLiteral("t.db"));
    for (const auto& c : cases) {
        TOwned<TSQLite3Driver> driver = TSQLite3Driver::Create();
        if (!c.Library.isEmpty()) {
            // The load must fail here first, as the driver's record of that failure is what the
            // connect error is expected to repeat.
            ASSERT_FALSE(driver->sqlite3drv_load_library(c.Library)) << c.Name;
        }
        TOwned<TDLSQLiteDatabaseExt> db(new TDLSQLiteDatabaseExt);
        db->SetSQLite3Driver(driver.get());
        db->SetFileName(file);
        const ESQLiteException error = ErrorOf([&] { db->SetConnected(true); });
        EXPECT_EQ(error.Message(), c.Message) << c.Name;
        EXPECT_TRUE(error.IsFatal()) << c.Name;
        // A failed connect must leave neither workers nor watchers behind, even though the
        // database file itself exists.
        EXPECT_EQ(db->QueryWorkerCount(), 0) << c.Name;
        EXPECT_TRUE(db->WatchedFiles().isEmpty()) << c.Name;
    }
}

} // namespace
