// SELECT with its cores, joins, ordering terms and LIMIT, and WITH.
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.SQLite3.BaseParser_p.h"

#include <algorithm>

namespace {

bool IsOneOf(int kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

} // namespace

TOwned<TSQLStmt> TSQLiteBaseParser::SelectOrWith()
{
    return La() == Sym::WITH ? WithStmt() : SelectStmt();
}

TOwned<TSQLStmt> TSQLiteBaseParser::SelectStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TSelectStmt>();
    const TDepthGuard guard(*this);
    if (!guard.Ok())
        return stmt;
    // A sub-query is a unit of its own: an AND inside it never closes an outer BETWEEN.
    const int betweenCount = std::exchange(FBetweenCount, 0);
    stmt->SetSelectCore(SelectCore());
    while (La() == UNION || La() == INTERSECT || La() == EXCEPT) {
        const QString op = CompoundOperator();
        stmt->CompoundSelectCores.Add(MakeSQL<TCompoundSelectCore>(op, SelectCore()));
    }
    OrderByAndLimit(*stmt);
    FBetweenCount = betweenCount;
    return stmt;
}

QString TSQLiteBaseParser::CompoundOperator()
{
    using namespace Sym;
    if (La() == UNION) {
        Get();
        QString op = LexString();
        if (La() == ALL) {
            Get();
            op += u' ' + LexString();
        }
        return op;
    }
    if (La() == INTERSECT || La() == EXCEPT) {
        Get();
        return LexString();
    }
    SynErr(Err::CompoundOperator);
    return {};
}

// A core that did not parse is returned empty, so that a failed statement still renders.
TOwned<TSelectCore> TSQLiteBaseParser::SelectCore()
{
    using namespace Sym;
    auto core = MakeSQL<TSelectCore>();
    if (La() == VALUES) {
        Get();
        for (;;) {
            auto row = std::make_unique<TExprList>();
            Expect(LParen);
            row->Add(Expr());
            while (La() == Comma) {
                Get();
                row->Add(Expr());
            }
            Expect(RParen);
            core->Values.push_back(std::move(row));
            if (La() != Comma)
                break;
            Get();
        }
        return core;
    }
    if (La() != SELECT) {
        SynErr(Err::SelectCore);
        return core;
    }
    Get();
    if (La() == DISTINCT) {
        Get();
        core->Distinct = true;
    } else if (La() == ALL) {
        Get();
        core->All = true;
    }
    core->Columns.Add(ResultColumn());
    while (La() == Comma) {
        Get();
        core->Columns.Add(ResultColumn());
    }
    if (La() == FROM) {
        Get();
        core->SetJoinSource(JoinSource());
    }
    if (La() == WHERE) {
        Get();
        core->SetWhere(Expr());
    }
    if (La() == GROUP) {
        Get();
        Expect(BY);
        core->GroupByTerms.Add(Expr());
        while (La() == Comma) {
            Get();
            core->GroupByTerms.Add(Expr());
        }
        if (La() == HAVING) {
            Get();
            core->SetHaving(Expr());
        }
    }
    if (La() == WINDOW) {
        Get();
        for (;;) {
            const QString name = Name();
            Expect(AS);
            TOwned<TWindowDefn> window = WindowDefn();
            window->Name = name;
            core->WindowDefns.Add(std::move(window));
            if (La() != Comma)
                break;
            Get();
        }
    }
    return core;
}

TOwned<TResultColumn> TSQLiteBaseParser::ResultColumn()
{
    using namespace Sym;
    if (La() == FROM)
        SynErr(Ident);
    auto column = MakeSQL<TResultColumn>();
    if (La() == Star) {
        Get();
        column->All = true;
        return column;
    }
    if (IsNameAt(FIndex) && Peek(1) == Dot && Peek(2) == Star) {
        column->TableName = Name();
        Get();
        Get();
        column->All = true;
        return column;
    }
    column->SetExpr(Expr());
    if (La() == AS) {
        Get();
        column->UseAs = true;
        column->ColumnAlias = Name();
    } else if (IsNameNotIn({FROM, LIMIT, OFFSET, JOIN, LEFT, RIGHT, FULL, CROSS, INNER, NATURAL, OUTER, WHERE,
                            GROUP, ORDER, ON, UNION, EXCEPT, INTERSECT, WINDOW})) {
        column->ColumnAlias = Name();
    }
    return column;
}

