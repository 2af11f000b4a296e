// CREATE and ALTER statements: the layout of every piece of DDL the program writes.
#include "Kiv.SQLite3.SQLClasses.h"

#include "Kiv.SQLite3.SQLClasses_p.h"

#include "Kiv.Data.Identifier.h"

namespace {

// Lays out CREATE and ALTER statements as SQL text, each Text() building its result from the
// statement's fields anew. A table's columns and constraints render straight into the table's
// builder, while a view's query and a trigger's body are put in as finished strings. Views and
// triggers hold that inner SQL either parsed or as raw text, and their setters keep the two forms
// from standing side by side. Optional parts are left out when their field is empty, so the fields
// alone decide what appears.
void AppendCreateHead(TSQLBuilder& builder, bool temporary, bool temp, const char* object, bool ifNotExists)
{
    // TEMPORARY wins when both flags are set, so just one of the two words is written.
    QString head = QStringLiteral("CREATE ");
    if (temporary)
        head += QStringLiteral("TEMPORARY ");
    else if (temp)
        head += QStringLiteral("TEMP ");
    head += QLatin1String(object) + QLatin1Char(' ');
    if (ifNotExists)
        head += QStringLiteral("IF NOT EXISTS ");
    builder.AppendKeyword(head);
}

} // namespace

QString TCreateTableStmt::Text()
{
    TSQLBuilder builder;
    AppendCreateHead(builder, Temporary, Temp, "TABLE", IfNotExists);
    AppendSchema(builder, DatabaseName);
    builder.AppendIdentifier(TableName);
    // A table made from a query ends here: columns, constraints, STRICT and WITHOUT ROWID are not
    // looked at.
    if (FAsSelect) {
        builder.AppendKeyword(QStringLiteral(" AS "));
        FAsSelect->AppendTo(builder);
        return builder.ToString();
    }
    // The parts render straight into this builder, each laid out from where it starts.
    const QString indent = Indent();
    builder.Append(QStringLiteral("("));
    // A sole column follows the bracket directly; several each start with the indent. The
    // constraints below open with a comma, so they count on a column in front of them.
    if (ColumnDefs.Count() == 1) {
        ColumnDefs[0]->AppendTo(builder);
    } else {
        for (qsizetype i = 0; i < ColumnDefs.Count(); ++i) {
            if (i > 0)
                builder.Append(QStringLiteral(", "));
            builder.Append(indent);
            ColumnDefs[i]->AppendTo(builder);
        }
    }
    // Constraints go in the order written (the engine numbers the indexes in that order),
    // then any not written in that order.
    qsizetype foreignKey = 0;
    // The counters are shared by the recorded order and the loops after it. With the order "UC",
    // two unique constraints and one check, the first pass writes unique 0 and check 0, and the
    // last loop adds unique 1.
    qsizetype check = 0;
    qsizetype unique = 0;
    bool primaryKey = false;
    const auto append = [&](QChar kind) {
        // A table has one primary key, so a flag does the work of a counter: a second P in the
        // order, or the closing call below, writes nothing more.
        if (kind == u'P' && !primaryKey && !PrimaryKeyColumns.IsEmpty()) {
            primaryKey = true;
            builder.Append(QStringLiteral(", "));
            builder.Append(indent);
            if (!PrimaryKeyConstraintName.isEmpty()) {
                builder.AppendKeyword(QStringLiteral("CONSTRAINT "));
                builder.AppendIdentifier(PrimaryKeyConstraintName);
                builder.Append(QStringLiteral(" "));
            }
            builder.AppendKeyword(QStringLiteral("PRIMARY KEY"));
            builder.Append(QStringLiteral("("));
            AppendNodes(builder, PrimaryKeyColumns, QStringLiteral(", "));
            // In the table form the grammar wants AUTOINCREMENT inside the brackets, after the
            // last column, and the conflict clause outside; the column form has it after the
            // conflict clause.
            if (PrimaryKeyAutoincrement)
                builder.AppendKeyword(QStringLiteral(" AUTOINCREMENT"));
            builder.Append(QStringLiteral(")"));
            AppendConflict(builder, PrimaryKeyConflictClause);
        } else if (kind == u'F' && foreignKey < ForeignKeys.Count()) {
            builder.Append(QStringLiteral(", "));
            builder.Append(indent);
            ForeignKeys[foreignKey++]->AppendTo(builder);
        } else if (kind == u'C' && check < CheckConstraints.Count()) {
            builder.Append(QStringLiteral(", "));
            builder.Append(indent);
            CheckConstraints[check++]->AppendTo(builder);
        } else if (kind == u'U' && unique < UniqueConstraints.Count()) {
            builder.Append(QStringLiteral(", "));
            builder.Append(indent);
            UniqueConstraints[unique++]->AppendTo(builder);
        }
    };
    for (const QChar kind : ConstraintOrder)
        append(kind);
    // Picks up what the recorded order did not name, as for a table put together in code with no
    // order set. Each call in the loops moves its counter on, which ends them.
    append(u'P');
    while (foreignKey < ForeignKeys.Count())
        append(u'F');
    while (check < CheckConstraints.Count())
        append(u'C');
    while (unique < UniqueConstraints.Count())
        append(u'U');
    builder.Append(QStringLiteral(")"));
    if (Strict)
        builder.AppendKeyword(QStringLiteral(" STRICT"));
    if (WithoutRowid) {
        // Table options are separated by a comma, so both together give STRICT, WITHOUT ROWID.
        if (Strict)
            builder.Append(QStringLiteral(","));
        builder.AppendKeyword(QStringLiteral(" WITHOUT ROWID"));
    }
    return builder.ToString();
}

