// Terminal numbers, symbol sets and small helpers shared by the parser's source files.
#pragma once

#include "Kiv.SQLite3.BaseParser.h"

#include <array>
#include <cstdint>
#include <initializer_list>

// The terminals in the numbering of the error texts.
namespace Sym {
// No enumerator sets a value, so a terminal's number is its place here: Eof is 0, Semicolon 7,
// SELECT 133, TIES 185. A terminal added in the middle shifts all later ones, so its text must go
// to the same place in TerminalTexts, and ErrorSymbol and the facade's numbers must move along.
enum : int
{
    Eof,
    Ident,
    Integer,
    Float,
    String,
    Blob,
    BindParam,
    Semicolon,
    EXPLAIN,
    QUERY,
    PLAN,
    ALTER,
    TABLE,
    Dot,
    RENAME,
    ADD,
    CONSTRAINT,
    CHECK,
    LParen,
    RParen,
    COLUMN,
    DROP,
    ANALYZE,
    ATTACH,
    DATABASE,
    AS,
    KEY,
    BEGIN,
    DEFERRED,
    IMMEDIATE,
    EXCLUSIVE,
    TRANSACTION,
    PRIMARY,
    ASC,
    DESC,
    AUTOINCREMENT,
    NOT,
    // The underscore keeps the name clear of NULL, a macro in the standard headers.
    NULL_,
    UNIQUE,
    DEFAULT,
    // TRUE_ and FALSE_ are 40 and 41. FilterReplacement in the parser cache holds these two
    // numbers as constants of its own, so a terminal inserted above this line means changing them
    // there too.
    TRUE_,
    FALSE_,
    COLLATE,
    GENERATED,
    ALWAYS,
    STORED,
    VIRTUAL,
    COMMIT,
    END,
    ON,
    CONFLICT,
    ROLLBACK,
    ABORT,
    FAIL,
    IGNORE,
    REPLACE,
    UNION,
    ALL,
    INTERSECT,
    EXCEPT,
    CREATE,
    TEMP,
    TEMPORARY,
    INDEX,
    IF,
    EXISTS,
    Comma,
    WHERE,
    STRICT,
    WITHOUT,
    ROWID,
    WITH,
    RECURSIVE,
    MATERIALIZED,
    TRIGGER,
    BEFORE,
    AFTER,
    INSTEAD,
    OF,
    DELETE,
    INSERT,
    UPDATE,
    FOR,
    EACH,
    ROW,
    STATEMENT,
    WHEN,
    Star,
    RETURNING,
    FROM,
    ORDER,
    BY,
    LIMIT,
    OFFSET,
    DO,
    NOTHING,
    SET,
    OR,
    INTO,
    VALUES,
    Equal,
    VIEW,
    USING,
    DETACH,
    REFERENCES,
    DEFERRABLE,
    INITIALLY,
    CASCADE,
    RESTRICT,
    NO,
    ACTION,
    MATCH,
    NATURAL,
    CROSS,
    INNER,
    LEFT,
    RIGHT,
    FULL,
    OUTER,
    JOIN,
    CURRENT_TIME,
    CURRENT_DATE,
    CURRENT_TIMESTAMP,
    NULLS,
    FIRST,
    LAST,
    PRAGMA,
    INDEXED,
    RAISE,
    REINDEX,
    RELEASE,
    SAVEPOINT,
    TO,
    SELECT,
    DISTINCT,
    GROUP,
    HAVING,
    WINDOW,
    Plus,
    Minus,
    FOREIGN,
    VACUUM,
    AND,
    CAST,
    CASE,
    THEN,
    ELSE,
    Tilde,
    ISNULL,
    NOTNULL,
    IS,
    // == and != are terminals apart from = and <>, so code that tests Equal or LessGreater does
    // not see them.
    EqualEqual,
    NotEqual,
    LessGreater,
    LIKE,
    GLOB,
    REGEXP,
    ESCAPE,
    BETWEEN,
    IN,
    Less,
    LessEqual,
    Greater,
    GreaterEqual,
    ShiftLeft,
    ShiftRight,
    Ampersand,
    Bar,
    Slash,
    Percent,
    Concat,
    Arrow,
    Arrow2,
    FILTER,
    OVER,
    UNBOUNDED,
    PRECEDING,
    FOLLOWING,
    CURRENT,
    PARTITION,
    RANGE,
    ROWS,
    GROUPS,
    EXCLUDE,
    OTHERS,
    TIES,
    // Stands one past the last real terminal, so a loop over the terminals runs while kind <
    // Error.
    Error
};
} // namespace Sym

