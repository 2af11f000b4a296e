// The dataset over the rows one SQL text returns on one connection. Rows come window by
// window through a cursor pager into the paged record store, each value kept with its
// storage class; the row count is learned from the end of the result, from the keyset
// pager or by counting; far jumps let the keyset pager learn key positions first. The
// table and query datasets derive from it. Main thread only.
#pragma once

#include "Kiv.SQLite3.CursorPager.h"
#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.InfoRecs.h"
#include "Kiv.SQLite3.Json.h"

#include "Kiv.Data.BufferedData.h"
#include "Kiv.DataSet.h"
#include "Kiv.System.ThreadSafety.h"
#include "Kiv.System.Threads.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class TDLBufferedData;
class TDLSQLiteRecData;
class TRecordCountMailbox;

// Progress of a load: rows read so far, or -1 while the engine works before any row; a
// handler that sets Cancel stops the load.
using TDataSetLoadProgressEvent = std::function<void(TDataSet* sender, std::int64_t rowsRead, bool& cancel)>;

// How the grid scrolls the rows: not known yet (no pager), by stepping, or by key seeks.
enum TDLScrollStrategy : std::uint8_t
{
    ssUnknown,
    ssSequential,
    ssKeyset
};

// The text trimmed, with every trailing ";" removed.
[[nodiscard]] QString StripTrailingSemicolons(const QString& text);

class TDLSQLDataSet : public TDLDataSet, public IDLCursorHolder, public IDLSQLiteConnectionSource
{
public:
    TDLSQLDataSet();
    ~TDLSQLDataSet() override;

    // --- Virtual operations this class adds -------------------------------------------
    // Binds parameters into a statement ExecuteStatements is about to run; none here.
    virtual void BindStatementParams(TSQLiteSQLHandle& handle);
    // The parameters every pager statement is bound with; none here.
    [[nodiscard]] virtual const TParams* GetBindParams() const { return nullptr; }
    // Closes, stores the text and forgets what was learned of the old one; the same text
    // changes nothing.
    virtual void SetSQLStr(const QString& value);

    // --- Properties ----------------------------------------------------------------------
    [[nodiscard]] TDLSQLiteDatabase* Database() const { return FDatabase; }
    void SetDatabase(TDLSQLiteDatabase* value);
    [[nodiscard]] const QString& OrderClause() const { return FOrderClause; }
    void SetOrderClause(const QString& value);
    [[nodiscard]] bool SmartBuffering() const { return FSmartBuffering; }
    void SetSmartBuffering(bool value);
    [[nodiscard]] bool RefreshAfterPost() const { return FRefreshAfterPost; }
    void SetRefreshAfterPost(bool value) { FRefreshAfterPost = value; }
    [[nodiscard]] bool AllowPreprocess() const { return FAllowPreprocess; }
    void SetAllowPreprocess(bool value) { FAllowPreprocess = value; }
    [[nodiscard]] bool RecordCounting() const { return FRecordCounting; }
    void SetRecordCounting(bool value) { FRecordCounting = value; }
    [[nodiscard]] bool BackgroundRecordCounting() const { return FBackgroundRecordCounting; }
    void SetBackgroundRecordCounting(bool value) { FBackgroundRecordCounting = value; }
    [[nodiscard]] bool InsertNulls() const { return FInsertNulls; }
    void SetInsertNulls(bool value) { FInsertNulls = value; }
    [[nodiscard]] bool KeepOrderClause() const { return FKeepOrderClause; }
    void SetKeepOrderClause(bool value) { FKeepOrderClause = value; }
    [[nodiscard]] bool KeysetPaging() const { return FKeysetPaging; }
    void SetKeysetPaging(bool value);
    TDataSetNotifyEvent OnRecordCountChanged;
    TDataSetLoadProgressEvent OnLoadProgress;
    TDataSetNotifyEvent OnLoadBegin, OnLoadEnd;

