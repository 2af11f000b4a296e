/*
 * Checks how a table dataset turns its properties into SQL and what rows come back. The pure text
 * builders for order, limit and the joined select are compared with fixed strings first;
 * master-detail terms, create scripts and locate conditions are then also run against real SQLite
 * files. The later fixtures open a connection in SetUp, add their own tables and build datasets
 * through NewTable, so a test sets properties, opens, and compares both the statement text and the
 * rows. Expected values sit in case tables, which either become parameterized tests of their own
 * or are looped over under SCOPED_TRACE. The last two groups measure the pager's work on jumps
 * over 100,000 rows and check that an open or a connect gives back its read lock.
 */
#include "Kiv.SQLite3.Table.h"

#include "ConnectionTestSupport.h"
#include "SQLDataSetTestSupport.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.MemDataSet.h"

namespace {

// --- Statement pieces ----------------------------------------------------------------

struct TOrderCase
{
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores
    // and must differ from the other names in its table.
    const char* Name;
    QString Fields;
    QString Desc;
    QString Order;
};

// An item counts as descending when its name also stands in Desc, whatever the case, but the
// output keeps the spelling of Fields: " b ; A " with "a;B" gives [b] DESC, [A] DESC. A semicolon
// inside brackets does not split, so [x;y] stays one name and is not quoted twice. With no fields
// the text is empty even though Desc names one.
const TOrderCase OrderCases[] = {
    {"DescendingSecond", "b;a", "a", "[b], [a] DESC"},
    {"NoneDescending", "b;a", "", "[b], [a]"},
    {"ItemsTrimmedAndCaseIgnored", " b ; A ", "a;B", "[b] DESC, [A] DESC"},
    {"QuotedNameWithSemicolon", "[x;y];z", "[x;y]", "[x;y] DESC, [z]"},
    {"Empty", "", "a", ""},
};

class OrderTextTest : public ::testing::TestWithParam<TOrderCase>
{};

TEST_P(OrderTextTest, QuotesEachNameAndMarksTheDescendingOnes)
{
    EXPECT_EQ(IndexFieldsOrderText(GetParam().Fields, GetParam().Desc), GetParam().Order);
}

INSTANTIATE_TEST_SUITE_P(Cases, OrderTextTest, ::testing::ValuesIn(OrderCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TLimitCase
{
    const char* Name;
    // Rows to skip; SQLite's two-number LIMIT form takes this number first and the limit second.
    int Offset;
    // A value of -1 means no limit, while 0 is a real limit that returns no rows.
    int Limit;
    QString Clause;
};

// The clause is left out only for offset 0 together with limit -1. An offset alone still needs a
// LIMIT in SQLite, so 5 and -1 give "LIMIT 5, -1", where the negative limit sets no upper bound.
const TLimitCase LimitCases[] = {
    {"LimitAlone", 0, 10, "\r\n LIMIT 0, 10 "},
    {"Neither", 0, -1, ""},
    {"OffsetWithoutLimit", 5, -1, "\r\n LIMIT 5, -1 "},
    {"Both", 7, 3, "\r\n LIMIT 7, 3 "},
    {"ZeroLimit", 0, 0, "\r\n LIMIT 0, 0 "},
};

class LimitClauseTest : public ::testing::TestWithParam<TLimitCase>
{};

TEST_P(LimitClauseTest, FollowsTheFormat)
{
    EXPECT_EQ(LimitClauseText(GetParam().Offset, GetParam().Limit), GetParam().Clause);
}

INSTANTIATE_TEST_SUITE_P(Cases, LimitClauseTest, ::testing::ValuesIn(LimitCases),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TJoinCase
{
    const char* Name;
    // Finished terms, each already in its own parentheses, in the form the master-detail tests
    // further down expect.
    QStringList Master;
    QString Filter;
    QString Order;
    QString Limit;
    QString Tail; // what follows the base statement
};

// Master terms follow the base on the same line, while a filter starts a new line. The filter
// keeps its bare form after WHERE but is wrapped once master terms stand before it: "x > 1"
// becomes "AND (x > 1)", so an OR inside a filter could not undo the master terms. ORDER BY always
// comes before the limit clause.
const TJoinCase JoinCases[] = {
    {"BaseAlone", {}, "", "", "", ""},
    {"OrderAndLimit", {}, "", "[b]", "\r\n LIMIT 0, 10 ", "\r\n ORDER BY [b]\r\n LIMIT 0, 10 "},
    {"FilterAlone", {}, "x > 1", "", "", "\r\n WHERE x > 1"},
    {"MasterThenFilterOnANewLine",
     {"([d] IS NULL )", "([e] = 5)"},
     "x > 1",
     "[b]",
     "",
     " WHERE ([d] IS NULL ) AND ([e] = 5)\r\n AND (x > 1)\r\n ORDER BY [b]"},
    {"MasterAlone", {"([e] = 5)"}, "", "", "", " WHERE ([e] = 5)"},
};

class SelectTextTest : public ::testing::TestWithParam<TJoinCase>
{};

TEST_P(SelectTextTest, JoinsThePiecesInOrder)
{
    // The base is passed through untouched, so the expected text is simply this string plus the
    // tail of the case.
    const QString base = QStringLiteral("select _rowid_ as _rowid_, * from [t]");
    const TJoinCase& c = GetParam();
    EXPECT_EQ(JoinTableSelectText(base, c.Master, c.Filter, c.Order, c.Limit), base + c.Tail);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectTextTest, ::testing::ValuesIn(JoinCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Master-detail terms ----------------------------------------------------------------

// An engine test with the data layer's field classes and a new file holding t(x, y).
class TFieldsEngineTest : public EngineTest
{
protected:
    // A skip or return in the base SetUp ends only that function, not this one. The null test
    // therefore has to be repeated here before the driver is used to open a connection.
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!FDriver)
            return;
        InitializeDataLayerFieldClasses();
        InitializeFloatFields();
        FDb = OpenNew(FDriver);
    }

    TOwned<TDLSQLiteDatabase> FDb;
};

// A one-row master whose fields hold one value of each kind, and a connection whose detail
// table stores the same values in columns of every affinity.
class MasterTermTest : public TFieldsEngineTest
{
protected:
    // Row 1 of d holds the master's values and row 2 differs from them in each column, by value
    // or, for plain, by storage class. A correct term therefore selects id 1 alone, and a term
    // that is too wide shows up as an extra "2".
    void SetUp() override
    {
        TFieldsEngineTest::SetUp();
        if (!FDriver)
            return;
        FMaster.CreateField(QStringLiteral("i"), ftLargeint);
        FMaster.CreateField(QStringLiteral("s"), ftWideString)->SetSize(20);
        FMaster.CreateField(QStringLiteral("f"), ftFloat);
        FMaster.CreateField(QStringLiteral("b"), ftBlob);
        // This field gets no value before Post, which makes it the null master value the first
        // test needs.
        FMaster.CreateField(QStringLiteral("n"), ftLargeint);
        FMaster.CreateDataSet();
        FMaster.Open();
        FMaster.Append();
        FMaster.FieldByName(QStringLiteral("i"))->SetAsLargeInt(5);
        FMaster.FieldByName(QStringLiteral("s"))->SetAsString(QStringLiteral("O'Brien"));
        FMaster.FieldByName(QStringLiteral("f"))->SetAsFloat(1.5);
        FMaster.FieldByName(QStringLiteral("b"))->SetAsBytes(QByteArray("\x01\x02", 2));
        FMaster.Post();
        // The columns plain and nul have no declared type and so no affinity: plain stores the
        // integer 5 in row 1 and the text '5' in row 2 without converting either.
        FDb->Execute(QStringLiteral(
            "create table d(id integer primary key, plain, num integer, txt text, fl real, bl blob, nul);"
            "insert into d(plain, num, txt, fl, bl, nul) values (5, 5, 'O''Brien', 1.5, x'0102', null);"
            "insert into d(plain, num, txt, fl, bl, nul) values ('5', 6, 'x', 2.5, x'03', 1);"));
    }

    // The detail name is only text that ends up in brackets, while the master name must belong to
    // an existing field, since the term is made from that field's current value.
    QString Term(const char* detail, const char* master)
    {
        return MasterDetailTerm(QString::fromLatin1(detail),
                                FMaster.FieldByName(QString::fromLatin1(master)));
    }

    // The ids of d's rows that match the term.
    QStringList Matches(const QString& term)
    {
        // Runs the term as a complete WHERE condition, so a term with broken syntax fails in the
        // engine rather than in a text comparison. Ordering by id makes the list comparable.
        QStringList ids;
        FDb->GetColumnValues(
            QStringLiteral("select id from d where ") + term + QStringLiteral(" order by id"), ids, 0);
        return ids;
    }

    TDLMemDataSet FMaster;
};

TEST_P(MasterTermTest, ANullMasterValueAsksForNull)
{
    // In SQL a comparison with null is never true, so "[nul] = NULL" would find no row at all; the
    // term has to use IS NULL. Only row 1 of d has a null there.
    EXPECT_EQ(Term("nul", "n"), QStringLiteral("([nul] IS NULL )"));
    EXPECT_EQ(Matches(Term("nul", "n")), QStringList{"1"});
}

TEST_P(MasterTermTest, ValuesAreLiteralsOfTheirStoredKind)
{
    // Each kind has its own literal form: bare digits for integers and reals, quoted text with the
    // inner quote doubled, and x'..' with hex digits for blobs. The exact text is checked first,
    // then the loop proves that the engine reads the same literals as the stored values.
    EXPECT_EQ(Term("num", "i"), QStringLiteral("([num] = 5)"));
    EXPECT_EQ(Term("txt", "s"), QStringLiteral("([txt] = 'O''Brien')"));
    EXPECT_EQ(Term("fl", "f"), QStringLiteral("([fl] = 1.5)"));
    EXPECT_EQ(Term("bl", "b"), QStringLiteral("([bl] = x'0102')"));
    for (const auto& [detail, master] : {std::pair{"num", "i"}, {"txt", "s"}, {"fl", "f"}, {"bl", "b"}})
        EXPECT_EQ(Matches(Term(detail, master)), QStringList{"1"}) << detail;
}

// SQLite converts neither side when a column without affinity meets a literal, so the literal's
// own type decides the match. The integer field gives 5, which equals the integer in row 1 and
// differs from the text '5' in row 2.
TEST_P(MasterTermTest, AColumnWithoutAffinityMatchesTheValueItStores)
{
    // A text literal '5' would find only the second row: the column keeps what it was given.
    EXPECT_EQ(Matches(Term("plain", "i")), QStringList{"1"});
}

DORVANE_BOTH_ENGINES(MasterTermTest);

// --- The table script -------------------------------------------------------------------

class CreateScriptTest : public EngineTest
{
protected:
    // As in the other fixtures, a null driver ends the setup early because no connection can be
    // opened without one.
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!FDriver)
            return;
        FDb = OpenNew(FDriver);
    }

    // Builds the script from whatever the test has put into FDefs and FIndexes so far, so
    // definitions must be added before the call. Without a hasField argument an empty function is
    // passed on.
    QString Script(const QString& table, bool withoutRowID = false, bool strict = false,
                   const std::function<bool(const QString&)>& hasField = {})
    {
        return CreateTableScript(*FDb, table, FDefs, FIndexes, withoutRowID, strict, hasField);
    }

    // The cast is unchecked and holds only while the Add of TSQLiteFieldDefs creates
    // TSQLiteFieldDef objects. Tests use the returned reference to set what Add has no argument
    // for, such as Precision and Scale.
    TSQLiteFieldDef& AddDef(const QString& name, TFieldType type, int size = 0, bool required = false)
    {
        return static_cast<TSQLiteFieldDef&>(FDefs.Add(name, type, size, required));
    }

    // One row of a pragma, its columns joined by "|".
    QStringList PragmaRows(const QString& pragma)
    {
        const auto set = FDb->GetRecordSet(pragma);
        QStringList rows;
        for (int r = 0; r < set->RecordCount(); ++r) {
            QStringList values;
            for (int c = 0; c < int(set->Names().size()); ++c)
                values.append(set->GetValue(r, c));
            rows.append(values.join(u'|'));
        }
        return rows;
    }

    TOwned<TDLSQLiteDatabase> FDb;
    // Both lists start empty for each test, because the fixture is built anew, and they are kept
    // between calls of Script within one test.
    TSQLiteFieldDefs FDefs;
    TIndexDefs FIndexes;
};

TEST_P(CreateScriptTest, PrimaryAndUniqueIndexWithCaseAndDirection)
{
    AddDef(QStringLiteral("id"), ftLargeint, 0, true);
    AddDef(QStringLiteral("name"), ftWideString, 40);
    AddDef(QStringLiteral("code"), ftLargeint);
    // The three kinds of index detail meet here: a primary key that belongs inside CREATE TABLE,
    // and a unique index whose first column ignores case and whose second runs descending.
    FIndexes.Add(QStringLiteral("pk"), QStringLiteral("id"), TIndexOptions(ixPrimary | ixUnique));
    TIndexDef& unique = FIndexes.Add(QStringLiteral("ux"), QStringLiteral("name;code"), ixUnique);
    unique.CaseInsFields = QStringLiteral("name");
    unique.DescFields = QStringLiteral("code");

    const QString script = Script(QStringLiteral("k"));
    // Exactly one table and one index statement may appear; a second index would mean that the
    // primary definition had also been written as an index of its own.
    EXPECT_EQ(script.count(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive), 1) << script.toStdString();
    EXPECT_EQ(script.count(QStringLiteral("CREATE UNIQUE INDEX"), Qt::CaseInsensitive), 1);
    FDb->Execute(script);

    // The columns are cid|name|type|notnull|default|pk, so "0|id|..|1||1" is a NOT NULL column
    // without a default that is the first key column. The type names come from the connection,
    // which leaves the test independent of how it spells them; only the size "(40)" is fixed here.
    EXPECT_EQ(PragmaRows(QStringLiteral("pragma table_info(k)")),
              (QStringList{"0|id|" + FDb->DataTypeToSQLStr(ftLargeint) + "|1||1",
                           "1|name|" + FDb->DataTypeToSQLStr(ftWideString) + "(40)|0||0",
                           "2|code|" + FDb->DataTypeToSQLStr(ftLargeint) + "|0||0"}));
    // seqno|cid|name|desc|coll|key of the key columns.
    QStringList keyColumns = PragmaRows(QStringLiteral("pragma index_xinfo(ux)"));
    // SQLite also lists the rowid that ends each entry of an ordinary index, as a row that is not
    // a key column. Only the two key columns are kept.
    keyColumns = keyColumns.mid(0, 2);
    EXPECT_EQ(keyColumns, (QStringList{"0|1|name|0|NOCASE|1", "1|2|code|1|BINARY|1"}));
    // The table t comes with the new file, which is why it is listed beside the two objects this
    // script creates.
    EXPECT_EQ(PragmaRows(QStringLiteral("select type, name from sqlite_master order by name")),
              (QStringList{"table|k", "table|t", "index|ux"}));
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select count(*) from sqlite_master where type = 'index'")),
              QStringLiteral("1"))
        << "the integer key is the rowid itself, so no index stands for the primary definition";
}

TEST_P(CreateScriptTest, AnotherSchemaAndAWithoutRowidTable)
{
    // The attached file gets a schema name of its own, so the script has to carry the prefix of
    // "aux.w" into both the table and the index statement; otherwise one of them would land in
    // main.
    const QString aux = CreateFile(FDriver, QStringLiteral("aux.db"));
    FDb->Attach(aux, QStringLiteral("aux"));
    AddDef(QStringLiteral("code"), ftWideString, 8, true);
    AddDef(QStringLiteral("v"), ftFloat);
    // The index has no name, and its descending field is written "CODE" while the column is
    // "code", so the match must ignore case for the key to come out descending.
    FIndexes.Add(QString(), QStringLiteral("code"), TIndexOptions(ixPrimary | ixUnique)).DescFields =
        QStringLiteral("CODE");
    FIndexes.Add(QStringLiteral("iv"), QStringLiteral("v"), 0);
    FDb->Execute(Script(QStringLiteral("aux.w"), true));
    EXPECT_TRUE(FDb->IsWithoutRowID(QStringLiteral("aux.w")));
    // Looks for the index in the schema table of aux itself, then makes sure that main got no
    // table w.
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select count(*) from aux.sqlite_master where name = 'iv'")),
              QStringLiteral("1"));
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select count(*) from main.sqlite_master where name = 'w'")),
              QStringLiteral("0"));
    EXPECT_EQ(PragmaRows(QStringLiteral("pragma aux.index_xinfo(sqlite_autoindex_w_1)")).value(0),
              QStringLiteral("0|0|code|1|BINARY|1"))
        << "the key is stored descending";
}

