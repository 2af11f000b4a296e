/*
 * Checks what a SQLite connection reports about a schema: the indexes and primary key of a table,
 * the names that address a row, and the descriptions of table and query columns. The tests create
 * a small schema in a newly opened database, call the query methods and compare the filled lists
 * with literal expectations. Table-driven suites pair an engine with a case, while the fixture
 * keeps one open connection per test and hands out prepared statements. Two in-memory datasets
 * supply the SQLite field definitions, and in one a table name, that the column methods look for
 * in a dataset.
 */
#include "Kiv.SQLite3.Database.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.System.Collections.h"

namespace {

// A dataset whose definitions are the connection's own.
class TSQLiteMemDataSet : public TDLMemDataSet
{
public:
    // InitializeFieldDefs needs definitions of this class. Given a dataset without them it throws
    // EInvalidCast, which the plain dataset in FieldDefinitionsFollowTheDescriptions demonstrates.
    TSQLiteMemDataSet() { SetFieldDefs(std::make_unique<TSQLiteFieldDefs>()); }
};

// The same, showing one table, as the table dataset does.
class TTableMemDataSet : public TSQLiteMemDataSet, public IDLTableDataSet
{
public:
    explicit TTableMemDataSet(QString table) : FTable(std::move(table)) {}
    // With a table name available, result columns can be compared with the stored ones, so a
    // selected rowid is reported as generated.
    [[nodiscard]] QString TableName() const override { return FTable; }

private:
    QString FTable;
};

// Gives each test its own database, so a test may create tables named d or k without clashing with
// another.
class FieldTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Without a driver there is nothing to open, so FDb stays unset.
        if (!FDriver)
            return;
        // Both calls come before any test body uses CreateField. ADataSetsOwnFieldsLendTheirTypes
        // depends on an ftFloat field really being a TDLFloatField.
        InitializeDataLayerFieldClasses();
        InitializeFloatFields();
        FDb = OpenNew(FDriver);
    }

    // A handle whose first statement is prepared.
    TOwned<TSQLiteSQLHandle> Prepared(const QString& sql)
    {
        // The caller owns the handle. In calls such as GetFieldRecs(&data, *Prepared(sql), fields)
        // the temporary lives until the full expression ends, so the statement stays valid
        // throughout the call.
        TOwned<TSQLiteSQLHandle> handle = FDb->CreateSQLHandle(sql);
        FDb->Prepare(*handle);
        return handle;
    }

    // Guards the schemas with generated columns, which are created only on the system engine.
    [[nodiscard]] bool Modern() const { return GetParam() == SystemEngine; }

    TOwned<TDLSQLiteDatabase> FDb;
};

// --- Keys and indexes ----------------------------------------------------------------

struct TIndexCase
{
    const char* Name;
    const char* DDL;
    // An empty name stands for a key that is the rowid itself and therefore has no index in the
    // engine.
    std::vector<std::pair<QString, TIndexOptions>> Indexes;        // GetIndexes, in order
    // Index name, its columns joined by semicolons in index order, and its options.
    std::vector<std::tuple<QString, QString, TIndexOptions>> Defs; // UpdateIndexDefs, any order
    // Joined by semicolons, and empty when the table declares no primary key.
    QString KeyFields;                                             // GetIndexFields with no index name
};

constexpr TIndexOptions PU = ixPrimary | ixUnique;

