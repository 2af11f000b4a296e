// SELECT with its cores, joins, ordering terms and LIMIT, and WITH.
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.SQLite3.BaseParser_p.h"

#include <utility>

#include "Kiv.Data.Identifier.h"

namespace {

// The rendering names an unaliased expression column by its text as written (see
// ResultColumn). The engine finds such an alias by a name in the SELECT's own clauses (and
// sub-queries there) or its ORDER BY, where without it the name means something else: a
// column, or a string in double quotes. A column whose text a name there spells is
// rendered as written instead, which the engine names alike without an alias.
template <class TSymbols>
void KeepTextsNamedIn(TSelectCore& core, const TSymbols& symbols, const QString& source, qsizetype first,
                      qsizetype last)
{
    for (qsizetype c = 0; c < core.Columns.Count(); ++c) {
        TResultColumn& column = *core.Columns[c];
        const qsizetype size = column.WrittenText.size();
        if (size == 0)
            continue;
        for (qsizetype i = first; i < last; ++i) {
            const TParserSymbol& at = symbols[std::size_t(i)];
            // A quoted name is no shorter than its text.
            if (at.Len < size || at.Kind == Sym::String || !IsNameSymbol(at.Kind, TNameUse::Plain))
                continue;
            if (UnquoteIdentifier(source.mid(at.Pos, at.Len))
                    .compare(column.WrittenText.View(), Qt::CaseInsensitive) == 0) {
                column.KeepWrittenText();
                break;
            }
        }
    }
}

} // namespace

TOwned<TSQLStmt> TSQLiteBaseParser::SelectOrWith()
{
    return La() == Sym::WITH ? WithStmt(true) : SelectStmt();
}

TOwned<TSQLStmt> TSQLiteBaseParser::SelectStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TSelectStmt>();
    const TDepthGuard guard(*this, TDepthGuard::UnlessTop);
    if (!guard.Ok())
        return stmt;
    // A sub-query is a unit of its own: an AND inside it never closes an outer BETWEEN.
    const int betweenCount = std::exchange(FBetweenCount, 0);
    bool lastIsValues = La() == VALUES;
    stmt->SetSelectCore(SelectCore());
    bool endsInSource = false;
    qsizetype orderAt = FIndex;
    for (;;) {
        // ORDER BY and LIMIT follow a SELECT core only, never a VALUES list.
        if (lastIsValues && (La() == ORDER || La() == LIMIT))
            SynErr(Err::SelectCore);
        endsInSource = FSelectEndsInSource && La() != ORDER && La() != LIMIT;
        orderAt = FIndex;
        const std::size_t errors = FErrorList.size();
        OrderByAndLimit(*stmt);
        if (La() != UNION && La() != INTERSECT && La() != EXCEPT)
            break;
        // Any core may carry them as far as the syntax goes, but only the last one may
        // keep them; the engine refuses the rest once it has read the next core and
        // what follows can go on from there (else that token is the syntax error).
        const bool misplaced = orderAt != FIndex;
        const QString op = CompoundOperator();
        lastIsValues = La() == VALUES;
        stmt->CompoundSelectCores.Add(MakeSQL<TCompoundSelectCore>(op, SelectCore()));
        if (misplaced && FErrorList.size() == errors && InSet(SymSet::SelectEnd))
            ErrorAt(orderAt, Err::CompoundOperator);
    }
    // The ORDER BY of a compound finds the aliases of every core.
    if (orderAt < FIndex) {
        if (TSelectCore* core = stmt->SelectCore())
            KeepTextsNamedIn(*core, FSymbols, FSource, orderAt, FIndex);
        for (qsizetype i = 0; i < stmt->CompoundSelectCores.Count(); ++i) {
            if (TSelectCore* core = stmt->CompoundSelectCores[i]->SelectCore())
                KeepTextsNamedIn(*core, FSymbols, FSource, orderAt, FIndex);
        }
    }
    FSelectEndsInSource = endsInSource;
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
        return SharedText(op);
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
        FSelectEndsInSource = false;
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
    const qsizetype afterColumns = FIndex;
    bool fromLast = false;
    if (La() == FROM) {
        Get();
        core->SetJoinSource(JoinSource());
        fromLast = !FJoinEndsInConstraint;
    }
    fromLast = fromLast && La() != WHERE && La() != GROUP && La() != HAVING && La() != WINDOW;
    if (La() == WHERE) {
        Get();
        core->SetWhere(Expr());
    }
    if (La() == GROUP) {
        Get();
        Expect(BY);
        core->AddGroupByTerm(Expr());
        while (La() == Comma) {
            Get();
            core->AddGroupByTerm(Expr());
        }
    }
    // The engine takes HAVING without GROUP BY too (it then fails only at run time).
    if (La() == HAVING) {
        Get();
        core->SetHaving(Expr());
    }
    if (La() == WINDOW) {
        Get();
        for (;;) {
            const QString name = Name(TNameUse::Window);
            Expect(AS);
            TOwned<TWindowDefn> window = WindowDefn();
            window->Name = name;
            core->AddWindowDefn(std::move(window));
            if (La() != Comma)
                break;
            Get();
        }
    }
    KeepTextsNamedIn(*core, FSymbols, FSource, afterColumns, FIndex);
    FSelectEndsInSource = fromLast;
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
        column->SetTableName(Name());
        Get();
        Get();
        column->All = true;
        return column;
    }
    const qsizetype first = FIndex;
    column->SetExpr(Expr());
    const qsizetype last = FIndex - 1;
    // The engine names an unaliased result column by its text as written, unless it is a
    // column (parentheses aside), which is named by the column; keep that text, so that a
    // rendering spaced or cased otherwise names the column alike.
    qsizetype from = first;
    qsizetype to = last;
    while (from < to && FSymbols[std::size_t(from)].Kind == LParen &&
           FSymbols[std::size_t(to)].Kind == RParen) {
        ++from;
        --to;
    }
    bool bareColumn = to - from <= 4 && (to - from) % 2 == 0;
    for (qsizetype i = from; bareColumn && i <= to; ++i)
        bareColumn = (i - from) % 2 == 0 ? IsNameAt(i) : FSymbols[std::size_t(i)].Kind == Dot;
    if (!bareColumn && last >= first && La() != AS && !IsNameAt(FIndex, TNameUse::Alias)) {
        // The engine's text runs up to the next token, comments included, less the blanks.
        const qsizetype start = FSymbols[std::size_t(first)].Pos;
        QStringView text = QStringView(FSource).mid(start, FSymbols[std::size_t(FIndex)].Pos - start);
        ChopEngineBlanks(text);
        column->WrittenText = SharedText(text);
    }
    if (La() == AS) {
        Get();
        column->UseAs = true;
        column->SetColumnAlias(Name());
    } else if (IsNameAt(FIndex, TNameUse::Alias)) {
        column->SetColumnAlias(Name(TNameUse::Alias));
    }
    return column;
}

