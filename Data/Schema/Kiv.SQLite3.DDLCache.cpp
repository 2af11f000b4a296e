/*
 * Reads the schema rows of a SQLite connection's databases into items, links indexes and triggers
 * to their tables or views, and works out which tables and views were added, deleted or modified
 * since the read before. A refresh compares the incoming rows with the held ones first and builds
 * items from the first difference on. Built rows are then resolved, which needs the rows of all
 * databases in place, and get their shadow flags last, because those depend on the virtual tables
 * found while resolving. The name lists and row lookups at the end answer from the current read;
 * rows are owned by their database, and everything else points at them.
 */
#include "Kiv.SQLite3.DDLCache.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.SQLite3.SQLClasses.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.UIHooks.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// TypeText hands out these very strings, so rows of a known type share one text buffer instead of
// holding a copy each.
const QString TableType = QStringLiteral("table");
const QString ViewType = QStringLiteral("view");
const QString IndexType = QStringLiteral("index");
const QString TriggerType = QStringLiteral("trigger");
const QString MainSchema = QStringLiteral("main");
const QString TempSchema = QStringLiteral("temp");

// Builds the lookup key of a row, such as "table|orders" for a table Orders. The type is part of
// it so that a trigger and a table of the same name get different keys. The name is expected in
// the quoted-if-needed form of TDDLItem::Name: a lookup with another spelling misses.
QString RowKey(const QString& itemType, const QString& itemName)
{
    return LowerAscii(itemType) + u'|' + LowerAscii(itemName);
}

// Reads a text column as a deep copy, because the engine's buffer is good only until the next step
// or conversion of that column. NULL gives a null string.
QString ColumnText(TSQLite3Driver& driver, sqlite3_stmt* stmt, int column)
{
    const void* text = driver.sqlite3_column_text16(stmt, column);
    if (!text)
        return QString();
    // The byte count must be asked after the UTF-16 text: the text call may convert the value, and
    // the count then belongs to the converted form. Two bytes make one unit, so 12 bytes are a
    // text of 6.
    const int bytes = driver.sqlite3_column_bytes16(stmt, column);
    return QString(static_cast<const QChar*>(text), bytes / 2);
}

// The row's type as one of the shared type texts: every row has one of a few, and the model
// holds thousands of rows.
QString TypeText(TSQLite3Driver& driver, sqlite3_stmt* stmt, int column)
{
    const void* text = driver.sqlite3_column_text16(stmt, column);
    if (!text)
        return QString();
    // A view on the engine's buffer: comparing it with the known types allocates nothing.
    const QStringView type(static_cast<const QChar*>(text), driver.sqlite3_column_bytes16(stmt, column) / 2);
    for (const QString* known : {&IndexType, &TableType, &TriggerType, &ViewType})
        if (type == *known)
            return *known;
    // A type outside the four known ones is kept as it was read, in a copy of its own.
    return type.toString();
}

// Compares a column with a held text without making a string of it; NULL reads as empty.
bool ColumnEquals(TSQLite3Driver& driver, sqlite3_stmt* stmt, int column, const QString& held)
{
    const void* text = driver.sqlite3_column_text16(stmt, column);
    if (!text)
        return held.isEmpty();
    // Asked after the text for the same reason as in ColumnText: the count has to be that of the
    // UTF-16 form.
    const int bytes = driver.sqlite3_column_bytes16(stmt, column);
    return QStringView(static_cast<const char16_t*>(text), bytes / 2) == held;
}

bool IsTempSchema(const QString& databaseName)
{
    return SameIdentifier(databaseName, TempSchema);
}

// The temp database keeps its schema in a table of another name, so both the query and the row
// made for the schema table itself depend on the database.
QString SchemaTableOf(const QString& databaseName)
{
    return IsTempSchema(databaseName) ? QStringLiteral("sqlite_temp_master")
                                      : QStringLiteral("sqlite_master");
}

// The column order is a contract: RowEquals and ReadDatabase read 0 as name, 1 as type, 2 as
// tbl_name and 3 as sql. There is no ORDER BY, so rows come in the order the engine scans them;
// the comparison with the held rows goes by position and takes a changed order for a difference.
QString SchemaRowsQuery(const QString& databaseName)
{
    const QString schemaTable = SchemaTableOf(databaseName);
    return QStringLiteral("select name, type, tbl_name, sql from ") +
           (IsTempSchema(databaseName) ? schemaTable : JoinQualifiedName(databaseName, schemaTable));
}

// The schema table has no row in itself, so its statement is put together here for the item that
// ReadDatabase adds in front of the stored rows.
QString SchemaTableText(const QString& tableName)
{
    return QStringLiteral("CREATE TABLE ") + tableName +
           QStringLiteral("(\r\n    type TEXT,\r\n    name TEXT,\r\n    tbl_name TEXT,\r\n    rootpage "
                          "INTEGER,\r\n    sql TEXT)");
}

