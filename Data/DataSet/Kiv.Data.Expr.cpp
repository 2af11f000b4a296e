/*
 * Turns a filter expression's text into a program and evaluates it for records. The scanner makes
 * a list of tokens, the parser builds a flat vector of nodes that refer to each other by index,
 * and CompileConditions then adds faster forms of the conditions, closures and jump steps. The
 * finished program is kept until the text changes, Unprepare is called or a LIKE handler is set or
 * removed. Per record, Matches and EqualsTrue take the quickest form available and fall back to
 * walking the nodes, while Execute always walks them and leaves its result in FValue. Syntax
 * errors don't leave the parser as exceptions: they are stored in the program, whose root is then
 * -1.
 */
#include "Kiv.Data.Expr.h"

#include "Kiv.Data.Expr_p.h"

#include "Kiv.Data.Like.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

using namespace ExprDetail;

namespace {

// Symbol numbers double as error codes ("<symbol> expected").
enum TSym : int
{
    symEOF = 0,
    symIdent,
    symInt,
    symFloat,
    symString,
    // The six comparison symbols must stay together and in this order: ParsePredicate subtracts
    // symEq from the symbol to index its table of operations.
    symEq,
    symGt,
    symLt,
    symNe,
    symGe,
    symLe,
    symAnd,
    symOr,
    symIs,
    symNot,
    symNull,
    symLike,
    symPlus,
    symMinus,
    symBetween,
    symIn,
    symComma,
    symStar,
    symSlash,
    symTrue,
    symFalse,
    symLParen,
    symRParen,
    symNoSym
};

// Codes for errors that are not a missing symbol start above symNoSym, which is 28, so ErrorStr
// can tell the two kinds apart by range.
constexpr int errInvalidFactor = 29;
constexpr int errInvalidTerm = 30;
constexpr int errNumber = 201;
// The SQL grammar's limit and error number: deeper nesting would exhaust the stack.
constexpr int errNesting = 233;
// Limits two things: the levels open while parsing (TNesting) and the depth of the finished tree
// (Add). Both matter because the parser and the evaluator are recursive.
constexpr int MaxNestingDepth = 1000;

// Indexed by symbol number. The scanner compares words with these names to find keywords and
// ErrorStr prints them, so changing an entry changes both the language and its messages.
constexpr std::array<const char16_t*, 29> SymbolNames = {
    u"EOF", u"ident", u"int", u"float", u"string", u"=",     u">",    u"<", u"<>", u">=",
    u"<=",  u"AND",   u"OR",  u"IS",    u"NOT",    u"NULL",  u"LIKE", u"+", u"-",  u"BETWEEN",
    u"IN",  u",",     u"*",   u"/",     u"TRUE",   u"FALSE", u"(",    u")", u"???"};
// Compares the characters, not the pointers, and can run at compile time for the assertion below.
// The loop stops at the first difference or at the end of a, so the last test is true only when
// both texts end together.
constexpr bool SameName(const char16_t* a, const char16_t* b)
{
    for (; *a && *a == *b; ++a, ++b) {
    }
    return *a == *b;
}
static_assert(SymbolNames.size() == symNoSym + 1 && SameName(SymbolNames[symEq], u"=") &&
                  SameName(SymbolNames[symLe], u"<=") && SameName(SymbolNames[symAnd], u"AND") &&
                  SameName(SymbolNames[symIn], u"IN") && SameName(SymbolNames[symTrue], u"TRUE") &&
                  SameName(SymbolNames[symRParen], u")"),
              "one name a symbol, in the order of TSym");

// The words the scanner reads as symbols; their texts are the symbols' names.
constexpr std::array<TSym, 10> Keywords = {symAnd,  symBetween, symFalse, symIn, symIs,
                                           symLike, symNot,     symNull,  symOr, symTrue};

// One scanned symbol. Line and Col count from 1 and point at its first character; the parser
// copies them into the error when it stops there.
struct TToken
{
    TSym Sym = symEOF;
    qsizetype Pos = 0;
    qsizetype Len = 0;
    int Line = 1;
    int Col = 1;
    QString Text; // a name as written, a string's value, a number's digits
};

// --- Scanner ----------------------------------------------------------------------

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Accepts ASCII digits only. ScanNumber relies on this: its text is later converted with toLatin1
// and std::from_chars, which know no other digits.
bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The punctuation that can never be part of a plain name.
bool IsNameStop(char16_t c)
{
    switch (c) {
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u',':
    case u'-':
    case u'.':
    case u'/':
    case u':':
    case u';':
    case u'<':
    case u'=':
    case u'>':
    case u'?':
    case u'|':
    case u'%':
    case u'&':
    case u'\'':
    case u'"':
        return true;
    default:
        return false;
    }
}

// Takes everything above the blank that is not a stop, letters beyond ASCII and square brackets
// included. The 0 that At returns past the end is below the blank, so loops over this test end
// with the text.
bool IsNameContinue(char16_t c)
{
    return c > u' ' && !IsNameStop(c);
}

// Narrower than the test for later characters: a[1] is one name, because brackets and digits are
// allowed after the first character, but neither 1 nor [ starts a plain name.
bool IsNameStart(char16_t c)
{
    return IsNameContinue(c) && !IsDigit(c) && c != u'[';
}

// Inside [..] and "..": no line break, quote or bracket.
bool IsQuotedNameChar(char16_t c)
{
    return c != u'\r' && c != u'\n' && c != u'\'' && c != u'"' && c != u'[' && c != u']';
}

// Splits the text into tokens in a single pass. It keeps a reference to the text, so the text must
// outlive the scanner.
class TDLExprScanner
{
public:
    explicit TDLExprScanner(const QString& text) : FText(text) {}

    // The list is never empty and its last token is symEOF or symNoSym. The parser relies on this
    // end mark to stay inside the list. Nothing is scanned after an unreadable symbol, since the
    // parse can't get past it.
    std::vector<TToken> Tokens()
    {
        std::vector<TToken> tokens;
        for (;;) {
            TToken token = Next();
            tokens.push_back(token);
            if (token.Sym == symEOF || token.Sym == symNoSym)
                return tokens;
        }
    }

private:
    // Returns 0 past the end, so the scanning methods can look ahead without checking bounds.
    // Where a 0 in the text itself must be told from the end, the caller compares the position
    // with the size as well.
    char16_t At(qsizetype i) const { return i < FText.size() ? FText[i].unicode() : 0; }

    // All movement of FPos goes through here so that line counting stays right, also for a string
    // that contains a line feed. The count must not reach beyond the end of the text.
    void Advance(qsizetype count)
    {
        for (; count > 0; --count, ++FPos) {
            if (FText[FPos] == u'\n') {
                ++FLine;
                FLineStart = FPos + 1;
            }
        }
    }

    TToken Next()
    {
        while (FPos < FText.size() && IsBlank(At(FPos)))
            Advance(1);
        // The position is noted after the blanks and before the symbol is read, so errors point at
        // the symbol itself.
        TToken token;
        token.Pos = FPos;
        token.Line = FLine;
        token.Col = int(FPos - FLineStart) + 1;
        if (FPos >= FText.size()) {
            token.Sym = symEOF;
            return token;
        }
        qsizetype end = FPos;
        // Scan leaves FPos alone and reports its end instead; the length is taken from the two
        // before Advance moves on.
        token.Sym = Scan(end, token.Text);
        token.Len = end - FPos;
        Advance(token.Len);
        return token;
    }

