/*
 * Exercises writing through TDLSQLDataSet: edits, appends and deletes are posted, then checked
 * against the database by separate queries on the connection. The fixtures build on one another.
 * SQLWritingTest opens a fresh database and logs its statements, KeysetWritingTest adds a 3000-row
 * table for the keyset pager, and WriteBackLoopTest adds twin tables so that the dataset's writes
 * can be compared with plain prepared statements. DeleteToEmptyTest stands apart and crosses
 * engines with table shapes to delete rows while the row count is still unknown. Expected row
 * numbers and ids follow from the seed scripts, so a changed seed means changed expectations.
 */
#include "Kiv.SQLite3.Query.h"
#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.SQLite3.Table.h"

#include "SQLDataSetTestSupport.h"

#include <QDate>

#include <chrono>
#include <optional>
#include <thread>

namespace {

// These three texts are compared with CannotModifyReason() character for character, so a reworded
// message in the dataset has to be reworded here too.
const QString MoreThanOneTable =
    QStringLiteral("The result draws on more than one table, so there is no single row to update.");
const QString NoKey =
    QStringLiteral("The rows cannot be told apart, so there is no way to say which one to update.");
const QString SystemTable = QStringLiteral("This is a table SQLite maintains itself.");

// The first drop has no "if exists", so the script relies on OpenNew handing over a database that
// already holds a table t. The tables cover the ways a row can be identified: t has only its
// implicit rowid, u an integer primary key, w a text key and no rowid, [my table] a name that
// needs quoting, and vw is a view without a rowid of its own.
const char* const Schema = "drop table t;"
                           "create table t(name text, n int);"
                           "insert into t values ('a', 1), ('b', 2), ('c', 3);"
                           "create table u(id integer primary key, v text);"
                           "insert into u(v) values ('x'), ('y');"
                           "create table w(k text primary key, v int) without rowid;"
                           "insert into w values ('p', 1), ('q', 2);"
                           "create table [my table](m text);"
                           "insert into [my table] values ('only');"
                           "create view vw as select name, n from t;";

// Each test writes to a small database of its own.
class SQLWritingTest : public SQLDataSetBase, public ::testing::WithParamInterface<QString>
{
protected:
    // GTEST_SKIP returns from this function only. A derived SetUp carries on after calling it and
    // has to test for the skip itself before it touches FDb, which is not opened on that path.
    void SetUp() override
    {
        FDriver = EngineDriver(GetParam());
        if (!FDriver)
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
        FDb = OpenNew(FDriver);
        FDb->Execute(QString::fromLatin1(Schema));
        // Attached after the schema script, so the script's own inserts do not show up in the log.
        FLog.Attach(*FDb);
    }

    // Everything that shapes the statement is set before Open. With allowPreprocess false the SQL
    // runs as written, so no hidden rowid column is added and a plain select from t has no key.
    TOwned<TDLSQLDataSet> OpenSQL(const QString& sql, bool allowPreprocess = true)
    {
        TOwned<TDLSQLDataSet> dataSet(new TDLSQLDataSet);
        dataSet->SetDatabase(FDb.get());
        dataSet->SetAllowPreprocess(allowPreprocess);
        dataSet->SetSQLStr(sql);
        dataSet->Open();
        return dataSet;
    }

    // Reads through the connection rather than the dataset, so a check sees what is stored in the
    // tables and not what the dataset has buffered.
    [[nodiscard]] QString Value(const QString& sql) { return FDb->GetStringValue(sql); }

    // The write statements the connection ran since the log was cleared.
    [[nodiscard]] QStringList Writes() const
    {
        // The match is on lower-case text at the very start of the statement. A write worded in
        // upper case or opening with a "with" clause would be left out, and a test expecting no
        // writes would then pass without proof.
        QStringList writes;
        for (const QString& sql : FLog.AfterExecute)
            if (sql.startsWith(QLatin1StringView("update")) || sql.startsWith(QLatin1StringView("insert")) ||
                sql.startsWith(QLatin1StringView("delete")))
                writes.append(sql);
        return writes;
    }

