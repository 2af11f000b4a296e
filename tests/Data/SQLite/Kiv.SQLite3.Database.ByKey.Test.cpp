/*
 * Checks how a connection writes single dataset rows back to their table by key, and how it reads
 * them again. A small memory dataset hands its posts and deletes to the connection before changing
 * its own record, and an event log records the statements that ran. Updates and deletes run inside
 * a named savepoint and must hit exactly one row; otherwise they raise an error and are undone.
 * Case tables run on both engines and give the expected statement text together with the rows left
 * in the file. The last group drives the same paths through the SQL dataset, including long values
 * that are completed on request.
 */
#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"
#include "SQLDataSetTestSupport.h"

#include "Kiv.Data.DataLink.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.DbCommon.Intf.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.SQLite3.DataSetData.h"

#include <functional>
#include <vector>

namespace {

// These texts are compared word for word with what the connection raises. The view cases further
// down repeat them as plain literals, so a changed wording has to be changed in both places.
const QString NotFoundOnChange =
    QStringLiteral("The row to change was not found; it may have been changed or deleted elsewhere.");
const QString NotFoundOnDelete =
    QStringLiteral("The row to delete was not found; it may have been changed or deleted elsewhere.");
const QString SeveralOnChange =
    QStringLiteral("The key matches more than one row, so the change was not written.");
const QString SeveralOnDelete = QStringLiteral("The key matches more than one row, so no row was deleted.");
// The log shows these around a keyed update or delete. Outside a transaction the release also
// commits, since the savepoint is then the outermost one.
const QString Savepoint = QStringLiteral("savepoint dorvane_keyed_write");
const QString Release = QStringLiteral("release dorvane_keyed_write");

// A memory dataset over rows the connection's record loader reads, written back by key on
// every post and delete as the SQL datasets write theirs.
class TKeyedDataSet : public TDLMemDataSet
{
public:
    // The connection is kept by reference, so it must outlive the dataset.
    TKeyedDataSet(TDLSQLiteDatabase& db, const QString& table) : FDb(db), FTable(table) {}
    // Closing here lets the close still reach this class's overrides. Once the base destructor
    // runs, virtual calls no longer get to them.
    ~TKeyedDataSet() override { Close(); }

    TDLRecDataClass GetRecDataClass() const override { return &CreateRecDataOf<TDLSQLiteRecData>; }

    // Set by a test to have each post read the record again from its table. Refreshed then holds
    // the answer of the last such read and stays false until one has run.
    bool RefreshAfterPost = false;
    bool Refreshed = false;

    // Opens with the rows of select, its columns in field-definition order.
    void OpenOn(const QString& select)
    {
        // Opening comes first because LoadRecord adds to an open dataset, one record per step. The
        // cursor is put back on the first row at the end, so tests begin on a known record.
        Open();
        TSQLite3Statement stmt;
        FDb.PrepareStatement(select, stmt);
        while (FDb.SQLite3Driver()->sqlite3_step(stmt.Get()) == SQLITE_ROW)
            FDb.LoadRecord(this, stmt.Get(), false);
        First();
    }

protected:
    // The table is written before the dataset accepts the record. If the connection raises, the
    // inherited post is not reached and the dataset stays in its edit or insert state with the
    // values typed in. A refresh runs between the two, while the record can still take the values
    // read.
    void InternalPost() override
    {
        if (State() == dsEdit)
            FDb.PerformUpdate(*this, FTable);
        else
            FDb.PerformInsert(*this, FTable);
        if (RefreshAfterPost)
            Refreshed = FDb.RefreshCurrentRecord(*this, FTable);
        TDLMemDataSet::InternalPost();
    }
    // The same order as for a post: a delete that the connection refuses raises before the
    // inherited call, so the record stays in the dataset.
    void InternalDelete() override
    {
        FDb.PerformDelete(*this, FTable);
        TDLMemDataSet::InternalDelete();
    }

private:
    TDLSQLiteDatabase& FDb;
    QString FTable;
};

// One row of a foreign source, as data transfer reads it.
class TForeignField : public IKivField
{
public:
    TForeignField(QString name, TFieldType type, TVariant value)
        : FName(std::move(name)), FType(type), FValue(std::move(value))
    {}
    QString GetFieldName() const override { return FName; }
    TFieldType GetDataType() const override { return FType; }
    int GetSize() const override { return 0; }
    int GetPrecision() const override { return 0; }
    int GetScale() const override { return 0; }
    bool GetRequired() const override { return false; }
    TVariant GetAsVariant() const override { return FValue; }

private:
    QString FName;
    TFieldType FType;
    TVariant FValue;
};

// Stands on one row for good: First and Next do nothing and Eof stays false, so a loop that runs
// until Eof would not end. It suits calls that read just the current row.
class TForeignRow : public IKivDataSet
{
public:
    // The row owns its fields, and the pointers handed out by FieldByName and GetFields stay valid
    // as long as the fields are kept here.
    std::vector<std::unique_ptr<TForeignField>> Fields;

    // Names are compared exactly, case included, and an unknown name answers null.
    IKivField* FieldByName(const QString& name) const override
    {
        for (const auto& field : Fields)
            if (field->GetFieldName() == name)
                return field.get();
        return nullptr;
    }
    QList<IKivField*> GetFields() const override
    {
        QList<IKivField*> list;
        for (const auto& field : Fields)
            list.append(field.get());
        return list;
    }
    int GetFieldCount() const override { return int(Fields.size()); }
    void First() override {}
    void Next() override {}
    bool Bof() const override { return true; }
    bool Eof() const override { return false; }
};

// One field definition for a test dataset, in the order of the select's columns. Size is the
// length of text fields and 0 for the integer ones.
struct TField_
{
    const char* Name;
    TFieldType Type;
    int Size;
};

// Each test starts on a file with t(x integer primary key, y text) holding a, b and c.
class KeyedWriteBase : public ConnectionTest
{
protected:
    // Leaves FDriver null and opens nothing when the engine cannot be loaded. The SetUp methods
    // check for that themselves, since a skip raised in here would return from this method only.
    void Start(const QString& engine)
    {
        FDriver = EngineDriver(engine);
        if (FDriver)
            FDb = OpenNew(FDriver);
    }

