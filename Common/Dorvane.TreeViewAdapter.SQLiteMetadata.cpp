#include "Dorvane.TreeViewAdapter.SQLiteMetadata.h"

#include <QSet>

namespace {

// The group texts are also the nodes' names, from which the tree builds node paths.
QString GroupText(int group)
{
    static const QString texts[] = {QString(),
                                    QStringLiteral("Tables"),
                                    QStringLiteral("Virtual Tables"),
                                    QStringLiteral("Views"),
                                    QStringLiteral("System Tables"),
                                    QStringLiteral("Shadow Tables")};
    return texts[group];
}

const QString GroupIcons[] = {QString(),
                              QStringLiteral("pngTables"),
                              QStringLiteral("pngVirtualTables"),
                              QStringLiteral("pngViews"),
                              QStringLiteral("pngTables"),
                              QStringLiteral("pngTables")};

// The class a child list of a table or view holds.
bool ListOf(const TObject* item, const QMetaObject& itemClass)
{
    const auto* list = dynamic_cast<const TKivObjectListBase*>(item);
    const QMetaObject* holds = list ? list->GetItemClass() : nullptr;
    return holds && holds->inherits(&itemClass);
}

TDLSQLiteMetadata* ModelOwner(const TCloneableItem* item)
{
    return dynamic_cast<TDLSQLiteMetadata*>(item->GetOwner());
}

bool IsCounted(const TObject* item)
{
    return dynamic_cast<const TSQLiteTableInfo*>(item) || dynamic_cast<const TSQLiteViewInfo*>(item) ||
           dynamic_cast<const TSQLiteVirtualTableInfo*>(item);
}

} // namespace

QString CountKey(const QString& AliasName, const QString& ObjectName)
{
    return AliasName + QChar(0) + ObjectName;
}

TTreeViewAdapterSQLiteMetadata::TTreeViewAdapterSQLiteMetadata()
    : FRecordCounter(new TRecordCounter), FAsync(CreateAsync())
{
    FRecordCounter->OnRecordCount =
        TRecordCountEvent(this, &TTreeViewAdapterSQLiteMetadata::RecordCountArrived);
    FAsync->DoEvery(TThreadBoolFunction([this] { return PollBusyStates(); }), BusyPollInterval);
    SetOnBeginHold(TBeginHoldEvent(this, &TTreeViewAdapterSQLiteMetadata::DatabaseHoldStarted));
}

TTreeViewAdapterSQLiteMetadata::~TTreeViewAdapterSQLiteMetadata()
{
    if (OnBeginHold() == TBeginHoldEvent(this, &TTreeViewAdapterSQLiteMetadata::DatabaseHoldStarted))
        SetOnBeginHold(TBeginHoldEvent());
    FAsync->StopAllTasks();
    FCountCache.clear();
    FBusyShown.clear();
    SetMetadataList(nullptr);
    FRecordCounter.reset();
}

void TTreeViewAdapterSQLiteMetadata::SetRoot(TObject* value)
{
    auto* list = dynamic_cast<TMetadataList*>(value);
    if (list == FMetadataList)
        return;
    FMetadataList = list;
    NotifyPropertyChanged(QStringLiteral("Root"));
}

void TTreeViewAdapterSQLiteMetadata::SetMetadataList(TMetadataList* value)
{
    if (FMetadataList)
        FMetadataList->RemoveObserver(
            TKivCollectionNotifyEvent(this, &TTreeViewAdapterSQLiteMetadata::MetadataListNotify));
    FMetadataList = value;
    FRecordCounter->SetMetadataList(value);
    if (FMetadataList)
        FMetadataList->AddObserver(
            TKivCollectionNotifyEvent(this, &TTreeViewAdapterSQLiteMetadata::MetadataListNotify));
    NotifyPropertyChanged(QStringLiteral("MetadataList"));
}

void TTreeViewAdapterSQLiteMetadata::SetOption(bool& field, bool value, const QString& name)
{
    SetAndNotify(field, value, name);
}

void TTreeViewAdapterSQLiteMetadata::SetShowObjectDetails(bool value)
{
    SetOption(FShowObjectDetails, value, QStringLiteral("ShowObjectDetails"));
}

void TTreeViewAdapterSQLiteMetadata::SetGroupObjectsByType(bool value)
{
    SetOption(FGroupObjectsByType, value, QStringLiteral("GroupObjectsByType"));
}

void TTreeViewAdapterSQLiteMetadata::SetGroupObjectsByAttached(bool value)
{
    SetOption(FGroupObjectsByAttached, value, QStringLiteral("GroupObjectsByAttached"));
}