// The names _rowid_, oid and rowid normally stand for SQLite's built-in key, so a definition with
// such a name is dropped unless hasField says that it is a real column. Here hasField answers yes
// for oid alone: _ROWID_ disappears despite its capitals, and oid and x are created.
TEST_P(CreateScriptTest, RowidDefinitionsAreLeftOutUnlessTheyAreRealColumns)
{
    AddDef(QStringLiteral("_ROWID_"), ftLargeint);
    AddDef(QStringLiteral("oid"), ftLargeint);
    AddDef(QStringLiteral("x"), ftWideString, 10);
    FDb->Execute(Script(QStringLiteral("r"), false, false,
                        [](const QString& name) { return name == QLatin1StringView("oid"); }));
    QStringList names;
    FDb->GetFieldNamesFromTable(QStringLiteral("r"), names);
    EXPECT_EQ(names, (QStringList{"oid", "x"}));
}

struct TScaleCase
{
    const char* Name;
    int Size;
    int Precision;
    // Both 0 and -1 leave the scale out of the type text; only a positive value is written.
    int Scale;
    QString Suffix; // after the type name
};

// Size 10 with scale 2 gives "(10, 2)", while scale 0 or -1 gives "(10)". A precision of 12
// changes nothing, and with size 0 there are no parentheses at all.
const TScaleCase ScaleCases[] = {
    {"SizeAndScale", 10, 0, 2, "(10, 2)"},
    {"NoScaleMarker", 10, 0, -1, "(10)"},
    {"ZeroScale", 10, 0, 0, "(10)"},
    {"PrecisionIsNotShown", 10, 12, 0, "(10)"},
    {"Nothing", 0, 0, -1, ""},
};