    // Reads the symbol at FPos; end is set past it.
    TSym Scan(qsizetype& end, QString& text) const
    {
        const char16_t c = At(FPos);
        end = FPos + 1;
        switch (c) {
        case u'=':
            return symEq;
        case u'+':
            return symPlus;
        case u'-':
            return symMinus;
        case u'*':
            return symStar;
        case u'/':
            return symSlash;
        case u',':
            return symComma;
        case u'(':
            return symLParen;
        case u')':
            return symRParen;
        // The longer symbol wins: "<=" is one symbol, not "<" followed by "=". After the step, the
        // character just passed decides between symNe and symLe.
        case u'<':
            if (At(end) == u'>' || At(end) == u'=') {
                ++end;
                return At(end - 1) == u'>' ? symNe : symLe;
            }
            return symLt;
        case u'>':
            if (At(end) == u'=') {
                ++end;
                return symGe;
            }
            return symGt;
        case u'\'':
            return ScanString(end, text);
        case u'"':
            return ScanQuotedName(u'"', end, text);
        case u'[':
            return ScanQuotedName(u']', end, text);
        default:
            break;
        }
        // A sign is never part of a number: "-5" gives symMinus and symInt, and the parser does
        // the negating. The point is tested here because it can't begin a name, so that ".5" is
        // read as a number.
        if (IsDigit(c) || c == u'.')
            return ScanNumber(end, text);
        if (IsNameStart(c)) {
            // The whole word is read before it is compared with the keywords, so "ORDER" is a name
            // and not OR followed by "DER".
            while (IsNameContinue(At(end)))
                ++end;
            text = FText.mid(FPos, end - FPos);
            for (const TSym keyword : Keywords) {
                if (text.compare(QStringView(SymbolNames[keyword]), Qt::CaseInsensitive) == 0 &&
                    IsAsciiWord(text))
                    return keyword;
            }
            return symIdent;
        }
        return symNoSym;
    }

    // Ignoring case also folds some characters beyond ASCII onto ASCII letters: the Kelvin sign
    // equals "k", so a word spelled with it would match LIKE. This test keeps such a word a name.
    static bool IsAsciiWord(const QString& text)
    {
        for (QChar c : text) {
            if (c.unicode() >= 128)
                return false;
        }
        return true;
    }

    // Gives the string's value without its outer quotes, with each doubled quote turned into one:
    // 'it''s' yields it's. A carriage return or the end of the text before the closing quote makes
    // the symbol unreadable, while a line feed is kept as part of the value.
    TSym ScanString(qsizetype& end, QString& text) const
    {
        text.clear();
        for (;;) {
            const char16_t c = At(end);
            // The size is compared as well because At gives 0 both at the end and for a 0
            // character inside the string, and only the first may stop the loop.
            if (end >= FText.size() || c == u'\r')
                return symNoSym;
            ++end;
            if (c == u'\'') {
                // A quote followed by another quote is content: the second is skipped and the
                // first appended below. A quote followed by anything else closes the string.
                if (At(end) != u'\'')
                    return symString;
                ++end;
            }
            text.append(QChar(c));
        }
    }

    // A [..] or ".." name; a bracketed name of plain-name characters may run on into
    // further plain-name characters ([a]b is one name).
    TSym ScanQuotedName(char16_t close, qsizetype& end, QString& text) const
    {
        bool plainInside = true;
        while (end < FText.size() && IsQuotedNameChar(At(end))) {
            plainInside = plainInside && IsNameContinue(At(end));
            ++end;
        }
        // The first test refuses an empty name such as []. The second covers both a character not
        // allowed inside and a missing end, where At returns 0.
        if (end == FPos + 1 || At(end) != close)
            return symNoSym;
        ++end;
        // Only a plain bracketed name runs on. In [a b]c the blank inside ends the name at the
        // bracket, and c becomes the next symbol.
        if (close == u']' && plainInside) {
            while (IsNameContinue(At(end)))
                ++end;
        }
        // Brackets or double quotes stay in the text, so the resolving handlers receive the name
        // exactly as it was written.
        text = FText.mid(FPos, end - FPos);
        return symIdent;
    }

    // Reads digits, then an optional point with digits, then an optional exponent. "12" is symInt;
    // "1.", ".5" and "1e3" are symFloat; "1e" is the integer 1 followed by the name e. Range is
    // not checked here but in ParseFactor.
    TSym ScanNumber(qsizetype& end, QString& text) const
    {
        end = FPos;
        while (IsDigit(At(end)))
            ++end;
        const bool intDigits = end > FPos;
        bool isFloat = false;
        if (At(end) == u'.') {
            // A second position is used so that end stays put until it is certain that there is a
            // digit on at least one side of the point.
            qsizetype after = end + 1;
            while (IsDigit(At(after)))
                ++after;
            if (!intDigits && after == end + 1)
                return symNoSym; // a lone "."
            end = after;
            isFloat = true;
        }
        // An exponent needs at least one digit; otherwise the number ends before the "e".
        if (At(end) == u'E' || At(end) == u'e') {
            qsizetype digits = end + 1;
            if (At(digits) == u'+' || At(digits) == u'-')
                ++digits;
            if (IsDigit(At(digits))) {
                end = digits;
                while (IsDigit(At(end)))
                    ++end;
                isFloat = true;
            }
        }
        text = FText.mid(FPos, end - FPos);
        return isFloat ? symFloat : symInt;
    }

    const QString& FText;
    qsizetype FPos = 0;
    qsizetype FLineStart = 0;
    int FLine = 1;
};

// Stops the parse at the first syntax error.
struct TSyntaxError
{
    // Thrown by Fail and caught in Parse, so callers of the parser find it in the program's error
    // list.
    TDLExprError Error;
};

} // namespace

namespace {

// Recursive descent with the usual precedence, lowest first:
// OR, AND, NOT, comparison/IS/LIKE/BETWEEN/IN, + -, * /, unary + -.
class TParser
{
public:
    TParser(const TDLExpr& owner, std::vector<TToken> tokens, TDLExpr::TProgram& program)
        : FOwner(owner), FTokens(std::move(tokens)), FProgram(program)
    {}

    // The whole text must be used up: in "a = 1 b" the condition ends before b, and Parse reports
    // "EOF expected" there.
    void Parse()
    {
        try {
            FProgram.Root = ParseOr();
            if (Sym() != symEOF)
                Fail(symEOF);
        } catch (const TSyntaxError& error) {
            // Nodes added before the error stay in the vector, so Root, and not the number of
            // nodes, tells whether the program can be evaluated.
            FProgram.Root = -1;
            FProgram.Errors.push_back(error.Error);
        }
    }

private:
    TSym Sym() const { return FTokens[FIndex].Sym; }
    const TToken& Current() const { return FTokens[FIndex]; }
    // Stays on the last token once it is reached, so FIndex remains a valid index however often
    // this is called.
    void Get()
    {
        if (FIndex + 1 < FTokens.size())
            ++FIndex;
    }
    void Expect(TSym sym)
    {
        if (Sym() != sym)
            Fail(sym);
        Get();
    }

