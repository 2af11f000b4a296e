/*
 * Holds the in-memory model of a database schema: tables with their columns, indexes and triggers,
 * and views, all kept in observed lists. A change in a list comes back to its owner through an
 * observer, which sets or clears the item's owner and announces the property; for table columns it
 * also carries renames and deletions over to the indexes. The metadata root refreshes the lists,
 * splits tables into user and system ones and finds objects through a lazily built name index that
 * list changes invalidate. The sort functions at the end order objects so that referenced ones
 * come before those that refer to them.
 */
#include "Kiv.DbCommon.BaseMetadata.h"

#include "Kiv.DbCommon.BaseMetadata_p.h"
#include "Kiv.SQLite3.DDLCache.h"

#include <QHash>
#include <QScopedValueRollback>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Extraction counts as leaving just as removal does, although an extracted item lives on. A column
// that is merely taken out of its table therefore runs the same cascade as a deleted one.
bool IsLeaving(TKivCollectionNotification action)
{
    return action == vnRemoved || action == vnExtracted;
}

} // namespace

// ---------------------------------------------------------------------------------------
// TCloneableItem

TCloneableItem::TCloneableItem() = default;

TCloneableItem::~TCloneableItem() = default;

void TCloneableItem::SetOwner(TObject* value)
{
    SetAndNotify(FOwner, value, QStringLiteral("Owner"));
}

void TCloneableItem::CopyProperties(const TObject* source)
{
    // A null source fails the cast too, so it ends in the same exception as an object of a foreign
    // class.
    const auto* item = dynamic_cast<const TCloneableItem*>(source);
    if (!item)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    // Written straight to the field, so copying announces no Owner change, unlike SetOwner.
    FOwner = item->FOwner;
}

// ---------------------------------------------------------------------------------------
// TBaseConstraintInfo

TBaseConstraintInfo::TBaseConstraintInfo() = default;

void TBaseConstraintInfo::SetConstraintName(const QString& value)
{
    SetAndNotify(FConstraintName, value, QStringLiteral("ConstraintName"));
}

// ---------------------------------------------------------------------------------------
// TMetadataBaseItem

TMetadataBaseItem::TMetadataBaseItem() : FReferences(new TKivObjectList<TCloneableItem>(false))
{
    FReferences->AddObserver(TKivCollectionNotifyEvent(this, &TMetadataBaseItem::ReferencesChanged));
}

TMetadataBaseItem::~TMetadataBaseItem()
{
    // The event must name the same object and method as the one added in the constructor.
    // Detaching here, while the object is still whole, keeps the list from calling back into it
    // when the list itself is freed.
    FReferences->RemoveObserver(TKivCollectionNotifyEvent(this, &TMetadataBaseItem::ReferencesChanged));
}

QString TMetadataBaseItem::GetName() const
{
    return {};
}

int TMetadataBaseItem::GetSortOrder() const
{
    return 0;
}

QString TMetadataBaseItem::BuildDDL() const
{
    return {};
}

void TMetadataBaseItem::Clear()
{
    FReferences->Clear();
}

void TMetadataBaseItem::SetReferences(const TKivObjectListBase* value)
{
    CopyListFrom(*FReferences, value);
}

// DDL is a stored text, not one computed on reading. No setter here calls this, so after changing
// properties the caller has to run it before the text and its notification reflect them.
void TMetadataBaseItem::RefreshDDL()
{
    SetAndNotify(FDDL, BuildDDL(), QStringLiteral("DDL"));
}

void TMetadataBaseItem::ReferencesChanged(TObject*, TObject*, TKivCollectionNotification)
{
    // A listener that edits the references while it is being told about them would come back in
    // here; the flag drops such nested calls. The rollback object resets it even if a listener
    // throws.
    if (FNotifyingReferences)
        return;
    const QScopedValueRollback notifying(FNotifyingReferences, true);
    NotifyPropertyChanged(QStringLiteral("References"));
}

// ---------------------------------------------------------------------------------------
// TBaseFieldInfo

TBaseFieldInfo::TBaseFieldInfo() = default;

void TBaseFieldInfo::SetFieldName(const QString& value)
{
    // Setting the same name again must not start the rename cascade, so the check comes before
    // anything else.
    if (FFieldName == value)
        return;
    // The new name is in place before DoRename runs, so a handler that asks the field sees the new
    // name and gets the old one as an argument. The property notification comes last, when a table
    // has already updated its index columns.
    const QString oldName = std::exchange(FFieldName, value);
    DoRename(oldName, value);
    NotifyPropertyChanged(QStringLiteral("FieldName"));
}