// The flag changes only the break in front of ON. A WHERE starts on a new line either way, which
// is why Text() asks for the single line only when there is none.
QString TCreateIndexStmt::Render(bool singleLine)
{
    TSQLBuilder builder;
    QString head = QStringLiteral("CREATE ");
    if (Unique)
        head += QStringLiteral("UNIQUE ");
    head += QStringLiteral("INDEX ");
    if (IfNotExists)
        head += QStringLiteral("IF NOT EXISTS ");
    builder.AppendKeyword(head);
    AppendSchema(builder, DatabaseName);
    builder.AppendIdentifier(IndexName);
    builder.Append(singleLine ? QStringLiteral(" ") : CRLF);
    builder.AppendKeyword(QStringLiteral("ON "));
    builder.AppendIdentifier(TableName);
    builder.Append(QStringLiteral("("));
    if (Columns.Count() == 1) {
        Columns[0]->AppendTo(builder);
    } else {
        const QString indent = Indent();
        // The separator below carries the indent for the second column onward; the first needs its
        // own.
        builder.Append(indent);
        AppendNodes(builder, Columns, QStringLiteral(", ") + indent);
    }
    builder.Append(QStringLiteral(")"));
    // FWhere starts out as an empty expression, so it is the text, not the pointer, that tells
    // whether there is a condition.
    const QString where = TextOf(FWhere.get());
    if (!where.isEmpty()) {
        builder.Append(CRLF);
        builder.AppendKeyword(QStringLiteral("WHERE"));
        builder.Append(Indent());
        AppendAtColumn(builder, where);
    }
    return builder.ToString();
}

// The one-line form is tried for a single column without a condition and kept up to and including
// MaxIndexLineLength. If it is longer, the statement is rendered again with the break before ON.
QString TCreateIndexStmt::Text()
{
    if (Columns.Count() == 1 && TextOf(FWhere.get()).trimmed().isEmpty()) {
        const QString singleLine = Render(true);
        if (singleLine.size() <= MaxIndexLineLength)
            return singleLine;
    }
    return Render(false);
}

// Starts with an empty SELECT, so SelectStmt() is not null until SetSelectSQL() or a null
// statement replaces it.
TCreateViewStmt::TCreateViewStmt() : TSQLStmt(scCreateView), FSelectStmt(MakeSQL<TSelectStmt>()) {}

// Takes ownership and drops the text. Clearing it matters even though a statement wins in Text():
// SelectSQL() would otherwise still return the old query.
void TCreateViewStmt::SetSelectStmt(TOwned<TSQLStmt> stmt)
{
    FSelectStmt = std::move(stmt);
    FSelectSQL.clear();
}

// Destroys the statement held, so pointers got from SelectStmt() are dead after this call and
// SelectStmt() returns null. Text() tests the statement first, so one left in place would hide the
// new text.
void TCreateViewStmt::SetSelectSQL(const QString& sql)
{
    FSelectSQL = sql;
    FSelectStmt.reset();
}