// Error takes the next free number, 186, so adding or removing a terminal without changing
// ErrorSymbol stops the build here. ErrorSymbol also sizes TSymbolSet.
static_assert(Sym::Error == ErrorSymbol);
// The numbers the facade reads must follow the enumeration when it changes.
static_assert(TSQLiteBaseParser::IdentSymbol() == Sym::Ident);
static_assert(TSQLiteBaseParser::BindParamSymbol() == Sym::BindParam);
static_assert(TSQLiteBaseParser::UnionSymbol() == Sym::UNION);
static_assert(TSQLiteBaseParser::DistinctSymbol() == Sym::DISTINCT);
static_assert(TSQLiteBaseParser::JoinSymbol() == Sym::JOIN);
static_assert(TSQLiteBaseParser::GroupSymbol() == Sym::GROUP);
static_assert(TSQLiteBaseParser::IntersectSymbol() == Sym::INTERSECT);
static_assert(TSQLiteBaseParser::ExceptSymbol() == Sym::EXCEPT);
static_assert(TSQLiteBaseParser::SelectSymbol() == Sym::SELECT);
static_assert(TSQLiteBaseParser::FromSymbol() == Sym::FROM);
static_assert(TSQLiteBaseParser::PointSymbol() == Sym::Dot);
static_assert(TSQLiteBaseParser::StarSymbol() == Sym::Star);
static_assert(TSQLiteBaseParser::StringLiteralSymbol() == Sym::String);
static_assert(TSQLiteBaseParser::EqualSymbol() == Sym::Equal);
static_assert(TSQLiteBaseParser::LessGreaterSymbol() == Sym::LessGreater);
static_assert(TSQLiteBaseParser::NullSymbol() == Sym::NULL_);

