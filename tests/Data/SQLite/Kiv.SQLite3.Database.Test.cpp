/*
 * Runs the SQLite connection class against real files: opening and creating, refusals with their
 * exact messages, file names as bytes, thread ownership, damaged files, keys, collations and the
 * progress event. A typical test makes a file, through CreateDatabase or from raw bytes, lets that
 * connection close, and then opens the file with NewConnection and SetConnected to check the
 * message, the status or a query. Most groups run on both engines; the encryption tests need the
 * cipher engine, and a few tests use the system engine alone. The thread tests share
 * WrongThreadEntries and put the previous handler back when they end.
 */
#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"

#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.ThreadSafety.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>

#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/stat.h>

namespace {

// Replaces what the file held; an empty array leaves a file of zero bytes. The QFile closes when
// the function returns, so the bytes are written out before the caller opens the path. A failed
// ASSERT here ends this helper and not the calling test.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The global generator makes new bytes on each run, so tests may rely on the content being noise
// but not on particular values.
QByteArray RandomBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// The entries the wrong-thread check reported, written by the calling thread and read by
// the test after joining it.
std::vector<std::string> WrongThreadEntries;

// A plain function, because its address is what SetWrongThreadHandler gets. The text is copied
// into a std::string, so entry need not outlive the call. There is no lock: a test reads the list
// after joining the thread that may have written to it.
void RecordWrongThread(const char* entry)
{
    WrongThreadEntries.emplace_back(entry);
}

// --- Connect and create ---------------------------------------------------------------

using ConnectSequence = EngineTest;

TEST_P(ConnectSequence, AMissingFileIsRefusedAndNotCreated)
{
    const QString file = Path(QStringLiteral("missing.db"));
    auto db = NewConnection(FDriver, file);
    const ESQLiteException e = ErrorOf([&] { db->SetConnected(true); });
    EXPECT_EQ(e.Message(), QStringLiteral("File %1 does not exist").arg(QFileInfo(file).absoluteFilePath()));
    EXPECT_TRUE(e.IsFatal());
    // SQLite itself can create a missing file while opening it, so a refusal alone is not enough:
    // the test also demands that the folder stayed as it was.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(db->Connected());
    EXPECT_EQ(db->GetStatus(), dsUnavailable);
}

TEST_P(ConnectSequence, ASQLite2HeaderIsNotSupported)
{
    const QString file = Path(QStringLiteral("old.db"));
    // The header text alone marks the file as version 2; the random rest gives it a body that no
    // check could read as a version 3 file.
    WriteFile(file, QByteArray("** This file contains an SQLite 2.1 database **") + RandomBytes(4000));
    auto db = NewConnection(FDriver, file);
    const ESQLiteException e = ErrorOf([&] { db->SetConnected(true); });
    EXPECT_EQ(e.Message(), QStringLiteral("Database version is not supported"));
    EXPECT_TRUE(e.IsFatal());
    // The status tells the two failures apart: dsUnavailable was the answer for a file that is
    // missing, dsAccessError is the one for a file that exists but cannot be used.
    EXPECT_EQ(db->GetStatus(), dsAccessError);
}

TEST_P(ConnectSequence, SetsForeignKeysOnAndShortColumnNames)
{
    auto db = OpenNew(FDriver);
    EXPECT_EQ(db->GetPragmaByName(QStringLiteral("foreign_keys"))->GetValue(QString()), QStringLiteral("on"));
    const auto rows = db->GetRecordSet(QStringLiteral("select t.y, t.x from t order by x"));
    // The query writes t.y and t.x, and the names must come back without the table in front.
    EXPECT_EQ(rows->Names(), (QStringList{QStringLiteral("y"), QStringLiteral("x")}));
    EXPECT_EQ(rows->RecordCount(), 3);
    EXPECT_EQ(db->GetStatus(), dsConnected);
    EXPECT_EQ(db->SavepointCount(), 0); // the savepoint probe left nothing behind
}

TEST_P(ConnectSequence, CreateDatabaseSetsTheFileParameters)
{
    auto db = NewConnection(FDriver, Path(QStringLiteral("new.db")));
    db->CreateDatabase(2, 8192, QStringLiteral("UTF-16le"));
    // SQLite fixes page size, encoding and vacuum mode when the first content is written. Creating
    // a table and opening the file again makes the checks below read values held by the file and
    // not settings left in the connection.
    db->Execute(QStringLiteral("create table t(x)"));
    db->SetConnected(false);
    db->SetConnected(true);
    EXPECT_EQ(db->GetPragmaByName(QStringLiteral("auto_vacuum"))->GetValue(QString()),
              QStringLiteral("incremental"));
    EXPECT_EQ(db->DatabaseParams().PageSize(), 8192);
    EXPECT_EQ(db->Encoding(), QStringLiteral("UTF-16le"));
    // The refused second call must leave the open connection alone, which is why Connected() is
    // checked once more at the end.
    const ESQLiteException e = ErrorOf([&] { db->CreateDatabase(0, 4096, QStringLiteral("UTF-8")); });
    EXPECT_EQ(e.Message(), QStringLiteral("Already connected"));
    EXPECT_TRUE(e.IsFatal());
    EXPECT_TRUE(db->Connected());
}

TEST_P(ConnectSequence, CreateRefusesAnExistingFile)
{
    const QString file = Path(QStringLiteral("there.db"));
    // SQLite would accept a file of zero bytes as an empty database. The refusal therefore has to
    // rest on the file being there, not on its content.
    WriteFile(file, QByteArray());
    auto db = NewConnection(FDriver, file);
    const ESQLiteException e = ErrorOf([&] { db->CreateDatabase(0, 4096, QStringLiteral("UTF-8")); });
    EXPECT_EQ(e.Message(), QStringLiteral("File %1 already exists").arg(QFileInfo(file).absoluteFilePath()));
    EXPECT_FALSE(db->Connected());
}

TEST_P(ConnectSequence, MemoryNamesNeedNoFileInAnyLetterCase)
{
    auto db = NewConnection(FDriver, QStringLiteral(":MEMORY:"));
    // Before connecting there is no file to find, so the status is dsUnavailable, while Exists()
    // still says yes for a memory name.
    EXPECT_EQ(db->GetStatus(), dsUnavailable);
    EXPECT_TRUE(db->Exists());
    db->SetConnected(true);
    db->Execute(QStringLiteral("create table m(x)"));
    EXPECT_TRUE(db->TableExists(QStringLiteral("m")));
    // The engine recognises ":memory:" in small letters only. Handed on unchanged, the capital
    // spelling would create a file of that name in the current folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral(":MEMORY:")));
}

TEST_P(ConnectSequence, SettingsThatAnOpenConnectionRefuses)
{
    auto db = OpenNew(FDriver);
    EXPECT_THROW(db->SetFileName(Path(QStringLiteral("other.db"))), ESQLiteException);
    EXPECT_THROW(db->SetOpenReadOnly(true), Exception);
    // Two kinds of refusal meet here: the file name and the read-only switch throw, while this
    // setting is ignored without an error and keeps its value.
    db->SetKeepConnection(false);
    EXPECT_TRUE(db->KeepConnection());
    // Zero asks for no options at all, yet soUseMemo is still set afterwards.
    db->SetStringOptions(0);
    EXPECT_EQ(db->StringOptions(), TStringOptions(soUseMemo));
}

TEST_P(ConnectSequence, AReadOnlyOpenRefusesWrites)
{
    // The connection returned here is a temporary and is gone at the end of the statement, so the
    // file is closed before it is opened again for reading.
    OpenNew(FDriver, QStringLiteral("ro.db"));
    auto db = NewConnection(FDriver, Path(QStringLiteral("ro.db")));
    db->SetOpenReadOnly(true);
    db->SetConnected(true);
    EXPECT_TRUE(db->GetDatabaseReadOnly(QStringLiteral("main")));
    // A schema that is not attached counts as not read-only, and asking about it raises no error.
    EXPECT_FALSE(db->GetDatabaseReadOnly(QStringLiteral("aux")));
    EXPECT_THROW(db->Execute(QStringLiteral("insert into t(y) values ('d')")), ESQLiteException);
}

TEST_P(ConnectSequence, AFolderNamedLikeADatabaseIsCalledAFolder)
{
    const QString folder = Path(QStringLiteral("looks-like.db"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto db = NewConnection(FDriver, folder);
    const ESQLiteException e = ErrorOf([&] { db->SetConnected(true); });
    EXPECT_EQ(e.Message(), QStringLiteral("%1 is a folder, not a database file").arg(folder));
    EXPECT_TRUE(e.IsFatal());
    EXPECT_FALSE(db->Connected());
    // The path does exist, but Exists() asks for a database file, and a folder does not count as
    // one.
    EXPECT_FALSE(db->Exists());
}

// Made by the test through the kernel's own bytes: a folder and a file whose names are
// not UTF-8 (Latin-1 letters and two bytes no text has).
TEST_P(ConnectSequence, ANameWhoseBytesAreNotUtf8Opens)
{
    // The raw bytes are appended after encodeName and the folder is made with mkdir itself, so no
    // conversion from text can alter them on the way.
    const QByteArray folder = QFile::encodeName(Path(QString())) + "/na\xefve-\xff\xfe";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const QByteArray bytes = folder + "/caf\xe9.db";
    const QString name = TDLSQLiteDatabase::FileNameFromBytes(bytes);
    // The name must give back the same bytes before it is used; otherwise the tests below would
    // look at some other path.
    ASSERT_EQ(TDLSQLiteDatabase::FileNameBytes(name), bytes);
    {
        // The inner block ends the creating connection, so the later open finds a closed file, and
        // dsDisconnected is expected before connecting.
        auto db = NewConnection(FDriver, name);
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        db->Execute(QStringLiteral("create table t(x); insert into t values ('là-bas')"));
    }
    struct stat info = {};
    // Asking the kernel with the original bytes proves where the file is. Checking through the
    // class alone would also succeed if both directions of the conversion made the same mistake.
    ASSERT_EQ(::stat(bytes.constData(), &info), 0) << "the file went elsewhere";
    auto db = NewConnection(FDriver, name);
    EXPECT_TRUE(db->Exists());
    EXPECT_EQ(db->GetStatus(), dsDisconnected);
    db->SetConnected(true);
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select x from t")), QStringLiteral("là-bas"));
    db->SetConnected(false);

    // The same name after a decoding that lost its bytes names no file; the error says
    // why instead of calling the file missing.
    auto lost = NewConnection(FDriver, QFile::decodeName(bytes));
    const ESQLiteException e = ErrorOf([&] { lost->SetConnected(true); });
    EXPECT_TRUE(e.Message().contains(QLatin1String("not UTF-8"))) << e.Message().toStdString();
    EXPECT_FALSE(e.Message().contains(QLatin1String("does not exist")));
}

// Names as the kernel holds them: each goes to text and back to the same bytes, and a
// name that is valid UTF-8 reads as its plain decoding.
TEST(FileNameBytes, EveryByteSequenceComesBackUnchanged)
{
    const struct
    {
        QByteArray bytes;
        bool utf8;
    } cases[] = {
        {"plain.db", true},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.db", true}, // two, three and four bytes
        {"caf\xe9.db", false},                                  // Latin-1
        {"\xff\xfe\x80", false},                                // bytes no text has
        {"\xc0\xaf", false},                                    // overlong "/"
        {"\xed\xa0\x80x", false},                               // a surrogate written as UTF-8
        {"\xf4\x90\x80\x80", false},                            // beyond U+10FFFF
        {"ends in \xe2\x82", false},                            // a cut sequence
        {"\xe9\xc3\xa9\xe9", false},                            // valid between invalid
        {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString name = TDLSQLiteDatabase::FileNameFromBytes(c.bytes);
        EXPECT_EQ(TDLSQLiteDatabase::FileNameBytes(name), c.bytes);
        // Valid UTF-8 must read as its usual decoding. For other bytes fromUtf8 puts in
        // replacement characters, from which the original cannot be recovered, so the name has to
        // differ from that result.
        if (c.utf8) {
            EXPECT_EQ(name, QString::fromUtf8(c.bytes));
        } else {
            EXPECT_NE(name, QString::fromUtf8(c.bytes));
        }
    }
    // A real surrogate pair is text, never carried bytes.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    // U+1F600 is held in a QString as the pair D83D DE00. The two halves must be joined into the
    // four bytes F0 9F 98 80 and not be taken for stand-alone units that carry raw bytes.
    EXPECT_EQ(TDLSQLiteDatabase::FileNameBytes(emoji), QByteArray("\xf0\x9f\x98\x80"));
}

// Another process writes to the file for a moment: the open waits for it within the busy
// timeout instead of failing at once.
TEST_P(ConnectSequence, AnOpenWaitsForAnExclusiveLockThatClears)
{
    // The connection that made the file lives until the end of this statement, so it holds no lock
    // of its own when the other process starts.
    const QString file = OpenNew(FDriver, QStringLiteral("busy.db"))->FileName();
    QProcess holder;
    holder.start(QStringLiteral(DORVANE_LOCK_HOLDER),
                 {QStringLiteral("--exclusive-for"), QStringLiteral("800"), GetParam(), file});
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(holder.waitForReadyRead(5000)) << holder.readAllStandardError().toStdString();
    // The other process prints this line once it holds the lock. Opening before that could succeed
    // without any waiting and would test nothing.
    ASSERT_EQ(holder.readLine().trimmed(), QByteArray("locked"));
    auto db = NewConnection(FDriver, file);
    EXPECT_NO_THROW(db->SetConnected(true));
    EXPECT_TRUE(db->Connected());
    EXPECT_TRUE(holder.waitForFinished(5000));
    EXPECT_EQ(holder.exitCode(), 0);
    // EXPECT_NO_THROW does not end the test when it fails, so the query runs only if the
    // connection did open.
    if (db->Connected()) {
        EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("3"));
    }
}

DORVANE_BOTH_ENGINES(ConnectSequence);

// --- Thread affinity ---------------------------------------------------------------

using OwnerThreadCheck = EngineTest;

struct TOwnerEntry
{
    const char* Name;
    std::function<void(TDLSQLiteDatabase&)> Call;
};

// Each call receives the connection as an argument, so the same code can run first on the owning
// thread and then on another. The transaction is rolled back within its entry, so the next entry
// does not start inside it.
const TOwnerEntry OwnerEntries[] = {
    {"a statement", [](TDLSQLiteDatabase& db) { db.Execute(QStringLiteral("select count(*) from t")); }},
    {"a transaction",
     [](TDLSQLiteDatabase& db) {
         db.BeginTransaction();
         db.Rollback();
     }},
    {"the cursor holders", [](TDLSQLiteDatabase& db) { db.RegisterCursorHolder(nullptr); }},
    {"the idle reset", [](TDLSQLiteDatabase& db) { (void)db.ResetIdleHandles(); }},
};

TEST_P(OwnerThreadCheck, AnEntryCalledFromAnotherThreadIsReportedInDebugBuilds)
{
#ifdef QT_NO_DEBUG
    GTEST_SKIP() << "the owner-thread check exists in Debug builds only";
#else
    auto db = OpenNew(FDriver);
    const TWrongThreadHandler previous = SetWrongThreadHandler(&RecordWrongThread);
    // The handler goes back on every way out, including the early return of a failed ASSERT, so
    // later tests do not report into this list.
    const TScopeExit restore([previous]() noexcept { SetWrongThreadHandler(previous); });
    for (const TOwnerEntry& entry : OwnerEntries) {
        SCOPED_TRACE(entry.Name);
        // Emptied for each entry, since a report left by the previous call would make this one
        // look reported.
        WrongThreadEntries.clear();
        entry.Call(*db);
        EXPECT_TRUE(WrongThreadEntries.empty()) << "the owner thread is reported";
        // The main thread only waits meanwhile, so the connection is never used by two
        // threads at once.
        std::thread other([&] { entry.Call(*db); });
        other.join();
        // An ASSERT and not an EXPECT, because front() on an empty vector below would be
        // undefined.
        ASSERT_FALSE(WrongThreadEntries.empty());
        EXPECT_NE(WrongThreadEntries.front().find("TDLSQLiteDatabase::"), std::string::npos)
            << WrongThreadEntries.front();
    }
#endif
}

TEST_P(OwnerThreadCheck, AConnectionMadeOnAWorkerBelongsToThatWorker)
{
    const QString file = CreateFile(FDriver, QStringLiteral("worker.db"));
    const TWrongThreadHandler previous = SetWrongThreadHandler(&RecordWrongThread);
    const TScopeExit restore([previous]() noexcept { SetWrongThreadHandler(previous); });
    WrongThreadEntries.clear();
    QString count;
    std::thread worker([&] {
        // The connection is made, used and destroyed inside this function, so its whole life is
        // spent on the worker and no call should be reported.
        TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, file);
        db->SetConnected(true);
        db->Execute(QStringLiteral("create table t(x); insert into t values (1), (2)"));
        count = db->GetStringValue(QStringLiteral("select count(*) from t"));
    });
    worker.join();
    // front() is evaluated only when the expectation fails, and then the list has an entry. The
    // join above makes both the list and count readable here.
    EXPECT_TRUE(WrongThreadEntries.empty()) << WrongThreadEntries.front();
    EXPECT_EQ(count, QStringLiteral("2"));
}

DORVANE_BOTH_ENGINES(OwnerThreadCheck);

// --- Checks on a damaged file -----------------------------------------------------------

// A file whose table t has a leaf page overwritten: the engine's checks write their report
// and then stop with an error.
class DamagedFileChecks : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!FDriver)
            return;
        FFile = Path(QStringLiteral("damaged.db"));
        auto db = NewConnection(FDriver, FFile);
        // The page size is given outright because the damage below is placed by counting pages of
        // 4096 bytes.
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        // The 2000 rows make t spread over many leaf pages. The index is created after them, so
        // the low page numbers belong to the table and the overwritten page is one of its leaves.
        db->Execute(
            QStringLiteral("create table t(id integer primary key, name text);"
                           "with recursive c(i) as (select 1 union all select i + 1 from c where i < 2000) "
                           "insert into t select i, printf('Zeile %05d — größer', i) from c;"
                           "create index t_name on t(name);"));
        // Closes the file before its bytes are changed from outside; an open connection could
        // still answer from pages it had read earlier.
        db.reset();
        QFile file(FFile);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // SQLite counts pages from 1, so offset 5 * 4096 = 20480 is the start of page 6, the
        // number that the expected reports name.
        ASSERT_TRUE(file.seek(5 * 4096));
        // 0xAB is no valid type for a b-tree page, so the engine cannot read the page at all. The
        // code 11 in its report is SQLITE_CORRUPT.
        ASSERT_EQ(file.write(QByteArray(4096, char(0xAB))), 4096);
    }
    QString FFile;
};

