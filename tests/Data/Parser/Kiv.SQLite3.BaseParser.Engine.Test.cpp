// The grammar held against the engine loaded at run time: every statement is prepared on
// the engine and parsed; both accept it or both refuse it, a syntax error is reported at
// the token the engine names, and what parses renders to a text whose program is the
// original's.
#include "GrammarEngine.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

using namespace GrammarEngine;

// ---------------------------------------------------------------------------------------
// Statements: the engine decides, the parser agrees.

struct TAgreementCase
{
    const char* Name;
    const char* Sql;
    // The engine refuses it with an error of its own (not of syntax) that the grammar reports too.
    bool RefusedByGrammar = false;
};

void PrintTo(const TAgreementCase& c, std::ostream* os)
{
    *os << c.Name;
}

const TAgreementCase AgreementCases[] = {
    // Any operator after a postfix form.
    {"OperatorAfterIsNull", "SELECT 1 ISNULL = 0"},
    {"OperatorAfterCollate", "SELECT a COLLATE nocase || 'x' FROM t"},
    {"CompareAfterCollate", "SELECT a COLLATE nocase = 'x' FROM t"},
    {"OperatorAfterIn", "SELECT a IN (1, 2) + 1 FROM t"},
    {"OperatorAfterNotNull", "SELECT 1 FROM t WHERE a NOT NULL = b NOT NULL"},
    {"TwoPostfixes", "SELECT 1 ISNULL NOTNULL"},
    {"TwoCollations", "SELECT a COLLATE nocase COLLATE binary FROM t"},
    {"InAfterIn", "SELECT a IN (1) IN (2) FROM t"},
    {"IsAfterCollate", "SELECT 1 COLLATE nocase IS NULL"},
    // ESCAPE follows the right operand of LIKE only: that operand ends at the first
    // operator that binds no tighter than LIKE itself.
    {"EscapeAfterTighterOperators", "SELECT 1 LIKE 2 < 3 || 4 ESCAPE 'x'"},
    {"EscapeAfterEquality", "SELECT 1 LIKE 2 = 3 ESCAPE 'x'"},
    {"EscapeAfterAnd", "SELECT 1 FROM t WHERE a LIKE 'x' AND b ESCAPE 'y'"},
    {"EscapeAfterPostfix", "SELECT 1 LIKE 2 ISNULL ESCAPE 3"},
    {"EscapeInsidePrefixNot", "SELECT 1 LIKE NOT 2 = 3 ESCAPE 4"},
    {"OperatorAfterEscape", "SELECT 1 LIKE 2 ESCAPE 3 = 4"},
    {"SecondEscape", "SELECT 1 NOT LIKE 2 ESCAPE 3 ESCAPE 4"},
    {"OrInsideBetweenLowerBound", "SELECT 1 BETWEEN 1 OR 2 AND 3 FROM t"},
    // A COLLATE that more of the expression follows is part of an ordering term's
    // expression; so is one inside parentheses or a call.
    {"OperatorAfterOrderingCollation", "SELECT a FROM t ORDER BY a COLLATE nocase || 'x' DESC"},
    {"TwoOrderingCollations", "SELECT a FROM t ORDER BY a COLLATE nocase COLLATE binary"},
    {"AndAfterOrderingCollation", "SELECT a FROM t ORDER BY a COLLATE nocase AND b"},
    {"CollateInsideParenthesizedOrderingTerm", "SELECT a FROM t ORDER BY (a COLLATE nocase)"},
    {"CollateInsideCallInWindowOrder", "SELECT sum(a) OVER (ORDER BY lower(b COLLATE nocase)) FROM t"},
    {"CollateInsideDefault", "CREATE TABLE x(a DEFAULT ('x' COLLATE nocase) COLLATE binary)"},
    // Empty statements between and after statements.
    {"EmptyStatementsBetween", "SELECT 1;; ;SELECT 2;;"},
    {"EmptyStatementFirst", "; SELECT 1"},
    // TRUE and FALSE are names to the engine wherever a value cannot stand.
    {"TrueAsTypeWord", "CREATE TABLE x(a TRUE, b INT FALSE NOT NULL)"},
    {"TrueAsTableName", "SELECT true.a FROM t AS true"},
    {"TrueAsFunction", "SELECT true(1)"},
    // A string names a table or a table-valued function, never a function of an expression.
    {"StringAsFunction", "SELECT 'lower'(1)"},
    {"StringAsTableFunction", "SELECT * FROM 'json_each'('[1]')"},
    {"JoinKeywordAsTableFunction", "SELECT * FROM left(1)"},
    {"StringAsInFunction", "SELECT 1 IN 'json_each'('[1]')"},
    // Letters straight after a decimal number make one unknown token.
    {"LettersAfterNumber", "SELECT 1abc FROM t"},
    {"LettersAfterExponent", "SELECT 1.5e3x"},
    {"LettersAfterHexNumber", "SELECT 0x1g"},
    // Frames start UNBOUNDED PRECEDING and end UNBOUNDED FOLLOWING only.
    {"FrameStartsUnboundedFollowing", "SELECT sum(a) OVER (ROWS UNBOUNDED FOLLOWING) FROM t"},
    {"FrameEndsUnboundedPreceding",
     "SELECT sum(a) OVER (ROWS BETWEEN CURRENT ROW AND UNBOUNDED PRECEDING) FROM t"},
    {"FrameUnboundedBothEnds",
     "SELECT sum(a) OVER (ROWS BETWEEN UNBOUNDED PRECEDING AND UNBOUNDED FOLLOWING) FROM t"},
    // A trigger needs its event; there is no FOR EACH STATEMENT.
    {"TriggerWithoutEvent", "CREATE TRIGGER q1 AFTER ON t BEGIN SELECT 1; END"},
    {"TriggerWithoutTimeOrEvent", "CREATE TRIGGER q1 ON t BEGIN SELECT 1; END"},
    {"TriggerForEachStatement", "CREATE TRIGGER q1 AFTER INSERT ON t FOR EACH STATEMENT BEGIN SELECT 1; END"},
    // DEFAULT VALUES takes RETURNING but no upsert.
    {"UpsertAfterDefaultValues", "INSERT INTO u DEFAULT VALUES ON CONFLICT (v) DO NOTHING"},
    {"ReturningAfterDefaultValues", "INSERT INTO u DEFAULT VALUES RETURNING *"},
    // MATERIALIZED or NOT MATERIALIZED, not both.
    {"MaterializedNotMaterialized", "WITH c AS MATERIALIZED NOT MATERIALIZED (SELECT 1) SELECT 1"},
    // A sub-query stands alone in its parentheses; a row value holds expressions.
    {"SubqueryInsideRowValue", "SELECT (1, SELECT 2)"},
    {"ParenthesizedSubqueryInRowValue", "SELECT ((SELECT 1), 2) = (1, 2)"},
    // A table-valued function takes plain arguments, no FILTER and no window.
    {"TableFunctionStar", "SELECT * FROM pragma_table_info(*)"},
    {"TableFunctionDistinct", "SELECT * FROM pragma_table_info(DISTINCT 't')"},
    {"TableFunctionWindow", "SELECT * FROM json_each('[1]') OVER ()"},
    {"TableFunctionFilter", "SELECT * FROM pragma_table_info('t') FILTER (WHERE 1)"},
    {"InTableFunctionStar", "SELECT 1 IN json_each(*)"},
    {"TableFunctionNoArguments", "SELECT * FROM pragma_table_info()"},
    {"StrayTokenAfterEmptyStatement", "; )"},
    // A literal or quoted name left open is an unknown token, after a whole statement too.
    {"OpenStringAfterStatement", "SELECT 1 'abc"},
    {"OpenQuotedNameAfterStatement", "DELETE FROM t \" WHERE a = 1"},
    {"OpenBracketAfterStatement", "SELECT 1 [ ROWID"},
    {"OpenBackQuoteInsideStatement", "SELECT ` FROM t"},
    // A trigger body refuses a schema or an index choice once read whole, so what cuts
    // them short is the syntax error.
    {"TriggerSchemaCutShort", "CREATE TRIGGER q1 AFTER INSERT ON t BEGIN UPDATE main ."},
    {"TriggerIndexedCutShort", "CREATE TRIGGER q1 AFTER INSERT ON t BEGIN DELETE FROM s INDEXED"},
    {"TriggerNotIndexed", "CREATE TRIGGER q1 AFTER INSERT ON t BEGIN DELETE FROM s NOT INDEXED; END", true},
    // A column list before DEFAULT VALUES is syntax; the engine then refuses the count.
    {"ColumnsBeforeDefaultCutShort", "INSERT INTO t(a) DEFAULT"},
    {"ColumnsBeforeDefaultValues", "INSERT INTO t(a) DEFAULT VALUES", true},
    // Any string names a table, column or alias: doubled quotes and line breaks too.
    {"StringTableNameWithQuote", "CREATE TABLE 'it''s'(a)"},
    {"StringAliasWithQuote", "SELECT count(*) 'it''s' FROM t"},
    {"StringAliasWithLineBreak", "SELECT 1 'line\none'"},
    {"StringQualifierWithQuote", "SELECT 'it''s'.a FROM t AS 'it''s'"},
    // The table options may start with an empty one.
    {"TableOptionsAfterComma", "CREATE TABLE x(a INT), STRICT"},
    {"TableOptionMissingAfterComma", "CREATE TABLE x(a INT) ,"},
    // Errors the engine raises once a construct is complete: a syntax error right after
    // it comes first, else they stand at the construct.
    {"RegisterThenJunk", "SELECT #1 1"},
    {"RegisterInExpression", "SELECT 1, #2 + 1 FROM t"},
    {"ColumnsBeforeDefaultValuesThenJunk", "INSERT INTO t(a) DEFAULT VALUES 1"},
    {"TriggerIndexedByThenNoSemicolon",
     "CREATE TRIGGER q1 AFTER UPDATE ON s BEGIN DELETE FROM t INDEXED BY ix_t_b END"},
    {"UnknownTableOption", "CREATE TABLE q1(a) KEY", true},
    {"UnknownTableOptionThenJunk", "CREATE TABLE q1(a) KEY )"},
    {"UnknownWithoutOption", "CREATE TABLE q1(a) WITHOUT x", true},
    {"UnknownGeneratedKind", "CREATE TABLE q1(a, b AS (a) FOO)", true},
    {"GeneratedKindCutShort", "CREATE TABLE q1(a, b AS (a) ALWAYS"},
    {"GeneratedWordThenConstraint", "CREATE TABLE q1(a, b AS (a) GENERATED ALWAYS AS (1))"},
    // More forms the hunt found.
    {"IndexedColumnCollationInExpression", "CREATE INDEX q1 ON t(b COLLATE nocase || 'x')"},
    {"IndexedColumnCollationCutShort", "CREATE INDEX q1 ON t(b COLLATE nocase -"},
    {"OrInBetweenLowerBoundUnderNot", "SELECT 1 MATCH NOT 2 BETWEEN 3 OR 4"},
    {"OpenStringInModuleArguments", "CREATE VIRTUAL TABLE q1 USING fts5(a, ' )"},
    {"UnknownTokenInModuleArguments", "CREATE VIRTUAL TABLE q1 USING fts5(0x)"},
    {"UpsertAfterJoinConstraint",
     "INSERT INTO u SELECT * FROM p JOIN s USING (id) ON CONFLICT (k) DO NOTHING"},
    {"EscapeAfterOrderingCollation", "SELECT a FROM t ORDER BY a GLOB b COLLATE binary ESCAPE 'x'"},
    {"QualifiedInTableFunction", "SELECT * FROM t WHERE b NOT IN main.json_each('[1]')"},
    {"UpsertAfterTargetlessUpsert",
     "INSERT INTO u VALUES (1, 'a', 1) ON CONFLICT DO NOTHING ON CONFLICT (v) DO NOTHING"},
    {"TargetlessUpsertLast", "INSERT INTO u VALUES (1, 'a', 1) ON CONFLICT (v) DO NOTHING ON CONFLICT DO "
                             "UPDATE SET n = 2 RETURNING *"},
    {"UnknownJoinCutShort", "SELECT * FROM t LEFT s JOIN"},
    {"ColumnsBeforeDefaultValuesReturningCutShort", "INSERT INTO u(a) DEFAULT VALUES RETURNING"},
    {"CollationInBetweenLowerBoundOfOrderingTerm", "SELECT 1 ORDER BY 1 BETWEEN 2 COLLATE nocase AND 3"},
    {"CollationCutShortInBetweenLowerBound", "SELECT 1 ORDER BY 'x' BETWEEN 2 COLLATE"},
    {"IndexedByAndNotIndexed", "DELETE FROM t INDEXED BY ix_t_b NOT INDEXED WHERE 1"},
    {"JoinKeywordAsParenthesizedTable", "SELECT * FROM (left)"},
    {"DetachCurrentTime", "DETACH CURRENT_TIME"},
    {"CteColumnCollation", "WITH c(x COLLATE nocase DESC) AS (SELECT 1) SELECT * FROM c", true},
    {"CteColumnCollationCutShort", "WITH c(x COLLATE"},
    {"ViewColumnOrder", "CREATE VIEW q1(x ASC) AS SELECT 1", true},
    // Keywords as names.
    {"OverAsAlias", "SELECT sum(a) OVER FROM t"},
    {"WindowAsAlias", "SELECT * FROM t WINDOW"},
    {"FilterAsTableAlias", "SELECT * FROM json_each('[1]') FILTER"},
    {"OffsetAsAlias", "SELECT 1 OFFSET"},
    {"WithAsColumn", "SELECT with FROm t"},
    {"JoinKeywordAsTableName", "CREATE TABLE left(a)"},
    {"JoinKeywordIsNoAlias", "SELECT a left FROM t"},
    {"JoinKeywordIsNoFunction", "SELECT left(1)"},
    {"JoinKeywordIsNoType", "CREATE TABLE x(a RIGHT)"},
    {"IndexedIsNoAlias", "SELECT 1 INDEXED"},
    {"CurrentDateIsNoFunction", "SELECT current_date(1)"},
    {"ReservedAlias", "SELECT 1 AS ADD"},
    {"ReservedTableName", "CREATE TABLE FOREIGN(a)"},
    {"ReservedIndexName", "CREATE INDEX WHEN ON t(a)"},
    {"ReservedCastType", "SELECT CAST(1 AS THEN)"},
    {"ReservedSetColumn", "UPDATE t SET ELSE = 1"},
    {"ReservedWindowName", "SELECT 1 FROM t WINDOW SET AS ()"},
    {"ReservedCollation", "SELECT 1 COLLATE VALUES"},
    {"ReservedAliasAtEnd", "SELECT 1 AS"},
    // Other forms the engine accepts.
    {"BeginTransactionName", "BEGIN TRANSACTION tx"},
    {"CommitTransactionName", "COMMIT TRANSACTION tx"},
    {"EndTransactionName", "END TRANSACTION tx"},
    {"RollbackTransactionName", "ROLLBACK TRANSACTION tx"},
    {"CastWithoutType", "SELECT CAST(1 AS)"},
    {"HavingWithoutGroupBy", "SELECT count(*) FROM t HAVING count(*) > 1"},
    {"CountAll", "SELECT count(ALL a) FROM t"},
    {"BracketHoldingBracket", "SELECT [[] FROM t"},
    {"GeneratedAlwaysAsType", "CREATE TABLE x(a GENERATED ALWAYS (1))"},
    {"GeneratedAsType", "CREATE TABLE x(a GENERATED)"},
    {"LineBreakInQuotedName", "SELECT \"a\nb\" FROM t"},
    {"AttachNullSchema", "ATTACH 'x' AS NULL"},
    {"AttachKeySum", "ATTACH 'x' AS y KEY 1 + 1"},
    {"AttachKeyName", "ATTACH 'x' AS y KEY abc"},
    {"AttachKeyConcatenation", "ATTACH 'x' AS y KEY 'a' || x'01'"},
    {"AttachKeySubquery", "ATTACH 'x' AS y KEY (SELECT 1)"},
    {"AttachKeyMissing", "ATTACH 'x' AS y KEY"},
    {"AttachKeyStatement", "ATTACH 'x' AS y KEY SELECT"},
    {"TempTriggerOnQualifiedTable", "CREATE TEMP TRIGGER tr AFTER INSERT ON main.t BEGIN SELECT 1; END"},
    {"TriggerOnQualifiedTable", "CREATE TRIGGER tr AFTER INSERT ON main.t BEGIN SELECT 1; END"},
    {"TriggerOnSchemaAlone", "CREATE TRIGGER tr AFTER INSERT ON main. BEGIN SELECT 1; END"},
    {"CastSizeSigned", "SELECT CAST(1 AS VARCHAR(-1, +2))"},
    {"SchemaTableStar", "SELECT main.t.* FROM t"},
    // Forms the engine refuses.
    {"EmptyTriggerBody", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN END"},
    {"TriggerDeleteOrderBy",
     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM s ORDER BY a LIMIT 1; END"},
    {"TriggerUpdateLimit", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE s SET a = 1 LIMIT 1; END"},
    {"TriggerWithDelete",
     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN WITH c AS (SELECT 1) DELETE FROM s; END"},
    {"TriggerWithSelect",
     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN WITH c AS (SELECT 1) SELECT * FROM c; END"},
    {"TriggerDefaultValues", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO s DEFAULT VALUES; END"},
    {"TriggerReturning", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM s RETURNING *; END"},
    {"TriggerInsertAlias",
     "CREATE TRIGGER tr AFTER INSERT ON t BEGIN INSERT INTO s AS x VALUES (1, 2, 3, 4); END"},
    {"TriggerQualifiedTable", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE main.s SET a = 1; END", true},
    {"TriggerIndexedBy", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM s INDEXED BY ix; END", true},
    {"RaiseWithExpression", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT RAISE(ABORT, new.a); END"},
    {"RaiseWithNumber", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT RAISE(ABORT, 1); END"},
    {"RaiseWithName", "CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT RAISE(ABORT, \"x\"); END"},
    {"ValuesOrderBy", "VALUES (1) ORDER BY 1"},
    {"ValuesLimit", "VALUES (1) LIMIT 1"},
    {"CompoundValuesLimit", "SELECT 1 UNION VALUES (1), (2) LIMIT 1"},
    {"CompoundEndingInSelect", "VALUES (1) UNION SELECT 1 ORDER BY 1"},
    {"UpsertAfterFrom", "INSERT INTO t SELECT * FROM u ON CONFLICT DO NOTHING"},
    {"UpsertTargetAfterFrom", "INSERT INTO t SELECT * FROM u ON CONFLICT (k) DO NOTHING"},
    {"UpsertAfterWhere", "INSERT INTO t SELECT * FROM u WHERE 1 ON CONFLICT DO NOTHING"},
    {"UpsertAfterOrderBy", "INSERT INTO t SELECT * FROM u ORDER BY 1 ON CONFLICT DO NOTHING"},
    {"CastEmptySize", "SELECT CAST(1 AS VARCHAR())"},
    {"CastThreeSizes", "SELECT CAST(1 AS VARCHAR(1, 2, 3))"},
    {"NotDistinctFrom", "SELECT 1 NOT DISTINCT FROM 2"},
    {"DistinctFromWithoutIs", "SELECT a DISTINCT FROM t"},
    {"BareNullAfterOperand", "SELECT 1 NULL"},
    {"NotTrue", "SELECT 1 NOT TRUE"},
    {"PragmaNull", "PRAGMA x = NULL"},
    {"PragmaSignedName", "PRAGMA x = -abc"},
    {"PragmaBlob", "PRAGMA x = x'00'"},
    {"PragmaOn", "PRAGMA x = ON"},
    {"HashParameter", "SELECT #n"},
    {"HashNumber", "SELECT #1"},
    // A "#" with no name after it is an unknown token, whatever follows it.
    {"HashBeforeNotEqual", "SELECT #!= 1"},
    {"HashBetweenNotEquals", "SELECT a != #!= #T FROM t"},
    {"HashBeforeBlank", "SELECT # != 1"},
    {"HashBeforeComma", "SELECT #, 1"},
    {"HashBeforeHash", "SELECT ##a"},
    {"HashAtEnd", "SELECT 1 + #"},
    {"SecondWith", "WITH c AS (SELECT 1) WITH d AS (SELECT 2) SELECT 1"},
    // A value straight after a value, where no alias may stand.
    {"ValueAfterValueInParens", "SELECT * FROM t WHERE (a == 1 TRUE)"},
    {"ValueAfterValueInWhere", "SELECT * FROM t WHERE a == 1 TRUE AND 1"},
    {"ValueAfterValueInArgument", "SELECT * FROM t WHERE f(1 TRUE)"},
    {"ValueAfterValueInList", "SELECT * FROM t WHERE a IN (1 TRUE)"},
    {"ValueAfterValueInCase", "SELECT * FROM t WHERE CASE 1 TRUE WHEN 1 THEN 1 END"},
    {"ValueAfterValueInBetween", "SELECT * FROM t WHERE a BETWEEN 1 TRUE AND 2"},
    // Forms the syntax reads in full before the engine refuses them (or accepts them).
    {"OnAfterFirstSource", "SELECT * FROM t ON 1", true},
    {"UsingAfterFirstSource", "SELECT * FROM t USING (a)", true},
    {"OnAfterSubquery", "SELECT * FROM (SELECT 1) ON 1", true},
    {"OnAfterCommaSource", "SELECT * FROM t, s ON 1"},
    {"LoneDeferrable", "CREATE TABLE x(a DEFERRABLE INITIALLY DEFERRED)"},
    {"LoneNotDeferrable", "CREATE TABLE x(a b NOT DEFERRABLE INITIALLY IMMEDIATE)"},
    {"DeferrableTwice", "CREATE TABLE x(a DEFERRABLE DEFERRABLE)"},
    {"DeferrableBeforeType", "CREATE TABLE x(a b DEFERRABLE c)"},
    {"AttachAsCastCall", "ATTACH 'x' AS CAST(1 AS INT)"},
    {"AttachAsRaise", "ATTACH 'x' AS RAISE"},
    {"AttachAsCast", "ATTACH 'x' AS CAST"},
    {"DefaultKeywordName", "CREATE TABLE x(a DEFAULT generated)"},
    {"NaturalUnknownJoin", "SELECT * FROM t NATURAL foo JOIN s", true},
    {"JoinWordsAsNames", "SELECT * FROM t LEFT foo bar JOIN s", true},
    {"OrderByBeforeUnion", "SELECT * FROM t ORDER BY a UNION SELECT * FROM t", true},
    {"LimitBeforeUnion", "SELECT * FROM t LIMIT 1 UNION SELECT * FROM t", true},
    // No parameter of any shape in what the schema keeps; a table made from a query
    // takes them, and a table's check only fails when a column is added.
    {"VariableInTriggerBody", "CREATE TRIGGER q1 AFTER INSERT ON t BEGIN SELECT $r::s(x); END", true},
    {"NumberedVariableInTriggerInsert",
     "CREATE TRIGGER q1 AFTER INSERT ON t BEGIN INSERT INTO s(a) VALUES (?2); END", true},
    {"VariableInTriggerLimit", "CREATE TRIGGER q1 AFTER INSERT ON t BEGIN SELECT 1 LIMIT @n; END", true},
    {"VariableInTriggerWhen", "CREATE TRIGGER q1 AFTER INSERT ON t WHEN :a BEGIN SELECT 1; END", true},
    {"VariableInView", "CREATE VIEW q1 AS WITH c AS (SELECT ?) SELECT * FROM c", true},
    {"VariableInViewLimit", "CREATE VIEW q1 AS SELECT * FROM t LIMIT $n", true},
    {"VariableInCheck", "CREATE TABLE q1(a CHECK (a > ?))", true},
    {"VariableInTableCheck", "CREATE TABLE q1(a, CHECK (a > :x))", true},
    {"VariableInGeneratedColumn", "CREATE TABLE q1(a, b AS (a + ?))", true},
    {"VariableInDefault", "CREATE TABLE q1(a DEFAULT (?))", true},
    {"VariableInAddedDefault", "ALTER TABLE t ADD COLUMN d DEFAULT (?)", true},
    {"VariableInIndexExpression", "CREATE INDEX q1 ON t(a + ?)", true},
    {"VariableInPartialIndex", "CREATE INDEX q1 ON t(a) WHERE a > ?", true},
    {"VariableInTableAsSelect", "CREATE TABLE q1 AS SELECT ?"},
    {"VariableInAddedCheck", "ALTER TABLE t ADD COLUMN d CHECK (d > ?)"},
    {"VariableAfterTrigger", "CREATE TRIGGER q1 AFTER INSERT ON t BEGIN SELECT 1; END; SELECT ?"},
    {"VariableInTriggerThenJunk", "CREATE TRIGGER q1 AFTER INSERT ON t BEGIN SELECT ? 1; END"},
    {"VariableInTriggerCutShort", "CREATE TRIGGER q1 AFTER INSERT ON t BEGIN SELECT ? +"},
    {"VariableInViewThenRegister", "CREATE VIEW q1 AS SELECT ? LIKE #1 !="},
    // "==" is "=" wherever the engine wants one.
    {"EqualEqualInPragma", "PRAGMA cache_size == 10"},
    {"EqualEqualInSet", "UPDATE t SET b == 'x'"},
    {"EqualEqualInUpsertSet", "INSERT INTO u VALUES (1, 'a', 1) ON CONFLICT DO UPDATE SET n == 2"},
    // Columns come before the table constraints.
    {"ColumnAfterTableConstraint", "CREATE TABLE x(a, UNIQUE (a), b)"},
    {"ColumnAfterLoneTableConstraintName", "CREATE TABLE x(a, CONSTRAINT n, \"CHECK\")"},
    // A prefix NOT takes in the sums after its operand, and what follows up to AND or OR.
    {"EscapeAfterNegatedSum", "SELECT * FROM t WHERE 'x' LIKE NOT 1 - 2 IS 3 ESCAPE 'y'"},
    {"EscapeAfterNegatedSumAndPostfix", "SELECT 'x' GLOB NOT 0x1F - '' ISNULL ESCAPE 'y'"},
    // Inside parentheses a first source's ON stands until the ")" or a join shows it whole.
    {"OnAfterParenthesizedFirstSource", "SELECT * FROM ((SELECT 1) ON 1)", true},
    {"OnInParenthesesBeforeJoin", "SELECT * FROM (t ON 1 JOIN s)", true},
    {"OnInParenthesesCutShort", "SELECT * FROM ((SELECT 1) ON 1"},
    {"OnInParenthesesBeforeWindow", "SELECT * FROM (s ON x WINDOW w AS"},
    {"OnAfterFirstSourceThenStrayParenthesis", "SELECT * FROM (SELECT 1) ON 1 )"},
    {"UsingAfterFirstSourceThenStrayParenthesis", "SELECT * FROM t USING (a) )"},
    {"OnAfterFirstSourceInSubquery", "SELECT * FROM t WHERE a IN (SELECT a FROM t ON 1)", true},
    // Inside an open "(" the statement's end is the error, before the missing join.
    {"UsingAfterFirstSourceInSubqueryCutShort", "SELECT (SELECT * FROM t USING (a)"},
    {"UsingAfterFirstSourceInSubqueryThenSemicolon", "SELECT (SELECT * FROM ((t)) USING (a);"},
    {"OnAfterFirstSourceAtTheEnd", "SELECT * FROM t ON 1;", true},
    // ON INSERT is read and ignored; NOT after a table's foreign key begins NOT DEFERRABLE.
    {"ForeignKeyOnInsert", "CREATE TABLE x(a REFERENCES p(id) ON INSERT SET NULL ON DELETE CASCADE)"},
    {"TableForeignKeyNotCutShort", "CREATE TABLE x(a, FOREIGN KEY (a) REFERENCES p NOT"},
    {"TableForeignKeyNotDeferrable",
     "CREATE TABLE x(a, FOREIGN KEY (a) REFERENCES p NOT DEFERRABLE INITIALLY "
     "DEFERRED)"},
    // A constraint name may stand alone, or before another one.
    {"LoneColumnConstraintName", "CREATE TABLE x(a CONSTRAINT n, b CONSTRAINT m)"},
    {"ColumnConstraintNameTwice", "CREATE TABLE x(a CONSTRAINT n CONSTRAINT m NOT NULL)"},
    {"LoneTableConstraintName", "CREATE TABLE x(a, CONSTRAINT n)"},
    {"TableConstraintNameTwice", "CREATE TABLE x(a, CONSTRAINT n CONSTRAINT m CHECK (a > 0), CONSTRAINT k)"},
    {"ColumnConstraintNameThenJunk", "CREATE TABLE x(a CONSTRAINT n foo)"},
    {"TableConstraintNameThenJunk", "CREATE TABLE x(a, CONSTRAINT n foo)"},
    {"ConstraintNameAtEnd", "CREATE TABLE x(a CONSTRAINT"},
    // After a table's foreign key has its DEFERRABLE, a NOT is the error.
    {"TableForeignKeyNotAfterDeferrable", "CREATE TABLE x(a, FOREIGN KEY (a) REFERENCES p DEFERRABLE NOT)"},
    {"TableForeignKeyNotNullAfterDeferrable",
     "CREATE TABLE x(a, FOREIGN KEY (a) REFERENCES p NOT DEFERRABLE NOT NULL)"},
    // NULLS FIRST/LAST is read in every indexed list and refused once its construct is whole;
    // a syntax error before that comes first.
    {"NullsInIndex", "CREATE INDEX i ON t(a NULLS FIRST)", true},
    {"NullsInIndexThenJunk", "CREATE INDEX i ON t(a NULLS FIRST, b) WHERE a x"},
    {"NullsWithoutOrderInIndex", "CREATE INDEX i ON t(a NULLS x)"},
    {"NullsInPrimaryKey", "CREATE TABLE x(a, PRIMARY KEY (a NULLS LAST))", true},
    {"NullsInPrimaryKeyThenJunk", "CREATE TABLE x(a, PRIMARY KEY (a NULLS LAST, a) ON CONFLICT FAIL x)"},
    {"NullsInUniqueBeforeMore", "CREATE TABLE x(a, UNIQUE (a DESC NULLS LAST), b", true},
    {"NullsInUniqueThenJunk", "CREATE TABLE x(a, UNIQUE (a NULLS LAST) b)"},
    {"NullsInConflictTarget", "INSERT INTO t(a) VALUES (1) ON CONFLICT (a NULLS FIRST) DO NOTHING", true},
    {"NullsInConflictTargetThenJunk",
     "INSERT INTO t(a) VALUES (1) ON CONFLICT (a NULLS FIRST) DO NOTHING ON CONFLICT DO x"},
    // The engine makes "x IN ()" a constant as it reads it, dropping a parameter in x from
    // the schema's SQL; a view counts the parameters as written.
    {"EmptyInDropsItsOperandsParameter", "CREATE INDEX i ON t(a) WHERE ?1 IN ()"},
    {"EmptyInDropsParametersInItsOperand",
     "CREATE TABLE x(c CHECK (NOT (CASE WHEN ? THEN :p END) NOT IN ()), d DEFAULT ($a::b(c) IN ()))"},
    {"EmptyInTakesInTheLeftOfTighterOperators", "CREATE TABLE x(c CHECK (?1 IS c IN ()), d CHECK (?2 = 1 < d "
                                                "IN ()), e CHECK (e BETWEEN ?3 AND 2 IN ()), "
                                                "f CHECK (NOT - ?4 * 2 IN ()))"},
    {"EmptyInStopsAtOr", "CREATE TABLE x(c CHECK (?1 = 2 OR c IN ()))", true},
    {"EmptyInLeavesLaterParameters", "CREATE TABLE x(c CHECK (?1 IN () + ?2))", true},
    // So does an AND chain with a plain 0 (or an empty IN) for a term, for all its terms.
    {"ZeroTermDropsTheChainsParameters",
     "CREATE TABLE x(c CHECK (?1 AND 0), d CHECK (0 AND ?2 AND d), e CHECK (?3 = 1 AND e IN ()), "
     "f DEFAULT (a + ?4 AND ((0x0))))"},
    {"ZeroTermStopsAtOr", "CREATE TABLE x(c CHECK (?1 AND 0 OR ?2))", true},
    // Any number of parentheses around the term; a left side in parentheses of its own.
    {"ZeroTermInDeepParentheses", "CREATE TABLE x(c CHECK (?1 AND ((((0))))), d CHECK (?2 AND ((d IN ()))))"},
    {"ParenthesizedLeftSideOfEmptyIn",
     "CREATE TABLE x(c CHECK (?1 AND (((c) IN ())))), d CHECK ((d) IN () AND ?2))"},
    {"ZeroTermParenthesesNotAround", "CREATE TABLE x(c CHECK (?1 AND (0) + (0)), d CHECK (?2 AND (0) = (0)))",
     true},
    {"SignedZeroIsNoZeroTerm", "CREATE TABLE x(c CHECK (?1 AND -0))", true},
    {"CollatedZeroIsNoZeroTerm", "CREATE INDEX i ON t(a) WHERE ?1 AND 0 COLLATE nocase", true},
    {"ZeroTermInAViewKeepsTheParameter", "CREATE VIEW v AS SELECT ?1 AND 0", true},
    {"EmptyInLeavesEarlierParameters", "CREATE TABLE x(c CHECK (?2 OR (?1 IN ())))", true},
    {"EmptyInInAViewKeepsTheParameter", "CREATE VIEW v AS SELECT ?1 IN ()", true},
    // A foreign key's column lists take COLLATE and an order as far as the syntax goes.
    {"ForeignKeyColumnCollated", "CREATE TABLE x(a REFERENCES p(id COLLATE nocase DESC))", true},
    {"ForeignKeyColumnCollationCutShort", "CREATE TABLE x(a REFERENCES p(id COLLATE"},
    {"TableForeignKeyColumnOrdered", "CREATE TABLE x(a, FOREIGN KEY (a DESC) REFERENCES p)", true},
    // An indexed column is an expression, where RAISE needs its parenthesis.
    {"RaiseAsIndexedColumn", "CREATE INDEX i ON t(RAISE DESC)"},
    {"RaiseAsKeyColumn", "CREATE TABLE x(RAISE, PRIMARY KEY (RAISE))"},
    // Where a SELECT must stand, WITH leads a SELECT only.
    {"WithLeadsNoDeleteInAView", "CREATE VIEW v AS WITH c AS (SELECT 1) DELETE FROM t"},
    {"WithLeadsNoUpdateInASubquery", "SELECT (WITH c AS (SELECT 1) UPDATE t SET a = 1)"},
    {"WithLeadsNoInsertInInsert", "INSERT INTO t WITH c AS (SELECT 1) INSERT INTO t VALUES (1)"},
    // A sign may stand before any literal default.
    {"SignedLiteralDefaults", "CREATE TABLE x(a DEFAULT - NULL NOT NULL, b DEFAULT + 'a', c DEFAULT - x'00', "
                              "d DEFAULT + CURRENT_TIME)"},
    {"SignedLiteralDefaultThenJunk", "CREATE TABLE x(a DEFAULT - NULL x)"},
};

class EngineAgreement : public WithEngine<::testing::TestWithParam<TAgreementCase>>
{};

TEST_P(EngineAgreement, AcceptsAndRefusesAsTheEngineAndPointsAtItsToken)
{
    EXPECT_EQ(Disagreement(QString::fromUtf8(GetParam().Sql), GetParam().RefusedByGrammar), QString());
}

INSTANTIATE_TEST_SUITE_P(Statements, EngineAgreement, ::testing::ValuesIn(AgreementCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------------------
// Every keyword of the engine in every place a name can stand.

const char* const NamePlaces[] = {
    "SELECT 1 AS {k}",
    "SELECT 1 {k}",
    "SELECT a {k} FROM t",
    "SELECT * FROM t AS {k}",
    "SELECT {k} FROM t",
    "SELECT {k}.a FROM t",
    "SELECT {k}(1)",
    "CREATE TABLE x({k})",
    "CREATE TABLE {k}(a)",
    "SELECT * FROM {k}",
    "SELECT CAST(1 AS {k})",
    "UPDATE t SET {k} = 1",
    "INSERT INTO t({k}) VALUES (1)",
    "PRAGMA {k}",
    "PRAGMA x = {k}",
    "SAVEPOINT {k}",
    "WITH {k} AS (SELECT 1) SELECT 1",
    "SELECT sum(a) OVER {k} FROM t",
    "SELECT count(*) OVER ({k}) FROM t",
    "DELETE FROM t AS {k}",
    "SELECT * FROM t JOIN s {k}",
    "SELECT 1 IN {k}",
    "DETACH {k}",
    "CREATE VIEW {k} AS SELECT 1",
    "SELECT * FROM t ORDER BY {k}",
    "SELECT 1 COLLATE {k}",
    "ALTER TABLE t RENAME TO {k}",
    "SELECT * FROM t INDEXED BY {k}",
    "CREATE TRIGGER {k} AFTER INSERT ON t BEGIN SELECT 1; END",
    "SELECT * FROM t {k}",
    "CREATE TABLE x(a {k})",
    "CREATE TABLE x(a b {k})",
    "SELECT 1 FROM t WINDOW {k} AS ()",
    "SELECT * FROM (SELECT 1) {k}",
    "SELECT * FROM json_each('[1]') {k}",
    "ATTACH 'x' AS {k}",
    "ATTACH {k} AS y",
    "SELECT * FROM t WHERE a = 1 {k}",
    "SELECT * FROM t WHERE a == 1 {k}",
    "CREATE TABLE x(a DEFAULT {k})",
    "SELECT * FROM t ORDER BY a {k}",
    "SELECT * FROM t GROUP BY a {k}",
    "SELECT * FROM t LIMIT 1 {k}",
    "SELECT * FROM t JOIN s ON 1 {k}",
    "UPDATE t SET a = 1 {k}",
    "DELETE FROM t WHERE a {k}",
    "CREATE INDEX i ON t(a) WHERE a {k}",
    "SELECT 1 FROM t WINDOW w AS () {k}",
    "SELECT f(1) {k}",
    "SELECT (1) {k}",
    "SELECT 1 + 1 {k}",
    "VALUES (1 {k})",
    "INSERT INTO t VALUES (1) {k}",
    "SELECT * FROM t NATURAL {k}",
    "CREATE TABLE x(a, {k})",
    "CREATE TABLE x(a INT {k} NULL)",
    "SELECT 1 {k} 1",
    "SELECT a NOT {k} FROM t",
    "SELECT {k} 1",
};

class KeywordAsName : public WithEngine<::testing::TestWithParam<const char*>>
{};

TEST_P(KeywordAsName, AgreesWithTheEngineForEveryKeyword)
{
    const QStringList keywords = Keywords();
    if (keywords.isEmpty())
        GTEST_SKIP() << "the engine lists no keywords";
    const QString place = QString::fromUtf8(GetParam());
    QStringList disagreements;
    for (const QString& keyword : keywords) {
        QString sql = place;
        sql.replace(QStringLiteral("{k}"), keyword);
        const QString problem = Disagreement(sql);
        if (!problem.isEmpty())
            disagreements.append(sql + QStringLiteral(": ") + problem.section(u'\n', 0, 0));
    }
    EXPECT_EQ(disagreements.join(u'\n'), QString());
}

INSTANTIATE_TEST_SUITE_P(Places, KeywordAsName, ::testing::ValuesIn(NamePlaces));

// ---------------------------------------------------------------------------------------
// Renderings keep the statement: the engine compiles the rendering to the same program
// (for a table, index, view or trigger: makes the same object, see Meaning), and rendering
// the parsed rendering gives the same text.

const char* const ProgramCases[] = {
    "SELECT a, b AS x FROM t WHERE a > 1 AND b LIKE 'x%' ORDER BY 1 DESC LIMIT 10 OFFSET 2",
    "SELECT 'line one\nline two', 'tab\there', 'cr\r\nlf' FROM t",
    "SELECT * FROM t WHERE b = 'a\n  b' COLLATE nocase",
    "SELECT a ISNULL = 0, a COLLATE nocase || 'x', a IN (1, 2) + 1 FROM t",
    "SELECT count(*) FROM t HAVING count(*) > 1",
    "SELECT sum(a) OVER w FROM t WINDOW w AS (ORDER BY a)",
    "SELECT sum(a) OVER (w ROWS 1 PRECEDING) FROM t WINDOW w AS (ORDER BY a)",
    "SELECT sum(a) OVER [w] FROM t WINDOW [w] AS (ORDER BY a)",
    "SELECT ?1, :p, @q, $r, #n",
    "SELECT CAST(a AS VARCHAR(10)), CAST(b AS), CAST(c AS UNSIGNED BIG INT) FROM t",
    "SELECT -0x10, - -1, -(-1), 1 - -1",
    "CREATE TABLE q1(a \"OR\", b \"null\" NOT NULL, c [LEFT], d \"text\")",
    "CREATE TABLE q1(a TEXT DEFAULT 'x\ny', b INT DEFAULT (-0x10), c REFERENCES p(id) ON DELETE CASCADE, "
    "UNIQUE (a, b), CHECK (b > -1))",
    "UPDATE t SET b = 'x\ny' WHERE a = 1",
    "INSERT INTO u (k, v) VALUES (1, 'a') ON CONFLICT (v) DO UPDATE SET n = excluded.n + 1",
    "DELETE FROM t WHERE b IN (SELECT b FROM s WHERE x NOT NULL)",
    "WITH c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c WHERE n < 3) SELECT n FROM c",
    "CREATE TABLE q1(a REFERENCES p(id) NOT NULL DEFERRABLE INITIALLY DEFERRED, b DEFAULT generated, "
    "c NOT DEFERRABLE REFERENCES p(id))",
    "CREATE VIRTUAL TABLE q1 USING rtree(id, x0, x1, +aux1)",
    "CREATE VIRTUAL TABLE q1 USING fts5(a, b /* note */, tokenize = 'porter  ascii')",
    "SELECT CAST(a AS VARCHAR), CAST(b AS \"OR\" TEXT), CAST(c AS [my type](3)) FROM t",
    "CREATE INDEX q1 ON t(b COLLATE nocase DESC, c) WHERE b > 'a\nb'",
    "CREATE UNIQUE INDEX IF NOT EXISTS q1 ON t(c - 1, b)",
    "CREATE VIEW q1(x, y) AS SELECT a, b || 'x\ny' FROM t WHERE c > -1",
    "CREATE VIEW q1 AS SELECT t.a, s.x FROM t LEFT JOIN s ON s.a = t.a",
    "CREATE TRIGGER q1 AFTER INSERT ON t BEGIN INSERT INTO s(a, b, x) VALUES (new.a, new.b, 'in\n  line'); "
    "END",
    "CREATE TRIGGER q1 BEFORE UPDATE OF b ON t FOR EACH ROW WHEN new.c > 0 BEGIN "
    "INSERT INTO s(a, b, x) VALUES (old.b, new.b, -new.c); UPDATE s SET x = x || '!' WHERE a = old.b; END",
    "CREATE TRIGGER q1 AFTER DELETE ON t BEGIN INSERT INTO s(a, x) SELECT old.a, count(*) FROM t; END",
    "CREATE TEMP TRIGGER q1 AFTER INSERT ON main.t BEGIN INSERT INTO s(x) VALUES (new.b || '\n'); END",
    // Type words and default values as written: the engine keeps both texts.
    "CREATE TABLE q1(a b ABORT, c INT KEY, d FALSE, e \"OR\" [x], GENERATED ALWAYS(1))",
    "CREATE TABLE q1(a DEFAULT ('x' COLLATE nocase), b DEFAULT (1+2), c DEFAULT ( -0x10 /* n */ ), "
    "d DEFAULT ('a\nb'))",
    "SELECT a FROM t ORDER BY a COLLATE nocase || 'x' DESC, (b COLLATE nocase), c COLLATE binary",
    "SELECT * FROM t WHERE b LIKE 'x' || c ESCAPE '!' = 0",
    "CREATE TABLE q1(a [WINDOW] generated, b GENERATED GENERATED, c INT TRUE, d b OVER, e FILTER INT, f INT "
    "WINDOW)",
    "SELECT 1 'line\none', 2 'it''s' FROM t AS 'x''y'",
    "DETACH CURRENT_TIME",
    // Unaliased result columns are named by their text as written, columns by the column.
    "CREATE VIEW q1 AS SELECT count(*), instr(b, 'x'), a, (a), ((t.b)), -a, a+1, c  /* n */ * 2 FROM t",
    "CREATE TABLE q1 AS SELECT max( a ), b || 'x', cast(c AS int) FROM t",
    "CREATE VIEW q1 AS SELECT * FROM (SELECT count(*), upper(b), [a] FROM t) UNION SELECT 1, 2, 3",
    "CREATE VIEW q1 AS SELECT *, t.*, main.t.b, \"c\" FROM t",
    // ... but a name in the SELECT's clauses that spells that text means something else
    // without an alias (a column, or a string in double quotes): the expression is then
    // written as it was, which names the column alike.
    "SELECT a+1, count(*), c*2 FROM t WHERE \"a+1\" = 1 GROUP BY \"A+1\" ORDER BY \"COUNT(*)\", \"c*2\"",
    "SELECT b || 'x' FROM t WHERE EXISTS (SELECT 1 FROM s WHERE \"b || 'x'\" = x)",
    "WITH c AS (SELECT count(*) FROM t) SELECT \"count(*)\" FROM c",
    "CREATE VIEW q1 AS SELECT a+1, - a, 'x\n y' || b FROM t WHERE \"- a\" IS NOT NULL OR \"'x\n y' || b\"",
    "CREATE TABLE q1(a DECIMAL ( 2 ), b [DECIMAL] (2,  3), c NATIVE  CHARACTER(0x10), d INT /* n */ (1), "
    "GENERATED ALWAYS ( 1 ), e VARCHAR(10))",
    "CREATE TABLE q1(a DEFAULT - 1, b DEFAULT +  2.5, c DEFAULT -0x10, d DEFAULT -1e3, e DEFAULT 7)",
    "CREATE TABLE q1(a DEFAULT - /*x*/ 1, b DEFAULT +/* y */0x10, c DEFAULT - -- n\n 2.5, d DEFAULT -/**/1e3 "
    "NOT NULL)",
    "CREATE TABLE q1(a DEFAULT - NULL, b DEFAULT + 'a', c DEFAULT -/**/x'00', d DEFAULT + CURRENT_DATE)",
    // Before AS the engine reads GENERATED and ALWAYS into the type and then drops them
    // by its text from a long one.
    "CREATE TABLE q1(k, a x y z /* c */ ALWAYS AS (1), b x GENERATED /*x*/ ALWAYS AS (2), c GENERATED /*x*/ "
    "ALWAYS "
    "AS (3), d x ALWAYS AS (4), f INT GENERATED ALWAYS AS (6) STORED)",
    // An unaliased column's name runs up to the next token, comments included.
    "CREATE VIEW q1 AS SELECT a + 1 /* c */, - a -- d\n, b FROM t",
    "CREATE VIEW q1 AS SELECT a + 1 -- x\n, b FROM t ORDER BY \"a + 1 -- x\"",
    // Constraints in the order written: the engine numbers the indexes in that order.
    "CREATE TABLE q1(a, b UNIQUE, UNIQUE (a), CHECK (a > 0), PRIMARY KEY (a DESC) ON CONFLICT IGNORE, "
    "FOREIGN KEY (b) REFERENCES p(id), UNIQUE (b, a))",
    "CREATE TABLE q1(a TEXT UNIQUE PRIMARY KEY DESC ON CONFLICT IGNORE, b COLLATE nocase NOT NULL UNIQUE "
    "DEFAULT 1 REFERENCES p(id) CHECK (b > 0), c CHECK (c > 0) REFERENCES p(id) NOT DEFERRABLE UNIQUE)",
    "CREATE TABLE q1(a REFERENCES p(id) ON INSERT CASCADE ON DELETE SET NULL, b, FOREIGN KEY (b) REFERENCES "
    "p(id) NOT DEFERRABLE)",
    "UPDATE t SET b == 'x' WHERE a == 1",
    "SELECT * FROM t WHERE b LIKE NOT a - 2 IS 3 ESCAPE 'y' OR b",
    // NULL and NOT NULL written more than once: the last NOT NULL sets the conflict action,
    // a plain NULL changes nothing.
    "CREATE TABLE q1(a NULL ON CONFLICT FAIL NOT NULL, b NOT NULL ON CONFLICT FAIL NOT NULL, c NOT NULL ON "
    "CONFLICT FAIL NULL ON CONFLICT IGNORE, d NULL ON CONFLICT IGNORE, e NOT NULL NOT NULL ON CONFLICT "
    "REPLACE)",
    // A constraint name is handed on to every CHECK after it in the column, and from the
    // last column to the table constraints up to the first comma between them.
    "CREATE TABLE q1(a CONSTRAINT x NULL CHECK (a > 0) CONSTRAINT y NOT NULL CHECK (a > 1), b NULL CHECK (b "
    "> 0) CONSTRAINT z NOT NULL UNIQUE CHECK (b > 1) CONSTRAINT w UNIQUE, c CONSTRAINT v, d CHECK (d > 0))",
    "CREATE TABLE q1(a CONSTRAINT v, b CONSTRAINT w CONSTRAINT x NOT NULL, CHECK (b > 0) UNIQUE (a) CHECK (b "
    "> 1), CONSTRAINT y, CHECK (b > 2), CONSTRAINT z UNIQUE (b) CHECK (b > 3))",
};

class RenderedProgram : public WithEngine<::testing::TestWithParam<const char*>>
{};

TEST_P(RenderedProgram, IsTheOriginalsAndRendersToItself)
{
    const QString sql = QString::fromUtf8(GetParam());
    ASSERT_EQ(Engine().Prepare(sql), QString());
    TSQLiteBaseParser parser;
    parser.SetSourceText(sql);
    parser.Execute();
    ASSERT_TRUE(parser.Successful()) << parser.ListStream().toStdString();
    ASSERT_EQ(parser.SQLList().Count(), 1);
    const QString rendered = parser.SQLList()[0]->Text();
    EXPECT_EQ(Meaning(rendered), Meaning(sql)) << rendered.toStdString();

    TSQLiteBaseParser again;
    again.SetSourceText(rendered);
    again.Execute();
    ASSERT_TRUE(again.Successful()) << again.ListStream().toStdString();
    ASSERT_EQ(again.SQLList().Count(), 1);
    EXPECT_EQ(again.SQLList()[0]->Text(), rendered);
}

INSTANTIATE_TEST_SUITE_P(Statements, RenderedProgram, ::testing::ValuesIn(ProgramCases));

// Parts the engine hands on as written are rendered as written.
struct TWrittenCase
{
    const char* Sql;
    const char* Rendered;
};

const TWrittenCase WrittenCases[] = {
    {"CREATE VIRTUAL TABLE r USING rtree(id, x0, x1, +aux1)",
     "CREATE VIRTUAL TABLE [r] USING [rtree](\r\n  id, \r\n  x0, \r\n  x1, \r\n  +aux1)"},
    {"CREATE VIRTUAL TABLE f USING fts5(a /* one */, b, x /* two */ = f(1,  2))",
     "CREATE VIRTUAL TABLE [f] USING [fts5](\r\n  a, \r\n  b, \r\n  x /* two */ = f(1,  2))"},
    {"SELECT CAST(a AS VARCHAR(10)), CAST(a AS UNSIGNED BIG INT) FROM t",
     "SELECT \r\n       CAST ([a] AS VARCHAR (10)) AS [CAST(a AS VARCHAR(10))], \r\n       CAST ([a] AS "
     "UNSIGNED BIG "
     "INT) AS [CAST(a AS UNSIGNED BIG INT)]\r\nFROM   [t]"},
    // A name before NULL is handed on by the engine to the next constraint.
    {"CREATE TABLE q1(a CONSTRAINT n NULL CHECK (a > 0), b CONSTRAINT m NOT NULL UNIQUE)",
     "CREATE TABLE [q1](\r\n  [a] CONSTRAINT [n] NULL CHECK([a] > 0), \r\n  [b] CONSTRAINT [m] NOT NULL "
     "UNIQUE)"},
    // The engine hands a name on to the CHECKs after it: one that stands apart from its
    // CHECK in the rendering is written on it; an unnamed check keeps its text, which the
    // engine's message quotes.
    {"CREATE TABLE q1(a CONSTRAINT n NOT NULL ON CONFLICT FAIL NOT NULL, CHECK (a>0) UNIQUE (a) CHECK (a>1), "
     "CHECK ( \"a\" >2 ))",
     "CREATE TABLE [q1]([a] CONSTRAINT [n] NOT NULL, \r\n  CONSTRAINT [n] CHECK([a] > 0), \r\n  UNIQUE([a]), "
     "\r\n  CONSTRAINT [n] CHECK([a] > 1), \r\n  CHECK(\"a\" >2))"},
    // A signed default keeps its text, comments between sign and number too.
    {"CREATE TABLE q1(a DEFAULT - /*x*/ 1, b DEFAULT + -- n\n 2 NOT NULL)",
     "CREATE TABLE [q1](\r\n  [a] DEFAULT - /*x*/ 1, \r\n  [b] DEFAULT + -- n\n 2 NOT NULL)"},
    {"SELECT CAST(a AS \"OR\")", "SELECT CAST ([a] AS \"OR\") AS [CAST(a AS \"OR\")]"},
    // The engine writes a bare new name bare into the schema, where a value word is a value.
    {"ALTER TABLE t RENAME b TO CURRENT_TIMESTAMP", "ALTER TABLE [t] RENAME [b] TO CURRENT_TIMESTAMP"},
    // An unaliased result column is named by its text as written: a rendering spaced or
    // cased otherwise keeps that name.
    {"SELECT upper('x]'), a, -a FROM t", "SELECT \r\n       UPPER ('x]') AS \"upper('x]')\", \r\n       [a], "
                                         "\r\n       -[a] AS [-a]\r\nFROM   [t]"},
};

void PrintTo(const TWrittenCase& c, std::ostream* os)
{
    *os << c.Sql;
}

class WrittenForm : public WithEngine<::testing::TestWithParam<TWrittenCase>>
{};

TEST_P(WrittenForm, IsKeptInTheRendering)
{
    const QString sql = QString::fromUtf8(GetParam().Sql);
    TSQLiteBaseParser parser;
    parser.SetSourceText(sql);
    parser.Execute();
    ASSERT_TRUE(parser.Successful()) << parser.ListStream().toStdString();
    ASSERT_EQ(parser.SQLList().Count(), 1);
    const QString rendered = parser.SQLList()[0]->Text();
    EXPECT_EQ(rendered, QString::fromUtf8(GetParam().Rendered));
    EXPECT_EQ(Engine().Prepare(rendered), Engine().Prepare(sql));
}

INSTANTIATE_TEST_SUITE_P(Statements, WrittenForm, ::testing::ValuesIn(WrittenCases));

} // namespace

QStringList GrammarEngine::HuntSeedStatements()
{
    QStringList statements;
    for (const TAgreementCase& c : AgreementCases)
        statements.append(QString::fromUtf8(c.Sql));
    for (const char* sql : ProgramCases)
        statements.append(QString::fromUtf8(sql));
    for (const TWrittenCase& c : WrittenCases)
        statements.append(QString::fromUtf8(c.Sql));
    for (const char* place : NamePlaces) {
        for (const char* word : {"ABORT", "KEY", "ROWID", "FILTER", "OVER", "LEFT", "ADD", "TRUE"})
            statements.append(
                QString::fromUtf8(place).replace(QStringLiteral("{k}"), QLatin1StringView(word)));
    }
    return statements;
}