TEST_P(CreateScriptTest, TypeShowsSizeAndPositiveScaleOnly)
{
    for (const TScaleCase& c : ScaleCases) {
        SCOPED_TRACE(c.Name);
        // All cases run in one fixture, so the definition of the previous case has to go, or the
        // next table would get two columns named v.
        FDefs.Clear();
        TSQLiteFieldDef& def = AddDef(QStringLiteral("v"), ftFloat, c.Size);
        def.Precision = c.Precision;
        def.Scale = c.Scale;
        // The tables stay in the same file for the whole loop, so each case needs a table name of
        // its own.
        const QString table = QStringLiteral("s_") + QString::fromLatin1(c.Name);
        FDb->Execute(Script(table));
        // Section 2, counted from 0, is the declared type as the engine stored it, so the check
        // covers what SQLite accepted and not just the script text.
        EXPECT_EQ(PragmaRows(QStringLiteral("pragma table_info(%1)").arg(table)).value(0).section(u'|', 2, 2),
                  FDb->DataTypeToSQLStr(ftFloat) + c.Suffix);
    }
}

// A strict table accepts only INT, INTEGER, REAL, TEXT, BLOB and ANY as types, without sizes. The
// size 20 of s and the size and scale of f must therefore vanish from the script, and the
// date-time column, for which no strict type exists, becomes ANY.
TEST_P(CreateScriptTest, StrictTablesOnEnginesThatHaveThem)
{
    if (GetParam() == CipherEngine)
        GTEST_SKIP() << "SQLCipher's engine 3.15.2 predates STRICT tables";
    AddDef(QStringLiteral("n"), ftLargeint, 0, true);
    AddDef(QStringLiteral("s"), ftWideString, 20);
    AddDef(QStringLiteral("f"), ftFloat, 10).Scale = 2;
    AddDef(QStringLiteral("b"), ftBlob);
    AddDef(QStringLiteral("d"), ftDateTime);
    FDb->Execute(Script(QStringLiteral("st"), false, true));
    EXPECT_TRUE(FDb->IsStrict(QStringLiteral("st")));
    EXPECT_EQ(
        PragmaRows(QStringLiteral("pragma table_info(st)")),
        (QStringList{"0|n|INTEGER|1||0", "1|s|TEXT|0||0", "2|f|REAL|0||0", "3|b|BLOB|0||0", "4|d|ANY|0||0"}));
    EXPECT_THROW(FDb->Execute(QStringLiteral("insert into st values ('abc', 1)")), ESQLiteException);
}

TEST_P(CreateScriptTest, AnIndexOnAMissingColumnIsAnEngineError)
{
    AddDef(QStringLiteral("a"), ftLargeint);
    FIndexes.Add(QStringLiteral("ia"), QStringLiteral("missing"), 0);
    EXPECT_THROW(FDb->Execute(Script(QStringLiteral("bad"))), ESQLiteException);
}

DORVANE_BOTH_ENGINES(CreateScriptTest);

// --- Searching through the engine --------------------------------------------------------

struct TCandidateCase
{
    // Shown by SCOPED_TRACE when a case fails; it does not name a test of its own.
    const char* Name;
    TFieldType Type;
    int Size;
    TVariant Value;
    // Tells the condition that the column holds nothing but integers, so it may be a plain
    // equality instead of a wider net.
    bool StoredAsInteger;
    QStringList Rows; // ids of the rows the condition holds for; empty text: no condition
};

// The rows of v are 1: 5, 2: '5', 3: 5.0, 4: 'abc', 5: null, 6: 7, 7: a blob, 8: "it's". A search
// for integer 5 may rule out only the null and the other number, 7, because a text or blob might
// still read as 5 through the field. A search for "abc" in a field of size 3 also keeps row 8,
// whose four characters exceed that size; with size 10, texts that differ are ruled out.
const TCandidateCase CandidateCases[] = {
    {"IntegerKeepsOtherClassesAsCandidates",
     ftLargeint,
     0,
     TVariant(std::int64_t(5)),
     false,
     {"1", "2", "3", "4", "7", "8"}},
    {"IntegerOfAnIntegerColumnIsAKeyLookup", ftLargeint, 0, TVariant(std::int32_t(5)), true, {"1", "3"}},
    {"Null", ftLargeint, 0, TVariant::Null(), false, {"5"}},
    {"TextKeepsOtherClassesAndLongTexts",
     ftWideString,
     3,
     TVariant(QStringLiteral("abc")),
     false,
     {"1", "3", "4", "6", "7", "8"}},
    {"TextWithAQuote", ftWideString, 10, TVariant(QStringLiteral("it's")), false, {"1", "3", "6", "7", "8"}},
};

// The condition only has to narrow the search: extra rows cost time, but a missing row would make
// a locate fail wrongly. That is why the expected lists hold rows that do not match in the end. It
// runs on the system engine alone and skips when that cannot be loaded.
TEST_F(ConnectionTest, LocateCandidatesNeverLeaveOutARowTheSearchWouldMatch)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    if (!driver)
        GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
    InitializeDataLayerFieldClasses();
    TOwned<TDLSQLiteDatabase> db = OpenNew(driver);
    // The column x has no declared type, so each value keeps the class it was written with, and
    // the ids 1 to 8 follow the order of the list.
    db->Execute(QStringLiteral("create table v(id integer primary key, x);"
                               "insert into v(x) values (5), ('5'), (5.0), ('abc'), (null), (7), (x'616263'),"
                               "('it''s');"));
    for (const TCandidateCase& c : CandidateCases) {
        SCOPED_TRACE(c.Name);
        // A new dataset per case, since each one needs a field named x with another type and size.
        // The dataset is never opened; the field only supplies the name, type and size for the
        // condition.
        TDLMemDataSet holder;
        TField* field = holder.CreateField(QStringLiteral("x"), c.Type);
        field->SetSize(c.Size);
        const QString condition = LocateCandidateCondition(*field, c.Value, 0, c.StoredAsInteger);
        // Stops here because an empty condition would leave "where  order by id", and the engine's
        // syntax error would hide the real cause.
        ASSERT_FALSE(condition.isEmpty());
        QStringList ids;
        db->GetColumnValues(
            QStringLiteral("select id from v where ") + condition + QStringLiteral(" order by id"), ids, 0);
        EXPECT_EQ(ids, c.Rows) << condition.toStdString();
    }
}

// An empty result means that the engine cannot narrow the search for this pair of field and value.
// That is so for real fields and whenever the value's kind differs from the field's: an integer
// for text, a text for an integer, and even the real 1.0 for an integer field, although it is a
// whole number.
TEST_F(ConnectionTest, LocateCandidatesAreNotGuessedForOtherKinds)
{
    InitializeDataLayerFieldClasses();
    InitializeFloatFields();
    TDLMemDataSet holder;
    const TField* real = holder.CreateField(QStringLiteral("r"), ftFloat);
    const TField* text = holder.CreateField(QStringLiteral("t"), ftWideString);
    const TField* integer = holder.CreateField(QStringLiteral("i"), ftLargeint);
    EXPECT_TRUE(LocateCandidateCondition(*real, TVariant(1.5), 0, false).isEmpty());
    EXPECT_TRUE(LocateCandidateCondition(*text, TVariant(std::int64_t(5)), 0, false).isEmpty());
    EXPECT_TRUE(LocateCandidateCondition(*integer, TVariant(QStringLiteral("5")), 0, false).isEmpty());
    EXPECT_TRUE(LocateCandidateCondition(*integer, TVariant(1.0), 0, false).isEmpty());
}

