// The SQLite schema model: binding to a connection, refresh from the schema-row cache,
// derived data (per-database lists, references, the whole-schema script) and change
// tracking.
#include "Kiv.SQLite3.Metadata.h"

#include "Kiv.Binding.Action.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.DbCommon.BaseMetadata_p.h"
#include "Kiv.SQLite3.DDLCache.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.SmartReferences.h"
#include "Kiv.System.UIHooks.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

const QString TableType = QStringLiteral("table");
const QString ViewType = QStringLiteral("view");

void Report(const QString& text, int position = 0, int total = 0)
{
    ProgressSink().DoProgress(text, position, total);
}

// The connection's events and the model's handlers, bound and unbound by name.
struct TEventBinding
{
    const char* Event;
    const char* Method;
};
// Both names are looked up as text at run time, so the compiler does not notice when a handler or
// an event is renamed without its entry here.
constexpr TEventBinding EventBindings[] = {
    {"AfterConnect", "DatabaseAfterConnect"},
    {"BeforeDisconnect", "DatabaseBeforeDisconnect"},
    {"OnChange", "DatabaseChange"},
    {"OnRenameAlias", "DatabaseRenameAlias"},
};

// The schema part of an item's name, "main" for a bare one.
QString SchemaOf(const QString& name)
{
    // Only a name with a dot can name a schema; most names are bare.
    static const QString Main = QStringLiteral("main");
    if (!name.contains(u'.'))
        return Main;
    QString schema, object;
    SplitQualifiedName(FullyQualifiedName(name), schema, object);
    return schema;
}

// A name with no schema and nothing to unquote: most names, and their keys are quick.
bool IsBareName(const QString& name)
{
    if (name.isEmpty())
        return false;
    // A closing bracket needs no test, since an opening one comes before it in a quoted name.
    for (const QChar c : name)
        if (c == u'.' || c == u'"' || c == u'\'' || c == u'`' || c == u'[')
            return false;
    return true;
}

// The key FindTable compares by: schema and name unquoted, ASCII letters folded.
QString TableKey(const QString& qualifiedName)
{
    if (IsBareName(qualifiedName))
        return QStringLiteral("main.") + LowerAscii(qualifiedName);
    QString schema, name;
    SplitQualifiedName(FullyQualifiedName(qualifiedName), schema, name);
    return LowerAscii(schema) + u'.' + LowerAscii(name);
}

// Keeps the first object of each key, as the lists order them.
template <class T, class NameOf>
void IndexByKey(const TKivObjectList<T>& list, QHash<QString, T*>& index, NameOf nameOf)
{
    // The index holds plain pointers to the list's items. Whoever removes an item has to take it
    // out of the index as well, or have the index built again.
    index.clear();
    for (int i = 0; i < list.Count(); ++i) {
        const QString key = TableKey(nameOf(list.Items(i)));
        if (!index.contains(key))
            index.insert(key, list.Items(i));
    }
}

// Adds row's object through add and indexes it, however its load ends (a failed load
// leaves the object in the list).
template <class T, class NameOf, class Add>
void AddIndexed(const TKivObjectList<T>& list, QHash<QString, T*>& index, QSet<QString>& loaded,
                const TDDLItem* row, NameOf nameOf, Add add)
{
    const QString key = TableKey(row->ShortName);
    // Noted before the load, so that an object whose load fails is still looked at when references
    // are resolved.
    loaded.insert(key);
    const auto indexLast = [&] {
        T* last = list.Count() > 0 ? list.Items(list.Count() - 1) : nullptr;
        // The new object is expected at the end of the list. The name is compared because add may
        // have thrown before the list took it, in which case the last item is another one.
        if (last && nameOf(last) == row->ShortName && !index.contains(key))
            index.insert(key, last);
    };
    try {
        add();
    } catch (...) {
        indexLast();
        throw;
    }
    indexLast();
}

// What CompareMetadataItems compares an item by, worked out once: it unquotes both names
// at every comparison, and a first load sorts thousands of tables.
struct TMetadataSortKey
{
    const QMetaObject* Class = nullptr;
    int SortOrder = 0;
    QString Name; // unquoted
};

TMetadataSortKey SortKeyOf(const TMetadataBaseItem* item)
{
    return {item->metaObject(), item->GetSortOrder(), UnquoteIdentifier(item->GetName())};
}

// As CompareMetadataItems: names with ASCII letters compared as capitals.
int CompareSortKeys(const TMetadataSortKey& a, const TMetadataSortKey& b)
{
    // Different classes are ordered by their SortOrder alone; names decide only within one class.
    if (a.Class != b.Class)
        return a.SortOrder - b.SortOrder;
    const auto fold = [](QChar c) {
        const char16_t u = c.unicode();
        // 'a' is 97 and becomes 65, the code of 'A'. Characters outside a to z keep their code.
        return int(u >= u'a' && u <= u'z' ? u - 32 : u);
    };
    const qsizetype common = std::min(a.Name.size(), b.Name.size());
    for (qsizetype i = 0; i < common; ++i)
        if (const int diff = fold(a.Name[i]) - fold(b.Name[i]))
            return diff;
    // When one name begins with the other, the shorter comes first: "ab" against "abc" gives 2 - 3
    // = -1.
    return int(a.Name.size() - b.Name.size());
}

template <class T>
void SortByMetadataOrder(TKivObjectList<T>& list)
{
    std::vector<TMetadataSortKey> keys;
    keys.reserve(std::size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        keys.push_back(SortKeyOf(list.Items(i)));
    // A refresh that added nothing leaves the order as it was: a stable sort of an ordered
    // list changes nothing, and checking costs one comparison an item instead of many.
    bool ordered = true;
    for (std::size_t i = 1; i < keys.size() && ordered; ++i)
        ordered = CompareSortKeys(keys[i], keys[i - 1]) >= 0;
    if (ordered)
        return;
    // The same stable sort on the keys, then the list put in that order.
    std::vector<int> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::stable_sort(order.begin(), order.end(),
                     [&keys](int a, int b) { return CompareSortKeys(keys[a], keys[b]) < 0; });
    QHash<const T*, int> rank;
    rank.reserve(qsizetype(order.size()));
    for (std::size_t i = 0; i < order.size(); ++i)
        rank.insert(list.Items(order[i]), int(i));
    list.Sort([&rank](const T* a, const T* b) { return rank.value(a) - rank.value(b); });
}

} // namespace

