// Reading one SELECT in windows of rows for the SQL datasets. The stepping strategy keeps
// one statement and steps it forward; the keyset strategy seeks by a 64-bit integer key and
// remembers where keys lie, so distant windows are reached without reading what precedes
// them. A pager belongs to one dataset on the thread that owns the connection; no lock.
#pragma once

#include "Kiv.SQLite3.Database.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

class TSelectCore;

// Whether clause is "order by <one column> [asc|desc]" on key (without letter case);
// descending tells the direction.
[[nodiscard]] bool MatchSingleOrderColumn(const QString& clause, const QString& key, bool& descending);

// Whether a one-column primary key of the declared type can be sought as a 64-bit integer:
// only INTEGER makes it the rowid; without a rowid any type of integer affinity may, once
// its values are seen to be integers.
[[nodiscard]] bool IsIntegerKeyType(const QString& declaredType, bool withoutRowId);

// One window of rows: stored text rows, or only a count of the rows a sink took.
class TCursorWindow : public TObject
{
public:
    TCursorWindow() = default;

    // Index of the first row in the whole result, -1 when unknown.
    [[nodiscard]] std::int64_t Offset() const noexcept { return FOffset; }
    void SetOffset(std::int64_t value) noexcept { FOffset = value; }
    // Drops the rows and the keys; the offset stays.
    void Clear();
    void Add(QStringList row) { FRows.push_back(std::move(row)); }
    void Bump() noexcept { ++FBumped; }
    // Raises EListError for an index outside the stored rows.
    [[nodiscard]] const QStringList& GetRow(int index) const;
    // Stored rows plus the rows handed to a sink.
    [[nodiscard]] int Count() const noexcept { return int(FRows.size()) + FBumped; }
    [[nodiscard]] int Bumped() const noexcept { return FBumped; }
    // Copies rows, offset and keys of another window.
    void Assign(const TCursorWindow& source);

    std::int64_t FirstKey = 0;
    std::int64_t LastKey = 0;
    bool HasKeys = false;

private:
    std::int64_t FOffset = -1;
    std::vector<QStringList> FRows;
    int FBumped = 0;
};

// What the pager did since it was opened.
struct TPagerStats
{
    int Windows = 0;
    std::int64_t EngineSteps = 0;
    std::int64_t RowsDiscarded = 0;
    int StatementsPrepared = 0;
    int Rewinds = 0;
    int CacheHits = 0;
    int KeysetSeeks = 0;
    // Rows the engine passed over for an OFFSET before a forward statement's first row.
    std::int64_t RowsSkippedByEngine = 0;
};

// How the last window was served.
enum TPagerRoute : std::uint8_t
{
    prNone,
    prCacheHit,
    prStepForward,
    prRewindAndScan,
    prKeysetSeek,
    prKeysetLast,
    prKeysetAnchor,
    prKeysetRowExact,
    prKeysetRowNear,
    prEngineSkip
};

// Progress while rows are read (rows so far, or -1 while the engine works before a row);
// setting Cancel stops the load.
using TCursorProgressEvent = TMethod<TObject*, std::int64_t, bool&>;
// Takes the row the statement stands on; the sink reads it from the statement itself.
using TCursorRowSink = TMethod<TObject*, sqlite3_stmt*>;

// The pager's own failures: no connection, bad offset, engine errors.
class ECursorPager : public Exception
{
public:
    using Exception::Exception;
};

// The engine failed a step after the statement had started, for a reason other than a
// lock: the rows handed over before it are sound.
class ECursorStepFailed : public ECursorPager
{
public:
    using ECursorPager::ECursorPager;
};

// A known (row, key) position of the result.
struct TKeyAnchor
{
    std::int64_t Row = 0;
    std::int64_t Key = 0;
    friend bool operator==(const TKeyAnchor&, const TKeyAnchor&) = default;
};

// The pager: one SELECT on one connection, read in windows of WindowSize rows. While a
// load runs it stands in for the connection's OnProgress handler, so no other load may
// run on that connection meanwhile. Free it through Free().
class TCursorPager : public TObject
{
public:
    // Raises ECursorPager "A pager needs a database" without a connection.
    TCursorPager(TDLSQLiteDatabase* database, const QString& SQL, int windowSize);
    ~TCursorPager() override;

