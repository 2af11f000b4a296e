/*
 * Checks the two cursor pagers against real engines: the stepping one, which walks a statement
 * forward and starts it again to go back, and the keyset one, which seeks by a key when the
 * statement allows it. A fixture opens one shared database file, a test builds a pager with a
 * window of 512 rows, loads windows by row offset and compares rows, route and counters with
 * numbers worked out from the data or with the engine's own LIMIT/OFFSET answer. Row offsets count
 * from 0 while the integer keys start at 1, so row 0 of a dense table holds key 1. Tests leave the
 * shared file's own tables unchanged; those that need other data use temporary tables or a file of
 * their own.
 */
#include "Kiv.SQLite3.CursorPager.h"

#include "ConnectionTestSupport.h"

#include "Kiv.System.Collections.h"

#include <QTemporaryDir>

#include <functional>

namespace {

// One file for the whole test program, built on first use: a dense key 1..100000, the
// same keys with 30000 missing, a rowid table without an INTEGER PRIMARY KEY, a WITHOUT
// ROWID table, 2,000 rows with unique columns of every kind (NOT NULL, nullable, a
// partial index) in an order other than the rowid's, and 1,000 small rows with NULLs in
// every tenth.
const QString& FixtureFile(TSQLite3Driver* driver)
{
    // Both statics live until the program ends, so the folder outlasts each connection a test
    // opens on the file in it.
    static QTemporaryDir dir;
    static QString path;
    // A non-empty path means the file is finished. The driver is used just by the first caller:
    // the engine that asks first builds the file and both engines then read it, which works
    // because no key is set on it.
    if (!path.isEmpty())
        return path;
    const QString file = dir.filePath(QStringLiteral("pager.db"));
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(driver);
    db->SetFileName(file);
    db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
    db->DisableChangeNotifications();
    // The order matters: dense is filled first because the other tables are copied from it. Column
    // n needs distinct values, and id * 7919 % 2003 gives them because 2003 is prime and larger
    // than each id: id 1 gives 1910, id 1723 gives 1 and id 280 gives 2002. Expected first and
    // last rows further down rest on these formulas.
    db->Execute(QStringLiteral(
        "begin;"
        "create table dense(id integer primary key, a text, b integer);"
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 100000) "
        "insert into dense select x, 'a' || x, x % 7 from c;"
        "create table gapped(id integer primary key, a text);"
        "insert into gapped select id, a from dense where id <> 30000;"
        "create table nokey(a text, b integer);"
        "insert into nokey select a, b from dense;"
        "create table wr(id integer primary key, a text) without rowid;"
        "insert into wr select id, a from dense where id <= 2000;"
        "create table wt(k text primary key, a text) without rowid;"
        "insert into wt select 'k' || id, a from dense where id <= 2000;"
        "create table uniq(id integer primary key, n integer not null unique, m integer unique, "
        "p integer not null, q integer not null, a text);"
        "create unique index uniq_q on uniq(q) where q > 0;"
        "insert into uniq select id, id * 7919 % 2003, id, id % 5, id, a from dense where id <= 2000;"
        "create table small(id integer primary key, v text);"
        "insert into small select id, case when id % 10 = 0 then null else 'v' || id end from dense "
        "where id <= 1000;"
        "commit;"));
    db->EnableChangeNotifications();
    db->SetConnected(false);
    // Set last, after the build and the close, so an exception on the way leaves the path empty
    // and no later test takes a half-filled file for the finished one.
    path = file;
    return path;
}

// Cancels once the reported rows reach Limit (-1: at the first call, also while the
// engine works before any row).
class TCancelAt : public TObject
{
public:
    // The limit is compared with the row count the pager reports, not with the number of calls.
    explicit TCancelAt(std::int64_t limit) : Limit(limit) {}
    void OnProgress(TObject*, std::int64_t rows, bool& cancel)
    {
        ++Calls;
        // With a limit of 300 the call that reports row 300 cancels, and the window keeps 299
        // rows. With -1 a call that reports 0 rows already cancels. The flag is set but never
        // cleared here.
        if (rows >= Limit)
            cancel = true;
    }
    std::int64_t Limit;
    int Calls = 0;
};

// Reads the key column of each delivered row, as a dataset's row sink reads its row.
class TKeySink : public TObject
{
public:
    // The driver is borrowed and has to outlive the sink; the suite's drivers do.
    explicit TKeySink(TSQLite3Driver* driver) : Driver(driver) {}
    // Reads column 0 as an integer, so the key has to be the first column of the statement under
    // test. The value is copied out at once, while the statement still stands on the row.
    void OnRow(TObject*, sqlite3_stmt* stmt) { Keys.push_back(Driver->sqlite3_column_int64(stmt, 0)); }
    TSQLite3Driver* Driver;
    std::vector<std::int64_t> Keys;
};

// A connection whose progress handler the pager must put back.
class TOwnProgress : public TObject
{
public:
    // Leaves the cancel flag untouched, so this handler counts its calls without ever stopping the
    // engine.
    void OnProgress(TObject*, bool&) { ++Calls; }
    int Calls = 0;
};

// The fixture file open on one engine.
class TPagerBase : public ConnectionTest
{
protected:
    // False (the test should skip) when the engine cannot be loaded.
    bool OpenOn(const QString& engine)
    {
        // A null driver is reported as false before the fixture file is touched, since building
        // that file needs a working engine.
        FDriver = EngineDriver(engine);
        if (!FDriver)
            return false;
        // FDb belongs to the fixture, while pagers are locals of the test body, so a pager is gone
        // before the connection it works on.
        FDb = NewConnection(FDriver, FixtureFile(FDriver));
        FDb->SetConnected(true);
        return true;
    }

    template <class P>
    TOwned<P> NewPager(const QString& sql)
    {
        // The window size of 512 is fixed here, and the expected counts, offsets and edge rows in
        // the tests are worked out from it: 1000 rows make one window of 512 and one of 488.
        return TOwned<P>(new P(FDb.get(), sql, 512));
    }

    // The first column of row offset of sql, as the engine gives it.
    QString ExpectedFirst(const QString& sql, std::int64_t offset)
    {
        // The statement goes into a subselect, so one with its own LIMIT or ORDER BY keeps it and
        // the offset counts within its result. The two arg calls run one after the other, so sql
        // must not contain a percent sign directly followed by a digit; the case tables write
        // modulo with a space, as in id % 3.
        return FDb->GetStringValue(
            QStringLiteral("select * from (%1) limit 1 offset %2").arg(sql).arg(offset));
    }

    TSQLite3Driver* FDriver = nullptr;
    TOwned<TDLSQLiteDatabase> FDb;
};

class Pager : public TPagerBase, public ::testing::WithParamInterface<QString>
{
protected:
    void SetUp() override
    {
        // The skip has to come from SetUp itself, as the macro returns from the function it stands
        // in; the test body is then not run.
        if (!OpenOn(GetParam()))
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
    }
};

// A table of cases run on both engines.
template <class Case>
class PagerCases : public TPagerBase, public ::testing::WithParamInterface<std::tuple<QString, Case>>
{
protected:
    void SetUp() override
    {
        // The base class depends on the template parameter, so GetParam is found only when written
        // with this->.
        const QString engine = std::get<0>(this->GetParam());
        if (!OpenOn(engine))
            GTEST_SKIP() << engine.toStdString() << " cannot be loaded here";
    }
    // Refers into the parameter the framework keeps for the running test, so the reference is good
    // for the whole test body.
    [[nodiscard]] const Case& TestCase() const { return std::get<1>(this->GetParam()); }
};