    [[nodiscard]] bool Aborted() const { return FAborted; }
    // The rows known to exist so far, or the whole count once it is known; 0 without store.
    [[nodiscard]] std::int64_t LastRecNo() const;
    void SetLastRecNo(std::int64_t value);
    [[nodiscard]] const QString& SQLStr() const { return FSQLStr; }
    [[nodiscard]] TCursorPager* Pager() const { return FPager.get(); }
    [[nodiscard]] const QString& CannotModifyReason() const { return FCannotModifyReason; }
    [[nodiscard]] bool LoadCancelled() const { return FLoadCancelled; }
    [[nodiscard]] bool Reading() const { return FInLoad; }
    // The statement as opened (after any rewrite).
    [[nodiscard]] const QString& CurrentSQL() const { return FCurrentSQL; }
    // The row count is known (it is LastRecNo).
    [[nodiscard]] bool EofReached() const { return FEofReached; }
    // Where the result columns come from, for the writes and reads by key.
    [[nodiscard]] const TFieldInfoRecs& FieldInfoRecs() const { return FFieldInfoRecs; }
    [[nodiscard]] const TTableInfoRecs& TableInfoRecs() const { return FTableInfoRecs; }
    // Offset + limit of the last window requested; -1 for none.
    [[nodiscard]] std::int64_t LastRecordLoaded() const { return FLastRecordLoaded; }
    // Why reading stopped early on a damaged result, with the record it stopped after;
    // empty while every read succeeded.
    [[nodiscard]] const QString& ReadError() const { return FReadError; }

    // --- Loading ---------------------------------------------------------------------------
    // Fills the store with the window at offset (see the class comment).
    void LoadRecords(int offset, int limit);
    // Reads the rows of the window at offset (0-based) as LoadRecords would, but hands each
    // to visit instead of the store: its row number in the result and a record holding the
    // values of fields (fields of the dataset's own data, each as a load would give it; its
    // other values are not loaded). The store, the cursor and the buffers stay as they are;
    // what the read learns of the result's end is kept. A window the pager starts over hands
    // its rows again from its first. Answers how many rows came: fewer than WindowRows()
    // at the end of the result or when the load was cancelled. Raises what LoadRecords
    // raises.
    using TScanRowEvent = std::function<void(std::int64_t row, TDLRecData& record)>;
    int ScanWindow(int offset, const std::vector<TField*>& fields, const TScanRowEvent& visit);
    [[nodiscard]] int WindowRows() const { return FWindowSize; }
    // Walks the rows from record fromRecNo on, toward the last or (backwards) the first, in
    // one statement of the result's key order that reads only the fields' columns; each row
    // goes to visit as in ScanWindow, with its row number, until visit answers false, the
    // rows end, or OnLoadProgress cancels. Answers false, having found nothing, when the
    // rows cannot be read so (no key gives their order, or the engine fails): the caller
    // then reads them the usual way.
    using TScanStepEvent = std::function<bool(std::int64_t row, TDLRecData& record)>;
    bool ScanByKey(int fromRecNo, bool backwards, const std::vector<TField*>& fields,
                   const TScanStepEvent& visit);
    // Whether any record number can now be reached without reading the rows before it.
    bool EnsureRandomAccess();
    [[nodiscard]] bool CanSeekToRow() const;
    [[nodiscard]] TDLScrollStrategy ScrollStrategy() const;
    [[nodiscard]] QString ScrollStrategyDescription() const;
    // Rows may have been inserted, deleted or reordered: the next refresh recounts.
    void RowsMayHaveMoved() { FRowsMayHaveMoved = true; }
    // The connection's own stepping loader stopped early.
    void MarkAborted() { FAborted = true; }
    // The connection's own stepping loader reached the end of the result.
    void MarkEofReached() { FEofReached = true; }
    // Counts the rows of sql on the dataset's own connection now (the progress handler
    // may cancel it; the count then stays unknown).
    void CountRecordsNow(const QString& sql);
    // Runs every statement of SQLStr (the query dataset's ExecSQL).
    void ExecuteStatements();
    // The field definitions of the statement while the dataset is closed; every
    // statement is prepared, none is run.
    void UpdateFieldDefs();

