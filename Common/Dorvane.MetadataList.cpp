/*
 * Keeps the open databases as pairs, a schema model in the list itself and its connection in
 * FDatabases, and moves both through opening, selection, refresh and closing. The three selection
 * setters call one another until item, object and model agree, so a change may enter through
 * whichever of them. A refresh is bracketed by two handlers that carry the selected object's name
 * across it, since the schema objects may be replaced in between. Adding or removing an entry
 * passes through NotifyObservers, which attaches or detaches the event handlers. The last part
 * rebuilds a data set's fields for a choice of columns before opening it.
 */
#include "Dorvane.MetadataList.h"

#include "Dorvane.BaseSettings.Intf.h"
#include "Dorvane.DbCacheSettings.Intf.h"
#include "Dorvane.ExtensionProfiles.h"

#include "Kiv.Binding.Action.h"
#include "Kiv.Data.BufferedData.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.DataSet.Data.h"
#include "Kiv.DbCommon.TypeMappingExt.h"
#include "Kiv.SQLite3.DDLCache.h"
#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.System.JSON.Serialization.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.SmartReferences.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {

// Set by the constructor and cleared by the destructor; the layout service factory reads it at
// each request. It is a plain pointer without a lock and owns nothing.
TMetadataList* ProcessList = nullptr;

const QString MemoryName = QStringLiteral(":memory:");

// The model events the list follows, bound by name.
struct TModelEvent
{
    const char* Event;
    const char* Method;
};
// Both names are resolved as text at run time, so the compiler does not notice a mismatch: a
// handler renamed in the class must be renamed here too.
constexpr TModelEvent ModelEvents[] = {
    {"AfterRefresh", "MetadataAfterRefresh"},
    {"BeforeRefresh", "MetadataBeforeRefresh"},
    {"OnRenameAlias", "MetadataRenameAlias"},
};

// Extraction counts as leaving as well: an entry handed out alive must lose its handlers and
// layouts just like a deleted one.
bool IsLeaving(TKivCollectionNotification action)
{
    return action == vnRemoved || action == vnExtracted;
}

// The lists a model or attached database shows its objects in.
template <class TDb>
bool HoldsList(const TDb& db, const TObject* list)
{
    // Compares addresses only, so an object of some other kind simply matches nothing. Being a
    // template, it serves both the model and its attached databases, which offer the same getters.
    return list == db.GetTables() || list == db.GetUserTables() || list == db.GetViews() ||
           list == db.GetVirtualTables() || list == db.GetSystemTables() || list == db.GetShadowTables();
}

} // namespace

