// The parser object, its run, error reporting and listing, the lookahead resolvers and
// the statement list with the short statements.
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.SQLite3.BaseParser_p.h"

#include "Kiv.Data.Identifier.h"

#include "Kiv.Parser.Keywords.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace {

// Tokens scanned past the one the grammar asks for: scanning in bursts keeps the scanner's
// code and tables hot, as when a whole text was scanned first.
constexpr std::size_t ScanAhead = 1024;

constexpr std::array<const char*, MaxErrorNumber - ErrorSymbol> NonterminalNames{{
    "frame_limit_expr",
    "frame_limit_no_expr",
    "frame_limit_no_expr",
    "operand_inner",
    "expr_current_time",
    "operand",
    "operand",
    "operand",
    "window_defn",
    "select_core",
    "raise_function",
    "join_constraint",
    "join_op",
    "join_op",
    "deferrable_clause",
    "deferrable_clause",
    "foreign_key_rule",
    "foreign_key_rule",
    "foreign_key_rule",
    "foreign_key_rule",
    "upsert_clause",
    "ordering_term",
    "table_constraint",
    "create_trigger_stmt",
    "create_table_stmt",
    "create_table_stmt",
    "compound_operator",
    "literal_value",
    "signed_number",
    "column_constraint",
    "column_constraint",
    "conflict_clause",
    "expr",
    "expr",
    "with_stmt",
    "update_stmt",
    "insert_stmt",
    "insert_stmt",
    "explain_stmt",
    "drop_stmt",
    "create_stmt",
    "create_stmt",
    "commit_stmt",
    "attach_stmt",
    "alter_table_stmt",
    "sql_stmt",
}};

bool SameAscii(QStringView a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Lines cut at CR LF, CR or LF; a text ending in a line break has an empty last line, so
// that an error at the very end has a line to stand under.
QStringList SourceLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    lines.append(text.mid(start));
    return lines;
}

QString RightAligned(int number)
{
    return QString::number(number).rightJustified(5, u' ');
}

// The grammar as the fragment parser reaches it.
class TGrammarEngine : public ISQLParserEngine
{
public:
    TSQLParseOutcome Execute(const QString& source, TSQLStmtList& statements) override
    {
        FParser.SetSourceText(source);
        FParser.Execute();
        TSQLStmtList& parsed = FParser.SQLList();
        std::vector<TOwned<TSQLStmt>> taken;
        taken.reserve(std::size_t(parsed.Count()));
        // From the back, so that each extraction is cheap.
        for (qsizetype i = parsed.Count() - 1; i >= 0; --i)
            taken.push_back(parsed.Extract(i));
        for (auto it = taken.rbegin(); it != taken.rend(); ++it)
            statements.Add(std::move(*it));
        return {FParser.Successful(), FParser.ListStream()};
    }

private:
    TSQLiteBaseParser FParser;
};

} // namespace

const char* NonterminalName(int errorNumber)
{
    return NonterminalNames[std::size_t(errorNumber - ErrorSymbol - 1)];
}

void InitializeBaseParser()
{
    SetSQLParserFactory([] { return std::make_unique<TGrammarEngine>(); });
}

void FinalizeBaseParser()
{
    SetSQLParserFactory({});
}

// ---------------------------------------------------------------------------------------
// Tokens

void TParserSymbolList::AddLong(const TParserSymbol& symbol)
{
    FLongLengths.emplace_back(FItems.Count(), symbol.Len);
    try {
        FItems.PushBack(
            {std::uint32_t(symbol.Pos), (LongLength << KindBits) | (std::uint32_t(symbol.Kind) & KindMask)});
    } catch (...) {
        FLongLengths.pop_back();
        throw;
    }
}

int TParserSymbolList::LongLengthOf(std::size_t index) const noexcept
{
    const auto it = std::lower_bound(FLongLengths.begin(), FLongLengths.end(), index,
                                     [](const auto& entry, std::size_t i) { return entry.first < i; });
    return it != FLongLengths.end() && it->first == index ? it->second : int(LongLength);
}

void TParserSymbolList::ReleaseBefore(std::size_t index) noexcept
{
    FItems.ReleaseBefore(index);
    const auto kept = std::lower_bound(FLongLengths.begin(), FLongLengths.end(), index,
                                       [](const auto& entry, std::size_t i) { return entry.first < i; });
    FLongLengths.erase(FLongLengths.begin(), kept);
}

void TParserSymbolList::Clear() noexcept
{
    FItems.Clear();
    FLongLengths.clear();
}

void TParserSymbolList::SetRoomShift(unsigned roomShift)
{
    FItems.SetRoomShift(roomShift);
    FLongLengths.clear();
}

