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

bool WordInList(const QString& List, const QString& Word)
{
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = List.indexOf(u';', start);
        const QStringView item = QStringView(List).mid(start, end < 0 ? List.size() - start : end - start);
        if (item.size() == Word.size() && item.compare(Word, Qt::CaseInsensitive) == 0)
            return true;
        if (end < 0)
            return false;
        start = end + 1;
    }
}

bool TextToBool(const QString& Text, bool& Value)
{
    Value = false;
    const QString word = Text.trimmed();
    if (word.isEmpty())
        return false;
    const auto settings = SQLiteStorageSettings();
    if (WordInList(settings->BooleanTrueValues, word)) {
        Value = true;
        return true;
    }
    return WordInList(settings->BooleanFalseValues, word);
}

void InitializeSQLiteStorageSettings()
{
    SetSQLiteStorageSettings(TSQLiteStorageSettings{});
}

void FinalizeSQLiteStorageSettings()
{
    SetSQLiteStorageSettings(TSQLiteStorageSettings{});
}
