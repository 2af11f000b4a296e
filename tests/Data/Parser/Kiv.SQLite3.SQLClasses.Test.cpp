/*
 * Builds SQL statement trees node by node, renders them with Text() and compares the result with
 * exact strings, down to line breaks and trailing blanks. Small helpers make owned nodes, the case
 * tables combine them into trees, and one parameterized test renders each tree twice and then lets
 * a real SQLite engine prepare the text, unless no engine is there or it is too old for the form.
 * The other tests work on the parts below that: the text builder, the item and object lists, the
 * keys of ATTACH, and the storage, threads and memory behind the nodes. Keyword case, function
 * case and indent width are process-wide, so a test that changes them has to use the fixture that
 * resets them, because the expected strings elsewhere rest on the defaults.
 */
#include "Kiv.SQLite3.SQLClasses.h"

#include "Kiv.Parser.KeyRedaction.h"
#include "Kiv.SQLite3.BaseParser.h"
#include "Kiv.SQLite3.HelperParser.h"
#include "TestEngine.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QFile>

#include <functional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// Restores the process-wide rendering settings after a test changed them.
class RenderingSettings : public ::testing::Test
{
protected:
    // Runs after a failed assertion too, so a test that stops halfway with lower-case keywords or
    // a four-blank indent does not spoil the expected strings of the tests after it.
    void TearDown() override { InitializeSQLClasses(); }
};

// Hands the text to the constructor of TExpr. Names in it come out as written: Raw("a > 0")
// renders as a > 0, whereas a token of kind stIdentifier holding a renders as [a]. The expected
// strings therefore show brackets just where a node holds a name as a name.
TOwned<TExpr> Raw(const char* text)
{
    return MakeSQL<TExpr>(QString::fromUtf8(text));
}

// Builds an expression from tokens whose kind decides the rendering: an stIdentifier is bracketed
// and an stKeyword follows the keyword case. Use this in place of Raw where the quoting or the
// case of single words matters.
TOwned<TExpr> Items(std::initializer_list<std::pair<TSQLToken, const char*>> items)
{
    auto expr = MakeSQL<TExpr>();
    for (const auto& [kind, text] : items)
        expr->Add(kind, QString::fromUtf8(text));
    return expr;
}

// The name goes in through SetColumnName, so it is rendered as an identifier, [a]. ExprColumn
// below stores an expression instead, and its text stays unbracketed.
TOwned<TResultColumn> ColumnRef(const char* name)
{
    auto column = MakeSQL<TResultColumn>();
    column->SetColumnName(QString::fromUtf8(name));
    return column;
}

// An empty alias means no alias. With one, useAs decides whether the word AS is written: "a + 1"
// with alias n gives a + 1 AS [n] when it is true, and "b" with alias m gives b [m] when it is
// false.
TOwned<TResultColumn> ExprColumn(const char* text, const char* alias = "", bool useAs = false)
{
    auto column = MakeSQL<TResultColumn>();
    column->SetExpr(Raw(text));
    column->SetColumnAlias(QString::fromUtf8(alias));
    column->UseAs = useAs;
    return column;
}

// Makes a source with a single table and no joins; callers add further tables to its Joins list.
TOwned<TJoinSource> From(const char* table)
{
    return MakeSQL<TJoinSource>(MakeSQL<TSingleSourceTable>(QString::fromUtf8(table)));
}

// An empty table name leaves the core without a join source, so no FROM is rendered; callers pass
// "" when they want that or when they set a join source of their own afterwards. The name must not
// be a null pointer, as its first character is read.
TOwned<TSelectCore> Core(std::initializer_list<const char*> columns, const char* table)
{
    auto core = MakeSQL<TSelectCore>();
    for (const char* column : columns)
        core->Columns.Add(ColumnRef(column));
    if (*table)
        core->SetJoinSource(From(table));
    return core;
}

// WHERE, GROUP BY, HAVING and the join source are set on the core, reached through SelectCore().
// ORDER BY, LIMIT and further compound parts belong to the statement itself.
TOwned<TSelectStmt> Select(std::initializer_list<const char*> columns, const char* table)
{
    return MakeSQL<TSelectStmt>(Core(columns, table));
}

// A core with a row in Values and no columns renders as VALUES (1, 'x') instead of SELECT. This
// gives one row; the insert cases use it as their source.
TOwned<TSelectStmt> ValuesRow(std::initializer_list<const char*> values)
{
    auto core = MakeSQL<TSelectCore>();
    auto row = std::make_unique<TExprList>();
    for (const char* value : values)
        row->Add(Raw(value));
    core->Values.push_back(std::move(row));
    return MakeSQL<TSelectStmt>(std::move(core));
}

// The direction is optional: Term("b", "DESC") renders as b DESC and an empty direction writes
// nothing after the term.
TOwned<TOrderingTerm> Term(const char* text, const char* dir = "")
{
    auto term = MakeSQL<TOrderingTerm>(Raw(text));
    term->OrderDir = QString::fromUtf8(dir);
    return term;
}

// The type is split at blanks because the model keeps it as a list of words: "UNSIGNED BIG INT"
// becomes three. An empty type leaves the word list alone, and the definition is then just the
// name.
TOwned<TColumnDef> Column(const char* name, const char* type = "")
{
    auto def = MakeSQL<TColumnDef>(QString::fromUtf8(name));
    if (*type)
        def->TypeName().Names = QString::fromUtf8(type).split(u' ');
    return def;
}

// Gives the plain form [a] = 1, which needs exactly one column in the item; TUpdateItem raises an
// assertion when it renders that form with two. The form with a column list is built by hand where
// a case needs it.
TOwned<TUpdateItem> Assign(const char* column, const char* value)
{
    auto item = MakeSQL<TUpdateItem>();
    item->Columns << QString::fromUtf8(column);
    item->Values.Add(Raw(value));
    return item;
}

TOwned<TQualifiedTableName> Target(const char* table)
{
    return MakeSQL<TQualifiedTableName>(QString::fromUtf8(table));
}

// The first argument is an empty expression pointer, so the column name is what gets rendered. An
// index column that holds an expression renders that in place of the name.
TOwned<TIndexColumn> IndexOn(const char* column, const char* collation = "", const char* order = "")
{
    return MakeSQL<TIndexColumn>(TOwned<TExpr>(), QString::fromUtf8(column), QString::fromUtf8(collation),
                                 QString::fromUtf8(order));
}

// An empty column list renders as REFERENCES [p] with no parentheses, which in SQL refers to the
// parent's primary key.
TOwned<TForeignKeyClause> References(const char* table, std::initializer_list<const char*> columns)
{
    auto clause = MakeSQL<TForeignKeyClause>();
    clause->ParentTable = QString::fromUtf8(table);
    for (const char* column : columns)
        clause->ParentColumns << QString::fromUtf8(column);
    return clause;
}

// One model and the exact text it renders; every such text must prepare on the engine.
struct TRenderCase
{
    // Becomes part of the googletest test name, so it may hold just letters, digits and
    // underscores and must be unique within its case table.
    const char* Name;
    // Builds a new tree on each call. The lambdas return owned pointers to the concrete statement
    // types, which convert to the base here.
    std::function<TOwned<TSQLBase>()> Build;
    // The text in full, compared character by character: blanks at the end of a line and CR LF
    // between lines count.
    QString Expected;
    // The engine version that first accepts this form; 0: every engine here.
    int MinEngineVersion = 0;
};