// The shadow list only refers to tables that GetTables holds; an item therefore has to leave it
// before it is removed there. The observers added here are taken off again in the destructor.
TDLSQLiteMetadata::TDLSQLiteMetadata(QObject* owner)
    : TBaseMetadata(owner), FVirtualTables(new TKivObjectList<TSQLiteVirtualTableInfo>),
      FShadowTables(new TKivObjectList<TSQLiteTableInfo>(false)), FDDLCache(MakeOwned<TDDLCache>()),
      FAttachedDatabases(new TAttachedDatabases)
{
    FVirtualTables->AddObserver(TKivCollectionNotifyEvent(this, &TDLSQLiteMetadata::VirtualTablesChanged));
    GetTables()->AddObserver(TKivCollectionNotifyEvent(this, &TDLSQLiteMetadata::ListsChanged));
    GetViews()->AddObserver(TKivCollectionNotifyEvent(this, &TDLSQLiteMetadata::ListsChanged));
}

TDLSQLiteMetadata::~TDLSQLiteMetadata()
{
    FDDLStale = false; // nobody reads it any more
    // Unbinds the events and empties the model while its lists and observers are still in place.
    SetDatabase(nullptr);
    FVirtualTables->RemoveObserver(TKivCollectionNotifyEvent(this, &TDLSQLiteMetadata::VirtualTablesChanged));
    GetTables()->RemoveObserver(TKivCollectionNotifyEvent(this, &TDLSQLiteMetadata::ListsChanged));
    GetViews()->RemoveObserver(TKivCollectionNotifyEvent(this, &TDLSQLiteMetadata::ListsChanged));
    FShadowTables->Clear();
    FAttachedDatabases->Clear();
}

void TDLSQLiteMetadata::VirtualTablesChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    // Virtual tables are not in the table index that foreign keys and references are resolved
    // with, so a change here does not ask for a full resolution.
    InvalidateNameIndex();
    TrackOwner(this, item, action);
}

void TDLSQLiteMetadata::ListsChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    // During a refresh the indexes are kept up by the refresh itself, and once a full resolution
    // is due there is nothing more to note.
    if (FApplyingChanges || FResolveAll)
        return;
    // A property of an item changed: only a new name moves it in the indexes.
    if (action == vnModified) {
        if (const auto* table = dynamic_cast<const TBaseTableInfo*>(item)) {
            // Found under its present name means the name is unchanged. After a rename from "a" to
            // "b" the index still knows the table as "main.a", the lookup of "main.b" does not
            // return it, and the full resolution is requested.
            if (FTableIndex.value(TableKey(table->GetTableName())) == table)
                return;
        } else if (const auto* view = dynamic_cast<const TBaseViewInfo*>(item)) {
            if (FViewIndex.value(TableKey(view->GetViewName())) == view)
                return;
        } else {
            return;
        }
    }
    // Reached for a new name and for whatever else changed a list outside a refresh: the next
    // resolution then builds both indexes again instead of relying on them.
    FResolveAll = true;
}

// --- Binding --------------------------------------------------------------------------

void TDLSQLiteMetadata::SetDatabase(TDLSQLiteDatabaseExt* value)
{
    if (value == FDatabase)
        return;
    if (FDatabase) {
        if (TActionBinding* binding = ActionBinding())
            for (const TEventBinding& event : EventBindings)
                binding->Remove(FDatabase, QString::fromLatin1(event.Event), this,
                                QString::fromLatin1(event.Method));
        RemoveDestroyObserver(TNotifyEvent(this, &TDLSQLiteMetadata::DatabaseDestroying));
    }
    // Comes before FDatabase changes, since Clear logs the alias of the connection being left.
    Clear();
    FDatabase = value;
    if (!FDatabase)
        return;
    // Freeing the connection first must not leave the model holding it.
    RegisterSmartReference(FDatabase);
    AddDestroyObserver(TNotifyEvent(this, &TDLSQLiteMetadata::DatabaseDestroying));
    TActionBinding* binding = ActionBinding();
    Assert(binding != nullptr, QStringLiteral("Action binding is not initialized"), "Kiv.SQLite3.Metadata");
    // Binding loads nothing: the model fills when the connection reports AfterConnect or a change,
    // or when Refresh is called.
    for (const TEventBinding& event : EventBindings)
        binding->Add(FDatabase, QString::fromLatin1(event.Event), this, QString::fromLatin1(event.Method));
}

void TDLSQLiteMetadata::DatabaseDestroying(TObject* sender)
{
    // Notices about other objects are ignored; only the end of the bound connection matters.
    if (!FDatabase || sender != static_cast<TObject*>(FDatabase))
        return;
    // The bindings go with their source; only the model's own state is dropped.
    RemoveDestroyObserver(TNotifyEvent(this, &TDLSQLiteMetadata::DatabaseDestroying));
    Clear();
    FDatabase = nullptr;
}

QString TDLSQLiteMetadata::GetAliasName() const
{
    return FDatabase ? FDatabase->AliasName() : QString();
}

TDatabaseStatus TDLSQLiteMetadata::GetStatus() const
{
    return FDatabase ? FDatabase->GetStatus() : dsUnavailable;
}

void TDLSQLiteMetadata::DatabaseAfterConnect(TObject*)
{
    Refresh();
}

void TDLSQLiteMetadata::DatabaseBeforeDisconnect(TObject*)
{
    Clear();
}

void TDLSQLiteMetadata::DatabaseRenameAlias(TObject*)
{
    DoRenameAlias();
}

void TDLSQLiteMetadata::DoChange()
{
    if (OnChange.Assigned())
        OnChange(this);
}

void TDLSQLiteMetadata::DoBeforeRefresh()
{
    if (BeforeRefresh.Assigned())
        BeforeRefresh(this);
}

void TDLSQLiteMetadata::DoAfterRefresh()
{
    if (AfterRefresh.Assigned())
        AfterRefresh(this);
}

void TDLSQLiteMetadata::DoRenameAlias()
{
    if (OnRenameAlias.Assigned())
        OnRenameAlias(this);
}

// --- Change tracking ---------------------------------------------------------------------

void TDLSQLiteMetadata::BeginUpdate()
{
    ++FLockCount;
}

