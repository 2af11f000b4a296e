// Expressions: operands, continuations, primaries, function calls and window definitions.
// An expression is a flat list of items; only the units parsed on their own are nested.
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.SQLite3.BaseParser_p.h"

#include <algorithm>

void TSQLiteBaseParser::AddKeyword(TSQLList& list)
{
    list.Add(stKeyword, ItemString(FIndex));
    Get();
}

void TSQLiteBaseParser::AddToken(TSQLList& list, TSQLToken kind)
{
    list.Add(kind, ItemString(FIndex));
    Get();
}

void TSQLiteBaseParser::ExpectKeyword(TSQLList& list, int kind)
{
    if (La() == kind)
        AddKeyword(list);
    else
        SynErr(kind);
}

template <class TItem>
void TSQLiteBaseParser::ByClause(TSQLList& list, TOwned<TItem> (TSQLiteBaseParser::*item)())
{
    using namespace Sym;
    AddKeyword(list);
    ExpectKeyword(list, BY);
    list.Items().Add((this->*item)());
    while (La() == Comma) {
        AddToken(list, stComma);
        list.Items().Add((this->*item)());
    }
}

void TSQLiteBaseParser::ExpectItem(TSQLList& list, int kind, TSQLToken itemKind)
{
    if (La() == kind)
        AddToken(list, itemKind);
    else
        SynErr(kind);
}

namespace {

bool IsInfixOperator(int kind)
{
    using namespace Sym;
    switch (kind) {
    case Star:
    case Slash:
    case Percent:
    case Concat:
    case Arrow:
    case Arrow2:
    case Less:
    case LessEqual:
    case Greater:
    case GreaterEqual:
    case ShiftLeft:
    case ShiftRight:
    case Ampersand:
    case Bar:
    case Equal:
    case EqualEqual:
    case NotEqual:
    case LessGreater:
        return true;
    default:
        return false;
    }
}

// How tightly an operator binds, as in the engine's grammar (1 is OR; prefix NOT is 3).
// Only LIKE's operands tell the levels apart: its ESCAPE must follow its right operand.
enum TOperatorLevel : int
{
    OrLevel = 1,
    AndLevel = 2,
    NotLevel = 3,
    EqualityLevel = 4, // IS, LIKE, BETWEEN, IN, ISNULL, NOT NULL, = and <>
    ComparisonLevel = 5,
    TightLevel = 7, // bit operators, arithmetic, ||, -> and COLLATE
};

int OperatorLevel(int kind)
{
    using namespace Sym;
    switch (kind) {
    case OR:
        return OrLevel;
    case AND:
        return AndLevel;
    case Less:
    case LessEqual:
    case Greater:
    case GreaterEqual:
        return ComparisonLevel;
    case NOT:
    case IS:
    case MATCH:
    case LIKE:
    case GLOB:
    case REGEXP:
    case BETWEEN:
    case IN:
    case ISNULL:
    case NOTNULL:
    case Equal:
    case EqualEqual:
    case NotEqual:
    case LessGreater:
        return EqualityLevel;
    default:
        return TightLevel;
    }
}

// Whether a token after a complete operand continues the expression.
bool ContinuesExpression(int kind)
{
    using namespace Sym;
    return SymSets::Table[SymSet::OperandContinuation].Contains(kind) || kind == COLLATE || kind == AND ||
           kind == OR || kind == Plus || kind == Minus || kind == ESCAPE;
}

} // namespace

