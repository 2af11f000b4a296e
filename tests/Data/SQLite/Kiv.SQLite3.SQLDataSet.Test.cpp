/*
 * These tests open the SQL dataset over real SQLite tables and check what a user of it would see:
 * the current row, record numbers, counts, field definitions and messages, and also how much
 * engine work the paging cost. A fixture chooses an engine and connects. A test then sets a
 * statement, opens the dataset, moves with Next, SetRecNo, Last or LoadRecords, and compares the
 * result with known ids or with the same question put straight to the connection. Rows arrive in
 * windows of 512, so many tests turn on which window a row falls into. The later suites bypass the
 * dataset's own paging and fill its store through the connection's stepping loader.
 */
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.SQLite3.Query.h"
#include "Kiv.SQLite3.Table.h"

#include "SQLDataSetTestSupport.h"

#include "Kiv.System.DataConversion.h"

#include <QThread>

#include <chrono>

namespace {

// Reads the id of the current record. The test tables number their rows, so the id tells which row
// the dataset stands on: in the dense table row n has id n, in the gapped one 3n.
std::int64_t Id(const TDLSQLDataSet& ds)
{
    return ds.FieldByName(QStringLiteral("id"))->AsLargeInt();
}

// --- Text helpers ---------------------------------------------------------------------

struct TOrderCase
{
    const char* Clause;
    const char* Key;
    bool Matches;
    // Checked even when nothing matches: for "order by a desc" with key id the result is no match,
    // yet the direction is still expected to come back as descending.
    bool Descending;
};

class OrderColumnTest : public ::testing::TestWithParam<TOrderCase>
{};

TEST_P(OrderColumnTest, MatchesOneColumnOnTheKey)
{
    const TOrderCase& c = GetParam();
    // Starts as the opposite of the expected value, so a function that leaves the argument
    // unwritten fails the test.
    bool descending = !c.Descending;
    EXPECT_EQ(MatchSingleOrderColumn(QString::fromUtf8(c.Clause), QString::fromUtf8(c.Key), descending),
              c.Matches);
    EXPECT_EQ(descending, c.Descending);
}

// The refused cases mark the limits of the match: two columns, two blanks between the words, and a
// lone "desc", which counts neither as the key nor as a direction. Brackets, double quotes, letter
// case and outer blanks make no difference.
INSTANTIATE_TEST_SUITE_P(Clauses, OrderColumnTest,
                         ::testing::Values(TOrderCase{"order by id", "id", true, false},
                                           TOrderCase{"  ORDER BY [id] DESC ", "ID", true, true},
                                           TOrderCase{"order by \"id\" asc", "id", true, false},
                                           TOrderCase{"order by id, a", "id", false, false},
                                           TOrderCase{"order by a desc", "id", false, true},
                                           TOrderCase{"order  by id", "id", false, false},
                                           TOrderCase{"order by desc", "id", false, false},
                                           TOrderCase{"group by id", "id", false, false},
                                           TOrderCase{"", "id", false, false}));

TEST(StripTrailingSemicolons, RemovesEverySemicolonAtTheEnd)
{
    // Blanks between and after the semicolons go with them, and so do the leading blanks. In the
    // next case the text ends in a quote, so the semicolon inside the literal stays.
    EXPECT_EQ(StripTrailingSemicolons(QStringLiteral("  select 1 ; ;; \n")), QStringLiteral("select 1"));
    EXPECT_EQ(StripTrailingSemicolons(QStringLiteral("select ';'")), QStringLiteral("select ';'"));
    EXPECT_EQ(StripTrailingSemicolons(QStringLiteral(";")), QString());
}

// --- Opening and scrolling -----------------------------------------------------------

TEST_P(SQLDataSetTest, OpensTheFirstWindowAndEstimatesTheCount)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense"));
    ds->Open();
    EXPECT_EQ(ds->LastRecNo(), 512);
    EXPECT_FALSE(ds->EofReached());
    // While the end has not been read, the count is an estimate of twice the rows known so far:
    // 512 give 1024, and after the second window 1024 give 2048.
    EXPECT_EQ(ds->GetUnfilteredCount(), 1024);
    EXPECT_EQ(ds->RecordCount(), 1024);
    EXPECT_EQ(ds->ScrollStrategy(), ssSequential);
    EXPECT_TRUE(ds->CannotModifyReason().isEmpty());
    EXPECT_TRUE(ds->CanModify());
    EXPECT_EQ(Id(*ds), 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("a"))->AsString(), QStringLiteral("a1"));
    // Starting on record 1, 700 moves end on record 701. That is past 512, so a second window has
    // to be loaded on the way.
    for (int i = 0; i < 700; ++i)
        ds->Next();
    EXPECT_EQ(Id(*ds), 701);
    EXPECT_EQ(ds->RecNo(), 701);
    EXPECT_EQ(ds->LastRecNo(), 1024);
    EXPECT_EQ(ds->GetUnfilteredCount(), 2048);
}

TEST_P(SQLDataSetTest, ASmallResultKnowsItsCountAtOnce)
{
    // Three rows do not fill a window of 512, so the first load already meets the end and the
    // count is exact, not doubled. The closing semicolon belongs to the test: it must not disturb
    // the opening.
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from small where id <= 3;"));
    ds->Open();
    EXPECT_TRUE(ds->EofReached());
    EXPECT_EQ(ds->RecordCount(), 3);
    std::vector<std::int64_t> ids;
    for (; !ds->Eof(); ds->Next())
        ids.push_back(Id(*ds));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_P(SQLDataSetTest, EveryStatementOfAScriptRunsAndTheLastOneShows)
{
    // The first two statements must have run for the last one to find its table and rows. The
    // descending order puts 2 first, which tells the last statement's result from the insertion
    // order.
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral(
        "create temp table tt(x); insert into tt values (1), (2); select x from tt order by x desc"));
    ds->Open();
    EXPECT_EQ(ds->RecordCount(), 2);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("x"))->AsString(), QStringLiteral("2"));
}

TEST_P(SQLDataSetTest, TextWithoutStatementOpensEmpty)
{
    // A comment alone gives the engine nothing to run. Opening still succeeds, and the dataset is
    // active with no records and already at its end.
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral(" -- nothing\n"));
    ds->Open();
    EXPECT_TRUE(ds->Active());
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_TRUE(ds->Eof());
}

TEST_P(SQLDataSetTest, OpeningNeedsAConnection)
{
    // Built without the fixture's helper so that it has no database. The ADD_FAILURE lines are
    // reached only when the call above them raises nothing.
    TDLSQLDataSet ds;
    ds.SetSQLStr(QStringLiteral("select 1"));
    try {
        ds.Open();
        ADD_FAILURE() << "opened without a connection";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Database not assigned."));
    }
    EXPECT_FALSE(ds.Active());
    try {
        ds.ExecuteStatements();
        ADD_FAILURE() << "executed without a connection";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Database not assigned."));
    }
}

TEST_P(SQLDataSetTest, ABadStatementRaisesTheEngineErrorAndStaysClosed)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select nosuch from dense"));
    EXPECT_THROW(ds->Open(), ESQLiteException);
    EXPECT_FALSE(ds->Active());
}