void TBaseFieldInfo::SetSQLType(const QString& value)
{
    SetAndNotify(FSQLType, value, QStringLiteral("SQLType"));
}

void TBaseFieldInfo::SetSize(const QString& value)
{
    SetAndNotify(FSize, value, QStringLiteral("Size"));
}

void TBaseFieldInfo::SetPrecision(const QString& value)
{
    SetAndNotify(FPrecision, value, QStringLiteral("Precision"));
}

void TBaseFieldInfo::SetScale(const QString& value)
{
    SetAndNotify(FScale, value, QStringLiteral("Scale"));
}

void TBaseFieldInfo::SetDefaultValue(const QString& value)
{
    SetAndNotify(FDefaultValue, value, QStringLiteral("DefaultValue"));
}

void TBaseFieldInfo::SetNotNull(bool value)
{
    SetAndNotify(FNotNull, value, QStringLiteral("NotNull"));
}

// The scale counts only when there is a size: type DECIMAL with size 10 and scale 2 gives
// "DECIMAL(10, 2)", without the scale "DECIMAL(10)", and without the size plain "DECIMAL".
// Precision plays no part.
QString TBaseFieldInfo::GetFullSQLType() const
{
    if (FSize.isEmpty())
        return FSQLType;
    QString result = FSQLType + u'(' + FSize;
    if (!FScale.isEmpty())
        result += QStringLiteral(", ") + FScale;
    return result + u')';
}

void TBaseFieldInfo::DoRename(const QString& oldName, const QString& newName)
{
    if (OnRename.Assigned())
        OnRename(this, oldName, newName);
}

// ---------------------------------------------------------------------------------------
// TBaseIndexFieldInfo

TBaseIndexFieldInfo::TBaseIndexFieldInfo() = default;

void TBaseIndexFieldInfo::SetFieldName(const QString& value)
{
    SetAndNotify(FFieldName, value, QStringLiteral("FieldName"));
}

void TBaseIndexFieldInfo::SetSortOrder(const QString& value)
{
    SetAndNotify(FSortOrder, value, QStringLiteral("SortOrder"));
}

// ---------------------------------------------------------------------------------------
// TBaseIndexInfo

TBaseIndexInfo::TBaseIndexInfo() : FIndexFields(new TKivObjectList<TBaseIndexFieldInfo>)
{
    FIndexFields->AddObserver(TKivCollectionNotifyEvent(this, &TBaseIndexInfo::IndexFieldsChanged));
}

TBaseIndexInfo::~TBaseIndexInfo()
{
    FIndexFields->RemoveObserver(TKivCollectionNotifyEvent(this, &TBaseIndexInfo::IndexFieldsChanged));
}

void TBaseIndexInfo::Clear()
{
    TMetadataBaseItem::Clear();
    FIndexFields->Clear();
    SetIndexName(QString());
    SetOptions({});
    SetSQL(QString());
}

void TBaseIndexInfo::CopyProperties(const TObject* source)
{
    TMetadataBaseItem::CopyProperties(source);
    // A source that the base copy accepts but that is no index leaves the options as they were.
    // Name, columns and SQL are not copied at this level.
    if (const auto* index = dynamic_cast<const TBaseIndexInfo*>(source))
        SetOptions(index->FOptions);
}

TOwned<TBaseIndexFieldInfo> TBaseIndexInfo::CreateIndexFieldInfo() const
{
    return TOwned<TBaseIndexFieldInfo>(new TBaseIndexFieldInfo);
}

QString TBaseIndexInfo::GetIndexFieldsDisplay() const
{
    QStringList names;
    for (int i = 0; i < FIndexFields->Count(); ++i)
        names.append(QuoteIdentifierIfNeeded(FIndexFields->Items(i)->GetFieldName()));
    return names.join(QStringLiteral(", "));
}

void TBaseIndexInfo::SetIndexName(const QString& value)
{
    SetAndNotify(FIndexName, value, QStringLiteral("IndexName"));
}

void TBaseIndexInfo::SetIndexFields(TKivObjectListBase* value)
{
    CopyListFrom(*FIndexFields, value);
}

void TBaseIndexInfo::SetOptions(TMetadataIndexOptions value)
{
    SetAndNotify(FOptions, value, QStringLiteral("Options"));
}

// The primary key test comes first, so an index with both flags reads "PRIMARY KEY". An index with
// neither flag gives an empty string.
QString TBaseIndexInfo::OptionsStr() const
{
    if (FOptions.testFlag(ixPrimary))
        return QStringLiteral("PRIMARY KEY");
    if (FOptions.testFlag(ixUnique))
        return QStringLiteral("UNIQUE");
    return {};
}

