// Recovery of a damaged database through the engine's recover interface, which reads the
// file page by page and hands back the statements that rebuild what it found; they are
// run into a new database file, or into a file that then takes the source's place.
#pragma once

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

class TDLSQLiteDatabase;
class TSQLite3Driver;

// One log line. A line of one blank reserves a line for progress; a line that begins
// with U+0008 replaces the last line. Setting Continue to false aborts the run.
using TRecoverCallback = TMethod<const QString&, bool&>;
using TRecoverProgressEvent = TMethod<std::int64_t>;
using TRecoverTotalEvent = TMethod<std::int64_t>;

// One run at a time, on the caller's thread (the dialog's worker); callbacks and events
// come on that thread.
class TSQLiteRecover : public TObject
{
public:
    TSQLiteRecover();
    ~TSQLiteRecover() override;

    TRecoverCallback Callback;
    TRecoverProgressEvent OnProgress;         // statements executed, every 1000
    TRecoverTotalEvent OnTotal;               // rows of the source's tables; counted only when set
    TNotifyEvent BeforeRecover, AfterRecover; // around the in-place swap

    [[nodiscard]] const QString& LostAndFound() const noexcept { return FLostAndFound; }
    void SetLostAndFound(const QString& value) { FLostAndFound = value; }
    [[nodiscard]] bool FreelistCorrupt() const noexcept { return FFreelistCorrupt; }
    void SetFreelistCorrupt(bool value) noexcept { FFreelistCorrupt = value; }
    [[nodiscard]] bool RecoverRowIDs() const noexcept { return FRecoverRowIDs; }
    void SetRecoverRowIDs(bool value) noexcept { FRecoverRowIDs = value; }

    // Recovers SourceFileName into DestFileName, or in place: into the free ".recovered"
    // name, which then takes the source's place while the source waits under the free
    // ".bak" name. In place nothing is swapped after an abort or an error of the recover
    // interface, and the backup stays when a statement failed. Throws Exception "This
    // SQLite library was built without the recover extension." before touching any file
    // when the engine lacks the interface; open and create errors propagate.
    void SQLiteRecover(TSQLite3Driver* Driver, const QString& SourceFileName, const QString& DestFileName,
                       const QByteArray& EncryptionKey, bool InPlace);

private:
    void Recovery(const QString& Source, const QString& Dest, const QByteArray& Key);
    void CountRows(TDLSQLiteDatabase& Source);
    void RunStatement(const QString& SQL);
    [[nodiscard]] bool FinishedWithErrors() const noexcept { return !FErrorMessage.isEmpty() || FFailed > 0; }
    void DoMessage(const QString& Text);
    void DoProgressMessage(const QString& Text);
    static int StatementCallback(void* Context, const char* SQL) noexcept;

    QString FLostAndFound;
    bool FFreelistCorrupt = false;
    bool FRecoverRowIDs = true;
    TSQLite3Driver* FSQLite3Driver = nullptr; // not owned
    bool FAborted = false;
    QString FErrorMessage;
    TDLSQLiteDatabase* FDest = nullptr; // owned by the running Recovery
    std::int64_t FStatements = 0;
    std::int64_t FFailed = 0;
    std::int64_t FAlreadyThere = 0;
    bool FProgressPending = false;
};