    // A dataset over select on table with the given fields and key; the connection's
    // executed statements are recorded from then on.
    std::unique_ptr<TKeyedDataSet> OpenDataSet(const QString& table, const QString& select,
                                               std::initializer_list<TField_> fields, const QString& key,
                                               const QString& originKey)
    {
        auto ds = std::make_unique<TKeyedDataSet>(*FDb, table);
        // The definitions must be in place before OpenOn, because the rows are loaded into fields
        // by position.
        for (const TField_& field : fields)
            ds->FieldDefs().Add(QString::fromUtf8(field.Name), field.Type, field.Size);
        // Two parallel lists: the first names the dataset's fields, whose old values identify the
        // row, the second names the table's columns for the where-clause. They differ when a
        // select renames a column.
        ds->SetKeyFieldNames(key);
        ds->SetOriginKeyFieldNames(originKey);
        ds->OpenOn(select);
        // Attaching after the rows are loaded keeps the loading select out of the log, so tests
        // can compare the log with a complete list.
        FLog.Attach(*FDb);
        return ds;
    }
    // The usual dataset over t, standing on 1|a. An empty key gives one that can be read but not
    // written by key.
    std::unique_ptr<TKeyedDataSet> OpenT(const QString& key = QStringLiteral("x"))
    {
        return OpenDataSet(QStringLiteral("t"), QStringLiteral("select x, y from t order by x"),
                           {{"x", ftLargeint, 0}, {"y", ftWideString, 20}}, key, key);
    }

    // The rows of a query as "v1|v2,v1|v2", NULL shown as NULL.
    QString Rows(const QString& select)
    {
        QStringList rows;
        TSQLite3Statement stmt;
        FDb->PrepareStatement(select, stmt);
        TSQLite3Driver& driver = *FDb->SQLite3Driver();
        while (driver.sqlite3_step(stmt.Get()) == SQLITE_ROW) {
            QStringList values;
            // The type is asked before the text, because sqlite3_column_text may convert the value
            // and the type is not defined after that.
            for (int i = 0; i < driver.sqlite3_column_count(stmt.Get()); ++i)
                values.append(driver.sqlite3_column_type(stmt.Get(), i) == SQLITE_NULL
                                  ? QStringLiteral("NULL")
                                  : QString::fromUtf8(reinterpret_cast<const char*>(
                                        driver.sqlite3_column_text(stmt.Get(), i))));
            rows.append(values.join(u'|'));
        }
        return rows.join(u',');
    }
    QString RowsOfT() { return Rows(QStringLiteral("select x, y from t order by x")); }