    TEventLog FLog;
};

// --- Which results can be written back, and by which key -----------------------------

struct TEditableCase
{
    const char* Name;
    const char* SQL;
    // False turns off the rewriting that adds the hidden rowid, which leaves "select name from t"
    // without a key.
    bool AllowPreprocess;
    QStringList Visible; // the visible fields, in order
    QString Hidden;      // the hidden rowid field, empty for none
    QString Reason;      // CannotModifyReason
    // The field or fields a write uses to find its row. A hidden or named rowid stands alone,
    // while a declared key or a view's columns appear in brackets, joined by semicolons as in
    // "[name];[n]".
    QString KeyFieldNames;
    // Whether CurrentSQL() is expected to differ from the SQL that was set. In this table it is
    // true in just the cases that get a hidden field.
    bool Rewritten;
};

// Some rows are less obvious than they look. Selecting rowid by name makes it the key with no
// rewriting, yet selecting u's integer key id still adds a hidden rowid. "count(*)" reports the
// same reason as a join. A view falls back on all its columns as the key, and the blank in [my
// table] is dropped from the hidden field's name.
const TEditableCase EditableCases[] = {
    {"OneColumnOfARowidTable",
     "select name from t",
     true,
     {"name"},
     "dorvane._t_rowid_0",
     "",
     "dorvane._t_rowid_0",
     true},
    {"RowidNamed", "select rowid, name from t", true, {"rowid", "name"}, "", "", "rowid", false},
    {"IntegerKeySelected",
     "select v, id from u",
     true,
     {"v", "id"},
     "dorvane._u_rowid_0",
     "",
     "dorvane._u_rowid_0",
     true},
    {"Join", "select * from t, u", true, {"name", "n", "id", "v"}, "", MoreThanOneTable, "", false},
    {"Count", "select count(*) from t", true, {"count(*)"}, "", MoreThanOneTable, "", false},
    {"WithoutRowidWithoutKey", "select v from w", true, {"v"}, "", NoKey, "", false},
    {"WithoutRowidWithKey", "select k, v from w", true, {"k", "v"}, "", "", "[k]", false},
    {"SystemTable", "select name from sqlite_master", true, {"name"}, "", SystemTable, "", false},
    {"View", "select name, n from vw", true, {"name", "n"}, "", "", "[name];[n]", false},
    {"NameWithABlank",
     "select m from [my table]",
     true,
     {"m"},
     "dorvane._mytable_rowid_0",
     "",
     "dorvane._mytable_rowid_0",
     true},
    {"NotPreprocessed", "select name from t", false, {"name"}, "", NoKey, "", false},
};

TEST_P(SQLWritingTest, OpensEveryResultWithItsKeyOrTheReasonWhyNot)
{
    for (const TEditableCase& c : EditableCases) {
        SCOPED_TRACE(c.Name);
        TOwned<TDLSQLDataSet> dataSet = OpenSQL(QString::fromLatin1(c.SQL), c.AllowPreprocess);
        QStringList visible;
        QStringList hidden;
        // Splits the fields by visibility while keeping their order, so one pass checks both that
        // the user sees just the selected columns and that at most the one expected hidden field
        // was added.
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            (dataSet->Fields(i)->Visible() ? visible : hidden).append(dataSet->Fields(i)->FieldName());
        EXPECT_EQ(visible, c.Visible);
        EXPECT_EQ(hidden, c.Hidden.isEmpty() ? QStringList() : QStringList{c.Hidden});
        // FieldByName finds the hidden field as well. It has to be a 64-bit integer to hold any
        // rowid, and read-only because it identifies the row in the update's where clause.
        if (!c.Hidden.isEmpty()) {
            EXPECT_EQ(dataSet->FieldByName(c.Hidden)->DataType(), ftLargeint);
            EXPECT_TRUE(dataSet->FieldByName(c.Hidden)->ReadOnly());
        }
        EXPECT_EQ(dataSet->CannotModifyReason(), c.Reason);
        // The reason and the flag must agree: a result can be modified exactly when no reason is
        // given.
        EXPECT_EQ(dataSet->CanModify(), c.Reason.isEmpty());
        EXPECT_EQ(dataSet->KeyFieldNames(), c.KeyFieldNames);
        EXPECT_EQ(dataSet->CurrentSQL() != QString::fromLatin1(c.SQL), c.Rewritten)
            << dataSet->CurrentSQL().toStdString();
    }
}

TEST_P(SQLWritingTest, AReadOnlyResultRefusesEdits)
{
    TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select * from t, u"));
    // Any of the three calls may be the one that raises. What counts is that one does and that
    // table t is unchanged afterwards.
    EXPECT_ANY_THROW({
        dataSet->Edit();
        dataSet->Fields(0)->SetAsString(QStringLiteral("z"));
        dataSet->Post();
    });
    EXPECT_EQ(Value(QStringLiteral("select group_concat(name) from t")), QStringLiteral("a,b,c"));
}

TEST_P(SQLWritingTest, AnEditUpdatesTheRowByItsHiddenRowid)
{
    // The filter drops row 'a', so the first record shown is the row with rowid 2. An update keyed
    // by record number instead of rowid would hit 'a', and the group_concat check below would give
    // "B,b,c" instead of "a,B,c".
    TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select name from t where n > 1"));
    ASSERT_EQ(dataSet->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("b"));
    // Cleared after opening so that the log holds only what the edit causes.
    FLog.Clear();
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("B"));
    dataSet->Post();
    // The exact text matters: only the changed column is set, the key is compared through the real
    // rowid and not the hidden field's alias, and both values are bound as parameters.
    EXPECT_EQ(Writes(), QStringList{QStringLiteral("update [t] set [name] = ? where [rowid] = ?")});
    EXPECT_EQ(Value(QStringLiteral("select group_concat(name) from t")), QStringLiteral("a,B,c"));
    EXPECT_EQ(dataSet->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("B"));
}

TEST_P(SQLWritingTest, PostingWithoutAChangeWritesNothing)
{
    TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select name from t"));
    FLog.Clear();
    dataSet->Edit();
    dataSet->Post();
    EXPECT_TRUE(Writes().isEmpty()) << Writes().join(u'\n').toStdString();
}

TEST_P(SQLWritingTest, ADeleteRemovesTheRowByItsKey)
{
    TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select k, v from w"));
    // Taken before the delete, because the check below is on the difference: the dataset must
    // lower its count by one itself, without being reopened.
    const std::int64_t rows = dataSet->LastRecNo();
    dataSet->Delete();
    EXPECT_EQ(Value(QStringLiteral("select group_concat(k) from w")), QStringLiteral("q"));
    EXPECT_EQ(dataSet->LastRecNo(), rows - 1);
    // After a delete the cursor stands on the row that followed. With 'p' gone, the current record
    // is 'q'.
    EXPECT_EQ(dataSet->FieldByName(QStringLiteral("k"))->AsString(), QStringLiteral("q"));
}

TEST_P(SQLWritingTest, EditingARowDeletedElsewhereRaisesAndWritesNothing)
{
    TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select name from t"));
    // A second connection to the same database file, so the dataset's own connection does not
    // carry out the delete and the dataset still shows the buffered row 'a'.
    TOwned<TDLSQLiteDatabase> other = NewConnection(FDriver, FDb->FileName());
    other->SetConnected(true);
    other->Execute(QStringLiteral("delete from t where rowid = 1"));
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("z"));
    try {
        dataSet->Post();
        // Without this line the test would pass when Post raises nothing, since the catch block
        // would simply not run.
        ADD_FAILURE() << "the edit of a missing row went through";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral(
                      "The row to change was not found; it may have been changed or deleted elsewhere."));
    }
    // A failed Post leaves the dataset in edit mode with the user's values, so the caller can
    // choose between trying again and Cancel.
    EXPECT_EQ(dataSet->State(), dsEdit);
    EXPECT_EQ(Value(QStringLiteral("select group_concat(name) from t")), QStringLiteral("b,c"));
}

// A view is keyed by its whole row: the trigger writes one row, and two equal rows are
// never written at once.
TEST_P(SQLWritingTest, AViewIsWrittenThroughItsTriggerOneRowAtATime)
{
    // Row ('b', 2) is stored twice on purpose. The trigger updates by name and n, so one edit of
    // either copy would change both.
    FDb->Execute(
        QStringLiteral("create table d(name text, n int);"
                       "insert into d values ('a', 1), ('b', 2), ('b', 2);"
                       "create view vd as select name, n from d;"
                       "create trigger vd_update instead of update on vd begin "
                       "update d set name = new.name, n = new.n where name = old.name and n = old.n; end;"));
    TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select name, n from vd"));
    // With the instead-of trigger in place the view must count as writable. The assertion stops
    // the test here, since the edits below would otherwise fail for another reason.
    ASSERT_TRUE(dataSet->CannotModifyReason().isEmpty()) << dataSet->CannotModifyReason().toStdString();
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("A"));
    dataSet->Post();
    EXPECT_EQ(Value(QStringLiteral("select group_concat(name) from d")), QStringLiteral("A,b,b"));

    // Moves to the first of the two equal rows. Its whole-row key matches two records, so Post
    // must raise, and the last check shows that both still read b2 while the earlier edit to A1
    // stays.
    dataSet->Next();
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("n"))->SetAsInteger(5);
    EXPECT_ANY_THROW(dataSet->Post());
    dataSet->Cancel();
    EXPECT_EQ(Value(QStringLiteral("select group_concat(name || n) from d")), QStringLiteral("A1,b2,b2"));
}

