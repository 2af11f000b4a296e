// SELECT, joins and common table expressions: one clause per line, clause bodies in column 8.
#include "Kiv.SQLite3.SQLClasses.h"

#include "Kiv.SQLite3.SQLClasses_p.h"

#include "Kiv.Data.Identifier.h"

namespace {

// One term on the keyword line; several each on a line of their own from column 10.
template <class List>
void AppendTermsInColumnTen(TSQLBuilder& builder, const List& terms, const QString& separator)
{
    // One term stays on the keyword line after a space. Callers pass nine-character keywords such
    // as "GROUP  BY", so it starts after ten characters, just where the longer form puts its
    // terms. An empty list would write nothing, so callers test for that before they write the
    // keyword.
    if (terms.Count() == 1) {
        builder.Append(QStringLiteral(" ") + terms[0]->Text());
        return;
    }
    for (qsizetype i = 0; i < terms.Count(); ++i) {
        if (i > 0)
            builder.Append(separator);
        builder.Append(CRLF + SpaceString(10) + terms[i]->Text());
    }
}

} // namespace

namespace {

// Handed out by reference when a statement has no FLimit, so it has to outlive the call and must
// stay empty: AppendLimit takes an empty text to mean that the clause is absent.
const TCompactText NoText;

} // namespace

const TCompactText& TLimitClause::Offset() const noexcept
{
    return FLimit ? FLimit->Offset : NoText;
}

const TCompactText& TLimitClause::Limit() const noexcept
{
    return FLimit ? FLimit->Limit : NoText;
}

const TSQLObjectList<TOrderingTerm>& TLimitClause::OrderingTerms() const noexcept
{
    // The result is a reference, so the empty list is a static: a plain local would be gone by the
    // time the caller looked at it.
    static const TSQLObjectList<TOrderingTerm> none;
    return FLimit ? FLimit->OrderingTerms : none;
}

// Limit() and Offset() hold the leading words themselves and go in through Append, as stored,
// while their operands are separate expressions. Without either text not even the line break is
// written.
void TLimitClause::AppendLimit(TSQLBuilder& builder, bool offsetOnOwnLine) const
{
    if (Limit().isEmpty() && Offset().isEmpty())
        return;
    builder.Append(CRLF);
    if (!Limit().isEmpty()) {
        builder.Append(Limit() + QStringLiteral(" "));
        AppendAtColumn(builder, TextOf(LimitExpr()));
    }
    if (!Offset().isEmpty()) {
        // A non-empty Offset() can only have come from FLimit, so the pointer is set here.
        const TParts& parts = *FLimit;
        if (offsetOnOwnLine) {
            // Without a limit the break written at the start already opened this line; a second
            // one would leave an empty line.
            if (!Limit().isEmpty())
                builder.Append(CRLF);
        } else {
            builder.Append(QStringLiteral(" "));
        }
        builder.Append(parts.Offset + QStringLiteral(" "));
        AppendAtColumn(builder, TextOf(parts.OffsetExpr.get()));
    }
}

// TSelectStmt::Text does not use this form: it writes its own ORDER BY with two spaces and aligned
// terms. A change to the layout here leaves SELECT statements as they are.
void TLimitClause::AppendOrderBy(TSQLBuilder& builder) const
{
    if (OrderingTerms().IsEmpty())
        return;
    builder.Append(CRLF);
    builder.AppendKeyword(QStringLiteral("ORDER BY"));
    if (OrderingTerms().Count() == 1) {
        builder.Append(QStringLiteral(" ") + OrderingTerms()[0]->Text());
        return;
    }
    for (qsizetype i = 0; i < OrderingTerms().Count(); ++i) {
        if (i > 0)
            builder.Append(QStringLiteral(", "));
        builder.Append(Indent() + OrderingTerms()[i]->Text());
    }
}