// --- The table dataset ---------------------------------------------------------------------

// A table dataset on a connection; the count is left to the tests that want one.
TOwned<TDLTable> NewTable(TDLSQLiteDatabase* db, const QString& name)
{
    TOwned<TDLTable> table(new TDLTable);
    table->SetDatabase(db);
    table->SetTableName(name);
    table->SetBackgroundRecordCounting(false);
    return table;
}

class TableDataSetTest : public TFieldsEngineTest
{
protected:
    void SetUp() override
    {
        TFieldsEngineTest::SetUp();
        if (!FDriver)
            return;
        // In u the column c rises from 0.5 to 11.5 in insertion order, so sorting by c descending
        // reverses the twelve rows, and b has only the values 1 to 3, so an order by b needs a
        // second field to be definite. The table nn exists for its NOT NULL column.
        FDb->Execute(QStringLiteral(
            "create table u(a text, b integer, c real);"
            "insert into u values ('p', 2, 0.5), ('q', 1, 1.5), ('r', 2, 2.5), ('s', 1, 3.5), ('t', 3, 4.5),"
            "('u', 3, 5.5), ('v', 1, 6.5), ('w', 2, 7.5), ('x', 3, 8.5), ('y', 1, 9.5), ('z', 2, 10.5),"
            "('zz', 1, 11.5);"
            "create table nn(x integer not null, y text); insert into nn values (1, 'one');"));
    }

    // Walks the whole dataset and leaves it at the end, so a test that cares about the current row
    // has to move again afterwards. Values are compared as text whatever the field type.
    [[nodiscard]] std::vector<QString> Column(TDLTable& table, const QString& field)
    {
        std::vector<QString> values;
        for (table.First(); !table.Eof(); table.Next())
            values.push_back(table.FieldByName(field)->AsString());
        return values;
    }
};

struct TStatementCase
{
    const char* Name;
    QString IndexFieldNames;
    QString DescFields;
    int Limit;
    int Offset;
    // Only the part that the dataset adds is fixed here; the select of the columns is taken from
    // the connection when the case runs.
    QString Tail; // after the connection's select of all columns
    std::vector<QString> A;
};

// The offset counts from 0: skipping 9 of the 12 rows leaves y, z and zz. In the last case the
// order by c descending begins zz, z, y, and offset 1 with limit 2 keeps z and y; there "C" marks
// the field "c" as descending.
const TStatementCase StatementCases[] = {
    {"OrderWithADescendingField",
     "b;a",
     "a",
     -1,
     0,
     "\r\n ORDER BY [b], [a] DESC",
     {"zz", "y", "v", "s", "q", "z", "w", "r", "p", "x", "u", "t"}},
    {"LimitAlone", "", "", 3, 0, "\r\n LIMIT 0, 3 ", {"p", "q", "r"}},
    {"OffsetWithoutLimit", "", "", -1, 9, "\r\n LIMIT 9, -1 ", {"y", "z", "zz"}},
    {"OrderThenLimit", "c", "C", 2, 1, "\r\n ORDER BY [c] DESC\r\n LIMIT 1, 2 ", {"z", "y"}},
};

TEST_P(TableDataSetTest, StatementTextIsExactAndItsRowsFollowIt)
{
    for (const TStatementCase& c : StatementCases) {
        SCOPED_TRACE(c.Name);
        // A fresh dataset per case, so no order or limit of an earlier case can leak into the
        // next. All properties are set while it is closed, and a single open uses them.
        TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("u"));
        table->SetIndexFieldNames(c.IndexFieldNames);
        table->SetDescFields(c.DescFields);
        table->SetLimit(c.Limit);
        table->SetOffset(c.Offset);
        table->Open();
        EXPECT_EQ(table->SQLStr(), FDb->GetSelectSQL(QStringLiteral("u")) + c.Tail);
        EXPECT_EQ(Column(*table, QStringLiteral("a")), c.A);
    }
}

// What an open learns of the table's rowid names holds until the schema changes: a column
// that takes the name rowid moves the open to the next rowid name, and a table made
// without rowid in its place has none.
TEST_P(TableDataSetTest, TheRowidNamesFollowTheSchemaFromOneOpenToTheNext)
{
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("u"));
    table->Open();
    EXPECT_TRUE(table->SQLStr().startsWith(QStringLiteral("select rowid as rowid, ")))
        << table->SQLStr().toStdString();
    table->Close();
    // Once a real column is called rowid, that name no longer means the key in SQLite, while
    // _rowid_ still does. The old rows show the column's default, so reading 'eigen' proves that
    // the field is bound to the new column and not to the key.
    FDb->Execute(QStringLiteral("alter table u add column rowid text default 'eigen'"));
    table->Open();
    EXPECT_TRUE(table->SQLStr().startsWith(QStringLiteral("select _rowid_ as _rowid_, ")))
        << table->SQLStr().toStdString();
    EXPECT_EQ(table->FieldByName(QStringLiteral("rowid"))->AsString(), QStringLiteral("eigen"));
    table->Close();
    // The table keeps its name but not its kind, so rowid names remembered from the previous open
    // would produce a statement that the engine rejects.
    FDb->Execute(QStringLiteral("drop table u; create table u(a text primary key, b) without rowid;"
                                "insert into u values ('k', 1);"));
    table->Open();
    EXPECT_EQ(table->SQLStr(), QStringLiteral("select * from [u]"));
    EXPECT_EQ(table->FieldByName(QStringLiteral("a"))->AsString(), QStringLiteral("k"));
}

TEST_P(TableDataSetTest, OrderChangesWhileOpenRequeryFromTheFirstRow)
{
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("u"));
    table->Open();
    // Moves away from the first row, so that the later RecNo of 1 can only come from the requery.
    table->SetRecNo(5);
    // Both changes are made on an open dataset. After the second one the order is c descending,
    // whose first row is zz with 11.5.
    table->SetIndexFieldNames(QStringLiteral("c"));
    table->SetDescFields(QStringLiteral("c"));
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->RecNo(), 1);
    EXPECT_EQ(table->FieldByName(QStringLiteral("a"))->AsString(), QStringLiteral("zz"));
    table->SetLimit(2);
    EXPECT_EQ(table->RecordCount(), 2);
    EXPECT_TRUE(table->SQLStr().endsWith(QStringLiteral("\r\n ORDER BY [c] DESC\r\n LIMIT 0, 2 ")));
}

// A refused change must leave everything as it was, so the name and the order are both checked
// after the exception. A change that is accepted clears the order fields, the descending fields,
// the index name and the statement, since they belonged to the previous table.
TEST_P(TableDataSetTest, TheTableNameNeedsAClosedDatasetAndResetsTheOrder)
{
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("u"));
    table->SetIndexFieldNames(QStringLiteral("b;a"));
    table->SetDescFields(QStringLiteral("a"));
    table->Open();
    try {
        table->SetTableName(QStringLiteral("t"));
        ADD_FAILURE() << "an open dataset took a new table name";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot perform this operation on an open dataset"));
    }
    EXPECT_EQ(table->TableName(), QStringLiteral("u"));
    EXPECT_EQ(table->IndexFieldNames(), QStringLiteral("b;a"));
    table->Close();
    table->SetTableName(QStringLiteral("t"));
    EXPECT_TRUE(table->IndexFieldNames().isEmpty());
    EXPECT_TRUE(table->DescFields().isEmpty());
    EXPECT_TRUE(table->IndexName().isEmpty());
    EXPECT_TRUE(table->SQLStr().isEmpty());
    EXPECT_TRUE(table->Exists());
    // A name without a table may be set on a closed dataset; only Exists tells the difference.
    table->SetTableName(QStringLiteral("missing"));
    EXPECT_FALSE(table->Exists());
}