DORVANE_BOTH_ENGINES(SQLWritingTest);

} // namespace

// --- The keyset pager follows the writes ------------------------------------------------

class KeysetWritingTest : public SQLWritingTest
{
protected:
    // A skip in the base SetUp does not end this one, so the missing driver is tested again before
    // FDb is used.
    void SetUp() override
    {
        SQLWritingTest::SetUp();
        if (!FDriver)
            return;
        // The recursive query numbers x from 1 to 3000 and inserts each x as the id, so at first
        // record number, id and the digits in v agree: record 20 is id 20 with 'v20'.
        FDb->Execute(
            QStringLiteral("create table k(id integer primary key, v text);"
                           "with recursive c(x) as (select 1 union all select x + 1 from c where x < 3000) "
                           "insert into k select x, 'v' || x from c;"));
    }

    // A keyset-paged dataset over k whose row count is known.
    TOwned<TDLSQLDataSet> OpenKeyset()
    {
        TOwned<TDLSQLDataSet> dataSet(new TDLSQLDataSet);
        dataSet->SetDatabase(FDb.get());
        dataSet->SetKeysetPaging(true);
        dataSet->SetSQLStr(QStringLiteral("select * from k"));
        dataSet->Open();
        EXPECT_EQ(dataSet->ScrollStrategy(), ssKeyset);
        // Asks for the full row count, which makes the LastRecNo check of 3000 meaningful. The
        // tests using this helper rely on the pager knowing its total from here on.
        EXPECT_TRUE(dataSet->EnsureRandomAccess());
        EXPECT_EQ(dataSet->LastRecNo(), 3000);
        return dataSet;
    }

    static std::int64_t PagerTotal(const TDLSQLDataSet& dataSet)
    {
        // The cast is unchecked and is valid only while the dataset pages by keyset, which
        // OpenKeyset expects. A result of -1 means that the pager does not know the total at
        // present.
        return static_cast<TKeysetCursorPager*>(dataSet.Pager())->TotalRows();
    }
};

TEST_P(KeysetWritingTest, AnInsertLandsOnTheNewRowAndADeleteShrinksTheCount)
{
    TOwned<TDLSQLDataSet> dataSet = OpenKeyset();
    // Starts in the middle of the table, so the cursor has to travel to the new row after Post and
    // cannot merely stay where it was.
    dataSet->SetRecNo(1500);
    dataSet->Append();
    dataSet->FieldByName(QStringLiteral("v"))->SetAsString(QStringLiteral("new"));
    dataSet->Post();
    EXPECT_EQ(dataSet->LastRecNo(), 3001);
    // The id was not set. SQLite gives an integer primary key the largest value plus one, here
    // 3001, and the dataset must have picked that value up from the engine.
    EXPECT_EQ(dataSet->FieldByName(QStringLiteral("id"))->AsLargeInt(), 3001);
    EXPECT_EQ(dataSet->FieldByName(QStringLiteral("v"))->AsString(), QStringLiteral("new"));
    EXPECT_EQ(dataSet->RecNo(), 3001);

    dataSet->SetRecNo(10);
    dataSet->Delete();
    EXPECT_EQ(dataSet->LastRecNo(), 3000);
    // Deleting record 10 moves id 11 up into its place, so the cursor keeps its position while the
    // id under it goes up by one.
    EXPECT_EQ(dataSet->FieldByName(QStringLiteral("id"))->AsLargeInt(), 11);
    EXPECT_EQ(Value(QStringLiteral("select count(*) from k where id = 10")), QStringLiteral("0"));
}

// Only a change of the key column can move rows, so only then does the pager forget what it
// learned of key positions.
TEST_P(KeysetWritingTest, OnlyAnEditOfTheKeyColumnMakesThePagerForgetPositions)
{
    TOwned<TDLSQLDataSet> dataSet = OpenKeyset();
    dataSet->SetRecNo(20);
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("v"))->SetAsString(QStringLiteral("changed"));
    dataSet->Post();
    EXPECT_EQ(PagerTotal(*dataSet), 3000);
    EXPECT_EQ(Value(QStringLiteral("select v from k where id = 20")), QStringLiteral("changed"));

    // The cursor is still on the row with id 20. Moving its key to 5000 puts it behind all the
    // others, which makes remembered positions wrong, so the total falls back to -1.
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("id"))->SetAsLargeInt(5000);
    dataSet->Post();
    EXPECT_EQ(PagerTotal(*dataSet), -1);
    EXPECT_EQ(Value(QStringLiteral("select v from k where id = 5000")), QStringLiteral("changed"));
}

TEST_P(KeysetWritingTest, AWriteThroughAnotherDatasetIsNoticedAndRecounted)
{
    TOwned<TDLSQLDataSet> dataSet = OpenKeyset();
    TOwned<TDLSQLDataSet> other(new TDLSQLDataSet);
    // The second dataset shares the connection but has its own pager, so the first one is not told
    // of the append directly. It is expected to find out at its next move, SetRecNo(2000).
    other->SetDatabase(FDb.get());
    other->SetSQLStr(QStringLiteral("select v from k"));
    other->Open();
    other->Append();
    other->FieldByName(QStringLiteral("v"))->SetAsString(QStringLiteral("elsewhere"));
    other->Post();

    dataSet->SetRecNo(2000);
    EXPECT_EQ(PagerTotal(*dataSet), -1);
    // Refresh and then EnsureRandomAccess bring the total back, now 3001 with the row the other
    // dataset added.
    dataSet->Refresh();
    EXPECT_TRUE(dataSet->EnsureRandomAccess());
    EXPECT_EQ(dataSet->LastRecNo(), 3001);
}

DORVANE_BOTH_ENGINES(KeysetWritingTest);