template <class Case>
std::string EngineCaseName(const ::testing::TestParamInfo<std::tuple<QString, Case>>& info)
{
    // Joins the engine and the case, as in SQLite_AnEarlyStartSeesNoEnd. The framework accepts
    // letters, digits and underscores and wants each name once per suite, so a new case needs a
    // Name that fits both rules. Case can be any type with a Name member.
    return std::string(std::get<0>(info.param).startsWith(QLatin1String("libsqlcipher")) ? "SQLCipher_"
                                                                                         : "SQLite_") +
           std::get<1>(info.param).Name;
}

// --- Stepping ----------------------------------------------------------------------

struct TSteppingCase
{
    const char* Name;
    // Loaded one after the other by the same pager; the expectations describe the state after the
    // last one.
    std::vector<std::int64_t> Offsets;
    // Rows delivered by the last load alone, 0 when it starts at or past the end.
    int LastCount;
    // Restarts after the first start, which does not count here.
    int Rewinds;
    // One for the first start and one more for each restart in these cases.
    int Prepared;
    // The row count once the end has been met, -1 as long as it has not.
    std::int64_t EofRow;
};

// The table small has 1000 rows. Offsets 0 and 512 give 512 and 488 rows from one statement, and
// the short window reveals the end at 1000. Asking for row 1000 after that needs a second
// statement, because the first has run out. Going from 512 back to 0 costs one restart, yet the
// end seen by the first load stays known. A single full window at 0 says nothing about the end.
const TSteppingCase SteppingCases[] = {
    {"ForwardWindowsShareOneStatement", {0, 512}, 488, 0, 1, 1000},
    {"ReadingPastTheEndRewinds", {0, 512, 1000}, 0, 1, 2, 1000},
    {"GoingBackRewindsOnce", {512, 0}, 512, 1, 2, 1000},
    {"AnEarlyStartSeesNoEnd", {0}, 512, 0, 1, -1},
};

using SteppingRoutes = PagerCases<TSteppingCase>;

TEST_P(SteppingRoutes, CountRowsRewindsAndStatements)
{
    const TSteppingCase& c = TestCase();
    auto pager = NewPager<TSteppingCursorPager>(QStringLiteral("select * from small"));
    int count = -1;
    // Each pass overwrites count, so just the last window's size is checked against LastCount.
    for (std::int64_t offset : c.Offsets)
        count = pager->LoadWindow(offset);
    EXPECT_EQ(count, c.LastCount);
    EXPECT_EQ(pager->Stats().Rewinds, c.Rewinds);
    EXPECT_EQ(pager->Stats().StatementsPrepared, c.Prepared);
    EXPECT_EQ(pager->Stats().Windows, int(c.Offsets.size()));
    EXPECT_EQ(pager->EofRow(), c.EofRow);
    // The same words are expected in each case, also where the last window was reached by walking
    // forward.
    EXPECT_EQ(pager->RouteDescription(), QStringLiteral("REWIND+SCAN"));
    if (count > 0) {
        // The keys of small run from 1 without gaps, so a window at offset 512 begins with key
        // 513. An empty window has no row 0 to look at.
        EXPECT_EQ(pager->Rows().GetRow(0).at(0), QString::number(c.Offsets.back() + 1));
    }
}

// Combine pairs each engine with each case, so four cases make eight tests.
INSTANTIATE_TEST_SUITE_P(Cases, SteppingRoutes,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(SteppingCases)),
                         EngineCaseName<TSteppingCase>);

TEST_P(Pager, NullsArriveAsEmptyTextAndTheWindowRangeIsChecked)
{
    auto pager = NewPager<TSteppingCursorPager>(QStringLiteral("select * from small"));
    ASSERT_EQ(pager->LoadWindow(0), 512);
    // Index 9 is the row with id 10, whose v is NULL. QString compares null and empty as equal, so
    // this accepts either form.
    EXPECT_EQ(pager->Rows().GetRow(9), (QStringList{QStringLiteral("10"), QString()}));
    EXPECT_EQ(pager->Rows().GetRow(8), (QStringList{QStringLiteral("9"), QStringLiteral("v9")}));
    EXPECT_EQ(pager->Rows().Offset(), 0);
    // A full window has the indexes 0 to 511, so 512 is the first one out of range.
    EXPECT_THROW((void)pager->Rows().GetRow(512), EListError);
}

TEST_P(Pager, AnEmptyResultEndsAtRowZero)
{
    auto pager = NewPager<TSteppingCursorPager>(QStringLiteral("select * from small where id < 0"));
    EXPECT_EQ(pager->LoadWindow(0), 0);
    // Row 0 as the end means the result is known to be empty, unlike -1, which means the end has
    // not been seen.
    EXPECT_EQ(pager->EofRow(), 0);
}

TEST_P(Pager, TheLastWindowIsTheLastWindowSizeRows)
{
    auto pager = NewPager<TSteppingCursorPager>(QStringLiteral("select * from small"));
    ASSERT_EQ(pager->LoadLastWindow(), 512);
    // 1000 rows less a window of 512 puts the start at row 488, which holds id 489. The window is
    // full rather than the short remainder that paging from the start would leave.
    EXPECT_EQ(pager->Rows().Offset(), 488);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("489"));
    EXPECT_EQ(pager->Rows().GetRow(511).at(0), QStringLiteral("1000"));
    EXPECT_EQ(pager->EofRow(), 1000);
    // A single restart has to be enough to find the end and deliver the window before it.
    EXPECT_EQ(pager->Stats().Rewinds, 1);
}

TEST_P(Pager, ThePreviousWindowStopsAtTheFirstRow)
{
    auto pager = NewPager<TSteppingCursorPager>(QStringLiteral("select * from small"));
    // One window before row 100 would be row -412; the pager has to stop at row 0 instead. The
    // next window then counts from where the clamped one began, not from row 100.
    pager->LoadWindow(100);
    pager->LoadPrevWindow();
    EXPECT_EQ(pager->Rows().Offset(), 0);
    pager->LoadNextWindow();
    EXPECT_EQ(pager->Rows().Offset(), 512);
}

TEST_P(Pager, CancelKeepsTheRowsReadAndTheNextLoadStartsAfresh)
{
    auto pager = NewPager<TSteppingCursorPager>(QStringLiteral("select * from small"));
    TCancelAt cancel(300);
    pager->OnProgress = TCursorProgressEvent(&cancel, &TCancelAt::OnProgress);
    // The call that reports row 300 cancels, so rows 0 to 298 stay readable and their last id is
    // 299.
    EXPECT_EQ(pager->LoadWindow(0), 299);
    EXPECT_TRUE(pager->Cancelled());
    EXPECT_EQ(pager->Rows().GetRow(298).at(0), QStringLiteral("299"));
    // A cancelled read must not be taken for the end of the data, although its window is short.
    EXPECT_EQ(pager->EofRow(), -1);
    // An empty handler has to replace the cancelling one, or the next load would stop at the same
    // row. That load starts again at row 0 and clears the cancelled state.
    pager->OnProgress = TCursorProgressEvent();
    EXPECT_EQ(pager->LoadWindow(0), 512);
    EXPECT_FALSE(pager->Cancelled());
}

TEST_P(Pager, ARowSinkTakesTheRowsInsteadOfTheWindow)
{
    auto pager = NewPager<TSteppingCursorPager>(QStringLiteral("select * from small"));
    TKeySink sink(FDriver);
    pager->OnRow = TCursorRowSink(&sink, &TKeySink::OnRow);
    EXPECT_EQ(pager->LoadWindow(512), 488);
    // Bumped counts the rows that went to the sink. None of them is stored in the window, so
    // reading row 0 must throw although 488 rows were delivered.
    EXPECT_EQ(pager->Rows().Bumped(), 488);
    ASSERT_EQ(sink.Keys.size(), 488u);
    EXPECT_EQ(sink.Keys.front(), 513);
    EXPECT_EQ(sink.Keys.back(), 1000);
    EXPECT_THROW((void)pager->Rows().GetRow(0), EListError);
}