void TDLSQLiteMetadata::EndUpdate()
{
    // An EndUpdate without its BeginUpdate is ignored, so the count never goes below zero and
    // cannot block later changes.
    if (FLockCount < 1)
        return;
    --FLockCount;
    // The first temporary object opens the temp database without moving any version the
    // connection watches: only its list of databases tells.
    if (FLockCount == 0 && FDatabase && FDatabase->Connected())
        FDatabase->RefreshDatabaseList();
    // Changes that arrived inside the bracket were skipped, so they are looked for now. While an
    // outer bracket is still open the call returns at once.
    DatabaseChange(FDatabase);
}

// Decides how much a change costs. A new schema version or another list of databases reloads the
// model and then tells the listeners; a new data version only tells them, since the objects are
// still the same.
void TDLSQLiteMetadata::DatabaseChange(TObject*)
{
    if (FLockCount != 0 || !FDatabase)
        return;
    QStringList names;
    FDatabase->GetDatabaseNames(names);
    if (FSchemaVersion != FDatabase->SchemaVersion() || names != FDatabaseNames) {
        Refresh();
        DoChange();
    } else if (FDataVersion != FDatabase->DataVersion()) {
        DoChange();
    }
}

// --- Refresh -----------------------------------------------------------------------------

void TDLSQLiteMetadata::Refresh()
{
    TBusyCursorScope busy;
    Report(QStringLiteral("Refreshing metadata..."));
    DoBeforeRefresh();
    // Runs AfterRefresh even when RefreshSteps throws, which it does whenever an object failed to
    // load. It is set up after DoBeforeRefresh, so a BeforeRefresh handler that throws ends the
    // refresh without it.
    const TScopeExit after([this] { DoAfterRefresh(); });
    RefreshSteps();
}

// One refresh from start to end: the row cache finds out what changed, DoRefresh applies that to
// the objects, references are renewed, and the script is marked for rebuilding. Without changed
// rows all steps after the cache are skipped. Load errors are gathered along the way and raised
// together at the end, when the model is already in its new state.
void TDLSQLiteMetadata::RefreshSteps()
{
    Report(QStringLiteral("Reading metadata..."));
    if (FDatabase) {
        // Read before the rows: a change that lands in between leaves the connection with a newer
        // version than the one noted, and the next DatabaseChange refreshes again.
        FSchemaVersion = FDatabase->SchemaVersion();
        FDataVersion = FDatabase->DataVersion();
    }
    // Stays empty until the cache has been read. If reading throws, the names no longer match
    // those of an open connection, so the next DatabaseChange tries again.
    FDatabaseNames.clear();
    QStringList errors;
    FDDLCache->Refresh(FDatabase, errors);
    if (FDatabase)
        FDatabase->GetDatabaseNames(FDatabaseNames);
    const TDDLCache& cache = *FDDLCache;
    FModified = cache.Added().size() + cache.Modified().size() + cache.Deleted().size() > 0;
    TLogging::Log(QStringLiteral("metadata refresh %1: %2 added, %3 modified, %4 deleted")
                      .arg(GetAliasName())
                      .arg(cache.Added().size())
                      .arg(cache.Modified().size())
                      .arg(cache.Deleted().size()));
    if (FModified) {
        Report(QStringLiteral("Refreshing schema..."));
        DoRefresh(errors);
        // Also after load errors: the objects that named a dropped one would hold it freed.
        Report(QStringLiteral("Refreshing references..."));
        RefreshReferences();
        Report(QStringLiteral("Refreshing DDL..."));
        // The script is built only when GetDDL is next called.
        FDDLStale = true;
    }
    if (!errors.isEmpty()) {
        QString text;
        for (const QString& line : errors)
            text += line + QStringLiteral("\r\n");
        throw Exception(
            QStringLiteral("The following errors were encountered while refreshing schema: \r\n\r\n") + text);
    }
}

void TDLSQLiteMetadata::DoRefresh(QStringList& errors)
{
    // Keeps ListsChanged from taking the refresh's own additions and removals for outside changes,
    // which would force a full resolution each time. The scope exit below resets the flag and
    // frees the shared parser even after an exception.
    FApplyingChanges = true;
    FLoadParser.reset(new TSQLiteParser);
    const TScopeExit applied([this]() noexcept {
        FApplyingChanges = false;
        FLoadParser.reset();
    });
    const TDDLCache& cache = *FDDLCache;
    // Gathered before any object is touched, because resolving the keys and references looks up
    // who names these objects. The set stays filled until RefreshReferences is through with it.
    for (const TDDLCache::TChangeSet* set : {&cache.Added(), &cache.Modified(), &cache.Deleted()})
        for (const TDDLItem* row : *set)
            FChangedNames.insert(TableKey(row->ShortName));
    TBaseMetadata::DoRefresh(errors);
    RefreshVirtualTables(errors);
    // Comes last, as it copies from the lists that the steps before it have brought up to date.
    UpdateAttachedDatabases();
}

namespace {

// A load error is collected; with IgnoreRefreshErrors false it is also shown at once.
void CollectError(const std::exception& error, bool ignore, QStringList& errors)
{
    const auto* own = dynamic_cast<const Exception*>(&error);
    errors.append(own ? own->Message() : QString::fromUtf8(error.what()));
    if (!ignore)
        HandleCurrentException();
}

} // namespace

// The common pass for tables, views and virtual tables. Known items are forgotten or reloaded
// first, then the added rows that takes accepts are loaded, and finally the list is sorted. A
// failure of one object is collected and the pass goes on with the next, so a single bad
// definition does not hide the others.
template <class TItem, class TName, class TReload, class TAdd, class TForget>
static void ApplyChanges(TKivObjectList<TItem>& list, const TDDLCache& cache, bool ignoreErrors,
                         QStringList& errors, const QString& modifiedText, const QString& addedText,
                         const std::function<bool(const TDDLItem&)>& takes, TName nameOf, TReload reload,
                         TAdd add, TForget forget)
{
    try {
        if (cache.Deleted().size() + cache.Modified().size() > 0)
            for (int index = list.Count() - 1; index >= 0; --index) {
                Report(modifiedText, list.Count() - index, list.Count());
                TItem* item = list.Items(index);
                // The change sets are asked by the item's name in lower case, without the schema
                // that TableKey puts before a bare name.
                const QString key = LowerAscii(nameOf(item));
                if (cache.Deleted().contains(key)) {
                    forget(item);
                } else if (const TDDLItem* row = cache.Modified().value(key)) {
                    try {
                        reload(item, row);
                    } catch (const std::exception& error) {
                        CollectError(error, ignoreErrors, errors);
                    }
                }
            }
        int taken = 0;
        for (const TDDLItem* row : cache.AddedInOrder()) {
            // The cache's additions hold objects of every kind in one sequence; each caller picks
            // its own.
            if (!takes(*row))
                continue;
            Report(addedText, ++taken, int(cache.Added().size()));
            try {
                add(row);
            } catch (const std::exception& error) {
                CollectError(error, ignoreErrors, errors);
            }
        }
    } catch (const std::exception& error) {
        CollectError(error, ignoreErrors, errors);
    }
    // Reached after errors too, since everything derived from std::exception was caught above.
    SortByMetadataOrder(list);
}

