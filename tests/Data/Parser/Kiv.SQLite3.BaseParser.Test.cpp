/*
 * Runs the grammar's parser over whole statements and checks what a run leaves behind: the
 * statements, the errors with their places, the listing and the events. Valid statements are
 * parsed, rendered back to SQL, given to a real engine and parsed again; malformed and deeply
 * nested ones must end in an exact error. The fixtures share WithGrammar, which registers the
 * grammar before each test and removes it afterwards. Where a test runs the parser, it sets the
 * source text, calls Execute and only then reads the results from that same parser object.
 */
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.Parser.Keywords.h"
#include "Kiv.SQLite3.HelperParser.h"
#include "TestEngine.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

// The lists and the registered grammar as the library's start-up leaves them; the
// grammar is unregistered afterwards, as other suites expect no parser.
template <class Base>
class WithGrammar : public Base
{
protected:
    // Replaces the empty SetUp of the GoogleTest base, so there is nothing to call up to; a
    // fixture that overrides it again must call this one, as RoundTrip does.
    void SetUp() override
    {
        InitializeKeywordLists();
        InitializeSQLClasses();
        InitializeBaseParser();
    }
    // GoogleTest calls this even when SetUp skipped the case or the test failed, so the grammar
    // does not stay registered for the suites that follow.
    void TearDown() override { FinalizeBaseParser(); }
};

struct TParsed
{
    bool Successful = false;
    std::vector<TCocoError> Errors;
    QStringList Texts;
    QString Listing;
};

// Parses a text with a parser of its own, so nothing in the parser passes from one call to the
// next. A failed parse also returns normally: callers look at Successful before they use Texts.
TParsed ParseText(const QString& text)
{
    TSQLiteBaseParser parser;
    parser.SetSourceText(text);
    parser.Execute();
    TParsed result;
    result.Successful = parser.Successful();
    result.Errors = parser.ErrorList();
    result.Listing = parser.ListStream();
    for (const auto& stmt : parser.SQLList())
        result.Texts.append(stmt->Text());
    return result;
}

// ---------------------------------------------------------------------------------------
// Statements the engine prepares: parsed, rendered, and the rendering prepared again.

const char* const RoundTripSchema = "CREATE TABLE t(a INTEGER PRIMARY KEY, b TEXT, c REAL);"
                                    "CREATE TABLE s(id INTEGER PRIMARY KEY, a, b, x);"
                                    "CREATE TABLE p(id INTEGER PRIMARY KEY);"
                                    "CREATE TABLE u(k INTEGER PRIMARY KEY, v TEXT UNIQUE, n INT);"
                                    "CREATE TABLE [odd name](\"x\"\"y\" INT, `q``r` TEXT, [a b] INT);"
                                    "CREATE INDEX ix_t_b ON t(b);"
                                    "CREATE VIEW v AS SELECT a, b FROM t;"
                                    "CREATE TRIGGER tr_old AFTER INSERT ON t BEGIN SELECT 1; END;"
                                    "ATTACH ':memory:' AS aux;"
                                    "CREATE TABLE aux.t2(a);";

struct TRoundTripCase
{
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* Name;
    // Has to hold exactly one statement, as the test asserts a single rendered text.
    const char* Sql;
};

void PrintTo(const TRoundTripCase& c, std::ostream* os)
{
    *os << c.Name;
}