TEST_P(TableDataSetTest, MasterRowsChooseTheDetailRows)
{
    // Two rows of d share the code k'1, one has a null and one has a code that no master row uses.
    // The quote in the code makes the test cover the escaping of the literal as well.
    FDb->Execute(
        QStringLiteral("create table m(id integer primary key, code text);"
                       "insert into m values (1, 'k''1'), (2, null);"
                       "create table d(id integer primary key, code text, v integer);"
                       "insert into d(code, v) values ('k''1', 1), (null, 2), ('k''1', 3), ('zz', 4);"));
    TOwned<TDLTable> master = NewTable(FDb.get(), QStringLiteral("m"));
    TOwned<TDLTable> detail = NewTable(FDb.get(), QStringLiteral("d"));
    TDataSource source;
    source.SetDataSet(master.get());
    detail->SetMasterSource(&source);
    detail->SetMasterFields(QStringLiteral("code"));
    detail->SetIndexFieldNames(QStringLiteral("code"));
    // The master is opened first, so a current row is there to supply the value when the detail
    // builds its statement.
    master->Open();
    detail->Open();
    const QString base = FDb->GetSelectSQL(QStringLiteral("d"));
    EXPECT_EQ(detail->SQLStr(), base + QStringLiteral(" WHERE ([code] = 'k''1')\r\n ORDER BY [code]"));
    EXPECT_EQ(Column(*detail, QStringLiteral("v")), (std::vector<QString>{"1", "3"}));

    // Moving the master is enough to requery the detail. The second master row has a null code, so
    // the term changes from an equality to IS NULL and finds v = 2.
    master->Next();
    EXPECT_EQ(detail->SQLStr(), base + QStringLiteral(" WHERE ([code] IS NULL )\r\n ORDER BY [code]"));
    EXPECT_EQ(Column(*detail, QStringLiteral("v")), (std::vector<QString>{"2"}));

    // Back on k'1 the master term leaves v = 1 and 3, and the filter, joined to it with AND, then
    // removes the 1.
    master->First();
    detail->SetFilterText(QStringLiteral("v > 1"));
    detail->SetFiltered(true);
    EXPECT_EQ(detail->SQLStr(),
              base + QStringLiteral(" WHERE ([code] = 'k''1')\r\n AND (v > 1)\r\n ORDER BY [code]"));
    EXPECT_EQ(Column(*detail, QStringLiteral("v")), (std::vector<QString>{"3"}));

    // The detail already depends on the master, so making the master depend on the detail would
    // close a loop. The refused call must also leave the master without a source.
    TDataSource detailSource;
    detailSource.SetDataSet(detail.get());
    try {
        master->SetMasterSource(&detailSource);
        ADD_FAILURE() << "a master took its own detail as master";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Circular reference"));
    }
    EXPECT_EQ(master->MasterSource(), nullptr);
    detail->Close();
    // The source is declared after the detail and is therefore destroyed before it, so the detail
    // lets go of it here while it still exists.
    detail->SetMasterSource(nullptr);
}

TEST_P(TableDataSetTest, AFilterWithAnotherStatementNeverReachesTheEngine)
{
    TEventLog log;
    // Attached before the open, so the statements of the open itself are among those searched
    // below.
    log.Attach(*FDb);
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("t"));
    table->SetFilterText(QStringLiteral("1=1; delete from t"));
    table->SetFiltered(true);
    // Two outcomes are accepted: an open that shows no rows, or an exception. The checks after it
    // apply to both, namely that neither the dataset's statement nor the log contains the text of
    // the filter.
    try {
        table->Open();
        EXPECT_EQ(table->RecordCount(), 0) << "the data layer's own filter rejects the text";
    } catch (const Exception& e) {
        SUCCEED() << "the data layer reported its own error: " << e.Message().toStdString();
    }
    EXPECT_FALSE(table->GetServerFilter());
    EXPECT_FALSE(table->SQLStr().contains(QStringLiteral("delete"), Qt::CaseInsensitive));
    for (const QString& sql : log.All())
        EXPECT_FALSE(sql.contains(QStringLiteral("delete"), Qt::CaseInsensitive)) << sql.toStdString();
    table->Close();
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("3"));

    // Filtered is still on from above, so the new text takes effect with the next open. A plain
    // condition goes into the WHERE clause, GetServerFilter turns true, and two of the three rows
    // remain.
    table->SetFilterText(QStringLiteral("x > 1"));
    table->Open();
    EXPECT_TRUE(table->GetServerFilter());
    EXPECT_EQ(table->SQLStr(), FDb->GetSelectSQL(QStringLiteral("t")) + QStringLiteral("\r\n WHERE x > 1"));
    EXPECT_EQ(table->RecordCount(), 2);
}

TEST_P(TableDataSetTest, TheRowidColumnIsHiddenUnlessAsked)
{
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("nn"));
    table->Open();
    // Has to hold before the first field is fetched: the rowid comes first, then x and y.
    ASSERT_GE(table->FieldCount(), 3);
    const TField* rowid = table->Fields(0);
    EXPECT_EQ(rowid->FieldName(), QStringLiteral("rowid"));
    EXPECT_FALSE(rowid->Visible());
    EXPECT_TRUE(rowid->Required());
    EXPECT_TRUE(rowid->ReadOnly()) << "not one of the table's columns";
    EXPECT_TRUE(table->FieldByName(QStringLiteral("x"))->Required()) << "the table's NOT NULL";
    EXPECT_FALSE(table->FieldByName(QStringLiteral("y"))->Required());
    table->SetShowRowID(true);
    EXPECT_TRUE(table->Active());
    // Fetches the field again instead of using the earlier pointer, so the check does not depend
    // on that object having outlived the change.
    EXPECT_TRUE(table->Fields(0)->Visible());
}

TEST_P(TableDataSetTest, PersistentFieldsGetAHiddenReadOnlyRowid)
{
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("t"));
    // Creating a field before the open makes the field list fixed. The statement then asks only
    // for y and the rowid, and a rowid field is added although the test never created one.
    table->CreateField(QStringLiteral("y"), ftWideString)->SetSize(20);
    table->Open();
    EXPECT_EQ(table->SQLStr(), FDb->GetSelectSQL(QStringLiteral("t"), {QStringLiteral("y")}));
    TField* rowid = table->FindField(QStringLiteral("rowid"));
    ASSERT_NE(rowid, nullptr);
    EXPECT_TRUE(rowid->ReadOnly());
    EXPECT_FALSE(rowid->Visible());
    EXPECT_EQ(rowid->DataType(), ftLargeint);
    // The origin names the table and the rowid, both in brackets, although the field is no
    // declared column of the table.
    EXPECT_EQ(rowid->Origin(), QStringLiteral("[t].[rowid]"));
    EXPECT_EQ(table->FieldByName(QStringLiteral("y"))->AsString(), QStringLiteral("a"));
    EXPECT_EQ(rowid->AsLargeInt(), 1);
}

TEST_P(TableDataSetTest, CreateTableRunsOneTableAndOneIndexStatement)
{
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("k"));
    table->FieldDefs().Add(QStringLiteral("id"), ftLargeint, 0, true);
    table->FieldDefs().Add(QStringLiteral("name"), ftWideString, 40);
    table->FieldDefs().Add(QStringLiteral("code"), ftLargeint);
    table->IndexDefs().Add(QStringLiteral("pk"), QStringLiteral("id"), TIndexOptions(ixPrimary | ixUnique));
    TIndexDef& unique = table->IndexDefs().Add(QStringLiteral("ux"), QStringLiteral("name;code"), ixUnique);
    unique.CaseInsFields = QStringLiteral("name");
    unique.DescFields = QStringLiteral("code");
    TEventLog log;
    log.Attach(*FDb);
    table->CreateTable();
    QStringList creates;
    // The log holds whatever ran during CreateTable, so only statements that begin with CREATE are
    // counted. Two of them mean that the primary definition went into the table statement.
    for (const QString& sql : log.BeforeExecute)
        if (sql.trimmed().startsWith(QStringLiteral("create"), Qt::CaseInsensitive))
            creates.append(sql);
    ASSERT_EQ(creates.size(), 2) << creates.join(u'\n').toStdString();
    EXPECT_TRUE(creates[0].trimmed().startsWith(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive));
    EXPECT_TRUE(creates[1].trimmed().startsWith(QStringLiteral("CREATE UNIQUE INDEX"), Qt::CaseInsensitive));
    EXPECT_TRUE(creates[1].contains(QStringLiteral("NOCASE")));
    EXPECT_TRUE(creates[1].contains(QStringLiteral("DESC")));
    EXPECT_TRUE(table->Exists());
    table->Open();
    EXPECT_EQ(table->FieldCount(), 4) << "the rowid and the three columns";
    table->Close();
    QStringList names;
    table->GetIndexNames(names);
    // The primary key is listed under an empty name, because the integer key is the rowid and has
    // no index object whose name could be shown.
    EXPECT_EQ(names, (QStringList{"", "ux"}));
    EXPECT_EQ(table->PrimaryIndexFields(), QStringLiteral("id"));
    EXPECT_FALSE(table->IsStrict());
}