void TParserSymbols::RaiseReleased(std::size_t index) const
{
    throw EAssertionFailed(QStringLiteral("Token %1 was read after its statement was done (first held: %2)")
                               .arg(qulonglong(index))
                               .arg(qulonglong(FFloor)));
}

// ---------------------------------------------------------------------------------------
// The run

TSQLiteBaseParser::TSQLiteBaseParser()
{
    FScanner.SetOwner(this);
    // Before the first parse the look-ahead is the end of input.
    FSymbols.FItems.Add({Sym::Eof, 0, 0});
    FSymbols.FReady = 1;
    FSymbols.FEnded = true;
}

TSQLiteBaseParser::~TSQLiteBaseParser() = default;

void TSQLiteBaseParser::Execute()
{
    FErrorList.clear();
    FListStream.clear();
    FSQLList.Clear();
    FAcceptCollation = true;
    FBetweenCount = 0;
    FOperatorFloor = 0;
    FPendingError = {};
    FSource = FSourceText;
    Parse();
    if (!FErrorList.empty())
        GenerateListing();
    FSourceText.clear();
    if (FErrorList.empty()) {
        if (OnSuccess)
            OnSuccess(*this);
    } else if (OnFailure) {
        OnFailure(*this, int(FErrorList.size()));
    }
}

void TSQLiteBaseParser::Parse()
{
    FErrDist = 2;
    FDepth = 0;
    FAborted = false;
    FSymbols.FItems.Clear();
    FSymbols.FReady = 0;
    FSymbols.FFloor = 0;
    FSymbols.FEnded = false;
    FSymbols.FLastKind = Sym::Eof;
    FLineMarks.clear();
    FTextSlots.assign(1024, {});
    FTextPool.clear();
    FKindTexts.fill(QString());
    FScanner.SetSource(FSource);
    FIndex = 0;
    // The model's items slice the text: they find its storage's number without a lock.
    const TSQLItem::TSourceScope itemSource(FSource);
    SqlScript();
    // A caller that walks every token also gets those past where the grammar stopped.
    if (FKeepEveryToken)
        (void)ScanSymbols(std::numeric_limits<std::size_t>::max());
}

// Tokens are scanned only as the grammar reaches them, so a script is never held whole as
// tokens; a script is read in about twice the memory of its longest statement's tokens.
std::size_t TSQLiteBaseParser::ScanSymbols(std::size_t index)
{
    using namespace Sym;
    TParserSymbols& symbols = FSymbols;
    TParserSymbolList& items = symbols.FItems;
    std::vector<TScannerComment>& comments = FScanner.LastCommentList();
    // A few tokens more at once: the grammar asks for the next token all the time.
    const std::size_t wanted =
        index < std::numeric_limits<std::size_t>::max() - ScanAhead ? index + ScanAhead : index;
    while (symbols.FReady <= wanted) {
        if (!symbols.FEnded) {
            const int kind = FScanner.Get();
            const TSymbolPosition& at = FScanner.NextSymbol();
            // Comments never reach the statement model.
            if (!comments.empty())
                comments.clear();
            if (FLineMarks.empty() || FLineMarks.back().Line != at.Line)
                FLineMarks.push_back({int(items.Count()), at.Line, at.Pos - at.Col + 1});
            if (kind != Eof) [[likely]] {
                symbols.FScannedKinds[items.Count() & 3] = kind;
                items.Add({kind, at.Pos, at.Len});
            } else {
                AddEndOfInput(at);
            }
            // A token is final once the two after it are known.
            if (items.Count() < symbols.FReady + 3 && !symbols.FEnded)
                continue;
        } else if (symbols.FReady == items.Count()) {
            return std::min(index, symbols.FReady - 1);
        }
        int kind = symbols.FScannedKinds[symbols.FReady & 3];
        if (kind == WINDOW || kind == OVER || kind == FILTER) [[unlikely]]
            kind = ContextKeyword(kind);
        symbols.FLastKind = kind;
        ++symbols.FReady;
    }
    return index;
}

void TSQLiteBaseParser::AddEndOfInput(const TSymbolPosition& at)
{
    TParserSymbolList& items = FSymbols.FItems;
    const auto add = [this, &items](const TParserSymbol& symbol) {
        FSymbols.FScannedKinds[items.Count() & 3] = symbol.Kind;
        items.Add(symbol);
    };
    // A literal or quoted name left open reads as the end of input; to the engine it is an
    // unknown token, so it stands here as one before the end.
    const char16_t c = at.Pos < FSource.size() ? FSource.at(at.Pos).unicode() : 0;
    if (c == 0 || c == 26) {
        add({Sym::Eof, at.Pos, at.Len});
    } else {
        add({Sym::Error, at.Pos, int(FSource.size() - at.Pos)});
        add({Sym::Eof, int(FSource.size()), 0});
    }
    FSymbols.FEnded = true;
}

