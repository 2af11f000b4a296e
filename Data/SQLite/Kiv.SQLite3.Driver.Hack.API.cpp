/*
 * Obtains the engine's routine table by having the engine hand it over: a temporary automatic
 * extension is registered, a connection is opened, and the address given to the entry point
 * travels through one atomic slot into the driver. Capturing runs after the base class has loaded
 * the engine, and the pointer is dropped before the base class unloads it.
 */
#include "Kiv.SQLite3.Driver.Hack.API.h"
#include "Kiv.System.ScopeExit.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex& ApiLock()
{
    static std::mutex lock;
    return lock;
}

// Written by the engine's call of ApiCaptureEntryPoint, read by the capturing thread.
std::atomic<const TSQLiteApiRoutines*> GCapturedApi{nullptr};

} // namespace

int ApiCaptureEntryPoint(sqlite3*, char**, const TSQLiteApiRoutines* api) noexcept
{
    GCapturedApi.store(api);
    return SQLITE_OK;
}

TOwned<TSQLite3Driver> TSQLite3DriverHack::Create()
{
    return TOwned<TSQLite3Driver>(new TSQLite3DriverHack());
}

void TSQLite3DriverHack::Lock()
{
    ApiLock().lock();
}

void TSQLite3DriverHack::Unlock()
{
    ApiLock().unlock();
}

void TSQLite3DriverHack::CaptureApiRoutines()
{
    // Declared before the reset guard, so it is released only after the reset has run.
    std::lock_guard lock(ApiLock());
    FApiRoutines = nullptr;
    // Removes the temporary registration and any other: after a load there are none.
    const TScopeExit reset([this] { sqlite3_reset_auto_extension(); });
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&ApiCaptureEntryPoint));
    // Emptied first, so that a leftover table cannot pass for this engine's if the open makes no
    // call.
    GCapturedApi.store(nullptr);
    sqlite3* db = nullptr;
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
    FApiRoutines = GCapturedApi.exchange(nullptr);
    if (db)
        sqlite3_close(db);
    if (!FApiRoutines)
        throw EAssertionFailed(QStringLiteral("Assertion failure"));
}

void TSQLite3DriverHack::AfterLoadLibrary()
{
    TSQLite3Driver::AfterLoadLibrary();
    CaptureApiRoutines();
}

void TSQLite3DriverHack::BeforeUnloadLibrary()
{
    {
        std::lock_guard lock(ApiLock());
        FApiRoutines = nullptr;
    }
    TSQLite3Driver::BeforeUnloadLibrary();
}

void InitializeSQLite3DriverHackAPI()
{
    if (TSQLite3DriverList* list = SQLite3DriverList())
        list->SetDriverClass(&TSQLite3DriverHack::Create);
}

void FinalizeSQLite3DriverHackAPI() {}