// No field definitions are given here, so the columns have to come from the field objects n and s.
// After the open, IsStrict has to agree with what the connection reports for the table.
TEST_P(TableDataSetTest, CreateTableFromFieldObjectsAndAsStrict)
{
    if (GetParam() == CipherEngine)
        GTEST_SKIP() << "SQLCipher's engine 3.15.2 predates STRICT tables";
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("st"));
    table->CreateField(QStringLiteral("n"), ftLargeint);
    table->CreateField(QStringLiteral("s"), ftWideString)->SetSize(10);
    table->SetIsStrict(true);
    table->CreateTable();
    EXPECT_TRUE(FDb->IsStrict(QStringLiteral("st")));
    table->Open();
    EXPECT_TRUE(table->IsStrict());
    EXPECT_FALSE(table->IsWithoutRowID());
}

TEST_P(TableDataSetTest, EmptyAndDeleteTheTable)
{
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("t"));
    table->Open();
    EXPECT_EQ(table->RecordCount(), 3);
    // Emptying works on an open dataset and keeps it open, now with no rows, while deleting the
    // table requires a closed one.
    table->EmptyTable();
    EXPECT_TRUE(table->Active());
    EXPECT_EQ(table->RecordCount(), 0);
    EXPECT_THROW(table->DeleteTable(), EDatabaseError);
    table->Close();
    table->DeleteTable();
    EXPECT_FALSE(table->Exists());
    // The table is gone, so the engine reports the error.
    EXPECT_THROW(table->EmptyTable(), ESQLiteException);
    EXPECT_FALSE(table->Active()) << "a failed emptying leaves the dataset closed";
}

TEST_P(TableDataSetTest, IndexFieldsComeFromTheOrderOrTheNamedIndex)
{
    FDb->Execute(QStringLiteral("create index ub on u(b, a)"));
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("u"));
    table->Open();
    // Index fields are numbered from 0 in the order they are listed, so "c;b" has b at 1, and
    // asking for 2 is an error.
    table->SetIndexFieldNames(QStringLiteral("c;b"));
    EXPECT_EQ(table->IndexFieldCount(), 2);
    EXPECT_EQ(table->GetIndexField(1)->FieldName(), QStringLiteral("b"));
    try {
        (void)table->GetIndexField(2);
        ADD_FAILURE() << "no third index field";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Index field missing"));
    }
    table->Close();
    // The index ub was created through the connection, so the dataset's definitions are refreshed
    // before it is chosen by name.
    table->UpdateIndexDefs();
    // An index name and a list of order fields exclude each other: setting the name clears the
    // list, and the order then comes from the index, here [b], [a].
    table->SetIndexName(QStringLiteral("ub"));
    EXPECT_TRUE(table->IndexFieldNames().isEmpty());
    table->Open();
    EXPECT_EQ(table->IndexFieldCount(), 2);
    EXPECT_EQ(table->GetIndexField(0)->FieldName(), QStringLiteral("b"));
    EXPECT_TRUE(table->SQLStr().endsWith(QStringLiteral("\r\n ORDER BY [b], [a]")));
}

DORVANE_BOTH_ENGINES(TableDataSetTest);

// --- Jumps over 100,000 rows -----------------------------------------------------------------

struct TJumpFixture
{
    const char* Name;
    const char* Table;
    // True when the key of a row equals its position, which lets a jump go straight to a key
    // without learning anything first.
    bool Dense;
};

// The SQL dataset tests' fixture: dense keys 1..100000, and keys 3, 6, ... 300000.
class TableJumpTest : public SQLDataSetBase,
                      public ::testing::WithParamInterface<std::tuple<QString, TJumpFixture>>
{
protected:
    // A skip leaves FTable empty, which does no harm because the test body does not run after a
    // skip in SetUp.
    void SetUp() override
    {
        if (!OpenOn(std::get<0>(GetParam())))
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
        FTable = NewTable(FDb.get(), QString::fromLatin1(Fixture().Table));
    }
    [[nodiscard]] const TJumpFixture& Fixture() const { return std::get<1>(GetParam()); }
    // The key of the n-th row (from 1).
    [[nodiscard]] std::int64_t KeyOfRow(std::int64_t n) const { return Fixture().Dense ? n : 3 * n; }
    [[nodiscard]] std::int64_t Id() const { return FTable->FieldByName(QStringLiteral("id"))->AsLargeInt(); }
    // Null when the dataset uses another kind of pager, so a test should check it once before it
    // reads any statistics through it.
    [[nodiscard]] TKeysetCursorPager* Keyset() const
    {
        return dynamic_cast<TKeysetCursorPager*>(FTable->Pager());
    }

    // As a member of the derived class it is destroyed before the connection held by the base, so
    // the dataset never outlives its database.
    TOwned<TDLTable> FTable;
};

TEST_P(TableJumpTest, FarJumpsAreKeySeeks)
{
    FTable->SetKeysetPaging(true);
    FTable->Open();
    EXPECT_EQ(FTable->ScrollStrategy(), ssKeyset);
    ASSERT_NE(Keyset(), nullptr);
    // Taken as a copy, so the differences below measure one jump alone and leave out the work of
    // the open.
    TPagerStats before = Keyset()->Stats();
    FTable->SetRecNo(60000);
    EXPECT_EQ(FTable->RecNo(), 60000);
    EXPECT_EQ(Id(), KeyOfRow(60000));
    TPagerStats after = Keyset()->Stats();
    // With dense keys row 60000 is key 60000, so the seek discards nothing, and 2 * 513 allows
    // 1026 steps. With gaps the key is 180000, which can be known only after a pass over the keys
    // that builds the ladder.
    if (Fixture().Dense) {
        EXPECT_EQ(after.RowsDiscarded - before.RowsDiscarded, 0);
        EXPECT_LE(after.EngineSteps - before.EngineSteps, 2 * 513) << "the count and one window";
    } else {
        EXPECT_TRUE(Keyset()->LadderBuilt());
        EXPECT_LT(after.RowsDiscarded - before.RowsDiscarded, 100000 + 4096) << "one key-only pass";
        before = after;
        // The second jump must profit from the ladder: fewer than 4096 rows discarded and at most
        // 512 + 4096 + 1 = 4609 steps, instead of another pass over 100,000 keys.
        FTable->SetRecNo(23456);
        EXPECT_EQ(Id(), KeyOfRow(23456));
        after = Keyset()->Stats();
        EXPECT_LT(after.RowsDiscarded - before.RowsDiscarded, 4096);
        EXPECT_LE(after.EngineSteps - before.EngineSteps, 512 + 4096 + 1);
    }
    FTable->Last();
    EXPECT_EQ(Id(), KeyOfRow(100000));
    EXPECT_EQ(FTable->RecNo(), 100000);
}

// Four windows of 512 are 2048 rows. Row 2560 lies exactly that far beyond the 512 loaded by the
// open, so the pager steps there and the total stays unknown, which a negative TotalRows shows.
TEST_P(TableJumpTest, OnlyAJumpOfMoreThanFourWindowsLearnsThePositions)
{
    FTable->SetKeysetPaging(true);
    FTable->Open();
    EXPECT_EQ(FTable->LastRecordLoaded(), 512);
    FTable->LoadRecords(2560, 512);
    EXPECT_FALSE(FTable->EofReached()) << "a distance of 2048 rows steps there";
    EXPECT_LT(Keyset()->TotalRows(), 0);
    // Returns to the start first. The load before this one ended near row 3072, so without the
    // return the next request would be a short step and not a far jump.
    FTable->LoadRecords(0, 512);
    FTable->LoadRecords(3072, 512);
    EXPECT_TRUE(FTable->EofReached()) << "a distance of 3072 rows learns the positions first";
    EXPECT_EQ(Keyset()->TotalRows(), 100000);
    EXPECT_EQ(FTable->LastRecNo(), 100000);
}

// With record counting on, the open already knows the total, so the end counts as reached although
// the last rows have not been visited. Last still has to land on the real last key, 300000 in the
// gapped table.
TEST_P(TableJumpTest, LastAfterTheCountLandsOnTheLastRow)
{
    FTable->SetKeysetPaging(true);
    FTable->SetRecordCounting(true);
    FTable->Open();
    EXPECT_TRUE(FTable->EofReached());
    EXPECT_EQ(FTable->RecordCount(), 100000);
    FTable->Last();
    EXPECT_EQ(Id(), KeyOfRow(100000));
    EXPECT_EQ(FTable->RecNo(), 100000);
}