// WINDOW, OVER and FILTER are keywords only where the engine's scanner makes them so: WINDOW
// before "name AS", OVER after ")" before "(" or a name, FILTER after ")" before "(".
// Anywhere else they are plain identifiers.
int TSQLiteBaseParser::ContextKeyword(int kind)
{
    using namespace Sym;
    const TParserSymbols& symbols = FSymbols;
    const std::size_t i = symbols.FReady;
    const auto kindAt = [&symbols](std::size_t at) {
        return at < symbols.FItems.Count() ? symbols.FScannedKinds[at & 3] : int(Eof);
    };
    // What the engine's scanner counts as an identifier when it looks ahead.
    const auto idLike = [](int k) {
        return k == String || k == WINDOW || k == OVER || (IsNameSymbol(k, TNameUse::Plain) && k != INDEXED);
    };
    const int before = symbols.FLastKind;
    bool keyword = true;
    if (kind == WINDOW)
        keyword = idLike(kindAt(i + 1)) && kindAt(i + 2) == AS;
    else if (kind == OVER)
        keyword = before == RParen && (kindAt(i + 1) == LParen || idLike(kindAt(i + 1)));
    else
        keyword = before == RParen && kindAt(i + 1) == LParen;
    if (keyword)
        return kind;
    FSymbols.FItems.SetKind(i, Ident);
    return Ident;
}

void TSQLiteBaseParser::ReleaseSymbolsBefore(qsizetype index)
{
    TParserSymbols& symbols = FSymbols;
    if (FKeepEveryToken || index <= 0 || std::size_t(index) <= symbols.FFloor)
        return;
    const auto floor = std::min(std::size_t(index), symbols.FReady);
    symbols.FFloor = floor;
    symbols.FItems.ReleaseBefore(floor);
    // Keep the mark of the line the first token held stands on.
    const auto mark =
        std::upper_bound(FLineMarks.begin(), FLineMarks.end(), floor,
                         [](std::size_t i, const TLineMark& m) { return i < std::size_t(m.Symbol); });
    if (mark - FLineMarks.begin() > 1)
        FLineMarks.erase(FLineMarks.begin(), std::prev(mark));
}

void TSQLiteBaseParser::Get()
{
    // Stays on the end of input, the last token.
    const auto next = std::size_t(FIndex) + 1;
    if (next < FSymbols.FReady || ScanSymbols(next) == next)
        ++FIndex;
    ++FErrDist;
}

int TSQLiteBaseParser::Peek(int ahead) const
{
    return FSymbols[std::size_t(FIndex + ahead)].Kind;
}

TSymbolPosition TSQLiteBaseParser::SymbolPosition(qsizetype index) const
{
    if (index < 0)
        return {};
    if (std::size_t(index) >= FSymbols.FReady)
        (void)FSymbols.FOwner->ScanSymbols(std::size_t(index));
    if (std::size_t(index) >= FSymbols.FReady || std::size_t(index) < FSymbols.FFloor)
        return {};
    const TParserSymbol symbol = FSymbols.FItems.At(std::size_t(index));
    const auto mark = std::upper_bound(FLineMarks.begin(), FLineMarks.end(), index,
                                       [](qsizetype i, const TLineMark& m) { return i < m.Symbol; });
    if (mark == FLineMarks.begin())
        return {1, symbol.Pos + 1, symbol.Len, symbol.Pos};
    return {std::prev(mark)->Line, symbol.Pos - std::prev(mark)->Start + 1, symbol.Len, symbol.Pos};
}

TSymbolPosition TSQLiteBaseParser::ErrorPosition(qsizetype index) const
{
    (void)FSymbols[std::size_t(index)]; // scans it, or raises when it was given back
    return SymbolPosition(index);
}

void TSQLiteBaseParser::SynErr(int errorNumber)
{
    if (FAborted)
        return;
    if (FPendingError.At >= 0) {
        // A syntax error at the look-ahead comes first: the construct never completed.
        // Further on, the construct completed and the engine raised its error then.
        if (FIndex == FPendingError.Next || FPendingError.AtStatementEnd) {
            FPendingError = {};
        } else {
            FlushPendingError();
            return;
        }
    }
    if (FErrDist >= 2) {
        const TSymbolPosition at = ErrorPosition(FIndex);
        FErrorList.push_back({0, errorNumber, at.Line, at.Col, {}});
    }
    FErrDist = 0;
}

void TSQLiteBaseParser::DeferError(qsizetype at, int errorNumber, bool atStatementEnd)
{
    // One raised when its construct is complete comes before one raised at the end.
    if (FPendingError.At < 0 || (FPendingError.AtStatementEnd && !atStatementEnd))
        FPendingError = {at, FIndex, errorNumber, atStatementEnd};
}