TOwned<TJoinSource> TSQLiteBaseParser::JoinSource(bool nested)
{
    auto source = MakeSQL<TJoinSource>();
    const TDepthGuard guard(*this);
    if (!guard.Ok())
        return source;
    source->SetSingleSource(SingleSource());
    FJoinEndsInConstraint = false;
    if (La() == Sym::ON || La() == Sym::USING) {
        // The syntax lets a constraint follow the first source too; the engine then
        // refuses it for want of a join, once the next token shows the source is whole.
        const qsizetype at = FIndex;
        const std::size_t errors = FErrorList.size();
        (void)JoinConstraint();
        // Inside parentheses the source goes on up to the ")" (or a join); a ")" no "("
        // of the statement opened is the syntax error. At the statement's end the source
        // is whole only outside every "(": inside one the end is the syntax error.
        bool whole = nested ? La() == Sym::RParen || InSet(SymSet::JoinLoop) : InSet(SymSet::JoinSourceEnd);
        const bool atEnd = La() == Sym::Eof || La() == Sym::Semicolon;
        if (whole && !nested && (La() == Sym::RParen || atEnd)) {
            qsizetype open = 0;
            for (qsizetype i = FStatementStart; i < FIndex; ++i) {
                const int kind = FSymbols[std::size_t(i)].Kind;
                open += kind == Sym::LParen ? 1 : kind == Sym::RParen ? -1 : 0;
            }
            whole = atEnd ? open <= 0 : open > 0;
        }
        if (FErrorList.size() == errors && whole)
            ErrorAt(at, Err::JoinConstraint);
    }
    while (InSet(SymSet::JoinLoop)) {
        const QString op = JoinOp();
        TOwned<TSingleSource> single = SingleSource();
        TOwned<TJoinConstraint> constraint;
        if (La() == Sym::ON || La() == Sym::USING)
            constraint = JoinConstraint();
        // A source takes one constraint: an ON after it begins something else (an upsert).
        FJoinEndsInConstraint = constraint != nullptr;
        source->Joins.Add(MakeSQL<TJoinItem>(op, std::move(single), std::move(constraint)));
    }
    return source;
}

// The engine reads a join keyword followed by up to two names of any kind before JOIN, and
// only then checks that the words make a join it knows.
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
    if (!SymSets::JoinKeywords.Contains(La())) {
        Expect(JOIN);
        return LexString();
    }
    const qsizetype first = FIndex;
    take();
    for (int name = 0; name < 2 && (La() == String || IsNameAt(FIndex)); ++name)
        take();
    if (La() != JOIN) {
        SynErr(JOIN);
        return SharedText(words.join(u' '));
    }
    take();
    if (!IsKnownJoin(words))
        DeferError(first, Err::JoinOp);
    return SharedText(words.join(u' '));
}