// The ordering and the limit belong to the whole compound, not to its last core, so they follow
// after all the cores have been written.
QString TSelectStmt::Text()
{
    TSQLBuilder builder;
    builder.Append(TextOf(FSelectCore.get()));
    for (const auto& compound : CompoundSelectCores)
        builder.Append(CRLF + compound->Text());
    if (!OrderingTerms().IsEmpty()) {
        builder.Append(CRLF);
        // The two spaces make the keyword nine characters wide and start BY where the bodies of
        // FROM and WHERE start.
        builder.AppendKeyword(QStringLiteral("ORDER  BY"));
        AppendTermsInColumnTen(builder, OrderingTerms(), QStringLiteral(","));
    }
    AppendLimit(builder, true);
    return builder.ToString();
}

const TExprList& TSelectCore::GroupByTerms() const noexcept
{
    static const TExprList none;
    return FGrouping ? FGrouping->GroupByTerms : none;
}

const TSQLObjectList<TWindowDefn>& TSelectCore::WindowDefns() const noexcept
{
    static const TSQLObjectList<TWindowDefn> none;
    return FGrouping ? FGrouping->WindowDefns : none;
}

QString TSelectCore::Text()
{
    TSQLBuilder builder;
    // A core with rows is a VALUES list and nothing else: it returns early, and columns, FROM,
    // WHERE and grouping are not looked at. Later rows are indented by the seven characters of
    // "VALUES ", so (1, 2) and (3, 4) have their parentheses one below the other.
    if (!Values.empty()) {
        builder.AppendKeyword(QStringLiteral("VALUES "));
        for (std::size_t row = 0; row < Values.size(); ++row) {
            if (row > 0)
                builder.Append(QStringLiteral(", ") + CRLF + SpaceString(7));
            builder.Append(QStringLiteral("(") + JoinTexts(*Values[row], QStringLiteral(", ")) +
                           QStringLiteral(")"));
        }
        return builder.ToString();
    }

    // Built as a string first because its length is also the indent of the column list.
    QString head = QStringLiteral("SELECT ");
    if (All)
        head += QStringLiteral("ALL ");
    if (Distinct)
        head += QStringLiteral("DISTINCT ");
    builder.AppendKeyword(head);
    if (Columns.Count() == 1) {
        builder.Append(Columns[0]->Text());
    } else {
        for (qsizetype i = 0; i < Columns.Count(); ++i) {
            if (i > 0)
                builder.Append(QStringLiteral(", "));
            // With several columns even the first goes on a new line. The indent follows the
            // keywords: 7 for plain SELECT, 11 with ALL, 16 with DISTINCT.
            builder.Append(CRLF + SpaceString(int(head.size())));
            AppendAtColumn(builder, Columns[i]->Text());
        }
    }
    if (FJoinSource) {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("FROM   "));
        AppendAtColumn(builder, FJoinSource->Text());
    }
    if (FWhere) {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("WHERE  "));
        AppendAtColumn(builder, FWhere->Text());
    }
    // GROUP BY, HAVING and WINDOW share this one optional block; without it the core ends after
    // WHERE.
    if (!FGrouping)
        return builder.ToString();
    const TGrouping& grouping = *FGrouping;
    if (!grouping.GroupByTerms.IsEmpty()) {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("GROUP  BY"));
        AppendTermsInColumnTen(builder, grouping.GroupByTerms, QStringLiteral(", "));
    }
    // Tested apart from the GROUP BY terms, so a HAVING without grouping is still written.
    if (grouping.Having) {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("HAVING "));
        AppendAtColumn(builder, grouping.Having->Text());
    }
    if (!grouping.WindowDefns.IsEmpty()) {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("WINDOW "));
        for (qsizetype i = 0; i < grouping.WindowDefns.Count(); ++i) {
            if (i > 0)
                builder.Append(QStringLiteral(", ") + CRLF + SpaceString(7));
            TWindowDefn* window = grouping.WindowDefns[i];
            builder.Append(window->Name);
            builder.AppendKeyword(QStringLiteral(" AS "));
            builder.Append(window->Text());
        }
    }
    return builder.ToString();
}

