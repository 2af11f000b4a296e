// The database-neutral schema items (tables, views, indexes, triggers, columns, index
// columns and constraints) and the base schema model that owns one connection's tables
// and views. Every item announces its property changes by name and can be cloned, so a
// designer edits a deep copy and compares it with the stored item. Main thread only.
#pragma once

#include "Kiv.Data.FieldDefs.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.System.Cloneable.h"
#include "Kiv.System.Collections.h"

#include <QFlags>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>

// Anything that sits in a schema list: it knows the object whose list holds it and can be
// copied. Plain items do not register for destroy notifications.
class TCloneableItem : public TNotifyPropertyChanged, public ICopyProperties
{
    Q_OBJECT

public:
    Q_INVOKABLE TCloneableItem();
    ~TCloneableItem() override;

    [[nodiscard]] bool TrackObservers() const override { return false; }

    // The object whose list holds the item (observed, not owned); announced as "Owner".
    [[nodiscard]] TObject* GetOwner() const noexcept { return FOwner; }
    void SetOwner(TObject* value);

    // Copies the Owner field from source without announcing it. Throws EInvalidCast when
    // source is not a TCloneableItem.
    void CopyProperties(const TObject* source) override;

private:
    TObject* FOwner = nullptr; // observed, not owned
};

// A named table or column constraint; the name is empty for an unnamed one.
class TBaseConstraintInfo : public TCloneableItem
{
    Q_OBJECT
    Q_PROPERTY(TIdentString ConstraintName READ GetConstraintName WRITE SetConstraintName)

public:
    Q_INVOKABLE TBaseConstraintInfo();

    [[nodiscard]] QString GetConstraintName() const { return FConstraintName; }
    void SetConstraintName(const QString& value);

private:
    QString FConstraintName;
};

// A schema object with DDL text, a name, a sort order and the objects it depends on.
// Schema objects drop the handlers of observers that are destroyed.
class TMetadataBaseItem : public TCloneableItem
{
    Q_OBJECT

public:
    Q_INVOKABLE TMetadataBaseItem();
    ~TMetadataBaseItem() override;

    [[nodiscard]] bool TrackObservers() const override { return true; }

    [[nodiscard]] virtual QString GetName() const;
    // Orders kinds: virtual tables 0, tables 1, views 2, indexes 3, triggers 4.
    [[nodiscard]] virtual int GetSortOrder() const;
    // The DDL text of the object from its stored statements; empty here.
    [[nodiscard]] virtual QString BuildDDL() const;
    // Empties the item through its setters, so each change is announced.
    virtual void Clear();

    // The objects this one depends on; the list does not own them.
    [[nodiscard]] TKivObjectList<TCloneableItem>* GetReferences() const noexcept { return FReferences.get(); }
    // Replaces the content with the source's (shared, as the source does not own them).
    void SetReferences(const TKivObjectListBase* value);

    [[nodiscard]] const QString& GetDDL() const noexcept { return FDDL; }
    // Stores BuildDDL() and announces "DDL" when it differs from the stored text.
    void RefreshDDL();

private:
    void ReferencesChanged(TObject* sender, TObject* item, TKivCollectionNotification action);

    QString FDDL;
    TOwned<TKivObjectList<TCloneableItem>> FReferences;
    bool FNotifyingReferences = false;
};

// Sender, OldName, NewName.
using TRenameEvent = TMethod<TObject*, const QString&, const QString&>;
// Sender, FieldName.
using TDeleteEvent = TMethod<TObject*, const QString&>;

// A column of a table or view.
class TBaseFieldInfo : public TCloneableItem
{
    Q_OBJECT
    Q_PROPERTY(TIdentString FieldName READ GetFieldName WRITE SetFieldName)
    Q_PROPERTY(QString SQLType READ GetSQLType WRITE SetSQLType)
    Q_PROPERTY(QString Size READ GetSize WRITE SetSize)
    Q_PROPERTY(QString Precision READ GetPrecision WRITE SetPrecision)
    Q_PROPERTY(QString Scale READ GetScale WRITE SetScale)
    Q_PROPERTY(bool PKDisplay READ GetPKDisplay WRITE SetPKDisplay)
    Q_PROPERTY(QString DefaultValue READ GetDefaultValue WRITE SetDefaultValue)
    Q_PROPERTY(bool NotNull READ GetNotNull WRITE SetNotNull)

public:
    Q_INVOKABLE TBaseFieldInfo();