TEST_P(DamagedFileChecks, TheIntegrityReportKeepsTheEnginesLinesAndEndsWithItsError)
{
    auto db = NewConnection(FDriver, FFile);
    db->SetConnected(true);
    // The engine gives its findings as one row of lines; the error follows as a row.
    EXPECT_EQ(db->IntegrityCheck(),
              QStringLiteral("*** in database main ***\nPage 6: btreeInitPage() returns error "
                             "code 11\r\ndatabase disk image is malformed\r\n"));
}

TEST_P(DamagedFileChecks, ColumnValuesKeepTheRowsReadBeforeTheError)
{
    auto db = NewConnection(FDriver, FFile);
    db->SetConnected(true);
    // The old engine's quick check reports without an error; the full check ends in one
    // on both.
    for (const char* pragma :
         {"pragma integrity_check", "pragma quick_check", "pragma main.integrity_check"}) {
        SCOPED_TRACE(pragma);
        // The list starts with an entry to show that values are appended, and that neither the
        // entry nor the rows already read are lost when the error is thrown.
        QStringList lines{QStringLiteral("kept")};
        QString error;
        try {
            db->GetColumnValues(QString::fromLatin1(pragma), lines, 0);
        } catch (const ESQLiteException& e) {
            error = e.Message();
        }
        if (QByteArray(pragma).contains("integrity")) {
            EXPECT_TRUE(error.startsWith(QLatin1String("database disk image is malformed")))
                << error.toStdString();
        }
        // The same list is expected whether or not the call threw, so this check stands outside
        // the branch on the error.
        EXPECT_EQ(
            lines,
            QStringList({"kept", "*** in database main ***\nPage 6: btreeInitPage() returns error code 11"}));
    }
}

