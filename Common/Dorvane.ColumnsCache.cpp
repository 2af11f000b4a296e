/*
 * Keeps the column choices as a flat list of entries that is searched from the front by alias and
 * table name. The editing methods build on that search or on a walk over the list, and they tell
 * the list's observers about changes made inside an entry, which the list cannot notice itself.
 * Adding and removing go through the inherited list methods.
 */
#include "Dorvane.ColumnsCache.h"

#include "Kiv.System.Rtti.h"

TColumnsCacheItem* TColumnsCache::Find(const QString& aliasName, const QString& tableName) const
{
    for (int i = 0; i < Count(); ++i) {
        TColumnsCacheItem* item = Items(i);
        if (item && item->AliasName() == aliasName && item->TableName() == tableName)
            return item;
    }
    return nullptr;
}

void TColumnsCache::SetColumns(const QString& aliasName, const QString& tableName, const QStringList& columns)
{
    TColumnsCacheItem* item = Find(aliasName, tableName);
    if (columns.isEmpty()) {
        if (item)
            Remove(item);
        return;
    }
    if (!item) {
        auto created = MakeOwned<TColumnsCacheItem>();
        created->SetAliasName(aliasName);
        created->SetTableName(tableName);
        item = created.get();
        item->SetColumns(columns);
        // The entry is filled before it joins the list, so whoever reacts to the addition already
        // sees its names and columns. Ownership moves here.
        Add(std::move(created));
        return;
    }
    item->SetColumns(columns);
    NotifyObservers(item, vnModified);
}

void TColumnsCache::ClearAlias(const QString& aliasName)
{
    // Runs backwards because Delete shifts the later entries down; a forward loop would skip the
    // neighbour of each deleted entry.
    for (int i = Count() - 1; i >= 0; --i) {
        if (Items(i) && Items(i)->AliasName() == aliasName)
            Delete(i);
    }
}

void TColumnsCache::RenameAlias(const QString& oldAliasName, const QString& newAliasName)
{
    for (int i = 0; i < Count(); ++i) {
        TColumnsCacheItem* item = Items(i);
        if (item && item->AliasName() == oldAliasName) {
            item->SetAliasName(newAliasName);
            NotifyObservers(item, vnModified);
        }
    }
}

void TColumnsCache::RenameTable(const QString& aliasName, const QString& oldTableName,
                                const QString& newTableName)
{
    if (TColumnsCacheItem* item = Find(aliasName, oldTableName)) {
        item->SetTableName(newTableName);
        NotifyObservers(item, vnModified);
    }
}

void InitializeColumnsCache()
{
    RegisterClass(&TColumnsCacheItem::staticMetaObject);
    RegisterClass(&TColumnsCache::staticMetaObject);
}

void FinalizeColumnsCache()
{
    UnregisterClass(&TColumnsCache::staticMetaObject);
    UnregisterClass(&TColumnsCacheItem::staticMetaObject);
}