    // Raises ECursorPager "The database is not connected" on a closed connection.
    void Open();
    void Close();
    // The running load stops at its next step or progress call.
    void Cancel() noexcept { FCancelled = true; }

    // The rows AOffset to AOffset + WindowSize - 1; answers how many came. Raises
    // ECursorPager "Negative offset" and the engine's prepare and step failures.
    int LoadWindow(std::int64_t AOffset);
    int LoadFirstWindow() { return LoadWindow(0); }
    virtual int LoadNextWindow();
    virtual int LoadPrevWindow();
    // The last WindowSize rows of the result.
    virtual int LoadLastWindow();
    // Forgets the current window; strategies drop their statement, and the keyset one
    // also what it learned unless AKeepFacts.
    virtual void Invalidate(bool AKeepFacts);
    // The statement kept open between loads, or null.
    [[nodiscard]] virtual sqlite3_stmt* StatementHandle() const { return nullptr; }
    [[nodiscard]] QString RouteDescription() const;
    [[nodiscard]] virtual QString StrategyDescription() const { return DisplayName(); }
    [[nodiscard]] virtual QString DisplayName() const = 0;

    [[nodiscard]] TDLSQLiteDatabase* Database() const noexcept { return FDatabase; }
    [[nodiscard]] const TParams* Params() const noexcept { return FParams; }
    // Not owned; bound into every statement the pager prepares.
    void SetParams(const TParams* value) noexcept { FParams = value; }
    [[nodiscard]] const QString& Statement() const noexcept { return FSQL; }
    [[nodiscard]] int WindowSize() const noexcept { return FWindowSize; }
    [[nodiscard]] int ProgressInterval() const noexcept { return FProgressInterval; }
    void SetProgressInterval(int value) noexcept { FProgressInterval = value; }
    [[nodiscard]] const TPagerStats& Stats() const noexcept { return FStats; }
    [[nodiscard]] const TCursorWindow& Rows() const noexcept { return FWindow; }
    [[nodiscard]] TPagerRoute LastRoute() const noexcept { return FLastRoute; }
    [[nodiscard]] bool Cancelled() const noexcept { return FCancelled; }
    [[nodiscard]] std::int64_t EofRow() const noexcept { return FEofRow; }
    void SetEofRow(std::int64_t value) noexcept { FEofRow = value; }
    [[nodiscard]] bool IsOpen() const noexcept { return FIsOpen; }

    TCursorProgressEvent OnProgress;
    TCursorRowSink OnRow;
    // The load starts its window over: the rows OnRow took for it so far are void.
    TNotifyEvent OnWindowRestart;

protected:
    virtual void DoOpen() {}
    virtual void DoClose() {}
    virtual int DoLoadWindow(std::int64_t Offset) = 0;

    // Prepares sql on the connection and binds the caller's parameters, then the pager's
    // own values to the last places. Raises ECursorPager "Could not prepare: ...".
    [[nodiscard]] TSQLite3Statement PrepareSQL(const QString& sql,
                                               const std::vector<std::int64_t>& ownValues = {});
    // A statement the pager runs again and again, prepared once per open of the pager and
    // rebound at each use: the caller's parameters, then the own values as PrepareSQL binds
    // them. Reset when the use ends, so it holds no read lock between loads. Raises as
    // PrepareSQL.
    class TKeptUse
    {
    public:
        TKeptUse(TCursorPager& pager, const QString& sql, const std::vector<std::int64_t>& ownValues);
        ~TKeptUse();
        TKeptUse(const TKeptUse&) = delete;
        TKeptUse& operator=(const TKeptUse&) = delete;
        [[nodiscard]] sqlite3_stmt* Get() const noexcept { return FStmt; }

