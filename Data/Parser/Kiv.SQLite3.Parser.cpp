/*
 * Answers questions about an SQL text from one parse of it. Setting the text runs the grammar, and
 * a failed run is followed by a second one on text rebuilt from the tokens. After that, some
 * questions are answered from the statement tree, where recursive walks over joins and nested
 * SELECTs collect tables, and others from a token list built on first request. Token positions
 * refer to the text of the last run, so cuts are made in the preprocessed text and not in the text
 * that was set. Each new run replaces both the statements and the tokens, so nothing taken from
 * them may be held across a change of text.
 */
#include "Kiv.SQLite3.Parser.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Parser.ScriptSplitter.h"

#include <algorithm>
#include <array>

namespace {

// Friendly error texts keep at most this many lines, the first error line last.
constexpr int MaxFriendlyLines = 15;

// Shifts only a to z, so other letters stay as written and the result keeps the length of the
// input.
QString UpperAscii(QStringView text)
{
    QString result = text.toString();
    for (QChar& c : result)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return result;
}

// A string literal's text: the enclosing single quotes removed, doubled ones made single.
QString UnquoteStringLiteral(const QString& literal)
{
    // The size test keeps a lone quote, which both starts and ends with the same character, from
    // being taken for an enclosed text.
    if (literal.size() < 2 || !literal.startsWith(u'\'') || !literal.endsWith(u'\''))
        return literal;
    // The outer quotes go first, so that only inner pairs are halved: the 7 characters 'it''s'
    // become it''s and then it's.
    return literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
}

// True for a name or a star, and with allowDot also for the dot between names. A nested node is
// never plain, because IsToken is tested before the token kind is read.
bool IsPlainItem(const TSQLItem& item, bool allowDot)
{
    return item.IsToken() && (item.SQLToken() == stIdentifier || item.SQLToken() == stAll ||
                              (allowDot && item.SQLToken() == stDot));
}

bool IsItemKind(const TSQLItem& item, TSQLToken kind)
{
    return item.IsToken() && item.SQLToken() == kind;
}

// The SELECT statements of the list, in list order.
template <class F>
void ForEachSelect(TSQLStmtList& list, F&& visit)
{
    // Statements of other classes are passed over without looking for a SELECT inside them.
    for (const auto& stmt : list)
        if (auto* select = dynamic_cast<TSelectStmt*>(stmt.get()))
            visit(*select);
}

// --- table names -----------------------------------------------------------------------

void VisitSelectTables(TSelectStmt& select, QStringList& list);

// Declared ahead because the walk is mutually recursive: a join holds sources, and a source can
// hold a join or a whole SELECT.
void VisitJoinTables(TJoinSource* join, QStringList& list);

// Appends names in the order they are met, going down into subqueries and parenthesized joins. A
// source of none of the three classes adds nothing.
void VisitSourceTables(TSingleSource* source, QStringList& list)
{
    if (auto* table = dynamic_cast<TSingleSourceTable*>(source)) {
        list.append(JoinQualifiedNameIfNeeded(table->DatabaseName(), table->TableName));
    } else if (auto* sub = dynamic_cast<TSingleSourceSelect*>(source)) {
        // A join held by the source takes precedence; the SELECT is visited only when there is
        // none.
        if (sub->JoinSource())
            VisitJoinTables(sub->JoinSource(), list);
        else if (auto* select = dynamic_cast<TSelectStmt*>(sub->SelectStmt()))
            VisitSelectTables(*select, list);
    } else if (auto* nested = dynamic_cast<TSingleSourceJoin*>(source)) {
        VisitJoinTables(nested->JoinSource(), list);
    }
}

// Null is accepted, so callers pass on a core's join source without testing it.
void VisitJoinTables(TJoinSource* join, QStringList& list)
{
    if (!join)
        return;
    VisitSourceTables(join->SingleSource(), list);
    for (const auto& item : join->Joins)
        VisitSourceTables(item->SingleSource(), list);
}

// Visits the join sources before the WHERE clause. Of the expressions only WHERE is searched, and
// there only SELECT nodes that are direct items of its list; the result columns are not looked at.
void VisitCoreTables(TSelectCore* core, QStringList& list)
{
    if (!core)
        return;
    VisitJoinTables(core->JoinSource(), list);
    if (TExpr* where = core->Where())
        for (const auto& item : where->Items())
            if (auto* select = dynamic_cast<TSelectStmt*>(item.Node()))
                VisitSelectTables(*select, list);
}

// The first core comes before the compound ones, and GetFirstTableName relies on this order: for
// SELECT a FROM t UNION SELECT b FROM u it answers t.
void VisitSelectTables(TSelectStmt& select, QStringList& list)
{
    VisitCoreTables(select.SelectCore(), list);
    for (const auto& compound : select.CompoundSelectCores)
        VisitCoreTables(compound->SelectCore(), list);
}

// --- result-column origins -------------------------------------------------------------

void AddTableInfos(TJoinSource* join, TTableInfoRecs& tables);

// Builds the records that TableIndex points into, so the order of appending is part of the result.
// Unlike the name walk it does not search WHERE.
void AddSourceTableInfos(TSingleSource* source, TTableInfoRecs& tables)
{
    if (auto* table = dynamic_cast<TSingleSourceTable*>(source)) {
        TTableInfoRec rec;
        // An absent schema stays empty here instead of being turned into a quoted empty name.
        rec.DatabaseName = QuoteIdentifierIfNeededKeepEmpty(table->DatabaseName());
        rec.TableName = QuoteIdentifierIfNeeded(table->TableName);
        if (!table->TableAlias.isEmpty())
            rec.TableAlias = QuoteIdentifierIfNeeded(table->TableAlias);
        tables.push_back(rec);
    } else if (auto* sub = dynamic_cast<TSingleSourceSelect*>(source)) {
        // Only the first core of a subquery contributes tables; its compound cores are not
        // followed.
        if (auto* select = dynamic_cast<TSelectStmt*>(sub->SelectStmt()); select && select->SelectCore())
            AddTableInfos(select->SelectCore()->JoinSource(), tables);
        AddTableInfos(sub->JoinSource(), tables);
    } else if (auto* nested = dynamic_cast<TSingleSourceJoin*>(source)) {
        AddTableInfos(nested->JoinSource(), tables);
    }
}

void AddTableInfos(TJoinSource* join, TTableInfoRecs& tables)
{
    if (!join)
        return;
    AddSourceTableInfos(join->SingleSource(), tables);
    for (const auto& item : join->Joins)
        AddSourceTableInfos(item->SingleSource(), tables);
}

// Answers the 0-based index of the table a column belongs to, or -1 when it can't be told.
int FindTableIndex(const TTableInfoRecs& tables, const QString& schema, const QString& table)
{
    // With a single table there is nothing to choose, so the qualifiers are not compared at all.
    if (tables.size() == 1)
        return 0;
    // An unqualified column among several tables could come from more than one of them, and no
    // table definitions are consulted here.
    if (table.isEmpty())
        return -1;
    const auto indexOf = [&](auto matches) {
        const auto it = std::find_if(tables.begin(), tables.end(), matches);
        return it == tables.end() ? -1 : int(it - tables.begin());
    };
    if (schema.isEmpty()) {
        // Aliases of all tables are tried before any table name. In FROM a, b AS a the qualifier a
        // therefore gives 1, the aliased b, and not 0.
        const int byAlias =
            indexOf([&](const TTableInfoRec& rec) { return SameIdentifier(rec.TableAlias, table); });
        return byAlias >= 0
                   ? byAlias
                   : indexOf([&](const TTableInfoRec& rec) { return SameIdentifier(rec.TableName, table); });
    }
    // With a schema given, only the real table name is compared, since an alias carries no schema.
    return indexOf([&](const TTableInfoRec& rec) {
        return SameIdentifier(rec.TableName, table) && SameIdentifier(rec.DatabaseName, schema);
    });
}

// The field name and its table and schema qualifiers of a result column; false when the
// column is no column reference and gets no record.
bool ColumnReference(TResultColumn& column, QString& schema, QString& table, QString& field)
{
    TExpr* expr = column.Expr();
    // Columns without an expression keep their names in the column node itself, with a star
    // reported as the field name.
    if (!expr || expr->Items().IsEmpty()) {
        field = column.All ? QStringLiteral("*") : column.ColumnName().ToString();
        table = column.TableName();
        schema = column.DatabaseName();
        return true;
    }
    const TSQLBaseItemList& items = expr->Items();
    const auto nameAt = [&](qsizetype i) { return IsItemKind(items[i], stIdentifier); };
    // Only the last part may be a star; nameAt, used for the qualifiers, accepts identifiers
    // alone.
    const auto lastAt = [&](qsizetype i) { return IsPlainItem(items[i], false); };
    const auto dotAt = [&](qsizetype i) { return IsItemKind(items[i], stDot); };
    // Dots are items of their own, so a is 1 item, t.a is 3 and main.t.a is 5. The check of each
    // position keeps a + b, also 3 items, from passing as a reference.
    switch (items.Count()) {
    case 1:
        if (!lastAt(0))
            return false;
        field = items[0].Text();
        return true;
    case 3:
        if (!nameAt(0) || !dotAt(1) || !lastAt(2))
            return false;
        table = items[0].Text();
        field = items[2].Text();
        return true;
    case 5:
        if (!nameAt(0) || !dotAt(1) || !nameAt(2) || !dotAt(3) || !lastAt(4))
            return false;
        schema = items[0].Text();
        table = items[2].Text();
        field = items[4].Text();
        return true;
    default:
        return true;
    }
}

} // namespace

