/*
 * Exercises how a connection runs SQL and what it learns from it: errors enriched with position,
 * excerpt and parameters, scripts run statement by statement, savepoints, change notifications,
 * locks, row counts and schema questions. The usual test opens a new database, whose table t
 * starts with three rows, runs statements and compares the connection's answers with the engine's
 * or with the texts a TEventLog caught. Suites built on EngineTest run on both engines; where an
 * engine lacks an entry point, the expected values are built to suit. The idle release of a lock
 * needs the event loop to turn, which PumpUntil sees to.
 */
#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Parser.ScriptSplitter.h"

#include <QElapsedTimer>

#include <thread>
#include <tuple>

namespace {

// --- Enriched errors --------------------------------------------------------------------

using EnrichedErrors = EngineTest;

// Builds the expected message from its parts: the engine's text, the position when the engine can
// tell it, and the first five of six lines followed by dots. The message is cut, but the SQL
// parameter keeps the whole statement.
TEST_P(EnrichedErrors, ASyntaxErrorShowsWhereAndTheFirstFiveLines)
{
    auto db = OpenNew(FDriver);
    db->SetAliasName(QStringLiteral("Books"));
    const QString sql =
        QStringLiteral("select x,\r\n  y\r\n  frm t\r\n where x > 0\r\n order by y\r\n limit 5");
    const ESQLiteException e = ErrorOf([&] { db->Execute(sql); });
    const QString engineText = FDriver->sqlite3drv_get_error_msg(db->Handle(), 1);
    const QString excerpt = QStringLiteral("select x,\r\n  y\r\n  frm t\r\n where x > 0\r\n order by y...");
    QString expected = engineText;
    if (FDriver->sqlite3_error_offset) {
        EXPECT_GT(e.ErrorOffset(), 0);
        const QString where = FormatErrorPosition(sql, e.ErrorOffset());
        EXPECT_TRUE(where.startsWith(QStringLiteral("Error at line 3, column "))) << where.toStdString();
        EXPECT_TRUE(where.contains(QStringLiteral(" of the statement:\r\n    "))) << where.toStdString();
        expected += QStringLiteral("\r\n\r\n") + where;
    } else {
        EXPECT_EQ(e.ErrorOffset(), 0);
    }
    expected += QStringLiteral("\r\n\r\nSQL Statement:\r\n\r\n") + excerpt;
    EXPECT_EQ(e.Message(), expected);
    EXPECT_EQ(e.Names(), (QStringList{QStringLiteral("ErrorCode"), QStringLiteral("Database Alias"),
                                      QStringLiteral("File"), QStringLiteral("SQL")}));
    EXPECT_EQ(e.GetParam(QStringLiteral("Database Alias")), QStringLiteral("Books"));
    EXPECT_EQ(e.GetParam(QStringLiteral("SQL")), sql);
}

// 2067 is 19 + 8 * 256, the constraint code with the unique kind in the next byte. Its name stands
// right behind ErrorCode and is left out when the engine has no extended codes.
TEST_P(EnrichedErrors, AConstraintErrorCarriesTheExtendedCodeInOrder)
{
    auto db = OpenNew(FDriver);
    db->Execute(QStringLiteral("create table u(v unique); insert into u values (1);"));
    const ESQLiteException e = ErrorOf([&] { db->Execute(QStringLiteral("insert into u values (1)")); });
    QStringList names{QStringLiteral("ErrorCode")};
    if (FDriver->sqlite3_extended_errcode) {
        names << QStringLiteral("ExtendedErrorCode");
        EXPECT_EQ(e.GetParam(QStringLiteral("ExtendedErrorCode")), QStringLiteral("2067"));
    }
    names << QStringLiteral("Database Alias") << QStringLiteral("File") << QStringLiteral("SQL");
    EXPECT_EQ(e.Names(), names);
    EXPECT_EQ(e.GetParam(QStringLiteral("File")), db->FileName());
}

TEST_P(EnrichedErrors, KeysNeverLeaveTheConnection)
{
    auto db = OpenNew(FDriver);
    TEventLog log;
    log.Attach(*db);
    const QString missing = Path(QStringLiteral("no/such/folder/aux.db"));
    const QStringList statements{
        QStringLiteral("attach '%1' as aux key 'secret'").arg(missing),
        QStringLiteral("attach 'x.db' as aux key 'secret' oops"),
        QStringLiteral("pragma key = 'secret'"),
        QStringLiteral("pragma key = 'secret' oops"),
    };
    for (const QString& sql : statements) {
        try {
            db->Execute(sql);
        } catch (const ESQLiteException& e) {
            EXPECT_FALSE(e.Message().contains(QStringLiteral("secret"))) << e.Message().toStdString();
            EXPECT_FALSE(e.GetParam(QStringLiteral("SQL")).contains(QStringLiteral("secret")));
            EXPECT_FALSE(e.GetParam(QStringLiteral("SQL")).isEmpty());
        }
    }
    // Without a logged text the loop below would pass without checking anything.
    EXPECT_FALSE(log.BeforePrepare.isEmpty());
    for (const QString& text : log.All())
        EXPECT_FALSE(text.contains(QStringLiteral("secret"))) << text.toStdString();
}

// CheckResult raises from the code handed in, with no statement run. Numbers count from 1: 42 is
// written as it is, 1000 letters are cut to 256 and dots, a parameter without a value shows null
// and no type, and true reads -1. The date leaves no entry at all.
TEST_P(EnrichedErrors, ParametersAreRecordedByTypeAndCapped)
{
    auto db = OpenNew(FDriver);
    TParams params;
    params.CreateParam(ftInteger, QStringLiteral("a"), ptInput).SetAsLargeInt(42);
    params.CreateParam(ftWideString, QStringLiteral("b"), ptInput).SetAsString(QString(1000, u'z'));
    params.CreateParam(ftWideString, QStringLiteral("c"), ptInput);
    params.CreateParam(ftBoolean, QStringLiteral("d"), ptInput).SetValue(TVariant(true));
    params.CreateParam(ftDate, QStringLiteral("e"), ptInput).SetAsFloat(45000);
    const ESQLiteException e =
        ErrorOf([&] { db->CheckResult(SQLITE_ERROR, QStringLiteral("select ?"), &params); });
    EXPECT_EQ(e.GetParam(QStringLiteral("SQL param 1(integer)")), QStringLiteral("42"));
    EXPECT_EQ(e.GetParam(QStringLiteral("SQL param 2(text)")), QString(256, u'z') + QStringLiteral("..."));
    EXPECT_EQ(e.GetParam(QStringLiteral("SQL param 3")), QStringLiteral("null"));
    EXPECT_EQ(e.GetParam(QStringLiteral("SQL param 4(boolean)")), QStringLiteral("-1"));
    EXPECT_FALSE(e.Names().join(u',').contains(QStringLiteral("SQL param 5")));
}

// Raised by the connection itself, so neither an ErrorCode nor an SQL parameter is there; the
// alias and the file name are given even without an open database.
TEST_P(EnrichedErrors, OwnErrorsCarryTheDatabaseButNoStatement)
{
    auto db = NewConnection(FDriver, Path(QStringLiteral("x.db")));
    const ESQLiteException e = ErrorOf([&] { db->CheckConnected(); });
    EXPECT_EQ(e.Message(), QStringLiteral("Database not connected."));
    EXPECT_FALSE(e.IsFatal());
    EXPECT_EQ(e.Names(), (QStringList{QStringLiteral("Database Alias"), QStringLiteral("File")}));
}

DORVANE_BOTH_ENGINES(EnrichedErrors);

struct TExcerptCase
{
    const char* Label;
    QString SQL;
    QString Excerpt;
};

void PrintTo(const TExcerptCase& c, std::ostream* os)
{
    *os << c.Label;
}

class StatementExcerptTest : public ::testing::TestWithParam<TExcerptCase>
{};

// LF, CR and CRLF each end a line and come out as CRLF. With 5 lines nothing is cut; a sixth is
// replaced by dots, and the blank after the 5 goes before they are added.
TEST_P(StatementExcerptTest, ShowsAtMostFiveTrimmedLines)
{
    EXPECT_EQ(TDLSQLiteDatabase::StatementExcerpt(GetParam().SQL), GetParam().Excerpt);
}

INSTANTIATE_TEST_SUITE_P(Texts, StatementExcerptTest,
                         ::testing::Values(TExcerptCase{"one line", u"  select 1  "_qs, u"select 1"_qs},
                                           TExcerptCase{"five lines stay whole", u"1\n2\r3\r\n4\n5"_qs,
                                                        u"1\r\n2\r\n3\r\n4\r\n5"_qs},
                                           TExcerptCase{"six lines are cut", u"1\n2\n3\n4\n5 \n6"_qs,
                                                        u"1\r\n2\r\n3\r\n4\r\n5..."_qs},
                                           TExcerptCase{"empty", QString(), QString()}));

// --- Execution learns from real statements -------------------------------------------------

using Execution = EngineTest;

// The second statement fails, so the third never runs, yet the first is not rolled back: of d and
// e only d is in the table.
TEST_P(Execution, AScriptStopsAtItsFirstErrorAndKeepsWhatRan)
{
    auto db = OpenNew(FDriver);
    EXPECT_THROW(db->Execute(QStringLiteral("insert into t(y) values ('d'); insert into nowhere values (1); "
                                            "insert into t(y) values ('e');")),
                 ESQLiteException);
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select group_concat(y) from t where y in ('d', 'e')")),
              QStringLiteral("d"));
}