TEST_P(Pager, TheConnectionsProgressHandlerComesBackAfterEveryLoad)
{
    // Declared before the pagers and registered on the connection, so it is still alive whenever a
    // load asks it.
    TOwnProgress own;
    FDb->OnProgress = TProgressEvent(&own, &TOwnProgress::OnProgress);
    // The join pairs 1000 rows with 1000 and yields a single count, so the engine works through a
    // million pairs inside one step and calls its progress handler on the way.
    auto pager = NewPager<TSteppingCursorPager>(QStringLiteral("select count(*) from small a, small b"));
    pager->LoadWindow(0);
    EXPECT_GT(own.Calls, 0) << "the saved handler is asked while the pager stands in";
    EXPECT_TRUE(FDb->OnProgress == TProgressEvent(&own, &TOwnProgress::OnProgress));
    // Preparing fails here, so the handler has to be put back on the way out through an exception
    // too.
    auto broken = NewPager<TSteppingCursorPager>(QStringLiteral("select * from nosuch"));
    EXPECT_THROW(broken->LoadWindow(0), ECursorPager);
    EXPECT_TRUE(FDb->OnProgress == TProgressEvent(&own, &TOwnProgress::OnProgress));
    // The connection outlives this test body while own does not, so the handler is taken off
    // before own goes away.
    FDb->OnProgress = TProgressEvent();
}

TEST_P(Pager, ALongEngineStepCanBeCancelledBeforeItsFirstRow)
{
    auto pager = NewPager<TSteppingCursorPager>(QStringLiteral("select count(*) from small a, small b"));
    // A limit of -1 cancels at the first report, long before the count of a million pairs has its
    // one row.
    TCancelAt cancel(-1);
    pager->OnProgress = TCursorProgressEvent(&cancel, &TCancelAt::OnProgress);
    EXPECT_EQ(pager->LoadWindow(0), 0);
    EXPECT_TRUE(pager->Cancelled());
    // No row and an unknown end: an empty result would report 0 here, and a cancelled one must not
    // look like it.
    EXPECT_EQ(pager->EofRow(), -1);
}

struct TPagerFailure
{
    const char* Name;
    // Gets the fixture's open connection and may leave it closed.
    std::function<void(TDLSQLiteDatabase&)> Run;
    // Compared in full, so a change in wording or line break shows up.
    const char* Message;
};

TEST_P(Pager, FailuresSayWhatWentWrong)
{
    // The first case has to fail in the constructor, since no load follows; the others fail at
    // LoadWindow. Together they cover the argument checks, preparing and stepping.
    const TPagerFailure failures[] = {
        {"no database",
         [](TDLSQLiteDatabase&) { TSteppingCursorPager(nullptr, QStringLiteral("select 1"), 512); },
         "A pager needs a database"},
        {"closed connection",
         [](TDLSQLiteDatabase& db) {
             // This closes the fixture's own connection, which the loop opens again before the
             // next case.
             db.SetConnected(false);
             TSteppingCursorPager pager(&db, QStringLiteral("select 1"), 512);
             pager.LoadWindow(0);
         },
         "The database is not connected"},
        {"negative offset",
         [](TDLSQLiteDatabase& db) {
             TSteppingCursorPager pager(&db, QStringLiteral("select 1"), 512);
             pager.LoadWindow(-1);
         },
         "Negative offset"},
        {"bad statement",
         [](TDLSQLiteDatabase& db) {
             // The expected message carries the engine's reason, a CR LF and then the statement
             // text.
             TSteppingCursorPager pager(&db, QStringLiteral("select * from nosuch"), 512);
             pager.LoadWindow(0);
         },
         "Could not prepare: no such table: nosuch\r\nselect * from nosuch"},
        {"failing step",
         [](TDLSQLiteDatabase& db) {
             // The smallest 64-bit integer has no positive counterpart, so abs fails when the row
             // is computed, not when the statement is prepared. It is written as a difference
             // because 9223372036854775808 alone does not fit an integer and would be read as a
             // real number.
             TSteppingCursorPager pager(&db, QStringLiteral("select abs(-9223372036854775807 - 1)"), 512);
             pager.LoadWindow(0);
         },
         "Step failed: integer overflow"},
    };
    for (const TPagerFailure& failure : failures) {
        SCOPED_TRACE(failure.Name);
        if (!FDb->Connected())
            FDb->SetConnected(true);
        // Only ECursorPager is caught, so an exception of another type escapes the loop and fails
        // the test.
        try {
            failure.Run(*FDb);
            ADD_FAILURE() << "no ECursorPager";
        } catch (const ECursorPager& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(failure.Message));
        }
    }
}

// Covers the suite's tests further down as well, because the framework expands parameterized tests
// when the program starts, not at this line.
DORVANE_BOTH_ENGINES(Pager);

// --- Keyset ------------------------------------------------------------------------

using KeysetPager = Pager;

TEST_P(KeysetPager, ADenseKeyJumpsStraightToAnyRow)
{
    auto pager = NewPager<TKeysetCursorPager>(QStringLiteral("select * from dense"));
    pager->Open();
    ASSERT_TRUE(pager->KeysetAvailable()) << pager->KeysetReason().toStdString();
    EXPECT_TRUE(pager->KeysetReason().startsWith(QStringLiteral("plan: ")));
    EXPECT_TRUE(pager->KeysetReason().contains(QStringLiteral("SEARCH")));
    // Both engines' wordings of the same plan are accepted.
    EXPECT_TRUE(pager->KeysetReason().contains(QStringLiteral("USING INTEGER PRIMARY KEY")))
        << pager->KeysetReason().toStdString();
    EXPECT_EQ(pager->KeyColumn(), QStringLiteral("id"));
    std::int64_t total = 0;
    // Counts the rows and compares the count with the key range: 100000 rows on the keys 1 to
    // 100000 leave no gap, so a row's key can be computed.
    ASSERT_TRUE(pager->PrepareRandomAccess(total));
    EXPECT_EQ(total, 100000);
    EXPECT_TRUE(pager->KeyDense());
    EXPECT_TRUE(pager->RandomAccessReady());
    // Counters run on from the opening and the count, so the jump is measured as a difference from
    // this copy.
    const TPagerStats before = pager->Stats();
    // Row 50000 holds key 50000 + 1. With no gaps the seek goes straight to that key: one seek and
    // no row read just to be thrown away.
    ASSERT_EQ(pager->LoadWindow(50000), 512);
    EXPECT_EQ(pager->LastRoute(), prKeysetRowExact);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("50001"));
    EXPECT_EQ(pager->Rows().GetRow(511).at(0), QStringLiteral("50512"));
    EXPECT_EQ(pager->Stats().RowsDiscarded, before.RowsDiscarded);
    EXPECT_EQ(pager->Stats().KeysetSeeks, before.KeysetSeeks + 1);
    EXPECT_EQ(pager->StrategyDescription(),
              QStringLiteral("keyset + cache (proposed) -- key [id], no gaps so row jumps are exact, cache 4 "
                             "windows, walk limit 4096 rows"));
}

// Jumps by key run one statement, prepared at the first jump and only rebound after it,
// and each still lands on its own rows.
TEST_P(KeysetPager, JumpsByKeyPrepareTheirSeekOnce)
{
    // Open is not called here; PrepareRandomAccess has to open the pager itself.
    auto pager = NewPager<TKeysetCursorPager>(QStringLiteral("select * from dense"));
    std::int64_t total = 0;
    ASSERT_TRUE(pager->PrepareRandomAccess(total));
    // The first jump prepares the seek statement, so the counters are copied after it rather than
    // before.
    ASSERT_EQ(pager->LoadWindow(50000), 512);
    const TPagerStats first = pager->Stats();
    // Neighbouring jumps lie far more than the 4096-row walk limit apart, and no window overlaps
    // an earlier one, so neither walking nor the cache can answer. 99488 is the last offset with a
    // full window, as 99488 + 512 = 100000.
    const std::int64_t offsets[] = {70000, 20000, 99488, 61234};
    for (const std::int64_t offset : offsets) {
        ASSERT_EQ(pager->LoadWindow(offset), 512);
        EXPECT_EQ(pager->LastRoute(), prKeysetRowExact);
        EXPECT_EQ(pager->Rows().GetRow(0).at(0), QString::number(offset + 1));
        EXPECT_EQ(pager->Rows().GetRow(511).at(0), QString::number(offset + 512));
    }
    EXPECT_EQ(pager->Stats().KeysetSeeks, first.KeysetSeeks + 4);
    EXPECT_EQ(pager->Stats().StatementsPrepared, first.StatementsPrepared);
}

