/*
 * Presents the open SQLite databases as the nodes of a tree: it answers how many children a node
 * has, which they are, and the text, name and icon of each. A node is the metadata object itself,
 * so every query first classifies the object by type and then casts. Texts of tables, views and
 * virtual tables are built a whole database at a time and kept until the database's change count
 * or alias differs, or the list announces a change. Record counts arrive one by one and are
 * written into those texts, while a periodic poll and a hold event keep the busy icons current.
 */
#include "Dorvane.TreeViewAdapter.SQLiteMetadata.h"

#include <QSet>

#include <iterator>

namespace {

// The group texts are also the nodes' names, from which the tree builds node paths.
QString GroupText(int group)
{
    // Indexed by TGroup cast to int, as GroupIcons is, so both arrays must follow the order of
    // that enumeration and grow together with it.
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

// The node classes an object can belong to.
enum TNodeKind : unsigned
{
    // One bit per class, because an object can pass several casts at once: a table that is also a
    // TMetadataBaseItem carries both nkTable and nkSchemaItem. Tests therefore mask bits and never
    // compare the whole value.
    nkModel = 1u << 0,
    nkAttached = 1u << 1,
    nkTable = 1u << 2,
    nkView = 1u << 3,
    nkVirtualTable = 1u << 4,
    nkIndex = 1u << 5,
    nkTrigger = 1u << 6,
    nkField = 1u << 7,
    nkSchemaItem = 1u << 8,
    nkList = 1u << 9,
    // The kinds whose nodes are cached with their record counts. Indexes and triggers are named
    // too, but their texts are computed on each request.
    nkCounted = nkTable | nkView | nkVirtualTable,
    nkNamed = nkCounted | nkIndex | nkTrigger
};

// Tries every cast, so KindOf calls it once per dynamic type and remembers the answer. Null gives
// 0, since each dynamic_cast then yields null.
unsigned KindByCasts(const TObject* item)
{
    unsigned kind = 0;
    const auto add = [&kind](bool is, unsigned bit) { kind |= is ? bit : 0u; };
    add(dynamic_cast<const TDLSQLiteMetadata*>(item) != nullptr, nkModel);
    add(dynamic_cast<const TAttachedDatabase*>(item) != nullptr, nkAttached);
    add(dynamic_cast<const TSQLiteTableInfo*>(item) != nullptr, nkTable);
    add(dynamic_cast<const TSQLiteViewInfo*>(item) != nullptr, nkView);
    add(dynamic_cast<const TSQLiteVirtualTableInfo*>(item) != nullptr, nkVirtualTable);
    add(dynamic_cast<const TSQLiteIndexInfo*>(item) != nullptr, nkIndex);
    add(dynamic_cast<const TSQLiteTriggerInfo*>(item) != nullptr, nkTrigger);
    add(dynamic_cast<const TSQLiteFieldInfo*>(item) != nullptr, nkField);
    add(dynamic_cast<const TMetadataBaseItem*>(item) != nullptr, nkSchemaItem);
    add(dynamic_cast<const TKivObjectListBase*>(item) != nullptr, nkList);
    return kind;
}

// The class a child list of a table or view holds.
bool ListOf(const TObject* item, unsigned kind, const QMetaObject& itemClass)
{
    // The bit test must come first, because the static_cast below is valid only for an object that
    // passed the list cast.
    if (!(kind & nkList))
        return false;
    const QMetaObject* holds = static_cast<const TKivObjectListBase*>(item)->GetItemClass();
    return holds && holds->inherits(&itemClass);
}

// Appends " (count)" without a formatting pass.
void AppendCount(QString& text, std::int64_t count)
{
    // Filled from the end backwards. The longest result, " (-9223372036854775808)", takes 23
    // characters. For -12 the steps write ")", "2", "1", "-", "(" and the space, giving " (-12)".
    char16_t digits[24];
    char16_t* end = digits + std::size(digits);
    char16_t* at = end;
    *--at = u')';
    const bool negative = count < 0;
    // Negated digit by digit, so that the smallest 64-bit value needs no special case.
    do {
        // The remainder has the sign of the count, so -12 % 10 is -2 and is negated into the digit
        // 2. Testing the count after the division lets 0 still write one digit.
        const auto digit = int(count % 10);
        *--at = char16_t(u'0' + (negative ? -digit : digit));
        count /= 10;
    } while (count != 0);
    if (negative)
        *--at = u'-';
    *--at = u'(';
    *--at = u' ';
    text.append(reinterpret_cast<const QChar*>(at), end - at);
}

// The caption (the text's first CaptionSize characters) followed by the count, written
// over the old text when nothing else shares it: a pass over a large schema renews
// thousands of texts in a row.
void SetCountText(QString& text, qsizetype captionSize, std::int64_t count)
{
    constexpr qsizetype CountRoom = 23; // " (", 20 digits with the sign, ")"
    // Reusing the buffer is allowed only while no other QString shares it, so a text already
    // handed out by GetText stays as it was. A caption of 6 characters needs a capacity of at
    // least 29.
    if (text.isDetached() && text.capacity() >= captionSize + CountRoom) {
        text.truncate(captionSize);
    } else {
        // The caption is copied out before text is replaced, and the room for the longest count is
        // reserved so that the next count can take the branch above.
        QString fresh;
        fresh.reserve(captionSize + CountRoom);
        fresh.append(text.constData(), captionSize);
        text = std::move(fresh);
    }
    AppendCount(text, count);
}

} // namespace

QString CountKey(const QString& AliasName, const QString& ObjectName)
{
    // The null character keeps the two parts apart: without it "ab" with "c" and "a" with "bc"
    // would give the same key.
    return AliasName + QChar(0) + ObjectName;
}

// Connects the three sources of change that do not come from the metadata list: arriving record
// counts, the busy poll and the start of a database hold.
TTreeViewAdapterSQLiteMetadata::TTreeViewAdapterSQLiteMetadata()
    : FRecordCounter(new TRecordCounter), FAsync(CreateAsync())
{
    FRecordCounter->OnRecordCount =
        TRecordCountEvent(this, &TTreeViewAdapterSQLiteMetadata::RecordCountArrived);
    FAsync->DoEvery(TThreadBoolFunction([this] { return PollBusyStates(); }), BusyPollInterval);
    SetOnBeginHold(TBeginHoldEvent(this, &TTreeViewAdapterSQLiteMetadata::DatabaseHoldStarted));
}

// Callbacks are cut off before the state they use goes away. The record counter is freed last
// because SetMetadataList(nullptr) still calls it.
TTreeViewAdapterSQLiteMetadata::~TTreeViewAdapterSQLiteMetadata()
{
    // The handler is cleared only if it is still this adapter's; one installed later by someone
    // else stays in place.
    if (OnBeginHold() == TBeginHoldEvent(this, &TTreeViewAdapterSQLiteMetadata::DatabaseHoldStarted))
        SetOnBeginHold(TBeginHoldEvent());
    FAsync->StopAllTasks();
    FCountCache.clear();
    FBusyShown.clear();
    SetMetadataList(nullptr);
    DropNodes();
    FRecordCounter.reset();
}

// Anything that is not a TMetadataList, null included, leaves the tree without a root. The list is
// not subscribed to here and FObservedList stays as it is; while the two differ, BuildNodeOf
// caches nothing and texts are computed on each request.
void TTreeViewAdapterSQLiteMetadata::SetRoot(TObject* value)
{
    auto* list = dynamic_cast<TMetadataList*>(value);
    if (list == FMetadataList)
        return;
    FMetadataList = list;
    DropNodes();
    NotifyPropertyChanged(QStringLiteral("Root"));
}

// Moves the change subscription to the new list and passes that list to the record counter. Null
// is allowed and detaches the adapter.
void TTreeViewAdapterSQLiteMetadata::SetMetadataList(TMetadataList* value)
{
    if (FMetadataList)
        FMetadataList->RemoveObserver(
            TKivCollectionNotifyEvent(this, &TTreeViewAdapterSQLiteMetadata::MetadataListNotify));
    FMetadataList = value;
    // BuildNodeOf caches nodes only when this equals FMetadataList, since the cache relies on the
    // announcements of the subscribed list.
    FObservedList = value;
    DropNodes();
    FRecordCounter->SetMetadataList(value);
    if (FMetadataList)
        FMetadataList->AddObserver(
            TKivCollectionNotifyEvent(this, &TTreeViewAdapterSQLiteMetadata::MetadataListNotify));
    NotifyPropertyChanged(QStringLiteral("MetadataList"));
}

// The options set through here decide which nodes exist, not what they say. GetItemCount and
// GetItem read them on each call, so the node cache need not be dropped.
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

// Switching off also empties the count cache and renews the texts before the property change is
// announced, so whoever listens to it reads captions without counts.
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

// Recognises a group node by the address of its list, which is compared with the five lists of
// every open database and then of its attached ones. The search is linear, so GetName and
// GetIconName try the cheaper tests first.
TTreeViewAdapterSQLiteMetadata::TGroup TTreeViewAdapterSQLiteMetadata::GroupOf(const TObject* list,
                                                                               unsigned kind) const
{
    if (!FMetadataList || !(kind & nkList))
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

// Number of children of a database node, which must agree with ObjectSetItem. Grouped by type, it
// counts the group nodes even when they are empty: 3, or 5 with system and shadow tables shown.
// Otherwise it adds up the objects: 4 tables, 1 virtual table and 2 views give 7.
int TTreeViewAdapterSQLiteMetadata::ObjectSetSize(const ISQLiteDB& db) const
{
    const int extra = (FShowSystemTables ? 1 : 0) + (FShowShadowTables ? 1 : 0);
    if (FGroupObjectsByType)
        return 3 + extra;
    return db.GetUserTables()->Count() + db.GetVirtualTables()->Count() + db.GetViews()->Count() +
           (FShowSystemTables ? db.GetSystemTables()->Count() : 0) +
           (FShowShadowTables ? db.GetShadowTables()->Count() : 0);
}

// The child at an index from 0 to ObjectSetSize - 1, in the order tables, virtual tables, views,
// system tables, shadow tables.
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
            // Position 3 belongs to the system tables when they are shown; with only the shadow
            // tables shown, these move up from 4 to 3.
            return FShowSystemTables ? static_cast<TObject*>(db.GetSystemTables()) : db.GetShadowTables();
        case 4:
            return db.GetShadowTables();
        default:
            return nullptr;
        }
    }
    // The flat view treats the lists as one sequence, with null for a hidden one. With 4 tables, 1
    // virtual table and 2 views, index 5 becomes 1 after the tables and 0 after the virtual
    // tables, which is the first view.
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

