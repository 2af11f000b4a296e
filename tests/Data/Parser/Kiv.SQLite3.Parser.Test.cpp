/*
 * Puts SQL texts through the parser facade with the real grammar and checks what it answers about
 * them: the kind of statement, tables, result columns, keys, parameters, tokens, errors and
 * re-rendered text. SetSQL comes first in each test; it parses when the text differs from the one
 * held, and the questions then answer from the statements and tokens left by that run. A text that
 * fails is run again in a form rebuilt from its tokens, and the listing and positions describe
 * that form. Most questions are driven by case tables, with one parser for each case.
 */
#include "Kiv.SQLite3.Parser.h"

#include "Kiv.Parser.Modules.h"
#include "Kiv.Parser.ScriptSplitter.h"

#include "ModuleScope.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <ostream>

namespace {

// The keyword lists, the statement model and the registered grammar, as start-up leaves them.
class ParserFacade : public ::testing::Test
{
protected:
    TModuleScope FModules{DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser"}};
};

// Counts the grammar runs of a facade.
struct TRunCounter
{
    explicit TRunCounter(TSQLiteParser& parser)
    {
        // The callbacks capture this, so the counter must stay in place and alive while the parser
        // can still run. They also take the parser's only success and failure handlers.
        parser.OnSuccess = [this](TSQLiteBaseParser&) { ++Runs; };
        parser.OnFailure = [this](TSQLiteBaseParser&, int) { ++Runs; };
    }
    int Runs = 0;
};

TEST_F(ParserFacade, ParsesATextOnceAndAgainOnlyWhenItDiffersEvenInLetterCase)
{
    TSQLiteParser parser;
    TRunCounter counter(parser);
    parser.SetSQL(QStringLiteral("select a from t"));
    parser.SetSQL(QStringLiteral("select a from t"));
    EXPECT_EQ(counter.Runs, 1);
    EXPECT_EQ(parser.GetSQLCommand(), scSelect);
    // Differs from the text before only in the case of its keywords, yet it is parsed again,
    // because the comparison is exact.
    parser.SetSQL(QStringLiteral("SELECT a FROM t"));
    EXPECT_EQ(counter.Runs, 2);
    EXPECT_EQ(parser.GetSQL(), QStringLiteral("SELECT a FROM t"));
    EXPECT_TRUE(parser.GetSuccessful());
    EXPECT_EQ(parser.GetErrorMessage(), QString());
}

TEST_F(ParserFacade, AFailedTextIsParsedOnceMoreRebuiltFromItsTokensAndThatRunStands)
{
    const QString text = QStringLiteral("select a from t where a=:p:q");
    TSQLiteParser parser;
    TRunCounter counter(parser);
    parser.SetSQL(text);

    // One run for the text as given and one for the rebuilt text, which also fails.
    EXPECT_EQ(counter.Runs, 2);
    // The caller's text is kept as given, while the rebuilt one, with "a = " in place of "a=", is
    // found in GetPreprocessedSQL. Code that maps a position back to characters has to use the
    // latter after a failure.
    EXPECT_EQ(parser.GetSQL(), text);
    EXPECT_EQ(parser.GetPreprocessedSQL(), QStringLiteral("select a from t where a = :p:q"));
    EXPECT_EQ(parser.GetPreprocessedSQL(), RejoinSQLTokens(text));
    EXPECT_FALSE(parser.GetSuccessful());
    // The listing and the token positions describe the rebuilt text.
    EXPECT_TRUE(
        parser.GetErrorMessage().startsWith(QStringLiteral("    1  select a from t where a = :p:q\r\n")));
    // Would fail against GetSQL: the blanks added around "=" shift what follows.
    for (const TTokenInfo& token : parser.GetTokens())
        EXPECT_EQ(parser.GetPreprocessedSQL().mid(token.Position, token.Len), token.CurrentString);
    // The questions answer from what the failed run left.
    EXPECT_EQ(parser.GetFirstTableName(), QStringLiteral("t"));
}

TEST_F(ParserFacade, RecordsEveryTokenOnceWithItsTextPositionAndUpperCaseName)
{
    TSQLiteParser parser;
    parser.SetSQL(QStringLiteral("Select t.* From [My T] t Where b = 'x'"));
    const std::vector<TTokenInfo>& tokens = parser.GetTokens();
    struct TExpected
    {
        // Zero means that the symbol is not compared for this row; WHERE is the one that uses it.
        int Symbol;
        const char* Name;
        const char* Written;
        int Position;
    };
    // Positions count from zero and lengths include quoting: "[My T]" starts at 16 and is six
    // characters long, so the next token, "t", is at 23. The name is the written text in upper
    // case, even for the string literal.
    const TExpected expected[] = {{133, "SELECT", "Select", 0},
                                  {1, "T", "t", 7},
                                  {13, ".", ".", 8},
                                  {87, "*", "*", 9},
                                  {89, "FROM", "From", 11},
                                  {1, "[MY T]", "[My T]", 16},
                                  {1, "T", "t", 23},
                                  {0, "WHERE", "Where", 25},
                                  {1, "B", "b", 31},
                                  {100, "=", "=", 33},
                                  {4, "'X'", "'x'", 35}};
    // Has to stop the test on a mismatch, since the loop uses one index for both lists.
    ASSERT_EQ(tokens.size(), std::size(expected));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE(expected[i].Written);
        if (expected[i].Symbol != 0) {
            EXPECT_EQ(tokens[i].InputSymbol, expected[i].Symbol);
        }
        EXPECT_EQ(tokens[i].CurrentName, QString::fromUtf8(expected[i].Name));
        EXPECT_EQ(tokens[i].CurrentString, QString::fromUtf8(expected[i].Written));
        EXPECT_EQ(tokens[i].Position, expected[i].Position);
        // Bytes and characters agree here because the written forms are plain ASCII.
        EXPECT_EQ(tokens[i].Len, int(qstrlen(expected[i].Written)));
    }
}

// --- statement kinds and the names they carry -------------------------------------------

struct TCommandCase
{
    const char* Name;
    const char* SQL;
    // The command is the statement as written, while the main command looks through a WITH clause:
    // "with c as (select 1) delete from t" gives scWith and scDelete. EXPLAIN is not looked
    // through, so both are scExplain there.
    TSQLCommand Command;
    TSQLCommand MainCommand;
    bool Select, Rollback, Alter, Explain;
    // Names come back as written, with their brackets or double quotes. An empty string means that
    // the statement has no such name.
    const char* SavepointName;
    const char* DatabaseName;
};

void PrintTo(const TCommandCase& c, std::ostream* os)
{
    *os << c.Name;
}

// IsSelectSQL follows the main command, so a WITH that ends in a SELECT counts and an explained
// SELECT does not. With several statements the first one decides.
const TCommandCase CommandCases[] = {
    {"Select", "select 1", scSelect, scSelect, true, false, false, false, "", ""},
    {"WithSelect", "with c as (select 1) select * from c", scWith, scSelect, true, false, false, false, "",
     ""},
    {"WithDelete", "with c as (select 1) delete from t", scWith, scDelete, false, false, false, false, "",
     ""},
    {"RollbackToSavepoint", "rollback to [sp 1]", scRollback, scRollback, false, true, false, false, "[sp 1]",
     ""},
    {"PlainRollback", "rollback", scRollback, scRollback, false, true, false, false, "", ""},
    {"Savepoint", "savepoint Sp1", scSavepoint, scSavepoint, false, false, false, false, "Sp1", ""},
    {"Release", "release savepoint sp1", scRelease, scRelease, false, false, false, false, "sp1", ""},
    {"Alter", "alter table t add column b", scAlterTable, scAlterTable, false, false, true, false, "", ""},
    {"Explain", "explain query plan select 1", scExplain, scExplain, false, false, false, true, "", ""},
    {"Attach", "attach 'x.db' as \"Aux\"", scAttach, scAttach, false, false, false, false, "", "\"Aux\""},
    {"Detach", "detach database aux", scDetach, scDetach, false, false, false, false, "", "aux"},
    {"OnlyTheFirstStatementCounts", "detach aux; select 1", scDetach, scDetach, false, false, false, false,
     "", "aux"},
    {"NoStatement", "selec 1", scUnknown, scUnknown, false, false, false, false, "", ""},
    {"Blank", " \t\r\n ", scUnknown, scUnknown, false, false, false, false, "", ""},
};

class ParserFacadeCommands : public ::testing::TestWithParam<TCommandCase>
{
protected:
    // Repeated in each parameterized fixture, as these derive from TestWithParam and not from
    // ParserFacade.
    TModuleScope FModules{DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser"}};
};

TEST_P(ParserFacadeCommands, AnswersWhatTheStatementIs)
{
    const TCommandCase& c = GetParam();
    TSQLiteParser parser;
    parser.SetSQL(QString::fromUtf8(c.SQL));
    EXPECT_EQ(parser.GetSQLCommand(), c.Command);
    EXPECT_EQ(parser.GetMainSQLCommand(), c.MainCommand);
    EXPECT_EQ(parser.IsSelectSQL(), c.Select);
    EXPECT_EQ(parser.IsRollbackSQL(), c.Rollback);
    EXPECT_EQ(parser.IsAlterSQL(), c.Alter);
    EXPECT_EQ(parser.IsExplainSQL(), c.Explain);
    EXPECT_EQ(parser.GetSavepointName(), QString::fromUtf8(c.SavepointName));
    EXPECT_EQ(parser.GetDatabaseName(), QString::fromUtf8(c.DatabaseName));
    // The main statement is null exactly for the rows whose main command is unknown, here the
    // failing text and the blank one.
    EXPECT_EQ(parser.GetMainStmt() == nullptr, c.MainCommand == scUnknown);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParserFacadeCommands, ::testing::ValuesIn(CommandCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ParserFacade, AnswersTheKeyOfAnAttachAndTheOptionsOfACreateTable)
{
    TSQLiteParser parser;
    // The doubled quote inside the literal is undone, so the key is given as its plain value in
    // bytes and not as SQL text.
    parser.SetSQL(QStringLiteral("attach 'x.db' as aux key 'se''cret'"));
    EXPECT_EQ(parser.GetEncryptionKey(), QByteArray("se'cret"));
    // The same parser gets a text without a key, which shows that the former key does not linger.
    // The table options below are checked in the same way.
    parser.SetSQL(QStringLiteral("attach 'x.db' as aux"));
    EXPECT_EQ(parser.GetEncryptionKey(), QByteArray());

    parser.SetSQL(QStringLiteral("create table t(a integer primary key, b) without rowid, strict"));
    EXPECT_TRUE(parser.IsWithoutRowID());
    EXPECT_TRUE(parser.IsStrict());
    parser.SetSQL(QStringLiteral("create table t(a, b)"));
    EXPECT_FALSE(parser.IsWithoutRowID());
    EXPECT_FALSE(parser.IsStrict());
}

TEST_F(ParserFacade, ABlankTextGivesEveryQuestionItsEmptyAnswer)
{
    TSQLiteParser parser;
    // Gives the parser something to forget, so that the empty answers below cannot just come from
    // a new object.
    parser.SetSQL(QStringLiteral("select 1"));
    parser.SetSQL(QStringLiteral("  \r\n\t"));
    EXPECT_TRUE(parser.IsBlankSQL());
    EXPECT_EQ(parser.GetSQLCommand(), scUnknown);
    EXPECT_EQ(parser.GetMainStmt(), nullptr);
    EXPECT_EQ(parser.GetSavepointName(), QString());
    EXPECT_EQ(parser.GetEncryptionKey(), QByteArray());
    EXPECT_EQ(parser.GetOrderBy(), QString());
    EXPECT_FALSE(parser.HasOrderBy());
    EXPECT_FALSE(parser.HasExpressionColumns());
    EXPECT_FALSE(parser.IsSimpleSelect());
    EXPECT_FALSE(parser.IsLoadExtension());
    EXPECT_EQ(parser.GetTableCount(), 0);
    EXPECT_EQ(parser.GetFirstTableName(), QString());
    EXPECT_EQ(parser.GetPrimaryKeyColumns(), QString());
    EXPECT_TRUE(parser.GetExtensionInfo().empty());
    QStringList list;
    parser.GetTableNames(list);
    parser.GetParams(list);
    EXPECT_TRUE(list.isEmpty());
    // Filled beforehand to show that both outputs are overwritten with empty text.
    QString selectClause = QStringLiteral("x"), tail = QStringLiteral("y");
    parser.SplitSelectStatement(selectClause, tail);
    EXPECT_EQ(selectClause, QString());
    EXPECT_EQ(tail, QString());
    // One record in each, because GetFieldInfo must empty what the caller passes in. That differs
    // from GetTableNames and GetParams, which add to the list they are given.
    TFieldInfoRecs fields(1);
    TTableInfoRecs tables(1);
    parser.GetFieldInfo(fields, tables);
    EXPECT_TRUE(fields.empty());
    EXPECT_TRUE(tables.empty());
}

// --- tables, ordering and the shape of a SELECT -----------------------------------------

TEST_F(ParserFacade, ListsTheTablesOfJoinsAndOfSubqueriesAtTheTopOfTheWhereClause)
{
    TSQLiteParser parser;
    parser.SetSQL(
        QStringLiteral("select a, b from t1 join main.t2 on t1.id = t2.id where x in (select y from t3)"));
    QStringList names;
    parser.GetTableNames(names);
    // Tables come in the order of the text, joined ones before those of the sub-query, and a
    // schema stays in front of its name.
    EXPECT_EQ(names, (QStringList{"t1", "main.t2", "t3"}));
    EXPECT_EQ(parser.GetTableCount(), 3);
    EXPECT_EQ(parser.GetFirstTableName(), QStringLiteral("t1"));

    parser.SetSQL(QStringLiteral(
        "select a from t1 join main.t2 on t1.id = t2.id where a = 1 and x in (select y from t3)"));
    // Needed because GetTableNames appends; otherwise the names of the former text would still be
    // there.
    names.clear();
    parser.GetTableNames(names);
    // An expression is one flat sequence, so a sub-query after AND is at its top as well,
    // whether or not the statement was rendered before.
    EXPECT_EQ(names, (QStringList{"t1", "main.t2", "t3"}));
    (void)parser.GetSQLList()[0]->Text();
    names.clear();
    parser.GetTableNames(names);
    EXPECT_EQ(names, (QStringList{"t1", "main.t2", "t3"}));
}

TEST_F(ParserFacade, ListsTablesOfCompoundsAndNestedSourcesQuotedOnlyWhereNeededWithRepeats)
{
    TSQLiteParser parser;
    parser.SetSQL(QStringLiteral(
        "select * from [my t], (select * from aux.u) union select * from (t1 join \"x y\".t1); "
        "insert into z select * from w; select 1 from t1"));
    QStringList names{QStringLiteral("kept")};
    parser.GetTableNames(names);
    // "kept" shows that the list is appended to. The nested join gives t1 and [x y].t1, where the
    // double quotes have turned into brackets, and the third statement gives t1 once more. The
    // INSERT adds neither z nor w.
    EXPECT_EQ(names, (QStringList{"kept", "[my t]", "aux.u", "t1", "[x y].t1", "t1"}));
}

struct TSelectShapeCase
{
    const char* SQL;
    // True for one SELECT that reads plain columns or a star; WHERE and ORDER BY may follow.
    // DISTINCT, a compound, GROUP BY, WITH, an expression column or a sub-query in the WHERE
    // clause makes it false.
    bool Simple;
    // Looks at the result columns alone, so "select a from t where b in (select b from u)" is not
    // simple and still has no expression columns.
    bool ExpressionColumns;
};

void PrintTo(const TSelectShapeCase& c, std::ostream* os)
{
    *os << c.SQL;
}

const TSelectShapeCase SelectShapeCases[] = {
    {"select * from t", true, false},
    {"select a, t.b, main.t.c from t", true, false},
    {"select a from t where b = 1 order by a", true, false},
    {"select distinct a from t", false, false},
    {"select a from t union select a from u", false, false},
    {"select a from t group by a", false, false},
    {"select (select 1) from t", false, true},
    {"select a + 1 from t", false, true},
    {"select a from t where b in (select b from u)", false, false},
    {"with c as (select 1) select * from c", false, false},
    {"delete from t", false, false},
};

class ParserFacadeSelectShape : public ::testing::TestWithParam<TSelectShapeCase>
{
protected:
    TModuleScope FModules{DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser"}};
};

TEST_P(ParserFacadeSelectShape, TellsASimpleSelectFromOthers)
{
    TSQLiteParser parser;
    parser.SetSQL(QString::fromUtf8(GetParam().SQL));
    EXPECT_EQ(parser.IsSimpleSelect(), GetParam().Simple);
    EXPECT_EQ(parser.HasExpressionColumns(), GetParam().ExpressionColumns);
}

// No name generator here, so GoogleTest numbers the cases, and PrintTo shows the SQL text of one
// that fails.
INSTANTIATE_TEST_SUITE_P(Cases, ParserFacadeSelectShape, ::testing::ValuesIn(SelectShapeCases));

TEST_F(ParserFacade, GivesTheOrderingTermsOfTheFirstSelectAndFindsThemInAnyStatement)
{
    TSQLiteParser parser;
    parser.SetSQL(QStringLiteral("select a from t order by a desc, b collate nocase"));
    // Rendered from the model and not cut from the text: identifiers gain brackets and COLLATE is
    // in upper case, while "desc" stays as it was written.
    EXPECT_EQ(parser.GetOrderBy(), QStringLiteral("[a] desc, [b] COLLATE [nocase]"));
    EXPECT_TRUE(parser.HasOrderBy());

    parser.SetSQL(QStringLiteral("select a from t; select b from u order by b"));
    // The first SELECT has no ordering, but the second has. HasOrderBy can therefore be true while
    // GetOrderBy is empty, and neither can stand for the other.
    EXPECT_EQ(parser.GetOrderBy(), QString());
    EXPECT_TRUE(parser.HasOrderBy());
}

struct TSplitCase
{
    const char* SQL;
    const char* SelectClause;
    const char* Tail;
};

void PrintTo(const TSplitCase& c, std::ostream* os)
{
    *os << c.SQL;
}

// The cut is made at the first FROM even when it belongs to a sub-query, as the third row shows.
// Clause and tail joined together give the whole SELECT again, because the blank before FROM stays
// with the clause. Without a FROM the tail is empty, and for other statements both are.
const TSplitCase SplitCases[] = {
    {"select a, b from t where c = 1", "select a, b ", "from t where c = 1"},
    {"select 1", "select 1", ""},
    {"select (select x from u) from t", "select (select x ", "from u) from t"},
    {"update t set a = 1", "", ""},
};

class ParserFacadeSplit : public ::testing::TestWithParam<TSplitCase>
{
protected:
    TModuleScope FModules{DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser"}};
};

TEST_P(ParserFacadeSplit, CutsASelectBeforeItsFirstFrom)
{
    TSQLiteParser parser;
    parser.SetSQL(QString::fromUtf8(GetParam().SQL));
    QString selectClause, tail;
    parser.SplitSelectStatement(selectClause, tail);
    EXPECT_EQ(selectClause, QString::fromUtf8(GetParam().SelectClause));
    EXPECT_EQ(tail, QString::fromUtf8(GetParam().Tail));
}

INSTANTIATE_TEST_SUITE_P(Cases, ParserFacadeSplit, ::testing::ValuesIn(SplitCases));

// --- result-column origins --------------------------------------------------------------

TEST_F(ParserFacade, FieldInfoKeepsColumnReferencesAndSkipsLiteralsAndExpressions)
{
    TSQLiteParser parser;
    parser.SetSQL(QStringLiteral("select t.a, b as x, 1, count(*), c + d from t"));
    TFieldInfoRecs fields;
    TTableInfoRecs tables;
    parser.GetFieldInfo(fields, tables);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0].TableName, QStringLiteral("t"));
    // Five result columns give three records, so the index of a record is not the index of its
    // column. The third record has an empty field name, which callers must expect.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].FieldName, QStringLiteral("a"));
    EXPECT_EQ(fields[1].FieldName, QStringLiteral("b"));
    EXPECT_EQ(fields[1].FieldAlias, QStringLiteral("x"));
    EXPECT_EQ(fields[2].FieldName, QString());
    // With a single table, unqualified columns belong to it too, and even the record without a
    // name points there.
    for (const TFieldInfoRec& field : fields)
        EXPECT_EQ(field.TableIndex, 0);
}

TEST_F(ParserFacade, FieldInfoFindsEachColumnsTableByAliasNameOrSchema)
{
    TSQLiteParser parser;
    parser.SetSQL(QStringLiteral("select x.a, [b c], u.*, aux.u.d, w.e, * from t x join aux.u on 1 "
                                 "join (select * from v) as s on 1 join [my w] w2"));
    TFieldInfoRecs fields;
    TTableInfoRecs tables;
    parser.GetFieldInfo(fields, tables);
    ASSERT_EQ(tables.size(), 4u);
    struct TTable
    {
        const char* Schema;
        const char* Name;
        const char* Alias;
    };
    // The derived table contributes its inner table v, and its alias s is not recorded. Table
    // names keep their brackets, unlike the field name "b c" below.
    const TTable expectedTables[] = {{"", "t", "x"}, {"aux", "u", ""}, {"", "v", ""}, {"", "[my w]", "w2"}};
    for (std::size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i].DatabaseName, QString::fromUtf8(expectedTables[i].Schema));
        EXPECT_EQ(tables[i].TableName, QString::fromUtf8(expectedTables[i].Name));
        EXPECT_EQ(tables[i].TableAlias, QString::fromUtf8(expectedTables[i].Alias));
    }
    struct TField
    {
        const char* Name;
        int TableIndex;
    };
    // x.a finds table 0 by its alias, and u.* and aux.u.d find table 1 by name and by schema with
    // name. With several tables an unqualified column or a bare star stays at -1, and so does w.e,
    // since w is neither the name [my w] nor the alias w2.
    const TField expectedFields[] = {{"a", 0}, {"b c", -1}, {"*", 1}, {"d", 1}, {"e", -1}, {"*", -1}};
    ASSERT_EQ(fields.size(), std::size(expectedFields));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(expectedFields[i].Name);
        EXPECT_EQ(fields[i].FieldName, QString::fromUtf8(expectedFields[i].Name));
        EXPECT_EQ(fields[i].TableIndex, expectedFields[i].TableIndex);
    }
}

