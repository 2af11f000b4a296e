// The schema rows of every database of one connection, read straight from the engine,
// with what the model needs before it parses anything (qualified names, system, virtual
// and shadow tables, the indexes and triggers of each table or view), and the tables and
// views that were added, modified or deleted since the previous read. Main thread only.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TDLSQLiteDatabase;
class TDatabaseDDL;
class TDDLInternalCache;

// One schema row.
class TDDLItem : public TObject
{
public:
    QString DatabaseName;
    // Quoted only when it is not a plain identifier.
    QString Name;
    // "table", "view", "index" or "trigger", as stored.
    QString ItemType;
    QString TableName;
    QString SQL;
    // name and tbl_name exactly as the schema table holds them.
    QString StoredName;
    QString StoredTableName;
    bool IsVirtual = false;
    QString ModuleName;
    bool IsFtsShadow = false;
    bool IsRtreeShadow = false;
    bool IsShadow = false;
    bool IsSystem = false;
    // database.name for tables and views, the name alone for indexes and triggers.
    QString FullName;
    // FullName without the database part in the main database.
    QString ShortName;
    QString ModuleArguments;
    // Why the parser refused a virtual table's statement; empty when it did not.
    QString ParseError;
    TDatabaseDDL* DatabaseDDL = nullptr; // the owner

    // The index and trigger rows of a table (triggers of a view too); not owned.
    [[nodiscard]] const QList<TDDLItem*>& Indexes() const noexcept { return FIndexes; }
    [[nodiscard]] const QList<TDDLItem*>& Triggers() const noexcept { return FTriggers; }

    // Same SQL and database, same shadow flag, and pairwise equal index and trigger rows.
    [[nodiscard]] bool Equals(const TDDLItem* other) const;

private:
    friend class TDDLInternalCache;
    friend class TDatabaseDDL;
    QList<TDDLItem*> FIndexes;
    QList<TDDLItem*> FTriggers;
    QString FRowKey; // the row's key in its database's index
};

// The rows of one database, in read order.
class TDatabaseDDL : public TObject
{
public:
    explicit TDatabaseDDL(TDDLInternalCache* cache, const QString& databaseName);
    ~TDatabaseDDL() override;

    [[nodiscard]] const QString& DatabaseName() const noexcept { return FDatabaseName; }
    [[nodiscard]] TDDLInternalCache* DDLCache() const noexcept { return FDDLCache; }
    // Takes the row; it is found under its type and the given name.
    void Add(const QString& itemName, TOwned<TDDLItem> item);
    [[nodiscard]] bool TryGetValue(const QString& itemType, const QString& itemName, TDDLItem*& item) const;
    [[nodiscard]] TDDLItem* GetItem(const QString& itemType, const QString& itemName) const;
    // The row here of the same type and name as row (of any database), or null.
    [[nodiscard]] TDDLItem* SameRow(const TDDLItem& row) const { return FIndex.value(row.FRowKey); }
    [[nodiscard]] const std::vector<TOwned<TDDLItem>>& Items() const noexcept { return FItems; }

private:
    friend class TDDLInternalCache;
    // Add for a row whose key is known (a copy of a row of another read).
    void AddUnderKey(const QString& key, TOwned<TDDLItem> item);

    QString FDatabaseName;
    TDDLInternalCache* FDDLCache;
    std::vector<TOwned<TDDLItem>> FItems;
    QHash<QString, TDDLItem*> FIndex; // "type|name", ASCII lower case
};

// One read of the whole connection.
class TDDLInternalCache : public TObject
{
public:
    TDDLInternalCache();
    ~TDDLInternalCache() override;

    // Reads every database of the connection. A database whose rows cannot be read (the
    // query does not prepare, or a step fails) keeps its rows of previous, and its error
    // line goes to errors; an unconnected or missing connection reads nothing. Answers
    // true, building nothing, when the connection lists the same databases as previous,
    // each one reads exactly the rows held there, in the same order, and the same tables
    // are shadow tables. Rows equal to a row of previous share its texts.
    [[nodiscard]] bool Refresh(TDLSQLiteDatabase* database, const TDDLInternalCache* previous,
                               QStringList& errors);
    void Clear();