void TBaseIndexInfo::SetSQL(const QString& value)
{
    SetAndNotify(FSQL, value, QStringLiteral("SQL"));
}

void TBaseIndexInfo::IndexFieldsChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    TrackOwner(this, item, action);
    NotifyPropertyChanged(QStringLiteral("IndexFields"));
    // The display text is computed from the columns and has no setter of its own, so its change
    // must be announced together with the list's.
    NotifyPropertyChanged(QStringLiteral("IndexFieldsDisplay"));
}

// ---------------------------------------------------------------------------------------
// TBaseTriggerInfo

TBaseTriggerInfo::TBaseTriggerInfo() = default;

void TBaseTriggerInfo::Clear()
{
    TMetadataBaseItem::Clear();
    SetSQL(QString());
    SetTriggerName(QString());
    SetIsTemporary(false);
}

void TBaseTriggerInfo::SetSQL(const QString& value)
{
    SetAndNotify(FSQL, value, QStringLiteral("SQL"));
}

void TBaseTriggerInfo::SetTriggerName(const QString& value)
{
    SetAndNotify(FTriggerName, value, QStringLiteral("TriggerName"));
}

void TBaseTriggerInfo::SetIsTemporary(bool value)
{
    SetAndNotify(FIsTemporary, value, QStringLiteral("IsTemporary"));
}

// ---------------------------------------------------------------------------------------
// TBaseViewInfo

TBaseViewInfo::TBaseViewInfo() : FFields(new TKivObjectList<TBaseFieldInfo>)
{
    FFields->AddObserver(TKivCollectionNotifyEvent(this, &TBaseViewInfo::FieldsChanged));
}

TBaseViewInfo::~TBaseViewInfo()
{
    FFields->RemoveObserver(TKivCollectionNotifyEvent(this, &TBaseViewInfo::FieldsChanged));
}

void TBaseViewInfo::Clear()
{
    TMetadataBaseItem::Clear();
    SetSQL(QString());
    SetViewName(QString());
    FFields->Clear();
    SetIsTemporary(false);
}

TOwned<TBaseFieldInfo> TBaseViewInfo::CreateFieldInfo() const
{
    return TOwned<TBaseFieldInfo>(new TBaseFieldInfo);
}

void TBaseViewInfo::SetSQL(const QString& value)
{
    SetAndNotify(FSQL, value, QStringLiteral("SQL"));
}

void TBaseViewInfo::SetViewName(const QString& value)
{
    SetAndNotify(FViewName, value, QStringLiteral("ViewName"));
}

void TBaseViewInfo::SetFields(TKivObjectListBase* value)
{
    CopyListFrom(*FFields, value);
}

void TBaseViewInfo::SetIsTemporary(bool value)
{
    SetAndNotify(FIsTemporary, value, QStringLiteral("IsTemporary"));
}

void TBaseViewInfo::GetFieldNames(QStringList& list) const
{
    // Emptied first, so the result replaces whatever the caller's list held instead of adding to
    // it.
    list.clear();
    for (int i = 0; i < FFields->Count(); ++i)
        list.append(FFields->Items(i)->GetFieldName());
}

void TBaseViewInfo::FieldsChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    TrackOwner(this, item, action);
    NotifyPropertyChanged(QStringLiteral("Fields"));
}

// ---------------------------------------------------------------------------------------
// TBaseTableInfo

TBaseTableInfo::TBaseTableInfo()
    : FFields(new TKivObjectList<TBaseFieldInfo>), FIndexes(new TKivObjectList<TBaseIndexInfo>),
      FTriggers(new TKivObjectList<TBaseTriggerInfo>)
{
    FFields->AddObserver(TKivCollectionNotifyEvent(this, &TBaseTableInfo::FieldsChanged));
    FIndexes->AddObserver(TKivCollectionNotifyEvent(this, &TBaseTableInfo::IndexesChanged));
    FTriggers->AddObserver(TKivCollectionNotifyEvent(this, &TBaseTableInfo::TriggersChanged));
}

TBaseTableInfo::~TBaseTableInfo()
{
    // First, so that freeing the columns runs no delete cascade.
    FFields->RemoveObserver(TKivCollectionNotifyEvent(this, &TBaseTableInfo::FieldsChanged));
    // By now the column observer is gone, so the order of these two does not matter for the
    // cascade. All three must be detached before the lists are freed, as their handlers use this
    // object.
    FIndexes->RemoveObserver(TKivCollectionNotifyEvent(this, &TBaseTableInfo::IndexesChanged));
    FTriggers->RemoveObserver(TKivCollectionNotifyEvent(this, &TBaseTableInfo::TriggersChanged));
}