    [[nodiscard]] QString GetFieldName() const { return FFieldName; }
    // A different name is stored, then OnRename hears it, then "FieldName" is announced.
    void SetFieldName(const QString& value);
    [[nodiscard]] QString GetSQLType() const { return FSQLType; }
    void SetSQLType(const QString& value);
    [[nodiscard]] QString GetSize() const { return FSize; }
    void SetSize(const QString& value);
    [[nodiscard]] QString GetPrecision() const { return FPrecision; }
    void SetPrecision(const QString& value);
    [[nodiscard]] QString GetScale() const { return FScale; }
    void SetScale(const QString& value);
    // Tells a grid that the column belongs to the primary key; stored without announcement.
    [[nodiscard]] bool GetPKDisplay() const noexcept { return FPKDisplay; }
    void SetPKDisplay(bool value) noexcept { FPKDisplay = value; }
    // The default expression as SQL text.
    [[nodiscard]] QString GetDefaultValue() const { return FDefaultValue; }
    void SetDefaultValue(const QString& value);
    [[nodiscard]] bool GetNotNull() const noexcept { return FNotNull; }
    void SetNotNull(bool value);

    // SQLType, and "(Size[, Scale])" when Size is set; Precision takes no part.
    [[nodiscard]] QString GetFullSQLType() const;

    // Set by the table that holds the column.
    TRenameEvent OnRename;

protected:
    virtual void DoRename(const QString& oldName, const QString& newName);

private:
    QString FFieldName;
    QString FSQLType;
    QString FSize;
    QString FPrecision;
    QString FScale;
    QString FDefaultValue;
    bool FNotNull = false;
    bool FPKDisplay = false;
};

// One column of an index or key. The name is plain text, not an identifier property.
class TBaseIndexFieldInfo : public TCloneableItem
{
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ GetFieldName WRITE SetFieldName)
    Q_PROPERTY(QString SortOrder READ GetSortOrder WRITE SetSortOrder)

public:
    Q_INVOKABLE TBaseIndexFieldInfo();

    [[nodiscard]] QString GetFieldName() const { return FFieldName; }
    virtual void SetFieldName(const QString& value);
    // The order keyword as written: "ASC", "DESC" or empty.
    [[nodiscard]] QString GetSortOrder() const { return FSortOrder; }
    void SetSortOrder(const QString& value);

private:
    QString FFieldName;
    QString FSortOrder;
};

// The dataset's index options, as flags: one enumeration serves the connection's index
// records and the schema items, so both can be used in one place.
Q_DECLARE_FLAGS(TMetadataIndexOptions, TIndexOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMetadataIndexOptions)

class TBaseIndexInfo : public TMetadataBaseItem
{
    Q_OBJECT
    Q_PROPERTY(TIdentString IndexName READ GetIndexName WRITE SetIndexName)
    Q_PROPERTY(TKivObjectListBase* IndexFields READ GetIndexFields WRITE SetIndexFields)
    Q_PROPERTY(QString IndexFieldsDisplay READ GetIndexFieldsDisplay)

public:
    Q_INVOKABLE TBaseIndexInfo();
    ~TBaseIndexInfo() override;

    [[nodiscard]] QString GetName() const override { return FIndexName; }
    [[nodiscard]] int GetSortOrder() const override { return 3; }
    void Clear() override;
    // The base step, then Options through its setter.
    void CopyProperties(const TObject* source) override;

    // A new column of the kind this index holds; the caller owns it.
    [[nodiscard]] virtual TOwned<TBaseIndexFieldInfo> CreateIndexFieldInfo() const;
    // The column names, each quoted only when needed, joined by ", ".
    [[nodiscard]] virtual QString GetIndexFieldsDisplay() const;

