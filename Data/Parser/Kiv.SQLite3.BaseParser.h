// The parser of SQLite's SQL dialect: a scanner that cuts the text into the grammar's
// terminals, and a recursive-descent parser that builds the statement model from them,
// reporting syntax errors by number with their line and column instead of raising.
#pragma once

#include "Kiv.Parser.Tokenizer.h"
#include "Kiv.SQLite3.HelperParser.h"
#include "Kiv.SQLite3.SQLClasses.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

// Terminal numbers 0 to 185, the error symbol and the nonterminal error numbers.
inline constexpr int SymbolCount = 186;
inline constexpr int ErrorSymbol = 186;
inline constexpr int MaxErrorNumber = 232;
// Reported when the text nests deeper than MaxNestingDepth; parsing stops there.
inline constexpr int NestingErrorNumber = 233;
inline constexpr int MaxNestingDepth = 1000;

// Where a token stands: 1-based line and column, length and 0-based index, in UTF-16 units.
struct TSymbolPosition
{
    int Line = 0;
    int Col = 0;
    int Len = 0;
    int Pos = 0;
};

// One token of a parse: its terminal and where it stands, in UTF-16 units; the line and
// column come from TSQLiteBaseParser::SymbolPosition.
struct TParserSymbol
{
    int Kind = 0;
    int Pos = 0;
    int Len = 0;
};

// Tokens of a parse by their index in the text, eight bytes each, as a script holds
// millions: the terminal in 8 bits, the length in 24 and the start in 32. The rare token
// longer than 2^24 - 2 units (a huge literal) keeps its length in a side table. Tokens
// before Base() have been given back (see TSlidingTokens).
class TParserSymbolList
{
public:
    explicit TParserSymbolList(unsigned roomShift = DefaultTokenRoomShift) : FItems(roomShift) {}

    [[nodiscard]] std::size_t Count() const noexcept { return FItems.Count(); }
    [[nodiscard]] std::size_t Base() const noexcept { return FItems.Base(); }
    // Valid from the index last given to ReleaseBefore on, below Count().
    [[nodiscard]] TParserSymbol At(std::size_t index) const noexcept
    {
        const TPacked packed = FItems[index];
        const auto length = std::uint32_t(packed.KindLen >> KindBits);
        return {int(packed.KindLen & KindMask), int(packed.Pos),
                length == LongLength ? LongLengthOf(index) : int(length)};
    }
    void SetKind(std::size_t index, int kind) noexcept
    {
        std::uint32_t& word = FItems[index].KindLen;
        word = (word & ~KindMask) | (std::uint32_t(kind) & KindMask);
    }
    // kind in 0..255, pos and len not negative.
    void Add(const TParserSymbol& symbol)
    {
        const auto length = std::uint32_t(symbol.Len);
        if (length >= LongLength) [[unlikely]] {
            AddLong(symbol);
            return;
        }
        FItems.PushBack(
            {std::uint32_t(symbol.Pos), (length << KindBits) | (std::uint32_t(symbol.Kind) & KindMask)});
    }
    void ReleaseBefore(std::size_t index) noexcept;
    void Clear() noexcept;
    void SetRoomShift(unsigned roomShift);

    // Lengths from this one on live in the side table.
    static constexpr std::uint32_t LongLength = 0xFFFFFF;

private:
    struct TPacked
    {
        std::uint32_t Pos;
        std::uint32_t KindLen; // the terminal in the low 8 bits, the length above
    };
    static_assert(sizeof(TPacked) == 8);
    static constexpr unsigned KindBits = 8;
    static constexpr std::uint32_t KindMask = 0xFF;

    [[nodiscard, gnu::pure]] int LongLengthOf(std::size_t index) const noexcept;
    void AddLong(const TParserSymbol& symbol);

    TSlidingTokens<TPacked> FItems;
    std::vector<std::pair<std::size_t, int>> FLongLengths; // (index, length) by index
};

class TSQLiteBaseParser;