    TSQLite3Driver* FDriver = nullptr;
    TOwned<TDLSQLiteDatabase> FDb;
    TEventLog FLog;

private:
    TModuleScope FData{DlDataSetModules(),
                       {"Kiv.SQLite3.DataTypes.Storage", "Kiv.Data.DateTime", "Kiv.Data.Blobs"}};
};

class KeyedWriteTest : public KeyedWriteBase, public ::testing::WithParamInterface<QString>
{
protected:
    // Start has already opened a new connection when the driver loaded, so the test body can count
    // on FDb.
    void SetUp() override
    {
        Start(GetParam());
        if (!FDriver)
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
    }
};

// A case table run on both engines.
template <class TCase>
class KeyedWriteCaseTest : public KeyedWriteBase,
                           public ::testing::WithParamInterface<std::tuple<QString, TCase>>
{
protected:
    // The parameter is a pair of engine name and case. The calls go through this-> because
    // GetParam comes from a base that depends on the template argument.
    void SetUp() override
    {
        const QString engine = std::get<0>(this->GetParam());
        Start(engine);
        if (!FDriver)
            GTEST_SKIP() << engine.toStdString() << " cannot be loaded here";
    }
    [[nodiscard]] const TCase& Case() const { return std::get<1>(this->GetParam()); }
};

// Test names may hold only letters, digits and underscores, so other characters of the label
// become underscores: "one column" turns into one_column behind the engine's name. Two labels of
// one table must still differ after this, as GoogleTest refuses duplicate names. The cast is
// needed because isalnum is undefined for negative char values.
template <class TCase>
std::string CaseName(const ::testing::TestParamInfo<std::tuple<QString, TCase>>& info)
{
    std::string label = std::get<1>(info.param).Label;
    for (char& ch : label)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return EngineName({std::get<0>(info.param), info.index}) + "_" + label;
}

// Combines both engines with each row of the case table, so a table of four cases gives eight
// tests. The suite must offer its case type publicly as TCaseType for the naming function.
#define DORVANE_BOTH_ENGINES_CASES(suite, cases)                                                             \
    INSTANTIATE_TEST_SUITE_P(                                                                                \
        Cases, suite,                                                                                        \
        ::testing::Combine(::testing::Values(SystemEngine, CipherEngine), ::testing::ValuesIn(cases)),       \
        CaseName<suite::TCaseType>)

// --- The key where-clause ----------------------------------------------------------------

struct TWhereCase
{
    const char* Label;
    const char* Key;
    const char* OriginKey;
    const char* Where;
};

class KeyWhereTest : public KeyedWriteCaseTest<TWhereCase>
{
public:
    using TCaseType = TWhereCase;
};

TEST_P(KeyWhereTest, NamesTheTableColumnsAndComparesNullWithIs)
{
    // The second column is NULL in the only row, which is what makes the clause switch from = to
    // is in the case that has it in its key.
    FDb->Execute(QStringLiteral("create table k(a, [b c], d); insert into k values (1, null, 'x')"));
    auto ds = OpenDataSet(QStringLiteral("k"), QStringLiteral("select a, [b c], d from k"),
                          {{"a", ftLargeint, 0}, {"b c", ftWideString, 10}, {"d", ftWideString, 10}},
                          QString::fromUtf8(Case().Key), QString::fromUtf8(Case().OriginKey));
    const QString where = QString::fromUtf8(Case().Where);
    TParams params;
    // A parameter that is already there shows that the clause adds its own behind it and does not
    // clear the list. Statements that bind new values before the key rely on that.
    params.CreateParam(ftInteger, QStringLiteral("before"), ptInput);
    EXPECT_EQ(FDb->GetKeyWhereClause(*ds, params), where);
    // Without a parameter list the text has to be the same, question marks included.
    EXPECT_EQ(FDb->GetKeyWhereClause(*ds), where);
    // One parameter is added for each question mark: "where [a] = ?" gives 1 + 1 = 2, and the case
    // without a key leaves just the one that was there.
    ASSERT_EQ(params.Count(), 1 + where.count(u'?'));
    EXPECT_EQ(params[0].Name(), QStringLiteral("before"));
}

// In the third case the fields d and a supply the values 'x' and 1, while the names come from the
// origin list as [x] and [y z]. Table k has no such columns, which does not matter because the
// clause is built here and not run.
const TWhereCase WhereCases[] = {
    {"one column", "a", "a", "where [a] = ?"},
    {"a NULL old value is compared with is", "a;[b c]", "a;[b c]", "where [a] = ? and [b c] is ?"},
    {"origin names differ from field names", "d;a", "x;[y z]", "where [x] = ? and [y z] = ?"},
    {"no key", "", "", ""},
};
DORVANE_BOTH_ENGINES_CASES(KeyWhereTest, WhereCases);

// --- Updates -----------------------------------------------------------------------------

struct TUpdateCase
{
    // The label becomes part of the test name. An empty Setup means that the case works on the
    // table t of the fixture.
    const char* Label;
    const char* Setup;
    const char* Table;
    const char* Select;
    std::vector<TField_> Fields;
    const char* Key;
    const char* OriginKey;
    // Edits of the first record: field name and text, nullptr for NULL.
    std::vector<std::pair<const char*, const char*>> Edits;
    // Statement is the single update expected between savepoint and release. Check is the query
    // run afterwards, and After is its result in the form that Rows gives.
    const char* Statement;
    const char* Check;
    const char* After;
    const char* Origin = nullptr; // "field=column": the field's origin
};

class UpdateTest : public KeyedWriteCaseTest<TUpdateCase>
{
public:
    using TCaseType = TUpdateCase;
};

TEST_P(UpdateTest, WritesTheEditedFieldsOfTheKeyedRowOnly)
{
    const TUpdateCase& c = Case();
    if (*c.Setup)
        FDb->Execute(QString::fromUtf8(c.Setup));
    auto ds = std::make_unique<TKeyedDataSet>(*FDb, QString::fromUtf8(c.Table));
    for (const TField_& field : c.Fields)
        ds->FieldDefs().Add(QString::fromUtf8(field.Name), field.Type, field.Size);
    ds->SetKeyFieldNames(QString::fromUtf8(c.Key));
    ds->SetOriginKeyFieldNames(QString::fromUtf8(c.OriginKey));
    ds->OpenOn(QString::fromUtf8(c.Select));
    // The origin is set on the open dataset, where the field exists. "label=y" makes the field
    // label write column y, although the table has no column called label.
    if (c.Origin) {
        const QStringList parts = QString::fromUtf8(c.Origin).split(u'=');
        ds->FieldByName(parts[0])->SetOrigin(parts[1]);
    }
    FLog.Attach(*FDb);
    ds->Edit();
    // A null text clears the field, which is different from writing an empty string.
    for (const auto& [name, value] : c.Edits) {
        TField* field = ds->FieldByName(QString::fromUtf8(name));
        if (value)
            field->SetAsString(QString::fromUtf8(value));
        else
            field->Clear();
    }
    ds->Post();
    // The whole list is compared, so a second update or any extra statement fails the case as
    // well.
    EXPECT_EQ(FLog.AfterExecute, (QStringList{Savepoint, QString::fromUtf8(c.Statement), Release}));
    EXPECT_EQ(Rows(QString::fromUtf8(c.Check)), QString::fromUtf8(c.After));
    EXPECT_FALSE(FDb->InTransaction());
}

// In the first case b is edited before a, yet the statement sets [a] first: the order is that of
// the fields, not of the edits. In the last case x goes from 1 to 10 and the where-clause is bound
// to the old 1, so the row is found and then sorts last as 10|a. The other rows in each table are
// there to show that they stay untouched.
const TUpdateCase UpdateCases[] = {
    {"two fields, values first and the key last",
     "create table w(id integer primary key, a, b, c); insert into w values (1, 'a1', 'b1', 'c1'), (2, 'a2', "
     "'b2', 'c2')",
     "w",
     "select id, a, b, c from w order by id",
     {{"id", ftLargeint, 0}, {"a", ftWideString, 10}, {"b", ftWideString, 10}, {"c", ftWideString, 10}},
     "id",
     "id",
     {{"b", "B"}, {"a", "A"}},
     "update [w] set [a] = ?, [b] = ? where [id] = ?",
     "select * from w order by id",
     "1|A|B|c1,2|a2|b2|c2"},
    {"a NULL old key value is compared with is",
     "create table n(k1, k2, v); insert into n values (1, null, 'v'), (1, 2, 'w')",
     "n",
     "select k1, k2, v from n order by rowid",
     {{"k1", ftLargeint, 0}, {"k2", ftLargeint, 0}, {"v", ftWideString, 10}},
     "k1;k2",
     "k1;k2",
     {{"v", "V"}},
     "update [n] set [v] = ? where [k1] = ? and [k2] is ?",
     "select * from n order by rowid",
     "1|NULL|V,1|2|w"},
    {"a field named apart from its column writes the column",
     "",
     "t",
     "select x, y as label from t order by x",
     {{"x", ftLargeint, 0}, {"label", ftWideString, 10}},
     "x",
     "x",
     {{"label", "Z"}},
     "update [t] set [y] = ? where [x] = ?",
     "select * from t order by x",
     "1|Z,2|b,3|c",
     "label=y"},
    {"a schema-qualified table",
     "",
     "main.t",
     "select x, y from t order by x",
     {{"x", ftLargeint, 0}, {"y", ftWideString, 10}},
     "x",
     "x",
     {{"y", nullptr}},
     "update [main].[t] set [y] = ? where [x] = ?",
     "select * from t order by x",
     "1|NULL,2|b,3|c"},
    {"a changed key is found by its old value",
     "",
     "t",
     "select x, y from t order by x",
     {{"x", ftLargeint, 0}, {"y", ftWideString, 10}},
     "x",
     "x",
     {{"x", "10"}},
     "update [t] set [x] = ? where [x] = ?",
     "select * from t order by x",
     "2|b,3|c,10|a"},
};
DORVANE_BOTH_ENGINES_CASES(UpdateTest, UpdateCases);

// Without a changed field there is nothing to set, so not even the savepoint is opened. The
// complete log is checked, not just the executed statements.
TEST_P(KeyedWriteTest, PostingWithoutAnEditRunsNothing)
{
    auto ds = OpenT();
    ds->Edit();
    ds->Post();
    EXPECT_TRUE(FLog.All().isEmpty()) << FLog.All().join(u'\n').toStdString();
}

TEST_P(KeyedWriteTest, DeletesTheKeyedRow)
{
    auto ds = OpenT();
    // Moves to the row with x = 2, so a delete that ignored the key and took the first row would
    // be noticed.
    ds->Next();
    ds->Delete();
    EXPECT_EQ(FLog.AfterExecute,
              (QStringList{Savepoint, QStringLiteral("delete from [t] where [x] = ?"), Release}));
    EXPECT_EQ(RowsOfT(), QStringLiteral("1|a,3|c"));
}

// With no key the where-clause would be empty and the statement would reach the whole table, so
// both kinds of write are refused before anything runs. The Cancel between them is needed because
// the failed post leaves the dataset editing.
TEST_P(KeyedWriteTest, WithoutAKeyNothingCanBeWritten)
{
    auto ds = OpenT(QString());
    ds->Edit();
    ds->FieldByName(QStringLiteral("y"))->SetAsString(QStringLiteral("z"));
    EXPECT_EQ(MessageOf([&] { ds->Post(); }), QStringLiteral("Cannot update a read-only dataset"));
    ds->Cancel();
    EXPECT_EQ(MessageOf([&] { ds->Delete(); }), QStringLiteral("Cannot update a read-only dataset"));
    EXPECT_TRUE(FLog.AfterExecute.isEmpty());
    EXPECT_EQ(RowsOfT(), QStringLiteral("1|a,2|b,3|c"));
}

// --- Writes that find no row, or several -------------------------------------------------

TEST_P(KeyedWriteTest, ARowDeletedElsewhereIsNotFound)
{
    auto ds = OpenT();
    TOwned<TDLSQLiteDatabase> other = NewConnection(FDriver, FDb->FileName());
    other->SetConnected(true);
    // The row disappears from the file while the dataset still holds its copy and stands on it.
    other->Execute(QStringLiteral("delete from t where x = 1"));
    ds->Edit();
    ds->FieldByName(QStringLiteral("y"))->SetAsString(QStringLiteral("lost"));
    EXPECT_EQ(MessageOf([&] { ds->Post(); }), NotFoundOnChange);
    // The failed post keeps the edit open, so a user's input is not lost. After the Cancel the
    // same record is current again and the delete meets the same missing row.
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Cancel();
    EXPECT_EQ(MessageOf([&] { ds->Delete(); }), NotFoundOnDelete);
    EXPECT_EQ(RowsOfT(), QStringLiteral("2|b,3|c"));
    EXPECT_FALSE(FDb->InTransaction());
    EXPECT_EQ(FDb->SavepointCount(), 0);
}

TEST_P(KeyedWriteTest, AKeyMatchingSeveralRowsIsTakenBack)
{
    // A rowid table keeps NULL in a primary key that is not its rowid, more than once.
    FDb->Execute(QStringLiteral(
        "create table d(a text primary key, b); insert into d values (null, 'p'), (null, 'q')"));
    auto ds = OpenDataSet(QStringLiteral("d"), QStringLiteral("select a, b from d order by b"),
                          {{"a", ftWideString, 10}, {"b", ftWideString, 10}}, QStringLiteral("a"),
                          QStringLiteral("a"));
    ds->Edit();
    ds->FieldByName(QStringLiteral("b"))->SetAsString(QStringLiteral("both"));
    // The old key value is NULL, so the clause reads [a] is ? and matches both p and q. More than
    // one row is changed, and the rollback to the savepoint brings both back.
    EXPECT_EQ(MessageOf([&] { ds->Post(); }), SeveralOnChange);
    ds->Cancel();
    EXPECT_EQ(MessageOf([&] { ds->Delete(); }), SeveralOnDelete);
    EXPECT_EQ(Rows(QStringLiteral("select a, b from d order by b")), QStringLiteral("NULL|p,NULL|q"));
    EXPECT_TRUE(FLog.AfterExecute.contains(QStringLiteral("rollback to dorvane_keyed_write")));
    EXPECT_FALSE(FDb->InTransaction());
    EXPECT_EQ(FDb->SavepointCount(), 0);
}

TEST_P(KeyedWriteTest, WritesInsideATransactionStayPartOfIt)
{
    auto ds = OpenT();
    // The transaction is begun through plain SQL and already holds an insert of its own, which
    // takes x = 4. A later rollback that went too far would lose it.
    FDb->Execute(QStringLiteral("begin; insert into t(y) values ('kept')"));
    ds->Edit();
    ds->FieldByName(QStringLiteral("y"))->SetAsString(QStringLiteral("A"));
    ds->Post();
    // Removes the row from the table behind the dataset's back, so the next keyed post on it finds
    // nothing.
    FDb->Execute(QStringLiteral("delete from t where x = 2"));
    ds->Next();
    ds->Edit();
    ds->FieldByName(QStringLiteral("y"))->SetAsString(QStringLiteral("B"));
    // The refused write may undo no more than its own savepoint. The edit of row 1, the inserted
    // row 4 and the delete of row 2 all remain, which gives 1|A,3|c,4|kept.
    EXPECT_EQ(MessageOf([&] { ds->Post(); }), NotFoundOnChange);
    ds->Cancel();
    ASSERT_TRUE(FDb->InTransaction());
    EXPECT_EQ(RowsOfT(), QStringLiteral("1|A,3|c,4|kept"));
    // A released savepoint inside a transaction is not final: this rollback also takes back the
    // write that went through.
    FDb->Execute(QStringLiteral("rollback"));
    EXPECT_EQ(RowsOfT(), QStringLiteral("1|a,2|b,3|c"));
}

// Every keyed write is announced once, inside a transaction as outside it; a refused one
// is not, and leaves the announcements of the writes after it as they were.
TEST_P(KeyedWriteTest, EveryWriteIsAnnouncedOnceInsideATransactionAsOutside)
{
    auto ds = OpenT();
    const auto edit = [&ds](const QString& text) {
        ds->Edit();
        ds->FieldByName(QStringLiteral("y"))->SetAsString(text);
        ds->Post();
    };
    edit(QStringLiteral("outside"));
    EXPECT_EQ(FLog.Changes, 1);
    FDb->BeginTransaction();
    // The count starts from 0 again inside the transaction, so the three edits must bring it to 1,
    // 2 and 3.
    FLog.Clear();
    for (int i = 1; i <= 3; ++i) {
        edit(QStringLiteral("edit %1").arg(i));
        EXPECT_EQ(FLog.Changes, i);
    }
    // Read back, the new row has the key the engine gave it, and can be deleted by it.
    ds->RefreshAfterPost = true;
    // The insert is the fourth change and its delete the fifth. The delete depends on the refresh:
    // x was never assigned here, and without the value read back there would be no key to delete
    // by.
    ds->Append();
    ds->FieldByName(QStringLiteral("y"))->SetAsString(QStringLiteral("new"));
    ds->Post();
    EXPECT_EQ(FLog.Changes, 4);
    ds->Delete();
    EXPECT_EQ(FLog.Changes, 5);
    // A statement run directly on the connection is counted too, as the sixth. It also removes the
    // row that the dataset goes back to next.
    FDb->Execute(QStringLiteral("delete from t where x = 1"));
    EXPECT_EQ(FLog.Changes, 6);
    ds->First();
    ds->Edit();
    ds->FieldByName(QStringLiteral("y"))->SetAsString(QStringLiteral("gone"));
    EXPECT_EQ(MessageOf([&] { ds->Post(); }), NotFoundOnChange);
    ds->Cancel();
    // The refused post adds nothing, and the next good one makes exactly 7. A change left over
    // from the refused write would show up here as a higher number.
    EXPECT_EQ(FLog.Changes, 6);
    ds->Next();
    edit(QStringLiteral("after"));
    EXPECT_EQ(FLog.Changes, 7);
    FDb->Commit();
    // The commit itself announces nothing further, since the writes were announced as they were
    // made.
    EXPECT_EQ(FLog.Changes, 7);
    EXPECT_EQ(RowsOfT(), QStringLiteral("2|after,3|c"));
}

TEST_P(KeyedWriteTest, AnEngineErrorLeavesNoSavepointBehind)
{
    FDb->Execute(
        QStringLiteral("create table u(id integer primary key, a not null); insert into u values (1, 'a')"));
    auto ds = OpenDataSet(QStringLiteral("u"), QStringLiteral("select id, a from u"),
                          {{"id", ftLargeint, 0}, {"a", ftWideString, 10}}, QStringLiteral("id"),
                          QStringLiteral("id"));
    ds->Edit();
    // Clearing puts NULL into a column declared not null, so the engine itself fails the update
    // after the savepoint has been opened.
    ds->FieldByName(QStringLiteral("a"))->Clear();
    const ESQLiteException error = ErrorOf([&] { ds->Post(); });
    EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("NOT NULL"))) << error.what();
    // An error from the engine must unwind the savepoint as a wrong row count does. One left open
    // would keep a transaction going and hold up later writes.
    EXPECT_FALSE(FDb->InTransaction());
    EXPECT_EQ(FDb->SavepointCount(), 0);
    EXPECT_EQ(Rows(QStringLiteral("select * from u")), QStringLiteral("1|a"));
}