TEST_F(ParserFacade, FieldInfoIsEmptyUnlessTheTextIsOneSelect)
{
    TSQLiteParser parser;
    TFieldInfoRecs fields;
    TTableInfoRecs tables;
    // Each text parses, but none is exactly one plain SELECT: two statements, a DELETE, and a
    // SELECT behind a WITH clause.
    for (const char* sql : {"select a from t; select b from u", "delete from t",
                            "with c as (select a from t) select a from c"}) {
        parser.SetSQL(QString::fromUtf8(sql));
        parser.GetFieldInfo(fields, tables);
        EXPECT_TRUE(fields.empty()) << sql;
        EXPECT_TRUE(tables.empty()) << sql;
    }
}

struct TPrimaryKeyCase
{
    const char* SQL;
    const char* Columns;
};

void PrintTo(const TPrimaryKeyCase& c, std::ostream* os)
{
    *os << c.SQL;
}

// Several key columns are joined by semicolons and keep their brackets, as in "a;[b c]". In the
// third row the key declared at the column wins over the table constraint that names b.
const TPrimaryKeyCase PrimaryKeyCases[] = {
    {"create table t(id integer primary key, b)", "id"},
    {"create table t(a, [b c], primary key (a, [b c]))", "a;[b c]"},
    {"create table t([Id] primary key, b, primary key (b))", "[Id]"},
    {"create table t(a, b)", ""},
    {"select 1", ""},
};