void TBaseTableInfo::Clear()
{
    TMetadataBaseItem::Clear();
    SetTableName(QString());
    // Unlike the destructor, this keeps the observers attached: a column reported as leaving still
    // runs FieldDeleted, OnFieldDelete included, and may drop indexes before the index list is
    // cleared below.
    FFields->Clear();
    FIndexes->Clear();
    FTriggers->Clear();
    SetIsSystemTable(false);
    SetIsTemporary(false);
}

void TBaseTableInfo::DoFieldRename(const QString& oldName, const QString& newName)
{
    if (OnFieldRename.Assigned())
        OnFieldRename(this, oldName, newName);
}

void TBaseTableInfo::DoFieldDelete(const QString& fieldName)
{
    if (OnFieldDelete.Assigned())
        OnFieldDelete(this, fieldName);
}

// Reached through the OnRename event that FieldsChanged hooks onto each added column. The table's
// own event fires first, so its handler still finds the index columns under the old name;
// afterwards every index column that matches the old name takes the new one.
void TBaseTableInfo::FieldRenamed(TObject*, const QString& oldName, const QString& newName)
{
    DoFieldRename(oldName, newName);
    for (int i = 0; i < FIndexes->Count(); ++i) {
        TKivObjectList<TBaseIndexFieldInfo>* columns = FIndexes->Items(i)->GetIndexFields();
        for (int j = 0; j < columns->Count(); ++j)
            if (SameTextAscii(columns->Items(j)->GetFieldName(), oldName))
                columns->Items(j)->SetFieldName(newName);
    }
}

// Keeps the indexes consistent with the columns. With indexes on (a, b) and on (a), deleting
// column a leaves the first on (b) and removes the second altogether. OnFieldDelete fires before
// any of this, while the indexes are still untouched.
void TBaseTableInfo::FieldDeleted(const QString& fieldName)
{
    DoFieldDelete(fieldName);
    // Both loops run backwards because Delete shifts the later entries down by one; counting
    // upwards would skip the entry after each deleted one.
    for (int i = FIndexes->Count() - 1; i >= 0; --i) {
        TKivObjectList<TBaseIndexFieldInfo>* columns = FIndexes->Items(i)->GetIndexFields();
        for (int j = columns->Count() - 1; j >= 0; --j)
            if (SameTextAscii(columns->Items(j)->GetFieldName(), fieldName))
                columns->Delete(j);
        // Tests the count after the scan, not whether this call removed something, so an index
        // that had no columns to begin with goes as well.
        if (columns->Count() == 0)
            FIndexes->Delete(i);
    }
}

// Has no working default, unlike the column and trigger factories below: a table class that is
// asked for new indexes must supply its own version.
TOwned<TBaseIndexInfo> TBaseTableInfo::CreateIndexInfo() const
{
    throw Exception(QStringLiteral("Abstract Error"));
}

TOwned<TBaseFieldInfo> TBaseTableInfo::CreateFieldInfo() const
{
    return TOwned<TBaseFieldInfo>(new TBaseFieldInfo);
}

TOwned<TBaseTriggerInfo> TBaseTableInfo::CreateTriggerInfo() const
{
    return TOwned<TBaseTriggerInfo>(new TBaseTriggerInfo);
}

void TBaseTableInfo::SetFields(TKivObjectListBase* value)
{
    CopyListFrom(*FFields, value);
}

void TBaseTableInfo::SetIndexes(TKivObjectListBase* value)
{
    CopyListFrom(*FIndexes, value);
}

void TBaseTableInfo::SetTableName(const QString& value)
{
    SetAndNotify(FTableName, value, QStringLiteral("TableName"));
}

void TBaseTableInfo::SetTriggers(TKivObjectListBase* value)
{
    CopyListFrom(*FTriggers, value);
}

void TBaseTableInfo::SetIsTemporary(bool value)
{
    SetAndNotify(FIsTemporary, value, QStringLiteral("IsTemporary"));
}

void TBaseTableInfo::SetIsSystemTable(bool value)
{
    SetAndNotify(FIsSystemTable, value, QStringLiteral("IsSystemTable"));
}

void TBaseTableInfo::SetSQL(const QString& value)
{
    SetAndNotify(FSQL, value, QStringLiteral("SQL"));
}

// Walks the columns in list order and gives the first match, or null when there is none. The
// pointer still belongs to the column list and is valid only as long as the column stays there.
TBaseFieldInfo* TBaseTableInfo::FieldByName(const QString& fieldName) const
{
    for (int i = 0; i < FFields->Count(); ++i)
        if (SameIdentifier(FFields->Items(i)->GetFieldName(), fieldName))
            return FFields->Items(i);
    return nullptr;
}