DORVANE_BOTH_ENGINES(DamagedFileChecks);

// A name beginning with "file:" is a file in the current folder, never a URI.
TEST_F(ConnectionTest, ANameBeginningWithFileIsAPlainFile)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    // The current folder belongs to the whole process, so it is noted here and put back at the end
    // for the tests that follow.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Path(QString())));
    const TScopeExit restore([&] { QDir::setCurrent(before); });
    // Read as a URI, mode=memory would make a database without a file. The file on disk under the
    // full name, question mark included, and the table found after reopening both rule that out.
    auto db = NewConnection(driver, QStringLiteral("file:plain.db?mode=memory"));
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    db->Execute(QStringLiteral("create table kept(x)"));
    db->SetConnected(false);
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("file:plain.db?mode=memory"))));
    db->SetConnected(true);
    EXPECT_TRUE(db->TableExists(QStringLiteral("kept")));
}

// --- Keys ------------------------------------------------------------------------------

TEST_F(ConnectionTest, AKeyOnAnEngineWithoutEncryptionIsRefused)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    OpenNew(driver, QStringLiteral("plain.db"));
    auto db = NewConnection(driver, Path(QStringLiteral("plain.db")));
    // Setting the key raises no error by itself; the refusal is expected when the connection is
    // opened.
    db->SetEncryptionKeys(QStringLiteral("main"), "secret");
    const ESQLiteException e = ErrorOf([&] { db->SetConnected(true); });
    EXPECT_EQ(e.Message(), QStringLiteral("SQLite library does not support encryption."));
    EXPECT_TRUE(e.IsFatal());
    EXPECT_FALSE(db->Connected());
}

