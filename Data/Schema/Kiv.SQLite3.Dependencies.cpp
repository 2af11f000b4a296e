/*
 * Finds out what SQL touches by compiling statements with an authorizer callback installed and
 * noting what the engine asks permission for; the probe statements are prepared but not stepped.
 * The scanner gathers the notes in one list and its query methods filter that list, so their
 * answers belong to the latest scan or run of appended scans. The map drives one scanner over the
 * views and tables of a database, copies the results of a scan before the next one discards them,
 * and answers which views and triggers use a table or column. Its answers reflect the schema at
 * the last Build.
 */
#include "Kiv.SQLite3.Dependencies.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.System.Collections.h"
#include "Kiv.System.SysUtils.h"

#include <algorithm>
#include <array>

namespace {

// The kinds of the engine's authorizer codes 0 to 31 (0 is unused by the engine).
constexpr std::array<TSQLiteDependencyKind, 32> KindByCode = {
    dkOther,                                                                          // 0
    dkSchema,   dkSchema, dkSchema, dkSchema, dkSchema, dkSchema, dkSchema, dkSchema, // 1-8 create
    dkWrite,                                                                          // 9 delete
    dkSchema,   dkSchema, dkSchema, dkSchema, dkSchema, dkSchema, dkSchema, dkSchema, // 10-17 drop
    dkWrite,                                                                          // 18 insert
    dkOther,                                                                          // 19 pragma
    dkRead,     dkRead,                                                               // 20 read, 21 select
    dkOther,                                                                          // 22 transaction
    dkWrite,                                                                          // 23 update
    dkOther,    dkOther,                                                              // 24, 25 attach, detach
    dkSchema,   dkSchema, dkSchema, dkSchema, dkSchema, // 26-30 alter, reindex, analyze, vtables
    dkFunction,                                         // 31
};

const QString NoAuthorizerMessage =
    QStringLiteral("This SQLite library was built without sqlite3_set_authorizer, so it cannot say what a "
                   "statement depends on.");

// Function items carry their name in Detail, not in Name. The comparison there is by prefix, so
// sqlite_rename_table and sqlite_rename_column both match the first one.
bool IsInternal(const TSQLiteDependency& item)
{
    static const std::array<QLatin1StringView, 5> internalTables = {
        QLatin1StringView("sqlite_master"), QLatin1StringView("sqlite_temp_master"),
        QLatin1StringView("sqlite_schema"), QLatin1StringView("sqlite_temp_schema"),
        QLatin1StringView("sqlite_sequence")};
    for (const QLatin1StringView table : internalTables)
        if (SameTextAscii(item.Name, table))
            return true;
    return item.Kind == dkFunction &&
           (item.Detail.startsWith(QLatin1StringView("sqlite_rename"), Qt::CaseInsensitive) ||
            item.Detail.startsWith(QLatin1StringView("sqlite_drop_column"), Qt::CaseInsensitive));
}

QString FromUtf8(const char* text)
{
    // The engine passes null for arguments an action does not use; they become empty strings,
    // which the isEmpty tests further down rely on.
    return text ? QString::fromUtf8(text) : QString();
}

// Keeps the order of arrival and the first spelling met: after "Users", a later "USERS" is
// dropped.
void AddOnce(QStringList& list, const QString& text)
{
    if (text.isEmpty())
        return;
    for (const QString& entry : list)
        if (SameTextAscii(entry, text))
            return;
    list.append(text);
}

// Removes the callback whatever the prepare did; the statement finalizes itself after it.
class TScanGuard
{
public:
    TScanGuard(TSQLite3Driver& driver, sqlite3* db, bool& scanning)
        : Stmt(driver), FDriver(driver), FDb(db), FScanning(scanning)
    {
        FScanning = true;
    }
    ~TScanGuard()
    {
        // A destructor body runs before the members are destroyed, so the callback is already gone
        // when Stmt is finalized.
        FDriver.sqlite3_set_authorizer(FDb, nullptr, nullptr);
        FScanning = false;
    }
    // A copy would remove the callback and clear the flag while the first guard is still in use.
    TScanGuard(const TScanGuard&) = delete;
    TScanGuard& operator=(const TScanGuard&) = delete;

    TSQLite3Statement Stmt;

private:
    TSQLite3Driver& FDriver;
    sqlite3* FDb;
    bool& FScanning;
};

} // namespace

TSQLiteDependencyKind DependencyKindOf(int actionCode) noexcept
{
    // Codes past the table, such as 32 for a savepoint or 33 for a recursive query, fall to
    // dkOther like negative ones, while 20 gives dkRead.
    return actionCode >= 0 && actionCode < int(KindByCode.size()) ? KindByCode[std::size_t(actionCode)]
                                                                  : dkOther;
}

// ---------------------------------------------------------------------------------------
// TSQLiteDependencyScanner