// The text of every terminal as the error messages name it.
inline constexpr std::array<const char*, SymbolCount> TerminalTexts{{
    "EOF",
    "ident",
    "integer_literal",
    "floating_point_literal",
    "string_literal",
    "blob_literal",
    "bind_param",
    ";",
    "EXPLAIN",
    "QUERY",
    "PLAN",
    "ALTER",
    "TABLE",
    ".",
    "RENAME",
    "ADD",
    "CONSTRAINT",
    "CHECK",
    "(",
    ")",
    "COLUMN",
    "DROP",
    "ANALYZE",
    "ATTACH",
    "DATABASE",
    "AS",
    "KEY",
    "BEGIN",
    "DEFERRED",
    "IMMEDIATE",
    "EXCLUSIVE",
    "TRANSACTION",
    "PRIMARY",
    "ASC",
    "DESC",
    "AUTOINCREMENT",
    "NOT",
    "NULL",
    "UNIQUE",
    "DEFAULT",
    "TRUE",
    "FALSE",
    "COLLATE",
    "GENERATED",
    "ALWAYS",
    "STORED",
    "VIRTUAL",
    "COMMIT",
    "END",
    "ON",
    "CONFLICT",
    "ROLLBACK",
    "ABORT",
    "FAIL",
    "IGNORE",
    "REPLACE",
    "UNION",
    "ALL",
    "INTERSECT",
    "EXCEPT",
    "CREATE",
    "TEMP",
    "TEMPORARY",
    "INDEX",
    "IF",
    "EXISTS",
    ",",
    "WHERE",
    "STRICT",
    "WITHOUT",
    "ROWID",
    "WITH",
    "RECURSIVE",
    "MATERIALIZED",
    "TRIGGER",
    "BEFORE",
    "AFTER",
    "INSTEAD",
    "OF",
    "DELETE",
    "INSERT",
    "UPDATE",
    "FOR",
    "EACH",
    "ROW",
    "STATEMENT",
    "WHEN",
    "*",
    "RETURNING",
    "FROM",
    "ORDER",
    "BY",
    "LIMIT",
    "OFFSET",
    "DO",
    "NOTHING",
    "SET",
    "OR",
    "INTO",
    "VALUES",
    "=",
    "VIEW",
    "USING",
    "DETACH",
    "REFERENCES",
    "DEFERRABLE",
    "INITIALLY",
    "CASCADE",
    "RESTRICT",
    "NO",
    "ACTION",
    "MATCH",
    "NATURAL",
    "CROSS",
    "INNER",
    "LEFT",
    "RIGHT",
    "FULL",
    "OUTER",
    "JOIN",
    "CURRENT_TIME",
    "CURRENT_DATE",
    "CURRENT_TIMESTAMP",
    "NULLS",
    "FIRST",
    "LAST",
    "PRAGMA",
    "INDEXED",
    "RAISE",
    "REINDEX",
    "RELEASE",
    "SAVEPOINT",
    "TO",
    "SELECT",
    "DISTINCT",
    "GROUP",
    "HAVING",
    "WINDOW",
    "+",
    "-",
    "FOREIGN",
    "VACUUM",
    "AND",
    "CAST",
    "CASE",
    "THEN",
    "ELSE",
    "~",
    "ISNULL",
    "NOTNULL",
    "IS",
    "==",
    "!=",
    "<>",
    "LIKE",
    "GLOB",
    "REGEXP",
    "ESCAPE",
    "BETWEEN",
    "IN",
    "<",
    "<=",
    ">",
    ">=",
    "<<",
    ">>",
    "&",
    "|",
    "/",
    "%",
    "||",
    "->",
    "->>",
    "FILTER",
    "OVER",
    "UNBOUNDED",
    "PRECEDING",
    "FOLLOWING",
    "CURRENT",
    "PARTITION",
    "RANGE",
    "ROWS",
    "GROUPS",
    "EXCLUDE",
    "OTHERS",
    "TIES",
}};

// Compares the characters at compile time, where == on the pointers would compare addresses.
// Neither pointer may be null.
[[nodiscard]] constexpr bool SameText(const char* a, const char* b) noexcept
{
    // Stops at the end of a or at the first difference. A shorter b differs at its terminator, so
    // it is not read past its end.
    for (; *a && *a == *b; ++a, ++b) {
    }
    // True only when both texts end together: for "IS" and "ISNULL" the loop stops at index 2,
    // where the terminator meets N.
    return *a == *b;
}
// The texts must stand in the order of the enumeration.
static_assert(SameText(TerminalTexts[Sym::Semicolon], ";") && SameText(TerminalTexts[Sym::UNION], "UNION") &&
              SameText(TerminalTexts[Sym::JOIN], "JOIN") && SameText(TerminalTexts[Sym::SELECT], "SELECT") &&
              SameText(TerminalTexts[Sym::LessGreater], "<>") &&
              SameText(TerminalTexts[Sym::NULL_], "NULL") && SameText(TerminalTexts[Sym::Star], "*") &&
              SameText(TerminalTexts[Sym::TIES], "TIES"));