    // Reports the position of the current token. Callers must therefore fail before they call Get,
    // or the error would point behind its cause.
    [[noreturn]] void Fail(int code, const QString& data = QString()) const
    {
        TSyntaxError error;
        error.Error.Code = code;
        error.Error.Line = Current().Line;
        error.Error.Col = Current().Col;
        error.Error.Data = data;
        error.Error.Message = FOwner.ErrorStr(code, data);
        throw error;
    }

    // Stores a node and returns its index. Operands have to be added first, as their Boolean and
    // Depth are read here, which means that they have lower indexes than the node using them.
    // References into the vector may be invalid afterwards, because it can grow.
    int Add(TNode node)
    {
        node.Boolean = IsBooleanNode(node);
        int below = 0;
        // Unused operands are negative and are skipped.
        for (const int child : {node.A, node.B, node.C})
            below = child >= 0 ? std::max(below, FProgram.Nodes[child].Depth) : below;
        for (const int child : node.List)
            below = std::max(below, FProgram.Nodes[child].Depth);
        // A leaf has depth 1 and a node one more than its deepest operand. This catches what
        // TNesting can't: "1+1+1" is parsed in a loop, without nesting, yet each further + puts
        // another level on the tree. With 999 such signs the depth is 1000 and allowed; one more
        // fails.
        node.Depth = below + 1;
        if (node.Depth > MaxNestingDepth)
            Fail(errNesting);
        FProgram.Nodes.push_back(std::move(node));
        return int(FProgram.Nodes.size() - 1);
    }
    // Tells whether the node's value can only be True, False or Null, in which case Eval may
    // compute it through Condition. The answer is built bottom up from the operands.
    bool IsBooleanNode(const TNode& node) const
    {
        switch (node.Op) {
        case TOp::Const:
            return node.Constant.IsNull() || node.Constant.TryGet<bool>();
        // A name's type is unknown while parsing, so it can't count as Boolean. It may turn out to
        // be an integer, for which NOT, AND and OR work on bits.
        case TOp::Ident:
        case TOp::Neg:
        case TOp::Add:
        case TOp::Sub:
        case TOp::Mul:
        case TOp::Div:
            return false;
        case TOp::Not:
            return FProgram.Nodes[node.A].Boolean;
        case TOp::And:
        case TOp::Or:
            return std::all_of(node.List.begin(), node.List.end(),
                               [this](int operand) { return FProgram.Nodes[operand].Boolean; });
        default:
            return true;
        }
    }

    // Operations with one operand pass -1 for b, which Add skips.
    int Binary(TOp op, int a, int b)
    {
        TNode node;
        node.Op = op;
        node.A = a;
        node.B = b;
        return Add(std::move(node));
    }
    int Constant(TVariant value)
    {
        TNode node;
        node.Op = TOp::Const;
        node.Constant = std::move(value);
        return Add(std::move(node));
    }

    // Counts one level of nesting while it lives; past the limit the parse stops.
    class TNesting
    {
    public:
        // When Fail throws here, the object was never completed and its destructor doesn't run, so
        // FDepth stays one too high. That does no harm, as the throw ends the parse.
        explicit TNesting(TParser& parser) : FParser(parser)
        {
            if (++FParser.FDepth > MaxNestingDepth)
                FParser.Fail(errNesting);
        }
        ~TNesting() { --FParser.FDepth; }
        TNesting(const TNesting&) = delete;
        TNesting& operator=(const TNesting&) = delete;

    private:
        TParser& FParser;
    };

    // A chain of ORs (ANDs) is one node, so a long chain does not count as nesting.
    int ParseChain(TOp op, TSym sym, int (TParser::*operand)())
    {
        // A single operand is returned as it is, without a node around it. A node of this kind
        // therefore has at least two entries in List, and the evaluator can take the first without
        // checking. "a OR b OR c" becomes one node with three entries.
        const int first = (this->*operand)();
        if (Sym() != sym)
            return first;
        TNode node;
        node.Op = op;
        node.List.push_back(first);
        while (Sym() == sym) {
            Get();
            node.List.push_back((this->*operand)());
        }
        return Add(std::move(node));
    }

    int ParseOr() { return ParseChain(TOp::Or, symOr, &TParser::ParseAnd); }

    int ParseAnd() { return ParseChain(TOp::And, symAnd, &TParser::ParseNot); }

    // NOT takes a whole comparison as its operand but stops before AND: "NOT a = 1 AND b = 2"
    // means (NOT (a = 1)) AND (b = 2). Repeated NOTs recurse, so each counts as a level.
    int ParseNot()
    {
        if (Sym() == symNot) {
            const TNesting nesting(*this);
            Get();
            // Checked up front so that a missing operand is reported as "invalid Factor"; the
            // normal way down through ParseMultiplicative would call it "invalid Term".
            RequireOperand(errInvalidFactor);
            return Binary(TOp::Not, ParseNot(), -1);
        }
        return ParsePredicate();
    }

    // Loops so that a finished test can be the left side of the next: "a = b = c" is read as (a =
    // b) = c.
    int ParsePredicate()
    {
        int left = ParseAdditive();
        for (;;) {
            switch (Sym()) {
            case symEq:
            case symNe:
            case symLt:
            case symLe:
            case symGt:
            case symGe: {
                const TSym sym = Sym();
                Get();
                // Lists the operations in the order of the symbols from symEq to symLe: symNe is 8
                // and symEq is 5, so entry 3, TOp::Ne, is used.
                static constexpr std::array<TOp, 6> Ops = {TOp::Eq, TOp::Gt, TOp::Lt,
                                                           TOp::Ne, TOp::Ge, TOp::Le};
                left = Binary(Ops[sym - symEq], left, ParseAdditive());
                break;
            }
            case symIs: {
                Get();
                const bool negated = Sym() == symNot;
                if (negated)
                    Get();
                Expect(symNull);
                left = Binary(negated ? TOp::IsNotNull : TOp::IsNull, left, -1);
                break;
            }
            case symNot:
                // After an operand, NOT is accepted only before LIKE. "x NOT IN (1)" stops at IN;
                // the negation goes in front instead, as in "NOT x IN (1)".
                Get();
                Expect(symLike);
                left = LikeNode(TOp::NotLike, left);
                break;
            case symLike:
                Get();
                left = LikeNode(TOp::Like, left);
                break;
            case symBetween: {
                Get();
                // The bounds are read as sums, which never consume AND. In "x BETWEEN 1 AND 5 AND
                // y = 2" the first AND is left for Expect and the second for ParseAnd.
                const int low = ParseAdditive();
                Expect(symAnd);
                const int high = ParseAdditive();
                left = Binary(TOp::Between, left, low);
                FProgram.Nodes[left].C = high;
                break;
            }
            case symIn:
                Get();
                left = ParseInList(left);
                break;
            default:
                return left;
            }
        }
    }

    // A text constant as pattern is made ready for matching once.
    int LikeNode(TOp op, int left)
    {
        const int pattern = ParseAdditive();
        const int node = Binary(op, left, pattern);
        // Both references are taken only after the last Add, because adding a node may move the
        // vector's contents.
        TNode& like = FProgram.Nodes[node];
        const TNode& patternNode = FProgram.Nodes[pattern];
        if (const QString* text = patternNode.Constant.TryGet<QString>();
            patternNode.Op == TOp::Const && text) {
            like.Pattern = *text;
            // The scanner has already turned doubled quotes into single ones, so this acts on
            // pairs still present in the value: 'a''''b' is scanned as a''b and matched as a'b.
            like.Pattern.replace(QStringLiteral("''"), QStringLiteral("'"));
            like.ConstPattern = true;
        }
        return node;
    }

