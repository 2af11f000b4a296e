#include "Kiv.SQLite3.Table.h"

#include "ConnectionTestSupport.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.MemDataSet.h"

namespace {

// --- Statement pieces ----------------------------------------------------------------

struct TOrderCase
{
    const char* Name;
    QString Fields;
    QString Desc;
    QString Order;
};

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
    int Offset;
    int Limit;
    QString Clause;
};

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
    QStringList Master;
    QString Filter;
    QString Order;
    QString Limit;
    QString Tail; // what follows the base statement
};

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
    const QString base = QStringLiteral("select _rowid_ as _rowid_, * from [t]");
    const TJoinCase& c = GetParam();
    EXPECT_EQ(JoinTableSelectText(base, c.Master, c.Filter, c.Order, c.Limit), base + c.Tail);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectTextTest, ::testing::ValuesIn(JoinCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Master-detail terms ----------------------------------------------------------------

// A one-row master whose fields hold one value of each kind, and a connection whose detail
// table stores the same values in columns of every affinity.
class MasterTermTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!FDriver)
            return;
        InitializeDataLayerFieldClasses();
        InitializeFloatFields();
        FMaster.CreateField(QStringLiteral("i"), ftLargeint);
        FMaster.CreateField(QStringLiteral("s"), ftWideString)->SetSize(20);
        FMaster.CreateField(QStringLiteral("f"), ftFloat);
        FMaster.CreateField(QStringLiteral("b"), ftBlob);
        FMaster.CreateField(QStringLiteral("n"), ftLargeint);
        FMaster.CreateDataSet();
        FMaster.Open();
        FMaster.Append();
        FMaster.FieldByName(QStringLiteral("i"))->SetAsLargeInt(5);
        FMaster.FieldByName(QStringLiteral("s"))->SetAsString(QStringLiteral("O'Brien"));
        FMaster.FieldByName(QStringLiteral("f"))->SetAsFloat(1.5);
        FMaster.FieldByName(QStringLiteral("b"))->SetAsBytes(QByteArray("\x01\x02", 2));
        FMaster.Post();
        FDb = OpenNew(FDriver);
        FDb->Execute(QStringLiteral(
            "create table d(id integer primary key, plain, num integer, txt text, fl real, bl blob, nul);"
            "insert into d(plain, num, txt, fl, bl, nul) values (5, 5, 'O''Brien', 1.5, x'0102', null);"
            "insert into d(plain, num, txt, fl, bl, nul) values ('5', 6, 'x', 2.5, x'03', 1);"));
    }

    QString Term(const char* detail, const char* master)
    {
        return MasterDetailTerm(QString::fromLatin1(detail),
                                FMaster.FieldByName(QString::fromLatin1(master)));
    }

    // The ids of d's rows that match the term.
    QStringList Matches(const QString& term)
    {
        QStringList ids;
        FDb->GetColumnValues(
            QStringLiteral("select id from d where ") + term + QStringLiteral(" order by id"), ids, 0);
        return ids;
    }

    TDLMemDataSet FMaster;
    TOwned<TDLSQLiteDatabase> FDb;
};

TEST_P(MasterTermTest, ANullMasterValueAsksForNull)
{
    EXPECT_EQ(Term("nul", "n"), QStringLiteral("([nul] IS NULL )"));
    EXPECT_EQ(Matches(Term("nul", "n")), QStringList{"1"});
}

TEST_P(MasterTermTest, ValuesAreLiteralsOfTheirStoredKind)
{
    EXPECT_EQ(Term("num", "i"), QStringLiteral("([num] = 5)"));
    EXPECT_EQ(Term("txt", "s"), QStringLiteral("([txt] = 'O''Brien')"));
    EXPECT_EQ(Term("fl", "f"), QStringLiteral("([fl] = 1.5)"));
    EXPECT_EQ(Term("bl", "b"), QStringLiteral("([bl] = x'0102')"));
    for (const auto& [detail, master] : {std::pair{"num", "i"}, {"txt", "s"}, {"fl", "f"}, {"bl", "b"}})
        EXPECT_EQ(Matches(Term(detail, master)), QStringList{"1"}) << detail;
}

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
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!FDriver)
            return;
        FDb = OpenNew(FDriver);
    }

    QString Script(const QString& table, bool withoutRowID = false, bool strict = false,
                   const std::function<bool(const QString&)>& hasField = {})
    {
        return CreateTableScript(*FDb, table, FDefs, FIndexes, withoutRowID, strict, hasField);
    }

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
    TSQLiteFieldDefs FDefs;
    TIndexDefs FIndexes;
};

