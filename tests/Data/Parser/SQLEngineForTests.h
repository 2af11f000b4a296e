// The real engine for rendering tests: loaded at run time, one database file in a
// temporary folder with the tables the rendered statements refer to.
#pragma once

#include <QString>
#include <QTemporaryDir>

struct sqlite3;

class TEngineDatabase
{
public:
    // Loads libsqlite3.so.0 and opens a new database file; Available() tells whether it worked.
    TEngineDatabase();
    ~TEngineDatabase();
    TEngineDatabase(const TEngineDatabase&) = delete;
    TEngineDatabase& operator=(const TEngineDatabase&) = delete;

    [[nodiscard]] bool Available() const noexcept { return FDb != nullptr; }
    [[nodiscard]] const QString& Problem() const noexcept { return FProblem; }
    [[nodiscard]] int VersionNumber() const;

    // Runs a script; returns the engine's error text, empty on success.
    QString Execute(const QString& script);
    // Prepares every statement of sql (without running it); returns the engine's error
    // text, or the empty text when all of it is valid SQL.
    QString Prepare(const QString& sql);

private:
    struct TApi;
    QTemporaryDir FDir;
    void* FLibrary = nullptr;
    TApi* FApi = nullptr;
    sqlite3* FDb = nullptr;
    QString FProblem;
};