// The cases share one schema: the tables and columns a case reads must exist there, and an object
// it creates needs a new name, such as n1 or n_ix. When the grammar learns a new clause, a case
// here shows that both the engine and a second parse accept its rendering.
const TRoundTripCase RoundTripCases[] = {
    {"Select", "SELECT a, b AS x, c y FROM t WHERE a > 1 AND b LIKE 'x%' ORDER BY 1 DESC LIMIT 10 OFFSET 2"},
    {"SelectDistinctStar", "select distinct t.*, s.* from t, s"},
    {"SelectCompound", "SELECT a FROM t UNION ALL SELECT id FROM s EXCEPT SELECT id FROM p ORDER BY 1"},
    {"SelectLimitComma", "SELECT * FROM t LIMIT 5, 10"},
    {"SelectJoins", "SELECT * FROM t AS t1 LEFT OUTER JOIN s ON s.id = t1.a NATURAL JOIN p CROSS JOIN u "
                    "INNER JOIN s AS s2 USING (id)"},
    {"SelectSubqueries", "SELECT (SELECT count(*) FROM s) AS n FROM (SELECT a FROM t) AS q WHERE EXISTS "
                         "(SELECT 1 FROM p) AND a IN (SELECT id FROM p)"},
    {"SelectGroupHaving", "SELECT b, count(*) FROM t GROUP BY b HAVING count(*) > 1"},
    {"SelectValues", "VALUES (1, 2), (3, 4)"},
    {"SelectExpressions", "SELECT -a, ~a, NOT a, a || 'x', a->'$.k', a->>'$.k', a << 2, a & 1, a | 2, a % 3, "
                          "a / 2, a * 2, a - 1 FROM t"},
    {"SelectPredicates", "SELECT a IS NULL, a IS NOT NULL, a ISNULL, a NOTNULL, a NOT NULL, a IS NOT "
                         "DISTINCT FROM b, a == 1, a != 1, a <> 1 FROM t"},
    {"SelectBetween", "SELECT * FROM t WHERE a BETWEEN 1 AND 5 OR a NOT BETWEEN c + 1 AND c * 2"},
    {"SelectIn", "SELECT * FROM t WHERE a NOT IN (1, 2) AND a IN p AND a IN main.p AND a IN () AND b IN "
                 "json_each('[1]')"},
    {"SelectCaseCast", "SELECT CASE WHEN a THEN 1 ELSE 0 END, CASE a WHEN 1 THEN 'one' END, CAST(c AS "
                       "DECIMAL(10, 2)), CAST(a AS UNSIGNED BIG INT) FROM t"},
    {"SelectCollate",
     "SELECT * FROM t WHERE b = 'x' COLLATE nocase ORDER BY b COLLATE nocase DESC NULLS LAST"},
    {"SelectLiterals", "SELECT 1, 1.5, .5, 1e10, 0x1F, 'it''s', x'0aFF', NULL, TRUE, FALSE, "
                       "CURRENT_TIMESTAMP, ?, ?2, :p, @q, $r"},
    {"SelectWindow", "SELECT row_number() OVER (ORDER BY b), sum(a) FILTER (WHERE a > 0) OVER (PARTITION BY "
                     "b ORDER BY a ROWS BETWEEN UNBOUNDED "
                     "PRECEDING AND CURRENT ROW EXCLUDE TIES) FROM t WINDOW w AS (ORDER BY a)"},
    {"SelectWindowBase",
     "SELECT sum(a) OVER ([w] ROWS 2 PRECEDING) FROM t WINDOW [w] AS (PARTITION BY b ORDER BY a)"},
    {"SelectWindowFrames", "SELECT sum(a) OVER (ORDER BY a RANGE BETWEEN 1 PRECEDING AND 2 FOLLOWING), "
                           "avg(a) OVER (ORDER BY a GROUPS CURRENT ROW "
                           "EXCLUDE NO OTHERS) FROM t"},
    {"SelectAggregateOrder", "SELECT group_concat(b, ','), count(DISTINCT b), count(*) FROM t"},
    {"SelectTableFunction", "SELECT j.value FROM json_each('[1,2]') AS j, main.json_each('[3]')"},
    {"SelectIndexedBy", "SELECT * FROM main.t AS x INDEXED BY ix_t_b WHERE b = 'a'"},
    {"SelectNotIndexed", "SELECT * FROM t NOT INDEXED"},
    {"SelectParenthesizedJoin", "SELECT * FROM (t JOIN p ON p.id = t.a) AS j"},
    {"SelectKeywordNames", "SELECT replace(b, 'x', 'y'), left.a FROM t AS left"},
    {"SelectQuotedNames", "SELECT \"x\"\"y\", `q``r`, [a b] FROM [odd name]"},
    {"With", "WITH RECURSIVE c(n) AS NOT MATERIALIZED (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 5) "
             "SELECT n FROM c"},
    {"WithMaterialized", "WITH a AS MATERIALIZED (SELECT 1 AS x), b AS (SELECT 2) SELECT * FROM a, b"},
    {"WithDelete", "WITH c AS (SELECT 1) DELETE FROM t WHERE a IN c"},
    {"Insert", "INSERT INTO t (a, b) VALUES (1, 'x'), (2, 'y')"},
    {"InsertSelect", "INSERT OR REPLACE INTO main.t SELECT a, b, c FROM t WHERE true"},
    {"InsertDefault", "replace into t default values"},
    {"InsertUpsert", "INSERT INTO u AS x (k, v) VALUES (1, 'a') ON CONFLICT (v) WHERE v <> '' DO UPDATE SET "
                     "n = excluded.n + 1 WHERE x.n < 10 "
                     "ON CONFLICT DO NOTHING RETURNING *"},
    {"InsertReturning", "INSERT INTO t(b) VALUES ('z') RETURNING a AS id, b"},
    {"Update",
     "UPDATE OR IGNORE t AS x SET (b, c) = ('q', 2), a = x.a + 1 FROM p WHERE x.a = p.id RETURNING a AS aa"},
    {"UpdateSimple", "UPDATE t SET b = NULL WHERE a = ?1"},
    {"Delete", "DELETE FROM t WHERE a = 1 RETURNING b"},
    {"DeleteIndexed", "DELETE FROM main.t INDEXED BY ix_t_b WHERE b = 'x'"},
    {"CreateTable",
     "CREATE TABLE IF NOT EXISTS n1(id INTEGER PRIMARY KEY ASC ON CONFLICT REPLACE AUTOINCREMENT, name "
     "VARCHAR(20) NOT NULL "
     "DEFAULT 'x' COLLATE nocase, qty DECIMAL(10, 2) CHECK (qty >= 0) DEFAULT -1, flag BOOLEAN DEFAULT TRUE, "
     "created TEXT DEFAULT CURRENT_TIMESTAMP, expr INT DEFAULT (1 + 2), big UNSIGNED BIG INT UNIQUE, "
     "ref INT REFERENCES p(id) ON DELETE CASCADE ON UPDATE SET NULL DEFERRABLE INITIALLY DEFERRED)"},
    {"CreateTableConstraints",
     "CREATE TABLE n2(a, b, c, CONSTRAINT pk PRIMARY KEY (a, b) ON CONFLICT ABORT, CONSTRAINT c1 UNIQUE (c) "
     "CHECK (a > 0), "
     "FOREIGN KEY (c) REFERENCES p(id) ON DELETE NO ACTION MATCH simple NOT DEFERRABLE)"},
    {"CreateTableGenerated", "CREATE TABLE n3(a INT, b INT AS (a * 2) STORED, c INT GENERATED ALWAYS AS (a + "
                             "1) VIRTUAL, d GENERATED ALWAYS AS (a))"},
    {"CreateTableStrictWithoutRowid", "CREATE TABLE n4(a INT PRIMARY KEY, b TEXT) WITHOUT ROWID, STRICT"},
    {"CreateTableAs", "CREATE TEMP TABLE n5 AS SELECT * FROM t"},
    {"CreateTableQuoted", "CREATE TABLE \"n\"\"6\"([a b] INT, `c``d` TEXT, \"e\"\"f\" REAL)"},
    {"CreateIndex",
     "CREATE UNIQUE INDEX IF NOT EXISTS main.n_ix ON t(b COLLATE nocase DESC, lower(b)) WHERE a > 0"},
    {"CreateView",
     "CREATE TEMPORARY VIEW IF NOT EXISTS n_v(x, y) AS WITH c AS (SELECT 1, 2) SELECT * FROM c"},
    {"CreateVirtualTable", "CREATE VIRTUAL TABLE n_ft USING fts5(title, body, tokenize = 'porter')"},
    {"CreateVirtualRtree", "CREATE VIRTUAL TABLE n_r USING rtree(id, minX, maxX)"},
    {"CreateTrigger",
     "CREATE TRIGGER IF NOT EXISTS n_tr BEFORE UPDATE OF a, b ON t FOR EACH ROW WHEN new.a > 0 BEGIN "
     "UPDATE s SET a = new.a WHERE id = old.a; INSERT INTO p VALUES (new.a); DELETE FROM p WHERE id = old.a; "
     "SELECT RAISE(ABORT, 'no') WHERE new.a < 0; END"},
    {"CreateTriggerInsteadOf",
     "CREATE TEMP TRIGGER n_tr2 INSTEAD OF DELETE ON v BEGIN SELECT RAISE(IGNORE); END"},
    {"AlterRenameTable", "ALTER TABLE main.t RENAME TO t9"},
    {"AlterRenameColumn", "ALTER TABLE t RENAME COLUMN b TO b2"},
    {"AlterAddColumn", "ALTER TABLE t ADD COLUMN d TEXT NOT NULL DEFAULT ''"},
    {"AlterDropColumn", "ALTER TABLE s DROP COLUMN x"},
    {"DropTable", "DROP TABLE IF EXISTS [odd name]"},
    {"DropIndex", "DROP INDEX main.ix_t_b"},
    {"DropView", "DROP VIEW v"},
    {"DropTrigger", "DROP TRIGGER IF EXISTS tr_old"},
    {"Explain", "EXPLAIN QUERY PLAN SELECT * FROM t WHERE a = 1"},
    {"ExplainPlain", "EXPLAIN DELETE FROM t"},
    {"Begin", "begin immediate transaction"},
    {"Commit", "COMMIT TRANSACTION"},
    {"End", "END"},
    {"Rollback", "ROLLBACK TO SAVEPOINT sp"},
    {"Savepoint", "SAVEPOINT sp"},
    {"Release", "RELEASE SAVEPOINT sp"},
    {"Attach", "ATTACH DATABASE 'other.db' AS other"},
    {"AttachKey", "ATTACH 'other.db' AS other KEY x'0102'"},
    {"AttachKeyExpression", "ATTACH 'a.db' AS aux KEY 'a' || 12"},
    {"TempTriggerOnQualifiedTable", "CREATE TEMP TRIGGER tr AFTER INSERT ON main.t BEGIN SELECT 1; END"},
    {"Detach", "DETACH aux"},
    {"PragmaValue", "PRAGMA cache_size = -2000"},
    {"PragmaCall", "PRAGMA main.table_info(t)"},
    {"PragmaName", "PRAGMA journal_mode = wal"},
    {"Vacuum", "VACUUM main INTO 'copy.db'"},
    {"Analyze", "ANALYZE main.t"},
    {"Reindex", "REINDEX main.ix_t_b"},
    {"ReindexAll", "REINDEX"},
};

