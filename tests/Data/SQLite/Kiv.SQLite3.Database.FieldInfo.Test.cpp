/*
 * Feeds select statements to GetFieldInfoFromSQL and checks what it reports about the origin of
 * the result columns and about the tables they come from. SetUp opens a database and builds one
 * schema. The expectations for traceable statements sit in OriginCases, which the first test walks
 * in a loop, giving each case its own dataset and result lists. The remaining tests cover declared
 * types, the absence of executed statements and the errors for columns that have no clear source.
 * The suite is parameterized by engine, and the generated column case runs on the system engine
 * alone.
 */
#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.SQLite3.InfoRecs.h"

namespace {

// One expected result column: table index, source name, engine name, final name, type.
struct TColumn
{
    // Position of the source table in the from clause, counted from 0. In "select y, x from p join
    // q" y has 1 and x has 0, whatever the order of the columns.
    int TableIndex;
    QString FieldName;
    QString OriginalFieldName;
    // Made unique within the result by a numbered suffix: selecting a three times gives a, a_1 and
    // a_2.
    QString FinalName;
    QString DeclaredType;
    bool Generated = false;
};

// One expected source table.
struct TTable
{
    // Position of the rowid among the result columns, or -1 when the statement does not select it.
    // The view case expects 0 together with an empty RowIDField, so the index means something only
    // when that name is filled.
    int RowIDIndex;
    QString RowIDField;
    // Key columns in brackets, joined by semicolons, as the statement spells them;
    // OriginKeyFieldNames has the engine's spelling. "select ID, a from t" gives [ID] here and
    // [id] there. Both stay empty unless the whole key is in the result under its own name.
    QString KeyFieldNames;
    QString OriginKeyFieldNames;
};

// Fields left out of an initializer take the defaults below, so a case lists persistent fields or
// the generated column flag just when it needs them.
struct TOriginCase
{
    const char* Name;
    const char* SQL;
    std::vector<TColumn> Columns;
    std::vector<TTable> Tables;
    QStringList PersistentFields = {}; // fields the dataset holds before it asks
    bool NeedsGeneratedColumns = false;
};

// The leading drop has no "if exists", so the database handed over by OpenNew must already hold a
// table t. The tables differ in how rows are identified: t has an integer primary key that is an
// alias of the rowid, p and q have no key, w has a two-column key and no rowid, and s hides two of
// the three rowid names behind ordinary columns.
const char* const Schema = "drop table t;"
                           "create table t(id integer primary key, a text, b int, c);"
                           "create table p(id integer, x text);"
                           "create table q(id integer, y real);"
                           "create table w(k1 text, k2 int, v blob, primary key(k1, k2)) without rowid;"
                           "create table [my table](n varchar(20), m);"
                           "create table s(rowid text, oid int, v);"
                           "create view vw as select a, b from t;";

// Column order in a case is the order of the select list, while key lists follow the declared key:
// "select v, k2, k1 from w" still expects [k1];[k2]. Persistent fields narrow the columns to those
// the dataset holds, except that a selected rowid stays even without a field, as the "select
// rowid, a" case shows.
const TOriginCase OriginCases[] = {
    {"Star",
     "select * from t",
     {{0, "id", "id", "id", "integer"},
      {0, "a", "a", "a", "text"},
      {0, "b", "b", "b", "int"},
      {0, "c", "c", "c", ""}},
     {{-1, "rowid", "[id]", "[id]"}}},
    // The engine names a rowid read through its alias after the alias column, so the names
    // repeat and no key list is taken from the result; the rowid column itself is known.
    {"RowidAndStar",
     "select rowid, * from t",
     {{0, "rowid", "id", "id", "integer"},
      {0, "id", "id", "id_1", "integer"},
      {0, "a", "a", "a", "text"},
      {0, "b", "b", "b", "int"},
      {0, "c", "c", "c", ""}},
     {{0, "rowid", "", ""}}},
    // The statements a table dataset builds: the rowid first, under its own name.
    {"TheTablesOwnSelect",
     "select rowid as rowid, * from t",
     {{0, "rowid", "rowid", "rowid", "integer"},
      {0, "id", "id", "id", "integer"},
      {0, "a", "a", "a", "text"},
      {0, "b", "b", "b", "int"},
      {0, "c", "c", "c", ""}},
     {{0, "rowid", "[id]", "[id]"}}},
    {"TheOwnSelectOfATableWithoutAlias",
     "select rowid as rowid, * from [my table]",
     {{0, "rowid", "rowid", "rowid", "INTEGER"}, {0, "n", "n", "n", "varchar(20)"}, {0, "m", "m", "m", ""}},
     {{0, "rowid", "", ""}}},
    {"RowidOfPlainTable",
     "select oid, n from [my table]",
     {{0, "oid", "rowid", "rowid", "INTEGER"}, {0, "n", "n", "n", "varchar(20)"}},
     {{0, "oid", "", ""}}},
    {"SameColumnTwice",
     "select a, a, a from t",
     {{0, "a", "a", "a", "text"}, {0, "a", "a", "a_1", "text"}, {0, "a", "a", "a_2", "text"}},
     {{-1, "rowid", "", ""}}},
    {"AliasedKey", "select id as x from t", {{0, "id", "x", "x", "integer"}}, {{-1, "rowid", "", ""}}},
    {"KeyNotSelected",
     "select a, b from t",
     {{0, "a", "a", "a", "text"}, {0, "b", "b", "b", "int"}},
     {{-1, "rowid", "", ""}}},
    {"KeyWrittenInOtherCase",
     "select ID, a from t",
     {{0, "ID", "id", "id", "integer"}, {0, "a", "a", "a", "text"}},
     {{-1, "rowid", "[ID]", "[id]"}}},
    {"TwoTables",
     "select * from p, q",
     {{0, "id", "id", "id", "integer"},
      {0, "x", "x", "x", "text"},
      {1, "id", "id", "id_1", "integer"},
      {1, "y", "y", "y", "real"}},
     {{-1, "rowid", "", ""}, {-1, "rowid", "", ""}}},
    {"UnqualifiedColumnsOfAJoin",
     "select y, x from p join q on p.id = q.id",
     {{1, "y", "y", "y", "real"}, {0, "x", "x", "x", "text"}},
     {{-1, "rowid", "", ""}, {-1, "rowid", "", ""}}},
    {"TableStar",
     "select t.* from t",
     {{0, "id", "id", "id", "integer"},
      {0, "a", "a", "a", "text"},
      {0, "b", "b", "b", "int"},
      {0, "c", "c", "c", ""}},
     {{-1, "rowid", "[id]", "[id]"}}},
    {"AliasedTable",
     "select z.x, z.rowid from p z",
     {{0, "x", "x", "x", "text"}, {0, "rowid", "rowid", "rowid", "INTEGER"}},
     {{1, "rowid", "", ""}}},
    {"View", "select * from vw", {{0, "a", "a", "a", "text"}, {0, "b", "b", "b", "int"}}, {{0, "", "", ""}}},
    {"WithoutRowid",
     "select v, k2, k1 from w",
     {{0, "v", "v", "v", "blob"}, {0, "k2", "k2", "k2", "int"}, {0, "k1", "k1", "k1", "text"}},
     {{-1, "", "[k1];[k2]", "[k1];[k2]"}}},
    {"WithoutRowidPartOfKey",
     "select k1, v from w",
     {{0, "k1", "k1", "k1", "text"}, {0, "v", "v", "v", "blob"}},
     {{-1, "", "", ""}}},
    // Columns named rowid and oid leave _rowid_ as the only way to the rowid.
    {"ShadowedRowidNames",
     "select _rowid_, rowid from s",
     {{0, "_rowid_", "rowid", "rowid", "INTEGER"}, {0, "rowid", "rowid", "rowid_1", "text"}},
     {{0, "_rowid_", "", ""}}},
    {"PersistentFieldsLimitTheColumns",
     "select a, b, c from t",
     {{0, "a", "a", "a", "text"}, {0, "c", "c", "c", ""}},
     {{-1, "rowid", "", ""}},
     {"a", "c"}},
    {"PersistentFieldsHoldTheKey",
     "select id, a, b from t",
     {{0, "id", "id", "id", "integer"}, {0, "b", "b", "b", "int"}},
     {{-1, "rowid", "[id]", "[id]"}},
     {"id", "b"}},
    {"PersistentFieldsKeepANamedRowid",
     "select rowid, a from t",
     {{0, "rowid", "id", "id", "integer"}, {0, "a", "a", "a", "text"}},
     {{0, "rowid", "", ""}},
     {"a"}},
    {"GeneratedColumn",
     "select * from g",
     {{0, "a", "a", "a", "int"}, {0, "twice", "twice", "twice", "int", true}},
     {{-1, "rowid", "", ""}},
     {},
     true},
};

// Members are destroyed in reverse order, so FDataSet goes before the database.
class FieldInfoTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Returning from the base SetUp does not end this one, so a missing driver has to be
        // checked again before a database is opened.
        if (!FDriver)
            return;
        InitializeDataLayerFieldClasses();
        InitializeFloatFields();
        FDb = OpenNew(FDriver);
        FDb->Execute(QString::fromLatin1(Schema));
    }

    // Goes by the engine the test was given and does not ask for a version number.
    [[nodiscard]] bool Modern() const { return GetParam() == SystemEngine; }

    TOwned<TDLSQLiteDatabase> FDb;
    TDLMemDataSet FDataSet;
};