TEST_P(Execution, SavepointsFollowTheExecutedStatements)
{
    auto db = OpenNew(FDriver);
    auto savepoints = [&] {
        QStringList names;
        for (int i = 0; i < db->SavepointCount(); ++i)
            names << db->GetSavepoint(i);
        return names;
    };
    // RELEASE a ends the inner savepoint b along with a, so none is left.
    for (const char* sql : {"SAVEPOINT a", "SAVEPOINT b", "RELEASE a"})
        db->Execute(QString::fromLatin1(sql));
    EXPECT_EQ(savepoints(), QStringList());
    // ROLLBACK TO a drops b but keeps a itself open, and with it the transaction that SAVEPOINT a
    // started.
    for (const char* sql : {"SAVEPOINT a", "SAVEPOINT b", "ROLLBACK TO a"})
        db->Execute(QString::fromLatin1(sql));
    EXPECT_EQ(savepoints(), QStringList{QStringLiteral("a")});
    EXPECT_TRUE(db->InTransaction());
    db->Execute(QStringLiteral("COMMIT"));
    EXPECT_EQ(savepoints(), QStringList());
}

// Ten inserts inside the bracket are reported as one change when it is lifted. After that a SELECT
// adds none and an UPDATE one.
TEST_P(Execution, ChangeNotificationsCanBeBracketed)
{
    auto db = OpenNew(FDriver);
    TEventLog log;
    log.Attach(*db);
    db->DisableChangeNotifications();
    for (int i = 0; i < 10; ++i)
        db->Execute(QStringLiteral("insert into t(y) values ('n')"));
    EXPECT_EQ(log.Changes, 0);
    db->EnableChangeNotifications();
    EXPECT_EQ(log.Changes, 1);
    db->Execute(QStringLiteral("select * from t"));
    EXPECT_EQ(log.Changes, 1);
    db->Execute(QStringLiteral("update t set y = 'u' where x = 1"));
    EXPECT_EQ(log.Changes, 2);
}