TEST_P(SQLDataSetTest, AFailingWindowKeepsTheRowsBeforeTheFailureAndEndsThere)
{
    // Row 601 overflows while the engine computes it.
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral(
        "select id, case when id > 600 then abs(-9223372036854775807 - 1) else id end as v from dense"));
    // The smallest 64-bit integer has no positive counterpart, so abs raises an overflow, but only
    // for ids above 600. Opening reads rows 1 to 512 and succeeds; the second window gets rows 513
    // to 600 and then fails.
    ds->Open();
    EXPECT_EQ(ds->LastRecNo(), 512);
    const QString message = MessageOf([&] {
        for (int i = 0; i < 700; ++i)
            ds->Next();
    });
    EXPECT_TRUE(message.contains(QStringLiteral("integer overflow"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("after record 600"))) << message.toStdString();
    EXPECT_TRUE(ds->Active());
    // The failure becomes the end of the data: the count settles at 600, and the message stays
    // readable after the exception has been handled.
    EXPECT_TRUE(ds->EofReached());
    EXPECT_EQ(ds->LastRecNo(), 600);
    EXPECT_EQ(ds->ReadError(), message);
    // Runs outside MessageOf, so an exception here would fail the test: going to the end must be
    // possible after the error.
    ds->Last();
    EXPECT_EQ(ds->RecNo(), 600);
    EXPECT_EQ(Id(*ds), 600);
    // An unrelated query shows that the connection still works after the failed step.
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select count(*) from small")), QStringLiteral("1000"));
}

TEST_P(SQLDataSetTest, AFailingFirstStepLeavesTheDatasetClosed)
{
    // Here the very first row fails, so there are no earlier rows worth keeping. The dataset stays
    // closed and has no pager, unlike in the test above, where it stays open with 600 rows.
    TOwned<TDLSQLDataSet> ds =
        NewDataSet(QStringLiteral("select id, abs(-9223372036854775807 - 1) as v from dense"));
    EXPECT_ANY_THROW(ds->Open());
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(ds->Pager(), nullptr);
}

// --- Damaged files ----------------------------------------------------------------------

// How a page of the table is damaged.
struct TDamageCase
{
    const char* Name;
    int Page;    // counted from 1, as the engine counts
    bool Random; // random bytes in place of zeros
};

// At about 35 rows a page, and with page 1 as the root, page 5 is met after some 3 * 35 = 105
// rows, inside the first window. Page 40 comes after some 38 * 35 = 1330 rows, in the third
// window.
const TDamageCase DamageCases[] = {
    {"ZeroedLeafInTheFirstWindow", 5, false},
    {"ZeroedLeafFurtherOn", 40, false},
    {"RandomPageInTheFirstWindow", 5, true},
    {"RandomPageFurtherOn", 40, true},
};

// Writes a sound file, overwrites one page of it directly on disk, and connects again. How far the
// engine itself gets is then measured on the damaged file, so the tests expect what the engine can
// really deliver and not a computed row.
class DamagedTableTest : public SQLDataSetBase,
                         public ::testing::WithParamInterface<std::tuple<QString, TDamageCase>>
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(std::get<0>(GetParam()));
        // Skipping in SetUp keeps the test body from running, so the bodies can use FDb without
        // checking it.
        if (!FDriver)
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
        const TDamageCase& damage = std::get<1>(GetParam());
        // About 35 rows a page: every page after the root is a leaf of the one table.
        const QString file = CreateFile(FDriver, QStringLiteral("damaged.db"));
        {
            // The inner scope ends this connection before the bytes on disk are changed. The
            // connection made afterwards has its own page cache and therefore reads the damaged
            // page from the file.
            TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, file);
            db->SetConnected(true);
            db->Execute(QStringLiteral(
                "create table t(id integer primary key, a text);"
                "with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000) "
                "insert into t select x, 'ligne ' || x || ' é' || char(10) || printf('%.90c', 'x') from c;"));
        }
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The damaged page must lie inside the file. Writing beyond the end would only lengthen
        // the file and leave the table whole.
        ASSERT_GT(f.size(), 4096 * 60);
        QByteArray page(4096, '\0');
        if (damage.Random) {
            // A fixed start value gives the same bytes on each run, so a failure can be repeated.
            // The top byte is taken because the low bits of such a generator repeat after few
            // steps.
            std::uint32_t state = 12345;
            for (char& byte : page) {
                state = state * 1103515245u + 12345u;
                byte = char(state >> 24);
            }
        }
        // Pages count from 1 but file offsets from 0: page 5 starts at 4 * 4096 = 16384.
        ASSERT_TRUE(f.seek(std::int64_t(damage.Page - 1) * 4096));
        ASSERT_EQ(f.write(page), 4096);
        f.close();
        FDb = NewConnection(FDriver, file);
        FDb->SetConnected(true);
        // Must follow the damage, as it also sets FLastSoundId, the id the tests expect on the
        // last readable record.
        FSoundRows = BareRowsBeforeError(file);
    }

    // The rows a plain stepping loop over the engine reads before it fails; -1 when it
    // reads to the end.
    int BareRowsBeforeError(const QString& file)
    {
        // Calls the engine directly on a handle of its own, so the expected numbers do not depend
        // on the connection and dataset classes under test.
        sqlite3* db = nullptr;
        const QByteArray name = file.toUtf8();
        FDriver->sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* stmt = nullptr;
        FDriver->sqlite3_prepare_v2(db, "select * from t", -1, &stmt, nullptr);
        int rows = 0;
        // Starting from SQLITE_ROW matters when preparing fails: the statement is then null, the
        // loop never runs, and the result is 0 rows and not -1.
        int code = SQLITE_ROW;
        while (stmt && (code = FDriver->sqlite3_step(stmt)) == SQLITE_ROW) {
            ++rows;
            // Overwritten on each row, so after the loop it holds the id of the last row read
            // before the failure.
            FLastSoundId = FDriver->sqlite3_column_int64(stmt, 0);
        }
        // The statement has to go first, because sqlite3_close refuses to close a connection that
        // still has one. Both calls accept null.
        FDriver->sqlite3_finalize(stmt);
        FDriver->sqlite3_close(db);
        // Both special results fail the tests' check for more than 0 rows: -1 for a read that met
        // no damage, and 0 for one that failed before any row.
        return code == SQLITE_DONE ? -1 : rows;
    }

    int FSoundRows = 0;
    std::int64_t FLastSoundId = 0;
};

TEST_P(DamagedTableTest, ACountThatMeetsTheDamageLeavesTheCountUnknown)
{
    ASSERT_GT(FSoundRows, 0) << "the damage did not stop the engine's own loop";
    // This test is about a background count that fails while the dataset is already showing rows,
    // so the whole first window must be readable.
    if (FSoundRows < 512)
        GTEST_SKIP() << "the first window meets the damage";
    TOwned<TDLSQLDataSet> ds = DefaultDataSet(QStringLiteral("select * from t"));
    ds->Open();
    // The dataset keeps its default settings, under which a count may run on another thread. The
    // wait ends when no counting thread is left.
    ASSERT_TRUE(PumpUntil([] { return RecordCountThreadCount() == 0; }));
    // The condition never holds, so this handles events until its limit runs out. Whatever the
    // finished thread has posted can then arrive before the state is checked.
    PumpUntil([] { return false; }, 50);
    EXPECT_TRUE(ds->Active());
    EXPECT_FALSE(ds->EofReached());
    EXPECT_EQ(ds->LastRecNo(), 512);
}