QString TCreateViewStmt::Text()
{
    TSQLBuilder builder;
    AppendCreateHead(builder, Temporary, Temp, "VIEW", IfNotExists);
    AppendSchema(builder, DatabaseName);
    builder.AppendIdentifier(ViewName);
    if (!Columns.isEmpty())
        AppendColumnNameList(builder, Columns);
    builder.Append(CRLF);
    builder.AppendKeyword(QStringLiteral("AS"));
    builder.Append(CRLF);
    if (FSelectStmt)
        builder.Append(FSelectStmt->Text());
    else
        builder.Append(FSelectSQL + Indent());
    return builder.ToString();
}

TCreateTriggerStmt::TCreateTriggerStmt() : TSQLStmt(scCreateTrigger)
{
    // Ties the raw body to the list, so that a change to the statements does not leave an older
    // raw text behind.
    FStatements.ClearOnChange(&FRawBody);
}

QString TCreateTriggerStmt::TriggerBody()
{
    // The same test as HasValidBody(): the raw text counts only while there are no statements.
    if (FStatements.IsEmpty())
        return FRawBody + CRLF;
    return FStatements.Text();
}

void TCreateTriggerStmt::SetTriggerBody(const QString& body)
{
    // Has to come before the raw body is stored, because a change to the list clears that text.
    FStatements.Clear();
    TOwned<TSQLiteHelperParser> parser(new TSQLiteHelperParser);
    parser->SetSQL(body);
    if (!parser->Successful()) {
        // The statements are already gone, so the raw text alone now stands for the body and
        // HasValidBody() is false.
        FRawBody = body;
        return;
    }
    TSQLStmtList& parsed = parser->SQLList();
    // Extract() hands over ownership, so the statements outlive the parser, which is destroyed on
    // return. Taking the first each time keeps their order and empties the list, which ends the
    // loop.
    while (!parsed.IsEmpty())
        FStatements.Add(parsed.Extract(0));
    // Needed for a body that parses to no statements at all: nothing was added then, and an older
    // raw text must not come back.
    FRawBody.clear();
}

QString TCreateTriggerStmt::Text()
{
    // A temporary trigger lives in the temp schema, so its schema always qualifies the
    // table; the engine refuses a schema in front of a TEMP trigger's own name.
    const bool temporary = Temporary || Temp;
    TSQLBuilder builder;
    AppendCreateHead(builder, Temporary, Temp, "TRIGGER", IfNotExists);
    if (!temporary)
        AppendSchema(builder, DatabaseName);
    builder.AppendIdentifier(TriggerName);
    builder.Append(QStringLiteral(" "));
    // WhenClause is the word in front of the event, such as BEFORE; the condition after WHEN comes
    // from FWhenExpression further down.
    if (!WhenClause.isEmpty())
        builder.AppendKeyword(WhenClause + QStringLiteral(" "));
    builder.AppendKeyword(DatabaseEvent);
    // The column list belongs to this event alone; for others Columns is ignored, even when
    // filled.
    if (SameTextAscii(DatabaseEvent, QStringLiteral("UPDATE OF"))) {
        builder.Append(QStringLiteral(" "));
        AppendIdentifiers(builder, Columns);
    }
    builder.AppendKeyword(QStringLiteral(" ON "));
    // A schema written with the table wins. Otherwise a temporary trigger in DatabaseName main on
    // table t names main.t, while one that is not temporary names the table alone.
    if (!TableSchema.isEmpty())
        AppendSchema(builder, TableSchema);
    else if (temporary)
        AppendSchema(builder, DatabaseName);
    builder.AppendIdentifier(TableName);
    if (!TriggerAction.isEmpty())
        builder.AppendKeyword(QStringLiteral(" ") + TriggerAction);
    const QString when = TextOf(FWhenExpression.get());
    if (!when.isEmpty()) {
        builder.AppendKeyword(QStringLiteral(" WHEN "));
        AppendAtColumn(builder, when);
    }
    builder.AppendKeyword(CRLF + QStringLiteral("BEGIN") + CRLF);
    builder.Append(IndentText(TriggerBody(), IndentWidth, true));
    builder.Append(CRLF);
    builder.AppendKeyword(QStringLiteral("END"));
    return builder.ToString();
}