TOwned<TJoinSource> TSQLiteBaseParser::JoinSource()
{
    auto source = MakeSQL<TJoinSource>();
    const TDepthGuard guard(*this);
    if (!guard.Ok())
        return source;
    source->SetSingleSource(SingleSource());
    while (InSet(SymSet::JoinLoop)) {
        const QString op = JoinOp();
        TOwned<TSingleSource> single = SingleSource();
        TOwned<TJoinConstraint> constraint;
        if (La() == Sym::ON || La() == Sym::USING)
            constraint = JoinConstraint();
        source->Joins.Add(MakeSQL<TJoinItem>(op, std::move(single), std::move(constraint)));
    }
    return source;
}

QString TSQLiteBaseParser::JoinOp()
{
    using namespace Sym;
    if (La() == Comma) {
        Get();
        return LexString();
    }
    QStringList words;
    auto take = [this, &words] {
        Get();
        words.append(LexString());
    };
    if (La() == NATURAL) {
        take();
        if (!IsOneOf(La(), {CROSS, INNER, LEFT, RIGHT, FULL, OUTER, JOIN}))
            SynErr(Err::JoinOp);
    }
    if (La() == CROSS || La() == INNER) {
        take();
    } else {
        if (La() == LEFT || La() == RIGHT || La() == FULL)
            take();
        if (La() == OUTER)
            take();
    }
    if (La() == JOIN)
        take();
    else
        SynErr(JOIN);
    return words.join(u' ');
}

TOwned<TJoinConstraint> TSQLiteBaseParser::JoinConstraint()
{
    using namespace Sym;
    auto constraint = MakeSQL<TJoinConstraint>();
    if (La() == ON) {
        Get();
        constraint->Kind = LexString();
        constraint->SetExpr(Expr());
    } else if (La() == USING) {
        Get();
        constraint->Kind = LexString();
        Expect(LParen);
        NameList(constraint->Columns);
        Expect(RParen);
    } else {
        SynErr(Err::JoinConstraint);
    }
    return constraint;
}

TOwned<TSingleSource> TSQLiteBaseParser::SingleSource()
{
    using namespace Sym;
    static constexpr std::initializer_list<int> aliasStopA = {
        LIMIT, OFFSET, JOIN,  LEFT, RIGHT, FULL,  CROSS,  INNER,     NATURAL, OUTER,
        WHERE, GROUP,  ORDER, ON,   UNION, USING, EXCEPT, INTERSECT, WINDOW};
    static constexpr std::initializer_list<int> aliasStopB = {
        NOT,   INDEXED, LIMIT, OFFSET, JOIN, LEFT,  RIGHT, FULL,   CROSS,     INNER, NATURAL,
        OUTER, WHERE,   GROUP, ORDER,  ON,   UNION, USING, EXCEPT, INTERSECT, WINDOW};
    // " [AS] alias" into the given field.
    auto alias = [this](std::initializer_list<int> stop, bool& useAs, QString& name) {
        if (La() == AS) {
            Get();
            useAs = true;
            name = Name();
        } else if (IsNameNotIn(stop)) {
            name = Name();
        }
    };

    if (La() == LParen) {
        Get();
        auto select = MakeSQL<TSingleSourceSelect>();
        if (La() == LParen)
            select->SetJoinSource(JoinSource());
        else if (IsSelectStart())
            select->SetSelectStmt(SelectOrWith());
        else if (IsNameNotIn({JOIN, LEFT, RIGHT, CROSS, INNER, NATURAL, FULL, OUTER}))
            select->SetJoinSource(JoinSource());
        else
            SynErr(Ident);
        Expect(RParen);
        alias(aliasStopA, select->UseAs, select->SelectAlias);
        return select;
    }
    if (IsFunctionCall() || IsQualifiedFunctionCall()) {
        auto function = MakeSQL<TSingleSourceFunction>();
        if (!IsFunctionCall()) {
            function->DatabaseName = Name();
            Expect(Dot);
        }
        auto call = MakeSQL<TExpr>();
        FunctionCall(*call);
        function->SetExpr(std::move(call));
        alias(aliasStopB, function->UseAs, function->FunctionAlias);
        return function;
    }
    if (IsNameAt(FIndex)) {
        auto table = MakeSQL<TSingleSourceTable>();
        table->TableName = Name();
        if (La() == Dot) {
            Get();
            table->DatabaseName = table->TableName;
            table->TableName = Name();
        }
        alias(aliasStopB, table->UseAs, table->TableAlias);
        if (La() == INDEXED) {
            Get();
            Expect(BY);
            table->IndexedBy = Name();
        } else if (La() == NOT) {
            Get();
            Expect(INDEXED);
            table->NotIndexed = true;
        }
        return table;
    }
    SynErr(Ident);
    return {};
}

