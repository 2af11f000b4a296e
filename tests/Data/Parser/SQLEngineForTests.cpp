/*
 * Loads the SQLite library at run time and runs or compiles SQL against a database file in a
 * temporary folder. The constructor takes library, entry points and database in that order and
 * stops at the first failure, leaving a text in FProblem and FDb null. Execute and Prepare use
 * FApi and FDb unchecked, so Available() must be true before either is called.
 */
#include "SQLEngineForTests.h"

#include <sqlite3.h>

#include <dlfcn.h>

struct TEngineDatabase::TApi
{
    decltype(&sqlite3_open_v2) Open;
    decltype(&sqlite3_close_v2) Close;
    decltype(&sqlite3_exec) Exec;
    decltype(&sqlite3_prepare_v2) PrepareV2;
    decltype(&sqlite3_finalize) Finalize;
    decltype(&sqlite3_errmsg) ErrMsg;
    decltype(&sqlite3_free) FreeMem;
    decltype(&sqlite3_libversion_number) VersionNumber;
};

TEngineDatabase::TEngineDatabase()
{
    FLibrary = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!FLibrary) {
        FProblem = QString::fromUtf8(dlerror());
        return;
    }
    FApi = new TApi{};
    bool complete = true;
    auto resolve = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(FLibrary, name));
        complete = complete && entry;
    };
    resolve(FApi->Open, "sqlite3_open_v2");
    resolve(FApi->Close, "sqlite3_close_v2");
    resolve(FApi->Exec, "sqlite3_exec");
    resolve(FApi->PrepareV2, "sqlite3_prepare_v2");
    resolve(FApi->Finalize, "sqlite3_finalize");
    resolve(FApi->ErrMsg, "sqlite3_errmsg");
    resolve(FApi->FreeMem, "sqlite3_free");
    resolve(FApi->VersionNumber, "sqlite3_libversion_number");
    if (!complete) {
        FProblem = QStringLiteral("libsqlite3.so.0 lacks an entry point");
        return;
    }
    const QByteArray path = FDir.filePath(QStringLiteral("render.db")).toUtf8();
    sqlite3* db = nullptr;
    if (FApi->Open(path.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                   nullptr) != SQLITE_OK) {
        FProblem = QStringLiteral("cannot open ") + QString::fromUtf8(path);
        // SQLite usually hands back a handle even when opening fails, and it must still be closed;
        // closing null does nothing.
        FApi->Close(db);
        return;
    }
    FDb = db;
}

TEngineDatabase::~TEngineDatabase()
{
    // The database closes first because Close points into the library that dlclose may unmap.
    if (FDb)
        FApi->Close(FDb);
    delete FApi;
    if (FLibrary)
        dlclose(FLibrary);
}

int TEngineDatabase::VersionNumber() const
{
    // Needs no open database, so it still answers after a failed open; 0 means the library or this
    // entry point is absent.
    return FApi && FApi->VersionNumber ? FApi->VersionNumber() : 0;
}

QString TEngineDatabase::Execute(const QString& script)
{
    char* error = nullptr;
    if (FApi->Exec(FDb, script.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return {};
    const QString message = QString::fromUtf8(error);
    // The engine allocated the message, so its own free releases it, after the copy is made.
    FApi->FreeMem(error);
    return message;
}

QString TEngineDatabase::Prepare(const QString& sql)
{
    const QByteArray text = sql.toUtf8();
    const char* tail = text.constData();
    const char* end = tail + text.size();
    // Each pass compiles one statement and next marks where it ended: for "SELECT 1; SELECT 2"
    // tail moves to offset 9, then to the end at 18. Nothing runs, so a statement can't use a
    // table created earlier in the same text.
    while (tail < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* next = nullptr;
        if (FApi->PrepareV2(FDb, tail, int(end - tail), &stmt, &next) != SQLITE_OK)
            return QString::fromUtf8(FApi->ErrMsg(FDb));
        // stmt is null for a blank or comment-only piece, which Finalize accepts.
        FApi->Finalize(stmt);
        if (!next || next == tail)
            break;
        tail = next;
    }
    return {};
}