    private:
        TCursorPager& FPager;
        sqlite3_stmt* FStmt;
    };
    // Binds the pager's own values to the last places again, after a reset.
    void BindOwnValues(sqlite3_stmt* stmt, const std::vector<std::int64_t>& ownValues);
    // One step: true on a row. Interrupts and a set Cancelled give false and leave
    // Cancelled set; other engine failures raise ECursorPager "Step failed: ...".
    bool Step(sqlite3_stmt* stmt, bool discard);
    void EmitRow(sqlite3_stmt* stmt, TCursorWindow& window);
    [[nodiscard]] QStringList ReadRowText(sqlite3_stmt* stmt) const;

    // Stands in for the connection's progress handler while alive; nests.
    class TEngineProgressScope
    {
    public:
        explicit TEngineProgressScope(TCursorPager& pager);
        ~TEngineProgressScope();
        TEngineProgressScope(const TEngineProgressScope&) = delete;
        TEngineProgressScope& operator=(const TEngineProgressScope&) = delete;

    private:
        TCursorPager& FPager;
    };

    [[nodiscard]] TSQLite3Driver& Driver() const noexcept { return *FDriver; }

    TDLSQLiteDatabase* FDatabase;     // not owned
    const TParams* FParams = nullptr; // not owned
    QString FSQL;
    int FWindowSize;
    int FProgressInterval = 100;
    TPagerStats FStats;
    TCursorWindow FWindow;
    TPagerRoute FLastRoute = prNone;
    bool FCancelled = false;
    std::int64_t FEofRow = -1;
    bool FIsOpen = false;
    TSQLite3Driver* FDriver = nullptr; // the connection's, taken at Open
    sqlite3* FHandle = nullptr;        // the connection's, taken at Open
    int FColumnCount = 0;

private:
    void EngineProgress(TObject* Sender, bool& Continue);
    [[nodiscard]] sqlite3_stmt* KeptSQL(const QString& sql, const std::vector<std::int64_t>& ownValues);

    // The statements TKeptUse runs, by text; at most 16, all finalized at Close.
    std::unordered_map<QString, TSQLite3Statement> FKeptSQL;

    TProgressEvent FSavedEngineProgress;
    int FEngineProgressDepth = 0;
    std::int64_t FRowsSinceProgress = 0;
};

// Keeps one statement and steps it forward; any request that does not continue where the
// last one stopped starts again from the first row.
class TSteppingCursorPager : public TCursorPager
{
public:
    using TCursorPager::TCursorPager;
    ~TSteppingCursorPager() override;

    void Invalidate(bool AKeepFacts) override;
    [[nodiscard]] sqlite3_stmt* StatementHandle() const override { return FStmt.Get(); }
    [[nodiscard]] QString StrategyDescription() const override;
    [[nodiscard]] QString DisplayName() const override;

protected:
    void DoOpen() override;
    void DoClose() override;
    int DoLoadWindow(std::int64_t Offset) override;

private:
    TSQLite3Statement FStmt;
    std::int64_t FSteppedRow = 0;
    std::int64_t FLastRecordLoaded = -1;
    bool FStmtDone = false;
};

// Seeks by a 64-bit integer key (the rowid, an INTEGER PRIMARY KEY in the result, or a
// column the caller names) and remembers positions: a few whole windows, up to MaxAnchors
// (row, key) pairs, and on demand a ladder of one key every LadderSpacing rows. Without a
// usable key it still serves windows by reading forward and rewinding, and says why in
// KeysetReason.
class TKeysetCursorPager : public TCursorPager
{
public:
    TKeysetCursorPager(TDLSQLiteDatabase* database, const QString& SQL, int windowSize);
    ~TKeysetCursorPager() override;

    // Names the key column and its order before Open; the caller vouches that it is a
    // unique 64-bit integer in that order.
    void SetKeyColumn(const QString& AColumnName, bool ADescending);
    // Learns the row count so that far jumps become possible; answers whether it is known.
    bool PrepareRandomAccess(std::int64_t& ATotal);
    [[nodiscard]] bool RandomAccessReady() const;
    void NoteTotalRows(std::int64_t ATotal);
    // A row with key AKey was inserted (1), deleted (-1) or changed (0); without a known
    // key and with 0, anything may have changed.
    void NoteRowWritten(std::int64_t AKey, bool AKeyKnown, int ADelta);
    // Whether the last NoteRowWritten added a row that goes after every row of the result
    // in key order, so that it is now the last row.
    [[nodiscard]] bool LastWriteWentToTheEnd() const noexcept { return FLastWriteAtEnd; }
    bool RowOfKey(std::int64_t AKey, std::int64_t& ARow);
    // The result in the key's order reading only the named result columns: from the row
    // whose key is fromKey on (from the end backward), or from the first (the last) row
    // without one. The caller's parameters are bound, then fromKey. Null without usable
    // keys or when the engine refuses the text.
    [[nodiscard]] TSQLite3Statement KeyOrderedColumns(const QStringList& columns, bool backward,
                                                      const std::int64_t* fromKey);

