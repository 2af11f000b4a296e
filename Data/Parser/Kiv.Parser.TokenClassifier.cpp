/*
 * Gives the tokens of an SQL text a grammatical role and a section, and finds the statement's
 * command on the way. Tokenize runs the base tokenizer and then Classify, which starts from
 * lexical types, tries keywords through MatchWord and MatchWords, and settles the rest with rules
 * about the command, the section and the tokens nearby. The walk has to go from left to right,
 * because a rule reads the roles already given to the two tokens before. Merging a keyword
 * sequence shortens the list, so later indexes shift during the walk.
 */
#include "Kiv.Parser.TokenClassifier.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <span>

namespace {

using enum TSQLTokenType;

// One keyword or keyword sequence; unused word slots are null.
struct TKeywordEntry
{
    // Filled from the front: a null second slot means one word, a null third slot two. A sequence
    // has to stand above an entry that is its own beginning; with ON first, the ON of ON DELETE
    // would become stOn and the two words would never merge.
    std::array<const char*, 3> Words;
    TSQLTokenType Role;
};

// Tried in order; the first entry that matches gives the role.
constexpr TKeywordEntry KeywordTable[] = {
    {{"FOREIGN", "KEY"}, stForeignKey},
    {{"REFERENCES"}, stReferences},
    {{"ON", "DELETE"}, stOnDelete},
    {{"ON", "UPDATE"}, stOnUpdate},
    {{"SET", "NULL"}, stSetNull},
    {{"SET", "DEFAULT"}, stSetDefault},
    {{"DEFAULT", "VALUES"}, stDefaultValues},
    {{"CASCADE"}, stCascade},
    {{"RESTRICT"}, stRestrict},
    {{"NO", "ACTION"}, stNoAction},
    {{"MATCH"}, stMatch},
    {{"NOT", "DEFERRABLE"}, stNotDeferrable},
    {{"DEFERRABLE"}, stDeferrable},
    {{"INITIALLY", "DEFERRED"}, stInitiallyDeferred},
    {{"INITIALLY", "IMMEDIATE"}, stInitiallyImmediate},
    {{"SELECT"}, stSelect},
    {{"UPDATE", "OF"}, stUpdateOf},
    {{"UPDATE"}, stUpdate},
    {{"INSERT"}, stInsert},
    {{"DELETE"}, stDelete},
    {{"BEGIN"}, stBegin},
    {{"COMMIT"}, stCommit},
    {{"DATABASE"}, stDatabase},
    {{"TRANSACTION"}, stTransaction},
    {{"CREATE", "TABLE"}, stCreateTable},
    {{"CREATE", "VIRTUAL", "TABLE"}, stCreateVirtualTable},
    {{"CREATE", "TEMPORARY", "TABLE"}, stCreateTable},
    {{"CREATE", "TEMP", "TABLE"}, stCreateTable},
    {{"CREATE", "VIEW"}, stCreateView},
    {{"CREATE", "TEMPORARY", "VIEW"}, stCreateView},
    {{"CREATE", "TEMP", "VIEW"}, stCreateView},
    {{"CREATE", "TRIGGER"}, stCreateTrigger},
    {{"CREATE", "TEMPORARY", "TRIGGER"}, stCreateTrigger},
    {{"CREATE", "TEMP", "TRIGGER"}, stCreateTrigger},
    {{"CREATE", "INDEX"}, stCreateIndex},
    {{"CREATE", "UNIQUE", "INDEX"}, stCreateIndex},
    {{"INDEXED", "BY"}, stIndexedBy},
    {{"NOT", "INDEXED"}, stNotIndexed},
    {{"CREATE"}, stCreate},
    {{"INDEX"}, stIndex},
    {{"ALTER", "TABLE"}, stAlterTable},
    {{"ALTER"}, stAlter},
    {{"ANALYZE"}, stAnalyze},
    {{"*"}, stAllFields},
    {{"ATTACH"}, stAttach},
    {{"TEMPORARY"}, stTemporary},
    {{"TEMP"}, stTemporary},
    {{"DETACH", "DATABASE"}, stDetach},
    {{"DETACH"}, stDetach},
    {{"DROP", "TABLE"}, stDropTable},
    {{"DROP", "INDEX"}, stDropIndex},
    {{"DROP", "VIEW"}, stDropView},
    {{"DROP", "TRIGGER"}, stDropTrigger},
    {{"DROP"}, stDrop},
    {{"ROLLBACK"}, stRollback},
    {{"REPLACE"}, stReplace},
    {{"REINDEX"}, stReindex},
    {{"PRAGMA"}, stPragma},
    {{"EXPLAIN"}, stExplain},
    {{"VACUUM"}, stVacuum},
    {{"LIMIT"}, stLimit},
    {{"OFFSET"}, stOffset},
    {{"END"}, stEnd},
    {{"DISTINCT"}, stDistinct},
    {{"ASC"}, stAscending},
    {{"ASCENDING"}, stAscending},
    {{"DESC"}, stDescending},
    {{"DESCENDING"}, stDescending},
    {{"AUTOINCREMENT"}, stAutoincrement},
    {{"AND"}, stAnd},
    {{"OR"}, stOr},
    {{"ON", "CONFLICT"}, stOnConflict},
    {{"ON"}, stOn},
    {{"AS"}, stAs},
    {{"LIKE"}, stLike},
    {{"FROM"}, stFrom},
    {{"WHERE"}, stWhere},
    {{"HAVING"}, stHaving},
    {{"UNION"}, stUnion},
    {{"PLAN"}, stPlan},
    {{"COLLATE"}, stCollate},
    {{"CONSTRAINT"}, stConstraint},
    {{"UNIQUE"}, stUnique},
    {{"IS", "NULL"}, stIsNull},
    {{"IS", "NOT", "NULL"}, stIsNotNull},
    {{"NOT", "NULL"}, stNotNull},
    {{"IF", "EXISTS"}, stIfExists},
    {{"GROUP", "BY"}, stGroupBy},
    {{"ORDER", "BY"}, stOrderBy},
    {{"FOR", "UPDATE"}, stForUpdate},
    {{"VALUES"}, stValues},
    {{"DEFAULT"}, stDefault},
    {{"INTO"}, stInto},
    {{"ALL"}, stAll},
    {{"AVG"}, stAvg},
    {{"COUNT"}, stCount},
    {{"MAX"}, stMax},
    {{"MIN"}, stMin},
    {{"SUM"}, stSum},
    {{"TOTAL"}, stTotal},
    {{"CHECK"}, stCheck},
    {{"PRIMARY", "KEY"}, stPrimaryKey},
    {{"BEFORE"}, stBefore},
    {{"AFTER"}, stAfter},
    {{"INTERSECT"}, stIntersect},
    {{"EXCEPT"}, stExcept},
    {{"INSTEAD", "OF"}, stInsteadOf},
    {{"FOR", "EACH", "ROW"}, stForEachRow},
    {{"FOR", "EACH", "STATEMENT"}, stForEachStatement},
    {{"ADD", "COLUMN"}, stAddColumn},
    {{"RENAME", "TO"}, stRenameTo},
    {{"QUERY", "PLAN"}, stQueryPlan},
    {{"WHEN"}, stWhen},
    {{"TO"}, stTo},
    {{"SAVEPOINT"}, stSavepoint},
    {{"RELEASE"}, stRelease},
    {{"TABLE"}, stTable},
    {{"VIEW"}, stView},
    {{"TRIGGER"}, stTrigger},
    {{"VIRTUAL"}, stVirtual},
    {{"LOAD_EXTENSION"}, stLoadExtension},
    {{"ABORT"}, stAbort},
    {{"ACTION"}, stAction},
    {{"ADD"}, stAdd},
    {{"BETWEEN"}, stBetween},
    {{"BY"}, stBy},
    {{"CASE"}, stCase},
    {{"CAST"}, stCast},
    {{"COLUMN"}, stColumn},
    {{"CONFLICT"}, stConflict},
    {{"CROSS"}, stCross},
    {{"CURRENT_DATE"}, stCURRENT_DATE},
    {{"CURRENT_TIME"}, stCURRENT_TIME},
    {{"CURRENT_TIMESTAMP"}, stCURRENT_TIMESTAMP},
    {{"DEFERRED"}, stDeferred},
    {{"EACH"}, stEach},
    {{"ELSE"}, stElse},
    {{"ESCAPE"}, stEscape},
    {{"EXCLUSIVE"}, stExclusive},
    {{"EXISTS"}, stExists},
    {{"FAIL"}, stFail},
    {{"FOR"}, stFor},
    {{"FOREIGN"}, stForeign},
    {{"FULL"}, stFull},
    {{"GLOB"}, stGlob},
    {{"GROUP"}, stGroup},
    {{"IF"}, stIf},
    {{"IGNORE"}, stIgnore},
    {{"IMMEDIATE"}, stImmediate},
    {{"IN"}, stIn},
    {{"INDEXED"}, stIndexed},
    {{"INITIALLY"}, stInitially},
    {{"INNER"}, stInner},
    {{"INSTEAD"}, stInstead},
    {{"IS"}, stIs},
    {{"JOIN"}, stJoin},
    {{"KEY"}, stKey},
    {{"LEFT"}, stLeft},
    {{"NATURAL"}, stNatural},
    {{"NO"}, stNo},
    {{"NOT"}, stNot},
    {{"NULL"}, stNull},
    {{"OF"}, stOf},
    {{"ORDER"}, stOrder},
    {{"OUTER"}, stOuter},
    {{"PRIMARY"}, stPrimary},
    {{"QUERY"}, stQuery},
    {{"RAISE"}, stRaise},
    {{"REGEXP"}, stRegexp},
    {{"RENAME"}, stRename},
    {{"RIGHT"}, stRight},
    {{"ROW"}, stRow},
    {{"SET"}, stSet},
    {{"THEN"}, stThen},
    {{"USING"}, stUsing},
    {{"WITH"}, stWith},
    {{"WITHOUT", "ROWID"}, stWithoutRowid},
    {{"STRICT"}, stStrict},
    {{"RETURNING"}, stReturning},
    {{"GENERATED", "ALWAYS"}, stGenerated},
    {{"STORED"}, stStored},
    {{"DO"}, stDo},
    {{"NOTHING"}, stNothing},
    {{"WINDOW"}, stWindow},
    {{"FILTER"}, stFilter},
    {{"OVER"}, stOver},
    {{"PARTITION"}, stPartition},
    {{"RANGE"}, stRange},
    {{"RECURSIVE"}, stRecursive},
    {{"UNBOUNDED"}, stUnbounded},
    {{"PRECEDING"}, stPreceding},
    {{"FOLLOWING"}, stFollowing},
    {{"CURRENT"}, stCurrent},
    {{"%"}, stOperator},
    {{"+"}, stOperator},
    {{"-"}, stOperator},
    {{"&"}, stOperator},
};

// A context rule: the role the token gets when the command, the section in force, the
// roles of the two tokens before it and (when NextIsDot) a following "." all hold.
// stUnknown means "any".
struct TContextRule
{
    // Compared with the command found so far, so the token that sets the command is itself still
    // judged under stUnknown.
    TSQLTokenType Command;
    TSQLTokenType Section;
    // Counted in the merged list: after ORDER BY a, the token a is one back and ORDER BY, as a
    // single token, two back.
    TSQLTokenType TwoBack;
    TSQLTokenType OneBack;
    // False leaves the next token untested; it does not demand the absence of a dot. In RuleChain
    // a dotted rule therefore stands before its plain twin: after FROM, main in main.t takes
    // stDatabaseName, while a lone t falls through to stTableName.
    bool NextIsDot;
    TSQLTokenType Role;
    // Only for tokens that are not a CHECK, CONSTRAINT, FOREIGN KEY, PRIMARY KEY or UNIQUE.
    bool NotOnConstraintWords = false;
};

// Tried first; the first match ends the prelude and the keyword table is skipped.
constexpr TContextRule PreludeRules[] = {
    {stCreateTable, stUnknown, stUnknown, stOnConflict, false, stOnConflictClause},
    {stCreateTable, stCreateTable, stUnknown, stCreateTable, false, stTableName},
    {stCreateTable, stCreateTable, stUnknown, stIfNotExists, false, stTableName},
    {stCreateTable, stCreateTable, stUnknown, stConstraint, false, stConstraintName},
};

// Every matching rule sets the role, so a later match overwrites an earlier one.
constexpr TContextRule UnconditionalRules[] = {
    {stCreateVirtualTable, stCreateVirtualTable, stUnknown, stUsing, false, stModuleName, false},
    {stCreateTable, stUnknown, stUnknown, stOnDelete, false, stOnDeleteAction, false},
    {stCreateTable, stUnknown, stUnknown, stOnUpdate, false, stOnUpdateAction, false},
    {stCreateTable, stUnknown, stConstraintName, stPrimaryKey, false, stFieldName, false},
    {stCreateTable, stCreateTable, stUnknown, stOpenParen, false, stFieldName, true},
    {stCreateTable, stCreateTable, stUnknown, stComma, false, stFieldName, true},
    {stCreateTable, stUnknown, stParentTableName, stOpenParen, false, stParentFieldName, true},
    {stCreateTable, stUnknown, stParentFieldName, stComma, false, stParentFieldName, true},
    {stCreateTable, stUnknown, stPrimaryKey, stOpenParen, false, stPrimaryKeyFieldName, false},
    {stCreateTable, stUnknown, stPrimaryKeyFieldName, stComma, false, stPrimaryKeyFieldName, false},
    {stCreateTable, stUnknown, stUnique, stOpenParen, false, stUniqueFieldName, false},
    {stCreateTable, stUnknown, stUniqueFieldName, stComma, false, stUniqueFieldName, false},
    {stAttach, stUnknown, stUnknown, stAttach, false, stFileName, false},
    {stAttach, stUnknown, stAttach, stDatabase, false, stFileName, false},
    {stCreateTable, stUnknown, stForeignKey, stOpenParen, false, stChildFieldName, false},
    {stCreateTable, stUnknown, stChildFieldName, stComma, false, stChildFieldName, false},
};

// Only for a token whose role is still stUnknown; the first match gives the role.
constexpr TContextRule RuleChain[] = {
    {stSelect, stSelect, stUnknown, stOperator, false, stExpression},
    {stUnknown, stUnknown, stFieldName, stComma, true, stTableName},
    {stUnknown, stUnknown, stFieldName, stComma, false, stFieldName},
    {stUnknown, stUnknown, stTableName, stComma, true, stDatabaseName},
    {stUnknown, stUnknown, stTableName, stComma, false, stTableName},
    {stUnknown, stUnknown, stValue, stComma, false, stValue},
    {stUnknown, stUnknown, stUnknown, stCollate, false, stCollateOption},
    {stUnknown, stUnknown, stUnknown, stFrom, true, stDatabaseName},
    {stUnknown, stUnknown, stUnknown, stFrom, false, stTableName},
    {stUnknown, stUnknown, stUnknown, stOn, true, stDatabaseName},
    {stUnknown, stUnknown, stUnknown, stOn, false, stTableName},
    {stUnknown, stUnknown, stUnknown, stIndexedBy, false, stIndexName},
    {stUnknown, stUnknown, stTableName, stDot, false, stFieldName},
    {stUnknown, stReturning, stUnknown, stReturning, false, stFieldName},
    {stUnknown, stReturning, stUnknown, stComma, false, stFieldName},
    {stAlterTable, stUnknown, stUnknown, stAlterTable, true, stDatabaseName},
    {stAlterTable, stUnknown, stUnknown, stAlterTable, false, stTableName},
    {stAlterTable, stUnknown, stUnknown, stRenameTo, false, stTableName},
    {stAlterTable, stUnknown, stUnknown, stAddColumn, false, stFieldName},
    {stAnalyze, stUnknown, stUnknown, stAnalyze, true, stTableName},
    {stAnalyze, stUnknown, stUnknown, stAnalyze, false, stDatabaseName},
    {stAttach, stUnknown, stFileName, stAs, false, stDatabaseName},
    {stCreateTable, stUnknown, stUnknown, stReferences, false, stParentTableName},
    {stCreateTable, stUnknown, stUnknown, stMatch, false, stMatchIdentifier},
    {stCreateTable, stCreateTable, stUnknown, stFieldName, false, stFieldType},
    {stCreateTable, stUnknown, stUnknown, stDefault, false, stDefaultValue},
    {stCreateIndex, stCreateIndex, stUnknown, stCreateIndex, true, stDatabaseName},
    {stCreateIndex, stCreateIndex, stCreateIndex, stIfNotExists, true, stDatabaseName},
    {stCreateIndex, stCreateIndex, stDatabaseName, stDot, false, stIndexName},
    {stCreateIndex, stCreateIndex, stUnknown, stCreateIndex, false, stIndexName},
    {stCreateIndex, stCreateIndex, stCreateIndex, stIfNotExists, false, stIndexName},
    {stCreateIndex, stUnknown, stUnknown, stOpenParen, false, stFieldName},
    {stCreateIndex, stUnknown, stUnknown, stComma, false, stFieldName},
    {stCreateTrigger, stOn, stDatabaseName, stDot, false, stTableName},
    {stCreateTrigger, stUnknown, stUnknown, stCreateTrigger, true, stDatabaseName},
    {stCreateTrigger, stUnknown, stUnknown, stIfNotExists, true, stDatabaseName},
    {stCreateTrigger, stUnknown, stDatabaseName, stDot, false, stTriggerName},
    {stCreateTrigger, stUnknown, stUnknown, stCreateTrigger, false, stTriggerName},
    {stCreateTrigger, stUnknown, stCreateTrigger, stIfNotExists, false, stTriggerName},
    {stCreateTrigger, stUnknown, stUnknown, stUpdateOf, false, stFieldName},
    {stCreateTrigger, stUnknown, stUnknown, stFieldName, false, stFieldName},
    {stDetach, stUnknown, stUnknown, stDetach, false, stDatabaseName},
    {stInsert, stInsert, stUnknown, stInto, true, stDatabaseName},
    {stInsert, stInsert, stDatabaseName, stDot, false, stTableName},
    {stInsert, stInsert, stUnknown, stInto, false, stTableName},
    {stInsert, stValues, stUnknown, stValues, false, stValue},
    {stInsert, stInsert, stUnknown, stOpenParen, false, stFieldName},
    {stPragma, stUnknown, stUnknown, stPragma, false, stPragmaName},
    {stReindex, stUnknown, stUnknown, stUnknown, true, stDatabaseName},
    {stReindex, stUnknown, stDatabaseName, stDot, false, stTableName},
    {stReindex, stUnknown, stUnknown, stReindex, false, stTableName},
    {stReplace, stValues, stUnknown, stValues, false, stValue},
    {stRollback, stUnknown, stUnknown, stSavepoint, false, stSavepointName},
    {stRollback, stUnknown, stUnknown, stTo, false, stSavepointName},
    {stSelect, stUnknown, stLoadExtension, stOpenParen, false, stFileName},
    {stSelect, stLoadExtension, stFileName, stComma, false, stEntryPoint},
    {stSelect, stFrom, stUnknown, stUnknown, true, stDatabaseName},
    {stSelect, stJoin, stUnknown, stUnknown, true, stDatabaseName},
    {stSelect, stFrom, stDatabaseName, stDot, false, stTableName},
    {stSelect, stJoin, stDatabaseName, stDot, false, stTableName},
    {stSelect, stUnknown, stFieldName, stAs, false, stFieldAlias},
    {stSelect, stUnknown, stTableName, stAs, false, stTableAlias},
    {stSelect, stFrom, stUnknown, stTableName, false, stTableAlias},
    {stSelect, stJoin, stUnknown, stTableName, false, stTableAlias},
    {stSelect, stFrom, stUnknown, stUnknown, false, stTableName},
    {stSelect, stJoin, stUnknown, stUnknown, false, stTableName},
    {stSelect, stUnknown, stUnknown, stFieldName, false, stFieldAlias},
    {stSelect, stSelect, stUnknown, stUnknown, true, stTableName},
    {stSelect, stSelect, stUnknown, stUnknown, false, stFieldName},
    {stSelect, stOrderBy, stUnknown, stOrderBy, true, stTableName},
    {stSelect, stOrderBy, stUnknown, stOrderBy, false, stFieldName},
    {stSelect, stGroupBy, stUnknown, stGroupBy, true, stTableName},
    {stSelect, stGroupBy, stUnknown, stGroupBy, false, stFieldName},
    {stUpdate, stUpdate, stUnknown, stUnknown, true, stDatabaseName},
    {stUpdate, stUpdate, stDatabaseName, stDot, false, stTableName},
    {stUpdate, stUnknown, stUnknown, stSet, false, stFieldName},
    {stUpdate, stUnknown, stUnknown, stComma, false, stFieldName},
    {stUpdate, stUpdate, stUnknown, stUnknown, false, stTableName},
    {stSavepoint, stUnknown, stUnknown, stSavepoint, false, stSavepointName},
    {stRelease, stUnknown, stUnknown, stSavepoint, false, stSavepointName},
    {stRelease, stUnknown, stUnknown, stUnknown, false, stSavepointName},
    {stDropTable, stUnknown, stUnknown, stUnknown, true, stDatabaseName},
    {stDropTable, stUnknown, stDatabaseName, stDot, false, stTableName},
    {stDropTable, stUnknown, stUnknown, stUnknown, false, stTableName},
    {stDropView, stUnknown, stUnknown, stUnknown, true, stDatabaseName},
    {stDropView, stUnknown, stDatabaseName, stDot, false, stViewName},
    {stDropView, stUnknown, stUnknown, stUnknown, false, stViewName},
    {stDropTrigger, stUnknown, stUnknown, stUnknown, true, stDatabaseName},
    {stDropTrigger, stUnknown, stDatabaseName, stDot, false, stTriggerName},
    {stDropTrigger, stUnknown, stUnknown, stUnknown, false, stTriggerName},
    {stDropIndex, stUnknown, stUnknown, stUnknown, true, stDatabaseName},
    {stDropIndex, stUnknown, stDatabaseName, stDot, false, stIndexName},
    {stDropIndex, stUnknown, stUnknown, stUnknown, false, stIndexName},
    {stCreateVirtualTable, stUnknown, stUnknown, stCreateVirtualTable, true, stDatabaseName},
    {stCreateVirtualTable, stUnknown, stDatabaseName, stDot, false, stTableName},
    {stCreateVirtualTable, stUnknown, stUnknown, stCreateVirtualTable, false, stTableName},
    {stUnknown, stUnknown, stUnknown, stUnknown, true, stTableName},
};

// Roles that open a new section outside parentheses. stDelete and stCreateTrigger are not among
// them, so after DELETE the section changes only when FROM follows.
constexpr TSQLTokenType SectionRoles[] = {stCreateIndex, stCreateTable,   stCreateVirtualTable,
                                          stFrom,        stGroupBy,       stInsert,
                                          stJoin,        stLoadExtension, stOn,
                                          stOrderBy,     stSelect,        stUpdate,
                                          stValues,      stWhere,         stReturning};

// Roles that can become the command. The first one met wins, so EXPLAIN SELECT counts as
// stExplain, and a trigger keeps stCreateTrigger although its body holds an INSERT or UPDATE.
constexpr TSQLTokenType CommandRoles[] = {
    stAlterTable,  stAnalyze,     stAttach,        stBegin,      stCommit,
    stCreateIndex, stCreateTable, stCreateTrigger, stCreateView, stCreateVirtualTable,
    stDelete,      stDetach,      stDropIndex,     stDropTable,  stDropTrigger,
    stDropView,    stEnd,         stExplain,       stInsert,     stPragma,
    stReindex,     stRelease,     stReplace,       stRollback,   stSavepoint,
    stSelect,      stUpdate,      stVacuum};

// In a column list these start a constraint, not a column. Without the exemption, the rule for a
// token after a comma would turn CHECK in t(a, CHECK (a > 0)) into stFieldName.
constexpr TSQLTokenType ConstraintWords[] = {stCheck, stConstraint, stForeignKey, stPrimaryKey, stUnique};

// Operators that, right after a field name in the select list, make it an expression.
constexpr TSQLTokenType ExpressionOperators[] = {stAnd,   stGlob,     stIn, stIs,    stLike,
                                                 stMatch, stOperator, stOr, stRegexp};

// The role of each lexical type, in the order of TTokenType.
constexpr TSQLTokenType LexicalRoles[] = {stUnknown,   stPredicate,  stNumber,    stComma, stDot,
                                          stOpenParen, stCloseParen, stSemicolon, stParam, stLiteral};

bool IsIn(TSQLTokenType role, std::span<const TSQLTokenType> roles)
{
    return std::find(roles.begin(), roles.end(), role) != roles.end();
}

bool SameWord(QStringView value, QLatin1StringView word)
{
    return value.compare(word, Qt::CaseInsensitive) == 0;
}

} // namespace

