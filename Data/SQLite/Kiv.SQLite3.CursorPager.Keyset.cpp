// The keyset strategy: detecting a key the engine can seek on, seeking windows from known
// positions, and learning the row count, the key range and the ladder of rungs.
#include "Kiv.SQLite3.CursorPager.h"
#include "Kiv.SQLite3.CursorPager_p.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Parser.Tokenizer.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.SQLite3.SQLClasses.h"
#include "Kiv.System.ScopeExit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

QString Utf16Text(const void* text)
{
    return text ? QString::fromUtf16(static_cast<const char16_t*>(text)) : QString();
}

bool IsRowIdName(const QString& name)
{
    return name.compare(QLatin1StringView("rowid"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1StringView("_rowid_"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1StringView("oid"), Qt::CaseInsensitive) == 0;
}

// Where a trailing ORDER BY of the statement begins (outside brackets, quotes and
// comments), or -1.
qsizetype TrailingOrderBy(const QString& sql)
{
    TTokenizer tokenizer;
    tokenizer.SetText(sql);
    const std::span<const TToken> tokens = tokenizer.Tokens();
    qsizetype found = -1;
    int depth = 0;
    const auto isWord = [](const TToken& token, QLatin1StringView word) {
        return token.TokenType() == TTokenType::ttUnknown && !token.IsIdent() && token.IsWord(word);
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const TToken& token = tokens[i];
        if (token.TokenType() == TTokenType::ttOpenParen)
            ++depth;
        else if (token.TokenType() == TTokenType::ttCloseParen)
            --depth;
        else if (depth == 0 && i + 1 < tokens.size() && isWord(token, QLatin1StringView("order")) &&
                 isWord(tokens[i + 1], QLatin1StringView("by")))
            found = token.StartPos() - 1;
    }
    return found;
}

// The column list of the table result column Column comes from, asked of the database the
// engine names for it, as the connection's own reads of the table word it (so an open asks
// once); without a database name the name alone, which the engine looks up from temp on.
QString OriginTableInfo(TSQLite3Driver& driver, sqlite3_stmt* stmt, int column, const QString& table)
{
    const QString database = driver.sqlite3_column_database_name16
                                 ? Utf16Text(driver.sqlite3_column_database_name16(stmt, column))
                                 : QString();
    return QStringLiteral("pragma ") + (database.isEmpty() ? QString() : QuoteIdentifier(database) + u'.') +
           QStringLiteral("table_info(") + QuoteIdentifier(table) + u')';
}

// A key value that is not an integer: the seeks would compare against a truncated key.
struct TNonIntegerKey
{};

} // namespace

TKeysetCursorPager::TKeysetCursorPager(TDLSQLiteDatabase* database, const QString& SQL, int windowSize)
    : TCursorPager(database, SQL, windowSize), FMaxWalk(8 * std::int64_t(windowSize))
{}

TKeysetCursorPager::~TKeysetCursorPager()
{
    Close();
}

void TKeysetCursorPager::SetKeyColumn(const QString& AColumnName, bool ADescending)
{
    FKeyColumn = AColumnName;
    FKeyDescending = ADescending;
    FExplicitKey = !AColumnName.isEmpty();
}

void TKeysetCursorPager::SetCacheDepth(int value)
{
    FCacheDepth = std::max(0, value);
    while (int(FCache.size()) > FCacheDepth)
        FCache.pop_front();
}

QString TKeysetCursorPager::DisplayName() const
{
    return QStringLiteral("keyset + cache (proposed)");
}

QString TKeysetCursorPager::StrategyDescription() const
{
    if (!FKeysetAvailable)
        return QStringLiteral("%1 -- NO KEYSET (%2); cache %3 windows + forward reuse only")
            .arg(DisplayName(), FKeysetReason)
            .arg(FCacheDepth);
    QString jumps;
    if (FKeyDense)
        jumps = QStringLiteral(", no gaps so row jumps are exact");
    else if (FLadderBuilt)
        jumps = QStringLiteral(", %1 ladder rungs so row jumps are exact").arg(FLadder.size());
    else if (FTotalRows >= 0)
        jumps = QStringLiteral(", row jumps land near");
    return QStringLiteral("%1 -- key [%2]%3, cache %4 windows, walk limit %5 rows")
        .arg(DisplayName(), FKeyColumn, jumps)
        .arg(FCacheDepth)
        .arg(FMaxWalk);
}

QString TKeysetCursorPager::KeyRef() const
{
    QString name = FKeyColumn;
    return u'[' + name.replace(u']', QStringLiteral("]]")) + u']';
}

// Ends in a line break: a line comment at the end of the text would otherwise swallow
// whatever the pager writes after it.
QString TKeysetCursorPager::Inner() const
{
    if (!FInner.isEmpty())
        return FInner + u'\n';
    QString inner = FSQL.trimmed();
    while (inner.endsWith(u';'))
        inner = inner.left(inner.size() - 1).trimmed();
    return inner + u'\n';
}

TSQLite3Statement TKeysetCursorPager::KeyOrderedColumns(const QStringList& columns, bool backward,
                                                        const std::int64_t* fromKey)
{
    if (!FIsOpen || !FKeysetAvailable || columns.isEmpty())
        return {};
    QStringList refs;
    for (QString name : columns)
        refs << u'[' + name.replace(u']', QStringLiteral("]]")) + u']';
    const bool descending = FKeyDescending != backward;
    QString sql = QStringLiteral("select %1 from (%2)").arg(refs.join(QStringLiteral(", ")), Inner());
    if (fromKey)
        sql += QStringLiteral(" where %1 %2 ?")
                   .arg(KeyRef(), descending ? QStringLiteral("<=") : QStringLiteral(">="));
    sql += QStringLiteral(" order by %1 %2")
               .arg(KeyRef(), descending ? QStringLiteral("desc") : QStringLiteral("asc"));
    try {
        return PrepareSQL(sql, fromKey ? std::vector<std::int64_t>{*fromKey} : std::vector<std::int64_t>{});
    } catch (const ECursorPager&) {
        return {};
    }
}

// --- Detection ---------------------------------------------------------------------

void TKeysetCursorPager::DoOpen()
{
    ReleaseForward();
    FSteppedRow = 0;
    ClearCache();
    FAnchors.clear();
    DetectKeyset();
}

void TKeysetCursorPager::DoClose()
{
    ReleaseForward();
    ClearCache();
    FAnchors.clear();
}

void TKeysetCursorPager::DetectKeyset()
{
    FKeysetAvailable = false;
    FKeyIsRowId = false;
    FKeysetReason.clear();
    FKeyIndex = -1;
    FInner.clear();
    FEngineSkipSQL.clear();
    FSorted = false;
    FKeyOnRowIdTable = false;
    FKeyFromUniqueIndex = false;
    if (!FExplicitKey)
        FKeyColumn.clear();
    QString orderBy;
    // The one table the statement reads every row of, as written, when it reads nothing else.
    QString wholeTable;
    {
        TSQLiteParserRef parser = TSQLiteParser::GetParser(Inner());
        if (!parser->GetSuccessful()) {
            FKeysetReason = QStringLiteral("the statement is not one the parser recognises");
            return;
        }
        // Without a key, far windows are still skipped to by the engine, and a sort keeps
        // only the rows up to the window.
        if (const auto* any = dynamic_cast<const TSelectStmt*>(parser->GetMainStmt());
            any && any->Limit().View().trimmed().isEmpty() && !FExplicitKey) {
            FEngineSkipSQL = Inner() + QStringLiteral("\nlimit ? offset ?");
            FSorted = !any->OrderingTerms().IsEmpty();
        }
        if (!parser->IsSimpleSelect()) {
            FKeysetReason = QStringLiteral(
                "not a simple select (compound, DISTINCT, GROUP BY, subselect or computed column)");
            return;
        }
        const auto* select = dynamic_cast<const TSelectStmt*>(parser->GetMainStmt());
        if (!select) {
            FKeysetReason = QStringLiteral("not a select");
            return;
        }
        if (!select->CompoundSelectCores.IsEmpty()) {
            FKeysetReason = QStringLiteral("the statement is a compound select");
            return;
        }
        const TSelectCore* core = select->SelectCore();
        if (core && core->JoinSource() && !core->JoinSource()->Joins.IsEmpty()) {
            FKeysetReason = QStringLiteral("the statement joins more than one table");
            return;
        }
        if (!select->Limit().View().trimmed().isEmpty()) {
            FKeysetReason = QStringLiteral("the statement carries its own LIMIT");
            return;
        }
        if (!select->OrderingTerms().IsEmpty() && !FExplicitKey) {
            // An order on the key itself is the order the seeks give anyway.
            const QString whole = Inner();
            const qsizetype at = select->OrderingTerms().Count() == 1 ? TrailingOrderBy(whole) : -1;
            if (at <= 0) {
                FKeysetReason = QStringLiteral("the statement has an ORDER BY the pager was not told about");
                return;
            }
            orderBy = whole.mid(at).trimmed();
            FInner = whole.left(at).trimmed();
        }
        if (select->OrderingTerms().IsEmpty())
            wholeTable = WholeTableSource(core);
    }
    {
        TSQLite3Statement stmt(PrepareSQL(FInner.isEmpty() ? FSQL : FInner));
        // The first window's walk compiles the same text.
        const TScopeExit handOver(
            [this, &stmt]() noexcept { HandOverPagerStatement(*FDatabase, FHandle, stmt); });
        FColumnCount = Driver().sqlite3_column_count(stmt.Get());
        if (!FExplicitKey)
            FKeysetReason = FindKeyAutomatically(stmt.Get());
        if (!orderBy.isEmpty() && !FExplicitKey &&
            (!FKeysetReason.isEmpty() || !OrderIsOnKey(stmt.Get(), orderBy))) {
            const QString reason =
                FKeysetReason.isEmpty()
                    ? QStringLiteral("the statement is ordered by something other than its key")
                    : FKeysetReason;
            FKeysetReason = UseUniqueOrderColumn(stmt.Get(), orderBy) ? QString() : reason;
        }
        if (FKeysetReason.isEmpty())
            FKeysetReason = FindKeyColumnByName(stmt.Get());
        if (FKeysetReason.isEmpty() && !FExplicitKey && !wholeTable.isEmpty() &&
            !KeyIsTheRowIdOf(stmt.Get(), wholeTable))
            wholeTable.clear();
    }
    if (!FKeysetReason.isEmpty()) {
        FInner.clear();
        return;
    }
    const QString inner = Inner();
    const QString k = KeyRef();
    const QString dir = FKeyDescending ? QStringLiteral("desc") : QStringLiteral("asc");
    const QString rdir = FKeyDescending ? QStringLiteral("asc") : QStringLiteral("desc");
    const QString ge = FKeyDescending ? QStringLiteral("<=") : QStringLiteral(">=");
    const QString before = FKeyDescending ? QStringLiteral(">") : QStringLiteral("<");
    // The rows between a known key and the window are skipped by the engine (OFFSET).
    FSeekSQL = QStringLiteral("select * from (%1) where %2 %3 ? order by %2 %4 limit ? offset ?")
                   .arg(inner, k, ge, dir);
    FKeyBeforeSQL = QStringLiteral("select %1 from (%2) where %1 %3 ? order by %1 %4 limit ?")
                        .arg(k, inner, before, rdir);
    FKeyLastSQL = QStringLiteral("select %1 from (%2) order by %1 %3 limit ?").arg(k, inner, rdir);
    // The engine skips the rows of an OFFSET without handing them over, so these find the
    // key n rows on in one step.
    FKeyNthSQL = QStringLiteral("select %1 from (%2) order by %1 %3 limit 1 offset ?").arg(k, inner, dir);
    FKeyNthLastSQL =
        QStringLiteral("select %1 from (%2) order by %1 %3 limit 1 offset ?").arg(k, inner, rdir);
    FKeyNthAfterSQL = QStringLiteral("select %1 from (%2) where %1 %3 ? order by %1 %4 limit 1 offset ?")
                          .arg(k, inner, FKeyDescending ? QStringLiteral("<") : QStringLiteral(">"), dir);
    FCountFromKeySQL = QStringLiteral("select count(*) from (%1) where %2 %3 ?").arg(inner, k, ge);
    if (!wholeTable.isEmpty() && !FExplicitKey) {
        // Every row of one rowid table from a rowid on, in rowid order: the engine reads
        // that as a range of the table's own tree, so there is no plan to ask about.
        FKeysetAvailable = true;
        FKeyIsRowId = true;
        FKeysetReason =
            QStringLiteral("plan: SEARCH %1 USING INTEGER PRIMARY KEY (the whole table, by its rowid)")
                .arg(wholeTable);
    } else {
        CheckPlan();
    }
    // A rowid is always an integer; any other key column may hold other values.
    if (FKeysetAvailable && !FExplicitKey && !FKeyOnRowIdTable)
        CheckKeyValues();
}

// The primary key of a table without rowid may hold texts or blobs, which sort after every
// number; both ends of the key order being integers rules them out in two index seeks. A
// real between integers is only seen when a read meets it (KeyValue).
void TKeysetCursorPager::CheckKeyValues()
{
    const QString inner = Inner();
    const QString k = KeyRef();
    for (const char* dir : {"asc", "desc"}) {
        const TKeptUse stmt(*this,
                            QStringLiteral("select typeof(%1) from (%2) order by %1 %3 limit 1")
                                .arg(k, inner, QLatin1StringView(dir)),
                            {});
        if (Step(stmt.Get(), false) &&
            Utf16Text(Driver().sqlite3_column_text16(stmt.Get(), 0)) != QLatin1StringView("integer")) {
            FKeysetAvailable = false;
            FKeysetReason = QStringLiteral("the key column holds values that are not integers");
            FInner.clear();
            return;
        }
    }
}

bool TKeysetCursorPager::OrderIsOnKey(sqlite3_stmt* stmt, const QString& orderBy)
{
    QStringList names{FKeyColumn, Utf16Text(Driver().sqlite3_column_origin_name16(stmt, FKeyIndex))};
    if (FKeyOnRowIdTable) {
        // The rowid and its alias column are one key under every name.
        names << QStringLiteral("rowid") << QStringLiteral("oid") << QStringLiteral("_rowid_");
        if (!FRowIdAlias.isEmpty())
            names << FRowIdAlias;
    }
    for (const QString& name : names) {
        bool descending = false;
        if (!name.isEmpty() && MatchSingleOrderColumn(orderBy, name, descending)) {
            FKeyDescending = descending;
            return true;
        }
    }
    return false;
}

QString TKeysetCursorPager::FindKeyAutomatically(sqlite3_stmt* stmt)
{
    TSQLite3Driver& driver = Driver();
    if (!driver.sqlite3drv_supports_column_metadata())
        return QStringLiteral("the library exports no column metadata");
    if (FColumnCount == 0)
        return QStringLiteral("the statement returns no columns");
    QString table;
    int tableColumn = -1;
    for (int i = 0; i < FColumnCount; ++i) {
        const QString source = Utf16Text(driver.sqlite3_column_table_name16(stmt, i));
        if (source.isEmpty())
            continue;
        if (table.isEmpty()) {
            table = source;
            tableColumn = i;
        } else if (table.compare(source, Qt::CaseInsensitive) != 0)
            return QStringLiteral("the statement draws on more than one table");
    }
    if (table.isEmpty())
        return QStringLiteral("no column traces back to a table");
    int key = -1;
    for (int i = 0; i < FColumnCount && key < 0; ++i)
        if (IsRowIdName(Utf16Text(driver.sqlite3_column_origin_name16(stmt, i))))
            key = i;
    const bool withoutRowId = FDatabase->IsWithoutRowID(table);
    FKeyOnRowIdTable = !withoutRowId;
    FRowIdAlias.clear();
    if (key < 0) {
        const auto info = FDatabase->GetRecordSet(OriginTableInfo(driver, stmt, tableColumn, table));
        QString pkName;
        QString pkType;
        int keyColumns = 0;
        for (int row = 0; row < info->RecordCount(); ++row)
            if (info->GetValueByName(row, QStringLiteral("pk")).toInt() > 0) {
                ++keyColumns;
                pkName = info->GetValueByName(row, QStringLiteral("name"));
                pkType = info->GetValueByName(row, QStringLiteral("type"));
            }
        if (keyColumns == 1 && IsIntegerKeyType(pkType, withoutRowId)) {
            if (!withoutRowId)
                FRowIdAlias = pkName;
            for (int i = 0; i < FColumnCount && key < 0; ++i)
                if (Utf16Text(driver.sqlite3_column_origin_name16(stmt, i))
                        .compare(pkName, Qt::CaseInsensitive) == 0)
                    key = i;
        }
    }
    if (key < 0)
        return QStringLiteral("no rowid or INTEGER PRIMARY KEY column in the result");
    FKeyColumn = Utf16Text(driver.sqlite3_column_name16(stmt, key));
    FKeyIndex = key;
    if (FKeyColumn.isEmpty())
        return QStringLiteral("the key column has no name to refer to it by");
    return {};
}

// A column the statement is ordered by is a key when a unique index of its table covers it
// alone, for every row (no WHERE on the index) and it is declared NOT NULL: the order then
// has no ties and no NULLs, which is all the seeks need once its values are integers.
bool TKeysetCursorPager::UseUniqueOrderColumn(sqlite3_stmt* stmt, const QString& orderBy)
{
    TSQLite3Driver& driver = Driver();
    if (!driver.sqlite3drv_supports_column_metadata())
        return false;
    int column = -1;
    bool descending = false;
    for (int i = 0; i < FColumnCount && column < 0; ++i)
        for (const QString& name : {Utf16Text(driver.sqlite3_column_name16(stmt, i)),
                                    Utf16Text(driver.sqlite3_column_origin_name16(stmt, i))})
            if (!name.isEmpty() && MatchSingleOrderColumn(orderBy, name, descending)) {
                column = i;
                break;
            }
    if (column < 0)
        return false;
    const QString table = Utf16Text(driver.sqlite3_column_table_name16(stmt, column));
    const QString origin = Utf16Text(driver.sqlite3_column_origin_name16(stmt, column));
    if (table.isEmpty() || origin.isEmpty() || IsRowIdName(origin))
        return false;
    const auto bracketed = [](QString name) {
        return u'[' + name.replace(u']', QStringLiteral("]]")) + u']';
    };
    const auto columns =
        FDatabase->GetRecordSet(QStringLiteral("pragma table_info(%1)").arg(bracketed(table)));
    bool declared = false;
    for (int row = 0; row < columns->RecordCount() && !declared; ++row)
        declared =
            columns->GetValueByName(row, QStringLiteral("name")).compare(origin, Qt::CaseInsensitive) == 0 &&
            columns->GetValueByName(row, QStringLiteral("notnull")).toInt() != 0 &&
            IsIntegerKeyType(columns->GetValueByName(row, QStringLiteral("type")), true);
    if (!declared)
        return false;
    const auto indexes =
        FDatabase->GetRecordSet(QStringLiteral("pragma index_list(%1)").arg(bracketed(table)));
    bool unique = false;
    for (int row = 0; row < indexes->RecordCount() && !unique; ++row) {
        if (indexes->GetValueByName(row, QStringLiteral("unique")).toInt() == 0 ||
            indexes->GetValueByName(row, QStringLiteral("partial")).toInt() != 0)
            continue;
        const auto parts = FDatabase->GetRecordSet(
            QStringLiteral("pragma index_info(%1)")
                .arg(bracketed(indexes->GetValueByName(row, QStringLiteral("name")))));
        unique = parts->RecordCount() == 1 &&
                 parts->GetValueByName(0, QStringLiteral("name")).compare(origin, Qt::CaseInsensitive) == 0;
    }
    if (!unique)
        return false;
    FKeyColumn = Utf16Text(driver.sqlite3_column_name16(stmt, column));
    FKeyIndex = column;
    FKeyDescending = descending;
    FKeyOnRowIdTable = false;
    FKeyFromUniqueIndex = true;
    FRowIdAlias.clear();
    return !FKeyColumn.isEmpty();
}

QString TKeysetCursorPager::FindKeyColumnByName(sqlite3_stmt* stmt)
{
    TSQLite3Driver& driver = Driver();
    const bool metadata = driver.sqlite3drv_supports_column_metadata();
    int found = -1;
    for (int i = 0; i < FColumnCount; ++i) {
        if (Utf16Text(driver.sqlite3_column_name16(stmt, i)).compare(FKeyColumn, Qt::CaseInsensitive) != 0)
            continue;
        if (found < 0) {
            found = i;
            continue;
        }
        if (metadata && (Utf16Text(driver.sqlite3_column_origin_name16(stmt, i)) !=
                             Utf16Text(driver.sqlite3_column_origin_name16(stmt, found)) ||
                         Utf16Text(driver.sqlite3_column_table_name16(stmt, i)) !=
                             Utf16Text(driver.sqlite3_column_table_name16(stmt, found)))) {
            FKeyIndex = -1;
            return QStringLiteral(
                       "the name [%1] appears more than once in the result and refers to different columns")
                .arg(FKeyColumn);
        }
    }
    FKeyIndex = found;
    if (found < 0)
        return QStringLiteral("[%1] is not one of the result columns").arg(FKeyColumn);
    return {};
}

QString TKeysetCursorPager::WholeTableSource(const TSelectCore* core)
{
    // No filter, grouping, distinct rows or index choice of the statement's own; the
    // parser's simple select already has no expressions, subselects or compounds.
    if (!core || core->Where() || !core->GroupByTerms().IsEmpty() || core->Having() ||
        !core->WindowDefns().IsEmpty() || core->Distinct || !core->Values.empty() || !core->JoinSource() ||
        !core->JoinSource()->Joins.IsEmpty())
        return {};
    const auto* table = dynamic_cast<const TSingleSourceTable*>(core->JoinSource()->SingleSource());
    if (!table || table->NotIndexed || !table->IndexedBy().View().isEmpty())
        return {};
    // A rowid written without an alias may reach the outer statement under another name
    // than the engine reports for it ("oid" is reported as "rowid"): only columns and
    // aliased rowids keep one name.
    for (qsizetype i = 0; i < core->Columns.Count(); ++i) {
        const TResultColumn* column = core->Columns[i];
        if (!column->Expr() || !column->ColumnAlias().View().isEmpty())
            continue;
        QString schema;
        QString owner;
        QString name;
        SplitQualifiedColumnName(column->Expr()->Text(), schema, owner, name);
        if (IsRowIdName(name))
            return {};
    }
    return JoinQualifiedName(UnquoteIdentifier(table->DatabaseName().ToString()),
                             UnquoteIdentifier(table->TableName.ToString()));
}

bool TKeysetCursorPager::KeyIsTheRowIdOf(sqlite3_stmt* stmt, const QString& source)
{
    TSQLite3Driver& driver = Driver();
    if (!FKeyOnRowIdTable || FKeyIndex < 0 || !driver.sqlite3drv_supports_column_metadata() ||
        !driver.sqlite3_column_database_name16)
        return false;
    const QString table = Utf16Text(driver.sqlite3_column_table_name16(stmt, FKeyIndex));
    const QString database = Utf16Text(driver.sqlite3_column_database_name16(stmt, FKeyIndex));
    const QString origin = Utf16Text(driver.sqlite3_column_origin_name16(stmt, FKeyIndex));
    QString schema;
    QString name;
    SplitQualifiedName(source, schema, name);
    // The source must be that very table, not a view of the same name over it: the stored
    // text of the name as written is read as the engine resolves it, temporary first.
    if (name.compare(table, Qt::CaseInsensitive) != 0 ||
        (schema.isEmpty() ? database.compare(QLatin1StringView("main"), Qt::CaseInsensitive) != 0 &&
                                database.compare(QLatin1StringView("temp"), Qt::CaseInsensitive) != 0
                          : schema.compare(database, Qt::CaseInsensitive) != 0) ||
        !FDatabase->IsTable(source) || FDatabase->IsWithoutRowID(source))
        return false;
    // A rowid name no column of the table takes is the rowid itself.
    if (IsRowIdName(origin))
        return FDatabase->IsRowIDField(source, origin);
    // The one INTEGER PRIMARY KEY column is the rowid, unless its index shows it is not
    // (declared DESC, it is an ordinary column with an index of its own).
    if (FRowIdAlias.isEmpty() || origin.compare(FRowIdAlias, Qt::CaseInsensitive) != 0)
        return false;
    const QString prefix = QuoteIdentifier(database) + u'.';
    const auto indexes = FDatabase->GetRecordSet(
        QStringLiteral("pragma ") + prefix + QStringLiteral("index_list(") + QuoteIdentifier(table) + u')');
    return !FDatabase->HasPrimaryKeyIndex(prefix, *indexes, {FRowIdAlias});
}

// The seek is only worth it when the planner searches on the key: a scan, a sort or a
// materialized subquery would read the whole result for every window.
void TKeysetCursorPager::CheckPlan()
{
    TSQLite3Statement stmt;
    try {
        stmt = PrepareSQL(QStringLiteral("explain query plan ") + FSeekSQL);
    } catch (const ECursorPager&) {
        // The key may go by another name outside the statement than the engine reports
        // (a rowid written without an alias is reported by its alias column's name).
        FKeysetReason = QStringLiteral("the key predicate will not attach to this statement");
        return;
    }
    // The next open of the same statement asks again.
    const TScopeExit handOver(
        [this, &stmt]() noexcept { HandOverPagerStatement(*FDatabase, FHandle, stmt); });
    QStringList details;
    bool search = false;
    bool failed = false;
    bool ended = false;
    while (true) {
        const int code = Driver().sqlite3_step(stmt.Get());
        if (code != SQLITE_ROW) {
            ended = code == SQLITE_DONE;
            break;
        }
        const QString detail = Utf16Text(Driver().sqlite3_column_text16(stmt.Get(), 3));
        details.append(detail);
        const QString upper = detail.toUpper();
        if (upper.contains(QLatin1StringView("SEARCH")))
            search = true;
        if (upper.contains(QLatin1StringView("SCAN ")) || upper.contains(QLatin1StringView("CO-ROUTINE")) ||
            upper.contains(QLatin1StringView("TEMP B-TREE")) ||
            upper.contains(QLatin1StringView("MATERIALIZE"))) {
            failed = true;
            break;
        }
    }
    const QString plan = details.join(QStringLiteral(" | "));
    if (ended && !failed && search) {
        FKeysetAvailable = true;
        // One table searched on its rowid: the key is never null there.
        FKeyIsRowId =
            details.size() == 1 && plan.toUpper().contains(QLatin1StringView("USING INTEGER PRIMARY KEY"));
        FKeysetReason = QStringLiteral("plan: ") + plan;
    } else if (!details.isEmpty()) {
        FKeysetReason = QStringLiteral("the planner will not seek on the key (") + plan + u')';
    } else {
        FKeysetReason = QStringLiteral("the key predicate will not attach to this statement");
    }
}

// --- Reading windows ---------------------------------------------------------------

void TKeysetCursorPager::ReleaseForward() noexcept
{
    // The next walk from the start, here or in the next pager of the text, takes it.
    HandOverPagerStatement(*FDatabase, FHandle, FStmt);
    FStmtDone = false;
    FForwardEnd = -1;
}

std::int64_t TKeysetCursorPager::KeyValue(sqlite3_stmt* stmt, int column) const
{
    // One locked call for the column; reading an integer from its value converts nothing.
    sqlite3_value* const key = Driver().sqlite3_column_value(stmt, column);
    if (Driver().sqlite3_value_type(key) != SQLITE_INTEGER)
        throw TNonIntegerKey();
    return Driver().sqlite3_value_int64(key);
}

// What was learned by key is unsound once a key is not an integer; the rows are then
// read by stepping, as for a result without a key.
void TKeysetCursorPager::GiveUpKeyset()
{
    const std::int64_t total = FTotalRows;
    ReleaseForward();
    FSteppedRow = 0;
    ClearCache();
    ForgetFacts();
    FTotalRows = FEofRow = total;
    FWindow.Clear();
    FKeysetAvailable = false;
    FKeyIndex = -1;
    FInner.clear();
    FKeysetReason = QStringLiteral("the key column holds values that are not integers");
    if (OnWindowRestart.Assigned())
        OnWindowRestart(this);
}

int TKeysetCursorPager::FillWindow(sqlite3_stmt* stmt, std::int64_t offset, int count)
{
    FWindow.Clear();
    FWindow.SetOffset(offset);
    while (FWindow.Count() < count) {
        // The row's step, key and values under one hold of the lock; the engine holds it
        // through a whole step anyway, callbacks included.
        const TSQLite3ConnectionLock lock(Driver(), FHandle);
        if (!Step(stmt, false))
            break;
        if (FKeyIndex >= 0) {
            const std::int64_t key = KeyValue(stmt, FKeyIndex);
            if (!FWindow.HasKeys) {
                FWindow.FirstKey = key;
                FWindow.HasKeys = true;
            }
            FWindow.LastKey = key;
        }
        EmitRow(stmt, FWindow);
    }
    return FWindow.Count();
}

int TKeysetCursorPager::SeekWindow(std::int64_t key, std::int64_t skip, int count)
{
    const TKeptUse stmt(*this, FSeekSQL, {key, count, skip});
    ++FStats.KeysetSeeks;
    FStats.RowsDiscarded += skip;
    return FillWindow(stmt.Get(), FWindow.Offset(), count);
}

bool TKeysetCursorPager::LastOfKeys(const QString& sql, const std::vector<std::int64_t>& values,
                                    std::int64_t n, std::int64_t& result)
{
    const TKeptUse stmt(*this, sql, values);
    ++FStats.KeysetSeeks;
    bool any = false;
    for (std::int64_t i = 0; i < n && Step(stmt.Get(), true); ++i) {
        result = KeyValue(stmt.Get(), 0);
        any = true;
    }
    return any;
}

bool TKeysetCursorPager::ReadInteger(const QString& sql, const std::vector<std::int64_t>& values,
                                     std::int64_t& result)
{
    const TKeptUse stmt(*this, sql, values);
    if (!Step(stmt.Get(), false))
        return false;
    result = Driver().sqlite3_column_int64(stmt.Get(), 0);
    return true;
}

bool TKeysetCursorPager::KeyBefore(std::int64_t key, std::int64_t n, std::int64_t& result)
{
    return LastOfKeys(FKeyBeforeSQL, {key, n}, n, result);
}

bool TKeysetCursorPager::LastKey(std::int64_t n, std::int64_t& result)
{
    return LastOfKeys(FKeyLastSQL, {n}, n, result);
}

int TKeysetCursorPager::EmptyWindowAt(std::int64_t offset)
{
    FWindow.Clear();
    FWindow.SetOffset(offset);
    return 0;
}

// Steps the forward statement from FSteppedRow to Offset and reads the window there.
int TKeysetCursorPager::ReadForward(std::int64_t Offset)
{
    while (FSteppedRow < Offset) {
        if (!Step(FStmt.Get(), true)) {
            if (!FCancelled) {
                FStmtDone = true;
                FEofRow = FSteppedRow;
            }
            return EmptyWindowAt(Offset);
        }
        ++FSteppedRow;
    }
    const int count = FillWindow(FStmt.Get(), Offset, FWindowSize);
    FSteppedRow += count;
    if (count < FWindowSize && !FCancelled) {
        FStmtDone = true;
        // Nothing after an OFFSET the engine skipped to only says the end lies before it.
        if (count > 0 || FLastRoute != prEngineSkip)
            FEofRow = FSteppedRow;
    }
    return count;
}

int TKeysetCursorPager::DoLoadWindow(std::int64_t Offset)
{
    try {
        return LoadAt(Offset);
    } catch (const TNonIntegerKey&) {
        GiveUpKeyset();
        return LoadAt(Offset);
    }
}

int TKeysetCursorPager::LoadAt(std::int64_t Offset)
{
    if (FEofRow >= 0 && Offset >= FEofRow) {
        FLastRoute = prCacheHit;
        return EmptyWindowAt(Offset);
    }
    if (FindCached(Offset)) {
        ++FStats.CacheHits;
        FLastRoute = prCacheHit;
        return FWindow.Count();
    }
    if (FStmt && !FStmtDone && Offset >= FSteppedRow && Offset - FSteppedRow <= FMaxWalk &&
        (FForwardEnd < 0 || Offset + FWindowSize <= FForwardEnd)) {
        FLastRoute = prStepForward;
        const int count = ReadForward(Offset);
        RecordAnchors();
        StoreInCache();
        return count;
    }
    if (FKeysetAvailable) {
        if (const TKeyAnchor* anchor = NearestAnchor(Offset)) {
            const std::int64_t d = Offset - anchor->Row;
            std::int64_t key = anchor->Key;
            bool seek = true;
            if (d < 0)
                seek = KeyBefore(anchor->Key, -d, key);
            if (seek) {
                FWindow.SetOffset(Offset);
                const int count = SeekWindow(key, d >= 0 ? d : 0, FWindowSize);
                FLastRoute = d >= 0 ? prKeysetSeek : prKeysetAnchor;
                RecordAnchors();
                StoreInCache();
                return count;
            }
        }
        if (!FKeyDense && !FLadderBuilt && FTotalRows >= 0) {
            BuildLadder();
            if (FCancelled)
                return EmptyWindowAt(Offset);
        }
        std::int64_t key = 0;
        std::int64_t skip = 0;
        bool exact = false;
        if (KeyForRow(Offset, key, skip, exact) && (exact || FAllowEstimatedJumps)) {
            FWindow.SetOffset(Offset);
            const int count = SeekWindow(key, skip, FWindowSize);
            FLastWindowExact = exact;
            if (exact) {
                FLastRoute = prKeysetRowExact;
                RecordAnchors();
                StoreInCache();
            } else {
                FLastRoute = prKeysetRowNear;
            }
            return count;
        }
    }
    FLastWindowExact = true;
    ReleaseForward();
    ++FStats.Rewinds;
    if (!FKeysetAvailable && !FEngineSkipSQL.isEmpty()) {
        // A sorted first window ends where a forward walk from it would stop, so the engine
        // keeps a top-N instead of sorting everything; any other walk has no end, so reading
        // on never starts the statement again.
        FForwardEnd = FSorted && Offset == 0 ? FWindowSize + FMaxWalk : -1;
        FStmt = PrepareSQL(FEngineSkipSQL, {FForwardEnd >= 0 ? FForwardEnd - Offset : -1, Offset});
        FStats.RowsSkippedByEngine += Offset;
        FSteppedRow = Offset;
        FLastRoute = Offset > 0 ? prEngineSkip : prRewindAndScan;
    } else {
        FForwardEnd = -1;
        FStmt = PrepareSQL(
            FExplicitKey
                ? QStringLiteral("select * from (%1) order by %2 %3")
                      .arg(Inner(), KeyRef(), FKeyDescending ? QStringLiteral("desc") : QStringLiteral("asc"))
                : FSQL);
        FSteppedRow = 0;
        FLastRoute = prRewindAndScan;
    }
    FColumnCount = Driver().sqlite3_column_count(FStmt.Get());
    const int count = ReadForward(Offset);
    RecordAnchors();
    StoreInCache();
    return count;
}

int TKeysetCursorPager::LoadNextWindow()
{
    if (!FKeysetAvailable || FWindow.Offset() >= 0 || !FWindow.HasKeys)
        return TCursorPager::LoadNextWindow();
    FCancelled = false;
    int count = 0;
    try {
        count = SeekWindow(FWindow.LastKey, 1, FWindowSize);
    } catch (const TNonIntegerKey&) {
        // Where this window lies is unknown without the keys; the end is a sound place.
        GiveUpKeyset();
        return TCursorPager::LoadLastWindow();
    }
    FLastRoute = prKeysetSeek;
    ++FStats.Windows;
    return count;
}

int TKeysetCursorPager::LoadPrevWindow()
{
    if (!FKeysetAvailable || FWindow.Offset() >= 0 || !FWindow.HasKeys)
        return TCursorPager::LoadPrevWindow();
    FCancelled = false;
    int count = 0;
    try {
        std::int64_t key = 0;
        if (!KeyBefore(FWindow.FirstKey, FWindowSize, key))
            return FWindow.Count();
        count = SeekWindow(key, 0, FWindowSize);
    } catch (const TNonIntegerKey&) {
        GiveUpKeyset();
        return TCursorPager::LoadLastWindow();
    }
    FLastRoute = prKeysetSeek;
    ++FStats.Windows;
    return count;
}

int TKeysetCursorPager::LoadLastWindow()
{
    Open();
    if (!FKeysetAvailable)
        return TCursorPager::LoadLastWindow();
    try {
        return LoadLastByKey();
    } catch (const TNonIntegerKey&) {
        GiveUpKeyset();
        return TCursorPager::LoadLastWindow();
    }
}

int TKeysetCursorPager::LoadLastByKey()
{
    FCancelled = false;
    FWindow.Clear();
    FLastRoute = prKeysetLast;
    std::int64_t key = 0;
    if (!LastKey(FWindowSize, key)) {
        FWindow.SetOffset(0);
        FEofRow = 0;
        return 0;
    }
    FWindow.SetOffset(-1);
    const int count = SeekWindow(key, 0, FWindowSize);
    ++FStats.Windows;
    if (FEofRow >= 0) {
        FWindow.SetOffset(FEofRow - count);
        RecordAnchors();
        StoreInCache();
    }
    return count;
}

// --- What the pager remembers --------------------------------------------------------

void TKeysetCursorPager::RecordAnchors()
{
    if (!FWindow.HasKeys || FWindow.Count() == 0 || FWindow.Offset() < 0)
        return;
    AddAnchor(FWindow.Offset(), FWindow.FirstKey);
    AddAnchor(FWindow.Offset() + FWindow.Count() - 1, FWindow.LastKey);
}

void TKeysetCursorPager::AddAnchor(std::int64_t row, std::int64_t key)
{
    // Newest first: a row just placed by key is usually the one anchored again.
    for (auto it = FAnchors.rbegin(); it != FAnchors.rend(); ++it)
        if (it->Row == row)
            return;
    FAnchors.push_back({row, key});
    if (int(FAnchors.size()) > FMaxAnchors)
        FAnchors.pop_front();
}

const TKeyAnchor* TKeysetCursorPager::NearestAnchor(std::int64_t row) const
{
    // Newest first, so the anchor a jump by key has just set ends the search at once; among
    // equally near ones the oldest wins, and only one can stand on the row itself.
    const TKeyAnchor* best = nullptr;
    std::int64_t bestDistance = 0;
    for (auto it = FAnchors.rbegin(); it != FAnchors.rend(); ++it) {
        const std::int64_t distance = std::abs(it->Row - row);
        if (!best || distance <= bestDistance) {
            best = &*it;
            bestDistance = distance;
            if (distance == 0)
                break;
        }
    }
    return best && bestDistance <= FMaxWalk ? best : nullptr;
}

// Rows a sink took are not in the copy, so the cache only serves text windows.
bool TKeysetCursorPager::FindCached(std::int64_t offset)
{
    if (OnRow.Assigned())
        return false;
    for (const TOwned<TCursorWindow>& window : FCache)
        if (window->Offset() == offset) {
            FWindow.Assign(*window);
            return true;
        }
    return false;
}

void TKeysetCursorPager::StoreInCache()
{
    if (OnRow.Assigned() || FCacheDepth == 0 || FWindow.Offset() < 0)
        return;
    for (const TOwned<TCursorWindow>& window : FCache)
        if (window->Offset() == FWindow.Offset())
            return;
    auto copy = MakeOwned<TCursorWindow>();
    copy->Assign(FWindow);
    FCache.push_back(std::move(copy));
    while (int(FCache.size()) > FCacheDepth)
        FCache.pop_front();
}

bool TKeysetCursorPager::KeyForRow(std::int64_t row, std::int64_t& key, std::int64_t& skip, bool& exact) const
{
    if (!FRangeKnown || FTotalRows <= 0 || row < 0 || row >= FTotalRows)
        return false;
    skip = 0;
    if (FKeyDense) {
        key = FKeyDescending ? FMaxKey - row : FMinKey + row;
        exact = true;
        return true;
    }
    if (FLadderBuilt && !FLadder.empty()) {
        auto rung = std::upper_bound(FLadder.begin(), FLadder.end(), row,
                                     [](std::int64_t r, const TKeyAnchor& a) { return r < a.Row; });
        if (rung != FLadder.begin()) {
            --rung;
            key = rung->Key;
            skip = row - rung->Row;
            exact = true;
            return true;
        }
    }
    TKeyAnchor lower{0, FKeyDescending ? FMaxKey : FMinKey};
    TKeyAnchor upper{FTotalRows - 1, FKeyDescending ? FMinKey : FMaxKey};
    for (const TKeyAnchor& anchor : FAnchors) {
        if (anchor.Row <= row && anchor.Row >= lower.Row)
            lower = anchor;
        if (anchor.Row >= row && anchor.Row <= upper.Row)
            upper = anchor;
    }
    if (upper.Row == lower.Row) {
        key = lower.Key;
    } else {
        const double fraction = double(row - lower.Row) / double(upper.Row - lower.Row);
        key = std::int64_t(std::nearbyint(double(lower.Key) + double(upper.Key - lower.Key) * fraction));
    }
    key = std::clamp(key, FMinKey, FMaxKey);
    exact = false;
    return true;
}

// One pass over the keys in key order, in the engine: each rung is found from the one
// before by skipping LadderSpacing - 1 rows as an OFFSET, so only the rungs come back
// through the API, and the rows after the last rung are counted, which gives the total.
void TKeysetCursorPager::BuildLadder()
{
    if (!FKeysetAvailable || FLadderBuilt || FKeyDense)
        return;
    FCancelled = false;
    FLadder.clear();
    std::int64_t rows = 0;
    try {
        TEngineProgressScope progress(*this);
        const std::int64_t skip = FLadderSpacing - 1;
        std::int64_t key = 0;
        bool any = false;
        {
            const TKeptUse first(*this, FKeyNthSQL, {0});
            any = Step(first.Get(), true);
            if (any)
                key = KeyValue(first.Get(), 0);
        }
        if (any) {
            FLadder.push_back({0, key});
            const TKeptUse next(*this, FKeyNthAfterSQL, {key, skip});
            while (Step(next.Get(), true)) {
                key = KeyValue(next.Get(), 0);
                FStats.RowsDiscarded += skip;
                FLadder.push_back({FLadder.back().Row + FLadderSpacing, key});
                if (OnProgress.Assigned()) {
                    bool cancel = false;
                    OnProgress(this, FLadder.back().Row, cancel);
                    FCancelled = FCancelled || cancel;
                }
                if (FCancelled)
                    break;
                Driver().sqlite3_reset(next.Get());
                BindOwnValues(next.Get(), {key, skip});
            }
        }
        std::int64_t tail = 0;
        if (any && !FCancelled && ReadInteger(FCountFromKeySQL, {key}, tail)) {
            FStats.RowsDiscarded += std::max<std::int64_t>(0, tail - 1);
            rows = FLadder.back().Row + tail;
        }
    } catch (...) {
        FLadder.clear();
        throw;
    }
    if (FCancelled) {
        FLadder.clear();
        return;
    }
    if (FTotalRows < 0) {
        FTotalRows = rows;
        FEofRow = rows;
    }
    if (rows > 0) {
        LearnKeyRange();
        FKeyDense = FRangeKnown && FMaxKey - FMinKey + 1 == rows;
    }
    FLadderBuilt = true;
}

// The key a window from the end, as an anchor, so that the last window is one seek away.
void TKeysetCursorPager::AnchorLastWindow()
{
    if (FTotalRows <= 0)
        return;
    const std::int64_t n = std::min<std::int64_t>(FWindowSize, FTotalRows);
    const TKeptUse stmt(*this, FKeyNthLastSQL, {n - 1});
    if (Step(stmt.Get(), false))
        AddAnchor(FTotalRows - n, KeyValue(stmt.Get(), 0));
}

void TKeysetCursorPager::LearnKeyRange()
{
    if (!FKeysetAvailable || FRangeKnown)
        return;
    const QString inner = Inner();
    const QString k = KeyRef();
    std::int64_t minKey = 0;
    std::int64_t maxKey = 0;
    if (!ReadInteger(QStringLiteral("select min(%1) from (%2)").arg(k, inner), {}, minKey) ||
        !ReadInteger(QStringLiteral("select max(%1) from (%2)").arg(k, inner), {}, maxKey))
        return;
    FMinKey = minKey;
    FMaxKey = maxKey;
    FRangeKnown = true;
}

void TKeysetCursorPager::UpdateDensity()
{
    FKeyDense = FRangeKnown && FTotalRows >= 0 && FMaxKey - FMinKey + 1 == FTotalRows;
}

bool TKeysetCursorPager::PrepareRandomAccess(std::int64_t& ATotal)
{
    Open();
    try {
        return CountForRandomAccess(ATotal);
    } catch (const TNonIntegerKey&) {
        GiveUpKeyset();
        ATotal = FTotalRows;
        return FTotalRows >= 0;
    }
}

bool TKeysetCursorPager::CountForRandomAccess(std::int64_t& ATotal)
{
    ATotal = FTotalRows;
    if (FTotalRows >= 0 || !FKeysetAvailable)
        return FTotalRows >= 0;
    LearnKeyRange();
    FCancelled = false;
    if (!FRangeKnown)
        return false;
    const QString inner = Inner();
    // Without a condition the engine counts the table's pages instead of reading its rows.
    const QString sql =
        !FKeyIsRowId && FMaxKey - FMinKey + 1 > 1000000
            ? QStringLiteral("select count(*) from (%1) where %2 is not null").arg(inner, KeyRef())
            : QStringLiteral("select count(*) from (%1)").arg(inner);
    std::int64_t count = 0;
    bool row = false;
    {
        TEngineProgressScope progress(*this);
        row = ReadInteger(sql, {}, count);
    }
    if (FCancelled) {
        FTotalRows = FEofRow = ATotal = -1;
        return false;
    }
    if (row) {
        FTotalRows = FEofRow = ATotal = count;
        FKeyDense = FMaxKey - FMinKey + 1 == count;
        // A jump to the end is the common far jump; it needs no ladder.
        if (!FKeyDense)
            AnchorLastWindow();
    }
    return FTotalRows >= 0;
}

bool TKeysetCursorPager::RandomAccessReady() const
{
    return FKeysetAvailable && FTotalRows >= 0 && (FLadderBuilt || FKeyDense);
}

void TKeysetCursorPager::NoteTotalRows(std::int64_t ATotal)
{
    if (ATotal < 0)
        return;
    FEofRow = FTotalRows = ATotal;
    if (!FKeysetAvailable || ATotal == 0)
        return;
    LearnKeyRange();
    FKeyDense = FRangeKnown && FMaxKey - FMinKey + 1 == ATotal;
    try {
        AnchorLastWindow();
    } catch (const TNonIntegerKey&) {
        GiveUpKeyset();
    }
}

void TKeysetCursorPager::NoteRowWritten(std::int64_t AKey, bool AKeyKnown, int ADelta)
{
    Invalidate(true);
    FLastWriteAtEnd = false;
    if (!AKeyKnown || ADelta == 0) {
        ForgetFacts();
        return;
    }
    const auto atOrAfter = [this, AKey](std::int64_t key) {
        return FKeyDescending ? key <= AKey : key >= AKey;
    };
    const auto shift = [&](auto& entries) {
        for (auto i = std::ptrdiff_t(entries.size()) - 1; i >= 0; --i) {
            TKeyAnchor& entry = entries[std::size_t(i)];
            if (ADelta < 0 && entry.Key == AKey) {
                entries.erase(entries.begin() + i);
            } else if (atOrAfter(entry.Key)) {
                entry.Row += ADelta;
                if (entry.Row < 0)
                    entries.erase(entries.begin() + i);
            }
        }
    };
    // A row added past every key known moves none of the rows before it: appends at the
    // end of a long result skip the walk over every anchor.
    const bool pastEveryKey = ADelta > 0 && FRangeKnown && (FKeyDescending ? AKey < FMinKey : AKey > FMaxKey);
    FLastWriteAtEnd = pastEveryKey || (ADelta > 0 && FTotalRows == 0);
    if (!pastEveryKey) {
        shift(FAnchors);
        shift(FLadder);
    }
    if (FLadder.empty())
        FLadderBuilt = false;
    if (FTotalRows >= 0) {
        FTotalRows = std::max<std::int64_t>(0, FTotalRows + ADelta);
        FEofRow = FTotalRows;
    }
    if (FRangeKnown) {
        if (ADelta > 0) {
            FMinKey = std::min(FMinKey, AKey);
            FMaxKey = std::max(FMaxKey, AKey);
        } else if (AKey == FMinKey || AKey == FMaxKey) {
            FRangeKnown = false;
        }
    }
    UpdateDensity();
}

bool TKeysetCursorPager::RowOfKey(std::int64_t AKey, std::int64_t& ARow)
{
    Open();
    if (!FKeysetAvailable)
        return false;
    LearnKeyRange();
    if (FRangeKnown && FKeyDense && FTotalRows >= 0) {
        ARow = FKeyDescending ? FMaxKey - AKey : AKey - FMinKey;
        return ARow >= 0 && ARow < FTotalRows;
    }
    bool found = false;
    if (FRangeKnown && (FKeyDescending ? AKey >= FMaxKey : AKey <= FMinKey)) {
        ARow = 0;
        found = true;
    } else if (FRangeKnown && FTotalRows > 0 && (FKeyDescending ? AKey <= FMinKey : AKey >= FMaxKey)) {
        ARow = FTotalRows - 1;
        found = true;
    } else if (FTotalRows >= 0) {
        std::int64_t count = -1;
        found = ReadInteger(
                    QStringLiteral("select count(*) from (%1) where %2 %3 ?")
                        .arg(Inner(), KeyRef(), FKeyDescending ? QStringLiteral(">") : QStringLiteral("<")),
                    {AKey}, count) &&
                count >= 0 && count < FTotalRows;
        if (found)
            ARow = count;
    }
    if (found)
        AddAnchor(ARow, AKey);
    return found;
}

void TKeysetCursorPager::ForgetFacts()
{
    FAnchors.clear();
    FLadder.clear();
    FLadderBuilt = false;
    FTotalRows = -1;
    FEofRow = -1;
    FRangeKnown = false;
    FKeyDense = false;
    FLastWindowExact = true;
}

void TKeysetCursorPager::Invalidate(bool AKeepFacts)
{
    TCursorPager::Invalidate(AKeepFacts);
    ReleaseForward();
    FSteppedRow = 0;
    if (!AKeepFacts)
        ForgetFacts();
    ClearCache();
}
