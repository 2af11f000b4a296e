// Copying the main database into another file through the engine's online backup, and
// attaching and detaching further database files.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.System.ScopeExit.h"

#include <QThread>

namespace {

constexpr int PagesPerStep = 256;

} // namespace

int TDLSQLiteDatabase::Backup(const QString& FileName, const TProgressProc& Progress)
{
    CheckConnected();
    if (!FEncryptionKeys.value(QStringLiteral("main")).isEmpty())
        throw Exception(QStringLiteral("Cannot backup encrypted database"));
    TSQLite3Driver& driver = Driver();
    if (!driver.sqlite3drv_supports_backup())
        throw Exception(QStringLiteral("SQLite library does not support the online backup API"));

    sqlite3* destination = nullptr;
    int result =
        driver.sqlite3_open_v2(FileName.toUtf8().constData(), &destination,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (result == SQLITE_OK) {
        if (sqlite3_backup* backup = driver.sqlite3_backup_init(destination, "main", FDB, "main")) {
            // The backup object is finished whatever happens inside the loop, the
            // callback's exceptions included.
            const TScopeExit finish([&] { driver.sqlite3_backup_finish(backup); });
            do {
                bool stop = false;
                result = driver.sqlite3_backup_step(backup, PagesPerStep);
                if (Progress)
                    Progress(driver.sqlite3_backup_remaining(backup), driver.sqlite3_backup_pagecount(backup),
                             stop);
                if (stop)
                    break;
                if (result == SQLITE_BUSY || result == SQLITE_LOCKED)
                    QThread::msleep(50);
            } while (result == SQLITE_OK || result == SQLITE_BUSY || result == SQLITE_LOCKED);
        }
        result = driver.sqlite3_errcode(destination);
    }
    driver.sqlite3_close(destination);
    return result;
}

void TDLSQLiteDatabase::Attach(const QString& FileName, const QString& Alias, const QByteArray& EncryptionKey)
{
    CheckConnected();
    const QString alias = QuoteIdentifier(Alias);
    // What the statement learning would take from the text ("?" in place of the key) is
    // replaced by the bound key, kept only once the engine accepted it.
    const QHash<QString, QByteArray> keys = FEncryptionKeys;
    auto attached = [&](const QByteArray& key) {
        FEncryptionKeys = keys;
        FEncryptionKeys.insert(Alias, key);
        RefreshDatabaseList();
    };
    auto attachWithKey = [&](const QByteArray& key) {
        TParams params;
        params.CreateParam(ftWideString, QString(), ptInput).SetAsString(FileName);
        // An empty key binds a zero-length blob, which differs from NULL (the main key).
        params.CreateParam(ftBlob, QString(), ptInput).SetAsBytes(key);
        Execute(QStringLiteral("attach ? as %1 key ?").arg(alias), &params);
        attached(key);
    };
    if (!EncryptionKey.isEmpty()) {
        attachWithKey(EncryptionKey);
        return;
    }
    try {
        TParams params;
        params.CreateParam(ftWideString, QString(), ptInput).SetAsString(FileName);
        Execute(QStringLiteral("attach ? as %1").arg(alias), &params);
        attached(QByteArray());
    } catch (const std::exception&) {
        // An encrypting engine gives an attached file the main key unless told otherwise:
        // an explicitly empty key attaches a plain file. Only this attempt's error counts.
        attachWithKey(QByteArray());
    }
}

void TDLSQLiteDatabase::Detach(const QString& Alias)
{
    Execute(QStringLiteral("detach ") + QuoteIdentifier(Alias));
    FEncryptionKeys.remove(Alias);
    RefreshDatabaseList();
}