    int LoadNextWindow() override;
    int LoadPrevWindow() override;
    int LoadLastWindow() override;
    void Invalidate(bool AKeepFacts) override;
    [[nodiscard]] sqlite3_stmt* StatementHandle() const override { return FStmt.Get(); }
    [[nodiscard]] QString StrategyDescription() const override;
    [[nodiscard]] QString DisplayName() const override;

    [[nodiscard]] int CacheDepth() const noexcept { return FCacheDepth; }
    void SetCacheDepth(int value);
    [[nodiscard]] const QString& KeyColumn() const noexcept { return FKeyColumn; }
    [[nodiscard]] bool KeysetAvailable() const noexcept { return FKeysetAvailable; }
    // Whether the key is a column of a unique index rather than the table's rowid.
    [[nodiscard]] bool KeyFromUniqueIndex() const noexcept { return FKeyFromUniqueIndex; }
    [[nodiscard]] const QString& KeysetReason() const noexcept { return FKeysetReason; }
    [[nodiscard]] std::int64_t MaxWalk() const noexcept { return FMaxWalk; }
    void SetMaxWalk(std::int64_t value) noexcept { FMaxWalk = value; }
    [[nodiscard]] std::int64_t TotalRows() const noexcept { return FTotalRows; }
    [[nodiscard]] bool KeyDense() const noexcept { return FKeyDense; }
    [[nodiscard]] bool AllowEstimatedJumps() const noexcept { return FAllowEstimatedJumps; }
    void SetAllowEstimatedJumps(bool value) noexcept { FAllowEstimatedJumps = value; }
    [[nodiscard]] bool LastWindowExact() const noexcept { return FLastWindowExact; }
    [[nodiscard]] int LadderSpacing() const noexcept { return FLadderSpacing; }
    void SetLadderSpacing(int value) noexcept { FLadderSpacing = value > 0 ? value : 1; }
    [[nodiscard]] bool LadderBuilt() const noexcept { return FLadderBuilt; }
    // What is known about key positions, oldest anchor first and rungs in key order.
    [[nodiscard]] const std::deque<TKeyAnchor>& Anchors() const noexcept { return FAnchors; }
    [[nodiscard]] const std::vector<TKeyAnchor>& Ladder() const noexcept { return FLadder; }

protected:
    void DoOpen() override;
    void DoClose() override;
    int DoLoadWindow(std::int64_t Offset) override;

private:
    void DetectKeyset();
    [[nodiscard]] QString FindKeyAutomatically(sqlite3_stmt* stmt);
    [[nodiscard]] QString FindKeyColumnByName(sqlite3_stmt* stmt);
    // Takes the column orderBy names as the key when a unique index of all rows covers it
    // alone and it is an integer column declared NOT NULL; answers whether it did.
    [[nodiscard]] bool UseUniqueOrderColumn(sqlite3_stmt* stmt, const QString& orderBy);
    // The table a select core reads all rows of and nothing else, qualified as written;
    // empty for any other core.
    [[nodiscard]] static QString WholeTableSource(const TSelectCore* core);
    // Whether the key found in stmt is the rowid (or its alias) of the rowid table source,
    // which is the table the key comes from.
    [[nodiscard]] bool KeyIsTheRowIdOf(sqlite3_stmt* stmt, const QString& source);
    void CheckPlan();
    void CheckKeyValues();
    // Whether orderBy ("order by <one column> [asc|desc]") orders by the key found in stmt;
    // takes its direction.
    [[nodiscard]] bool OrderIsOnKey(sqlite3_stmt* stmt, const QString& orderBy);
    [[nodiscard]] QString KeyRef() const;
    [[nodiscard]] QString Inner() const;

