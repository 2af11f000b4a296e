// Small engine questions: single values and columns as text, SQL checks, parameter
// names, record sets, what a statement is and how many rows it gives.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.Parser.h"

namespace {

QString ColumnText(TSQLite3Driver& driver, sqlite3_stmt* stmt, int column)
{
    // The text is fetched before its length: this call converts the value to UTF-16, and the byte
    // count asked for afterwards then refers to that form. "abc" reports 6 bytes, which makes 3
    // units.
    const void* text = driver.sqlite3_column_text16(stmt, column);
    if (!text)
        return {};
    return QString::fromUtf16(static_cast<const char16_t*>(text),
                              driver.sqlite3_column_bytes16(stmt, column) / 2);
}

} // namespace

// Gives the first column of the first row. A closed connection, a text without a statement, a
// result without rows and a NULL all give the same empty answer, while an SQL error raises.
QString TDLSQLiteDatabase::GetStringValue(const QString& SQL)
{
    if (!Connected())
        return {};
    TSQLite3Statement stmt(Driver());
    PrepareStatement(SQL, stmt);
    // SQLite compiles blank or comment-only text successfully but yields no statement, so there is
    // nothing to step.
    if (!stmt)
        return {};
    const int code = CheckResult(Driver().sqlite3_step(stmt.Get()), SQL);
    return code == SQLITE_ROW ? ColumnText(Driver(), stmt.Get(), 0) : QString();
}

// Appends to Strings without clearing it and row by row, so rows read before an error remain in
// the list. IntegrityCheck depends on this.
void TDLSQLiteDatabase::GetColumnValues(const QString& SQL, QStringList& Strings, int Column)
{
    CheckConnected();
    TSQLite3Statement stmt(Driver());
    PrepareStatement(SQL, stmt);
    if (!stmt)
        return;
    while (CheckResult(Driver().sqlite3_step(stmt.Get()), SQL) == SQLITE_ROW)
        Strings.append(ColumnText(Driver(), stmt.Get(), Column));
}

void TDLSQLiteDatabase::GetValues(const QString& SQL, QStringList& Values)
{
    CheckConnected();
    GetColumnValues(SQL, Values, 0);
}

// An empty answer does not mean that the SQL compiles: other errors, such as a missing table, are
// filtered out as well.
QString TDLSQLiteDatabase::SyntaxErrorMessage(const QString& SQL)
{
    CheckConnected();
    TSQLite3Statement stmt(Driver());
    const int code = TryPrepareStatement(SQL, stmt);
    if (code == SQLITE_OK)
        return {};
    // Read straight after the failed prepare, before another engine call on the connection can
    // replace the error.
    const QString message = Driver().sqlite3drv_get_error_msg(FDB, code);
    return message.contains(QLatin1StringView("syntax error"), Qt::CaseInsensitive) ? message : QString();
}

bool TDLSQLiteDatabase::IsPreparableSQL(const QString& SQL)
{
    CheckConnected();
    TSQLite3Statement stmt(Driver());
    // Compiles without running anything; text that holds no statement passes too.
    return TryPrepareStatement(SQL, stmt) == SQLITE_OK;
}

bool TDLSQLiteDatabase::IsValidSQL(const QString& SQL)
{
    CheckConnected();
    TSQLite3Statement stmt(Driver());
    if (TryPrepareStatement(SQL, stmt) != SQLITE_OK)
        return false;
    // Only a select is stepped, to bring out errors that appear when it runs. Stepping any other
    // statement would carry out its effect, so for those a successful compile is enough.
    if (!stmt || !IsSelectSQL(SQL))
        return true;
    const int code = Driver().sqlite3_step(stmt.Get());
    if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
        return false;
    // The text checked is the one its asker runs next: compiled once for both.
    KeepSpareStatement(SQL, std::move(stmt));
    return true;
}

// The answer is the exception: a compile error raises, and the statement is never stepped.
void TDLSQLiteDatabase::CheckValidSQL(const QString& SQL)
{
    CheckConnected();
    TSQLite3Statement stmt(Driver());
    PrepareStatement(SQL, stmt);
}