// Remembers the kind per dynamic type, so a large schema needs the casts only for its few classes.
// The item must be alive, because typeid reads its actual type.
unsigned TTreeViewAdapterSQLiteMetadata::KindOf(const TObject* item) const
{
    if (!item)
        return 0;
    const std::type_info* type = &typeid(*item);
    for (const auto& [known, kind] : FKinds)
        if (known == type)
            return kind;
    const unsigned kind = KindByCasts(item);
    FKinds.emplace_back(type, kind);
    return kind;
}

// Must be kept in step with GetItem, which produces the children counted here. A table has three
// fixed child lists and a view two, shown even when empty; null and unknown objects have no
// children.
int TTreeViewAdapterSQLiteMetadata::GetItemCount(TObject* parent) const
{
    const unsigned kind = KindOf(parent);
    if (kind & nkModel) {
        auto* model = static_cast<TDLSQLiteMetadata*>(parent);
        return FGroupObjectsByAttached ? model->GetAttachedDatabases()->Count() : ObjectSetSize(*model);
    }
    if (kind & nkAttached)
        return ObjectSetSize(*static_cast<TAttachedDatabase*>(parent));
    if (kind & nkTable)
        return FShowObjectDetails ? 3 : 0;
    if (kind & nkView)
        return FShowObjectDetails ? 2 : 0;
    if (kind & nkList)
        return static_cast<TKivObjectListBase*>(parent)->Count();
    return 0;
}