class ParserFacadePrimaryKey : public ::testing::TestWithParam<TPrimaryKeyCase>
{
protected:
    TModuleScope FModules{DlParserModules(), {"Kiv.Parser.Keywords", "Kiv.SQLite3.BaseParser"}};
};

TEST_P(ParserFacadePrimaryKey, NamesTheKeyColumnsOfACreateTable)
{
    TSQLiteParser parser;
    parser.SetSQL(QString::fromUtf8(GetParam().SQL));
    EXPECT_EQ(parser.GetPrimaryKeyColumns(), QString::fromUtf8(GetParam().Columns));
}

INSTANTIATE_TEST_SUITE_P(Cases, ParserFacadePrimaryKey, ::testing::ValuesIn(PrimaryKeyCases));

// --- tokens: parameters and extension calls ---------------------------------------------

TEST_F(ParserFacade, ListsBindParametersAsWrittenWithRepetitions)
{
    TSQLiteParser parser;
    parser.SetSQL(QStringLiteral("select :a, ?, @b, $c, ?2 from t where x = :a and y = ':notone'"));
    QStringList params{QStringLiteral("kept")};
    parser.GetParams(params);
    // Both uses of :a are listed, "?" and "?2" stay as written, and the text inside the string
    // literal is no parameter. The entry "kept" shows that the list is appended to.
    EXPECT_EQ(params, (QStringList{"kept", ":a", "?", "@b", "$c", "?2", ":a"}));
}