void TSQLiteBaseParser::FlushPendingError()
{
    const TPendingError pending = std::exchange(FPendingError, {});
    if (pending.At >= 0 && !FAborted) {
        const TSymbolPosition at = ErrorPosition(pending.At);
        FErrorList.push_back({0, pending.Number, at.Line, at.Col, {}});
        FErrDist = 0;
    }
}

void TSQLiteBaseParser::ErrorAt(qsizetype index, int errorNumber)
{
    if (FAborted)
        return;
    FlushPendingError();
    const TSymbolPosition at = ErrorPosition(index);
    FErrorList.push_back({0, errorNumber, at.Line, at.Col, {}});
    FErrDist = 0;
}

void TSQLiteBaseParser::RefuseInTriggerBody(int kind)
{
    if (FInTriggerBody && La() == kind)
        SynErr(Err::CreateTriggerStmt);
}

void TSQLiteBaseParser::Expect(int kind)
{
    if (La() == kind)
        Get();
    else
        SynErr(kind);
}

bool TSQLiteBaseParser::EnterNesting()
{
    ++FDepth;
    if (FAborted)
        return false;
    if (FDepth <= MaxNestingDepth)
        return true;
    // Give up on the rest of the text: every production then meets the end of input.
    const TSymbolPosition at = ErrorPosition(FIndex);
    FErrorList.push_back({0, NestingErrorNumber, at.Line, at.Col, {}});
    FAborted = true;
    // Productions still unwinding may read back within the statement, so nothing is given
    // back here: a text nested this deep is rare.
    FIndex = qsizetype(ScanSymbols(std::numeric_limits<std::size_t>::max()));
    return false;
}

QString TSQLiteBaseParser::TokenString(qsizetype index) const
{
    if (index < 0)
        return {};
    const TParserSymbol& at = FSymbols[std::size_t(index)];
    const QStringView text = QStringView(FSource).mid(at.Pos, at.Len);
    // Literals rarely repeat: a token keeps a slice of the script itself.
    const int kind = at.Kind;
    if (kind == Sym::String || kind == Sym::Blob || text.size() > 64)
        return SourceSlice(text);
    // A keyword or a sign is nearly always written the same way: one text per kind.
    if (kind > Sym::BindParam && kind < Sym::Error) {
        QString& written = FKindTexts[std::size_t(kind)];
        if (written != text)
            written = TCompactText::MakeShared(text);
        return written;
    }
    return SharedText(text);
}

QString TSQLiteBaseParser::ItemString(qsizetype index) const
{
    if (index < 0)
        return {};
    const TParserSymbol& at = FSymbols[std::size_t(index)];
    const QStringView text = QStringView(FSource).mid(at.Pos, at.Len);
    // A text with no storage to share (a literal's) gives each item a copy: the parse's
    // shared copies then keep that to one per distinct word.
    if (!FSource.data_ptr().d)
        return TokenString(index);
    return SourceSlice(text);
}

QString TSQLiteBaseParser::SourceSlice(QStringView text) const
{
    // The slice shares the script's storage, as a substring that Qt made in place would.
    const QStringPrivate& source = FSource.data_ptr();
    if (source.d && text.data() >= FSource.constData() &&
        text.data() + text.size() <= FSource.constData() + FSource.size() && !text.isEmpty()) {
        source.d->ref();
        return QString(QStringPrivate(source.d, const_cast<char16_t*>(text.utf16()), text.size()));
    }
    return TCompactText::MakeShared(text);
}

QString TSQLiteBaseParser::SharedText(QStringView text) const
{
    if (text.isEmpty())
        return text.toString(); // null stays null
    // A script of many distinct words stops adding at a bound: the words a script repeats
    // come early, and the table's own room is paid by the parse, 24 bytes a word.
    constexpr std::size_t MaxShared = 1 << 14;
    const auto hash = std::uint32_t(qHash(text));
    const auto slotOf = [this](std::uint32_t h) { return std::size_t(h) & (FTextSlots.size() - 1); };
    std::size_t slot = slotOf(hash);
    for (; FTextSlots[slot].Index >= 0; slot = (slot + 1) & (FTextSlots.size() - 1)) {
        const TTextSlot& found = FTextSlots[slot];
        if (found.Hash == hash && FTextPool[std::size_t(found.Index)].View() == text)
            return FTextPool[std::size_t(found.Index)];
    }
    if (FTextPool.size() >= MaxShared)
        return SourceSlice(text);
    FTextPool.emplace_back(text);
    FTextSlots[slot] = {hash, std::int32_t(FTextPool.size() - 1)};
    if (FTextPool.size() * 2 > FTextSlots.size()) {
        // Grow and place every text again.
        std::vector<TTextSlot> old(FTextSlots.size() * 2);
        old.swap(FTextSlots);
        for (const TTextSlot& entry : old) {
            if (entry.Index < 0)
                continue;
            std::size_t to = slotOf(entry.Hash);
            while (FTextSlots[to].Index >= 0)
                to = (to + 1) & (FTextSlots.size() - 1);
            FTextSlots[to] = entry;
        }
    }
    return FTextPool.back();
}