namespace {

// --- Many rows in one transaction --------------------------------------------------------

// Row i of the loops: NULLs, empty and non-ASCII multi-line texts, blobs with zero bytes and
// empty ones, and dates.
struct TLoopRow
{
    std::optional<std::int64_t> A; // none for NULL
    double B;
    QString C; // null QString for NULL
    QByteArray D;
    bool DNull;
    QDate E;
};

// The remainders place the special values so that they also meet. A is NULL at 7, 14 and so on. C
// is NULL at 13 and empty at 11, and at 143, where both apply, the NULL wins because it is tested
// first. D is an empty blob at 17 and NULL at 19. The steps of 0.25 in B are exact in binary, so
// the comparison does not depend on rounding.
TLoopRow LoopRow(int i)
{
    TLoopRow row;
    if (i % 7 != 0)
        row.A = std::int64_t(i) * 3;
    row.B = i * 0.25;
    if (i % 13 == 0)
        row.C = QString();
    else if (i % 11 == 0)
        row.C = QStringLiteral("");
    else
        row.C = QStringLiteral("Zeile %1\nstraße «%1» — 東京 😀").arg(i);
    row.DNull = i % 19 == 0;
    row.D = i % 17 == 0 ? QByteArray("") : QByteArray("\x00\x01\xff", 3) + QByteArray::number(i);
    // Row 1 gets 2024-03-01 and row 2000 gets 2029-08-21, so no generated date is the 2099-01-01
    // that the table's check refuses.
    row.E = QDate(2024, 2, 29).addDays(i);
    return row;
}

constexpr int LoopRows = 1000;

// Every value with its storage class, row by row in key order.
QStringList Dump(TDLSQLiteDatabase& db, const QString& table)
{
    QStringList rows;
    TOwned<TDLQuery> query(new TDLQuery);
    query->SetDatabase(&db);
    // Typeof and quote keep apart what a plain text value would blur: NULL from an empty string,
    // an empty blob from empty text, an integer from a real. Ordering by id makes the row lists of
    // two tables comparable index by index.
    query->SetSQL(QStringLiteral("select id, typeof(a) || ':' || quote(a), typeof(b) || ':' || quote(b), "
                                 "typeof(c) || ':' || quote(c), typeof(d) || ':' || quote(d), "
                                 "typeof(e) || ':' || quote(e) from %1 order by id")
                      .arg(table));
    query->Open();
    while (!query->Eof()) {
        QStringList values;
        for (int i = 0; i < query->FieldCount(); ++i)
            values.append(query->Fields(i)->AsString());
        rows.append(values.join(u'|'));
        query->Next();
    }
    return rows;
}

// The table the dataset writes and its twin, written by the bare loop, start alike.
class WriteBackLoopTest : public SQLWritingTest
{
protected:
    void SetUp() override
    {
        SQLWritingTest::SetUp();
        // The base SetUp may have skipped the test, in which case there is no connection to create
        // the tables on.
        if (IsSkipped())
            return;
        // Both tables get ids 1 to 1000 with a = -id and c = 'old ' plus the id, values the loops
        // do not write, so an untouched row can be recognised. Column e stays NULL, which passes
        // the check because SQLite refuses a row only when the check is false, not when it is
        // NULL.
        for (const char* table : {"mine", "bare"})
            FDb->Execute(QStringLiteral("create table %1(id integer primary key, a integer, b real, c text, "
                                        "d blob, e date check (e <> '2099-01-01'));"
                                        "with recursive n(i) as (select 1 union all select i + 1 from n "
                                        "where i < %2) insert into %1(id, a, c) select i, -i, 'old ' || i "
                                        "from n;")
                             .arg(QLatin1StringView(table))
                             .arg(LoopRows));
    }

    // What the dataset writes for row i, bound by a plain prepared statement.
    void BindRow(sqlite3_stmt* stmt, int first, const TLoopRow& row)
    {
        // Fills five consecutive parameters starting at first, in the column order a, b, c, d, e.
        // The statements that use it have to list their columns in the same order.
        if (row.A)
            FDriver->sqlite3_bind_int64(stmt, first, *row.A);
        else
            FDriver->sqlite3_bind_null(stmt, first);
        FDriver->sqlite3_bind_double(stmt, first + 1, row.B);
        if (row.C.isNull())
            FDriver->sqlite3_bind_null(stmt, first + 2);
        else
            FDriver->sqlite3_bind_text16(stmt, first + 2, row.C.utf16(), int(row.C.size() * 2),
                                         SQLITE_TRANSIENT);
        if (row.DNull)
            FDriver->sqlite3_bind_null(stmt, first + 3);
        else
            FDriver->sqlite3_bind_blob(stmt, first + 3, row.D.constData(), int(row.D.size()),
                                       SQLITE_TRANSIENT);
        // Dates are bound as ISO text such as 2024-03-01, and the comparison of the dumps requires
        // the dataset to store them in the same form.
        const QByteArray date = row.E.toString(Qt::ISODate).toUtf8();
        FDriver->sqlite3_bind_text(stmt, first + 4, date.constData(), int(date.size()), SQLITE_TRANSIENT);
    }

    void BareLoop(const char* sql, int firstValue, bool keyLast)
    {
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(FDriver->sqlite3_prepare_v2(FDb->Handle(), sql, -1, &stmt, nullptr), SQLITE_OK);
        for (int i = 1; i <= LoopRows; ++i) {
            BindRow(stmt, firstValue, LoopRow(i));
            // The five values take parameters 1 to 5 when firstValue is 1, so the key in the where
            // clause is number 6.
            if (keyLast)
                FDriver->sqlite3_bind_int64(stmt, 6, i);
            ASSERT_EQ(FDriver->sqlite3_step(stmt), SQLITE_DONE);
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // without this the next BindRow would have no effect.
            FDriver->sqlite3_reset(stmt);
        }
        FDriver->sqlite3_finalize(stmt);
    }

