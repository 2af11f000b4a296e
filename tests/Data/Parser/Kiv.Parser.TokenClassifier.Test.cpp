/*
 * Checks the roles the parser gives to tokens: in whole statements, at a cursor in unfinished
 * text, across merged keyword runs, under a Turkish locale and after a change of text. A test
 * hands its text to SetText and then reads the tokens, their sections and the command back from
 * the same TSQLParser. The role says what a token is, the section which part of the statement it
 * stands in, and the command what kind of statement the text is. Roles are compared as names
 * through RoleNames, so that table has to follow the enum value by value.
 */
#include "Kiv.Parser.TokenClassifier.h"

#include "TestPrinters.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <ostream>

namespace {

// The role names in declaration order, for readable expectations.
constexpr const char* RoleNames[] = {
    "stUnknown",
    "stAbort",
    "stAction",
    "stAdd",
    "stAddColumn",
    "stAfter",
    "stAllFields",
    "stAll",
    "stAlter",
    "stAlterTable",
    "stAnalyze",
    "stAnd",
    "stAs",
    "stAscending",
    "stAttach",
    "stAutoincrement",
    "stAvg",
    "stBefore",
    "stBegin",
    "stBetween",
    "stBy",
    "stCascade",
    "stCase",
    "stCast",
    "stCheck",
    "stCheckExpr",
    "stChildFieldName",
    "stCloseParen",
    "stCollate",
    "stCollateOption",
    "stColumn",
    "stComma",
    "stCommit",
    "stConflict",
    "stConstraint",
    "stConstraintName",
    "stCount",
    "stCreate",
    "stCreateIndex",
    "stCreateTable",
    "stCreateTrigger",
    "stCreateView",
    "stCreateVirtualTable",
    "stCross",
    "stCurrent",
    "stCURRENT_DATE",
    "stCURRENT_TIME",
    "stCURRENT_TIMESTAMP",
    "stDatabase",
    "stDatabaseName",
    "stDefault",
    "stDefaultValue",
    "stDefaultValues",
    "stDeferrable",
    "stDeferred",
    "stDelete",
    "stDescending",
    "stDetach",
    "stDistinct",
    "stDot",
    "stDrop",
    "stDropIndex",
    "stDropTable",
    "stDropTrigger",
    "stDropView",
    "stEach",
    "stElse",
    "stEnd",
    "stEntryPoint",
    "stEscape",
    "stExcept",
    "stExclude",
    "stExclusive",
    "stExists",
    "stExplain",
    "stExpression",
    "stFail",
    "stFieldAlias",
    "stFieldName",
    "stFieldScale",
    "stFieldSize",
    "stFieldType",
    "stFileName",
    "stFilter",
    "stFirst",
    "stFollowing",
    "stFor",
    "stForEachRow",
    "stForEachStatement",
    "stForeign",
    "stForeignKey",
    "stForUpdate",
    "stFrom",
    "stFull",
    "stGlob",
    "stGroup",
    "stGroupBy",
    "stGroups",
    "stHaving",
    "stIf",
    "stIfExists",
    "stIfNotExists",
    "stIgnore",
    "stImmediate",
    "stIn",
    "stIndex",
    "stIndexed",
    "stIndexedBy",
    "stIndexName",
    "stInitially",
    "stInitiallyDeferred",
    "stInitiallyImmediate",
    "stInner",
    "stInsert",
    "stInstead",
    "stInsteadOf",
    "stIntersect",
    "stInto",
    "stIs",
    "stIsNotNull",
    "stIsNull",
    "stJoin",
    "stKey",
    "stLast",
    "stLeft",
    "stLike",
    "stLimit",
    "stLiteral",
    "stLoadExtension",
    "stMatch",
    "stMatchIdentifier",
    "stMaterialized",
    "stMax",
    "stMin",
    "stModuleName",
    "stModuleArgument",
    "stNatural",
    "stNo",
    "stNoAction",
    "stNot",
    "stNotDeferrable",
    "stNotIndexed",
    "stNotMaterialized",
    "stNotNull",
    "stNull",
    "stNulls",
    "stNumber",
    "stOf",
    "stOffset",
    "stOn",
    "stOnConflict",
    "stOnConflictClause",
    "stOnDelete",
    "stOnDeleteAction",
    "stOnUpdate",
    "stOnUpdateAction",
    "stOpenParen",
    "stOperator",
    "stOr",
    "stOrder",
    "stOrderBy",
    "stOthers",
    "stOuter",
    "stOver",
    "stParam",
    "stParentFieldName",
    "stParentTableName",
    "stPartition",
    "stPlan",
    "stPragma",
    "stPragmaName",
    "stPreceding",
    "stPredicate",
    "stPrimary",
    "stPrimaryKey",
    "stPrimaryKeyFieldName",
    "stQuery",
    "stQueryPlan",
    "stRaise",
    "stRange",
    "stRecursive",
    "stReferences",
    "stRegexp",
    "stReindex",
    "stRelease",
    "stRename",
    "stRenameTo",
    "stReplace",
    "stRestrict",
    "stRight",
    "stRollback",
    "stRow",
    "stRows",
    "stSavepoint",
    "stSavepointName",
    "stSelect",
    "stSemicolon",
    "stSet",
    "stSetDefault",
    "stSetNull",
    "stSum",
    "stTable",
    "stTableAlias",
    "stTableName",
    "stTemp",
    "stTemporary",
    "stThen",
    "stTies",
    "stTo",
    "stTotal",
    "stTransaction",
    "stTrigger",
    "stTriggerName",
    "stUnbounded",
    "stUnion",
    "stUnique",
    "stUniqueFieldName",
    "stUpdate",
    "stUpdateOf",
    "stUsing",
    "stVacuum",
    "stValue",
    "stValues",
    "stView",
    "stViewName",
    "stVirtual",
    "stWhen",
    "stWhere",
    "stWindow",
    "stWith",
    "stWithoutRowid",
    "stStrict",
    "stReturning",
    "stDo",
    "stNothing",
    "stGenerated",
    "stStored",
};

// 237 names for the values 0 to 236. Adding or removing a role before stStored moves the last
// value and stops the build until table and numbers agree. Swapped names go unnoticed, so a new
// name must stand at the same place as in the enum.
static_assert(std::size(RoleNames) == 237 && static_cast<int>(TSQLTokenType::stStored) == 236);

QString RoleName(TSQLTokenType role)
{
    return QString::fromLatin1(RoleNames[static_cast<int>(role)]);
}

// "value=role" for every token of the text.
QStringList Roles(TSQLParser& parser)
{
    // An "=" stands between value and role, so the token "=" itself reads "==stPredicate". A
    // merged run is one token and gives one entry, such as "PRIMARY KEY=stPrimaryKey".
    QStringList result;
    for (int i = 0; i < parser.TokenCount(); ++i)
        result << parser.GetTokens(i)->Value() + u'=' + RoleName(parser.GetTokens(i)->SQLToken());
    return result;
}

struct TClassifyCase
{
    const char* Name;
    QString Text;
    // One "value=role" entry per token in text order. Comparing the full list also catches a token
    // that is missing, extra or merged by mistake.
    QStringList Roles;
    // Role name of the command for the whole text, "stUnknown" where no command word is found, as
    // in "x.y".
    const char* Command;
};

void PrintTo(const TClassifyCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ClassifiedStatements : public ::testing::TestWithParam<TClassifyCase>
{};

TEST_P(ClassifiedStatements, GiveEveryTokenItsRole)
{
    TSQLParser parser;
    parser.SetText(GetParam().Text);
    EXPECT_EQ(Roles(parser), GetParam().Roles);
    EXPECT_EQ(RoleName(parser.SQLCommand()), QString::fromLatin1(GetParam().Command));
}

// Roles depend on the surroundings. A "+" turns the name before it into stExpression, while "="
// leaves it stFieldName; a name in the INSERT column list is a field, but one inside VALUES stays
// stUnknown. Quoted "select" is a table name, not the keyword. EXPLAIN remains the command though
// SELECT follows. WITH does not count as one, so in "WITH c AS (SELECT 1) DELETE FROM t" the
// SELECT in parentheses, coming first, gives stSelect. After REFERENCES p the names in parentheses
// are the parent's fields. "main.t.c" gives database, table and field.
const TClassifyCase ClassifyCases[] = {
    {"Empty", QString(), {}, "stUnknown"},
    {"SelectFromDatabaseTable",
     QStringLiteral("select * from main.t1 where"),
     {"select=stSelect", "*=stAllFields", "from=stFrom", "main=stDatabaseName", ".=stDot", "t1=stTableName",
      "where=stWhere"},
     "stSelect"},
    {"FieldsTableAndAlias",
     QStringLiteral("SELECT a, b FROM t AS x"),
     {"SELECT=stSelect", "a=stFieldName", ",=stComma", "b=stFieldName", "FROM=stFrom", "t=stTableName",
      "AS=stAs", "x=stTableAlias"},
     "stSelect"},
    {"CreateTableMergesKeywordRuns",
     QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, name TEXT)"),
     {"CREATE TEMP TABLE=stCreateTable", "IF NOT EXISTS=stIfNotExists", "t=stTableName", "(=stOpenParen",
      "id=stFieldName", "INTEGER=stFieldType", "PRIMARY KEY=stPrimaryKey", ",=stComma", "name=stFieldName",
      "TEXT=stFieldType", ")=stCloseParen"},
     "stCreateTable"},
    {"QuotedKeywordIsAName",
     QStringLiteral("SELECT * FROM \"select\""),
     {"SELECT=stSelect", "*=stAllFields", "FROM=stFrom", "\"select\"=stTableName"},
     "stSelect"},
    {"ExplainIsTheCommand",
     QStringLiteral("EXPLAIN QUERY PLAN SELECT 1"),
     {"EXPLAIN=stExplain", "QUERY PLAN=stQueryPlan", "SELECT=stSelect", "1=stNumber"},
     "stExplain"},
    {"CommandFromInsideParentheses",
     QStringLiteral("WITH c AS (SELECT 1) DELETE FROM t"),
     {"WITH=stWith", "c=stUnknown", "AS=stAs", "(=stOpenParen", "SELECT=stSelect", "1=stNumber",
      ")=stCloseParen", "DELETE=stDelete", "FROM=stFrom", "t=stTableName"},
     "stSelect"},
    {"OperatorMakesAnExpression",
     QStringLiteral("SELECT a + 1"),
     {"SELECT=stSelect", "a=stExpression", "+=stOperator", "1=stNumber"},
     "stSelect"},
    {"PredicateKeepsTheFieldName",
     QStringLiteral("SELECT a = 1"),
     {"SELECT=stSelect", "a=stFieldName", "==stPredicate", "1=stNumber"},
     "stSelect"},
    {"InsertColumnsAndValues",
     QStringLiteral("INSERT INTO main.t (a, b) VALUES (1, x)"),
     {"INSERT=stInsert", "INTO=stInto", "main=stDatabaseName", ".=stDot", "t=stTableName", "(=stOpenParen",
      "a=stFieldName", ",=stComma", "b=stFieldName", ")=stCloseParen", "VALUES=stValues", "(=stOpenParen",
      "1=stNumber", ",=stComma", "x=stUnknown", ")=stCloseParen"},
     "stInsert"},
    {"UpdateSet",
     QStringLiteral("UPDATE t SET a = 1, b = 2"),
     {"UPDATE=stUpdate", "t=stTableName", "SET=stSet", "a=stFieldName", "==stPredicate", "1=stNumber",
      ",=stComma", "b=stFieldName", "==stPredicate", "2=stNumber"},
     "stUpdate"},
    {"DropTableIfExists",
     QStringLiteral("DROP TABLE IF EXISTS main.t"),
     {"DROP TABLE=stDropTable", "IF EXISTS=stIfExists", "main=stDatabaseName", ".=stDot", "t=stTableName"},
     "stDropTable"},
    {"CreateIndex",
     QStringLiteral("CREATE INDEX i ON t (a, b)"),
     {"CREATE INDEX=stCreateIndex", "i=stIndexName", "ON=stOn", "t=stTableName", "(=stOpenParen",
      "a=stFieldName", ",=stComma", "b=stFieldName", ")=stCloseParen"},
     "stCreateIndex"},
    {"JoinOnDottedName",
     QStringLiteral("SELECT * FROM a JOIN x ON main.y"),
     {"SELECT=stSelect", "*=stAllFields", "FROM=stFrom", "a=stTableName", "JOIN=stJoin", "x=stTableName",
      "ON=stOn", "main=stDatabaseName", ".=stDot", "y=stUnknown"},
     "stSelect"},
    {"IndexedBy",
     QStringLiteral("SELECT * FROM t INDEXED BY i"),
     {"SELECT=stSelect", "*=stAllFields", "FROM=stFrom", "t=stTableName", "INDEXED BY=stIndexedBy",
      "i=stIndexName"},
     "stSelect"},
    {"AlterTableRename",
     QStringLiteral("ALTER TABLE t RENAME TO u"),
     {"ALTER TABLE=stAlterTable", "t=stTableName", "RENAME TO=stRenameTo", "u=stTableName"},
     "stAlterTable"},
    {"AlterTableAddColumn",
     QStringLiteral("ALTER TABLE t ADD COLUMN c"),
     {"ALTER TABLE=stAlterTable", "t=stTableName", "ADD COLUMN=stAddColumn", "c=stFieldName"},
     "stAlterTable"},
    {"Attach",
     QStringLiteral("ATTACH 'x.db' AS aux"),
     {"ATTACH=stAttach", "'x.db'=stFileName", "AS=stAs", "aux=stDatabaseName"},
     "stAttach"},
    {"ForeignKeyColumn",
     QStringLiteral("CREATE TABLE t (a INTEGER REFERENCES p (x, y) ON DELETE CASCADE)"),
     {"CREATE TABLE=stCreateTable", "t=stTableName", "(=stOpenParen", "a=stFieldName", "INTEGER=stFieldType",
      "REFERENCES=stReferences", "p=stParentTableName", "(=stOpenParen", "x=stParentFieldName", ",=stComma",
      "y=stParentFieldName", ")=stCloseParen", "ON DELETE=stOnDelete", "CASCADE=stOnDeleteAction",
      ")=stCloseParen"},
     "stCreateTable"},
    {"VirtualTableModule",
     QStringLiteral("CREATE VIRTUAL TABLE v USING fts5(a)"),
     {"CREATE VIRTUAL TABLE=stCreateVirtualTable", "v=stTableName", "USING=stUsing", "fts5=stModuleName",
      "(=stOpenParen", "a=stUnknown", ")=stCloseParen"},
     "stCreateVirtualTable"},
    {"Pragma",
     QStringLiteral("PRAGMA foreign_keys"),
     {"PRAGMA=stPragma", "foreign_keys=stPragmaName"},
     "stPragma"},
    {"Savepoint",
     QStringLiteral("SAVEPOINT s1"),
     {"SAVEPOINT=stSavepoint", "s1=stSavepointName"},
     "stSavepoint"},
    {"Release", QStringLiteral("RELEASE s1"), {"RELEASE=stRelease", "s1=stSavepointName"}, "stRelease"},
    {"RollbackTo",
     QStringLiteral("ROLLBACK TO s1"),
     {"ROLLBACK=stRollback", "TO=stTo", "s1=stSavepointName"},
     "stRollback"},
    {"DottedNameAlone", QStringLiteral("x.y"), {"x=stTableName", ".=stDot", "y=stFieldName"}, "stUnknown"},
    {"DottedTriple",
     QStringLiteral("SELECT main.t.c"),
     {"SELECT=stSelect", "main=stDatabaseName", ".=stDot", "t=stTableName", ".=stDot", "c=stFieldName"},
     "stSelect"},
};

INSTANTIATE_TEST_SUITE_P(Statements, ClassifiedStatements, ::testing::ValuesIn(ClassifyCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// What completion sees at the cursor ('|' in the text): the token the cursor is in or
// right behind, its role and section; "none" between tokens or inside a comment, with
// the section in force there.
struct TCursorCase
{
    const char* Name;
    // The first "|" marks the cursor and is taken out before parsing, so a text cannot use that
    // character as an operator ahead of the cursor.
    QString Marked;
    // Value of the token at the cursor, the whole of it even when the cursor is in its middle: a
    // mark inside 'ab|c' expects 'abc' with its quotes. Empty goes with the role "none".
    QString Token;
    const char* Role;
    const char* Section;
    const char* Command;
};

void PrintTo(const TCursorCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ClassifiedAtCursor : public ::testing::TestWithParam<TCursorCase>
{};

// Finds the token at the cursor by walking the tokens in text order. In "SELECT a FROM cu|" the
// cursor is 16 and "cu" covers 14 to 16, so it is the token. In "SELECT a FROM |" the cursor is 14
// and FROM ends at 13, so no token is found, but the section is still stFrom.
TEST_P(ClassifiedAtCursor, GivesRoleAndSection)
{
    QString text = GetParam().Marked;
    const int cursor = static_cast<int>(text.indexOf(u'|'));
    // A row without a mark gives -1; stopping here keeps that from being used as a position.
    ASSERT_GE(cursor, 0);
    text.remove(cursor, 1);
    TSQLParser parser;
    parser.SetText(text);

    const TSQLToken* at = nullptr;
    TSQLTokenType section = TSQLTokenType::stUnknown;
    for (int i = 0; i < parser.TokenCount(); ++i) {
        const TSQLToken* token = parser.GetTokens(i);
        // StartPos counts from 1 and the cursor from 0, hence the 1 taken off.
        const int start = token->StartPos() - 1;
        // A token starting exactly at the cursor comes after it: in "main|.t" the dot starts at
        // the cursor, and the loop ends with "main" as the result.
        if (start >= cursor)
            break;
        // Set before the position check below, so a cursor in a gap or comment gets the section of
        // the token to its left.
        section = token->Section();
        // The end is included, so a cursor right behind a word still belongs to it. The next token
        // then starts at or after the cursor and ends the loop, so at is set once at most.
        if (cursor <= start + token->Size())
            at = token;
    }
    EXPECT_EQ(at ? at->Value() : QString(), GetParam().Token);
    EXPECT_EQ(at ? RoleName(at->SQLToken()) : QStringLiteral("none"), QString::fromLatin1(GetParam().Role));
    EXPECT_EQ(RoleName(section), QString::fromLatin1(GetParam().Section));
    EXPECT_EQ(RoleName(parser.SQLCommand()), QString::fromLatin1(GetParam().Command));
}

const TCursorCase CursorCases[] = {
    {"TypingAfterFrom", QStringLiteral("SELECT a FROM cu|"), "cu", "stTableName", "stFrom", "stSelect"},
    {"NothingTypedAfterFrom", QStringLiteral("SELECT a FROM |"), "", "none", "stFrom", "stSelect"},
    {"AfterFromBeforeWhere", QStringLiteral("SELECT a FROM ma| WHERE x = 1"), "ma", "stTableName", "stFrom",
     "stSelect"},
    {"DatabaseBeforeDot", QStringLiteral("SELECT * FROM main|.t"), "main", "stDatabaseName", "stFrom",
     "stSelect"},
    {"InSelectList", QStringLiteral("SELECT a, b|, c FROM t"), "b", "stFieldName", "stSelect", "stSelect"},
    {"InInsertColumnList", QStringLiteral("INSERT INTO t (a, b|) VALUES (1, 2)"), "b", "stFieldName",
     "stInsert", "stInsert"},
    {"InIndexColumnList", QStringLiteral("CREATE INDEX i ON t (a, b|)"), "b", "stFieldName", "stOn",
     "stCreateIndex"},
    {"AfterAliasAndDotInSelectList", QStringLiteral("SELECT x.n| FROM t AS x"), "n", "stFieldName",
     "stSelect", "stSelect"},
    {"AfterAliasAndDotInWhere", QStringLiteral("SELECT * FROM t AS x WHERE x.n|"), "n", "stFieldName",
     "stWhere", "stSelect"},
    {"AliasBeforeDot", QStringLiteral("SELECT * FROM t AS x WHERE x|.n"), "x", "stTableName", "stWhere",
     "stSelect"},
    {"AfterAliasAndDotInJoinCondition", QStringLiteral("SELECT * FROM t x JOIN u ON x.i|"), "i", "stUnknown",
     "stOn", "stSelect"},
    {"InsideString", QStringLiteral("SELECT * FROM t WHERE a = 'ab|c'"), "'abc'", "stLiteral", "stWhere",
     "stSelect"},
    {"InsideUnterminatedString", QStringLiteral("SELECT * FROM t WHERE a = 'ab|"), "'ab", "stUnknown",
     "stWhere", "stSelect"},
    {"InsideBlockComment", QStringLiteral("SELECT a /* x| */ FROM t"), "", "none", "stSelect", "stSelect"},
    {"InsideLineComment", QStringLiteral("SELECT a FROM t -- wh|\nWHERE"), "", "none", "stFrom", "stSelect"},
    {"TriggerTable", QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON main.t| BEGIN"), "t", "stTableName",
     "stOn", "stCreateTrigger"},
    {"TriggerUpdateOfColumns", QStringLiteral("CREATE TRIGGER tr AFTER UPDATE OF a, b| ON t BEGIN"), "b",
     "stFieldName", "stUnknown", "stCreateTrigger"},
    {"TriggerBodyFrom", QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN SELECT x FROM y|; END"),
     "y", "stTableName", "stFrom", "stCreateTrigger"},
    {"TriggerBodySetGetsOnlyTheSection",
     QStringLiteral("CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET c| = 1; END"), "c", "stUnknown",
     "stUpdate", "stCreateTrigger"},
};

INSTANTIATE_TEST_SUITE_P(Incomplete, ClassifiedAtCursor, ::testing::ValuesIn(CursorCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ClassifierMerge, KeywordRunCoversTheGapAndReadsWithOneBlank)
{
    TSQLParser parser;
    parser.SetText(QStringLiteral("SELECT a FROM t GROUP /* c */\n by a"));
    // SELECT, a, FROM, t, "GROUP by" and a: without merging there would be 7. An ASSERT, because
    // tokens 4 and 5 are fetched below.
    ASSERT_EQ(parser.TokenCount(), 6);
    const TSQLToken* group = parser.GetTokens(4);
    // The value joins the two words with one blank, leaves out the comment and line break between
    // them, and keeps the letter case of both as typed.
    EXPECT_EQ(group->Value(), QStringLiteral("GROUP by"));
    EXPECT_EQ(group->SQLToken(), TSQLTokenType::stGroupBy);
    // Counted from 1: "SELECT a FROM t " takes up the first 16 characters.
    EXPECT_EQ(group->StartPos(), 17);
    // The size is measured in the text, not in the value: GROUP 5, blank 1, comment 7, line break
    // 1, blank 1 and "by" 2 make 17, against 8 characters in "GROUP by".
    EXPECT_EQ(group->Size(), 17);
    EXPECT_EQ(parser.GetTokens(5)->SQLToken(), TSQLTokenType::stFieldName);
    EXPECT_EQ(parser.GetTokens(5)->Section(), TSQLTokenType::stGroupBy);
}

// NOT could begin a run such as NOT NULL, but the text ends there. It has to stay a token with its
// own role and not vanish or take the role of a run. CREATE TABLE does merge, which makes 6
// tokens: CREATE TABLE, t, the parenthesis, a, INTEGER and NOT.
TEST(ClassifierMerge, IncompleteRunIsNotMerged)
{
    TSQLParser parser;
    parser.SetText(QStringLiteral("CREATE TABLE t (a INTEGER NOT"));
    ASSERT_EQ(parser.TokenCount(), 6);
    EXPECT_EQ(parser.GetTokens(5)->SQLToken(), TSQLTokenType::stNot);
}

// Under a Turkish collation "insert" and "INSERT" differ; keywords must still match.
TEST(ClassifierKeywords, MatchIndependentOfTheUsersLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    TSQLParser parser;
    parser.SetText(QStringLiteral("insert into t (id) values (1)"));
    // Command and role are read while the Turkish locale is in force, so the test holds whether
    // SetText or the first read does the classifying. The old locale goes back before the checks,
    // as the default applies to the whole process.
    const TSQLTokenType command = parser.SQLCommand();
    const TSQLTokenType into = parser.GetTokens(1)->SQLToken();
    QLocale::setDefault(saved);
    EXPECT_EQ(command, TSQLTokenType::stInsert);
    EXPECT_EQ(into, TSQLTokenType::stInto);
}

// One parser takes three texts. Each SetText has to drop the tokens and command of the text
// before: "hello" holds no command word, so a stPragma left over from the second text would show.
TEST(ClassifierLifecycle, NewTextIsClassifiedAgain)
{
    TSQLParser parser;
    parser.SetText(QStringLiteral("SELECT 1"));
    EXPECT_EQ(parser.SQLCommand(), TSQLTokenType::stSelect);
    parser.SetText(QStringLiteral("PRAGMA x"));
    EXPECT_EQ(parser.SQLCommand(), TSQLTokenType::stPragma);
    EXPECT_EQ(parser.GetTokens(1)->SQLToken(), TSQLTokenType::stPragmaName);
    parser.SetText(QStringLiteral("hello"));
    EXPECT_EQ(parser.SQLCommand(), TSQLTokenType::stUnknown);
}

} // namespace