// SQLite refuses to drop a table while a statement is still reading it. The holder's statement
// stands on a row, so DropTable succeeds only if ReleaseCursor was called first.
TEST_P(Execution, ADropReleasesTheCursorsThatHoldTheTable)
{
    auto db = OpenNew(FDriver);
    class THolder : public IDLCursorHolder
    {
    public:
        TDLSQLiteDatabase* Db = nullptr;
        TSQLite3Statement Stmt;
        void ReleaseCursor() override { Stmt.Finalize(); }
        bool IsCursorReading() override { return false; }
        sqlite3_stmt* CursorStatement() override { return Stmt.Get(); }
    } holder;
    holder.Db = db.get();
    db->PrepareStatement(QStringLiteral("select * from t"), holder.Stmt);
    ASSERT_EQ(FDriver->sqlite3_step(holder.Stmt.Get()), SQLITE_ROW);
    db->RegisterCursorHolder(&holder);
    // Registered twice but unregistered once at the end: the pair has to count as one entry, as
    // the holder is a local.
    db->RegisterCursorHolder(&holder);
    EXPECT_TRUE(db->IsOwnStatement(holder.Stmt.Get()));
    db->DropTable(QStringLiteral("t"));
    EXPECT_FALSE(holder.Stmt);
    EXPECT_FALSE(db->TableExists(QStringLiteral("t")));
    db->UnregisterCursorHolder(&holder);
}