const TIndexCase IndexCases[] = {
    {"RowidAlias", "create table k(id integer primary key, v text)", {{"", PU}}, {{"", "id", PU}}, "id"},
    {"TextKey",
     "create table k(code text primary key, v text)",
     {{"sqlite_autoindex_k_1", PU}},
     {{"sqlite_autoindex_k_1", "code", PU}},
     "code"},
    {"DescendingIntegerKey",
     "create table k(id integer primary key desc, v text)",
     {{"sqlite_autoindex_k_1", PU}},
     {{"sqlite_autoindex_k_1", "id", PU}},
     "id"},
    {"IndexesFollowTheKeyByName",
     "create table k(id integer primary key, b, a); create index Idx_b on k(b); create unique index idx_A on "
     "k(a, "
     "b)",
     {{"", PU}, {"idx_A", ixUnique}, {"Idx_b", 0}},
     {{"", "id", PU}, {"idx_A", "a;b", ixUnique}, {"Idx_b", "b", 0}},
     "id"},
    {"CompositeKey",
     "create table k(a, b, c, primary key (b, a))",
     {{"sqlite_autoindex_k_1", PU}},
     {{"sqlite_autoindex_k_1", "b;a", PU}},
     "b;a"},
    {"NoKey", "create table k(a, b); create index ka on k(a)", {{"ka", 0}}, {{"ka", "a", 0}}, ""},
};

class Indexes : public ConnectionTest, public ::testing::WithParamInterface<std::tuple<QString, TIndexCase>>
{};

TEST_P(Indexes, TheKeyComesFirstAndIsMarkedPrimary)
{
    TSQLite3Driver* driver = EngineDriver(std::get<0>(GetParam()));
    if (!driver)
        GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
    const TIndexCase& c = std::get<1>(GetParam());
    auto db = OpenNew(driver);
    db->Execute(QString::fromLatin1(c.DDL));

    TIndexRecordArray records;
    db->GetIndexes(QStringLiteral("k"), records);
    // Stops the test on a wrong count, since the loop below uses one index for both arrays.
    ASSERT_EQ(records.size(), c.Indexes.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].IndexName, c.Indexes[i].first) << i;
        EXPECT_EQ(records[i].Options, c.Indexes[i].second) << i;
    }

    TIndexDefs defs;
    // The schema-qualified name has to give the same table as the bare name used for GetIndexes.
    db->UpdateIndexDefs(QStringLiteral("main.k"), defs);
    ASSERT_EQ(defs.Count(), int(c.Defs.size()));
    for (const auto& [name, fields, options] : c.Defs) {
        // Looked up by name because the order is not part of the expectation. Together with the
        // count check this also rules out extra definitions.
        const TIndexDef* def = defs.Find(name);
        ASSERT_NE(def, nullptr) << name.toStdString();
        EXPECT_EQ(def->Fields, fields) << name.toStdString();
        EXPECT_EQ(def->Options, options) << name.toStdString();
    }

    QStringList keyFields;
    // An empty index name asks for the primary key. For the NoKey case the list stays empty and
    // joins to an empty string.
    db->GetIndexFields(QStringLiteral("k"), QString(), keyFields);
    EXPECT_EQ(keyFields.join(u';'), c.KeyFields);
}

INSTANTIATE_TEST_SUITE_P(Cases, Indexes,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(IndexCases)),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique, so the engine is a prefix, as in
                             // SQLite_TextKey.
                             return std::string(std::get<0>(info.param) == SystemEngine ? "SQLite_"
                                                                                        : "SQLCipher_") +
                                    std::get<1>(info.param).Name;
                         });