TEST_P(DamagedTableTest, KeepsEveryRowBeforeTheDamageAndSaysWhereReadingStopped)
{
    ASSERT_GT(FSoundRows, 0) << "the damage did not stop the engine's own loop";
    TOwned<TDLSQLDataSet> ds = DefaultDataSet(QStringLiteral("select * from t"));
    // Opening is inside the guarded part too: with page 5 damaged the first window already meets
    // the damage, with page 40 a later Next does. In both cases the dataset must end up active
    // with the rows read so far.
    QString message = MessageOf([&] {
        ds->Open();
        while (!ds->Eof())
            ds->Next();
    });
    EXPECT_TRUE(ds->Active());
    // The full stop after the number is part of the check: without it, an expected 105 would also
    // be found in "after record 1055".
    EXPECT_TRUE(message.contains(QStringLiteral("after record %1.").arg(FSoundRows)))
        << message.toStdString();
    EXPECT_EQ(ds->ReadError(), message);
    EXPECT_EQ(ds->LastRecNo(), FSoundRows);
    // Both ends must stay reachable after the error. The last record is compared by number and by
    // id, so a wrong row under the right number is noticed.
    ds->Last();
    EXPECT_EQ(ds->RecNo(), FSoundRows);
    EXPECT_EQ(Id(*ds), FLastSoundId);
    ds->First();
    EXPECT_EQ(Id(*ds), 1);
}

// Two engines and four kinds of damage give eight runs of each test in the suite.
INSTANTIATE_TEST_SUITE_P(Engines, DamagedTableTest,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(DamageCases)),
                         EngineAndCaseName<TDamageCase>);

// --- Paging by key on default settings ---------------------------------------------------

// A statement, whether its far windows are seeks by key, and the key's direction.
struct TKeyPagingCase
{
    const char* Name;
    const char* SQL;
    bool ByKey;
};

// The seeks need an integer key that is unique and never null: the rowid, an integer primary key,
// or a unique not null column. A text key, a column that promises no unique values, and a join are
// expected to be stepped. In wmixed the key is declared integer but one row holds text, which a
// table without rowid does not prevent, so the declaration alone must not decide.
const TKeyPagingCase KeyPagingCases[] = {
    {"RowidTable", "select * from r", true},
    {"OrderByTheRowidAlias", "select * from r order by id", true},
    {"OrderByRowidDescending", "select a, id from r order by rowid desc", true},
    {"OrderByOidOnTheAliasTable", "select * from r order by [_rowid_]", true},
    {"WithoutRowidIntegerKey", "select * from w", true},
    {"WithoutRowidOrderedByItsKey", "select * from w order by id desc", true},
    {"WithoutRowidTextKey", "select * from wt", false},
    {"WithoutRowidKeyHoldingText", "select * from wmixed", false},
    {"OrderByAnotherColumn", "select * from r order by a desc", false},
    {"OrderByAUniqueNotNullColumn", "select * from u order by n", true},
    {"OrderByAUniqueNotNullColumnDescending", "select a, n from u order by n desc", true},
    {"Join", "select r.id, w.a from r join w on w.id = r.id", false},
};

// Builds one file with five tables filled from the same rows, so that the cases differ only in the
// kind of key. Table wmixed has one row more than the others.
class KeyPagingTest : public SQLDataSetBase,
                      public ::testing::WithParamInterface<std::tuple<QString, TKeyPagingCase>>
{
protected:
    // Must share no factor with 7919. Then x * 7919 % 20000 gives a different value for each x
    // (7919, 15838, 3757 and so on), which the unique column n of table u requires. It must also
    // stay above 15001, the farthest fixed jump below.
    static constexpr int Rows = 20000;

    void SetUp() override
    {
        FDriver = EngineDriver(std::get<0>(GetParam()));
        if (!FDriver)
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
        FDb = NewConnection(FDriver, CreateFile(FDriver, QStringLiteral("keys.db")));
        FDb->SetConnected(true);
        // Keys with gaps, texts over several lines with letters beyond ASCII.
        FDb->Execute(
            QStringLiteral(
                "begin;"
                "create table r(id integer primary key, a text);"
                "with recursive c(x) as (select 1 union all select x + 1 from c where x < %1) "
                "insert into r select 3 * x, 'zeile ' || ((x * 7919) % %1) || char(10) || 'ü' from c;"
                "create table w(id integer primary key, a text) without rowid;"
                "insert into w select id, a from r;"
                "create table wt(k text primary key, a text) without rowid;"
                "insert into wt select 'k' || id, a from r;"
                "create table wmixed(id integer primary key, a text) without rowid;"
                "insert into wmixed select id, a from r; insert into wmixed values ('tail', 'text key');"
                "create table u(id integer primary key, n integer not null unique, a text);"
                "insert into u select id, id / 3 * 7919 % %1, a from r;"
                "commit;")
                .arg(Rows));
    }
};

// Far windows of ds, opened on its default settings, land on the rows the statement sql
// gives there; by key they never read the rows before them through the library.
void ExpectFarWindowsByKeyOrEngine(TDLSQLDataSet& ds, const QString& sql, bool byKey, int rows,
                                   TDLSQLiteDatabase& db)
{
    // Settings such as the database and the statement must be in place already, as the helper
    // opens the dataset itself.
    ds.Open();
    EXPECT_EQ(ds.ScrollStrategy(), byKey ? ssKeyset : ssSequential)
        << ds.ScrollStrategyDescription().toStdString();
    // Taken after opening, so only the jumps count. For 20000 rows the limit at the end is 4 * 512
    // + 4 + 8 = 2060 steps, whereas reading up to record 15001 alone would take about 15000.
    const std::int64_t startSteps = ds.Pager()->Stats().EngineSteps;
    // A far jump forward, one back, and one to the last record, so neither direction can get by on
    // rows already loaded.
    for (const int recNo : {15001, 7000, rows}) {
        ds.SetRecNo(recNo);
        ASSERT_EQ(ds.RecNo(), recNo);
        // The engine answers the same statement with an offset, which counts from 0: record 15001
        // is offset 15000.
        const QString expected =
            db.GetStringValue(QStringLiteral("select a from (%1) limit 1 offset %2").arg(sql).arg(recNo - 1));
        EXPECT_EQ(ds.FieldByName(QStringLiteral("a"))->AsString(), expected) << recNo;
        // The three routes refused below all pass over the rows in front of the target. A
        // statement paged by key has to arrive by some other route; for the others any route will
        // do.
        const TPagerRoute route = ds.Pager()->LastRoute();
        if (byKey) {
            EXPECT_TRUE(route != prRewindAndScan && route != prStepForward && route != prEngineSkip)
                << ds.Pager()->RouteDescription().toStdString();
        }
    }
    EXPECT_EQ(ds.RecordCount(), rows);
    ds.Last();
    EXPECT_EQ(ds.RecNo(), rows);
    // No jump reads the rows before it through the library: four windows and, for keys
    // with gaps, one row every ladder rung.
    EXPECT_LE(ds.Pager()->Stats().EngineSteps - startSteps, 4 * 512 + rows / 4096 + 8)
        << ds.Pager()->RouteDescription().toStdString();
}

TEST_P(KeyPagingTest, FarWindowsAreSoughtByKeyOrSkippedByTheEngine)
{
    const TKeyPagingCase& c = std::get<1>(GetParam());
    const QString sql = QString::fromUtf8(c.SQL);
    TOwned<TDLSQLDataSet> ds = DefaultDataSet(sql);
    // The text key row added to wmixed makes 20001 records, and the helper both jumps to the last
    // one and checks the count.
    ExpectFarWindowsByKeyOrEngine(*ds, sql, c.ByKey, Rows + (sql.contains(QStringLiteral("wmixed")) ? 1 : 0),
                                  *FDb);
}