bool TSQLiteBaseParser::LookAheadIs(const char* word) const
{
    const TParserSymbol& at = FSymbols[std::size_t(FIndex)];
    return SameAscii(QStringView(FSource).mid(at.Pos, at.Len), word);
}

// A token that can stand as a name: any identifier token (quoted ones included), a
// keyword that is no reserved word, or a string literal that is a valid quoted name.
bool TSQLiteBaseParser::IsNameAt(qsizetype index, TNameUse use) const
{
    const int kind = FSymbols[std::size_t(index)].Kind;
    // Any string names a table, column or alias to the engine (quotes, line breaks and
    // all), never a function.
    if (kind == Sym::String)
        return use != TNameUse::Function;
    return IsNameSymbol(kind, use);
}

bool TSQLiteBaseParser::IsNameNotIn(std::initializer_list<int> kinds, TNameUse use) const
{
    return IsNameAt(FIndex, use) && std::find(kinds.begin(), kinds.end(), La()) == kinds.end();
}

bool TSQLiteBaseParser::InSet(int set) const
{
    return set >= 0 && set < SymSet::Count && SymSets::Table[std::size_t(set)].Contains(La());
}

QString TSQLiteBaseParser::ErrorStr(int errorCode, const QString& data) const
{
    if (errorCode >= 0 && errorCode < SymbolCount) {
        const QString name = QString::fromLatin1(TerminalTexts[std::size_t(errorCode)]);
        if (errorCode <= Sym::BindParam)
            return name + QStringLiteral(" expected");
        return u'"' + name + QStringLiteral("\" expected");
    }
    if (errorCode == ErrorSymbol)
        return QStringLiteral("not expected");
    if (errorCode > ErrorSymbol && errorCode <= MaxErrorNumber)
        return QStringLiteral("invalid ") + QString::fromLatin1(NonterminalName(errorCode));
    if (errorCode == NestingErrorNumber)
        return QStringLiteral("nesting deeper than %1 levels").arg(MaxNestingDepth);
    if (OnCustomError)
        return OnCustomError(const_cast<TSQLiteBaseParser&>(*this), errorCode, data);
    QString text = QStringLiteral("Error: ") + QString::number(errorCode);
    if (!data.trimmed().isEmpty())
        text += QStringLiteral(" (") + data + u')';
    return text;
}

void TSQLiteBaseParser::GenerateListing()
{
    const QString lineBreak = QStringLiteral("\r\n");
    const QStringList lines = SourceLines(FSource);
    QString listing;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines[i];
        listing += RightAligned(int(i + 1)) + QStringLiteral("  ") + line + lineBreak;
        for (const TCocoError& error : FErrorList) {
            if (error.Line != i + 1)
                continue;
            QString filler;
            for (int c = 0; c < error.Col - 1; ++c)
                filler += (c < line.size() && line[c] == u'\t') ? u'\t' : u' ';
            listing += QStringLiteral("*****  ") + filler + QStringLiteral("^ ") +
                       ErrorStr(error.ErrorCode, error.Data) + lineBreak;
        }
    }
    const int count = int(FErrorList.size());
    listing += lineBreak + RightAligned(count) + QStringLiteral(" error") +
               (count == 1 ? QString() : QStringLiteral("s")) + lineBreak;
    FListStream = listing;
}

// ---------------------------------------------------------------------------------------
// Resolvers

bool TSQLiteBaseParser::IsFunctionCall() const
{
    return IsNameAt(FIndex, TNameUse::Function) && Peek(1) == Sym::LParen;
}

bool TSQLiteBaseParser::IsQualifiedFunctionCall() const
{
    return IsNameAt(FIndex) && Peek(1) == Sym::Dot && IsNameAt(FIndex + 2, TNameUse::Function) &&
           Peek(3) == Sym::LParen;
}

// A table-valued function after FROM or IN is named as a table is: a string or a join
// keyword may name it too.
bool TSQLiteBaseParser::IsTableFunctionCall() const
{
    return IsNameAt(FIndex) && Peek(1) == Sym::LParen;
}

bool TSQLiteBaseParser::IsQualifiedTableFunctionCall() const
{
    return IsNameAt(FIndex) && Peek(1) == Sym::Dot && IsNameAt(FIndex + 2) && Peek(3) == Sym::LParen;
}