// Gives the command found by Classify, or stUnknown when no token got a role listed in
// CommandRoles.
TSQLTokenType TSQLParser::SQLCommand()
{
    CheckInitialized();
    return FSQLCommand;
}

// Writes the role only on a match, so Classify can try one table entry after another on the same
// token. The index must name an existing token.
bool TSQLParser::MatchWord(int index, QLatin1StringView word, TSQLTokenType role)
{
    CheckInitialized();
    if (!SameWord(Token(index).ValueView(), word))
        return false;
    Token(index).FSQLToken = role;
    return true;
}

// Turns a run of tokens into one. Nothing changes until the last word has matched, so a failed
// attempt leaves the list intact for the next table entry. After a success the token at index
// stands for the whole sequence: CREATE TEMP TABLE goes from three tokens to one.
bool TSQLParser::MatchWords(int index, std::initializer_list<QLatin1StringView> words, TSQLTokenType role)
{
    CheckInitialized();
    const int count = static_cast<int>(words.size());
    // Keeps the reads below inside the list: with 5 tokens, two words at index 4 give 6 > 5 and
    // cannot match.
    if (index + count > FTokens.Count())
        return false;
    // Collects the words as the script wrote them, so the merged text keeps the script's letter
    // case, not the table's.
    QStringList written;
    int i = index;
    for (QLatin1StringView word : words) {
        if (!SameWord(Token(i).ValueView(), word))
            return false;
        written << Token(i).Value();
        ++i;
    }
    TSQLToken& first = Token(index);
    const TSQLToken& last = Token(index + count - 1);
    // The size covers everything from the start of the first word to the end of the last. With
    // CREATE at 0, three blanks and TABLE at 9 it is 9 + 5 - 0 = 14, while the joined text has 12
    // characters. This has to happen before the deletions, since last is one of the tokens they
    // remove.
    SetTokenSpan(first, written.join(u' '), last.StartPos() + last.Size() - first.StartPos());
    first.FSQLToken = role;
    // Goes from the back so that the indexes still to be deleted do not shift. Going forward,
    // deleting index + 1 would move the third word into its place, and deleting index + 2 would
    // then remove the token after the sequence.
    for (int k = index + count - 1; k > index; --k)
        DeleteToken(k);
    return true;
}