// The quote inside the value is doubled and the whole is quoted, so the engine sees one string and
// no second statement. It takes the leading digits of that string as the number, which gives 1.
TEST_P(Execution, APragmaValueStaysOneTokenOfOneStatement)
{
    auto db = OpenNew(FDriver);
    TEventLog log;
    log.Attach(*db);
    db->GetPragmaByName(QStringLiteral("user_version"))
        ->SetValue(QString(), QStringLiteral("1\"; drop table t; --"));
    EXPECT_EQ(log.BeforeExecute,
              QStringList{QStringLiteral("pragma user_version = \"1\"\"; drop table t; --\"")});
    EXPECT_TRUE(db->TableExists(QStringLiteral("t")));
    EXPECT_EQ(db->GetPragmaByName(QStringLiteral("user_version"))->GetValue(QString()), QStringLiteral("1"));
}

// Once the schema is loaded 3.40 no longer checks the encoding's name; the older engine
// refuses an unknown one with its own error.
TEST_P(Execution, APragmaValueTheEngineRejectsRaisesAndRunsNothingElse)
{
    if (GetParam() != CipherEngine)
        GTEST_SKIP() << "this engine accepts any encoding text once the schema is loaded";
    auto db = NewConnection(FDriver, Path(QStringLiteral("empty.db")));
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    db->SetConnected(false);
    db->SetConnected(true);
    // A temporary table gives the value something to drop while the main database stays without
    // tables.
    db->Execute(QStringLiteral("create temp table t(x)"));
    const ESQLiteException e = ErrorOf([&] {
        db->GetPragmaByName(QStringLiteral("encoding"))
            ->SetValue(QString(), QStringLiteral("UTF-8\"; drop table t; --"));
    });
    // The engine's text quotes the value whole, which shows that it arrived as one token; the
    // connection's additions may follow it, hence startsWith.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("unsupported encoding: UTF-8\"; drop table t; --")))
        << e.Message().toStdString();
    EXPECT_TRUE(db->TableExists(QStringLiteral("t")));
}

// A text prepared as one statement runs only when nothing but blanks and comments follows
// the engine's end of that statement; otherwise nothing runs and the error names the rest.
struct TSingleStatementCase
{
    const char* Reference; // what goes between "pragma " and " = "<value>""
    const char* NotRun;    // the text the error must name; null when the statement runs
    int UserVersion;       // afterwards
};

// The value 7 is appended to each reference. In the first row it is the one assigned; in the next
// three it falls into a comment and 5 stays. In the last three a second statement follows, so not
// even the first runs and the version keeps its initial 0. Comments before that statement are
// skipped, so the error starts with its first word.
const TSingleStatementCase SingleStatementCases[] = {
    {"user_version", nullptr, 7},
    {"user_version = 5; --", nullptr, 5},
    {"user_version = 5; /* open to the end", nullptr, 5},
    {"user_version = 5; ; --", nullptr, 5},
    {"user_version = 5; delete from t; pragma user_version", "delete from t; pragma user_version = \"7\"", 0},
    {"user_version = 5 /* note */; -- note\n delete from t; select", "delete from t; select = \"7\"", 0},
    {"user_version = 5;pragma user_version", "pragma user_version = \"7\"", 0},
};

class SingleStatements : public ConnectionTest,
                         public ::testing::WithParamInterface<std::tuple<QString, TSingleStatementCase>>
{};

TEST_P(SingleStatements, RunOnlyWhenNothingFollowsThem)
{
    const auto& [engine, c] = GetParam();
    TSQLite3Driver* driver = EngineDriver(engine);
    if (!driver)
        GTEST_SKIP() << engine.toStdString() << " cannot be loaded here";
    auto db = OpenNew(driver);
    const QString message =
        MessageOf([&] { db->ExecutePragmaAssignment(QString::fromUtf8(c.Reference), QStringLiteral("7")); });
    if (c.NotRun) {
        EXPECT_TRUE(message.startsWith(QStringLiteral("Only one statement can run here; this text after it "
                                                      "was not run: ") +
                                       QString::fromUtf8(c.NotRun)))
            << message.toStdString();
    } else {
        EXPECT_EQ(message, QStringLiteral("(no error)"));
    }
    EXPECT_EQ(db->GetStringValue(QStringLiteral("pragma user_version")), QString::number(c.UserVersion));
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("3"));
}

