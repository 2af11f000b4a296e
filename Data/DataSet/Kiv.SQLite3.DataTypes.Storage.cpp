#include "Kiv.SQLite3.DataTypes.Storage.h"

#include <atomic>

namespace {

// Swapped whole, never changed in place, so readers need no lock.
std::atomic<std::shared_ptr<const TSQLiteStorageSettings>> Current{
    std::make_shared<const TSQLiteStorageSettings>()};

} // namespace

std::shared_ptr<const TSQLiteStorageSettings> SQLiteStorageSettings()
{
    return Current.load();
}

void SetSQLiteStorageSettings(const TSQLiteStorageSettings& settings)
{
    Current.store(std::make_shared<const TSQLiteStorageSettings>(settings));
}

void InitializeSQLiteStorageSettings()
{
    SetSQLiteStorageSettings(TSQLiteStorageSettings{});
}

void FinalizeSQLiteStorageSettings()
{
    SetSQLiteStorageSettings(TSQLiteStorageSettings{});
}