void TTreeViewAdapterSQLiteMetadata::SetShowSystemTables(bool value)
{
    SetOption(FShowSystemTables, value, QStringLiteral("ShowSystemTables"));
}

void TTreeViewAdapterSQLiteMetadata::SetShowShadowTables(bool value)
{
    SetOption(FShowShadowTables, value, QStringLiteral("ShowShadowTables"));
}

void TTreeViewAdapterSQLiteMetadata::SetShowRecordCounts(bool value)
{
    if (value == FShowRecordCounts)
        return;
    FShowRecordCounts = value;
    FRecordCounter->SetEnabled(value);
    if (!value)
        ClearRecordCounts();
    NotifyPropertyChanged(QStringLiteral("ShowRecordCounts"));
}

TTreeViewAdapterSQLiteMetadata::TGroup TTreeViewAdapterSQLiteMetadata::GroupOf(const TObject* list) const
{
    if (!FMetadataList || !dynamic_cast<const TKivObjectListBase*>(list))
        return TGroup::None;
    const auto groupIn = [list](const ISQLiteDB& db) {
        if (list == db.GetUserTables())
            return TGroup::UserTables;
        if (list == db.GetVirtualTables())
            return TGroup::VirtualTables;
        if (list == db.GetViews())
            return TGroup::Views;
        if (list == db.GetSystemTables())
            return TGroup::SystemTables;
        if (list == db.GetShadowTables())
            return TGroup::ShadowTables;
        return TGroup::None;
    };
    for (int i = 0; i < FMetadataList->Count(); ++i) {
        const TDLSQLiteMetadata* model = FMetadataList->Items(i);
        if (TGroup group = groupIn(*model); group != TGroup::None)
            return group;
        const TAttachedDatabases& attached = *model->GetAttachedDatabases();
        for (int a = 0; a < attached.Count(); ++a)
            if (TGroup group = groupIn(*attached.Items(a)); group != TGroup::None)
                return group;
    }
    return TGroup::None;
}

int TTreeViewAdapterSQLiteMetadata::ObjectSetSize(const ISQLiteDB& db) const
{
    const int extra = (FShowSystemTables ? 1 : 0) + (FShowShadowTables ? 1 : 0);
    if (FGroupObjectsByType)
        return 3 + extra;
    return db.GetUserTables()->Count() + db.GetVirtualTables()->Count() + db.GetViews()->Count() +
           (FShowSystemTables ? db.GetSystemTables()->Count() : 0) +
           (FShowShadowTables ? db.GetShadowTables()->Count() : 0);
}

TObject* TTreeViewAdapterSQLiteMetadata::ObjectSetItem(const ISQLiteDB& db, int index) const
{
    if (FGroupObjectsByType) {
        switch (index) {
        case 0:
            return db.GetUserTables();
        case 1:
            return db.GetVirtualTables();
        case 2:
            return db.GetViews();
        case 3:
            return FShowSystemTables ? static_cast<TObject*>(db.GetSystemTables()) : db.GetShadowTables();
        case 4:
            return db.GetShadowTables();
        default:
            return nullptr;
        }
    }
    const TKivObjectListBase* runs[] = {db.GetUserTables(), db.GetVirtualTables(), db.GetViews(),
                                        FShowSystemTables ? db.GetSystemTables() : nullptr,
                                        FShowShadowTables ? db.GetShadowTables() : nullptr};
    for (const TKivObjectListBase* run : runs) {
        if (!run)
            continue;
        if (index < run->Count())
            return run->GetItem(index);
        index -= run->Count();
    }
    return nullptr;
}

int TTreeViewAdapterSQLiteMetadata::GetItemCount(TObject* parent) const
{
    if (auto* model = dynamic_cast<TDLSQLiteMetadata*>(parent))
        return FGroupObjectsByAttached ? model->GetAttachedDatabases()->Count() : ObjectSetSize(*model);
    if (auto* attached = dynamic_cast<TAttachedDatabase*>(parent))
        return ObjectSetSize(*attached);
    if (dynamic_cast<TSQLiteTableInfo*>(parent))
        return FShowObjectDetails ? 3 : 0;
    if (dynamic_cast<TSQLiteViewInfo*>(parent))
        return FShowObjectDetails ? 2 : 0;
    if (auto* list = dynamic_cast<TKivObjectListBase*>(parent))
        return list->Count();
    return 0;
}