QString DatabaseFileKey(const QString& FileName)
{
    // Linux names are case-sensitive, and a link or a "./" must not open one file twice.
    if (FileName == MemoryName)
        return FileName;
    const QFileInfo info(FileName);
    // Qt returns an empty text here when the file does not exist, and the key then falls back to
    // the cleaned absolute path: "/data/./new.db" gives "/data/new.db".
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString DiagramLayoutKey(const QString& Alias)
{
    // The control character U+0001 keeps this key apart from ordinary aliases, so one hash holds
    // both texts of a database: "sales" for one, "sales", U+0001, "erdiagram" for the other.
    return Alias + QChar(1) + QStringLiteral("erdiagram");
}

std::shared_ptr<ILayoutCache> LayoutCache()
{
    return GetService<ILayoutCache>();
}

TMetadataList::TMetadataList() : FDatabases(new TKivObjectList<TDLSQLiteDatabaseExt>)
{
    // A list constructed later takes over this role; the destructor therefore clears the pointer
    // only if it still names the list being destroyed.
    ProcessList = this;
    AddDestroyObserver(TNotifyEvent(this, &TMetadataList::ItemDestroyed));
}

TMetadataList::~TMetadataList()
{
    // Done first, so that objects destroyed during the teardown no longer reach ItemDestroyed.
    RemoveDestroyObserver(TNotifyEvent(this, &TMetadataList::ItemDestroyed));
    if (ProcessList == this)
        ProcessList = nullptr;
    FLayouts.clear();
    // Silences Announce, so no property change goes out from a half-destroyed list.
    FDestroying = true;
    for (int i = 0; i < Count(); ++i) {
        BindModel(Items(i), false);
        // The connections are freed below while the models still exist, so each model has to let
        // go of its connection beforehand.
        Items(i)->SetDatabase(nullptr);
    }
    FDatabases.reset();
    // The models go with the base, which tells no observer.
}

TMetadataList* TMetadataList::Instance() noexcept
{
    return ProcessList;
}

void TMetadataList::BindModel(TDLSQLiteMetadata* model, bool bind)
{
    // Without a binding service nothing is bound, and the refresh and rename handlers are then not
    // called through it.
    TActionBinding* binding = ActionBinding();
    if (!binding)
        return;
    for (const TModelEvent& event : ModelEvents) {
        if (bind)
            binding->Add(model, QString::fromLatin1(event.Event), this, QString::fromLatin1(event.Method));
        else
            binding->Remove(model, QString::fromLatin1(event.Event), this, QString::fromLatin1(event.Method));
    }
}

TDLSQLiteMetadata* TMetadataList::OpenDatabase(const QString& FileName, const QString& Alias,
                                               bool OpenReadOnly, const QByteArray& EncryptionKey,
                                               QStringList* Failures)
{
    // The match is by file key, so a second request for ":memory:" also returns the entry already
    // open instead of creating another.
    TDLSQLiteMetadata* model = GetMetadata(FileName);
    if (!model) {
        // Locals are destroyed in reverse order: if the steps below throw early, the model goes
        // before the connection it refers to.
        TOwned<TDLSQLiteDatabaseExt> ownedDb;
        TOwned<TDLSQLiteMetadata> ownedModel;
        TDLSQLiteDatabaseExt* db = nullptr;
        try {
            ownedDb.reset(new TDLSQLiteDatabaseExt);
            // The raw pointers stay usable after ownership has moved into the lists; the handler
            // below needs them to find what to take back.
            db = ownedDb.get();
            db->SetSQLite3Driver(SQLite3DriverList()->SQLite3Driver());
            db->SetFileName(FileName);
            db->SetAliasName(Alias);
            db->SetEncryptionKeys(QStringLiteral("main"), EncryptionKey);
            const std::shared_ptr<IDorvaneBaseSettings> settings = DorvaneBaseSettings();
            db->SetAutoInstallGenericCollations(settings->GetAutoInstallGenericCollations());
            if (const TDLTypeMappingsExt* mappings = settings->GetTypeMappings()) {
                // The settings hold the extended mapping type while the connection takes the plain
                // one, so the contents pass through a local of that type.
                TDLTypeMappings copy;
                mappings->AssignTo(copy);
                db->SetTypeMappings(copy);
            }
            ownedModel.reset(new TDLSQLiteMetadata);
            model = ownedModel.get();
            BindModel(model, true);
            // Must come before Add: NotifyObservers hooks AfterExecute on the connection it gets
            // from the model, and would find none otherwise.
            model->SetDatabase(db);
            Add(std::move(ownedModel));
            FDatabases->Add(std::move(ownedDb));
            db->SetOpenReadOnly(OpenReadOnly);
            db->SetConnected(true);
            if (const TExtensionProfileList* profiles = DorvaneDbCacheSettings()->GetExtensionProfiles())
                profiles->Apply(db, Failures);
            // With sorting switched off this returns at once, so the notification that follows is
            // sent from here in either case.
            AlphaSort();
            NotifyObservers(nullptr, vnListModified);
        } catch (...) {
            // Once connected, the entry stays in the list even if a later step such as applying
            // the extensions throws. The exception still propagates, and the new model is not
            // selected.
            if (!db || !db->Connected()) {
                // A model already in the list is unbound by NotifyObservers as it leaves; one that
                // never got in has to be unbound by hand. The model goes before the connection,
                // because NotifyObservers still reads the connection from it.
                if (model && IndexOf(model) >= 0)
                    Remove(model);
                else if (model)
                    BindModel(model, false);
                if (db)
                    RemoveConnection(db);
                // What is still owned here goes with the scope.
            }
            throw;
        }
    }
    // Selects the model itself unless the current item already lies in this database, in which
    // case that item stays selected.
    SetCurrentMetadata(model);
    return model;
}

void TMetadataList::RemoveConnection(TDLSQLiteDatabaseExt* database)
{
    FDatabases->Remove(database);
}

void TMetadataList::CloseCurrentDatabase()
{
    const int p = IndexOf(FCurrentMetadata);
    if (p < 0)
        return;
    TDLSQLiteMetadata* model = Items(p);
    // Fetched before Delete destroys the model, as the connection is removed only afterwards.
    TDLSQLiteDatabaseExt* db = model->GetDatabase();
    Delete(p);
    if (db)
        RemoveConnection(db);
    // Selects the entry before the closed one: closing index 2 selects index 1. Closing index 0
    // selects the entry that moved up to 0, and closing the last remaining entry clears the
    // selection.
    SetCurrentItem(Count() == 0 ? nullptr : Items(std::max(0, p - 1)));
}

void TMetadataList::CloseAllDatabases()
{
    // The selection is dropped while the models are still alive, then the models go, and the
    // connections last because the models refer to them.
    SetCurrentItem(nullptr);
    Clear();
    FDatabases->Clear();
}

TDLSQLiteMetadata* TMetadataList::GetMetadata(const QString& FileName) const
{
    // The keys of the open files are computed anew at each call rather than stored, so a file
    // created after its entry was set up is compared by its canonical path from then on.
    const QString key = DatabaseFileKey(FileName);
    for (int i = 0; i < Count(); ++i)
        if (TDLSQLiteDatabaseExt* db = Items(i)->GetDatabase(); db && DatabaseFileKey(db->FileName()) == key)
            return Items(i);
    return nullptr;
}

TDLSQLiteMetadata* TMetadataList::FindAliasByFileName(const QString& FileName) const
{
    return GetMetadata(FileName);
}

TDLSQLiteMetadata* TMetadataList::FindAlias(const QString& Alias) const
{
    // If two entries share an alias, the first in list order wins, and that order can change with
    // AlphaSort.
    for (int i = 0; i < Count(); ++i)
        if (SameTextAscii(Items(i)->GetAliasName(), Alias))
            return Items(i);
    return nullptr;
}

TDLSQLiteMetadata* TMetadataList::MetadataOfDatabase(const TDLSQLiteDatabase* Database) const
{
    // The null test matters: a model without a connection would otherwise compare equal to a null
    // argument.
    for (int i = 0; i < Count(); ++i)
        if (Database && Items(i)->GetDatabase() == Database)
            return Items(i);
    return nullptr;
}

TDLSQLiteDatabaseExt* TMetadataList::DatabaseAt(int Index) const
{
    return FDatabases->Items(Index);
}

void TMetadataList::SelectItem(const QString& AliasName, const QString& ItemName)
{
    TDLSQLiteMetadata* model = FindAlias(AliasName);
    TMetadataBaseItem* item = nullptr;
    if (model && model->FindObject(ItemName, item))
        SetCurrentItem(item);
}

void TMetadataList::GetCurrentItemName(QString& AliasName, QString& ItemName) const
{
    AliasName.clear();
    ItemName.clear();
    // Reads the object rather than the item, so with a column selected the name returned is that
    // of its table.
    const auto* item = dynamic_cast<const TMetadataBaseItem*>(FCurrentObject);
    if (FCurrentMetadata && item) {
        AliasName = FCurrentMetadata->GetAliasName();
        ItemName = item->GetName();
    }
}

void TMetadataList::AlphaSort()
{
    if (!DorvaneBaseSettings()->GetSortDatabases())
        return;
    // Folding the letters puts "a" before "B"; by plain character codes "B" (66) would precede "a"
    // (97). Entries may move, so an index taken before the call may name another entry afterwards.
    SortItems([](TObject* a, TObject* b) {
        return LowerAscii(static_cast<TDLSQLiteMetadata*>(a)->GetAliasName()) <
               LowerAscii(static_cast<TDLSQLiteMetadata*>(b)->GetAliasName());
    });
}

// Goes from the specific to the general: an object answers for itself, a part climbs through its
// owners, and a bare list, which is asked for no owner here, is found by searching the models for
// its address.
TObject* TMetadataList::ObjectOfItem(TObject* Item) const
{
    if (!Item)
        return nullptr;
    // Has to precede the climb through owners, which would carry a table past itself to the list
    // that contains it.
    if (dynamic_cast<TSQLiteTableInfo*>(Item) || dynamic_cast<TSQLiteViewInfo*>(Item) ||
        dynamic_cast<TSQLiteVirtualTableInfo*>(Item))
        return Item;
    if (auto* schemaItem = dynamic_cast<TCloneableItem*>(Item))
        return ObjectOfItem(schemaItem->GetOwner());
    if (dynamic_cast<TDLSQLiteMetadata*>(Item))
        return nullptr;
    TObject* found = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TDLSQLiteMetadata* model = Items(i);
        if (HoldsList(*model, Item))
            found = model;
        // A list of an attached database resolves to the model it is attached to, because attached
        // databases have no entry of their own.
        const TAttachedDatabases& attached = *model->GetAttachedDatabases();
        for (int a = 0; a < attached.Count(); ++a)
            if (HoldsList(*attached.Items(a), Item))
                found = model;
        const auto& tables = *model->GetTables();
        for (int t = 0; t < tables.Count(); ++t) {
            // The cast is unchecked and relies on GetTables holding nothing but TSQLiteTableInfo;
            // the views below rely on the same for their type.
            auto* table = static_cast<TSQLiteTableInfo*>(tables.Items(t));
            if (Item == table->GetFields() || Item == table->GetIndexes() || Item == table->GetTriggers() ||
                Item == table->GetForeignKeys())
                found = table;
        }
        const auto& views = *model->GetViews();
        for (int v = 0; v < views.Count(); ++v) {
            auto* view = static_cast<TSQLiteViewInfo*>(views.Items(v));
            if (Item == view->GetFields() || Item == view->GetTriggers())
                found = view;
        }
    }
    return found;
}

