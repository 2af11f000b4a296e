// What repair and recovery share: their connections, the counting of a source's rows, and
// putting a rebuilt database file in place of its source (the free names beside the
// source, and the swap itself under an exclusive engine lock, with the side files of the
// source moved along so that no journal or write-ahead log ends up beside the wrong file).
#pragma once

#include "Kiv.System.Method.h"

#include "Kiv.System.SysUtils.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class TDLSQLiteDatabase;
class TSQLite3Driver;

// A closed connection of a run on the file, with the key for "main" when one is given.
[[nodiscard]] TOwned<TDLSQLiteDatabase> NewToolConnection(TSQLite3Driver* Driver, const QString& FileName,
                                                          const QByteArray& Key);

// The rows of the source's tables that Counted accepts, with the messages Label, " " and
// "\b<Label>: <running total>" through Say; stops early when Aborted answers true. A table
// the engine cannot count (a damaged one) counts as empty rather than ending the run.
[[nodiscard]] std::int64_t CountSourceRows(TDLSQLiteDatabase& Source, const QString& Label,
                                           const std::function<bool(const QString&)>& Counted,
                                           const std::function<void(const QString&)>& Say,
                                           const std::function<bool()>& Aborted);

// The source's full name followed by the suffix (".recovered", ".repaired", ".bak"); while
// such a file exists, "_1", "_2" ... are appended in turn.
[[nodiscard]] QString UniqueSwapFileName(const QString& SourceFileName, const QString& Suffix);

// One log line; Continue is not asked for during a swap.
using TSwapMessage = TMethod<const QString&>;

enum class TSwapResult
{
    Swapped,         // the copy has the source's name; the backup is gone or kept
    SourceLocked,    // nothing moved: the source could not be locked or renamed
    CopyNotRenamed,  // the source is back under its name, the copy under its own
    BackupNotDeleted // swapped, but the backup could not be deleted
};

// Puts Copy in place of Source, keeping Source as Backup until the copy is in place. The
// source is opened with the key, checkpointed and turned from a write-ahead log to a
// rollback journal, and held under BEGIN EXCLUSIVE across the renames, so that another
// connection that is reading or writing it makes the swap fail before anything moves.
// A process that merely keeps the file open without a lock cannot be detected on Linux.
// Messages use Noun for the copy ("recovered", "repaired"). With KeepBackup the backup
// stays and says so. Runs on the caller's thread; throws nothing.
TSwapResult SwapDatabaseFiles(TSQLite3Driver& Driver, const QString& Source, const QString& Backup,
                              const QString& Copy, const QByteArray& EncryptionKey, const QString& Noun,
                              bool KeepBackup, const TSwapMessage& Message);