    [[nodiscard]] QString GetIndexName() const { return FIndexName; }
    void SetIndexName(const QString& value);
    [[nodiscard]] TKivObjectList<TBaseIndexFieldInfo>* GetIndexFields() const noexcept
    {
        return FIndexFields.get();
    }
    void SetIndexFields(TKivObjectListBase* value);
    [[nodiscard]] TMetadataIndexOptions GetOptions() const noexcept { return FOptions; }
    void SetOptions(TMetadataIndexOptions value);
    // "PRIMARY KEY", "UNIQUE" or empty.
    [[nodiscard]] QString OptionsStr() const;
    // The stored CREATE INDEX text.
    [[nodiscard]] QString GetSQL() const { return FSQL; }
    void SetSQL(const QString& value);

private:
    void IndexFieldsChanged(TObject* sender, TObject* item, TKivCollectionNotification action);

    TOwned<TKivObjectList<TBaseIndexFieldInfo>> FIndexFields;
    QString FIndexName;
    TMetadataIndexOptions FOptions;
    QString FSQL;
};

class TBaseTriggerInfo : public TMetadataBaseItem
{
    Q_OBJECT
    Q_PROPERTY(TIdentString TriggerName READ GetTriggerName WRITE SetTriggerName)
    Q_PROPERTY(bool IsTemporary READ GetIsTemporary WRITE SetIsTemporary)

public:
    Q_INVOKABLE TBaseTriggerInfo();

    [[nodiscard]] QString GetName() const override { return FTriggerName; }
    [[nodiscard]] int GetSortOrder() const override { return 4; }
    void Clear() override;

    // The stored CREATE TRIGGER text.
    [[nodiscard]] QString GetSQL() const { return FSQL; }
    void SetSQL(const QString& value);
    [[nodiscard]] QString GetTriggerName() const { return FTriggerName; }
    void SetTriggerName(const QString& value);
    [[nodiscard]] bool GetIsTemporary() const noexcept { return FIsTemporary; }
    void SetIsTemporary(bool value);

private:
    QString FSQL;
    QString FTriggerName;
    bool FIsTemporary = false;
};

class TBaseViewInfo : public TMetadataBaseItem
{
    Q_OBJECT
    Q_PROPERTY(TIdentString ViewName READ GetViewName WRITE SetViewName)
    Q_PROPERTY(bool IsTemporary READ GetIsTemporary WRITE SetIsTemporary)

public:
    Q_INVOKABLE TBaseViewInfo();
    ~TBaseViewInfo() override;

    [[nodiscard]] QString GetName() const override { return FViewName; }
    [[nodiscard]] int GetSortOrder() const override { return 2; }
    void Clear() override;

    // A new result column of the kind this view holds; the caller owns it.
    [[nodiscard]] virtual TOwned<TBaseFieldInfo> CreateFieldInfo() const;
    [[nodiscard]] virtual QString GetFullViewName() const { return FViewName; }
    [[nodiscard]] virtual QString GetNativeFullViewName() const { return FViewName; }

    // The stored CREATE VIEW text.
    [[nodiscard]] QString GetSQL() const { return FSQL; }
    void SetSQL(const QString& value);
    [[nodiscard]] QString GetViewName() const { return FViewName; }
    void SetViewName(const QString& value);
    // The view's result columns (owned).
    [[nodiscard]] TKivObjectList<TBaseFieldInfo>* GetFields() const noexcept { return FFields.get(); }
    void SetFields(TKivObjectListBase* value);
    [[nodiscard]] bool GetIsTemporary() const noexcept { return FIsTemporary; }
    void SetIsTemporary(bool value);
    // Replaces list with the column names in order.
    void GetFieldNames(QStringList& list) const;

private:
    void FieldsChanged(TObject* sender, TObject* item, TKivCollectionNotification action);

    QString FSQL;
    QString FViewName;
    TOwned<TKivObjectList<TBaseFieldInfo>> FFields;
    bool FIsTemporary = false;
};