// Climbs step by step until it meets a model. A column whose owner is a field list goes from that
// list to its table through ObjectOfItem, then from the table's owner to the model. Null at any
// step ends the climb with null.
TDLSQLiteMetadata* TMetadataList::MetadataOfObject(TObject* Obj) const
{
    if (!Obj)
        return nullptr;
    if (auto* model = dynamic_cast<TDLSQLiteMetadata*>(Obj))
        return model;
    if (auto* item = dynamic_cast<TCloneableItem*>(Obj))
        return MetadataOfObject(item->GetOwner());
    TObject* object = ObjectOfItem(Obj);
    // An object that answers for itself would be looked up again without end, so it yields null
    // here.
    return object == Obj ? nullptr : MetadataOfObject(object);
}

void TMetadataList::Announce(const QString& propertyName)
{
    if (!FDestroying)
        NotifyPropertyChanged(propertyName);
}

// Picking a column makes the column the item, its table the object and its model the metadata. The
// nested setters run before this one announces, so listeners hear metadata, object and item in
// that order, and all three fields already hold their new values at the first announcement.
void TMetadataList::SetCurrentItem(TObject* value)
{
    if (value == FCurrentItem)
        return;
    FCurrentItem = value;
    SetCurrentObject(ObjectOfItem(value));
    Announce(QStringLiteral("CurrentItem"));
}