// ShowObjectDetails is not consulted here; only GetItemCount hides the detail lists. The array
// order of the lists is the order of the nodes on screen.
TObject* TTreeViewAdapterSQLiteMetadata::GetItem(TObject* parent, int index) const
{
    const unsigned kind = KindOf(parent);
    if (kind & nkModel) {
        auto* model = static_cast<TDLSQLiteMetadata*>(parent);
        return FGroupObjectsByAttached ? model->GetAttachedDatabases()->Items(index)
                                       : ObjectSetItem(*model, index);
    }
    if (kind & nkAttached)
        return ObjectSetItem(*static_cast<TAttachedDatabase*>(parent), index);
    if (kind & nkTable) {
        auto* table = static_cast<TSQLiteTableInfo*>(parent);
        TObject* lists[] = {table->GetFields(), table->GetIndexes(), table->GetTriggers()};
        return index >= 0 && index < 3 ? lists[index] : nullptr;
    }
    if (kind & nkView) {
        auto* view = static_cast<TSQLiteViewInfo*>(parent);
        TObject* lists[] = {view->GetFields(), view->GetTriggers()};
        return index >= 0 && index < 2 ? lists[index] : nullptr;
    }
    if (kind & nkList) {
        auto* list = static_cast<TKivObjectListBase*>(parent);
        return index >= 0 && index < list->Count() ? list->GetItem(index) : nullptr;
    }
    return nullptr;
}