TOwned<TExpr> TSQLiteBaseParser::Expr()
{
    using namespace Sym;
    const TDepthGuard guard(*this);
    if (!guard.Ok()) {
        FLeftOperandStart = -1;
        FContinuesAndChain = false;
        return MakeSQL<TExpr>();
    }
    // A prefix NOT takes in the sums after its operand too, and what follows them up to
    // an AND or OR: "NOT 1 - 2 IS 3" is NOT ((1 - 2) IS 3).
    bool negated = false;
    for (qsizetype i = FIndex; !negated; ++i) {
        const int prefix = FSymbols[std::size_t(i)].Kind;
        if (prefix != Plus && prefix != Minus && prefix != Tilde && prefix != NOT)
            break;
        negated = prefix == NOT;
    }
    // An expression that is no AND's right side begins a chain of its own.
    TAndChain chain;
    TAndChain* const outerChain = FAndChain;
    const bool continuesChain = std::exchange(FContinuesAndChain, false);
    if (!continuesChain)
        FAndChain = &chain;
    TOwned<TExpr> expr = Operand();
    const qsizetype operandStart = FLastOperandStart;
    if (!continuesChain)
        chain.Start = operandStart;
    TAndChain* const current = FAndChain;
    const int kind = La();
    const bool chainAnd = kind == AND && FBetweenCount == 0 && FOperatorFloor < AndLevel;
    // A COLLATE left for an ordering term would make the term no plain 0 to the engine.
    if (current && kind != Plus && kind != Minus && kind != COLLATE && IsZeroTerm(operandStart, FIndex))
        current->Zero = true;
    // Inside the lower bound of a BETWEEN the AND belongs to the BETWEEN; after an OR
    // there the ANDs belong to the OR, so the BETWEEN finds none.
    if (chainAnd) {
        AddKeyword(*expr);
        FContinuesAndChain = true;
        expr->Items().Add(Expr());
    } else if (kind == OR && FOperatorFloor < OrLevel) {
        EndAndChain(FIndex);
        AddKeyword(*expr);
        const int betweenCount = std::exchange(FBetweenCount, 0);
        expr->Items().Add(Expr());
        FBetweenCount = betweenCount;
    } else if (kind == Plus || kind == Minus) {
        // The term goes on in the right side, so where the chain ends is not known here:
        // nothing is dropped for it.
        if (current)
            current->Zero = false;
        FAndChain = nullptr;
        AddToken(*expr, stOperator);
        const int floor = FOperatorFloor;
        if (negated)
            FOperatorFloor = std::min(FOperatorFloor, int(NotLevel));
        FLeftOperandStart = operandStart;
        expr->Items().Add(Expr());
        FOperatorFloor = floor;
    } else {
        EndAndChain(FIndex);
    }
    FAndChain = outerChain;
    return expr;
}

// Whether the tokens from first up to end are a term the engine reads as the integer 0:
// 0 (also 0x0) in any parentheses, or "x IN ()" whose left side is the term; a sign makes
// it an expression to the engine. Asked at every level of a nested expression, so it looks
// only where the one token or the last empty IN would have to stand, instead of peeling
// the parentheses off one pair at a time over the whole range.
bool TSQLiteBaseParser::IsZeroTerm(qsizetype first, qsizetype end) const
{
    using namespace Sym;
    const auto kindAt = [this](qsizetype i) { return FSymbols[std::size_t(i)].Kind; };
    // Whether the pairs pairs of parentheses around the core all stand where they must.
    const auto enclosedBy = [&](qsizetype pairs) {
        for (qsizetype i = 0; i < pairs; ++i) {
            if (kindAt(first + i) != LParen || kindAt(end - 1 - i) != RParen)
                return false;
        }
        return true;
    };
    const qsizetype size = end - first;
    if (size % 2 == 1) {
        const qsizetype middle = first + size / 2;
        if (kindAt(middle) == Integer && IsZeroNumber(middle) && enclosedBy(size / 2))
            return true; // one token inside: its pairs close at the end
    }
    if (FEmptyInAt < 0 || FEmptyInOperandStart < first)
        return false;
    const qsizetype pairs = FEmptyInOperandStart - first;
    const qsizetype coreEnd = FEmptyInAt + 3;
    if (end - coreEnd != pairs || coreEnd - FEmptyInOperandStart < 4 || !enclosedBy(pairs))
        return false;
    // Each "(" closes at its mirror exactly when the core between them is balanced; the
    // core's own left side may open with a "(" of its own, as in "(c) IN ()".
    if (pairs == 0)
        return true;
    int depth = 0;
    for (qsizetype i = FEmptyInOperandStart; i < coreEnd && depth >= 0; ++i) {
        const int kind = kindAt(i);
        depth += kind == LParen ? 1 : kind == RParen ? -1 : 0;
    }
    return depth == 0;
}