    // "x IN (1, 2)", or without parentheses "x IN 1, 2".
    int ParseInList(int left)
    {
        TNode node;
        node.Op = TOp::In;
        node.A = left;
        // A parenthesis right after IN always opens the list, not an expression: "x IN (1) + 2"
        // stops at the + with "EOF expected". At least one item is required, so the list is never
        // empty.
        const bool parenthesised = Sym() == symLParen;
        if (parenthesised)
            Get();
        node.List.push_back(ParseAdditive());
        while (Sym() == symComma) {
            Get();
            node.List.push_back(ParseAdditive());
        }
        if (parenthesised)
            Expect(symRParen);
        return Add(std::move(node));
    }

    // The loop groups from the left: 10 - 3 - 2 is (10 - 3) - 2, which is 5.
    int ParseAdditive()
    {
        int left = ParseMultiplicative();
        while (Sym() == symPlus || Sym() == symMinus) {
            const TOp op = Sym() == symPlus ? TOp::Add : TOp::Sub;
            Get();
            left = Binary(op, left, ParseMultiplicative());
        }
        return left;
    }

    int ParseMultiplicative()
    {
        // The error code says where an operand was missing: the first of a product gives "invalid
        // Term", one after * or / "invalid Factor".
        int left = ParseUnary(errInvalidTerm);
        while (Sym() == symStar || Sym() == symSlash) {
            const TOp op = Sym() == symStar ? TOp::Mul : TOp::Div;
            Get();
            left = Binary(op, left, ParseUnary(errInvalidFactor));
        }
        return left;
    }

    static bool StartsFactor(TSym sym)
    {
        switch (sym) {
        case symIdent:
        case symInt:
        case symFloat:
        case symString:
        case symNull:
        case symTrue:
        case symFalse:
        case symLParen:
            return true;
        default:
            return false;
        }
    }

    // Signs and NOT are allowed too, since they can begin the operand that follows a NOT.
    void RequireOperand(int errorCode) const
    {
        if (!StartsFactor(Sym()) && Sym() != symPlus && Sym() != symMinus && Sym() != symNot)
            Fail(errorCode);
    }

    // A plus sign leaves no node behind; the operand's index is returned unchanged. A minus adds a
    // Neg node, even over a constant. Each sign recurses and so counts as a level.
    int ParseUnary(int errorCode)
    {
        if (Sym() == symMinus || Sym() == symPlus) {
            const TNesting nesting(*this);
            const bool negate = Sym() == symMinus;
            Get();
            const int operand = ParseUnary(errInvalidFactor);
            return negate ? Binary(TOp::Neg, operand, -1) : operand;
        }
        if (Sym() == symNot)
            Fail(errorCode); // NOT binds looser than comparisons: only at the start of a condition
        return ParseFactor(errorCode);
    }

    int ParseFactor(int errorCode)
    {
        // Get moves only FIndex and not the tokens, so this reference stays valid after it.
        const TToken& token = Current();
        switch (token.Sym) {
        case symIdent: {
            TNode node;
            node.Op = TOp::Ident;
            node.Name = token.Text;
            // A name is bound while parsing, in order of preference: a typed field with a usable
            // reader, then a handle, and otherwise nothing, so that Ref asks for the value by
            // name. The answers are kept in the program until it is rebuilt. Each occurrence is
            // resolved by itself: "a = 1 OR a = 2" asks twice and may store two fields.
            if (FOwner.OnResolveField) {
                TDLExprField field = FOwner.OnResolveField(node.Name);
                if (HasReader(field)) {
                    node.Field = int(FProgram.Fields.size());
                    FProgram.Fields.push_back(std::move(field));
                }
            }
            if (node.Field < 0 && FOwner.OnResolveIdentifier && FOwner.OnGetFieldValue)
                node.Handle = FOwner.OnResolveIdentifier(node.Name);
            Get();
            return Add(std::move(node));
        }
        case symInt: {
            // The sign is not part of the digits, so these alone must fit a signed 64-bit integer.
            // Larger ones give errNumber with the digits as data.
            std::int64_t value = 0;
            const QByteArray digits = token.Text.toLatin1();
            const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            if (result.ec != std::errc() || result.ptr != digits.data() + digits.size())
                Fail(errNumber, token.Text);
            Get();
            // The smallest fitting type is chosen: 2147483647 becomes a 32-bit constant,
            // 2147483648 a 64-bit one. 32-bit constants can use the short cut for two 32-bit
            // integers in CompareValues.
            if (value <= std::numeric_limits<std::int32_t>::max())
                return Constant(TVariant(std::int32_t(value)));
            return Constant(TVariant(value));
        }
        case symFloat: {
            double value = 0;
            const QByteArray digits = token.Text.toLatin1();
            const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // A literal beyond the range of a double, such as 1e999, is an error and never becomes
            // infinity.
            if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() ||
                !std::isfinite(value))
                Fail(errNumber, token.Text);
            Get();
            return Constant(TVariant(value));
        }
        case symString: {
            const QString text = token.Text;
            Get();
            return Constant(TVariant(text));
        }
        case symNull:
            Get();
            return Constant(TVariant::Null());
        case symTrue:
        case symFalse: {
            const bool value = token.Sym == symTrue;
            Get();
            return Constant(TVariant(value));
        }
        // Parentheses add no node: the grouping lives in the shape of the tree. They still recurse
        // through ParseOr, hence the nesting count.
        case symLParen: {
            const TNesting nesting(*this);
            Get();
            const int inner = ParseOr();
            Expect(symRParen);
            return inner;
        }
        default:
            Fail(errorCode);
        }
    }

    // ReadField calls the reader of the field's kind without testing it, so a field lacking that
    // reader is refused here and its name falls back to the other handlers. With a Record no
    // reader is needed, only a kind.
    static bool HasReader(const TDLExprField& field)
    {
        using K = TDLExprField::TKind;
        if (field.Record)
            return field.Kind != K::None;
        switch (field.Kind) {
        case K::Int32:
        case K::Int64:
        case K::Boolean:
            return bool(field.ReadInteger);
        case K::Double:
            return bool(field.ReadDouble);
        case K::Text:
            return bool(field.ReadText);
        case K::None:
            break;
        }
        return false;
    }

    const TDLExpr& FOwner;
    std::vector<TToken> FTokens;
    std::size_t FIndex = 0;
    TDLExpr::TProgram& FProgram;
    int FDepth = 0; // the nesting levels open at the current symbol
};

} // namespace

// --- Values -------------------------------------------------------------------------

static bool IsNullish(const TVariant& v)
{
    // Null and the unassigned state count as the same missing value throughout the evaluation.
    return v.IsNull() || v.IsEmpty();
}

// The integers the filter computes with as 64-bit signed values.
static bool IsIntegerType(const TVariant& v)
{
    return IsInt64VarType(v.VarType());
}

static bool IsTextType(const TVariant& v)
{
    return v.VarType() == varUString || v.VarType() == varString;
}