    // The dataset's counterpart to BindRow, with NULL going through Clear() and all other values
    // through a typed setter. The two have to treat NULL and empty alike, or the dumps would
    // differ for a reason that has nothing to do with the dataset.
    static void SetFields(TDLSQLDataSet& dataSet, const TLoopRow& row)
    {
        TField* a = dataSet.FieldByName(QStringLiteral("a"));
        if (row.A)
            a->SetAsLargeInt(*row.A);
        else
            a->Clear();
        dataSet.FieldByName(QStringLiteral("b"))->SetAsFloat(row.B);
        TField* c = dataSet.FieldByName(QStringLiteral("c"));
        if (row.C.isNull())
            c->Clear();
        else
            c->SetAsString(row.C);
        TField* d = dataSet.FieldByName(QStringLiteral("d"));
        if (row.DNull)
            d->Clear();
        else
            d->SetAsBytes(row.D);
        auto* e = dynamic_cast<TDateTimeField*>(dataSet.FieldByName(QStringLiteral("e")));
        ASSERT_NE(e, nullptr);
        // TDateTime counts days from 1899-12-30, so 2024-03-01 for row 1 becomes 45352.
        e->SetAsDateTime(TDateTime(double(QDate(1899, 12, 30).daysTo(row.E))));
    }
};

// The ways of running the loop. RefreshAfterPost and keyset paging may change how the dataset
// works after a Post, but not which rows end up in the table.
struct TLoopCase
{
    const char* Name;
    bool RefreshAfterPost;
    bool Keyset;
};

const TLoopCase LoopCases[] = {
    {"Refreshed", true, false},
    {"NotRefreshed", false, false},
    {"RefreshedOnKeyset", true, true},
};

TEST_P(WriteBackLoopTest, UpdatesInsertsAndDeletesLeaveTheRowsABareLoopLeaves)
{
    for (const TLoopCase& loop : LoopCases) {
        SCOPED_TRACE(loop.Name);
        // Each round starts from the same 1000 seed rows, and bare is filled by copying mine, so
        // the rounds do not depend on what the one before left behind.
        FDb->Execute(
            QStringLiteral("delete from mine; delete from bare;"
                           "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                           "insert into mine(id, a, c) select i, -i, 'old ' || i from n;"
                           "insert into bare select * from mine;")
                .arg(LoopRows));
        // One transaction spans the dataset's loop and the bare one. The InTransaction check after
        // the dataset is gone shows that it neither committed nor rolled back a transaction it did
        // not start.
        FDb->BeginTransaction();
        {
            TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select * from mine"));
            dataSet->SetRefreshAfterPost(loop.RefreshAfterPost);
            if (loop.Keyset) {
                // OpenSQL returns an open dataset, so it is closed to switch the paging and opened
                // again to take the new strategy.
                dataSet->Close();
                dataSet->SetKeysetPaging(true);
                dataSet->Open();
            }
            ASSERT_TRUE(dataSet->CannotModifyReason().isEmpty());
            // Every row updated in turn.
            for (int i = 1; i <= LoopRows; ++i) {
                // Checked before each edit, because Post must leave the cursor on the row it
                // wrote. If it moved, a row would be skipped or written twice.
                ASSERT_EQ(dataSet->FieldByName(QStringLiteral("id"))->AsLargeInt(), i);
                dataSet->Edit();
                SetFields(*dataSet, LoopRow(i));
                dataSet->Post();
                dataSet->Next();
            }
            EXPECT_TRUE(dataSet->Eof());
            // As many rows again, inserted.
            for (int i = LoopRows + 1; i <= 2 * LoopRows; ++i) {
                // No id is set. The largest id is 1000 in both tables, so the engine gives out
                // 1001 to 2000 on either side and the rows can be compared by position.
                dataSet->Append();
                SetFields(*dataSet, LoopRow(i));
                dataSet->Post();
            }
            // Every third of the first rows deleted.
            dataSet->First();
            // A delete already puts the cursor on the following row, so Next is called only when
            // nothing was deleted. Calling it after both would jump over a row. 333 rows go, which
            // leaves 1667.
            while (!dataSet->Eof() && dataSet->FieldByName(QStringLiteral("id"))->AsLargeInt() <= LoopRows) {
                if (dataSet->FieldByName(QStringLiteral("id"))->AsLargeInt() % 3 == 0)
                    dataSet->Delete();
                else
                    dataSet->Next();
            }
        }
        // The dataset has gone out of scope by now, so what follows runs on the bare table alone.
        EXPECT_TRUE(FDb->InTransaction());
        BareLoop("update bare set a = ?, b = ?, c = ?, d = ?, e = ? where id = ?", 1, true);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(FDriver->sqlite3_prepare_v2(FDb->Handle(),
                                              "insert into bare(a, b, c, d, e) values(?, ?, ?, ?, ?)", -1,
                                              &stmt, nullptr),
                  SQLITE_OK);
        for (int i = LoopRows + 1; i <= 2 * LoopRows; ++i) {
            BindRow(stmt, 1, LoopRow(i));
            ASSERT_EQ(FDriver->sqlite3_step(stmt), SQLITE_DONE);
            FDriver->sqlite3_reset(stmt);
        }
        FDriver->sqlite3_finalize(stmt);
        // The blank in "% 3" matters: without it arg() would take the sign and the digit for a
        // place marker.
        FDb->Execute(QStringLiteral("delete from bare where id <= %1 and id % 3 = 0").arg(LoopRows));
        FDb->Commit();

        const QStringList mine = Dump(*FDb, QStringLiteral("mine"));
        const QStringList bare = Dump(*FDb, QStringLiteral("bare"));
        ASSERT_EQ(mine.size(), bare.size());
        for (qsizetype r = 0; r < mine.size(); ++r)
            ASSERT_EQ(mine[r], bare[r]) << "row " << r;
    }
}

// A write the table refuses in the middle of a transaction raises, changes nothing of its
// own, and leaves the writes before it and the transaction as they were.
struct TRefusalCase
{
    // The name is also read by the test: one that starts with "Check" makes row 500 carry the
    // refused date, while the others rely on the trigger in Setup.
    const char* Name;
    const char* Setup; // what makes the engine refuse the write of row 500
    // True appends new rows, false edits the existing ones from the first record on.
    bool Insert;
};

// "raise(abort, ...)" undoes the statement that fired the trigger and keeps the transaction open,
// as a failed check does by default. That is why all four cases can expect the same outcome.
const TRefusalCase RefusalCases[] = {
    {"CheckOnUpdate", "", false},
    {"TriggerOnUpdate",
     "create trigger no500 before update on mine when new.id = 500 begin select raise(abort, 'no 500'); end;",
     false},
    {"CheckOnInsert", "", true},
    {"TriggerOnInsert",
     "create trigger no500 before insert on mine when new.a = 1500 begin select raise(abort, 'no 500'); end;",
     true},
};

TEST_P(WriteBackLoopTest, ARefusedPostInTheMiddleKeepsTheEarlierOnesAndTheTransaction)
{
    for (const TRefusalCase& refusal : RefusalCases) {
        SCOPED_TRACE(refusal.Name);
        // The trigger from an earlier case is dropped here. It was created before that case's
        // transaction, so the rollback did not remove it. The seeding also comes before
        // BeginTransaction, which gives the final rollback a known state to return to.
        FDb->Execute(
            QStringLiteral("drop trigger if exists no500; delete from mine;"
                           "with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                           "insert into mine(id, a, c) select i, -i, 'old ' || i from n;")
                .arg(LoopRows));
        FDb->Execute(QString::fromLatin1(refusal.Setup));
        FDb->BeginTransaction();
        TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select * from mine"));
        const bool checkRefuses = QByteArray(refusal.Name).startsWith("Check");
        bool refused = false;
        for (int i = 1; i <= 600 && !refused; ++i) {
            TLoopRow row = LoopRow(i);
            if (checkRefuses && i == 500)
                row.E = QDate(2099, 1, 1);
            if (refusal.Insert) {
                dataSet->Append();
                // Overwrites the generated value, NULLs included. Row 500 thus gets the 1500 that
                // the insert trigger refuses, and since the seeded a values are negative, "a >
                // 1000" counts exactly the inserted rows.
                row.A = 1000 + i;
            } else {
                dataSet->Edit();
            }
            SetFields(*dataSet, row);
            try {
                dataSet->Post();
            } catch (const Exception&) {
                refused = true;
                // The refusal has to come at row 500, neither before nor after. Cancel then drops
                // the pending row so that the dataset can be moved and edited again.
                EXPECT_EQ(i, 500);
                dataSet->Cancel();
            }
            if (!refusal.Insert && !refused)
                dataSet->Next();
        }
        EXPECT_TRUE(refused);
        EXPECT_TRUE(FDb->InTransaction());
        if (refusal.Insert) {
            // The 1000 seeded rows plus the 499 inserted before the refusal give 1499.
            EXPECT_EQ(Value(QStringLiteral("select count(*) from mine")), QString::number(LoopRows + 499));
            EXPECT_EQ(Value(QStringLiteral("select count(*) from mine where a > 1000")),
                      QStringLiteral("499"));
        } else {
            // "is not" also counts a row whose a is NULL. With "<>" the 71 rows whose number
            // divides by 7 would be left out and the count would be 428 instead of 499.
            EXPECT_EQ(Value(QStringLiteral("select count(*) from mine where a is not -id")),
                      QStringLiteral("499"));
            // The refused row keeps its old text, and the row before it has its new one. 499
            // divides by neither 13 nor 11, so that text is neither NULL nor empty.
            EXPECT_EQ(Value(QStringLiteral("select c from mine where id = 500")), QStringLiteral("old 500"));
            EXPECT_EQ(Value(QStringLiteral("select c from mine where id = 499")), LoopRow(499).C);
        }
        // The transaction goes on: a later post lands, and a rollback takes every one back.
        dataSet->First();
        dataSet->Edit();
        dataSet->FieldByName(QStringLiteral("c"))->SetAsString(QStringLiteral("after"));
        dataSet->Post();
        EXPECT_EQ(Value(QStringLiteral("select c from mine where id = 1")), QStringLiteral("after"));
        // The dataset is destroyed before the rollback, so it does not outlive the rows it has
        // buffered.
        dataSet.reset();
        FDb->Rollback();
        // Counts the seed texts still in place. All 1000 must be back, including row 1, which was
        // changed after the refusal.
        EXPECT_EQ(Value(QStringLiteral("select count(*) from mine where c = 'old ' || id")),
                  QString::number(LoopRows));
    }
}

// The statements a write keeps prepared follow the connection and the schema: a table
// replaced by a view of the same name is then written through the view's trigger, with
// its rows counted first, and a reconnect prepares them again.
TEST_P(WriteBackLoopTest, KeptWritesFollowASchemaChangeAndAReconnect)
{
    // Each call opens and destroys a dataset of its own, so whatever carries over from one edit to
    // the next is held outside it. The select is the same each time, which makes "mine" the only
    // link between the table and the view that replaces it.
    const auto editFirst = [this](const QString& text) {
        TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select id, c from mine"));
        ASSERT_TRUE(dataSet->CannotModifyReason().isEmpty()) << dataSet->CannotModifyReason().toStdString();
        dataSet->Edit();
        dataSet->FieldByName(QStringLiteral("c"))->SetAsString(text);
        dataSet->Post();
    };
    editFirst(QStringLiteral("one"));
    EXPECT_EQ(Value(QStringLiteral("select c from mine where id = 1")), QStringLiteral("one"));

    // After the rename the same name leads to a view with the same columns. An update prepared for
    // the table must not be used as it stands: the value has to arrive in store by way of the
    // trigger.
    FDb->Execute(QStringLiteral("alter table mine rename to store;"
                                "create view mine as select id, c from store;"
                                "create trigger mine_update instead of update on mine begin "
                                "update store set c = new.c where id = old.id; end;"));
    editFirst(QStringLiteral("two"));
    EXPECT_EQ(Value(QStringLiteral("select c from store where id = 1")), QStringLiteral("two"));

    // Prepared statements belong to the connection that made them and cannot be used after it
    // closes, so the third edit passes only if they are prepared anew.
    FDb->SetConnected(false);
    FDb->SetConnected(true);
    editFirst(QStringLiteral("three"));
    EXPECT_EQ(Value(QStringLiteral("select c from store where id = 1")), QStringLiteral("three"));
}

// Rows appended at the end of a result whose count is known stay where they were appended,
// with the cursor on each, and no append reads a window again: by key positions (a key
// after every other is the last row) and without them.
TEST_P(WriteBackLoopTest, AppendsAtTheKnownEndStayInPlaceWithoutReadingAWindow)
{
    // Brings mine to 4000 rows.
    FDb->Execute(
        QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 3000) "
                       "insert into mine(a) select i from n;"));
    struct TAppendCase
    {
        const char* Name;
        bool Keyset;
        TDLScrollStrategy Strategy;
    };
    const TAppendCase cases[] = {{"ByKey", true, ssKeyset}, {"Stepping", false, ssSequential}};
    // Counts over both cases, because the rows of the first stay in the table: the check on "neu
    // %" expects 40 after the first case and 80 after the second.
    int appended = 0;
    for (const TAppendCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select * from mine"));
        dataSet->Close();
        dataSet->SetKeysetPaging(c.Keyset);
        dataSet->Open();
        ASSERT_EQ(dataSet->ScrollStrategy(), c.Strategy);
        // Going to the last row makes the end, and with it the row count, known. The appends below
        // depend on that, and the assertion on EofReached guards it.
        dataSet->Last();
        ASSERT_TRUE(dataSet->EofReached());
        const std::int64_t rows = dataSet->LastRecNo();
        const std::int64_t lastId = dataSet->FieldByName(QStringLiteral("id"))->AsLargeInt();
        const TCursorPager* pager = dataSet->Pager();
        ASSERT_NE(pager, nullptr);
        // A copy of the counters, taken after Last() so that its own reading is not counted. The
        // comparison means something only if the pager is the same object afterwards, which is
        // asserted before the counters are compared.
        const TPagerStats before = pager->Stats();
        for (int i = 1; i <= 20; ++i) {
            // Refreshing alternates with not refreshing, so each kind of append also follows the
            // other kind. That gives 40 rows for 20 rounds, with texts such as "neu ByKey 1 1" and
            // then "neu ByKey 1 0".
            for (const bool refresh : {true, false}) {
                dataSet->SetRefreshAfterPost(refresh);
                dataSet->Append();
                const QString text = QStringLiteral("neu %1 %2 %3").arg(c.Name).arg(i).arg(refresh);
                dataSet->FieldByName(QStringLiteral("c"))->SetAsString(text);
                dataSet->Post();
                ++appended;
                EXPECT_EQ(dataSet->FieldByName(QStringLiteral("c"))->AsString(), text);
                EXPECT_EQ(dataSet->RecNo(), dataSet->LastRecNo());
                // The id the engine gave out is compared only when the row is read back after
                // Post.
                if (refresh) {
                    EXPECT_EQ(dataSet->FieldByName(QStringLiteral("id"))->AsString(),
                              Value(QStringLiteral("select max(id) from mine")));
                }
            }
        }
        EXPECT_EQ(dataSet->LastRecNo(), rows + 40);
        EXPECT_EQ(Value(QStringLiteral("select count(*) from mine where c like 'neu %'")),
                  QString::number(appended));
        ASSERT_EQ(dataSet->Pager(), pager);
        EXPECT_EQ(pager->Stats().Windows, before.Windows);
        EXPECT_EQ(pager->Stats().EngineSteps, before.EngineSteps);
        // Walking back from the end shows the appended rows in order, then the ones before.
        for (int i = 20; i >= 1; --i)
            for (const bool refresh : {false, true}) {
                EXPECT_EQ(dataSet->FieldByName(QStringLiteral("c"))->AsString(),
                          QStringLiteral("neu %1 %2 %3").arg(c.Name).arg(i).arg(refresh));
                dataSet->Prior();
            }
        EXPECT_EQ(dataSet->FieldByName(QStringLiteral("id"))->AsLargeInt(), lastId);
        // The rows read back in the engine's order after a refresh are the same rows.
        dataSet->Refresh();
        dataSet->Last();
        EXPECT_EQ(dataSet->FieldByName(QStringLiteral("c"))->AsString(),
                  QStringLiteral("neu %1 20 0").arg(c.Name));
        EXPECT_EQ(dataSet->RecNo(), rows + 40);
    }
}