void TDLSQLiteMetadata::RefreshTables(QStringList& errors)
{
    auto& tables = *GetTables();
    ApplyChanges(
        tables, *FDDLCache, GetIgnoreRefreshErrors(), errors, QStringLiteral("Updating modified tables"),
        QStringLiteral("Adding new tables"),
        [](const TDDLItem& row) { return row.ItemType == TableType && !row.IsVirtual; },
        [](const TBaseTableInfo* item) { return item->GetTableName(); },
        [this](TBaseTableInfo* item, const TDDLItem* row) {
            // Noted before the load for the same reason as in AddIndexed: a table that fails to
            // reload still has references to renew.
            FLoadedTables.insert(TableKey(row->ShortName));
            LoadTable(static_cast<TSQLiteTableInfo*>(item), row);
        },
        [this, &tables](const TDDLItem* row) {
            AddIndexed(
                tables, FTableIndex, FLoadedTables, row, [](const auto* t) { return t->GetTableName(); },
                [&] { AddTable(row); });
        },
        [this](TBaseTableInfo* item) {
            const QString key = TableKey(item->GetTableName());
            // With two tables of the same key the index holds just the first, so the entry goes
            // only if it is this table's.
            if (FTableIndex.value(key) == item)
                FTableIndex.remove(key);
            // Drops what this table names, not who names it. Its children keep their links to the
            // key, and through these they are found and resolved again now that the parent is
            // gone.
            FTableParents.Remove(key);
            // The table has to leave every list that merely refers to it before RemoveTable gives
            // it up; otherwise those lists would be left with a pointer to a freed object.
            FShadowTables->Extract(static_cast<TSQLiteTableInfo*>(item));
            for (int i = 0; i < FAttachedDatabases->Count(); ++i) {
                TAttachedDatabase* db = FAttachedDatabases->Items(i);
                db->GetTables()->Extract(item);
                db->GetUserTables()->Extract(item);
                db->GetSystemTables()->Extract(item);
                db->GetShadowTables()->Extract(static_cast<TSQLiteTableInfo*>(item));
            }
            RemoveTable(item);
        });
    // Different counts mean that some table is missing from the index, for example the second of
    // two with the same key, or that an entry is left over. The short way cannot rely on such an
    // index.
    if (FTableIndex.size() != tables.Count())
        FResolveAll = true;
    // Waits until every table is loaded, because a child may come before its parent in the list.
    ResolveImplicitParentKeys();
}

void TDLSQLiteMetadata::RefreshViews(QStringList& errors)
{
    auto& views = *GetViews();
    ApplyChanges(
        views, *FDDLCache, GetIgnoreRefreshErrors(), errors, QStringLiteral("Updating modified views"),
        QStringLiteral("Adding new views"), [](const TDDLItem& row) { return row.ItemType == ViewType; },
        [](const TBaseViewInfo* item) { return item->GetViewName(); },
        [this](TBaseViewInfo* item, const TDDLItem* row) {
            FLoadedViews.insert(TableKey(row->ShortName));
            LoadView(static_cast<TSQLiteViewInfo*>(item), row);
        },
        [this, &views](const TDDLItem* row) {
            AddIndexed(
                views, FViewIndex, FLoadedViews, row, [](const auto* v) { return v->GetViewName(); },
                [&] { AddView(row); });
        },
        [this, &views](TBaseViewInfo* item) {
            const QString key = TableKey(item->GetViewName());
            if (FViewIndex.value(key) == item)
                FViewIndex.remove(key);
            FViewSources.Remove(key);
            for (int i = 0; i < FAttachedDatabases->Count(); ++i)
                FAttachedDatabases->Items(i)->GetViews()->Extract(item);
            views.Remove(item);
        });
    if (FViewIndex.size() != views.Count())
        FResolveAll = true;
}

// Keeps no index and no links: the foreign keys and references resolved in this class look in the
// tables and views only.
void TDLSQLiteMetadata::RefreshVirtualTables(QStringList& errors)
{
    auto& tables = *FVirtualTables;
    ApplyChanges(
        tables, *FDDLCache, GetIgnoreRefreshErrors(), errors,
        QStringLiteral("Updating modified virtual tables"), QStringLiteral("Adding new virtual tables"),
        [](const TDDLItem& row) { return row.ItemType == TableType && row.IsVirtual; },
        [](const TSQLiteVirtualTableInfo* item) { return item->GetTableName(); },
        [this](TSQLiteVirtualTableInfo* item, const TDDLItem* row) { LoadVirtualTable(item, row); },
        [this](const TDDLItem* row) { AddVirtualTable(row); },
        [this, &tables](TSQLiteVirtualTableInfo* item) {
            for (int i = 0; i < FAttachedDatabases->Count(); ++i)
                FAttachedDatabases->Items(i)->GetVirtualTables()->Extract(item);
            tables.Remove(item);
        });
}

namespace {

// Whether list holds exactly wanted, in order.
template <class T>
bool HoldsExactly(const TKivObjectList<T>& list, const std::vector<TObject*>& wanted)
{
    // Compared by address and position, so a mere change of order counts as a difference as well.
    if (list.Count() != int(wanted.size()))
        return false;
    for (int i = 0; i < list.Count(); ++i)
        if (list.GetItem(i) != wanted[std::size_t(i)])
            return false;
    return true;
}

} // namespace

