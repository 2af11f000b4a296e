/*
 * Follows text typed in a filter cell down to the rows a dataset shows. Plain string tests come
 * first: sort columns become an order clause, column names are quoted where needed, and typed text
 * becomes one condition for its field's type. TKivFilterCriteria then joins the conditions, and
 * the last suite hands the joined text to real datasets, once through a table and once through a
 * query. That suite compares row ids, so it judges what a condition means and not how it is spelt.
 */
#include "Kiv.DBGrid.Filter.h"

#include "SQLDataSetTestSupport.h"

#include "Kiv.SQLite3.Table.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// The bool of a sorted column means descending: true adds DESC, false adds no direction word.
struct TOrderCase
{
    std::vector<TGridSortColumn> Sorted;
    const char* Clause;
};

class OrderClauseTest : public ::testing::TestWithParam<TOrderCase>
{};

TEST_P(OrderClauseTest, NamesTheSortedColumnsQuotedAsStored)
{
    EXPECT_EQ(OrderClause(GetParam().Sorted), QString::fromUtf8(GetParam().Clause));
}

// An empty list gives an empty clause, not a bare "order by". Even a plain name such as Name gets
// brackets here, while FilterColumnName leaves it bare.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderClauseTest,
    ::testing::Values(TOrderCase{{}, ""},
                      TOrderCase{{{QStringLiteral("Name"), true}}, "order by [Name] DESC"},
                      TOrderCase{{{QStringLiteral("A"), false}, {QStringLiteral("B"), true}},
                                 "order by [A], [B] DESC"},
                      // A bracket inside cannot end the quoting early.
                      TOrderCase{{{QStringLiteral("a]b"), false}}, "order by \"a]b\""},
                      // A column really called [x] is not the column x.
                      TOrderCase{{{QStringLiteral("[x]"), false}}, "order by \"[x]\""},
                      TOrderCase{{{QStringLiteral("my col"), true}}, "order by [my col] DESC"}));

// The parser's keyword list answers which names are keywords.
class FilterText : public ::testing::Test
{
protected:
    // A member, so the scope spans the whole test body, and FilterConditionTest inherits it.
    TModuleScope FParser{DlParserModules(), {"Kiv.Parser.Keywords"}};
};

TEST_F(FilterText, QuotesKeywordsAndOddNamesOnly)
{
    struct TNameCase
    {
        const char* Name;
        const char* Quoted;
    };
    // Keywords match in any letter case, as select and Order show. 1st is quoted for its leading
    // digit. A name holding ] gets double quotes, because a bracketed name ends at its first ].
    for (const TNameCase& c :
         {TNameCase{"Name", "Name"}, TNameCase{"select", "[select]"}, TNameCase{"Order", "[Order]"},
          TNameCase{"my col", "[my col]"}, TNameCase{"1st", "[1st]"}, TNameCase{"a]b", "\"a]b\""},
          TNameCase{"[x]", "\"[x]\""}})
        EXPECT_EQ(FilterColumnName(QString::fromUtf8(c.Name)), QString::fromUtf8(c.Quoted)) << c.Name;
}

// Type decides what text without an operator means: "42" gives f = 42 for ftInteger but f LIKE
// '42%' for ftWideString.
struct TConditionCase
{
    const char* Typed;
    TFieldType Type;
    const char* Condition;
};

class FilterConditionTest : public FilterText, public ::testing::WithParamInterface<TConditionCase>
{};

TEST_P(FilterConditionTest, WritesEveryTypedValueAsALiteral)
{
    const TConditionCase& c = GetParam();
    EXPECT_EQ(FilterCondition(QStringLiteral("f"), c.Type, QString::fromUtf8(c.Typed)),
              QString::fromUtf8(c.Condition));
}