TEST_P(FieldTest, AnIndexListWithoutOriginIsJudgedByItsColumns)
{
    FDb->Execute(
        QStringLiteral("create table k(a text, b text, primary key (a, b)); create index kb on k(b)"));
    // The index list as engines before the origin column give it.
    TRecordSet list;
    // There is no origin column here, which forces the decision onto the columns of the index.
    for (const char* name : {"seq", "name", "unique"})
        list.AddField(QString::fromLatin1(name));
    // The order fixes the record numbers used below: kb is record 0 and the automatic index is
    // record 1.
    for (const char* index : {"kb", "sqlite_autoindex_k_1"}) {
        list.Append();
        list.SetValueByName(list.RecordCount() - 1, QStringLiteral("name"), QString::fromLatin1(index));
    }
    const QString prefix = QStringLiteral("[main].");
    const QStringList key{QStringLiteral("A"), QStringLiteral("b")};
    // kb covers only b, so it cannot match the two-column key.
    EXPECT_FALSE(FDb->IsPrimaryKeyIndex(prefix, list, 0, key));
    EXPECT_TRUE(FDb->IsPrimaryKeyIndex(prefix, list, 1, key)) << "names compare without ASCII case";
    EXPECT_FALSE(FDb->IsPrimaryKeyIndex(prefix, list, 1, {QStringLiteral("b"), QStringLiteral("a")}))
        << "the key order counts";
    // Matching just the leading column is not enough; the whole column list has to agree.
    EXPECT_FALSE(FDb->IsPrimaryKeyIndex(prefix, list, 1, {QStringLiteral("a")}));
    // An empty key matches no index, so a table without a primary key gets none marked.
    EXPECT_FALSE(FDb->IsPrimaryKeyIndex(prefix, list, 1, {}));
    // True because record 1 matches, even though record 0 does not.
    EXPECT_TRUE(FDb->HasPrimaryKeyIndex(prefix, list, key));

    // With the origin column the engine's word decides.
    TRecordSet withOrigin;
    withOrigin.AddField(QStringLiteral("name"));
    // The capitals here and in the value PK show that both the column name and its value are
    // recognized without case.
    withOrigin.AddField(QStringLiteral("Origin"));
    withOrigin.Append();
    withOrigin.SetValue(0, 0, QStringLiteral("kb"));
    withOrigin.SetValue(0, 1, QStringLiteral("PK"));
    // The key column zzz is not in kb, so only the origin can make this true.
    EXPECT_TRUE(FDb->IsPrimaryKeyIndex(prefix, withOrigin, 0, {QStringLiteral("zzz")}));
    // SQLite reports c for an index made by a CREATE INDEX statement.
    withOrigin.SetValue(0, 1, QStringLiteral("c"));
    EXPECT_FALSE(FDb->IsPrimaryKeyIndex(prefix, withOrigin, 0, key));
}

// --- Rowid and key columns -----------------------------------------------------------

struct TRowIDCase
{
    const char* Name;
    const char* DDL;
    const char* Object;
    // In order of preference: the first entry is also what GetRowIDFieldName has to return.
    QStringList RowIDFields;
    // The preferred rowid name where the table has one, otherwise the primary key columns joined
    // by semicolons, or empty for a view.
    QString KeyFieldNames;
};

// A column named like one of the three rowid names hides it, whatever its case. With columns rowid
// and OID only _rowid_ is left; with oid alone, rowid and _rowid_ remain. Tables declared without
// rowid offer none of the names, so their declared key identifies the row, as in a;b.
const TRowIDCase RowIDCases[] = {
    {"PlainTable", "create table r(a, b)", "r", {"rowid", "_rowid_", "oid"}, "rowid"},
    {"ShadowedNames", "create table r(rowid text, OID text, v)", "r", {"_rowid_"}, "_rowid_"},
    {"WithoutRowid", "create table r(a integer primary key, b) without rowid", "r", {}, "a"},
    {"WithoutRowidCompositeKey", "create table r(a, b, c, primary key (a, b)) without rowid", "r", {}, "a;b"},
    {"View", "create view r as select 1 as x", "r", {}, ""},
    {"Qualified", "create table r(oid)", "main.r", {"rowid", "_rowid_"}, "rowid"},
};

class RowIDColumns : public ConnectionTest,
                     public ::testing::WithParamInterface<std::tuple<QString, TRowIDCase>>
{};