    [[nodiscard]] TDatabaseDDL* FindDatabase(const QString& databaseName) const;
    [[nodiscard]] const std::vector<TOwned<TDatabaseDDL>>& Databases() const noexcept { return FDatabases; }
    [[nodiscard]] int TotalRowCount() const noexcept { return FTotalRowCount; }

private:
    // Reads one database's rows into target. While comparing is true, rows equal to held's
    // are only counted; at the first difference (or a failed read) comparing turns false,
    // onDifference runs, and the rows counted so far are taken over from held. sources
    // gets, per row of target, the held row it equals, or null.
    [[nodiscard]] bool ReadDatabase(TDLSQLiteDatabase* database, TDatabaseDDL& target,
                                    const TDatabaseDDL* held, bool& comparing,
                                    const std::function<void()>& onDifference,
                                    std::vector<const TDDLItem*>& sources, QString& error);
    // Copies rows [first, last) of from into target, sharing their texts.
    static void CopyRows(const TDatabaseDDL& from, size_t first, size_t last, TDatabaseDDL& target,
                         std::vector<const TDDLItem*>& sources);
    // Works out what the model needs of a row; what depends on the row's own columns alone
    // is taken from source when there is one.
    void Resolve(TDDLItem& item, const TDDLItem* source);
    void ApplyShadowFlags(TDLSQLiteDatabase* database, const TDDLInternalCache* previous,
                          const QSet<QString>& unread);
    [[nodiscard]] bool AnyVirtualTable() const;
    // The connection (or the name rules) would give every row the shadow flags it holds.
    [[nodiscard]] bool ShadowFlagsReadTheSame(TDLSQLiteDatabase* database) const;

    std::vector<TOwned<TDatabaseDDL>> FDatabases;
    QHash<QString, TDatabaseDDL*> FIndex; // ASCII lower-case database name
    int FTotalRowCount = 0;
};

// The shadow flag a table row gets from the FTS and R*Tree suffix rules, for engines that
// cannot name their shadow tables: baseIsVirtual and baseModule describe the table row
// that the name without its suffix names in the same database (empty module: none).
struct TShadowFlags
{
    bool Fts = false;
    bool Rtree = false;
};
[[nodiscard]] TShadowFlags ShadowFlagsBySuffix(const QString& name,
                                               const std::function<QString(const QString&)>& virtualModuleOf);

// The schema-row cache of one model: the previous and the current read and the change
// sets between them, keyed by the ASCII lower-case ShortName.
class TDDLCache : public TObject
{
public:
    using TChangeSet = QHash<QString, TDDLItem*>;

    TDDLCache();
    ~TDDLCache() override;

    // Reads the schema again and computes the change sets. The current read becomes the
    // previous one only when the new read is complete; error lines of databases that could
    // not be read go to errors (they count as unchanged).
    void Refresh(TDLSQLiteDatabase* database, QStringList& errors);
    void Clear();

    [[nodiscard]] const TChangeSet& Added() const noexcept { return FAdded; }
    [[nodiscard]] const TChangeSet& Modified() const noexcept { return FModified; }
    [[nodiscard]] const TChangeSet& Deleted() const noexcept { return FDeleted; }
    // Added in the order the rows were read.
    [[nodiscard]] const QList<TDDLItem*>& AddedInOrder() const noexcept { return FAddedOrder; }

    void GetTableNames(const QString& databaseName, QStringList& list, bool includeSystemTables,
                       bool includeShadowTables) const;
    void GetViewNames(const QString& databaseName, QStringList& list) const;
    void GetVirtualTableNames(const QString& databaseName, QStringList& list) const;
    void GetTableNames(QStringList& list, bool includeSystemTables) const;
    void GetViewNames(QStringList& list) const;
    void GetVirtualTableNames(QStringList& list) const;

    // The current row of that table or view, or null.
    [[nodiscard]] TDDLItem* GetTableDDL(const QString& databaseName, const QString& tableName) const;
    [[nodiscard]] TDDLItem* GetTableDDL(const QString& fullName) const;
    [[nodiscard]] TDDLItem* GetViewDDL(const QString& databaseName, const QString& viewName) const;
    [[nodiscard]] TDDLItem* GetViewDDL(const QString& fullName) const;

    [[nodiscard]] const TDDLInternalCache& Current() const noexcept { return *FCurrent; }

private:
    void ComputeChanges();
    [[nodiscard]] TDDLItem* FindRow(const QString& itemType, const QString& databaseName,
                                    const QString& name) const;
    [[nodiscard]] TDDLItem* FindRow(const QString& itemType, const QString& fullName) const;

    TOwned<TDDLInternalCache> FOld;
    TOwned<TDDLInternalCache> FCurrent;
    TChangeSet FModified;
    TChangeSet FDeleted;
    TChangeSet FAdded;
    QList<TDDLItem*> FAddedOrder;
};

// ASCII-only lower case, the way the engine folds identifiers ("Ä" and "ä" stay apart).
[[nodiscard]] QString LowerAscii(const QString& text);
