#include "Kiv.SQLite3.FileSwap.h"

#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Driver.h"

#include "Kiv.Data.Identifier.h"

#include "Kiv.System.Logging.h"

#include <QFileInfo>

#include <array>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr std::array<const char*, 3> SideFileSuffixes{"-journal", "-wal", "-shm"};

bool Rename(const QString& from, const QString& to)
{
    // rename() replaces an existing target; the callers' targets are free names.
    return std::rename(TDLSQLiteDatabase::FileNameBytes(from).constData(),
                       TDLSQLiteDatabase::FileNameBytes(to).constData()) == 0;
}

// By the file system's own bytes, as the engine names the files.
bool Exists(const QString& fileName)
{
    return TDLSQLiteDatabase::FileKindOf(fileName) != TFileKind::Missing;
}

bool Remove(const QString& fileName)
{
    return ::unlink(TDLSQLiteDatabase::FileNameBytes(fileName).constData()) == 0;
}

QString BareName(const QString& fileName)
{
    return QFileInfo(fileName).fileName();
}

// An engine connection on the source that holds it exclusively while it exists.
class TSourceLock
{
public:
    explicit TSourceLock(TSQLite3Driver& driver) : FDriver(driver) {}
    ~TSourceLock()
    {
        if (FDb) {
            FDriver.sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
            FDriver.sqlite3_close(FDb);
        }
    }
    TSourceLock(const TSourceLock&) = delete;
    TSourceLock& operator=(const TSourceLock&) = delete;