// The jump to the end learns the count on the way and reads only the windows at the end;
// on gapped keys it builds no ladder for it.
TEST_P(TableJumpTest, LastBeforeAnyCountCountsAndReadsOnlyTheEnd)
{
    FTable->SetKeysetPaging(true);
    FTable->SetBackgroundRecordCounting(false);
    FTable->Open();
    ASSERT_FALSE(FTable->EofReached());
    const TPagerStats before = Keyset()->Stats();
    FTable->Last();
    EXPECT_EQ(FTable->RecNo(), 100000);
    EXPECT_EQ(Id(), KeyOfRow(100000));
    const TPagerStats after = Keyset()->Stats();
    EXPECT_FALSE(Keyset()->LadderBuilt());
    EXPECT_LT(after.RowsDiscarded - before.RowsDiscarded, 4096);
    // The bound is 4 * 513 = 2052 steps, far below the 100,000 rows of the table, so a scan to the
    // end would break it.
    EXPECT_LE(after.EngineSteps - before.EngineSteps, 4 * 513);
    // One step back shows that the rows at the end got their numbers from the count: row 99999 has
    // key 99999, or 299997 in the gapped table.
    FTable->Prior();
    EXPECT_EQ(FTable->RecNo(), 99999);
    EXPECT_EQ(Id(), KeyOfRow(99999));
}

TEST_P(TableJumpTest, WithoutKeysetPagingTheSameJumpsScanToTheRow)
{
    FTable->SetKeysetPaging(false);
    FTable->SetRecordCounting(true);
    FTable->Open();
    EXPECT_EQ(FTable->ScrollStrategy(), ssSequential);
    FTable->SetRecNo(60000);
    EXPECT_EQ(Id(), KeyOfRow(60000));
    // Row 700 lies behind the current position, and a sequential pager cannot go back that far
    // from row 60000 without starting over, which the reported route confirms.
    FTable->SetRecNo(700);
    EXPECT_EQ(Id(), KeyOfRow(700));
    EXPECT_EQ(FTable->Pager()->LastRoute(), prRewindAndScan);
    FTable->Last();
    EXPECT_EQ(Id(), KeyOfRow(100000));
}

TEST_P(TableJumpTest, ACancelledLoadIsNotStartedAgainAtOnce)
{
    FTable->SetKeysetPaging(true);
    FTable->SetRecordCounting(true);
    FTable->Open();
    bool cancel = true;
    // Captures the flag by reference, so changing the local variable below changes the handler's
    // answer without setting the handler again.
    FTable->OnLoadProgress = [&cancel](TDataSet*, std::int64_t, bool& c) { c = cancel; };
    const int windows = FTable->Pager()->Stats().Windows;
    FTable->SetRecNo(50000);
    EXPECT_TRUE(FTable->LoadCancelled());
    const int afterCancel = FTable->Pager()->Stats().Windows;
    // The handler would now let a load run, yet both jumps come right after the cancelled one and
    // must be refused. The check relies on them running within the 500 ms named below.
    cancel = false;
    FTable->SetRecNo(80000);
    FTable->SetRecNo(90000);
    EXPECT_TRUE(FTable->LoadCancelled());
    EXPECT_EQ(FTable->Pager()->Stats().Windows, afterCancel) << "no load within 500 ms of the cancel";
    EXPECT_LE(afterCancel, windows + 1);
}

TEST_P(TableJumpTest, LocateAsksTheEngineFirst)
{
    FTable->SetKeysetPaging(true);
    FTable->Open();
    // This value stands in row 99990 of both fixtures. A scan there would take about 99990 / 512,
    // or 195, windows, so fewer than 10 shows that the row's position came from the engine.
    const QString last = QStringLiteral("a99990");
    EXPECT_TRUE(FTable->Locate(QStringLiteral("a"), TVariant(last), 0));
    EXPECT_EQ(FTable->FieldByName(QStringLiteral("a"))->AsString(), last);
    EXPECT_EQ(FTable->RecNo(), 99990);
    EXPECT_LT(FTable->Pager()->Stats().Windows, 10) << "a jump, not a scan of 195 windows";
    // Two failed searches may add at most two windows together. A miss costs next to nothing, as
    // no row has to be read to find out that nothing matches.
    const int windows = FTable->Pager()->Stats().Windows;
    EXPECT_FALSE(FTable->Locate(QStringLiteral("id"), TVariant(std::int64_t(-5)), 0));
    EXPECT_FALSE(FTable->Locate(QStringLiteral("a"), TVariant(QStringLiteral("none")), 0));
    EXPECT_EQ(FTable->FieldByName(QStringLiteral("a"))->AsString(), last) << "a miss stays where it was";
    EXPECT_LE(FTable->Pager()->Stats().Windows, windows + 2);
    EXPECT_TRUE(
        FTable->Lookup(QStringLiteral("id"), TVariant(std::int64_t(-7)), QStringLiteral("a")).IsNull());
}

TEST_P(TableJumpTest, LocateInAnotherOrderStillFindsTheRow)
{
    FTable->SetKeysetPaging(true);
    FTable->SetIndexFieldNames(QStringLiteral("id"));
    FTable->SetDescFields(QStringLiteral("id"));
    FTable->Open();
    // In descending order the row that was number 99998 of 100,000 becomes number 3, so the
    // position has to be worked out in the dataset's own order and not in key order.
    EXPECT_TRUE(FTable->Locate(QStringLiteral("id"), TVariant(KeyOfRow(99998)), 0));
    EXPECT_EQ(FTable->RecNo(), 3);
    EXPECT_FALSE(FTable->Locate(QStringLiteral("id"), TVariant(std::int64_t(-1)), 0));
    EXPECT_EQ(FTable->RecNo(), 3);
}

const TJumpFixture JumpFixtures[] = {{"Dense", "dense", true}, {"Gapped", "gapped", false}};

INSTANTIATE_TEST_SUITE_P(
    Engines, TableJumpTest,
    ::testing::Combine(::testing::Values(SystemEngine, CipherEngine), ::testing::ValuesIn(JumpFixtures)),
    [](const auto& info) {
        // EngineName expects the parameter info of a test on the engine alone, so one is built
        // from the first part of the pair and the index; the fixture's name completes the test
        // name.
        return EngineName({std::get<0>(info.param), info.index}) + std::get<1>(info.param).Name;
    });

// --- The lock an open reads under -------------------------------------------------------

// The connection's transaction state on its main database; an engine that cannot tell
// it passes as expected.
int MainTransactionState(const TDLSQLiteDatabase& db, int expected)
{
    // The function pointer is null when the loaded library does not have this call, so it has to
    // be tested before use.
    const TSQLite3Driver& driver = *db.SQLite3Driver();
    return driver.sqlite3_txn_state ? driver.sqlite3_txn_state(db.Handle(), "main") : expected;
}

// What the connection's change event saw of the read group while a connect ran.
class TGroupSpy : public TObject
{
public:
    explicit TGroupSpy(TDLSQLiteDatabase& db) : FDb(db) {}
    // One entry for each event, so comparing the whole list also checks how often the event came.
    std::vector<bool> Held;
    void Seen(TObject*) { Held.push_back(FDb.ReadGroupHeld()); }

private:
    TDLSQLiteDatabase& FDb;
};

// A connection on t(x, y) of three rows and a view whose first row fails, the file in the
// journal mode of the parameter.
class OpenReadLockTest : public ConnectionTest,
                         public ::testing::WithParamInterface<std::tuple<QString, const char*>>
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(std::get<0>(GetParam()));
        if (!FDriver)
            GTEST_SKIP() << std::get<0>(GetParam()).toStdString() << " cannot be loaded here";
        InitializeDataLayerFieldClasses();
        FDb = OpenNew(FDriver);
        // The mode is set before the other tests' connections open the file. WAL mode is stored in
        // the file itself, so those connections work in it too.
        FDb->Execute(
            QStringLiteral("pragma journal_mode = %1").arg(QLatin1StringView(std::get<1>(GetParam()))));
        // The inner value is the lowest 64-bit integer, which has no positive counterpart, so abs
        // raises an integer overflow. The view can be created and prepared; the error comes only
        // when a row is computed, after reading has begun.
        FDb->Execute(
            QStringLiteral("create view bad as select x, abs(-9223372036854775807 - 1) as y from t"));
    }

    // Whether another connection writes to the file at once.
    [[nodiscard]] bool OtherConnectionWrites() const
    {
        // A write that succeeds adds a row to t, which the counts in the tests below include. In
        // delete mode a read lock left behind would make the write fail. In WAL mode readers do
        // not block a writer, so there the transaction state is what reveals a leftover lock.
        TRawConnection other(*FDriver, FDb->FileName());
        return other.Exec("insert into t(y) values ('other')") == SQLITE_OK;
    }

    [[nodiscard]] int CountRows()
    {
        return FDb->GetStringValue(QStringLiteral("select count(*) from t")).toInt();
    }

    TSQLite3Driver* FDriver = nullptr;
    TOwned<TDLSQLiteDatabase> FDb;
};

