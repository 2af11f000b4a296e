// The SQLite schema items: tables with their columns, keys and constraints, indexes,
// triggers, views, virtual tables, and the per-database grouping of a connection's
// objects. Tables, views and virtual tables keep their generated DDL current while they
// are edited. Main thread only.
#pragma once

#include "Kiv.DbCommon.BaseMetadata.h"
#include "Kiv.SQLite3.DatabaseExt.h"
#include "Kiv.System.Cloneable.h"
#include "Kiv.System.Method.h"

#include <QHash>
#include <QSet>

#include <array>
#include <functional>

class TSQLiteTableInfo;
class TSQLiteVirtualTableInfo;

// The object lists of a whole SQLite connection or of one of its databases. Interface
// references never free the implementer.
class ISQLiteDB
{
public:
    [[nodiscard]] virtual TKivObjectList<TBaseTableInfo>* GetTables() const = 0;
    // Tables that are neither system nor shadow tables.
    [[nodiscard]] virtual TKivObjectList<TBaseTableInfo>* GetUserTables() const = 0;
    [[nodiscard]] virtual TSystemTableInfoList* GetSystemTables() const = 0;
    [[nodiscard]] virtual TKivObjectList<TBaseViewInfo>* GetViews() const = 0;
    [[nodiscard]] virtual TKivObjectList<TSQLiteVirtualTableInfo>* GetVirtualTables() const = 0;
    [[nodiscard]] virtual TKivObjectList<TSQLiteTableInfo>* GetShadowTables() const = 0;

protected:
    ~ISQLiteDB() = default;
};

// A column or an expression of an index, UNIQUE constraint or primary key. FieldName and
// Expression exclude each other: setting one to a non-empty text empties the other.
class TSQLiteIndexFieldInfo : public TBaseIndexFieldInfo
{
    Q_OBJECT
    Q_PROPERTY(QString Collate READ GetCollate WRITE SetCollate)
    Q_PROPERTY(QString Expression READ GetExpression WRITE SetExpression)

public:
    Q_INVOKABLE TSQLiteIndexFieldInfo();

    void SetFieldName(const QString& value) override;
    [[nodiscard]] QString GetCollate() const { return FCollate; }
    void SetCollate(const QString& value);
    // The indexed expression as SQL text, empty for a plain column.
    [[nodiscard]] QString GetExpression() const { return FExpression; }
    void SetExpression(const QString& value);

private:
    QString FCollate;
    QString FExpression;
};

class TSQLitePrimaryKeyFieldInfo : public TSQLiteIndexFieldInfo
{
    Q_OBJECT
    Q_PROPERTY(bool Autoincrement READ GetAutoincrement WRITE SetAutoincrement)

public:
    Q_INVOKABLE TSQLitePrimaryKeyFieldInfo();

    [[nodiscard]] bool GetAutoincrement() const noexcept { return FAutoincrement; }
    void SetAutoincrement(bool value);

private:
    bool FAutoincrement = false;
};

// A CHECK constraint of a table or of a column.
class TSQLiteCheckConstraintInfo : public TBaseConstraintInfo
{
    Q_OBJECT
    Q_PROPERTY(QString Expression READ GetExpression WRITE SetExpression)
    Q_PROPERTY(QString ConflictClause READ GetConflictClause WRITE SetConflictClause)

public:
    Q_INVOKABLE TSQLiteCheckConstraintInfo();

    [[nodiscard]] QString GetExpression() const { return FExpression; }
    void SetExpression(const QString& value);
    // "ROLLBACK", "ABORT", "FAIL", "IGNORE", "REPLACE" or empty.
    [[nodiscard]] QString GetConflictClause() const { return FConflictClause; }
    void SetConflictClause(const QString& value);

private:
    QString FExpression;
    QString FConflictClause;
};

// A UNIQUE table constraint.
class TSQLiteUniqueConstraintInfo : public TBaseConstraintInfo
{
    Q_OBJECT
    Q_PROPERTY(TKivObjectListBase* Fields READ GetFields WRITE SetFields)
    Q_PROPERTY(QString FieldsDisplay READ GetFieldsDisplay)
    Q_PROPERTY(QString ConflictClause READ GetConflictClause WRITE SetConflictClause)

public:
    Q_INVOKABLE TSQLiteUniqueConstraintInfo();
    ~TSQLiteUniqueConstraintInfo() override;

    [[nodiscard]] TKivObjectList<TSQLiteIndexFieldInfo>* GetFields() const noexcept { return FFields.get(); }
    void SetFields(TKivObjectListBase* value);
    [[nodiscard]] QString GetFieldsDisplay() const;
    [[nodiscard]] QString GetConflictClause() const { return FConflictClause; }
    void SetConflictClause(const QString& value);

private:
    void FieldsChanged(TObject* sender, TObject* item, TKivCollectionNotification action);

    TOwned<TKivObjectList<TSQLiteIndexFieldInfo>> FFields;
    QString FConflictClause;
};

// A foreign key, declared at one column (a REFERENCES clause) or as a table constraint.
class TSQLiteForeignKeyInfo : public TBaseConstraintInfo
{
    Q_OBJECT
    Q_PROPERTY(TIdentString ParentTableName READ GetParentTableName WRITE SetParentTableName)
    Q_PROPERTY(QStringList ChildKey READ GetChildKey WRITE SetChildKey)
    Q_PROPERTY(QStringList ParentKey READ GetParentKey WRITE SetParentKey)
    Q_PROPERTY(QString ChildKeyDisplay READ GetChildKeyDisplay)
    Q_PROPERTY(QString ParentKeyDisplay READ GetParentKeyDisplay)
    Q_PROPERTY(QString OnDeleteAction READ GetOnDeleteAction WRITE SetOnDeleteAction)
    Q_PROPERTY(QString OnUpdateAction READ GetOnUpdateAction WRITE SetOnUpdateAction)
    Q_PROPERTY(QString MatchIdentifier READ GetMatchIdentifier WRITE SetMatchIdentifier)
    Q_PROPERTY(QString Deferrable READ GetDeferrable WRITE SetDeferrable)
    Q_PROPERTY(QString Initially READ GetInitially WRITE SetInitially)

public:
    Q_INVOKABLE TSQLiteForeignKeyInfo();