void TDLSQLiteMetadata::UpdateTableLists()
{
    std::vector<TObject*> user, system, shadow;
    auto& tables = *GetTables();
    for (int i = 0; i < tables.Count(); ++i) {
        // A table marked both system and shadow counts as system. The loop that fills the lists
        // below must use the same order of tests, or this comparison would find a difference at
        // every refresh.
        auto* table = static_cast<TSQLiteTableInfo*>(tables.Items(i));
        (table->GetIsSystemTable() ? system : table->GetIsShadow() ? shadow : user).push_back(table);
    }
    // Most refreshes leave the lists as they were; emptying and filling a list of thousands
    // of tables costs a search per table taken out.
    if (HoldsExactly(*GetUserTables(), user) && HoldsExactly(*GetSystemTables(), system) &&
        HoldsExactly(*FShadowTables, shadow))
        return;
    GetUserTables()->Clear();
    GetSystemTables()->Clear();
    FShadowTables->Clear();
    for (int i = 0; i < tables.Count(); ++i) {
        auto* table = static_cast<TSQLiteTableInfo*>(tables.Items(i));
        if (table->GetIsSystemTable())
            GetSystemTables()->Add(table);
        else if (table->GetIsShadow())
            FShadowTables->Add(table);
        else
            GetUserTables()->Add(table);
    }
}

void TDLSQLiteMetadata::IndexTables()
{
    // One pass instead of a search of every table per foreign key: schemas of thousands of
    // tables are refreshed after every change.
    IndexByKey(*GetTables(), FTableIndex, [](const TBaseTableInfo* t) { return t->GetTableName(); });
}

void TDLSQLiteMetadata::IndexViews()
{
    IndexByKey(*GetViews(), FViewIndex, [](const TBaseViewInfo* v) { return v->GetViewName(); });
}

QString TDLSQLiteMetadata::ParentKeyOf(const TBaseTableInfo* child, const QString& parentName)
{
    // The engine looks a parent up in its child's database, whatever the name says.
    if (IsBareName(parentName))
        return LowerAscii(SchemaOf(child->GetTableName())) + u'.' + LowerAscii(parentName);
    QString schema, bare;
    SplitQualifiedName(parentName, schema, bare);
    // Filled in before TableKey is asked, because TableKey takes a name without a schema to be in
    // main and a child elsewhere would get the wrong parent.
    if (schema.isEmpty())
        schema = SchemaOf(child->GetTableName());
    return TableKey(JoinQualifiedName(schema, bare));
}

TBaseTableInfo* TDLSQLiteMetadata::FindParentTable(const TBaseTableInfo* child,
                                                   const QString& parentName) const
{
    // Null when no such table is loaded. The answer is only as good as the index, so callers bring
    // that up to date first.
    return FTableIndex.value(ParentKeyOf(child, parentName));
}

// Called when the model is emptied: the indexes hold pointers to objects that are gone by then.
// FResolveAll makes the next refresh build everything anew.
void TDLSQLiteMetadata::ForgetResolution()
{
    FTableIndex.clear();
    FViewIndex.clear();
    FTableParents.Clear();
    FViewSources.Clear();
    FLoadedTables.clear();
    FLoadedViews.clear();
    FChangedNames.clear();
    FResolveAll = true;
}

// The tables loaded since the last pass and those that name a changed object. If orders references
// customers and only customers changed, FChangedNames holds "main.customers" and AddNamers
// contributes "main.orders". Just the direct namers are added.
QSet<QString> TDLSQLiteMetadata::TablesToResolve() const
{
    QSet<QString> keys = FLoadedTables;
    for (const QString& name : FChangedNames)
        FTableParents.AddNamers(name, keys);
    return keys;
}

QSet<QString> TDLSQLiteMetadata::ViewsToResolve() const
{
    QSet<QString> keys = FLoadedViews;
    for (const QString& name : FChangedNames)
        FViewSources.AddNamers(name, keys);
    return keys;
}

void TDLSQLiteMetadata::ResolveImplicitParentKeys()
{
    // A key can only come out differently for a table loaded since, or one whose parent
    // was added, changed or removed since.
    if (FResolveAll) {
        IndexTables();
        auto& tables = *GetTables();
        for (int i = 0; i < tables.Count(); ++i)
            ResolveImplicitParentKeys(static_cast<TSQLiteTableInfo*>(tables.Items(i)));
        return;
    }
    // A key may belong to a table that has been dropped or is not in the index; the lookup then
    // gives null and the key is skipped.
    for (const QString& key : TablesToResolve())
        if (auto* table = static_cast<TSQLiteTableInfo*>(FTableIndex.value(key)))
            ResolveImplicitParentKeys(table);
}

// Fills in the parent columns of the keys that were written without any. SQLite lets REFERENCES
// parent stand for the parent's primary key, so those columns are copied here and the key is
// marked as implicit.
void TDLSQLiteMetadata::ResolveImplicitParentKeys(TSQLiteTableInfo* table)
{
    for (int k = 0; k < table->GetForeignKeys()->Count(); ++k) {
        TSQLiteForeignKeyInfo* key = table->GetForeignKeys()->Items(k);
        // Columns written in the definition are left alone. Those filled in earlier are worked out
        // again, because the parent's primary key may have changed since.
        if (!key->GetParentKey().isEmpty() && !key->ImplicitParentKey)
            continue;
        auto* parent = static_cast<TSQLiteTableInfo*>(FindParentTable(table, key->GetParentTableName()));
        if (!parent) {
            // What a fresh load shows: a key taken from a parent that is gone was never written.
            if (key->ImplicitParentKey)
                key->SetParentKey(QStringList());
            key->ImplicitParentKey = false;
            continue;
        }
        // For a parent with PRIMARY KEY (a, b) the key receives a and b in that order, which pairs
        // them with the child columns by position. A parent without a primary key gives an empty
        // list.
        QStringList columns;
        for (int c = 0; c < parent->GetPrimaryKeyColumns()->Count(); ++c)
            columns.append(parent->GetPrimaryKeyColumns()->Items(c)->GetFieldName());
        UnquoteIdentifierList(columns);
        key->SetParentKey(columns);
        key->ImplicitParentKey = true;
    }
}