// These tests take no engine parameter and fetch the cipher engine themselves. A skip raised in
// SetUp keeps the test body from running, so the bodies may use FDriver without a check.
class EncryptedFiles : public ConnectionTest
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(CipherEngine);
        if (!FDriver)
            GTEST_SKIP() << "libsqlcipher.so.0 cannot be loaded here";
    }
    TSQLite3Driver* FDriver = nullptr;
};

TEST_F(EncryptedFiles, RandomBytesWithAKeyAreNotADatabase)
{
    const QString file = Path(QStringLiteral("noise.db"));
    WriteFile(file, RandomBytes(8192));
    auto db = NewConnection(FDriver, file);
    db->SetEncryptionKeys(QStringLiteral("main"), "secret");
    const ESQLiteException e = ErrorOf([&] { db->SetConnected(true); });
    EXPECT_EQ(e.Message(),
              QStringLiteral("File is encrypted or not a SQLite3 database or encryption key does not match"));
    EXPECT_TRUE(e.IsFatal());
    // The engine's code 26 is SQLITE_NOTADB. The test below expects the same message for a wrong
    // key, because the decrypted header is noise in that case too.
    EXPECT_EQ(e.GetParam(QStringLiteral("ErrorCode")), QStringLiteral("26"));
    EXPECT_EQ(db->GetStatus(), dsAccessError);
}