TOwned<TOrderingTerm> TSQLiteBaseParser::OrderingTerm()
{
    using namespace Sym;
    FAcceptCollation = false;
    auto term = MakeSQL<TOrderingTerm>(Expr());
    FAcceptCollation = true;
    if (La() == COLLATE) {
        Get();
        term->Collate = Name();
    }
    if (La() == ASC || La() == DESC) {
        Get();
        term->OrderDir = LexString();
    }
    if (La() == NULLS) {
        Get();
        if (La() == FIRST || La() == LAST) {
            Get();
            term->NullsOrder = LexString();
        } else {
            SynErr(Err::OrderingTerm);
        }
    }
    return term;
}

void TSQLiteBaseParser::OrderByAndLimit(TLimitClause& clause)
{
    if (La() == Sym::ORDER) {
        Get();
        Expect(Sym::BY);
        clause.OrderingTerms.Add(OrderingTerm());
        while (La() == Sym::Comma) {
            Get();
            clause.OrderingTerms.Add(OrderingTerm());
        }
    }
    if (La() == Sym::LIMIT)
        Limit(clause);
}

void TSQLiteBaseParser::Limit(TLimitClause& clause)
{
    Get();
    clause.Limit = LexString();
    clause.SetLimitExpr(Expr());
    if (La() == Sym::OFFSET || La() == Sym::Comma) {
        Get();
        clause.Offset = LexString();
        clause.SetOffsetExpr(Expr());
    }
}

TOwned<TSQLStmt> TSQLiteBaseParser::WithStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TWithStmt>();
    const TDepthGuard guard(*this);
    if (!guard.Ok())
        return stmt;
    Get();
    if (La() == RECURSIVE) {
        Get();
        stmt->Recursive = true;
    }
    stmt->Ctes.Add(Cte());
    while (La() == Comma) {
        Get();
        stmt->Ctes.Add(Cte());
    }
    switch (La()) {
    case DELETE:
        stmt->SetMainStmt(DeleteStmt());
        break;
    case UPDATE:
        stmt->SetMainStmt(UpdateStmt());
        break;
    case REPLACE:
    case INSERT:
        stmt->SetMainStmt(InsertStmt());
        break;
    case VALUES:
    case SELECT:
        stmt->SetMainStmt(SelectStmt());
        break;
    case WITH:
        stmt->SetMainStmt(WithStmt());
        break;
    default:
        SynErr(Err::WithStmt);
        break;
    }
    return stmt;
}

TOwned<TCte> TSQLiteBaseParser::Cte()
{
    using namespace Sym;
    auto cte = MakeSQL<TCte>();
    auto tableName = MakeSQL<TCteTableName>(Name());
    if (La() == LParen) {
        Get();
        NameList(tableName->Columns);
        Expect(RParen);
    }
    cte->SetCteTableName(std::move(tableName));
    Expect(AS);
    if (La() == MATERIALIZED) {
        Get();
        cte->Materialized = true;
    }
    if (La() == NOT) {
        Get();
        Expect(MATERIALIZED);
        cte->NotMaterialized = true;
    }
    Expect(LParen);
    cte->SetSelectStmt(SelectOrWith());
    Expect(RParen);
    return cte;
}