    int LoadAt(std::int64_t Offset);
    int LoadLastByKey();
    bool CountForRandomAccess(std::int64_t& ATotal);
    // The key in column of the row stmt stands on; a value that is not an integer
    // raises the pager's own signal to read without keys from then on.
    [[nodiscard]] std::int64_t KeyValue(sqlite3_stmt* stmt, int column) const;
    void GiveUpKeyset();
    int FillWindow(sqlite3_stmt* stmt, std::int64_t offset, int count);
    int SeekWindow(std::int64_t key, std::int64_t skip, int count);
    bool KeyBefore(std::int64_t key, std::int64_t n, std::int64_t& result);
    bool LastKey(std::int64_t n, std::int64_t& result);
    bool LastOfKeys(const QString& sql, const std::vector<std::int64_t>& values, std::int64_t n,
                    std::int64_t& result);
    // The first column of the one row sql gives, as an integer; false when no row comes.
    bool ReadInteger(const QString& sql, const std::vector<std::int64_t>& values, std::int64_t& result);
    int EmptyWindowAt(std::int64_t offset);
    int ReadForward(std::int64_t Offset);
    void ReleaseForward() noexcept;

    void RecordAnchors();
    void AddAnchor(std::int64_t row, std::int64_t key);
    [[nodiscard]] const TKeyAnchor* NearestAnchor(std::int64_t row) const;
    [[nodiscard]] bool FindCached(std::int64_t offset);
    void StoreInCache();
    void ClearCache() noexcept { FCache.clear(); }

    bool KeyForRow(std::int64_t row, std::int64_t& key, std::int64_t& skip, bool& exact) const;
    void BuildLadder();
    void AnchorLastWindow();
    void LearnKeyRange();
    void ForgetFacts();
    void UpdateDensity();

    TSQLite3Statement FStmt; // the forward statement
    std::int64_t FSteppedRow = 0;
    bool FStmtDone = false;
    std::deque<TOwned<TCursorWindow>> FCache; // oldest first, at most FCacheDepth copies
    int FCacheDepth = 4;
    std::deque<TKeyAnchor> FAnchors; // oldest first, at most FMaxAnchors
    int FMaxAnchors = 512;
    QString FKeyColumn;
    int FKeyIndex = -1;
    bool FKeysetAvailable = false;
    QString FKeysetReason;
    std::int64_t FMaxWalk;
    QString FSeekSQL;
    QString FKeyBeforeSQL;
    QString FKeyLastSQL;
    QString FKeyNthSQL;            // the key n rows from the start, counted by the engine
    QString FKeyNthLastSQL;        // the key n rows from the end
    QString FKeyNthAfterSQL;       // the key n rows after a key
    QString FCountFromKeySQL;      // the rows from a key to the end
    bool FKeyIsRowId = false;      // the seek runs on the table's rowid, which is never null
    QString FInner;                // the statement without its ORDER BY on the key, or empty
    QString FEngineSkipSQL;        // the statement with a LIMIT and OFFSET of the pager's, or empty
    std::int64_t FForwardEnd = -1; // the row the forward statement's LIMIT ends at, -1 for none
    bool FSorted = false;
    bool FKeyOnRowIdTable = false;
    bool FKeyFromUniqueIndex = false;
    QString FRowIdAlias; // the INTEGER PRIMARY KEY column standing for the rowid
    bool FKeyDescending = false;
    bool FExplicitKey = false;
    std::int64_t FTotalRows = -1;
    std::int64_t FMinKey = 0;
    std::int64_t FMaxKey = 0;
    bool FRangeKnown = false;
    bool FKeyDense = false;
    bool FAllowEstimatedJumps = true;
    bool FLastWindowExact = true;
    std::vector<TKeyAnchor> FLadder; // key order; one rung per FLadderSpacing rows
    int FLadderSpacing = 4096;
    bool FLadderBuilt = false;
    bool FLastWriteAtEnd = false;
};