// --- Views written through INSTEAD OF triggers ---------------------------------------------

struct TViewCase
{
    // Rows is the list behind VALUES for the base table. With GoneElsewhere the rows with a = 1
    // are deleted from it after the dataset has read them.
    const char* Label;
    const char* Rows;
    bool Delete;
    const char* Message; // nullptr: the write goes through
    const char* After;
    bool GoneElsewhere = false;
};

class ViewWriteTest : public KeyedWriteCaseTest<TViewCase>
{
public:
    using TCaseType = TViewCase;
};

TEST_P(ViewWriteTest, WritesExactlyOneRowOfTheView)
{
    const TViewCase& c = Case();
    // The triggers find their row by all of its old values, so with two rows (1, 'x') one write to
    // the view would reach both. SQLite does not count changes that an INSTEAD OF trigger takes
    // over, so sqlite3_changes answers 0 for such a statement and cannot tell how many rows
    // matched.
    FDb->Execute(QStringLiteral("create table p(a, b); insert into p values %1;"
                                "create view v as select a, b from p;"
                                "create trigger v_update instead of update on v begin "
                                "update p set a = new.a, b = new.b where a = old.a and b = old.b; end;"
                                "create trigger v_delete instead of delete on v begin "
                                "delete from p where a = old.a and b = old.b; end")
                     .arg(QString::fromUtf8(c.Rows)));
    // The whole row is the key of a view.
    auto ds = OpenDataSet(QStringLiteral("v"), QStringLiteral("select a, b from v order by a, b"),
                          {{"a", ftLargeint, 0}, {"b", ftWideString, 10}}, QStringLiteral("[a];[b]"),
                          QStringLiteral("[a];[b]"));
    if (c.GoneElsewhere)
        FDb->Execute(QStringLiteral("delete from p where a = 1"));
    // Drops the delete above from the log, so what follows holds the keyed write alone.
    FLog.Clear();
    const QString message = MessageOf([&] {
        if (c.Delete) {
            ds->Delete();
        } else {
            ds->Edit();
            ds->FieldByName(QStringLiteral("b"))->SetAsString(QStringLiteral("z"));
            ds->Post();
        }
    });
    EXPECT_EQ(message, c.Message ? QString::fromUtf8(c.Message) : QStringLiteral("(no error)"));
    EXPECT_EQ(Rows(QStringLiteral("select a, b from p order by a, b")), QString::fromUtf8(c.After));
    const QString statement = c.Delete ? QStringLiteral("delete from [v] where [a] = ? and [b] = ?")
                                       : QStringLiteral("update [v] set [b] = ? where [a] = ? and [b] = ?");
    // The statement is among the executed ones exactly when the case expects no message. A refused
    // write to a view must not show it.
    EXPECT_EQ(FLog.AfterExecute.contains(statement), c.Message == nullptr);
    EXPECT_FALSE(FDb->InTransaction());
}