TSQLiteDependencyScanner::TSQLiteDependencyScanner(TDLSQLiteDatabase* database) : FDatabase(database) {}

TSQLiteDependencyScanner::~TSQLiteDependencyScanner() = default;

bool TSQLiteDependencyScanner::Available() const
{
    return FDatabase && FDatabase->SQLite3Driver() && FDatabase->SQLite3Driver()->sqlite3_set_authorizer;
}

int TSQLiteDependencyScanner::Authorize(void* userData, int actionCode, const char* text1, const char* text2,
                                        const char* text3, const char* text4) noexcept
{
    // The engine calls this from C code and the function is noexcept, so an exception that left it
    // would end the program.
    try {
        auto* scanner = static_cast<TSQLiteDependencyScanner*>(userData);
        if (scanner)
            scanner->FItems.push_back(TSQLiteDependency{actionCode, DependencyKindOf(actionCode),
                                                        FromUtf8(text1), FromUtf8(text2), FromUtf8(text3),
                                                        FromUtf8(text4)});
    } catch (...) {
        // Out of memory: the item is lost, the compilation goes on.
    }
    // Another answer would alter the compilation: SQLITE_DENY makes the prepare fail.
    return SQLITE_OK;
}

void TSQLiteDependencyScanner::Reset()
{
    FItems.clear();
    FErrorMessage.clear();
    FSucceeded = false;
}

// With append, the items of earlier scans stay, and so does FSucceeded once one of them has
// compiled. The return value speaks of this statement alone.
bool TSQLiteDependencyScanner::Scan(const QString& sql, bool append)
{
    if (!append)
        Reset();
    if (!Available()) {
        FErrorMessage = NoAuthorizerMessage;
        return false;
    }
    if (FScanning) {
        FErrorMessage = QStringLiteral("A dependency scan is already running on this connection.");
        return false;
    }
    if (!FDatabase->Connected()) {
        FErrorMessage = QStringLiteral("The database is not connected.");
        return false;
    }
    TSQLite3Driver& driver = *FDatabase->SQLite3Driver();
    sqlite3* db = FDatabase->Handle();
    const std::size_t before = FItems.size();
    int code = SQLITE_OK;
    {
        // The block ends the guard before the result is looked at, so the callback is removed and
        // the statement finalized on success and failure alike.
        TScanGuard guard(driver, db, FScanning);
        driver.sqlite3_set_authorizer(db, &TSQLiteDependencyScanner::Authorize, this);
        // Held in a variable because utf16() points into the string, which must live until the
        // prepare returns.
        const QString text = TSQLite3Driver::StatementText(sql);
        // The length -1 reads up to the terminating zero. Only the first statement of the text is
        // compiled, and the null last argument means the rest is not reported.
        code = driver.sqlite3_prepare16_v2(db, text.utf16(), -1, guard.Stmt.Out(), nullptr);
    }
    if (code == SQLITE_OK) {
        FSucceeded = true;
        return true;
    }
    // Drops what the failed statement reported before it broke off: with 5 items before and 3
    // added, the list goes back to 5.
    FItems.resize(before);
    // In a run of appended scans the first error is the one kept.
    if (FErrorMessage.isEmpty())
        FErrorMessage = driver.sqlite3drv_get_error_msg(db, code);
    return false;
}

bool TSQLiteDependencyScanner::ScanStatement(const QString& sql)
{
    return Scan(sql, false);
}

bool TSQLiteDependencyScanner::ScanView(const QString& databaseName, const QString& viewName)
{
    // The engine expands the view's body while compiling this, so accesses made inside it arrive
    // with the view's name as context. A view over a missing table fails here, which is how Build
    // finds unresolved views.
    return Scan(QStringLiteral("select * from ") + JoinQualifiedName(databaseName, viewName), false);
}

bool TSQLiteDependencyScanner::ScanDrop(const QString& databaseName, const QString& objectName,
                                        const QString& objectType)
{
    // Compiling a drop reports what it would remove, while the object stays because nothing is
    // stepped. objectType goes in as given, so it must be an SQL keyword such as table or view.
    return Scan(QStringLiteral("drop ") + objectType + u' ' + JoinQualifiedName(databaseName, objectName),
                false);
}