// Results take the smaller integer type when they fit: 2147483647 + 1 leaves 32 bits and is
// returned as a 64-bit 2147483648.
static TVariant IntegerResult(std::int64_t value)
{
    if (value >= std::numeric_limits<std::int32_t>::min() &&
        value <= std::numeric_limits<std::int32_t>::max())
        return TVariant(std::int32_t(value));
    return TVariant(value);
}

// + - * on two non-null values: texts concatenate under "+", integers stay integers
// while they fit 64 bits, a date moved by a number stays a date, everything else is a
// double (texts read with "." as decimal separator).
static TVariant Arithmetic(TOp op, const TVariant& a, const TVariant& b)
{
    // One missing operand makes the whole result Null, for texts under "+" as well.
    if (IsNullish(a) || IsNullish(b))
        return TVariant::Null();
    // Only "+" joins texts: '3' + '2' is '32', whereas '3' * '2' goes on to the doubles and gives
    // 6.
    if (op == TOp::Add && IsTextType(a) && IsTextType(b))
        return TVariant(a.AsString() + b.AsString());
    if (IsIntegerType(a) && IsIntegerType(b)) {
        const std::int64_t x = a.AsInt64();
        const std::int64_t y = b.AsInt64();
        std::int64_t r = 0;
        // The builtins report an overflow instead of causing undefined behaviour. The wrapped
        // value in r is then ignored and the calculation is repeated in doubles, which keeps the
        // size of the result but loses its lowest digits.
        const bool overflow = op == TOp::Add   ? __builtin_add_overflow(x, y, &r)
                              : op == TOp::Sub ? __builtin_sub_overflow(x, y, &r)
                                               : __builtin_mul_overflow(x, y, &r);
        if (!overflow)
            return IntegerResult(r);
    }
    const double x = a.AsDouble();
    const double y = b.AsDouble();
    const double r = op == TOp::Add ? x + y : op == TOp::Sub ? x - y : x * y;
    const bool aDate = a.VarType() == varDate;
    const bool bDate = b.VarType() == varDate;
    // True when exactly one side is a date. The difference of two dates is therefore a plain
    // number of days, and a product with a date is a plain number too.
    if (op != TOp::Mul && aDate != bDate)
        return TVariant(TDateTime(r));
    return TVariant(r);
}

// Always calculates in doubles, so 7 / 2 is 3.5 even for integers. A zero divisor gives Null
// rather than an error or infinity.
static TVariant Divide(const TVariant& a, const TVariant& b)
{
    if (IsNullish(a) || IsNullish(b))
        return TVariant::Null();
    const double divisor = b.AsDouble();
    if (divisor == 0)
        return TVariant::Null();
    return TVariant(a.AsDouble() / divisor);
}

static TVariant Negate(const TVariant& v)
{
    if (IsNullish(v))
        return TVariant::Null();
    if (IsIntegerType(v) || v.VarType() == varBoolean) {
        const std::int64_t x = v.AsInt64();
        // The smallest 64-bit integer has no positive counterpart, and negating it would overflow;
        // it goes on to the double below.
        if (x != std::numeric_limits<std::int64_t>::min())
            return IntegerResult(-x);
    }
    if (v.VarType() == varDate)
        return TVariant(TDateTime(-v.AsDouble()));
    return TVariant(-v.AsDouble());
}

static TVariant LogicalNot(const TVariant& v)
{
    if (IsNullish(v))
        return TVariant::Null();
    // For integers NOT inverts the bits: NOT 5 is -6. Any other value is read as a Boolean and
    // inverted.
    if (IsIntegerType(v))
        return IntegerResult(~v.AsInt64());
    return TVariant(!v.AsBoolean());
}

// Maps a relationship to the sign that Relate expects, with Unordered for values that can't be
// ranked.
constexpr int SignOf(TVariantRelationship relationship)
{
    switch (relationship) {
    case TVariantRelationship::vrLessThan:
        return -1;
    case TVariantRelationship::vrEqual:
        return 0;
    case TVariantRelationship::vrGreaterThan:
        return 1;
    default:
        return Unordered;
    }
}

// Comparison by the variant rules; Null equals only Null and orders against nothing.
static bool CompareValues(TOp op, const TVariant& a, const TVariant& b)
{
    // The common field-against-constant cases, answered as the variant rules would.
    if (const auto* x = a.TryGet<std::int32_t>()) {
        // Subtracting two comparisons gives the sign without the overflow that *x - *y could have:
        // 3 against 5 is 0 - 1, which is -1.
        if (const auto* y = b.TryGet<std::int32_t>())
            return Relate(op, (*x > *y) - (*x < *y));
    }
    if (const auto* x = a.TryGet<QString>()) {
        if (const auto* y = b.TryGet<QString>()) {
            const int c = x->compare(*y, Qt::CaseSensitive);
            return Relate(op, (c > 0) - (c < 0));
        }
    }
    const bool aNull = IsNullish(a);
    const bool bNull = IsNullish(b);
    // The answer is always definite, unlike in SQL: with a missing x, "x = NULL" is true and "x <
    // 5" is false, and with x = 5, "x <> NULL" is true.
    if (aNull || bNull) {
        if (op == TOp::Eq)
            return aNull && bNull;
        if (op == TOp::Ne)
            return aNull != bNull;
        return false;
    }
    return Relate(op, SignOf(VarCompareValue(a, b)));
}

// Three-valued truth of an AND/OR operand: 1 true, 0 false, -1 unknown (Null).
static int Truth(const TVariant& v)
{
    if (const bool* known = v.TryGet<bool>())
        return *known ? 1 : 0;
    if (IsNullish(v))
        return -1;
    // Numbers, texts and other values that are not Boolean count by their conversion to Boolean.
    return v.AsBoolean() ? 1 : 0;
}

static TVariant FromTruth(int truth)
{
    return truth < 0 ? TVariant::Null() : TVariant(truth > 0);
}

// A typed field's value as the variant its kind stands for; Null when the reader says so.
static void ReadField(const TDLExprField& field, TVariant& value)
{
    // A field with a Record is read through TFieldAt, the others through their own reader. When
    // the read reports no value, the variant is left untouched, so the caller has to set it to
    // Null beforehand.
    const std::optional<TFieldAt> at = field.Record ? std::optional<TFieldAt>(field) : std::nullopt;
    switch (field.Kind) {
    case TDLExprField::TKind::Double:
        if (double d = 0; at ? at->Get(d) : field.ReadDouble(d))
            value = TVariant(d);
        return;
    case TDLExprField::TKind::Text:
        // A view of the owner's text, as OnGetIdentifier may hand out: Execute copies a
        // text result before it returns.
        if (QStringView text; at ? at->Get(text) : field.ReadText(text))
            value = TVariant(QString::fromRawData(text.data(), text.size()));
        return;
    default:
        // The integer kinds and Boolean share one 64-bit read; the kind only decides the type of
        // the variant. The kind None doesn't get here, as HasReader refuses it.
        if (std::int64_t i = 0; at ? at->Get(i) : field.ReadInteger(i)) {
            if (field.Kind == TDLExprField::TKind::Int32)
                value = TVariant(std::int32_t(i));
            else if (field.Kind == TDLExprField::TKind::Boolean)
                value = TVariant(i != 0);
            else
                value = TVariant(i);
        }
        return;
    }
}