// The nonterminal error numbers.
namespace Err {
// The numbers go on right after Sym::Error, so one int can name a terminal (below 186) or a
// nonterminal (from 187). They are written out and do not follow the terminals: one more terminal
// would make Error 187 and collide with FrameLimitExpr.
enum : int
{
    FrameLimitExpr = 187,
    FrameLimitNoExpr = 188,
    FrameLimitNoExpr2 = 189,
    OperandInner = 190,
    ExprCurrentTime = 191,
    Operand = 192,
    Operand2 = 193,
    Operand3 = 194,
    WindowDefn = 195,
    SelectCore = 196,
    RaiseFunction = 197,
    JoinConstraint = 198,
    JoinOp = 199,
    JoinOp2 = 200,
    DeferrableClause = 201,
    DeferrableClause2 = 202,
    ForeignKeyRule = 203,
    ForeignKeyRule2 = 204,
    ForeignKeyRule3 = 205,
    ForeignKeyRule4 = 206,
    UpsertClause = 207,
    OrderingTerm = 208,
    TableConstraint = 209,
    CreateTriggerStmt = 210,
    CreateTableStmt = 211,
    CreateTableStmt2 = 212,
    CompoundOperator = 213,
    LiteralValue = 214,
    SignedNumber = 215,
    ColumnConstraint = 216,
    ColumnConstraint2 = 217,
    ConflictClause = 218,
    Expr = 219,
    Expr2 = 220,
    WithStmt = 221,
    UpdateStmt = 222,
    InsertStmt = 223,
    InsertStmt2 = 224,
    ExplainStmt = 225,
    DropStmt = 226,
    CreateStmt = 227,
    CreateStmt2 = 228,
    CommitStmt = 229,
    AttachStmt = 230,
    AlterTableStmt = 231,
    SqlStmt = 232
};
} // namespace Err

// The symbol sets the productions test (numbers as in the error texts).
namespace SymSet {
// Each value is an index into SymSets::Table and must match the order of the entries there.
enum : int
{
    // Plus, Minus, AND, OR and COLLATE are not in this set, so a test of it answers false for
    // them.
    OperandContinuation = 1,
    JoinOperator = 2,
    JoinLoop = 3,
    TriggerBody = 4,
    ColumnConstraintStart = 5,
    StatementStart = 6,
    // Holds ON and RETURNING because the SELECT of an INSERT may be followed by an ON CONFLICT or
    // RETURNING clause.
    SelectEnd = 7,
    JoinSourceEnd = 8,
    // The size of Table, not a set. Raising it without adding an entry still compiles and leaves
    // an empty last set, for which every test answers false.
    Count = 9
};
} // namespace SymSet

// A set of terminals as one bit per terminal, built at compile time.
class TSymbolSet
{
public:
    constexpr TSymbolSet() = default;
    // Order and duplicates do not matter, since bits are only ORed in. Each kind must lie between
    // 0 and ErrorSymbol, which is not tested here.
    constexpr TSymbolSet(std::initializer_list<int> kinds)
    {
        // The quotient picks the word and the remainder the bit: SELECT, 133, sets bit 5 of word
        // 2. The 1 is widened to 64 bits before the shift because an int is too narrow for the
        // higher bits.
        for (const int kind : kinds)
            FBits[std::size_t(kind) / 64] |= std::uint64_t(1) << (std::size_t(kind) % 64);
    }
    [[nodiscard]] constexpr bool Contains(int kind) const noexcept
    {
        // The range test comes before the array is read, so a negative kind or an Err number
        // answers false instead of indexing outside the words.
        return kind >= 0 && kind <= ErrorSymbol &&
               (FBits[std::size_t(kind) / 64] >> (std::size_t(kind) % 64) & 1) != 0;
    }
    [[nodiscard]] constexpr TSymbolSet operator|(const TSymbolSet& other) const noexcept
    {
        TSymbolSet result = *this;
        for (std::size_t i = 0; i < FBits.size(); ++i)
            result.FBits[i] |= other.FBits[i];
        return result;
    }
    // Keeps what is in this set and not in other. Taking out a terminal that was not there changes
    // nothing.
    [[nodiscard]] constexpr TSymbolSet operator-(const TSymbolSet& other) const noexcept
    {
        TSymbolSet result = *this;
        for (std::size_t i = 0; i < FBits.size(); ++i)
            result.FBits[i] &= ~other.FBits[i];
        return result;
    }

private:
    // Rounded so that ErrorSymbol has a bit as well: (186 + 64) / 64 gives 3 words, enough for
    // kinds 0 to 191. The braces zero them, which makes a default set empty.
    std::array<std::uint64_t, (ErrorSymbol + 64) / 64> FBits{};
};