    // --- The data layer's operations ---------------------------------------------------------
    void DoCustomLike(const TVariant& source, const TVariant& pattern, bool& result) override;
    [[nodiscard]] TOwned<TDLDataSetData> CreateDataSetData() override;
    [[nodiscard]] int GetUnfilteredCount() const override;
    [[nodiscard]] bool PrepareForRecNo(int recNo) override;
    [[nodiscard]] TDLRecDataClass GetRecDataClass() const override;
    void PrepareFieldDefs() override;
    void BeginBulkCopy() override;
    void EndBulkCopy() override;
    [[nodiscard]] TFieldType DataTypeToSupportedDataType(TFieldType type) const override;
    [[nodiscard]] bool Sortable() const override;
    [[nodiscard]] bool ValidRecordCount() const override { return FEofReached; }
    void CalcRecordCount() override;
    void SetRecNo(int value) override;
    void SetFiltered(bool value) override;

    // --- Values by storage class (Kiv.SQLite3.SQLDataSet.Values.cpp) ----------------------
    // The stored value of the current record (a 64-bit integer, a double, a text, bytes or
    // Null); without a current record the field's value.
    [[nodiscard]] TVariant GetActualValue(const TField* field) const;
    // The stored value of the current record as the store holds it: during an edit, the
    // value before the edit.
    [[nodiscard]] TVariant GetActualOldValue(const TField* field);
    // The stored value as the grid shows it: dates of the numeric kinds as dates, currency
    // and floats in their formats, large integers digit for digit.
    [[nodiscard]] QString GetActualDisplayValue(const TField* field) const;
    // The stored value as text (empty for NULL); false without a current record or for a
    // BLOB.
    bool TryGetFieldAsStoredText(const TField* field, QString& text) const;
    // Stores text as a TEXT value whatever the field's type, and signals the change.
    void SetFieldAsStoredText(TField* field, const QString& text);
    // The declared type of the field's column; empty for expressions and untyped columns.
    [[nodiscard]] QString GetDeclaredType(const TField* field) const;
    [[nodiscard]] bool HasDeclaredType(const TField* field) const;
    // The current value's storage class does not fit the field's type (never for a column
    // without a declared type).
    [[nodiscard]] bool IsSuspiciousValue(const TField* field) const;
    // The current record holds the whole value, or it could be completed by key.
    [[nodiscard]] bool HasWholeValue(const TField* field) const;
    // The value is shown and exported from its storage class rather than through the field.
    [[nodiscard]] bool RenderFromStorageClass(const TField* field) const;
    // The same, with IsSuspiciousValue's answer given in suspicious from the same look.
    [[nodiscard]] bool RenderFromStorageClass(const TField* field, bool& suspicious) const;
    bool RequestFullData(TField* field) override;
    bool SuspiciousValueAsText(const TField* field, QString& text) const override;
    bool SuspiciousValueAsSQL(const TField* field, QString& literal) const override;
    bool SuspiciousValueAsVariant(const TField* field, TVariant& value) const override;
    bool SuspiciousValueAsBytes(const TField* field, QByteArray& bytes) const override;
    // The same, with IsSuspiciousValue's answer given in suspicious: a grid cell needs both.
    bool SuspiciousValueAsBytes(const TField* field, QByteArray& bytes, bool& suspicious) const;
    [[nodiscard]] QString GetGUIDFieldAsString(const TField* field, bool quote) const override;