TEST_F(EncryptedFiles, OnlyTheRightKeyOpensTheFile)
{
    const QString file = Path(QStringLiteral("secret.db"));
    {
        auto db = NewConnection(FDriver, file);
        // SQLCipher pages are 1024 bytes unless its own cipher pragma says otherwise.
        db->CreateDatabase(0, 1024, QStringLiteral("UTF-8"), "right key");
        db->Execute(QStringLiteral("create table t(x); insert into t values (42);"));
    }
    auto db = NewConnection(FDriver, file);
    db->SetEncryptionKeys(QStringLiteral("main"), "wrong key");
    const ESQLiteException e = ErrorOf([&] { db->SetConnected(true); });
    EXPECT_EQ(e.Message(),
              QStringLiteral("File is encrypted or not a SQLite3 database or encryption key does not match"));
    // The same object is used again after the failed attempt: a new key replaces the old one, and
    // the next open must not be held back by the first failure.
    db->SetEncryptionKeys(QStringLiteral("main"), "right key");
    db->SetConnected(true);
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select x from t")), QStringLiteral("42"));
}

// Whatever page size is asked for, a keyed file must stay readable with the key alone:
// the cipher fixes its own page size, and a different plain page size corrupts the file
// once it spans more than a few pages.
TEST_F(EncryptedFiles, AKeyedFileOfManyPagesReadsBackWhateverPageSizeWasAsked)
{
    for (const int pageSize : {512, 1024, 4096, 8192}) {
        SCOPED_TRACE(pageSize);
        const QString file = Path(QStringLiteral("paged%1.db").arg(pageSize));
        {
            auto db = NewConnection(FDriver, file);
            db->CreateDatabase(0, pageSize, QStringLiteral("UTF-8"), "page key");
            // 400 rows of 600 random bytes are 240,000 bytes, which is more than 230 pages of
            // 1024. That takes the file well past the few pages that could still look right with a
            // mismatched size.
            db->Execute(QStringLiteral("create table t(id integer primary key, v);"
                                       "with recursive n(i) as (select 1 union all select i + 1 from n"
                                       " where i < 400) insert into t select i, randomblob(600) from n;"));
        }
        auto db = NewConnection(FDriver, file);
        db->SetEncryptionKeys(QStringLiteral("main"), "page key");
        db->SetConnected(true);
        EXPECT_EQ(db->GetStringValue(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));
        EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("400"));
    }
}

TEST_F(EncryptedFiles, KeysAreLearnedFromAttachAndForgottenOnDetach)
{
    auto db = NewConnection(FDriver, Path(QStringLiteral("main.db")));
    db->CreateDatabase(0, 1024, QStringLiteral("UTF-8"), "first key");
    db->Execute(QStringLiteral("create table t(x)"));
    const QString aux = Path(QStringLiteral("aux.db"));
    {
        auto file = NewConnection(FDriver, aux);
        file->CreateDatabase(0, 1024, QStringLiteral("UTF-8"), "aux secret");
    }
    // The key is given in the statement alone and not through SetEncryptionKeys, so the connection
    // has to learn it from the SQL it runs. Detaching must drop it again.
    db->Execute(QStringLiteral("attach '%1' as aux key 'aux secret'").arg(aux));
    EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("aux")), QByteArray("aux secret"));
    QStringList names;
    db->GetDatabaseNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("main"), QStringLiteral("aux")}));
    db->Execute(QStringLiteral("detach aux"));
    EXPECT_TRUE(db->GetEncryptionKeys(QStringLiteral("aux")).isEmpty());
    db->Execute(QStringLiteral("pragma hexrekey = '414243'"));
    // The digits 41, 42 and 43 are the bytes A, B and C, so the stored key is the decoded one and
    // not the hex text.
    EXPECT_EQ(db->GetEncryptionKeys(QStringLiteral("main")), QByteArray("ABC"));
    db->SetConnected(false);
    // The list still holds main and aux from the call above. An empty result shows that this
    // getter clears what it is given.
    db->GetDatabaseNames(names);
    EXPECT_TRUE(names.isEmpty());
    db->SetConnected(true); // the rekeyed file opens with the learned key
    EXPECT_TRUE(db->TableExists(QStringLiteral("t")));
}

// --- Collations, progress ----------------------------------------------------------------

TEST_F(ConnectionTest, GenericCollationsAreInstalledOnlyWhenAskedFor)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    db->Execute(QStringLiteral("create table n(v text); insert into n values ('10'), ('9'), ('a'), ('A');"));
    const QString numeric =
        QStringLiteral("select v from n where v <> 'a' and v <> 'A' order by v collate NumericString");
    // The engine rejects a statement that names an unknown collation. This shows that nothing is
    // registered until the setting below asks for it, here on a connection that is already open.
    EXPECT_THROW((void)db->GetRecordSet(numeric), ESQLiteException);
    db->SetAutoInstallGenericCollations(true);
    QStringList values;
    db->GetValues(numeric, values);
    // As plain text "10" would sort before "9"; compared as numbers, 9 comes first.
    EXPECT_EQ(values, (QStringList{QStringLiteral("9"), QStringLiteral("10")}));
    EXPECT_EQ(db->GetStringValue(
                  QStringLiteral("select count(distinct v collate IUNICODE) from n where v in ('a','A')")),
              QStringLiteral("2"));
    // A name with no meaning of its own gets an order that ignores case, so a and A count as one
    // value, where IUNICODE above kept them as two.
    EXPECT_EQ(db->GetStringValue(
                  QStringLiteral("select count(distinct v collate whatever) from n where v in ('a','A')")),
              QStringLiteral("1"));
}

