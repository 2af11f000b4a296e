// INSERT and REPLACE with upserts, UPDATE, DELETE and RETURNING.
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.SQLite3.BaseParser_p.h"

// Recursive descent from the current token to a tree for each data-changing statement. La() shows
// the token not yet consumed, Get() moves past it and LexString() then gives the text of the one
// just consumed, so a test of La() has to come before its Get(). The three statement methods share
// the table name, column assignment and RETURNING readers, and an upsert reads its assignments as
// UPDATE does. Two kinds of error come out: SynErr and Expect report at the current token, while
// DeferError records an earlier token's index for a refusal that is due later. FInTriggerBody
// switches on the extra refusals for statements inside a trigger.
TOwned<TSQLStmt> TSQLiteBaseParser::InsertStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TInsertStmt>();
    const bool replace = La() == REPLACE;
    Get();
    stmt->InsertKind = LexString();
    if (!replace && La() == OR) {
        Get();
        // The kind is put together word by word, so INSERT, OR and IGNORE end up as one string
        // with single spaces, whatever stood between them in the source.
        stmt->InsertKind += u' ' + LexString();
        stmt->InsertKind += u' ' + ConflictWord(Err::InsertStmt);
    }
    Expect(INTO);
    TCompactText schema;
    TriggerTableName(schema, stmt->TableName);
    stmt->SetDatabaseName(schema);
    RefuseInTriggerBody(AS);
    if (La() == AS) {
        Get();
        stmt->SetAlias(Name());
    }
    // A column list may stand before DEFAULT VALUES as far as the syntax goes; the engine
    // then refuses the count of values (none), so it is refused once read.
    const bool columns = La() == LParen;
    if (columns) {
        Get();
        NameList(stmt->Columns);
        Expect(RParen);
    }
    RefuseInTriggerBody(DEFAULT);
    if (La() == DEFAULT) {
        // Taken before Get() moves FIndex on, so that the deferred error points at DEFAULT and at
        // + 1 is the token after it.
        const qsizetype at = FIndex;
        Get();
        Expect(VALUES);
        stmt->SetDefaultValues(true);
        // Looks at the token itself because Expect returns nothing here: if VALUES was missing,
        // that error stands alone and no wrong count is reported on top of it.
        if (columns && FSymbols[std::size_t(at + 1)].Kind == VALUES && !FInTriggerBody)
            DeferError(at, Err::InsertStmt, true);
    } else {
        // Cleared first so that a value left by an earlier SELECT cannot be taken for this one's;
        // the exchange below clears it again after reading.
        FSelectEndsInSource = false;
        stmt->SetSelectStmt(SelectOrWith());
        // No upsert follows DEFAULT VALUES. After "SELECT … FROM x" the engine reads ON
        // as a join constraint, so an upsert there fails where the constraint cannot go
        // on: at DO.
        const bool onJoins = std::exchange(FSelectEndsInSource, false);
        // Only the last upsert may go without a conflict target.
        while (La() == ON) {
            // Has to be worked out before UpsertClause consumes these tokens. In "ON CONFLICT DO
            // NOTHING ON CONFLICT (a) DO NOTHING" the first clause has no target, so the loop
            // stops and the second ON stays unread.
            const bool targeted = Peek(1) == CONFLICT && Peek(2) == LParen;
            stmt->UpsertClauses.Add(UpsertClause(onJoins));
            if (!targeted)
                break;
        }
    }
    RefuseInTriggerBody(RETURNING);
    if (La() == RETURNING)
        stmt->SetReturningClause(ReturningClause());
    return stmt;
}

// Consumes and returns the conflict word. For any other token it reports the caller's error
// number, consumes nothing itself and returns an empty string.
QString TSQLiteBaseParser::ConflictWord(int errorNumber)
{
    using namespace Sym;
    const int kind = La();
    if (kind == ROLLBACK || kind == ABORT || kind == REPLACE || kind == FAIL || kind == IGNORE) {
        Get();
        return LexString();
    }
    SynErr(errorNumber);
    return {};
}