// A table with its columns, indexes and triggers. Renaming a column renames it in the
// indexes; removing a column removes it from them and deletes an emptied index. Nothing
// cascades while the table is destroyed.
class TBaseTableInfo : public TMetadataBaseItem
{
    Q_OBJECT
    Q_PROPERTY(TKivObjectListBase* Fields READ GetFields WRITE SetFields)
    Q_PROPERTY(TKivObjectListBase* Indexes READ GetIndexes WRITE SetIndexes)
    Q_PROPERTY(TIdentString TableName READ GetTableName WRITE SetTableName)
    Q_PROPERTY(TKivObjectListBase* Triggers READ GetTriggers WRITE SetTriggers)
    Q_PROPERTY(bool IsTemporary READ GetIsTemporary WRITE SetIsTemporary)

public:
    Q_INVOKABLE TBaseTableInfo();
    ~TBaseTableInfo() override;

    [[nodiscard]] QString GetName() const override { return FTableName; }
    [[nodiscard]] int GetSortOrder() const override { return 1; }
    void Clear() override;

    virtual void DoFieldRename(const QString& oldName, const QString& newName);
    virtual void DoFieldDelete(const QString& fieldName);
    // OnFieldRename, then every index column of the old name (ASCII case ignored).
    virtual void FieldRenamed(TObject* sender, const QString& oldName, const QString& newName);
    // OnFieldDelete, then the index columns of that name, last to first; an index left
    // without columns is deleted.
    virtual void FieldDeleted(const QString& fieldName);
    // A new index of the kind this table holds. Throws Exception "Abstract Error" here:
    // only descendants know their index class.
    [[nodiscard]] virtual TOwned<TBaseIndexInfo> CreateIndexInfo() const;
    [[nodiscard]] virtual TOwned<TBaseFieldInfo> CreateFieldInfo() const;
    [[nodiscard]] virtual TOwned<TBaseTriggerInfo> CreateTriggerInfo() const;
    [[nodiscard]] virtual QString GetFullTableName() const { return FTableName; }
    [[nodiscard]] virtual QString GetNativeFullTableName() const { return FTableName; }

    [[nodiscard]] TKivObjectList<TBaseFieldInfo>* GetFields() const noexcept { return FFields.get(); }
    void SetFields(TKivObjectListBase* value);
    [[nodiscard]] TKivObjectList<TBaseIndexInfo>* GetIndexes() const noexcept { return FIndexes.get(); }
    void SetIndexes(TKivObjectListBase* value);
    [[nodiscard]] QString GetTableName() const { return FTableName; }
    void SetTableName(const QString& value);
    [[nodiscard]] TKivObjectList<TBaseTriggerInfo>* GetTriggers() const noexcept { return FTriggers.get(); }
    void SetTriggers(TKivObjectListBase* value);
    [[nodiscard]] bool GetIsTemporary() const noexcept { return FIsTemporary; }
    void SetIsTemporary(bool value);
    [[nodiscard]] bool GetIsSystemTable() const noexcept { return FIsSystemTable; }
    void SetIsSystemTable(bool value);
    // The stored CREATE TABLE text.
    [[nodiscard]] QString GetSQL() const { return FSQL; }
    void SetSQL(const QString& value);

    // The first column whose name is SameIdentifier to fieldName, else null.
    [[nodiscard]] TBaseFieldInfo* FieldByName(const QString& fieldName) const;
    // Replaces list with the column names in order.
    void GetFieldNames(QStringList& list) const;

    TRenameEvent OnFieldRename;
    TDeleteEvent OnFieldDelete;

private:
    void FieldsChanged(TObject* sender, TObject* item, TKivCollectionNotification action);
    void IndexesChanged(TObject* sender, TObject* item, TKivCollectionNotification action);
    void TriggersChanged(TObject* sender, TObject* item, TKivCollectionNotification action);

    QString FTableName;
    TOwned<TKivObjectList<TBaseFieldInfo>> FFields;
    TOwned<TKivObjectList<TBaseIndexInfo>> FIndexes;
    TOwned<TKivObjectList<TBaseTriggerInfo>> FTriggers;
    bool FIsSystemTable = false;
    bool FIsTemporary = false;
    QString FSQL;
};

// The class of a model's system-table list, so that code walking the model's lists can
// tell it from the other table lists.
class TSystemTableInfoList : public TKivObjectList<TBaseTableInfo>
{
    Q_OBJECT

public:
    Q_INVOKABLE TSystemTableInfoList() = default;
    Q_INVOKABLE explicit TSystemTableInfoList(bool ownsObjects) : TKivObjectList<TBaseTableInfo>(ownsObjects)
    {}
};