// The tokens a parser reads: scanned as the grammar first asks for them, and, unless the
// parser keeps every token, given back once the statement they belong to is read. Asking
// for a token past the end of input gives the end of input; asking for one before the
// statement being read raises EAssertionFailed, as no production looks back that far.
class TParserSymbols
{
public:
    explicit TParserSymbols(TSQLiteBaseParser& owner) : FOwner(&owner) {}

    // The token at index (counted from the text's first token).
    [[nodiscard]] TParserSymbol operator[](std::size_t index) const;
    // The tokens scanned so far; the whole text's once the parse is over and every
    // token is kept.
    [[nodiscard]] std::size_t Count() const noexcept { return FReady; }
    // The first token still held.
    [[nodiscard]] std::size_t Base() const noexcept { return FFloor; }
    // Whether the end of input has been scanned.
    [[nodiscard]] bool Complete() const noexcept { return FEnded && FReady == FItems.Count(); }

private:
    friend class TSQLiteBaseParser;

    [[noreturn]] void RaiseReleased(std::size_t index) const;

    TSQLiteBaseParser* FOwner;
    TParserSymbolList FItems;
    // Tokens below FReady are final; up to two more may wait for the keywords that only
    // the following tokens decide.
    std::size_t FReady = 0;
    std::size_t FFloor = 0; // tokens below it are given back
    bool FEnded = false;    // the end of input is in FItems
    int FLastKind = 0;      // the kind of token FReady - 1
    // The kinds as scanned of the tokens from FReady on, by index modulo 4.
    std::array<int, 4> FScannedKinds{};
};

struct TScannerComment
{
    QString Text; // delimiters included, letters as written
    int Line = 0;
    int Col = 0;
};

// Where a name stands decides which keywords may serve as one, as in the engine's grammar:
// any keyword that is no reserved word names a table or column; an alias without AS, a
// type word or a collation is no join keyword or INDEXED; a function name is also none of
// the words that start an expression form of their own.
enum class TNameUse : unsigned char
{
    Plain,
    Alias,
    Window,
    Function,
    Count
};

// Turns the source text into terminal numbers. Lower-case ASCII letters are folded to
// upper case first, which makes keywords, hex digits and exponent marks case-blind;
// reading beyond the text or meeting character 26 (Ctrl-Z) ends the input. Comments are
// kept aside and never handed to the grammar.
class TSQLiteBaseParserScanner : public TObject
{
public:
    TSQLiteBaseParserScanner();

    [[nodiscard]] TSQLiteBaseParser* Owner() const noexcept { return FOwner; }
    void SetOwner(TSQLiteBaseParser* owner) noexcept { FOwner = owner; }

    // Sets the text and rewinds to line 1.
    void SetSource(const QString& source);
    [[nodiscard]] const QString& Source() const noexcept { return FSource; }

    // Skips blanks and comments and returns the next terminal; its place is NextSymbol().
    [[nodiscard]] int Get();
    [[nodiscard]] const TSymbolPosition& NextSymbol() const noexcept { return FNextSymbol; }
    // The token just scanned with its letters upper-cased, and as written.
    [[nodiscard]] QString GetTokenText() const;
    [[nodiscard]] QString GetTokenString() const;

    [[nodiscard]] std::vector<TScannerComment>& LastCommentList() noexcept { return FLastCommentList; }
    [[nodiscard]] static bool IsIgnoredChar(char16_t c) noexcept { return c >= 1 && c <= 32; }
    // The terminal of a keyword (any letter case), or -1.
    [[nodiscard]] static int KeywordSymbol(const QString& word);

private:
    [[nodiscard]] char16_t CharAt(qsizetype index) const noexcept;
    void NextCh();
    [[nodiscard]] bool Comment();
    [[nodiscard]] int ScanToken();
    [[nodiscard]] int ScanIdentifier();
    [[nodiscard]] int ScanNumber();
    [[nodiscard]] int ScanNamedParameter();
    [[nodiscard]] int ScanDelimited(char16_t close, bool doubling);
    [[nodiscard]] int ScanBlob();