TEST_P(FieldInfoTest, TracesEveryResultColumnToItsSource)
{
    for (const TOriginCase& c : OriginCases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsGeneratedColumns) {
            if (!Modern())
                continue; // generated columns came with engine 3.31
            // The loop shares one database across its cases, so "if not exists" lets a further
            // case that needs g run without failing here.
            FDb->Execute(
                QStringLiteral("create table if not exists g(a int, twice int generated always as (a * 2))"));
        }
        // A new dataset per case keeps the persistent fields of one case from limiting the columns
        // of the next.
        TDLMemDataSet dataSet;
        for (const QString& name : c.PersistentFields)
            dataSet.CreateField(name, ftWideString);
        TFieldInfoRecs fields;
        TTableInfoRecs tables;
        FDb->GetFieldInfoFromSQL(QString::fromLatin1(c.SQL), fields, tables, dataSet);

        // The size is asserted because the loop below indexes both lists. A mismatch ends the
        // whole test, so later cases are not run.
        ASSERT_EQ(fields.size(), c.Columns.size());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            SCOPED_TRACE(i);
            const TColumn& want = c.Columns[i];
            EXPECT_EQ(fields[i].TableIndex, want.TableIndex);
            EXPECT_EQ(fields[i].FieldName, want.FieldName);
            EXPECT_EQ(fields[i].OriginalFieldName, want.OriginalFieldName);
            EXPECT_EQ(fields[i].FinalName, want.FinalName);
            // Newer engines write the standard type names in capitals.
            EXPECT_EQ(fields[i].DeclaredType.toLower(), want.DeclaredType.toLower());
            EXPECT_EQ(fields[i].Generated, want.Generated);
            // Holds for selected rowids and generated columns too.
            EXPECT_FALSE(fields[i].Hidden);
        }
        ASSERT_EQ(tables.size(), c.Tables.size());
        for (std::size_t t = 0; t < tables.size(); ++t) {
            SCOPED_TRACE(t);
            EXPECT_EQ(tables[t].RowIDIndex, c.Tables[t].RowIDIndex);
            EXPECT_EQ(tables[t].RowIDField, c.Tables[t].RowIDField);
            EXPECT_EQ(tables[t].KeyFieldNames, c.Tables[t].KeyFieldNames);
            EXPECT_EQ(tables[t].OriginKeyFieldNames, c.Tables[t].OriginKeyFieldNames);
        }
    }
}

