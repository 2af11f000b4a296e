// What a statement reads, writes and calls, learnt from the engine's authorizer while it
// compiles the statement (never runs it), and a map of which views and triggers of one
// database use a table or a column. Main thread only.
#pragma once

#include "Kiv.SQLite3.Database.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

enum TSQLiteDependencyKind
{
    dkRead,
    dkWrite,
    dkFunction,
    dkSchema,
    dkOther,
};

// One access the engine reported: its action code and the four texts it passed (empty
// when absent).
struct TSQLiteDependency
{
    int ActionCode = 0;
    TSQLiteDependencyKind Kind = dkOther;
    QString Name;
    QString Detail;
    QString Schema;
    QString Context;
};

enum TSQLiteUsageKind
{
    ukView,
    ukTrigger,
};

struct TSQLiteUsage
{
    TSQLiteUsageKind Kind = ukView;
    QString Name;
    QString Table;
    QString Column; // empty when the whole table is meant
};

// The kind of an authorizer action code.
[[nodiscard]] TSQLiteDependencyKind DependencyKindOf(int actionCode) noexcept;

// One scan at a time on one connection. Items of internal accesses (the schema and
// sequence tables, the functions ALTER TABLE calls) are hidden unless IncludeInternals.
class TSQLiteDependencyScanner : public TObject
{
public:
    explicit TSQLiteDependencyScanner(TDLSQLiteDatabase* database);
    ~TSQLiteDependencyScanner() override;

    // A connection with a driver that has the authorizer entry point.
    [[nodiscard]] bool Available() const;
    // Each scan replaces earlier items and answers whether the statement prepared.
    bool ScanStatement(const QString& sql);
    bool ScanView(const QString& databaseName, const QString& viewName);
    bool ScanDrop(const QString& databaseName, const QString& objectName, const QString& objectType);
    // The INSERT, UPDATE and DELETE that fire the table's triggers; true when any of them
    // prepared. Errors reading the columns raise.
    bool ScanTriggersOf(const QString& databaseName, const QString& tableName);

    [[nodiscard]] int Count() const;
    // Throws EListError "Dependency index out of bounds (%d)" past the listed items.
    [[nodiscard]] TSQLiteDependency GetItem(int index) const;
    // Each adds the texts it does not hold yet; List is not cleared.
    void GetTableNames(QStringList& list) const;
    void GetFunctionNames(QStringList& list) const;
    void GetColumnNames(const QString& tableName, QStringList& list) const;
    void GetContextNames(QStringList& list) const;

    [[nodiscard]] bool Succeeded() const noexcept { return FSucceeded; }
    [[nodiscard]] const QString& ErrorMessage() const noexcept { return FErrorMessage; }
    [[nodiscard]] bool IncludeInternals() const noexcept { return FIncludeInternals; }
    void SetIncludeInternals(bool value) noexcept { FIncludeInternals = value; }

private:
    // The map walks the listed items once per scan.
    friend class TSQLiteDependencyMap;

    static int Authorize(void* userData, int actionCode, const char* text1, const char* text2,
                         const char* text3, const char* text4) noexcept;
    void Reset();
    bool Scan(const QString& sql, bool append);
    [[nodiscard]] std::vector<const TSQLiteDependency*> Listed() const;

    TDLSQLiteDatabase* FDatabase; // not owned
    std::vector<TSQLiteDependency> FItems;
    bool FScanning = false;
    bool FIncludeInternals = false;
    bool FSucceeded = false;
    QString FErrorMessage;
};

// Which views and triggers of one database use which tables and columns.
class TSQLiteDependencyMap : public TObject
{
public:
    explicit TSQLiteDependencyMap(TDLSQLiteDatabase* database);
    ~TSQLiteDependencyMap() override;

    [[nodiscard]] bool Available() const { return FScanner.Available(); }
    // Scans every view and every table's triggers; false only when no scan is possible.
    // A table whose columns cannot be read (a virtual table of a module the engine lacks)
    // is skipped, as virtual tables have no triggers.
    bool Build(const QString& databaseName);
    [[nodiscard]] QList<TSQLiteUsage> UsersOfTable(const QString& tableName) const;
    [[nodiscard]] QList<TSQLiteUsage> UsersOfColumn(const QString& tableName,
                                                    const QString& columnName) const;
    [[nodiscard]] const QStringList& Unresolved() const noexcept { return FUnresolved; }
    [[nodiscard]] bool Built() const noexcept { return FBuilt; }

private:
    void CollectUsages(TSQLiteUsageKind kind, const QString& source);
    [[nodiscard]] QStringList ObjectNames(const QString& databaseName, const QString& type);

    TDLSQLiteDatabase* FDatabase; // not owned
    TSQLiteDependencyScanner FScanner;
    QList<TSQLiteUsage> FUsages;
    QStringList FUnresolved; // sorted, without duplicates
    bool FBuilt = false;
};
