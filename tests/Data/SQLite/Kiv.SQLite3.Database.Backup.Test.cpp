/*
 * Runs the connection's backup and its attach and detach calls against real engine files. The
 * first group builds a source of a known page count, so the progress callback's numbers can be
 * checked exactly, then covers a stop request and destinations or libraries that cannot serve. The
 * cipher group adds keys: a keyed main refuses the copy, and attached files need a key of their
 * own, an empty one for a plain file. A recorded event log is searched afterwards for traces of
 * the keys, and the key kept per alias is read back after attach, after detach and after a refused
 * attach.
 */
#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"

#include <utility>
#include <vector>

namespace {

using TProgressCalls = std::vector<std::pair<int, int>>;

class BackupTest : public EngineTest
{
protected:
    // A database of exactly 1000 pages of 4096 bytes: one page per blob row, then one root
    // page per empty table until the count is reached.
    TOwned<TDLSQLiteDatabase> OpenThousandPages()
    {
        auto db = NewConnection(FDriver, Path(QStringLiteral("source.db")));
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        db->Execute(QStringLiteral("create table b(x integer primary key, data blob)"));
        db->BeginTransaction();
        // A row of 3900 bytes fits into a page of 4096 without overflow, but two do not, so the
        // 950 rows take 950 leaf pages. The pages above the leaves and the schema come on top.
        db->Execute(
            QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 950) "
                           "insert into b(data) select zeroblob(3900) from n"));
        db->Commit();
        // The count is asked anew for each table because the schema table itself can need another
        // page as it grows. Such a step adds more than one page and could pass 1000, which the
        // check after the loop would show.
        for (int i = 0; PageCount(*db) < 1000; ++i)
            db->Execute(QStringLiteral("create table e%1(x)").arg(i));
        EXPECT_EQ(PageCount(*db), 1000);
        return db;
    }
    static int PageCount(TDLSQLiteDatabase& db)
    {
        return db.GetStringValue(QStringLiteral("pragma page_count")).toInt();
    }
};

TEST_P(BackupTest, CopiesInStepsOf256PagesAndReportsEachStep)
{
    auto db = OpenThousandPages();
    TProgressCalls calls;
    const QString copyName = Path(QStringLiteral("copy.db"));
    const int result = db->Backup(
        copyName, [&](int remaining, int pageCount, bool&) { calls.emplace_back(remaining, pageCount); });
    EXPECT_EQ(result, SQLITE_OK);
    // The callback runs after each step: 1000 - 256 leaves 744, then 488, then 232, and the last
    // step copies those 232 and reports 0. A page count other than 1000 in the source changes all
    // four pairs.
    EXPECT_EQ(calls, (TProgressCalls{{744, 1000}, {488, 1000}, {232, 1000}, {0, 1000}}));

    auto copy = NewConnection(FDriver, copyName);
    copy->SetConnected(true);
    EXPECT_EQ(copy->IntegrityCheck(), QStringLiteral("ok\r\n"));
    // 950 rows of 3900 bytes make 3705000, so both the number of rows and their whole length
    // reached the copy.
    EXPECT_EQ(copy->GetStringValue(QStringLiteral("select count(*) || ':' || sum(length(data)) from b")),
              QStringLiteral("950:3705000"));
    EXPECT_EQ(PageCount(*copy), 1000);
}

TEST_P(BackupTest, AStopRequestEndsTheCopyAfterOneStep)
{
    auto db = OpenThousandPages();
    int calls = 0;
    const int result = db->Backup(Path(QStringLiteral("partial.db")), [&](int remaining, int, bool& stop) {
        ++calls;
        EXPECT_EQ(remaining, 744);
        stop = true;
    });
    // Stopping is not an error: the answer is the same SQLITE_OK as for a whole copy, so a caller
    // that needs to know must remember its own stop request.
    EXPECT_EQ(result, SQLITE_OK);
    EXPECT_EQ(calls, 1);
}