void TMetadataList::SetCurrentObject(TObject* value)
{
    const bool changed = value != FCurrentObject;
    FCurrentObject = value;
    TDLSQLiteMetadata* model = MetadataOfObject(FCurrentObject);
    // A selected model has no object, so the database is then taken from the item; without this
    // fallback, selecting a database node would clear the current metadata.
    SetCurrentMetadata(model ? model : MetadataOfObject(FCurrentItem));
    if (changed)
        Announce(QStringLiteral("CurrentObject"));
}

void TMetadataList::SetCurrentMetadata(TDLSQLiteMetadata* value)
{
    // This test also ends the recursion: when SetCurrentItem below comes back here, the value is
    // already stored.
    if (value == FCurrentMetadata)
        return;
    FCurrentMetadata = value;
    // An item already inside this database is left alone; one from another database, or none, is
    // replaced by the model itself.
    if (MetadataOfObject(FCurrentItem) != value)
        SetCurrentItem(value);
    Announce(QStringLiteral("CurrentMetadata"));
}

QObject* TMetadataList::GetCurrentItemObject() const
{
    return dynamic_cast<QObject*>(FCurrentItem);
}

void TMetadataList::SetCurrentItemObject(QObject* value)
{
    // A QObject that is not a TObject casts to null, and so clears the selection just as null
    // does.
    SetCurrentItem(dynamic_cast<TObject*>(value));
}