QString TCompoundSelectCore::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(CompoundOperator);
    builder.Append(CRLF + TextOf(FSelectCore.get()));
    return builder.ToString();
}

// Remembers how the expression renders now, so that Text() can later tell whether it was changed.
// Call it once both FExpr and WrittenText are set; with either missing it does nothing, and an
// earlier FWrittenFor stays.
void TResultColumn::KeepWrittenText()
{
    if (FExpr && !WrittenText.isEmpty())
        FWrittenFor = FExpr->Text();
}

QString TResultColumn::Text()
{
    TSQLBuilder builder;
    if (FExpr) {
        const QString text = FExpr->Text();
        // An unchanged expression goes out as it was written. With WrittenText "1+2" the kept
        // rendering is "1 + 2"; as long as the expression still renders so, "1+2" is written.
        if (!FWrittenFor.isEmpty() && text == FWrittenFor) {
            builder.Append(WrittenText);
            // A text that may end in a line comment must not take in what follows it.
            const QStringView written = WrittenText.View();
            // Only the last line matters, since an earlier line break already ends its comment.
            // Without a line feed lastIndexOf gives -1 and the whole text is searched. A "--"
            // inside a string literal matches too, which costs just an extra break.
            if (written.mid(written.lastIndexOf(u'\n') + 1).contains(QLatin1StringView("--")))
                builder.Append(QStringLiteral("\n"));
        } else
            AppendAtColumn(builder, text);
        // A changed expression without an alias gets its old text as the alias, so the column
        // keeps its name. If "1+2" became 1 + 3, the output is 1 + 3 AS and the quoted 1+2.
        // ColumnAlias() must be empty here, so this alias and the one below are never both
        // written.
        if (ColumnAlias().isEmpty() && !WrittenText.isEmpty() && text != WrittenText && text != FWrittenFor) {
            builder.Append(QStringLiteral(" AS "));
            builder.Append(ForceQuoteIdentifier(WrittenText));
        }
    } else {
        AppendSchema(builder, DatabaseName());
        AppendSchema(builder, TableName());
        // The star wins over a column name.
        if (All)
            builder.Append(QStringLiteral("*"));
        else if (!ColumnName().isEmpty())
            builder.AppendIdentifier(ColumnName());
    }
    if (!ColumnAlias().isEmpty()) {
        // This AS keeps upper case whatever the keyword case.
        builder.Append(UseAs ? QStringLiteral(" AS ") : QStringLiteral(" "));
        builder.AppendIdentifier(ColumnAlias());
    }
    return builder.ToString();
}

QString TOrderingTerm::Text()
{
    TSQLBuilder builder;
    builder.Append(TextOf(FExpr.get()));
    if (!Collate.isEmpty()) {
        builder.AppendKeyword(QStringLiteral(" COLLATE "));
        builder.AppendIdentifier(Collate);
    }
    // The direction is written as stored, while COLLATE and NULLS follow the keyword case. The
    // order of the three parts is fixed by the SQL grammar.
    if (!OrderDir.isEmpty())
        builder.Append(QStringLiteral(" ") + OrderDir);
    if (!NullsOrder.isEmpty())
        builder.AppendKeyword(QStringLiteral(" NULLS ") + NullsOrder);
    return builder.ToString();
}

QString TJoinSource::Text()
{
    TSQLBuilder builder;
    builder.Append(TextOf(FSingleSource.get()));
    // Each join writes its own comma or line break first, so nothing goes in between here.
    for (const auto& join : Joins)
        builder.Append(join->Text());
    return builder.ToString();
}

QString TJoinItem::Text()
{
    TSQLBuilder builder;
    // A comma ends the line before the next source; a worded join operator starts the new line
    // instead.
    if (JoinOp == u",") {
        builder.Append(QStringLiteral(",") + CRLF);
    } else {
        builder.Append(CRLF);
        builder.AppendKeyword(JoinOp + QStringLiteral(" "));
    }
    builder.Append(TextOf(FSingleSource.get()));
    if (FJoinConstraint)
        builder.Append(QStringLiteral(" ") + FJoinConstraint->Text());
    return builder.ToString();
}