    TSQLiteBaseParser* FOwner = nullptr;
    QString FSource;
    qsizetype FPos = 0; // index of the current character
    char16_t FCh = 0;   // the current character, letters upper-cased
    int FLine = 1;
    qsizetype FLineStart = 0;
    TSymbolPosition FNextSymbol;
    std::vector<TScannerComment> FLastCommentList;
};

// One reported error. ErrorType is 0 for a syntax error; Data is empty for those.
struct TCocoError
{
    int ErrorType = 0;
    int ErrorCode = 0;
    int Line = 0;
    int Col = 0;
    QString Data;
};

class TSQLiteBaseParser : public TObject
{
public:
    TSQLiteBaseParser();
    ~TSQLiteBaseParser() override;

    // The text of the next parse; emptied after each parse.
    [[nodiscard]] const QString& SourceText() const noexcept { return FSourceText; }
    void SetSourceText(const QString& text) { FSourceText = text; }

    // Parses SourceText() into SQLList(); never raises for a syntax error.
    void Execute();

    [[nodiscard]] TSQLStmtList& SQLList() noexcept { return FSQLList; }
    [[nodiscard]] const std::vector<TCocoError>& ErrorList() const noexcept { return FErrorList; }
    [[nodiscard]] bool Successful() const noexcept { return FErrorList.empty(); }
    // The numbered source with the error markers, written when the last parse had errors.
    [[nodiscard]] const QString& ListStream() const noexcept { return FListStream; }
    [[nodiscard]] TSQLiteBaseParserScanner& GetScanner() noexcept { return FScanner; }

    // The text of an error number.
    [[nodiscard]] virtual QString ErrorStr(int errorCode, const QString& data) const;

    // The tokens of the last parse in text order (the end of input last): all of them
    // when the parser keeps every token, else those of the statement read last.
    [[nodiscard]] const TParserSymbols& Symbols() const noexcept { return FSymbols; }
    // The line, column, index and length of a token of Symbols(); empty for one outside.
    [[nodiscard]] TSymbolPosition SymbolPosition(qsizetype index) const;

    std::function<void(TSQLiteBaseParser&)> OnSuccess;
    std::function<void(TSQLiteBaseParser&, int)> OnFailure;
    std::function<QString(TSQLiteBaseParser&, int, const QString&)> OnCustomError;

    [[nodiscard]] static constexpr int IdentSymbol() noexcept { return 1; }
    [[nodiscard]] static constexpr int BindParamSymbol() noexcept { return 6; }
    [[nodiscard]] static constexpr int UnionSymbol() noexcept { return 56; }
    [[nodiscard]] static constexpr int DistinctSymbol() noexcept { return 134; }
    [[nodiscard]] static constexpr int JoinSymbol() noexcept { return 119; }
    [[nodiscard]] static constexpr int GroupSymbol() noexcept { return 135; }
    [[nodiscard]] static constexpr int IntersectSymbol() noexcept { return 58; }
    [[nodiscard]] static constexpr int ExceptSymbol() noexcept { return 59; }
    [[nodiscard]] static constexpr int SelectSymbol() noexcept { return 133; }
    [[nodiscard]] static constexpr int FromSymbol() noexcept { return 89; }
    [[nodiscard]] static constexpr int PointSymbol() noexcept { return 13; }
    [[nodiscard]] static constexpr int StarSymbol() noexcept { return 87; }
    [[nodiscard]] static constexpr int StringLiteralSymbol() noexcept { return 4; }
    [[nodiscard]] static constexpr int EqualSymbol() noexcept { return 100; }
    [[nodiscard]] static constexpr int LessGreaterSymbol() noexcept { return 153; }
    [[nodiscard]] static constexpr int NullSymbol() noexcept { return 37; }

protected:
    // Moves to the next token. Derived parsers may record tokens here.
    virtual void Get();
    // Keep every token of a parse in Symbols() (for callers that walk them all after),
    // instead of only those of the statement being read. Off after creation.
    void SetKeepEveryToken(bool keep) noexcept { FKeepEveryToken = keep; }
    // Room for 2^shift tokens at first (a small room lets tests move tokens often).
    void SetSymbolRoomShift(unsigned shift) { FSymbols.FItems.SetRoomShift(shift); }

private:
    class TDepthGuard;
    friend class TParserSymbols;