// Returns a pointer so that null can mean "not counted" as distinct from a count of 0. It points
// into the cache and must be used before the cache changes. Objects not owned by an open
// database's model get no count.
const std::int64_t* TTreeViewAdapterSQLiteMetadata::CachedCount(const TMetadataBaseItem* item,
                                                                const QString& name) const
{
    if (FCountCache.isEmpty())
        return nullptr;
    const TObject* owner = item->GetOwner();
    if (!(KindOf(owner) & nkModel))
        return nullptr;
    const auto counts = FCountCache.constFind(static_cast<const TDLSQLiteMetadata*>(owner)->GetAliasName());
    if (counts == FCountCache.constEnd())
        return nullptr;
    const auto it = counts->constFind(name);
    return it != counts->constEnd() ? &*it : nullptr;
}

// Builds caption and count from scratch. An unquoted name of order items with a count of 12 gives
// "order items (12)" and a caption size of 11, which SetCountText later uses to replace just the
// count.
QString TTreeViewAdapterSQLiteMetadata::ObjectNodeText(const TMetadataBaseItem* item,
                                                       qsizetype* captionSize) const
{
    const QString name = item->GetName();
    QString text = UnquoteIdentifier(name);
    if (captionSize)
        *captionSize = text.size();
    if (const std::int64_t* count = CachedCount(item, name))
        AppendCount(text, *count);
    return text;
}

// A changed schema or a renamed alias outdates all nodes of the database at once. Model is
// dereferenced, so entries must be dropped before a database goes away.
bool TTreeViewAdapterSQLiteMetadata::IsCurrent(const TModelNodes& nodes)
{
    return nodes.ChangeCount == nodes.Model->ChangeCount() && nodes.Alias == nodes.Model->GetAliasName();
}

// Gives the item's node if it is built and still current, and never builds one. The item serves
// only as a key here.
const TTreeViewAdapterSQLiteMetadata::TObjectNode*
TTreeViewAdapterSQLiteMetadata::CachedNode(const TObject* item) const
{
    if (FObjectNodes.isEmpty())
        return nullptr;
    // A walk asks for a node's text and then its icon.
    if (item != FLastItem) {
        FLastItem = item;
        FLastNode = FObjectNodes.value(item);
    }
    // The remembered answer may be null as well, so whatever changes FObjectNodes must call
    // ForgetLastNode. Currency is checked on every call, because the schema can change between two
    // requests for the same item.
    const TObjectNode* node = FLastNode;
    return node && IsCurrent(*node->Nodes) ? node : nullptr;
}

// Builds or renews the nodes of the item's whole database, so the first text requested pays for
// all the others. Null means that the item cannot be cached and the caller must compute its text
// itself.
const TTreeViewAdapterSQLiteMetadata::TObjectNode*
TTreeViewAdapterSQLiteMetadata::BuildNodeOf(const TMetadataBaseItem* item) const
{
    // Only the observed list announces the removals after which an entry must go.
    const TObject* owner = item->GetOwner();
    if (!FMetadataList || FMetadataList != FObservedList || !(KindOf(owner) & nkModel))
        return nullptr;
    const auto* model = static_cast<const TDLSQLiteMetadata*>(owner);
    if (FMetadataList->IndexOf(model) < 0)
        return nullptr;
    TModelNodes* nodes = nullptr;
    for (const auto& known : FModelNodes)
        if (known->Model == model)
            nodes = known.get();
    if (!nodes) {
        // Held through a pointer because each node points back to its TModelNodes, whose address
        // must survive growth of the vector.
        FModelNodes.push_back(std::make_unique<TModelNodes>());
        nodes = FModelNodes.back().get();
        nodes->Model = model;
        RebuildNodes(*nodes);
    } else if (!IsCurrent(*nodes)) {
        RebuildNodes(*nodes);
    }
    return FObjectNodes.value(item);
}

