// The columns chosen for the Data tab, per database alias and table, remembered between
// runs in the settings. A table without an entry shows all its columns.
#pragma once

#include "Kiv.System.Collections.h"

#include <QObject>
#include <QString>
#include <QStringList>

// Free it through Free().
class TColumnsCacheItem : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QString AliasName READ AliasName WRITE SetAliasName)
    Q_PROPERTY(QString TableName READ TableName WRITE SetTableName)
    Q_PROPERTY(QStringList Columns READ Columns WRITE SetColumns)

public:
    Q_INVOKABLE TColumnsCacheItem() = default;

    [[nodiscard]] QString AliasName() const { return FAliasName; }
    void SetAliasName(const QString& value) { FAliasName = value; }
    [[nodiscard]] QString TableName() const { return FTableName; }
    void SetTableName(const QString& value) { FTableName = value; }
    // Column names in display order.
    [[nodiscard]] QStringList Columns() const { return FColumns; }
    void SetColumns(const QStringList& value) { FColumns = value; }

private:
    QString FAliasName;
    QString FTableName;
    QStringList FColumns;
};

// Owns its entries. Every name compares exactly: on Linux "A" and "a" may well be two
// databases or tables. Main thread.
class TColumnsCache : public TKivObjectList<TColumnsCacheItem>
{
    Q_OBJECT

public:
    Q_INVOKABLE TColumnsCache() = default;

    // The first entry with both names, or null.
    [[nodiscard]] TColumnsCacheItem* Find(const QString& aliasName, const QString& tableName) const;
    // Stores a copy of columns for the table; no columns removes its entry (all columns).
    void SetColumns(const QString& aliasName, const QString& tableName, const QStringList& columns);
    // Removes every entry of the alias.
    void ClearAlias(const QString& aliasName);
    void RenameAlias(const QString& oldAliasName, const QString& newAliasName);
    void RenameTable(const QString& aliasName, const QString& oldTableName, const QString& newTableName);
};

// Module steps: register the entry and list classes by name (reflection must be started).
void InitializeColumnsCache();
void FinalizeColumnsCache();