// --- setting the text ------------------------------------------------------------------

void TSQLiteParser::SetSQL(const QString& value)
{
    // Setting the same text again keeps the statements and tokens that stand. An empty text on a
    // new facade also ends here, without any run.
    if (value == FSQL)
        return;
    FSQL = value;
    FPreprocessedSQL = value;
    Run(value);
    if (!Successful()) {
        // The second run's outcome stands whether or not it succeeds. From here FPreprocessedSQL
        // can differ from FSQL, and token positions fit only the former.
        FPreprocessedSQL = RejoinSQLTokens(value);
        Run(FPreprocessedSQL);
    }
}

// The one way to start a parse. It drops the old token list first, because GetTokens would
// otherwise go on answering from the previous text.
void TSQLiteParser::Run(const QString& text)
{
    FTokens.clear();
    FTokensMade = false;
    // Kept because GetTokens cuts the written text of each token out of it later, by position.
    FRunText = text;
    SetSourceText(text);
    Execute();
}

// Though const, the first call after a run fills mutable fields, so two threads must not call it
// at once. The reference stays valid until the next run clears the vector.
const std::vector<TTokenInfo>& TSQLiteParser::GetTokens() const
{
    if (FTokensMade)
        return FTokens;
    // This parser keeps every token, also past the point where a failed run stopped, so each
    // is recorded once however often the grammar looked ahead.
    const TParserSymbols& symbols = Symbols();
    FTokens.clear();
    FTokens.reserve(symbols.Count());
    for (std::size_t i = 0; i < symbols.Count(); ++i) {
        const TParserSymbol symbol = symbols[i];
        // A symbol of kind 0 ends the list and gets no record.
        if (symbol.Kind == 0)
            break;
        const QStringView written = QStringView(FRunText).mid(symbol.Pos, symbol.Len);
        FTokens.push_back({symbol.Kind, UpperAscii(written), written.toString(), symbol.Pos, symbol.Len});
    }
    // Set last, so that after an exception in the loop the next call clears the partial list and
    // starts over.
    FTokensMade = true;
    return FTokens;
}