// The database-neutral schema model of one connection: it owns the table and view
// objects, splits the tables into user and system tables and finds objects by name. It
// reads nothing itself: descendants fill it through the virtual operations. Main thread.
class TBaseMetadata : public QObject, public TObject
{
    Q_OBJECT
    Q_PROPERTY(TKivObjectListBase* Tables READ GetTables)
    Q_PROPERTY(TKivObjectListBase* UserTables READ GetUserTables)
    Q_PROPERTY(TSystemTableInfoList* SystemTables READ GetSystemTables)
    Q_PROPERTY(TKivObjectListBase* Views READ GetViews)
    Q_PROPERTY(bool IncludeSystemTables READ GetIncludeSystemTables WRITE SetIncludeSystemTables)
    Q_PROPERTY(bool IgnoreRefreshErrors READ GetIgnoreRefreshErrors WRITE SetIgnoreRefreshErrors)

public:
    // The owner, when given, frees the model with itself.
    Q_INVOKABLE explicit TBaseMetadata(QObject* owner = nullptr);
    // Frees every table and view object.
    ~TBaseMetadata() override;

    // Every table, owned.
    [[nodiscard]] TKivObjectList<TBaseTableInfo>* GetTables() const noexcept { return FTables.get(); }
    [[nodiscard]] TKivObjectList<TBaseTableInfo>* GetUserTables() const noexcept { return FUserTables.get(); }
    [[nodiscard]] TSystemTableInfoList* GetSystemTables() const noexcept { return FSystemTables.get(); }
    // Every view, owned.
    [[nodiscard]] TKivObjectList<TBaseViewInfo>* GetViews() const noexcept { return FViews.get(); }
    [[nodiscard]] bool GetIncludeSystemTables() const noexcept { return FIncludeSystemTables; }
    void SetIncludeSystemTables(bool value) noexcept { FIncludeSystemTables = value; }
    [[nodiscard]] bool GetIgnoreRefreshErrors() const noexcept { return FIgnoreRefreshErrors; }
    void SetIgnoreRefreshErrors(bool value) noexcept { FIgnoreRefreshErrors = value; }

    // Refills UserTables and SystemTables from Tables, in Tables order, by IsSystemTable.
    virtual void UpdateTableLists();
    // Reconcile Tables or Views with the database, adding one line per failed object.
    virtual void RefreshTables(QStringList& errors);
    virtual void RefreshViews(QStringList& errors);
    virtual void ListTableNames(QStringList& list, bool systemTables);
    virtual void ListViewNames(QStringList& list);
    // New item objects of the descendant's classes; null here. The caller owns them.
    [[nodiscard]] virtual TOwned<TBaseTableInfo> CreateTableInfo() const;
    [[nodiscard]] virtual TOwned<TBaseViewInfo> CreateViewInfo() const;
    [[nodiscard]] virtual QString GetTableDDL(const QString& fullName);
    [[nodiscard]] virtual QString GetViewDDL(const QString& fullName);
    [[nodiscard]] virtual QString GetObjectDDL(const QString& ownerName, const QString& objectName);
    [[nodiscard]] virtual QString GetTriggerDDL(const QString& ownerName, const QString& triggerName,
                                                bool isTemporary);
    // Clear list here.
    virtual void GetTriggerNames(const QString& tableName, QStringList& list);
    virtual void GetTemporaryTriggerNames(const QString& tableName, QStringList& list);
    [[nodiscard]] virtual bool IsSystemTable(const QString& tableName);
    [[nodiscard]] virtual bool IsTemporaryTable(const QString& tableName);
    [[nodiscard]] virtual bool IsTemporaryView(const QString& viewName);
    [[nodiscard]] virtual TOwned<TBaseFieldInfo> CreateFieldInfo() const;
    // RefreshTables, UpdateTableLists, RefreshViews.
    virtual void DoRefresh(QStringList& errors);
    // Frees every table and view; IgnoreRefreshErrors true, IncludeSystemTables false.
    virtual void Clear();
    virtual void Refresh();
    // A table of that name, else a view of that name, else what a descendant indexes
    // after them (qualified names, "main" for none, ASCII letters without case); obj is
    // left as it was on a miss. Looks the name up in an index built on first use after
    // any change of the lists, so callers may ask once per object of a large schema.
    virtual bool FindObject(const QString& objectName, TMetadataBaseItem*& obj);
    // Grows with every change of the indexed lists, an object's announced rename
    // included: whoever keeps something per object of the model knows when to drop it.
    [[nodiscard]] std::uint64_t ChangeCount() const noexcept { return FChangeCount; }