namespace SymSets {
using namespace Sym;
// JOIN is left out because it is reserved, while these seven can still be names; the table entries
// that need JOIN add it themselves.
inline constexpr TSymbolSet JoinKeywords{NATURAL, CROSS, INNER, LEFT, RIGHT, FULL, OUTER};
// Indexed by the set numbers above; set 0 (end of input) is tested by no production.
inline constexpr std::array<TSymbolSet, SymSet::Count> Table{{
    TSymbolSet{Eof},
    TSymbolSet{NOT,        Star,     Equal,       MATCH,   ISNULL,       NOTNULL,   IS,
               EqualEqual, NotEqual, LessGreater, LIKE,    GLOB,         REGEXP,    BETWEEN,
               IN,         Less,     LessEqual,   Greater, GreaterEqual, ShiftLeft, ShiftRight,
               Ampersand,  Bar,      Slash,       Percent, Concat,       Arrow,     Arrow2},
    JoinKeywords | TSymbolSet{JOIN},
    JoinKeywords | TSymbolSet{JOIN, Comma},
    TSymbolSet{REPLACE, WITH, DELETE, INSERT, UPDATE, VALUES, SELECT},
    TSymbolSet{CONSTRAINT, CHECK, AS, PRIMARY, NOT, NULL_, UNIQUE, DEFAULT, COLLATE, GENERATED, REFERENCES,
               DEFERRABLE},
    TSymbolSet{EXPLAIN,  ALTER,   DROP,    ANALYZE, ATTACH,    BEGIN,  COMMIT, END,
               ROLLBACK, REPLACE, CREATE,  WITH,    DELETE,    INSERT, UPDATE, VALUES,
               DETACH,   PRAGMA,  REINDEX, RELEASE, SAVEPOINT, SELECT, VACUUM},
    // What may follow a whole SELECT, and a whole FROM source.
    TSymbolSet{UNION, INTERSECT, EXCEPT, ORDER, LIMIT, RParen, Semicolon, Eof, ON, RETURNING},
    JoinKeywords | TSymbolSet{JOIN, Comma, WHERE, GROUP, HAVING, WINDOW, UNION, INTERSECT, EXCEPT, ORDER,
                              LIMIT, RParen, Semicolon, Eof, RETURNING},
}};

// The engine's keywords that never stand for a name unless quoted. WINDOW, OVER and FILTER
// are keywords only where the scanner's context makes them so; elsewhere they arrive as
// identifiers.
inline constexpr TSymbolSet Reserved{
    ADD,     ALL,     ALTER,      AND,    AS,      AUTOINCREMENT, BETWEEN, CASE,       CHECK,
    COLLATE, COMMIT,  CONSTRAINT, CREATE, DEFAULT, DEFERRABLE,    DELETE,  DISTINCT,   DROP,
    ELSE,    ESCAPE,  EXCEPT,     EXISTS, FOREIGN, FROM,          GROUP,   HAVING,     IN,
    INDEX,   INSERT,  INTERSECT,  INTO,   IS,      ISNULL,        JOIN,    LIMIT,      NOT,
    NOTHING, NOTNULL, NULL_,      ON,     OR,      ORDER,         PRIMARY, REFERENCES, RETURNING,
    SELECT,  SET,     TABLE,      THEN,   TO,      TRANSACTION,   UNION,   UNIQUE,     UPDATE,
    USING,   VALUES,  WHEN,       WHERE,  WINDOW,  OVER,          FILTER};
} // namespace SymSets

// Nonterminal names of the error numbers 187 to 232.
[[nodiscard]] const char* NonterminalName(int errorNumber);