class RoundTrip : public WithGrammar<::testing::TestWithParam<TRoundTripCase>>
{
protected:
    // Runs once before the first case, so the cases share one engine and one schema.
    static void SetUpTestSuite()
    {
        // The fixture's SetUp has not run yet at this point, so the lists cannot be counted on.
        InitializeKeywordLists();
        FEngine = new TEngineDatabase;
        // Without an engine there is no schema to create; SetUp then skips each case with the
        // engine's own explanation, and the suite does not fail.
        if (FEngine->Available()) {
            ASSERT_EQ(FEngine->Execute(QString::fromUtf8(RoundTripSchema)), QString());
        }
    }
    static void TearDownTestSuite()
    {
        // The engine was created in SetUpTestSuite and no case takes it over, so it is deleted
        // once, after the last one.
        delete FEngine;
        FEngine = nullptr;
    }
    void SetUp() override
    {
        // The base comes first so that the grammar is registered even for a skipped case, whose
        // TearDown still unregisters it.
        WithGrammar::SetUp();
        if (!FEngine->Available())
            GTEST_SKIP() << FEngine->Problem().toStdString();
    }

    // Owned by the suite and null outside it; static because GoogleTest makes a new fixture object
    // for each case.
    static TEngineDatabase* FEngine;
};

TEngineDatabase* RoundTrip::FEngine = nullptr;