    // The base step, then OnTable, then "OnTable" is announced.
    void CopyProperties(const TObject* source) override;

    [[nodiscard]] QString GetParentTableName() const { return FParentTableName; }
    // A different name is stored and announced, then ParentKey is emptied.
    void SetParentTableName(const QString& value);
    // The referencing columns of this table; a change announces "ChildKey", then
    // "ChildKeyDisplay".
    [[nodiscard]] QStringList GetChildKey() const { return FChildKey; }
    void SetChildKey(const QStringList& value);
    // The referenced columns; a change announces "ParentKey", then "ParentKeyDisplay".
    [[nodiscard]] QStringList GetParentKey() const { return FParentKey; }
    void SetParentKey(const QStringList& value);
    [[nodiscard]] QString GetChildKeyDisplay() const;
    [[nodiscard]] QString GetParentKeyDisplay() const;
    [[nodiscard]] QString GetOnDeleteAction() const { return FOnDeleteAction; }
    void SetOnDeleteAction(const QString& value);
    [[nodiscard]] QString GetOnUpdateAction() const { return FOnUpdateAction; }
    void SetOnUpdateAction(const QString& value);
    [[nodiscard]] QString GetMatchIdentifier() const { return FMatchIdentifier; }
    void SetMatchIdentifier(const QString& value);
    [[nodiscard]] QString GetDeferrable() const { return FDeferrable; }
    void SetDeferrable(const QString& value);
    [[nodiscard]] QString GetInitially() const { return FInitially; }
    void SetInitially(const QString& value);

    // True when OnTable is set or ChildKey does not hold exactly one column: the key is
    // then written as a FOREIGN KEY table constraint.
    [[nodiscard]] bool IsTableConstraint() const;

    // The key was declared as a table constraint.
    bool OnTable = false;
    // ParentKey was not written: the model took it from the parent's primary key, and
    // takes it again when the parent changes.
    bool ImplicitParentKey = false;

private:
    QString FParentTableName;
    QStringList FChildKey;
    QStringList FParentKey;
    QString FOnDeleteAction;
    QString FOnUpdateAction;
    QString FMatchIdentifier;
    QString FDeferrable;
    QString FInitially;
};

// A column with its column constraints. A column PRIMARY KEY lives in the table's key.
class TSQLiteFieldInfo : public TBaseFieldInfo
{
    Q_OBJECT
    Q_PROPERTY(
        TIdentString NotNullConstraintName READ GetNotNullConstraintName WRITE SetNotNullConstraintName)
    Q_PROPERTY(QString NotNullConflictClause READ GetNotNullConflictClause WRITE SetNotNullConflictClause)
    Q_PROPERTY(bool Unique READ GetUnique WRITE SetUnique)
    Q_PROPERTY(TIdentString UniqueConstraintName READ GetUniqueConstraintName WRITE SetUniqueConstraintName)
    Q_PROPERTY(QString UniqueConflictClause READ GetUniqueConflictClause WRITE SetUniqueConflictClause)
    Q_PROPERTY(
        TIdentString CollateConstraintName READ GetCollateConstraintName WRITE SetCollateConstraintName)
    Q_PROPERTY(QString CollateValue READ GetCollateValue WRITE SetCollateValue)
    Q_PROPERTY(
        TIdentString DefaultConstraintName READ GetDefaultConstraintName WRITE SetDefaultConstraintName)
    Q_PROPERTY(
        QString GeneratedConstraintName READ GetGeneratedConstraintName WRITE SetGeneratedConstraintName)
    Q_PROPERTY(QString GeneratedExpr READ GetGeneratedExpr WRITE SetGeneratedExpr)
    Q_PROPERTY(QString GeneratedStorage READ GetGeneratedStorage WRITE SetGeneratedStorage)
    Q_PROPERTY(TKivObjectListBase* CheckConstraints READ GetCheckConstraints WRITE SetCheckConstraints)
    Q_PROPERTY(QString FKDisplay READ GetFKDisplay WRITE SetFKDisplay)

public:
    Q_INVOKABLE TSQLiteFieldInfo();
    ~TSQLiteFieldInfo() override;

    [[nodiscard]] QString GetNotNullConstraintName() const { return FNotNullConstraintName; }
    void SetNotNullConstraintName(const QString& value);
    [[nodiscard]] QString GetNotNullConflictClause() const { return FNotNullConflictClause; }
    void SetNotNullConflictClause(const QString& value);
    [[nodiscard]] bool GetUnique() const noexcept { return FUnique; }
    void SetUnique(bool value);
    [[nodiscard]] QString GetUniqueConstraintName() const { return FUniqueConstraintName; }
    void SetUniqueConstraintName(const QString& value);
    [[nodiscard]] QString GetUniqueConflictClause() const { return FUniqueConflictClause; }
    void SetUniqueConflictClause(const QString& value);
    [[nodiscard]] QString GetCollateConstraintName() const { return FCollateConstraintName; }
    void SetCollateConstraintName(const QString& value);
    [[nodiscard]] QString GetCollateValue() const { return FCollateValue; }
    void SetCollateValue(const QString& value);
    [[nodiscard]] QString GetDefaultConstraintName() const { return FDefaultConstraintName; }
    void SetDefaultConstraintName(const QString& value);
    [[nodiscard]] QString GetGeneratedConstraintName() const { return FGeneratedConstraintName; }
    void SetGeneratedConstraintName(const QString& value);
    [[nodiscard]] QString GetGeneratedExpr() const { return FGeneratedExpr; }
    void SetGeneratedExpr(const QString& value);
    // "STORED", "VIRTUAL" or empty.
    [[nodiscard]] QString GetGeneratedStorage() const { return FGeneratedStorage; }
    void SetGeneratedStorage(const QString& value);
    [[nodiscard]] TKivObjectList<TSQLiteCheckConstraintInfo>* GetCheckConstraints() const noexcept
    {
        return FCheckConstraints.get();
    }
    void SetCheckConstraints(TKivObjectListBase* value);
    // The parent columns this column references, for grids; stored without announcement.
    [[nodiscard]] QString GetFKDisplay() const { return FFKDisplay; }
    void SetFKDisplay(const QString& value) { FFKDisplay = value; }

private:
    void CheckConstraintsChanged(TObject* sender, TObject* item, TKivCollectionNotification action);