bool TSQLiteBaseParser::IsKnownJoin(const QStringList& words)
{
    enum : unsigned
    {
        Inner = 1,
        Cross = 2,
        Natural = 4,
        Left = 8,
        Right = 16,
        Outer = 32,
        Unknown = 64
    };
    static constexpr std::pair<const char*, unsigned> Kinds[] = {
        {"NATURAL", Natural},     {"LEFT", Left | Outer},         {"OUTER", Outer},
        {"RIGHT", Right | Outer}, {"FULL", Left | Right | Outer}, {"INNER", Inner},
        {"CROSS", Inner | Cross}};
    unsigned join = 0;
    for (qsizetype i = 0; i + 1 < words.size(); ++i) {
        unsigned kind = Unknown;
        for (const auto& [word, bits] : Kinds) {
            if (words[i].compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
                kind = bits;
        }
        join |= kind;
    }
    return (join & Unknown) == 0 && (join & (Inner | Outer)) != (Inner | Outer) &&
           (join & (Outer | Left | Right)) != Outer;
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
    // " [AS] alias" into the given field.
    auto alias = [this](bool& useAs, TCompactText& name) {
        if (La() == AS) {
            Get();
            useAs = true;
            name = Name();
        } else if (IsNameAt(FIndex, TNameUse::Alias)) {
            name = Name(TNameUse::Alias);
        }
    };

    if (La() == LParen) {
        Get();
        auto select = MakeSQL<TSingleSourceSelect>();
        if (La() == LParen)
            select->SetJoinSource(JoinSource(true));
        else if (IsSelectStart())
            select->SetSelectStmt(SelectOrWith());
        else if (IsNameAt(FIndex))
            select->SetJoinSource(JoinSource(true));
        else
            SynErr(Ident);
        Expect(RParen);
        alias(select->UseAs, select->SelectAlias);
        return select;
    }
    if (IsTableFunctionCall() || IsQualifiedTableFunctionCall()) {
        auto function = MakeSQL<TSingleSourceFunction>();
        if (!IsTableFunctionCall()) {
            function->DatabaseName = Name();
            Expect(Dot);
        }
        auto call = MakeSQL<TExpr>();
        FunctionCall(*call, true);
        function->SetExpr(std::move(call));
        alias(function->UseAs, function->FunctionAlias);
        return function;
    }
    if (IsNameAt(FIndex)) {
        auto table = MakeSQL<TSingleSourceTable>();
        table->TableName = Name();
        if (La() == Dot) {
            Get();
            table->SetDatabaseName(table->TableName);
            table->TableName = Name();
        }
        alias(table->UseAs, table->TableAlias);
        if (La() == INDEXED) {
            Get();
            Expect(BY);
            table->SetIndexedBy(Name());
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
    const bool acceptCollation = std::exchange(FAcceptCollation, false);
    auto term = MakeSQL<TOrderingTerm>(Expr());
    FAcceptCollation = acceptCollation;
    if (La() == COLLATE) {
        Get();
        term->Collate = Name(TNameUse::Alias);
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
        clause.AddOrderingTerm(OrderingTerm());
        while (La() == Sym::Comma) {
            Get();
            clause.AddOrderingTerm(OrderingTerm());
        }
    }
    if (La() == Sym::LIMIT)
        Limit(clause);
}

void TSQLiteBaseParser::Limit(TLimitClause& clause)
{
    Get();
    clause.SetLimit(LexString());
    clause.SetLimitExpr(Expr());
    if (La() == Sym::OFFSET || La() == Sym::Comma) {
        Get();
        clause.SetOffset(LexString());
        clause.SetOffsetExpr(Expr());
    }
}

TOwned<TSQLStmt> TSQLiteBaseParser::WithStmt(bool selectOnly)
{
    using namespace Sym;
    auto stmt = MakeSQL<TWithStmt>();
    const TDepthGuard guard(*this, TDepthGuard::UnlessTop);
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
    // In a trigger body WITH may lead a SELECT only.
    if (La() == DELETE || La() == UPDATE || La() == INSERT || La() == REPLACE) {
        if (selectOnly) {
            SynErr(Err::WithStmt);
            return stmt;
        }
        RefuseInTriggerBody(La());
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
    default:
        // Also a second WITH: the engine takes one WITH clause per statement.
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
        NameList(tableName->Columns, true);
        Expect(RParen);
    }
    cte->SetCteTableName(std::move(tableName));
    Expect(AS);
    if (La() == MATERIALIZED) {
        Get();
        cte->Materialized = true;
    } else if (La() == NOT) {
        Get();
        Expect(MATERIALIZED);
        cte->NotMaterialized = true;
    }
    Expect(LParen);
    cte->SetSelectStmt(SelectOrWith());
    Expect(RParen);
    return cte;
}