    // The first object whose name, made fully qualified ("main" for an unqualified name),
    // equals the searched one made the same way, ASCII letters without case; table or
    // view is null on a miss.
    bool FindTable(const QString& tableName, TBaseTableInfo*& table) const;
    bool FindView(const QString& viewName, TBaseViewInfo*& view) const;
    // Takes the table out of every list of the model and frees it; answers the position
    // it had in Tables, -1 when it was not there.
    int RemoveTable(TBaseTableInfo* table);
    // DoRefresh; when it collected errors, throws Exception "The following errors were
    // encountered while refreshing schema: " CRLF CRLF, then each line and CRLF. What
    // loaded stays loaded.
    void RefreshCollectingErrors();
    // The sums of the tables' Indexes and Triggers counts (view triggers not counted).
    [[nodiscard]] int GetIndexCount() const;
    [[nodiscard]] int GetTriggerCount() const;

protected:
    // Descendants whose FindObject searches lists of their own add them here, after the
    // base's tables and views; the first object of a key wins.
    virtual void IndexNames(QHash<QString, TMetadataBaseItem*>& index) const;
    // Adds the objects under their name keys, keeping an entry already there.
    static void AddToNameIndex(QHash<QString, TMetadataBaseItem*>& index, const TKivObjectListBase& list);
    // The index is rebuilt on the next lookup; call it whenever an indexed list changes.
    void InvalidateNameIndex() noexcept
    {
        FNameIndexValid = false;
        ++FChangeCount;
    }

private:
    void ItemsChanged(TObject* sender, TObject* item, TKivCollectionNotification action);

    // Bound: one entry per table, view and indexed object; emptied by every list change.
    mutable QHash<QString, TMetadataBaseItem*> FNameIndex; // observed objects
    mutable bool FNameIndexValid = false;
    std::uint64_t FChangeCount = 0;
    bool FIncludeSystemTables = false;
    bool FIgnoreRefreshErrors = true;
    TOwned<TKivObjectList<TBaseTableInfo>> FTables;
    TOwned<TKivObjectList<TBaseTableInfo>> FUserTables;
    TOwned<TSystemTableInfoList> FSystemTables;
    TOwned<TKivObjectList<TBaseViewInfo>> FViews;
};

// The order of schema objects: of one class by unquoted name (ASCII letters without
// case), otherwise by SortOrder (virtual tables, tables, views, indexes, triggers).
[[nodiscard]] int CompareMetadataItems(const TMetadataBaseItem* a, const TMetadataBaseItem* b);
// True when b is among a's References.
[[nodiscard]] bool MetadataItemReferences(const TMetadataBaseItem* a, const TMetadataBaseItem* b);

using TMetadataCompare = std::function<int(const TMetadataBaseItem*, const TMetadataBaseItem*)>;
using TMetadataDependsOn = std::function<bool(const TMetadataBaseItem*, const TMetadataBaseItem*)>;

// Sorts a plain (not owning) list with compare, then moves every object in front of the
// first earlier object that depends on it, pass after pass. Answers false when the order
// did not settle within 2 x Count passes (a dependency cycle; the list keeps the order
// reached) and for an empty list.
bool SortWithDependencies(QList<TMetadataBaseItem*>& list, const TMetadataCompare& compare,
                          const TMetadataDependsOn& dependsOn);
// SortWithDependencies with CompareMetadataItems and MetadataItemReferences: referenced
// objects come first.
bool SortMetadataObjects(QList<TMetadataBaseItem*>& list);