// The query and table datasets page as the SQL dataset does on their default settings;
// the table dataset's order comes from its index fields.
TEST_P(KeyPagingTest, QueryAndTableDatasetsPageTheSameWay)
{
    const TKeyPagingCase& c = std::get<1>(GetParam());
    const QString sql = QString::fromUtf8(c.SQL);
    const int rows = Rows + (sql.contains(QStringLiteral("wmixed")) ? 1 : 0);
    {
        SCOPED_TRACE("query");
        TOwned<TDLQuery> query(new TDLQuery);
        query->SetDatabase(FDb.get());
        query->SetSQL(sql);
        ExpectFarWindowsByKeyOrEngine(*query, sql, c.ByKey, rows, *FDb);
    }
    // "select * from <table>" with at most "order by <column> [desc]".
    const QStringList words = sql.split(u' ');
    // Four words are a plain select, seven add an ascending order and eight a descending one.
    // Statements that a table dataset cannot express, such as the join or a list of columns, leave
    // here after the query part has been checked.
    if (!sql.startsWith(QStringLiteral("select * from ")) || (words.size() != 4 && words.size() < 7))
        return;
    SCOPED_TRACE("table");
    TOwned<TDLTable> table(new TDLTable);
    table->SetDatabase(FDb.get());
    table->SetTableName(words[3]);
    if (words.size() >= 7) {
        // The table dataset takes a bare field name, so [_rowid_] becomes _rowid_.
        const QString column = QString(words[6]).remove(u'[').remove(u']');
        table->SetIndexFieldNames(column);
        if (words.size() == 8)
            table->SetDescFields(column);
    }
    ExpectFarWindowsByKeyOrEngine(*table, sql, c.ByKey, rows, *FDb);
}

// Two engines and twelve statements give 24 runs of each test. GoogleTest applies this to the
// whole suite, so the KeyPagingTest case that follows is covered too.
INSTANTIATE_TEST_SUITE_P(Engines, KeyPagingTest,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(KeyPagingCases)),
                         EngineAndCaseName<TKeyPagingCase>);

TEST_P(KeyPagingTest, ARequeryAfterASchemaChangeSeesTheChange)
{
    const TKeyPagingCase& c = std::get<1>(GetParam());
    const QString sql = QString::fromUtf8(c.SQL);
    // Only a select of all columns can grow when the table does.
    if (!sql.startsWith(QStringLiteral("select * from")))
        GTEST_SKIP() << "the statement names its columns";
    TOwned<TDLSQLDataSet> ds = DefaultDataSet(sql);
    ds->Open();
    const int fields = ds->FieldCount();
    // The fourth word is the table name: "select * from w order by id" gives w.
    const QString table = sql.section(u' ', 3, 3);
    FDb->Execute(QStringLiteral("alter table %1 add column extra text default 'neu ä'").arg(table));
    ds->Refresh();
    ASSERT_NE(ds->FindField(QStringLiteral("extra")), nullptr);
    EXPECT_EQ(ds->FieldCount(), fields + 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("extra"))->AsString(), QStringLiteral("neu ä"));
    EXPECT_EQ(ds->ScrollStrategy(), c.ByKey ? ssKeyset : ssSequential);
    ds->Close();
    FDb->Execute(QStringLiteral("alter table %1 add column later integer default 7").arg(table));
    ds->Open();
    EXPECT_EQ(ds->FieldCount(), fields + 2);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("later"))->AsInteger(), 7);

    // Another program changes the table: its columns now come first, so a value read
    // under its old place would show in the wrong field.
    ds->Close();
    // A second connection to the same file stands for the other program. The dataset's own
    // connection executes nothing here and can learn of the change only from the file.
    TOwned<TDLSQLiteDatabase> other = NewConnection(FDriver, FDb->FileName());
    other->SetConnected(true);
    // A table made from a select keeps the columns and values but not the primary key, so the
    // paging strategy is no longer checked from here on. The new column order is side, id, a,
    // extra, later.
    other->Execute(QStringLiteral("create table moved as select 'drüben' as side, * from %1;"
                                  "drop table %1; alter table moved rename to %1;")
                       .arg(table));
    // Disconnected before the dataset reopens, so nothing the other connection holds can stand in
    // the way.
    other->SetConnected(false);
    ds->Open();
    ASSERT_NE(ds->FindField(QStringLiteral("side")), nullptr);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("side"))->AsString(), QStringLiteral("drüben"));
    // The rebuilt table may give its rows in another order, so the expected value is asked of the
    // engine with the same statement.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("a"))->AsString(),
              FDb->GetStringValue(QStringLiteral("select a from (%1) limit 1").arg(sql)));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("later"))->AsInteger(), 7);
}

// A rowid written without an alias over a table with an INTEGER PRIMARY KEY: the engine
// names the column after the key column, which the pager cannot seek by; the dataset
// still opens and reads the rows by stepping.
TEST_P(SQLDataSetTest, ARowidWrittenPlainOverAnIntegerKeyOpens)
{
    TOwned<TDLSQLDataSet> ds = DefaultDataSet(QStringLiteral("select rowid, a from dense where id > 10"));
    // Keeps a counting thread from running beside the test, so the end is found by Last itself.
    ds->SetBackgroundRecordCounting(false);
    ds->Open();
    EXPECT_EQ(ds->ScrollStrategy(), ssSequential);
    // Taken by position, because the engine does not name this column rowid, although the
    // statement does.
    EXPECT_EQ(ds->Fields(0)->AsString(), QStringLiteral("11"));
    ds->Last();
    EXPECT_EQ(ds->Fields(0)->AsString(), FDb->GetStringValue(QStringLiteral("select max(id) from dense")));
    ds->Close();
}

TEST_P(SQLDataSetTest, PagesByKeyUnlessToldOtherwise)
{
    EXPECT_TRUE(DefaultDataSet(QStringLiteral("select * from dense"))->KeysetPaging());
}

// What one open compiled (the statement, its key detection, the plan check, the first
// window's walk) the next open of the text on the connection takes over.
TEST_P(SQLDataSetTest, OpeningAgainCompilesNothingTheLastOpenCompiled)
{
    TOwned<TDLSQLDataSet> ds = DefaultDataSet(QStringLiteral("select * from dense where id % 7 = 0"));
    ds->SetBackgroundRecordCounting(false);
    // The first pass fills whatever is kept for the text, the second must live on it. Both go to
    // the last row, 14285 * 7 = 99995, so the walk to the end is covered as well as the opening.
    for (int open = 0; open < 2; ++open) {
        ds->Open();
        ASSERT_EQ(ds->ScrollStrategy(), ssKeyset);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("id"))->AsString(), QStringLiteral("7"));
        ds->Last();
        EXPECT_EQ(ds->FieldByName(QStringLiteral("id"))->AsString(), QStringLiteral("99995"));
        // The first pass has to compile something, or the zero expected of the second would prove
        // nothing.
        if (open == 0)
            EXPECT_GT(ds->Pager()->Stats().StatementsPrepared, 0);
        else
            EXPECT_EQ(ds->Pager()->Stats().StatementsPrepared, 0);
        ds->Close();
    }
    // What is kept for the next open must not count as an open statement once the dataset is
    // closed.
    EXPECT_EQ(FDb->OpenStatementCount(), 0);
}

TEST_P(SQLDataSetTest, TheSameTextKeepsTheDatasetOpen)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from small"));
    ds->Open();
    // Setting an identical text is no change, so the rows stay on screen. Only a different text
    // closes the dataset.
    ds->SetSQLStr(QStringLiteral("select * from small"));
    EXPECT_TRUE(ds->Active());
    ds->SetSQLStr(QStringLiteral("select * from small where id < 5"));
    EXPECT_FALSE(ds->Active());
}

