/*
 * Checks how a connection treats the objects that depend on it: cursor holders it asks to let go,
 * handles and spare statements it gives up when it closes, and observers it calls. The usual test
 * opens a fresh database, puts a fake holder or observer in place, drives the connection and then
 * reads counters or its state. The CursorHolders tests run on both engines, the ConnectionTest
 * ones on the system engine. The fake holders are locals, so the tests unregister them before they
 * go out of scope.
 */
#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"
#include "Kiv.System.ScopeExit.h"

#include <QElapsedTimer>

#include <future>
#include <thread>

namespace {

// A holder with an engine statement of its own that it finalizes when asked to release.
class TTestHolder : public IDLCursorHolder
{
public:
    TDLSQLiteDatabase* Db = nullptr;
    // Owned here: a release finalizes it and leaves null, so releasing twice finalizes once.
    sqlite3_stmt* Stmt = nullptr;
    IDLCursorHolder* UnregisterOnRelease = nullptr;
    int Releases = 0;
    bool Reading = false;

    // Unregisters the other holder before finalizing, so the connection's list changes while
    // ReleaseCursors is still calling its holders.
    void ReleaseCursor() override
    {
        ++Releases;
        if (UnregisterOnRelease)
            Db->UnregisterCursorHolder(UnregisterOnRelease);
        if (Stmt)
            Db->SQLite3Driver()->sqlite3_finalize(Stmt);
        Stmt = nullptr;
    }
    bool IsCursorReading() override { return Reading; }
    sqlite3_stmt* CursorStatement() override { return Stmt; }
};

using CursorHolders = EngineTest;

// The third holder takes the second out during the release. The second then stays at 0, which
// holds only because the third is asked before it, although registered later; the first,
// registered earliest, must still get its turn.
TEST_P(CursorHolders, AHolderThatUnregistersOthersDoesNotDerailTheRelease)
{
    auto db = OpenNew(FDriver);
    TTestHolder first, second, third;
    for (TTestHolder* holder : {&first, &second, &third}) {
        holder->Db = db.get();
        db->RegisterCursorHolder(holder);
    }
    third.UnregisterOnRelease = &second;
    db->ReleaseCursors();
    EXPECT_EQ(third.Releases, 1);
    EXPECT_EQ(second.Releases, 0);
    EXPECT_EQ(first.Releases, 1);
    db->UnregisterCursorHolder(&second); // not registered any more: nothing happens
    db->ReleaseCursors();
    EXPECT_EQ(first.Releases, 2);
    EXPECT_EQ(third.Releases, 2);
    db->UnregisterCursorHolder(&first);
    db->UnregisterCursorHolder(&third);
}

// The reading holder puts the idle reset off past the second or so it takes otherwise. Once
// Reading is false the reset comes without another NoteRead, so a reset put off is tried again; a
// lock time of 0 marks it as done.
TEST_P(CursorHolders, TheIdleResetWaitsWhileAHolderReads)
{
    auto db = OpenNew(FDriver);
    TTestHolder holder;
    holder.Db = db.get();
    holder.Reading = true;
    db->RegisterCursorHolder(&holder);
    db->NoteRead();
    EXPECT_FALSE(PumpUntil([&] { return db->GetLastLockTime() == 0; }, 1300));
    holder.Reading = false;
    EXPECT_TRUE(PumpUntil([&] { return db->GetLastLockTime() == 0; }, 1000));
    EXPECT_EQ(holder.Releases, 1);
    db->UnregisterCursorHolder(&holder);
}

// Closing finalizes the statement, but the handle keeps its place in the script: after the
// reconnect Prepare goes on with the second statement, its leading blank included. Complete is
// then true although that statement has not run; it tells that no text is left.
TEST_P(CursorHolders, OpenStatementsAreListedWithTheirText)
{
    auto db = OpenNew(FDriver);
    TOwned<TSQLiteSQLHandle> handle = db->CreateSQLHandle(QStringLiteral("select y from t; select 2"));
    db->Prepare(*handle);
    std::vector<TOpenStatement> statements;
    db->GetOpenStatements(statements);
    ASSERT_EQ(statements.size(), 1u);
    EXPECT_EQ(statements[0].SQL, QStringLiteral("select y from t;"));
    EXPECT_EQ(statements[0].Statement, handle->Handle());
    EXPECT_FALSE(db->IsOwnStatement(nullptr));
    db->SetConnected(false);
    EXPECT_FALSE(handle->Prepared()); // finalized with the connection
    db->SetConnected(true);
    db->Prepare(*handle);
    EXPECT_EQ(handle->CurrentStatement(), QStringLiteral(" select 2"));
    EXPECT_TRUE(handle->Complete());
}

// A statement handed back to the connection is taken again only for its own text, as if
// compiled anew: at its start, holding no lock, with no value of its last owner bound, and
// never after the schema changed or the connection closed.
TEST_P(CursorHolders, ASpareStatementIsTakenBackAsGoodAsNew)
{
    auto db = OpenNew(FDriver);
    TSQLite3Driver& driver = *FDriver;
    // Compiles only the first statement of the text; the null tail argument means the rest goes
    // unnoticed.
    const auto compiled = [&](const char* text) {
        TSQLite3Statement stmt(driver);
        EXPECT_EQ(driver.sqlite3_prepare_v2(db->Handle(), text, -1, stmt.Out(), nullptr), SQLITE_OK);
        return stmt;
    };
    const QString byKey = QStringLiteral("select y from t where x = ?");
    TSQLite3Statement stmt = compiled("select y from t where x = ?");
    // Binding 2 and stopping on a row leaves a value, a position and a read lock behind, which
    // KeepSpareStatement has to clear.
    driver.sqlite3_bind_int64(stmt.Get(), 1, 2);
    ASSERT_EQ(driver.sqlite3_step(stmt.Get()), SQLITE_ROW);
    db->KeepSpareStatement(byKey, std::move(stmt));
    EXPECT_EQ(db->OpenStatementCount(), 0);
    // An engine may lack this entry point; the check then compares the constant with itself.
    EXPECT_EQ(driver.sqlite3_txn_state ? driver.sqlite3_txn_state(db->Handle(), nullptr) : SQLITE_TXN_NONE,
              SQLITE_TXN_NONE);
    EXPECT_FALSE(db->TakeSpareStatement(QStringLiteral("select y from t")));
    TSQLite3Statement taken = db->TakeSpareStatement(byKey);
    ASSERT_TRUE(taken);
    // A comparison with NULL matches no row; had the bound 2 survived, this step would give a row.
    EXPECT_EQ(driver.sqlite3_step(taken.Get()), SQLITE_DONE); // x = NULL
    EXPECT_FALSE(db->TakeSpareStatement(byKey));              // one owner at a time

    // Compiled from the first of two statements, it does not stand for the whole text.
    db->KeepSpareStatement(QStringLiteral("select 1; select 2"), compiled("select 1; select 2"));
    EXPECT_FALSE(db->TakeSpareStatement(QStringLiteral("select 1; select 2")));

    db->KeepSpareStatement(QStringLiteral("select * from t"), compiled("select * from t"));
    db->Execute(QStringLiteral("alter table t add column z integer"));
    EXPECT_FALSE(db->TakeSpareStatement(QStringLiteral("select * from t")));

    // A statement belongs to one engine connection, so none may be carried over to the next.
    db->KeepSpareStatement(QStringLiteral("select * from t"), compiled("select * from t"));
    db->SetConnected(false);
    db->SetConnected(true);
    EXPECT_FALSE(db->TakeSpareStatement(QStringLiteral("select * from t")));
}

DORVANE_BOTH_ENGINES(CursorHolders);

class THoldObserver : public TObject
{
public:
    std::vector<TDLSQLiteDatabase*> Calls;
    bool Fail = false;
    void OnHold(TDLSQLiteDatabase* db)
    {
        Calls.push_back(db);
        if (Fail)
            throw Exception(QStringLiteral("observer failed"));
    }
};

// Two nested holds give one call, and Execute's own hold brings the total to 2. The observer's
// exception stays inside, and the hold is given back all the same, as Busy shows.
TEST_F(ConnectionTest, OnlyTheOutermostHoldIsAnnounced)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    THoldObserver observer;
    SetOnBeginHold(TBeginHoldEvent(&observer, &THoldObserver::OnHold));
    // The handler is not tied to this connection and would outlive the test. Declared after the
    // observer, this guard clears it before the observer is destroyed, also when an assertion
    // leaves the test early.
    const TScopeExit clear([] { SetOnBeginHold(TBeginHoldEvent()); });
    db->BeginHold();
    db->BeginHold();
    db->EndHold();
    db->EndHold();
    EXPECT_EQ(observer.Calls, std::vector<TDLSQLiteDatabase*>{db.get()});
    observer.Fail = true;
    EXPECT_NO_THROW(db->Execute(QStringLiteral("select 1"))); // Execute holds too
    EXPECT_EQ(observer.Calls.size(), 2u);
    EXPECT_FALSE(db->Busy());
}