// Reads date-and-time text in the expression's formats: the date's fields in the order
// the date format names them, an optional time "h:n[:s[.fraction]]" after a blank.
static std::optional<TDateTime> ReadDateTime(const QString& text, const QString& dateFormat,
                                             QChar dateSeparator, QChar timeSeparator, QChar decimalSeparator)
{
    // The text is split at its first blank into date and time. Text that doesn't fit the formats,
    // or names a day or time that doesn't exist, gives an empty result, which DateOperand turns
    // into an exception.
    const QString trimmed = text.trimmed();
    const qsizetype blank = trimmed.indexOf(u' ');
    const QString datePart = blank < 0 ? trimmed : trimmed.left(blank);
    const QString timePart = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();

    const auto readNumber = [](QStringView digits, int& value) {
        // Nine digits at most, so that the sum can't overflow an int. Signs and inner blanks fail
        // the digit test.
        if (digits.isEmpty() || digits.size() > 9)
            return false;
        value = 0;
        for (QChar c : digits) {
            if (!IsDigit(c.unicode()))
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        return true;
    };

    const QStringList fields = datePart.split(dateSeparator);
    if (fields.size() != 3)
        return std::nullopt;
    const QString lower = dateFormat.toLower();
    // Pairs each letter's place in the format with its slot in ymd, and sorting by place gives the
    // order of the fields. For "d/m/y" the places are d 0, m 2 and y 4, so the first field goes to
    // slot 2, the second to slot 1 and the third to slot 0.
    std::array<std::pair<qsizetype, int>, 3> order = {
        {{lower.indexOf(u'y'), 0}, {lower.indexOf(u'm'), 1}, {lower.indexOf(u'd'), 2}}};
    std::sort(order.begin(), order.end());
    std::array<int, 3> ymd{};
    for (int i = 0; i < 3; ++i) {
        if (!readNumber(fields[i], ymd[order[i].second]))
            return std::nullopt;
    }
    const QDate date(ymd[0], ymd[1], ymd[2]);
    if (!date.isValid())
        return std::nullopt;

    int msecs = 0;
    if (!timePart.isEmpty()) {
        // The fraction is cut off before splitting, as it follows the decimal separator and not
        // the time separator.
        const qsizetype dot = timePart.indexOf(decimalSeparator);
        const QStringList hms = (dot < 0 ? timePart : timePart.left(dot)).split(timeSeparator);
        if (hms.size() < 2 || hms.size() > 3)
            return std::nullopt;
        // Starts at zero, so a time without seconds means the full minute.
        std::array<int, 3> parts{};
        for (qsizetype i = 0; i < hms.size(); ++i) {
            if (!readNumber(hms[i], parts[i]))
                return std::nullopt;
        }
        int ms = 0;
        if (dot >= 0) {
            // A fraction of a second: ".5" is 500 ms, digits beyond the third dropped.
            const QString fraction = (timePart.mid(dot + 1) + QStringLiteral("00")).left(3);
            // Padding would let an empty fraction pass as zero, hence the test for a separator
            // with nothing behind it. A fraction also needs seconds in front of it.
            if (timePart.size() == dot + 1 || !readNumber(fraction, ms) || hms.size() != 3)
                return std::nullopt;
            // readNumber saw only the first three characters; the dropped ones must be digits as
            // well.
            for (QChar c : timePart.mid(dot + 1)) {
                if (!IsDigit(c.unicode()))
                    return std::nullopt;
            }
        }
        const QTime time(parts[0], parts[1], parts[2], ms);
        if (!time.isValid())
            return std::nullopt;
        msecs = time.msecsSinceStartOfDay();
    }
    // A TDateTime is a count of days from this zero date with the time as a fraction: 6:00 is
    // 21600000 of 86400000 ms, or 0.25.
    const double days = double(QDate(1899, 12, 30).daysTo(date));
    const double fraction = msecs / 86400000.0;
    // Before the zero date the whole part is negative, but the fraction still counts forward
    // through the day, so it is subtracted: day -2 at 6:00 is -2.25.
    return TDateTime(days < 0 ? days - fraction : days + fraction);
}

// --- Evaluation ---------------------------------------------------------------------

namespace {

// Walks the nodes for the current record. Eval produces variants and Condition plain truth values;
// each hands over to the other where the other form fits better. The program is only read, so a
// new evaluator can be made for each evaluation.
class TEvaluator
{
public:
    TEvaluator(const TDLExpr& owner, const TDLExpr::TProgram& program)
        : FOwner(owner), FNodes(program.Nodes), FProgram(program)
    {}

    TVariant Eval(int index)
    {
        const TNode& node = FNodes[index];
        // Nodes known to be Boolean go through Condition, which can use the compiled closures.
        // Constants are left out because their variant is ready to return.
        if (node.Boolean && node.Op != TOp::Const)
            return FromTruth(Condition(index));
        switch (node.Op) {
        case TOp::Const:
            return node.Constant;
        case TOp::Ident: {
            // Ref returns a reference to this local; the return copies it before the local ends.
            TVariant value;
            return Ref(index, value);
        }
        case TOp::Neg:
            return Negate(Eval(node.A));
        case TOp::Not:
            return LogicalNot(Eval(node.A));
        case TOp::Add:
        case TOp::Sub:
        case TOp::Mul:
            // Both sides are evaluated even if one is Null, and C++ leaves open which comes first,
            // so handlers must not depend on the order in which they are called.
            return Arithmetic(node.Op, Eval(node.A), Eval(node.B));
        case TOp::Div:
            return Divide(Eval(node.A), Eval(node.B));
        case TOp::And:
        case TOp::Or:
            return Logical(node);
        default:
            return FromTruth(Condition(index));
        }
    }

private:
    // The value of a constant or a field without copying a constant; other nodes are
    // evaluated into scratch.
    const TVariant& Ref(int index, TVariant& scratch)
    {
        const TNode& node = FNodes[index];
        if (node.Op == TOp::Const)
            return node.Constant;
        if (node.Op == TOp::Ident) {
            // Field readers and handlers may leave the value alone, and scratch may still hold an
            // earlier one, as in the loop over an IN list. Setting Null first makes "no answer"
            // mean Null.
            scratch = TVariant::Null();
            // Follows the preference used when the name was resolved. A name with neither field
            // nor handle is asked for by its text, and stays Null without a handler for that.
            if (node.Field >= 0)
                ReadField(FProgram.Fields[std::size_t(node.Field)], scratch);
            else if (node.Handle >= 0 && FOwner.OnGetFieldValue)
                FOwner.OnGetFieldValue(node.Handle, scratch);
            else if (FOwner.OnGetIdentifier)
                FOwner.OnGetIdentifier(node.Name, scratch);
            return scratch;
        }
        scratch = Eval(index);
        return scratch;
    }

    // The three-valued truth of a node (1, 0, -1 for Null), computed without building
    // variants for the conditions in between.
    int Condition(int index)
    {
        // Fast runs parallel to the nodes and holds null where a node has no closure. It has to be
        // filled before evaluation, which Prepared ensures by compiling before it stores the
        // program.
        if (const TFastCondition* fast = FProgram.Fast[std::size_t(index)])
            return fast->Truth();
        const TNode& node = FNodes[index];
        // Scratch values only where a case needs them: And and Or, the inner nodes of
        // every filter, make none.
        switch (node.Op) {
        case TOp::Eq:
        case TOp::Ne:
        case TOp::Lt:
        case TOp::Le:
        case TOp::Gt:
        case TOp::Ge: {
            // Each operand has its own scratch, because both references are in use during the
            // comparison.
            TVariant scratchA;
            TVariant scratchB;
            const TVariant& a = Ref(node.A, scratchA);
            const TVariant& b = Ref(node.B, scratchB);
            // The date may stand on either side. The converted text takes the place of the text it
            // came from, so the operator keeps its direction.
            if (const auto date = DateOperand(a, b))
                return CompareValues(node.Op, a, *date);
            if (const auto date = DateOperand(b, a))
                return CompareValues(node.Op, *date, b);
            return CompareValues(node.Op, a, b);
        }
        case TOp::And:
        case TOp::Or:
            if (node.Boolean) {
                // One False settles an AND and one True an OR. An unknown operand doesn't end the
                // loop, since a later one may still decide: NULL AND FALSE is false, NULL AND TRUE
                // is unknown.
                const int decisive = node.Op == TOp::And ? 0 : 1;
                int result = 1 - decisive;
                for (const int operand : node.List) {
                    const int x = Condition(operand);
                    if (x == decisive)
                        return x;
                    if (x < 0)
                        result = -1;
                }
                return result;
            }
            return Truth(Logical(node));
        case TOp::Not:
            if (node.Boolean) {
                const int x = Condition(node.A);
                // Swaps 0 and 1 and keeps unknown as unknown; a bare 1 - x would turn -1 into 2.
                return x < 0 ? -1 : 1 - x;
            }
            return Truth(LogicalNot(Eval(node.A)));
        case TOp::IsNull:
        case TOp::IsNotNull: {
            TVariant scratch;
            return IsNullish(Ref(node.A, scratch)) == (node.Op == TOp::IsNull) ? 1 : 0;
        }
        case TOp::Like:
        case TOp::NotLike: {
            TVariant scratch;
            // LikeValues is false for a missing source, so NOT LIKE is true for it. The answer is
            // never unknown.
            return LikeValues(Ref(node.A, scratch), node) == (node.Op == TOp::Like) ? 1 : 0;
        }
        case TOp::Between: {
            TVariant scratchA;
            TVariant scratchB;
            const TVariant& v = Ref(node.A, scratchA);
            TVariant scratchC;
            // Both bounds are included. The upper one is evaluated only if the lower test passes,
            // and a missing value or bound gives false, not unknown.
            return CompareValues(TOp::Ge, v, Ref(node.B, scratchB)) &&
                           CompareValues(TOp::Le, v, Ref(node.C, scratchC))
                       ? 1
                       : 0;
        }
        case TOp::In: {
            TVariant scratchA;
            TVariant scratchB;
            const TVariant& v = Ref(node.A, scratchA);
            for (int candidate : node.List) {
                // The first match ends the search, and later items are not evaluated. As Null
                // equals Null here, a missing value is found in "x IN (1, NULL)".
                if (CompareValues(TOp::Eq, v, Ref(candidate, scratchB)))
                    return 1;
            }
            return 0;
        }
        default: {
            TVariant scratch;
            return Truth(Ref(index, scratch));
        }
        }
    }

    // AND and OR of Booleans in three-valued logic, from left to right, stopping early
    // once the result is known; two integers combine bit by bit.
    TVariant Logical(const TNode& node)
    {
        // Serves chains in which an operand may be something other than Boolean, so its result
        // need not be a Boolean: 6 AND 3 is 2, and 6 OR 3 is 7.
        const bool isAnd = node.Op == TOp::And;
        TVariant result = Eval(node.List.front());
        for (std::size_t i = 1; i < node.List.size(); ++i) {
            // Stops only at a Boolean that settles the chain: False for AND, True for OR. An
            // integer never does, since its bits still have to be combined with the rest.
            if (const bool* known = result.TryGet<bool>(); known && *known != isAnd)
                return TVariant(*known);
            result = Combine(isAnd, result, Eval(node.List[i]));
        }
        return result;
    }

    static TVariant Combine(bool isAnd, const TVariant& a, const TVariant& b)
    {
        if (IsIntegerType(a) && IsIntegerType(b))
            return IntegerResult(isAnd ? (a.AsInt64() & b.AsInt64()) : (a.AsInt64() | b.AsInt64()));
        const int x = Truth(a);
        const int y = Truth(b);
        // False is tested before unknown, so False AND Null is False; for OR below, True has the
        // same precedence.
        if (isAnd)
            return FromTruth(x == 0 || y == 0 ? 0 : (x < 0 || y < 0 ? -1 : 1));
        return FromTruth(x == 1 || y == 1 ? 1 : (x < 0 || y < 0 ? -1 : 0));
    }

    bool LikeValues(const TVariant& source, const TNode& node)
    {
        if (IsNullish(source))
            return false;
        // The handler replaces the built-in matching altogether. It gets the pattern's evaluated
        // value and not the prepared text in node.Pattern, and the match fails if it doesn't set
        // the result.
        if (FOwner.OnCustomLike) {
            bool result = false;
            FOwner.OnCustomLike(source, Eval(node.B), result);
            return result;
        }
        // LikeMatch folds letter case itself, so CaseInsensitive changes nothing here.
        const QString* sourceText = source.TryGet<QString>();
        // A text source is used where it is; only other types are converted. sourceText points
        // into source, which therefore has to stay alive during the match.
        const QString text = sourceText ? QString() : VarToStr(source);
        if (node.ConstPattern)
            return LikeMatch(sourceText ? *sourceText : text, node.Pattern, u'%', u'_');
        return Like(sourceText ? *sourceText : text, VarToStr(Eval(node.B)));
    }

    // A date-time compared with text reads the text as a date in the expression's
    // formats: the date read from b, or nothing when no conversion applies.
    std::optional<TVariant> DateOperand(const TVariant& a, const TVariant& b) const
    {
        // The conversion needs a date on one side, text on the other and both formats set.
        // Otherwise the comparison goes on with the values as they are.
        if (!a.TryGet<TDateTime>() || !IsTextType(b) || FOwner.DateFormat().isEmpty() ||
            FOwner.TimeFormat().isEmpty())
            return std::nullopt;
        const QString text = b.AsString();
        const QChar decimal = FOwner.DecimalSeparator().isNull() ? QChar(u'.') : FOwner.DecimalSeparator();
        const auto value =
            ReadDateTime(text, FOwner.DateFormat(), FOwner.DateSeparator(), FOwner.TimeSeparator(), decimal);
        // Text that can't be read as a date is an error, not a failed comparison: the exception
        // passes out through Matches, EqualsTrue or Execute to their caller.
        if (!value)
            throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
        return TVariant(*value);
    }

    const TDLExpr& FOwner;
    const std::vector<TNode>& FNodes;
    const TDLExpr::TProgram& FProgram;
};

} // namespace

// --- TDLExpr ------------------------------------------------------------------------

TDLExpr::TDLExpr() : FValue(TVariant::Null()) {}

TDLExpr::~TDLExpr() = default;

void TDLExpr::SetExpression(const QString& value)
{
    // Setting the same text again keeps the prepared program, which saves a parse and another
    // round of resolving names.
    if (value == FExpression && FProgram)
        return;
    FExpression = value;
    SetProgram(nullptr);
}

// Makes the next use parse again and ask the resolving handlers anew, for instance when the fields
// behind the names have changed.
void TDLExpr::Unprepare()
{
    SetProgram(nullptr);
}

// Replaces the program together with the pointers that Matches uses as a short cut. They point
// into the program, so setting FProgram alone would leave them referring to a destroyed one.
void TDLExpr::SetProgram(std::unique_ptr<TProgram> program)
{
    FProgram = std::move(program);
    FLeanJumps = FProgram ? FProgram->LeanJumps : nullptr;
    // This is the address of the record pointer and not of the record, so the owner can move to
    // another record without the program being touched.
    FLeanRecord = FLeanJumps ? reinterpret_cast<const void* const*>(FProgram->SharedRecord) : nullptr;
    FLeanCustomLike = FProgram && FProgram->CustomLike;
}

// The first character of a format that is not a lower-case ASCII letter.
static void TakeSeparator(const QString& format, QChar& separator)
{
    // For "hh:nn:ss" this is the colon. A format made only of lower-case letters, or an empty one,
    // leaves the separator as it was.
    for (QChar c : format) {
        if (c < u'a' || c > u'z') {
            separator = c;
            return;
        }
    }
}

// Also replaces the date separator when the format contains one, so a separator that should differ
// must be set after the format.
void TDLExpr::SetDateFormat(const QString& value)
{
    FDateFormat = value;
    TakeSeparator(value, FDateSeparator);
}

void TDLExpr::SetTimeFormat(const QString& value)
{
    FTimeFormat = value;
    TakeSeparator(value, FTimeSeparator);
}

// Returns the program for the current text, building it if needed. A failed parse is kept as well,
// so a faulty expression is not parsed again for each record.
const TDLExpr::TProgram& TDLExpr::Prepared()
{
    // Only the presence of a LIKE handler is compared, because the program is compiled differently
    // with and without one.
    if (!FProgram || FProgram->CustomLike != bool(OnCustomLike)) {
        // Built apart and stored only when complete: an exception from a handler or from compiling
        // leaves the previous state in place.
        auto program = std::make_unique<TProgram>();
        TParser(*this, TDLExprScanner(FExpression).Tokens(), *program).Parse();
        CompileConditions(*program, *this);
        SetProgram(std::move(program));
    }
    // Skips the assignment when both lists are empty, the usual case per record, but still clears
    // old errors after a good parse.
    if (!FErrors.empty() || !FProgram->Errors.empty())
        FErrors = FProgram->Errors;
    return *FProgram;
}

namespace {

// Whether a program laid out as jumps accepts the current record.
bool RunProgramJumps(const TDLExpr::TProgram& program)
{
    const TJumpStep* steps = program.Jumps.data();
    // The record pointer is read anew for each run, so the steps see the current record.
    if (program.SharedRecord)
        return RunJumps(steps, steps, *program.SharedRecord);
    return RunOtherJumps(steps, steps);
}

// Whether the program is laid out as jumps for the LIKE handler in force.
bool JumpsReady(const TDLExpr::TProgram* program, bool customLike)
{
    return program && !program->Jumps.empty() && program->CustomLike == customLike;
}

} // namespace

// Per record, a filter laid out as jumps runs them here, before anything that needs a
// frame for variants.
bool TDLExpr::Matches()
{
    // Jumps laid out with a LIKE handler hold no LIKE, but serve only while one is set.
    if (FLeanJumps && bool(OnCustomLike) == FLeanCustomLike) {
        // FLeanJumps is an untyped pointer and gets its type back here. The record is fetched
        // through FLeanRecord on each call.
        const auto* steps = static_cast<const TJumpStep*>(FLeanJumps);
        return RunJumps(steps, steps, *reinterpret_cast<const std::byte* const*>(FLeanRecord));
    }
    const TProgram* program = FProgram.get();
    if (JumpsReady(program, bool(OnCustomLike)))
        return RunOtherJumps(program->Jumps.data(), program->Jumps.data());
    // Also the way taken on first use: without a program there are no jumps, and Accepts prepares
    // one.
    return Accepts(false);
}

bool TDLExpr::EqualsTrue()
{
    // The jumps' value is a Boolean, which equals True only when it is True.
    if (JumpsReady(FProgram.get(), bool(OnCustomLike)))
        return Matches();
    return Accepts(true);
}

// The flag matters only when the nodes are walked. Matches then requires a Boolean True, while
// EqualsTrue accepts any value that the variant rules call equal to True. A compiled program
// yields a plain truth value, for which both agree.
bool TDLExpr::Accepts(bool byVariantEquality)
{
    // Per record, a compiled filter goes straight to its closures.
    if (FProgram && FProgram->FastRoot && FProgram->CustomLike == bool(OnCustomLike))
        return FProgram->Jumps.empty() ? FProgram->FastRoot->Truth() == 1 : RunProgramJumps(*FProgram);
    const TProgram& program = Prepared();
    // An expression that failed to parse, an empty one included, accepts no record.
    if (program.Root < 0)
        return false;
    // Repeats the choice made above, because the program may have been built only just now.
    if (!program.Jumps.empty())
        return RunProgramJumps(program);
    if (program.FastRoot)
        return program.FastRoot->Truth() == 1;
    const TVariant value = TEvaluator(*this, program).Eval(program.Root);
    if (byVariantEquality)
        return VarCompareValue(value, TVariant(true)) == TVariantRelationship::vrEqual;
    // Null, False and values that are not Boolean all reject the record.
    const bool* accepted = value.TryGet<bool>();
    return accepted && *accepted;
}

void TDLExpr::Execute()
{
    const TProgram& program = Prepared();
    // Cleared first, so that a failed parse or an exception during evaluation leaves Null and not
    // the previous record's result.
    FValue = TVariant::Null();
    if (program.Root >= 0)
        FValue = TEvaluator(*this, program).Eval(program.Root);
    // A field's text may view the owner's buffer, which changes with the next record.
    if (const QString* text = FValue.TryGet<QString>(); text && !text->data_ptr().isMutable())
        FValue = TVariant(QString(text->constData(), text->size()));
}

QString TDLExpr::ErrorStr(int errorCode, const QString& data) const
{
    // The ranges are tested in ascending order. Codes 0 to 4 name kinds of symbols and appear
    // bare, as in "ident expected"; the later ones are literal and appear in quotes, as in "")"
    // expected".
    if (errorCode >= 0 && errorCode <= symString)
        return QString::fromUtf16(SymbolNames[errorCode]) + QStringLiteral(" expected");
    if (errorCode > symString && errorCode < symNoSym)
        return u'"' + QString::fromUtf16(SymbolNames[errorCode]) + QStringLiteral("\" expected");
    if (errorCode == symNoSym)
        return QStringLiteral("not expected");
    if (errorCode == errInvalidFactor)
        return QStringLiteral("invalid Factor");
    if (errorCode == errInvalidTerm)
        return QStringLiteral("invalid Term");
    if (errorCode == errNesting)
        return QStringLiteral("nesting deeper than %1 levels").arg(MaxNestingDepth);
    // Reached only by codes without a text of their own. From the parser that is errNumber, with
    // the digits as data.
    if (OnCustomError)
        return OnCustomError(errorCode, data);
    // The fallback without a handler: a literal of twenty nines gives "Error: 201
    // (99999999999999999999)".
    QString message = QStringLiteral("Error: ") + QString::number(errorCode);
    if (!data.trimmed().isEmpty())
        message += QStringLiteral(" (") + data + u')';
    return message;
}
