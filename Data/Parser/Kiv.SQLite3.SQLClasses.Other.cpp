// DROP, DETACH, PRAGMA, transaction and maintenance statements.
#include "Kiv.SQLite3.SQLClasses.h"

#include "Kiv.SQLite3.SQLClasses_p.h"

#include "Kiv.Data.SQLLiterals.h"

namespace {

// An integer when two conversions with different fall-backs agree.
bool IsInt64Text(const QString& text)
{
    // Base ten within the signed 64-bit range: -5 and 9223372036854775807 pass, while 0.5 and
    // 9223372036854775808 fail and are left to the caller's other checks.
    bool ok = false;
    (void)text.toLongLong(&ok);
    return ok;
}

QString PragmaValueText(const QString& value)
{
    // An empty value gets a null character, which matches none of the tests below, so front() is
    // not called on empty text.
    const QChar first = value.isEmpty() ? QChar() : value.front();
    const bool quoted = first == u'"' || first == u'\'' || first == u'`';
    // The size test must come first, as it guards value[1]. A lone x is not a blob and goes on to
    // the name check.
    const bool blob = value.size() >= 2 && (first == u'X' || first == u'x') && value[1] == u'\'';
    if (quoted || blob || IsInt64Text(value) || IsValidSQLName(value))
        return value;
    QString literal = value;
    // Inner quotes are doubled before the outer ones are added, or the outer pair would be doubled
    // too: it's becomes 'it''s'.
    literal.replace(QLatin1String("'"), QLatin1String("''"));
    return QLatin1Char('\'') + literal + QLatin1Char('\'');
}

} // namespace

// FObject is the word passed in by the subclass, and FName refers to the subclass's own field, so
// a value assigned to IndexName or TableName is what gets written here.
QString TDropStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("DROP ") + QLatin1String(FObject) +
                          (IfExists ? QStringLiteral(" IF EXISTS ") : QStringLiteral(" ")));
    AppendSchema(builder, DatabaseName);
    builder.AppendIdentifier(FName);
    return builder.ToString();
}

QString TAttachStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(FullForm ? QStringLiteral("ATTACH DATABASE ") : QStringLiteral("ATTACH "));
    // The file is an expression that carries its own quotes, so it is not written as an
    // identifier.
    builder.Append(FileName);
    builder.AppendKeyword(QStringLiteral(" AS "));
    if (DatabaseNameIsExpr)
        builder.Append(DatabaseName);
    else
        builder.AppendIdentifier(DatabaseName);
    // The kept literal or expression goes first because it preserves the key's written form. The
    // bytes serve only when there is none, as after SetEncryptionKey with unquoted text; with both
    // empty there is no KEY clause.
    if (!EncryptionKeyLiteral.isEmpty()) {
        builder.AppendKeyword(QStringLiteral(" KEY "));
        builder.Append(EncryptionKeyLiteral);
    } else if (!EncryptionKey.isEmpty()) {
        builder.AppendKeyword(QStringLiteral(" KEY "));
        builder.Append(BytesToSQLLiteral(EncryptionKey));
    }
    return builder.ToString();
}

void TAttachStmt::SetEncryptionKeyExpression(const QString& expression)
{
    // Bytes left from an earlier SetEncryptionKey would belong to another key than the expression.
    EncryptionKey.clear();
    EncryptionKeyLiteral = expression;
    EncryptionKeyIsExpression = true;
}

void TAttachStmt::SetEncryptionKey(const QString& literal)
{
    // In an ATTACH statement a quoted key means what the engine reads: 'it''s' is it's.
    if (literal.size() > 1 && literal.front() == u'\'' && literal.back() == u'\'') {
        // For 'it''s', 7 characters long, mid(1, 5) gives it''s and the replacement it's, so 4
        // bytes are stored. The size test above keeps a lone quote from counting as both the
        // opening and the closing one.
        EncryptionKey =
            literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")).toUtf8();
        EncryptionKeyLiteral = literal;
        EncryptionKeyIsExpression = false;
        return;
    }
    // This conversion may throw, so it stays ahead of the other assignments: on failure the old
    // key, literal and flag are all unchanged.
    EncryptionKey = SQLLiteralToBytes(literal);
    EncryptionKeyIsExpression = false;
    // The shortest blob literal is x'' with 3 characters; at 2 the same quote would count as both
    // ends.
    const bool blob = literal.size() > 2 && (literal.front() == u'x' || literal.front() == u'X') &&
                      literal[1] == u'\'' && literal.back() == u'\'';
    // Any other text clears the literal, because Text() prefers it and would otherwise write an
    // older key.
    EncryptionKeyLiteral = blob ? literal : QString();
}

QString TDetachStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(FullForm ? QStringLiteral("DETACH DATABASE ") : QStringLiteral("DETACH "));
    // An expression must go out as it is; written as an identifier it would become a plain name.
    // TAttachStmt does the same.
    if (DatabaseNameIsExpr)
        builder.Append(DatabaseName);
    else
        builder.AppendIdentifier(DatabaseName);
    return builder.ToString();
}