    QString FNotNullConstraintName;
    QString FNotNullConflictClause;
    bool FUnique = false;
    QString FUniqueConstraintName;
    QString FUniqueConflictClause;
    QString FCollateConstraintName;
    QString FCollateValue;
    QString FDefaultConstraintName;
    QString FGeneratedConstraintName;
    QString FGeneratedExpr;
    QString FGeneratedStorage;
    TOwned<TKivObjectList<TSQLiteCheckConstraintInfo>> FCheckConstraints;
    QString FFKDisplay;
};

// A SQLite table. GeneratedSQL is the canonical script of the table, its indexes and its
// triggers, regenerated after every announced change, or marked out of date once at the
// outermost EndUpdate of a bracket in which something changed. A bracket of one of its
// lists (CopyFrom, Clear, a batch of moves) holds the script back the same way until that
// list's bracket closes.
class TSQLiteTableInfo : public TBaseTableInfo, public IUpdateBracket
{
    Q_OBJECT
    Q_PROPERTY(TKivObjectListBase* ForeignKeys READ GetForeignKeys WRITE SetForeignKeys)
    Q_PROPERTY(TKivObjectListBase* UniqueConstraints READ GetUniqueConstraints WRITE SetUniqueConstraints)
    Q_PROPERTY(TKivObjectListBase* CheckConstraints READ GetCheckConstraints WRITE SetCheckConstraints)
    Q_PROPERTY(TIdentString PrimaryKeyConstraintName READ GetPrimaryKeyConstraintName WRITE
                   SetPrimaryKeyConstraintName)
    Q_PROPERTY(
        QString PrimaryKeyConflictClause READ GetPrimaryKeyConflictClause WRITE SetPrimaryKeyConflictClause)
    Q_PROPERTY(TKivObjectListBase* PrimaryKeyColumns READ GetPrimaryKeyColumns WRITE SetPrimaryKeyColumns)
    Q_PROPERTY(QString GeneratedSQL READ GetGeneratedSQL)
    Q_PROPERTY(QString ChangeScript READ GetChangeScript WRITE SetChangeScript)
    Q_PROPERTY(QString LastChangeScript READ GetLastChangeScript WRITE SetLastChangeScript)
    Q_PROPERTY(bool WithoutRowID READ GetWithoutRowID WRITE SetWithoutRowID)
    Q_PROPERTY(bool Strict READ GetStrict WRITE SetStrict)

public:
    Q_INVOKABLE TSQLiteTableInfo();
    ~TSQLiteTableInfo() override;

    using TBaseTableInfo::NotifyPropertyChanged;
    // The observers first; then, inside a bracket, the change is counted; outside it,
    // GeneratedSQL is regenerated unless the change was GeneratedSQL itself.
    void NotifyPropertyChanged(const QString& propertyName) override;

    // The base Clear, then IsShadow, the key and every constraint; WithoutRowID, Strict,
    // OriginalName and the scripts stay.
    void Clear() override;
    // The base step, then PrimaryKeyOnTable and OriginalName; announces "PrimaryKeyOnTable".
    void CopyProperties(const TObject* source) override;
    // The stored SQL and ";" CRLF, then CRLF, each index's SQL and ";" CRLF, then the same
    // for each trigger.
    [[nodiscard]] QString BuildDDL() const override;
    // The base step, then UNIQUE columns, ChildKey entries in place, key columns and the
    // triggers' UPDATE OF lists. ParentKey never changes.
    void FieldRenamed(TObject* sender, const QString& oldName, const QString& newName) override;
    // The base step, then UNIQUE columns, ChildKey entries, key columns and UPDATE OF
    // entries of that name; emptied constraints and foreign keys are deleted.
    void FieldDeleted(const QString& fieldName) override;
    [[nodiscard]] TOwned<TBaseIndexInfo> CreateIndexInfo() const override;
    [[nodiscard]] TOwned<TBaseFieldInfo> CreateFieldInfo() const override;

    // Nested brackets: the outermost BeginUpdate also opens the seven lists' brackets and
    // the outermost EndUpdate closes them, then regenerates once when anything changed.
    // An unbalanced EndUpdate does nothing. A reflected copy onto the table is one such
    // bracket.
    void BeginUpdate() override;
    void EndUpdate() override;
    void ListsUpdate(bool starting);

    // True when PrimaryKeyOnTable is set, the key has several columns, or its one column
    // has a collation: the key is then written as a table constraint.
    [[nodiscard]] bool PrimaryKeyIsTableConstraint() const;