// googletest finds this overload by argument type and prints the name when a case fails; without
// it the struct would be shown as raw bytes.
void PrintTo(const TRenderCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Joins with CR LF and puts nothing after the last line: {"SELECT [a]", "FROM   [t]"} gives one
// line break. A text that ends in a line break needs one more, possibly blank, entry.
QString Lines(std::initializer_list<const char*> lines)
{
    QStringList list;
    for (const char* line : lines)
        list << QString::fromUtf8(line);
    return list.join(QStringLiteral("\r\n"));
}

// Tables the rendered statements refer to.
const char* const EngineSchema = "CREATE TABLE t(id INTEGER PRIMARY KEY, a, b, c, name TEXT, x);"
                                 "CREATE TABLE p(id INTEGER PRIMARY KEY, k UNIQUE);"
                                 "CREATE TABLE u(id INTEGER PRIMARY KEY, a, b);"
                                 "CREATE TABLE log(msg);"
                                 "CREATE INDEX t_a ON t(a);"
                                 "CREATE VIEW v AS SELECT a FROM t;";

// Shares one engine, already loaded with EngineSchema, among the cases of an instantiation, so
// that each case does not pay for opening it. The cases count on finding the tables, the index and
// the view of that schema.
class Rendering : public ::testing::TestWithParam<TRenderCase>
{
protected:
    // googletest runs this once for each instantiation (Select, Change, Create and so on), since
    // each of them is a test suite of its own. Execute returns its error text, and an empty string
    // means success.
    static void SetUpTestSuite()
    {
        FEngine = new TEngineDatabase;
        if (FEngine->Available()) {
            ASSERT_EQ(FEngine->Execute(QString::fromUtf8(EngineSchema)), QString());
        }
    }
    static void TearDownTestSuite()
    {
        // Setting the pointer back to null leaves nothing dangling between two instantiations; the
        // next one makes a new engine in the same static member.
        delete FEngine;
        FEngine = nullptr;
    }

    static TEngineDatabase* FEngine;
};

TEngineDatabase* Rendering::FEngine = nullptr;

// The comparison with the expected text comes first and needs no engine, so it also counts on a
// machine without one: a failure recorded before GTEST_SKIP still fails the test.
TEST_P(Rendering, GivesTheCanonicalTextThatTheEngineAccepts)
{
    const TRenderCase& c = GetParam();
    TOwned<TSQLBase> node = c.Build();
    const QString text = node->Text();
    EXPECT_EQ(text, c.Expected);
    // Rendering must not change the tree or leave state behind. A statement whose second text
    // differs from its first would be caught here.
    EXPECT_EQ(node->Text(), text) << "a second rendering differs";
    if (!FEngine->Available()) {
        GTEST_SKIP() << "no engine: " << FEngine->Problem().toStdString();
    }
    // Version numbers follow SQLite's numeric form, major * 1000000 + minor * 1000 + patch, so
    // 3045000 is 3.45.0. The text has been compared by now, so an older engine skips just the
    // prepare step.
    if (FEngine->VersionNumber() < c.MinEngineVersion) {
        GTEST_SKIP() << "engine " << FEngine->VersionNumber() << " predates this form";
    }
    // Prepares the text that was really rendered, not the expected one, and prints it when the
    // engine objects. An empty result means that it was accepted.
    EXPECT_EQ(FEngine->Prepare(text), QString()) << text.toStdString();
}

// One result column stays on the SELECT line; two or more each get a line of their own, aligned
// under the end of the head. "SELECT " is 7 characters wide, hence 7 blanks. The result columns
// keep a blank after their comma, and that blank is part of the expected text.
const TRenderCase SelectCases[] = {
    {"SelectTwoColumnsWhereOrderBy",
     [] {
         auto stmt = Select({"a", "b"}, "t");
         stmt->SelectCore()->SetWhere(Raw("a > 0"));
         // Two ordering terms move below ORDER  BY with 10 blanks, the width of "ORDER  BY ".
         // Unlike result columns and GROUP BY terms, they have no blank after the comma.
         stmt->AddOrderingTerm(Term("a"));
         stmt->AddOrderingTerm(Term("b", "DESC"));
         return stmt;
     },
     Lines({"SELECT ", "       [a], ", "       [b]", "FROM   [t]", "WHERE  a > 0", "ORDER  BY",
            "          a,", "          b DESC"})},
    {"SelectOneColumnOneTerm",
     [] {
         auto stmt = Select({"a"}, "t");
         stmt->AddOrderingTerm(Term("a"));
         return stmt;
     },
     Lines({"SELECT [a]", "FROM   [t]", "ORDER  BY a"})},
    {"SelectAllDistinctPadsColumnsToTheHead",
     [] {
         // The head is now "SELECT DISTINCT ", 16 characters, so the columns are indented by 16
         // blanks instead of 7.
         auto stmt = Select({"a", "b"}, "t");
         stmt->SelectCore()->Distinct = true;
         return stmt;
     },
     Lines({"SELECT DISTINCT ", "                [a], ", "                [b]", "FROM   [t]"})},
    {"SelectQualifiedStarAndAliases",
     [] {
         auto core = MakeSQL<TSelectCore>();
         auto star = MakeSQL<TResultColumn>();
         // All together with a table name gives [t].*, where the star itself stays unquoted.
         star->All = true;
         star->SetTableName(QStringLiteral("t"));
         core->Columns.Add(std::move(star));
         core->Columns.Add(ExprColumn("a + 1", "n", true));
         core->Columns.Add(ExprColumn("b", "m", false));
         core->SetJoinSource(From("t"));
         return MakeSQL<TSelectStmt>(std::move(core));
     },
     Lines({"SELECT ", "       [t].*, ", "       a + 1 AS [n], ", "       b [m]", "FROM   [t]"})},
    {"GroupByHavingAndLimitOffset",
     [] {
         auto stmt = Select({"a"}, "t");
         stmt->SelectCore()->AddGroupByTerm(Raw("a"));
         stmt->SelectCore()->SetHaving(Raw("count(*) > 1"));
         // The keyword is stored as text beside its expression; for the offset it is either OFFSET
         // or a comma, which is how the model tells the two spellings apart.
         stmt->SetLimit(QStringLiteral("LIMIT"));
         stmt->SetLimitExpr(Raw("10"));
         stmt->SetOffset(QStringLiteral("OFFSET"));
         stmt->SetOffsetExpr(Raw("5"));
         return stmt;
     },
     Lines({"SELECT [a]", "FROM   [t]", "GROUP  BY a", "HAVING count(*) > 1", "LIMIT 10", "OFFSET 5"})},
    {"GroupByTwoTermsAndLimitCommaForm",
     [] {
         auto stmt = Select({"a"}, "t");
         stmt->SelectCore()->AddGroupByTerm(Raw("a"));
         stmt->SelectCore()->AddGroupByTerm(Raw("b"));
         // Values are kept in the order they are written. In SQLite "LIMIT 5, 10" skips 5 rows and
         // returns 10, so in the comma form the limit expression holds the rows to skip and the
         // offset expression the number of rows to return.
         stmt->SetLimit(QStringLiteral("LIMIT"));
         stmt->SetLimitExpr(Raw("5"));
         stmt->SetOffset(QStringLiteral(","));
         stmt->SetOffsetExpr(Raw("10"));
         return stmt;
     },
     Lines({"SELECT [a]", "FROM   [t]", "GROUP  BY", "          a, ", "          b", "LIMIT 5", ", 10"})},
    {"CommaJoinPutsTheSecondTableInColumnEight",
     [] {
         // A comma is attached to the end of the previous line, and the next table starts under
         // the first one after 7 blanks, the width of "FROM   ". Joins written as words begin a
         // line of their own together with their table.
         auto stmt = Select({"a"}, "t");
         stmt->SelectCore()->JoinSource()->Joins.Add(
             MakeSQL<TJoinItem>(QStringLiteral(","), MakeSQL<TSingleSourceTable>(u"p"_qs)));
         return stmt;
     },
     Lines({"SELECT [a]", "FROM   [t],", "       [p]"})},
    {"LeftJoinOnAndUsingWithAliases",
     [] {
         // Passing "" leaves the join source unset, because the one built below replaces it.
         auto core = Core({"a"}, "");
         auto first = MakeSQL<TSingleSourceTable>(u"t"_qs);
         first->TableAlias = QStringLiteral("x1");
         first->UseAs = true;
         auto join = MakeSQL<TJoinSource>(std::move(first));
         auto on = MakeSQL<TJoinConstraint>();
         // The kind is given in lower case on purpose: it is rendered as a keyword and must come
         // out as ON.
         on->Kind = QStringLiteral("on");
         on->SetExpr(Raw("x1.id = p.id"));
         join->Joins.Add(
             MakeSQL<TJoinItem>(u"LEFT OUTER JOIN"_qs, MakeSQL<TSingleSourceTable>(u"p"_qs), std::move(on)));
         auto usingColumns = MakeSQL<TJoinConstraint>();
         usingColumns->Kind = QStringLiteral("USING");
         // Both t and u have a column a. Naming it in USING merges the two, so the unqualified [a]
         // in the result list is not ambiguous for the engine.
         usingColumns->Columns << QStringLiteral("id") << QStringLiteral("a");
         join->Joins.Add(
             MakeSQL<TJoinItem>(u"JOIN"_qs, MakeSQL<TSingleSourceTable>(u"u"_qs), std::move(usingColumns)));
         core->SetJoinSource(std::move(join));
         return MakeSQL<TSelectStmt>(std::move(core));
     },
     Lines({"SELECT [a]", "FROM   [t] AS [x1]", "       LEFT OUTER JOIN [p] ON x1.id = p.id",
            "       JOIN [u] USING([id], [a])"})},
    {"SubQueryAndTableFunctionAliasesAsWritten",
     [] {
         auto core = MakeSQL<TSelectCore>();
         core->Columns.Add(ExprColumn("q.a"));
         core->Columns.Add(ExprColumn("j.value"));
         // The inner select is shifted to the column after its parenthesis: "FROM   (" is 8
         // characters, so its second line starts with 8 blanks. The aliases q and j are expected
         // as written, without the brackets that a table alias such as [x1] gets.
         auto sub = MakeSQL<TSingleSourceSelect>();
         sub->SetSelectStmt(Select({"a"}, "t"));
         sub->SelectAlias = QStringLiteral("q");
         auto join = MakeSQL<TJoinSource>(std::move(sub));
         auto function = MakeSQL<TSingleSourceFunction>();
         function->SetExpr(Raw("json_each('[1]')"));
         function->FunctionAlias = QStringLiteral("j");
         function->UseAs = true;
         join->Joins.Add(MakeSQL<TJoinItem>(u","_qs, std::move(function)));
         core->SetJoinSource(std::move(join));
         return MakeSQL<TSelectStmt>(std::move(core));
     },
     Lines({"SELECT ", "       q.a, ", "       j.value", "FROM   (SELECT [a]", "        FROM   [t]) q,",
            "       json_each('[1]') AS j"})},
    {"IndexedByAndNotIndexed",
     [] {
         auto core = Core({"a"}, "");
         auto source = MakeSQL<TSingleSourceTable>(u"t"_qs);
         // The index name is written unquoted, INDEXED BY t_a. NOT INDEXED, set on the other table
         // below, is followed by a blank even at the end of the statement, and the expected text
         // includes it.
         source->SetIndexedBy(QStringLiteral("t_a"));
         auto join = MakeSQL<TJoinSource>(std::move(source));
         auto other = MakeSQL<TSingleSourceTable>(u"p"_qs);
         other->NotIndexed = true;
         join->Joins.Add(MakeSQL<TJoinItem>(u"CROSS JOIN"_qs, std::move(other)));
         core->SetJoinSource(std::move(join));
         return MakeSQL<TSelectStmt>(std::move(core));
     },
     Lines({"SELECT [a]", "FROM   [t] INDEXED BY t_a", "       CROSS JOIN [p] NOT INDEXED "})},
    {"CompoundValuesAndWindow",
     [] {
         auto stmt = Select({"a"}, "t");
         auto core = MakeSQL<TSelectCore>();
         // Each row is a list of its own in Values, and the second goes on a new line under the
         // first, after the 7 characters of "VALUES ". The core has no columns, so no SELECT is
         // written for it.
         for (const char* value : {"1", "2"}) {
             auto row = std::make_unique<TExprList>();
             row->Add(Raw(value));
             core->Values.push_back(std::move(row));
         }
         stmt->CompoundSelectCores.Add(MakeSQL<TCompoundSelectCore>(u"UNION ALL"_qs, std::move(core)));
         auto windowed = Core({}, "t");
         windowed->Columns.Add(ExprColumn("sum(a) OVER w"));
         // The definition holds its parentheses as tokens, while the renderer adds the name and AS
         // in front. Keywords given in lower case come out as ORDER BY and the identifier as [a].
         // Each part of this compound yields one column, as SQLite demands equal counts.
         auto window = MakeSQL<TWindowDefn>();
         window->Name = QStringLiteral("w");
         window->Add(stOpenParen, u"("_qs);
         window->Add(stKeyword, u"order"_qs);
         window->Add(stKeyword, u"by"_qs);
         window->Add(stIdentifier, u"a"_qs);
         window->Add(stCloseParen, u")"_qs);
         windowed->AddWindowDefn(std::move(window));
         stmt->CompoundSelectCores.Add(MakeSQL<TCompoundSelectCore>(u"union"_qs, std::move(windowed)));
         return stmt;
     },
     Lines({"SELECT [a]", "FROM   [t]", "UNION ALL", "VALUES (1), ", "       (2)", "UNION",
            "SELECT sum(a) OVER w", "FROM   [t]", "WINDOW w AS (ORDER BY [a])"})},
    {"WithTwoCtesIndentsEachAndEndsWithTheComma",
     [] {
         auto with = MakeSQL<TWithStmt>();
         for (const char* name : {"c1", "c2"}) {
             auto cte = MakeSQL<TCte>();
             auto cteName = MakeSQL<TCteTableName>(QString::fromUtf8(name));
             // The column list renames the selected column a to n, which is why the main statement
             // can select n from c1.
             cteName->Columns << QStringLiteral("n");
             cte->SetCteTableName(std::move(cteName));
             cte->SetSelectStmt(Select({"a"}, "t"));
             with->Ctes.Add(std::move(cte));
         }
         // Set on the second entry alone, so that both spellings, AS( and AS MATERIALIZED(, appear
         // in one text. The list owns the entry by now and is indexed to reach it.
         with->Ctes[1]->Materialized = true;
         with->SetMainStmt(Select({"n"}, "c1"));
         return with;
     },
     Lines({"WITH", "  [c1]([n]) AS(", "    SELECT [a]", "    FROM   [t]", "  ),",
            "  [c2]([n]) AS MATERIALIZED(", "    SELECT [a]", "    FROM   [t]", "  )", "SELECT [n]",
            "FROM   [c1]"})},
};

// The last argument turns a case into its test name. googletest aborts on a repeated or malformed
// name, so the Name fields have to stay plain and distinct.
INSTANTIATE_TEST_SUITE_P(Select, Rendering, ::testing::ValuesIn(SelectCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// These statements use the general indent of two blanks in place of the column alignment of
// SELECT. A single column stays on one line, ([k]), while several columns get a line each after an
// opening parenthesis on its own line.
const TRenderCase ChangeCases[] = {
    {"InsertTwoColumnsFromValues",
     [] {
         auto insert = MakeSQL<TInsertStmt>();
         insert->TableName = QStringLiteral("t");
         insert->Columns << QStringLiteral("a") << QStringLiteral("b");
         insert->SetSelectStmt(ValuesRow({"1", "'x'"}));
         return insert;
     },
     Lines({"INSERT INTO [t]", "  (", "  [a], ", "  [b])", "  VALUES (1, 'x')"})},
    {"InsertDefaultValuesIgnoresColumns",
     [] {
         auto insert = MakeSQL<TInsertStmt>();
         // InsertKind carries the words in front of INTO, conflict handling included, and is
         // rendered in the keyword case.
         insert->InsertKind = QStringLiteral("insert or replace");
         insert->SetDatabaseName(QStringLiteral("main"));
         insert->TableName = QStringLiteral("t");
         // The column is set so that its absence from the expected text shows that DEFAULT VALUES
         // suppresses the column list.
         insert->Columns << QStringLiteral("a");
         insert->SetDefaultValues(true);
         return insert;
     },
     Lines({"INSERT OR REPLACE INTO [main].[t]", "  DEFAULT VALUES"})},
    {"InsertUpsertNothingAndUpdateWithReturning",
     [] {
         auto insert = MakeSQL<TInsertStmt>();
         insert->TableName = QStringLiteral("p");
         // The alias is needed by the second upsert clause, whose expressions refer to n.id and
         // n.k.
         insert->SetAlias(QStringLiteral("n"));
         insert->Columns << QStringLiteral("k");
         insert->SetSelectStmt(ValuesRow({"1"}));
         auto nothing = MakeSQL<TUpsertClause>();
         auto target = std::make_unique<TSQLObjectList<TIndexColumn>>();
         // The conflict target must match a unique constraint, or the engine refuses the
         // statement; column k of table p is declared UNIQUE for that.
         target->Add(IndexOn("k"));
         nothing->SetIndexedColumns(std::move(target));
         nothing->SetConflictWhereExpr(Raw("k > 0"));
         nothing->Nothing = true;
         insert->UpsertClauses.Add(std::move(nothing));
         // This clause has no conflict target. SQLite permits that for the last ON CONFLICT clause
         // alone, so the order of the two clauses matters to the prepare step.
         auto update = MakeSQL<TUpsertClause>();
         auto list = std::make_unique<TUpdateList>();
         list->Add(Assign("k", "excluded.k"));
         list->Add(Assign("id", "n.id + 1"));
         update->SetUpdateList(std::move(list));
         update->SetUpdateWhereExpr(Raw("n.k <> excluded.k"));
         insert->UpsertClauses.Add(std::move(update));
         auto returning = MakeSQL<TReturningClause>();
         // Add returns a pointer to the stored term, so it can still be changed after the list has
         // taken it over. The pointer is good as long as the list keeps the term.
         returning->ReturningTerms.Add(MakeSQL<TReturningTerm>())->All = true;
         auto term = MakeSQL<TReturningTerm>();
         term->SetExpr(Raw("k * 2"));
         term->ColumnAlias = QStringLiteral("twice");
         returning->ReturningTerms.Add(std::move(term));
         insert->SetReturningClause(std::move(returning));
         return insert;
     },
     Lines({"INSERT INTO [p] AS [n]", "  ([k])", "  VALUES (1)", "ON CONFLICT", "  ([k])", "WHERE ",
            "  k > 0", "DO NOTHING", "ON CONFLICT", "DO", "UPDATE SET", "  [k] = excluded.k, ",
            "  [id] = n.id + 1", "WHERE", "  n.k <> excluded.k", "RETURNING *, ", "k * 2 [twice]"})},
    {"InsertFromSelectWithoutColumns",
     [] {
         auto insert = MakeSQL<TInsertStmt>();
         insert->TableName = QStringLiteral("log");
         // In the expected text just the first line of the select takes the insert's indent; its
         // FROM starts in column zero.
         insert->SetSelectStmt(Select({"name"}, "t"));
         return insert;
     },
     Lines({"INSERT INTO [log]", "  SELECT [name]", "FROM   [t]"})},
    {"UpdateTwoAssignmentsWhereOrderLimitOffset",
     [] {
         auto update = MakeSQL<TUpdateStmt>();
         update->UpdateKind = QStringLiteral("UPDATE OR IGNORE");
         update->SetQualifiedTableName(Target("t"));
         update->UpdateList.Add(Assign("a", "1"));
         auto row = MakeSQL<TUpdateItem>();
         // Switches the item to the form ([b], [c]) = value, where several columns take one row
         // value. Without it, an item with two columns raises an assertion when rendered.
         row->UseColumnList = true;
         row->Columns << QStringLiteral("b") << QStringLiteral("c");
         row->Values.Add(Raw("(2, 3)"));
         update->UpdateList.Add(std::move(row));
         update->SetWhereExpression(Raw("id = 1"));
         // SQLite accepts ORDER BY and LIMIT on UPDATE and DELETE when it is built with
         // SQLITE_ENABLE_UPDATE_DELETE_LIMIT, so the prepare step of this case and of the DELETE
         // case below depends on how the engine was built.
         update->AddOrderingTerm(Term("a"));
         update->AddOrderingTerm(Term("b"));
         update->SetLimit(QStringLiteral("LIMIT"));
         update->SetLimitExpr(Raw("1"));
         update->SetOffset(QStringLiteral("OFFSET"));
         update->SetOffsetExpr(Raw("2"));
         return update;
     },
     Lines({"UPDATE OR IGNORE", "  [t]", "SET", "  [a] = 1, ", "  ([b], [c]) = (2, 3)", "WHERE", "  id = 1",
            "ORDER BY", "  a, ", "  b", "LIMIT 1", "OFFSET 2"})},
    {"UpdateFromWithReturning",
     [] {
         // UpdateKind stays unset, and the statement still begins with UPDATE. FROM stands on its
         // own line here with the source indented by two, not padded to seven characters as in a
         // SELECT.
         auto update = MakeSQL<TUpdateStmt>();
         update->SetQualifiedTableName(Target("t"));
         update->UpdateList.Add(Assign("a", "u.a"));
         update->SetJoinSource(From("u"));
         update->SetWhereExpression(Raw("u.id = t.id"));
         auto returning = MakeSQL<TReturningClause>();
         auto term = MakeSQL<TReturningTerm>();
         term->SetExpr(Raw("t.a"));
         term->ColumnAlias = QStringLiteral("new a");
         term->UseAs = true;
         returning->ReturningTerms.Add(std::move(term));
         update->SetReturningClause(std::move(returning));
         return update;
     },
     Lines({"UPDATE", "  [t]", "SET", "  [a] = u.a", "FROM", "  [u]", "WHERE", "  u.id = t.id",
            "RETURNING t.a AS [new a]"})},
    {"DeleteKeepsLimitAndOffsetOnOneLine",
     [] {
         auto del = MakeSQL<TDeleteStmt>();
         auto target = Target("t");
         target->SetDatabaseName(QStringLiteral("main"));
         target->SetAlias(QStringLiteral("d"));
         target->SetIndexedBy(QStringLiteral("t_a"));
         del->SetQualifiedTableName(std::move(target));
         del->SetWhereExpression(Raw("d.a IS NULL"));
         del->AddOrderingTerm(Term("a"));
         // In contrast to UPDATE, which puts them on two lines, a DELETE writes LIMIT and OFFSET
         // on one line, and its single ordering term follows ORDER BY directly.
         del->SetLimit(QStringLiteral("LIMIT"));
         del->SetLimitExpr(Raw("10"));
         del->SetOffset(QStringLiteral("OFFSET"));
         del->SetOffsetExpr(Raw("5"));
         return del;
     },
     Lines({"DELETE FROM", "  [main].[t] AS [d] INDEXED BY t_a", "WHERE", "  d.a IS NULL", "ORDER BY a",
            "LIMIT 10 OFFSET 5"})},
};

INSTANTIATE_TEST_SUITE_P(Change, Rendering, ::testing::ValuesIn(ChangeCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TOwned<TCreateTableStmt> Table(const char* name)
{
    auto table = MakeSQL<TCreateTableStmt>();
    table->TableName = QString::fromUtf8(name);
    return table;
}

// WhenClause holds the timing word, BEFORE or AFTER, and may be empty; the condition of a trigger
// goes in through SetWhenExpression instead. The body is one insert into log, rendered two blanks
// deeper than on its own and closed with a semicolon.
TOwned<TCreateTriggerStmt> LogTrigger(const char* name, const char* timing, const char* event)
{
    auto trigger = MakeSQL<TCreateTriggerStmt>();
    trigger->TriggerName = QString::fromUtf8(name);
    trigger->WhenClause = QString::fromUtf8(timing);
    trigger->DatabaseEvent = QString::fromUtf8(event);
    trigger->TableName = QStringLiteral("t");
    auto insert = MakeSQL<TInsertStmt>();
    insert->TableName = QStringLiteral("log");
    insert->Columns << QStringLiteral("msg");
    insert->SetSelectStmt(ValuesRow({"new.name"}));
    trigger->Statements().Add(std::move(insert));
    return trigger;
}

// Gives a name of exactly the wanted length, which must be at least 1: one i and length - 1 times
// x. With 27 characters around it, a name of 53 makes a statement of 80 characters that stays on
// one line, and one of 54 makes 81, which breaks before ON.
QString IndexName(int length)
{
    return QStringLiteral("i") + QString(length - 1, u'x');
}

// Makes an index on table t with one column; the cases add more columns, a condition or flags.
TOwned<TCreateIndexStmt> Index(const QString& name, const char* column)
{
    auto index = MakeSQL<TCreateIndexStmt>();
    index->IndexName = name;
    index->TableName = QStringLiteral("t");
    index->Columns.Add(IndexOn(column));
    return index;
}

const TRenderCase CreateCases[] = {
    {"TableWithOneColumnStaysOnOneLine",
     [] {
         auto table = Table("one");
         table->ColumnDefs.Add(Column("a", "INTEGER"));
         return table;
     },
     QStringLiteral("CREATE TABLE [one]([a] INTEGER)")},
    {"TableLayoutWithColumnConstraintsAndForeignKey",
     [] {
         auto table = Table("fk");
         auto id = Column("id", "INTEGER");
         // The key is declared on the column here, so it is rendered after the type. Table-level
         // keys go through PrimaryKeyColumns instead.
         id->PrimaryKey = true;
         table->ColumnDefs.Add(std::move(id));
         auto name = Column("name", "TEXT");
         name->NotNull = true;
         table->ColumnDefs.Add(std::move(name));
         auto x = Column("x");
         table->ColumnDefs.Add(std::move(x));
         auto foreignKey = MakeSQL<TForeignKeyTableConstraint>();
         foreignKey->Columns << QStringLiteral("x");
         foreignKey->SetForeignKeyClause(References("p", {"id"}));
         table->ForeignKeys.Add(std::move(foreignKey));
         return table;
     },
     Lines({"CREATE TABLE [fk](", "  [id] INTEGER PRIMARY KEY, ", "  [name] TEXT NOT NULL, ", "  [x], ",
            "  FOREIGN KEY([x]) REFERENCES [p]([id]))"})},
    {"TableConstraintsInTheirOrder",
     [] {
         auto table = Table("ordered");
         table->ColumnDefs.Add(Column("a", "INT"));
         table->ColumnDefs.Add(Column("b", "INT"));
         // The model holds each kind of constraint in a place of its own, so the order in which
         // they were written is not kept. The rendering settles it: primary key, foreign keys,
         // checks, then unique constraints.
         table->PrimaryKeyConstraintName = QStringLiteral("pk");
         table->PrimaryKeyColumns.Add(IndexOn("a"));
         table->PrimaryKeyColumns.Add(IndexOn("b", "", "desc"));
         table->PrimaryKeyConflictClause = QStringLiteral("replace");
         for (const char* parent : {"p", "u"}) {
             // The constructor argument is the constraint's name, here fk_p and fk_u. The two
             // parents also show that foreign keys keep the order in which they were added.
             auto foreignKey =
                 MakeSQL<TForeignKeyTableConstraint>(QStringLiteral("fk_") + QLatin1String(parent));
             foreignKey->Columns << QStringLiteral("a");
             auto clause = References(parent, {"id"});
             clause->OnDeleteAction = QStringLiteral("cascade");
             clause->Deferrable = QStringLiteral("DEFERRABLE");
             clause->Initially = QStringLiteral("deferred");
             foreignKey->SetForeignKeyClause(std::move(clause));
             table->ForeignKeys.Add(std::move(foreignKey));
         }
         auto check = MakeSQL<TCheckConstraint>(u"positive"_qs);
         // The blanks around the text must not reach the output: " a > 0 " renders as CHECK(a >
         // 0).
         check->ExprText = QStringLiteral(" a > 0 ");
         check->ConflictClause = QStringLiteral("abort");
         table->CheckConstraints.Add(std::move(check));
         auto unique = MakeSQL<TUniqueTableConstraint>();
         unique->Columns.Add(IndexOn("b", "NOCASE"));
         unique->ConflictClause = QStringLiteral("IGNORE");
         table->UniqueConstraints.Add(std::move(unique));
         return table;
     },
     Lines(
         {"CREATE TABLE [ordered](", "  [a] INT, ", "  [b] INT, ",
          "  CONSTRAINT [pk] PRIMARY KEY([a], [b] DESC) ON CONFLICT REPLACE, ",
          "  CONSTRAINT [fk_p] FOREIGN KEY([a]) REFERENCES [p]([id]) ON DELETE CASCADE DEFERRABLE INITIALLY "
          "DEFERRED, ",
          "  CONSTRAINT [fk_u] FOREIGN KEY([a]) REFERENCES [u]([id]) ON DELETE CASCADE DEFERRABLE INITIALLY "
          "DEFERRED, ",
          "  CONSTRAINT [positive] CHECK(a > 0) ON CONFLICT ABORT, ",
          "  UNIQUE([b] COLLATE [NOCASE]) ON CONFLICT IGNORE)"})},
    {"StrictWithoutRowidTemp",
     [] {
         auto table = Table("s");
         table->Temp = true;
         table->IfNotExists = true;
         auto id = Column("id", "INTEGER");
         // SQLite refuses WITHOUT ROWID on a table that has no primary key, and STRICT on a column
         // without a known type, so the prepare step needs both the key and the two types.
         id->PrimaryKey = true;
         table->ColumnDefs.Add(std::move(id));
         table->ColumnDefs.Add(Column("v", "TEXT"));
         table->Strict = true;
         table->WithoutRowid = true;
         return table;
     },
     Lines({"CREATE TEMP TABLE IF NOT EXISTS [s](", "  [id] INTEGER PRIMARY KEY, ",
            "  [v] TEXT) STRICT, WITHOUT ROWID"})},
    {"TableAsSelectIgnoresColumns",
     [] {
         auto table = Table("copy");
         // Present just to show that AS SELECT takes over and the column definitions are left out.
         table->ColumnDefs.Add(Column("ignored"));
         table->SetAsSelectStmt(Select({"a"}, "t"));
         return table;
     },
     Lines({"CREATE TABLE [copy] AS SELECT [a]", "FROM   [t]"})},
    // "CREATE INDEX [" and "] ON [t]([a])" take 27 characters around the name.
    {"IndexOfEightyCharactersStaysOnOneLine", [] { return Index(IndexName(80 - 27), "a"); },
     QStringLiteral("CREATE INDEX [") + IndexName(80 - 27) + QStringLiteral("] ON [t]([a])")},
    {"IndexOfEightyOneCharactersBreaks", [] { return Index(IndexName(81 - 27), "a"); },
     QStringLiteral("CREATE INDEX [") + IndexName(81 - 27) + QStringLiteral("]\r\nON [t]([a])")},
    {"IndexWithWhereIsAlwaysMultiLine",
     [] {
         auto index = Index(u"iw"_qs, "a");
         index->Unique = true;
         index->IfNotExists = true;
         index->DatabaseName = QStringLiteral("main");
         // The condition alone forces the layout over several lines; without it this short
         // statement would fit within the 80 characters.
         index->SetWhere(Raw("a IS NOT NULL"));
         return index;
     },
     Lines({"CREATE UNIQUE INDEX IF NOT EXISTS [main].[iw]", "ON [t]([a])", "WHERE", "  a IS NOT NULL"})},
    {"IndexOfTwoColumnsWithExpression",
     [] {
         auto index = Index(u"i2"_qs, "a");
         // A second column breaks the statement over several lines however short it is. The
         // expression is written unquoted in place of a column name, and its direction asc comes
         // out as ASC.
         index->Columns.Add(MakeSQL<TIndexColumn>(Raw("lower(name)"), QString(), QString(), u"asc"_qs));
         return index;
     },
     Lines({"CREATE INDEX [i2]", "ON [t](", "  [a], ", "  lower(name) ASC)"})},
    {"ViewWithColumnsAndStatement",
     [] {
         auto view = MakeSQL<TCreateViewStmt>();
         view->ViewName = QStringLiteral("v2");
         view->Columns << QStringLiteral("x") << QStringLiteral("y");
         view->SetSelectStmt(Select({"a", "b"}, "t"));
         return view;
     },
     Lines({"CREATE VIEW [v2](", "  [x], ", "  [y])", "AS", "SELECT ", "       [a], ", "       [b]",
            "FROM   [t]"})},
    {"ViewHeldAsTextEndsWithTheIndent",
     [] {
         auto view = MakeSQL<TCreateViewStmt>();
         view->Temporary = true;
         view->ViewName = QStringLiteral("v3");
         view->Columns << QStringLiteral("x");
         // The query is held as text, so its keywords keep their lower case. What follows it is a
         // line break and the two-blank indent, which is why the expected list ends with an entry
         // of two blanks.
         view->SetSelectSQL(QStringLiteral("select a from t"));
         return view;
     },
     Lines({"CREATE TEMPORARY VIEW [v3]([x])", "AS", "select a from t", "  "})},
    {"TriggerAfterInsertForEachRow",
     [] {
         auto trigger = LogTrigger("tr", "AFTER", "INSERT");
         trigger->TriggerAction = QStringLiteral("for each row");
         return trigger;
     },
     Lines({"CREATE TRIGGER [tr] AFTER INSERT ON [t] FOR EACH ROW", "BEGIN", "  INSERT INTO [log]",
            "    ([msg])", "    VALUES (new.name);", "END"})},
    {"TriggerUpdateOfWithWhenAndSchema",
     [] {
         auto trigger = LogTrigger("tu", "BEFORE", "UPDATE OF");
         trigger->DatabaseName = QStringLiteral("main");
         trigger->Columns << QStringLiteral("a") << QStringLiteral("b");
         // This is the WHEN condition, rendered after the table name; it is unrelated to
         // WhenClause, which LogTrigger fills with BEFORE.
         trigger->SetWhenExpression(Raw("new.a <> old.a"));
         return trigger;
     },
     Lines({"CREATE TRIGGER [main].[tu] BEFORE UPDATE OF [a], [b] ON [t] WHEN new.a <> old.a", "BEGIN",
            "  INSERT INTO [log]", "    ([msg])", "    VALUES (new.name);", "END"})},
    {"TemporaryTriggerPutsTheSchemaBeforeTheTable",
     [] {
         auto trigger = LogTrigger("tt1", "", "DELETE");
         // SQLite refuses a qualified name on a temporary trigger but accepts a schema on the
         // table it watches. The schema name therefore moves from the trigger to the table: [tt1]
         // and then ON [main].[t].
         trigger->Temporary = true;
         trigger->DatabaseName = QStringLiteral("main");
         return trigger;
     },
     Lines({"CREATE TEMPORARY TRIGGER [tt1] DELETE ON [main].[t]", "BEGIN", "  INSERT INTO [log]",
            "    ([msg])", "    VALUES (new.name);", "END"})},
    {"TempTriggerPutsTheSchemaBeforeTheTableToo",
     [] {
         auto trigger = LogTrigger("tt2", "", "DELETE");
         // Temp and Temporary are separate flags that preserve the spelling used. Either one must
         // move the schema name, hence a case for each.
         trigger->Temp = true;
         trigger->DatabaseName = QStringLiteral("main");
         return trigger;
     },
     Lines({"CREATE TEMP TRIGGER [tt2] DELETE ON [main].[t]", "BEGIN", "  INSERT INTO [log]", "    ([msg])",
            "    VALUES (new.name);", "END"})},
    {"VirtualTableWithArguments",
     [] {
         auto table = MakeSQL<TCreateVirtualTableStmt>();
         table->TableName = QStringLiteral("ft");
         table->ModuleName = QStringLiteral("fts5");
         // Module arguments are written as given, without quoting or a change of case, since their
         // syntax belongs to the module.
         table->Arguments << QStringLiteral("body")
                          << QStringLiteral("tokenize = 'unicode61 remove_diacritics 2'");
         return table;
     },
     Lines({"CREATE VIRTUAL TABLE [ft] USING [fts5](", "  body, ",
            "  tokenize = 'unicode61 remove_diacritics 2')"})},
    {"VirtualTableWithoutArgumentsHasNoParentheses",
     [] {
         auto table = MakeSQL<TCreateVirtualTableStmt>();
         table->IfNotExists = true;
         table->TableName = QStringLiteral("st");
         table->ModuleName = QStringLiteral("dbstat");
         return table;
     },
     QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS [st] USING [dbstat]")},
};

INSTANTIATE_TEST_SUITE_P(Create, Rendering, ::testing::ValuesIn(CreateCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Fills in the table alone. Each case then picks its action with one of the Is flags and sets the
// fields that this action reads.
TOwned<TAlterTableStmt> Alter()
{
    auto alter = MakeSQL<TAlterTableStmt>();
    alter->TableName = QStringLiteral("t");
    return alter;
}

// Forms the engine gained after 3.40 are kept here with the version that accepts them.
constexpr int ConstraintAlterVersion = 3050000;

const TRenderCase AlterCases[] = {
    {"RenameTable",
     [] {
         auto alter = Alter();
         alter->DatabaseName = QStringLiteral("main");
         // IsRename covers tables and columns alike. With NewTableName the text is RENAME TO, and
         // with the old and new column names it is a column rename.
         alter->IsRename = true;
         alter->NewTableName = QStringLiteral("t2");
         return alter;
     },
     QStringLiteral("ALTER TABLE [main].[t] RENAME TO [t2]")},
    {"RenameColumnQuotesBothNames",
     [] {
         auto alter = Alter();
         alter->IsRename = true;
         // Writes the optional word COLUMN. The next case leaves it unset and gets RENAME [a] TO,
         // which means the same in SQLite.
         alter->UseColumn = true;
         alter->OldColumnName = QStringLiteral("a");
         alter->NewColumnName = QStringLiteral("new a");
         return alter;
     },
     QStringLiteral("ALTER TABLE [t] RENAME COLUMN [a] TO [new a]")},
    {"RenameColumnToAValueWordQuotesIt",
     [] {
         auto alter = Alter();
         alter->IsRename = true;
         alter->OldColumnName = QStringLiteral("a");
         // SQLite reads a bare true as a value, so the brackets are what makes it a name here.
         alter->NewColumnName = QStringLiteral("true");
         return alter;
     },
     QStringLiteral("ALTER TABLE [t] RENAME [a] TO [true]")},
    {"AddColumn",
     [] {
         auto alter = Alter();
         alter->IsAddColumn = true;
         auto column = Column("d", "VARCHAR");
         column->TypeName().SetSize(QStringLiteral("20"));
         // The default is given as SQL text with its own quotes and is rendered without
         // parentheses because it is a literal. A default that is a call is put in parentheses, as
         // the column cases show.
         column->EditConstraints().DefaultValue = TVariant(QStringLiteral("'none'"));
         alter->SetColumnDef(std::move(column));
         return alter;
     },
     QStringLiteral("ALTER TABLE [t] ADD [d] VARCHAR(20) DEFAULT 'none'")},
    {"DropColumnKeepsTheNameAsStored",
     [] {
         auto alter = Alter();
         alter->IsDropColumn = true;
         alter->UseColumn = true;
         // The name already carries double quotes and goes out just like that, with no brackets
         // around it.
         alter->ColumnName = QStringLiteral("\"x\"");
         return alter;
     },
     QStringLiteral("ALTER TABLE [t] DROP COLUMN \"x\"")},
    {"AddCheckConstraint",
     [] {
         auto alter = Alter();
         alter->IsAddConstraint = true;
         auto check = MakeSQL<TCheckConstraint>(u"ck"_qs);
         check->SetExpr(Raw("a > 0"));
         alter->SetAddCheckConstraint(std::move(check));
         return alter;
     },
     QStringLiteral("ALTER TABLE [t] ADD CONSTRAINT [ck] CHECK(a > 0)"), ConstraintAlterVersion},
    {"DropConstraint",
     [] {
         auto alter = Alter();
         alter->IsDropConstraint = true;
         alter->ConstraintName = QStringLiteral("ck");
         return alter;
     },
     QStringLiteral("ALTER TABLE [t] DROP CONSTRAINT [ck]"), ConstraintAlterVersion},
    {"SetNotNullWithConflict",
     [] {
         auto alter = Alter();
         alter->IsSetNotNull = true;
         // UseColumn adds COLUMN after ALTER here as well; the DropNotNull case leaves it out and
         // gets ALTER [a].
         alter->UseColumn = true;
         alter->ColumnName = QStringLiteral("a");
         alter->NotNullConflictClause = QStringLiteral("abort");
         return alter;
     },
     QStringLiteral("ALTER TABLE [t] ALTER COLUMN [a] SET NOT NULL ON CONFLICT ABORT"),
     ConstraintAlterVersion},
    {"DropNotNull",
     [] {
         auto alter = Alter();
         alter->IsDropNotNull = true;
         alter->ColumnName = QStringLiteral("a");
         return alter;
     },
     QStringLiteral("ALTER TABLE [t] ALTER [a] DROP NOT NULL"), ConstraintAlterVersion},
};

INSTANTIATE_TEST_SUITE_P(Alter, Rendering, ::testing::ValuesIn(AlterCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Column definitions render inside a CREATE TABLE so that each one is prepared too.
struct TColumnCase
{
    const char* Name;
    std::function<TOwned<TColumnDef>()> Build;
    QString Expected;
};

void PrintTo(const TColumnCase& c, std::ostream* os)
{
    *os << c.Name;
}

// A fixture of its own, because a column definition is no statement: its text is compared alone,
// and then it is placed in a table for the engine.
class ColumnRendering : public ::testing::TestWithParam<TColumnCase>
{};

// The flags PrimaryKey, Null, NotNull and Unique sit on the definition itself; names, conflict
// clauses, defaults, the collation and the generated expression are reached through
// EditConstraints().
const TColumnCase ColumnCases[] = {
    {"NameOnly", [] { return Column("a"); }, QStringLiteral("[a]")},
    {"EmptyTypeAndNotNull",
     [] {
         auto c = Column("a");
         c->NotNull = true;
         c->EditConstraints().NotNullConflictClause = QStringLiteral("fail");
         return c;
     },
     QStringLiteral("[a] NOT NULL ON CONFLICT FAIL")},
    {"PrimaryKeyKeepsItsOrderCase",
     [] {
         auto c = Column("id", "INTEGER");
         c->PrimaryKey = true;
         c->EditConstraints().PrimaryKeyConstraintName = QStringLiteral("pk");
         // The direction on a column's own key keeps the case it was stored in, desc, while the
         // conflict clause beside it becomes ROLLBACK. In a key at table level the direction is
         // rendered as DESC.
         c->EditConstraints().PrimaryKeyOrderDir = QStringLiteral("desc");
         c->EditConstraints().PrimaryKeyConflictClause = QStringLiteral("rollback");
         return c;
     },
     QStringLiteral("[id] INTEGER CONSTRAINT [pk] PRIMARY KEY desc ON CONFLICT ROLLBACK")},
    {"AutoincrementNullUniqueCollate",
     [] {
         auto c = Column("id", "INTEGER");
         c->PrimaryKey = true;
         c->PrimaryKeyAutoincrement = true;
         // Null is a flag apart from NotNull: it writes the word NULL, and leaving both unset
         // writes neither.
         c->Null = true;
         c->Unique = true;
         c->EditConstraints().UniqueConstraintName = QStringLiteral("uq");
         c->EditConstraints().CollateValue = QStringLiteral("NOCASE");
         return c;
     },
     QStringLiteral("[id] INTEGER PRIMARY KEY AUTOINCREMENT NULL CONSTRAINT [uq] UNIQUE COLLATE NOCASE")},
    {"BooleanDefaultInKeywordCase",
     [] {
         auto c = Column("flag", "BOOLEAN");
         // A boolean value is rendered as the keyword TRUE, so its case follows the keyword
         // setting.
         c->EditConstraints().DefaultValue = TVariant(true);
         return c;
     },
     QStringLiteral("[flag] BOOLEAN DEFAULT TRUE")},
    {"ZeroDefault",
     [] {
         auto c = Column("n", "NUMERIC");
         c->TypeName().SetSize(QStringLiteral("10"));
         c->TypeName().SetScale(QStringLiteral("2"));
         // A numeric zero is still a default and has to be written; just a null variant counts as
         // having none.
         c->EditConstraints().DefaultValue = TVariant(0);
         c->EditConstraints().DefaultConstraintName = QStringLiteral("d0");
         return c;
     },
     QStringLiteral("[n] NUMERIC(10, 2) CONSTRAINT [d0] DEFAULT 0")},
    {"ExpressionDefaultInParentheses",
     [] {
         auto c = Column("at", "UNSIGNED BIG INT");
         // SQLite demands parentheses around a default that is more than a literal or a signed
         // number, so the renderer adds them to this call.
         c->EditConstraints().DefaultValue = TVariant(QStringLiteral("strftime('%s','now')"));
         return c;
     },
     QStringLiteral("[at] UNSIGNED BIG INT DEFAULT (strftime('%s','now'))")},
    {"NullDefaultIsNotWritten",
     [] {
         auto c = Column("a");
         c->EditConstraints().DefaultValue = TVariant::Null();
         return c;
     },
     QStringLiteral("[a]")},
    {"GeneratedWithReferencesAndCheck",
     [] {
         auto c = Column("g", "INT");
         // Expected order of the parts: the generated expression with its storage, then the
         // reference, then the check. The check has no name, so no CONSTRAINT is written in front
         // of it.
         c->EditConstraints().GeneratedConstraintName = QStringLiteral("gen");
         c->EditConstraints().GeneratedExpr = QStringLiteral("a * 2");
         c->EditConstraints().GeneratedStorage = QStringLiteral("stored");
         auto fk = MakeSQL<TForeignKeyColumnConstraint>(u"ref"_qs);
         auto clause = References("p", {});
         clause->OnUpdateAction = QStringLiteral("set null");
         clause->MatchIdentifier = QStringLiteral("simple");
         fk->SetForeignKeyClause(std::move(clause));
         c->ForeignKeys.Add(std::move(fk));
         auto check = MakeSQL<TCheckConstraint>();
         check->SetExpr(Raw("g >= 0"));
         c->CheckConstraints.Add(std::move(check));
         return c;
     },
     QStringLiteral(
         "[g] INT CONSTRAINT [gen] GENERATED ALWAYS AS (a * 2) STORED CONSTRAINT [ref] REFERENCES [p] "
         "ON UPDATE SET NULL MATCH SIMPLE CHECK(g >= 0)")},
    {"QuotesTypeWordsOnlyWhenNeeded",
     [] {
         auto c = Column("a");
         // Each word of a type is judged alone: "my type" contains a blank and needs brackets, x
         // does not.
         c->TypeName().Names = QStringList{QStringLiteral("my type"), QStringLiteral("x")};
         return c;
     },
     QStringLiteral("[a] [my type] x")},
};

} // namespace

// The definition is compared first and moved into the table afterwards, so the text check does not
// depend on an engine and the pointer is still valid when it is read.
TEST_P(ColumnRendering, RendersAndPreparesInsideATable)
{
    TOwned<TColumnDef> column = GetParam().Build();
    EXPECT_EQ(column->Text(), GetParam().Expected);

    // A new engine for each case, holding just the table p that the case with a reference names as
    // its parent.
    TEngineDatabase engine;
    if (!engine.Available()) {
        GTEST_SKIP() << "no engine: " << engine.Problem().toStdString();
    }
    ASSERT_EQ(engine.Execute(QStringLiteral("CREATE TABLE p(id INTEGER PRIMARY KEY)")), QString());
    auto table = MakeSQL<TCreateTableStmt>();
    table->TableName = QStringLiteral("holder");
    table->ColumnDefs.Add(std::move(column));
    // The generated column computes a * 2 and so needs a column a. SQLite also refuses a table in
    // which all columns are generated, and the added plain column satisfies both demands.
    if (GetParam().Expected.contains(QLatin1String("GENERATED")))
        table->ColumnDefs.Add(MakeSQL<TColumnDef>(u"a"_qs));
    const QString ddl = table->Text();
    EXPECT_EQ(engine.Prepare(ddl), QString()) << ddl.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnRendering, ::testing::ValuesIn(ColumnCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// CurrentCol gives the number of code units since the last CR or LF, whatever pieces the text was
// appended in: "abcd" and "ef" make 6, and "x\r\nyz\nabc" then leaves 3 for the part after the
// last break.
TEST(SQLBuilder, TracksTheColumnAfterTheLastLineBreak)
{
    TSQLBuilder builder;
    EXPECT_EQ(builder.CurrentCol(), 0);
    builder.Append(QStringLiteral("abcd"));
    builder.Append(QStringLiteral("ef"));
    EXPECT_EQ(builder.CurrentCol(), 6);
    // An empty piece must leave the column alone and not set it back to zero.
    builder.Append(QString());
    EXPECT_EQ(builder.CurrentCol(), 6);
    builder.Append(QStringLiteral("x\r\nyz\nabc"));
    EXPECT_EQ(builder.CurrentCol(), 3);
    // A lone CR counts as a line break too.
    builder.Append(QStringLiteral("q\r"));
    EXPECT_EQ(builder.CurrentCol(), 0);
    // é is one code unit and the emoji is a surrogate pair of two, which gives 3.
    builder.Append(QStringLiteral("é😀"));
    EXPECT_EQ(builder.CurrentCol(), 3) << "counts UTF-16 code units";
    EXPECT_EQ(builder.ToString(), QStringLiteral("abcdefx\r\nyz\nabcq\ré😀"));
}

// The star and text that is already quoted pass through, and a plain name gets brackets. A name
// containing ] cannot stand in brackets, since the first ] would close them, so it gets double
// quotes. GetAsObject splits at the dot and quotes the two parts separately.
TEST(SQLBuilder, QuotesEveryIdentifierOneWay)
{
    EXPECT_EQ(TSQLBuilder::GetAsIdentifier(u"*"_qs), u"*"_qs);
    EXPECT_EQ(TSQLBuilder::GetAsIdentifier(u"[a b]"_qs), u"[a b]"_qs);
    EXPECT_EQ(TSQLBuilder::GetAsIdentifier(u"name"_qs), u"[name]"_qs);
    EXPECT_EQ(TSQLBuilder::GetAsIdentifier(u"a]b"_qs), u"\"a]b\""_qs);
    EXPECT_EQ(TSQLBuilder::GetAsObject(u"main.my table"_qs), u"[main].[my table]"_qs);
    TSQLBuilder builder;
    builder.AppendObject(u"t"_qs);
    builder.AppendIdentifier(u"\"c\""_qs);
    EXPECT_EQ(builder.ToString(), u"[t]\"c\""_qs);
}

// Case is changed for A to Z alone: in lower case "ÄRGER" becomes "Ärger", and in upper case
// "ärger" becomes "äRGER". Blanks and line breaks inside a keyword text are kept as they are.
TEST_F(RenderingSettings, KeywordCaseChangesAsciiLettersOnly)
{
    KeywordCapitalization = cpLowerCase;
    TSQLBuilder builder;
    builder.AppendKeyword(u" ON CONFLICT "_qs);
    builder.AppendKeyword(u"ÄRGER Ǆ\r\n  X"_qs);
    EXPECT_EQ(builder.ToString(), u" on conflict Ärger Ǆ\r\n  x"_qs);
    EXPECT_EQ(TSQLBuilder::GetAsFunction(u"Count"_qs), u"COUNT"_qs) << "functions follow their own setting";
    KeywordCapitalization = cpUpperCase;
    EXPECT_EQ(TSQLBuilder::GetAsKeyword(u"not ärger"_qs), u"NOT äRGER"_qs);
}

TEST_F(RenderingSettings, LowerCaseAndIndentWidthApplyToEveryNode)
{
    KeywordCapitalization = cpLowerCase;
    FunctionCapitalization = cpLowerCase;
    // Affects the delete below, whose table and condition move in by 4 blanks. The 7-character
    // alignment of the select does not depend on it.
    IndentWidth = 4;
    auto stmt = Select({"a", "b"}, "");
    // The alias is set on a column that the statement already owns, reached through the core's
    // list.
    stmt->SelectCore()->Columns[1]->SetColumnAlias(QStringLiteral("x"));
    stmt->SelectCore()->Columns[1]->UseAs = true;
    auto source = MakeSQL<TSingleSourceTable>(u"t"_qs);
    source->TableAlias = QStringLiteral("y");
    source->UseAs = true;
    stmt->SelectCore()->SetJoinSource(MakeSQL<TJoinSource>(std::move(source)));
    EXPECT_EQ(stmt->Text(), Lines({"select ", "       [a], ", "       [b] AS [x]", "from   [t] as [y]"}));

    auto del = MakeSQL<TDeleteStmt>();
    del->SetQualifiedTableName(Target("t"));
    // Built from tokens because the case of IS NULL has to follow the setting; text given through
    // Raw would stay as written.
    del->SetWhereExpression(Items({{stIdentifier, "a"}, {stKeyword, "IS"}, {stKeyword, "NULL"}}));
    EXPECT_EQ(del->Text(), Lines({"delete from", "    [t]", "where", "    [a] is null"}));

    TRaise raise;
    raise.RaiseKind = QStringLiteral("ignore");
    EXPECT_EQ(raise.Text(), u"raise(ignore)"_qs);
    // The kind follows the keyword case, while the message is a string literal and must keep its
    // capitals.
    raise.RaiseKind = QStringLiteral("ABORT");
    raise.ErrorMessage = QStringLiteral("'Stop It'");
    EXPECT_EQ(raise.Text(), u"raise(abort, 'Stop It')"_qs);
}

// A name in quotes or brackets is valid when its closing mark is there and the inside has no line
// break, doubled quote or second opening bracket; empty brackets pass. A bare name starts with a
// letter, non-ASCII included, or an underscore; digits and the signs $, # and @ may follow but @
// and digits cannot lead. An empty text is no name.
TEST(SQLName, NameRulesInOrder)
{
    struct TCase
    {
        const char16_t* Text;
        bool Expected;
    };
    const TCase cases[] = {
        {u"abc_1", true},       {u"_x", true},      {u"[a b]", true},  {u"'word'", true}, {u"[]", true},
        {u"\"a b\"", true},     {u"é", true},       {u"a$#@", true},   {u"", false},      {u"\"", false},
        {u"1abc", false},       {u"@p", false},     {u":p", false},    {u"a-b", false},   {u"a b", false},
        {u"\"a\"\"b\"", false}, {u"[a\nb]", false}, {u"[a[b]", false}, {u"`a`", true},    {u"'", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsValidSQLName(QString::fromUtf16(c.Text)), c.Expected)
            << QString::fromUtf16(c.Text).toStdString();
}

namespace {

// The words are added with kind stUnknown, so they are neither quoted nor changed in case, and
// AND, OR and BETWEEN have to be recognized by their text.
QString Rendered(std::initializer_list<const char*> words)
{
    TExpr expr;
    for (const char* word : words)
        expr.Add(stUnknown, QString::fromUtf8(word));
    return expr.Text();
}

} // namespace

TEST(ItemList, BreaksBeforeAndAndOrFromSixtyCharacters)
{
    // 59 characters stay on one line.
    const QString short59 =
        Rendered({"aaaaaaaaaaaaaaaaaaaaaaaaa", "=", "1", "AND", "bbbbbbbbbbbbbbbbbbbbbbbbb"});
    // The length is 25 for the first word, 9 for " = 1 AND " and 25 for the second. Checking it
    // guards the test itself, since the next assertion means something just below the limit of 60.
    EXPECT_EQ(short59.size(), 59);
    EXPECT_FALSE(short59.contains(u'\n'));
    // Past the limit the line breaks in front of each and or or, and the word opens the new line
    // after two blanks. The lower-case words show that they are found in either case and written
    // as given.
    EXPECT_EQ(
        Rendered({"aaaaaaaaaaaaaaaaaaaaaaaaa", "=", "1", "and", "bbbbbbbbbbbbbbbbbbbbbbbbbb", "or", "c"}),
        Lines({"aaaaaaaaaaaaaaaaaaaaaaaaa = 1", "  and bbbbbbbbbbbbbbbbbbbbbbbbbb", "  or c"}));
}

// The first AND after BETWEEN belongs to its range, 1 AND 5, and must not start a line. The one
// after that is a real conjunction again, so the state has to end with the range.
TEST(ItemList, KeepsTheAndOfBetweenOnItsLine)
{
    EXPECT_EQ(Rendered({"aaaaaaaaaaaaaaaaaaaa", "BETWEEN", "1", "AND", "5", "AND", "bbbbbbbbbbbbbbbbbbbbbb",
                        "=", "2"}),
              Lines({"aaaaaaaaaaaaaaaaaaaa BETWEEN 1 AND 5", "  AND bbbbbbbbbbbbbbbbbbbbbb = 2"}));
}

// Items are separated by one blank, also between a function and its parenthesis. There is none
// after an opening parenthesis, before a comma or a closing parenthesis, or around a dot. A
// collation name is bracketed, and literals and bind parameters go out unchanged.
TEST(ItemList, PunctuationAndItemKinds)
{
    auto call = Items({{stFunction, "count"},
                       {stOpenParen, "("},
                       {stIdentifier, "x"},
                       {stComma, ","},
                       {stIdentifier, "y"},
                       {stCloseParen, ")"},
                       {stOperator, "+"},
                       {stIdentifier, "t"},
                       {stDot, "."},
                       {stIdentifier, "c"},
                       {stKeyword, "collate"},
                       {stCollateOption, "nocase"},
                       {stStringLiteral, "'a'"},
                       {stBindParam, ":p"}});
    EXPECT_EQ(call->Text(), u"COUNT ([x], [y]) + [t].[c] COLLATE [nocase] 'a' :p"_qs);
}

// A list keeps its items in order as it grows past the sizes its short form counts, by
// one item at a time and by whole lists appended, and as items leave it again.
TEST(ItemList, KeepsItsItemsInOrderPastShortSizes)
{
    // Larger than 65535, the highest count that fits in 16 bits, so the lists pass that limit both
    // while growing and while shrinking.
    constexpr int Count = 70000;
    TSQLList grown;
    TSQLList appended;
    // This extra first item shifts the second list by one: appended[i] holds i, while grown[i]
    // holds i + 1.
    appended.Add(stNumber, u"0"_qs);
    for (int i = 1; i < Count; i += 2) {
        grown.Add(stNumber, QString::number(i));
        grown.Add(stNumber, QString::number(i + 1));
        TSQLBaseItemList pair;
        pair.Add(stNumber, QString::number(i));
        pair.Add(stNumber, QString::number(i + 1));
        appended.Items().Append(std::move(pair));
    }
    ASSERT_EQ(grown.Items().Count(), Count);
    ASSERT_EQ(appended.Items().Count(), Count + 1);
    // Looks at both ends and at the three positions around 65535, where a wrong count or offset
    // would show.
    for (int i : {0, 1, 65534, 65535, 65536, Count - 1}) {
        EXPECT_EQ(grown.Items()[i].Value(), QString::number(i + 1)) << i;
        EXPECT_EQ(appended.Items()[i].Value(), QString::number(i)) << i;
        EXPECT_EQ(grown.Items()[i].SQLToken(), stNumber) << i;
    }
    // Item 65535 holds 65536. After it and the first item are gone, position 0 holds 2, position
    // 65534 holds 65537, being two removals behind, and the last position, Count - 3, holds 70000.
    EXPECT_EQ(grown.Items().Extract(65535).Value(), u"65536"_qs);
    grown.Items().Delete(0);
    ASSERT_EQ(grown.Items().Count(), Count - 2);
    EXPECT_EQ(grown.Items()[0].Value(), u"2"_qs);
    EXPECT_EQ(grown.Items()[65534].Value(), u"65537"_qs);
    EXPECT_EQ(grown.Items()[Count - 3].Value(), QString::number(Count));
}

// A short list's room follows from its count, in steps: each size around a step, spliced
// onto and then emptied from the front and the back, keeps its items in order.
TEST(ItemList, KeepsItsItemsInOrderAroundEveryStepOfItsRoom)
{
    // The assertions end this lambda alone, not the test that calls it; the trace set in the loop
    // tells which pair of sizes failed.
    const auto expectItems = [](const TSQLBaseItemList& list, const std::vector<int>& values) {
        ASSERT_EQ(list.Count(), qsizetype(values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(list[qsizetype(i)].Value(), QString::number(values[i])) << i;
    };
    for (const int count : {0, 1, 2, 8, 9, 16, 17, 20, 21, 424, 425, 426, 700}) {
        for (const int added : {0, 1, 3, 30}) {
            SCOPED_TRACE(testing::Message() << count << " + " << added);
            TSQLBaseItemList list;
            TSQLBaseItemList other;
            std::vector<int> values;
            for (int i = 0; i < count; ++i) {
                list.Add(stNumber, QString::number(i));
                values.push_back(i);
            }
            for (int i = 0; i < added; ++i) {
                // Numbering goes on from count, so after the splice the values run from 0 to count
                // + added - 1 without a gap.
                other.Add(stNumber, QString::number(count + i));
                values.push_back(count + i);
            }
            list.Append(std::move(other));
            expectItems(list, values);
            // Append takes the items out of the other list. That list has to be empty afterwards
            // and still usable, which the added -1 checks.
            EXPECT_TRUE(other.IsEmpty());
            other.Add(stNumber, u"-1"_qs);
            ASSERT_EQ(other.Count(), 1);
            // Takes items alternately from the front and the back until none is left, mirroring
            // each removal in the plain vector.
            for (bool front = true; !values.empty(); front = !front) {
                const qsizetype at = front ? 0 : list.Count() - 1;
                EXPECT_EQ(list.Extract(at).Value(), QString::number(values[std::size_t(at)]));
                values.erase(values.begin() + at);
                // Comparing the whole list after each removal would be slow for the large sizes,
                // so it is done at every fifth size and at each size below 20, where the small
                // steps lie.
                if (values.size() % 5 == 0 || values.size() < 20)
                    expectItems(list, values);
            }
            // A list that was emptied item by item must be able to grow again, and Clear must work
            // on what it then holds.
            list.Add(stNumber, u"7"_qs);
            expectItems(list, {7});
            list.Clear();
            EXPECT_TRUE(list.IsEmpty());
        }
    }
}

TEST(ItemList, NestedExpressionsAreFlattenedInPlace)
{
    TExpr outer;
    outer.Add(stIdentifier, u"a"_qs);
    outer.Add(stOperator, u"*"_qs);
    auto inner = Items({{stOpenParen, "("}, {stIdentifier, "b"}, {stOperator, "+"}});
    // An expression added to an expression gives up its items: the 1 goes into the inner list, and
    // the inner list later goes into the outer one. No wrapper node and no extra parentheses
    // remain.
    inner->Items().Add(Items({{stNumber, "1"}}));
    inner->Add(stCloseParen, u")"_qs);
    outer.Items().Add(std::move(inner));
    auto select = Select({"a"}, "t");
    outer.Add(stOperator, u"+"_qs);
    outer.Items().Add(std::move(select));
    EXPECT_EQ(outer.Text(), Lines({"[a] * ([b] + 1) + SELECT [a]", "FROM   [t]"}));
    // The nine items are a, *, (, b, +, 1, ), + and the select. The select is no expression, so it
    // stays a single node, at position 8.
    EXPECT_EQ(outer.Items().Count(), 9);
    EXPECT_TRUE(outer.Items()[2].IsToken());
    EXPECT_NE(dynamic_cast<TSelectStmt*>(outer.Items()[8].Node()), nullptr);
}

// A text that does not parse as an expression is kept as written, each expression its own,
// until another text replaces it; such an expression stays whole inside another.
TEST(ItemList, UnparsedExpressionKeepsItsOwnTextUntilReplaced)
{
    std::vector<TOwned<TExpr>> raw;
    for (int i = 0; i < 50; ++i)
        raw.push_back(MakeSQL<TExpr>(QStringLiteral("a %1 )(").arg(i)));
    for (int i = 0; i < 50; ++i) {
        // For such a text there are no items, so code that walks Items() sees an empty list;
        // IsItemSequence tells this apart from an expression that is really empty.
        EXPECT_FALSE(raw[std::size_t(i)]->IsItemSequence());
        EXPECT_TRUE(raw[std::size_t(i)]->Items().IsEmpty());
        EXPECT_EQ(raw[std::size_t(i)]->Text(), QStringLiteral("a %1 )(").arg(i));
    }
    // The unparsed expression cannot be taken apart, so it becomes the third item as a node and
    // writes its text in the middle of the outer one.
    TExpr outer;
    outer.Add(stIdentifier, u"b"_qs);
    outer.Add(stOperator, u"+"_qs);
    outer.Items().Add(std::move(raw[0]));
    ASSERT_EQ(outer.Items().Count(), 3);
    EXPECT_NE(dynamic_cast<TExpr*>(outer.Items()[2].Node()), nullptr);
    EXPECT_EQ(outer.Text(), u"[b] + a 0 )("_qs);
    EXPECT_TRUE(outer.IsItemSequence());

    // Adding an item turns the expression into an item sequence. Setting a text of blanks does so
    // too and leaves it empty, while another text that does not parse takes the place of the old
    // one.
    raw[1]->Add(stIdentifier, u"c"_qs);
    EXPECT_TRUE(raw[1]->IsItemSequence());
    raw[2]->SetText(u"  "_qs);
    EXPECT_TRUE(raw[2]->IsItemSequence());
    EXPECT_EQ(raw[2]->Text(), QString());
    raw[3]->SetText(u"d ((("_qs);
    EXPECT_EQ(raw[3]->Text(), u"d ((("_qs);

    // Freed on another thread, the others keep theirs.
    std::thread freeing([&raw] {
        // Starts at 4 because the first four were moved away or changed above. It frees the even
        // ones, and the odd ones are read after the join.
        for (std::size_t i = 4; i < raw.size(); i += 2)
            raw[i].reset();
    });
    // The join has to come before the reads below, since both threads work on the same vector.
    freeing.join();
    for (std::size_t i = 5; i < raw.size(); i += 2)
        EXPECT_EQ(raw[i]->Text(), QStringLiteral("a %1 )(").arg(i));
}

// An item keeps the text it was given whatever storage that text came in, and outlives it.
struct TItemValueCase
{
    const char* Name;
    // Called twice by the test, once for the text and once to see whether it is null, so it must
    // give the same text on each call.
    std::function<QString()> Make;
};

class ItemValue : public ::testing::TestWithParam<TItemValueCase>
{};

TEST_P(ItemValue, KeepsTheTextAfterTheGivenStringChangesOrGoes)
{
    QString given = GetParam().Make();
    // Copies the characters through a pointer and a length, so the expected text does not share
    // storage with the given one and cannot change along with it.
    const QString expected(given.constData(), given.size());
    TExpr expr;
    expr.Add(stStringLiteral, given);
    given.append(u'x'); // detaches, or changes a text the item must not see changed
    given.clear();
    // After clear and squeeze the string holds no storage any more; what the item still has must
    // be its own share or its own copy.
    given.squeeze();
    TExpr moved;
    // Moving the item to another expression must carry the text over, not just leave it readable
    // in the first place it was put.
    moved.Items().Add(expr.Items().Extract(0));
    ASSERT_EQ(moved.Items().Count(), 1);
    const TSQLItem& item = moved.Items()[0];
    EXPECT_TRUE(item.IsToken());
    EXPECT_EQ(item.SQLToken(), stStringLiteral);
    EXPECT_EQ(item.Value(), expected);
    EXPECT_EQ(item.ValueView(), expected);
    // QString compares a null and an empty string as equal, so the difference between them needs
    // this check of its own.
    EXPECT_EQ(item.Value().isNull(), GetParam().Make().isNull());
    EXPECT_EQ(moved.Text(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Storage, ItemValue,
    ::testing::Values(TItemValueCase{"Null", [] { return QString(); }},
                      TItemValueCase{"Empty", [] { return QStringLiteral(""); }},
                      TItemValueCase{"Static", [] { return QStringLiteral("'static'"); }},
                      TItemValueCase{"Heap", [] { return QString::fromUtf8("'heap \xc3\xa9'"); }},
                      TItemValueCase{"Borrowed",
                                     [] {
                                         // fromRawData neither copies nor owns the characters, so
                                         // the array is static to stay alive for as long as an
                                         // item might read it. The text has 10 units: eight
                                         // letters and two quotes.
                                         static const char16_t text[] = u"'borrowed'";
                                         return QString::fromRawData(reinterpret_cast<const QChar*>(text),
                                                                     10);
                                     }},
                      // The text starts far into its storage (room freed at the front).
                      TItemValueCase{"FarIntoItsStorage",
                                     [] {
                                         QString text = QString(70000, u' ') + QStringLiteral("'far'");
                                         text.remove(0, 70000);
                                         return text;
                                     }},
                      // The longest text a slice of the storage holds, and one unit more.
                      TItemValueCase{"LongestSlice", [] { return QString(8191, u'z'); }},
                      TItemValueCase{"JustOverASlice", [] { return QString(8192, u'z'); }},
                      TItemValueCase{"Huge", [] { return QString(70000, u'\u00e9'); }},
                      TItemValueCase{"HugeBorrowed",
                                     [] {
                                         static const QString text(70000, u'y');
                                         return QString::fromRawData(text.constData(), text.size());
                                     }},
                      TItemValueCase{"NearItsStorageStart",
                                     [] {
                                         QString text = QStringLiteral("  'near'");
                                         // A string literal lives in static storage. Detaching
                                         // gives the text a block of its own first, so that
                                         // removing two characters leaves it starting a little way
                                         // into that block.
                                         text.detach();
                                         text.remove(0, 2);
                                         return text;
                                     }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The references the items of a model hold on the storage of the text they slice.
int StorageReferences(const QString& text)
{
    // Reads Qt's internal header, which exists just for strings with allocated storage. A null
    // string, a literal or a text from fromRawData has none, so callers pass strings made at run
    // time.
    return text.data_ptr().d->ref_.loadRelaxed();
}

TEST(ItemStorage, ItemsHoldTheirTextsStorageUntilTheLastOneGoes)
{
    const QString script =
        QString::fromUtf8("SELECT a + 1, '\xc3\xa9' || b FROM t WHERE c = ?1 AND d IN (1, 2)");
    // The count before parsing serves as the baseline, so the test does not depend on how many
    // references a lone string has.
    const int alone = StorageReferences(script);
    TOwned<TSQLStmt> stmt;
    {
        // The parser lives in its own scope: once it is gone, the references still counted come
        // from the extracted statement and not from the parser's copy of the source.
        TSQLiteBaseParser parser;
        parser.SetSourceText(script);
        parser.Execute();
        ASSERT_TRUE(parser.Successful());
        stmt = parser.SQLList().Extract(0);
    }
    EXPECT_GT(StorageReferences(script), alone);
    const QString rendered = stmt->Text();
    EXPECT_TRUE(rendered.contains(QString::fromUtf8("'\xc3\xa9' || [b]"))) << rendered.toStdString();
    // Freed on another thread than the one that parsed.
    std::thread([&stmt] { stmt.reset(); }).join();
    // Back to exactly the baseline: the items gave up each reference they took, even though
    // another thread destroyed them.
    EXPECT_EQ(StorageReferences(script), alone);
}

TEST(ItemStorage, TextsPastTheNumbersOfTheTableKeepTheirValues)
{
    // More texts of storages of their own than the table numbers: the items past them
    // hold the text themselves. Twice, so that the numbers given back are taken again.
    constexpr int Count = 20000;
    for (int round = 0; round < 2; ++round) {
        std::vector<QString> texts;
        TExpr expr;
        for (int i = 0; i < Count; ++i) {
            // Adding the round makes the second round's texts differ from the first at each
            // position, so a value left over from a reused number would show.
            texts.push_back(QStringLiteral("w%1").arg(i + round));
            expr.Add(stIdentifier, texts.back());
        }
        // The first and the last text are kept to watch their reference counts. The vector is
        // cleared after that, so the other texts live on through the items alone.
        const QString first = texts.front();
        const QString last = texts.back();
        texts.clear();
        ASSERT_EQ(expr.Items().Count(), Count);
        for (int i = 0; i < Count; ++i) {
            ASSERT_EQ(expr.Items()[i].SQLToken(), stIdentifier) << i;
            ASSERT_EQ(expr.Items()[i].ValueView(), QStringLiteral("w%1").arg(i + round)) << i;
        }
        // More than one reference means that an item holds the text besides the local string;
        // after Clear just the local one is left.
        EXPECT_GT(StorageReferences(first), 1);
        EXPECT_GT(StorageReferences(last), 1);
        expr.Items().Clear();
        EXPECT_EQ(StorageReferences(first), 1);
        EXPECT_EQ(StorageReferences(last), 1);
    }
}

TEST(ItemList, NodeItemsAreOwnedAndHandedOn)
{
    TExpr outer;
    outer.Add(stKeyword, u"EXISTS"_qs);
    outer.Items().Add(Select({"a"}, "t"));
    // Extract hands over the item with the node it owns. The outer list is back to one item, so
    // adding an expression further down makes two.
    TSQLItem taken = outer.Items().Extract(1);
    ASSERT_NE(taken.Node(), nullptr);
    EXPECT_FALSE(taken.IsToken());
    EXPECT_EQ(taken.Text(), Lines({"SELECT [a]", "FROM   [t]"}));
    TWindowDefn window; // a list of its own keeps nested expressions whole
    window.Items().Add(std::move(taken));
    window.Items().Add(Items({{stNumber, "1"}}));
    ASSERT_EQ(window.Items().Count(), 2);
    EXPECT_NE(dynamic_cast<TExpr*>(window.Items()[1].Node()), nullptr);
    // No expression: kept as written, and whole.
    outer.Items().Add(MakeSQL<TExpr>(QStringLiteral("1 +")));
    EXPECT_EQ(outer.Items().Count(), 2);
    EXPECT_EQ(outer.Text(), u"EXISTS 1 +"_qs);
}

TEST(StatementList, EndsEveryStatementWithSemicolonAndLineBreak)
{
    // The semicolon and the line break follow the last statement too, so texts of several lists
    // can be put one after the other.
    TSQLStmtList list;
    list.Add(Select({"a"}, ""));
    list.Add(Select({"b"}, ""));
    EXPECT_EQ(list.Text(), u"SELECT [a];\r\nSELECT [b];\r\n"_qs);
}

TEST(UpdateItem, SingleColumnFormWithoutOneColumnIsAnAssertion)
{
    // UseColumnList is not set, so two columns do not fit the form with one. Rendering raises an
    // assertion instead of writing a statement that drops a column.
    TUpdateItem item;
    item.Columns << QStringLiteral("a") << QStringLiteral("b");
    item.Values.Add(Raw("1"));
    try {
        (void)item.Text();
        FAIL() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message(), u"Assertion failure (Kiv.SQLite3.SQLClasses)"_qs);
    }
}

namespace {

// Counts its destruction, to see who frees a source.
class TWatchedSource : public TSingleSourceTable
{
public:
    // Keeps a reference to the counter, so the counter has to be declared before whatever owns the
    // node and outlive it.
    explicit TWatchedSource(int& freed) : TSingleSourceTable(u"w"_qs), FFreed(freed) {}
    ~TWatchedSource() override { ++FFreed; }

private:
    int& FFreed;
};

} // namespace

TEST(JoinSource, ReplacingTheFirstSourceFreesTheOldOne)
{
    int freed = 0;
    TJoinSource join(MakeSQL<TWatchedSource>(freed));
    join.SetSingleSource(MakeSQL<TSingleSourceTable>(u"t"_qs));
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(join.Text(), u"[t]"_qs);

    join.SetSingleSource(MakeSQL<TWatchedSource>(freed));
    // Taking the source passes ownership to the caller and leaves null behind. The count therefore
    // stays at 1 until the taken pointer is reset.
    TOwned<TSingleSource> taken = join.TakeSingleSource();
    EXPECT_EQ(join.SingleSource(), nullptr);
    EXPECT_EQ(freed, 1);
    taken.reset();
    EXPECT_EQ(freed, 2);
}

// The owning list against a plain vector of names through inserts and removals at every
// place, across several growths of its array; every node is freed once, the last ones with
// the list.
TEST(SQLObjectList, KeepsOrderAndOwnershipThroughInsertsAndRemovals)
{
    // Declared outside the block, so it is still there when the list's destructor frees the
    // remaining nodes.
    int freed = 0;
    std::vector<QString> expected;
    {
        TSQLObjectList<TSingleSourceTable> list;
        const auto insert = [&](qsizetype at, const QString& name) {
            auto node = MakeSQL<TWatchedSource>(freed);
            node->TableName = name;
            list.Insert(at, std::move(node));
            expected.insert(expected.begin() + at, name);
        };
        for (int i = 0; i < 40; ++i) {
            const qsizetype count = list.Count();
            // The place cycles through front, end and middle as i % 3 is 0, 1 and 2, which makes
            // the list shift all, none and half of its entries.
            insert(i % 3 == 0 ? 0 : i % 3 == 1 ? count : count / 2, QString::number(i));
            // Happens at i = 6, 13, 20, 27 and 34, five times in all. The taken node dies at the
            // end of this block, hence the 5 freed nodes checked after the loop.
            if (i % 7 == 6) {
                // Spreads the removals over the list: at i = 6 there are 7 entries and 30 % 7
                // gives position 2.
                const qsizetype at = (i * 5) % list.Count();
                TOwned<TSingleSourceTable> taken = list.Extract(at);
                EXPECT_EQ(taken->TableName, expected[std::size_t(at)]);
                expected.erase(expected.begin() + at);
            }
        }
        EXPECT_EQ(freed, 5);
        ASSERT_EQ(list.Count(), qsizetype(expected.size()));
        qsizetype i = 0;
        for (const auto& node : list)
            EXPECT_EQ(node->TableName, expected[std::size_t(i++)]);
        // Count itself is not a readable position, though it is a valid place to insert, since
        // that appends; one more than Count is refused.
        EXPECT_THROW((void)list[list.Count()], std::out_of_range);
        EXPECT_THROW(list.Insert(list.Count() + 1, MakeSQL<TSingleSourceTable>(u"x"_qs)), std::out_of_range);
        EXPECT_EQ(list.Add(TOwned<TSingleSourceTable>()), nullptr); // null is ignored
        EXPECT_EQ(list.Count(), qsizetype(expected.size()));
    }
    EXPECT_EQ(freed, 40);
}

// A field's list of names against the QStringList it stands for: the same texts in the same
// order through every change, copies sharing each text's storage, null and empty names kept.
TEST(CompactTextList, ReadsAndChangesAsTheStringListItStandsFor)
{
    // Holds a null name, an empty one, a non-ASCII one and a repeated one. Comparing lists cannot
    // tell null from empty, so isNull is checked separately.
    const QStringList names{u"a"_qs, QString(), u""_qs, u"Bé"_qs, u"a"_qs};
    TCompactTextList list = names;
    EXPECT_EQ(QStringList(list), names);
    EXPECT_TRUE(list == names);
    EXPECT_TRUE(list[1].isNull());
    EXPECT_FALSE(list[2].isNull());
    EXPECT_EQ(list.join(u", "), u"a, , , Bé, a"_qs);
    EXPECT_EQ(list.indexOf(u"a"), 0);
    EXPECT_EQ(list.indexOf(u"a", 1), 4);
    EXPECT_EQ(list.indexOf(u"x"), -1);
    EXPECT_TRUE(list.contains(u"bÉ", Qt::CaseInsensitive));
    EXPECT_FALSE(list.contains(u"bÉ"));

    TCompactTextList copy = list;
    EXPECT_EQ(copy[3].Storage(), list[3].Storage()); // shared, not copied
    // From a, null, empty, Bé, a this removes the first, puts c at position 1, appends d, and then
    // appends its own element 3, which is Bé. That makes seven names.
    copy.removeAt(0);
    copy.insert(1, u"c"_qs);
    copy << u"d"_qs;
    copy.append(copy[3]); // an element of the list itself, while the list grows
    EXPECT_EQ(QStringList(copy),
              (QStringList{QString(), u"c"_qs, u""_qs, u"Bé"_qs, u"a"_qs, u"d"_qs, u"Bé"_qs}));
    EXPECT_EQ(QStringList(list), names); // the original is untouched
    // With seven names the positions run from 0 to 6, so reading at 7 throws, and so does
    // inserting at 8, one past the end position.
    EXPECT_THROW((void)copy.at(7), std::out_of_range);
    EXPECT_THROW(copy.insert(8, u"x"_qs), std::out_of_range);
    copy = list;
    EXPECT_TRUE(copy == list);
    copy.clear();
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(copy.join(u","), QString());
}

// A list of one holds its element in its own word: it must read, change, move and grow as
// any other, down to none and back, a null name and a node freed exactly once included.
TEST(CompactTextList, ListsOfOneMoveGrowAndEmptyAsLongerOnes)
{
    for (const QString& name : {u"a"_qs, QString(), u""_qs, u"Grüße 東京"_qs}) {
        SCOPED_TRACE(name.isNull() ? std::string("(null)") : name.toStdString());
        TCompactTextList list;
        list << name;
        ASSERT_EQ(list.size(), 1);
        EXPECT_EQ(list[0].isNull(), name.isNull());
        EXPECT_EQ(list.first(), name);
        // A moved-from list has to be empty and must not still refer to the element, or the text
        // would be released twice.
        TCompactTextList moved = std::move(list);
        EXPECT_TRUE(list.isEmpty());
        EXPECT_EQ(QStringList(moved), QStringList{name});
        TCompactTextList copy = moved;
        EXPECT_EQ(copy[0].Storage(), moved[0].Storage());
        copy.insert(0, u"b"_qs);
        EXPECT_EQ(QStringList(copy), (QStringList{u"b"_qs, name}));
        copy.removeAt(0);
        // The second removal takes the last name, which brings the copy to empty before it grows
        // again.
        copy.removeAt(0);
        EXPECT_TRUE(copy.isEmpty());
        copy.append(moved[0]);
        copy.append(copy[0]); // its own lone element, while it grows out of the word
        EXPECT_EQ(QStringList(copy), (QStringList{name, name}));
        // Assigns a list of two over a list of one, so the lone element that was there has to be
        // released.
        moved = std::move(copy);
        EXPECT_EQ(moved.size(), 2);
        moved.clear();
        EXPECT_TRUE(moved.isEmpty());
        EXPECT_THROW(moved.removeAt(0), std::out_of_range);
    }

    int freed = 0;
    {
        TSQLObjectList<TSingleSourceTable> list;
        list.Add(MakeSQL<TWatchedSource>(freed));
        TOwned<TSingleSourceTable> taken = list.Extract(0);
        EXPECT_TRUE(list.IsEmpty());
        // Puts the same node back into the emptied list, so nothing has been freed yet. Delete
        // then frees this node, Clear the second one, and leaving the scope the third.
        list.Insert(0, std::move(taken));
        list.Add(MakeSQL<TWatchedSource>(freed));
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        list.Clear();
        EXPECT_EQ(freed, 2);
        list.Add(MakeSQL<TWatchedSource>(freed));
    }
    EXPECT_EQ(freed, 3);
}

TEST(StatementList, EveryAdditionAndRemovalClearsTheTextGiven)
{
    TSQLStmtList list;
    TCompactText text;
    // The list remembers the address it is given, so the text must stay alive until the link is
    // ended with a null pointer, as happens further down.
    list.ClearOnChange(&text);
    // The order matters: the insert at 0 pushes the first statement to position 1, where Delete
    // removes it, and that leaves one statement for Clear.
    const std::function<void()> changes[] = {
        [&] { list.Add(Select({"a"}, "")); },
        [&] { list.Insert(0, Select({"b"}, "")); },
        [&] { list.Delete(1); },
        [&] { list.Clear(); },
    };
    for (const auto& change : changes) {
        text = QStringLiteral("raw");
        change();
        EXPECT_TRUE(text.isEmpty());
    }
    text = QStringLiteral("raw");
    // Clearing an empty list changes nothing, so the text stays; clearing it here would lose a raw
    // text for no change in the statements.
    list.Clear(); // nothing left to remove
    EXPECT_EQ(text, u"raw"_qs);
    list.ClearOnChange(nullptr);
    list.Add(Select({"c"}, ""));
    EXPECT_EQ(text, u"raw"_qs);
}

TEST(IndexColumn, ExpressionTextReplacesOnlyOnChange)
{
    TIndexColumn column(Raw("lower(a)"), u"a"_qs, u"nocase"_qs, u"desc"_qs);
    TExpr* before = column.Expr();
    // Setting the text it already has keeps the same expression object, so pointers to it stay
    // valid.
    column.SetExprText(u"lower(a)"_qs);
    EXPECT_EQ(column.Expr(), before);
    EXPECT_EQ(column.Text(), u"lower(a) COLLATE [nocase] DESC"_qs);
    // The copy gets an expression of its own with the same rendering, so changing one index column
    // leaves the other as it was.
    TIndexColumn copy(column);
    EXPECT_NE(copy.Expr(), column.Expr());
    EXPECT_EQ(copy.Text(), column.Text());
    // A null text removes the expression, and the column name a, hidden until now, is rendered in
    // its place.
    column.SetExprText(QString());
    EXPECT_EQ(column.Expr(), nullptr);
    EXPECT_EQ(column.Text(), u"[a] COLLATE [nocase] DESC"_qs);
}

TEST(ForeignKeyClause, RulesStoreTheirActionAndMatchName)
{
    TForeignKeyClause clause;
    // A rule consists of its kind, an action and a match name. The unknown kind stores no action,
    // but its match name is still taken.
    clause.ProcessRule({fkwUnknown, u"CASCADE"_qs, u"FULL"_qs});
    EXPECT_EQ(clause.OnDeleteAction, QString());
    EXPECT_EQ(clause.OnUpdateAction, QString());
    EXPECT_EQ(clause.MatchIdentifier, u"FULL"_qs);
    // These rules bring no match name, and that must not wipe out the FULL stored before.
    clause.ProcessRule({fkwOnDelete, u"CASCADE"_qs, {}});
    clause.ProcessRule({fkwOnUpdate, u"RESTRICT"_qs, {}});
    EXPECT_EQ(clause.MatchIdentifier, u"FULL"_qs);
    clause.ParentTable = QStringLiteral("p");
    EXPECT_EQ(clause.Text(), u"REFERENCES [p] ON DELETE CASCADE ON UPDATE RESTRICT MATCH FULL"_qs);

    TForeignKeyTableConstraint withoutColumns;
    withoutColumns.SetForeignKeyClause(References("p", {}));
    EXPECT_EQ(withoutColumns.Text(), u"FOREIGN KEY REFERENCES [p]"_qs);
}

TEST(CreateView, HoldsTheQueryOneWayOnly)
{
    TCreateViewStmt view;
    // A new view starts with a statement object. Setting a text removes it, and setting a
    // statement clears the text, so the two can never disagree about the query.
    ASSERT_NE(view.SelectStmt(), nullptr);
    view.SetSelectSQL(u"SELECT 1"_qs);
    EXPECT_EQ(view.SelectStmt(), nullptr);
    view.SetSelectStmt(Select({"a"}, ""));
    EXPECT_EQ(view.SelectSQL(), QString());
    view.ViewName = QStringLiteral("v");
    EXPECT_EQ(view.Text(), Lines({"CREATE VIEW [v]", "AS", "SELECT [a]"}));
}

TEST(CreateTrigger, UnparsedBodyRendersRawBetweenBeginAndEnd)
{
    TCreateTriggerStmt trigger;
    trigger.TriggerName = QStringLiteral("tr");
    trigger.DatabaseEvent = QStringLiteral("insert");
    trigger.TableName = QStringLiteral("t");
    // The body is kept as text: its lower case stays, and each of its lines gets the two-blank
    // indent. The LF between them becomes CR LF in the rendering.
    trigger.SetTriggerBody(u"delete from log;\nselect 1;"_qs);
    EXPECT_EQ(trigger.Text(), Lines({"CREATE TRIGGER [tr] INSERT ON [t]", "BEGIN", "  delete from log;",
                                     "  select 1;", "END"}));
    TEngineDatabase engine;
    if (!engine.Available()) {
        GTEST_SKIP() << engine.Problem().toStdString();
    }
    ASSERT_EQ(engine.Execute(QString::fromUtf8(EngineSchema)), QString());
    EXPECT_EQ(engine.Prepare(trigger.Text()), QString());
}

namespace {

// The statement type is deduced from the member pointer. The field must be declared in that very
// class: a pointer to an inherited member has the base class's type, and the base would be built
// instead.
template <class T>
TOwned<T> Named(TCompactText T::*field, const char* name)
{
    auto stmt = MakeSQL<T>();
    (*stmt).*field = QString::fromUtf8(name);
    return stmt;
}

TOwned<TPragmaStmt> Pragma(const char* name, const char* value, bool useParen = false)
{
    auto pragma = Named(&TPragmaStmt::PragmaName, name);
    pragma->Value = QString::fromUtf8(value);
    pragma->UseParen = useParen;
    return pragma;
}

const TRenderCase OtherCases[] = {
    {"DropTableIfExistsOnASchema",
     [] {
         auto drop = Named(&TDropTableStmt::TableName, "t");
         drop->DatabaseName = QStringLiteral("main");
         drop->IfExists = true;
         return drop;
     },
     QStringLiteral("DROP TABLE IF EXISTS [main].[t]")},
    {"DropIndex", [] { return Named(&TDropIndexStmt::IndexName, "t_a"); },
     QStringLiteral("DROP INDEX [t_a]")},
    {"DropView", [] { return Named(&TDropViewStmt::ViewName, "v"); }, QStringLiteral("DROP VIEW [v]")},
    {"DropTrigger",
     [] {
         auto drop = Named(&TDropTriggerStmt::TriggerName, "gone");
         drop->IfExists = true;
         return drop;
     },
     QStringLiteral("DROP TRIGGER IF EXISTS [gone]")},
    {"Detach",
     [] {
         auto detach = Named(&TDetachStmt::DatabaseName, "aux");
         // FullForm writes the optional word of a statement: DATABASE here and for ATTACH,
         // TRANSACTION for BEGIN and END, SAVEPOINT for RELEASE.
         detach->FullForm = true;
         return detach;
     },
     QStringLiteral("DETACH DATABASE [aux]")},
    {"AttachWithoutKey",
     [] {
         auto attach = Named(&TAttachStmt::DatabaseName, "aux");
         attach->FileName = QStringLiteral("'other.db'");
         return attach;
     },
     QStringLiteral("ATTACH 'other.db' AS [aux]")},
    {"AttachWithKey",
     [] {
         auto attach = Named(&TAttachStmt::DatabaseName, "aux");
         attach->FileName = QStringLiteral("'other.db'");
         attach->FullForm = true;
         // The key is stored as bytes and rendered as a blob literal with upper-case digits, so
         // 01ab gives x'01AB'.
         attach->EncryptionKey = QByteArray::fromHex("01ab");
         return attach;
     },
     QStringLiteral("ATTACH DATABASE 'other.db' AS [aux] KEY x'01AB'")},
    {"PragmaNameValue", [] { return Pragma("journal_mode", "WAL"); },
     QStringLiteral("PRAGMA journal_mode = WAL")},
    {"PragmaFractionBecomesALiteral", [] { return Pragma("user_version", "1.5"); },
     QStringLiteral("PRAGMA user_version = '1.5'")},
    {"PragmaQuoteInsideIsDoubled", [] { return Pragma("application_id", "it's x"); },
     QStringLiteral("PRAGMA application_id = 'it''s x'")},
    {"PragmaParenthesizedInteger",
     [] {
         auto pragma = Pragma("cache_size", "-2000", true);
         pragma->DatabaseName = QStringLiteral("main");
         return pragma;
     },
     QStringLiteral("PRAGMA [main].cache_size(-2000)")},
    {"PragmaWithoutValue", [] { return Pragma("integrity_check", ""); },
     QStringLiteral("PRAGMA integrity_check")},
    {"BeginImmediateTransaction",
     [] {
         auto begin = Named(&TBeginStmt::TransactionKind, "immediate");
         begin->FullForm = true;
         return begin;
     },
     QStringLiteral("BEGIN IMMEDIATE TRANSACTION")},
    {"CommitWrittenAsEnd",
     [] {
         auto commit = MakeSQL<TCommitStmt>();
         // COMMIT and END share one node type, and SQLCommand preserves which word was used.
         commit->SQLCommand = scEnd;
         commit->FullForm = true;
         return commit;
     },
     QStringLiteral("END TRANSACTION")},
    {"Commit", [] { return MakeSQL<TCommitStmt>(); }, QStringLiteral("COMMIT")},
    {"PlainRollbackKeepsItsTrailingBlank", [] { return MakeSQL<TRollbackStmt>(); },
     QStringLiteral("ROLLBACK ")},
    {"RollbackToSavepoint",
     [] {
         auto rollback = Named(&TRollbackStmt::SavepointName, "sp");
         // ROLLBACK has two optional words: this flag writes SAVEPOINT after TO, and FullForm
         // writes TRANSACTION after ROLLBACK.
         rollback->FullSavepoint = true;
         rollback->FullForm = true;
         return rollback;
     },
     QStringLiteral("ROLLBACK TRANSACTION TO SAVEPOINT [sp]")},
    {"Savepoint", [] { return Named(&TSavepointStmt::SavepointName, "sp"); },
     QStringLiteral("SAVEPOINT [sp]")},
    {"ReleaseSavepoint",
     [] {
         auto release = Named(&TReleaseStmt::SavepointName, "sp");
         release->FullForm = true;
         return release;
     },
     QStringLiteral("RELEASE SAVEPOINT [sp]")},
    {"AnalyzeTableWithoutSchemaIsNotWritten", [] { return Named(&TAnalyzeStmt::TableName, "t"); },
     QStringLiteral("ANALYZE")},
    {"AnalyzeSchemaAndTable",
     [] {
         auto analyze = Named(&TAnalyzeStmt::TableName, "t");
         analyze->DatabaseName = QStringLiteral("main");
         return analyze;
     },
     QStringLiteral("ANALYZE [main].[t]")},
    {"ReindexObject",
     [] {
         auto reindex = Named(&TReindexStmt::ObjectName, "t_a");
         reindex->DatabaseName = QStringLiteral("main");
         return reindex;
     },
     QStringLiteral("REINDEX [main].[t_a]")},
    {"ReindexExpressions",
     [] {
         auto reindex = MakeSQL<TReindexStmt>();
         // Takes precedence over the object name, which is set here just to show that it is not
         // written.
         reindex->Expressions = true;
         reindex->ObjectName = QStringLiteral("ignored");
         return reindex;
     },
     QStringLiteral("REINDEX EXPRESSIONS"), 3045000},
    {"VacuumInto",
     [] {
         auto vacuum = Named(&TVacuumStmt::SchemaName, "main");
         vacuum->FileName = QStringLiteral("'copy.db'");
         return vacuum;
     },
     QStringLiteral("VACUUM [main] INTO 'copy.db'")},
    {"ExplainQueryPlan",
     [] {
         auto explain = MakeSQL<TExplainStmt>();
         explain->SetQueryPlan(true);
         explain->SetStatement(Select({"a"}, "t"));
         return explain;
     },
     Lines({"EXPLAIN QUERY PLAN SELECT [a]", "FROM   [t]"})},
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Other, Rendering, ::testing::ValuesIn(OtherCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(RenderingSettings, ShortStatementsFollowTheKeywordCase)
{
    KeywordCapitalization = cpLowerCase;
    auto begin = Named(&TBeginStmt::TransactionKind, "EXCLUSIVE");
    EXPECT_EQ(begin->Text(), u"begin exclusive"_qs);
    EXPECT_EQ(Pragma("Journal_Mode", "OFF")->Text(), u"pragma Journal_Mode = OFF"_qs);
}

namespace {

struct TKeyLiteralCase
{
    QString Literal;
    QByteArray Key;
};

void PrintTo(const TKeyLiteralCase& c, std::ostream* os)
{
    *os << '{' << c.Literal.toStdString() << " -> 0x" << c.Key.toHex().toStdString() << '}';
}

class AttachKeyLiteral : public ::testing::TestWithParam<TKeyLiteralCase>
{};

// A literal x'..' is read as hex digits of either case. A quoted string loses its quotes and has
// '' turned into one quote, so 'pass''word' gives pass'word. Text without quotes is taken as it
// stands, and characters are stored as UTF-8, which makes é two bytes.
TEST_P(AttachKeyLiteral, StoresTheBytesTheEngineWouldUse)
{
    TAttachStmt attach;
    attach.SetEncryptionKey(GetParam().Literal);
    EXPECT_EQ(attach.EncryptionKey, GetParam().Key);
}

INSTANTIATE_TEST_SUITE_P(Cases, AttachKeyLiteral,
                         ::testing::Values(TKeyLiteralCase{"x'01aB'", QByteArray::fromHex("01ab")},
                                           TKeyLiteralCase{"X''", QByteArray()},
                                           TKeyLiteralCase{"'pass''word'", "pass'word"},
                                           TKeyLiteralCase{"''", QByteArray()},
                                           TKeyLiteralCase{"plain", "plain"},
                                           TKeyLiteralCase{QString::fromUtf8("'\u00e9'"), "\xc3\xa9"}));

TEST(AttachKeyLiteral, BadHexRaisesAndKeepsTheOldKey)
{
    TAttachStmt attach;
    // Stores a good key first, so that the check after each failure can show that the old bytes
    // are still there.
    attach.SetEncryptionKey(QStringLiteral("x'0102'"));
    // One literal has a digit that is not hex and the other an odd number of digits. Both have to
    // be found before the stored key is touched.
    for (const char* bad : {"x'0g'", "x'123'"}) {
        try {
            attach.SetEncryptionKey(QString::fromLatin1(bad));
            ADD_FAILURE() << "no exception for " << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Conversion error hex to string"));
        }
        EXPECT_EQ(attach.EncryptionKey, QByteArray::fromHex("0102"));
    }
}

// Text() writes the real key, because the statement has to work on the engine. A place that shows
// or logs it must pass it through RedactEncryptionKeys, which puts '***' for the whole literal.
TEST(AttachKeyLiteral, RenderedKeyNeverLeavesThroughTheRedaction)
{
    TAttachStmt attach;
    attach.FileName = QStringLiteral("'secret.db'");
    attach.DatabaseName = QStringLiteral("s");
    attach.SetEncryptionKey(QStringLiteral("'hunter2'"));
    EXPECT_EQ(RedactEncryptionKeys(attach.Text()), QStringLiteral("ATTACH 'secret.db' AS [s] KEY '***'"));
}

// A key the engine computes is kept as an expression with no bytes; a lone literal still
// gives its bytes. Either way the rendering leaves only through the redaction.
struct TParsedKeyCase
{
    const char* Key;
    bool Expression;
    QByteArray Bytes;
};

void PrintTo(const TParsedKeyCase& c, std::ostream* os)
{
    *os << c.Key;
}

class ParsedAttachKey : public ::testing::TestWithParam<TParsedKeyCase>
{};

TEST_P(ParsedAttachKey, KeepsTheKeyAndRedactsItsRendering)
{
    TSQLiteBaseParser parser;
    parser.SetSourceText(QStringLiteral("ATTACH 'secret.db' AS s KEY ") + QString::fromUtf8(GetParam().Key));
    parser.Execute();
    ASSERT_TRUE(parser.Successful()) << parser.ListStream().toStdString();
    // The list owns the statement, so the pointer is good just as long as the parser lives.
    auto* attach = dynamic_cast<TAttachStmt*>(parser.SQLList()[0]);
    ASSERT_TRUE(attach);
    EXPECT_EQ(attach->EncryptionKeyIsExpression, GetParam().Expression);
    EXPECT_EQ(attach->EncryptionKey, GetParam().Bytes);
    // The key's source form is kept in both cases. For a key that is an expression it is the sole
    // record, since the byte field is empty then.
    EXPECT_FALSE(attach->EncryptionKeyLiteral.isEmpty());
    EXPECT_EQ(RedactEncryptionKeys(attach->Text()), QStringLiteral("ATTACH 'secret.db' AS [s] KEY '***'"));
}

// 12 and the bare word hunter2 are single tokens and still count as expressions; just string and
// blob literals give bytes. SetEncryptionKey, by contrast, takes a bare text as the key itself.
INSTANTIATE_TEST_SUITE_P(Keys, ParsedAttachKey,
                         ::testing::Values(TParsedKeyCase{"'hunter2'", false, "hunter2"},
                                           TParsedKeyCase{"x'0102'", false, QByteArray::fromHex("0102")},
                                           TParsedKeyCase{"'hun' || 'ter2'", true, {}},
                                           TParsedKeyCase{"12", true, {}},
                                           TParsedKeyCase{"hunter2", true, {}},
                                           TParsedKeyCase{"(SELECT 'hunter2')", true, {}}));

} // namespace

namespace {

// arg replaces all three occurrences of %1, so the number appears in a name, a string and a
// numeric literal, and mixing up two trees changes the text.
QString PooledText(int i)
{
    return QStringLiteral("SELECT a%1, 'v%1' FROM t WHERE b = %1").arg(i);
}

// Gives null when the parse fails or does not yield exactly one statement. The parser is destroyed
// on return, so the statement must be able to live without it.
TOwned<TSQLStmt> PooledStatement(int i)
{
    TSQLiteBaseParser parser;
    parser.SetSourceText(PooledText(i));
    parser.Execute();
    return parser.Successful() && parser.SQLList().Count() == 1 ? parser.SQLList().Extract(0) : nullptr;
}

// The rendering of the same statement parsed and freed right here.
QString FreshRendering(int i)
{
    const TOwned<TSQLStmt> stmt = PooledStatement(i);
    return stmt ? stmt->Text() : QString();
}

} // namespace

// Nodes come from per-thread pools: a tree made on one thread is rendered and freed on
// another after its maker ended, and the blocks it leaves serve later trees whole.
TEST(NodePool, TreesCrossThreadsAndOutliveTheThreadThatMadeThem)
{
    constexpr int Count = 600; // more nodes than one slab holds
    std::vector<TOwned<TSQLStmt>> made;
    // Just this thread touches the vector until it is joined, so no lock is needed. The thread has
    // ended before the first tree is rendered.
    std::thread maker([&made] {
        for (int i = 0; i < Count; ++i)
            made.push_back(PooledStatement(i));
    });
    maker.join();
    ASSERT_EQ(made.size(), std::size_t(Count));
    // FreshRendering returns an empty string on failure. This check makes sure that it yields real
    // text, so that the comparisons below are not between two empty strings.
    ASSERT_TRUE(FreshRendering(7).contains(QStringLiteral("'v7'"))) << FreshRendering(7).toStdString();
    for (int i = 0; i < Count; ++i) {
        ASSERT_TRUE(made[std::size_t(i)]);
        EXPECT_EQ(made[std::size_t(i)]->Text(), FreshRendering(i));
    }
    // Half freed here, half on a second thread that also makes new trees meanwhile.
    made.resize(Count / 2);
    std::thread second([&made] {
        std::vector<TOwned<TSQLStmt>> fresh;
        for (int i = 0; i < Count; ++i) {
            // The new statements have numbers from Count upwards, different from the ones being
            // freed. A block handed out again while still in use would show up as a wrong text.
            fresh.push_back(PooledStatement(Count + i));
            if (i < Count / 2)
                made[std::size_t(i)].reset();
        }
        for (int i = 0; i < Count; ++i)
            EXPECT_EQ(fresh[std::size_t(i)]->Text(), FreshRendering(Count + i));
    });
    second.join();
    // Resetting happened on the other thread, and after the join the pointers here must all be
    // null.
    for (const TOwned<TSQLStmt>& stmt : made)
        EXPECT_FALSE(stmt);
}

namespace {

// The process's resident size as the system counts it; -1 when it cannot be read.
std::int64_t ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    bool ok = false;
    // The second field of statm is the resident set in pages, hence the multiplication by the page
    // size. With fewer fields ok stays false and the result is -1.
    const std::int64_t pages = fields.size() > 1 ? fields[1].toLongLong(&ok) : 0;
    return ok ? pages * std::int64_t(sysconf(_SC_PAGESIZE)) : -1;
}

// A script shaped like a user's: tables with many columns, inserts with long and
// non-ASCII values, statements over several lines.
QString LargeScript(int tables)
{
    // Writes three statements for each table, so 20000 tables give the 60000 statements the test
    // counts. The script is parsed and never run, so the references to t0 need no real table.
    QString script;
    for (int i = 0; i < tables; ++i) {
        script += QStringLiteral(
                      "CREATE TABLE t%1 (\n  id INTEGER PRIMARY KEY,\n  name TEXT NOT NULL DEFAULT 'é',\n"
                      "  price REAL CHECK (price >= 0), ref INTEGER REFERENCES t0(id)\n);\n")
                      .arg(i);
        script += QStringLiteral("INSERT INTO t%1 (id, name, price) VALUES (%1, 'Zürich – 東京 %1', %1.5), "
                                 "(-%1, '', NULL);\n")
                      .arg(i);
        script += QStringLiteral("SELECT a.name, count(*) FROM t%1 AS a LEFT JOIN t0 b ON b.id = a.ref "
                                 "WHERE a.price BETWEEN 1 AND 2 OR a.name LIKE '%%x' GROUP BY 1;\n")
                      .arg(i);
    }
    return script;
}

} // namespace

// Once the last tree of a large parse is gone, the slabs it used go back to the system
// and the process is about as large as before the parse.
TEST(NodePool, GivesMemoryBackWhenTheLastTreeGoes)
{
#if defined(DORVANE_ASAN) || defined(DORVANE_TSAN)
    GTEST_SKIP() << "the sanitizers keep freed memory for their own checks";
#endif
    // A small parse first: the parser's code paged in and the pool's warm slabs are part of
    // what the process is before a large parse, not memory the large one kept.
    {
        TSQLiteBaseParser parser;
        parser.SetSourceText(LargeScript(20));
        parser.Execute();
        ASSERT_TRUE(parser.Successful());
    }
    // Measured after the small parser is gone, so the baseline holds the warmed-up process and no
    // trees.
    const std::int64_t before = ResidentBytes();
    if (before < 0)
        GTEST_SKIP() << "/proc/self/statm cannot be read here";
    std::int64_t during = 0;
    {
        TSQLiteBaseParser parser;
        parser.SetSourceText(LargeScript(20000));
        parser.Execute();
        ASSERT_TRUE(parser.Successful());
        ASSERT_EQ(parser.SQLList().Count(), 60000);
        // Has to be read inside the scope, while the parser still owns the 60000 trees.
        during = ResidentBytes();
    }
    // By now the parser, its trees and its source text are destroyed, so what remains above the
    // baseline is memory that was not returned.
    const std::int64_t after = ResidentBytes();
    // The parse must have grown the process for the comparison to mean anything.
    ASSERT_GT(during - before, 40 * 1024 * 1024) << "before " << before << ", during " << during;
    // Allows 10 percent for noise: from a baseline of 60 MiB the process may end at 66 MiB, after
    // having passed 100 MiB while the trees were alive.
    EXPECT_LE(after, before + before / 10)
        << "before " << before << ", during " << during << ", after " << after;
}