    // --- Cursor holder and connection source -------------------------------------------------
    void ReleaseCursor() override;
    [[nodiscard]] bool IsCursorReading() override { return IsLoading(); }
    [[nodiscard]] sqlite3_stmt* CursorStatement() override;
    [[nodiscard]] TDLSQLiteDatabase* SQLiteConnection() const override { return FDatabase; }

protected:
    void InternalOpen() override;
    void DoAfterOpen() override;
    void InternalClose() override;
    void InternalInitFieldDefs() override;
    void InternalLast() override;
    void InternalRefresh() override;
    [[nodiscard]] bool IsLoading() const { return FLoadDepth > 0 || FInLoad; }
    // "Database not assigned." without a connection; otherwise connects it.
    void CheckDatabase();
    void DropPager();
    void DropPagerNow();

    // The current record, when it is one of ours.
    [[nodiscard]] TDLSQLiteRecData* CurrentRecord() const;
    // Reads the field's whole value of the current row again by the row's key
    // (Kiv.SQLite3.SQLDataSet.ByKey.cpp).
    void CompleteByKey(TField* field);

    // Where the background count starts (Kiv.SQLite3.SQLDataSet.Count.cpp).
    void StartBackgroundCount(const QString& sql);
    void StopBackgroundCount();
    void RecordCountDelivered(const QString& sql, int count);

    TDLSQLiteDatabase* FDatabase = nullptr; // not owned
    TOwned<TSQLiteSQLHandle> FSQLHandle;    // during opening and ExecuteStatements only
    QString FSQLStr;
    bool FAborted = false;
    QString FOrderClause;
    bool FSmartBuffering = true;
    bool FRefreshAfterPost = true;
    bool FAllowPreprocess = true;
    bool FRecordCounting = false;
    bool FBackgroundRecordCounting = true;
    std::shared_ptr<TRecordCountMailbox> FCountMailbox;
    QString FCountingSQL;
    // The connection's total-changes counter when the running count started.
    std::int64_t FCountChanges = 0;
    QStringList FCountDatabases;
    bool FInsertNulls = false;
    bool FKeepOrderClause = false;
    TSQLite3Statement FLikeStmt; // finalized only while its connection is open
    sqlite3* FLikeStmtDB = nullptr;
    bool FKeysetPaging = true;
    QString FCannotModifyReason;
    bool FInRandomAccess = false;
    bool FKeysetPagingBeforeBulk = false;
    bool FRefreshAfterPostBeforeBulk = false;
    bool FInBulkCopy = false;
    TOwned<TCursorPager> FPager;
    bool FLoadCancelled = false;
    std::uint32_t FCancelledTick = 0;
    TProgressEvent FCountProgressSaved;
    TProgressEvent FWindowProgressSaved;
    bool FInLoad = false;
    bool FPagerDoomed = false;
    bool FRefreshingInPlace = false;
    bool FRefreshEof = false;
    std::int64_t FRefreshLastRecNo = 0;
    bool FRowsMayHaveMoved = false;
    std::int64_t FWrittenRowKey = 0;
    bool FWrittenRowKeyKnown = false;
    bool FPostedInsert = false;  // the last post inserted a row
    bool FPostedInStore = false; // and its record went into the store at the end
    bool FPostedKeyKept = false; // the last post edited a row and left its key alone
    std::int64_t FChangesSeen = 0;
    // The connection was inside a transaction when the dataset last looked: what it read
    // then may hold uncommitted rows that a rollback takes back.
    bool FReadInTransaction = false;
    // The transaction the count was taken in has ended: the count is shown until a new one
    // arrives, which replaces it whatever its size.
    bool FCountStale = false;
    std::int64_t FRowsThisWindow = 0;
    int FLoadDepth = 0;
    QString FInternalTableName;
    QString FCurrentSQL;
    bool FEofReached = false;
    TTableInfoRecs FTableInfoRecs;
    TFieldInfoRecs FFieldInfoRecs;
    std::int64_t FLastRecordLoaded = -1;
    QString FReadError;
    bool FReadErrorPending = false; // raised once the open has finished

private:
    // The field's definition, found at the field's own position when it stands there.
    [[nodiscard]] const TSQLiteFieldDef* DeclaredDef(const TField* field) const;
    // A step failed inside a window: the rows before it stay and the result ends there.
    // False when no row was read at all, so that the load fails as a whole.
    bool KeepRowsBeforeFailure(int offset, const ECursorStepFailed& error);
    void FailLoad();
    // Reads the first window again when deletes took every row known to exist while the
    // end of the result was never seen.
    void ReadOnPastDeletedRows();
    [[nodiscard]] TDLBufferedData* PagedStore() const;
    void RemoveHiddenRowIdFields();
    void OpenStatement(const QString& text);
    void EnsurePager();
    [[nodiscard]] TOwned<TCursorPager> NewPager(const QString& sql, bool keyset);
    void PagerRowSink(TObject* sender, sqlite3_stmt* statement);
    void PagerWindowRestart(TObject* sender);
    void PagerProgress(TObject* sender, std::int64_t rowsRead, bool& cancel);
    // The connection's progress call while the dataset stands in for its handler: the
    // saved handler first, then (when ask) OnLoadProgress without a row number.
    void EngineProgress(const TProgressEvent& saved, bool ask, bool pauseAfterCancel, TObject* sender,
                        bool& Continue);
    void WindowEngineProgress(TObject* sender, bool& Continue);
    void CountEngineProgress(TObject* sender, bool& Continue);
    void BeginLoad();
    void EndLoad();
    void FreeDoomedPager();
    void NoteCancel();
    void RememberTotalChanges();
    void CheckOutsideChanges();
    void FreeLikeStatement() noexcept;
    void ConnectionDestroying(TObject* sender);
    [[nodiscard]] TKeysetCursorPager* KeysetPager() const;
    [[nodiscard]] bool KeysetUsable() const;