TEST_P(RowIDColumns, OnlyUnshadowedNamesOfRowidTablesAddressARow)
{
    TSQLite3Driver* driver = EngineDriver(std::get<0>(GetParam()));
    if (!driver)
        GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
    const TRowIDCase& c = std::get<1>(GetParam());
    auto db = OpenNew(driver);
    db->Execute(QString::fromLatin1(c.DDL));
    const QString object = QString::fromLatin1(c.Object);
    QStringList names;
    db->GetRowIDFields(object, names);
    EXPECT_EQ(names, c.RowIDFields);
    // value(0) yields an empty string for an empty list, so tables without a rowid and views
    // expect an empty name here.
    EXPECT_EQ(db->GetRowIDFieldName(object), c.RowIDFields.value(0));
    EXPECT_EQ(db->GetKeyFieldNames(object), c.KeyFieldNames);
    // Asked in capitals, for example ROWID, because SQL identifiers compare without case.
    for (const QString& name : c.RowIDFields)
        EXPECT_TRUE(db->IsRowIDField(object, name.toUpper())) << name.toStdString();
    // b is an ordinary column in some cases and absent in others; neither may count as a row id.
    EXPECT_FALSE(db->IsRowIDField(object, QStringLiteral("b")));
}

INSTANTIATE_TEST_SUITE_P(Cases, RowIDColumns,
                         ::testing::Combine(::testing::Values(SystemEngine, CipherEngine),
                                            ::testing::ValuesIn(RowIDCases)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == SystemEngine ? "SQLite_"
                                                                                        : "SQLCipher_") +
                                    std::get<1>(info.param).Name;
                         });

// --- Column descriptions -------------------------------------------------------------

TEST_P(FieldTest, TableColumnsAreDescribedFromTheirDeclarations)
{
    FDb->Execute(QStringLiteral(
        "create table f(a varchar(20) not null default 'x', b numeric(10, 2), c, d integer primary key)"));
    TFieldRecordArray fields;
    FDb->GetFields(QStringLiteral("f"), fields);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0].FieldName, QStringLiteral("a"));
    EXPECT_EQ(fields[0].FullSQLType, QStringLiteral("varchar(20)"));
    EXPECT_EQ(fields[0].SQLType, QStringLiteral("varchar"));
    EXPECT_EQ(fields[0].DataType, ftWideString);
    // The numbers in the parentheses of the declaration supply the size and scale: varchar(20)
    // gives size 20, numeric(10, 2) gives size 10 and scale 2.
    EXPECT_EQ(fields[0].Size, 20);
    EXPECT_TRUE(fields[0].Required);
    // The default is kept as SQL text, so its quotes are part of the value.
    EXPECT_EQ(fields[0].DefaultValue, QStringLiteral("'x'"));
    EXPECT_EQ(fields[1].SQLType, QStringLiteral("numeric"));
    EXPECT_EQ(fields[1].Size, 10);
    EXPECT_EQ(fields[1].Scale, 2);
    EXPECT_EQ(fields[2].FullSQLType, QString());
    // -1 means that the declaration gave no scale, which keeps it apart from a scale of 0.
    EXPECT_EQ(fields[2].Scale, -1);
    EXPECT_FALSE(fields[2].Required);
    EXPECT_EQ(fields[3].SQLType.toLower(), QStringLiteral("integer"))
        << "the newer engine writes it in capitals";
    for (const TFieldRecord& field : fields) {
        EXPECT_TRUE(field.OriginalFieldName.isEmpty());
        EXPECT_FALSE(field.Generated);
        EXPECT_EQ(field.Precision, 0);
    }
    // The array still holds four records at this point, so the call must empty it. An unknown
    // table is not an error.
    FDb->GetFields(QStringLiteral("nosuch"), fields);
    EXPECT_TRUE(fields.empty());
}

