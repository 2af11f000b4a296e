// INSERT, UPDATE and DELETE: each clause on a line of its own, bodies indented one level.
#include "Kiv.SQLite3.SQLClasses.h"

#include "Kiv.SQLite3.SQLClasses_p.h"

namespace {

// Each item after the indent, ", " before every one but the first.
template <class List>
void AppendIndentedItems(TSQLBuilder& builder, const List& list)
{
    bool first = true;
    for (const auto& item : list) {
        if (!first)
            builder.Append(QStringLiteral(", "));
        first = false;
        builder.Append(Indent() + item->Text());
    }
}

} // namespace

// Writes the parts in the order SQLite's grammar fixes: target, alias, column list, rows, upserts,
// RETURNING. InsertKind goes in front of INTO as it stands, so it must hold the whole verb, such
// as INSERT OR REPLACE.
QString TInsertStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(InsertKind + QStringLiteral(" INTO "));
    AppendSchema(builder, DatabaseName());
    builder.AppendIdentifier(TableName);
    if (!Alias().isEmpty()) {
        builder.AppendKeyword(QStringLiteral(" AS "));
        builder.AppendIdentifier(Alias());
    }
    // This form takes the place of both the column list and the rows: Columns and FSelectStmt are
    // not read here.
    if (DefaultValues()) {
        builder.Append(Indent());
        builder.AppendKeyword(QStringLiteral("DEFAULT VALUES"));
    } else {
        // An empty list means the table's own column order and must leave no parentheses behind,
        // since () does not parse here.
        if (!Columns.isEmpty()) {
            builder.Append(Indent());
            AppendColumnNameList(builder, Columns);
        }
        // The rows come from FSelectStmt in both cases, because SQLite's grammar counts a VALUES
        // list as a select.
        builder.Append(Indent() + TextOf(FSelectStmt.get()));
    }
    // Keep the list's order: SQLite tries the ON CONFLICT clauses in turn, and they must all stand
    // before RETURNING.
    for (const auto& upsert : UpsertClauses)
        builder.Append(CRLF + upsert->Text());
    if (FReturning)
        builder.Append(CRLF + FReturning->Text());
    return builder.ToString();
}

QString TUpsertClause::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("ON CONFLICT"));
    // Without a target the clause reads ON CONFLICT DO ..., which covers a conflict on any unique
    // index. An empty list is treated like a null one.
    if (FIndexedColumns && !FIndexedColumns->IsEmpty()) {
        builder.Append(Indent() + QStringLiteral("("));
        builder.Append(JoinTexts(*FIndexedColumns, QStringLiteral(", ") + Indent()));
        builder.Append(QStringLiteral(")"));
    }
    // This WHERE belongs to the conflict target and picks a partial index, so it comes before DO.
    // The one held in FUpdateWhere filters the rows to update and comes after SET.
    if (FConflictWhere) {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("WHERE "));
        builder.Append(Indent());
        AppendAtColumn(builder, FConflictWhere->Text());
    }
    builder.Append(CRLF);
    builder.AppendKeyword(QStringLiteral("DO"));
    if (Nothing) {
        builder.AppendKeyword(QStringLiteral(" NOTHING"));
    } else {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("UPDATE SET"));
        if (FUpdateList)
            AppendIndentedItems(builder, *FUpdateList);
    }
    if (FUpdateWhere) {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("WHERE"));
        builder.Append(Indent());
        AppendAtColumn(builder, FUpdateWhere->Text());
    }
    return builder.ToString();
}

QString TUpdateItem::Text()
{
    TSQLBuilder builder;
    // The flag decides, not the number of columns, so (a) = 1 keeps its parentheses. None are
    // added around the values: for (a, b) = (1, 2) the right-hand pair must come from the text of
    // a single value.
    if (UseColumnList) {
        builder.Append(QStringLiteral("("));
        AppendIdentifiers(builder, Columns);
        builder.Append(QStringLiteral(") = ") + JoinTexts(Values, QStringLiteral(", ")));
        return builder.ToString();
    }
    // The plain form needs exactly one column and at least one value, and both are read by index 0
    // below.
    Assert(Columns.size() == 1 && !Values.IsEmpty(), QStringLiteral("Assertion failure"),
           "Kiv.SQLite3.SQLClasses");
    builder.AppendIdentifier(Columns[0]);
    builder.Append(QStringLiteral(" = ") + Values[0]->Text());
    return builder.ToString();
}

QString TUpdateStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(UpdateKind);
    builder.Append(Indent() + TableNameText());
    builder.Append(CRLF);
    builder.AppendKeyword(QStringLiteral("SET"));
    AppendIndentedItems(builder, UpdateList);
    if (FJoinSource) {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("FROM"));
        builder.Append(Indent() + FJoinSource->Text());
    }
    if (WhereExpression()) {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("WHERE"));
        builder.Append(Indent() + WhereExpression()->Text());
    }
    // SQLite expects RETURNING directly after WHERE, ahead of ORDER BY and LIMIT; moving it to the
    // end would give text that does not parse. TDeleteStmt follows the same order.
    if (ReturningClause())
        builder.Append(CRLF + ReturningClause()->Text());
    AppendOrderBy(builder);
    AppendLimit(builder, true);
    return builder.ToString();
}

QString TDeleteStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("DELETE FROM") + Indent());
    builder.Append(TableNameText());
    if (WhereExpression()) {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("WHERE") + Indent());
        builder.Append(WhereExpression()->Text());
    }
    if (ReturningClause())
        builder.Append(CRLF + ReturningClause()->Text());
    AppendOrderBy(builder);
    // Unlike SELECT and UPDATE, OFFSET stays on the LIMIT line.
    AppendLimit(builder, false);
    return builder.ToString();
}

QString TQualifiedTableName::Text()
{
    TSQLBuilder builder;
    AppendSchema(builder, DatabaseName());
    builder.AppendIdentifier(TableName);
    if (!Alias().isEmpty()) {
        builder.AppendKeyword(QStringLiteral(" AS "));
        builder.AppendIdentifier(Alias());
    }
    // INDEXED BY or NOT INDEXED has to follow the alias, as in main.t AS a NOT INDEXED.
    AppendIndexing(builder, IndexedBy(), NotIndexed);
    return builder.ToString();
}

QString TReturningClause::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("RETURNING "));
    // The line break is part of the separator, so the first term shares the line of RETURNING and
    // each later one starts a new line.
    builder.Append(JoinTexts(ReturningTerms, QStringLiteral(", ") + CRLF));
    return builder.ToString();
}

QString TReturningTerm::Text()
{
    // The star wins over the other fields: an expression or alias set beside it is not written.
    if (All)
        return QStringLiteral("*");
    TSQLBuilder builder;
    // An alias is written only behind an expression; with neither a star nor an expression the
    // term's text is empty.
    if (FExpr) {
        AppendAtColumn(builder, FExpr->Text());
        AppendAlias(builder, ColumnAlias, UseAs, true);
    }
    return builder.ToString();
}