bool TSQLiteParser::IsBlankSQL() const
{
    // An empty text counts as blank too, as all_of is true for an empty range. A text holding only
    // a comment is not blank.
    return std::all_of(FSQL.begin(), FSQL.end(), [](QChar c) { return c.unicode() <= 32; });
}

// --- simple questions ------------------------------------------------------------------

QString TSQLiteParser::GetFriendlyErrorMessage() const
{
    QStringList lines = ListStream().split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    // An error line is recognized by its four leading asterisks.
    const auto firstError = std::find_if(lines.begin(), lines.end(),
                                         [](const QString& line) { return line.startsWith(u"****"); });
    if (firstError == lines.end())
        return {};
    lines.erase(firstError + 1, lines.end());
    while (lines.size() > MaxFriendlyLines)
        lines.removeFirst();
    QString result;
    for (const QString& line : lines)
        result += line + QStringLiteral("\r\n");
    return result;
}

TSQLStmt* TSQLiteParser::FirstStmt()
{
    return SQLList().IsEmpty() ? nullptr : SQLList().First();
}

TSQLStmt* TSQLiteParser::GetMainStmt()
{
    if (IsBlankSQL())
        return nullptr;
    TSQLStmt* stmt = FirstStmt();
    // The loop also ends on null, since dynamic_cast of a null pointer gives null; the caller then
    // gets null.
    while (auto* with = dynamic_cast<TWithStmt*>(stmt))
        stmt = with->MainStmt();
    return stmt;
}