// A pager opened after another of the same text on the connection takes over the
// statements that one prepared for its jumps; they answer for the table as it is now, after
// its rows and then its columns changed, and none of them counts as left open or keeps the
// connection from closing.
TEST_P(KeysetPager, ALaterPagerOfTheSameTextTakesOverTheJumpStatements)
{
    // A temporary table belongs to this connection alone, so it can be changed and dropped without
    // touching the shared file.
    FDb->Execute(QStringLiteral("create temp table tt(id integer primary key, a text);"
                                "insert into tt select id, a from dense where id <= 3000;"));
    const QString sql = QStringLiteral("select * from tt");
    // Kept outside the block because the first pager has to be destroyed before the second can
    // take over its statements.
    int firstPrepared = 0;
    {
        auto pager = NewPager<TKeysetCursorPager>(sql);
        ASSERT_EQ(pager->LoadLastWindow(), 512);
        EXPECT_EQ(pager->Rows().GetRow(511).at(0), QStringLiteral("3000"));
        firstPrepared = pager->Stats().StatementsPrepared;
    }
    EXPECT_EQ(FDb->OpenStatementCount(), 0);
    // Keys 1 to 2000 remain and 5000 follows them, so the last window ends with 2000 at index 510
    // and 5000 at index 511. A stale answer would still end at 3000.
    FDb->Execute(QStringLiteral("delete from tt where id > 2000; insert into tt values (5000, 'neu');"));
    {
        auto again = NewPager<TKeysetCursorPager>(sql);
        ASSERT_EQ(again->LoadLastWindow(), 512);
        EXPECT_EQ(again->Rows().GetRow(510).at(0), QStringLiteral("2000"));
        EXPECT_EQ(again->Rows().GetRow(511), QStringList({QStringLiteral("5000"), QStringLiteral("neu")}));
        // Fewer than the first pager needed, which shows that prepared statements were taken over.
        EXPECT_LT(again->Stats().StatementsPrepared, firstPrepared);
    }
    // The same name comes back with another column in the middle. The statement text is unchanged,
    // so statements taken over must deliver three columns instead of two.
    FDb->Execute(
        QStringLiteral("drop table tt; create temp table tt(id integer primary key, n integer, a text);"
                       "insert into tt select id, -id, a from dense where id <= 1000;"));
    {
        auto rebuilt = NewPager<TKeysetCursorPager>(sql);
        ASSERT_EQ(rebuilt->LoadLastWindow(), 512);
        EXPECT_EQ(rebuilt->Rows().GetRow(511),
                  QStringList({QStringLiteral("1000"), QStringLiteral("-1000"), QStringLiteral("a1000")}));
        EXPECT_EQ(rebuilt->Rows().GetRow(0).at(0), QStringLiteral("489"));
    }
    EXPECT_EQ(FDb->OpenStatementCount(), 0);
    // Closing must succeed although statements are kept for later pagers. It also ends the
    // temporary table, so the check after reopening reads dense.
    FDb->SetConnected(false);
    FDb->SetConnected(true);
    auto reopened = NewPager<TKeysetCursorPager>(QStringLiteral("select * from dense"));
    ASSERT_EQ(reopened->LoadLastWindow(), 512);
    EXPECT_EQ(reopened->Rows().GetRow(511).at(0), QStringLiteral("100000"));
}

TEST_P(KeysetPager, AGapIsBridgedByALadderBuiltInOneKeyPass)
{
    auto pager = NewPager<TKeysetCursorPager>(QStringLiteral("select * from gapped"));
    std::int64_t total = 0;
    // One key is missing, so 99999 rows span 100000 keys and a row's key cannot be computed. The
    // ladder, which notes the key at each 4096th row, takes the place of that sum.
    ASSERT_TRUE(pager->PrepareRandomAccess(total));
    EXPECT_EQ(total, 99999);
    EXPECT_FALSE(pager->KeyDense());
    const TPagerStats before = pager->Stats();
    ASSERT_EQ(pager->LoadWindow(60000), 512);
    EXPECT_EQ(pager->LastRoute(), prKeysetRowExact);
    EXPECT_TRUE(pager->LadderBuilt());
    // 99999 rows at 4096 per rung make 24 full stretches and a remainder, so 25 rungs from row 0
    // to row 98304.
    ASSERT_EQ(pager->Ladder().size(), 25u);
    for (std::size_t i = 0; i < pager->Ladder().size(); ++i)
        EXPECT_EQ(pager->Ladder()[i].Row, std::int64_t(i) * 4096);
    // Row 60000 holds key 60002: one key is missing below it.
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("60002"));
    const std::int64_t ladderSteps = 99999;
    // Rung 14 stands at row 14 * 4096 = 57344, the last one at or before row 60000, so the seek
    // starts there and skips 2656 rows.
    const std::int64_t skippedAfterRung = 60000 - 57344;
    EXPECT_EQ(skippedAfterRung, 2656);
    // The key pass reads 99999 rows without delivering them and the walk from the rung adds 2656,
    // together 102655.
    EXPECT_EQ(pager->Stats().RowsDiscarded - before.RowsDiscarded, ladderSteps + skippedAfterRung);
    EXPECT_TRUE(pager->RandomAccessReady());
    std::int64_t row = -1;
    // The way back from key to row has to allow for the same gap: 60002 less 1 for the start and 1
    // for the missing key.
    EXPECT_TRUE(pager->RowOfKey(60002, row));
    EXPECT_EQ(row, 60000);
}

TEST_P(KeysetPager, ADescendingKeyCountsRowsFromTheTop)
{
    auto pager = NewPager<TKeysetCursorPager>(QStringLiteral("select * from dense"));
    // Named before the first load. The statement has no ORDER BY, so the direction comes from this
    // call alone.
    pager->SetKeyColumn(QStringLiteral("id"), true);
    ASSERT_EQ(pager->LoadWindow(0), 512);
    ASSERT_TRUE(pager->KeysetAvailable()) << pager->KeysetReason().toStdString();
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("100000"));
    std::int64_t total = 0;
    ASSERT_TRUE(pager->PrepareRandomAccess(total));
    EXPECT_TRUE(pager->KeyDense());
    // Row r holds key 100000 - r, so row 50000 holds key 50000 and the window ends at 50000 - 511
    // = 49489. In the other direction key 99990 lies at row 10.
    ASSERT_EQ(pager->LoadWindow(50000), 512);
    EXPECT_EQ(pager->LastRoute(), prKeysetRowExact);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("50000"));
    EXPECT_EQ(pager->Rows().GetRow(511).at(0), QStringLiteral("49489"));
    std::int64_t row = -1;
    EXPECT_TRUE(pager->RowOfKey(99990, row));
    EXPECT_EQ(row, 10);
}