    // --- runtime -------------------------------------------------------------------
    void Parse();
    // Scans until the token at index is final or the input ends; answers index, or the
    // end of input's index when index lies past it.
    [[nodiscard]] std::size_t ScanSymbols(std::size_t index);
    // Adds the end of input scanned at at (after an unknown token for a literal left open).
    void AddEndOfInput(const TSymbolPosition& at);
    // The kind of the oldest waiting token, a WINDOW, OVER or FILTER, once its neighbours
    // have decided whether it is a keyword; it is made an identifier otherwise.
    [[nodiscard]] int ContextKeyword(int kind);
    // The tokens before index are no longer read (unless every token is kept).
    void ReleaseSymbolsBefore(qsizetype index);
    // Reports the look-ahead token when it is kind and a trigger body is being read.
    void RefuseInTriggerBody(int kind);
    // Reports an error at an earlier token, for a form the engine refuses only once read.
    void ErrorAt(qsizetype index, int errorNumber);
    // An error at token at that the engine raises only when the construct ending before
    // the look-ahead is complete: it stands first unless the look-ahead itself is the
    // syntax error; otherwise it is reported at the statement's end. One raised at the
    // statement's end gives way to any syntax error.
    void DeferError(qsizetype at, int errorNumber, bool atStatementEnd = false);
    void FlushPendingError();
    void SynErr(int errorNumber);
    void Expect(int kind);
    [[nodiscard]] int La() const { return FSymbols[std::size_t(FIndex)].Kind; }
    [[nodiscard]] int Peek(int ahead) const;
    // SymbolPosition for a token the grammar holds: raises when it was given back.
    [[nodiscard]] TSymbolPosition ErrorPosition(qsizetype index) const;
    [[nodiscard]] QString TokenString(qsizetype index) const;
    // The token's text for an item of a list: a slice of the source, as an item costs the
    // same whatever storage its text lies in, and a shared copy would only add a block.
    [[nodiscard]] QString ItemString(qsizetype index) const;
    // The parse's one copy of a text that repeats through a script (names, and the words,
    // clauses and written texts the model keeps), shared by every field that holds it.
    [[nodiscard]] QString SharedText(QStringView text) const;
    // A text of the source as a string sharing the source's storage (a copy when it is not
    // the source's).
    [[nodiscard]] QString SourceSlice(QStringView text) const;
    [[nodiscard]] QString LexString() const { return TokenString(FIndex - 1); }
    [[nodiscard]] QString LookAheadString() const { return TokenString(FIndex); }
    [[nodiscard]] bool LookAheadIs(const char* word) const;
    [[nodiscard]] bool IsNameAt(qsizetype index, TNameUse use = TNameUse::Plain) const;
    [[nodiscard]] bool IsNameNotIn(std::initializer_list<int> kinds, TNameUse use = TNameUse::Plain) const;
    [[nodiscard]] bool InSet(int set) const;
    void GenerateListing();
    [[nodiscard]] bool EnterNesting();
    void LeaveNesting() noexcept { --FDepth; }

    // --- resolvers -----------------------------------------------------------------
    [[nodiscard]] bool IsFunctionCall() const;
    [[nodiscard]] bool IsQualifiedFunctionCall() const;
    [[nodiscard]] bool IsTableFunctionCall() const;
    [[nodiscard]] bool IsQualifiedTableFunctionCall() const;
    [[nodiscard]] bool IsTypeNameWord() const;
    [[nodiscard]] bool IsOperandName() const;
    [[nodiscard]] bool IsSelectStart() const;
    [[nodiscard]] bool IsTableConstraintStart() const;
    [[nodiscard]] bool IsPlainIndexedColumn() const;