// The engine compiles the triggers that would fire into the statement itself, so an insert, an
// update and a delete together bring out the triggers of the table.
bool TSQLiteDependencyScanner::ScanTriggersOf(const QString& databaseName, const QString& tableName)
{
    Reset();
    const QString name = JoinQualifiedName(databaseName, tableName);
    bool any = Scan(QStringLiteral("insert into ") + name + QStringLiteral(" default values"), true);
    // Repeats the checks of Scan because the column query below uses FDatabase directly.
    if (Available() && FDatabase->Connected()) {
        const QString pragma = databaseName.isEmpty()
                                   ? QStringLiteral("pragma table_info(%1)").arg(QuoteIdentifier(tableName))
                                   : QStringLiteral("pragma %1.table_info(%2)")
                                         .arg(QuoteIdentifier(databaseName), QuoteIdentifier(tableName));
        QStringList columns;
        FDatabase->GetColumnValues(pragma, columns, 1);
        QStringList assignments;
        // Setting each column to itself also reaches triggers declared for an update of particular
        // columns: a and b give "set a = a, b = b".
        for (const QString& column : columns)
            assignments.append(QuoteIdentifier(column) + QStringLiteral(" = ") + QuoteIdentifier(column));
        if (!assignments.isEmpty())
            any = Scan(QStringLiteral("update ") + name + QStringLiteral(" set ") +
                           assignments.join(QStringLiteral(", ")),
                       true) ||
                  any;
    }
    // Scan stands to the left of the || so that it runs even when an earlier probe has succeeded.
    any = Scan(QStringLiteral("delete from ") + name, true) || any;
    FSucceeded = any;
    // One success is enough. A view whose sole trigger is an instead of delete refuses the insert
    // and the update, and their message must not outlive the delete that compiled.
    if (any)
        FErrorMessage.clear();
    return any;
}

// The pointers lead into FItems, so they are valid only until the next scan or Reset.
std::vector<const TSQLiteDependency*> TSQLiteDependencyScanner::Listed() const
{
    std::vector<const TSQLiteDependency*> listed;
    listed.reserve(FItems.size());
    for (const TSQLiteDependency& item : FItems)
        if (FIncludeInternals || !IsInternal(item))
            listed.push_back(&item);
    return listed;
}

int TSQLiteDependencyScanner::Count() const
{
    return int(Listed().size());
}

TSQLiteDependency TSQLiteDependencyScanner::GetItem(int index) const
{
    // The index counts the filtered list, so the same number can mean another item once
    // FIncludeInternals changes. The list is filtered again on each call.
    const std::vector<const TSQLiteDependency*> listed = Listed();
    if (index < 0 || index >= int(listed.size())) {
        if (FIncludeInternals)
            throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
        throw EListError(Format(QStringLiteral("Dependency index out of bounds (%d)"), {index}));
    }
    return *listed[std::size_t(index)];
}

void TSQLiteDependencyScanner::GetTableNames(QStringList& list) const
{
    // A select action has the kind dkRead but no table name; AddOnce drops its empty text.
    for (const TSQLiteDependency* item : Listed())
        if (item->Kind == dkRead || item->Kind == dkWrite)
            AddOnce(list, item->Name);
}

void TSQLiteDependencyScanner::GetFunctionNames(QStringList& list) const
{
    for (const TSQLiteDependency* item : Listed())
        if (item->Kind == dkFunction)
            AddOnce(list, item->Detail);
}

void TSQLiteDependencyScanner::GetColumnNames(const QString& tableName, QStringList& list) const
{
    // Tests the code and not the kind because an update action also carries a column; a column
    // that is merely assigned is not listed.
    for (const TSQLiteDependency* item : Listed())
        if (item->ActionCode == SQLITE_READ && SameTextAscii(item->Name, tableName))
            AddOnce(list, item->Detail);
}

void TSQLiteDependencyScanner::GetContextNames(QStringList& list) const
{
    // Accesses made directly by the scanned statement have no context and drop out in AddOnce.
    for (const TSQLiteDependency* item : Listed())
        AddOnce(list, item->Context);
}

// ---------------------------------------------------------------------------------------
// TSQLiteDependencyMap

TSQLiteDependencyMap::TSQLiteDependencyMap(TDLSQLiteDatabase* database)
    : FDatabase(database), FScanner(database)
{}

TSQLiteDependencyMap::~TSQLiteDependencyMap() = default;

QStringList TSQLiteDependencyMap::ObjectNames(const QString& databaseName, const QString& type)
{
    const bool tables = type == QLatin1StringView("table");
    QStringList shadowTables;
    // One call fetches the shadow tables when it can; when it answers false, the loop below asks
    // about the tables one by one.
    const bool shadowListed = tables && FDatabase->GetShadowTableNames(databaseName, shadowTables);
    // The temp database keeps its schema under a table name of its own, and an empty database name
    // leaves sqlite_master unqualified.
    const QString schemaTable =
        SameTextAscii(databaseName, QStringLiteral("temp"))
            ? QStringLiteral("sqlite_temp_master")
            : (databaseName.isEmpty() ? QStringLiteral("sqlite_master")
                                      : JoinQualifiedName(databaseName, QStringLiteral("sqlite_master")));
    QStringList rows;
    FDatabase->GetValues(
        QStringLiteral("select name from %1 where type = '%2' order by name").arg(schemaTable, type), rows);
    QStringList names;
    for (const QString& name : rows) {
        // The engine reserves this prefix for its own objects, such as sqlite_stat1.
        if (name.startsWith(QLatin1StringView("sqlite_"), Qt::CaseInsensitive))
            continue;
        if (tables) {
            const bool shadow = shadowListed
                                    ? IdentifierInList(shadowTables, name)
                                    : FDatabase->IsShadowTable(JoinQualifiedNameIfNeeded(databaseName, name));
            if (shadow)
                continue;
        }
        names.append(name);
    }
    return names;
}