// Ordered by a and b, the dataset starts on (1, 'x') in each case, so that is the row edited or
// deleted. With two equal rows the expected result is both of them unchanged, and with the row
// gone the remaining 2|y must not be touched.
const TViewCase ViewCases[] = {
    {"an edit of a row of its own goes through", "(1, 'x'), (2, 'y')", false, nullptr, "1|z,2|y"},
    {"an edit of one of two equal rows is refused", "(1, 'x'), (1, 'x')", false,
     "The key matches more than one row, so the change was not written.", "1|x,1|x"},
    {"an edit of a row gone elsewhere is not found", "(1, 'x'), (2, 'y')", false,
     "The row to change was not found; it may have been changed or deleted elsewhere.", "2|y", true},
    {"a delete of a row of its own goes through", "(1, 'x'), (2, 'y')", true, nullptr, "2|y"},
    {"a delete of one of two equal rows is refused", "(1, 'x'), (1, 'x')", true,
     "The key matches more than one row, so no row was deleted.", "1|x,1|x"},
};
DORVANE_BOTH_ENGINES_CASES(ViewWriteTest, ViewCases);

// --- Inserts -------------------------------------------------------------------------------

struct TInsertCase
{
    const char* Label;
    // InsertNulls asks for all writable fields to be written, assigned or not. ReadOnlyField names
    // one that has to be left out even then.
    bool InsertNulls;
    const char* ReadOnlyField; // nullptr: none
    const char* YValue;        // nullptr: y left unassigned
    const char* Statement;     // nullptr: nothing runs
    const char* After;
    const char* Message = nullptr;
};