void TSQLParser::Tokenize()
{
    TBasicTokenizer::Tokenize();
    Classify();
}

// Drops the command together with the base state, so that it does not outlive the text it came
// from.
void TSQLParser::Invalidate()
{
    TBasicTokenizer::Invalidate();
    FSQLCommand = stUnknown;
}

// The attempts on a token run in a fixed order: IF NOT EXISTS, prelude rules, keywords, the test
// for two dots, unconditional rules, rule chain; only then do section and command take in the
// result. In CREATE TABLE t(a INTEGER), the first two words merge into stCreateTable, which sets
// both command and section. Then t becomes stTableName because it follows that role, a becomes
// stFieldName after the parenthesis, and INTEGER becomes stFieldType after a field name.
void TSQLParser::Classify()
{
    // The lexical type serves as the index, so LexicalRoles needs an entry for each value of
    // TTokenType.
    for (int i = 0; i < FTokens.Count(); ++i)
        Token(i).FSQLToken = LexicalRoles[static_cast<int>(Token(i).TokenType())];
    FSQLCommand = stUnknown;
    TSQLTokenType section = stUnknown;
    int depth = 0;

    auto roleAt = [this](int i) { return Token(i).FSQLToken; };
    auto applyContextRule = [&](int index, const TContextRule& rule) {
        if (rule.Command != stUnknown && FSQLCommand != rule.Command)
            return false;
        if (rule.Section != stUnknown && section != rule.Section)
            return false;
        // The index test makes a rule fail near the start of the list, where there is no such
        // earlier token to read.
        if (rule.TwoBack != stUnknown && (index < 2 || roleAt(index - 2) != rule.TwoBack))
            return false;
        if (rule.OneBack != stUnknown && (index < 1 || roleAt(index - 1) != rule.OneBack))
            return false;
        if (rule.NextIsDot && (index + 1 >= FTokens.Count() || Token(index + 1).ValueView() != u'.'))
            return false;
        Token(index).FSQLToken = rule.Role;
        return true;
    };
    auto matchKeyword = [this](int index, const TKeywordEntry& entry) {
        if (!entry.Words[1])
            return MatchWord(index, QLatin1StringView(entry.Words[0]), entry.Role);
        if (!entry.Words[2])
            return MatchWords(index, {QLatin1StringView(entry.Words[0]), QLatin1StringView(entry.Words[1])},
                              entry.Role);
        return MatchWords(index,
                          {QLatin1StringView(entry.Words[0]), QLatin1StringView(entry.Words[1]),
                           QLatin1StringView(entry.Words[2])},
                          entry.Role);
    };

    // The count is read at every step: merges delete tokens.
    for (int i = 0; i < FTokens.Count(); ++i) {
        // This reference is used again after merges. They delete only tokens behind i, and the
        // code relies on that leaving the token at i in place.
        TSQLToken& token = Token(i);
        if (token.FSQLToken == stOpenParen)
            ++depth;
        else if (token.FSQLToken == stCloseParen)
            --depth;
        // Other roles are not open to change. A stLiteral token can still take a role from a
        // prelude or unconditional rule, as a literal right after ATTACH becomes stFileName, but
        // RuleChain passes it by because it asks for stUnknown.
        if (token.FSQLToken == stUnknown || token.FSQLToken == stLiteral) {
            // Has to come before the prelude rules, which take whatever follows CREATE TABLE for
            // the table name: IF would become stTableName. Once merged, stIfNotExists is itself
            // the role that the rule for the next token looks for.
            bool prelude = MatchWords(
                i, {QLatin1StringView("IF"), QLatin1StringView("NOT"), QLatin1StringView("EXISTS")},
                stIfNotExists);
            // A match here bypasses the keywords, so a keyword can serve as a name: in CREATE
            // TABLE action (...) the word action becomes stTableName. In the same way REPLACE
            // after ON CONFLICT becomes stOnConflictClause there, not stReplace.
            for (const TContextRule& rule : PreludeRules) {
                if (prelude)
                    break;
                prelude = applyContextRule(i, rule);
            }
            // Quoted names and strings never become keywords.
            if (!prelude && !token.IsIdent()) {
                // Sequences merge here, before the rules below replace roles. In a CREATE TABLE,
                // SET NULL after ON DELETE is thus already one token with stSetNull when it is
                // turned into stOnDeleteAction.
                for (const TKeywordEntry& entry : KeywordTable)
                    if (matchKeyword(i, entry))
                        break;
            }
            // Handles three names joined by two dots. In main.t.c, main gets stDatabaseName,
            // replacing even a keyword role, and t gets stTableName ahead of its turn. The walk
            // then leaves t alone, as its role is no longer open, and c becomes stFieldName
            // through the rule for a token after a table name and a dot.
            if (i + 3 < FTokens.Count() && roleAt(i + 1) == stDot && roleAt(i + 3) == stDot) {
                token.FSQLToken = stDatabaseName;
                Token(i + 2).FSQLToken = stTableName;
            }
            // The loop does not stop at a match, so the order of the table decides. In PRIMARY KEY
            // (a, b) of a CREATE TABLE, a becomes stFieldName as the token after a parenthesis and
            // then stPrimaryKeyFieldName; b gets the same role through the comma and the role of
            // a. Keyword roles are replaced too: a column called action loses stAction to
            // stFieldName.
            for (const TContextRule& rule : UnconditionalRules) {
                if (rule.NotOnConstraintWords && IsIn(token.FSQLToken, ConstraintWords))
                    continue;
                applyContextRule(i, rule);
            }
            // Reached only by tokens that no keyword or earlier rule has claimed. In SELECT a b
            // FROM main.t, a becomes stFieldName, b after it stFieldAlias, main stDatabaseName and
            // t stTableName. The chain stops at its first match, so narrow rules must stay above
            // broad ones.
            if (token.FSQLToken == stUnknown) {
                for (const TContextRule& rule : RuleChain)
                    if (applyContextRule(i, rule))
                        break;
            }
            // The depth test keeps a subquery from ending the outer section. In SELECT a, (SELECT
            // b FROM u), c FROM t, the inner FROM stands at depth 1, so c is still in section
            // stSelect and becomes stFieldName.
            if (depth == 0 && IsIn(token.FSQLToken, SectionRoles))
                section = token.FSQLToken;
            // Unlike the section, the command may come from inside parentheses: in WITH x AS
            // (SELECT a FROM t) SELECT b FROM x, the inner SELECT already settles it.
            if (FSQLCommand == stUnknown && IsIn(token.FSQLToken, CommandRoles))
                FSQLCommand = token.FSQLToken;
        }
        // Stored after the update, so a FROM outside parentheses belongs to section stFrom itself.
        // Tokens that skipped the rules get their section here as well.
        token.FSection = section;
    }

    if (FSQLCommand != stSelect)
        return;
    // A second pass is needed because an operator follows its left operand, whose role was given
    // before the operator was read. In SELECT a AND b FROM t, AND follows a stFieldName, so a
    // becomes stExpression, while b stays stFieldName. An AND after WHERE has section stWhere and
    // changes nothing. Starting at 1 keeps i - 1 in range.
    for (int i = 1; i < FTokens.Count(); ++i) {
        const TSQLToken& token = Token(i);
        if (token.FSection == stSelect && IsIn(token.FSQLToken, ExpressionOperators) &&
            roleAt(i - 1) == stFieldName)
            Token(i - 1).FSQLToken = stExpression;
    }
}