QObject* TMetadataList::GetCurrentObjectObject() const
{
    return dynamic_cast<QObject*>(FCurrentObject);
}

void TMetadataList::SetCurrentObjectObject(QObject* value)
{
    SetCurrentObject(dynamic_cast<TObject*>(value));
}

void TMetadataList::ItemDestroyed(TObject* Obj)
{
    // Clearing the item also resets the object and the metadata, and the lookups on that way start
    // from null rather than from the object being destroyed.
    if (Obj && Obj == FCurrentItem)
        SetCurrentItem(nullptr);
}

QString TMetadataList::GetLayout(const QString& Alias) const
{
    // An unknown key gives an empty text. Keys are matched exactly, letter case included, unlike
    // the aliases in FindAlias.
    return FLayouts.value(Alias);
}

void TMetadataList::SetLayout(const QString& Alias, const QString& Value)
{
    FLayouts.insert(Alias, Value);
}

void TMetadataList::MetadataBeforeRefresh(TObject*)
{
    const auto* item = dynamic_cast<const TMetadataBaseItem*>(FCurrentObject);
    // A name already present was left by EditorAfterApplyChanges and is the one the object has
    // after the change; overwriting it with the old name would lose a renamed object.
    if (FSavedItemName.isEmpty() && item)
        FSavedItemName = item->GetName();
    // Only a schema item is compared after the refresh: serialising a selected database
    // node would write out every object of a large schema twice per refresh.
    FCurrentItemJson.clear();
    if (const auto* current = dynamic_cast<const TMetadataBaseItem*>(FCurrentItem))
        FCurrentItemJson = ObjectToJSONText(current);
}

void TMetadataList::MetadataAfterRefresh(TObject* Sender)
{
    auto* model = dynamic_cast<TDLSQLiteMetadata*>(Sender);
    // Runs on every way out, early returns included. The saved name must be cleared each time, or
    // the next MetadataBeforeRefresh would keep it instead of recording the current one.
    const TScopeExit finish([this, Sender] {
        FSavedItemName.clear();
        if (AfterRefresh.Assigned())
            AfterRefresh(Sender);
        emit RefreshHeard(Sender);
    });
    if (!model)
        return;
    const int objects =
        model->GetTables()->Count() + model->GetVirtualTables()->Count() + model->GetViews()->Count();
    // An unmodified schema leaves the selection as it is. A model with no tables, virtual tables
    // or views goes on even when unmodified, so that its node still gets selected.
    if (!model->GetModified() && objects > 0)
        return;
    NotifyObservers(model, vnModified);
    // The model is the fallback target, for example when the saved object was dropped and its name
    // is no longer found.
    TObject* target = model;
    TMetadataBaseItem* found = nullptr;
    if (!FSavedItemName.isEmpty() && model->FindObject(FSavedItemName, found))
        target = found;
    if (OnBeginUIUpdate.Assigned())
        OnBeginUIUpdate(this);
    // Declared after the first scope exit, so it runs before it: OnEndUIUpdate is called before
    // AfterRefresh and RefreshHeard.
    const TScopeExit end([this] {
        if (OnEndUIUpdate.Assigned())
            OnEndUIUpdate(this);
    });
    // SetCurrentItem ignores a value that is already current. If the item's content differs from
    // the text taken before the refresh, the selection is cleared first so that setting it again
    // is announced.
    if (target == FCurrentItem) {
        bool changed = false;
        if (target == model)
            changed = model->GetModified();
        else
            changed = ObjectToJSONText(dynamic_cast<QObject*>(target)) != FCurrentItemJson;
        if (changed)
            SetCurrentItem(nullptr);
    }
    SetCurrentItem(target);
}

void TMetadataList::MetadataRenameAlias(TObject*)
{
    // The alias is the sort key, so a rename can change the entry's place in the list.
    AlphaSort();
    NotifyObservers(nullptr, vnListModified);
}

void TMetadataList::EditorBeforeApplyChanges(TObject*)
{
    FApplyingChanges = true;
    // EditorAfterApplyChanges calls the matching EndUpdate on whatever model is current then, so
    // the current database must stay the same between the two calls.
    if (FCurrentMetadata)
        FCurrentMetadata->BeginUpdate();
}