TEST_P(KeysetPager, ReadingOnWalksForwardAndNearbyJumpsSeekFromAnchors)
{
    // The order of the loads is the test: each route depends on where the forward statement stands
    // and which rows earlier loads left as anchors. No total is asked for, so neither sums nor a
    // ladder can help.
    auto pager = NewPager<TKeysetCursorPager>(QStringLiteral("select * from gapped"));
    pager->LoadWindow(0);
    EXPECT_EQ(pager->LastRoute(), prRewindAndScan);
    pager->LoadWindow(512);
    EXPECT_EQ(pager->LastRoute(), prStepForward);
    // Answered from the cache, which leaves the forward statement at row 1024; the next load walks
    // on from there, 1976 rows to row 3000.
    pager->LoadWindow(0);
    EXPECT_EQ(pager->LastRoute(), prCacheHit);
    EXPECT_EQ(pager->Stats().CacheHits, 1);
    pager->LoadWindow(3000); // still within walking distance of the forward statement
    EXPECT_EQ(pager->LastRoute(), prStepForward);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("3001"));
    pager->LoadWindow(2900); // the keys before the anchor at row 3000
    EXPECT_EQ(pager->LastRoute(), prKeysetAnchor);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("2901"));
    pager->LoadWindow(3450); // on from the nearest anchor, the last row of that window (3411)
    EXPECT_EQ(pager->LastRoute(), prKeysetSeek);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("3451"));
    pager->LoadWindow(40000); // beyond every anchor and no total yet: read from the start
    EXPECT_EQ(pager->LastRoute(), prRewindAndScan);
    // Row 40000 lies past the missing key 30000, so its key is 40002 and not 40001.
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("40002"));
}

TEST_P(KeysetPager, TheLastWindowWithoutATotalIsReachedByKeys)
{
    auto pager = NewPager<TKeysetCursorPager>(QStringLiteral("select * from dense"));
    ASSERT_EQ(pager->LoadLastWindow(), 512);
    EXPECT_EQ(pager->LastRoute(), prKeysetLast);
    // Reached from the far end of the key without a count, so the window's row number is unknown
    // and reported as -1. Paging back and forth from it still works, because the edge keys are
    // enough.
    EXPECT_EQ(pager->Rows().Offset(), -1);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("99489"));
    EXPECT_EQ(pager->Rows().GetRow(511).at(0), QStringLiteral("100000"));
    ASSERT_EQ(pager->LoadPrevWindow(), 512);
    EXPECT_EQ(pager->LastRoute(), prKeysetSeek);
    EXPECT_EQ(pager->Rows().Offset(), -1);
    // The 512 keys before 99489 are 98977 to 99488; going on from them must return to the same
    // last window.
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("98977"));
    ASSERT_EQ(pager->LoadNextWindow(), 512);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("99489"));
}

struct TNoKeysetCase
{
    const char* Name;
    const char* SQL;
    // The exact text KeysetReason gives, which StrategyDescription has to repeat.
    const char* Reason;
};

// A seek needs a single column in the result whose values order the rows without ties. In uniq, m
// is unique but may hold several NULLs, p repeats because it is id % 5, and q is unique only where
// its partial index applies. Those columns cannot mark a place between two windows, so the pager
// has to refuse them and step.
const TNoKeysetCase NoKeysetCases[] = {
    {"NoKeyColumn", "select * from nokey", "no rowid or INTEGER PRIMARY KEY column in the result"},
    {"WithoutRowidTextKey", "select * from wt", "no rowid or INTEGER PRIMARY KEY column in the result"},
    {"Join", "select d.id, s.v from dense d join small s on s.id = d.id % 1000 + 1",
     "the statement joins more than one table"},
    {"GroupBy", "select b, count(*) from nokey group by b",
     "not a simple select (compound, DISTINCT, GROUP BY, subselect or computed column)"},
    {"OwnLimit", "select * from dense limit 3000", "the statement carries its own LIMIT"},
    {"Compound", "select id from dense union all select id from small",
     "not a simple select (compound, DISTINCT, GROUP BY, subselect or computed column)"},
    {"OrderByAnotherColumn", "select * from dense order by b desc",
     "the statement is ordered by something other than its key"},
    {"OrderByAUniqueColumnThatMayBeNull", "select * from uniq order by m",
     "the statement is ordered by something other than its key"},
    {"OrderByANotNullColumnThatRepeats", "select * from uniq order by p",
     "the statement is ordered by something other than its key"},
    {"OrderByAPartialUniqueIndex", "select n, q from uniq order by q",
     "no rowid or INTEGER PRIMARY KEY column in the result"},
    {"OrderByTwoTerms", "select * from dense order by id, b",
     "the statement has an ORDER BY the pager was not told about"},
    {"NameUsedTwice", "select id, b as id from dense",
     "the name [id] appears more than once in the result and refers to different columns"},
};

using NoKeyset = PagerCases<TNoKeysetCase>;

TEST_P(NoKeyset, SaysWhyAndStillPagesCorrectly)
{
    const TNoKeysetCase& c = TestCase();
    const QString sql = QString::fromLatin1(c.SQL);
    auto pager = NewPager<TKeysetCursorPager>(sql);
    // The one case that names its key itself; the reason it expects is about that name.
    if (QLatin1String(c.Name) == QLatin1String("NameUsedTwice"))
        pager->SetKeyColumn(QStringLiteral("id"), false);
    pager->Open();
    EXPECT_FALSE(pager->KeysetAvailable());
    EXPECT_EQ(pager->KeysetReason(), QString::fromLatin1(c.Reason));
    EXPECT_TRUE(
        pager->StrategyDescription().contains(QStringLiteral("NO KEYSET (") + QString::fromLatin1(c.Reason)));
    std::int64_t total = 0;
    // Without a key there is no random access, and the call has to say so instead of counting.
    EXPECT_FALSE(pager->PrepareRandomAccess(total));
    const std::int64_t expectedRows =
        FDb->GetStringValue(QStringLiteral("select count(*) from (%1)").arg(sql)).toLongLong();
    // Goes on, skips ahead and then comes back, so both forward reading and a restart are covered.
    for (std::int64_t offset : {std::int64_t(0), std::int64_t(512), std::int64_t(1500), std::int64_t(700)}) {
        SCOPED_TRACE(offset);
        const int count = pager->LoadWindow(offset);
        // What is left after the offset, held between 0 and a window. The GROUP BY case has 7
        // rows, since b is id % 7: offset 0 gives 7 and offset 512 gives 0. The text-key table has
        // 2000, so offset 1500 gives 500.
        EXPECT_EQ(count, int(std::clamp<std::int64_t>(expectedRows - offset, 0, 512)));
        if (count > 0) {
            EXPECT_EQ(pager->Rows().GetRow(0).at(0), ExpectedFirst(sql, offset));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NoKeyset,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(NoKeysetCases)),
                         EngineCaseName<TNoKeysetCase>);

// A statement whose key the pager finds by itself, and the first key of its order.
struct TFoundKeyCase
{
    const char* Name;
    const char* SQL;
    // The column name the pager should report, in the result's own naming.
    const char* Key;
    // First column of the first row, which is not the key in each case: with a selected before id
    // it is a1.
    const char* FirstKey;
    // The same column in the last row.
    const char* LastKey;
};

// Ordering by n starts with id 1723, whose n is 1, and ends with id 280, whose n is 2002. The last
// case hides ORDER BY inside a string and two comments; only the real one at the end may decide
// the key and its direction.
const TFoundKeyCase FoundKeyCases[] = {
    {"WithoutRowidIntegerKey", "select * from wr", "id", "1", "2000"},
    {"OrderByTheRowidAlias", "select * from dense order by id desc", "id", "100000", "1"},
    {"OrderByRowidOnTheAliasTable", "select a, id from dense order by rowid", "id", "a1", "a100000"},
    {"OrderByTheRowidByName", "select rowid, a from nokey order by oid desc", "rowid", "100000", "1"},
    {"WithoutRowidOrderedByItsKey", "select * from wr order by [id] desc", "id", "2000", "1"},
    {"OrderByAUniqueNotNullIndex", "select * from uniq order by n", "n", "1723", "280"},
    {"OrderByAUniqueNotNullIndexDescending", "select n, a from uniq order by n desc", "n", "2002", "1"},
    {"OrderWordsInTextsAndComments",
     "select * from dense where a <> 'x) order by b' /* order by b */ -- order by b\n order by id desc", "id",
     "100000", "1"},
};

using FoundKey = PagerCases<TFoundKeyCase>;

TEST_P(FoundKey, SeeksOnTheKeyInTheStatementsOrder)
{
    const TFoundKeyCase& c = TestCase();
    auto pager = NewPager<TKeysetCursorPager>(QString::fromLatin1(c.SQL));
    pager->Open();
    ASSERT_TRUE(pager->KeysetAvailable()) << pager->KeysetReason().toStdString();
    EXPECT_TRUE(pager->KeysetReason().contains(QStringLiteral("SEARCH")))
        << pager->KeysetReason().toStdString();
    EXPECT_EQ(pager->KeyColumn(), QString::fromLatin1(c.Key));
    ASSERT_GT(pager->LoadWindow(0), 0);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QString::fromLatin1(c.FirstKey));
    std::int64_t total = 0;
    ASSERT_TRUE(pager->PrepareRandomAccess(total));
    // Without the forward statement a short walk cannot stand in for the seek.
    pager->Invalidate(true);
    const TPagerStats before = pager->Stats();
    // Offset total - 1 leaves exactly one row, the last in the statement's order.
    const int count = pager->LoadWindow(total - 1);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QString::fromLatin1(c.LastKey));
    // A single step shows that the seek landed on the row itself; a walk from elsewhere would step
    // over others first.
    EXPECT_EQ(pager->Stats().EngineSteps - before.EngineSteps, 1) << pager->RouteDescription().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, FoundKey,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(FoundKeyCases)),
                         EngineCaseName<TFoundKeyCase>);

