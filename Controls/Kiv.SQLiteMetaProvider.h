// What the query builder knows of a database and how it reaches it: the builder's
// metadata container, the fetcher that loads it from name lists exactly as given, and
// the provider that fills those lists from the schema model and runs the builder's own
// statements on the program's connection. Main thread only.
#pragma once

#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.Query.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <vector>

// The kinds of object the builder tells apart.
enum class TKivMetadataObjectClass
{
    Table,
    View
};

struct TKivMetadataObject
{
    QString Database;
    QString Name;
    TKivMetadataObjectClass Class = TKivMetadataObjectClass::Table;
    bool System = false;
};

// The objects the builder's tree and diagram offer, loaded inside one update.
class TKivMetadataContainer
{
public:
    void BeginUpdate() noexcept { ++FUpdateCount; }
    void EndUpdate() noexcept { FUpdateCount -= FUpdateCount > 0 ? 1 : 0; }
    [[nodiscard]] bool Updating() const noexcept { return FUpdateCount > 0; }
    void Clear() { FObjects.clear(); }
    void Add(TKivMetadataObject object) { FObjects.push_back(std::move(object)); }
    [[nodiscard]] const std::vector<TKivMetadataObject>& Objects() const noexcept { return FObjects; }
    [[nodiscard]] const QString& DefaultDatabaseName() const noexcept { return FDefaultDatabaseName; }
    void SetDefaultDatabaseName(const QString& value) { FDefaultDatabaseName = value; }

private:
    std::vector<TKivMetadataObject> FObjects;
    QString FDefaultDatabaseName;
    int FUpdateCount = 0;
};

// Loads every name of AllObjects into the container, as a system object when it is in
// SystemObjects; nothing is merged or derived, so the lists are used as filled.
class TKivMetadataObjectsFetcherFromStringLists
{
public:
    QStringList UserObjects;
    QStringList SystemObjects;
    QStringList AllObjects;
    TKivMetadataObjectClass DefaultObjectClass = TKivMetadataObjectClass::Table;

    // Names that do not contain filter (ASCII letters folded) are skipped; an empty
    // filter takes every name.
    void LoadMetadata(TKivMetadataContainer& container, const QString& filter, const QString& database) const;
};

class TKivSQLiteMetadataProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(TDLSQLiteDatabase* Connection READ Connection WRITE SetConnection)
    Q_PROPERTY(TDLSQLiteMetadata* Metadata READ Metadata WRITE SetMetadata)
    Q_PROPERTY(bool ShowSystemTables READ ShowSystemTables WRITE SetShowSystemTables)
    Q_PROPERTY(bool ShowShadowTables READ ShowShadowTables WRITE SetShowShadowTables)

public:
    explicit TKivSQLiteMetadataProvider(QObject* owner = nullptr) : QObject(owner) {}

    // Becomes empty when the connection is destroyed.
    [[nodiscard]] TDLSQLiteDatabase* Connection() const { return FConnection.data(); }
    void SetConnection(TDLSQLiteDatabase* value) { FConnection = value; }
    [[nodiscard]] TDLSQLiteMetadata* Metadata() const noexcept { return FMetadata; }
    void SetMetadata(TDLSQLiteMetadata* value) noexcept { FMetadata = value; }
    [[nodiscard]] bool ShowSystemTables() const noexcept { return FShowSystemTables; }
    void SetShowSystemTables(bool value) noexcept { FShowSystemTables = value; }
    [[nodiscard]] bool ShowShadowTables() const noexcept { return FShowShadowTables; }
    void SetShowShadowTables(bool value) noexcept { FShowShadowTables = value; }

    [[nodiscard]] bool Connected() const;
    // Each checks the connection first; Connect opens it, Disconnect closes it.
    void Connect();
    void Disconnect();
    // Raises "Connection object is not specified (property Connection is not assigned)".
    void CheckConnection() const;
    void ExecSQL(const QString& SQL, const TParams* Params = nullptr);
    // A query without owner for the builder's own reads; the caller owns it.
    [[nodiscard]] TOwned<TDLQuery> CreateDataSet();
    void PrepareDataSet(TDLQuery& DataSet, const QString& SQL);
    // The tables, virtual tables and views of one database from the schema model, each
    // list sorted by unquoted name; virtual tables come in as system tables.
    void LoadMetadataObjects(TKivMetadataContainer& Container, const QString& Filter,
                             const QString& Database) const;
    [[nodiscard]] static QString GetConnectionDescription() { return QStringLiteral("SQLite Connection"); }
    [[nodiscard]] static bool CanCreateInternalConnection() { return true; }

private:
    QPointer<TDLSQLiteDatabase> FConnection; // observed
    TDLSQLiteMetadata* FMetadata = nullptr;  // observed by the host
    bool FShowSystemTables = false;
    bool FShowShadowTables = false;
};