// 0, 00, 0x0: read in place, as this is asked of every single-number term.
bool TSQLiteBaseParser::IsZeroNumber(qsizetype index) const
{
    const TParserSymbol& number = FSymbols[std::size_t(index)];
    QStringView digits = QStringView(FSource).mid(number.Pos, number.Len);
    if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X'))
        digits = digits.mid(2);
    return std::all_of(digits.begin(), digits.end(), [](QChar c) { return c == u'0'; });
}

void TSQLiteBaseParser::EndAndChain(qsizetype end)
{
    TAndChain* const chain = std::exchange(FAndChain, nullptr);
    if (chain && chain->Zero)
        DropParameterError(chain->Start, end);
}

void TSQLiteBaseParser::DropParameterError(qsizetype first, qsizetype end)
{
    // A view counts its parameters as written, dropped or not.
    if (!FCountsVariables && FPendingError.AtStatementEnd && FPendingError.Number == Err::OperandInner &&
        FPendingError.At >= first && FPendingError.At < end)
        FPendingError = {};
}

TOwned<TExpr> TSQLiteBaseParser::Operand()
{
    using namespace Sym;
    auto expr = MakeSQL<TExpr>();
    // Where the engine's operand begins: earlier than this one when it stands right of an
    // operator that binds at least as tightly as IN, which then takes in the left side too.
    const qsizetype start = FLeftOperandStart >= 0 ? FLeftOperandStart : FIndex;
    FLeftOperandStart = -1;
    // The operand of a prefix NOT runs on over IS, LIKE, = and the like.
    const int floor = FOperatorFloor;
    for (;;) {
        const int kind = La();
        if (kind == Plus || kind == Minus || kind == Tilde) {
            AddToken(*expr, stOperator);
        } else if (kind == NOT) {
            AddKeyword(*expr);
            FOperatorFloor = std::min(FOperatorFloor, int(NotLevel));
        } else {
            break;
        }
    }
    // A primary is closed in itself, so an AND inside it is never the AND of a BETWEEN,
    // and no operator in it ends an operand outside.
    const int betweenCount = std::exchange(FBetweenCount, 0);
    const int innerFloor = std::exchange(FOperatorFloor, 0);
    const bool acceptCollation = std::exchange(FAcceptCollation, true);
    if (IsOperandName())
        NamedOperand(*expr);
    else
        OperandInner(*expr);
    FBetweenCount = betweenCount;
    FOperatorFloor = innerFloor;
    FAcceptCollation = acceptCollation;
    // A form that ends without a right-hand side (ISNULL, NOT NULL, IN (…), COLLATE …) may
    // be followed by any operator, as in "a ISNULL = 0" or "a COLLATE nocase || 'x'".
    for (;;) {
        bool closed = false;
        if (InSet(SymSet::OperandContinuation))
            closed = Continuation(*expr, start);
        // A COLLATE that more of the expression follows is inside it, also where a
        // trailing one belongs to an ordering term.
        if (La() == COLLATE && (FAcceptCollation || ContinuesExpression(Peek(2)))) {
            AddKeyword(*expr);
            expr->Add(stCollateOption, ItemName(TNameUse::Alias));
            closed = true;
        }
        if (!closed || FAborted || (!InSet(SymSet::OperandContinuation) && La() != COLLATE))
            break;
    }
    FOperatorFloor = floor;
    FLastOperandStart = start;
    return expr;
}