TEST_P(FieldInfoTest, TypesFollowTheTypeMappings)
{
    TFieldInfoRecs fields;
    TTableInfoRecs tables;
    FDb->GetFieldInfoFromSQL(QStringLiteral("select id, a, x.n from t, [my table] x"), fields, tables,
                             FDataSet);
    ASSERT_EQ(fields.size(), 3U);
    for (const TFieldInfoRec& field : fields) {
        // Starts as ftUnknown so that the comparison does not depend on an unset value. Size and
        // scale are there because the call fills them; they are not compared.
        TFieldType expected = ftUnknown;
        int size = 0;
        int scale = 0;
        FDb->SQLStrToDataType(field.DeclaredType, expected, size, scale);
        EXPECT_EQ(field.DataType, expected) << field.FinalName.toStdString();
    }
    EXPECT_EQ(fields[2].DeclaredType.toLower(), QStringLiteral("varchar(20)"));
    // The name keeps the brackets it has in the statement, and the alias is reported apart from
    // it.
    EXPECT_EQ(tables[1].TableName, QStringLiteral("[my table]"));
    EXPECT_EQ(tables[1].TableAlias, QStringLiteral("x"));
}

TEST_P(FieldInfoTest, OnlyPreparesStatements)
{
    TEventLog log;
    // Attached after SetUp has run the schema, so the log holds nothing but what the field lookup
    // itself executes.
    log.Attach(*FDb);
    const std::int64_t changes = FDb->GetTotalChanges();
    TFieldInfoRecs fields;
    TTableInfoRecs tables;
    FDb->GetFieldInfoFromSQL(QStringLiteral("select a from t"), fields, tables, FDataSet);
    EXPECT_TRUE(log.BeforeExecute.isEmpty()) << log.BeforeExecute.join(u'\n').toStdString();
    EXPECT_EQ(FDb->GetTotalChanges(), changes);
}

// Statements whose columns cannot be traced raise, so the caller can treat the result as
// not editable.
TEST_P(FieldInfoTest, UntraceableStatementsRaise)
{
    // Table w is declared without rowid, which is why it is the partner in the last two joins.
    const char* const cases[] = {
        "select a from missing",     // no such table
        "select nosuch from t",      // the statement does not prepare
        "select id, x from p, q",    // id is ambiguous
        "select x, rowid from p, w", // the rowid, last, belongs to no listed column
        "select rowid, y from w, q", // the same before another column
    };
    for (const char* sql : cases) {
        SCOPED_TRACE(sql);
        // New lists per statement, so nothing filled in before one error reaches the next case.
        TFieldInfoRecs fields;
        TTableInfoRecs tables;
        EXPECT_ANY_THROW(FDb->GetFieldInfoFromSQL(QString::fromLatin1(sql), fields, tables, FDataSet));
    }
}

// TEST_P bodies run only for parameters that an instantiation supplies, so the tests above depend
// on this line.
DORVANE_BOTH_ENGINES(FieldInfoTest);

} // namespace