// Blank text gives no condition. A leading operator is split off and the rest trimmed; the rest
// stays bare only as a plain number in a numeric field, otherwise it is quoted with each '
// doubled. So "> 1 or 1=1" becomes f > '1 or 1=1', one value and no extra SQL. After like the
// typed wildcards stand and no % is added; Likewise is not the operator but a prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterConditionTest,
    ::testing::Values(
        TConditionCase{"", ftWideString, ""}, TConditionCase{"   ", ftInteger, ""},
        TConditionCase{"abc", ftWideString, "f LIKE 'abc%'"}, TConditionCase{"abc", ftMemo, "f LIKE 'abc%'"},
        TConditionCase{"O'Brien", ftWideString, "f LIKE 'O''Brien%'"},
        TConditionCase{"x'); delete from t; --", ftString, "f LIKE 'x''); delete from t; --%'"},
        TConditionCase{"42", ftInteger, "f = 42"}, TConditionCase{"-1.5e3", ftFloat, "f = -1.5e3"},
        TConditionCase{"1 or 1=1", ftInteger, "f = '1 or 1=1'"},
        TConditionCase{"0x10", ftInteger, "f = '0x10'"}, TConditionCase{"42", ftWideString, "f LIKE '42%'"},
        TConditionCase{">= 5", ftInteger, "f >= 5"}, TConditionCase{"<=5", ftInteger, "f <= 5"},
        TConditionCase{"<> 5", ftInteger, "f <> 5"}, TConditionCase{"< 5", ftInteger, "f < 5"},
        TConditionCase{">5", ftInteger, "f > 5"}, TConditionCase{"= 5", ftWideString, "f = '5'"},
        TConditionCase{"=", ftWideString, "f = ''"},
        TConditionCase{"> 1 or 1=1", ftInteger, "f > '1 or 1=1'"},
        TConditionCase{"like %a_b", ftWideString, "f LIKE '%a_b'"},
        TConditionCase{"LIKE it's", ftInteger, "f LIKE 'it''s'"},
        TConditionCase{"Likewise", ftWideString, "f LIKE 'Likewise%'"},
        TConditionCase{"2020-01-02", ftDate, "f = '2020-01-02'"}));

TEST_F(FilterText, CriteriaJoinWithAndAndTellOnlyRealChanges)
{
    TKivFilterCriteria criteria;
    int changes = 0;
    criteria.OnChanged = [&changes] { ++changes; };
    EXPECT_FALSE(criteria.Filtering());
    criteria.SetValue(QStringLiteral("name"), ftWideString, QStringLiteral("O"));
    criteria.SetValue(QStringLiteral("score"), ftInteger, QStringLiteral(">15"));
    EXPECT_EQ(criteria.FilterText(), QStringLiteral("name LIKE 'O%' AND score > 15"));
    EXPECT_TRUE(criteria.Filtering());
    EXPECT_EQ(changes, 2);
    criteria.SetValue(QStringLiteral("score"), ftInteger, QStringLiteral(">15"));
    EXPECT_EQ(changes, 2);
    // Switching off keeps the typed values: Filtering turns false, yet Value still answers >15 for
    // when the filter is switched on again.
    criteria.SetActive(false);
    EXPECT_FALSE(criteria.Filtering());
    EXPECT_EQ(criteria.Value(QStringLiteral("score")), QStringLiteral(">15"));
    criteria.SetActive(true);
    // Empty text drops the column's condition together with its AND.
    criteria.SetValue(QStringLiteral("name"), ftWideString, QString());
    EXPECT_EQ(criteria.FilterText(), QStringLiteral("score > 15"));
    criteria.Clear();
    EXPECT_TRUE(criteria.IsEmpty());
    // Six changes: two values set, off, on, the name emptied, and the clear. The repeated >15
    // added none.
    EXPECT_EQ(changes, 6);
}

TEST(FilterCells, OnlyStoredFieldsFilterAndDatesApplyOnLeaving)
{
    EXPECT_TRUE(FieldKindCanFilter(fkData));
    for (TFieldKind kind : {fkCalculated, fkLookup, fkInternalCalc, fkAggregate})
        EXPECT_FALSE(FieldKindCanFilter(kind)) << int(kind);
    for (TFieldType type : {ftDate, ftTime, ftDateTime})
        EXPECT_TRUE(FilterAppliesOnLeave(type)) << int(type);
    for (TFieldType type : {ftWideString, ftInteger, ftFloat, ftBoolean})
        EXPECT_FALSE(FilterAppliesOnLeave(type)) << int(type);
}

// The texts go to real datasets on a real engine: each selects exactly its rows and
// nothing is written, whether the table dataset puts the filter into its statement or a
// query dataset filters the rows it reads.
struct TRowCase
{
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Cells; // column, typed text
    // Exactly these rows must remain; a set, since their order is not tested.
    std::set<std::int64_t> Ids;
};

// GoogleTest finds this overload by itself and prints the case's name in messages instead of its
// raw bytes.
void PrintTo(const TRowCase& c, std::ostream* os)
{
    *os << c.Name;
}