TEST_P(BackupTest, ADestinationThatCannotBeOpenedAnswersTheOpenResult)
{
    auto db = OpenNew(FDriver);
    bool called = false;
    // SQLite creates a missing file but not a missing folder, so the destination fails to open.
    // The code comes back as the result instead of an exception, and no step is reported.
    const int result =
        db->Backup(Path(QStringLiteral("no/such/folder/copy.db")), [&](int, int, bool&) { called = true; });
    EXPECT_EQ(result, SQLITE_CANTOPEN);
    EXPECT_FALSE(called);
}

TEST_P(BackupTest, AttachedFilesWithBlanksInTheirAliasComeAndGo)
{
    auto db = OpenNew(FDriver);
    // The quote in the file name would end an SQL string literal early, and the alias below holds
    // a blank, so both must reach the engine quoted or bound.
    const QString other = CreateFile(FDriver, QStringLiteral("other's.db"));
    {
        auto writer = NewConnection(FDriver, other);
        writer->SetConnected(true);
        writer->Execute(QStringLiteral("create table o(v); insert into o values (1), (2)"));
    }
    db->Attach(other, QStringLiteral("my db"));
    QStringList names;
    db->GetDatabaseNames(names);
    EXPECT_TRUE(names.contains(QStringLiteral("my db")));
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from [my db].o")), QStringLiteral("2"));
    db->Detach(QStringLiteral("my db"));
    db->GetDatabaseNames(names);
    EXPECT_FALSE(names.contains(QStringLiteral("my db")));
}

TEST_P(BackupTest, ARefusedAttachKeepsNoKeyAndRaisesTheEngineError)
{
    auto db = OpenNew(FDriver);
    // The folder does not exist, so the engine refuses the attach. The alias must then be absent
    // from the database names as well as from the keys.
    const ESQLiteException error =
        ErrorOf([&] { db->Attach(Path(QStringLiteral("missing/x.db")), QStringLiteral("x")); });
    EXPECT_FALSE(error.Message().isEmpty());
    QStringList names;
    db->GetDatabaseNames(names);
    EXPECT_FALSE(names.contains(QStringLiteral("x")));
    EXPECT_TRUE(db->GetEncryptionKeys(QStringLiteral("x")).isEmpty());
}

DORVANE_BOTH_ENGINES(BackupTest);

TEST_F(ConnectionTest, AnEngineWithoutTheWholeBackupInterfaceIsRefused)
{
    // This driver belongs to the test alone. It is declared before the connection that uses it, so
    // it is destroyed after that connection.
    TOwned<TSQLite3Driver> driver = TSQLite3Driver::Create();
    if (!driver->sqlite3drv_load_library(QStringLiteral(DORVANE_ENGINE_FOUR_BACKUP)))
        GTEST_SKIP() << "the four-of-five backup engine cannot be loaded here";
    auto db = OpenNew(driver.get());
    try {
        db->Backup(Path(QStringLiteral("copy.db")));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("SQLite library does not support the online backup API"));
    }
    // The refusal has to come before the destination is opened, or an empty copy.db could be left
    // behind.
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("copy.db"))));
    db->SetConnected(false);
}

// Keys on SQLCipher: a keyed main is not copied, and attached files get the key they need.
class CipherAttachTest : public ConnectionTest
{
protected:
    void SetUp() override
    {
        // A null driver means the library did not load. Skipping in SetUp keeps the test body from
        // running with it.
        FDriver = EngineDriver(CipherEngine);
        if (!FDriver)
            GTEST_SKIP() << "libsqlcipher cannot be loaded here";
    }
    // A file with a table o of three rows, keyed when a key is given (SQLCipher 3 keeps
    // keyed files in pages of 1024 bytes).
    QString MakeFile(const QString& name, const QByteArray& key)
    {
        auto db = NewConnection(FDriver, Path(name));
        db->CreateDatabase(0, key.isEmpty() ? 4096 : 1024, QStringLiteral("UTF-8"), key);
        db->Execute(QStringLiteral("create table o(v); insert into o values (1), (2), (3)"));
        return db->FileName();
    }
    TOwned<TDLSQLiteDatabase> OpenKeyed(TEventLog& log)
    {
        const QString file = MakeFile(QStringLiteral("main.db"), MainKey);
        auto db = NewConnection(FDriver, file);
        // The key has to be set before the connection opens, since a keyed file cannot be read
        // without it. The log is attached before opening too, so statements run while opening are
        // searched for the key as well.
        db->SetEncryptionKeys(QStringLiteral("main"), MainKey);
        log.Attach(*db);
        db->SetConnected(true);
        return db;
    }
    // Looks for the key as plain text and as hex digits in either case: a key that begins with m
    // would show as 6d or 6D at its start.
    static void ExpectNoKeyIn(const QStringList& texts, const QByteArray& key)
    {
        for (const QString& text : texts) {
            EXPECT_FALSE(text.contains(QString::fromLatin1(key))) << text.toStdString();
            EXPECT_FALSE(text.contains(QString::fromLatin1(key.toHex()), Qt::CaseInsensitive))
                << text.toStdString();
        }
    }