TEST_P(OpenReadLockTest, ATableOpenReadsUnderOneLockAndLetsItGoOnReturn)
{
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("t"));
    std::vector<int> states;
    std::vector<bool> held;
    // Samples the state at the moment the load begins, inside Open, because after the return the
    // lock is already gone and could no longer be seen.
    table->OnLoadBegin = [&](TDataSet*) {
        states.push_back(MainTransactionState(*FDb, SQLITE_TXN_READ));
        held.push_back(FDb->ReadGroupHeld());
    };
    table->Open();
    // A list with exactly one entry also proves that the open started a single load.
    EXPECT_EQ(states, std::vector<int>{SQLITE_TXN_READ});
    EXPECT_EQ(held, std::vector<bool>{true});
    EXPECT_FALSE(FDb->ReadGroupHeld());
    EXPECT_EQ(MainTransactionState(*FDb, SQLITE_TXN_NONE), SQLITE_TXN_NONE);
    EXPECT_EQ(table->RecordCount(), 3);
    EXPECT_TRUE(OtherConnectionWrites());
    table->Refresh();
    // The fourth row is the one the other connection has just written, so the refresh read the
    // file anew instead of holding on to an old view of it.
    EXPECT_EQ(table->RecordCount(), 4);
    EXPECT_EQ(MainTransactionState(*FDb, SQLITE_TXN_NONE), SQLITE_TXN_NONE);
    EXPECT_TRUE(OtherConnectionWrites());
}

TEST_P(OpenReadLockTest, AConnectReadsUnderOneLockAndLetsItGoOnReturn)
{
    TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, FDb->FileName());
    TGroupSpy spy(*db);
    // Set before connecting, because the event being tested fires during the connect itself.
    db->OnChange = TNotifyEvent(&spy, &TGroupSpy::Seen);
    db->SetConnected(true);
    // The first change check of a connection always reports.
    EXPECT_EQ(spy.Held, std::vector<bool>{true});
    EXPECT_FALSE(db->ReadGroupHeld());
    EXPECT_EQ(MainTransactionState(*db, SQLITE_TXN_NONE), SQLITE_TXN_NONE);
    EXPECT_TRUE(OtherConnectionWrites());
    EXPECT_EQ(db->GetStringValue(QStringLiteral("select count(*) from t")), QStringLiteral("4"));
}

TEST_P(OpenReadLockTest, ATransactionOpenBeforeIsLeftAsItWas)
{
    // The insert turns the transaction into a writing one. The open must then neither take the
    // read group nor end the transaction, and it sees 4 rows including the uncommitted one. After
    // the rollback 3 are left.
    FDb->BeginTransaction();
    FDb->Execute(QStringLiteral("insert into t(y) values ('mine')"));
    TOwned<TDLTable> table = NewTable(FDb.get(), QStringLiteral("t"));
    std::vector<bool> held;
    table->OnLoadBegin = [&](TDataSet*) { held.push_back(FDb->ReadGroupHeld()); };
    table->Open();
    EXPECT_EQ(held, std::vector<bool>{false});
    EXPECT_TRUE(FDb->InTransaction());
    EXPECT_EQ(MainTransactionState(*FDb, SQLITE_TXN_WRITE), SQLITE_TXN_WRITE);
    EXPECT_EQ(table->RecordCount(), 4);
    table->Close();
    FDb->Rollback();
    EXPECT_EQ(CountRows(), 3);
    EXPECT_TRUE(OtherConnectionWrites());
}

// The connect reads the schema under the lock of its checks; a change another connection
// makes before the first open still shows in that open.
TEST_P(OpenReadLockTest, AChangeMadeElsewhereAfterTheConnectShowsInTheFirstOpen)
{
    // The order matters: the added column stays in the file that both rounds share, so the
    // unchanged case has to run first.
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed" : "unchanged");
        TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, FDb->FileName());
        db->SetConnected(true);
        if (changed) {
            // Lives only inside this block, so the other connection is closed again before the
            // datasets open.
            TRawConnection other(*FDriver, FDb->FileName());
            ASSERT_EQ(other.Exec("alter table t add column z integer default 7"), SQLITE_OK);
        }
        TOwned<TDLSQLDataSet> query(new TDLSQLDataSet);
        query->SetDatabase(db.get());
        query->SetSQLStr(QStringLiteral("select * from t"));
        TOwned<TDLTable> table = NewTable(db.get(), QStringLiteral("t"));
        // The cast gives both entries the same pointer type, which the list of the loop needs. A
        // plain query and a table dataset must each notice the new column.
        for (TDLSQLDataSet* dataSet : {query.get(), static_cast<TDLSQLDataSet*>(table.get())}) {
            dataSet->Open();
            EXPECT_EQ(dataSet->FindField(QStringLiteral("z")) != nullptr, changed);
            if (changed) {
                // The existing rows were never rewritten, so the 7 comes from the default of the
                // added column.
                EXPECT_EQ(dataSet->FieldByName(QStringLiteral("z"))->AsInteger(), 7);
            }
            EXPECT_EQ(dataSet->FieldByName(QStringLiteral("y"))->AsString(), QStringLiteral("a"));
        }
    }
}

// What an open learned of the table is kept for the next open only while the schema is as it
// was: a change another connection makes between two opens shows in the second.
TEST_P(OpenReadLockTest, AChangeMadeElsewhereBetweenTwoOpensShowsInTheSecond)
{
    TOwned<TDLSQLiteDatabase> db = NewConnection(FDriver, FDb->FileName());
    db->SetConnected(true);
    TOwned<TDLTable> table = NewTable(db.get(), QStringLiteral("t"));
    // The first open is what fills the remembered facts about the table; without it the second
    // open would have nothing outdated to get wrong.
    table->Open();
    EXPECT_EQ(table->FindField(QStringLiteral("z")), nullptr);
    table->Close();
    {
        // The braces end the other connection before the dataset opens again.
        TRawConnection other(*FDriver, FDb->FileName());
        ASSERT_EQ(other.Exec("alter table t add column z integer default 7"), SQLITE_OK);
    }
    table->Open();
    ASSERT_NE(table->FindField(QStringLiteral("z")), nullptr);
    EXPECT_EQ(table->FieldByName(QStringLiteral("z"))->AsInteger(), 7);
    EXPECT_EQ(table->FieldByName(QStringLiteral("y"))->AsString(), QStringLiteral("a"));
}

struct TFailedOpenCase
{
    const char* Name;
    QString Table;
    QString Message; // a part of the error
};

// The two cases fail at different points: a missing table before any row can be read, the view
// only when its first row is computed and the read is under way. The lock has to be released on
// both paths.
const TFailedOpenCase FailedOpenCases[] = {
    {"AMissingTable", "nothere", "nothere"},
    {"AViewFailingAtItsFirstRow", "bad", "integer overflow"},
};

TEST_P(OpenReadLockTest, AFailedOpenReportsItsErrorAndHoldsNoLock)
{
    for (const TFailedOpenCase& c : FailedOpenCases) {
        SCOPED_TRACE(c.Name);
        TOwned<TDLTable> table = NewTable(FDb.get(), c.Table);
        // Counted anew in each round, because the successful write at the end of the previous
        // round has left one more row in t.
        const int rows = CountRows();
        const QString message = MessageOf([&] { table->Open(); });
        EXPECT_TRUE(message.contains(c.Message)) << message.toStdString();
        EXPECT_FALSE(table->Active());
        EXPECT_FALSE(FDb->ReadGroupHeld());
        EXPECT_EQ(MainTransactionState(*FDb, SQLITE_TXN_NONE), SQLITE_TXN_NONE);
        EXPECT_FALSE(FDb->InTransaction());
        EXPECT_TRUE(OtherConnectionWrites());
        EXPECT_EQ(CountRows(), rows + 1);
    }
}

// Two engines with two journal modes make four runs of each test, and the mode is appended to the
// test's name after an underscore.
INSTANTIATE_TEST_SUITE_P(
    Engines, OpenReadLockTest,
    ::testing::Combine(::testing::Values(SystemEngine, CipherEngine), ::testing::Values("delete", "wal")),
    [](const auto& info) {
        return EngineName({std::get<0>(info.param), info.index}) + '_' + std::get<1>(info.param);
    });

} // namespace
