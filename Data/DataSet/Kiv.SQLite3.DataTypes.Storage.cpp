#include "Kiv.SQLite3.DataTypes.Storage.h"

#include <mutex>

namespace {

// The snapshot is swapped whole, never changed in place: a reader keeps the one it got for
// as long as it needs it. A plain mutex guards the swap (std::atomic<std::shared_ptr> in
// libstdc++ 12 hides its lock from ThreadSanitizer, and readers take the lock only briefly).
std::mutex CurrentLock;
std::shared_ptr<const TSQLiteStorageSettings> Current = // guarded by CurrentLock
    std::make_shared<const TSQLiteStorageSettings>();

} // namespace

std::shared_ptr<const TSQLiteStorageSettings> SQLiteStorageSettings()
{
    const std::lock_guard lock(CurrentLock);
    return Current;
}

void SetSQLiteStorageSettings(const TSQLiteStorageSettings& settings)
{
    auto next = std::make_shared<const TSQLiteStorageSettings>(settings);
    const std::lock_guard lock(CurrentLock);
    Current.swap(next);
}

void InitializeSQLiteStorageSettings()
{
    SetSQLiteStorageSettings(TSQLiteStorageSettings{});
}

void FinalizeSQLiteStorageSettings()
{
    SetSQLiteStorageSettings(TSQLiteStorageSettings{});
}