    TSQLite3Driver* FDriver = nullptr;
    const QByteArray MainKey = QByteArrayLiteral("main-secret");
};

TEST_F(CipherAttachTest, AKeyedMainIsNotBackedUp)
{
    TEventLog log;
    auto db = OpenKeyed(log);
    try {
        db->Backup(Path(QStringLiteral("copy.db")));
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot backup encrypted database"));
    }
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("copy.db"))));
}

TEST_F(CipherAttachTest, APlainFileAttachesToAKeyedMainThroughAnEmptyKey)
{
    TEventLog log;
    auto db = OpenKeyed(log);
    const QString plain = MakeFile(QStringLiteral("plain.db"), QByteArray());
    // When an attach names no key, SQLCipher tries the key of the main database. A plain file
    // beside a keyed main therefore needs an explicit empty key.
    db->Attach(plain, QStringLiteral("plain"));
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from plain.o")), QStringLiteral("3"));
    EXPECT_TRUE(db->GetEncryptionKeys(QStringLiteral("plain")).isEmpty());
    QStringList names;
    db->GetDatabaseNames(names);
    EXPECT_TRUE(names.contains(QStringLiteral("plain")));
    ExpectNoKeyIn(log.All(), MainKey);
}

TEST_F(CipherAttachTest, AKeyedFileAttachesWithItsBoundKey)
{
    TEventLog log;
    auto db = OpenKeyed(log);
    // The quote inside the key would break a statement that held the key as a literal.
    const QByteArray otherKey = QByteArrayLiteral("other'secret");
    const QString keyed = MakeFile(QStringLiteral("keyed.db"), otherKey);
    db->Attach(keyed, QStringLiteral("k"), otherKey);
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select sum(v) from k.o")), QStringLiteral("6"));
    EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("k")), otherKey);
    ExpectNoKeyIn(log.All(), otherKey);
    ExpectNoKeyIn(log.All(), MainKey);

    // Detaching must drop the kept key along with the alias, so that a later file under the same
    // alias does not meet it.
    db->Detach(QStringLiteral("k"));
    EXPECT_TRUE(db->GetEncryptionKeys(QStringLiteral("k")).isEmpty());
}

TEST_F(CipherAttachTest, AWrongKeyIsRefusedAndNotKept)
{
    TEventLog log;
    auto db = OpenKeyed(log);
    const QString keyed = MakeFile(QStringLiteral("keyed.db"), QByteArrayLiteral("right"));
    // The wrong key must not come back in the message, in the log or as the key kept for the
    // alias.
    const ESQLiteException error =
        ErrorOf([&] { db->Attach(keyed, QStringLiteral("k"), QByteArrayLiteral("wrong")); });
    EXPECT_FALSE(error.Message().contains(QStringLiteral("wrong")));
    EXPECT_TRUE(db->GetEncryptionKeys(QStringLiteral("k")).isEmpty());
    QStringList names;
    db->GetDatabaseNames(names);
    EXPECT_FALSE(names.contains(QStringLiteral("k")));
    ExpectNoKeyIn(log.All(), QByteArrayLiteral("wrong"));
}

} // namespace