    // --- statements (BaseParser.cpp) -----------------------------------------------
    void SqlScript();
    void SqlStmtList();
    [[nodiscard]] TOwned<TSQLStmt> SqlStmt(bool inExplain);
    [[nodiscard]] TOwned<TSQLStmt> ExplainStmt();
    [[nodiscard]] TOwned<TSQLStmt> BeginStmt();
    [[nodiscard]] TOwned<TSQLStmt> CommitStmt();
    [[nodiscard]] TOwned<TSQLStmt> RollbackStmt();
    [[nodiscard]] TOwned<TSQLStmt> SavepointStmt();
    [[nodiscard]] TOwned<TSQLStmt> ReleaseStmt();
    [[nodiscard]] TOwned<TSQLStmt> AttachStmt();
    [[nodiscard]] TOwned<TSQLStmt> DetachStmt();
    [[nodiscard]] TOwned<TSQLStmt> PragmaStmt();
    [[nodiscard]] TOwned<TSQLStmt> VacuumStmt();
    [[nodiscard]] TOwned<TSQLStmt> AnalyzeStmt();
    [[nodiscard]] TOwned<TSQLStmt> ReindexStmt();
    [[nodiscard]] TOwned<TSQLStmt> DropStmt();
    [[nodiscard]] QString Name(TNameUse use = TNameUse::Plain);
    // Name() for an item of a list (see ItemString).
    [[nodiscard]] QString ItemName(TNameUse use = TNameUse::Plain);
    void QualifiedName(TCompactText& schema, TCompactText& name);
    [[nodiscard]] QString SignedPragmaValue();
    void SchemaNameOrExpr(TCompactText& name, bool& isExpr);
    [[nodiscard]] bool IfNotExists();
    void NameList(TCompactTextList& names, bool sortable = false);

    // --- CREATE and ALTER (BaseParser.Create.cpp) ----------------------------------
    [[nodiscard]] TOwned<TSQLStmt> CreateStmt();
    [[nodiscard]] TOwned<TSQLStmt> CreateTableStmt();
    [[nodiscard]] TOwned<TColumnDef> ColumnDef();
    void TypeName(TTypeName& typeName);
    void ColumnConstraint(TColumnDef& column);
    [[nodiscard]] QString ConflictClause();
    void TableConstraint(TCreateTableStmt& table);
    // nullsAt: where the first NULLS FIRST/LAST of the list stands (-1 for none); the engine
    // reads it in every indexed list and refuses it where an ORDER BY cannot be meant.
    [[nodiscard]] TOwned<TIndexColumn> IndexedColumn(qsizetype& nullsAt);
    void TypeBeforeGenerated(TTypeName& typeName, qsizetype typeStart);
    [[nodiscard]] TOwned<TForeignKeyClause> ForeignKeyClause();
    [[nodiscard]] TForeignKeyRule ForeignKeyRule();
    void DeferrableClause(TCompactText& deferrable, TCompactText& initially);
    void LoneDeferrableClause(TColumnDef& column);
    void CheckExpr(TCheckConstraint& check);
    [[nodiscard]] bool IsConstraintListEnd() const;
    [[nodiscard]] QString SignedNumber();
    [[nodiscard]] TOwned<TSQLStmt> CreateIndexStmt();
    [[nodiscard]] TOwned<TSQLStmt> CreateViewStmt();
    [[nodiscard]] TOwned<TSQLStmt> CreateVirtualTableStmt();
    void ModuleArguments(TCompactTextList& arguments);
    [[nodiscard]] TOwned<TSQLStmt> CreateTriggerStmt();
    [[nodiscard]] TOwned<TSQLStmt> AlterTableStmt();