QString TDLSQLiteDatabase::IntegrityCheck()
{
    CheckConnected();
    QStringList lines;
    // On a damaged file the engine may stop its report with an error; the lines it gave
    // before are the report, and the error is its last line.
    try {
        GetColumnValues(QStringLiteral("pragma integrity_check"), lines, 0);
    } catch (const ESQLiteException& e) {
        // The message's own line, without the statement the enrichment adds after it.
        const QString message = e.Message();
        // When the separator is missing, indexOf gives -1 and left(-1) keeps the whole message.
        lines.append(message.left(message.indexOf(QLatin1StringView("\r\n\r\n"))));
    }
    QString result;
    for (const QString& line : lines)
        result += line + QStringLiteral("\r\n");
    return result;
}

// Entry i - 1 belongs to place i. Nameless places and gaps in the numbering give empty entries,
// which keeps the list aligned: "select ?, :a" gives an empty name and then ":a". SQL that does
// not compile leaves the list empty without raising.
void TDLSQLiteDatabase::GetParamNames(const QString& SQL, QStringList& ParamNames)
{
    ParamNames.clear();
    if (!Connected())
        return;
    TSQLite3Statement stmt(Driver());
    if (TryPrepareStatement(SQL, stmt) != SQLITE_OK || !stmt)
        return;
    const int count = Driver().sqlite3_bind_parameter_count(stmt.Get());
    for (int i = 1; i <= count; ++i)
        ParamNames.append(QString::fromUtf8(Driver().sqlite3_bind_parameter_name(stmt.Get(), i)));
}

void TDLSQLiteDatabase::CreateParams(const QString& SQL, TParams& Params)
{
    Params.Clear();
    QStringList names;
    GetParamNames(SQL, names);
    // The names keep their prefix, which ParamPosition needs to find the place, and a nameless
    // entry binds by its index, which matches its place here.
    for (const QString& name : names)
        Params.CreateParam(ftUnknown, name, ptUnknown);
}

QString TDLSQLiteDatabase::FormatFieldsList(const QString& Value)
{
    QStringList names;
    qsizetype pos = 0;
    while (pos < Value.size()) {
        const QString item = ExtractListItem(Value, pos, u';');
        // Empty items are dropped, so "a;;b" gives two names and no stray comma.
        if (!item.isEmpty())
            names.append(QuoteIdentifier(item));
    }
    return names.join(QStringLiteral(", "));
}

QString TDLSQLiteDatabase::FixFilterExpression(const QString& FilterExpression, const TDataSet* DataSet)
{
    QStringList names;
    // A field of an SQL dataset that shows a column under another name is not a column of
    // the statement the condition would go into.
    const bool sqlDataSet = dynamic_cast<const TDLSQLDataSet*>(DataSet) != nullptr;
    for (int i = 0; DataSet && i < DataSet->FieldCount(); ++i) {
        const TField* field = DataSet->Fields(i);
        // Date, time and GUID fields are always listed, since the form they are stored in depends
        // on the storage settings and need not match the field's value.
        switch (field->DataType()) {
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftGuid:
            names.append(field->FieldName());
            break;
        default:
            if (sqlDataSet && !SameTextAscii(FieldOriginOrName(*field), field->FieldName()))
                names.append(field->FieldName());
            break;
        }
    }
    return RewriteFilterExpression(FilterExpression, names);
}

std::shared_ptr<IRecordSet> TDLSQLiteDatabase::GetRecordSet(const QString& SQL)
{
    // The lambda holds SQL by reference, so it must not be kept beyond this call.
    return RememberedPragma(SQL, [this, &SQL] { return ReadRecordSet(SQL); });
}