// Values as users keep them in a column sorted by these collations: numbers in several
// spellings, texts that start or end like numbers, other scripts, blanks and the empty text.
const QStringList MixedCollationValues = {
    QStringLiteral("2"),
    QStringLiteral("10"),
    QStringLiteral("1a"),
    QStringLiteral("1"),
    QStringLiteral("1.0"),
    QStringLiteral(" 1"),
    QStringLiteral("1e1"),
    QStringLiteral("1E1"),
    QStringLiteral("-0"),
    QStringLiteral("0"),
    QStringLiteral("+3"),
    QStringLiteral(".5"),
    QStringLiteral("5."),
    QStringLiteral("1,5"),
    QStringLiteral("0x10"),
    QStringLiteral("1e999"),
    QStringLiteral("-1e999"),
    QStringLiteral("1e-999"),
    QStringLiteral("nan"),
    QStringLiteral("inf"),
    QStringLiteral("-"),
    QStringLiteral("."),
    QStringLiteral("e5"),
    QStringLiteral(""),
    QStringLiteral("   "),
    QStringLiteral("abc"),
    QStringLiteral("ABC"),
    QStringLiteral("Abc"),
    QStringLiteral("zebra"),
    QStringLiteral("Zebra"),
    QStringLiteral("apple"),
    QString::fromUtf8("äpple"),
    QString::fromUtf8("Äpple"),
    QString::fromUtf8("ß"),
    QStringLiteral("ss"),
    QString::fromUtf8("é"),
    QStringLiteral("E"),
    QString::fromUtf8("١٢"),
    QString::fromUtf8("日本"),
    QString::fromUtf8("😀"),
    QStringLiteral("line\none"),
    QStringLiteral("9007199254740993"),
    QStringLiteral("9007199254740992"),
};

struct TCollationCase
{
    const char* Name;
    bool Strict; // only identical texts tie; otherwise texts equal without case tie
};

// The last row stands for names the class does not treat specially; they share the order that
// ignores case.
const TCollationCase RegisteredCollations[] = {
    {"NUMERICSTRING", false},
    {"IUNICODE", true},
    {"ANY_OTHER_NAME", false},
};

using TCollationParam = std::tuple<QString, TCollationCase>;

// EngineName expects the info of a test whose parameter is the engine alone, so one is built here
// from the first half of the pair and the same index. The collation's name follows after an
// underscore.
std::string CollationParamName(const ::testing::TestParamInfo<TCollationParam>& info)
{
    return EngineName({std::get<0>(info.param), info.index}) + "_" + std::get<1>(info.param).Name;
}

class CollationOrder : public ConnectionTest, public ::testing::WithParamInterface<TCollationParam>
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(std::get<0>(GetParam()));
        if (!FDriver)
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
        FDb = OpenNew(FDriver);
        // Switched on before any statement names a collation, because the connection opens without
        // these collations.
        FDb->SetAutoInstallGenericCollations(true);
    }

    [[nodiscard]] QString Collation() const { return QString::fromLatin1(std::get<1>(GetParam()).Name); }

    // Fills table vals(i, v) with the values, i being the index in the list.
    void StoreValues(const QStringList& values, const QString& table = QStringLiteral("vals"))
    {
        FDb->Execute(QStringLiteral("create table %1(i integer primary key, v text)").arg(table));
        const TSQLite3Driver& driver = *FDriver;
        // One transaction around all inserts. Without it each row would be a commit of its own,
        // which is slow with the thousands of values of the index test.
        FDb->Execute(QStringLiteral("begin"));
        sqlite3_stmt* stmt = nullptr;
        const QByteArray insert = QStringLiteral("insert into %1(i, v) values (?, ?)").arg(table).toUtf8();
        ASSERT_EQ(driver.sqlite3_prepare_v2(FDb->Handle(), insert.constData(), -1, &stmt, nullptr),
                  SQLITE_OK);
        for (int i = 0; i < values.size(); ++i) {
            driver.sqlite3_bind_int(stmt, 1, i);
            // The length is in bytes, two for each UTF-16 unit. Binding the text, rather than
            // writing it into the SQL, keeps line breaks, blanks and other scripts exactly as they
            // are, and SQLITE_TRANSIENT makes the engine take its own copy.
            driver.sqlite3_bind_text16(stmt, 2, values[i].utf16(), int(values[i].size() * 2),
                                       SQLITE_TRANSIENT);
            EXPECT_EQ(driver.sqlite3_step(stmt), SQLITE_DONE);
            // A statement that has run must be reset before new values can be bound for the next
            // row.
            driver.sqlite3_reset(stmt);
        }
        driver.sqlite3_finalize(stmt);
        FDb->Execute(QStringLiteral("commit"));
    }

    // The collation's answer for every ordered pair, -1, 0 or 1, asked of the engine.
    std::vector<std::vector<int>> CompareMatrix(int count)
    {
        // 9 can never be an answer, as the query gives -1, 0 or 1. A cell that still holds it
        // means the pair was not returned.
        std::vector<std::vector<int>> matrix(std::size_t(count), std::vector<int>(std::size_t(count), 9));
        // The difference of the two comparisons is the sign: for 2 and 10 in numeric order it is 0
        // - 1 = -1. Joining the table with itself gives each ordered pair, so both directions are
        // really asked, and 43 values give 1849 rows.
        const QString sql = QStringLiteral("select a.i, b.i, (a.v collate %1 > b.v) - (a.v collate %1 < b.v) "
                                           "from vals a, vals b")
                                .arg(Collation());
        const auto rows = FDb->GetRecordSet(sql);
        for (int r = 0; r < rows->RecordCount(); ++r)
            matrix[std::size_t(rows->GetValue(r, 0).toInt())][std::size_t(rows->GetValue(r, 1).toInt())] =
                rows->GetValue(r, 2).toInt();
        return matrix;
    }

    TSQLite3Driver* FDriver = nullptr;
    TOwned<TDLSQLiteDatabase> FDb;
};