INSTANTIATE_TEST_SUITE_P(
    Engines, SingleStatements,
    ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                       ::testing::ValuesIn(SingleStatementCases)),
    [](const auto& info) {
        // The references hold characters a test name may not have, so the index stands for them:
        // with seven cases the first engine gets 0 to 6, the second 7 to 13.
        return EngineName({std::get<0>(info.param), info.index}) + "_" + std::to_string(info.index);
    });

// A handle made on a worker thread splits as the main thread's splitter does, trigger
// bodies kept whole, and runs every statement.
TEST_P(Execution, AWorkerThreadScriptSplitsAsTheSplitterDoes)
{
    auto db = OpenNew(FDriver);
    // The trigger body has semicolons of its own, and one inside a string followed by end; neither
    // may split it. The comment behind the last semicolon counts as a piece, which makes four.
    const QString script = QStringLiteral(
        "create table log(v); create trigger tr after insert on t begin insert into log values (new.y); "
        "insert into log values ('; end'); end; insert into t(y) values ('d'); -- done");
    QStringList expected;
    SplitSQLScript(script, expected);
    QStringList statements;
    // The worker runs the script on a connection of its own, as the tools' workers do.
    std::thread worker([&] {
        TOwned<TDLSQLiteDatabase> own = NewConnection(FDriver, db->FileName());
        own->SetConnected(true);
        TOwned<TSQLiteSQLHandle> handle = own->CreateSQLHandle(script);
        while (!handle->Complete()) {
            own->Prepare(*handle);
            statements << handle->CurrentStatement();
            own->ExecuteNext(*handle);
        }
    });
    worker.join();
    EXPECT_EQ(statements, expected);
    EXPECT_EQ(statements.size(), 4);
    // The insert of d fires the trigger once, and its two inserts write d and then the string.
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select group_concat(v, '|') from log")),
              QStringLiteral("d|; end"));
}

DORVANE_BOTH_ENGINES(Execution);

// Defensive mode is what keeps the schema table read-only; the 3.40 engine has it.
TEST_F(ConnectionTest, TheSchemaTableIsWritableOnlyWhileWritableSchemaIsOn)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    // Sets the column to its own value, so the schema stays as it is when the update gets through.
    const QString update = QStringLiteral("update sqlite_master set sql = sql where name = 't'");
    EXPECT_THROW(db->Execute(update), ESQLiteException);
    db->Execute(QStringLiteral("PRAGMA writable_schema = on"));
    EXPECT_NO_THROW(db->Execute(update));
    db->Execute(QStringLiteral("PRAGMA writable_schema = off"));
    EXPECT_THROW(db->Execute(update), ESQLiteException);
}

// --- Locks and busy state --------------------------------------------------------------------

// Opens and steps a SELECT on the connection, as a dataset reading its first window does.
TOwned<TSQLiteSQLHandle> HalfReadSelect(TDLSQLiteDatabase& db)
{
    TOwned<TSQLiteSQLHandle> handle = db.CreateSQLHandle(QStringLiteral("select * from t"));
    db.Prepare(*handle);
    // EXPECT, as ASSERT needs a function returning void. The handle goes back standing on its
    // first row, holding its read lock until it is reset.
    EXPECT_EQ(db.SQLite3Driver()->sqlite3_step(handle->Handle()), SQLITE_ROW);
    return handle;
}

using BusyState = EngineTest;

TEST_P(BusyState, ASteppedSelectIsBusyUntilTheHandlesAreReset)
{
    auto db = OpenNew(FDriver);
    EXPECT_FALSE(db->Busy());
    auto handle = HalfReadSelect(*db);
    EXPECT_TRUE(db->Busy());
    EXPECT_TRUE(db->IsOwnStatement(handle->Handle()));
    EXPECT_EQ(db->OpenStatementCount(), 1);
    db->ResetHandles();
    EXPECT_FALSE(db->Busy());
    // A hold alone makes the connection busy, with no statement stepped.
    db->BeginHold();
    EXPECT_TRUE(db->Busy());
    db->EndHold();
    db->EndHold(); // unbalanced: the depth stays at 0
    EXPECT_FALSE(db->Busy());
}