TOwned<TSQLStmt> TSQLiteBaseParser::UpdateStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TUpdateStmt>();
    Get();
    stmt->UpdateKind = LexString();
    if (La() == OR) {
        Get();
        stmt->UpdateKind += u' ' + LexString();
        stmt->UpdateKind += u' ' + ConflictWord(Err::UpdateStmt);
    }
    stmt->SetQualifiedTableName(QualifiedTableName());
    Expect(SET);
    stmt->UpdateList.Add(UpdateItem());
    while (La() == Comma) {
        Get();
        stmt->UpdateList.Add(UpdateItem());
    }
    if (La() == FROM) {
        Get();
        stmt->SetJoinSource(JoinSource());
    }
    if (La() == WHERE) {
        Get();
        stmt->SetWhereExpression(Expr());
    }
    RefuseInTriggerBody(RETURNING);
    // RETURNING is looked for only here, ahead of ORDER BY and LIMIT, so the order of these steps
    // fixes the order the clauses may be written in.
    if (La() == RETURNING)
        stmt->SetReturningClause(ReturningClause());
    RefuseInTriggerBody(ORDER);
    RefuseInTriggerBody(LIMIT);
    OrderByAndLimit(*stmt);
    return stmt;
}

TOwned<TSQLStmt> TSQLiteBaseParser::DeleteStmt()
{
    using namespace Sym;
    auto stmt = MakeSQL<TDeleteStmt>();
    Get();
    Expect(FROM);
    stmt->SetQualifiedTableName(QualifiedTableName());
    if (La() == WHERE) {
        Get();
        stmt->SetWhereExpression(Expr());
    }
    RefuseInTriggerBody(RETURNING);
    if (La() == RETURNING)
        stmt->SetReturningClause(ReturningClause());
    RefuseInTriggerBody(ORDER);
    RefuseInTriggerBody(LIMIT);
    OrderByAndLimit(*stmt);
    return stmt;
}

// Serves statements outside triggers too; only the refusal depends on the trigger body. Without a
// dot, schema is left untouched, so callers pass an empty one.
void TSQLiteBaseParser::TriggerTableName(TCompactText& schema, TCompactText& name)
{
    name = Name();
    if (La() == Sym::Dot) {
        // The engine refuses the schema once the name after it is read.
        const qsizetype dot = FIndex;
        Get();
        // The first name is a table only until a dot follows. For "main.t", name holds "main",
        // which must be copied to schema before "t" overwrites it.
        schema = name;
        name = Name();
        if (FInTriggerBody && !name.isEmpty())
            DeferError(dot, Err::CreateTriggerStmt);
    }
}

TOwned<TQualifiedTableName> TSQLiteBaseParser::QualifiedTableName()
{
    using namespace Sym;
    auto name = MakeSQL<TQualifiedTableName>();
    TCompactText schema;
    TriggerTableName(schema, name->TableName);
    name->SetDatabaseName(schema);
    RefuseInTriggerBody(AS);
    if (La() == AS) {
        Get();
        name->SetAlias(Name());
    }
    // A trigger body refuses INDEXED BY and NOT INDEXED once they are read whole.
    const qsizetype indexing = FIndex;
    if (La() == INDEXED) {
        Get();
        Expect(BY);
        name->SetIndexedBy(Name());
        // An empty index name means there was none to read, so the form is not whole and the
        // trigger refusal is not added.
        if (FInTriggerBody && !name->IndexedBy().isEmpty())
            DeferError(indexing, Err::CreateTriggerStmt);
    } else if (La() == NOT) {
        Get();
        Expect(INDEXED);
        name->NotIndexed = true;
        if (FInTriggerBody && FSymbols[std::size_t(indexing + 1)].Kind == INDEXED)
            DeferError(indexing, Err::CreateTriggerStmt);
    }
    return name;
}