void TBaseTableInfo::GetFieldNames(QStringList& list) const
{
    list.clear();
    for (int i = 0; i < FFields->Count(); ++i)
        list.append(FFields->Items(i)->GetFieldName());
}

void TBaseTableInfo::FieldsChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    // A notification without an item, or with one that is no column, fails the cast and skips the
    // owner and rename handling, but may still announce Fields below.
    if (auto* field = dynamic_cast<TBaseFieldInfo*>(item)) {
        if (action == vnAdded) {
            field->SetOwner(this);
            field->OnRename = TRenameEvent(this, &TBaseTableInfo::FieldRenamed);
        } else if (IsLeaving(action)) {
            // The column is cut loose before the cascade runs: with OnRename cleared, a later
            // rename of an extracted column no longer reaches this table's indexes.
            field->SetOwner(nullptr);
            field->OnRename = {};
            FieldDeleted(field->GetFieldName());
        }
    }
    // A bracket's opening and closing change nothing themselves: what it held back
    // arrives as one vnListModified before the close.
    if (IsContentChange(action))
        NotifyPropertyChanged(QStringLiteral("Fields"));
}

void TBaseTableInfo::IndexesChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    TrackOwner(this, item, action);
    if (IsContentChange(action))
        NotifyPropertyChanged(QStringLiteral("Indexes"));
}

void TBaseTableInfo::TriggersChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    TrackOwner(this, item, action);
    if (IsContentChange(action))
        NotifyPropertyChanged(QStringLiteral("Triggers"));
}

// ---------------------------------------------------------------------------------------
// TBaseMetadata

TBaseMetadata::TBaseMetadata(QObject* owner)
    : QObject(owner), FTables(new TKivObjectList<TBaseTableInfo>),
      FUserTables(new TKivObjectList<TBaseTableInfo>(false)), FSystemTables(new TSystemTableInfoList(false)),
      FViews(new TKivObjectList<TBaseViewInfo>)
{
    FTables->AddObserver(TKivCollectionNotifyEvent(this, &TBaseMetadata::ItemsChanged));
    FViews->AddObserver(TKivCollectionNotifyEvent(this, &TBaseMetadata::ItemsChanged));
}

TBaseMetadata::~TBaseMetadata()
{
    FTables->RemoveObserver(TKivCollectionNotifyEvent(this, &TBaseMetadata::ItemsChanged));
    FViews->RemoveObserver(TKivCollectionNotifyEvent(this, &TBaseMetadata::ItemsChanged));
    // The split lists point into Tables: empty them before the tables go.
    FUserTables.reset();
    FSystemTables.reset();
}

// Rebuilds both lists from Tables and keeps its order within each. The lists are not updated when
// a table is added or its system flag changes, so this has to run again after such changes, as
// DoRefresh does.
void TBaseMetadata::UpdateTableLists()
{
    FUserTables->Clear();
    FSystemTables->Clear();
    for (int i = 0; i < FTables->Count(); ++i) {
        TBaseTableInfo* table = FTables->Items(i);
        if (table->GetIsSystemTable())
            FSystemTables->Add(table);
        else
            FUserTables->Add(table);
    }
}

// These refresh and listing hooks do nothing here. DoRefresh calls the first two, so a class that
// reads a real schema has to override them and report its problems through the list it is given.
void TBaseMetadata::RefreshTables(QStringList&) {}

void TBaseMetadata::RefreshViews(QStringList&) {}

void TBaseMetadata::ListTableNames(QStringList&, bool) {}

void TBaseMetadata::ListViewNames(QStringList&) {}

// Gives an empty pointer, as CreateViewInfo does, and not an exception; a caller has to test the
// result unless the class in use overrides it.
TOwned<TBaseTableInfo> TBaseMetadata::CreateTableInfo() const
{
    return {};
}

TOwned<TBaseViewInfo> TBaseMetadata::CreateViewInfo() const
{
    return {};
}

QString TBaseMetadata::GetTableDDL(const QString&)
{
    return {};
}

QString TBaseMetadata::GetViewDDL(const QString&)
{
    return {};
}

QString TBaseMetadata::GetObjectDDL(const QString&, const QString&)
{
    return {};
}

QString TBaseMetadata::GetTriggerDDL(const QString&, const QString&, bool)
{
    return {};
}

void TBaseMetadata::GetTriggerNames(const QString&, QStringList& list)
{
    // Having no triggers to report still means emptying the list, so that names from an earlier
    // call do not pass for an answer.
    list.clear();
}

void TBaseMetadata::GetTemporaryTriggerNames(const QString&, QStringList& list)
{
    list.clear();
}