// The key is looked up in the table the columns come from, not in a temporary table that
// the same name would find first.
TEST_P(Pager, TheKeyIsTheOneOfTheTableTheColumnsComeFrom)
{
    // A file of its own, because the table belongs in the main schema and the shared file must
    // keep its tables.
    const QString file = CreateFile(FDriver, QStringLiteral("shadowed.db"));
    TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, file);
    db->SetConnected(true);
    // The temporary t has a text primary key and a plain id, so looking up the bare name t would
    // find the wrong key. The statement names main.t.
    db->Execute(
        QStringLiteral("create table t(id integer primary key, a text);"
                       "with recursive c(x) as (select 1 union all select x + 1 from c where x < 2000) "
                       "insert into t select x, 'a' || x from c;"
                       "create temp table t(a text primary key, id integer);"));
    auto pager = TOwned<TKeysetCursorPager>(
        new TKeysetCursorPager(db.get(), QStringLiteral("select id, a from main.t"), 512));
    pager->Open();
    ASSERT_TRUE(pager->KeysetAvailable()) << pager->KeysetReason().toStdString();
    EXPECT_EQ(pager->KeyColumn(), QStringLiteral("id"));
    std::int64_t total = 0;
    ASSERT_TRUE(pager->PrepareRandomAccess(total));
    EXPECT_EQ(total, 2000);
    // Row 1500 of 2000 leaves 500 rows. The text is checked too, since it exists only in the main
    // table.
    ASSERT_EQ(pager->LoadWindow(1500), 500);
    EXPECT_EQ(pager->Rows().GetRow(0).at(1), QStringLiteral("a1501"));
}

// Every row of one rowid table, keyed by its rowid, is read by a range of the table's own
// tree without asking the planner; everything else asks it. Where the plan is not asked,
// the engine's own plan of the seek must be the rowid search the pager counts on.
TEST_P(Pager, OnlyAWholeRowidTableByItsRowidSkipsThePlanCheck)
{
    const QString file = CreateFile(FDriver, QStringLiteral("whole.db"));
    TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, file);
    db->SetConnected(true);
    // Seven hundred rows go into each table, enough for a second window. The two views drop ids 1
    // and 2 and so have 698. The temporary view shadow hides the main table of that name from a
    // statement that does not name the schema.
    db->Execute(QStringLiteral(
        "create table plain(a text, b integer); create table alias(id integer primary key, a text);"
        "create table descpk(id integer primary key desc, a text); create table named(rowid text, a text);"
        "create table wr(id integer primary key, a text) without rowid;"
        "create table shadow(id integer primary key, a text);"
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 700) "
        "insert into alias select x, 'a' || x from c;"
        "insert into plain select a, id from alias; insert into descpk select * from alias;"
        "insert into named select 'r' || id, a from alias; insert into wr select * from alias;"
        "insert into shadow select * from alias;"
        "create view v as select * from alias where id > 2;"
        "create temp view shadow as select * from main.shadow where id > 2;"));
    const struct
    {
        const char* SQL;
        // Whether a key is expected to be usable at all.
        bool Keyset;
        // Whether the reason should speak of the whole table, the form used when the plan is not
        // asked. It is true only in cases where Keyset is true as well.
        bool Whole;
    } cases[] = {
        {"select rowid as rowid, * from [plain]", true, true},
        {"select * from alias", true, true},
        {"select rowid as rowid, * from [alias]", true, true},
        {"select id, a from main.alias", true, true},
        {"select oid as oid, a from plain", true, true},
        {"select alias.id, a from alias", true, true},
        // Reported as "rowid", the column is "oid" to a statement around it.
        {"select a, oid from plain", false, false},
        // Declared DESC, the key is an ordinary column with an index of its own.
        {"select * from descpk", true, false},
        // The column called rowid is no rowid.
        {"select * from named", false, false},
        {"select * from wr", true, false},
        {"select * from v", true, false},
        // The name is a temporary view's before it is the main table's.
        {"select * from shadow", true, false},
        {"select * from alias where a <> 'x'", true, false},
        {"select * from alias order by id", true, false},
        {"select * from alias not indexed", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SQL);
        const QString sql = QString::fromLatin1(c.SQL);
        TKeysetCursorPager pager(db.get(), sql, 512);
        pager.Open();
        EXPECT_EQ(pager.KeysetAvailable(), c.Keyset) << pager.KeysetReason().toStdString();
        EXPECT_EQ(pager.KeysetReason().contains(QStringLiteral("the whole table")), c.Whole)
            << pager.KeysetReason().toStdString();
        if (c.Whole) {
            QStringList plan;
            // The newline before the closing bracket ends a line comment a statement may finish
            // with. Both arguments go to one arg call, so text inside the statement is not
            // searched for place markers. Column 3 of the plan's rows is the readable detail.
            db->GetColumnValues(QStringLiteral("explain query plan select * from (%1\n) where [%2] >= ? "
                                               "order by [%2] asc limit ? offset ?")
                                    .arg(sql, pager.KeyColumn()),
                                plan, 3);
            // One plan row means a single search: a sort or a second table would add another.
            ASSERT_EQ(plan.size(), 1) << plan.join(u'|').toStdString();
            EXPECT_TRUE(plan.first().contains(QStringLiteral("SEARCH"))) << plan.first().toStdString();
            EXPECT_TRUE(plan.first().contains(QStringLiteral("INTEGER PRIMARY KEY")))
                << plan.first().toStdString();
        }
        // Either way the rows are the statement's.
        const int rows = db->GetStringValue(QStringLiteral("select count(*) from (%1)").arg(sql)).toInt();
        // With 700 rows offset 600 leaves 100, and with the 698 of the views it leaves 98. The
        // check covers the cases without a key too.
        ASSERT_EQ(pager.LoadWindow(600), std::min(512, rows - 600));
        EXPECT_EQ(pager.Rows().GetRow(0).at(0),
                  db->GetStringValue(QStringLiteral("select * from (%1) limit 1 offset 600").arg(sql)));
    }
}