TSQLCommand TSQLiteParser::GetMainSQLCommand()
{
    TSQLStmt* stmt = GetMainStmt();
    return stmt ? stmt->SQLCommand : scUnknown;
}

// Unlike GetMainSQLCommand this does not look through a WITH, so such a text gives the command of
// the WITH statement itself.
TSQLCommand TSQLiteParser::GetSQLCommand()
{
    TSQLStmt* stmt = IsBlankSQL() ? nullptr : FirstStmt();
    return stmt ? stmt->SQLCommand : scUnknown;
}

bool TSQLiteParser::IsMainCommand(TSQLCommand command)
{
    // The test for an empty list matters for scUnknown, which GetMainSQLCommand also answers when
    // there is no statement.
    return !IsBlankSQL() && !SQLList().IsEmpty() && GetMainSQLCommand() == command;
}

bool TSQLiteParser::AnyToken(int symbol) const
{
    // Both calls return the same vector, as the second finds it already made, so the two iterators
    // belong together.
    return std::any_of(GetTokens().begin(), GetTokens().end(),
                       [&](const TTokenInfo& t) { return t.InputSymbol == symbol; });
}

// Looks at the first statement only, whereas HasOrderBy searches every SELECT in the list. For
// SELECT 1; SELECT a FROM t ORDER BY a this is empty while HasOrderBy is true.
QString TSQLiteParser::GetOrderBy()
{
    auto* select = IsBlankSQL() ? nullptr : dynamic_cast<TSelectStmt*>(FirstStmt());
    if (!select)
        return {};
    QStringList terms;
    for (const auto& term : select->OrderingTerms())
        terms.append(term->Text());
    return terms.join(QStringLiteral(", "));
}

bool TSQLiteParser::HasOrderBy()
{
    if (IsBlankSQL())
        return false;
    bool found = false;
    ForEachSelect(SQLList(),
                  [&](TSelectStmt& select) { found = found || !select.OrderingTerms().IsEmpty(); });
    return found;
}

// A column is an expression when an item of it is something other than a name, star or dot: t.a is
// not, a + 1 is. Only the first core of each SELECT is examined.
bool TSQLiteParser::HasExpressionColumns()
{
    if (IsBlankSQL())
        return false;
    bool found = false;
    ForEachSelect(SQLList(), [&](TSelectStmt& select) {
        if (!select.SelectCore())
            return;
        for (const auto& column : select.SelectCore()->Columns) {
            if (!column->Expr())
                continue;
            for (const auto& item : column->Expr()->Items())
                found = found || !IsPlainItem(item, true);
        }
    });
    return found;
}

void TSQLiteParser::GetTableNames(QStringList& list)
{
    if (IsBlankSQL())
        return;
    ForEachSelect(SQLList(), [&](TSelectStmt& select) { VisitSelectTables(select, list); });
}

QString TSQLiteParser::GetFirstTableName()
{
    // GetTableNames appends to what it is given, so it starts from a fresh list here.
    QStringList names;
    GetTableNames(names);
    return names.isEmpty() ? QString() : names.first();
}

// Counts mentions and not distinct tables: a table joined to itself counts as 2.
int TSQLiteParser::GetTableCount()
{
    QStringList names;
    GetTableNames(names);
    return int(names.size());
}

QString TSQLiteParser::GetSavepointName()
{
    TSQLStmt* stmt = IsBlankSQL() ? nullptr : FirstStmt();
    // The casts accept a null statement, so a blank text falls through to the empty answer.
    if (auto* savepoint = dynamic_cast<TSavepointStmt*>(stmt))
        return savepoint->SavepointName;
    if (auto* release = dynamic_cast<TReleaseStmt*>(stmt))
        return release->SavepointName;
    if (auto* rollback = dynamic_cast<TRollbackStmt*>(stmt))
        return rollback->SavepointName;
    return {};
}