bool TBaseMetadata::IsSystemTable(const QString&)
{
    return false;
}

bool TBaseMetadata::IsTemporaryTable(const QString&)
{
    return false;
}

bool TBaseMetadata::IsTemporaryView(const QString&)
{
    return false;
}

TOwned<TBaseFieldInfo> TBaseMetadata::CreateFieldInfo() const
{
    return TOwned<TBaseFieldInfo>(new TBaseFieldInfo);
}

void TBaseMetadata::DoRefresh(QStringList& errors)
{
    // Items may be renamed in place; the index is rebuilt at the next lookup.
    InvalidateNameIndex();
    // The split lists are filled from Tables and its system flags, so they can be rebuilt only
    // after the tables have been read. Each step adds to the same error list, and a reported error
    // does not keep the next step from running.
    RefreshTables(errors);
    UpdateTableLists();
    RefreshViews(errors);
}

void TBaseMetadata::Clear()
{
    // The split lists hold pointers to the tables in Tables and are emptied first, so they never
    // point at freed ones.
    FUserTables->Clear();
    FSystemTables->Clear();
    FTables->Clear();
    FViews->Clear();
    // Clearing also puts the two refresh settings back: errors ignored, system tables left out. A
    // caller that wants other values has to set them again afterwards.
    FIgnoreRefreshErrors = true;
    FIncludeSystemTables = false;
}

void TBaseMetadata::Refresh()
{
    RefreshCollectingErrors();
}

namespace {

// The key names compare by: made fully qualified and quoted the one way, ASCII letters
// folded, so that two names SameQualifiedName calls equal get one key.
QString NameKey(const QString& name)
{
    // Most names are plain words of the main database: build their key directly rather
    // than by splitting and quoting, which dominates a lookup of thousands of names.
    static constexpr char16_t prefix[] = u"[main].[";
    // std::size counts the closing zero of the literal, hence the minus one: the prefix has 8
    // characters. "Orders" thus gets 8 + 6 + 1 = 15 characters, "[main].[orders]", the last one
    // being the closing bracket.
    constexpr qsizetype prefixSize = std::size(prefix) - 1;
    if (name.isEmpty())
        return LowerAscii(QuoteQualifiedName(FullyQualifiedName(name)));
    // One allocation: the characters are checked and folded as they are copied.
    QString key(prefixSize + name.size() + 1, Qt::Uninitialized);
    // QChar is a 16-bit type laid out like char16_t, so the buffer can be written directly. It
    // starts uninitialized and must be filled completely before it is returned. A character other
    // than an ASCII letter, digit or underscore, such as the dot in "temp.Orders" or a blank,
    // abandons it for the slow path, which can split and quote.
    char16_t* out = reinterpret_cast<char16_t*>(key.data());
    out = std::copy_n(prefix, prefixSize, out);
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            *out++ = char16_t(u + (u'a' - u'A'));
        else if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_')
            *out++ = u;
        else
            return LowerAscii(QuoteQualifiedName(FullyQualifiedName(name)));
    }
    *out = u']';
    return key;
}

} // namespace

// Skips list entries that are not metadata items. The index holds bare pointers into the lists,
// which is why ItemsChanged invalidates it on every notification from Tables or Views.
void TBaseMetadata::AddToNameIndex(QHash<QString, TMetadataBaseItem*>& index, const TKivObjectListBase& list)
{
    for (int i = 0; i < list.Count(); ++i)
        if (auto* item = dynamic_cast<TMetadataBaseItem*>(list.GetItem(i))) {
            const QString key = NameKey(item->GetName());
            // The first item with a key keeps it. As tables are indexed before views, a table wins
            // over a view of the same name.
            if (!index.contains(key))
                index.insert(key, item);
        }
}

void TBaseMetadata::IndexNames(QHash<QString, TMetadataBaseItem*>& index) const
{
    AddToNameIndex(index, *FTables);
    AddToNameIndex(index, *FViews);
}

// Rebuilds the index when it is marked invalid, then looks the key up. Two passes are enough: the
// second works on an index that has just been built from the current names. On a miss the result
// is false and obj keeps its old value, whereas FindTable and FindView set their pointer to null.
bool TBaseMetadata::FindObject(const QString& objectName, TMetadataBaseItem*& obj)
{
    const QString key = NameKey(objectName);
    for (int pass = 0; pass < 2; ++pass) {
        if (!FNameIndexValid) {
            FNameIndex.clear();
            IndexNames(FNameIndex);
            FNameIndexValid = true;
        }
        TMetadataBaseItem* found = FNameIndex.value(key);
        // An object renamed in place since the index was built no longer answers to its
        // old key: build the index again once rather than hand back the wrong object.
        if (found && found->GetName() != objectName && NameKey(found->GetName()) != key) {
            InvalidateNameIndex();
            continue;
        }
        if (found)
            obj = found;
        return found != nullptr;
    }
    return false;
}