// A record the store holds gives its bookmark in place (the grid's selection is made of
// these): after a delete and after appends each still names its own record.
TEST_P(WriteBackLoopTest, ABookmarkInPlaceNamesItsRecordAfterADeleteAndAppends)
{
    TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select * from mine"));
    const auto check = [&dataSet](int recNo, std::int64_t id) {
        SCOPED_TRACE(testing::Message() << "record " << recNo);
        const TBookmark mark = dataSet->GetBookmarkForRecNo(recNo);
        // Moves off the record first, to 2 when the target is 1 and to 1 otherwise. Without this
        // GotoBookmark could pass by doing nothing.
        dataSet->SetRecNo(recNo == 1 ? 2 : 1);
        dataSet->GotoBookmark(mark);
        EXPECT_EQ(dataSet->FieldByName(QStringLiteral("id"))->AsLargeInt(), id);
        EXPECT_EQ(dataSet->RecNo(), recNo);
    };
    for (const int recNo : {1, 2, 3, 200})
        check(recNo, recNo);
    dataSet->SetRecNo(3);
    dataSet->Delete();
    // Record 3 held id 3. With it gone, the ids from record 3 on are one higher than the record
    // number, so record 200 is now id 201.
    for (const int recNo : {1, 2, 3, 4, 200})
        check(recNo, recNo < 3 ? recNo : recNo + 1);
    dataSet->Last();
    for (int i = 0; i < 3; ++i) {
        dataSet->Append();
        dataSet->FieldByName(QStringLiteral("c"))->SetAsString(QStringLiteral("new"));
        dataSet->Post();
    }
    const int last = dataSet->RecNo();
    // 999 rows were left after the delete and three were appended, which makes 1002. Their ids are
    // 1001 to 1003, so the shift by one holds for the new records too.
    ASSERT_EQ(last, LoopRows - 1 + 3);
    for (const int recNo : {last, last - 1, last - 3, 2})
        check(recNo, recNo < 3 ? recNo : recNo + 1);
}