void TDLSQLiteMetadata::RefreshReferences()
{
    const bool applying = FApplyingChanges;
    // RefreshSteps calls this after DoRefresh has reset the flag, and changing an item's
    // references can report the item as modified. The old value is restored, so a call from inside
    // a refresh does not end the protection early.
    FApplyingChanges = true;
    const TScopeExit applied([this, applying] { FApplyingChanges = applying; });
    if (FResolveAll) {
        // The indexes come first, as each table and view below looks its sources up in them; a
        // view may name a table or another view.
        IndexTables();
        IndexViews();
        FTableParents.Clear();
        FViewSources.Clear();
        auto& tables = *GetTables();
        for (int i = 0; i < tables.Count(); ++i)
            RefreshTableReferences(static_cast<TSQLiteTableInfo*>(tables.Items(i)),
                                   TableKey(tables.Items(i)->GetTableName()));
        auto& views = *GetViews();
        for (int i = 0; i < views.Count(); ++i)
            RefreshViewReferences(static_cast<TSQLiteViewInfo*>(views.Items(i)),
                                  TableKey(views.Items(i)->GetViewName()));
    } else {
        // Only the objects a change can reach: the others name the same objects as before.
        const QSet<QString> tables = TablesToResolve();
        const QSet<QString> views = ViewsToResolve();
        for (const QString& key : tables) {
            if (auto* table = static_cast<TSQLiteTableInfo*>(FTableIndex.value(key)))
                RefreshTableReferences(table, key);
            else
                FTableParents.Remove(key);
        }
        for (const QString& key : views) {
            if (auto* view = static_cast<TSQLiteViewInfo*>(FViewIndex.value(key)))
                RefreshViewReferences(view, key);
            else
                FViewSources.Remove(key);
        }
    }
    // Cleared only after the whole pass. If an exception cuts it short, the names are still there
    // for the next refresh.
    FLoadedTables.clear();
    FLoadedViews.clear();
    FChangedNames.clear();
    FResolveAll = false;
}

namespace {

// Gives list exactly the items of wanted, in order, touching it only when they differ: each
// change of an item's references is announced to it, and a table rebuilds its script then.
void SetReferences(TKivObjectList<TCloneableItem>& list, const QList<TCloneableItem*>& wanted)
{
    // Compared by address only: an entry may name an object freed since, which this pass
    // is about to drop.
    bool same = list.Count() == wanted.size();
    for (int i = 0; same && i < list.Count(); ++i)
        same = list.GetItem(i) == static_cast<TObject*>(wanted[i]);
    if (same)
        return;
    list.Clear();
    for (TCloneableItem* item : wanted)
        list.Add(item);
}

} // namespace

// Collects the distinct parents of the table's foreign keys, renews its reference list and records
// whom it names under key. A table that refers to itself is listed among its own references.
void TDLSQLiteMetadata::RefreshTableReferences(TSQLiteTableInfo* table, const QString& key)
{
    QList<TCloneableItem*> references;
    QStringList parents;
    QSet<QString> seen;
    for (int k = 0; k < table->GetForeignKeys()->Count(); ++k) {
        const QString name = table->GetForeignKeys()->Items(k)->GetParentTableName();
        if (!seen.contains(LowerAscii(name))) {
            seen.insert(LowerAscii(name));
            parents.append(name);
        }
    }
    // A fixed order makes the result independent of the order of the foreign keys, so
    // SetReferences finds equal lists equal and leaves the table alone.
    std::sort(parents.begin(), parents.end(),
              [](const QString& a, const QString& b) { return LowerAscii(a) < LowerAscii(b); });
    // Parents not there yet are linked too: creating one must reach this table.
    QStringList links;
    for (const QString& name : parents) {
        const QString parentKey = ParentKeyOf(table, name);
        links.append(parentKey);
        if (TBaseTableInfo* parent = FTableIndex.value(parentKey))
            references.append(parent);
    }
    SetReferences(*table->GetReferences(), references);
    FTableParents.Set(key, links);
}

void TDLSQLiteMetadata::RefreshViewReferences(TSQLiteViewInfo* view, const QString& key)
{
    QList<TCloneableItem*> references;
    QStringList names;
    {
        TSQLiteParserRef parser = TSQLiteParser::GetParser(view->GetAsClause());
        parser->GetTableNames(names);
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return LowerAscii(a) < LowerAscii(b); });
    // unique drops only neighbours that are equal, so it relies on the sort above folding the
    // letters in the same way.
    names.erase(
        std::unique(names.begin(), names.end(),
                    [](const QString& a, const QString& b) { return LowerAscii(a) == LowerAscii(b); }),
        names.end());
    QStringList links;
    for (const QString& name : names) {
        const QString sourceKey = TableKey(name);
        // Recorded even when nothing is found, so that creating the missing object later brings
        // this view up again.
        links.append(sourceKey);
        TBaseViewInfo* other = nullptr;
        // A table is preferred, and a view is looked for only when no table has the name.
        TCloneableItem* found = FTableIndex.value(sourceKey);
        if (!found && FindView(name, other))
            found = other;
        // Two spellings can lead to one object: "orders" and "main.orders" both survive the step
        // above, yet their key is the same.
        if (found && !references.contains(found))
            references.append(found);
    }
    SetReferences(*view->GetReferences(), references);
    FViewSources.Set(key, links);
}

// --- Who names whom ---

void TDLSQLiteMetadata::TNameLinks::Set(const QString& from, const QStringList& to)
{
    Remove(from);
    FNames.insert(from, to);
    for (const QString& name : to)
        FNamedBy[name].insert(from);
}

void TDLSQLiteMetadata::TNameLinks::Remove(const QString& from)
{
    const auto it = FNames.constFind(from);
    if (it == FNames.constEnd())
        return;
    for (const QString& name : it.value()) {
        const auto named = FNamedBy.find(name);
        if (named == FNamedBy.end())
            continue;
        named->remove(from);
        // Names that nobody uses any more are dropped, so the map does not grow with every object
        // that ever existed.
        if (named->isEmpty())
            FNamedBy.erase(named);
    }
    // Erased last, because the loop above reads the names through this iterator.
    FNames.erase(it);
}

void TDLSQLiteMetadata::TNameLinks::Clear()
{
    FNames.clear();
    FNamedBy.clear();
}

// Adds to result and leaves what it holds, so callers can gather the namers of several keys in one
// set.
void TDLSQLiteMetadata::TNameLinks::AddNamers(const QString& key, QSet<QString>& result) const
{
    const auto it = FNamedBy.constFind(key);
    if (it != FNamedBy.constEnd())
        result.unite(it.value());
}

const QString& TDLSQLiteMetadata::GetDDL() const
{
    // The first call after a change pays for building the script, later ones just return it. The
    // mark is cleared after the build, so one that throws is tried again. The reference returned
    // shows a new text once the script is rebuilt or cleared.
    if (FDDLStale) {
        FDDL = BuildSchemaDDL();
        FDDLStale = false;
    }
    return FDDL;
}