TObject* TTreeViewAdapterSQLiteMetadata::GetItem(TObject* parent, int index) const
{
    if (auto* model = dynamic_cast<TDLSQLiteMetadata*>(parent))
        return FGroupObjectsByAttached ? model->GetAttachedDatabases()->Items(index)
                                       : ObjectSetItem(*model, index);
    if (auto* attached = dynamic_cast<TAttachedDatabase*>(parent))
        return ObjectSetItem(*attached, index);
    if (auto* table = dynamic_cast<TSQLiteTableInfo*>(parent)) {
        TObject* lists[] = {table->GetFields(), table->GetIndexes(), table->GetTriggers()};
        return index >= 0 && index < 3 ? lists[index] : nullptr;
    }
    if (auto* view = dynamic_cast<TSQLiteViewInfo*>(parent)) {
        TObject* lists[] = {view->GetFields(), view->GetTriggers()};
        return index >= 0 && index < 2 ? lists[index] : nullptr;
    }
    if (auto* list = dynamic_cast<TKivObjectListBase*>(parent))
        return index >= 0 && index < list->Count() ? list->GetItem(index) : nullptr;
    return nullptr;
}

QString TTreeViewAdapterSQLiteMetadata::ObjectNodeText(TMetadataBaseItem* item, const QString& name) const
{
    QString text = UnquoteIdentifier(name);
    if (const TDLSQLiteMetadata* model = ModelOwner(item)) {
        const auto it = FCountCache.constFind(CountKey(model->GetAliasName(), name));
        if (it != FCountCache.constEnd())
            text += QStringLiteral(" (%1)").arg(*it);
    }
    return text;
}

QString TTreeViewAdapterSQLiteMetadata::GetText(TObject* item) const
{
    if (auto* object = dynamic_cast<TMetadataBaseItem*>(item)) {
        if (IsCounted(object) || dynamic_cast<TSQLiteIndexInfo*>(object) ||
            dynamic_cast<TSQLiteTriggerInfo*>(object))
            return ObjectNodeText(object, object->GetName());
        return {};
    }
    if (auto* field = dynamic_cast<TSQLiteFieldInfo*>(item))
        return QStringLiteral("%1: %2").arg(QuoteIdentifier(field->GetFieldName()), field->GetFullSQLType());
    return GetName(item);
}

QString TTreeViewAdapterSQLiteMetadata::GetName(TObject* item) const
{
    if (auto* model = dynamic_cast<TDLSQLiteMetadata*>(item))
        return model->GetAliasName();
    if (auto* attached = dynamic_cast<TAttachedDatabase*>(item))
        return attached->DatabaseName;
    if (auto* field = dynamic_cast<TSQLiteFieldInfo*>(item))
        return GetText(field);
    if (auto* object = dynamic_cast<TMetadataBaseItem*>(item))
        return IsCounted(object) || dynamic_cast<TSQLiteIndexInfo*>(object) ||
                       dynamic_cast<TSQLiteTriggerInfo*>(object)
                   ? object->GetName()
                   : QString();
    if (item == FMetadataList)
        return {};
    if (ListOf(item, TBaseFieldInfo::staticMetaObject))
        return QStringLiteral("Columns");
    if (ListOf(item, TBaseIndexInfo::staticMetaObject))
        return QStringLiteral("Indexes");
    if (ListOf(item, TBaseTriggerInfo::staticMetaObject))
        return QStringLiteral("Triggers");
    return GroupText(int(GroupOf(item)));
}

QString TTreeViewAdapterSQLiteMetadata::GetIconName(TObject* item) const
{
    // Tables first: they are most of the nodes of a large schema.
    if (dynamic_cast<TSQLiteTableInfo*>(item))
        return QStringLiteral("pngTable");
    if (auto* model = dynamic_cast<TDLSQLiteMetadata*>(item)) {
        const TDLSQLiteDatabaseExt* db = model->GetDatabase();
        if (!db || db->GetStatus() != dsConnected)
            return QStringLiteral("pngDatabaseAccessError");
        const auto shown = FBusyShown.constFind(model);
        const bool busy = shown != FBusyShown.constEnd() ? *shown : db->Busy();
        return busy ? QStringLiteral("pngDatabaseBusy") : QStringLiteral("pngDatabaseConnected");
    }
    if (dynamic_cast<TAttachedDatabase*>(item))
        return QStringLiteral("pngFileAttach");
    if (dynamic_cast<TSQLiteViewInfo*>(item))
        return QStringLiteral("pngView");
    if (dynamic_cast<TSQLiteVirtualTableInfo*>(item))
        return QStringLiteral("pngVirtualTable");
    if (dynamic_cast<TSQLiteFieldInfo*>(item) || ListOf(item, TBaseFieldInfo::staticMetaObject))
        return QStringLiteral("pngColumns");
    if (dynamic_cast<TSQLiteIndexInfo*>(item) || ListOf(item, TBaseIndexInfo::staticMetaObject))
        return QStringLiteral("pngIndexes");
    if (dynamic_cast<TSQLiteTriggerInfo*>(item) || ListOf(item, TBaseTriggerInfo::staticMetaObject))
        return QStringLiteral("pngTrigger");
    if (item == FMetadataList)
        return {};
    return GroupIcons[int(GroupOf(item))];
}