    [[nodiscard]] TKivObjectList<TSQLiteForeignKeyInfo>* GetForeignKeys() const noexcept
    {
        return FForeignKeys.get();
    }
    void SetForeignKeys(TKivObjectListBase* value);
    [[nodiscard]] TKivObjectList<TSQLiteUniqueConstraintInfo>* GetUniqueConstraints() const noexcept
    {
        return FUniqueConstraints.get();
    }
    void SetUniqueConstraints(TKivObjectListBase* value);
    [[nodiscard]] TKivObjectList<TSQLiteCheckConstraintInfo>* GetCheckConstraints() const noexcept
    {
        return FCheckConstraints.get();
    }
    void SetCheckConstraints(TKivObjectListBase* value);
    [[nodiscard]] QString GetPrimaryKeyConstraintName() const { return FPrimaryKeyConstraintName; }
    void SetPrimaryKeyConstraintName(const QString& value);
    [[nodiscard]] QString GetPrimaryKeyConflictClause() const { return FPrimaryKeyConflictClause; }
    void SetPrimaryKeyConflictClause(const QString& value);
    // The key's columns in key order, declared at a column or as a table constraint.
    [[nodiscard]] TKivObjectList<TSQLitePrimaryKeyFieldInfo>* GetPrimaryKeyColumns() const noexcept
    {
        return FPrimaryKeyColumns.get();
    }
    void SetPrimaryKeyColumns(TKivObjectListBase* value);
    // After a bracket the script is built when next read: a batch of edits on a wide
    // design (a move of many columns, say) need not build it for nobody. A script that is
    // already out of date when a bracket opens is built from the design as it is read.
    [[nodiscard]] const QString& GetGeneratedSQL() const;
    [[nodiscard]] QString GetChangeScript() const { return FChangeScript; }
    void SetChangeScript(const QString& value);
    [[nodiscard]] QString GetLastChangeScript() const { return FLastChangeScript; }
    void SetLastChangeScript(const QString& value);
    [[nodiscard]] bool GetWithoutRowID() const noexcept { return FWithoutRowID; }
    void SetWithoutRowID(bool value);
    [[nodiscard]] bool GetStrict() const noexcept { return FStrict; }
    void SetStrict(bool value);
    // A shadow table of an FTS or R*Tree virtual table.
    [[nodiscard]] bool GetIsShadow() const noexcept { return FIsShadow; }
    void SetIsShadow(bool value);
    [[nodiscard]] QString GetChangeWarnings() const { return FChangeWarnings; }
    void SetChangeWarnings(const QString& value);

    // The key was declared as a table constraint.
    bool PrimaryKeyOnTable = false;
    // TableName as it was loaded.
    QString OriginalName;

private:
    void SetGeneratedSQL(const QString& value);
    void RegenerateSQL();
    // Marks the script out of date and announces GeneratedSQL.
    void ScriptOutOfDate();
    // Runs a rename or delete cascade with the script held back; afterwards it is
    // regenerated once when the cascade changed anything, unless an announcement that
    // regenerates it follows anyway.
    void RunCascade(bool announcedAfter, const std::function<void()>& cascade);
    void ConstraintsChanged(TObject* sender, TObject* item, TKivCollectionNotification action);
    // Counts the lists' open update brackets; the last one to close regenerates once.
    void ListBracketChanged(TObject* sender, TObject* item, TKivCollectionNotification action);
    void ObserveListBrackets(bool observe);
    [[nodiscard]] std::array<TKivObjectListBase*, 7> OwnLists() const;
    [[nodiscard]] bool HoldingScript() const noexcept { return FLockCount > 0 || FListBrackets > 0; }

    bool FIsShadow = false;
    QString FPrimaryKeyConflictClause;
    QString FPrimaryKeyConstraintName;
    TOwned<TKivObjectList<TSQLitePrimaryKeyFieldInfo>> FPrimaryKeyColumns;
    TOwned<TKivObjectList<TSQLiteUniqueConstraintInfo>> FUniqueConstraints;
    TOwned<TKivObjectList<TSQLiteCheckConstraintInfo>> FCheckConstraints;
    TOwned<TKivObjectList<TSQLiteForeignKeyInfo>> FForeignKeys;
    mutable QString FGeneratedSQL;
    mutable bool FGeneratedSQLStale = true; // FGeneratedSQL is built on the next read
    QString FChangeScript;
    QString FLastChangeScript;
    QString FChangeWarnings;
    int FLockCount = 0;    // bracket depth
    int FUpdateCount = 0;  // changes counted inside the bracket
    int FListBrackets = 0; // the table's lists now inside an update bracket of their own
    bool FWithoutRowID = false;
    bool FStrict = false;
};

// An index, with the condition of a partial index and indexed expressions.
class TSQLiteIndexInfo : public TBaseIndexInfo
{
    Q_OBJECT
    Q_PROPERTY(bool Unique READ GetUnique WRITE SetUnique)
    Q_PROPERTY(QString Where READ GetWhere WRITE SetWhere)

public:
    Q_INVOKABLE TSQLiteIndexInfo();

    [[nodiscard]] TOwned<TBaseIndexFieldInfo> CreateIndexFieldInfo() const override;
    // Column names quoted only when needed, or the expression of an expression column.
    [[nodiscard]] QString GetIndexFieldsDisplay() const override;

    // ixUnique of Options; writing it changes Options (announced as "Options").
    [[nodiscard]] bool GetUnique() const { return GetOptions().testFlag(ixUnique); }
    void SetUnique(bool value);
    // The condition of a partial index as SQL text, empty for a full index.
    [[nodiscard]] QString GetWhere() const { return FWhere; }
    void SetWhere(const QString& value);

private:
    QString FWhere;
};

// A trigger of a table or view; Owner is the object whose Triggers list holds it.
class TSQLiteTriggerInfo : public TBaseTriggerInfo
{
    Q_OBJECT
    Q_PROPERTY(QStringList Columns READ GetColumns WRITE SetColumns)
    Q_PROPERTY(QString ColumnsDisplay READ GetColumnsDisplay)
    Q_PROPERTY(QString TriggerBody READ GetTriggerBody WRITE SetTriggerBody)
    Q_PROPERTY(QString WhenClause READ GetWhenClause WRITE SetWhenClause)
    Q_PROPERTY(QString DatabaseEvent READ GetDatabaseEvent WRITE SetDatabaseEvent)
    Q_PROPERTY(QString TriggerAction READ GetTriggerAction WRITE SetTriggerAction)
    Q_PROPERTY(QString WhenExpression READ GetWhenExpression WRITE SetWhenExpression)

public:
    Q_INVOKABLE TSQLiteTriggerInfo();