QString TDLSQLiteMetadata::BuildSchemaDDL() const
{
    QList<TMetadataBaseItem*> objects;
    auto& tables = *GetTables();
    for (int i = 0; i < tables.Count(); ++i) {
        auto* table = static_cast<TSQLiteTableInfo*>(tables.Items(i));
        // A system table is left out together with its indexes and triggers.
        if (table->GetIsSystemTable())
            continue;
        Report(QStringLiteral("Refreshing table DDL"), i + 1, tables.Count());
        objects.append(table);
        for (int k = 0; k < table->GetIndexes()->Count(); ++k)
            objects.append(table->GetIndexes()->Items(k));
        for (int k = 0; k < table->GetTriggers()->Count(); ++k)
            objects.append(table->GetTriggers()->Items(k));
    }
    for (int i = 0; i < FVirtualTables->Count(); ++i) {
        Report(QStringLiteral("Refreshing virtual table DDL"), i + 1, FVirtualTables->Count());
        objects.append(FVirtualTables->Items(i));
    }
    auto& views = *GetViews();
    for (int i = 0; i < views.Count(); ++i) {
        auto* view = static_cast<TSQLiteViewInfo*>(views.Items(i));
        Report(QStringLiteral("Refreshing view DDL"), i + 1, views.Count());
        objects.append(view);
        for (int k = 0; k < view->GetTriggers()->Count(); ++k)
            objects.append(view->GetTriggers()->Items(k));
    }
    SortMetadataObjects(objects);
    QString ddl;
    // Each object contributes its own stored text. A kind that is not in this chain would add an
    // empty statement, so a new kind of object needs a branch of its own.
    for (TMetadataBaseItem* object : objects) {
        QString sql;
        if (auto* table = dynamic_cast<TBaseTableInfo*>(object))
            sql = table->GetSQL();
        else if (auto* view = dynamic_cast<TBaseViewInfo*>(object))
            sql = view->GetSQL();
        else if (auto* virtualTable = dynamic_cast<TSQLiteVirtualTableInfo*>(object))
            sql = virtualTable->GetSQL();
        else if (auto* index = dynamic_cast<TBaseIndexInfo*>(object))
            sql = index->GetSQL();
        else if (auto* trigger = dynamic_cast<TBaseTriggerInfo*>(object))
            sql = trigger->GetSQL();
        ddl += sql;
        // A text of one line has no break: both searches give -1, and mid(0) looks at the whole of
        // it. A text whose last line is "-- note" gets a line break first, so the semicolon lands
        // on a line of its own.
        const qsizetype lastBreak = std::max(sql.lastIndexOf(u'\n'), sql.lastIndexOf(u'\r'));
        // A closing comment line would swallow the ";".
        if (sql.mid(lastBreak + 1).trimmed().startsWith(QLatin1String("--")))
            ddl += QStringLiteral("\r\n");
        ddl += QStringLiteral(";\r\n\r\n");
    }
    Report(QStringLiteral("Finished refreshing DDL"));
    return ddl;
}

// Rebuilds the lists per database from the model's own. The objects are shared, not copied, which
// is why forgetting a table or view also takes it out of these lists.
void TDLSQLiteMetadata::UpdateAttachedDatabases()
{
    FAttachedDatabases->Clear();
    QStringList names;
    if (FDatabase)
        FDatabase->GetDatabaseNames(names);
    // Each item's database is worked out once, not once for every database.
    const auto schemasOf = [](auto* source) {
        // One entry per item at the same position; fill relies on that when it reads schemas[i]
        // for source item i.
        QStringList schemas;
        schemas.reserve(source->Count());
        for (int i = 0; i < source->Count(); ++i)
            schemas.append(SchemaOf(source->Items(i)->GetName()));
        return schemas;
    };
    const QStringList tables = schemasOf(GetTables());
    const QStringList users = schemasOf(GetUserTables());
    const QStringList systems = schemasOf(GetSystemTables());
    const QStringList views = schemasOf(GetViews());
    const QStringList virtuals = schemasOf(FVirtualTables.get());
    const QStringList shadows = schemasOf(FShadowTables.get());
    // The few distinct schema texts are each compared with a database name once.
    QHash<QString, bool> sameAsName;
    for (const QString& name : names) {
        auto* db = new TAttachedDatabase;
        db->DatabaseName = name;
        FAttachedDatabases->Add(TOwned<TAttachedDatabase>(db));
        db->SetOwner(this);
        // The answers hold for one database name only, so they are dropped before the next. With
        // 1000 tables in main and two databases, "main" is compared twice in all, not 2000 times.
        sameAsName.clear();
        const auto fill = [&](auto* source, const QStringList& schemas, auto* target) {
            for (int i = 0; i < source->Count(); ++i) {
                auto it = sameAsName.constFind(schemas[i]);
                if (it == sameAsName.constEnd())
                    it = sameAsName.insert(schemas[i], SameQualifiedName(schemas[i], name, false));
                if (it.value())
                    target->Add(source->Items(i));
            }
        };
        fill(GetTables(), tables, db->GetTables());
        fill(GetUserTables(), users, db->GetUserTables());
        fill(GetSystemTables(), systems, db->GetSystemTables());
        fill(GetViews(), views, db->GetViews());
        fill(FVirtualTables.get(), virtuals, db->GetVirtualTables());
        fill(FShadowTables.get(), shadows, db->GetShadowTables());
    }
}

void TDLSQLiteMetadata::GetReferences(const QString& tableName, const QString& fieldName,
                                      QList<QPair<QString, TSQLiteForeignKeyInfo*>>& list)
{
    TBaseTableInfo* table = nullptr;
    if (FindTable(tableName, table))
        GetReferences(table, fieldName, list);
}

// Lists the foreign keys of other tables that point at tableInfo, each with the name of its table.
// It adds to list without clearing it, and the pairs hold pointers to keys that still belong to
// their tables, so they must not be kept across a reload.
void TDLSQLiteMetadata::GetReferences(TBaseTableInfo* tableInfo, const QString& fieldName,
                                      QList<QPair<QString, TSQLiteForeignKeyInfo*>>& list)
{
    const QString target = FullyQualifiedName(tableInfo->GetTableName());
    auto& tables = *GetTables();
    for (int i = 0; i < tables.Count(); ++i) {
        auto* other = static_cast<TSQLiteTableInfo*>(tables.Items(i));
        // A key of a table to itself is not counted as a reference from outside.
        if (other == tableInfo)
            continue;
        const QString schema = SchemaOf(other->GetTableName());
        for (int k = 0; k < other->GetForeignKeys()->Count(); ++k) {
            TSQLiteForeignKeyInfo* key = other->GetForeignKeys()->Items(k);
            QString parentSchema, parentName;
            SplitQualifiedName(key->GetParentTableName(), parentSchema, parentName);
            // The parent is looked for in the child's own schema; a schema in the parent's name is
            // split off and not used.
            if (!SameQualifiedName(JoinQualifiedName(schema, parentName), target, false))
                continue;
            // An empty field name accepts every key to the table. Otherwise the field must be
            // among the parent columns, which for a key written without them are those
            // ResolveImplicitParentKeys filled in.
            if (fieldName.isEmpty() || IdentifierInList(key->GetParentKey(), fieldName))
                list.append({other->GetTableName(), key});
        }
    }
}