// Tells words from punctuation by the first character of the text. The lower bound is needed for
// Eof, whose text would pass for a word, and both bounds are tested before the texts are indexed.
[[nodiscard]] inline constexpr bool IsKeywordSymbol(int kind) noexcept
{
    // Both letter limits count: ; and ( sort below A, while | and ~ sort above Z.
    return kind > Sym::BindParam && kind < Sym::Error && TerminalTexts[std::size_t(kind)][0] >= 'A' &&
           TerminalTexts[std::size_t(kind)][0] <= 'Z';
}

namespace SymSets {
// Has to follow IsKeywordSymbol, which runs here at compile time. A keyword new to the enumeration
// becomes a name unless it is also put in Reserved: KEY gets in this way, SELECT does not.
inline constexpr TSymbolSet PlainNames = [] {
    TSymbolSet names;
    for (int kind = Semicolon; kind < Error; ++kind) {
        if (IsKeywordSymbol(kind) && !Reserved.Contains(kind))
            names = names | TSymbolSet{kind};
    }
    // Ident lies below the loop's start and is no keyword, so it is added separately.
    return names | TSymbolSet{Ident};
}();
// One set per TNameUse value, in the order of that enumeration. LEFT is a name in the first and
// third sets, INDEXED in the first and fourth, CAST in the first three. A missing entry would
// compile as an empty set that refuses even Ident.
inline constexpr std::array<TSymbolSet, std::size_t(TNameUse::Count)> Names{{
    PlainNames,
    PlainNames - JoinKeywords - TSymbolSet{INDEXED},
    PlainNames - TSymbolSet{INDEXED},
    PlainNames - JoinKeywords - TSymbolSet{CAST, RAISE, CURRENT_TIME, CURRENT_DATE, CURRENT_TIMESTAMP},
}};
} // namespace SymSets

// use indexes the array unchecked and must be below TNameUse::Count; kind may be any int, since
// Contains tests its range.
[[nodiscard]] inline bool IsNameSymbol(int kind, TNameUse use) noexcept
{
    return SymSets::Names[std::size_t(use)].Contains(kind);
}

// Counts one level of nesting while it lives; Ok() is false past the limit. A statement
// that stands at the top (nested in nothing) takes no level, so that the limit is the
// engine's own: an expression tree of MaxNestingDepth levels parses, one more does not.
class TSQLiteBaseParser::TDepthGuard
{
public:
    enum TLevel
    {
        Always,
        UnlessTop
    };
    // FOk reads FCounted, so FCounted must stay declared before it: members are initialized in
    // declaration order. With UnlessTop at FDepth 0 EnterNesting is not called and Ok() is true;
    // at FDepth 1 a level is taken.
    explicit TDepthGuard(TSQLiteBaseParser& parser, TLevel level = Always)
        : FParser(parser), FCounted(level == Always || parser.FDepth > 0),
          FOk(!FCounted || parser.EnterNesting())
    {}
    // Runs for a counted level even when EnterNesting refused it, so EnterNesting and LeaveNesting
    // must agree that a refused level still counts.
    ~TDepthGuard()
    {
        if (FCounted)
            FParser.LeaveNesting();
    }
    // A copy would leave the same level a second time.
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;
    // The guard stops nothing by itself; whoever creates one must test this before going deeper.
    [[nodiscard]] bool Ok() const noexcept { return FOk; }

private:
    TSQLiteBaseParser& FParser;
    // Kept from construction because FDepth can no longer tell the destructor whether this guard
    // found the parser at the top.
    bool FCounted;
    bool FOk;
};

// Drops the blanks the engine drops from the end of a text it keeps (its isspace).
inline void ChopEngineBlanks(QStringView& text)
{
    // Just these six, whereas QChar::isSpace would also take a no-break space. The loop tests for
    // emptiness before back(), so a text of blanks alone ends up empty. The view shrinks; the
    // characters behind it stay.
    static constexpr QLatin1StringView blanks(" \t\n\v\f\r");
    while (!text.isEmpty() && blanks.contains(text.back()))
        text.chop(1);
}