    // The columns of UPDATE OF; a change announces "Columns", then "ColumnsDisplay".
    [[nodiscard]] QStringList GetColumns() const { return FColumns; }
    void SetColumns(const QStringList& value);
    [[nodiscard]] QString GetColumnsDisplay() const;
    // The statements between BEGIN and END.
    [[nodiscard]] QString GetTriggerBody() const { return FTriggerBody; }
    void SetTriggerBody(const QString& value);
    // "BEFORE", "AFTER", "INSTEAD OF" or empty.
    [[nodiscard]] QString GetWhenClause() const { return FWhenClause; }
    void SetWhenClause(const QString& value);
    // "DELETE", "INSERT", "UPDATE" or "UPDATE OF". Any other event than UPDATE OF (ASCII
    // case ignored) empties Columns after the event is announced.
    [[nodiscard]] QString GetDatabaseEvent() const { return FDatabaseEvent; }
    void SetDatabaseEvent(const QString& value);
    // "FOR EACH ROW" or empty.
    [[nodiscard]] QString GetTriggerAction() const { return FTriggerAction; }
    void SetTriggerAction(const QString& value);
    // The WHEN condition as SQL text, or empty.
    [[nodiscard]] QString GetWhenExpression() const { return FWhenExpression; }
    void SetWhenExpression(const QString& value);

private:
    QString FWhenExpression;
    QString FWhenClause;
    QString FTriggerAction;
    QString FDatabaseEvent;
    QStringList FColumns;
    QString FTriggerBody;
};

// A view with its declared column names, its SELECT text and its own triggers.
class TSQLiteViewInfo : public TBaseViewInfo
{
    Q_OBJECT
    Q_PROPERTY(TKivObjectListBase* Fields READ GetFields WRITE SetFields)
    Q_PROPERTY(QStringList Columns READ GetColumns WRITE SetColumns)
    Q_PROPERTY(QString ColumnsDisplay READ GetColumnsDisplay)
    Q_PROPERTY(QString AsClause READ GetAsClause WRITE SetAsClause)
    Q_PROPERTY(TKivObjectListBase* Triggers READ GetTriggers WRITE SetTriggers)
    Q_PROPERTY(QString GeneratedSQL READ GetGeneratedSQL)
    Q_PROPERTY(QString ChangeScript READ GetChangeScript WRITE SetChangeScript)
    Q_PROPERTY(QString LastChangeScript READ GetLastChangeScript WRITE SetLastChangeScript)

public:
    Q_INVOKABLE TSQLiteViewInfo();
    ~TSQLiteViewInfo() override;

    using TBaseViewInfo::NotifyPropertyChanged;
    // As the table's: observers, then count inside a bracket or regenerate GeneratedSQL.
    void NotifyPropertyChanged(const QString& propertyName) override;
    // The base Clear, AsClause and Triggers; Columns and the scripts stay.
    void Clear() override;
    // The stored SQL and ";" CRLF, then CRLF, each trigger's SQL and ";" CRLF.
    [[nodiscard]] QString BuildDDL() const override;

    void BeginUpdate();
    void EndUpdate();

    // The column names of CREATE VIEW name(columns); a change announces "Columns", then
    // "ColumnsDisplay".
    [[nodiscard]] QStringList GetColumns() const { return FColumns; }
    void SetColumns(const QStringList& value);
    [[nodiscard]] QString GetColumnsDisplay() const;
    // The SELECT statement after AS.
    [[nodiscard]] QString GetAsClause() const { return FAsClause; }
    void SetAsClause(const QString& value);
    [[nodiscard]] TKivObjectList<TSQLiteTriggerInfo>* GetTriggers() const noexcept { return FTriggers.get(); }
    void SetTriggers(TKivObjectListBase* value);
    [[nodiscard]] const QString& GetGeneratedSQL() const noexcept { return FGeneratedSQL; }
    [[nodiscard]] QString GetChangeScript() const { return FChangeScript; }
    void SetChangeScript(const QString& value);
    [[nodiscard]] QString GetLastChangeScript() const { return FLastChangeScript; }
    void SetLastChangeScript(const QString& value);

private:
    void SetGeneratedSQL(const QString& value);
    void TriggersChanged(TObject* sender, TObject* item, TKivCollectionNotification action);

    QStringList FColumns;
    QString FAsClause;
    TOwned<TKivObjectList<TSQLiteTriggerInfo>> FTriggers;
    QString FGeneratedSQL;
    QString FChangeScript;
    QString FLastChangeScript;
    int FLockCount = 0;
    int FUpdateCount = 0;
};

// A virtual table: a module and its arguments, not a table.
class TSQLiteVirtualTableInfo : public TMetadataBaseItem
{
    Q_OBJECT
    Q_PROPERTY(TIdentString TableName READ GetTableName WRITE SetTableName)
    Q_PROPERTY(TIdentString ModuleName READ GetModuleName WRITE SetModuleName)
    Q_PROPERTY(QString ModuleArguments READ GetModuleArguments WRITE SetModuleArguments)
    Q_PROPERTY(QString GeneratedSQL READ GetGeneratedSQL)
    Q_PROPERTY(QString ChangeScript READ GetChangeScript WRITE SetChangeScript)
    Q_PROPERTY(QString LastChangeScript READ GetLastChangeScript WRITE SetLastChangeScript)
    Q_PROPERTY(QString ChangeScript1 READ GetChangeScript1 WRITE SetChangeScript1)
    Q_PROPERTY(QString ChangeScript2 READ GetChangeScript2 WRITE SetChangeScript2)
    Q_PROPERTY(QString OldTableName READ GetOldTableName WRITE SetOldTableName)

public:
    Q_INVOKABLE TSQLiteVirtualTableInfo();
    ~TSQLiteVirtualTableInfo() override;