class InsertTest : public KeyedWriteCaseTest<TInsertCase>
{
public:
    using TCaseType = TInsertCase;
};

TEST_P(InsertTest, WritesTheFieldsThatHoldAValue)
{
    const TInsertCase& c = Case();
    auto ds = OpenT();
    if (c.ReadOnlyField)
        ds->FieldByName(QString::fromUtf8(c.ReadOnlyField))->SetReadOnly(true);
    ds->Append();
    if (c.YValue)
        ds->FieldByName(QStringLiteral("y"))->SetAsString(QString::fromUtf8(c.YValue));
    // The record is written straight from the insert state without a post, so the dataset never
    // takes it over. The Cancel then drops it, and the result is read from the table alone.
    const QString message =
        MessageOf([&] { FDb->InsertCurrentRecord(*ds, QStringLiteral("t"), c.InsertNulls); });
    ds->Cancel();
    EXPECT_EQ(message, c.Message ? QString::fromUtf8(c.Message) : QStringLiteral("(no error)"));
    // Unlike updates and deletes, an insert is not wrapped in a savepoint, so one statement is the
    // whole list.
    EXPECT_EQ(FLog.AfterExecute, c.Statement ? QStringList{QString::fromUtf8(c.Statement)} : QStringList());
    EXPECT_EQ(RowsOfT(), QString::fromUtf8(c.After));
}

// In the second case x is written as NULL. For an integer primary key SQLite then picks the next
// rowid, so the new row is 4|NULL with y empty. In the third case x is read-only and left out,
// with the same number 4 as the outcome.
const TInsertCase InsertCases[] = {
    {"only the assigned fields", false, nullptr, "d", "insert into [t]([y]) values(?)", "1|a,2|b,3|c,4|d"},
    {"InsertNulls writes every writable field", true, nullptr, nullptr,
     "insert into [t]([x], [y]) values(?, ?)", "1|a,2|b,3|c,4|NULL"},
    {"read-only fields are never written", true, "x", "e", "insert into [t]([y]) values(?)",
     "1|a,2|b,3|c,4|e"},
    {"a record with nothing assigned", false, nullptr, nullptr, nullptr, "1|a,2|b,3|c",
     "Could not insert empty record"},
};
DORVANE_BOTH_ENGINES_CASES(InsertTest, InsertCases);

TEST_P(KeyedWriteTest, PostingAnEmptyInsertIsRefused)
{
    auto ds = OpenT();
    ds->Append();
    EXPECT_EQ(MessageOf([&] { ds->Post(); }), QStringLiteral("Could not insert empty record"));
    // The refused post leaves the appended record open. After the Cancel a new one can be added,
    // and the log shows the single insert of that second attempt.
    ds->Cancel();
    ds->Append();
    ds->FieldByName(QStringLiteral("y"))->SetAsString(QStringLiteral("d"));
    ds->Post();
    EXPECT_EQ(FLog.AfterExecute, QStringList{QStringLiteral("insert into [t]([y]) values(?)")});
    EXPECT_EQ(RowsOfT(), QStringLiteral("1|a,2|b,3|c,4|d"));
}

struct TCopyCase
{
    const char* Label;
    // Name of the source field to leave out, or an empty string to copy all of them.
    const char* SkipField;
    const char* Statement;
    const char* After;
};

class InsertDataSetTest : public KeyedWriteCaseTest<TCopyCase>
{
public:
    using TCaseType = TCopyCase;
};

TEST_P(InsertDataSetTest, CopiesEveryRecordButTheSkippedField)
{
    // The source is a plain memory dataset with no tie to the connection, holding 10|p and 11|q.
    // The records are matched to the table by field name.
    TDLMemDataSet source;
    source.FieldDefs().Add(QStringLiteral("RowID"), ftLargeint, 0);
    source.FieldDefs().Add(QStringLiteral("y"), ftWideString, 10);
    source.Open();
    for (const auto& [id, y] : {std::pair{10, "p"}, std::pair{11, "q"}}) {
        source.Append();
        source.FieldByName(QStringLiteral("RowID"))->SetAsInteger(id);
        source.FieldByName(QStringLiteral("y"))->SetAsString(QString::fromUtf8(y));
        source.Post();
    }
    // No dataset is opened through the fixture here, so the log has to be attached by hand.
    FLog.Attach(*FDb);
    FDb->InsertDataSet(source, QStringLiteral("t"), false, QString::fromUtf8(Case().SkipField));
    const QString statement = QString::fromUtf8(Case().Statement);
    // One insert runs for each source record, with the same text both times.
    EXPECT_EQ(FLog.AfterExecute, (QStringList{statement, statement}));
    EXPECT_EQ(RowsOfT(), QString::fromUtf8(Case().After));
}

// Without the RowID field the engine numbers the new rows 4 and 5. With it the values 10 and 11
// are kept, because rowid is another name for the integer primary key x. The field is called
// RowID, so both spellings of the skipped name have to match it without regard to case.
const TCopyCase CopyCases[] = {
    {"skipping rowid", "rowid", "insert into [t]([y]) values(?)", "1|a,2|b,3|c,4|p,5|q"},
    {"skipping ROWID in another case", "ROWID", "insert into [t]([y]) values(?)", "1|a,2|b,3|c,4|p,5|q"},
    {"skipping nothing", "", "insert into [t]([RowID], [y]) values(?, ?)", "1|a,2|b,3|c,10|p,11|q"},
};
DORVANE_BOTH_ENGINES_CASES(InsertDataSetTest, CopyCases);