// The engine reports a rowid written without an alias by its alias column's name, which the
// statement around it does not know: no key can be put on it, so the rows are stepped.
TEST_P(KeysetPager, AKeyTheOuterStatementCannotNameReadsWithoutKeys)
{
    const QString sql = QStringLiteral("select rowid, a from dense where b <> 3");
    auto pager = NewPager<TKeysetCursorPager>(sql);
    pager->Open();
    EXPECT_FALSE(pager->KeysetAvailable());
    EXPECT_EQ(pager->KeysetReason(), QStringLiteral("the key predicate will not attach to this statement"));
    ASSERT_EQ(pager->LoadWindow(1000), 512);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), ExpectedFirst(sql, 1000));
    // Offset 1511 is the window's start at 1000 plus its last index 511.
    EXPECT_EQ(pager->Rows().GetRow(511).at(1),
              FDb->GetStringValue(QStringLiteral("select a from (%1) limit 1 offset 1511").arg(sql)));
}

// A result without a key, read from its first row to its last.
struct TKeylessReadCase
{
    const char* Name;
    const char* SQL;
    int Rewinds; // statements started over the whole read, the first one included
};

const TKeylessReadCase KeylessReadCases[] = {
    {"Plain", "select a, b from nokey where rowid <= 20000", 1},
    // The first window keeps a top-N; reading past it sorts once more, then walks on.
    {"Sorted", "select a, b from nokey where rowid <= 20000 order by a desc", 2},
};

using KeylessRead = PagerCases<TKeylessReadCase>;

TEST_P(KeylessRead, EveryRowIsVisitedABoundedNumberOfTimes)
{
    const TKeylessReadCase& c = TestCase();
    const QString sql = QString::fromLatin1(c.SQL);
    auto pager = NewPager<TKeysetCursorPager>(sql);
    QStringList read;
    // Stops at the first empty window. 20000 rows are 39 full windows and one of 32, so the loop
    // reads 40 windows and a further load returns 0.
    for (int count = pager->LoadFirstWindow(); count > 0; count = pager->LoadNextWindow())
        for (int i = 0; i < count; ++i)
            read.append(pager->Rows().GetRow(i).at(0));
    EXPECT_FALSE(pager->KeysetAvailable());
    QStringList expected;
    // The engine's plain run of the same statement gives the order to compare with, so a row lost,
    // repeated or moved between windows shows up.
    FDb->GetColumnValues(sql, expected, 0);
    ASSERT_EQ(read.size(), 20000);
    EXPECT_EQ(read, expected);
    const TPagerStats& stats = pager->Stats();
    EXPECT_EQ(stats.Rewinds, c.Rewinds);
    // Counts the rows stepped over by the pager and those the engine skips for an OFFSET. Starting
    // again for each of the 40 windows would skip 512 * (0 + 1 + ... + 39) = 399360 rows, far
    // beyond the 40000 allowed.
    EXPECT_LE(stats.EngineSteps + stats.RowsSkippedByEngine, 2 * 20000);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeylessRead,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(KeylessReadCases)),
                         EngineCaseName<TKeylessReadCase>);

// An integer primary key of a table without rowid holding one value that is not an
// integer, at the first row of the second window.
struct TOddKeyCase
{
    const char* Name;
    // Put into the INSERT as a number, not as a quoted text.
    const char* Value;
};

// Both values sort between the keys 512 and 513, which makes them row 512. Cut to an integer they
// become 512, the key of the row before, so a seek from the cut value would repeat or lose a row.
const TOddKeyCase OddKeyCases[] = {
    {"Real", "512.5"},
    {"RealJustAboveAnInteger", "512.000001"},
};

using OddKey = PagerCases<TOddKeyCase>;

TEST_P(OddKey, EveryRowComesOnceInOrder)
{
    const QString file = CreateFile(FDriver, QStringLiteral("odd.db"));
    TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, file);
    db->SetConnected(true);
    // In a table without rowid an integer key column still accepts a real number, which a rowid
    // could not hold. The table ends up with 2001 rows.
    db->Execute(
        QStringLiteral("create table w(id int primary key, a text) without rowid;"
                       "with recursive c(x) as (select 1 union all select x + 1 from c where x < 2000) "
                       "insert into w select x, 'a' || x from c;"
                       "insert into w values (%1, 'odd');")
            .arg(QString::fromLatin1(TestCase().Value)));
    const QString sql = QStringLiteral("select * from w");
    auto pager = TOwned<TKeysetCursorPager>(new TKeysetCursorPager(db.get(), sql, 512));
    pager->Open();
    ASSERT_TRUE(pager->KeysetAvailable()) << pager->KeysetReason().toStdString();
    // Forgetting the forward statement makes every load seek from what was learned.
    for (std::int64_t offset : {0, 512, 1024, 1536, 600, 100, 1990, 511}) {
        SCOPED_TRACE(offset);
        pager->Invalidate(true);
        const int count = pager->LoadWindow(offset);
        QStringList expected;
        db->GetColumnValues(QStringLiteral("%1 limit 512 offset %2").arg(sql).arg(offset), expected, 0);
        QStringList got;
        for (int i = 0; i < count; ++i)
            got.append(pager->Rows().GetRow(i).at(0));
        EXPECT_EQ(got, expected);
    }
    // The key looked usable when the pager opened; it is given up once a value that is not an
    // integer has been met, and the windows have to be right before and after that change.
    EXPECT_FALSE(pager->KeysetAvailable());
    EXPECT_EQ(pager->KeysetReason(), QStringLiteral("the key column holds values that are not integers"));
    ASSERT_EQ(pager->LoadLastWindow(), 512);
    EXPECT_EQ(pager->Rows().GetRow(511).at(0), QStringLiteral("2000"));
}

INSTANTIATE_TEST_SUITE_P(Cases, OddKey,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(OddKeyCases)),
                         EngineCaseName<TOddKeyCase>);

TEST_P(KeysetPager, ACancelledCountLeavesTheTotalUnknown)
{
    // A filter makes the engine step through the rows to count them.
    auto pager = NewPager<TKeysetCursorPager>(QStringLiteral("select * from gapped where a like 'a%'"));
    pager->Open();
    // Cancels at the first report, so the count cannot finish.
    TCancelAt cancel(-1);
    pager->OnProgress = TCursorProgressEvent(&cancel, &TCancelAt::OnProgress);
    std::int64_t total = 0;
    EXPECT_FALSE(pager->PrepareRandomAccess(total));
    EXPECT_TRUE(pager->Cancelled());
    // The caller's variable is set to -1 as well, so the 0 it started with cannot pass for an
    // empty result.
    EXPECT_EQ(total, -1);
    EXPECT_EQ(pager->TotalRows(), -1);
    EXPECT_EQ(pager->EofRow(), -1);
    EXPECT_FALSE(pager->LadderBuilt());
}

TEST_P(KeysetPager, ACancelledLadderPassLeavesNoLadder)
{
    auto pager = NewPager<TKeysetCursorPager>(QStringLiteral("select * from gapped"));
    std::int64_t total = 0;
    // The count runs before the cancelling handler is set, so the total is known and only the
    // ladder pass is interrupted.
    ASSERT_TRUE(pager->PrepareRandomAccess(total));
    TCancelAt cancel(10000);
    pager->OnProgress = TCursorProgressEvent(&cancel, &TCancelAt::OnProgress);
    // Row 60000 needs the ladder, and the pass over 99999 keys is stopped at about 10000. A
    // partial ladder would send later jumps to wrong places, so nothing of it may stay.
    EXPECT_EQ(pager->LoadWindow(60000), 0);
    EXPECT_TRUE(pager->Cancelled());
    EXPECT_FALSE(pager->LadderBuilt());
    EXPECT_TRUE(pager->Ladder().empty());
    EXPECT_FALSE(pager->RandomAccessReady());
    // With the handler gone the same jump builds the whole ladder, which shows that a cancelled
    // pass can be repeated.
    pager->OnProgress = TCursorProgressEvent();
    ASSERT_EQ(pager->LoadWindow(60000), 512);
    EXPECT_EQ(pager->Rows().GetRow(0).at(0), QStringLiteral("60002"));
    EXPECT_EQ(pager->Ladder().size(), 25u);
}