TEST_P(BusyState, ChangesArePendingUntilCommitted)
{
    auto db = OpenNew(FDriver);
    EXPECT_FALSE(db->HasPendingChanges());
    db->BeginTransaction();
    EXPECT_THROW(db->BeginTransaction(), ESQLiteException);
    db->Execute(QStringLiteral("update t set y = 'z' where x = 1"));
    EXPECT_TRUE(db->HasPendingChanges());
    // The connection has to notice a transaction ended by plain SQL: Commit afterwards finds none
    // open and raises.
    db->Execute(QStringLiteral("COMMIT"));
    EXPECT_FALSE(db->HasPendingChanges());
    EXPECT_THROW(db->Commit(), ESQLiteException);
}

TEST_P(BusyState, AHalfReadSelectIsReleasedAboutASecondAfterTheLastRead)
{
    auto reader = OpenNew(FDriver, QStringLiteral("locks.db"));
    // With a write-ahead log a reader would not block the writer and the test would show nothing.
    ASSERT_EQ(reader->GetStringValue(QStringLiteral("pragma journal_mode")), QStringLiteral("delete"));
    auto writer = NewConnection(FDriver, Path(QStringLiteral("locks.db")));
    writer->SetConnected(true);
    // Otherwise the writer would wait inside the engine and keep this thread from the event loop
    // that frees the reader.
    writer->Execute(QStringLiteral("pragma busy_timeout = 0"));
    auto handle = HalfReadSelect(*reader);
    reader->NoteRead();
    QElapsedTimer sinceRead;
    sinceRead.start();
    // The first success ends the pumping, so exactly one row is added to the three.
    auto tryWrite = [&] {
        try {
            writer->Execute(QStringLiteral("insert into t(y) values ('w')"));
            return true;
        } catch (const ESQLiteException&) {
            return false;
        }
    };
    EXPECT_FALSE(tryWrite());
    ASSERT_TRUE(PumpUntil(tryWrite, 5000));
    // The clock starts after NoteRead, so the release must come neither before 900 milliseconds
    // nor after 3000, well within the pumping limit of 5000.
    EXPECT_GE(sinceRead.elapsed(), 900);
    EXPECT_LE(sinceRead.elapsed(), 3000);
    EXPECT_EQ(reader->GetLastLockTime(), 0);
    EXPECT_EQ(reader->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("4"));
}

DORVANE_BOTH_ENGINES(BusyState);

// --- Row counts and checks --------------------------------------------------------------------

using RowCounts = EngineTest;

TEST_P(RowCounts, ASelectIsCountedByTheEngineAndAPragmaByStepping)
{
    auto db = OpenNew(FDriver);
    TEventLog log;
    log.Attach(*db);
    EXPECT_EQ(db->GetRecordCount(QStringLiteral("select * from t")), 3);
    EXPECT_TRUE(log.BeforePrepare.contains(QStringLiteral("select count(*) from (select * from t)")));
    db->Execute(QStringLiteral("create table five(a, b, c, d, e)"));
    log.Clear();
    EXPECT_EQ(db->GetRecordCount(QStringLiteral("pragma table_info(five)")), 5);
    EXPECT_EQ(log.BeforePrepare, QStringList{QStringLiteral("pragma table_info(five)")});
    EXPECT_EQ(db->GetRecordCount(QStringLiteral("select * from t;")), 3);
    EXPECT_EQ(db->GetRecordCount(QStringLiteral("update t set y = y")), 0);
    EXPECT_THROW((void)db->CountRows(QStringLiteral("select * from nowhere")), ESQLiteException);
}

// The absolute value of the smallest 64-bit integer is one more than the largest,
// 9223372036854775807, so this compiles but overflows when run. IsValidSQL steps the statement and
// says no; IsPreparableSQL only compiles it and says yes. An unknown table is no syntax error, and
// CheckValidSQL is the one here that raises.
TEST_P(RowCounts, ValidityChecksNeverRaise)
{
    auto db = OpenNew(FDriver);
    EXPECT_FALSE(db->IsValidSQL(QStringLiteral("select abs(-9223372036854775808)")));
    EXPECT_TRUE(db->IsValidSQL(QStringLiteral("select * from t where 0")));
    EXPECT_FALSE(db->IsValidSQL(QStringLiteral("selct 1")));
    EXPECT_TRUE(db->IsPreparableSQL(QStringLiteral("select abs(-9223372036854775808)")));
    EXPECT_TRUE(db->SyntaxErrorMessage(QStringLiteral("select * from nowhere")).isEmpty());
    EXPECT_TRUE(db->SyntaxErrorMessage(QStringLiteral("selct 1")).contains(QStringLiteral("syntax error")));
    EXPECT_THROW(db->CheckValidSQL(QStringLiteral("select * from nowhere")), ESQLiteException);
    EXPECT_EQ(db->IntegrityCheck(), QStringLiteral("ok\r\n"));
}