    bool Acquire(const QString& fileName, const QByteArray& key)
    {
        // An absolute path, so that a name beginning with "file:" is never read as a URI.
        const QByteArray path = TDLSQLiteDatabase::FileNameBytes(QFileInfo(fileName).absoluteFilePath());
        if (FDriver.sqlite3_open_v2(path.constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return false;
        if (!key.isEmpty()) {
            if (!FDriver.sqlite3_key ||
                FDriver.sqlite3_key(FDb, key.constData(), int(key.size())) != SQLITE_OK)
                return false;
        }
        // A write-ahead log is folded into the file and given up, which needs every other
        // connection gone; then no -wal or -shm file stays beside the source.
        return Run("pragma wal_checkpoint(truncate)") && Run("pragma journal_mode = delete") &&
               JournalMode() == "delete" && Run("begin exclusive");
    }

private:
    bool Run(const char* sql)
    {
        return FDriver.sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    QByteArray JournalMode()
    {
        QByteArray mode;
        TSQLite3Statement stmt(FDriver);
        if (FDriver.sqlite3_prepare_v2(FDb, "pragma journal_mode", -1, stmt.Out(), nullptr) != SQLITE_OK ||
            !stmt)
            return mode;
        if (FDriver.sqlite3_step(stmt.Get()) == SQLITE_ROW)
            mode = reinterpret_cast<const char*>(FDriver.sqlite3_column_text(stmt.Get(), 0));
        return mode.toLower();
    }

    TSQLite3Driver& FDriver;
    sqlite3* FDb = nullptr; // closed through the driver
};

bool HasSideFiles(const QString& fileName)
{
    for (const char* suffix : SideFileSuffixes)
        if (Exists(fileName + QLatin1String(suffix)))
            return true;
    return false;
}

// Moves the main file and its side files; on any failure moves back what was moved.
bool MoveWithSideFiles(const QString& from, const QString& to)
{
    if (!Rename(from, to))
        return false;
    std::vector<const char*> moved;
    for (const char* suffix : SideFileSuffixes) {
        const QString side = from + QLatin1String(suffix);
        if (!Exists(side))
            continue;
        if (!Rename(side, to + QLatin1String(suffix))) {
            for (const char* back : moved)
                Rename(to + QLatin1String(back), from + QLatin1String(back));
            Rename(to, from);
            return false;
        }
        moved.push_back(suffix);
    }
    return true;
}

} // namespace

TOwned<TDLSQLiteDatabase> NewToolConnection(TSQLite3Driver* Driver, const QString& FileName,
                                            const QByteArray& Key)
{
    TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
    db->SetSQLite3Driver(Driver);
    db->SetFileName(FileName);
    if (!Key.isEmpty())
        db->SetEncryptionKeys(QStringLiteral("main"), Key);
    return db;
}

std::int64_t CountSourceRows(TDLSQLiteDatabase& Source, const QString& Label,
                             const std::function<bool(const QString&)>& Counted,
                             const std::function<void(const QString&)>& Say,
                             const std::function<bool()>& Aborted)
{
    QStringList tables;
    Source.GetColumnValues(QStringLiteral("select name from sqlite_master where type = 'table'"), tables, 0);
    Say(Label);
    Say(QStringLiteral(" "));
    std::int64_t total = 0;
    for (const QString& table : tables) {
        if (Aborted())
            break;
        if (!Counted(table))
            continue;
        try {
            total +=
                Source.GetStringValue(QStringLiteral("select count(*) from ") + ForceQuoteIdentifier(table))
                    .toLongLong();
        } catch (const std::exception&) {
            // The estimate goes on without this table's rows.
            TLogging::LogDropped(QStringLiteral("counting the rows of ") + table);
        }
        Say(QStringLiteral("\b%1: %2").arg(Label).arg(total));
    }
    return total;
}

QString UniqueSwapFileName(const QString& SourceFileName, const QString& Suffix)
{
    QString name = SourceFileName + Suffix;
    for (int i = 1; Exists(name); ++i)
        name = SourceFileName + Suffix + QStringLiteral("_%1").arg(i);
    return name;
}

TSwapResult SwapDatabaseFiles(TSQLite3Driver& Driver, const QString& Source, const QString& Backup,
                              const QString& Copy, const QByteArray& EncryptionKey, const QString& Noun,
                              bool KeepBackup, const TSwapMessage& Message)
{
    const auto say = [&](const QString& text) {
        if (Message.Assigned())
            Message(text);
    };
    const auto sourceFailed = [&] {
        say(QStringLiteral("Error renaming source database."));
        say(QStringLiteral("The source database might be locked."));
        say(QStringLiteral("The %1 database has been saved to ").arg(Noun) + Copy);
        return TSwapResult::SourceLocked;
    };
    say(QStringLiteral("Renaming source database \"%1\" to \"%2\"").arg(BareName(Source), BareName(Backup)));
    TSourceLock lock(Driver);
    // A copy with side files of its own was not closed cleanly: it is not put in place.
    if (!lock.Acquire(Source, EncryptionKey) || HasSideFiles(Copy) || !MoveWithSideFiles(Source, Backup))
        return sourceFailed();
    say(QStringLiteral("Renaming temporary database \"%1\" to \"%2\"").arg(BareName(Copy), BareName(Source)));
    if (HasSideFiles(Source) || !Rename(Copy, Source)) {
        // The source goes back under its own name rather than staying under the backup's.
        MoveWithSideFiles(Backup, Source);
        say(QStringLiteral("Error renaming %1 database.").arg(Noun));
        say(QStringLiteral("The %1 database has been saved to ").arg(Noun) + Copy);
        return TSwapResult::CopyNotRenamed;
    }
    if (KeepBackup) {
        say(QStringLiteral("The original database has been kept as ") + Backup);
        return TSwapResult::Swapped;
    }
    say(QStringLiteral("Deleting old database \"%1\"").arg(BareName(Backup)));
    bool deleted = Remove(Backup);
    for (const char* suffix : SideFileSuffixes)
        if (Exists(Backup + QLatin1String(suffix)))
            deleted = Remove(Backup + QLatin1String(suffix)) && deleted;
    if (!deleted) {
        say(QStringLiteral("Error deleting old database."));
        return TSwapResult::BackupNotDeleted;
    }
    return TSwapResult::Swapped;
}