// The statements of one open that ask the schema about the table.
QStringList SchemaQuestions(const QStringList& prepared)
{
    // The last comparison looks for one exact text over a table named t, so this helper fits only
    // tests that use that name. A dataset statement with a where clause does not equal it and is
    // not counted.
    QStringList questions;
    for (const QString& sql : prepared)
        if (sql.contains(QStringLiteral("sqlite_master")) ||
            sql.contains(QStringLiteral("sqlite_temp_master")) ||
            sql.startsWith(QStringLiteral("pragma"), Qt::CaseInsensitive) ||
            sql == QStringLiteral("select * from [t]"))
            questions.append(sql);
    return questions;
}

TEST_P(SQLDataSetTest, TheSchemaIsAskedAgainOnlyAfterItChanged)
{
    const QString file = CreateFile(FDriver, QStringLiteral("facts.db"));
    TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, file);
    db->SetConnected(true);
    db->Execute(QStringLiteral("create table t(id integer primary key, a text);"
                               "insert into t(a) values ('eins'), ('zwei\nzeilen'), ('');"));
    TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
    ds->SetDatabase(db.get());
    ds->SetSQLStr(QStringLiteral("select * from t where a <> 'x'"));
    TEventLog log;
    // Attached before the first open, since that open is the one expected to ask. The log is
    // cleared before each later open that is checked, so it holds the questions of that open
    // alone.
    log.Attach(*db);
    ds->Open();
    const int fields = ds->FieldCount();
    EXPECT_FALSE(SchemaQuestions(log.BeforePrepare).isEmpty());
    ds->Close();
    log.Clear();
    ds->Open();
    EXPECT_EQ(SchemaQuestions(log.BeforePrepare), QStringList());
    EXPECT_TRUE(ds->CanModify());
    EXPECT_EQ(ds->FieldCount(), fields);
    ds->Close();

    // Another connection's change leaves its version in the file.
    TOwned<TDLSQLiteDatabase> other = NewConnection(FDriver, file);
    other->SetConnected(true);
    // An index changes no column of the dataset, yet it changes the schema version, and that alone
    // must make the next open ask again.
    other->Execute(QStringLiteral("create index t_a on t(a)"));
    other->SetConnected(false);
    log.Clear();
    ds->Open();
    EXPECT_FALSE(SchemaQuestions(log.BeforePrepare).isEmpty());
    ds->Close();

    db->Execute(QStringLiteral("alter table t add column extra text default 'neu ä'"));
    ds->Open();
    ASSERT_NE(ds->FindField(QStringLiteral("extra")), nullptr);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("extra"))->AsString(), QStringLiteral("neu ä"));
    EXPECT_TRUE(ds->CanModify());
    ds->Close();

    // The same name now stands for a view: the dataset no longer writes to a table.
    db->Execute(QStringLiteral("drop table t; create table base(id integer primary key, a text, extra text);"
                               "insert into base values (1, 'b', 'c');"
                               "create view t as select * from base;"));
    // The name t was a table at the last open. The field values must now come through the view,
    // and the connection must no longer report a table of that name.
    ds->Open();
    EXPECT_TRUE(db->ViewExists(QStringLiteral("t")));
    EXPECT_FALSE(db->TableExists(QStringLiteral("t")));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("a"))->AsString(), QStringLiteral("b"));
}

TEST_P(SQLDataSetTest, AKeyThatIsNotAnIntegerLeavesEveryRecordOnceInOrder)
{
    // A table without rowid does not enforce the declared int, so 700.5 is stored as a real. It
    // sorts after 700 and becomes record 701 of 1501, in the window of records 513 to 1024.
    const QString file = CreateFile(FDriver, QStringLiteral("oddkey.db"));
    TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, file);
    db->SetConnected(true);
    // The real lies inside the second window, so part of it is read before the key is seen.
    db->Execute(
        QStringLiteral("create table w(id int primary key, a text) without rowid;"
                       "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1500) "
                       "insert into w select x, 'a' || x from c;"
                       "insert into w values (700.5, 'mitten\nim Fenster');"));
    TOwned<TDLSQLDataSet> ds(new TDLSQLDataSet);
    ds->SetDatabase(db.get());
    ds->SetSQLStr(QStringLiteral("select * from w"));
    ds->SetRecordCounting(true);
    ds->Open();
    QStringList read;
    for (; !ds->Eof(); ds->Next())
        read.append(ds->FieldByName(QStringLiteral("a"))->AsString());
    QStringList expected;
    db->GetColumnValues(QStringLiteral("select a from w"), expected, 0);
    // With the size checked first, a repeated or lost row shows as a wrong number before the two
    // lists are compared in order.
    EXPECT_EQ(read.size(), 1501);
    EXPECT_EQ(read, expected);
    EXPECT_EQ(ds->RecordCount(), 1501);
    // After the odd key has been met the dataset steps through the statement, as seeks by integer
    // cannot place a row between 700 and 701.
    EXPECT_EQ(ds->ScrollStrategy(), ssSequential);
}

TEST_P(SQLDataSetTest, RecordCountingCountsAfterTheFirstWindow)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense where b = 3"));
    ds->SetRecordCounting(true);
    ds->Open();
    // One window holds 512 rows and the result has 14286, so the end can be known at once only
    // because the rows were counted.
    EXPECT_TRUE(ds->EofReached());
    EXPECT_EQ(ds->RecordCount(), 14286);
}

TEST_P(SQLDataSetTest, TheFieldsCarryTheDeclaredTypes)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select id, a, b, 1 + 1 as e from dense"));
    ds->Open();
    // The cast reaches FullSQLType, the declared type as written in the table. The computed column
    // e has no declaration, so its text is empty.
    const auto& defs = static_cast<const TSQLiteFieldDefs&>(ds->FieldDefs());
    ASSERT_EQ(defs.Count(), 4);
    EXPECT_EQ(defs.Items(0).FullSQLType.toLower(), QStringLiteral("integer"));
    EXPECT_EQ(defs.Items(1).FullSQLType.toLower(), QStringLiteral("text"));
    EXPECT_EQ(defs.Items(3).FullSQLType, QString());
    EXPECT_EQ(ds->FieldByName(QStringLiteral("e"))->AsString(), QStringLiteral("2"));
}

TEST_P(SQLDataSetTest, ClosedDatasetsGiveTheirFieldDefinitionsWithoutRunningAnything)
{
    TOwned<TDLSQLDataSet> ds =
        NewDataSet(QStringLiteral("create temp table never(x); select id, a from dense"));
    // The fields must describe the last statement while the create before it is not executed. The
    // query on sqlite_temp_master proves that: it finds no table named never.
    ds->UpdateFieldDefs();
    EXPECT_EQ(ds->FieldDefs().Count(), 2);
    EXPECT_EQ(
        FDb->GetStringValue(QStringLiteral("select count(*) from sqlite_temp_master where name = 'never'")),
        QStringLiteral("0"));
}

// --- Ordering -------------------------------------------------------------------------

TEST_P(SQLDataSetTest, AnOrderClauseReordersTheOpenDataset)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense;"));
    ds->Open();
    // The statement ends in a semicolon, so the clause cannot simply be appended: the semicolon
    // has to go first, or the order would stand behind the end of the statement.
    ds->SetOrderClause(QStringLiteral("order by id desc"));
    EXPECT_EQ(Id(*ds), 100000);
    EXPECT_TRUE(ds->Sortable());
    // A clause that does not prepare changes nothing on screen.
    ds->Next();
    ds->SetOrderClause(QStringLiteral("order by nosuch"));
    // The move to 99999 before the bad clause matters: a dataset that had reopened would stand on
    // 100000 again.
    EXPECT_EQ(Id(*ds), 99999);
    // The pager still runs the last clause that worked, not the one that failed to prepare.
    EXPECT_EQ(ds->Pager()->Statement(),
              StripTrailingSemicolons(ds->CurrentSQL()) + QStringLiteral(" order by id desc"));
}

