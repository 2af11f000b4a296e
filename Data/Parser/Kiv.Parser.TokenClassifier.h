// The token classifier for incomplete SQL: gives every token of a piece of SQL that code
// completion hands it a role (keyword, keyword sequence or kind of name), the clause it
// stands in, and the whole text its command. A fixed rule engine, not a parser: it never
// fails and looks at most two tokens back and one ahead.
#pragma once

#include "Kiv.Parser.Tokenizer.h"

#include <QLatin1StringView>

#include <cstdint>
#include <initializer_list>

// The roles, in their fixed order; stUnknown is a word no rule knows (and "any" in rules).
enum class TSQLTokenType : std::uint8_t
{
    stUnknown,
    stAbort,
    stAction,
    stAdd,
    stAddColumn,
    stAfter,
    stAllFields,
    stAll,
    stAlter,
    stAlterTable,
    stAnalyze,
    stAnd,
    stAs,
    stAscending,
    stAttach,
    stAutoincrement,
    stAvg,
    stBefore,
    stBegin,
    stBetween,
    stBy,
    stCascade,
    stCase,
    stCast,
    stCheck,
    stCheckExpr,
    stChildFieldName,
    stCloseParen,
    stCollate,
    stCollateOption,
    stColumn,
    stComma,
    stCommit,
    stConflict,
    stConstraint,
    stConstraintName,
    stCount,
    stCreate,
    stCreateIndex,
    stCreateTable,
    stCreateTrigger,
    stCreateView,
    stCreateVirtualTable,
    stCross,
    stCurrent,
    stCURRENT_DATE,
    stCURRENT_TIME,
    stCURRENT_TIMESTAMP,
    stDatabase,
    stDatabaseName,
    stDefault,
    stDefaultValue,
    stDefaultValues,
    stDeferrable,
    stDeferred,
    stDelete,
    stDescending,
    stDetach,
    stDistinct,
    stDot,
    stDrop,
    stDropIndex,
    stDropTable,
    stDropTrigger,
    stDropView,
    stEach,
    stElse,
    stEnd,
    stEntryPoint,
    stEscape,
    stExcept,
    stExclude,
    stExclusive,
    stExists,
    stExplain,
    stExpression,
    stFail,
    stFieldAlias,
    stFieldName,
    stFieldScale,
    stFieldSize,
    stFieldType,
    stFileName,
    stFilter,
    stFirst,
    stFollowing,
    stFor,
    stForEachRow,
    stForEachStatement,
    stForeign,
    stForeignKey,
    stForUpdate,
    stFrom,
    stFull,
    stGlob,
    stGroup,
    stGroupBy,
    stGroups,
    stHaving,
    stIf,
    stIfExists,
    stIfNotExists,
    stIgnore,
    stImmediate,
    stIn,
    stIndex,
    stIndexed,
    stIndexedBy,
    stIndexName,
    stInitially,
    stInitiallyDeferred,
    stInitiallyImmediate,
    stInner,
    stInsert,
    stInstead,
    stInsteadOf,
    stIntersect,
    stInto,
    stIs,
    stIsNotNull,
    stIsNull,
    stJoin,
    stKey,
    stLast,
    stLeft,
    stLike,
    stLimit,
    stLiteral,
    stLoadExtension,
    stMatch,
    stMatchIdentifier,
    stMaterialized,
    stMax,
    stMin,
    stModuleName,
    stModuleArgument,
    stNatural,
    stNo,
    stNoAction,
    stNot,
    stNotDeferrable,
    stNotIndexed,
    stNotMaterialized,
    stNotNull,
    stNull,
    stNulls,
    stNumber,
    stOf,
    stOffset,
    stOn,
    stOnConflict,
    stOnConflictClause,
    stOnDelete,
    stOnDeleteAction,
    stOnUpdate,
    stOnUpdateAction,
    stOpenParen,
    stOperator,
    stOr,
    stOrder,
    stOrderBy,
    stOthers,
    stOuter,
    stOver,
    stParam,
    stParentFieldName,
    stParentTableName,
    stPartition,
    stPlan,
    stPragma,
    stPragmaName,
    stPreceding,
    stPredicate,
    stPrimary,
    stPrimaryKey,
    stPrimaryKeyFieldName,
    stQuery,
    stQueryPlan,
    stRaise,
    stRange,
    stRecursive,
    stReferences,
    stRegexp,
    stReindex,
    stRelease,
    stRename,
    stRenameTo,
    stReplace,
    stRestrict,
    stRight,
    stRollback,
    stRow,
    stRows,
    stSavepoint,
    stSavepointName,
    stSelect,
    stSemicolon,
    stSet,
    stSetDefault,
    stSetNull,
    stSum,
    stTable,
    stTableAlias,
    stTableName,
    stTemp,
    stTemporary,
    stThen,
    stTies,
    stTo,
    stTotal,
    stTransaction,
    stTrigger,
    stTriggerName,
    stUnbounded,
    stUnion,
    stUnique,
    stUniqueFieldName,
    stUpdate,
    stUpdateOf,
    stUsing,
    stVacuum,
    stValue,
    stValues,
    stView,
    stViewName,
    stVirtual,
    stWhen,
    stWhere,
    stWindow,
    stWith,
    stWithoutRowid,
    stStrict,
    stReturning,
    stDo,
    stNothing,
    stGenerated,
    stStored,
};

class TSQLParser;

// A token with its role and the section (the last clause keyword outside parentheses)
// in force when it was classified.
class TSQLToken : public TToken
{
public:
    TSQLToken() = default;
    TSQLToken(const TToken& token) : TToken(token) {}

    [[nodiscard]] TSQLTokenType SQLToken() const noexcept { return FSQLToken; }
    [[nodiscard]] TSQLTokenType Section() const noexcept { return FSection; }

private:
    friend class TSQLParser;

    TSQLTokenType FSQLToken = TSQLTokenType::stUnknown;
    TSQLTokenType FSection = TSQLTokenType::stUnknown;
};

// Classifies Text on the first read of TokenCount, GetTokens or SQLCommand after the
// text changed. One thread at a time; every token is a TSQLToken owned by the parser.
class TSQLParser : public TBasicTokenizer<TSQLToken>
{
public:
    TSQLParser() = default;

    // The first command keyword of the text (even inside parentheses), or stUnknown.
    [[nodiscard]] TSQLTokenType SQLCommand();

    // When token index is word (letter case ignored, independent of the locale), gives
    // it role and returns true.
    bool MatchWord(int index, QLatin1StringView word, TSQLTokenType role);
    // When tokens index, index+1, ... are words, merges them into token index with role:
    // it then covers the whole run and reads the words joined by single blanks.
    bool MatchWords(int index, std::initializer_list<QLatin1StringView> words, TSQLTokenType role);

protected:
    void Tokenize() override;
    void Invalidate() override;

private:
    void Classify();
    [[nodiscard]] TSQLToken& Token(int index) { return *FTokens.GetToken(index); }

    TSQLTokenType FSQLCommand = TSQLTokenType::stUnknown;
};