    // The writing side's steps of the open (Kiv.SQLite3.SQLDataSet.Writing.cpp).
    void AddRowIdAliases(QString& SQL);
    void GetFieldInfoFromSQL(const QString& SQL);
    void DetermineKeyFields();
    void TestModifiability();

    // --- Writing rows back (Kiv.SQLite3.SQLDataSet.Writing.cpp) ----------------------------
    // Tells a keyset pager that the dataset inserted (1), deleted (-1) or changed (0) a row.
    void NotifyRowWritten(int delta);
    // The current row's value in the keyset pager's key column, when it can be told.
    [[nodiscard]] bool CurrentRowKey(std::int64_t& key) const;
    // The edit may have changed the keyset pager's key column.
    [[nodiscard]] bool CurrentRowKeyModified() const;
    // Whether the active record changed a value of the dataset's key (or names a key field
    // it lacks).
    [[nodiscard]] bool KeyFieldsModified() const;
    // Keeps a record appended at the known end in the store when no key positions place it.
    void KeepAppendedRecord();

public:
    // Reads the current row again from its table by key; false when the dataset is not
    // browsing a stored row of an editable table or the row is gone.
    bool RefreshCurrentRow();

public:
    bool LocatePostedRecord() override;

protected:
    // Edits and inserts go to the one source table by key; a delete likewise.
    void InternalPost() override;
    void InternalDelete() override;

private:
    // The rows of a window to the store, or with scan to its visitor instead; answers how
    // many came.
    struct TScanSink;
    int ReadWindow(int offset, int limit, TScanSink* scan);
    void ScanRow(TScanSink& scan, sqlite3_stmt* statement);
    TScanSink* FScan = nullptr; // while a ScanWindow reads; not owned
    int FWindowSize = DefaultBufferedLimit;
};

// --- Background record count (Kiv.SQLite3.SQLDataSet.Count.cpp) ---------------------