QString TJoinConstraint::Text()
{
    TSQLBuilder builder;
    // Any kind other than ON, an empty one included, is written as USING with the column list.
    if (SameTextAscii(Kind, QStringLiteral("ON"))) {
        builder.AppendKeyword(QStringLiteral("ON "));
        AppendAtColumn(builder, TextOf(FExpr.get()));
    } else {
        builder.AppendKeyword(QStringLiteral("USING"));
        AppendParenIdentifiers(builder, Columns);
    }
    return builder.ToString();
}

QString TSingleSourceTable::Text()
{
    TSQLBuilder builder;
    AppendSchema(builder, DatabaseName());
    builder.AppendIdentifier(TableName);
    AppendAlias(builder, TableAlias, UseAs, true);
    AppendIndexing(builder, IndexedBy(), NotIndexed);
    return builder.ToString();
}

QString TSingleSourceSelect::Text()
{
    TSQLBuilder builder;
    builder.Append(QStringLiteral("("));
    // A join source takes precedence over the sub-query when both are set.
    const QString inner = FJoinSource ? FJoinSource->Text() : TextOf(FSelectStmt.get());
    // The indent of one matches the width of the opening parenthesis.
    builder.Append(IndentText(inner, 1, false));
    builder.Append(QStringLiteral(")"));
    AppendAlias(builder, SelectAlias, UseAs, false);
    return builder.ToString();
}

QString TSingleSourceJoin::Text()
{
    return QStringLiteral("(") + TextOf(FJoinSource.get()) + QStringLiteral(")");
}

QString TSingleSourceFunction::Text()
{
    TSQLBuilder builder;
    AppendSchema(builder, DatabaseName);
    // The expression supplies the call itself; only the schema before it and the alias after it
    // are added here.
    if (FExpr)
        AppendAtColumn(builder, FExpr->Text());
    AppendAlias(builder, FunctionAlias, UseAs, false);
    return builder.ToString();
}

QString TWithStmt::Text()
{
    TSQLBuilder builder;
    // RECURSIVE is written once and covers the whole list of table expressions.
    builder.AppendKeyword(Recursive ? QStringLiteral("WITH RECURSIVE") : QStringLiteral("WITH"));
    builder.Append(CRLF);
    for (qsizetype i = 0; i < Ctes.Count(); ++i) {
        if (i > 0)
            builder.Append(QStringLiteral(",") + CRLF);
        // IndentWidth is a global read at each rendering, so a change shows the next time the text
        // is made.
        builder.Append(IndentText(Ctes[i]->Text(), IndentWidth, true));
    }
    builder.Append(CRLF + TextOf(FMainStmt.get()));
    return builder.ToString();
}

QString TCte::Text()
{
    TSQLBuilder builder;
    builder.Append(TextOf(FTableName.get()));
    builder.AppendKeyword(QStringLiteral(" AS"));
    // Materialized wins if both flags are set; with neither, the choice is left to SQLite.
    if (Materialized)
        builder.AppendKeyword(QStringLiteral(" MATERIALIZED"));
    else if (NotMaterialized)
        builder.AppendKeyword(QStringLiteral(" NOT MATERIALIZED"));
    builder.Append(QStringLiteral("(") + CRLF);
    builder.Append(IndentText(TextOf(FSelectStmt.get()), IndentWidth, true));
    // The parenthesis needs its own line: after a query ending in a line comment it would
    // otherwise become part of that comment.
    builder.Append(CRLF + QStringLiteral(")"));
    return builder.ToString();
}

QString TCteTableName::Text()
{
    TSQLBuilder builder;
    builder.AppendIdentifier(TableName);
    AppendParenIdentifiers(builder, Columns);
    return builder.ToString();
}