// The quotes make blanks and the empty text visible in a failure message.
QString Shown(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

TEST_P(CollationOrder, IsATotalOrderConsistentWithEquality)
{
    const QStringList& values = MixedCollationValues;
    const int n = int(values.size());
    StoreValues(values);
    const auto c = CompareMatrix(n);
    const bool strict = std::get<1>(GetParam()).Strict;
    for (int a = 0; a < n; ++a) {
        for (int b = 0; b < n; ++b) {
            const int ab = c[std::size_t(a)][std::size_t(b)];
            ASSERT_NE(ab, 9);
            // For a value paired with itself this demands ab = -ab, so each value must also be
            // equal to itself.
            EXPECT_EQ(ab, -c[std::size_t(b)][std::size_t(a)])
                << "antisymmetry: " << Shown(values[a]).toStdString() << " "
                << Shown(values[b]).toStdString();
            // Equality follows the spelling and not the number: 1 and 1.0 must differ in all three
            // collations, while 1e1 and 1E1 tie wherever case is ignored. A looser tie would make
            // a unique index reject different texts.
            const bool same =
                strict ? values[a] == values[b] : values[a].compare(values[b], Qt::CaseInsensitive) == 0;
            EXPECT_EQ(ab == 0, same) << "equality: " << Shown(values[a]).toStdString() << " "
                                     << Shown(values[b]).toStdString();
        }
    }
    int broken = 0;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            for (int x = 0; x < n; ++x) {
                const int ab = c[std::size_t(a)][std::size_t(b)];
                const int bx = c[std::size_t(b)][std::size_t(x)];
                const int ax = c[std::size_t(a)][std::size_t(x)];
                // From a <= b and b <= x must follow a <= x, and if either step is strictly
                // smaller, so must be the whole. With ab = -1, bx = 0 and ax = 0 the middle value
                // would tie with x while a did not tie with b, and that counts as broken.
                if (ab <= 0 && bx <= 0 && (ax > 0 || (ax == 0 && (ab < 0 || bx < 0)))) {
                    // All failures are counted, but only the first five are printed: 43 values
                    // make 79,507 triples, and one faulty rule could break a great many of them.
                    if (++broken <= 5)
                        ADD_FAILURE() << "transitivity: " << Shown(values[a]).toStdString()
                                      << " <= " << Shown(values[b]).toStdString()
                                      << " <= " << Shown(values[x]).toStdString();
                }
            }
    EXPECT_EQ(broken, 0);
}

TEST_P(CollationOrder, NumbersComeFirstAndInValueOrder)
{
    if (Collation() != QLatin1String("NUMERICSTRING"))
        GTEST_SKIP() << "only the numeric collation orders numbers by value";
    // " 3 " counts as a number in spite of its blanks, while "1,5" and "1a" are texts and come
    // after all numbers. 10 and 1e1 have the same value but are not equal, so their fixed order is
    // part of the expectation.
    StoreValues({QStringLiteral("10"), QStringLiteral("1a"), QStringLiteral("2"), QStringLiteral("-1.5"),
                 QStringLiteral("1,5"), QStringLiteral("abc"), QStringLiteral("1e1"), QStringLiteral(" 3 ")});
    QStringList sorted;
    FDb->GetValues(QStringLiteral("select v from vals order by v collate NUMERICSTRING"), sorted);
    EXPECT_EQ(sorted, (QStringList{QStringLiteral("-1.5"), QStringLiteral("2"), QStringLiteral(" 3 "),
                                   QStringLiteral("10"), QStringLiteral("1e1"), QStringLiteral("1,5"),
                                   QStringLiteral("1a"), QStringLiteral("abc")}));
}

// The order lands in index pages, so a file indexed under one locale must read the same
// under another: the sorted values are compared under two locales that order letters
// differently. Each run uses a fresh thread, as a collator made once per thread would
// otherwise keep the first locale.
TEST_P(CollationOrder, DoesNotFollowTheLocale)
{
    StoreValues(MixedCollationValues);
    // The index i as second key settles ties such as abc, ABC and Abc. Without it their order
    // would be open and the two runs could differ for no reason of the collation.
    const QString sql = QStringLiteral("select v from vals order by v collate %1, i").arg(Collation());
    const TSQLite3Driver& driver = *FDriver;
    // The reader thread works on the raw handle through the driver and not through FDb, whose
    // calls belong to the thread that made it. This thread waits in join meanwhile, so the handle
    // has one user at a time.
    sqlite3* handle = FDb->Handle();
    auto sortedUnder = [&](const char* localeName) {
        QLocale::setDefault(QLocale(QString::fromLatin1(localeName)));
        QStringList sorted;
        std::thread reader([&] {
            sqlite3_stmt* stmt = nullptr;
            const QByteArray utf8 = sql.toUtf8();
            // On failure the list stays empty. The size check at the end catches this, since two
            // empty lists would otherwise compare as equal.
            if (driver.sqlite3_prepare_v2(handle, utf8.constData(), -1, &stmt, nullptr) != SQLITE_OK)
                return;
            while (driver.sqlite3_step(stmt) == SQLITE_ROW)
                sorted.append(
                    QString::fromUtf16(static_cast<const char16_t*>(driver.sqlite3_column_text16(stmt, 0)),
                                       driver.sqlite3_column_bytes16(stmt, 0) / 2));
            driver.sqlite3_finalize(stmt);
        });
        reader.join();
        // The default locale applies to the whole process, so it is set back to C before the
        // result is returned.
        QLocale::setDefault(QLocale::c());
        return sorted;
    };
    const QStringList swedish = sortedUnder("sv_SE");
    const QStringList german = sortedUnder("de_DE");
    ASSERT_EQ(swedish.size(), MixedCollationValues.size());
    EXPECT_EQ(swedish, german);
}

// 10,000 distinct mixed values under an index with the collation: the engine's own check
// must find the index whole, and each value must be found through the index.
TEST_P(CollationOrder, AnIndexedTableStaysSoundAndFindsEveryValue)
{
    QStringList values;
    const QStringList words = {QStringLiteral("a"),       QStringLiteral("Zz"),     QString::fromUtf8("Öl"),
                               QString::fromUtf8("日本"), QStringLiteral("x y\nz"), QStringLiteral("")};
    // Eight spellings take turns by i % 8, so numbers, near-numbers and words lie mixed in the
    // index. For example 9 gives "9a", 10 gives "1.3", 11 gives "11e1", 12 gives "a12", 13 gives "
    // -13", 14 gives "4,2" and 15 gives "0xf".
    for (int i = 0; values.size() < 10000; ++i) {
        switch (i % 8) {
        case 0:
            values << QString::number(i);
            break;
        case 1:
            values << QString::number(i) + QStringLiteral("a");
            break;
        case 2:
            values << QStringLiteral("%1.%2").arg(i / 7).arg(i % 7);
            break;
        case 3:
            values << QStringLiteral("%1e%2").arg(i % 97).arg(i % 5);
            break;
        case 4:
            values << words[i % words.size()] + QString::number(i);
            break;
        case 5:
            values << QStringLiteral(" %1").arg(-i);
            break;
        case 6:
            values << QStringLiteral("%1,%2").arg(i / 3).arg(i % 3);
            break;
        default:
            values << QStringLiteral("0x%1").arg(i, 0, 16);
            break;
        }
    }
    // The form with e repeats, as i % 97 and i % 5 come round again after 485 steps. Repeated
    // texts must go, because each lookup below expects exactly one row.
    values.removeDuplicates();
    const bool strict = std::get<1>(GetParam()).Strict;
    if (!strict) {
        // Texts equal without case are one key here; keep one of each.
        QSet<QString> folded;
        QStringList kept;
        for (const QString& v : values)
            if (!folded.contains(v.toCaseFolded())) {
                folded.insert(v.toCaseFolded());
                kept << v;
            }
        // The list is replaced before it is stored, so a value's position still equals its key i
        // in the table, which the lookup compares.
        values = kept;
    }
    StoreValues(values);
    FDb->Execute(QStringLiteral("create index vals_v on vals(v collate %1)").arg(Collation()));
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("pragma integrity_check")), QStringLiteral("ok"));

    const TSQLite3Driver& driver = *FDriver;
    sqlite3_stmt* stmt = nullptr;
    // With "indexed by" the statement fails to prepare if the index cannot serve it, so the engine
    // cannot quietly scan the table and hide an index that does not work.
    const QByteArray lookup =
        QStringLiteral("select count(*), min(i) from vals indexed by vals_v where v = ? collate %1")
            .arg(Collation())
            .toUtf8();
    ASSERT_EQ(driver.sqlite3_prepare_v2(FDb->Handle(), lookup.constData(), -1, &stmt, nullptr), SQLITE_OK);
    int missed = 0;
    for (int i = 0; i < values.size(); ++i) {
        const QString& v = values[i];
        driver.sqlite3_bind_text16(stmt, 1, v.utf16(), int(v.size() * 2), SQLITE_TRANSIENT);
        ASSERT_EQ(driver.sqlite3_step(stmt), SQLITE_ROW);
        // Both parts matter: a count of 1 shows that no other text ties with the value, and the
        // smallest i shows that the row found is the value's own.
        if (driver.sqlite3_column_int(stmt, 0) != 1 || driver.sqlite3_column_int(stmt, 1) != i) {
            if (++missed <= 5)
                ADD_FAILURE() << "lookup of " << Shown(v).toStdString() << " found "
                              << driver.sqlite3_column_int(stmt, 0) << " rows";
        }
        driver.sqlite3_reset(stmt);
    }
    driver.sqlite3_finalize(stmt);
    EXPECT_EQ(missed, 0);
}

// Two engines and three collations give six runs of each test in the group.
INSTANTIATE_TEST_SUITE_P(Engines, CollationOrder,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(RegisteredCollations)),
                         CollationParamName);

class TStopper : public TObject
{
public:
    // Says stop at the first call, whatever the sender, so the statement ends as soon as the
    // engine reports progress once.
    void Stop(TObject*, bool& goOn) { goOn = false; }
};

TEST_F(ConnectionTest, AProgressHandlerThatSaysStopInterruptsTheStatement)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    TStopper stopper;
    db->OnProgress = TProgressEvent(&stopper, &TStopper::Stop);
    // Counting up to a million keeps the engine busy long enough for the progress event to fire; a
    // short query could finish before it is ever called.
    const ESQLiteException e = ErrorOf([&] {
        (void)db->GetStringValue(
            QStringLiteral("with recursive c(n) as (select 1 union all select n + 1 from c "
                           "where n < 1000000) select count(*) from c"));
    });
    // The engine's code 9 is SQLITE_INTERRUPT, which separates a requested stop from a statement
    // that failed by itself.
    EXPECT_EQ(e.GetParam(QStringLiteral("ErrorCode")), QStringLiteral("9"));
}

} // namespace