void TSQLiteDependencyMap::CollectUsages(TSQLiteUsageKind kind, const QString& source)
{
    for (const TSQLiteDependency* listed : FScanner.Listed()) {
        const TSQLiteDependency& item = *listed;
        if ((item.Kind != dkRead && item.Kind != dkWrite) || item.Name.isEmpty())
            continue;
        // Without a context the access comes from the probe statement itself and not from a
        // trigger.
        if (kind == ukTrigger && item.Context.isEmpty())
            continue;
        // The context names the innermost view or trigger: if view v selects from view w and w
        // from table t, the read of t is filed under w, even while v is scanned.
        TSQLiteUsage usage{kind, item.Context.isEmpty() ? source : item.Context, item.Name, item.Detail};
        // Scanning v also reports reads of v itself with no context; they would become "v uses v"
        // and are left out.
        if (!SameTextAscii(usage.Name, usage.Table))
            FUsages.append(usage);
    }
}

bool TSQLiteDependencyMap::Build(const QString& databaseName)
{
    FUsages.clear();
    FUnresolved.clear();
    // Stays false if the scanner is unavailable or an exception leaves one of the loops.
    FBuilt = false;
    if (!Available())
        return false;
    for (const QString& view : ObjectNames(databaseName, QStringLiteral("view"))) {
        if (FScanner.ScanView(databaseName, view)) {
            CollectUsages(ukView, view);
        } else {
            // Keeps the list sorted and free of duplicates; the search and the equality test must
            // use the same case-insensitive comparison.
            const auto at = std::lower_bound(
                FUnresolved.begin(), FUnresolved.end(), view,
                [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
            if (at == FUnresolved.end() || at->compare(view, Qt::CaseInsensitive) != 0)
                FUnresolved.insert(at, view);
        }
    }
    // The engine allows no triggers on virtual tables, so these are left out of the trigger scan.
    // Its like ignores ASCII case, so the stored keywords match in capitals too.
    QStringList virtualTables;
    FDatabase->GetValues(
        QStringLiteral("select name from %1 where type = 'table' and sql like 'create virtual table%'")
            .arg(SameTextAscii(databaseName, QStringLiteral("temp"))
                     ? QStringLiteral("sqlite_temp_master")
                     : JoinQualifiedName(DefaultSchemaName(databaseName), QStringLiteral("sqlite_master"))),
        virtualTables);
    for (const QString& table : ObjectNames(databaseName, QStringLiteral("table"))) {
        if (virtualTables.contains(table))
            continue;
        try {
            // ScanTriggersOf clears the scanner when it starts, so the usages must be collected
            // before the next table's turn.
            if (FScanner.ScanTriggersOf(databaseName, table))
                CollectUsages(ukTrigger, table);
        } catch (const std::exception&) {
            // A table whose columns the engine cannot list has no trigger we could scan.
        }
    }
    FBuilt = true;
    return true;
}

QList<TSQLiteUsage> TSQLiteDependencyMap::UsersOfTable(const QString& tableName) const
{
    QList<TSQLiteUsage> result;
    QStringList seen;
    for (const TSQLiteUsage& usage : FUsages) {
        if (!SameTextAscii(usage.Table, tableName) || IdentifierInList(seen, usage.Name))
            continue;
        seen.append(usage.Name);
        TSQLiteUsage user = usage;
        // One entry stands for all the columns its user touches: a view reading t.a and t.b has
        // two usages but appears once, and keeping the first column would mislead.
        user.Column.clear();
        result.append(user);
    }
    return result;
}

QList<TSQLiteUsage> TSQLiteDependencyMap::UsersOfColumn(const QString& tableName,
                                                        const QString& columnName) const
{
    QList<TSQLiteUsage> result;
    QStringList seen;
    for (const TSQLiteUsage& usage : FUsages) {
        // Inserts and deletes name no column, so they do not count as users of one; UsersOfTable
        // does list them.
        if (usage.Column.isEmpty() || !SameTextAscii(usage.Table, tableName) ||
            !SameTextAscii(usage.Column, columnName) || IdentifierInList(seen, usage.Name))
            continue;
        seen.append(usage.Name);
        result.append(usage);
    }
    return result;
}