// A connection made by a worker thread must not be reset from the main thread's loop.
TEST_F(ConnectionTest, AConnectionMadeOffTheMainThreadGetsNoIdleReset)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    OpenNew(driver, QStringLiteral("worker.db"));
    TOwned<TDLSQLiteDatabase> db;
    // The connection is the worker's: it is made, used and freed there, while the main
    // thread's loop runs meanwhile.
    std::promise<void> made;
    // The worker waits for this before it frees the connection, so the main thread polls a live
    // object. Setting it has to come before the join, which would never return otherwise.
    std::promise<void> checked;
    std::thread worker([&] {
        db.reset(new TDLSQLiteDatabase);
        db->SetSQLite3Driver(driver);
        db->SetFileName(Path(QStringLiteral("worker.db")));
        db->SetConnected(true);
        db->NoteRead();
        made.set_value();
        checked.get_future().wait();
        db.reset();
    });
    made.get_future().wait();
    EXPECT_FALSE(PumpUntil([&] { return db->GetLastLockTime() == 0; }, 1500));
    checked.set_value();
    worker.join();
}

TEST_F(ConnectionTest, ProfileEventsReportMainThreadStatements)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    class TProfileLog : public TObject
    {
    public:
        QStringList Texts;
        void OnProfile(TObject*, const QString& sql, std::uint64_t) { Texts.append(sql); }
    } log;
    db->OnProfile = TProfileEvent(&log, &TProfileLog::OnProfile);
    db->Execute(QStringLiteral("select count(*) from t"));
    EXPECT_TRUE(log.Texts.contains(QStringLiteral("select count(*) from t")))
        << log.Texts.join(u'|').toStdString();
}