// Replaces the nodes of one database and leaves the others alone.
void TTreeViewAdapterSQLiteMetadata::RebuildNodes(TModelNodes& nodes) const
{
    ForgetLastNode();
    // These entries point into nodes.Nodes and are read to find their owner, so they must be
    // erased before that vector is cleared.
    for (auto it = FObjectNodes.begin(); it != FObjectNodes.end();)
        it = (*it)->Nodes == &nodes ? FObjectNodes.erase(it) : std::next(it);
    nodes.Nodes.clear();
    nodes.ByName.clear();
    nodes.Counts = nullptr; // the alias may change
    nodes.ChangeCount = nodes.Model->ChangeCount();
    nodes.Alias = nodes.Model->GetAliasName();
    const TKivObjectListBase* lists[] = {nodes.Model->GetTables(), nodes.Model->GetViews(),
                                         nodes.Model->GetVirtualTables()};
    for (const TKivObjectListBase* list : lists)
        for (int i = 0; i < list->Count(); ++i) {
            TObject* item = list->GetItem(i);
            const unsigned kind = KindOf(item);
            if (!(kind & nkCounted))
                continue;
            auto* object = static_cast<TMetadataBaseItem*>(item);
            // Objects in these lists with another owner are left out; their texts are computed on
            // request.
            if (object->GetOwner() != nodes.Model)
                continue;
            qsizetype captionSize = 0;
            QString text = ObjectNodeText(object, &captionSize);
            nodes.Nodes.push_back(
                TObjectNode{&nodes, object, kind, object->GetName(), std::move(text), captionSize});
        }
    // A second pass, because the addresses of the nodes are final only once the vector has stopped
    // growing. When names repeat, ByName keeps the first, in the order tables, views, virtual
    // tables, while FObjectNodes holds every object.
    for (qsizetype i = 0; i < qsizetype(nodes.Nodes.size()); ++i) {
        TObjectNode& node = nodes.Nodes[std::size_t(i)];
        // A copy of its own: keys made one after another lie together in memory,
        // where the names lie scattered among their objects.
        if (!nodes.ByName.contains(node.Name))
            nodes.ByName.insert(QString(node.Name.constData(), node.Name.size()), i);
        FObjectNodes.insert(node.Object, &node);
    }
}

// The remembered last item goes too: its address could be reused by a new object, and its node is
// freed here.
void TTreeViewAdapterSQLiteMetadata::DropNodes() const noexcept
{
    ForgetLastNode();
    FObjectNodes.clear();
    FModelNodes.clear();
}

// The text on screen, count included. A cached node answers at once; otherwise tables, views and
// virtual tables cause their database's nodes to be built, and the rest is computed directly.
QString TTreeViewAdapterSQLiteMetadata::GetText(TObject* item) const
{
    if (const TObjectNode* node = CachedNode(item))
        return node->Text;
    const unsigned kind = KindOf(item);
    if (kind & nkSchemaItem) {
        if (kind & nkCounted)
            if (const TObjectNode* node = BuildNodeOf(static_cast<TMetadataBaseItem*>(item)))
                return node->Text;
        return kind & nkNamed ? ObjectNodeText(static_cast<TMetadataBaseItem*>(item)) : QString();
    }
    if (kind & nkField) {
        auto* field = static_cast<TSQLiteFieldInfo*>(item);
        // The two-argument arg() replaces both places in one pass, so a column name that itself
        // contains "%2" is left intact.
        return QStringLiteral("%1: %2").arg(QuoteIdentifier(field->GetFieldName()), field->GetFullSQLType());
    }
    return GetName(item);
}