// What a count thread calls of the engine, copied from the driver when the count starts:
// unloading the engine clears the driver's table while a thread that outlived its wait may
// still be running, and the thread's own load of the library keeps these valid.
struct TRecordCountEntryPoints
{
    decltype(TSQLite3Driver::sqlite3_open_v2) sqlite3_open_v2 = nullptr;
    decltype(TSQLite3Driver::sqlite3_close) sqlite3_close = nullptr;
    decltype(TSQLite3Driver::sqlite3_close_v2) sqlite3_close_v2 = nullptr;
    decltype(TSQLite3Driver::sqlite3_prepare_v2) sqlite3_prepare_v2 = nullptr;
    decltype(TSQLite3Driver::sqlite3_step) sqlite3_step = nullptr;
    decltype(TSQLite3Driver::sqlite3_finalize) sqlite3_finalize = nullptr;
    decltype(TSQLite3Driver::sqlite3_column_int64) sqlite3_column_int64 = nullptr;
    decltype(TSQLite3Driver::sqlite3_interrupt) sqlite3_interrupt = nullptr;
    decltype(TSQLite3Driver::sqlite3_progress_handler) sqlite3_progress_handler = nullptr;
    decltype(TSQLite3Driver::sqlite3_key) sqlite3_key = nullptr;
    decltype(TSQLite3Driver::sqlite3_key_v2) sqlite3_key_v2 = nullptr;

    // The driver's current pointers; all null for a missing driver.
    [[nodiscard]] static TRecordCountEntryPoints CopyFrom(const TSQLite3Driver* driver) noexcept;
};

// Receives a count on the main thread: the statement counted and its row count, -1 when
// the count failed.
using TRecordCountDelivery = std::function<void(const QString& SQL, int Count)>;

// The only link between a count thread and its dataset. Shared by the dataset, the thread
// and the queued delivery, so it lives as long as any of them holds it. Every field is
// guarded by FLock.
class TRecordCountMailbox
{
public:
    // How long Detach waits for the thread.
    static constexpr std::chrono::milliseconds DetachWait{5000};

    explicit TRecordCountMailbox(TRecordCountDelivery ADeliver);
    TRecordCountMailbox(const TRecordCountMailbox&) = delete;
    TRecordCountMailbox& operator=(const TRecordCountMailbox&) = delete;

    // The thread's open connection and the engine's interrupt call for it; (nullptr,
    // nullptr) before the thread closes it. Count thread.
    void SetConnection(decltype(TSQLite3Driver::sqlite3_interrupt) interrupt, sqlite3* handle);
    [[nodiscard]] bool Abandoned() const;

    // The dataset no longer wants the count: no delivery reaches it any more, and the
    // thread's running statement is interrupted. Main thread.
    void Abandon();
    // Abandon, then wait for the thread at most wait; answers whether it finished.
    // Main thread.
    bool Detach(std::chrono::milliseconds wait = DetachWait);
    // Hands the count to the dataset unless abandoned. Main thread.
    void Deliver(const QString& SQL, int Count);

    // The thread is done, whether or not it delivered. Count thread.
    void Finished();
    [[nodiscard]] bool WaitFinished(std::chrono::milliseconds wait);

private:
    mutable TMutex FLock;
    TRecordCountDelivery FDeliver GUARDED_BY(FLock); // empty once abandoned
    bool FAbandoned GUARDED_BY(FLock) = false;
    TEvent FFinished{true, false};
    decltype(TSQLite3Driver::sqlite3_interrupt) FInterrupt GUARDED_BY(FLock) = nullptr;
    sqlite3* FDB GUARDED_BY(FLock) = nullptr;
};

// Counts the rows of one statement on its own read-only connection to the database file
// ("select count(*) from (<statement>)"), attaching the other file schemas of the list
// under their names, and queues the count to the main thread through the mailbox. Each
// thread is owned by the process's registry of count threads. A thread that has finished
// its count waits IdleWait for the next one before it ends, so opening one dataset after
// another does not start a thread each time; the registry frees the threads that ended and
// at module end abandons and joins every count still running.
class TRecordCountThread : public TThread
{
public:
    // How long a thread without a count waits for the next one.
    static constexpr std::chrono::milliseconds IdleWait{10000};

    // The statement the thread prepares for SQL.
    [[nodiscard]] static QString CountStatement(const QString& SQL);