TOwned<TUpdateItem> TSQLiteBaseParser::UpdateItem()
{
    using namespace Sym;
    auto item = MakeSQL<TUpdateItem>();
    if (La() == LParen) {
        Get();
        // Keeps "(a) = 1" apart from "a = 1", since both leave a single entry in Columns.
        item->UseColumnList = true;
        NameList(item->Columns);
        Expect(RParen);
    } else {
        item->Columns.append(Name());
    }
    // "==" is "=" to the engine, here too.
    if (La() == EqualEqual)
        Get();
    else
        Expect(Equal);
    // One expression for each item, even for a column list: "(a, b) = (1, 2)" gives two Columns
    // and one entry in Values.
    item->Values.Add(Expr());
    return item;
}

TOwned<TUpsertClause> TSQLiteBaseParser::UpsertClause(bool onJoins)
{
    using namespace Sym;
    auto upsert = MakeSQL<TUpsertClause>();
    Expect(ON);
    Expect(CONFLICT);
    if (La() == LParen) {
        Get();
        auto columns = std::make_unique<TSQLObjectList<TIndexColumn>>();
        // Stays at -1 unless IndexedColumn sets it; an index of 0 or more is where the refusal
        // will point.
        qsizetype nullsAt = -1;
        columns->Add(IndexedColumn(nullsAt));
        while (La() == Comma) {
            Get();
            columns->Add(IndexedColumn(nullsAt));
        }
        Expect(RParen);
        // The engine refuses NULLS in a conflict target once the statement is read whole.
        if (nullsAt >= 0)
            DeferError(nullsAt, Err::UpsertClause, true);
        // Set only when parentheses were read, so a clause without a conflict target keeps no
        // column list.
        upsert->SetIndexedColumns(std::move(columns));
        if (La() == WHERE) {
            Get();
            upsert->SetConflictWhereExpr(Expr());
        }
    }
    if (onJoins && La() == DO)
        SynErr(Err::UpsertClause);
    Expect(DO);
    if (La() == NOTHING) {
        Get();
        upsert->Nothing = true;
    } else if (La() == UPDATE) {
        Get();
        upsert->Nothing = false;
        Expect(SET);
        auto list = std::make_unique<TUpdateList>();
        list->Add(UpdateItem());
        while (La() == Comma) {
            Get();
            list->Add(UpdateItem());
        }
        upsert->SetUpdateList(std::move(list));
        // The second of two possible WHEREs. In "ON CONFLICT (a) WHERE b > 0 DO UPDATE SET c = 1
        // WHERE d < 5", b > 0 goes with the conflict target and d < 5 with the update.
        if (La() == WHERE) {
            Get();
            upsert->SetUpdateWhereExpr(Expr());
        }
    } else {
        SynErr(Err::UpsertClause);
    }
    return upsert;
}

TOwned<TReturningClause> TSQLiteBaseParser::ReturningClause()
{
    using namespace Sym;
    auto clause = MakeSQL<TReturningClause>();
    Get();
    for (;;) {
        auto term = MakeSQL<TReturningTerm>();
        // Only a star that opens a term means all columns; in "a * 2" Expr has already taken it as
        // an operator.
        if (La() == Star) {
            Get();
            term->All = true;
        } else {
            term->SetExpr(Expr());
            if (La() == AS) {
                Get();
                // Records that AS was written: "a AS b" and "a b" both get the alias b, but only
                // the first sets UseAs.
                term->UseAs = true;
                term->ColumnAlias = Name();
            } else if (IsNameAt(FIndex, TNameUse::Alias)) {
                term->ColumnAlias = Name(TNameUse::Alias);
            }
        }
        clause->ReturningTerms.Add(std::move(term));
        if (La() != Comma)
            break;
        Get();
    }
    return clause;
}