    [[nodiscard]] QString GetName() const override { return FTableName; }
    using TMetadataBaseItem::NotifyPropertyChanged;
    void NotifyPropertyChanged(const QString& propertyName) override;
    // References, SQL, TableName, Fields, ModuleArguments and ModuleName; the scripts stay.
    void Clear() override;
    // The stored SQL and ";" CRLF.
    [[nodiscard]] QString BuildDDL() const override;

    // The outermost bracket also brackets Fields.
    void BeginUpdate();
    void EndUpdate();

    // Bare in the main database, schema.name otherwise.
    [[nodiscard]] QString GetTableName() const { return FTableName; }
    void SetTableName(const QString& value);
    [[nodiscard]] QString GetFullTableName() const { return FTableName; }
    [[nodiscard]] QString GetNativeFullTableName() const { return FTableName; }
    [[nodiscard]] QString GetModuleName() const { return FModuleName; }
    void SetModuleName(const QString& value);
    // One argument per line.
    [[nodiscard]] QString GetModuleArguments() const { return FModuleArguments; }
    void SetModuleArguments(const QString& value);
    [[nodiscard]] const QString& GetGeneratedSQL() const noexcept { return FGeneratedSQL; }
    [[nodiscard]] QString GetChangeScript() const { return FChangeScript; }
    void SetChangeScript(const QString& value);
    [[nodiscard]] QString GetLastChangeScript() const { return FLastChangeScript; }
    void SetLastChangeScript(const QString& value);
    [[nodiscard]] QString GetChangeScript1() const { return FChangeScript1; }
    void SetChangeScript1(const QString& value);
    [[nodiscard]] QString GetChangeScript2() const { return FChangeScript2; }
    void SetChangeScript2(const QString& value);
    [[nodiscard]] QString GetOldTableName() const { return FOldTableName; }
    void SetOldTableName(const QString& value);
    // The stored CREATE VIRTUAL TABLE text.
    [[nodiscard]] QString GetSQL() const { return FSQL; }
    void SetSQL(const QString& value);
    // The columns the connection reports (owned).
    [[nodiscard]] TKivObjectList<TBaseFieldInfo>* GetFields() const noexcept { return FFields.get(); }

private:
    void SetGeneratedSQL(const QString& value);
    void FieldsChanged(TObject* sender, TObject* item, TKivCollectionNotification action);

    QString FSQL;
    QString FTableName;
    TOwned<TKivObjectList<TBaseFieldInfo>> FFields;
    QString FModuleArguments;
    QString FModuleName;
    QString FGeneratedSQL;
    QString FChangeScript;
    QString FLastChangeScript;
    int FLockCount = 0;
    int FUpdateCount = 0;
    QString FOldTableName;
    QString FChangeScript1;
    QString FChangeScript2;
};

// The objects of one database of a connection (main, temp or an attached one). Its lists
// never own their objects.
class TAttachedDatabase : public TCloneableItem, public ISQLiteDB
{
    Q_OBJECT

public:
    Q_INVOKABLE TAttachedDatabase();
    ~TAttachedDatabase() override;

    [[nodiscard]] TKivObjectList<TBaseTableInfo>* GetTables() const override { return FTables.get(); }
    [[nodiscard]] TKivObjectList<TBaseTableInfo>* GetUserTables() const override { return FUserTables.get(); }
    [[nodiscard]] TSystemTableInfoList* GetSystemTables() const override { return FSystemTables.get(); }
    [[nodiscard]] TKivObjectList<TBaseViewInfo>* GetViews() const override { return FViews.get(); }
    [[nodiscard]] TKivObjectList<TSQLiteVirtualTableInfo>* GetVirtualTables() const override
    {
        return FVirtualTables.get();
    }
    [[nodiscard]] TKivObjectList<TSQLiteTableInfo>* GetShadowTables() const override
    {
        return FShadowTables.get();
    }

    QString DatabaseName;

private:
    TOwned<TKivObjectList<TBaseTableInfo>> FTables;
    TOwned<TKivObjectList<TBaseTableInfo>> FUserTables;
    TOwned<TSystemTableInfoList> FSystemTables;
    TOwned<TKivObjectList<TBaseViewInfo>> FViews;
    TOwned<TKivObjectList<TSQLiteVirtualTableInfo>> FVirtualTables;
    TOwned<TKivObjectList<TSQLiteTableInfo>> FShadowTables;
};

// The SQLite model's list of its databases' objects.
class TAttachedDatabases : public TKivObjectList<TAttachedDatabase>
{
    Q_OBJECT

public:
    Q_INVOKABLE TAttachedDatabases() = default;
    Q_INVOKABLE explicit TAttachedDatabases(bool ownsObjects) : TKivObjectList<TAttachedDatabase>(ownsObjects)
    {}
};

class TDDLCache;
class TDDLItem;
class TSQLiteParser;

// The schema model of one connection: tables, views, virtual tables, shadow tables and
// the objects of each attached database, read from the stored schema rows and refreshed
// when the connection's schema version moves. Only rows that changed since the previous
// read touch an item; an unchanged row keeps its item object. Main thread only.
class TDLSQLiteMetadata : public TBaseMetadata, public ISQLiteDB
{
    Q_OBJECT
    Q_PROPERTY(TDLSQLiteDatabaseExt* Database READ GetDatabase WRITE SetDatabase)
    Q_PROPERTY(QString AliasName READ GetAliasName)
    Q_PROPERTY(TKivObjectListBase* VirtualTables READ GetVirtualTables)
    Q_PROPERTY(TKivObjectListBase* ShadowTables READ GetShadowTables)
    Q_PROPERTY(QString DDL READ GetDDL)
    Q_PROPERTY(TNotifyEvent AfterRefresh MEMBER AfterRefresh)
    Q_PROPERTY(TNotifyEvent BeforeRefresh MEMBER BeforeRefresh)
    Q_PROPERTY(TNotifyEvent OnRenameAlias MEMBER OnRenameAlias)
    Q_PROPERTY(TNotifyEvent OnChange MEMBER OnChange)
    Q_PROPERTY(bool Modified READ GetModified)
    Q_PROPERTY(TKivObjectListBase* AttachedDatabases READ GetAttachedDatabases)

public:
    Q_INVOKABLE explicit TDLSQLiteMetadata(QObject* owner = nullptr);
    // Unbinds (which clears) first.
    ~TDLSQLiteMetadata() override;

