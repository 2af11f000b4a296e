// Expressions: operands, continuations, primaries, function calls and window definitions.
// An expression is a flat list of items; only the units parsed on their own are nested.
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.SQLite3.BaseParser_p.h"

void TSQLiteBaseParser::AddKeyword(TSQLList& list)
{
    list.Add(stKeyword, LookAheadString());
    Get();
}

void TSQLiteBaseParser::AddToken(TSQLList& list, TSQLToken kind)
{
    list.Add(kind, LookAheadString());
    Get();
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

} // namespace

TOwned<TExpr> TSQLiteBaseParser::Expr()
{
    using namespace Sym;
    const TDepthGuard guard(*this);
    if (!guard.Ok())
        return MakeSQL<TExpr>();
    TOwned<TExpr> expr = Operand();
    const int kind = La();
    // Inside the lower bound of a BETWEEN the AND belongs to the BETWEEN.
    if ((kind == AND && FBetweenCount == 0) || kind == OR) {
        AddKeyword(*expr);
        expr->Items().Add(Expr());
    } else if (kind == Plus || kind == Minus) {
        AddToken(*expr, stOperator);
        expr->Items().Add(Expr());
    }
    return expr;
}

TOwned<TExpr> TSQLiteBaseParser::Operand()
{
    using namespace Sym;
    auto expr = MakeSQL<TExpr>();
    for (;;) {
        const int kind = La();
        if (kind == Plus || kind == Minus || kind == Tilde)
            AddToken(*expr, stOperator);
        else if (kind == NOT)
            AddKeyword(*expr);
        else
            break;
    }
    // A primary is closed in itself, so an AND inside it is never the AND of a BETWEEN.
    const int betweenCount = std::exchange(FBetweenCount, 0);
    if (IsOperandName())
        NamedOperand(*expr);
    else
        OperandInner(*expr);
    FBetweenCount = betweenCount;
    if (InSet(SymSet::OperandContinuation))
        Continuation(*expr);
    if (La() == COLLATE && FAcceptCollation) {
        AddKeyword(*expr);
        expr->Add(stCollateOption, Name());
    }
    return expr;
}

void TSQLiteBaseParser::Continuation(TExpr& expr)
{
    using namespace Sym;
    // Consumes the expected keyword into the list, or reports it.
    auto keyword = [this, &expr](int kind) {
        if (La() == kind)
            AddKeyword(expr);
        else
            SynErr(kind);
    };
    auto pattern = [this, &expr] {
        expr.Items().Add(Expr());
        if (La() == ESCAPE) {
            AddKeyword(expr);
            expr.Items().Add(Expr());
        }
    };
    bool negated = false;
    if (La() == NOT) {
        AddKeyword(expr);
        negated = true;
    }
    switch (La()) {
    case NULL_:
    case TRUE_:
    case FALSE_:
        AddKeyword(expr);
        return;
    case LIKE:
    case GLOB:
    case MATCH:
    case REGEXP:
        AddKeyword(expr);
        pattern();
        return;
    case DISTINCT:
        AddKeyword(expr);
        keyword(FROM);
        pattern();
        return;
    case BETWEEN: {
        AddKeyword(expr);
        ++FBetweenCount;
        TOwned<TExpr> lower = Expr();
        --FBetweenCount;
        expr.Items().Add(std::move(lower));
        keyword(AND);
        expr.Items().Add(Expr());
        return;
    }
    case IN: {
        AddKeyword(expr);
        const int betweenCount = std::exchange(FBetweenCount, 0);
        if (IsFunctionCall()) {
            FunctionCall(expr);
        } else if (IsNameAt(FIndex)) {
            expr.Add(stIdentifier, Name());
            if (La() == Dot) {
                AddToken(expr, stDot);
                expr.Add(stIdentifier, Name());
            }
        } else {
            if (La() == LParen)
                AddToken(expr, stOpenParen);
            else
                SynErr(LParen);
            if (La() != RParen) {
                if (IsSelectStart()) {
                    expr.Items().Add(SelectOrWith());
                } else {
                    expr.Items().Add(Expr());
                    while (La() == Comma) {
                        AddToken(expr, stComma);
                        expr.Items().Add(Expr());
                    }
                }
            }
            if (La() == RParen)
                AddToken(expr, stCloseParen);
            else
                SynErr(RParen);
        }
        FBetweenCount = betweenCount;
        return;
    }
    default:
        break;
    }
    if (negated) {
        SynErr(Err::Operand2);
        return;
    }
    const int kind = La();
    if (IsInfixOperator(kind)) {
        AddToken(expr, stOperator);
        expr.Items().Add(Expr());
    } else if (kind == ISNULL || kind == NOTNULL) {
        AddKeyword(expr);
    } else if (kind == IS) {
        AddKeyword(expr);
        if (La() == NOT)
            AddKeyword(expr);
        if (La() == DISTINCT) {
            AddKeyword(expr);
            keyword(FROM);
        }
        expr.Items().Add(Expr());
    }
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
    expr.Add(stIdentifier, Name());
    for (int part = 0; part < 2 && La() == Dot; ++part) {
        AddToken(expr, stDot);
        expr.Add(stIdentifier, Name());
    }
}