bool TSQLiteBaseParser::Continuation(TExpr& expr, qsizetype operandStart)
{
    using namespace Sym;
    // An operator that binds no tighter than the floor belongs to an operand outside.
    if (OperatorLevel(La()) <= FOperatorFloor)
        return false;
    // The pattern and its ESCAPE end at the first operator that binds no tighter than
    // LIKE; what follows them continues the whole LIKE.
    auto pattern = [this, &expr] {
        const int floor = std::exchange(FOperatorFloor, int(EqualityLevel));
        expr.Items().Add(Expr());
        if (La() == ESCAPE) {
            AddKeyword(expr);
            expr.Items().Add(Expr());
        }
        FOperatorFloor = floor;
    };
    bool negated = false;
    if (La() == NOT) {
        AddKeyword(expr);
        negated = true;
    }
    switch (La()) {
    case NULL_:
        // "a NOT NULL"; a bare NULL, TRUE or FALSE after an operand is no operator.
        if (!negated)
            break;
        AddKeyword(expr);
        return true;
    case LIKE:
    case GLOB:
    case MATCH:
    case REGEXP:
        AddKeyword(expr);
        pattern();
        return true;
    case BETWEEN: {
        AddKeyword(expr);
        ++FBetweenCount;
        // The lower bound is an expression of its own up to the AND, an OR in it too.
        // A COLLATE in it belongs to it: the BETWEEN is not complete yet.
        const int floor = std::exchange(FOperatorFloor, 0);
        const bool acceptCollation = std::exchange(FAcceptCollation, true);
        TOwned<TExpr> lower = Expr();
        FOperatorFloor = floor;
        FAcceptCollation = acceptCollation;
        --FBetweenCount;
        expr.Items().Add(std::move(lower));
        ExpectKeyword(expr, AND);
        FLeftOperandStart = operandStart;
        expr.Items().Add(Expr());
        return false;
    }
    case IN: {
        AddKeyword(expr);
        const int betweenCount = std::exchange(FBetweenCount, 0);
        const int floor = std::exchange(FOperatorFloor, 0);
        const bool acceptCollation = std::exchange(FAcceptCollation, true);
        if (IsTableFunctionCall()) {
            FunctionCall(expr, true);
        } else if (IsQualifiedTableFunctionCall()) {
            expr.Add(stIdentifier, ItemName());
            AddToken(expr, stDot);
            FunctionCall(expr, true);
        } else if (IsNameAt(FIndex)) {
            expr.Add(stIdentifier, ItemName());
            if (La() == Dot) {
                AddToken(expr, stDot);
                expr.Add(stIdentifier, ItemName());
            }
        } else {
            ExpectItem(expr, LParen, stOpenParen);
            if (La() != RParen) {
                SubqueryOrExprList(expr);
            } else {
                // The engine turns "x IN ()" into a constant as it reads it and drops x, so
                // a parameter in x never reaches its check of the schema's SQL.
                DropParameterError(operandStart, FIndex);
                // Its value is 0 unless NOT IN; a term of an AND chain may be it.
                FEmptyInAt = negated ? -1 : FIndex - 2;
                FEmptyInOperandStart = operandStart;
            }
            ExpectItem(expr, RParen, stCloseParen);
        }
        FBetweenCount = betweenCount;
        FOperatorFloor = floor;
        FAcceptCollation = acceptCollation;
        return true;
    }
    default:
        break;
    }
    if (negated) {
        SynErr(Err::Operand2);
        return false;
    }
    const int kind = La();
    if (IsInfixOperator(kind)) {
        AddToken(expr, stOperator);
        FLeftOperandStart = operandStart;
        expr.Items().Add(Expr());
    } else if (kind == ISNULL || kind == NOTNULL) {
        AddKeyword(expr);
        return true;
    } else if (kind == IS) {
        AddKeyword(expr);
        if (La() == NOT)
            AddKeyword(expr);
        if (La() == DISTINCT) {
            AddKeyword(expr);
            ExpectKeyword(expr, FROM);
        }
        FLeftOperandStart = operandStart;
        expr.Items().Add(Expr());
    }
    return false;
}

void TSQLiteBaseParser::NamedOperand(TExpr& expr)
{
    using namespace Sym;
    if (IsFunctionCall()) {
        FunctionCall(expr);
        return;
    }
    if (La() == CURRENT_TIMESTAMP || La() == CURRENT_DATE || La() == CURRENT_TIME) {
        AddKeyword(expr);
        return;
    }
    expr.Add(stIdentifier, ItemName());
    for (int part = 0; part < 2 && La() == Dot; ++part) {
        AddToken(expr, stDot);
        expr.Add(stIdentifier, ItemName());
    }
}