std::shared_ptr<IRecordSet> TDLSQLiteDatabase::ReadRecordSet(const QString& SQL)
{
    auto result = std::make_shared<TRecordSet>();
    TOwned<TSQLiteSQLHandle> handle = CreateSQLHandle(SQL);
    if (handle->Complete()) {
        CheckConnected();
        return result;
    }
    Prepare(*handle);
    sqlite3_stmt* stmt = handle->Handle();
    if (!stmt)
        return result;
    TSQLite3Driver& driver = Driver();
    const int columns = driver.sqlite3_column_count(stmt);
    // Fields are added before the first step, so a result without rows still has its columns.
    for (int i = 0; i < columns; ++i)
        result->AddField(
            QString::fromUtf16(static_cast<const char16_t*>(driver.sqlite3_column_name16(stmt, i))));
    const QString statement = handle->CurrentStatement();
    while (CheckResult(driver.sqlite3_step(stmt), statement) == SQLITE_ROW) {
        result->Append();
        const int row = result->RecordCount() - 1;
        // Every value is kept as text whatever its storage class, and a NULL becomes a null
        // QString.
        for (int i = 0; i < columns; ++i)
            result->SetValue(row, i, ColumnText(driver, stmt, i));
    }
    return result;
}

// Decides from the parsed text where it can. The engine is asked only when the parser fails or
// does not know the command, so the connection need not be open for the other cases.
bool TDLSQLiteDatabase::HasSQLCursor(const QString& SQL)
{
    bool askEngine = false;
    try {
        TSQLiteParserRef parser = TSQLiteParser::GetParser(SQL);
        switch (parser->GetMainSQLCommand()) {
        case scExplain:
        case scPragma:
            return true;
        case scSelect: {
            const std::vector<TTokenInfo>& tokens = parser->GetTokens();
            // A select of icu_load_collation is called for its effect, not for rows, so it counts
            // as having no cursor; the second token is where that function name would stand.
            return tokens.size() >= 2 &&
                   tokens[1].CurrentString.compare(QLatin1StringView("icu_load_collation"),
                                                   Qt::CaseInsensitive) != 0;
        }
        case scUnknown:
            askEngine = true;
            break;
        default:
            return false;
        }
    } catch (const std::exception&) {
        askEngine = true;
    }
    if (!askEngine)
        return false;
    CheckConnected();
    TSQLite3Statement stmt(Driver());
    PrepareStatement(SQL, stmt);
    // The column count is known after compiling, so the statement is not run to find out.
    return stmt.Get() && Driver().sqlite3_column_count(stmt.Get()) > 0;
}

std::int64_t TDLSQLiteDatabase::GetRecordCount(const QString& SQL)
{
    // Statements without a cursor give 0 and are not run, as counting by steps would execute them.
    return HasSQLCursor(SQL) ? CountRows(SQL) : 0;
}

std::int64_t TDLSQLiteDatabase::CountStatementRows(const QString& SQL)
{
    TSQLite3Statement stmt(Driver());
    PrepareStatement(SQL, stmt);
    if (!stmt)
        return 0;
    std::int64_t count = 0;
    while (CheckResult(Driver().sqlite3_step(stmt.Get()), SQL) == SQLITE_ROW)
        ++count;
    return count;
}

std::int64_t TDLSQLiteDatabase::CountRows(const QString& SQL)
{
    CheckConnected();
    // Wrapping lets the engine count: "select * from t" becomes "select count(*) from (select *
    // from t)". A closing semicolon inside the parentheses is a syntax error there, and such a
    // text falls through to CountStatementRows, which steps over every row.
    if (TSQLiteParser::GetParser(SQL)->GetMainSQLCommand() == scSelect) {
        try {
            bool ok = false;
            const std::int64_t count =
                GetStringValue(QStringLiteral("select count(*) from (%1)").arg(SQL)).toLongLong(&ok);
            // An empty or non-numeric answer leaves ok false and also leads to counting by steps.
            if (ok && count >= 0)
                return count;
        } catch (const std::exception&) {
            // A text the count query cannot wrap is counted by stepping.
        }
    }
    return CountStatementRows(SQL);
}

// Like the two methods after it, this judges the text through the parser alone and needs no open
// connection.
bool TDLSQLiteDatabase::IsSelectSQL(const QString& SQL)
{
    return TSQLiteParser::GetParser(SQL)->IsSelectSQL();
}

bool TDLSQLiteDatabase::IsSimpleSelect(const QString& SQL)
{
    return TSQLiteParser::GetParser(SQL)->IsSimpleSelect();
}

bool TDLSQLiteDatabase::HasOrderBy(const QString& SQL)
{
    return TSQLiteParser::GetParser(SQL)->HasOrderBy();
}