// No row and a NULL both read as an empty text. Names keep their prefix, and a bare ? takes a
// place in the list with an empty name.
TEST_P(RowCounts, SingleValuesAndParameterNames)
{
    auto db = OpenNew(FDriver);
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select y from t where x = 2")), QStringLiteral("b"));
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select y from t where 0")), QString());
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select null")), QString());
    QStringList names;
    db->GetParamNames(QStringLiteral("select ?1, :a, ?"), names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("?1"), QStringLiteral(":a"), QString()}));
    // Closed, these calls answer with empty values instead of raising, and GetParamNames clears
    // the three names left from before.
    db->SetConnected(false);
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select 1")), QString());
    db->GetParamNames(QStringLiteral("select ?"), names);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(db->DatabaseParams().PageSize(), 0);
}

TEST_P(RowCounts, RecordSetsReadTheFirstStatementOnly)
{
    auto db = OpenNew(FDriver);
    auto rows = db->GetRecordSet(QStringLiteral("select 1 as a, 2 as a; delete from t;"));
    EXPECT_EQ(rows->Names(), (QStringList{QStringLiteral("a"), QStringLiteral("a")}));
    EXPECT_EQ(rows->GetValueByName(0, QStringLiteral("A")), QStringLiteral("1"));
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("3"));
    EXPECT_EQ(db->GetRecordSet(QStringLiteral("  "))->Names(), QStringList());
    EXPECT_EQ(db->GetRecordSet(QStringLiteral("pragma no_such_pragma"))->Names(), QStringList());
}

DORVANE_BOTH_ENGINES(RowCounts);

struct TCursorCase
{
    const char* SQL;
    bool HasCursor;
};

void PrintTo(const TCursorCase& c, std::ostream* os)
{
    *os << c.SQL;
}

class HasSQLCursorTest : public ConnectionTest, public ::testing::WithParamInterface<TCursorCase>
{};

TEST_P(HasSQLCursorTest, TellsStatementsThatReturnRows)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    EXPECT_EQ(db->HasSQLCursor(QString::fromUtf8(GetParam().SQL)), GetParam().HasCursor);
}

// Not simply whether rows come back: an UPDATE with RETURNING gives rows in the engine but counts
// as no cursor, and so does the SELECT that is run for its effect of loading a collation.
INSTANTIATE_TEST_SUITE_P(Statements, HasSQLCursorTest,
                         ::testing::Values(TCursorCase{"select * from t", true},
                                           TCursorCase{"update t set y = 1 returning x", false},
                                           TCursorCase{"explain query plan select * from t", true},
                                           TCursorCase{"pragma foreign_key_check", true},
                                           TCursorCase{"select ICU_LOAD_COLLATION('de', 'x')", false},
                                           TCursorCase{"values (1), (2)", true},
                                           TCursorCase{"insert into t(y) values (1)", false}));

// --- Schema questions ------------------------------------------------------------------------

TEST_F(ConnectionTest, TableExistsFollowsSchemasAndTheSchemaTables)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    // Without a schema the name is looked up in temp as well, so tt is found, while main.tt is
    // not. Case is ignored, a view is no table, and an unknown schema gives false instead of an
    // error.
    db->Execute(QStringLiteral("create temp table tt(x); create view v as select 1;"));
    EXPECT_TRUE(db->TableExists(QStringLiteral("sqlite_master")));
    EXPECT_TRUE(db->TableExists(QStringLiteral("T")));
    EXPECT_TRUE(db->TableExists(QStringLiteral("main.t")));
    EXPECT_TRUE(db->TableExists(QStringLiteral("tt")));
    EXPECT_FALSE(db->TableExists(QStringLiteral("main.tt")));
    EXPECT_FALSE(db->TableExists(QStringLiteral("aux.t")));
    EXPECT_FALSE(db->TableExists(QStringLiteral("v")));
    EXPECT_FALSE(db->IsKnownSchema(QStringLiteral("aux")));
    db->DropView(QStringLiteral("v"));
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from sqlite_master where name = 'v'")),
              QStringLiteral("0"));
    db->SetConnected(false);
    EXPECT_FALSE(db->TableExists(QStringLiteral("sqlite_master")));
}