QString TPragmaStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("PRAGMA "));
    AppendSchema(builder, DatabaseName);
    builder.Append(PragmaName);
    if (!Value.isEmpty()) {
        const QString value = PragmaValueText(Value);
        // SQLite takes cache_size(100) and cache_size = 100 alike; UseParen only selects the
        // spelling.
        builder.Append(UseParen ? QLatin1Char('(') + value + QLatin1Char(')')
                                : QStringLiteral(" = ") + value);
    }
    return builder.ToString();
}

QString TBeginStmt::Text()
{
    QString text = QStringLiteral("BEGIN");
    if (!TransactionKind.isEmpty())
        text += QLatin1Char(' ') + TransactionKind;
    if (FullForm)
        text += QStringLiteral(" TRANSACTION");
    // Keyword styling is applied before the transaction name is added, so the name does not go
    // through it.
    text = TSQLBuilder::GetAsKeyword(text);
    // The grammar allows a name only after the word TRANSACTION, so without FullForm it is left
    // out.
    if (FullForm && !TransactionName.isEmpty())
        text += QLatin1Char(' ') + TSQLBuilder::GetAsIdentifier(TransactionName);
    return text;
}

QString TCommitStmt::Text()
{
    QString text;
    // END is SQLite's other word for COMMIT. The constructor sets scCommit, and SQLCommand must be
    // scEnd for END to be written.
    if (SQLCommand == scCommit)
        text = QStringLiteral("COMMIT");
    else if (SQLCommand == scEnd)
        text = QStringLiteral("END");
    if (FullForm)
        text += QStringLiteral(" TRANSACTION");
    text = TSQLBuilder::GetAsKeyword(text);
    if (FullForm && !TransactionName.isEmpty())
        text += QLatin1Char(' ') + TSQLBuilder::GetAsIdentifier(TransactionName);
    return text;
}

QString TRollbackStmt::Text()
{
    TSQLBuilder builder;
    // Each part brings the space that parts it from the next, which lets the name and the
    // savepoint be left out independently. With everything set the text is ROLLBACK TRANSACTION t
    // TO SAVEPOINT s.
    builder.AppendKeyword(FullForm ? QStringLiteral("ROLLBACK TRANSACTION ") : QStringLiteral("ROLLBACK "));
    if (FullForm && !TransactionName.isEmpty()) {
        builder.AppendIdentifier(TransactionName);
        builder.Append(QStringLiteral(" "));
    }
    if (!SavepointName.isEmpty()) {
        builder.AppendKeyword(FullSavepoint ? QStringLiteral("TO SAVEPOINT ") : QStringLiteral("TO "));
        builder.AppendIdentifier(SavepointName);
    }
    return builder.ToString();
}

QString TSavepointStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("SAVEPOINT "));
    builder.AppendIdentifier(SavepointName);
    return builder.ToString();
}

QString TReleaseStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(FullForm ? QStringLiteral("RELEASE SAVEPOINT ") : QStringLiteral("RELEASE "));
    builder.AppendIdentifier(SavepointName);
    return builder.ToString();
}

QString TAnalyzeStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("ANALYZE"));
    // A single name after ANALYZE has to be in DatabaseName, even if it is a table's; TableName is
    // written only as the second half of a dotted pair.
    if (!DatabaseName.isEmpty()) {
        builder.Append(QStringLiteral(" "));
        builder.AppendIdentifier(DatabaseName);
        if (!TableName.isEmpty()) {
            builder.Append(QStringLiteral("."));
            builder.AppendIdentifier(TableName);
        }
    }
    return builder.ToString();
}

QString TReindexStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("REINDEX"));
    // EXPRESSIONS excludes a name, so ObjectName is not read then. DatabaseName is written only in
    // front of an object name; without one the statement is a bare REINDEX.
    if (Expressions) {
        builder.AppendKeyword(QStringLiteral(" EXPRESSIONS"));
    } else if (!ObjectName.isEmpty()) {
        builder.Append(QStringLiteral(" "));
        AppendSchema(builder, DatabaseName);
        builder.AppendIdentifier(ObjectName);
    }
    return builder.ToString();
}

QString TVacuumStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("VACUUM"));
    if (!SchemaName.isEmpty()) {
        builder.Append(QStringLiteral(" "));
        builder.AppendIdentifier(SchemaName);
    }
    if (!FileName.isEmpty()) {
        builder.AppendKeyword(QStringLiteral(" INTO "));
        // Like the file of ATTACH, this is expression text with its own quotes and is written
        // unchanged.
        builder.Append(FileName);
    }
    return builder.ToString();
}

QString TExplainStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(FQueryPlan ? QStringLiteral("EXPLAIN QUERY PLAN ") : QStringLiteral("EXPLAIN "));
    // The inner statement writes itself, so its clauses keep their own line breaks behind the
    // EXPLAIN prefix.
    builder.Append(TextOf(FStatement.get()));
    return builder.ToString();
}