// In TwoCells, name O alone gives rows 1 and 4 and score >15 gives 2 and 4, so only 4 meets both.
// AlwaysTrueNumber expects no row, because no score equals the text '1 or 1=1'.
const TRowCase RowCases[] = {
    {"Quote", {{"name", "O'Brien"}}, {1}},
    {"Injection", {{"name", "x'); delete from people; --"}}, {2}},
    {"AlwaysTrueText", {{"name", "1 or 1=1"}}, {3}},
    {"Prefix", {{"name", "O"}}, {1, 4}},
    {"AlwaysTrueNumber", {{"score", "1 or 1=1"}}, {}},
    {"Number", {{"score", "1"}}, {3, 5}},
    {"AtLeast", {{"score", ">= 20"}}, {2, 4}},
    {"NotEqual", {{"score", "<> 1"}}, {1, 2, 4}},
    {"Equal", {{"name", "= Obama"}}, {4}},
    {"Like", {{"name", "LIKE %bam%"}}, {4}},
    {"KeywordColumn", {{"select", "c"}}, {3}},
    {"TwoCells", {{"name", "O"}, {"score", ">15"}}, {4}},
};

class FilterOnEngine : public SQLDataSetBase, public ::testing::WithParamInterface<std::tuple<bool, TRowCase>>
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, so without an engine no connection is made and the test
        // body does not run.
        FDriver = EngineDriver(SystemEngine);
        if (!FDriver)
            GTEST_SKIP() << "the system engine cannot be loaded here";
        FDb = NewConnection(FDriver, Path(QStringLiteral("filter.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        // Rows 2 and 3 store the very texts typed in Injection and AlwaysTrueText: taken as data,
        // each finds its own row. Row 5 has a null name, which no condition on name matches.
        FDb->Execute(QStringLiteral(
            "create table people(id integer primary key, name text, score integer, \"select\" text);"
            "insert into people values (1, 'O''Brien', 10, 'a'), (2, 'x''); delete from people; --', 20, "
            "'b'), "
            "(3, '1 or 1=1', 1, 'c'), (4, 'Obama', 30, 'd'), (5, null, 1, 'e');"));
    }
};

TEST_P(FilterOnEngine, SelectsExactlyTheMatchingRowsAndWritesNothing)
{
    const auto& [table, c] = GetParam();
    TOwned<TDLSQLDataSet> ds;
    if (table) {
        auto* t = new TDLTable;
        // ds owns the table before the setters run, so an exception in one of them cannot leak it.
        ds.reset(t);
        t->SetDatabase(FDb.get());
        t->SetTableName(QStringLiteral("people"));
    } else {
        ds = NewDataSet(QStringLiteral("select * from people"));
    }
    // Opened before the criteria are built, because each field's type decides how its text is
    // written.
    ds->Open();
    TKivFilterCriteria criteria;
    for (const auto& [column, typed] : c.Cells) {
        TField* field = ds->FieldByName(QString::fromUtf8(column));
        ASSERT_NE(field, nullptr) << column;
        criteria.SetValue(field->FieldName(), field->DataType(), QString::fromUtf8(typed));
    }
    // Taken after the inserts of SetUp, so a later difference can only come from applying the
    // filter or reading the rows.
    const std::int64_t changes = FDb->GetTotalChanges();
    ds->SetFilterText(criteria.FilterText());
    ds->SetFiltered(criteria.Filtering());
    std::set<std::int64_t> ids;
    for (ds->First(); !ds->Eof(); ds->Next())
        ids.insert(ds->FieldByName(QStringLiteral("id"))->AsLargeInt());
    EXPECT_EQ(ids, c.Ids) << criteria.FilterText().toStdString();
    EXPECT_EQ(FDb->GetTotalChanges(), changes);
    EXPECT_EQ(FDb->GetRecordCount(QStringLiteral("select * from people")), 5);
}

INSTANTIATE_TEST_SUITE_P(Rows, FilterOnEngine,
                         ::testing::Combine(::testing::Bool(), ::testing::ValuesIn(RowCases)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, TRowCase>>& info) {
                             // Gives names such as Table_Quote and Query_Quote; two dataset kinds
                             // times twelve cases make 24 tests.
                             return std::string(std::get<0>(info.param) ? "Table_" : "Query_") +
                                    std::get<1>(info.param).Name;
                         });

} // namespace