namespace {

template <class T, class NameOf>
T* FindByQualifiedName(const TKivObjectList<T>& list, const QString& name, NameOf nameOf)
{
    // Both sides are made fully qualified before they are compared, so "Orders" and "main.Orders"
    // find the same table. The scan is linear and reads the current names, so it does not depend
    // on the name index; the first match in list order wins.
    const QString wanted = FullyQualifiedName(name);
    for (int i = 0; i < list.Count(); ++i) {
        T* item = list.Items(i);
        if (SameQualifiedName(FullyQualifiedName(nameOf(item)), wanted, false))
            return item;
    }
    return nullptr;
}

} // namespace

bool TBaseMetadata::FindTable(const QString& tableName, TBaseTableInfo*& table) const
{
    table =
        FindByQualifiedName(*FTables, tableName, [](const TBaseTableInfo* t) { return t->GetTableName(); });
    return table != nullptr;
}

bool TBaseMetadata::FindView(const QString& viewName, TBaseViewInfo*& view) const
{
    view = FindByQualifiedName(*FViews, viewName, [](const TBaseViewInfo* v) { return v->GetViewName(); });
    return view != nullptr;
}

int TBaseMetadata::RemoveTable(TBaseTableInfo* table)
{
    // The split lists must not keep a pointer to the freed table.
    FUserTables->Extract(table);
    // A table sits in one split list or the other, depending on its flag at the last
    // UpdateTableLists; taking it out of both spares the need to know which.
    FSystemTables->Extract(table);
    return FTables->Remove(table);
}

// The refresh runs to its end before anything is thrown, so the lists already hold what could be
// read when the caller gets the exception. All messages go into one text, one per line; with no
// messages nothing is thrown.
void TBaseMetadata::RefreshCollectingErrors()
{
    QStringList errors;
    DoRefresh(errors);
    QString text;
    for (const QString& line : errors)
        text += line + CRLF;
    if (!text.isEmpty())
        throw Exception(
            QStringLiteral("The following errors were encountered while refreshing schema: \r\n\r\n") + text);
}

int TBaseMetadata::GetIndexCount() const
{
    int count = 0;
    for (int i = 0; i < FTables->Count(); ++i)
        count += FTables->Items(i)->GetIndexes()->Count();
    return count;
}

int TBaseMetadata::GetTriggerCount() const
{
    int count = 0;
    for (int i = 0; i < FTables->Count(); ++i)
        count += FTables->Items(i)->GetTriggers()->Count();
    return count;
}

void TBaseMetadata::ItemsChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    // Comes first, so that whatever the owner change sets off cannot look up a name in the
    // outdated index.
    InvalidateNameIndex();
    TrackOwner(this, item, action);
}

// ---------------------------------------------------------------------------------------
// Ordering

int CompareMetadataItems(const TMetadataBaseItem* a, const TMetadataBaseItem* b)
{
    // Names decide only between objects of the same class. Across classes the sort order numbers
    // do, the lower one first.
    if (a->metaObject() == b->metaObject())
        return CompareIdentifierItems({a->GetName(), b->GetName()}, 0, 1);
    return a->GetSortOrder() - b->GetSortOrder();
}

bool MetadataItemReferences(const TMetadataBaseItem* a, const TMetadataBaseItem* b)
{
    return a->GetReferences()->IndexOf(b) >= 0;
}

// Sorts by compare, then repeatedly moves an object in front of the one that depends on it. With
// [A, B, C] where A depends on C, the first pass yields [C, A, B] and the second finds nothing to
// move. An object is compared only with later positions, so depending on itself has no effect.
bool SortWithDependencies(QList<TMetadataBaseItem*>& list, const TMetadataCompare& compare,
                          const TMetadataDependsOn& dependsOn)
{
    std::stable_sort(list.begin(), list.end(), [&](const TMetadataBaseItem* a, const TMetadataBaseItem* b) {
        return compare(a, b) < 0;
    });
    // Bounds the passes, since a cycle never settles: two objects that depend on each other swap
    // places in every pass, so after 2 * 2 = 4 passes the loop gives up and the answer is false.
    // The list then keeps the order it had reached.
    const qsizetype limit = 2 * list.size();
    qsizetype passes = 0;
    bool moved = true;
    while (moved && passes < limit) {
        moved = false;
        const qsizetype count = list.size();
        for (qsizetype i = 0; i < count; ++i) {
            for (qsizetype j = i + 1; j < count; ++j) {
                if (dependsOn(list[i], list[j])) {
                    // The moved object now stands at i, and the inner loop goes on from j + 1 with
                    // its dependencies instead of those of the object it displaced.
                    list.move(j, i);
                    moved = true;
                }
            }
        }
        ++passes;
    }
    return passes < limit;
}