TEST_P(SQLDataSetTest, AnOrderOnTheKeyIsServedByTheKeysetPager)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense"), true);
    ds->Open();
    ds->SetKeyFieldNames(QStringLiteral("id"));
    ds->SetOrderClause(QStringLiteral("order by [id] desc"));
    auto* keyset = dynamic_cast<TKeysetCursorPager*>(ds->Pager());
    ASSERT_NE(keyset, nullptr);
    // The statement carries no order clause although the rows come in descending order: for an
    // order on the key, the pager itself supplies it. The brackets in the clause do not keep it
    // from matching the plain field name.
    EXPECT_EQ(keyset->Statement(), ds->CurrentSQL());
    EXPECT_EQ(keyset->KeyColumn(), QStringLiteral("id"));
    EXPECT_EQ(Id(*ds), 100000);
    // Another column: the clause goes into the statement.
    ds->SetOrderClause(QStringLiteral("order by a"));
    EXPECT_EQ(ds->Pager()->Statement(), ds->CurrentSQL() + QStringLiteral(" order by a"));
    // The values are compared as text, where a1 comes before a10 and a100 because it is their
    // beginning.
    EXPECT_EQ(ds->FieldByName(QStringLiteral("a"))->AsString(), QStringLiteral("a1"));
}

// --- Jumps ----------------------------------------------------------------------------

struct TJumpCase
{
    const char* Table;
    std::int64_t Factor; // id of row n is n * Factor
};

// Runs each jump on a table whose ids have no gaps and on one with id = 3 * row, since the two
// need different ways to find the key of a record.
class JumpTest : public SQLDataSetBase, public ::testing::WithParamInterface<std::tuple<QString, TJumpCase>>
{
protected:
    void SetUp() override
    {
        if (!OpenOn(std::get<0>(GetParam())))
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
    }
    [[nodiscard]] QString Sql() const
    {
        return QStringLiteral("select * from %1").arg(QString::fromLatin1(std::get<1>(GetParam()).Table));
    }
    [[nodiscard]] std::int64_t Factor() const { return std::get<1>(GetParam()).Factor; }
};

TEST_P(JumpTest, KeysetJumpsSeekTheRow)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(Sql(), true);
    ds->Open();
    ASSERT_EQ(ds->ScrollStrategy(), ssKeyset);
    auto* keyset = dynamic_cast<TKeysetCursorPager*>(ds->Pager());
    ASSERT_NE(keyset, nullptr);
    // Steps are compared as differences throughout, because the statistics already include the
    // opening.
    const std::int64_t before = keyset->Stats().EngineSteps;
    ds->SetRecNo(60000);
    EXPECT_EQ(Id(*ds), 60000 * Factor());
    EXPECT_EQ(ds->RecNo(), 60000);
    // The jump had to learn the true size first: the end is known now and the count is exact,
    // although the rows between the windows were not all loaded.
    EXPECT_TRUE(ds->EofReached());
    EXPECT_EQ(ds->RecordCount(), 100000);
    // Without gaps the key of a record follows from its number, so record 60000 is sought directly
    // and costs one window plus a few probes. The second jump needs no probes, hence the tighter
    // limit.
    if (keyset->KeyDense()) {
        // One window, beside the single-row probes that learned the key range.
        EXPECT_LE(keyset->Stats().EngineSteps - before, 512 + 4);
        const std::int64_t steps = keyset->Stats().EngineSteps;
        ds->SetRecNo(30000);
        EXPECT_EQ(Id(*ds), 30000);
        EXPECT_LE(keyset->Stats().EngineSteps - steps, 512);
    } else {
        // With gaps the number does not give the key, so the pager keeps known keys at intervals
        // and walks on from the nearest one. With intervals of 4096 rows, record 20000 lies 20000
        // - 4 * 4096 = 3616 rows beyond one.
        EXPECT_TRUE(keyset->LadderBuilt());
        for (int target : {80000, 20000, 45001}) {
            const std::int64_t steps = keyset->Stats().EngineSteps;
            const std::int64_t skipped = keyset->Stats().RowsDiscarded;
            ds->SetRecNo(target);
            EXPECT_EQ(Id(*ds), target * Factor());
            // Rows walked over on the way are taken off first, which leaves the window itself and
            // at most one more step. The walk has its own limit, less than 4096 rows.
            EXPECT_LE(keyset->Stats().EngineSteps - steps - (keyset->Stats().RowsDiscarded - skipped),
                      512 + 1);
            EXPECT_LT(keyset->Stats().RowsDiscarded - skipped, 4096);
        }
    }
    ds->Last();
    EXPECT_EQ(Id(*ds), 100000 * Factor());
    EXPECT_EQ(ds->RecNo(), 100000);
    ds->First();
    EXPECT_EQ(Id(*ds), Factor());
}

TEST_P(JumpTest, SteppingJumpsLandByReadingForwardOrRewinding)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(Sql(), false);
    ds->Open();
    ASSERT_EQ(ds->ScrollStrategy(), ssSequential);
    ds->SetRecNo(60000);
    EXPECT_EQ(Id(*ds), 60000 * Factor());
    // An engine statement steps only forward, so reaching record 30000 from 60000 means starting
    // over, as the route description confirms.
    ds->SetRecNo(30000);
    EXPECT_EQ(Id(*ds), 30000 * Factor());
    EXPECT_EQ(ds->Pager()->RouteDescription(), QStringLiteral("REWIND+SCAN"));
    ds->Last();
    EXPECT_EQ(Id(*ds), 100000 * Factor());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, JumpTest,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::Values(TJumpCase{"dense", 1}, TJumpCase{"gapped", 3})),
                         [](const ::testing::TestParamInfo<std::tuple<QString, TJumpCase>>& info) {
                             // EngineName expects the info of a plain engine parameter, so one is
                             // built from the first part of the pair. The table name is added
                             // because GoogleTest demands a different name for each run.
                             return EngineName(
                                        ::testing::TestParamInfo<QString>(std::get<0>(info.param), 0)) +
                                    "_" + std::get<1>(info.param).Table;
                         });

TEST_P(SQLDataSetTest, OnlyAJumpOfMoreThanFourWindowsPreparesRandomAccess)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense"), true);
    ds->Open();
    auto* keyset = dynamic_cast<TKeysetCursorPager*>(ds->Pager());
    ASSERT_NE(keyset, nullptr);
    ASSERT_EQ(ds->LastRecordLoaded(), 512);
    // From record 512 to 2560 is exactly 4 * 512 = 2048 rows, which is still not more than four
    // windows. The pager reads on without preparing random access.
    ds->LoadRecords(2560, 512);
    EXPECT_FALSE(keyset->RandomAccessReady());
    EXPECT_FALSE(ds->EofReached());
    // Goes back so that the last loaded record is 1024. The next request then lies 2049 rows
    // ahead, one more than the limit, and that single row makes the difference.
    ds->LoadRecords(512, 512);
    ds->LoadRecords(1024 + 2049, 512);
    EXPECT_TRUE(keyset->RandomAccessReady());
    EXPECT_TRUE(ds->EofReached());
    EXPECT_EQ(ds->LastRecNo(), 100000);
}