// Counts keys, not tables: a table with two foreign keys to the same parent adds 2. A table that
// is not found gives 0.
int TDLSQLiteMetadata::GetReferenceCount(const QString& tableName, const QString& fieldName)
{
    QList<QPair<QString, TSQLiteForeignKeyInfo*>> list;
    GetReferences(tableName, fieldName, list);
    return int(list.size());
}

void TDLSQLiteMetadata::IndexNames(QHash<QString, TMetadataBaseItem*>& index) const
{
    TBaseMetadata::IndexNames(index);
    AddToNameIndex(index, *FVirtualTables);
}

void TDLSQLiteMetadata::Clear()
{
    if (!GetAliasName().isEmpty() || GetTables()->Count() + GetViews()->Count() > 0)
        TLogging::Log(QStringLiteral("metadata cleared %1: %2 tables, %3 views")
                          .arg(GetAliasName())
                          .arg(GetTables()->Count())
                          .arg(GetViews()->Count()));
    Report(QStringLiteral("Deleting metadata objects"));
    // A script nobody read since the last change is dropped, not built: ordering a large
    // schema would hold up every disconnect and close.
    if (FDDLStale) {
        FDDL.clear();
        FDDLStale = false;
    }
    // The lists that only refer to tables are emptied before the base class and the virtual list
    // let go of the objects, so that none of them is left with freed pointers.
    FShadowTables->Clear();
    FAttachedDatabases->Clear();
    TBaseMetadata::Clear();
    FVirtualTables->Clear();
    // Goes together with the objects: rows still known to the cache would not be reported as
    // added, and the next refresh would leave their objects out.
    FDDLCache->Clear();
    // Last, because emptying the lists above calls ListsChanged, which may still look into the
    // indexes; it compares addresses there and does not touch the objects.
    ForgetResolution();
}

// --- Names, texts and the connection's answers ---------------------------------------

void TDLSQLiteMetadata::GetTableNames(const QString& databaseName, QStringList& list,
                                      bool includeSystemTables, bool includeShadowTables) const
{
    // Answered from the cached rows and not from the model's items, as are the view and virtual
    // table names below.
    FDDLCache->GetTableNames(databaseName, list, includeSystemTables, includeShadowTables);
}

void TDLSQLiteMetadata::GetViewNames(const QString& databaseName, QStringList& list) const
{
    FDDLCache->GetViewNames(databaseName, list);
}

void TDLSQLiteMetadata::GetVirtualTableNames(const QString& databaseName, QStringList& list) const
{
    FDDLCache->GetVirtualTableNames(databaseName, list);
}

void TDLSQLiteMetadata::ListTableNames(QStringList&, bool)
{
    // Not available in this model, whatever the arguments; GetTableNames gives the tables of a
    // database instead.
    throw EAssertionFailed(QStringLiteral("Assertion failure"));
}

void TDLSQLiteMetadata::ListViewNames(QStringList& list)
{
    // Asks the connection itself, unlike GetViewNames. Without an existing database the list is
    // left as it was.
    if (FDatabase && FDatabase->Exists())
        FDatabase->GetViewNames(list);
}

TOwned<TBaseTableInfo> TDLSQLiteMetadata::CreateTableInfo() const
{
    // The code of this class casts the items of GetTables to TSQLiteTableInfo without a check, so
    // the object made here must be of that class.
    return TOwned<TBaseTableInfo>(new TSQLiteTableInfo);
}

TOwned<TBaseViewInfo> TDLSQLiteMetadata::CreateViewInfo() const
{
    return TOwned<TBaseViewInfo>(new TSQLiteViewInfo);
}

TOwned<TBaseFieldInfo> TDLSQLiteMetadata::CreateFieldInfo() const
{
    // ParseTableDefinition casts the result to TSQLiteFieldInfo without a check, so another class
    // must not be returned here.
    return TOwned<TBaseFieldInfo>(new TSQLiteFieldInfo);
}

QString TDLSQLiteMetadata::GetTableDDL(const QString& fullName)
{
    // An unknown table and a row without text both give an empty string, so the result alone does
    // not tell them apart.
    const TDDLItem* row = FDDLCache->GetTableDDL(fullName);
    return row ? row->SQL : QString();
}

QString TDLSQLiteMetadata::GetViewDDL(const QString& fullName)
{
    const TDDLItem* row = FDDLCache->GetViewDDL(fullName);
    return row ? row->SQL : QString();
}

QString TDLSQLiteMetadata::GetObjectDDL(const QString& ownerName, const QString& objectName)
{
    // Goes to the connection, whereas the table and view texts above come from the cache. Without
    // a connection the text is empty.
    return FDatabase ? FDatabase->GetObjectDDL(ownerName, objectName) : QString();
}

QString TDLSQLiteMetadata::GetTriggerDDL(const QString& ownerName, const QString& triggerName,
                                         bool isTemporary)
{
    return FDatabase ? FDatabase->GetTriggerDDL(ownerName, triggerName, isTemporary) : QString();
}

void TDLSQLiteMetadata::GetTriggerNames(const QString& tableName, QStringList& list)
{
    if (FDatabase)
        FDatabase->GetTriggerNames(tableName, list);
}

void TDLSQLiteMetadata::GetTemporaryTriggerNames(const QString& tableName, QStringList& list)
{
    if (FDatabase)
        FDatabase->GetTemporaryTriggerNames(tableName, list);
}

bool TDLSQLiteMetadata::IsSystemTable(const QString& tableName)
{
    return TDLSQLiteDatabase::IsSystemTable(tableName);
}

bool TDLSQLiteMetadata::IsTemporaryTable(const QString& tableName)
{
    return TDLSQLiteDatabase::IsTemporaryTable(tableName);
}

bool TDLSQLiteMetadata::IsTemporaryView(const QString& viewName)
{
    return TDLSQLiteDatabase::IsTemporaryView(viewName);
}