    // --- SELECT and WITH (BaseParser.Select.cpp) -----------------------------------
    [[nodiscard]] TOwned<TSQLStmt> SelectOrWith();
    [[nodiscard]] TOwned<TSQLStmt> SelectStmt();
    [[nodiscard]] TOwned<TSelectCore> SelectCore();
    [[nodiscard]] QString CompoundOperator();
    [[nodiscard]] TOwned<TResultColumn> ResultColumn();
    // nested: inside parentheses.
    [[nodiscard]] TOwned<TJoinSource> JoinSource(bool nested = false);
    [[nodiscard]] TOwned<TSingleSource> SingleSource();
    [[nodiscard]] QString JoinOp();
    [[nodiscard]] static bool IsKnownJoin(const QStringList& words);
    [[nodiscard]] TOwned<TJoinConstraint> JoinConstraint();
    [[nodiscard]] TOwned<TOrderingTerm> OrderingTerm();
    void OrderByAndLimit(TLimitClause& clause);
    void Limit(TLimitClause& clause);
    // selectOnly: where a SELECT must stand (a subquery, a view, INSERT … SELECT), WITH leads
    // one only.
    [[nodiscard]] TOwned<TSQLStmt> WithStmt(bool selectOnly = false);
    [[nodiscard]] TOwned<TCte> Cte();

    // --- INSERT, UPDATE and DELETE (BaseParser.Dml.cpp) ----------------------------
    [[nodiscard]] TOwned<TSQLStmt> InsertStmt();
    [[nodiscard]] QString ConflictWord(int errorNumber);
    [[nodiscard]] TOwned<TSQLStmt> UpdateStmt();
    [[nodiscard]] TOwned<TSQLStmt> DeleteStmt();
    [[nodiscard]] TOwned<TQualifiedTableName> QualifiedTableName();
    [[nodiscard]] TOwned<TUpdateItem> UpdateItem();
    [[nodiscard]] TOwned<TUpsertClause> UpsertClause(bool onJoins);
    // A table name of INSERT, UPDATE or DELETE; a trigger body refuses a schema there.
    void TriggerTableName(TCompactText& schema, TCompactText& name);
    [[nodiscard]] TOwned<TReturningClause> ReturningClause();

    // --- expressions (BaseParser.Expr.cpp) -----------------------------------------
    [[nodiscard]] TOwned<TExpr> Expr();
    [[nodiscard]] TOwned<TExpr> Operand();
    // True when the form read ends without a right-hand side.
    // operandStart: the index of the operand's first token (its prefix operators too).
    [[nodiscard]] bool Continuation(TExpr& expr, qsizetype operandStart);
    void NamedOperand(TExpr& expr);
    void OperandInner(TExpr& expr);
    // What stands between an operand's parentheses: one sub-query, or expressions.
    void SubqueryOrExprList(TExpr& expr);
    // A call; a table-valued function (after FROM or IN) takes plain arguments only.
    void FunctionCall(TExpr& expr, bool tableFunction = false);
    void FunctionArgs(TSQLList& list);
    void LiteralValue(TSQLList& list);
    void CastExpr(TExpr& expr);
    void CaseExpr(TExpr& expr);
    [[nodiscard]] TOwned<TRaise> RaiseFunction();
    [[nodiscard]] TOwned<TWindowDefn> WindowDefn();
    // A frame bound; unbounded is PRECEDING for a start, FOLLOWING for an end.
    void FrameLimit(TSQLList& list, int unbounded);
    void AddKeyword(TSQLList& list);
    void AddToken(TSQLList& list, TSQLToken kind);
    // Consume the expected token into the list, or report it.
    void ExpectKeyword(TSQLList& list, int kind);
    void ExpectItem(TSQLList& list, int kind, TSQLToken itemKind);
    // "<current keyword> BY item, item …" into the list (PARTITION BY, ORDER BY).
    template <class TItem>
    void ByClause(TSQLList& list, TOwned<TItem> (TSQLiteBaseParser::*item)());
    [[nodiscard]] QString ExprText(TOwned<TExpr> expr);