    // --- Binding and refresh (Kiv.SQLite3.Metadata.Model.cpp) -------------------------

    [[nodiscard]] TDLSQLiteDatabaseExt* GetDatabase() const noexcept { return FDatabase; }
    // Moves the four event bindings to the new connection and clears; reads nothing.
    void SetDatabase(TDLSQLiteDatabaseExt* value);
    [[nodiscard]] QString GetAliasName() const;
    [[nodiscard]] TDatabaseStatus GetStatus() const;
    [[nodiscard]] TKivObjectList<TBaseTableInfo>* GetTables() const override
    {
        return TBaseMetadata::GetTables();
    }
    [[nodiscard]] TKivObjectList<TBaseTableInfo>* GetUserTables() const override
    {
        return TBaseMetadata::GetUserTables();
    }
    [[nodiscard]] TSystemTableInfoList* GetSystemTables() const override
    {
        return TBaseMetadata::GetSystemTables();
    }
    [[nodiscard]] TKivObjectList<TBaseViewInfo>* GetViews() const override
    {
        return TBaseMetadata::GetViews();
    }
    [[nodiscard]] TKivObjectList<TSQLiteVirtualTableInfo>* GetVirtualTables() const override
    {
        return FVirtualTables.get();
    }
    [[nodiscard]] TKivObjectList<TSQLiteTableInfo>* GetShadowTables() const override
    {
        return FShadowTables.get();
    }
    [[nodiscard]] TAttachedDatabases* GetAttachedDatabases() const noexcept
    {
        return FAttachedDatabases.get();
    }
    // The whole-schema script as of the last refresh that changed something; built when
    // first read after it, as its dependency order is costly on large schemas.
    [[nodiscard]] const QString& GetDDL() const;
    // The last refresh found rows added, modified or deleted.
    [[nodiscard]] bool GetModified() const noexcept { return FModified; }
    [[nodiscard]] const TDDLCache& DDLCache() const noexcept { return *FDDLCache; }

    // Reads the schema rows again and brings every list up to date. Errors of unreadable
    // databases and of objects that failed to load come back together in one exception,
    // after AfterRefresh; what loaded stays loaded.
    void Refresh() override;
    void Clear() override;

    void UpdateTableLists() override;
    void RefreshTables(QStringList& errors) override;
    void RefreshViews(QStringList& errors) override;
    virtual void RefreshVirtualTables(QStringList& errors);
    // Not supported here: throws EAssertionFailed "Assertion failure".
    void ListTableNames(QStringList& list, bool systemTables) override;
    void ListViewNames(QStringList& list) override;
    [[nodiscard]] TOwned<TBaseTableInfo> CreateTableInfo() const override;
    [[nodiscard]] TOwned<TBaseViewInfo> CreateViewInfo() const override;
    [[nodiscard]] TOwned<TBaseFieldInfo> CreateFieldInfo() const override;
    [[nodiscard]] QString GetTableDDL(const QString& fullName) override;
    [[nodiscard]] QString GetViewDDL(const QString& fullName) override;
    [[nodiscard]] QString GetObjectDDL(const QString& ownerName, const QString& objectName) override;
    [[nodiscard]] QString GetTriggerDDL(const QString& ownerName, const QString& triggerName,
                                        bool isTemporary) override;
    void GetTriggerNames(const QString& tableName, QStringList& list) override;
    void GetTemporaryTriggerNames(const QString& tableName, QStringList& list) override;
    [[nodiscard]] bool IsSystemTable(const QString& tableName) override;
    [[nodiscard]] bool IsTemporaryTable(const QString& tableName) override;
    [[nodiscard]] bool IsTemporaryView(const QString& viewName) override;
    void DoRefresh(QStringList& errors) override;

    // Names of one database, unqualified and quoted only where needed, each with its
    // schema row as the list's object; list is not cleared.
    void GetTableNames(const QString& databaseName, QStringList& list, bool includeSystemTables,
                       bool includeShadowTables) const;
    void GetViewNames(const QString& databaseName, QStringList& list) const;
    void GetVirtualTableNames(const QString& databaseName, QStringList& list) const;

    // The foreign keys of other tables that point at the table (at that column when
    // fieldName is not empty): the referencing table's name, and the key.
    void GetReferences(const QString& tableName, const QString& fieldName,
                       QList<QPair<QString, TSQLiteForeignKeyInfo*>>& list);
    void GetReferences(TBaseTableInfo* tableInfo, const QString& fieldName,
                       QList<QPair<QString, TSQLiteForeignKeyInfo*>>& list);
    [[nodiscard]] int GetReferenceCount(const QString& tableName, const QString& fieldName);

    // --- Change tracking (Kiv.SQLite3.Metadata.Model.cpp) -----------------------------

    // Statements between the outermost BeginUpdate and EndUpdate refresh the model once,
    // at the EndUpdate; an EndUpdate without a BeginUpdate is ignored.
    void BeginUpdate();
    void EndUpdate();
    [[nodiscard]] int LockCount() const noexcept { return FLockCount; }