// The stable name of a node. For a table it is the stored name without the count, so a path built
// from it does not change when a count arrives.
QString TTreeViewAdapterSQLiteMetadata::GetName(TObject* item) const
{
    if (const TObjectNode* node = CachedNode(item))
        return node->Name;
    const unsigned kind = KindOf(item);
    if (kind & nkModel)
        return static_cast<TDLSQLiteMetadata*>(item)->GetAliasName();
    if (kind & nkAttached)
        return static_cast<TAttachedDatabase*>(item)->DatabaseName;
    if (kind & nkField)
        return GetText(item);
    if (kind & nkSchemaItem)
        return kind & nkNamed ? static_cast<TMetadataBaseItem*>(item)->GetName() : QString();
    // The root is a list too; answering here spares it the search through all databases in
    // GroupOf.
    if (item == FMetadataList)
        return {};
    if (ListOf(item, kind, TBaseFieldInfo::staticMetaObject))
        return QStringLiteral("Columns");
    if (ListOf(item, kind, TBaseIndexInfo::staticMetaObject))
        return QStringLiteral("Indexes");
    if (ListOf(item, kind, TBaseTriggerInfo::staticMetaObject))
        return QStringLiteral("Triggers");
    return GroupText(int(GroupOf(item, kind)));
}

QString TTreeViewAdapterSQLiteMetadata::GetIconName(TObject* item) const
{
    const TObjectNode* node = CachedNode(item);
    const unsigned kind = node ? node->Kind : KindOf(item);
    // Tables first: they are most of the nodes of a large schema.
    if (kind & nkTable)
        return QStringLiteral("pngTable");
    if (kind & nkModel) {
        auto* model = static_cast<TDLSQLiteMetadata*>(item);
        const TDLSQLiteDatabaseExt* db = model->GetDatabase();
        if (!db || db->GetStatus() != dsConnected)
            return QStringLiteral("pngDatabaseAccessError");
        // The state last announced to the tree wins over the live one, so the icon matches what
        // PollBusyStates or DatabaseHoldStarted recorded. The database is asked directly only
        // before the first record.
        const auto shown = FBusyShown.constFind(model);
        const bool busy = shown != FBusyShown.constEnd() ? *shown : db->Busy();
        return busy ? QStringLiteral("pngDatabaseBusy") : QStringLiteral("pngDatabaseConnected");
    }
    if (kind & nkAttached)
        return QStringLiteral("pngFileAttach");
    if (kind & nkView)
        return QStringLiteral("pngView");
    if (kind & nkVirtualTable)
        return QStringLiteral("pngVirtualTable");
    if ((kind & nkField) || ListOf(item, kind, TBaseFieldInfo::staticMetaObject))
        return QStringLiteral("pngColumns");
    if ((kind & nkIndex) || ListOf(item, kind, TBaseIndexInfo::staticMetaObject))
        return QStringLiteral("pngIndexes");
    if ((kind & nkTrigger) || ListOf(item, kind, TBaseTriggerInfo::staticMetaObject))
        return QStringLiteral("pngTrigger");
    if (item == FMetadataList)
        return {};
    return GroupIcons[int(GroupOf(item, kind))];
}

// Stores one count, then renews the text of the object it belongs to. The quick way goes through
// built nodes and their name index; the other searches the metadata list.
void TTreeViewAdapterSQLiteMetadata::RecordCountArrived(TObject*, const QString& AliasName,
                                                        const QString& ObjectName, std::int64_t Count)
{
    // Nodes built for a database under this very alias stand for it being open: no search
    // of the list for each of a pass's thousands of counts.
    TModelNodes* nodes = nullptr;
    for (const auto& known : FModelNodes)
        if (known->Alias == AliasName && IsCurrent(*known)) {
            nodes = known.get();
            break;
        }
    const bool ownAlias = nodes != nullptr;
    // A count of a database no longer open (closed, or renamed while it was counted) is
    // dropped: kept, it would show under the next database opened with that alias.
    TDLSQLiteMetadata* model = nullptr;
    if (!ownAlias) {
        model = FMetadataList ? FMetadataList->FindAlias(AliasName) : nullptr;
        if (!model)
            return;
        for (const auto& known : FModelNodes)
            if (known->Model == model && IsCurrent(*known))
                nodes = known.get();
    }
    // The alias's counts are found once per database rather than once per count.
    QHash<QString, std::int64_t>* cached =
        ownAlias && nodes->Counts && nodes->CountsShape == FCountCacheShape ? nodes->Counts : nullptr;
    if (!cached) {
        // Adding an alias can move the inner hashes, so a grown size raises FCountCacheShape,
        // which outdates the Counts pointers held by all nodes. The pointer just obtained is
        // stamped after that and stays usable.
        const qsizetype aliases = FCountCache.size();
        cached = &FCountCache[AliasName];
        if (FCountCache.size() != aliases)
            ++FCountCacheShape;
        if (ownAlias) {
            nodes->Counts = cached;
            nodes->CountsShape = FCountCacheShape;
        }
    }
    QHash<QString, std::int64_t>& counts = *cached;
    bool changed = true;
    if (const auto known = counts.find(ObjectName); known != counts.end()) {
        changed = *known != Count;
        *known = Count;
    } else {
        counts.insert(ObjectName, Count);
    }
    const qsizetype at = nodes ? nodes->ByName.value(ObjectName, -1) : -1;
    if (at >= 0) {
        TObjectNode& node = nodes->Nodes[std::size_t(at)];
        // The object's own name under the database's own alias: the count its text
        // shows. Otherwise the text is read the long way.
        if (AliasName != nodes->Alias)
            node.Text = ObjectNodeText(node.Object);
        else if (changed)
            SetCountText(node.Text, node.CaptionSize, Count);
        DoTextChange(node.Object);
        return;
    }
    // Reached with a known alias but a name the index lacks. Nodes exist only while there is a
    // list, so FMetadataList needs no test here.
    if (!model)
        model = FMetadataList->FindAlias(AliasName);
    TMetadataBaseItem* object = nullptr;
    if (!model || !model->FindObject(ObjectName, object))
        return;
    // Without a built node there is nothing to correct: the text is made from the cache when the
    // tree asks for it.
    if (TObjectNode* node = FObjectNodes.value(object))
        node->Text = ObjectNodeText(object);
    DoTextChange(object);
}

