/*
 * Loads an SQLite library at run time, looks up its entry points by name and runs SQL on a
 * database file through those pointers. Databases share the one engine that SystemEngine() keeps.
 * A failed load or open is recorded as problem text, not thrown, so callers must see Available()
 * return true before they run SQL. After that, Execute and Prepare return the engine's error text,
 * while Query and SelectValue throw it through Fail.
 */
#include "TestEngine.h"

#include <QVersionNumber>

#include <stdexcept>
#include <string_view>

#include <dlfcn.h>

TTestEngine::TTestEngine(const char* library)
{
    // RTLD_NOW makes a library with unresolved functions fail here and not at a later call;
    // RTLD_LOCAL keeps its symbols from serving libraries loaded afterwards.
    FLibrary = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!FLibrary) {
        const char* error = dlerror();
        FProblem = error ? QString::fromLocal8Bit(error) : QString::fromLocal8Bit(library);
        return;
    }
    bool complete = true;
#define DORVANE_TEST_ENGINE_RESOLVE(feature, ret, name, ...)                                                 \
    name = reinterpret_cast<decltype(name)>(dlsym(FLibrary, #name));                                         \
    if (!name && std::string_view(#feature) == "Core") {                                                     \
        complete = false;                                                                                    \
        FProblem = QStringLiteral("%1 lacks %2").arg(QString::fromLocal8Bit(library), QLatin1String(#name)); \
    }
    // Each list row becomes one dlsym lookup. A missing entry clears the result only if its
    // feature is Core; others just stay null, so test such a pointer before calling it. With
    // several core entries missing, FProblem names the last one.
    DORVANE_SQLITE3_REQUIRED_ENTRIES(DORVANE_TEST_ENGINE_RESOLVE, DORVANE_TEST_ENGINE_RESOLVE)
    DORVANE_SQLITE3_OPTIONAL_ENTRIES(DORVANE_TEST_ENGINE_RESOLVE, DORVANE_TEST_ENGINE_RESOLVE)
    DORVANE_SQLITE3_LATE_ENTRIES(DORVANE_TEST_ENGINE_RESOLVE, DORVANE_TEST_ENGINE_RESOLVE)
#undef DORVANE_TEST_ENGINE_RESOLVE
    FLoaded = complete;
}

TTestEngine::~TTestEngine()
{
    // Tests the library and not FLoaded, because a library that lacks a core entry is still open.
    if (FLibrary)
        dlclose(FLibrary);
}

int TTestEngine::VersionNumber() const
{
    if (!FLoaded)
        return 0;
    const QVersionNumber version = QVersionNumber::fromString(QString::fromUtf8(sqlite3_libversion()));
    // Three decimal digits each for minor and micro, so versions compare as integers: 3.8.11 gives
    // 3000000 + 8000 + 11 = 3008011.
    return version.majorVersion() * 1000000 + version.minorVersion() * 1000 + version.microVersion();
}

const TTestEngine& SystemEngine()
{
    static const TTestEngine engine;
    return engine;
}

TEngineDatabase::TEngineDatabase() : FEngine(SystemEngine())
{
    if (!FEngine.Loaded()) {
        FProblem = FEngine.Problem();
        return;
    }
    if (!FDir.isValid()) {
        FProblem = QStringLiteral("no temporary folder: ") + FDir.errorString();
        return;
    }
    const QByteArray path = FDir.filePath(QStringLiteral("test.db")).toUtf8();
    sqlite3* db = nullptr;
    const int rc = FEngine.sqlite3_open_v2(
        path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        FProblem = QStringLiteral("cannot open ") + QString::fromUtf8(path);
        // A failed open may still hand out a handle that must be closed.
        FEngine.sqlite3_close(db);
        return;
    }
    // Set only after a successful open, so a handle closed above is never seen by Available() or
    // closed again by the destructor.
    FDb = db;
}

TEngineDatabase::~TEngineDatabase()
{
    // Runs before the members are destroyed, so the file is closed before FDir removes its folder.
    if (FDb)
        FEngine.sqlite3_close(FDb);
}

QString TEngineDatabase::Execute(const QString& script)
{
    char* error = nullptr;
    if (FEngine.sqlite3_exec(FDb, script.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return {};
    // The text is copied before sqlite3_free releases it. Statements ahead of the failing one have
    // already run.
    const QString message = error ? QString::fromUtf8(error) : QString::fromUtf8(FEngine.sqlite3_errmsg(FDb));
    FEngine.sqlite3_free(error);
    return message;
}

QString TEngineDatabase::Prepare(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    const char* tail = text.constData();
    const char* end = tail + text.size();
    // Each pass compiles one statement and moves to where it ended: for "SELECT 1; SELECT 2" the
    // second pass starts at offset 9. As nothing runs, a statement that uses a table created
    // earlier in the same text fails.
    while (tail < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        if (FEngine.sqlite3_prepare_v2(FDb, tail, int(end - tail), &stmt, &next) != SQLITE_OK)
            return QString::fromUtf8(FEngine.sqlite3_errmsg(FDb));
        FEngine.sqlite3_finalize(stmt);
        if (!next || next == tail)
            break;
        tail = next;
    }
    return {};
}

void TEngineDatabase::Fail(const QString& sql) const
{
    throw std::runtime_error(std::string(FEngine.sqlite3_errmsg(FDb)) + " in " + sql.toStdString());
}

QStringList TEngineDatabase::Query(const QString& sql, int column)
{
    sqlite3_stmt* stmt = nullptr;
    // The length is in bytes, two for each UTF-16 unit. No tail is requested, so text after the
    // first statement is ignored.
    if (FEngine.sqlite3_prepare16_v2(FDb, sql.utf16(), int(sql.size() * 2), &stmt, nullptr) != SQLITE_OK)
        Fail(sql);
    QStringList rows;
    int rc;
    while ((rc = FEngine.sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto* text = static_cast<const char16_t*>(FEngine.sqlite3_column_text16(stmt, column));
        rows.append(QString::fromUtf16(text, FEngine.sqlite3_column_bytes16(stmt, column) / 2));
    }
    // Finalized before the check because Fail throws, and a statement left open would keep
    // sqlite3_close from closing the connection.
    FEngine.sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        Fail(sql);
    return rows;
}

TEngineValue TEngineDatabase::SelectValue(const QString& sql)
{
    sqlite3_stmt* stmt = nullptr;
    if (FEngine.sqlite3_prepare16_v2(FDb, sql.utf16(), int(sql.size() * 2), &stmt, nullptr) != SQLITE_OK)
        Fail(sql);
    TEngineValue value;
    // No row and an SQL NULL therefore both give SQLITE_NULL.
    value.Type = SQLITE_NULL;
    const int rc = FEngine.sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
        // The type is read first, since the text conversion below may change it. Integer and Real
        // are filled whatever the type: a stored 42 gives 42, 42.0 and the text "42".
        value.Type = FEngine.sqlite3_column_type(stmt, 0);
        value.Integer = FEngine.sqlite3_column_int64(stmt, 0);
        value.Real = FEngine.sqlite3_column_double(stmt, 0);
        if (value.Type == SQLITE_BLOB) {
            value.Blob = QByteArray(static_cast<const char*>(FEngine.sqlite3_column_blob(stmt, 0)),
                                    FEngine.sqlite3_column_bytes(stmt, 0));
        } else {
            // The units as the engine hands them over: fromUtf16 would take a leading U+FEFF
            // or U+FFFE for a byte-order mark.
            const auto* text = static_cast<const QChar*>(FEngine.sqlite3_column_text16(stmt, 0));
            value.Text = QString(text, FEngine.sqlite3_column_bytes16(stmt, 0) / 2);
        }
    }
    FEngine.sqlite3_finalize(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        Fail(sql);
    return value;
}