// The module of a virtual-table statement the parser refused: the word after USING.
QString ModuleAfterUsing(const QString& sql)
{
    // The module may be quoted with double quotes, brackets or backticks; a bare one ends at a
    // space or an opening parenthesis. "USING fts5(a, b)" captures fts5.
    static const QRegularExpression Using(QStringLiteral(R"(\bUSING\s+("[^"]*"|\[[^\]]*\]|`[^`]*`|[^\s(]+))"),
                                          QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = Using.match(sql);
    return match.hasMatch() ? UnquoteIdentifier(match.captured(1)) : QString();
}

// Keywords are ASCII: a plain scan, where a Unicode-folding search of every long table
// text cost more than reading the rows.
bool ContainsAsciiNoCase(const QString& text, QLatin1String word)
{
    // Negative when the text is shorter than the word, and then the loop doesn't run. The word
    // itself must not be empty, as its first character is read below.
    const qsizetype last = text.size() - word.size();
    // Setting bit 0x20 folds ASCII letters to lower case: U is 0x55 and becomes 0x75, which is u.
    // That is exact for words made of letters, so the word passed in should hold nothing else.
    const char16_t first = char16_t(word[0].unicode() | 0x20);
    for (qsizetype i = 0; i <= last; ++i) {
        if ((text[i].unicode() | 0x20) != first)
            continue;
        // The first character has matched already. i + j stays inside the text because i is at
        // most last.
        qsizetype j = 1;
        while (j < word.size() && (text[i + j].unicode() | 0x20) == (word[j].unicode() | 0x20))
            ++j;
        if (j == word.size())
            return true;
    }
    return false;
}

// A cheap filter ahead of the parser: it wants both words, anywhere in the text and in any order.
// A plain table with a column named virtual_using passes too, which is harmless because Resolve
// then checks the statement itself.
bool LooksVirtual(const QString& sql)
{
    return ContainsAsciiNoCase(sql, QLatin1String("using")) &&
           ContainsAsciiNoCase(sql, QLatin1String("virtual"));
}

} // namespace

// Lowers A to Z and leaves other characters alone, as SQLite folds only ASCII letters when it
// compares identifiers. Keys are built and looked up through this function, so both sides have to
// use it.
QString LowerAscii(const QString& text)
{
    // Most keys are lower case already: those share the text instead of copying it.
    const auto upper =
        std::find_if(text.cbegin(), text.cend(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
    if (upper == text.cend())
        return text;
    QString result = text;
    // Starts at the first capital found above, since nothing before it needs a change. In
    // "myTable" that is index 2, where T (84) becomes t (116).
    for (qsizetype i = upper - text.cbegin(); i < result.size(); ++i)
        if (result[i] >= u'A' && result[i] <= u'Z')
            result[i] = QChar(result[i].unicode() + 32);
    return result;
}

// --- TDDLItem ---------------------------------------------------------------------

namespace {

// Rows taken over from the previous read share their texts: those compare by address.
bool SameText(const QString& a, const QString& b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

// Tells whether a table or view reads the same as its counterpart of another read, its indexes and
// triggers included; a changed trigger thus makes its table differ. Names aren't compared, because
// ComputeChanges has paired the rows already. Null is never equal.
bool TDDLItem::Equals(const TDDLItem* other) const
{
    if (other == this)
        return true;
    if (!other || !SameText(SQL, other->SQL) || !SameText(DatabaseName, other->DatabaseName) ||
        FIndexes.size() != other->FIndexes.size() || FTriggers.size() != other->FTriggers.size() ||
        IsShadow != other->IsShadow)
        return false;
    // Children are compared by position, so the same indexes in another order count as a change.
    // The recursion ends one level down: Resolve hangs children on tables and views, not on
    // indexes or triggers.
    for (qsizetype i = 0; i < FIndexes.size(); ++i)
        if (!FIndexes[i]->Equals(other->FIndexes[i]))
            return false;
    for (qsizetype i = 0; i < FTriggers.size(); ++i)
        if (!FTriggers[i]->Equals(other->FTriggers[i]))
            return false;
    return true;
}

// --- TDatabaseDDL -----------------------------------------------------------------

TDatabaseDDL::TDatabaseDDL(TDDLInternalCache* cache, const QString& databaseName)
    : FDatabaseName(databaseName), FDDLCache(cache)
{}

TDatabaseDDL::~TDatabaseDDL() = default;

// Takes ownership of the item and makes it findable. ItemType must be set before the call, as it
// goes into the key.
void TDatabaseDDL::Add(const QString& itemName, TOwned<TDDLItem> item)
{
    item->DatabaseDDL = this;
    item->FRowKey = RowKey(item->ItemType, itemName);
    FIndex.insert(item->FRowKey, item.get());
    // The move comes last because item is empty after it. The index keeps a plain pointer, which
    // stays good while FItems grows: only the owning pointers move, not the items.
    FItems.push_back(std::move(item));
}

// Like Add, for a row copied from another read: the ready key is shared instead of being built
// again.
void TDatabaseDDL::AddUnderKey(const QString& key, TOwned<TDDLItem> item)
{
    item->DatabaseDDL = this;
    item->FRowKey = key;
    FIndex.insert(key, item.get());
    FItems.push_back(std::move(item));
}

// On a miss item is left untouched. Resolve relies on that when it tries several lookups in a row
// on one pointer that starts as null.
bool TDatabaseDDL::TryGetValue(const QString& itemType, const QString& itemName, TDDLItem*& item) const
{
    const auto it = FIndex.constFind(RowKey(itemType, itemName));
    if (it == FIndex.constEnd())
        return false;
    item = it.value();
    return true;
}

// Gives null when there is no such row.
TDDLItem* TDatabaseDDL::GetItem(const QString& itemType, const QString& itemName) const
{
    return FIndex.value(RowKey(itemType, itemName));
}

// --- TDDLInternalCache ------------------------------------------------------------

TDDLInternalCache::TDDLInternalCache() = default;

TDDLInternalCache::~TDDLInternalCache() = default;

void TDDLInternalCache::Clear()
{
    // The index holds plain pointers into FDatabases, so it is emptied before the databases are
    // freed. Pointers to rows of this cache are dead after this call.
    FIndex.clear();
    FDatabases.clear();
    FTotalRowCount = 0;
}

// Finds a database whatever its case and with or without quotes; an empty name stands for main.
// Gives null for an unknown one.
TDatabaseDDL* TDDLInternalCache::FindDatabase(const QString& databaseName) const
{
    return FIndex.value(LowerAscii(databaseName.isEmpty() ? MainSchema : UnquoteIdentifier(databaseName)));
}

namespace {

// Compares the current result row with a held one by the texts as they are stored in the schema,
// not by the quoted Name and TableName derived from them. The column numbers are those of
// SchemaRowsQuery.
bool RowEquals(TSQLite3Driver& driver, sqlite3_stmt* stmt, const TDDLItem& held)
{
    return ColumnEquals(driver, stmt, 3, held.SQL) && ColumnEquals(driver, stmt, 0, held.StoredName) &&
           ColumnEquals(driver, stmt, 1, held.ItemType) &&
           ColumnEquals(driver, stmt, 2, held.StoredTableName);
}

} // namespace

// Appends copies of the held rows from first up to but not including last to target, sharing their
// texts. Flags, full names and child lists aren't copied: Resolve fills them in, and the lists
// must point at items of the new read. One entry goes into sources for each row, so that it stays
// parallel to target's items.
void TDDLInternalCache::CopyRows(const TDatabaseDDL& from, size_t first, size_t last, TDatabaseDDL& target,
                                 std::vector<const TDDLItem*>& sources)
{
    const std::vector<TOwned<TDDLItem>>& items = from.Items();
    for (size_t i = first; i < last && i < items.size(); ++i) {
        const TDDLItem& item = *items[i];
        auto copy = MakeOwned<TDDLItem>();
        copy->Name = item.Name;
        copy->StoredName = item.StoredName;
        copy->StoredTableName = item.StoredTableName;
        copy->ItemType = item.ItemType;
        copy->TableName = item.TableName;
        copy->SQL = item.SQL;
        copy->DatabaseName = target.DatabaseName();
        // What Resolve works out depends on the database's name too.
        sources.push_back(from.DatabaseName() == target.DatabaseName() ? &item : nullptr);
        // The key can be reused even when target has another database name, because it is made of
        // type and name alone.
        target.AddUnderKey(item.FRowKey, std::move(copy));
    }
}

// Reads one database into target. While comparing is true, rows equal to the held ones are only
// counted off and target gets nothing but the schema table's own row; the first difference ends
// that mode for this database and those after it. Returns false with error set when the query
// can't be prepared or a step fails, and target may then be filled in part.
bool TDDLInternalCache::ReadDatabase(TDLSQLiteDatabase* database, TDatabaseDDL& target,
                                     const TDatabaseDDL* held, bool& comparing,
                                     const std::function<void()>& onDifference,
                                     std::vector<const TDDLItem*>& sources, QString& error)
{
    const QString schemaTable = SchemaTableOf(target.DatabaseName());
    auto own = MakeOwned<TDDLItem>();
    own->Name = schemaTable;
    own->TableName = schemaTable;
    own->ItemType = TableType;
    own->SQL = SchemaTableText(schemaTable);
    own->DatabaseName = target.DatabaseName();
    // A running count for the progress display; Refresh sets it anew from the finished lists.
    ++FTotalRowCount;
    // Copied before the call, as arguments may be evaluated in any order: own->Name could
    // otherwise be read through a pointer that has been moved from.
    const QString ownName = own->Name;
    target.Add(ownName, std::move(own));
    // Null means there is no held row to take results from, so Resolve works them out. The entry
    // is still needed to keep sources in step with the items.
    sources.push_back(nullptr);

    // The first held row is the schema table's own, which is not stored in it.
    const std::vector<TOwned<TDDLItem>>* heldItems = held ? &held->Items() : nullptr;
    // Index of the held row expected next; those from 1 to next - 1 have been matched.
    size_t next = 1;
    // Ends the comparing mode, once. The caller first takes over the databases before this one,
    // then the rows matched so far are copied: if held rows 1 to 4 were equal and the fifth
    // differs, next is 5 and rows 1 to 4 are taken.
    const auto differs = [&] {
        if (!comparing)
            return;
        comparing = false;
        onDifference();
        if (held)
            CopyRows(*held, 1, next, target, sources);
    };

    const QString query = SchemaRowsQuery(target.DatabaseName());
    TSQLite3Driver& driver = *database->SQLite3Driver();
    sqlite3* handle = database->Handle();
    TSQLite3Statement stmt(driver);
    const int prepared = driver.sqlite3_prepare16_v2(handle, query.utf16(), -1, stmt.Out(), nullptr);
    if (prepared != SQLITE_OK || !stmt) {
        error = driver.sqlite3drv_get_error_msg(handle, prepared);
        // Ending the comparison here keeps Refresh from reporting an unread database as unchanged.
        differs();
        return false;
    }
    IProgress& progress = ProgressSink();
    int step;
    while ((step = driver.sqlite3_step(stmt.Get())) == SQLITE_ROW) {
        ++FTotalRowCount;
        progress.DoProgress(QStringLiteral("Reading metadata objects"), FTotalRowCount, 0);
        if (comparing) {
            if (heldItems && next < heldItems->size() && RowEquals(driver, stmt.Get(), *(*heldItems)[next])) {
                ++next;
                continue;
            }
            // The row that differs isn't consumed by this: it goes on to be shared or built below.
            differs();
        }
        // A row equal to the next held one (or the one after it, when a row was dropped)
        // shares its texts: most of a changed schema is as it was.
        bool shared = false;
        // With held rows A, B, C at 1 to 3 and B dropped, C arrives while next is 2: candidate 2
        // fails, 3 matches, and next becomes 4. A changed or inserted row matches neither
        // candidate and leaves next alone, so the row after it can match again at next or next +
        // 1.
        for (size_t candidate = next;
             heldItems && !shared && candidate < next + 2 && candidate < heldItems->size(); ++candidate)
            if (RowEquals(driver, stmt.Get(), *(*heldItems)[candidate])) {
                CopyRows(*held, candidate, candidate + 1, target, sources);
                next = candidate + 1;
                shared = true;
            }
        if (shared)
            continue;
        auto row = MakeOwned<TDDLItem>();
        row->StoredName = ColumnText(driver, stmt.Get(), 0);
        // Name is the form used in keys and name lists; StoredName stays as read, for RowEquals in
        // the next refresh.
        row->Name = QuoteIdentifierIfNeeded(row->StoredName);
        row->ItemType = TypeText(driver, stmt.Get(), 1);
        // A table's or view's row names itself as its table: the texts are shared.
        if (!row->StoredName.isEmpty() && ColumnEquals(driver, stmt.Get(), 2, row->StoredName)) {
            row->StoredTableName = row->StoredName;
            row->TableName = row->Name;
        } else {
            row->StoredTableName = ColumnText(driver, stmt.Get(), 2);
            row->TableName = QuoteIdentifierIfNeeded(row->StoredTableName);
        }
        row->SQL = ColumnText(driver, stmt.Get(), 3);
        row->DatabaseName = target.DatabaseName();
        // Copied ahead of the move for the same reason as ownName above.
        const QString name = row->Name;
        target.Add(name, std::move(row));
        sources.push_back(nullptr);
    }
    if (step != SQLITE_DONE) {
        error = driver.sqlite3drv_get_error_msg(handle, step);
        differs();
        return false;
    }
    // Each row read was equal, but held rows are left over, so some were dropped at the end: with
    // 5 held items and 3 rows read, next is 4. A database without held rows counts as different as
    // well.
    if (comparing && (!heldItems || next != heldItems->size()))
        differs();
    return true;
}

// Returns true when the connection still holds what previous holds; this cache is then empty and
// the caller should keep previous. False means this cache is the one to use, not that the read
// failed: failures are added to errors. previous must stay alive during the call, since rows are
// copied from it and resolved from its items.
bool TDDLInternalCache::Refresh(TDLSQLiteDatabase* database, const TDDLInternalCache* previous,
                                QStringList& errors)
{
    Clear();
    // Leaves an empty cache that counts as changed, so for TDDLCache the tables and views held
    // until now become deleted.
    if (!database || !database->Connected())
        return false;
    // The connection learns of some new databases (temp, made by a temporary trigger or
    // index) only when asked.
    database->RefreshDatabaseList();
    QStringList names;
    database->GetDatabaseNames(names);
    // Most refreshes find nothing changed: while every row equals the held one nothing is
    // built, and at the first difference the databases compared so far are taken over.
    bool comparing =
        previous && !previous->FDatabases.empty() && names.size() == qsizetype(previous->FDatabases.size());
    // The names must agree in order and case too, because takeOverBefore picks the held databases
    // by position.
    for (qsizetype i = 0; comparing && i < names.size(); ++i)
        comparing = names[i] == previous->FDatabases[size_t(i)]->DatabaseName();
    std::vector<std::vector<const TDDLItem*>> sources;
    // FDatabases and sources grow together here, so sources[d][i] belongs to item i of database d
    // in the resolving loop below.
    const auto keep = [&](TOwned<TDatabaseDDL> db, std::vector<const TDDLItem*> rowSources) {
        FIndex.insert(LowerAscii(db->DatabaseName()), db.get());
        FDatabases.push_back(std::move(db));
        sources.push_back(std::move(rowSources));
    };
    // Takes over the held databases before the one at index.
    const auto takeOverBefore = [&](qsizetype index) {
        for (qsizetype i = 0; i < index; ++i) {
            const TDatabaseDDL& held = *previous->FDatabases[size_t(i)];
            auto db = MakeOwned<TDatabaseDDL>(this, held.DatabaseName());
            std::vector<const TDDLItem*> rowSources;
            // Starts at row 0, as this database gets no schema table row of its own from
            // ReadDatabase.
            CopyRows(held, 0, held.Items().size(), *db, rowSources);
            keep(std::move(db), std::move(rowSources));
        }
    };
    QSet<QString> unread;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const TDatabaseDDL* held = previous ? previous->FindDatabase(name) : nullptr;
        auto db = MakeOwned<TDatabaseDDL>(this, name);
        std::vector<const TDDLItem*> rowSources;
        QString error;
        if (!ReadDatabase(
                database, *db, held, comparing, [&] { takeOverBefore(i); }, rowSources, error)) {
            // One unreadable database doesn't stop the others; its name goes into unread so that
            // its shadow flags are carried over rather than asked for.
            errors.append(QStringLiteral("Error reading schema of database \"%1\": %2").arg(name, error));
            unread.insert(LowerAscii(name));
            // A failed read says nothing about what is stored: keep the rows of before, so
            // nothing is reported deleted and no item is freed under its holders.
            db = MakeOwned<TDatabaseDDL>(this, name);
            rowSources.clear();
            if (held)
                CopyRows(*held, 0, held->Items().size(), *db, rowSources);
        }
        // While everything is equal, db holds just the schema table's row and is dropped. After a
        // difference, this database follows those that takeOverBefore has put in.
        if (!comparing)
            keep(std::move(db), std::move(rowSources));
    }
    // The same rows can name other shadow tables than before: an engine that parsed its
    // schema again after a module was registered (a VACUUM, another connection's change of
    // the schema version) now counts that module's tables as its shadow tables.
    if (comparing) {
        if (previous->ShadowFlagsReadTheSame(database)) {
            Clear();
            return true;
        }
        // The rows are equal but a shadow flag isn't, so all databases are taken over and get
        // their flags set again below.
        takeOverBefore(names.size());
    }
    FTotalRowCount = 0;
    for (size_t d = 0; d < FDatabases.size(); ++d) {
        const std::vector<TOwned<TDDLItem>>& items = FDatabases[d]->Items();
        FTotalRowCount += int(items.size());
        // Runs after all databases are in place: a temporary trigger may belong to a table of any
        // of them, and an index finds its table wherever the two rows stand.
        for (size_t i = 0; i < items.size(); ++i)
            Resolve(*items[i], sources[d][i]);
    }
    ApplyShadowFlags(database, previous, unread);
    return false;
}

// Fills in what is derived from a stored row: full name, system flag, module, and the link to its
// table or view. With a source, the equal row of the previous read, the derived values are copied
// and parsing is saved. The links are made afresh even then, because they must point at items of
// this cache.
void TDDLInternalCache::Resolve(TDDLItem& item, const TDDLItem* source)
{
    // The three shadow flags stay false here; ApplyShadowFlags sets them once the virtual tables
    // are known.
    item.IsVirtual = item.IsFtsShadow = item.IsRtreeShadow = item.IsShadow = item.IsSystem = false;
    item.ModuleName.clear();
    item.ModuleArguments.clear();
    item.ParseError.clear();
    TDatabaseDDL& db = *item.DatabaseDDL;
    const bool isTable = item.ItemType == TableType;
    if (source) {
        item.FullName = source->FullName;
        item.ShortName = source->ShortName;
        item.IsSystem = source->IsSystem;
        item.IsVirtual = source->IsVirtual;
        item.ModuleName = source->ModuleName;
        item.ModuleArguments = source->ModuleArguments;
        item.ParseError = source->ParseError;
    } else if (isTable || item.ItemType == ViewType) {
        item.FullName = JoinQualifiedNameIfNeeded(db.DatabaseName(), UnquoteIdentifier(item.Name));
        // Objects of main go by their bare name in lists over several databases; the others keep
        // the database in front.
        item.ShortName = SameIdentifier(db.DatabaseName(), MainSchema) ? item.Name : item.FullName;
    } else {
        item.FullName = item.ShortName = item.Name;
    }
    if (isTable) {
        if (source)
            return;
        // Seven is the length of "sqlite_", so sqlite_sequence is a system table whatever its
        // case.
        item.IsSystem = UnquoteIdentifier(item.TableName)
                            .left(7)
                            .compare(QLatin1String("sqlite_"), Qt::CaseInsensitive) == 0;
        if (LooksVirtual(item.SQL)) {
            TSQLCommand command = scUnknown;
            {
                // The parser reference is released at the end of this block, before the full parse
                // below.
                TSQLiteParserRef parser = TSQLiteParser::GetParser(item.SQL);
                command = parser->GetSQLCommand();
            }
            static const QRegularExpression VirtualStart(QStringLiteral(R"(^\s*CREATE\s+VIRTUAL\s+TABLE\b)"),
                                                         QRegularExpression::CaseInsensitiveOption);
            // The pattern catches statements that the parser doesn't recognise as this command, so
            // they still count as virtual tables.
            if (command == scCreateVirtualTable || VirtualStart.match(item.SQL).hasMatch()) {
                item.IsVirtual = true;
                QString errorText;
                TOwned<TSQLStmt> stmt = TryParseSingleStatement(item.SQL, errorText);
                // A failed parse and a statement of another kind both give null here and take the
                // other branch.
                if (auto* create = dynamic_cast<TCreateVirtualTableStmt*>(stmt.get())) {
                    item.ModuleName = UnquoteIdentifier(create->ModuleName.ToString());
                    item.ModuleArguments = QStringList(create->Arguments).join(u'\n').trimmed();
                } else {
                    // The row stays the virtual table it is; its load reports the error.
                    item.ModuleName = ModuleAfterUsing(item.SQL);
                    item.ParseError = QStringLiteral("Parsing unsuccessful: ") + errorText;
                }
            }
        }
        return;
    }
    if (item.ItemType == IndexType) {
        // An index lives in the database of its table, so no other one is searched. If the table
        // isn't found, the index stays a row without a link.
        TDDLItem* table = nullptr;
        if (db.TryGetValue(TableType, item.TableName, table))
            table->FIndexes.append(&item);
        return;
    }
    if (item.ItemType != TriggerType)
        return;
    TDDLItem* owner = nullptr;
    // A table in the trigger's own database comes first, then a view there. Only a trigger in temp
    // may belong to another database, and then the first one in list order with a matching table
    // or view gets it.
    if (!db.TryGetValue(TableType, item.TableName, owner) &&
        !db.TryGetValue(ViewType, item.TableName, owner) && SameIdentifier(db.DatabaseName(), TempSchema))
        for (const auto& other : FDatabases)
            if (other->TryGetValue(TableType, item.TableName, owner) ||
                other->TryGetValue(ViewType, item.TableName, owner))
                break;
    if (!owner) {
        // The engine keeps a temporary trigger whose table was detached; it belongs to no
        // object the model shows, so it is left out rather than stopping every refresh.
        TLogging::Log(
            QStringLiteral("schema row left out: trigger %1 on missing %2").arg(item.Name, item.TableName));
        return;
    }
    owner->FTriggers.append(&item);
}

// Judges by name whether a table is the storage of a full-text or R-tree table: the suffix must be
// known and the rest of the name must be a virtual table of a module that uses that suffix. For
// docs_content the callback is asked about docs, and the answer fts5 sets Fts. The callback gives
// an empty text when there is no such virtual table.
TShadowFlags ShadowFlagsBySuffix(const QString& name,
                                 const std::function<QString(const QString&)>& virtualModuleOf)
{
    // One suffix with the modules whose tables use it. Rtree picks which of the two flags a match
    // sets.
    struct TRule
    {
        const char* Suffix;
        std::initializer_list<const char*> Modules;
        bool Rtree;
    };
    static const TRule Rules[] = {
        {"_content", {"fts3", "fts4", "fts5"}, false},
        {"_segdir", {"fts3", "fts4"}, false},
        {"_segments", {"fts3", "fts4"}, false},
        {"_stat", {"fts4"}, false},
        {"_docsize", {"fts4", "fts5"}, false},
        {"_config", {"fts5"}, false},
        {"_data", {"fts5"}, false},
        {"_idx", {"fts5"}, false},
        {"_node", {"rtree", "rtree_i32"}, true},
        {"_rowid", {"rtree", "rtree_i32"}, true},
        {"_parent", {"rtree", "rtree_i32"}, true},
    };
    TShadowFlags flags;
    const QString bare = UnquoteIdentifier(name);
    for (const TRule& rule : Rules) {
        const QLatin1String suffix(rule.Suffix);
        // A name that is nothing but the suffix has no base table to ask about, hence the test for
        // at most equal length.
        if (bare.size() <= suffix.size() || !bare.endsWith(suffix, Qt::CaseInsensitive))
            continue;
        const QString module = virtualModuleOf(bare.left(bare.size() - suffix.size()));
        if (module.isEmpty())
            continue;
        for (const char* candidate : rule.Modules)
            if (SameIdentifier(module, QLatin1String(candidate))) {
                (rule.Rtree ? flags.Rtree : flags.Fts) = true;
                return flags;
            }
    }
    return flags;
}

namespace {

// The flags of one row before they are put on the item or compared with it. Shadow covers both
// ways of finding out; Fts and Rtree are set by the name rules alone and stay false when the
// connection lists its shadow tables.
struct TRowShadowFlags
{
    bool Shadow = false;
    bool Fts = false;
    bool Rtree = false;
};

// The shadow flags of db's rows, in row order: from the connection's list of its shadow
// tables, or by the name rules when it cannot list them.
std::vector<TRowShadowFlags> ShadowFlagsOf(TDLSQLiteDatabase* database, const TDatabaseDDL& db)
{
    const std::vector<TOwned<TDDLItem>>& items = db.Items();
    // One entry for each item, all false at first; the callers walk flags and Items by the same
    // index.
    std::vector<TRowShadowFlags> flags(items.size());
    QStringList names;
    bool listed = false;
    try {
        listed = database->GetShadowTableNames(db.DatabaseName(), names);
    } catch (const std::exception&) {
        // The engine could not answer now (a lock, say): the name rules still can.
        listed = false;
    }
    if (listed) {
        QSet<QString> shadow;
        for (const QString& name : names)
            shadow.insert(LowerAscii(name));
        for (size_t i = 0; i < items.size(); ++i)
            flags[i].Shadow = items[i]->ItemType == TableType &&
                              shadow.contains(LowerAscii(UnquoteIdentifier(items[i]->Name)));
        return flags;
    }
    // Reads IsVirtual and ModuleName, so the rows must have been resolved before. The base table
    // is looked for in the same database as the shadow table.
    const auto moduleOf = [&db](const QString& baseName) {
        TDDLItem* base = nullptr;
        if (db.TryGetValue(TableType, QuoteIdentifierIfNeeded(baseName), base) && base->IsVirtual)
            return base->ModuleName;
        return QString();
    };
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->ItemType != TableType)
            continue;
        const TShadowFlags rule = ShadowFlagsBySuffix(items[i]->Name, moduleOf);
        flags[i] = {rule.Fts || rule.Rtree, rule.Fts, rule.Rtree};
    }
    return flags;
}

} // namespace

// Goes by flags that Resolve sets, so it means something only after the rows have been resolved.
bool TDDLInternalCache::AnyVirtualTable() const
{
    for (const auto& db : FDatabases)
        for (const auto& item : db->Items())
            if (item->IsVirtual)
                return true;
    return false;
}

void TDDLInternalCache::ApplyShadowFlags(TDLSQLiteDatabase* database, const TDDLInternalCache* previous,
                                         const QSet<QString>& unread)
{
    // Only virtual tables have shadow tables, and the engine looks their base table up in
    // any database: without one anywhere, every flag stays false and nothing is asked
    // (listing the tables of a large schema costs more than reading it).
    const bool anyVirtual = AnyVirtualTable();
    for (const auto& db : FDatabases) {
        if (unread.contains(LowerAscii(db->DatabaseName()))) {
            // Rows kept from the previous read keep what that read knew of them.
            const TDatabaseDDL* old = previous ? previous->FindDatabase(db->DatabaseName()) : nullptr;
            for (const auto& item : db->Items()) {
                TDDLItem* before = nullptr;
                if (old && old->TryGetValue(item->ItemType, item->Name, before)) {
                    item->IsShadow = before->IsShadow;
                    item->IsFtsShadow = before->IsFtsShadow;
                    item->IsRtreeShadow = before->IsRtreeShadow;
                }
            }
            continue;
        }
        // Resolve has left the flags false, which is already the right answer here.
        if (!anyVirtual)
            continue;
        const std::vector<TRowShadowFlags> flags = ShadowFlagsOf(database, *db);
        for (size_t i = 0; i < flags.size(); ++i) {
            TDDLItem& item = *db->Items()[i];
            item.IsShadow = flags[i].Shadow;
            item.IsFtsShadow = flags[i].Fts;
            item.IsRtreeShadow = flags[i].Rtree;
        }
    }
}

// Asks the connection again for the flags of the rows held here and compares them. Refresh calls
// it on the previous cache, when the rows were equal, to learn whether that cache can stay in use.
bool TDDLInternalCache::ShadowFlagsReadTheSame(TDLSQLiteDatabase* database) const
{
    // Only virtual tables have shadow tables: a schema without one needs no asking.
    if (!AnyVirtualTable())
        return true;
    for (const auto& db : FDatabases) {
        const std::vector<TRowShadowFlags> flags = ShadowFlagsOf(database, *db);
        for (size_t i = 0; i < flags.size(); ++i) {
            const TDDLItem& item = *db->Items()[i];
            if (item.IsShadow != flags[i].Shadow || item.IsFtsShadow != flags[i].Fts ||
                item.IsRtreeShadow != flags[i].Rtree)
                return false;
        }
    }
    return true;
}

// --- TDDLCache ----------------------------------------------------------------------

TDDLCache::TDDLCache() : FOld(MakeOwned<TDDLInternalCache>()), FCurrent(MakeOwned<TDDLInternalCache>()) {}

TDDLCache::~TDDLCache() = default;

// Reads the schema into a fresh cache beside the current one. When nothing changed, the fresh one
// is dropped, the change sets are emptied, and pointers to current rows stay good. Otherwise the
// caches move on by one: current becomes old, fresh becomes current, and the changes are worked
// out between the two.
void TDDLCache::Refresh(TDLSQLiteDatabase* database, QStringList& errors)
{
    IProgress& progress = ProgressSink();
    progress.DoProgress(QStringLiteral("Reading metadata objects"), 0, 0);
    // Most refreshes find nothing changed: then the rows, their items and whatever points
    // at them stay as they are, and nothing is built.
    auto fresh = MakeOwned<TDDLInternalCache>();
    if (fresh->Refresh(database, FCurrent.get(), errors)) {
        FModified.clear();
        FDeleted.clear();
        FAdded.clear();
        FAddedOrder.clear();
        progress.DoProgress(QStringLiteral("Ready!"), 0, 0);
        return;
    }
    // Only a complete read replaces the current one; the rows the change sets point at
    // live until the next refresh.
    FOld = std::move(FCurrent);
    // The order matters: the former current rows must be in FOld before this overwrites FCurrent.
    // Until ComputeChanges empties them, the change sets may point at rows just freed, so nothing
    // may read them in between.
    FCurrent = std::move(fresh);
    ComputeChanges();
    progress.DoProgress(QStringLiteral("Ready!"), 0, 0);
}

// Fills the change sets from FOld and FCurrent. FAdded and FModified point at current rows,
// FDeleted at old ones, which is why FOld has to be kept. Indexes and triggers aren't listed
// themselves: a change of one shows as a modified table or view.
void TDDLCache::ComputeChanges()
{
    FModified.clear();
    FDeleted.clear();
    FAdded.clear();
    FAddedOrder.clear();
    for (const auto& db : FCurrent->Databases()) {
        // Null for a newly attached database, whose tables and views then all count as added.
        const TDatabaseDDL* old = FOld->FindDatabase(db->DatabaseName());
        for (const auto& row : db->Items()) {
            if (row->ItemType != TableType && row->ItemType != ViewType)
                continue;
            TDDLItem* before = old ? old->SameRow(*row) : nullptr;
            if (!before) {
                FAdded.insert(LowerAscii(row->ShortName), row.get());
                FAddedOrder.append(row.get());
            } else if (!row->Equals(before)) {
                // An object that became another kind can't be updated in place: when a plain table
                // is replaced by a virtual one of the same name, the old row is deleted and the
                // new one added under the same key.
                if (before->ItemType != row->ItemType || before->IsVirtual != row->IsVirtual) {
                    FDeleted.insert(LowerAscii(before->ShortName), before);
                    FAdded.insert(LowerAscii(row->ShortName), row.get());
                    FAddedOrder.append(row.get());
                } else {
                    FModified.insert(LowerAscii(row->ShortName), row.get());
                }
            }
        }
    }
    for (const auto& db : FOld->Databases()) {
        const TDatabaseDDL* now = FCurrent->FindDatabase(db->DatabaseName());
        for (const auto& row : db->Items()) {
            if (row->ItemType != TableType && row->ItemType != ViewType)
                continue;
            // Catches what the first pass can't see: old rows without a counterpart, and all
            // tables and views of a database that is gone.
            if (!now || !now->SameRow(*row))
                FDeleted.insert(LowerAscii(row->ShortName), row.get());
        }
    }
}

void TDDLCache::Clear()
{
    FOld->Clear();
    FCurrent->Clear();
    // The sets hold pointers to rows freed just above, so they have to be emptied in the same
    // call.
    FAdded.clear();
    FAddedOrder.clear();
    FDeleted.clear();
    FModified.clear();
}

namespace {

// Appends the names of the rows that take accepts, in row order. The list isn't emptied first, so
// callers can gather several databases in one list; a null db adds nothing.
template <class Take, class NameOf>
void AddNames(const TDatabaseDDL* db, QStringList& list, Take take, NameOf nameOf)
{
    if (!db)
        return;
    for (const auto& row : db->Items())
        if (take(*row))
            list.append(nameOf(*row));
}

} // namespace

// Names of the ordinary tables of one database, without the database in front. Virtual tables are
// left out, as they have a list of their own.
void TDDLCache::GetTableNames(const QString& databaseName, QStringList& list, bool includeSystemTables,
                              bool includeShadowTables) const
{
    AddNames(
        FCurrent->FindDatabase(databaseName), list,
        [&](const TDDLItem& row) {
            return row.ItemType == TableType && !row.IsVirtual && (includeSystemTables || !row.IsSystem) &&
                   (includeShadowTables || !row.IsShadow);
        },
        [](const TDDLItem& row) { return row.Name; });
}

void TDDLCache::GetViewNames(const QString& databaseName, QStringList& list) const
{
    AddNames(
        FCurrent->FindDatabase(databaseName), list,
        [](const TDDLItem& row) { return row.ItemType == ViewType; },
        [](const TDDLItem& row) { return row.Name; });
}

void TDDLCache::GetVirtualTableNames(const QString& databaseName, QStringList& list) const
{
    // No test of the type is needed: Resolve sets IsVirtual on table rows only.
    AddNames(
        FCurrent->FindDatabase(databaseName), list, [](const TDDLItem& row) { return row.IsVirtual; },
        [](const TDDLItem& row) { return row.Name; });
}

// Gathers the tables of all databases under their short names, so those outside main carry their
// database. Unlike the list for one database, this one includes virtual tables and leaves out just
// those shadow tables that are marked as R-tree ones.
void TDDLCache::GetTableNames(QStringList& list, bool includeSystemTables) const
{
    for (const auto& db : FCurrent->Databases())
        AddNames(
            db.get(), list,
            [&](const TDDLItem& row) {
                return row.ItemType == TableType && (includeSystemTables || !row.IsSystem) &&
                       !row.IsRtreeShadow;
            },
            [](const TDDLItem& row) { return row.ShortName; });
}

void TDDLCache::GetViewNames(QStringList& list) const
{
    for (const auto& db : FCurrent->Databases())
        AddNames(
            db.get(), list, [](const TDDLItem& row) { return row.ItemType == ViewType; },
            [](const TDDLItem& row) { return row.ShortName; });
}

void TDDLCache::GetVirtualTableNames(QStringList& list) const
{
    for (const auto& db : FCurrent->Databases())
        AddNames(
            db.get(), list, [](const TDDLItem& row) { return row.IsVirtual; },
            [](const TDDLItem& row) { return row.ShortName; });
}

// Gives null when the database or the row is unknown. The row belongs to the cache: it outlives a
// refresh that finds nothing changed, moves to FOld at one that does, and is freed at the next
// such refresh or by Clear.
TDDLItem* TDDLCache::FindRow(const QString& itemType, const QString& databaseName, const QString& name) const
{
    const TDatabaseDDL* db = FCurrent->FindDatabase(databaseName);
    TDDLItem* row = nullptr;
    // A name that needs quotes is found given with or without them.
    if (db && db->TryGetValue(itemType, QuoteIdentifierIfNeeded(UnquoteIdentifier(name)), row))
        return row;
    return nullptr;
}

// When the split leaves the schema empty, FindDatabase takes that for main; other databases aren't
// searched.
TDDLItem* TDDLCache::FindRow(const QString& itemType, const QString& fullName) const
{
    QString schema, name;
    SplitQualifiedName(fullName, schema, name);
    return FindRow(itemType, schema, name);
}

// Finds virtual tables as well, since their rows have the type table too.
TDDLItem* TDDLCache::GetTableDDL(const QString& databaseName, const QString& tableName) const
{
    return FindRow(TableType, databaseName, tableName);
}

TDDLItem* TDDLCache::GetTableDDL(const QString& fullName) const
{
    return FindRow(TableType, fullName);
}

TDDLItem* TDDLCache::GetViewDDL(const QString& databaseName, const QString& viewName) const
{
    return FindRow(ViewType, databaseName, viewName);
}

TDDLItem* TDDLCache::GetViewDDL(const QString& fullName) const
{
    return FindRow(ViewType, fullName);
}