DORVANE_BOTH_ENGINES(WriteBackLoopTest);

} // namespace

// --- Deleting every row read so far while the count is unknown ----------------------------

namespace {

constexpr int DeleteRows = 1000;

struct TDeleteCase
{
    const char* Name;
    // The n values let the test tell which row it is on without knowing the key, which differs
    // from one table shape to the next.
    QString Setup;     // DeleteRows rows whose n runs 1, 2, ... in the order they are read
    const char* SQL;   // empty: a table dataset over Table
    const char* Table; // where the rows are counted
    bool Keyset;       // KeysetPaging
    // What the dataset is expected to choose, which is not always what Keyset asks for: the table
    // without a rowid and the view are still read sequentially with it turned on.
    TDLScrollStrategy Strategy;
};

// The rows x = 1 .. DeleteRows of c, ahead of an insert that selects from it.
const QString Numbers =
    QStringLiteral("with recursive c(x) as (select 1 union all select x + 1 from c where x < %1) ")
        .arg(DeleteRows);
// Short, multi-line, non-ASCII and NULL texts.
const QString MixedText = QStringLiteral("case when x % 97 = 0 then null when x % 5 = 0 then 'line ' || x || "
                                         "char(10) || 'ünd ' || x else 'v' || x end");

// These scripts are joined from Numbers and MixedText when the program starts, so they have to
// stay below both in the file. The arg() call is applied to Numbers alone, which keeps the percent
// signs of the other parts out of its reach.
const QString RowidTable = QStringLiteral("create table r(id integer primary key, n int, s text);") +
                           Numbers + QStringLiteral("insert into r(n, s) select x, ") + MixedText +
                           QStringLiteral(" from c;");
const QString HiddenRowid = QStringLiteral("create table h(n int, s text);") + Numbers +
                            QStringLiteral("insert into h(n, s) select x, ") + MixedText +
                            QStringLiteral(" from c;");
// The padding to five digits makes the text keys sort as the numbers do: k00002 comes before
// k00010, while k2 would come after k10. The test expects n to rise in reading order.
const QString WithoutRowid =
    QStringLiteral("create table w(k text primary key, n int, s text) without rowid;") + Numbers +
    QStringLiteral("insert into w select printf('k%05d', x), x, ") + MixedText + QStringLiteral(" from c;");
// The view is keyed by its whole row: its rows carry no NULL.
const QString View =
    QStringLiteral("create table b(n int, s text);") + Numbers +
    QStringLiteral(
        "insert into b select x, 'zeile ' || x || char(10) || 'ß' from c;"
        "create view v as select n, s from b;"
        "create trigger v_delete instead of delete on v begin delete from b where n = old.n; end;");

const TDeleteCase DeleteCases[] = {
    {"RowidTableByKeyset", RowidTable, "select * from r", "r", true, ssKeyset},
    {"RowidTableStepping", RowidTable, "select * from r", "r", false, ssSequential},
    {"TableDatasetByKeyset", RowidTable, "", "r", true, ssKeyset},
    {"TableDatasetStepping", RowidTable, "", "r", false, ssSequential},
    {"HiddenRowidByKeyset", HiddenRowid, "select n, s from h", "h", true, ssKeyset},
    {"WithoutRowidKeysetOn", WithoutRowid, "select k, n, s from w", "w", true, ssSequential},
    {"WithoutRowidStepping", WithoutRowid, "select k, n, s from w", "w", false, ssSequential},
    {"ViewKeysetOn", View, "select n, s from v", "b", true, ssSequential},
    {"ViewStepping", View, "select n, s from v", "b", false, ssSequential},
};

// GoogleTest finds this overload by the argument's type and prints the short name in place of the
// raw bytes of the struct.
void PrintTo(const TDeleteCase& c, std::ostream* os)
{
    *os << c.Name;
}

class DeleteToEmptyTest : public SQLDataSetBase,
                          public ::testing::WithParamInterface<std::tuple<QString, TDeleteCase>>
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(std::get<0>(GetParam()));
        if (!FDriver)
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
        FDb = OpenNew(FDriver);
        // A thousand deletes, each its own transaction: the disk need not keep up.
        FDb->Execute(QStringLiteral("pragma synchronous = off"));
        FDb->Execute(std::get<1>(GetParam()).Setup);
    }

    // The case's dataset, open on the first window, with or without a count in the
    // background.
    TOwned<TDLSQLDataSet> OpenCase(bool backgroundCount)
    {
        const TDeleteCase& c = std::get<1>(GetParam());
        TOwned<TDLSQLDataSet> dataSet;
        // An empty SQL text selects a table dataset. The owner takes the object before its name is
        // set, so it is freed even if that call raises. The raw pointer is kept because
        // SetTableName is called on TDLTable, not on the base type.
        if (c.SQL[0] == 0) {
            auto* table = new TDLTable;
            dataSet.reset(table);
            table->SetTableName(QString::fromLatin1(c.Table));
        } else {
            dataSet.reset(new TDLSQLDataSet);
            dataSet->SetSQLStr(QString::fromLatin1(c.SQL));
        }
        dataSet->SetDatabase(FDb.get());
        // Paging and counting are both set before Open, which picks the strategy and may start the
        // count.
        dataSet->SetKeysetPaging(c.Keyset);
        dataSet->SetBackgroundRecordCounting(backgroundCount);
        dataSet->Open();
        EXPECT_TRUE(dataSet->CannotModifyReason().isEmpty()) << dataSet->CannotModifyReason().toStdString();
        EXPECT_EQ(dataSet->ScrollStrategy(), c.Strategy)
            << dataSet->ScrollStrategyDescription().toStdString();
        return dataSet;
    }
};