TEST_P(CreateScriptTest, PrimaryAndUniqueIndexWithCaseAndDirection)
{
    AddDef(QStringLiteral("id"), ftLargeint, 0, true);
    AddDef(QStringLiteral("name"), ftWideString, 40);
    AddDef(QStringLiteral("code"), ftLargeint);
    FIndexes.Add(QStringLiteral("pk"), QStringLiteral("id"), TIndexOptions(ixPrimary | ixUnique));
    TIndexDef& unique = FIndexes.Add(QStringLiteral("ux"), QStringLiteral("name;code"), ixUnique);
    unique.CaseInsFields = QStringLiteral("name");
    unique.DescFields = QStringLiteral("code");

    const QString script = Script(QStringLiteral("k"));
    EXPECT_EQ(script.count(QStringLiteral("CREATE TABLE"), Qt::CaseInsensitive), 1) << script.toStdString();
    EXPECT_EQ(script.count(QStringLiteral("CREATE UNIQUE INDEX"), Qt::CaseInsensitive), 1);
    FDb->Execute(script);

    EXPECT_EQ(PragmaRows(QStringLiteral("pragma table_info(k)")),
              (QStringList{"0|id|" + FDb->DataTypeToSQLStr(ftLargeint) + "|1||1",
                           "1|name|" + FDb->DataTypeToSQLStr(ftWideString) + "(40)|0||0",
                           "2|code|" + FDb->DataTypeToSQLStr(ftLargeint) + "|0||0"}));
    // seqno|cid|name|desc|coll|key of the key columns.
    QStringList keyColumns = PragmaRows(QStringLiteral("pragma index_xinfo(ux)"));
    keyColumns = keyColumns.mid(0, 2);
    EXPECT_EQ(keyColumns, (QStringList{"0|1|name|0|NOCASE|1", "1|2|code|1|BINARY|1"}));
    EXPECT_EQ(PragmaRows(QStringLiteral("select type, name from sqlite_master order by name")),
              (QStringList{"table|k", "table|t", "index|ux"}));
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select count(*) from sqlite_master where type = 'index'")),
              QStringLiteral("1"))
        << "the integer key is the rowid itself, so no index stands for the primary definition";
}

TEST_P(CreateScriptTest, AnotherSchemaAndAWithoutRowidTable)
{
    const QString aux = CreateFile(FDriver, QStringLiteral("aux.db"));
    FDb->Attach(aux, QStringLiteral("aux"));
    AddDef(QStringLiteral("code"), ftWideString, 8, true);
    AddDef(QStringLiteral("v"), ftFloat);
    FIndexes.Add(QString(), QStringLiteral("code"), TIndexOptions(ixPrimary | ixUnique)).DescFields =
        QStringLiteral("CODE");
    FIndexes.Add(QStringLiteral("iv"), QStringLiteral("v"), 0);
    FDb->Execute(Script(QStringLiteral("aux.w"), true));
    EXPECT_TRUE(FDb->IsWithoutRowID(QStringLiteral("aux.w")));
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select count(*) from aux.sqlite_master where name = 'iv'")),
              QStringLiteral("1"));
    EXPECT_EQ(FDb->GetStringValue(QStringLiteral("select count(*) from main.sqlite_master where name = 'w'")),
              QStringLiteral("0"));
    EXPECT_EQ(PragmaRows(QStringLiteral("pragma aux.index_xinfo(sqlite_autoindex_w_1)")).value(0),
              QStringLiteral("0|0|code|1|BINARY|1"))
        << "the key is stored descending";
}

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
    int Scale;
    QString Suffix; // after the type name
};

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
        FDefs.Clear();
        TSQLiteFieldDef& def = AddDef(QStringLiteral("v"), ftFloat, c.Size);
        def.Precision = c.Precision;
        def.Scale = c.Scale;
        const QString table = QStringLiteral("s_") + QString::fromLatin1(c.Name);
        FDb->Execute(Script(table));
        EXPECT_EQ(PragmaRows(QStringLiteral("pragma table_info(%1)").arg(table)).value(0).section(u'|', 2, 2),
                  FDb->DataTypeToSQLStr(ftFloat) + c.Suffix);
    }
}

TEST_P(CreateScriptTest, StrictTablesOnEnginesThatHaveThem)
{
    if (GetParam() == CipherEngine)
        GTEST_SKIP() << "SQLCipher's engine 3.15.2 predates STRICT tables";
    AddDef(QStringLiteral("n"), ftLargeint);
    AddDef(QStringLiteral("s"), ftWideString);
    FDb->Execute(Script(QStringLiteral("st"), false, true));
    EXPECT_TRUE(FDb->IsStrict(QStringLiteral("st")));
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
    const char* Name;
    TFieldType Type;
    int Size;
    TVariant Value;
    bool StoredAsInteger;
    QStringList Rows; // ids of the rows the condition holds for; empty text: no condition
};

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

TEST_F(ConnectionTest, LocateCandidatesNeverLeaveOutARowTheSearchWouldMatch)
{
    TSQLite3Driver* driver = EngineDriver(SystemEngine);
    if (!driver)
        GTEST_SKIP() << "libsqlite3.so.0 cannot be loaded here";
    InitializeDataLayerFieldClasses();
    TOwned<TDLSQLiteDatabase> db = OpenNew(driver);
    db->Execute(QStringLiteral("create table v(id integer primary key, x);"
                               "insert into v(x) values (5), ('5'), (5.0), ('abc'), (null), (7), (x'616263'),"
                               "('it''s');"));
    for (const TCandidateCase& c : CandidateCases) {
        SCOPED_TRACE(c.Name);
        TDLMemDataSet holder;
        TField* field = holder.CreateField(QStringLiteral("x"), c.Type);
        field->SetSize(c.Size);
        const QString condition = LocateCandidateCondition(*field, c.Value, 0, c.StoredAsInteger);
        ASSERT_FALSE(condition.isEmpty());
        QStringList ids;
        db->GetColumnValues(
            QStringLiteral("select id from v where ") + condition + QStringLiteral(" order by id"), ids, 0);
        EXPECT_EQ(ids, c.Rows) << condition.toStdString();
    }
}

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

} // namespace