TEST_P(SQLDataSetTest, LastCountsWhenTheCountIsNotKnown)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense where b = 0"));
    ds->Open();
    // Only an estimate is known here, so Last has to find the true end. The matching ids are the
    // multiples of 7, and 14285 * 7 = 99995 is the largest up to 100000.
    ds->Last();
    EXPECT_TRUE(ds->EofReached());
    EXPECT_EQ(ds->RecordCount(), 14285);
    EXPECT_EQ(Id(*ds), 99995);
    ds->Prior();
    EXPECT_EQ(Id(*ds), 99988);
}

TEST_P(SQLDataSetTest, RefreshCarriesTheCountUnlessRowsMayHaveMoved)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense"), true);
    ds->Open();
    ds->Last();
    ASSERT_TRUE(ds->EofReached());
    // An ordinary refresh keeps the known count and the position, so the dataset still stands on
    // the last record and knows it is the end.
    ds->Refresh();
    EXPECT_TRUE(ds->EofReached());
    EXPECT_EQ(ds->LastRecNo(), 100000);
    EXPECT_EQ(Id(*ds), 100000);
    // Tells the dataset that the old count may no longer hold. No row really changed, so the count
    // after the next refresh has to come out the same.
    ds->RowsMayHaveMoved();
    ds->Refresh();
    EXPECT_EQ(ds->RecordCount(), 100000);
}

// --- Filtered record numbers ----------------------------------------------------------------

// Row n of "b = 3" has id 7n - 4: record numbers count the accepted rows after any jump.
TEST_P(SQLDataSetTest, FilteredRecordNumbersHoldAfterJumpsAndReloads)
{
    // Counting the accepted rows reads every row once; the stepping pager reads them alike.
    {
        TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense"), true);
        ds->SetFilterText(QStringLiteral("b = 3"));
        ds->SetFiltered(true);
        ds->Open();
        EXPECT_EQ(ds->RecordCount(), 14286);
        EXPECT_EQ(ds->RecNo(), 1);
        EXPECT_EQ(Id(*ds), 3);
        // Far ahead, back almost to the start, the very last record, the middle, and a direct
        // neighbour. Record 10000 must have id 7 * 10000 - 4 = 69996, so a number counted over
        // unfiltered rows would show at once.
        for (int recNo : {10000, 5, 14286, 7000, 7001}) {
            ds->SetRecNo(recNo);
            EXPECT_EQ(Id(*ds), 7 * recNo - 4) << recNo;
            EXPECT_EQ(ds->RecNo(), recNo);
        }
        ds->Next();
        EXPECT_EQ(ds->RecNo(), 7002);
        EXPECT_EQ(Id(*ds), 7 * 7002 - 4);
        // Reading other rows for a grid moves nothing.
        TDLRecData* rec = ds->RecordAtRecNo(100);
        ASSERT_NE(rec, nullptr);
        // Read from the raw bytes of the returned record and not through the field, which gives
        // the value of the current record 7002. Record 100 has id 696.
        EXPECT_EQ(BytesToInt64(rec->GetRawData(ds->FieldByName(QStringLiteral("id")))), 7 * 100 - 4);
        EXPECT_EQ(ds->RecNo(), 7002);
        ds->Last();
        EXPECT_EQ(ds->RecNo(), 14286);
        EXPECT_EQ(Id(*ds), 99998);
        ds->First();
        EXPECT_EQ(ds->RecNo(), 1);
    }
}

// --- Cancelling ------------------------------------------------------------------------------

TEST_P(SQLDataSetTest, ACancelledLoadStartsNoOtherLoadForHalfASecond)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense"));
    int begins = 0;
    int ends = 0;
    ds->OnLoadBegin = [&begins](TDataSet*) { ++begins; };
    ds->OnLoadEnd = [&ends](TDataSet*) { ++ends; };
    // Asks to stop from the 200th row on. That row is no longer stored, which leaves 199 records.
    ds->OnLoadProgress = [](TDataSet*, std::int64_t rows, bool& cancel) { cancel = rows >= 200; };
    ds->Open();
    EXPECT_TRUE(ds->LoadCancelled());
    EXPECT_TRUE(ds->Aborted());
    // The row of the step at which it was asked is not stored.
    EXPECT_EQ(ds->LastRecNo(), 199);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    // Taken away so that it cannot cancel the load at the end, which has to run through.
    ds->OnLoadProgress = nullptr;
    const int windows = ds->Pager()->Stats().Windows;
    // These moves run into the end of the 199 stored rows and want more. The number of windows
    // must not change, because the pause after the cancelling still lasts.
    for (int i = 0; i < 300; ++i)
        ds->Next();
    EXPECT_EQ(ds->Pager()->Stats().Windows, windows);
    EXPECT_TRUE(ds->LoadCancelled());
    EXPECT_EQ(begins, 1);
    // A little more than half a second, so the pause is over and the next request may load again.
    // It also clears the cancelled state.
    QThread::msleep(520);
    ds->LoadRecords(0, 512);
    EXPECT_FALSE(ds->LoadCancelled());
    EXPECT_EQ(ds->LastRecNo(), 512);
}

TEST_P(SQLDataSetTest, ACancelledCountLeavesTheCountUnknown)
{
    // The join of 100000 by 1000 rows makes a count of 100 million, long enough for the handler to
    // be asked before it ends.
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense d1, small"));
    ds->Open();
    // During a count the handler receives -1 in place of a number of rows, so this condition stops
    // counts and leaves window loads alone. It is set after opening for the same reason.
    ds->OnLoadProgress = [](TDataSet*, std::int64_t rows, bool& cancel) { cancel = rows == -1; };
    ds->CalcRecordCount();
    EXPECT_TRUE(ds->LoadCancelled());
    EXPECT_FALSE(ds->EofReached());
    // The count must leave the connection's own progress event unassigned, even when it was
    // cancelled.
    EXPECT_FALSE(FDb->OnProgress.Assigned());
}

// --- The connection's own stepping loader -----------------------------------------------------

class StepLoaderTest : public SQLDataSetTest
{
protected:
    // An open dataset over sql whose store the loader then fills from a fresh handle.
    TOwned<TDLSQLDataSet> OpenWithHandle(const QString& sql, TOwned<TSQLiteSQLHandle>& handle)
    {
        // Opening gives the dataset its fields and its store, which the loader needs. The handle
        // is prepared separately and stands before the first row, whatever the dataset has already
        // read.
        TOwned<TDLSQLDataSet> ds = NewDataSet(sql);
        ds->Open();
        handle = FDb->CreateSQLHandle(sql);
        FDb->Prepare(*handle);
        return ds;
    }
    static std::vector<std::int64_t> StoredIds(TDLSQLDataSet& ds)
    {
        std::vector<std::int64_t> ids;
        // Looks into the store directly, because moving the dataset could load rows and change
        // what is being checked. The index counts from the start of the result, so the store's
        // offset is added.
        auto* store = static_cast<TDLBufferedData*>(ds.Store());
        const TField* field = ds.FieldByName(QStringLiteral("id"));
        for (int i = 0; i < store->LoadedCount(); ++i)
            ids.push_back(BytesToInt64(store->GetItems(store->Offset() + i)->GetRawData(field)));
        return ids;
    }
};