void TMetadataList::EditorAfterApplyChanges(TObject*, TObject*, TObject* Target)
{
    // As a scope exit this runs after the new name is stored, on the early return too, so a
    // refresh set off by EndUpdate finds the name ready.
    const TScopeExit end([this] {
        FApplyingChanges = false;
        if (FCurrentMetadata)
            FCurrentMetadata->EndUpdate();
    });
    const auto* item = dynamic_cast<const TMetadataBaseItem*>(Target);
    if (!item) {
        // With no schema item as target there is no new name; the empty text lets the next
        // MetadataBeforeRefresh record the current object's name instead.
        FSavedItemName.clear();
        return;
    }
    QString schema, name;
    SplitQualifiedName(item->GetName(), schema, name);
    const auto* table = dynamic_cast<const TBaseTableInfo*>(item);
    const auto* view = dynamic_cast<const TBaseViewInfo*>(item);
    // The temporary flag overrides the schema written in the name: a temporary table named "t1" is
    // looked up as t1 in schema "temp".
    if ((table && table->GetIsTemporary()) || (view && view->GetIsTemporary()))
        schema = QStringLiteral("temp");
    FSavedItemName = JoinQualifiedNameIfNeeded(schema, name);
}

void TMetadataList::DatabaseAfterExecute(TObject* Sender, const QString& SQL)
{
    // The single assigned handler runs first, then the signal reaches the other listeners;
    // DatabaseChange and the refresh handler keep the same order.
    if (AfterExecute.Assigned())
        AfterExecute(Sender, SQL);
    emit ExecuteHeard(Sender, SQL);
}

void TMetadataList::DatabaseChange(TObject* Sender)
{
    if (OnChange.Assigned())
        OnChange(Sender);
    emit ChangeHeard(Sender);
}

void TMetadataList::NotifyObservers(TObject* item, TKivCollectionNotification action)
{
    auto* model = dynamic_cast<TDLSQLiteMetadata*>(item);
    if (model && IsLeaving(action)) {
        // The alias is read while the model is still usable, and both layout texts go with it, so
        // a database opened later under this alias does not inherit them.
        const QString alias = model->GetAliasName();
        FLayouts.remove(alias);
        FLayouts.remove(DiagramLayoutKey(alias));
    }
    // Observers hear of the change before the handlers are attached or detached below. Notices
    // without a model, such as vnListModified, end after this call.
    TKivObjectList<TDLSQLiteMetadata>::NotifyObservers(item, action);
    if (!model)
        return;
    if (action == vnAdded) {
        if (TDLSQLiteDatabaseExt* db = model->GetDatabase())
            db->AfterExecute = TSQLEvent(this, &TMetadataList::DatabaseAfterExecute);
        model->OnChange = TNotifyEvent(this, &TMetadataList::DatabaseChange);
    } else if (IsLeaving(action)) {
        // The connection can outlive the model for a moment, as CloseCurrentDatabase removes it
        // afterwards, so its handler is taken off here.
        if (TDLSQLiteDatabaseExt* db = model->GetDatabase())
            db->AfterExecute = TSQLEvent();
        model->OnChange = TNotifyEvent();
        BindModel(model, false);
    }
}

namespace {

class TLayoutCacheServiceFactory : public TServiceFactory
{
public:
    std::shared_ptr<IInterface> CreateService() override
    {
        // The list lives as long as the main view model keeps it; references handed out
        // here never free it.
        if (!ProcessList)
            return nullptr;
        return std::shared_ptr<IInterface>(static_cast<ILayoutCache*>(ProcessList), [](IInterface*) {});
    }
    std::span<const QUuid> ImplementedInterfaces() const override { return {&ILayoutCache::IID, 1}; }
};

} // namespace

void InitializeMetadataList()
{
    // The factory looks up the list only when a service is requested, so it may be registered
    // before a list exists.
    RegisterServiceFactory(std::unique_ptr<TServiceFactory, TObjectDeleter>(new TLayoutCacheServiceFactory));
}

// --- Reopening with a column choice ----------------------------------------------------------