bool IsBareTypeWord(const QString& word)
{
    using namespace Sym;
    if (!IsPlainIdentifier(word))
        return false;
    const int kind = TSQLiteBaseParserScanner::KeywordSymbol(word);
    if (kind < 0)
        return true;
    // WINDOW, OVER and FILTER are keywords only in their own places.
    if (kind == WINDOW || kind == OVER || kind == FILTER)
        return true;
    // The words that end a type name, as IsTypeNameWord reads them.
    static constexpr TSymbolSet ending{CONSTRAINT, REFERENCES, UNIQUE,  NOT,     NULL_,
                                       PRIMARY,    CHECK,      DEFAULT, COLLATE, AS};
    return IsNameSymbol(kind, TNameUse::Alias) && !ending.Contains(kind);
}

bool TSQLiteBaseParser::IsTypeNameWord() const
{
    using namespace Sym;
    // GENERATED is a type word unless it starts "GENERATED ALWAYS AS".
    if (La() == GENERATED)
        return !(Peek(1) == ALWAYS && Peek(2) == AS);
    return IsNameNotIn({CONSTRAINT, REFERENCES, UNIQUE, NOT, NULL_, PRIMARY, CHECK, DEFAULT, COLLATE, AS},
                       TNameUse::Alias);
}

bool TSQLiteBaseParser::IsOperandName() const
{
    using namespace Sym;
    // TRUE and FALSE are names to the engine, values only where no name can be meant.
    if (La() == TRUE_ || La() == FALSE_)
        return Peek(1) == Dot || Peek(1) == LParen;
    return IsNameNotIn({SELECT, VALUES, ALL, CAST, CASE, DISTINCT, EXISTS, NOT, NULL_, RAISE});
}

bool TSQLiteBaseParser::IsSelectStart() const
{
    return La() == Sym::SELECT || La() == Sym::VALUES || La() == Sym::WITH;
}

bool TSQLiteBaseParser::IsTableConstraintStart() const
{
    using namespace Sym;
    const int kind = La();
    return kind == CONSTRAINT || kind == PRIMARY || kind == UNIQUE || kind == CHECK || kind == FOREIGN;
}

bool TSQLiteBaseParser::IsPlainIndexedColumn() const
{
    using namespace Sym;
    // RAISE may stand for a name, but in an indexed column, which is an expression to the
    // engine, it begins RAISE (…).
    if (IsFunctionCall() || !IsNameAt(FIndex) || La() == RAISE)
        return false;
    int next = Peek(1);
    // "a COLLATE x - 1" is an expression.
    if (next == COLLATE)
        next = Peek(3);
    return next == ASC || next == DESC || next == AUTOINCREMENT || next == RParen || next == Comma;
}

// ---------------------------------------------------------------------------------------
// Names

// A token that is no name is reported where it stands and left for the caller, so that
// the error names the offending token rather than the one after it.
QString TSQLiteBaseParser::Name(TNameUse use)
{
    if (!IsNameAt(FIndex, use)) {
        SynErr(Sym::Ident);
        return {};
    }
    Get();
    return LexString();
}

QString TSQLiteBaseParser::ItemName(TNameUse use)
{
    if (!IsNameAt(FIndex, use)) {
        SynErr(Sym::Ident);
        return {};
    }
    Get();
    return ItemString(FIndex - 1);
}

void TSQLiteBaseParser::QualifiedName(TCompactText& schema, TCompactText& name)
{
    name = Name();
    if (La() == Sym::Dot) {
        Get();
        schema = name;
        name = Name();
    }
}

// A pragma value as the engine reads it: a number with an optional sign, a name or string,
// or one of ON, DELETE and DEFAULT. "PRAGMA x = NULL" and "PRAGMA x = ;" are errors.
QString TSQLiteBaseParser::SignedPragmaValue()
{
    using namespace Sym;
    QString value;
    if (La() == Plus || La() == Minus) {
        Get();
        value = LexString();
        if (La() != Integer && La() != Float) {
            SynErr(Ident);
            return value;
        }
    }
    const int kind = La();
    if (kind == Integer || kind == Float || kind == String || kind == ON || kind == DELETE ||
        kind == DEFAULT || IsNameAt(FIndex)) {
        Get();
        value += LexString();
    } else {
        SynErr(Ident);
    }
    return SharedText(value);
}

// The schema name of ATTACH and DETACH: the engine takes any expression and evaluates it;
// a lone name is kept as a name.
void TSQLiteBaseParser::SchemaNameOrExpr(TCompactText& name, bool& isExpr)
{
    using namespace Sym;
    const int next = Peek(1);
    // CURRENT_TIME and its kin are values, not names, in an expression.
    const bool value = La() == CURRENT_TIME || La() == CURRENT_DATE || La() == CURRENT_TIMESTAMP;
    isExpr = value || !(IsOperandName() && (next == Eof || next == Semicolon || next == KEY));
    name = isExpr ? ExprText(Expr()) : Name();
}