TEST_P(KeyedWriteTest, InsertsTheCurrentRowOfAForeignSource)
{
    FLog.Attach(*FDb);
    TForeignRow row;
    // A row without any fields counts as an empty record and is refused before a statement is run.
    EXPECT_EQ(MessageOf([&] { FDb->InsertCurrentRecord(row, QStringLiteral("t"), false); }),
              QStringLiteral("Could not insert empty record"));
    row.Fields.push_back(
        std::make_unique<TForeignField>(QStringLiteral("x"), ftLargeint, TVariant(std::int64_t(20))));
    row.Fields.push_back(
        std::make_unique<TForeignField>(QStringLiteral("y"), ftWideString, TVariant(QStringLiteral("r"))));
    FDb->InsertCurrentRecord(row, QStringLiteral("t"), false);
    // The list holds just this one insert, so the refused attempt before it left nothing in the
    // log.
    EXPECT_EQ(FLog.AfterExecute, QStringList{QStringLiteral("insert into [t]([x], [y]) values(?, ?)")});
    EXPECT_EQ(RowsOfT(), QStringLiteral("1|a,2|b,3|c,20|r"));
}

// --- Reading a record again ----------------------------------------------------------------

TEST_P(KeyedWriteTest, ARefreshAfterAnEditReadsTheRowAsStored)
{
    // The trigger changes b in the table when a is updated, and the dataset cannot know of it.
    // Without reading the row again it would go on showing the old P instead of Q.
    FDb->Execute(QStringLiteral("create table r(id integer primary key, a text, b text);"
                                "insert into r values (1, 'p', 'P');"
                                "create trigger r_up after update of a on r begin "
                                "update r set b = upper(new.a) where id = new.id; end"));
    auto ds = OpenDataSet(QStringLiteral("r"), QStringLiteral("select id, a, b from r"),
                          {{"id", ftLargeint, 0}, {"a", ftWideString, 10}, {"b", ftWideString, 10}},
                          QStringLiteral("id"), QStringLiteral("id"));
    ds->RefreshAfterPost = true;
    ds->Edit();
    ds->FieldByName(QStringLiteral("a"))->SetAsString(QStringLiteral("q"));
    ds->Post();
    EXPECT_TRUE(ds->Refreshed);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("b"))->AsString(), QStringLiteral("Q"));
    // Each column is given the name of its field as an alias, so the values read can be matched to
    // the dataset's fields even where the two names differ.
    EXPECT_TRUE(FLog.BeforePrepare.contains(
        QStringLiteral("select [id] [id], [a] [a], [b] [b] from [r] where [id] = ?")))
        << FLog.BeforePrepare.join(u'\n').toStdString();
}

TEST_P(KeyedWriteTest, ARefreshAfterAnInsertFindsTheRowByTheLastInsertRowid)
{
    auto ds = OpenT();
    ds->RefreshAfterPost = true;
    ds->Append();
    ds->FieldByName(QStringLiteral("y"))->SetAsString(QStringLiteral("d"));
    ds->Post();
    // The record has no value for x when it is posted, so the key cannot find the new row. The
    // connection looks it up by the rowid of its last insert, which is 4, and that fills in x.
    EXPECT_TRUE(ds->Refreshed);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("x"))->AsLargeInt(), 4) << "the key the engine gave";
    EXPECT_TRUE(
        FLog.BeforePrepare.contains(QStringLiteral("select [x] [x], [y] [y] from [t] where [rowid] = ?")))
        << FLog.BeforePrepare.join(u'\n').toStdString();
}

TEST_P(KeyedWriteTest, ARefreshByTheRowidReadsWhatAnotherConnectionWrote)
{
    // The rowid serves as the key, under a field name that the table does not declare as a column.
    auto ds = OpenDataSet(QStringLiteral("t"), QStringLiteral("select rowid, y from t order by x"),
                          {{"rowid", ftLargeint, 0}, {"y", ftWideString, 10}}, QStringLiteral("rowid"),
                          QStringLiteral("rowid"));
    TOwned<TDLSQLiteDatabase> other = NewConnection(FDriver, FDb->FileName());
    other->SetConnected(true);
    other->Execute(QStringLiteral("update t set y = 'elsewhere' where x = 1; delete from t where x = 2"));
    // Called directly on a record that is only being viewed, with no edit or post around it.
    EXPECT_TRUE(FDb->RefreshCurrentRecord(*ds, QStringLiteral("t")));
    EXPECT_EQ(ds->FieldByName(QStringLiteral("y"))->AsString(), QStringLiteral("elsewhere"));
    EXPECT_TRUE(FLog.BeforePrepare.contains(
        QStringLiteral("select [rowid] [rowid], [y] [y] from [t] where [rowid] = ?")));
    ds->Next();
    // A missing row answers false and raises no error, and the record keeps the values it had,
    // here b.
    EXPECT_FALSE(FDb->RefreshCurrentRecord(*ds, QStringLiteral("t"))) << "the row is gone";
    EXPECT_EQ(ds->FieldByName(QStringLiteral("y"))->AsString(), QStringLiteral("b"));
}

TEST_P(KeyedWriteTest, ARefreshWithoutAKeyReadsNothing)
{
    auto ds = OpenT(QString());
    // With no key there is no row to look for. The answer is true and nothing is prepared or run,
    // in contrast to a keyed row that has gone, which answers false.
    EXPECT_TRUE(FDb->RefreshCurrentRecord(*ds, QStringLiteral("t")));
    EXPECT_TRUE(FLog.All().isEmpty());
}

// --- Through the SQL dataset ---------------------------------------------------------------

class SQLDataSetByKeyTest : public SQLDataSetBase, public ::testing::WithParamInterface<QString>
{
protected:
    // SetUp skips the test when the engine cannot be loaded. Otherwise it opens the connection
    // that the datasets of each test are made on.
    void SetUp() override
    {
        FDriver = EngineDriver(GetParam());
        if (!FDriver)
            GTEST_SKIP() << GetParam().toStdString() << " cannot be loaded here";
        FDb = OpenNew(FDriver);
    }
    // The limit is global to the process, so it is put back after each test and cannot carry over
    // into the next one.
    void TearDown() override { GlobalMaxBlobSize = 100000; }