QString TCreateVirtualTableStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(IfNotExists ? QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS ")
                                      : QStringLiteral("CREATE VIRTUAL TABLE "));
    AppendSchema(builder, DatabaseName);
    builder.AppendIdentifier(TableName);
    builder.AppendKeyword(QStringLiteral(" USING "));
    builder.AppendIdentifier(ModuleName);
    // Without arguments the brackets are left out as well. Arguments go out exactly as held,
    // unquoted, since it is the module that reads them.
    if (!Arguments.isEmpty()) {
        builder.Append(QStringLiteral("("));
        // One argument stays on the line; several each get a line of their own, indented by
        // IndentWidth.
        if (Arguments.size() == 1) {
            builder.Append(Arguments[0]);
        } else {
            builder.Append(CRLF);
            for (qsizetype i = 0; i < Arguments.size(); ++i) {
                if (i > 0)
                    builder.Append(QStringLiteral(", ") + CRLF);
                builder.Append(SpaceString(IndentWidth) + Arguments[i]);
            }
        }
        builder.Append(QStringLiteral(")"));
    }
    return builder.ToString();
}

// The flags are tested in a fixed order and the first that is set decides, so set one action per
// statement. With none set, only ALTER TABLE and the table's name come out.
QString TAlterTableStmt::Text()
{
    TSQLBuilder builder;
    builder.AppendKeyword(QStringLiteral("ALTER TABLE "));
    AppendSchema(builder, DatabaseName);
    builder.AppendIdentifier(TableName);
    // The word COLUMN is optional in the grammar; UseColumn tells whether to write it.
    const QString column = UseColumn ? QStringLiteral("COLUMN ") : QString();
    // IsRename serves tables and columns alike, and NewTableName decides which: it must be empty
    // for a column to be renamed.
    if (IsRename && !NewTableName.isEmpty()) {
        builder.AppendKeyword(QStringLiteral(" RENAME TO "));
        builder.AppendIdentifier(NewTableName);
    } else if (IsRename) {
        builder.AppendKeyword(QStringLiteral(" RENAME ") + column);
        builder.AppendIdentifier(OldColumnName);
        builder.AppendKeyword(QStringLiteral(" TO "));
        // The engine writes a bare new name bare into the schema's SQL, where a value word
        // then stands for the value (or fails); quoted it would be a name.
        static const QStringList valueWords{QStringLiteral("TRUE"), QStringLiteral("FALSE"),
                                            QStringLiteral("CURRENT_DATE"), QStringLiteral("CURRENT_TIME"),
                                            QStringLiteral("CURRENT_TIMESTAMP")};
        // The whole name has to match, in any case: true stays bare, while a name held with its
        // quotes does not match and goes through AppendIdentifier().
        if (NewColumnNameAsWritten && valueWords.contains(QString(NewColumnName), Qt::CaseInsensitive))
            builder.Append(NewColumnName);
        else
            builder.AppendIdentifier(NewColumnName);
    } else if (IsAddColumn) {
        // Without a definition nothing follows the table's name; adding a constraint below works
        // the same way.
        if (FColumnDef) {
            builder.AppendKeyword(QStringLiteral(" ADD ") + column);
            builder.Append(FColumnDef->Text());
        }
    } else if (IsDropColumn) {
        builder.AppendKeyword(QStringLiteral(" DROP ") + column);
        builder.Append(ColumnName);
    } else if (IsAddConstraint) {
        if (FAddCheck) {
            builder.AppendKeyword(QStringLiteral(" ADD "));
            builder.Append(FAddCheck->Text());
        }
    } else if (IsDropConstraint) {
        builder.AppendKeyword(QStringLiteral(" DROP CONSTRAINT "));
        builder.AppendIdentifier(ConstraintName);
    } else if (IsSetNotNull || IsDropNotNull) {
        builder.AppendKeyword(QStringLiteral(" ALTER ") + column);
        builder.AppendIdentifier(ColumnName);
        // Only SET NOT NULL takes a conflict clause; on DROP the field is ignored.
        if (IsSetNotNull) {
            builder.AppendKeyword(QStringLiteral(" SET NOT NULL"));
            AppendConflict(builder, NotNullConflictClause);
        } else {
            builder.AppendKeyword(QStringLiteral(" DROP NOT NULL"));
        }
    }
    return builder.ToString();
}