QString TSQLiteBaseParser::ExprText(TOwned<TExpr> expr)
{
    return SharedText(expr->Text());
}

// ---------------------------------------------------------------------------------------
// The statement list

void TSQLiteBaseParser::SqlScript()
{
    FNoVariables = false;
    FCountsVariables = false;
    FLeftOperandStart = -1;
    SqlStmtList();
    if (La() != Sym::Eof)
        SynErr(Sym::Eof);
    FlushPendingError();
}

void TSQLiteBaseParser::SqlStmtList()
{
    using namespace Sym;
    // Empty statements (a ";" after nothing) are skipped, as the engine skips them; a text
    // without any statement stays an error.
    qsizetype first = FIndex;
    while (FSymbols[std::size_t(first)].Kind == Semicolon)
        ++first;
    if (FSymbols[std::size_t(first)].Kind != Eof) {
        while (La() == Semicolon)
            Get();
    }
    for (;;) {
        FStatementStart = FIndex;
        // Nothing reads back past the statement's first token.
        ReleaseSymbolsBefore(FIndex);
        TOwned<TSQLStmt> stmt = SqlStmt(false);
        if (stmt)
            FSQLList.Add(std::move(stmt));
        // A statement that ends where it may raises its pending error; otherwise the
        // token after it decides, as a syntax error.
        if (La() == Semicolon || La() == Eof)
            FlushPendingError();
        FAcceptCollation = true;
        if (La() != Semicolon)
            return;
        while (La() == Semicolon)
            Get();
        if (!InSet(SymSet::StatementStart))
            return;
    }
}

TOwned<TSQLStmt> TSQLiteBaseParser::SqlStmt(bool inExplain)
{
    using namespace Sym;
    switch (La()) {
    case EXPLAIN:
        if (inExplain)
            break;
        return ExplainStmt();
    case ALTER:
        return AlterTableStmt();
    case DROP:
        return DropStmt();
    case ANALYZE:
        return AnalyzeStmt();
    case ATTACH:
        return AttachStmt();
    case BEGIN:
        return BeginStmt();
    case COMMIT:
    case END:
        return CommitStmt();
    case ROLLBACK:
        return RollbackStmt();
    case REPLACE:
    case INSERT:
        return InsertStmt();
    case CREATE:
        return CreateStmt();
    case WITH:
        return WithStmt();
    case DELETE:
        return DeleteStmt();
    case UPDATE:
        return UpdateStmt();
    case VALUES:
    case SELECT:
        return SelectStmt();
    case DETACH:
        return DetachStmt();
    case PRAGMA:
        return PragmaStmt();
    case REINDEX:
        return ReindexStmt();
    case RELEASE:
        return ReleaseStmt();
    case SAVEPOINT:
        return SavepointStmt();
    case VACUUM:
        return VacuumStmt();
    default:
        break;
    }
    SynErr(inExplain ? Err::ExplainStmt : Err::SqlStmt);
    return {};
}