TEST_P(StepLoaderTest, StoresTheRowsOfTheRangeAndContinuesWhereItStopped)
{
    TOwned<TSQLiteSQLHandle> handle;
    TOwned<TDLSQLDataSet> ds = OpenWithHandle(QStringLiteral("select id from small where id <= 100"), handle);
    // Opening has already seen all 100 rows. Setting the number back to 0 makes sure that the 15
    // expected below comes from the loader.
    ds->SetLastRecNo(0);
    TEventLog log;
    log.Attach(*FDb);
    // The start is the number of rows to skip: 10 and 5 store rows 11 to 15, and the statement has
    // been stepped 15 times.
    FDb->LoadRecords(ds.get(), *handle, 10, 5);
    EXPECT_EQ(StoredIds(*ds), (std::vector<std::int64_t>{11, 12, 13, 14, 15}));
    EXPECT_EQ(handle->LastSteppedRecNo(), 15);
    EXPECT_EQ(ds->LastRecNo(), 15);
    // The events belong to the load as a whole: 15 steps make one execution.
    EXPECT_EQ(log.BeforeExecute.size(), 1);
    EXPECT_EQ(log.AfterExecute.size(), 1);
    // The statement stands after row 15, so only rows 16 to 20 are stepped over before 21 and 22
    // are stored.
    FDb->LoadRecords(ds.get(), *handle, 20, 2);
    EXPECT_EQ(StoredIds(*ds), (std::vector<std::int64_t>{21, 22}));
    // Counted since the last reset: the rows stepped over before are not stepped again.
    FDb->LoadRecords(ds.get(), *handle, 0, 512);
    // The request began at 0, but the statement was not reset, so the load goes on with row 23. Up
    // to row 100 that makes 78 rows, and falling short of 512 marks the end.
    const std::vector<std::int64_t> rest = StoredIds(*ds);
    ASSERT_EQ(rest.size(), 78u);
    EXPECT_EQ(rest.front(), 23);
    EXPECT_EQ(rest.back(), 100);
    EXPECT_TRUE(ds->EofReached());
    EXPECT_EQ(ds->LastRecNo(), 100);
}

TEST_P(StepLoaderTest, MarksTheEndOfAShortResult)
{
    TOwned<TSQLiteSQLHandle> handle;
    TOwned<TDLSQLDataSet> ds = OpenWithHandle(QStringLiteral("select id from small where id <= 3"), handle);
    FDb->LoadRecords(ds.get(), *handle, 0, 512);
    EXPECT_EQ(StoredIds(*ds), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(ds->EofReached());
}

// Answers false from the connection's progress handler at its first call.
class TStopAtFirst : public TObject
{
public:
    void OnProgress(TObject*, bool& Continue)
    {
        ++Calls;
        Continue = false;
    }
    // Counted because a test that stops early for another reason would otherwise look the same.
    int Calls = 0;
};

TEST_P(StepLoaderTest, AProgressHandlerThatSaysStopAbortsWithTheRowsBefore)
{
    TOwned<TSQLiteSQLHandle> handle;
    TOwned<TDLSQLDataSet> ds = OpenWithHandle(QStringLiteral("select id from dense"), handle);
    TStopAtFirst stop;
    FDb->OnProgress = TProgressEvent(&stop, &TStopAtFirst::OnProgress);
    // Read before loading, since the counter runs on from earlier statements and the event comes
    // at each hundredth step. With the counter at 30 the call is 70 steps away, and at most 69
    // rows are stored before it.
    const int toNextCall = 100 - FDb->StepCounter();
    FDb->LoadRecords(ds.get(), *handle, 0, 100000);
    // The handler object lives in this function while the connection lives on, so the event has to
    // be detached before the end.
    FDb->OnProgress = TProgressEvent();
    // The engine's own progress calls may come first and interrupt the step.
    EXPECT_GE(stop.Calls, 1);
    EXPECT_TRUE(ds->Aborted());
    EXPECT_LE(int(StoredIds(*ds).size()), toNextCall - 1);
}

TEST_P(StepLoaderTest, AnEngineErrorRaisesAndFinalizesTheStatement)
{
    TOwned<TSQLiteSQLHandle> handle;
    TOwned<TDLSQLDataSet> ds = OpenWithHandle(
        QStringLiteral(
            "select id, case when id > 600 then abs(-9223372036854775807 - 1) else id end from dense"),
        handle);
    // Skips 597 rows, stores 598, 599 and 600, and fails on 601. The rows stored before the error
    // stay in the store, while the statement is finalized and cannot be stepped again.
    EXPECT_THROW(FDb->LoadRecords(ds.get(), *handle, 597, 10), ESQLiteException);
    EXPECT_FALSE(handle->Prepared());
    EXPECT_EQ(StoredIds(*ds), (std::vector<std::int64_t>{598, 599, 600}));
}

// --- Connection life ----------------------------------------------------------------------------

TEST_P(SQLDataSetTest, AFreedConnectionLeavesTheDataset)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from small"));
    ds->Open();
    // The connection goes away first, while the dataset is open. The dataset must let go of the
    // pointer and close, or its own destruction would reach for an object that no longer exists.
    FDb.reset();
    EXPECT_EQ(ds->Database(), nullptr);
    EXPECT_FALSE(ds->Active());
}

TEST_P(SQLDataSetTest, AnOpenDatasetHoldsACursorTheConnectionCanRelease)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from dense"));
    ds->Open();
    EXPECT_NE(ds->CursorStatement(), nullptr);
    EXPECT_FALSE(ds->IsCursorReading());
    // The connection may take back the cursor while the dataset stays open with its loaded rows.
    FDb->ReleaseCursors();
    EXPECT_EQ(ds->CursorStatement(), nullptr);
    // 600 moves go past the 512 loaded rows, so the dataset needs a cursor again and has to
    // continue at the right place: record 601 with id 601.
    for (int i = 0; i < 600; ++i)
        ds->Next();
    EXPECT_EQ(Id(*ds), 601);
}

// --- LIKE ---------------------------------------------------------------------------------------

TEST_P(SQLDataSetTest, LikeMatchesAsTheEngineDoes)
{
    TOwned<TDLSQLDataSet> ds = NewDataSet(QStringLiteral("select * from small"));
    ds->Open();
    struct TLike
    {
        const char* Value;
        const char* Pattern;
        bool Result;
    };
    // The fourth pair is a lower and an upper case a-umlaut in UTF-8: the engine's LIKE ignores
    // case only for ASCII letters, so they differ. The last pairs show that a percent sign also
    // matches nothing at all.
    const TLike cases[] = {{"ABC", "a_c", true},   {"abc", "a%", true},
                           {"abc", "b%", false},   {"\xc3\xa4", "\xc3\x84", false},
                           {"100%", "100%", true}, {"", "%", true}};
    for (const TLike& c : cases) {
        bool result = !c.Result;
        ds->DoCustomLike(TVariant(QString::fromUtf8(c.Value)), TVariant(QString::fromUtf8(c.Pattern)),
                         result);
        EXPECT_EQ(result, c.Result) << c.Value << " like " << c.Pattern;
    }
    // Starts as true, so the false below must have been written: a null value matches no pattern,
    // not even a lone percent sign.
    bool result = true;
    ds->DoCustomLike(TVariant::Null(), TVariant(QStringLiteral("%")), result);
    EXPECT_FALSE(result);
    // The same comparison used as a filter, with the rows read from the first accepted one on. Id
    // 990 is not among the expected rows, so the list is not simply every id that begins with 99.
    ds->SetFilterText(QStringLiteral("v like 'V99%'"));
    ds->SetFiltered(true);
    std::vector<std::int64_t> ids;
    for (ds->First(); !ds->Eof(); ds->Next())
        ids.push_back(Id(*ds));
    EXPECT_EQ(ids, (std::vector<std::int64_t>{99, 991, 992, 993, 994, 995, 996, 997, 998, 999}));
}

// Tests with parameters run only once their suite is given values. StepLoaderTest is a suite of
// its own despite its base class and needs its own line; the other suites receive their engines
// where they are instantiated above.
DORVANE_BOTH_ENGINES(SQLDataSetTest);
DORVANE_BOTH_ENGINES(StepLoaderTest);

} // namespace