QString TSQLiteParser::GetDatabaseName()
{
    TSQLStmt* stmt = IsBlankSQL() ? nullptr : FirstStmt();
    if (auto* attach = dynamic_cast<TAttachStmt*>(stmt))
        return attach->DatabaseName;
    if (auto* detach = dynamic_cast<TDetachStmt*>(stmt))
        return detach->DatabaseName;
    return {};
}

QByteArray TSQLiteParser::GetEncryptionKey()
{
    auto* attach = IsBlankSQL() ? nullptr : dynamic_cast<TAttachStmt*>(FirstStmt());
    return attach ? attach->EncryptionKey : QByteArray();
}

bool TSQLiteParser::IsWithoutRowID()
{
    auto* table = IsBlankSQL() ? nullptr : dynamic_cast<TCreateTableStmt*>(FirstStmt());
    return table && table->WithoutRowid;
}

bool TSQLiteParser::IsStrict()
{
    auto* table = IsBlankSQL() ? nullptr : dynamic_cast<TCreateTableStmt*>(FirstStmt());
    return table && table->Strict;
}

bool TSQLiteParser::IsLoadExtension()
{
    if (IsBlankSQL())
        return false;
    // Searches the tokens and not the tree, so the name is found at any depth. A call whose file
    // is a bind parameter counts here too, while GetExtensionInfo lists only literal file names.
    return std::any_of(GetTokens().begin(), GetTokens().end(), [](const TTokenInfo& t) {
        return t.InputSymbol == IdentSymbol() &&
               t.CurrentString.compare(u"load_extension", Qt::CaseInsensitive) == 0;
    });
}

bool TSQLiteParser::IsSimpleSelect()
{
    if (IsBlankSQL() || GetSQLCommand() != scSelect || HasExpressionColumns())
        return false;
    // These keywords rule the text out wherever they stand, even inside a nested part.
    for (const int symbol :
         {UnionSymbol(), DistinctSymbol(), GroupSymbol(), IntersectSymbol(), ExceptSymbol()})
        if (AnyToken(symbol))
            return false;
    const std::vector<TTokenInfo>& tokens = GetTokens();
    // The first token is the SELECT itself and is skipped; another one means a compound, a
    // subquery or a second statement. The min keeps the start within an empty list.
    return std::none_of(tokens.begin() + std::min<qsizetype>(1, qsizetype(tokens.size())), tokens.end(),
                        [](const TTokenInfo& t) { return t.InputSymbol == SelectSymbol(); });
}

void TSQLiteParser::SplitSelectStatement(QString& selectClause, QString& tail)
{
    selectClause.clear();
    tail.clear();
    if (IsBlankSQL() || GetSQLCommand() != scSelect)
        return;
    // Without a FROM the whole text is the select clause and tail stays empty.
    selectClause = FPreprocessedSQL;
    const std::vector<TTokenInfo>& tokens = GetTokens();
    const auto from = std::find_if(tokens.begin(), tokens.end(),
                                   [](const TTokenInfo& t) { return t.InputSymbol == FromSymbol(); });
    if (from == tokens.end())
        return;
    // In SELECT a FROM t the FROM is at position 9, so the clause is "SELECT a " and the tail
    // "FROM t".
    selectClause = FPreprocessedSQL.left(from->Position);
    tail = FPreprocessedSQL.mid(from->Position);
}

QString TSQLiteParser::PostProcessBuilderOutput()
{
    // The token pattern of schema.table.*; a plain table.* is too short to match.
    const std::array<int, 5> starRun{IdentSymbol(), PointSymbol(), IdentSymbol(), PointSymbol(),
                                     StarSymbol()};
    if (!IsBlankSQL() && GetSQLCommand() == scSelect) {
        for (;;) {
            // Fetched anew in each pass, because SetSQL below invalidates the vector and every
            // iterator into it.
            const std::vector<TTokenInfo>& tokens = GetTokens();
            const auto run =
                std::search(tokens.begin(), tokens.end(), starRun.begin(), starRun.end(),
                            [](const TTokenInfo& t, int symbol) { return t.InputSymbol == symbol; });
            if (run == tokens.end())
                break;
            QString text = FPreprocessedSQL;
            // Removes from the schema up to the table name. In SELECT main.t.* FROM t these are at
            // 7 and 12, so the 5 characters "main." go.
            text.remove(run->Position, (run + 2)->Position - run->Position);
            SetSQL(text);
        }
    }
    return ReformatSQLScript(FSQL);
}