    TSQLiteBaseParserScanner FScanner;
    TSQLStmtList FSQLList;
    std::vector<TCocoError> FErrorList;
    QString FSourceText;
    QString FSource; // the text being parsed
    QString FListStream;
    TParserSymbols FSymbols{*this};
    bool FKeepEveryToken = false;
    // The first token of each line that holds one, with the line's number and start: enough
    // to place any token held, at a fraction of a line and column per token.
    struct TLineMark
    {
        int Symbol = 0;
        int Line = 0;
        int Start = 0;
    };
    std::vector<TLineMark> FLineMarks;
    // Token texts made once per parse and shared after: names and numbers repeat all
    // through a script, and each item holding its own copy cost an allocation. An open
    // table of slots (hash, index into FTextPool), at most half full. Every text is made in
    // the model fields' own storage kind, so a field given one shares it too.
    struct TTextSlot
    {
        std::uint32_t Hash = 0;
        std::int32_t Index = -1;
    };
    mutable std::vector<TTextSlot> FTextSlots = std::vector<TTextSlot>(1024);
    mutable std::vector<TCompactText> FTextPool; // one pointer each, read back as QString
    mutable std::array<QString, SymbolCount> FKindTexts;
    qsizetype FIndex = 0; // the look-ahead token
    int FErrDist = 2;
    int FDepth = 0;
    bool FAborted = false;
    int FBetweenCount = 0;
    // Operators that bind no tighter than this level end the operand being read (see
    // OperatorLevel): the right side of LIKE and its ESCAPE end at the first comparison.
    int FOperatorFloor = 0;
    // Set while the statements of a trigger body are read: the engine allows less there.
    bool FInTriggerBody = false;
    // Whether the SELECT read last ends in a FROM source that an ON could still join to.
    bool FSelectEndsInSource = false;
    bool FAcceptCollation = true;
    // Whether the FROM clause read last ends in a join constraint (ON or USING).
    bool FJoinEndsInConstraint = false;
    struct TPendingError
    {
        qsizetype At = -1;
        qsizetype Next = -1;
        int Number = 0;
        bool AtStatementEnd = false; // raised only when the whole statement is read
    };
    TPendingError FPendingError;
    // The constraint name the engine hands on while a table's definition is read: the
    // latest CONSTRAINT name of the column, kept by the table constraints up to the first
    // comma between them. A CHECK written without a name of its own takes it.
    QString FHandedName;
    // Set while what the schema keeps is read (a trigger, view, index, table definition or
    // default): the engine takes no parameter there.
    bool FNoVariables = false;
    // Set in a view, where the engine counts the parameters as written: one that a constant
    // "x IN ()" drops is refused all the same.
    bool FCountsVariables = false;
    // Where the next operand's left side begins for an "x IN ()" in it (-1: at the operand),
    // and where the last operand read began.
    qsizetype FLeftOperandStart = -1;
    qsizetype FLastOperandStart = 0;
    // The last "x IN ()" read: its IN token and where its left side began.
    qsizetype FEmptyInAt = -1;
    qsizetype FEmptyInOperandStart = -1;
    // The AND chain being read: the engine makes the whole chain 0 when one term is 0,
    // dropping the parameters in every term.
    struct TAndChain
    {
        qsizetype Start = 0;
        bool Zero = false;
    };
    TAndChain* FAndChain = nullptr;
    bool FContinuesAndChain = false; // the next Expr is the right side of a chain's AND
    [[nodiscard]] bool IsZeroTerm(qsizetype first, qsizetype end) const;
    [[nodiscard]] bool IsZeroNumber(qsizetype index) const;
    void EndAndChain(qsizetype end);
    // Forgets a pending parameter error from first up to end: the engine dropped that part.
    void DropParameterError(qsizetype first, qsizetype end);
    // The first token of the statement being read.
    qsizetype FStatementStart = 0;
};

inline TParserSymbol TParserSymbols::operator[](std::size_t index) const
{
    // One test for both sides: below the floor wraps round to a huge offset.
    if (index - FFloor >= FReady - FFloor) [[unlikely]] {
        if (index < FFloor)
            RaiseReleased(index);
        index = FOwner->ScanSymbols(index);
    }
    return FItems.At(index);
}

// Whether the engine reads word, written bare, as one word of a column's type name.
[[nodiscard]] bool IsBareTypeWord(const QString& word);

// Registers the grammar with the fragment parser; the module entry of this library.
void InitializeBaseParser();
void FinalizeBaseParser();
