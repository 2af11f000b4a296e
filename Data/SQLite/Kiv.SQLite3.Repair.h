// Repair of a damaged database by copying what the engine can still read: a new file with
// the source's page size, auto-vacuum mode, text encoding and key, the source's schema
// replayed into it, and each table's rows copied in windows that shrink around unreadable
// rows until single rows are skipped. Into a new file, or in place of the source.
#pragma once

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

class IRecordSet;
class TDLSQLiteDatabase;
class TSQLite3Driver;

// One log line. A line of one blank reserves a line for progress; a line that begins
// with U+0008 replaces the last line. Setting Continue to false aborts the run.
using TRepairCallback = TMethod<const QString&, bool&>;
using TRepairProgressEvent = TMethod<std::int64_t>;
using TRepairTotalEvent = TMethod<std::int64_t>;

// One run at a time, on the caller's thread (the dialog's worker); callbacks and events
// come on that thread.
//
// Rows of a rowid table are read in windows ordered by rowid and bounded by the last rowid
// read, so a window costs the same wherever it lies and the rows behind a damaged page stay
// reachable; a WITHOUT ROWID table is read the same way by the values of its key; only a
// table with neither (a virtual one) is read in LIMIT/OFFSET windows. The source is opened
// read-only and is never written.
class TSQLiteRepair : public TObject
{
public:
    TSQLiteRepair();
    ~TSQLiteRepair() override;

    TRepairCallback Callback;
    TRepairProgressEvent OnProgress;        // rows processed so far
    TRepairTotalEvent OnTotal;              // rows of the copied tables; counted only when set
    TNotifyEvent BeforeRepair, AfterRepair; // around the in-place swap

    [[nodiscard]] bool PreserveRowID() const noexcept { return FPreserveRowID; }
    void SetPreserveRowID(bool value) noexcept { FPreserveRowID = value; }

    // Copies SourceFileName into DestFileName, or in place: into the free ".repaired" name,
    // which then takes the source's place while the source waits under the free ".bak"
    // name. In place nothing is swapped after an abort, and the backup stays when records
    // were skipped or objects failed. Errors of opening or creating the databases, and of
    // the destination's transaction, propagate; errors of objects and rows become messages
    // and are counted.
    void SQLiteRepair(TSQLite3Driver* Driver, const QString& SourceFileName, const QString& DestFileName,
                      const QByteArray& EncryptionKey, bool InPlace);

private:
    void Copy(const QString& Source, const QString& Dest, const QByteArray& Key);
    void CopySchemaAndData(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest);
    void CountRecords(TDLSQLiteDatabase& Source);
    void CopySequences(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest);
    void CopySequenceRows(const IRecordSet& Sequences, TDLSQLiteDatabase& Dest);
    void CopyTable(TDLSQLiteDatabase& Source, TDLSQLiteDatabase& Dest, const QString& Table);
    [[nodiscard]] bool IsShadowTable(const QString& Name) const;
    void DoMessage(const QString& Text);
    void DoProgress(std::int64_t Delta);

    bool FPreserveRowID = false;
    std::int64_t FProgressPosition = 0;
    TSQLite3Driver* FSQLite3Driver = nullptr; // not owned
    bool FAborted = false;
    std::int64_t FSkippedRecords = 0;
    int FFailedObjects = 0;
    QStringList FShadowPrefixes, FVirtualTables, FExistingObjects; // rebuilt by every run
};
