#include "Kiv.SQLite3.SQLDataSet.h"

#include "SQLDataSetTestSupport.h"

namespace {

const QString MoreThanOneTable =
    QStringLiteral("The result draws on more than one table, so there is no single row to update.");
const QString NoKey =
    QStringLiteral("The rows cannot be told apart, so there is no way to say which one to update.");
const QString SystemTable = QStringLiteral("This is a table SQLite maintains itself.");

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
    void SetUp() override
    {
        FDriver = EngineDriver(GetParam());
        if (!FDriver)
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
        FDb = OpenNew(FDriver);
        FDb->Execute(QString::fromLatin1(Schema));
        FLog.Attach(*FDb);
    }

    TOwned<TDLSQLDataSet> OpenSQL(const QString& sql, bool allowPreprocess = true)
    {
        TOwned<TDLSQLDataSet> dataSet(new TDLSQLDataSet);
        dataSet->SetDatabase(FDb.get());
        dataSet->SetAllowPreprocess(allowPreprocess);
        dataSet->SetSQLStr(sql);
        dataSet->Open();
        return dataSet;
    }

    [[nodiscard]] QString Value(const QString& sql) { return FDb->GetStringValue(sql); }

    // The write statements the connection ran since the log was cleared.
    [[nodiscard]] QStringList Writes() const
    {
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
    bool AllowPreprocess;
    QStringList Visible; // the visible fields, in order
    QString Hidden;      // the hidden rowid field, empty for none
    QString Reason;      // CannotModifyReason
    QString KeyFieldNames;
    bool Rewritten;
};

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
        for (int i = 0; i < dataSet->FieldCount(); ++i)
            (dataSet->Fields(i)->Visible() ? visible : hidden).append(dataSet->Fields(i)->FieldName());
        EXPECT_EQ(visible, c.Visible);
        EXPECT_EQ(hidden, c.Hidden.isEmpty() ? QStringList() : QStringList{c.Hidden});
        if (!c.Hidden.isEmpty()) {
            EXPECT_EQ(dataSet->FieldByName(c.Hidden)->DataType(), ftLargeint);
            EXPECT_TRUE(dataSet->FieldByName(c.Hidden)->ReadOnly());
        }
        EXPECT_EQ(dataSet->CannotModifyReason(), c.Reason);
        EXPECT_EQ(dataSet->CanModify(), c.Reason.isEmpty());
        EXPECT_EQ(dataSet->KeyFieldNames(), c.KeyFieldNames);
        EXPECT_EQ(dataSet->CurrentSQL() != QString::fromLatin1(c.SQL), c.Rewritten)
            << dataSet->CurrentSQL().toStdString();
    }
}

TEST_P(SQLWritingTest, AReadOnlyResultRefusesEdits)
{
    TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select * from t, u"));
    EXPECT_ANY_THROW({
        dataSet->Edit();
        dataSet->Fields(0)->SetAsString(QStringLiteral("z"));
        dataSet->Post();
    });
    EXPECT_EQ(Value(QStringLiteral("select group_concat(name) from t")), QStringLiteral("a,b,c"));
}

TEST_P(SQLWritingTest, AnEditUpdatesTheRowByItsHiddenRowid)
{
    TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select name from t where n > 1"));
    ASSERT_EQ(dataSet->FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("b"));
    FLog.Clear();
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("B"));
    dataSet->Post();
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
    const std::int64_t rows = dataSet->LastRecNo();
    dataSet->Delete();
    EXPECT_EQ(Value(QStringLiteral("select group_concat(k) from w")), QStringLiteral("q"));
    EXPECT_EQ(dataSet->LastRecNo(), rows - 1);
    EXPECT_EQ(dataSet->FieldByName(QStringLiteral("k"))->AsString(), QStringLiteral("q"));
}

TEST_P(SQLWritingTest, EditingARowDeletedElsewhereRaisesAndWritesNothing)
{
    TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select name from t"));
    TOwned<TDLSQLiteDatabase> other = NewConnection(FDriver, FDb->FileName());
    other->SetConnected(true);
    other->Execute(QStringLiteral("delete from t where rowid = 1"));
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("z"));
    try {
        dataSet->Post();
        ADD_FAILURE() << "the edit of a missing row went through";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral(
                      "The row to change was not found; it may have been changed or deleted elsewhere."));
    }
    EXPECT_EQ(dataSet->State(), dsEdit);
    EXPECT_EQ(Value(QStringLiteral("select group_concat(name) from t")), QStringLiteral("b,c"));
}

// A view is keyed by its whole row: the trigger writes one row, and two equal rows are
// never written at once.
TEST_P(SQLWritingTest, AViewIsWrittenThroughItsTriggerOneRowAtATime)
{
    FDb->Execute(
        QStringLiteral("create table d(name text, n int);"
                       "insert into d values ('a', 1), ('b', 2), ('b', 2);"
                       "create view vd as select name, n from d;"
                       "create trigger vd_update instead of update on vd begin "
                       "update d set name = new.name, n = new.n where name = old.name and n = old.n; end;"));
    TOwned<TDLSQLDataSet> dataSet = OpenSQL(QStringLiteral("select name, n from vd"));
    ASSERT_TRUE(dataSet->CannotModifyReason().isEmpty()) << dataSet->CannotModifyReason().toStdString();
    dataSet->Edit();
    dataSet->FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("A"));
    dataSet->Post();
    EXPECT_EQ(Value(QStringLiteral("select group_concat(name) from d")), QStringLiteral("A,b,b"));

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
    void SetUp() override
    {
        SQLWritingTest::SetUp();
        if (!FDriver)
            return;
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
        EXPECT_TRUE(dataSet->EnsureRandomAccess());
        EXPECT_EQ(dataSet->LastRecNo(), 3000);
        return dataSet;
    }

    static std::int64_t PagerTotal(const TDLSQLDataSet& dataSet)
    {
        return static_cast<TKeysetCursorPager*>(dataSet.Pager())->TotalRows();
    }
};

TEST_P(KeysetWritingTest, AnInsertLandsOnTheNewRowAndADeleteShrinksTheCount)
{
    TOwned<TDLSQLDataSet> dataSet = OpenKeyset();
    dataSet->SetRecNo(1500);
    dataSet->Append();
    dataSet->FieldByName(QStringLiteral("v"))->SetAsString(QStringLiteral("new"));
    dataSet->Post();
    EXPECT_EQ(dataSet->LastRecNo(), 3001);
    EXPECT_EQ(dataSet->FieldByName(QStringLiteral("id"))->AsLargeInt(), 3001);
    EXPECT_EQ(dataSet->FieldByName(QStringLiteral("v"))->AsString(), QStringLiteral("new"));
    EXPECT_EQ(dataSet->RecNo(), 3001);

    dataSet->SetRecNo(10);
    dataSet->Delete();
    EXPECT_EQ(dataSet->LastRecNo(), 3000);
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
    other->SetDatabase(FDb.get());
    other->SetSQLStr(QStringLiteral("select v from k"));
    other->Open();
    other->Append();
    other->FieldByName(QStringLiteral("v"))->SetAsString(QStringLiteral("elsewhere"));
    other->Post();

    dataSet->SetRecNo(2000);
    EXPECT_EQ(PagerTotal(*dataSet), -1);
    dataSet->Refresh();
    EXPECT_TRUE(dataSet->EnsureRandomAccess());
    EXPECT_EQ(dataSet->LastRecNo(), 3001);
}

DORVANE_BOTH_ENGINES(KeysetWritingTest);