namespace {

// SortWithDependencies with MetadataItemReferences, move for move: a pass scans, for the
// object at each position, only the later positions of the objects it references instead
// of every later object, so a schema of thousands of objects sorts in about linear time
// when few objects reference later ones. Answers false, changing nothing, when an object
// is listed twice (then positions are not unique and the plain passes must run).
bool SortByReferences(QList<TMetadataBaseItem*>& list, bool& settled)
{
    const qsizetype count = list.size();
    // Keyed by the common base type, so that a list entry and a reference to it compare equal
    // although their pointer types differ. The first fill serves only to detect duplicates; the
    // numbers are assigned after the sort.
    QHash<const TObject*, qsizetype> idOf;
    idOf.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        idOf.insert(list[i], i);
    // An object listed twice takes a single key, so the hash comes out smaller than the list. This
    // has to be tested before the sort below, as the caller relies on an unchanged list when the
    // answer is false.
    if (idOf.size() != count)
        return false;
    std::stable_sort(list.begin(), list.end(), [](const TMetadataBaseItem* a, const TMetadataBaseItem* b) {
        return CompareMetadataItems(a, b) < 0;
    });
    // Each object gets a number, its listed references become numbers once, and the
    // passes below work on plain arrays.
    std::vector<qsizetype> order(size_t(count), 0);    // position -> object number
    std::vector<qsizetype> position(size_t(count), 0); // object number -> position
    for (qsizetype i = 0; i < count; ++i) {
        idOf[list[i]] = i;
        order[size_t(i)] = position[size_t(i)] = i;
    }
    std::vector<std::vector<qsizetype>> references(static_cast<size_t>(count));
    for (qsizetype i = 0; i < count; ++i) {
        const TKivObjectList<TCloneableItem>& listed = *list[i]->GetReferences();
        for (int r = 0; r < listed.Count(); ++r) {
            const auto it = idOf.constFind(listed.Items(r));
            // References to objects outside the list are dropped here, since they have no position
            // to move from.
            if (it != idOf.constEnd())
                references[size_t(i)].push_back(it.value());
        }
    }
    // The object numbers refer to the order right after the sort. This copy keeps that order while
    // the list is overwritten at the end.
    const QList<TMetadataBaseItem*> objects = list;
    const qsizetype limit = 2 * count;
    qsizetype passes = 0;
    bool moved = true;
    while (moved && passes < limit) {
        moved = false;
        for (qsizetype i = 0; i < count; ++i) {
            // The plain pass compares the object now at i with each later position in
            // turn and, on a reference, moves that object to i and goes on with it past
            // the position it came from; positions behind the scan never change.
            qsizetype scan = i + 1;
            for (;;) {
                // count stands for "none found". Among the references of the object now at i, the
                // nearest one at or after scan is the one the plain pass would meet first.
                qsizetype next = count;
                for (const qsizetype id : references[size_t(order[size_t(i)])]) {
                    const qsizetype at = position[size_t(id)];
                    if (at >= scan && at < next)
                        next = at;
                }
                if (next == count)
                    break;
                const qsizetype movedId = order[size_t(next)];
                // Shifts the objects from i to next - 1 up by one and puts the found one at i.
                // With order [0, 1, 2], i = 0 and next = 2 the result is [2, 0, 1].
                std::move_backward(order.begin() + i, order.begin() + next, order.begin() + next + 1);
                order[size_t(i)] = movedId;
                // Only the positions from i to next have changed, so the inverse array needs
                // repair just there; the next search reads it.
                for (qsizetype k = i; k <= next; ++k)
                    position[size_t(order[size_t(k)])] = k;
                moved = true;
                scan = next + 1;
            }
        }
        ++passes;
    }
    // Only now does the list take the final order, by looking up each position's object number in
    // the copy.
    for (qsizetype i = 0; i < count; ++i)
        list[i] = objects[order[size_t(i)]];
    settled = passes < limit;
    return true;
}

} // namespace

// Takes the fast path unless an object is listed twice. The result tells whether the passes
// settled within the limit; either way the list has been reordered.
bool SortMetadataObjects(QList<TMetadataBaseItem*>& list)
{
    bool settled = false;
    if (SortByReferences(list, settled))
        return settled;
    return SortWithDependencies(list, CompareMetadataItems, MetadataItemReferences);
}