TEST_P(FieldTest, RepeatedResultNamesAreMadeUnique)
{
    FDb->Execute(QStringLiteral("create table n(a, b, c)"));
    TFieldRecordArray fields;
    FDb->GetFieldsFromSQL(QStringLiteral("select a, a, b, a as A, c as a_1 from n"), fields);
    QStringList names;
    QStringList originals;
    for (const TFieldRecord& field : fields) {
        names.append(field.FieldName);
        originals.append(field.OriginalFieldName);
    }
    // The second a becomes a_1. A equals a without case, and A_1 would equal the a_1 just given
    // out, so it becomes A_2. The column really called a_1 then finds its name taken and becomes
    // a_1_1.
    EXPECT_EQ(names, (QStringList{"a", "a_1", "b", "A_2", "a_1_1"}));
    // The names as the statement gave them survive next to the unique ones.
    EXPECT_EQ(originals, (QStringList{"a", "a", "b", "A", "a_1"}));
}

TEST_P(FieldTest, WithoutADataSetTheDeclaredTypeDecides)
{
    FDb->Execute(QStringLiteral("create table d(v varchar(20), n)"));
    TFieldRecordArray fields;
    // n was declared without a type and the sum is an expression, so neither has a declared type
    // to go by.
    FDb->GetFieldsFromSQL(QStringLiteral("select v, n, 1 + 1 as e from d"), fields);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].DataType, ftWideString);
    EXPECT_EQ(fields[0].Size, 20);
    // A result column repeats its size as precision, whereas GetFields leaves the precision at 0
    // for the same kind of declaration.
    EXPECT_EQ(fields[0].Precision, 20);
    EXPECT_EQ(fields[0].SQLType, QStringLiteral("varchar"));
    for (std::size_t i : {std::size_t(1), std::size_t(2)}) {
        // Wide text of size 0 is the fallback when no type is known.
        EXPECT_EQ(fields[i].DataType, ftWideString) << i;
        EXPECT_EQ(fields[i].Size, 0) << i;
        EXPECT_EQ(fields[i].Scale, -1) << i;
        EXPECT_FALSE(fields[i].Generated) << i;
    }
}

TEST_P(FieldTest, ADataSetsOwnFieldsLendTheirTypes)
{
    FDb->Execute(QStringLiteral("create table d(x real, y text)"));
    TSQLiteMemDataSet data;
    // Created as X while the column is x: fields and columns are matched without case.
    auto* x = dynamic_cast<TDLFloatField*>(data.CreateField(QStringLiteral("X"), ftFloat));
    ASSERT_NE(x, nullptr);
    x->SetPrecision(10);
    x->SetScale(3);
    data.CreateField(QStringLiteral("y"), ftInteger);
    TFieldRecordArray fields;
    FDb->GetFieldRecs(&data, *Prepared(QStringLiteral("select x, y from d")), fields);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].DataType, ftFloat);
    EXPECT_EQ(fields[0].Precision, 10);
    EXPECT_EQ(fields[0].Scale, 3);
    // The column is declared text, but the type of the dataset's field wins.
    EXPECT_EQ(fields[1].DataType, ftInteger);
    EXPECT_EQ(fields[1].Scale, -1);
    EXPECT_EQ(fields[1].SQLType, QString()) << "the type-name part comes only from the declaration";
}

TEST_P(FieldTest, ATableDataSetMarksColumnsTheTableDoesNotStore)
{
    FDb->Execute(QStringLiteral("create table d(x integer not null, y)"));
    TTableMemDataSet data(QStringLiteral("d"));
    TFieldRecordArray fields;
    // rowid can be selected but is not among the declared columns of d.
    FDb->GetFieldRecs(&data, *Prepared(QStringLiteral("select rowid, x, y from d")), fields);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_TRUE(fields[0].Generated);
    EXPECT_FALSE(fields[0].Required);
    EXPECT_FALSE(fields[1].Generated);
    EXPECT_TRUE(fields[1].Required);
    EXPECT_FALSE(fields[2].Required);
}