// Deleting from the first record on, the dataset comes to its end only when the table has
// no row left: past the rows of the first window it reads on, in order, rather than
// showing an empty result over rows still there.
TEST_P(DeleteToEmptyTest, DeletingFromTheFirstRecordEmptiesTheTableBeforeTheDataset)
{
    const TDeleteCase& c = std::get<1>(GetParam());
    // No count runs: only reading reaches the end.
    TOwned<TDLSQLDataSet> dataSet = OpenCase(false);
    ASSERT_FALSE(dataSet->EofReached());
    // While the end is not known, LastRecNo gives only the rows read so far, here one full window.
    // This confirms that the test starts with rows left to read.
    ASSERT_EQ(dataSet->LastRecNo(), DefaultBufferedLimit);

    int deleted = 0;
    // The bound on deleted ends the loop even if the dataset kept offering rows after the table's
    // last one was gone.
    while (!dataSet->IsEmpty() && !dataSet->Eof() && deleted < DeleteRows) {
        // The first record is deleted each time, so after k deletes the current row must have n =
        // k + 1. A row skipped or repeated where one window ends and the next begins would show
        // here at once.
        ASSERT_EQ(dataSet->FieldByName(QStringLiteral("n"))->AsInteger(), deleted + 1)
            << "deleted " << deleted;
        dataSet->Delete();
        ++deleted;
    }
    EXPECT_EQ(
        FDb->GetStringValue(QStringLiteral("select count(*) from %1").arg(QString::fromLatin1(c.Table))),
        QStringLiteral("0"));
    EXPECT_EQ(deleted, DeleteRows);
    EXPECT_TRUE(dataSet->IsEmpty());
    EXPECT_EQ(dataSet->LastRecNo(), 0);
}

// A background count taken before the dataset's own deletes arrives after them: it is
// taken again rather than shown, so the dataset never claims rows the table lost.
TEST_P(DeleteToEmptyTest, ACountTakenBeforeTheDatasetsOwnDeletesIsTakenAgain)
{
    TOwned<TDLSQLDataSet> dataSet = OpenCase(true);
    ASSERT_FALSE(dataSet->EofReached());
    // The count has been taken; its delivery waits for the main thread's next events.
    for (int waited = 0; RecordCountThreadCount() > 0 && waited < 5000; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(RecordCountThreadCount(), 0);
    for (int i = 0; i < 10; ++i)
        dataSet->Delete();
    // Pumping now delivers the outdated count. The wait covers both conditions, since the end must
    // be known and no counting thread may still be running before the numbers are compared.
    ASSERT_TRUE(PumpUntil([&] { return dataSet->EofReached() && RecordCountThreadCount() == 0; }));
    EXPECT_EQ(dataSet->LastRecNo(), DeleteRows - 10);
    // Rows 1 to 10 are gone, so the last row still has n = 1000 but is record 990.
    dataSet->Last();
    EXPECT_EQ(dataSet->FieldByName(QStringLiteral("n"))->AsInteger(), DeleteRows);
    EXPECT_EQ(dataSet->RecNo(), DeleteRows - 10);
}

// Two engines times nine cases run each of the two tests 18 times, and the name generator puts
// engine and case into the test's name.
INSTANTIATE_TEST_SUITE_P(Cases, DeleteToEmptyTest,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(DeleteCases)),
                         EngineAndCaseName<TDeleteCase>);

} // namespace