    TOwned<TDLSQLDataSet> OpenSQL(const QString& sql)
    {
        TOwned<TDLSQLDataSet> ds = NewDataSet(sql);
        ds->Open();
        return ds;
    }
};

TEST_P(SQLDataSetByKeyTest, AnInsertedRowIsReadBackWithTheRowidTheEngineGaveIt)
{
    // The select names no key column, so the dataset adds one itself: a hidden field at the end
    // that holds the rowid.
    TOwned<TDLSQLDataSet> ds = OpenSQL(QStringLiteral("select y from t"));
    ASSERT_EQ(ds->CannotModifyReason(), QString());
    ds->Append();
    ds->FieldByName(QStringLiteral("y"))->SetAsString(QStringLiteral("d"));
    ds->Post();
    // The hidden field was never assigned. Its 4 comes from reading the row back after the insert,
    // and the query below confirms that this number really leads to the new row.
    TField* hidden = ds->Fields(ds->FieldCount() - 1);
    ASSERT_FALSE(hidden->Visible());
    EXPECT_EQ(hidden->AsLargeInt(), 4);
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select y from t where rowid = 4")), QStringLiteral("d"));
}

TEST_P(SQLDataSetByKeyTest, LongValuesAreCompletedByTheRowsKeyWhenAsked)
{
    // The blob of 200000 bytes is above the limit of 100000. For memo, hex gives 200000 zeros, and
    // each pair becomes one é: 100000 characters, which take 200000 bytes in UTF-8.
    FDb->Execute(QStringLiteral("create table b(id integer primary key, data blob, memo text);"
                                "insert into b values (1, randomblob(200000), "
                                "replace(hex(zeroblob(100000)), '00', 'é'))"));
    TOwned<TDLSQLDataSet> ds = OpenSQL(QStringLiteral("select id, data, memo from b"));
    ASSERT_FALSE(ds->KeyFieldNames().isEmpty());
    TField* data = ds->FieldByName(QStringLiteral("data"));
    TField* memo = ds->FieldByName(QStringLiteral("memo"));
    TDLRecData* rec = GetActiveRecData(ds.get());
    // A value over the limit is marked as present but not full, and none of its bytes are loaded.
    // That keeps it apart from NULL.
    EXPECT_TRUE(rec->GetHasData(data));
    EXPECT_FALSE(rec->GetFullData(data));
    EXPECT_EQ(rec->GetRawData(data).size(), 0);
    // The raw data of a text field is UTF-16, so its size is halved to get characters. The head
    // must end on a whole character, although é takes two bytes in the engine's UTF-8.
    const QString head =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(rec->GetRawData(memo).constData()),
                           rec->GetRawData(memo).size() / 2);
    EXPECT_EQ(head, QString(256, QChar(0xE9))) << "256 whole characters";
    EXPECT_FALSE(rec->GetFullData(memo));

    TDataSource source;
    source.SetDataSet(ds.get());
    std::vector<TField*> changed;
    // A null field stands for a change that is not tied to one field, so these calls are left out
    // and the list holds single-field events.
    source.OnDataChange = [&changed](TDataSource*, TField* field) {
        if (field)
            changed.push_back(field);
    };
    EXPECT_TRUE(ds->RequestFullData(data));
    EXPECT_EQ(changed, std::vector<TField*>{data}) << "one field-change event";
    // The active record is fetched again after the request instead of relying on the earlier
    // pointer.
    rec = GetActiveRecData(ds.get());
    EXPECT_TRUE(rec->GetFullData(data));
    // The blob is random, so the expected bytes are read from the table itself, as hex to pass
    // unharmed through a string.
    EXPECT_EQ(rec->GetRawData(data),
              QByteArray::fromHex(FDb->GetStringValue(QStringLiteral("select hex(data) from b")).toLatin1()));
    EXPECT_TRUE(ds->RequestFullData(memo));
    // 100000 characters at two bytes each in UTF-16.
    EXPECT_EQ(rec->GetRawData(memo).size(), 200000);
    // A request for a value that is already whole still answers true, but raises no further event:
    // the list stays at data and memo.
    EXPECT_TRUE(ds->RequestFullData(memo));
    EXPECT_EQ(changed.size(), 2U) << "a whole value is not read again";
}

TEST_P(SQLDataSetByKeyTest, TheCurrentRowIsReadAgainFromItsTable)
{
    FDb->Execute(QStringLiteral("create table r(id integer primary key, a text);"
                                "insert into r values (1, 'one'), (2, 'two'), (3, 'three')"));
    TOwned<TDLSQLDataSet> ds = OpenSQL(QStringLiteral("select id, a from r"));
    ASSERT_EQ(ds->CannotModifyReason(), QString());
    TField* a = ds->FieldByName(QStringLiteral("a"));
    ds->Next();
    FDb->Execute(QStringLiteral("update r set a = 'changed' where id = 2"));
    EXPECT_EQ(a->AsString(), QStringLiteral("two")) << "nothing re-read until asked";
    ASSERT_TRUE(ds->RefreshCurrentRow());
    EXPECT_EQ(a->AsString(), QStringLiteral("changed"));
    // Moving away and back loads the record from the dataset's own store, so the new value must
    // have been written there and not only into the active buffer.
    ds->Next();
    ds->Prior();
    EXPECT_EQ(a->AsString(), QStringLiteral("changed")) << "the stored record took the row";
    EXPECT_EQ(ds->RecNo(), 2);

    // The refresh is refused while editing. After the Cancel it is allowed again, and then it is
    // the missing row that makes it answer false, with the last known value left in place.
    ds->Edit();
    EXPECT_FALSE(ds->RefreshCurrentRow()) << "an edit in progress is never overwritten";
    ds->Cancel();
    FDb->Execute(QStringLiteral("delete from r where id = 2"));
    EXPECT_FALSE(ds->RefreshCurrentRow()) << "a row deleted elsewhere";
    EXPECT_EQ(a->AsString(), QStringLiteral("changed"));

    // The same table is joined to itself, so even though one name is involved, a result row does
    // not stand for one row of it.
    TOwned<TDLSQLDataSet> joined = OpenSQL(QStringLiteral("select r.a, s.a from r, r s"));
    EXPECT_FALSE(joined->RefreshCurrentRow()) << "no single table to read from";
}

DORVANE_BOTH_ENGINES(SQLDataSetByKeyTest);

DORVANE_BOTH_ENGINES(KeyedWriteTest);

} // namespace