void TSQLiteBaseParser::FunctionCall(TExpr& expr, bool tableFunction)
{
    using namespace Sym;
    expr.Add(stFunction, ItemName());
    ExpectItem(expr, LParen, stOpenParen);
    if (!tableFunction) {
        FunctionArgs(expr);
    } else if (La() != RParen) {
        expr.Items().Add(Expr());
        while (La() == Comma) {
            AddToken(expr, stComma);
            expr.Items().Add(Expr());
        }
    }
    ExpectItem(expr, RParen, stCloseParen);
    if (tableFunction)
        return;
    if (La() == FILTER) {
        AddKeyword(expr);
        ExpectItem(expr, LParen, stOpenParen);
        ExpectKeyword(expr, WHERE);
        expr.Items().Add(Expr());
        ExpectItem(expr, RParen, stCloseParen);
    }
    if (La() == OVER) {
        AddKeyword(expr);
        if (IsNameAt(FIndex, TNameUse::Window))
            expr.Add(stWindowName, ItemName(TNameUse::Window));
        else
            expr.Items().Add(WindowDefn());
    }
}

void TSQLiteBaseParser::FunctionArgs(TSQLList& list)
{
    using namespace Sym;
    if (La() == Star) {
        AddToken(list, stAll);
        return;
    }
    if (La() == DISTINCT || La() == ALL)
        AddKeyword(list);
    if (La() == RParen)
        return;
    list.Items().Add(Expr());
    while (La() == Comma) {
        AddToken(list, stComma);
        list.Items().Add(Expr());
    }
    if (La() == ORDER)
        ByClause(list, &TSQLiteBaseParser::OrderingTerm);
}

void TSQLiteBaseParser::LiteralValue(TSQLList& list)
{
    using namespace Sym;
    switch (La()) {
    case String:
        AddToken(list, stStringLiteral);
        break;
    case Blob:
        AddToken(list, stBlobLiteral);
        break;
    case NULL_:
    case CURRENT_TIME:
    case CURRENT_DATE:
    case CURRENT_TIMESTAMP:
        AddKeyword(list);
        break;
    default:
        SynErr(Err::LiteralValue);
        break;
    }
}

void TSQLiteBaseParser::SubqueryOrExprList(TExpr& expr)
{
    if (IsSelectStart()) {
        expr.Items().Add(SelectOrWith());
        return;
    }
    expr.Items().Add(Expr());
    while (La() == Sym::Comma) {
        AddToken(expr, stComma);
        expr.Items().Add(Expr());
    }
}

void TSQLiteBaseParser::OperandInner(TExpr& expr)
{
    using namespace Sym;
    switch (La()) {
    case Integer:
        AddToken(expr, stIntegerLiteral);
        break;
    case Float:
        AddToken(expr, stFloatingPointLiteral);
        break;
    case String:
    case Blob:
    case NULL_:
    case CURRENT_TIME:
    case CURRENT_DATE:
    case CURRENT_TIMESTAMP:
        LiteralValue(expr);
        break;
    case BindParam: {
        // "#1" names a register of the engine's own nested statements; it reads as a
        // parameter and is refused once the operand is complete. Any parameter in what the
        // schema keeps (a trigger, view, index, table definition or default) is refused
        // when the statement is read whole, as the engine checks it there.
        const QString text = LookAheadString();
        const qsizetype at = FIndex;
        AddToken(expr, stBindParam);
        if (text.size() > 1 && text[0] == u'#' && text[1].isDigit())
            DeferError(at, Err::OperandInner);
        else if (FNoVariables)
            DeferError(at, Err::OperandInner, true);
        break;
    }
    case LParen:
        AddToken(expr, stOpenParen);
        SubqueryOrExprList(expr);
        ExpectItem(expr, RParen, stCloseParen);
        break;
    case TRUE_:
    case FALSE_:
        AddKeyword(expr);
        break;
    case EXISTS:
        AddKeyword(expr);
        ExpectItem(expr, LParen, stOpenParen);
        expr.Items().Add(SelectOrWith());
        ExpectItem(expr, RParen, stCloseParen);
        break;
    case RAISE:
        expr.Items().Add(RaiseFunction());
        break;
    case CAST:
        CastExpr(expr);
        break;
    case CASE:
        CaseExpr(expr);
        break;
    default:
        SynErr(Err::OperandInner);
        break;
    }
}