TEST_F(ParserFacade, FindsLoadExtensionCallsWithLiteralArguments)
{
    TSQLiteParser parser;
    parser.SetSQL(QStringLiteral("select load_extension('mod.so'), LOAD_EXTENSION('x''s.so', 'init_x'), "
                                 "load_extension(:file), load_extension('y.so', :entry)"));
    EXPECT_TRUE(parser.IsLoadExtension());
    const std::vector<TExtensionCall> calls = parser.GetExtensionInfo();
    // Four calls are written but three are reported: a file given as the parameter :file has no
    // literal value, so that call is left out.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].FileName, QStringLiteral("mod.so"));
    EXPECT_EQ(calls[0].EntryPoint, QString());
    EXPECT_EQ(calls[1].FileName, QStringLiteral("x's.so"));
    EXPECT_EQ(calls[1].EntryPoint, QStringLiteral("init_x"));
    EXPECT_EQ(calls[2].FileName, QStringLiteral("y.so"));
    // The entry point is the parameter :entry. The call is still reported, but it then looks the
    // same as one written without an entry point.
    EXPECT_EQ(calls[2].EntryPoint, QString());

    // Does not parse, yet the call is recognized, so IsLoadExtension can be true while the list of
    // calls is empty.
    parser.SetSQL(QStringLiteral("select load_extension("));
    EXPECT_TRUE(parser.IsLoadExtension());
    EXPECT_TRUE(parser.GetExtensionInfo().empty());
    // The name inside a string literal does not count, nor does a longer identifier that begins
    // with it.
    parser.SetSQL(QStringLiteral("select 'load_extension' from load_extension_log"));
    EXPECT_FALSE(parser.IsLoadExtension());
}