    // The connection's events.
    Q_INVOKABLE void DatabaseAfterConnect(TObject* Sender);
    Q_INVOKABLE void DatabaseBeforeDisconnect(TObject* Sender);
    Q_INVOKABLE void DatabaseChange(TObject* Sender);
    Q_INVOKABLE void DatabaseRenameAlias(TObject* Sender);

    TNotifyEvent AfterRefresh;
    TNotifyEvent BeforeRefresh;
    TNotifyEvent OnRenameAlias;
    TNotifyEvent OnChange;

    // --- Loading items from rows (Kiv.SQLite3.Metadata.Loading.cpp) -------------------

    void LoadTable(TSQLiteTableInfo* tableInfo, const TDDLItem* row);
    void LoadView(TSQLiteViewInfo* viewInfo, const TDDLItem* row);
    void LoadVirtualTable(TSQLiteVirtualTableInfo* item, const TDDLItem* row);
    void AddTable(const TDDLItem* row);
    void AddView(const TDDLItem* row);
    void AddVirtualTable(const TDDLItem* row);
    void ParseTableDefinition(TSQLiteTableInfo* tableInfo);
    void ReadFields(const QString& name, TKivObjectList<TBaseFieldInfo>* fields);

protected:
    // Virtual tables are found after tables and views.
    void IndexNames(QHash<QString, TMetadataBaseItem*>& index) const override;
    virtual void DoChange();
    virtual void DoBeforeRefresh();
    virtual void DoAfterRefresh();
    virtual void DoRenameAlias();

private:
    void LoadIndexes(TSQLiteTableInfo* tableInfo, const TDDLItem* row);
    void LoadTriggers(TSQLiteTableInfo* tableInfo, const TDDLItem* row);
    void LoadViewTriggers(TSQLiteViewInfo* viewInfo, const TDDLItem* row);
    void ParseViewDefinition(TSQLiteViewInfo* viewInfo);
    void RefreshSteps();
    void ResolveImplicitParentKeys();
    void RefreshReferences();
    [[nodiscard]] QString BuildSchemaDDL() const;
    void UpdateAttachedDatabases();
    void DatabaseDestroying(TObject* sender);
    void VirtualTablesChanged(TObject* sender, TObject* item, TKivCollectionNotification action);
    void ListsChanged(TObject* sender, TObject* item, TKivCollectionNotification action);
    void IndexTables();
    void IndexViews();
    // The key FindParentTable looks parentName up by, for a foreign key of child.
    [[nodiscard]] static QString ParentKeyOf(const TBaseTableInfo* child, const QString& parentName);
    // Finds the table a foreign key of child names, in the child's own database.
    [[nodiscard]] TBaseTableInfo* FindParentTable(const TBaseTableInfo* child,
                                                  const QString& parentName) const;
    void ResolveImplicitParentKeys(TSQLiteTableInfo* table);
    void RefreshTableReferences(TSQLiteTableInfo* table, const QString& key);
    void RefreshViewReferences(TSQLiteViewInfo* view, const QString& key);
    // Starts over: every table and view is resolved again at the next passes.
    void ForgetResolution();
    // The tables (views) whose references the passes after this refresh must build again:
    // those loaded since they last ran, and those that name a name added, changed or
    // removed since then.
    [[nodiscard]] QSet<QString> TablesToResolve() const;
    [[nodiscard]] QSet<QString> ViewsToResolve() const;

    // Which names each object names, and the reverse; keys as TableKey makes them.
    class TNameLinks
    {
    public:
        void Set(const QString& from, const QStringList& to);
        void Remove(const QString& from);
        void Clear();
        // Adds the objects that name key.
        void AddNamers(const QString& key, QSet<QString>& result) const;

    private:
        QHash<QString, QStringList> FNames;
        QHash<QString, QSet<QString>> FNamedBy;
    };

    TDLSQLiteDatabaseExt* FDatabase = nullptr; // not owned; announced when destroyed
    TOwned<TKivObjectList<TSQLiteVirtualTableInfo>> FVirtualTables;
    TOwned<TKivObjectList<TSQLiteTableInfo>> FShadowTables;
    mutable QString FDDL;
    mutable bool FDDLStale = false; // a refresh changed the schema since FDDL was built
    int FLockCount = 0;
    TOwned<TDDLCache> FDDLCache;
    bool FModified = false;
    QString FSchemaVersion;
    QString FDataVersion;
    // The connection's databases at the last refresh: after a DETACH the version texts
    // of the remaining databases may read as before.
    QStringList FDatabaseNames;
    TOwned<TAttachedDatabases> FAttachedDatabases;
    QHash<QString, TBaseTableInfo*> FTableIndex; // by TableKey, first table of a key wins
    QHash<QString, TBaseViewInfo*> FViewIndex;   // the same for views
    // A refresh after a change resolves only what the change can reach: the parents of
    // the tables' foreign keys, the tables and views each view reads.
    TNameLinks FTableParents;
    TNameLinks FViewSources;
    // Since references were last built: the keys of the tables and views loaded, and of
    // every table, view and virtual table added, changed or removed.
    QSet<QString> FLoadedTables;
    QSet<QString> FLoadedViews;
    QSet<QString> FChangedNames;
    // Every object is resolved at the next passes: after Clear, and after the lists were
    // changed other than by a refresh (the indexes and links may not describe them).
    bool FResolveAll = true;
    bool FApplyingChanges = false;
    // The one parser the texts of a refresh go through; none outside a refresh.
    TOwned<TSQLiteParser> FLoadParser;
};

// Adds "A virtual table name is required." when the table name is empty once blanks and
// control characters around it are removed, then "A module name is required." for the
// module name the same way. Nothing for a valid or missing object; never throws.
void ValidateVirtualTableDesign(const TSQLiteVirtualTableInfo* tableInfo, QStringList& errors);

// Module steps: register TSQLiteIndexFieldInfo by name (reflection must be started).
void InitializeSQLite3Metadata();
void FinalizeSQLite3Metadata();