void TSQLiteBaseParser::FunctionCall(TExpr& expr)
{
    using namespace Sym;
    auto token = [this, &expr](int kind, TSQLToken itemKind) {
        if (La() == kind)
            AddToken(expr, itemKind);
        else
            SynErr(kind);
    };
    expr.Add(stFunction, Name());
    token(LParen, stOpenParen);
    FunctionArgs(expr);
    token(RParen, stCloseParen);
    if (La() == FILTER) {
        AddKeyword(expr);
        token(LParen, stOpenParen);
        if (La() == WHERE)
            AddKeyword(expr);
        else
            SynErr(WHERE);
        expr.Items().Add(Expr());
        token(RParen, stCloseParen);
    }
    if (La() == OVER) {
        AddKeyword(expr);
        if (IsNameAt(FIndex))
            expr.Add(stIdentifier, Name());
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
    if (La() == DISTINCT)
        AddKeyword(list);
    if (La() == RParen)
        return;
    list.Items().Add(Expr());
    while (La() == Comma) {
        AddToken(list, stComma);
        list.Items().Add(Expr());
    }
    if (La() == ORDER) {
        AddKeyword(list);
        if (La() == BY)
            AddKeyword(list);
        else
            SynErr(BY);
        list.Items().Add(OrderingTerm());
        while (La() == Comma) {
            AddToken(list, stComma);
            list.Items().Add(OrderingTerm());
        }
    }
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

void TSQLiteBaseParser::OperandInner(TExpr& expr)
{
    using namespace Sym;
    auto token = [this, &expr](int kind, TSQLToken itemKind) {
        if (La() == kind)
            AddToken(expr, itemKind);
        else
            SynErr(kind);
    };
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
    case BindParam:
        AddToken(expr, stBindParam);
        break;
    case LParen:
        AddToken(expr, stOpenParen);
        for (;;) {
            if (IsSelectStart())
                expr.Items().Add(SelectOrWith());
            else
                expr.Items().Add(Expr());
            if (La() != Comma)
                break;
            AddToken(expr, stComma);
        }
        token(RParen, stCloseParen);
        break;
    case TRUE_:
    case FALSE_:
        AddKeyword(expr);
        break;
    case EXISTS:
        AddKeyword(expr);
        token(LParen, stOpenParen);
        expr.Items().Add(SelectOrWith());
        token(RParen, stCloseParen);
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
    auto token = [this, &expr](int kind, TSQLToken itemKind) {
        if (La() == kind)
            AddToken(expr, itemKind);
        else
            SynErr(kind);
    };
    AddKeyword(expr);
    token(LParen, stOpenParen);
    expr.Items().Add(Expr());
    token(AS, stKeyword);
    QString type = Name();
    while (IsTypeNameWord())
        type += u' ' + Name();
    expr.Add(stIdentifier, type);
    if (La() == LParen) {
        AddToken(expr, stOpenParen);
        // The size is read as raw tokens up to its closing parenthesis.
        for (;;) {
            const int kind = La();
            if (kind == Eof)
                break;
            if (kind == RParen) {
                AddToken(expr, stCloseParen);
                break;
            }
            AddToken(expr, kind == Comma ? stComma : stNumber);
        }
    }
    token(RParen, stCloseParen);
}

void TSQLiteBaseParser::CaseExpr(TExpr& expr)
{
    using namespace Sym;
    auto keyword = [this, &expr](int kind) {
        if (La() == kind)
            AddKeyword(expr);
        else
            SynErr(kind);
    };
    AddKeyword(expr);
    if (La() != WHEN)
        expr.Items().Add(Expr());
    do {
        keyword(WHEN);
        expr.Items().Add(Expr());
        keyword(THEN);
        expr.Items().Add(Expr());
    } while (La() == WHEN);
    if (La() == ELSE) {
        AddKeyword(expr);
        expr.Items().Add(Expr());
    }
    keyword(END);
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
        raise->ErrorMessage = ExprText(Expr());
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
    auto keyword = [this, &list](int kind) {
        if (La() == kind)
            AddKeyword(list);
        else
            SynErr(kind);
    };
    if (La() == LParen)
        AddToken(list, stOpenParen);
    else
        SynErr(LParen);
    if (IsNameNotIn({PARTITION, ORDER, RANGE, ROWS, GROUPS}))
        list.Add(stIdentifier, Name());
    if (La() == PARTITION) {
        AddKeyword(list);
        keyword(BY);
        list.Items().Add(Expr());
        while (La() == Comma) {
            AddToken(list, stComma);
            list.Items().Add(Expr());
        }
    }
    if (La() == ORDER) {
        AddKeyword(list);
        keyword(BY);
        list.Items().Add(OrderingTerm());
        while (La() == Comma) {
            AddToken(list, stComma);
            list.Items().Add(OrderingTerm());
        }
    }
    if (La() == RANGE || La() == ROWS || La() == GROUPS) {
        AddKeyword(list);
        if (La() == BETWEEN) {
            AddKeyword(list);
            FrameLimit(list);
            keyword(AND);
            FrameLimit(list);
        } else {
            FrameLimit(list);
        }
        if (La() == EXCLUDE) {
            AddKeyword(list);
            if (La() == NO) {
                AddKeyword(list);
                keyword(OTHERS);
            } else if (La() == CURRENT) {
                AddKeyword(list);
                keyword(ROW);
            } else if (La() == GROUP || La() == TIES) {
                AddKeyword(list);
            } else {
                SynErr(Err::WindowDefn);
            }
        }
    }
    if (La() == RParen)
        AddToken(list, stCloseParen);
    else
        SynErr(RParen);
    return window;
}

void TSQLiteBaseParser::FrameLimit(TSQLList& list)
{
    using namespace Sym;
    if (La() == UNBOUNDED) {
        AddKeyword(list);
        if (La() == PRECEDING || La() == FOLLOWING)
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