// The version text has one part for each database, so with the attached file it has two. A commit
// by another connection to the main file changes it.
TEST_F(ConnectionTest, TheDataVersionChangesWhenAnotherConnectionCommits)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    ASSERT_TRUE(driver);
    auto db = OpenNew(driver);
    auto other = NewConnection(driver, db->FileName());
    other->SetConnected(true);
    db->Execute(QStringLiteral("attach '%1' as aux").arg(CreateFile(driver, QStringLiteral("aux.db"))));
    QStringList databases;
    db->GetDatabases(databases);
    ASSERT_EQ(databases.size(), 2);
    EXPECT_EQ(databases[1], QStringLiteral("aux=") + Path(QStringLiteral("aux.db")));
    const QString before = db->GetDataVersion();
    EXPECT_EQ(before.split(u',').size(), 2);
    other->Execute(QStringLiteral("insert into t(y) values ('o')"));
    EXPECT_NE(db->GetDataVersion(), before);
}

} // namespace

namespace {

using FreshConnection = EngineTest;

// What a connection has just opened is known without asking the engine again: its database
// list, the schema version it starts from and its text encoding must be the engine's own,
// whatever the file.
TEST_P(FreshConnection, KnowsItsDatabasesAndSchemaVersionAsTheEngineDoes)
{
    // Each row gives a file, a script for it and the encoding expected after the reconnect. An
    // empty schema leaves a file without tables.
    const struct
    {
        const char* name;
        const char* fileName; // empty: the memory database
        const char* schema;   // run on a first connection, then reconnected
        const char* encoding;
    } cases[] = {
        {"tables and an index", "t.db", "create table a(x); create table b(y); create index bi on b(y);",
         "UTF-8"},
        {"no table at all", "leer.db", "", "UTF-8"},
        {"a path with spaces and non-ASCII letters", "Daten für Zoë 東京.db", "create table z(x);", "UTF-8"},
        {"UTF-16, little end first", "le.db", "create table z(x);", "UTF-16le"},
        {"UTF-16, big end first", "be.db", "create table z(x);", "UTF-16be"},
        {"memory", "", "", "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const bool memory = !*c.fileName;
        auto db =
            NewConnection(FDriver, memory ? QStringLiteral(":memory:") : Path(QString::fromUtf8(c.fileName)));
        // A memory database is gone once closed, so it is not reconnected.
        if (memory) {
            db->SetConnected(true);
        } else {
            db->CreateDatabase(0, 4096, QString::fromLatin1(c.encoding));
            if (*c.schema)
                db->Execute(QString::fromUtf8(c.schema));
            // Reopened so that the answers come from an open of an existing file, not from its
            // creation.
            db->SetConnected(false);
            db->SetConnected(true);
        }
        QStringList databases;
        db->GetDatabases(databases);
        QStringList listed;
        const auto rows = db->GetRecordSet(QStringLiteral("pragma database_list"));
        for (int i = 0; i < rows->RecordCount(); ++i)
            listed.append(rows->GetValueByName(i, QStringLiteral("name")) + u'=' +
                          rows->GetValueByName(i, QStringLiteral("file")));
        EXPECT_EQ(databases, listed);
        EXPECT_EQ(db->Encoding(), QString::fromLatin1(c.encoding));
        EXPECT_EQ(db->Encoding(), db->GetStringValue(QStringLiteral("pragma encoding")));
        // Nothing changed since the connect: a wrong starting version would show as a change.
        EXPECT_FALSE(db->HasPendingChanges());
        // Creating a table raises the schema version, and measured against the version known from
        // the connect that counts as pending, though no transaction was begun.
        db->Execute(QStringLiteral("create table neu(x)"));
        EXPECT_TRUE(db->HasPendingChanges());
    }
}

DORVANE_BOTH_ENGINES(FreshConnection);

} // namespace