    // Starts a count at once, on a waiting count thread or on a new one. Databases lists
    // the connection's schemas, one "name=file" line each (null or empty: FileName alone);
    // Key is the main schema's key, empty for none. Main thread.
    static void Create(std::shared_ptr<TRecordCountMailbox> AMailbox, const TSQLite3Driver* ADriver,
                       const QString& AFileName, const QString& ASQL, const QStringList* ADatabases,
                       const QByteArray& AKey);
    ~TRecordCountThread() override;

    // A count was given to the thread and has not finished. Any thread.
    [[nodiscard]] bool Busy() const;
    // The thread takes no more counts and its run has returned or is returning. Any thread.
    [[nodiscard]] bool Ended() const;
    // Abandons the count the thread runs, if any. Main thread.
    void AbandonCount();
    // Waits at most wait for the thread's count to finish; true when none runs then.
    [[nodiscard]] bool WaitIdle(std::chrono::milliseconds wait);

protected:
    void Execute() override;
    void TerminatedSet() override;

private:
    // One count and what the thread needs to run it.
    struct TJob
    {
        std::shared_ptr<TRecordCountMailbox> Mailbox;
        void* Module = nullptr; // owned: the count's own load of the engine library
        TRecordCountEntryPoints Engine;
        QString FileName;
        QString SQL;
        QStringList Databases;
        QByteArray Key;
        // A driver hold (TSQLite3Driver::HoldEngine) while the count may be inside the
        // engine; taken with the module.
        bool HoldsEngine = false;

        // Drops the hold and the module, once.
        void LeaveEngine() noexcept;
    };

    explicit TRecordCountThread(TJob AJob);
    [[nodiscard]] static TJob MakeJob(std::shared_ptr<TRecordCountMailbox> AMailbox,
                                      const TSQLite3Driver* ADriver, const QString& AFileName,
                                      const QString& ASQL, const QStringList* ADatabases,
                                      const QByteArray& AKey);
    // Gives job to the thread when it waits for one; false leaves job as it was.
    bool TryTake(TJob& job);
    void RunCount(TJob& job);

    // The row count, -1 on any failure. Count thread.
    [[nodiscard]] static int CountRows(const TJob& job);
    static bool ExecuteOne(const TJob& job, sqlite3* db, const QString& SQL);
    static int ProgressCheck(void* mailbox) noexcept;

    mutable TMutex FLock;
    std::condition_variable_any FWake;
    std::optional<TJob> FNext GUARDED_BY(FLock);                     // given, not yet taken
    std::shared_ptr<TRecordCountMailbox> FCurrent GUARDED_BY(FLock); // the running count's
    bool FBusy GUARDED_BY(FLock) = false;
    bool FEnded GUARDED_BY(FLock) = false;
};

// The SQL dataset a dataset is, or null. The plain SQL dataset, the query and the table are
// known by their exact class before the general cast is tried: the cast walked the whole class tree
// for every cell a grid read.
[[nodiscard]] TDLSQLDataSet* AsSQLDataSet(TDataSet* dataSet);
[[nodiscard]] const TDLSQLDataSet* AsSQLDataSet(const TDataSet* dataSet);

// Counts given to the count threads and not finished yet. Reaps first. Main thread.
[[nodiscard]] int RecordCountThreadCount();
// Count threads that wait for their next count. Reaps first. Main thread.
[[nodiscard]] int WaitingRecordCountThreads();
// Frees the count threads that have ended. Main thread.
void ReapRecordCountThreads();
// Abandons every count thread and waits for all of them together at most wait, then
// frees those that finished; one that is still running is left to the process's end.
// Answers whether all finished. Main thread.
bool AbandonRecordCountThreads(std::chrono::milliseconds wait = TRecordCountMailbox::DetachWait);

// Module steps of the SQL datasets: the end abandons every count still running and joins
// it within the detach wait, so no count thread outlives the program's end. Main thread.
void InitializeSQLite3SQLDataSet();
void FinalizeSQLite3SQLDataSet();