void TSQLiteParser::GetParams(QStringList& list)
{
    if (IsBlankSQL())
        return;
    for (const TTokenInfo& token : GetTokens())
        if (token.InputSymbol == BindParamSymbol())
            list.append(token.CurrentString);
}

void TSQLiteParser::GetFieldInfo(TFieldInfoRecs& fieldInfos, TTableInfoRecs& tableInfos)
{
    fieldInfos.clear();
    tableInfos.clear();
    // With several statements there is no single set of result columns, so both arrays stay empty.
    if (IsBlankSQL() || SQLList().Count() != 1)
        return;
    auto* select = dynamic_cast<TSelectStmt*>(SQLList().First());
    if (!select || !select->SelectCore())
        return;
    TSelectCore& core = *select->SelectCore();
    // The tables must be complete before the columns are read, because FindTableIndex searches the
    // whole list.
    AddTableInfos(core.JoinSource(), tableInfos);
    for (const auto& column : core.Columns) {
        QString schema, table, field;
        if (!ColumnReference(*column, schema, table, field))
            continue;
        TFieldInfoRec& rec = fieldInfos[std::size_t(AppendFieldInfo(fieldInfos))];
        rec.FieldName = UnquoteIdentifier(field);
        rec.FieldAlias = UnquoteIdentifier(column->ColumnAlias());
        // For SELECT x.a, b FROM t AS x, u the first column gets 0 through the alias and the
        // second -1, as it has no qualifier.
        rec.TableIndex = FindTableIndex(tableInfos, schema, table);
    }
}

QString TSQLiteParser::GetPrimaryKeyColumns()
{
    auto* table = IsBlankSQL() ? nullptr : dynamic_cast<TCreateTableStmt*>(FirstStmt());
    if (!table)
        return {};
    // A PRIMARY KEY on a column wins, and its name is returned without the quoting applied to
    // constraint columns below.
    for (const auto& column : table->ColumnDefs)
        if (column->PrimaryKey)
            return column->ColumnName;
    QStringList names;
    for (const auto& column : table->PrimaryKeyColumns)
        names.append(QuoteIdentifierIfNeeded(column->ColumnName));
    return names.join(u';');
}

std::vector<TExtensionCall> TSQLiteParser::GetExtensionInfo() const
{
    std::vector<TExtensionCall> calls;
    const std::vector<TTokenInfo>& tokens = GetTokens();
    const auto count = qsizetype(tokens.size());
    // The range test is built into both helpers, so the look-ahead of up to 5 tokens can't run
    // past the end.
    const auto is = [&](qsizetype i, const char16_t* text) {
        return i < count && tokens[i].CurrentString == text;
    };
    const auto isString = [&](qsizetype i) {
        return i < count && tokens[i].InputSymbol == StringLiteralSymbol();
    };
    for (qsizetype i = 0; i < count; ++i) {
        const TTokenInfo& token = tokens[i];
        if (token.InputSymbol != IdentSymbol() ||
            token.CurrentString.compare(u"load_extension", Qt::CaseInsensitive) != 0 || !is(i + 1, u"(") ||
            !isString(i + 2))
            continue;
        TExtensionCall call{UnquoteStringLiteral(tokens[i + 2].CurrentString), {}};
        // In load_extension('a', 'b') the name is at i, the second literal at i + 4 and the
        // closing parenthesis at i + 5. When these three tokens don't fit, the call is still
        // listed, with an empty entry point.
        if (is(i + 3, u",") && isString(i + 4) && is(i + 5, u")"))
            call.EntryPoint = UnquoteStringLiteral(tokens[i + 4].CurrentString);
        calls.push_back(call);
    }
    return calls;
}