namespace {

// Creates the fields in the order of names. Expects the data set closed, its old fields cleared
// and its field definitions up to date.
void AddColumnFields(TDLSQLDataSet& dataSet, const QStringList& names, const QStringList& chosen)
{
    const QString recordNumberName = RecordIndexFieldName.toString();
    const TFieldTypes supported = TDLBufferedData::ClassSupportedTypes();
    for (const QString& name : names) {
        if (name.compare(recordNumberName, Qt::CaseInsensitive) == 0) {
            // The record number is no column of the statement, so it is created as a calculated
            // read-only field and skips the definition lookup, which could not supply it.
            TField* field = dataSet.CreateField(recordNumberName, ftLargeint);
            field->SetFieldKind(fkCalculated);
            field->SetReadOnly(true);
            field->SetDisplayLabel(QStringLiteral("RecNo"));
            continue;
        }
        const TFieldDef* def = dataSet.FieldDefs().Find(name);
        // Key fields are added to the names unchecked, so one the statement does not return is
        // skipped here.
        if (!def)
            continue;
        // A type the buffer cannot hold is replaced by wide text, so the column still gets a
        // field.
        TField* field =
            dataSet.CreateField(def->Name, supported.Contains(def->DataType) ? def->DataType : ftWideString);
        field->SetSize(def->Size);
        const auto* sqliteDef = dynamic_cast<const TSQLiteFieldDef*>(def);
        // A definition of another class carries no scale and gets -1.
        const int scale = sqliteDef ? sqliteDef->Scale : -1;
        if (auto* floatField = dynamic_cast<TDLFloatField*>(field)) {
            floatField->SetScale(scale);
            // Scale 2 gives "0.00"; scale 0 or -1 gives an empty format.
            floatField->SetDisplayFormat(scale > 0 ? QStringLiteral("0.") + QString(scale, u'0') : QString());
        } else if (auto* currencyField = dynamic_cast<TDLCurrencyField*>(field)) {
            currencyField->SetScale(scale);
        }
        field->SetReadOnly((def->Attributes & faReadonly) != 0);
        // With a choice given, a field outside it exists but stays hidden, which is how added key
        // fields end up. An empty choice hides only columns flagged as hidden.
        field->SetVisible((def->Attributes & faHiddenCol) == 0 &&
                          (chosen.isEmpty() || chosen.contains(def->Name, Qt::CaseInsensitive)));
    }
}

} // namespace

void OpenDataSetWithColumns(TDLSQLDataSet& dataSet, const QStringList* columns, const QString& keyFields,
                            bool addRecordNumber)
{
    const TControlsDisabled disabled(&dataSet);
    dataSet.Close();
    dataSet.ClearFields();
    // Must precede the checks below, which compare the chosen names with the columns the statement
    // has now.
    dataSet.UpdateFieldDefs();
    const QString recordNumberName = RecordIndexFieldName.toString();
    QStringList chosen = columns ? *columns : QStringList();
    for (const QString& name : chosen) {
        if (name.compare(recordNumberName, Qt::CaseInsensitive) != 0 && !dataSet.FieldDefs().Find(name)) {
            // One unknown name discards the whole choice. The loop has to stop right here, because
            // it is iterating over the list just emptied.
            chosen.clear();
            break;
        }
    }
    QStringList names = chosen;
    if (names.isEmpty()) {
        // Applies only without a usable choice; a choice that wants the record number lists it
        // itself.
        if (addRecordNumber)
            names.append(recordNumberName);
        for (int i = 0; i < dataSet.FieldDefs().Count(); ++i)
            names.append(dataSet.FieldDefs()[i].Name);
    }
    if (!keyFields.isEmpty()) {
        QStringList keys;
        SplitIdentifierList(keyFields, keys);
        // With columns "a" and "b" and keys "id;a", only "id" is appended; it is not in the chosen
        // list, so its field is created hidden.
        for (const QString& key : keys)
            if (!names.contains(key, Qt::CaseInsensitive))
                names.append(key);
    }
    AddColumnFields(dataSet, names, chosen);
    try {
        dataSet.Open();
    } catch (const std::exception&) {
        // The choice no longer fits the statement: show what the statement gives.
        dataSet.Close();
        // The fields made for the choice have to go, or the second attempt would open with them
        // again. That attempt is outside the try block, so its exception reaches the caller.
        dataSet.ClearFields();
        dataSet.Open();
    }
    dataSet.First();
}
