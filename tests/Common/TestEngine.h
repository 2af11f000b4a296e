// The real engine for suites below the SQLite access layer: loaded at run time the way
// the driver loads it (never linked), with one pointer per entry point of the driver's
// own list, and a database file in a temporary folder to run SQL on.
#pragma once

#include "Kiv.SQLite3.Driver.EntryPoints.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

// One loaded engine library. Loaded() needs every core entry point; the others are null
// when the library lacks them.
class TTestEngine
{
public:
    explicit TTestEngine(const char* library = "libsqlite3.so.0");
    ~TTestEngine();
    TTestEngine(const TTestEngine&) = delete;
    TTestEngine& operator=(const TTestEngine&) = delete;

    [[nodiscard]] bool Loaded() const noexcept { return FLoaded; }
    // Why the library did not load, for the skip message.
    [[nodiscard]] const QString& Problem() const noexcept { return FProblem; }
    // The version as one number (3.40.1 is 3040001), 0 when nothing is loaded.
    [[nodiscard]] int VersionNumber() const;

#define DORVANE_TEST_ENGINE_POINTER(feature, ret, name, params, ...) ret(*name) params = nullptr;
    DORVANE_SQLITE3_REQUIRED_ENTRIES(DORVANE_TEST_ENGINE_POINTER, DORVANE_TEST_ENGINE_POINTER)
    DORVANE_SQLITE3_OPTIONAL_ENTRIES(DORVANE_TEST_ENGINE_POINTER, DORVANE_TEST_ENGINE_POINTER)
    DORVANE_SQLITE3_LATE_ENTRIES(DORVANE_TEST_ENGINE_POINTER, DORVANE_TEST_ENGINE_POINTER)
#undef DORVANE_TEST_ENGINE_POINTER

private:
    void* FLibrary = nullptr;
    bool FLoaded = false;
    QString FProblem;
};

// The system's engine, loaded on first use and kept for the life of the test program.
[[nodiscard]] const TTestEngine& SystemEngine();

// The first column of the first row of a query, in the engine's own storage class.
struct TEngineValue
{
    int Type = 0; // SQLITE_NULL when there was no row
    std::int64_t Integer = 0;
    double Real = 0;
    QString Text;
    QByteArray Blob;
};

// A new database file in a temporary folder of its own, on the system engine.
class TEngineDatabase
{
public:
    TEngineDatabase();
    ~TEngineDatabase();
    TEngineDatabase(const TEngineDatabase&) = delete;
    TEngineDatabase& operator=(const TEngineDatabase&) = delete;

    [[nodiscard]] bool Available() const noexcept { return FDb != nullptr; }
    [[nodiscard]] const QString& Problem() const noexcept { return FProblem; }
    [[nodiscard]] int VersionNumber() const { return FEngine.VersionNumber(); }
    [[nodiscard]] const TTestEngine& Engine() const noexcept { return FEngine; }
    [[nodiscard]] sqlite3* Handle() const noexcept { return FDb; }

    // Runs a script; returns the engine's error text, empty on success.
    QString Execute(const QString& script);
    // Prepares every statement of sql without running it; returns the engine's error
    // text, or the empty text when all of it is valid SQL.
    QString Prepare(const QString& sql);
    // Runs one statement and returns column `column` of every row as text; throws
    // std::runtime_error with the engine's text and the statement when it fails.
    QStringList Query(const QString& sql, int column = 0);
    // Runs one statement and returns the first column of its first row; throws like Query.
    TEngineValue SelectValue(const QString& sql);

private:
    [[noreturn]] void Fail(const QString& sql) const;

    const TTestEngine& FEngine;
    QTemporaryDir FDir;
    sqlite3* FDb = nullptr;
    QString FProblem;
};