void TSQLiteBaseParser::CastExpr(TExpr& expr)
{
    using namespace Sym;
    AddKeyword(expr);
    ExpectItem(expr, LParen, stOpenParen);
    expr.Items().Add(Expr());
    ExpectItem(expr, AS, stKeyword);
    // The engine takes "CAST(x AS)" with no type at all.
    if (La() != RParen) {
        expr.Add(stTypeName, ItemName(TNameUse::Alias));
        while (IsTypeNameWord())
            expr.Add(stTypeName, ItemName(TNameUse::Alias));
    }
    // The size: one or two signed numbers, as in a column's type.
    if (La() == LParen) {
        AddToken(expr, stOpenParen);
        expr.Add(stNumber, SignedNumber());
        if (La() == Comma) {
            AddToken(expr, stComma);
            expr.Add(stNumber, SignedNumber());
        }
        ExpectItem(expr, RParen, stCloseParen);
    }
    ExpectItem(expr, RParen, stCloseParen);
}

void TSQLiteBaseParser::CaseExpr(TExpr& expr)
{
    using namespace Sym;
    AddKeyword(expr);
    if (La() != WHEN)
        expr.Items().Add(Expr());
    do {
        ExpectKeyword(expr, WHEN);
        expr.Items().Add(Expr());
        ExpectKeyword(expr, THEN);
        expr.Items().Add(Expr());
    } while (La() == WHEN);
    if (La() == ELSE) {
        AddKeyword(expr);
        expr.Items().Add(Expr());
    }
    ExpectKeyword(expr, END);
}

TOwned<TRaise> TSQLiteBaseParser::RaiseFunction()
{
    using namespace Sym;
    auto raise = MakeSQL<TRaise>();
    Get();
    Expect(LParen);
    if (La() == IGNORE) {
        Get();
        raise->RaiseKind = LexString();
    } else if (La() == ROLLBACK || La() == ABORT || La() == FAIL) {
        Get();
        raise->RaiseKind = LexString();
        Expect(Comma);
        // The message is one name or string, never an expression.
        if (La() == String) {
            Get();
            raise->ErrorMessage = LexString();
        } else {
            raise->ErrorMessage = Name();
        }
    } else {
        SynErr(Err::RaiseFunction);
    }
    Expect(RParen);
    return raise;
}

TOwned<TWindowDefn> TSQLiteBaseParser::WindowDefn()
{
    using namespace Sym;
    auto window = MakeSQL<TWindowDefn>();
    TWindowDefn& list = *window;
    ExpectItem(list, LParen, stOpenParen);
    if (IsNameNotIn({PARTITION, ORDER, RANGE, ROWS, GROUPS}))
        list.Add(stWindowName, ItemName());
    if (La() == PARTITION)
        ByClause(list, &TSQLiteBaseParser::Expr);
    if (La() == ORDER)
        ByClause(list, &TSQLiteBaseParser::OrderingTerm);
    if (La() == RANGE || La() == ROWS || La() == GROUPS) {
        AddKeyword(list);
        if (La() == BETWEEN) {
            AddKeyword(list);
            FrameLimit(list, PRECEDING);
            ExpectKeyword(list, AND);
            FrameLimit(list, FOLLOWING);
        } else {
            FrameLimit(list, PRECEDING);
        }
        if (La() == EXCLUDE) {
            AddKeyword(list);
            if (La() == NO) {
                AddKeyword(list);
                ExpectKeyword(list, OTHERS);
            } else if (La() == CURRENT) {
                AddKeyword(list);
                ExpectKeyword(list, ROW);
            } else if (La() == GROUP || La() == TIES) {
                AddKeyword(list);
            } else {
                SynErr(Err::WindowDefn);
            }
        }
    }
    ExpectItem(list, RParen, stCloseParen);
    return window;
}

void TSQLiteBaseParser::FrameLimit(TSQLList& list, int unbounded)
{
    using namespace Sym;
    // A frame starts UNBOUNDED PRECEDING and ends UNBOUNDED FOLLOWING, never otherwise.
    if (La() == UNBOUNDED) {
        AddKeyword(list);
        if (La() == unbounded)
            AddKeyword(list);
        else
            SynErr(Err::FrameLimitNoExpr);
        return;
    }
    if (La() == CURRENT) {
        AddKeyword(list);
        if (La() == ROW)
            AddKeyword(list);
        else
            SynErr(Err::FrameLimitNoExpr2);
        return;
    }
    list.Items().Add(Expr());
    if (La() == PRECEDING || La() == FOLLOWING)
        AddKeyword(list);
    else
        SynErr(Err::FrameLimitExpr);
}