TOwned<TSQLStmt> TSQLiteBaseParser::ExplainStmt()
{
    auto stmt = MakeSQL<TExplainStmt>();
    Get();
    if (La() == Sym::QUERY) {
        Get();
        Expect(Sym::PLAN);
        stmt->SetQueryPlan(true);
    }
    stmt->SetStatement(SqlStmt(true));
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::BeginStmt()
{
    auto stmt = MakeSQL<TBeginStmt>();
    Get();
    if (La() == Sym::DEFERRED || La() == Sym::IMMEDIATE || La() == Sym::EXCLUSIVE) {
        Get();
        stmt->TransactionKind = LexString();
    }
    if (La() == Sym::TRANSACTION) {
        Get();
        stmt->FullForm = true;
        if (IsNameAt(FIndex))
            stmt->TransactionName = Name();
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::CommitStmt()
{
    auto stmt = MakeSQL<TCommitStmt>();
    stmt->SQLCommand = La() == Sym::END ? scEnd : scCommit;
    Get();
    if (La() == Sym::TRANSACTION) {
        Get();
        stmt->FullForm = true;
        if (IsNameAt(FIndex))
            stmt->TransactionName = Name();
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::RollbackStmt()
{
    auto stmt = MakeSQL<TRollbackStmt>();
    Get();
    if (La() == Sym::TRANSACTION) {
        Get();
        stmt->FullForm = true;
        if (IsNameAt(FIndex))
            stmt->TransactionName = Name();
    }
    if (La() == Sym::TO) {
        Get();
        if (La() == Sym::SAVEPOINT) {
            Get();
            stmt->FullSavepoint = true;
        }
        stmt->SavepointName = Name();
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::SavepointStmt()
{
    auto stmt = MakeSQL<TSavepointStmt>();
    Get();
    stmt->SavepointName = Name();
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::ReleaseStmt()
{
    auto stmt = MakeSQL<TReleaseStmt>();
    Get();
    if (La() == Sym::SAVEPOINT) {
        Get();
        stmt->FullForm = true;
    }
    stmt->SavepointName = Name();
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::AttachStmt()
{
    auto stmt = MakeSQL<TAttachStmt>();
    Get();
    if (La() == Sym::DATABASE) {
        Get();
        stmt->FullForm = true;
    }
    stmt->FileName = ExprText(Expr());
    Expect(Sym::AS);
    SchemaNameOrExpr(stmt->DatabaseName, stmt->DatabaseNameIsExpr);
    if (La() == Sym::KEY) {
        Get();
        // The key is any expression; a lone literal gives the key's bytes here already.
        if ((La() == Sym::String || La() == Sym::Blob) &&
            (Peek(1) == Sym::Semicolon || Peek(1) == Sym::Eof)) {
            Get();
            // A blob with an odd number of digits is no key; the parser never raises.
            try {
                stmt->SetEncryptionKey(LexString());
            } catch (const EConvertError&) {
                ErrorAt(FIndex - 1, Err::AttachStmt);
            }
        } else {
            const qsizetype first = FIndex;
            TOwned<TExpr> key = Expr();
            if (FIndex > first)
                stmt->SetEncryptionKeyExpression(ExprText(std::move(key)));
        }
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::DetachStmt()
{
    auto stmt = MakeSQL<TDetachStmt>();
    Get();
    if (La() == Sym::DATABASE) {
        Get();
        stmt->FullForm = true;
    }
    SchemaNameOrExpr(stmt->DatabaseName, stmt->DatabaseNameIsExpr);
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::PragmaStmt()
{
    auto stmt = MakeSQL<TPragmaStmt>();
    Get();
    QualifiedName(stmt->DatabaseName, stmt->PragmaName);
    // "==" is "=" to the engine, here too.
    if (La() == Sym::Equal || La() == Sym::EqualEqual) {
        Get();
        stmt->Value = SignedPragmaValue();
    } else if (La() == Sym::LParen) {
        Get();
        stmt->Value = SignedPragmaValue();
        stmt->UseParen = true;
        Expect(Sym::RParen);
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::VacuumStmt()
{
    auto stmt = MakeSQL<TVacuumStmt>();
    Get();
    if (IsNameAt(FIndex) && La() != Sym::INTO)
        stmt->SchemaName = Name();
    if (La() == Sym::INTO) {
        Get();
        stmt->FileName = ExprText(Expr());
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::AnalyzeStmt()
{
    auto stmt = MakeSQL<TAnalyzeStmt>();
    Get();
    if (IsNameAt(FIndex)) {
        stmt->DatabaseName = Name();
        if (La() == Sym::Dot) {
            Get();
            stmt->TableName = Name();
        }
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::ReindexStmt()
{
    auto stmt = MakeSQL<TReindexStmt>();
    Get();
    if (La() == Sym::Ident && LookAheadIs("EXPRESSIONS")) {
        Get();
        stmt->Expressions = true;
    } else if (IsNameAt(FIndex)) {
        QualifiedName(stmt->DatabaseName, stmt->ObjectName);
    }
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::DropStmt()
{
    Get();
    TOwned<TDropStmt> stmt;
    TCompactText* name = nullptr;
    switch (La()) {
    case Sym::INDEX: {
        auto drop = MakeSQL<TDropIndexStmt>();
        name = &drop->IndexName;
        stmt.reset(drop.release());
        break;
    }
    case Sym::TABLE: {
        auto drop = MakeSQL<TDropTableStmt>();
        name = &drop->TableName;
        stmt.reset(drop.release());
        break;
    }
    case Sym::TRIGGER: {
        auto drop = MakeSQL<TDropTriggerStmt>();
        name = &drop->TriggerName;
        stmt.reset(drop.release());
        break;
    }
    case Sym::VIEW: {
        auto drop = MakeSQL<TDropViewStmt>();
        name = &drop->ViewName;
        stmt.reset(drop.release());
        break;
    }
    default:
        SynErr(Err::DropStmt);
        return {};
    }
    Get();
    if (La() == Sym::IF) {
        Get();
        Expect(Sym::EXISTS);
        stmt->IfExists = true;
    }
    QualifiedName(stmt->DatabaseName, *name);
    return TOwned<TSQLStmt>(stmt.release());
}