// Three checks in a row: the engine takes the statement, the engine takes its rendering, and
// parsing the rendering gives the same text again. The rendering is not compared with the input,
// so it is free to differ from it in spacing, letter case or spelling.
TEST_P(RoundTrip, RenderingIsAcceptedByTheEngineAndParsesToItself)
{
    const QString sql = QString::fromUtf8(GetParam().Sql);
    // Tried before parsing, so that a mistake in the table or in the schema is not taken for a
    // fault of the parser.
    ASSERT_EQ(FEngine->Prepare(sql), QString()) << "the case itself must be valid SQL";

    const TParsed first = ParseText(sql);
    ASSERT_TRUE(first.Successful) << first.Listing.toStdString();
    ASSERT_EQ(first.Texts.size(), 1);
    EXPECT_EQ(FEngine->Prepare(first.Texts[0]), QString()) << first.Texts[0].toStdString();

    const TParsed second = ParseText(first.Texts[0]);
    ASSERT_TRUE(second.Successful) << second.Listing.toStdString();
    ASSERT_EQ(second.Texts.size(), 1);
    // The rendering must be stable: a clause that the parser reads differently in its rendered
    // form shows up here as a changed text.
    EXPECT_EQ(second.Texts[0], first.Texts[0]);
}

// The lambda replaces GoogleTest's running number by the case's name, as in
// Statements/RoundTrip.RenderingIsAcceptedByTheEngineAndParsesToItself/Select.
INSTANTIATE_TEST_SUITE_P(Statements, RoundTrip, ::testing::ValuesIn(RoundTripCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------
// Malformed statements: the first error's number, text and place.

struct TErrorCase
{
    const char* Name;
    const char* Sql;
    // For a missing terminal this is the number the scanner gives it, so 19 is the closing
    // parenthesis and 7 the semicolon; the numbers from 187 to 232 name a grammar rule in which no
    // alternative fitted.
    int Number;
    const char* Message;
    // Line and column count from 1 and point at the token that did not fit. At the end of input
    // that is one past the text: SELECT 1 + has ten characters, so its error stands in column 11.
    int Line;
    int Col;
    // The errors of the whole run, while the fields above describe only the first.
    int ErrorCount;
    // Statements in the list after the failed run, broken ones included. SELECT 1 + stays in the
    // list with its error, but DROP COLUMN x, where the kind of statement was never settled,
    // leaves none.
    int StatementCount;
};

void PrintTo(const TErrorCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Recovery shows in the two counts. In SELECT 1 FROM; SELECT 2 the semicolon in column 14 stands
// where a name was expected, and parsing resumes from there, so one error and two statements
// remain. SELEC 1; SELECT 2 fails at its first word and yields nothing, not even the valid second
// statement. SELECT 1 +; SELECT 2 + keeps two errors, in columns 11 and 23. A change to the
// grammar may move numbers, places and counts together.
const TErrorCase ErrorCases[] = {
    {"EmptyText", "", 232, "invalid sql_stmt", 1, 1, 1, 0},
    {"CommentsOnly", "  -- nothing\n/* at all */ ", 232, "invalid sql_stmt", 2, 14, 1, 0},
    {"SemicolonAlone", ";", 232, "invalid sql_stmt", 1, 1, 1, 0},
    {"MisspelledKeyword", "SELEC 1; SELECT 2", 232, "invalid sql_stmt", 1, 1, 1, 0},
    {"EmptyFromSource", "SELECT 1 FROM; SELECT 2", 1, "ident expected", 1, 14, 1, 2},
    {"StrayParenthesis", "SELECT 1 )", 0, "EOF expected", 1, 10, 1, 1},
    {"TrailingGarbage", "SELECT 1; garbage", 0, "EOF expected", 1, 11, 1, 1},
    {"ExplainTwice", "EXPLAIN EXPLAIN SELECT 1", 225, "invalid explain_stmt", 1, 9, 1, 1},
    // The key is an expression, and an odd blob is no operand there, as anywhere.
    {"AttachKeyOddBlob", "ATTACH 'a.db' AS aux KEY x'abc'", 190, "invalid operand_inner", 1, 26, 1, 1},
    {"DropUnknownObject", "DROP COLUMN x", 226, "invalid drop_stmt", 1, 6, 1, 0},
    {"ReservedWordAsName", "SELECT * FROM order", 1, "ident expected", 1, 15, 1, 1},
    {"FromWithoutColumns", "SELECT FROM t", 1, "ident expected", 1, 8, 1, 1},
    {"ThreePartStar", "SELECT main.t.* FROM t", 1, "ident expected", 1, 15, 1, 1},
    {"LeftIsNoAlias", "SELECT a left FROM t", 0, "EOF expected", 1, 10, 1, 1},
    {"PrimaryKeyAsFirstElement", "CREATE TABLE t(PRIMARY KEY(a))", 1, "ident expected", 1, 16, 2, 1},
    {"DefaultWithoutParentheses", "CREATE TABLE t(x DEFAULT 1 + 2)", 19, "\")\" expected", 1, 28, 1, 1},
    {"BadTableOption", "CREATE TABLE t(a) STRICT, FOO", 211, "invalid create_table_stmt", 1, 27, 1, 1},
    {"NoColumnsNoAs", "CREATE TABLE t", 212, "invalid create_table_stmt", 1, 15, 1, 1},
    {"TempIndex", "CREATE TEMP INDEX i ON t(a)", 227, "invalid create_stmt", 1, 13, 1, 0},
    {"CreateUnknown", "CREATE DATABASE d", 228, "invalid create_stmt", 1, 8, 1, 0},
    // The table may be qualified; the body may not be empty.
    {"TriggerQualifiedTableEmptyBody", "CREATE TRIGGER tr AFTER INSERT ON main.t BEGIN END", 210,
     "invalid create_trigger_stmt", 1, 48, 1, 1},
    // END is no reserved word, so it is taken as the alias of the result column.
    {"TriggerBodyWithoutSemicolon", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1 END", 7,
     "\";\" expected", 1, 55, 1, 1},
    {"TriggerForEachWhat", "CREATE TRIGGER tr AFTER INSERT ON t FOR EACH TABLE BEGIN END", 210,
     "invalid create_trigger_stmt", 1, 46, 1, 1},
    {"AddPrimaryKeyConstraint", "ALTER TABLE t ADD CONSTRAINT pk PRIMARY KEY (a)", 17, "\"CHECK\" expected",
     1, 33, 1, 1},
    {"AlterNothing", "ALTER TABLE t VANISH", 231, "invalid alter_table_stmt", 1, 15, 1, 1},
    {"AlterColumnNeither", "ALTER TABLE t ALTER COLUMN a KEEP NOT NULL", 21, "\"DROP\" expected", 1, 30, 1,
     1},
    {"UpdateAliasWithoutAs", "UPDATE t x SET a = 1", 96, "\"SET\" expected", 1, 10, 1, 1},
    {"ReturningBeforeOrderBy", "DELETE FROM t ORDER BY id RETURNING id", 0, "EOF expected", 1, 27, 1, 1},
    {"InsertOrWhat", "INSERT OR MAYBE INTO t VALUES (1)", 223, "invalid insert_stmt", 1, 11, 1, 1},
    {"UpdateOrWhat", "UPDATE OR MAYBE t SET a = 1", 222, "invalid update_stmt", 1, 11, 1, 1},
    {"UpsertDoWhat", "INSERT INTO t VALUES (1) ON CONFLICT DO IT", 207, "invalid upsert_clause", 1, 41, 1, 1},
    {"WithWhat", "WITH c AS (SELECT 1) PRAGMA x", 221, "invalid with_stmt", 1, 22, 1, 1},
    {"NullsWhat", "SELECT a FROM t ORDER BY a NULLS MIDDLE", 208, "invalid ordering_term", 1, 34, 1, 1},
    {"NaturalWhat", "SELECT * FROM a NATURAL b", 119, "\"JOIN\" expected", 1, 26, 1, 1},
    {"UnknownJoin", "SELECT * FROM a NATURAL b JOIN c", 199, "invalid join_op", 1, 17, 1, 1},
    {"RaiseWhat", "SELECT RAISE(FOO)", 197, "invalid raise_function", 1, 14, 1, 1},
    {"CastSizeUnclosed", "SELECT CAST(x AS DECIMAL(10", 19, "\")\" expected", 1, 28, 1, 1},
    {"NotFollowedByPredicate", "SELECT a NOT + 1", 193, "invalid operand", 1, 14, 1, 1},
    {"MissingOperand", "SELECT 1 +", 190, "invalid operand_inner", 1, 11, 1, 1},
    {"BadCharacter", "SELECT ]", 190, "invalid operand_inner", 1, 8, 1, 1},
    {"BadBlob", "SELECT x'0g'", 190, "invalid operand_inner", 1, 8, 1, 1},
    {"ExcludeWhat", "SELECT sum(a) OVER (ROWS 1 PRECEDING EXCLUDE ALL) FROM t", 195, "invalid window_defn", 1,
     46, 1, 1},
    {"FrameWithoutDirection", "SELECT sum(a) OVER (ROWS UNBOUNDED) FROM t", 188,
     "invalid frame_limit_no_expr", 1, 35, 1, 1},
    {"FrameExpressionWithoutDirection", "SELECT sum(a) OVER (ROWS 1) FROM t", 187, "invalid frame_limit_expr",
     1, 27, 1, 1},
    {"ForeignKeyOnWhat", "CREATE TABLE t(a REFERENCES p ON SELECT CASCADE)", 203, "invalid foreign_key_rule",
     1, 34, 1, 1},
    {"ForeignKeySetWhat", "CREATE TABLE t(a REFERENCES p ON DELETE SET ALL)", 204, "invalid foreign_key_rule",
     1, 45, 1, 1},
    {"ForeignKeyNoAction", "CREATE TABLE t(a REFERENCES p ON DELETE NOTHING)", 205,
     "invalid foreign_key_rule", 1, 41, 1, 1},
    {"InitiallyWhat", "CREATE TABLE t(a REFERENCES p DEFERRABLE INITIALLY LATER)", 202,
     "invalid deferrable_clause", 1, 52, 1, 1},
    {"ConflictWhat", "CREATE TABLE t(a UNIQUE ON CONFLICT LATER)", 218, "invalid conflict_clause", 1, 37, 1,
     1},
    {"DefaultWhat", "CREATE TABLE t(a DEFAULT *)", 216, "invalid column_constraint", 1, 26, 1, 1},
    {"TypeSizeWithoutNumber", "CREATE TABLE t(a VARCHAR(x))", 215, "invalid signed_number", 1, 26, 1, 1},
    {"TableConstraintWhat", "CREATE TABLE t(a, CONSTRAINT c DEFAULT 1)", 209, "invalid table_constraint", 1,
     32, 1, 1},
    {"ColumnConstraintWhat", "CREATE TABLE t(a CONSTRAINT c CASCADE)", 217, "invalid column_constraint", 1,
     31, 1, 1},
    {"BetweenWithoutAnd", "SELECT a BETWEEN 1 OR 2", 142, "\"AND\" expected", 1, 24, 1, 1},
    {"PragmaWithoutValue", "PRAGMA cache_size = ;", 1, "ident expected", 1, 21, 1, 1},
    {"SecondLine", "SELECT 1;\nSELECT * FROM t WHERE", 190, "invalid operand_inner", 2, 22, 1, 2},
    {"ErrorsFarApartAreBothKept", "SELECT 1 +; SELECT 2 +", 190, "invalid operand_inner", 1, 11, 2, 2},
    {"UnterminatedString", "SELECT 'abc", 190, "invalid operand_inner", 1, 8, 1, 1},
    // A parameter in what the schema keeps stands refused where it is written.
    {"VariableInTrigger", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT 1, ?; END", 190,
     "invalid operand_inner", 1, 53, 1, 1},
    {"VariableInView", "CREATE VIEW v AS SELECT a FROM t\nWHERE a = :a OR a = ?", 190,
     "invalid operand_inner", 2, 11, 1, 1},
};

// Needs no engine, so these cases also run where the round trip is skipped.
class MalformedStatement : public WithGrammar<::testing::TestWithParam<TErrorCase>>
{};

TEST_P(MalformedStatement, ReportsTheErrorWhereItIs)
{
    const TErrorCase& c = GetParam();
    TSQLiteBaseParser parser;
    parser.SetSourceText(QString::fromUtf8(c.Sql));
    parser.Execute();
    ASSERT_FALSE(parser.Successful());
    EXPECT_EQ(int(parser.ErrorList().size()), c.ErrorCount);
    const TCocoError& error = parser.ErrorList().front();
    EXPECT_EQ(error.ErrorCode, c.Number);
    EXPECT_EQ(parser.ErrorStr(error.ErrorCode, error.Data), QString::fromUtf8(c.Message));
    EXPECT_EQ(error.Line, c.Line);
    EXPECT_EQ(error.Col, c.Col);
    EXPECT_EQ(int(parser.SQLList().Count()), c.StatementCount);
}

INSTANTIATE_TEST_SUITE_P(Statements, MalformedStatement, ::testing::ValuesIn(ErrorCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------
// The run, the listing and the error texts

class ParserRun : public WithGrammar<::testing::Test>
{};

TEST_F(ParserRun, ListingNumbersTheLinesAndMarksEachError)
{
    TSQLiteBaseParser parser;
    parser.SetSourceText(QStringLiteral("SELECT 1;\r\n\tSELECT +\n"));
    parser.Execute();
    // The prefix of a listed line, a number five wide and two spaces, is as long as five stars and
    // two spaces, which puts the mark under its column. The CR LF and the lone LF of the source
    // both come out as CR LF.
    EXPECT_EQ(parser.ListStream(), QStringLiteral("    1  SELECT 1;\r\n"
                                                  "    2  \tSELECT +\r\n"
                                                  "    3  \r\n"
                                                  "*****  ^ invalid operand_inner\r\n"
                                                  "\r\n"
                                                  "    1 error\r\n"));
}

// The tab counts as one column but is repeated in the line of the mark, so the mark fits for any
// tab width. The first error is in column 12, behind the tab and ten spaces; the second, at the
// end of input, is in column 24.
TEST_F(ParserRun, ListingKeepsTabsUnderTheErrorColumn)
{
    TSQLiteBaseParser parser;
    parser.SetSourceText(QStringLiteral("\tSELECT 1 +; SELECT 2 +"));
    parser.Execute();
    EXPECT_EQ(parser.ListStream(), QStringLiteral("    1  \tSELECT 1 +; SELECT 2 +\r\n"
                                                  "*****  \t          ^ invalid operand_inner\r\n"
                                                  "*****  \t                      ^ invalid operand_inner\r\n"
                                                  "\r\n"
                                                  "    2 errors\r\n"));
}

TEST_F(ParserRun, SuccessLeavesNoListingAndEmptiesTheSource)
{
    TSQLiteBaseParser parser;
    int successes = 0;
    // Counts calls, to show that the event comes once for a run and not once for each statement.
    parser.OnSuccess = [&](TSQLiteBaseParser&) { ++successes; };
    parser.SetSourceText(QStringLiteral("SELECT 1; SELECT 2;"));
    parser.Execute();
    EXPECT_TRUE(parser.Successful());
    EXPECT_EQ(parser.ListStream(), QString());
    // Another Execute would need its source set again, as this one is gone.
    EXPECT_EQ(parser.SourceText(), QString());
    EXPECT_EQ(parser.SQLList().Count(), 2);
    EXPECT_EQ(successes, 1);
}

// The model's tokens share the script's storage: they must read the same after the script
// is gone, wherever in it they stood and however long they are.
TEST_F(ParserRun, TokensKeepTheirTextsAfterTheScriptGoes)
{
    // Renders a single statement parsed from a text of its own, as the yardstick for the same
    // statement inside the long script. Anything but exactly one statement gives an empty string,
    // which then fails the comparison.
    const auto alone = [](const QString& text) {
        TSQLiteBaseParser parser;
        parser.SetSourceText(text);
        parser.Execute();
        // EXPECT and not ASSERT, which cannot be used in a lambda that returns a value; the
        // message is cut to 80 characters since one of the texts is over 70000 long.
        EXPECT_TRUE(parser.Successful()) << text.left(80).toStdString();
        return parser.SQLList().Count() == 1 ? parser.SQLList()[0]->Text() : QString();
    };
    const QString first = QStringLiteral("SELECT 'a0', 0, x'00';\n");
    const QString last = QStringLiteral("SELECT 'far \u00e9', x'0A0B', 12345678901, '") +
                         QString(70000, u'\u00e9') + QStringLiteral("' AS \"\u6771\";\n");
    QString script = first;
    // Adds 7999 statements between the first and the last, which makes 8001 in all and puts
    // statement i at index i.
    for (int i = 1; i < 8000; ++i)
        script += QStringLiteral("SELECT 'a%1', %1;\n").arg(i);
    script += last;
    ASSERT_GT(script.size(), 2 * 65536);

    TSQLiteBaseParser parser;
    parser.SetSourceText(script);
    // QString shares its data between copies, so the test gives up its own reference; otherwise
    // that could keep alive the storage whose loss is being tested.
    script.clear();
    script.squeeze();
    parser.Execute();
    ASSERT_TRUE(parser.Successful());
    // Takes the script away from the parser as well, before any statement is rendered; the
    // statements of the run stay in the list.
    parser.SetSourceText(QString());
    ASSERT_EQ(parser.SQLList().Count(), 8001);
    EXPECT_EQ(parser.SQLList()[0]->Text(), alone(first));
    EXPECT_EQ(parser.SQLList()[4000]->Text(), alone(QStringLiteral("SELECT 'a4000', 4000;")));
    EXPECT_EQ(parser.SQLList()[8000]->Text(), alone(last));
}

TEST_F(ParserRun, SecondRunReplacesTheStatementsOfTheFirst)
{
    TSQLiteBaseParser parser;
    int failures = 0;
    // Adds up the error counts of both runs: two each make 4. If the second run kept the errors of
    // the first, it would report four and the sum would be 6.
    parser.OnFailure = [&](TSQLiteBaseParser&, int count) { failures += count; };
    parser.SetSourceText(QStringLiteral("SELECT 1 +; SELECT 2 +"));
    parser.Execute();
    const QString firstListing = parser.ListStream();
    parser.SetSourceText(QStringLiteral("SELECT 1 +; SELECT 2 +"));
    parser.Execute();
    EXPECT_EQ(parser.ListStream(), firstListing);
    EXPECT_EQ(parser.SQLList().Count(), 2);
    EXPECT_EQ(failures, 4);
}

// The texts need no run: a fresh parser answers for known and unknown numbers alike. The known
// ones fall into the terminals up to 185, 186 for input that matches none of them, and the grammar
// rules from 187 to 232, besides the separate number for nesting.
TEST_F(ParserRun, ErrorTextsCoverEveryNumber)
{
    TSQLiteBaseParser parser;
    EXPECT_EQ(parser.ErrorStr(0, {}), QStringLiteral("EOF expected"));
    EXPECT_EQ(parser.ErrorStr(6, {}), QStringLiteral("bind_param expected"));
    EXPECT_EQ(parser.ErrorStr(8, {}), QStringLiteral("\"EXPLAIN\" expected"));
    EXPECT_EQ(parser.ErrorStr(185, {}), QStringLiteral("\"TIES\" expected"));
    EXPECT_EQ(parser.ErrorStr(186, {}), QStringLiteral("not expected"));
    EXPECT_EQ(parser.ErrorStr(187, {}), QStringLiteral("invalid frame_limit_expr"));
    EXPECT_EQ(parser.ErrorStr(200, {}), QStringLiteral("invalid join_op"));
    EXPECT_EQ(parser.ErrorStr(232, {}), QStringLiteral("invalid sql_stmt"));
    EXPECT_EQ(parser.ErrorStr(NestingErrorNumber, {}), QStringLiteral("nesting deeper than 1000 levels"));
    EXPECT_EQ(parser.ErrorStr(500, QStringLiteral(" x ")), QStringLiteral("Error: 500 ( x )"));
    // Data of blanks only counts as no data and drops the parentheses.
    EXPECT_EQ(parser.ErrorStr(500, QStringLiteral("  ")), QStringLiteral("Error: 500"));
    // With a handler set, the same unknown number gets its text from there in place of the
    // fallback.
    parser.OnCustomError = [](TSQLiteBaseParser&, int number, const QString& data) {
        return QStringLiteral("custom %1 %2").arg(number).arg(data);
    };
    EXPECT_EQ(parser.ErrorStr(500, QStringLiteral("d")), QStringLiteral("custom 500 d"));
}

TEST_F(ParserRun, FriendlyMessagesOfTheFragmentParserComeFromTheGrammar)
{
    QString message;
    TOwned<TSQLStmt> stmt = ParseSQLStatement(QStringLiteral("SELEC 1"), message);
    EXPECT_FALSE(stmt);
    // Unlike the parser's own listing, the message ends after the mark: no blank line and no count
    // of errors follow.
    EXPECT_EQ(message, QStringLiteral("    1  SELEC 1\r\n*****  ^ invalid sql_stmt\r\n"));

    stmt = ParseSQLStatement(QStringLiteral("SELECT a FROM t"), message);
    ASSERT_TRUE(stmt);
    EXPECT_EQ(stmt->SQLCommand, scSelect);
    // The second call also has to clear the message left by the first, since both write to the
    // same string.
    EXPECT_EQ(message, QString());
}

// ---------------------------------------------------------------------------------------
// Nesting: deep input ends in one clear error instead of exhausting the stack.

// The texts are built in the test that runs them: head, then piece repeated, then the
// middle, then tail repeated.
struct TNestingCase
{
    const char* Name;
    const char* Head;
    const char* Piece;
    const char* Middle;
    const char* Tail;
    // Used for Piece and Tail alike, so openings and closings balance.
    int Count;
    int ErrorNumber; // the one error expected, or -1 for none
};

void PrintTo(const TNestingCase& c, std::ostream* os)
{
    *os << c.Name;
}

QString Repeated(const char* piece, int count)
{
    return QString::fromUtf8(piece).repeated(count);
}

// With a Count of 3 the case Parentheses would give SELECT (((1))) and SubSelects would give
// SELECT (SELECT (SELECT (1))).
QString NestingText(const TNestingCase& c)
{
    return QString::fromUtf8(c.Head) + Repeated(c.Piece, c.Count) + QString::fromUtf8(c.Middle) +
           Repeated(c.Tail, c.Count);
}

// A chain such as 1 + 1 + 1 has no parentheses but still counts as nesting, since each operator
// takes what stands before it as its left operand and the tree grows one level deeper. The counts
// lie far above the limit, so that descending without a check would be likely to run out of stack.
const TNestingCase NestingCases[] = {
    {"Parentheses", "SELECT ", "(", "1", ")", 100000, NestingErrorNumber},
    {"OperatorChain", "SELECT 1", " + 1", "", "", 100000, NestingErrorNumber},
    {"AndChain", "SELECT * FROM t WHERE a", " AND a", "", "", 100000, NestingErrorNumber},
    {"SubSelects", "", "SELECT (", "1", ")", 50000, NestingErrorNumber},
    {"NestedJoins", "SELECT * FROM ", "(", "t", ")", 50000, NestingErrorNumber},
    // One WITH clause per statement: the second is an error before any depth is reached.
    {"NestedWith", "", "WITH c AS (SELECT 1) ", "SELECT 1", "", 50000, 221},
    // Prefixes are read in a loop, so any number of them is fine.
    {"PrefixOperators", "SELECT ", "- ", "1", "", 100000, -1},
};

class DeepNesting : public WithGrammar<::testing::TestWithParam<TNestingCase>>
{};

// Reaching the end of this test is a check in itself: recursion without a limit could overflow the
// stack and end the whole test program.
TEST_P(DeepNesting, EndsInOneClearError)
{
    const TNestingCase& c = GetParam();
    TSQLiteBaseParser parser;
    parser.SetSourceText(NestingText(c));
    parser.Execute();
    const std::vector<TCocoError>& errors = parser.ErrorList();
    if (c.ErrorNumber < 0) {
        EXPECT_TRUE(errors.empty());
        return;
    }
    // Exactly one: leaving hundreds of open levels must not add a follow-up error for each closing
    // parenthesis missed.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].ErrorCode, c.ErrorNumber);
    // The 221 of NestedWith is a plain syntax error and has another text.
    if (c.ErrorNumber == NestingErrorNumber) {
        EXPECT_EQ(parser.ErrorStr(errors[0].ErrorCode, errors[0].Data),
                  QStringLiteral("nesting deeper than 1000 levels"));
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, DeepNesting, ::testing::ValuesIn(NestingCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The engine's own limit: an expression tree of 1000 levels prepares, 1001 does not.
TEST_F(ParserRun, ExpressionDepthLimitIsTheEngines)
{
    const std::pair<const char*, const char*> chains[] = {
        {"SELECT 1", " + 1"}, {"SELECT * FROM t WHERE a", " AND a"}, {"UPDATE t SET a = 1", " * 1"}};
    for (const auto& [head, piece] : chains) {
        TSQLiteBaseParser accepted;
        // A single operand is one level and each piece adds one, so MaxNestingDepth - 1 pieces
        // reach the limit exactly and are still accepted; one piece more, below, goes over it.
        accepted.SetSourceText(QString::fromUtf8(head) + Repeated(piece, MaxNestingDepth - 1));
        accepted.Execute();
        EXPECT_TRUE(accepted.Successful()) << head;
        TSQLiteBaseParser refused;
        refused.SetSourceText(QString::fromUtf8(head) + Repeated(piece, MaxNestingDepth));
        refused.Execute();
        ASSERT_EQ(refused.ErrorList().size(), 1u) << head;
        EXPECT_EQ(refused.ErrorList()[0].ErrorCode, NestingErrorNumber) << head;
    }
}

// Guards against a limit that refuses moderate input: 300 parentheses and a chain of 301 plus
// signs stay under 1000 even when added together.
TEST_F(ParserRun, NestingBelowTheLimitParses)
{
    TSQLiteBaseParser parser;
    parser.SetSourceText(QStringLiteral("SELECT ") + Repeated("(", 300) + u'1' + Repeated(")", 300) +
                         QStringLiteral(" + ") + Repeated("1 + ", 300) + u'1');
    parser.Execute();
    EXPECT_TRUE(parser.Successful()) << parser.ListStream().left(2000).toStdString();
}

} // namespace