TEST_P(FieldTest, FieldDefinitionsFollowTheDescriptions)
{
    const bool generated = Modern(); // generated columns came after the old engine
    FDb->Execute(generated ? QStringLiteral("create table d(w text, v varchar(20), g guid, i integer, "
                                            "h integer as (i * 2))")
                           : QStringLiteral("create table d(w text, v varchar(20), g guid, i integer)"));
    TTableMemDataSet data(QStringLiteral("d"));
    // Only g gets a field of its own; the other columns take their types from the declarations.
    data.CreateField(QStringLiteral("g"), ftGuid);
    const QString sql = generated ? QStringLiteral("select w, v, g, i, h from d")
                                  : QStringLiteral("select w, v, g, i from d");
    FDb->InitializeFieldDefs(*Prepared(sql), data);
    const auto& defs = dynamic_cast<TSQLiteFieldDefs&>(data.FieldDefs());
    ASSERT_EQ(defs.Count(), generated ? 5 : 4);
    // A description gives unsized text as ftWideString with size 0; the definition turns that into
    // a memo, while varchar(20) below stays a sized string.
    EXPECT_EQ(defs.Items(0).DataType, ftWideMemo) << "a wide text of no size";
    EXPECT_EQ(defs.Items(0).Size, 0);
    EXPECT_EQ(defs.Items(1).DataType, ftWideString);
    EXPECT_EQ(defs.Items(1).Size, 20);
    EXPECT_EQ(defs.Items(1).FullSQLType, QStringLiteral("varchar(20)"));
    EXPECT_EQ(defs.Items(1).SQLType, QStringLiteral("varchar"));
    EXPECT_EQ(defs.Items(1).OriginalFieldName, QStringLiteral("v"));
    EXPECT_EQ(defs.Items(2).DataType, ftGuid);
    // The length of a GUID written as text: 32 hex digits, 4 hyphens and 2 braces.
    EXPECT_EQ(defs.Items(2).Size, 38);
    EXPECT_EQ(defs.Items(3).Size, 0);
    EXPECT_EQ(defs.Items(3).Attributes & faReadonly, 0);
    if (generated) {
        EXPECT_NE(defs.Items(4).Attributes & faReadonly, 0) << "a generated column is read-only";
    }

    TDLMemDataSet plain;
    EXPECT_THROW(FDb->InitializeFieldDefs(*Prepared(sql), plain), EInvalidCast);
}

TEST_P(FieldTest, ColumnNamesComeFromThePreparedStatementOrTheStoredColumns)
{
    FDb->Execute(Modern() ? QStringLiteral("create table d(a, b, c as (a + b))")
                          : QStringLiteral("create table d(a, b)"));
    // The old entry shows that GetFieldNamesFromSQL replaces the contents of the list.
    QStringList names{QStringLiteral("stale")};
    FDb->GetFieldNamesFromSQL(QStringLiteral("select b, a as z from d"), names);
    EXPECT_EQ(names, (QStringList{"b", "z"}));
    names.clear();
    FDb->GetFieldNamesFromTable(QStringLiteral("main.d"), names);
    // The generated column c is listed here but left out by GetDataFieldNamesFromTable below,
    // which names only columns that hold data of their own.
    EXPECT_EQ(names, Modern() ? QStringList({"a", "b", "c"}) : QStringList({"a", "b"}));
    names.clear();
    FDb->GetDataFieldNamesFromTable(QStringLiteral("main.d"), names);
    EXPECT_EQ(names, (QStringList{"a", "b"}));
    EXPECT_THROW(FDb->GetFieldNamesFromSQL(QStringLiteral("select nosuch from d"), names), ESQLiteException);
    // Comes last because the queries above need the open connection.
    FDb->SetConnected(false);
    TFieldRecordArray fields;
    const ESQLiteException e = ErrorOf([&] { FDb->GetFieldsFromSQL(QStringLiteral("select 1"), fields); });
    EXPECT_EQ(e.Message(), QStringLiteral("Database not connected."));
}

DORVANE_BOTH_ENGINES(FieldTest);

} // namespace