void TTreeViewAdapterSQLiteMetadata::RecordCountArrived(TObject*, const QString& AliasName,
                                                        const QString& ObjectName, std::int64_t Count)
{
    FCountCache.insert(CountKey(AliasName, ObjectName), Count);
    TDLSQLiteMetadata* model = FMetadataList ? FMetadataList->FindAlias(AliasName) : nullptr;
    TMetadataBaseItem* object = nullptr;
    if (model && model->FindObject(ObjectName, object))
        DoTextChange(object);
}

void TTreeViewAdapterSQLiteMetadata::ClearRecordCounts()
{
    FCountCache.clear();
    if (!FMetadataList)
        return;
    for (int i = 0; i < FMetadataList->Count(); ++i) {
        TDLSQLiteMetadata* model = FMetadataList->Items(i);
        const TKivObjectListBase* lists[] = {model->GetTables(), model->GetViews(),
                                             model->GetVirtualTables()};
        for (const TKivObjectListBase* list : lists)
            for (int j = 0; j < list->Count(); ++j)
                DoTextChange(list->GetItem(j));
    }
}

void TTreeViewAdapterSQLiteMetadata::MetadataListNotify(TObject*, TObject* Item,
                                                        TKivCollectionNotification Action)
{
    NotifyObservers(Item, Action);
    if ((Action == vnRemoved || Action == vnExtracted) && Item)
        FBusyShown.remove(dynamic_cast<TDLSQLiteMetadata*>(Item));
    if (Action == vnRemoved || Action == vnExtracted || Action == vnModified || Action == vnListModified ||
        Action == vnEndUpdate) {
        PruneRecordCounts();
        PruneBusyStates();
    }
}

void TTreeViewAdapterSQLiteMetadata::PruneRecordCounts()
{
    if (!FShowRecordCounts || FCountCache.isEmpty())
        return;
    QSet<QString> keys;
    if (FMetadataList)
        for (int i = 0; i < FMetadataList->Count(); ++i) {
            const TDLSQLiteMetadata* model = FMetadataList->Items(i);
            const QString alias = model->GetAliasName();
            const TKivObjectListBase* lists[] = {model->GetTables(), model->GetViews(),
                                                 model->GetVirtualTables()};
            for (const TKivObjectListBase* list : lists)
                for (int j = 0; j < list->Count(); ++j)
                    keys.insert(CountKey(alias, static_cast<TMetadataBaseItem*>(list->GetItem(j))->GetName())
                                    .toLower());
        }
    for (auto it = FCountCache.begin(); it != FCountCache.end();)
        it = keys.contains(it.key().toLower()) ? std::next(it) : FCountCache.erase(it);
}

void TTreeViewAdapterSQLiteMetadata::PruneBusyStates()
{
    for (auto it = FBusyShown.begin(); it != FBusyShown.end();)
        it = FMetadataList && FMetadataList->IndexOf(it.key()) >= 0 ? std::next(it) : FBusyShown.erase(it);
}

bool TTreeViewAdapterSQLiteMetadata::PollBusyStates()
{
    if (!FMetadataList || FMainWindowMinimized)
        return true;
    for (int i = 0; i < FMetadataList->Count(); ++i) {
        TDLSQLiteMetadata* model = FMetadataList->Items(i);
        const TDLSQLiteDatabaseExt* db = model->GetDatabase();
        if (!db)
            continue;
        const bool busy = db->Busy();
        const auto shown = FBusyShown.constFind(model);
        if (shown != FBusyShown.constEnd() && *shown == busy)
            continue;
        FBusyShown.insert(model, busy);
        try {
            DoTextChange(model);
        } catch (...) {
            // The tree keeps the icon it had.
        }
    }
    return true;
}

void TTreeViewAdapterSQLiteMetadata::DatabaseHoldStarted(TDLSQLiteDatabase* Database)
{
    TDLSQLiteMetadata* model = FMetadataList ? FMetadataList->MetadataOfDatabase(Database) : nullptr;
    if (!model || FBusyShown.value(model, false))
        return;
    FBusyShown.insert(model, true);
    try {
        DoPaintNow(model);
    } catch (...) {
        // The tree keeps the icon it had.
    }
}