// The nodes are dropped before any text change is announced, because their texts contain the old
// counts and a listener may read them at once.
void TTreeViewAdapterSQLiteMetadata::ClearRecordCounts()
{
    FCountCache.clear();
    ++FCountCacheShape;
    DropNodes();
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

// Passes the list's changes on to the tree's observers. The order matters: nodes are dropped
// first, since observers may ask for texts during the call.
void TTreeViewAdapterSQLiteMetadata::MetadataListNotify(TObject*, TObject* Item,
                                                        TKivCollectionNotification Action)
{
    // Whatever changed, no node built before may be read again: a database may be gone.
    DropNodes();
    NotifyObservers(Item, Action);
    // Forgets the busy state of a database that left, so a later model at the same address does
    // not inherit it. An item of another class casts to null, for which there is no entry.
    if ((Action == vnRemoved || Action == vnExtracted) && Item)
        FBusyShown.remove(dynamic_cast<TDLSQLiteMetadata*>(Item));
    if (Action == vnRemoved || Action == vnExtracted || Action == vnModified || Action == vnListModified ||
        Action == vnEndUpdate) {
        PruneRecordCounts();
        PruneBusyStates();
    }
}

// Removes counts of objects that no longer exist. Names are compared in lower case, so alias
// "Main" with "Users" matches "main" with "users". Without a list the key set is empty and all
// counts go.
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
    for (auto counts = FCountCache.begin(); counts != FCountCache.end();) {
        for (auto it = counts->begin(); it != counts->end();)
            it =
                keys.contains(CountKey(counts.key(), it.key()).toLower()) ? std::next(it) : counts->erase(it);
        if (!counts->isEmpty()) {
            ++counts;
            continue;
        }
        // Erasing an alias can move the remaining hashes, so pointers kept to them must be
        // outdated, just as after an insertion.
        counts = FCountCache.erase(counts);
        ++FCountCacheShape;
    }
}

void TTreeViewAdapterSQLiteMetadata::PruneBusyStates()
{
    for (auto it = FBusyShown.begin(); it != FBusyShown.end();)
        it = FMetadataList && FMetadataList->IndexOf(it.key()) >= 0 ? std::next(it) : FBusyShown.erase(it);
}

// Run at each BusyPollInterval; announces only databases whose state differs from the one shown.
// Nothing is recorded while the window is minimized, so the first poll afterwards catches up.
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
        // Recorded before the announcement, because GetIconName reads this entry. If the
        // announcement throws, the state counts as shown and is not announced again until it
        // changes.
        FBusyShown.insert(model, busy);
        try {
            DoTextChange(model);
        } catch (...) {
            // The tree keeps the icon it had.
        }
    }
    return true;
}

// Shows the busy icon at once instead of at the next poll, and does nothing if it is shown
// already. The return to idle is left to PollBusyStates.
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