// --- errors and the builder's output ----------------------------------------------------

TEST_F(ParserFacade, FriendlyErrorKeepsTheLastFifteenLinesUpToTheFirstError)
{
    // 130 statements of three tokens fill 19 listing lines of the rebuilt text (21 tokens
    // a line) before the first error, which is on the 19th; a second error follows.
    QString script;
    // 390 tokens at 21 a line fill 18 lines and part of the 19th. Seven whole statements fit on a
    // line, so each of these lines starts with "select".
    for (int i = 1; i <= 130; ++i)
        script += QStringLiteral("select %1;\n").arg(i);
    script += QStringLiteral("selec 131;\nselec 132;\n");
    TSQLiteParser parser;
    parser.SetSQL(script);
    ASSERT_FALSE(parser.GetSuccessful());

    const QStringList listing = parser.GetErrorMessage().split(QStringLiteral("\r\n"));
    // The list search needs the pattern to match a whole line, which is why it ends in ".*".
    // Nineteen numbered lines come first, so the marker has index 19.
    const qsizetype firstError = listing.indexOf(QRegularExpression(QStringLiteral("^\\*\\*\\*\\*.*")));
    ASSERT_EQ(firstError, 19);
    ASSERT_TRUE(listing[0].startsWith(QStringLiteral("    1  select 1 ; select 2 ;")));
    const QString friendly = parser.GetFriendlyErrorMessage();
    EXPECT_EQ(friendly, listing.mid(5, 15).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    EXPECT_TRUE(friendly.startsWith(QStringLiteral("    6  select ")));

    // With fewer lines than the limit the listing is kept from its start, and a text that parses
    // gives an empty message.
    parser.SetSQL(QStringLiteral("selec 1"));
    EXPECT_EQ(parser.GetFriendlyErrorMessage(),
              QStringLiteral("    1  selec 1\r\n*****  ^ invalid sql_stmt\r\n"));
    parser.SetSQL(QStringLiteral("select 1"));
    EXPECT_EQ(parser.GetFriendlyErrorMessage(), QString());
}

TEST_F(ParserFacade, BuilderOutputLosesTheSchemaOfStarItemsAndIsRenderedAgain)
{
    TSQLiteParser parser;
    parser.SetSQL(QStringLiteral("select main.t.*, aux.u.* from main.t, aux.u"));
    // Only the star items lose their schema; the FROM clause keeps it, so the tables are still
    // found in the right database.
    EXPECT_EQ(parser.PostProcessBuilderOutput(),
              QStringLiteral("SELECT \r\n       [t].*, \r\n       [u].*\r\n"
                             "FROM   [main].[t],\r\n       [aux].[u];\r\n\r\n"));
    // The builder's text did not parse, so the schemas were cut from its rebuilt form.
    EXPECT_EQ(parser.GetSQL(), QStringLiteral("select t.* , u.* from main.t , aux.u"));
    EXPECT_TRUE(parser.GetSuccessful());

    // Fails for a reason that cutting schemas cannot cure, so the call throws instead of returning
    // text.
    parser.SetSQL(QStringLiteral("select a from"));
    try {
        (void)parser.PostProcessBuilderOutput();
        ADD_FAILURE() << "no error for a text that does not parse";
    } catch (const Exception& e) {
        // The parser still holds its failed state after the throw, and the exception carries the
        // same complete listing.
        EXPECT_EQ(e.Message(), parser.GetErrorMessage());
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("    1  select a from\r\n*****")));
    }
}

} // namespace