// Results whose keys have gaps, read in both key orders, filtered and with a caller's
// parameter ahead of the pager's own.
struct TLadderCase
{
    const char* Name;
    const char* SQL;
    // Applied through SetKeyColumn, not by an ORDER BY in the statement.
    bool Descending;
    int Parameter; // bound to the statement's ":p" when it has one
};

// The filter drops the 33333 multiples of 3 and leaves 66667 rows, so gaps occur all along the
// key. The parameter leaves the 94999 rows of gapped above 5000.
const TLadderCase LadderCases[] = {
    {"Ascending", "select * from gapped", false, 0},
    {"Descending", "select * from gapped", true, 0},
    {"Filtered", "select * from dense where id % 3 <> 0", false, 0},
    {"FilteredDescending", "select * from dense where id % 3 <> 0", true, 0},
    {"CallersParameter", "select * from gapped where id > :p", false, 5000},
};

using LadderJumps = PagerCases<TLadderCase>;

TEST_P(LadderJumps, EveryJumpLandsOnTheRowTheEngineCountsTo)
{
    const TLadderCase& c = TestCase();
    const QString sql = QString::fromLatin1(c.SQL);
    // Handed to the pager by address, so it is declared first and destroyed after the pager.
    TParams params;
    if (sql.contains(u':'))
        params.CreateParam(ftLargeint, QStringLiteral(":p"), ptInput).SetAsLargeInt(c.Parameter);
    auto pager = NewPager<TKeysetCursorPager>(sql);
    pager->SetParams(&params);
    if (c.Descending)
        pager->SetKeyColumn(QStringLiteral("id"), true);
    // The comparison queries take no parameters, so the value is written into a copy of the text;
    // the pager still gets the statement with its marker.
    const QString bound = QString(sql).replace(QStringLiteral(":p"), QString::number(c.Parameter));
    const QString ordered = bound + (c.Descending ? QStringLiteral(" order by id desc") : QString());
    const std::int64_t expectedRows =
        FDb->GetStringValue(QStringLiteral("select count(*) from (%1)").arg(bound)).toLongLong();
    std::int64_t total = 0;
    ASSERT_TRUE(pager->PrepareRandomAccess(total)) << pager->KeysetReason().toStdString();
    ASSERT_EQ(total, expectedRows);
    ASSERT_FALSE(pager->KeyDense());

    // The end is reached from the anchor the count left there, without a ladder.
    ASSERT_EQ(pager->LoadWindow(total - 512), 512);
    EXPECT_EQ(pager->LastRoute(), prKeysetSeek);
    EXPECT_FALSE(pager->LadderBuilt());
    EXPECT_EQ(pager->Rows().GetRow(511).at(0), ExpectedFirst(ordered, total - 1));

    // Rows 4095 and 4096 stand on either side of the second rung, where an error of one in
    // choosing the rung would show.
    for (std::int64_t row :
         {total / 2, std::int64_t(4095), std::int64_t(4096), total - 4097, std::int64_t(12345)}) {
        SCOPED_TRACE(row);
        ASSERT_GT(pager->LoadWindow(row), 0);
        EXPECT_EQ(pager->Rows().GetRow(0).at(0), ExpectedFirst(ordered, row));
    }
    EXPECT_TRUE(pager->LadderBuilt());
    // The total divided by 4096 and rounded up: 66667 rows give 17 rungs and 94999 give 24.
    EXPECT_EQ(std::int64_t(pager->Ladder().size()), (total + 4095) / 4096);
    for (const TKeyAnchor& rung : pager->Ladder())
        ASSERT_EQ(QString::number(rung.Key), ExpectedFirst(ordered, rung.Row)) << rung.Row;
}

INSTANTIATE_TEST_SUITE_P(Cases, LadderJumps,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(LadderCases)),
                         EngineCaseName<TLadderCase>);

// A row added past the last key moves none of the rows before it; the end grows by one.
TEST_P(KeysetPager, ARowWrittenPastEveryKeyMovesNothingBeforeIt)
{
    auto pager = NewPager<TKeysetCursorPager>(QStringLiteral("select * from gapped"));
    std::int64_t total = 0;
    ASSERT_TRUE(pager->PrepareRandomAccess(total));
    pager->LoadWindow(60000);
    // Both are copies, because the pager changes its own lists when it is told of the row.
    const auto anchors = pager->Anchors();
    const auto ladder = pager->Ladder();
    ASSERT_FALSE(anchors.empty());
    ASSERT_FALSE(ladder.empty());
    // The test puts no such row into the shared file, so nothing is loaded after this; only the
    // pager's bookkeeping is compared.
    pager->NoteRowWritten(200000, true, 1);
    EXPECT_EQ(pager->TotalRows(), total + 1);
    ASSERT_EQ(pager->Anchors().size(), anchors.size());
    for (std::size_t i = 0; i < anchors.size(); ++i)
        EXPECT_EQ(pager->Anchors()[i].Row, anchors[i].Row);
    ASSERT_EQ(pager->Ladder().size(), ladder.size());
    for (std::size_t i = 0; i < ladder.size(); ++i)
        EXPECT_EQ(pager->Ladder()[i].Row, ladder[i].Row);
}

TEST_P(KeysetPager, AWrittenRowMovesWhatLiesAfterItsKey)
{
    auto pager = NewPager<TKeysetCursorPager>(QStringLiteral("select * from gapped"));
    std::int64_t total = 0;
    ASSERT_TRUE(pager->PrepareRandomAccess(total));
    // Both loads start past the gap, so the anchors lie after key 30000 and each is expected to
    // move by one. A load before the gap would break the loop that checks this.
    pager->LoadWindow(60000);
    pager->LoadWindow(60512);
    const std::deque<TKeyAnchor> anchors = pager->Anchors();
    ASSERT_FALSE(anchors.empty());
    // A row with the missing key 30000 is inserted.
    pager->NoteRowWritten(30000, true, 1);
    EXPECT_EQ(pager->TotalRows(), 100000);
    EXPECT_EQ(pager->EofRow(), 100000);
    // 100000 rows on the keys 1 to 100000 leave no gap, so the key has to count as dense again.
    EXPECT_TRUE(pager->KeyDense());
    ASSERT_EQ(pager->Anchors().size(), anchors.size());
    for (std::size_t i = 0; i < anchors.size(); ++i)
        EXPECT_EQ(pager->Anchors()[i].Row, anchors[i].Row + 1);
    // Rung 7 stands at row 28672 with key 28673, below 30000. Rung 8 stands at row 32768 with key
    // 32770, above it, and so moves to 32769.
    EXPECT_EQ(pager->Ladder()[7].Row, 7 * 4096) << "a rung before the key stays";
    EXPECT_EQ(pager->Ladder()[8].Row, 8 * 4096 + 1) << "a rung after the key moves";
    // With false as the second argument nothing learned can be kept: anchors, ladder, total,
    // density and the loaded window all go.
    pager->NoteRowWritten(0, false, 0);
    EXPECT_TRUE(pager->Anchors().empty());
    EXPECT_FALSE(pager->LadderBuilt());
    EXPECT_EQ(pager->TotalRows(), -1);
    EXPECT_FALSE(pager->KeyDense());
    EXPECT_EQ(pager->Rows().Count(), 0);
}

// KeysetPager is the same class as Pager, but the framework goes by the name written in TEST_P, so
// these tests need an instantiation of their own.
DORVANE_BOTH_ENGINES(KeysetPager);

} // namespace