TEST_F(ConnectionTest, HandlesOutliveTheirConnection)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    TOwned<TSQLiteSQLHandle> handle = db->CreateSQLHandle(QStringLiteral("select * from t"));
    db->Prepare(*handle);
    // The connection goes first; the handle must notice, and its later Reset and Finalize have
    // nothing left to act on.
    db.reset();
    EXPECT_EQ(handle->Database(), nullptr);
    EXPECT_FALSE(handle->Prepared());
    handle->Reset();
    handle->Finalize();
}

// Switching it off lasts only until the close. A closed connection reads as off even after a
// request to switch on, and the next open switches it on.
TEST_F(ConnectionTest, ExtensionLoadingIsSwitchedOnAtEveryOpen)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    EXPECT_TRUE(db->LoadExtensionEnabled());
    db->SetLoadExtensionEnabled(false);
    EXPECT_FALSE(db->LoadExtensionEnabled());
    db->SetConnected(false);
    db->SetLoadExtensionEnabled(true); // closed: no effect
    EXPECT_FALSE(db->LoadExtensionEnabled());
    db->SetConnected(true);
    EXPECT_TRUE(db->LoadExtensionEnabled());
}

struct TRekeyCase
{
    const char* Label;
    const char* Engine;
    const char* Schema;
    const char* Message; // empty: the rekey goes through
};

void PrintTo(const TRekeyCase& c, std::ostream* os)
{
    *os << c.Label;
}

class RekeyTest : public ConnectionTest, public ::testing::WithParamInterface<TRekeyCase>
{};

TEST_P(RekeyTest, RekeysThroughWhatTheEngineOffers)
{
    const TRekeyCase& c = GetParam();
    TSQLite3Driver* driver = EngineDriver(QString::fromUtf8(c.Engine));
    ASSERT_TRUE(driver) << c.Engine;
    auto db = OpenNew(driver);
    const QString schema = QString::fromUtf8(c.Schema);
    if (*c.Message == '\0') {
        db->SetEncryptionKeys(schema, "new key");
    } else {
        const ESQLiteException e = ErrorOf([&] { db->SetEncryptionKeys(schema, "new key"); });
        EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
        EXPECT_TRUE(e.IsFatal());
    }
    // Holds in both branches: the new key is remembered even when the engine could not rekey and
    // the error was fatal.
    EXPECT_EQ(db->GetEncryptionKeys(schema), QByteArray("new key"));
}

// The version one entry points take no schema name, so they can rekey main but not an attached
// database; the same schema goes through with version two.
INSTANTIATE_TEST_SUITE_P(
    Engines, RekeyTest,
    ::testing::Values(TRekeyCase{"no key entry points", "libsqlite3.so.0", "main",
                                 "Encryption is not supported by the SQLite library."},
                      TRekeyCase{"version one keys, main", DORVANE_ENGINE_FAKE_KEY_V1, "main", ""},
                      TRekeyCase{"version one keys, attached", DORVANE_ENGINE_FAKE_KEY_V1, "aux",
                                 "Encryption v2 is not supported by the SQLite library."},
                      TRekeyCase{"version two keys, attached", DORVANE_ENGINE_FAKE_KEY, "aux", ""}));

// A scale not given reads -1. Looking up A finds the field a, and the base class hands out the
// derived item.
TEST(SQLiteFieldDefs, ItemsCarryTheDeclaredTypeParts)
{
    TSQLiteFieldDefs defs;
    defs.Add(QStringLiteral("a"), ftWideString, 20);
    TFieldDefs& base = defs;
    EXPECT_EQ(base.Count(), 1);
    EXPECT_EQ(defs.Items(0).Scale, -1);
    EXPECT_EQ(defs.Items(0).Size, 20);
    EXPECT_NE(dynamic_cast<TSQLiteFieldDef*>(base.Find(QStringLiteral("A"))), nullptr);
}

} // namespace
