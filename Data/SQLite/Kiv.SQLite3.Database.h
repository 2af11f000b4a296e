// One connection to one database file through the loaded engine: opening and closing,
// running statements and learning from them, engine errors with their context,
// transactions and savepoints, the pragma catalogue, small queries, the cursors that
// datasets hold open and whether the connection is busy. The implementation is split by
// area over the Kiv.SQLite3.Database.*.cpp files.
#pragma once

#include "Kiv.SQLite3.Driver.h"
#include "Kiv.SQLite3.EventSlot.h"
#include "Kiv.SQLite3.PragmaOptions.h"
#include "Kiv.SQLite3.RecordSet.h"
#include "Kiv.SQLite3.SQLHandle.h"
#include "Kiv.SQLite3.Savepoints.h"
#include "Kiv.SQLite3.Types.h"

#include "Kiv.Data.FieldDefs.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Params.h"
#include "Kiv.DataSet.Data.h"
#include "Kiv.DbCommon.BaseDatabase.h"
#include "Kiv.DbCommon.TypeMapping.h"
#include "Kiv.System.Async.h"
#include "Kiv.System.Method.h"
#include "Kiv.System.ThreadSafety.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class QThread;
class QUuid;
class IKivDataSet;
class TDataSet;
class TDLDataSet;
class TDLSQLiteRecData;
class TDLSQLDataSet;
class TField;
struct TFieldInfoRec;
struct TTableInfoRec;
// The result-column records (Kiv.SQLite3.InfoRecs.h, of the parser library).
using TFieldInfoRecs = std::vector<TFieldInfoRec>;
using TTableInfoRecs = std::vector<TTableInfoRec>;

enum TDatabaseStatus : std::uint8_t
{
    dsDisconnected,
    dsConnected,
    dsUnavailable,
    dsAccessError
};

enum TStringOption : std::uint8_t
{
    soUseMemo = 1,
    soUseDefaultSize = 2
};
using TStringOptions = std::uint8_t;

// Statement events: Sender and the statement text with every key redacted.
using TSQLEvent = TMethod<TObject*, const QString&>;
using TSQLAfterEvent = TMethod<TObject*, const QString&, int>;
using TProgressEvent = TMethod<TObject*, bool&>;
using TProfileEvent = TMethod<TObject*, const QString&, std::uint64_t>;

// A dataset that keeps an engine statement open between window loads. It registers with
// the connection it is attached to and unregisters when detached; the connection never
// owns it. Main thread.
class IDLCursorHolder
{
public:
    static constexpr const char* IID = "{5E1B0F5C-7A2E-4C1D-9C3B-6D0A2F7E4B11}";

    // Gives up the engine cursor if it is idle.
    virtual void ReleaseCursor() = 0;
    // The holder is loading rows right now.
    [[nodiscard]] virtual bool IsCursorReading() = 0;
    // The holder's engine statement, null when it has none.
    [[nodiscard]] virtual sqlite3_stmt* CursorStatement() = 0;

protected:
    ~IDLCursorHolder() = default;
};

// A field definition of the connection's datasets: what the declared column says.
class TSQLiteFieldDef : public TFieldDef
{
public:
    QString FullSQLType; // declared type as written
    QString SQLType;     // the type-name part of it
    QString DefaultValue;
    QString OriginalFieldName;
    int Scale = -1;
};

// The connection's field definitions, in column order; every item is a TSQLiteFieldDef.
class TSQLiteFieldDefs : public TFieldDefs
{
public:
    [[nodiscard]] TSQLiteFieldDef& Items(int index) const
    {
        return static_cast<TSQLiteFieldDef&>(const_cast<TSQLiteFieldDefs&>(*this)[index]);
    }

protected:
    [[nodiscard]] std::unique_ptr<TFieldDef> NewFieldDef() const override
    {
        return std::make_unique<TSQLiteFieldDef>();
    }
};

// --- Table, column and index descriptions (Kiv.SQLite3.Database.Fields.cpp) -------------

// One column of a table or of a statement's result.
struct TFieldRecord
{
    QString FieldName;         // unique within a statement's result
    QString OriginalFieldName; // the result column's name as the engine reports it
    QString FullSQLType;       // declared type as written, e.g. VARCHAR(20)
    QString SQLType;           // without its size part, e.g. VARCHAR
    TFieldType DataType = ftUnknown;
    int Size = 0;
    int Precision = 0;
    int Scale = -1; // -1 when the declared type gives none
    bool Required = false;
    QString DefaultValue;
    bool Generated = false;
};
using TFieldRecordArray = std::vector<TFieldRecord>;

// One index of a table; the unnamed entry is the primary key of a rowid alias.
struct TIndexRecord
{
    QString IndexName;
    TIndexOptions Options = 0;
};
using TIndexRecordArray = std::vector<TIndexRecord>;

// A dataset that shows the rows of one table (the table dataset): the field records of
// its statement take Required and Generated from the table's own columns.
class IDLTableDataSet
{
public:
    [[nodiscard]] virtual QString TableName() const = 0;

protected:
    ~IDLTableDataSet() = default;
};

// A table name with its mark: 1 for a virtual table or a listed shadow table, else 0.
struct TTableEntry
{
    QString Name;
    int Mark = 0;
    friend bool operator==(const TTableEntry&, const TTableEntry&) = default;
};
using TTableEntries = std::vector<TTableEntry>;

// An open engine statement and its text.
struct TOpenStatement
{
    QString SQL;
    sqlite3_stmt* Statement = nullptr;
};

class TDLSQLiteDatabase;

// --- Routine catalogue -----------------------------------------------------------------

enum TSQLiteRoutineKind : std::uint8_t
{
    rkScalar,
    rkAggregate,
    rkWindow,
    rkCollation,
    rkModule,
    rkUnknown
};

// One function, collation or module the engine knows.
class TSQLiteRoutine : public TObject
{
public:
    // Accepted argument counts, each once, in the order first seen: N >= 0 exactly N,
    // -1 any number, below -2 at least -N-2, -2 nothing to show.
    std::vector<int> FArgCounts;
    QString Name;
    TSQLiteRoutineKind Kind = rkUnknown;
    bool BuiltIn = false;
    QString Encoding;
    int Flags = 0;
    bool FlagsKnown = false;

    void AddArgCount(int Value);
    // The counts ascending, joined with ", ": "any" for -1, "N+" for at least N.
    [[nodiscard]] QString ArgCountText() const;
    [[nodiscard]] bool Deterministic() const noexcept { return FlagsKnown && (Flags & 0x800) != 0; }
    [[nodiscard]] bool DirectOnly() const noexcept { return FlagsKnown && (Flags & 0x80000) != 0; }
};

// Owns its routines; the caller creates and frees it.
class TSQLiteRoutineList
{
public:
    [[nodiscard]] int Count() const noexcept { return int(FItems.size()); }
    [[nodiscard]] TSQLiteRoutine& operator[](int Index) const { return *FItems.at(std::size_t(Index)); }
    TSQLiteRoutine& Add(TOwned<TSQLiteRoutine> Routine);
    void Clear() noexcept { FItems.clear(); }

private:
    std::vector<TOwned<TSQLiteRoutine>> FItems;
};

// --- Field values as statement parameters (Kiv.SQLite3.Database.Params.cpp) ------------

// Fills Param from the field's current (or old) value, type and data size. The value is
// turned into the form the storage settings write: GUIDs as blob or text, dates and times
// as text or the configured number (EIntOverflow when that number does not fit 64 bits).
void FieldToParam(const TField& Field, TParam& Param);
void OldFieldToParam(const TField& Field, TParam& Param);
// One new unnamed parameter per name of the ";"-separated list, in order, from the
// dataset's field of that name ("Field '<name>' not found" for an unknown one).
void FieldsToParams(const TDataSet& DataSet, const QString& FieldNames, TParams& Params);
void OldFieldsToParams(const TDataSet& DataSet, const QString& FieldNames, TParams& Params);
// The field's origin, or its name when the origin is empty.
[[nodiscard]] QString FieldOriginOrName(const TField& Field);
// The parameter type of a value as the engine delivers it: bytes blob, integers large
// integer, floats and currency float, a nested variant blob, anything else wide string.
[[nodiscard]] TFieldType VariantToParamDataType(const TVariant& Value);
// The GUID's 16 bytes in its in-memory layout, as a byte array with bounds 0 to 15.
[[nodiscard]] TVariant GuidToVariantBytes(const QUuid& Guid);
// One value of a value list as text: integers in decimal, booleans "-1"/"0", floats and
// currency in the user's number format, texts as they are, anything else empty.
[[nodiscard]] QString VarRecToVariant(const TVariant& Value);

// --- Online backup ----------------------------------------------------------------------

// Called after every step of a backup with the pages still to copy and the source's page
// count; setting Stop to true ends the copy.
using TProgressProc = std::function<void(int Remaining, int PageCount, bool& Stop)>;

// Called when a connection's first hold starts on the main thread.
using TBeginHoldEvent = TMethod<TDLSQLiteDatabase*>;
// The process-wide hold notification; main thread.
[[nodiscard]] TBeginHoldEvent OnBeginHold();
void SetOnBeginHold(const TBeginHoldEvent& value);

// The process-wide default type mappings, while the module is initialized.
[[nodiscard]] TDLTypeMappings* DefaultSQLiteTypeMappings();
// Clears mappings and adds the connection's 50 default rows, sorted.
void AddSQLiteTypeMappings(TDLTypeMappings& mappings);

// What a path names on the file system.
enum class TFileKind
{
    Missing,
    File,
    Folder
};

// A connection. Used on the thread that created it; statement events, the idle reset,
// profile events and hold notifications belong to the main thread (a connection made on
// another thread runs no idle reset). Free it through Free().
class TDLSQLiteDatabase : public TBaseDatabase
{
    Q_OBJECT
    Q_PROPERTY(QString FileName READ FileName WRITE SetFileName)
    Q_PROPERTY(bool OpenReadOnly READ OpenReadOnly WRITE SetOpenReadOnly)
    Q_PROPERTY(int DefaultFieldSize READ DefaultFieldSize WRITE SetDefaultFieldSize)
    Q_PROPERTY(bool KeepConnection READ KeepConnection WRITE SetKeepConnection)
    Q_PROPERTY(bool LoadExtensionEnabled READ LoadExtensionEnabled WRITE SetLoadExtensionEnabled)
    Q_PROPERTY(bool ShowWaitCursor READ ShowWaitCursor WRITE SetShowWaitCursor)
    Q_PROPERTY(bool AutoInstallGenericCollations READ AutoInstallGenericCollations WRITE
                   SetAutoInstallGenericCollations)
    Q_PROPERTY(QString SchemaVersion READ SchemaVersion)
    Q_PROPERTY(QString DataVersion READ DataVersion)
    Q_PROPERTY(qint64 TotalChanges READ TotalChanges)
    Q_PROPERTY(bool Connected READ Connected WRITE SetConnected)
    // Published so that event binding by name reaches them.
    Q_PROPERTY(TNotifyEvent AfterConnect MEMBER AfterConnect)
    Q_PROPERTY(TNotifyEvent BeforeDisconnect MEMBER BeforeDisconnect)
    Q_PROPERTY(TNotifyEvent OnChange MEMBER OnChange)

public:
    TDLSQLiteDatabase();
    ~TDLSQLiteDatabase() override;

    // --- Lifecycle (Kiv.SQLite3.Database.cpp) ---------------------------------------

    // Runs BeforeConnect, DoConnect, AfterConnect (or the disconnect trio); the current
    // value does nothing. Throws the connect error (ESQLiteException, IsFatal).
    void SetConnected(bool value);
    [[nodiscard]] virtual bool Connected() const { return FDB != nullptr; }
    // Creates the file named by FileName and leaves it open, without connect events.
    void CreateDatabase(int AutoVacuum, int PageSize, const QString& Encoding,
                        const QByteArray& EncryptionKey = QByteArray());
    // Stores a schema's key; on an open connection rekeys too.
    virtual void SetEncryptionKeys(const QString& DatabaseName, const QByteArray& Key);
    [[nodiscard]] QByteArray GetEncryptionKeys(const QString& DatabaseName) const;
    // Throws ESQLiteException "Database not connected." when closed.
    virtual void CheckConnected() const;
    [[nodiscard]] TDatabaseStatus GetStatus() const;
    [[nodiscard]] TDatabaseStatus Status() const { return GetStatus(); }
    [[nodiscard]] bool SupportsDataType(TFieldType dataType) const;
    // 3 for an SQLite 3 header, 2 for an SQLite 2 one, 0 otherwise or on any error.
    [[nodiscard]] static int ReadFileHeaderVersion(const QString& FileName);
    // ":memory:" in any letter case, or an existing file.
    [[nodiscard]] bool Exists() const;
    // A file name from the file system's bytes and back, without loss: bytes that are
    // not UTF-8 travel inside the text as the lone surrogates U+DC80..U+DCFF.
    [[nodiscard]] static QString FileNameFromBytes(const QByteArray& Bytes);
    [[nodiscard]] static QByteArray FileNameBytes(const QString& Name);
    [[nodiscard]] static TFileKind FileKindOf(const QString& FileName);

    [[nodiscard]] const QString& FileName() const noexcept { return FFileName; }
    void SetFileName(const QString& value);
    [[nodiscard]] bool OpenReadOnly() const noexcept { return FOpenReadOnly; }
    void SetOpenReadOnly(bool value);
    // For the tools that rescue a damaged file: the next open is read-only, reads no
    // schema first and lets the engine read past damage it would otherwise refuse
    // (writable_schema on, which a read-only handle cannot misuse).
    [[nodiscard]] bool OpenForRescue() const noexcept { return FOpenForRescue; }
    void SetOpenForRescue(bool value) noexcept { FOpenForRescue = value; }
    [[nodiscard]] TSQLite3Driver* SQLite3Driver() const noexcept { return FSQLite3Driver; }
    void SetSQLite3Driver(TSQLite3Driver* value);
    [[nodiscard]] int DefaultFieldSize() const noexcept { return FDefaultFieldSize; }
    void SetDefaultFieldSize(int value) noexcept { FDefaultFieldSize = value; }
    [[nodiscard]] bool KeepConnection() const noexcept { return FKeepConnection; }
    void SetKeepConnection(bool) noexcept {}
    [[nodiscard]] TStringOptions StringOptions() const noexcept { return FStringOptions; }
    void SetStringOptions(TStringOptions value) noexcept
    {
        FStringOptions = value ? value : TStringOptions(soUseMemo);
    }
    [[nodiscard]] const TDLTypeMappings& TypeMappings() const noexcept { return *FTypeMappings; }
    void SetTypeMappings(const TDLTypeMappings& value) { FTypeMappings->Assign(value); }
    [[nodiscard]] TSQLiteDatabaseParams& DatabaseParams() const noexcept { return *FDatabaseParams; }
    // Whether this connection may load extensions. The engine itself accepts a load only
    // while the program makes one (LoadExtension, or a statement whose own text calls
    // load_extension), so that views, triggers and defaults of an opened file cannot.
    [[nodiscard]] bool LoadExtensionEnabled() const noexcept { return FLoadExtensionEnabled; }
    void SetLoadExtensionEnabled(bool value);
    [[nodiscard]] bool ShowWaitCursor() const noexcept { return FShowWaitCursor; }
    void SetShowWaitCursor(bool value) noexcept { FShowWaitCursor = value; }
    [[nodiscard]] bool AutoInstallGenericCollations() const noexcept { return FAutoInstallGenericCollations; }
    void SetAutoInstallGenericCollations(bool value) noexcept { FAutoInstallGenericCollations = value; }
    [[nodiscard]] const QString& SchemaVersion() const noexcept { return FSchemaVersion; }
    [[nodiscard]] const QString& DataVersion() const noexcept { return FDataVersion; }
    [[nodiscard]] qint64 TotalChanges() const noexcept { return FTotalChanges; }
    [[nodiscard]] sqlite3* Handle() const noexcept { return FDB; }
    // Prepared statements their first user is done with, by text, kept for the next user
    // of the same text (a pager opened again, the open that follows a look at a statement's
    // columns), so that none is parsed twice: one owner at a time, each reset and holding no
    // lock; dropped when the schema may have changed and before the engine connection
    // closes. Take answers an empty statement when none is kept. Owner thread.
    [[nodiscard]] TSQLite3Statement TakeSpareStatement(const QString& SQL);
    void KeepSpareStatement(const QString& SQL, TSQLite3Statement Statement);
    // The main database's text encoding, cached until a statement mentions "encoding".
    [[nodiscard]] QString Encoding();
    [[nodiscard]] int StepCounter() const noexcept { return FStepCounter; }

    TNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
    TSQLEvent BeforePrepare;
    // Raised on the thread that prepares or runs the statement; see TGuardedEventSlot.
    TGuardedEventSlot<TSQLAfterEvent> AfterPrepare;
    TSQLEvent BeforeExecute, AfterExecute;
    TProgressEvent OnProgress;
    TGuardedEventSlot<TProfileEvent> OnProfile;
    TNotifyEvent OnChange;
    TNotifyEvent OnLoadExtension;

    // --- Statement execution (Kiv.SQLite3.Database.Execute.cpp) ---------------------

    [[nodiscard]] TOwned<TSQLiteSQLHandle> CreateSQLHandle(const QString& SQL);
    // Prepares the first statement of SQL into Stmt (which finalizes what it held); Stmt is
    // empty for a text without statement. Returns the engine's code (no exception for
    // engine failures).
    [[nodiscard]] int TryPrepareStatement(const QString& SQL, TSQLite3Statement& Stmt);
    // The same, also telling where in SQL the engine's first statement ended (the size of
    // SQL when it did not say).
    [[nodiscard]] int TryPrepareStatement(const QString& SQL, TSQLite3Statement& Stmt, qsizetype& TailStart);
    // The same, raising the enriched engine error.
    int PrepareStatement(const QString& SQL, TSQLite3Statement& Stmt);
    // Prepares the handle's next statement (advancing also when that fails).
    void Prepare(TSQLiteSQLHandle& SQLHandle);
    // Steps the handle's prepared statement once and finalizes it.
    void ExecuteNext(TSQLiteSQLHandle& SQLHandle);
    // Runs every statement of the script in order; the first error stops it. Params, when
    // it holds parameters, is bound to every statement.
    void Execute(const QString& SQL, const TParams* Params = nullptr);
    // One unnamed parameter per value, in order (integers, booleans, floats, texts and
    // currency amounts; anything else binds NULL).
    void Execute(const QString& SQL, const std::vector<TVariant>& Values);
    // Binds every parameter the statement has a place for (Kiv.SQLite3.Database.Params.cpp);
    // an unsupported type raises "Unsupported field type in BindParams: <type>".
    void BindParamsToStatement(sqlite3_stmt* Stmt, const TParams* Params, const QString& StatementText);
    void BindParams(TSQLiteSQLHandle* SQLHandle, const TParams& Params);
    // Resets every statement handle, releases the holders' cursors, forgets the last read.
    void ResetHandles();
    void DisableChangeNotifications() noexcept { ++FChangeLockCount; }
    void EnableChangeNotifications();
    [[nodiscard]] std::int64_t GetLastInsertRowID() const;
    [[nodiscard]] double GetLastLockTime() const noexcept { return FLastLockTime; }
    // Compares the schema, data and change fingerprints and fires OnChange on a change.
    void CheckForChanges();
    // The idle reset; answers whether to repeat. Main thread.
    bool ResetIdleHandles();
    // Schema-version and data-version fingerprints over the database list.
    [[nodiscard]] QString GetSchemaVersionFingerprint();
    [[nodiscard]] QString GetDataVersion();

    // --- Engine errors (Kiv.SQLite3.Database.Errors.cpp) -----------------------------

    // Raises the engine's error for a failed code, enriched; otherwise returns Code.
    int CheckResult(int ResultCode, const QString& SQL = QString(), const TParams* Params = nullptr);
    void EnrichSQLiteException(std::exception& E, const QString& SQL, const TParams* Params) const;
    [[nodiscard]] ESQLiteException CreateSQLiteError(const QString& Msg, bool IsFatal) const;
    // The statement as messages show it: trimmed, at most five lines, then "...".
    [[nodiscard]] static QString StatementExcerpt(const QString& SQL);

    // --- Transactions, pragmas, database list (Kiv.SQLite3.Database.Pragmas.cpp) ------

    [[nodiscard]] bool InTransaction() const override;
    void BeginTransaction() override;
    void Commit() override;
    void Rollback() override;
    [[nodiscard]] QString GetSavepoint(int Index) const { return FSavepoints[Index]; }
    [[nodiscard]] int SavepointCount() const noexcept { return FSavepoints.Count(); }
    void ClearSavepoints() noexcept { FSavepoints.Clear(); }
    [[nodiscard]] TSQLitePragmaOption& GetPragma(int Index) const { return FPragmas->Items(Index); }
    [[nodiscard]] TSQLitePragmaOption* GetPragmaByName(const QString& Name) const
    {
        return FPragmas->GetByName(Name);
    }
    [[nodiscard]] int PragmaCount() const noexcept { return FPragmas->Count(); }
    // Runs "pragma <Reference> = "<Value>"" as exactly one statement, inner double quotes
    // doubled.
    void ExecutePragmaAssignment(const QString& Reference, const QString& Value);

    void RefreshDatabaseList();
    void ReadDatabaseList(QStringList& List);
    void GetDatabases(QStringList& List) const { List = FDatabases; }
    void GetDatabaseNames(QStringList& List) const;
    [[nodiscard]] bool GetDatabaseReadOnly(const QString& Database) const;

    // --- Cursors, holds, busy state (Kiv.SQLite3.Database.Cursors.cpp) ---------------

    void RegisterCursorHolder(IDLCursorHolder* AHolder);
    void UnregisterCursorHolder(IDLCursorHolder* AHolder);
    void ReleaseCursors();
    [[nodiscard]] bool AnyCursorReading() const;
    // The datasets call it after every completed window load.
    void NoteRead();
    void BeginHold();
    void EndHold() noexcept;
    [[nodiscard]] bool Busy() const;
    [[nodiscard]] bool StatementIsBusy(sqlite3_stmt* Statement) const;
    [[nodiscard]] int OpenStatementCount() const;
    void GetOpenStatements(std::vector<TOpenStatement>& List) const;
    [[nodiscard]] bool IsOwnStatement(sqlite3_stmt* Statement) const;
    [[nodiscard]] std::int64_t GetChanges() const;
    [[nodiscard]] std::int64_t GetTotalChanges() const;
    [[nodiscard]] bool HasPendingChanges();
    void Interrupt() const;
    virtual void DoOnProgress(bool& Continue);
    virtual void DoChange();
    virtual void DoLoadExtension();
    // Lets the engine load extensions (when the connection may) until the matching end;
    // brackets nest. Never raises on the way back.
    void BeginEngineExtensionLoading();
    void EndEngineExtensionLoading() noexcept;
    // Begins the bracket above when the statement's own text calls load_extension (the
    // user asked for the load); answers whether it did, for the matching end.
    [[nodiscard]] bool BeginStatementExtensionLoading(const QString& SQL);
    void DoProfile(const QString& SQL, std::uint64_t Time);

    // --- Single values, checks, record sets, questions (Kiv.SQLite3.Database.Queries.cpp)

    [[nodiscard]] QString GetStringValue(const QString& SQL);
    // Appends the column's text of each row. On an error the rows read before it stay in
    // Strings (a check pragma's report on a damaged file) and the error is raised.
    void GetColumnValues(const QString& SQL, QStringList& Strings, int Column);
    void GetValues(const QString& SQL, QStringList& Values);
    [[nodiscard]] QString SyntaxErrorMessage(const QString& SQL);
    [[nodiscard]] bool IsUnsupportedSyntax(const QString& SQL) { return !SyntaxErrorMessage(SQL).isEmpty(); }
    [[nodiscard]] bool IsPreparableSQL(const QString& SQL);
    [[nodiscard]] bool IsValidSQL(const QString& SQL);
    void CheckValidSQL(const QString& SQL);
    // The report's lines, each with CR LF; an error that ends the report is its last line.
    [[nodiscard]] QString IntegrityCheck();
    void GetParamNames(const QString& SQL, QStringList& ParamNames);
    void CreateParams(const QString& SQL, TParams& Params);
    [[nodiscard]] static QString FormatFieldsList(const QString& Value);
    // The filter as SQL for a WHERE clause, or empty when it names a field the engine
    // stores differently from how the dataset shows it (dates, times, GUIDs), or when it
    // is not exactly one condition; the dataset then filters those rows itself.
    [[nodiscard]] static QString FixFilterExpression(const QString& FilterExpression,
                                                     const TDataSet* DataSet);
    [[nodiscard]] std::shared_ptr<IRecordSet> GetRecordSet(const QString& SQL);

    class TReadGroup;
    // While one lives, the answers to the table questions an open asks (existence, view,
    // columns, the table, index and table-list pragmas) are remembered and reused. They
    // are kept between scopes while the schema version and the database list stay as
    // they were; the first scope after a change starts afresh. Nests; owner thread only.
    class TSchemaFactsScope
    {
    public:
        // Given the read group that has just locked the file, with no statement run since,
        // it takes main's schema version from the group's own read.
        explicit TSchemaFactsScope(TDLSQLiteDatabase& database, const TReadGroup* justLocked = nullptr);
        ~TSchemaFactsScope();
        TSchemaFactsScope(const TSchemaFactsScope&) = delete;
        TSchemaFactsScope& operator=(const TSchemaFactsScope&) = delete;

    private:
        TDLSQLiteDatabase& FDatabase;
    };
    // While one lives on a connection outside any transaction, the reads run meanwhile on
    // the main database share one read transaction: a statement of the connection's own
    // stays stepped, so the file is locked and checked for a hot journal once instead of
    // once per statement. For a run of reads only (a connect's checks, a table's open):
    // the lock ends with the last scope, also when an error leaves it, and never outlives
    // the call that made it. A transaction already open is left alone, and so is a file
    // the scope cannot lock (busy past the timeout, not a database): its statements then
    // lock and fail as they always did. Nests; owner thread only.
    class TReadGroup
    {
    public:
        explicit TReadGroup(TDLSQLiteDatabase& database);
        ~TReadGroup();
        TReadGroup(const TReadGroup&) = delete;
        TReadGroup& operator=(const TReadGroup&) = delete;
        // Whether this scope took the read transaction (rather than an outer one).
        [[nodiscard]] bool Locked() const noexcept { return FLocked; }

    private:
        TDLSQLiteDatabase& FDatabase;
        bool FLocked = false;
    };
    // Whether a read group holds the connection's read transaction now.
    [[nodiscard]] bool ReadGroupHeld() const noexcept { return FReadGroupHeld; }
    [[nodiscard]] bool HasSQLCursor(const QString& SQL);
    // Counts beyond the 32-bit range are kept whole.
    [[nodiscard]] std::int64_t GetRecordCount(const QString& SQL);
    [[nodiscard]] std::int64_t CountRows(const QString& SQL);
    [[nodiscard]] static bool IsSelectSQL(const QString& SQL);
    [[nodiscard]] static bool IsSimpleSelect(const QString& SQL);
    [[nodiscard]] static bool HasOrderBy(const QString& SQL);

    // --- Library capabilities and routine catalogue (Kiv.SQLite3.Database.Capabilities.cpp)

    // What the loaded engine and the open database can list; probed on the first read while
    // open and again after the driver loaded another library. Never touches a closed
    // connection (the set then holds only what the driver itself tells).
    [[nodiscard]] TSQLiteLibraryCapabilities Capabilities();
    [[nodiscard]] bool HasCapability(TSQLiteLibraryCapability Capability);
    // Asked of the driver once per open.
    [[nodiscard]] bool SupportsTableList() const;
    void SetSupportsTableList(bool Value) noexcept { FSupportsTableList = Value ? 1 : 0; }
    // The list operations append to List, sorted case-insensitively; an empty schema means
    // no schema prefix. Function and pragma names are listed once each; module names
    // beginning with "pragma_" are left out.
    void GetCollationNames(const QString& Schema, QStringList& List);
    void GetCollationNames(QStringList& List) { GetCollationNames(QString(), List); }
    void GetFunctionNames(const QString& Schema, QStringList& List);
    void GetFunctionNames(QStringList& List) { GetFunctionNames(QString(), List); }
    void GetModuleNames(const QString& Schema, QStringList& List);
    void GetModuleNames(QStringList& List) { GetModuleNames(QString(), List); }
    void GetPragmaNames(const QString& Schema, QStringList& List);
    void GetPragmaNames(QStringList& List) { GetPragmaNames(QString(), List); }
    // Appends the functions (in the engine's row order), then the collations, then the
    // modules; a name of two kinds (max as scalar and aggregate) gives two routines.
    void GetRoutines(const QString& Schema, TSQLiteRoutineList& List);
    void GetRoutines(TSQLiteRoutineList& List) { GetRoutines(QString(), List); }

    // --- Online backup, attach and detach (Kiv.SQLite3.Database.Backup.cpp) -----------

    // Copies the main database page by page into FileName (created when missing) and
    // answers the destination's final engine code: 0 when the copy completed or Progress
    // stopped it. Raises for a connection with a main key and for an engine without the
    // online backup interface.
    int Backup(const QString& FileName, const TProgressProc& Progress = {});
    // Attaches the file under the alias, with the key when one is given; without a key a
    // refused attach is retried with an explicitly empty key, so a plain file attaches to
    // a keyed connection. File and key are bound, never part of the statement text; the
    // key is kept for the alias only once the engine took it.
    void Attach(const QString& FileName, const QString& Alias,
                const QByteArray& EncryptionKey = QByteArray());
    void Detach(const QString& Alias);

    // --- Schema (Kiv.SQLite3.Database.Schema.cpp) ------------------------------------

    [[nodiscard]] bool TableExists(const QString& TableName) override;
    void DropTable(const QString& TableName) override;
    void DropView(const QString& ViewName) override;
    // Empty, or the same identifier as a schema of the database list.
    [[nodiscard]] bool IsKnownSchema(const QString& Schema) const;
    // sqlite_temp_master for temp, else the schema's quoted sqlite_master.
    [[nodiscard]] static QString SchemaTableName(const QString& Schema);

    // --- Schema names, texts and tests (Kiv.SQLite3.Database.SchemaInfo.cpp) ----------
    // Names go in plain, quoted or qualified; lists append and never clear. Engine errors
    // propagate as ESQLiteException; a closed connection raises the not-connected error
    // unless said otherwise. Main thread.

    // The tables of one schema, marked, non-virtual ones first, each group by name.
    void GetTableNames(const QString& DatabaseName, TTableEntries& TableNames, bool SystemTables,
                       bool ShadowTables, bool QualifyTableNames);
    // The tables of every schema, qualified, shadow tables left out.
    void GetTableNames(TTableEntries& List, bool SystemTables);
    void GetViewNames(const QString& DatabaseName, QStringList& ViewNames, bool QualifyViewNames);
    void GetViewNames(QStringList& List);
    void GetTriggerNames(const QString& DatabaseName, QStringList& List, bool QualifyTriggerNames);
    void GetTriggerNames(QStringList& List);
    void GetIndexNames(const QString& DatabaseName, QStringList& IndexNames, bool SystemIndexes,
                       bool QualifyIndexNames);
    void GetIndexNames(QStringList& List, bool SystemIndexes);
    // The indexes of one table, in engine order.
    void GetIndexNames(const QString& TableName, QStringList& IndexNames);
    // The indexes of one table that have a stored CREATE INDEX; the name is compared exactly.
    void GetIndexes(const QString& TableName, QStringList& Indexes);
    // The triggers of one table outside temp, in engine order.
    void GetTriggerNames(const QString& TableName, QStringList& TriggerNames);
    // The temp triggers that fire on the table.
    void GetTemporaryTriggerNames(const QString& TableName, QStringList& TriggerNames);
    // Answers whether the engine lists tables with their kind; then appends the shadow tables.
    bool GetShadowTableNames(const QString& DatabaseName, QStringList& List);

    // False on a closed connection.
    [[nodiscard]] bool ViewExists(const QString& ViewName);
    [[nodiscard]] bool ObjectExists(const QString& ObjectName);
    [[nodiscard]] bool IsTempTrigger(const QString& TriggerName);
    [[nodiscard]] static bool IsTemporaryTable(const QString& TableName);
    [[nodiscard]] static bool IsTemporaryView(const QString& ViewName);
    // The name as passed begins with sqlite_ (a qualified name never does).
    [[nodiscard]] static bool IsSystemTable(const QString& TableName);
    [[nodiscard]] bool CanModifyTable(const QString& TableName);
    // The stored CREATE text, kept until the schema version changes.
    [[nodiscard]] QString GetObjectDDL(const QString& OwnerName, const QString& ObjectName);
    [[nodiscard]] QString GetTriggerDDL(const QString& OwnerName, const QString& ObjectName,
                                        bool IsTemporary);
    [[nodiscard]] bool IsVirtualTable(const QString& TableName);
    [[nodiscard]] bool IsVirtualTable(const QString& TableName, QString& ModuleName);
    [[nodiscard]] bool IsTable(const QString& ObjectName);
    [[nodiscard]] bool IsFtsVirtualTable(const QString& TableName);
    [[nodiscard]] bool IsWithoutRowID(const QString& TableName);
    [[nodiscard]] bool IsStrict(const QString& TableName);
    [[nodiscard]] bool IsShadowTable(const QString& TableName);
    [[nodiscard]] bool IsFtsShadowTable(const QString& TableName);
    [[nodiscard]] bool IsRtreeShadowTable(const QString& TableName);
    // Prefix followed by the first number n = 1, 2, ... that names no table of the schema.
    [[nodiscard]] QString GetUniqueTableName(const QString& DatabaseName, const QString& Prefix);
    // The SELECT that browses the table, with its rowid in front when it has one.
    [[nodiscard]] QString GetSelectSQL(const QString& TableName, const QStringList& Fields = QStringList());
    // 0 when closed or on any error.
    [[nodiscard]] int PageCount();
    [[nodiscard]] int PageSize();

    // --- Columns, keys and indexes (Kiv.SQLite3.Database.Fields.cpp) -----------------

    void GetFieldNamesFromSQL(const QString& SQL, QStringList& List);
    void GetFieldNamesFromTable(const QString& TableName, QStringList& List);
    // The stored columns (generated and hidden ones left out).
    void GetDataFieldNamesFromTable(const QString& DatabaseName, const QString& TableName, QStringList& List);
    void GetDataFieldNamesFromTable(const QString& TableName, QStringList& List);
    // Of rowid, _rowid_ and oid, those no column of a rowid table shadows.
    void GetRowIDFields(const QString& TableName, QStringList& List);
    [[nodiscard]] QString GetRowIDFieldName(const QString& TableName);
    [[nodiscard]] bool IsRowIDField(const QString& TableName, const QString& FieldName);
    // The rowid name, else the primary-key columns joined by ";", else empty.
    [[nodiscard]] QString GetKeyFieldNames(const QString& TableName);
    // Raises "Error reading field size" (ETypeMappingError) for a malformed declared type.
    void GetFields(const QString& TableName, TFieldRecordArray& FieldRecs);
    // The dataset's definitions from the handle's result columns; its collection must be
    // a TSQLiteFieldDefs (EInvalidCast otherwise).
    void InitializeFieldDefs(TSQLiteSQLHandle& SQLHandle, TDataSet& DataSet);
    [[nodiscard]] static TFieldClass GetFieldClass(TFieldType FieldType);
    [[nodiscard]] QString DataTypeToSQLStr(TFieldType DataType) const;
    [[nodiscard]] QString DataTypeToSQLStr(TFieldType DataType, int Size, int Scale) const;
    static void SQLStrToDataType(const QString& DeclaredType, QString& TypeName, QString& Size,
                                 QString& Scale);
    void SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, QString& Size,
                          QString& Scale) const;
    void SQLStrToDataType(const QString& DeclaredType, TFieldType& DataType, int& Size, int& Scale) const;
    // DbPrefix is a quoted schema and a dot; IndexList the table's pragma index_list rows;
    // PKColumns the key columns in key order.
    [[nodiscard]] bool IsPrimaryKeyIndex(const QString& DbPrefix, const IRecordSet& IndexList, int Row,
                                         const QStringList& PKColumns);
    [[nodiscard]] bool HasPrimaryKeyIndex(const QString& DbPrefix, const IRecordSet& IndexList,
                                          const QStringList& PKColumns);
    void UpdateIndexDefs(const QString& TableName, TIndexDefs& IndexDefs);
    // The primary key first, then the indexes by name.
    void GetIndexes(const QString& TableName, TIndexRecordArray& IndexRecs);
    // Empty IndexName: the primary-key columns.
    void GetIndexFields(const QString& TableName, const QString& IndexName, QStringList& Fields);

    // --- Field records of statements (Kiv.SQLite3.Database.Fields.cpp) ---------------

    // The handle's result columns; DataSet, when given, lends its fields' types.
    void GetFieldRecs(const TDataSet* DataSet, TSQLiteSQLHandle& SQLHandle, TFieldRecordArray& Fields);
    void GetFieldsFromSQL(const QString& SQL, TFieldRecordArray& Fields);

    // --- Result-column origins (Kiv.SQLite3.Database.FieldInfo.cpp) ------------------

    // Replaces both arrays with where the result columns of a simple SELECT come from: the
    // source table and column, a unique name, the declared and field type, generated
    // columns, the rowid alias of each table and the primary-key columns found in the
    // result. DataSet's persistent fields, when it has any, limit the columns. Statements
    // are prepared, never stepped; an engine error passes on with the arrays partly filled.
    void GetFieldInfoFromSQL(const QString& SQL, TFieldInfoRecs& FieldInfoRecs, TTableInfoRecs& TableInfoRecs,
                             const TDataSet& DataSet);

    // --- Records written by key (Kiv.SQLite3.Database.ByKey.cpp) ----------------------
    // A record is written to TableName (possibly schema-qualified) through its key: the
    // dataset's KeyFieldNames name its fields, OriginKeyFieldNames the table's columns.
    // Values are bound to "?" placeholders and never enter the SQL text. Engine errors
    // pass as ESQLiteException. Main thread, on the dataset's own connection.

    // "where [a] = ? and [b] is ?" over the key's old values (" is ?" where one is NULL);
    // empty for a dataset without key. The second form appends those values to Params.
    [[nodiscard]] QString GetKeyWhereClause(const TDLDataSet& DataSet);
    [[nodiscard]] QString GetKeyWhereClause(const TDLDataSet& DataSet, TParams& Params);
    // Insert the current record: every data field of any dataset but the one named
    // SkipField; every field of a foreign cursor; the writable data fields of our own
    // dataset that hold a value (all of them with InsertNulls). Raise "Could not insert
    // empty record" when no field is left.
    void InsertCurrentRecord(TDataSet& DataSet, const QString& TableName, bool InsertNulls,
                             const QString& SkipField);
    void InsertCurrentRecord(const IKivDataSet& DataSet, const QString& TableName, bool InsertNulls);
    void InsertCurrentRecord(TDLDataSet& DataSet, const QString& TableName, bool InsertNulls);
    // Inserts every record from the first on, as the first form does.
    void InsertDataSet(TDataSet& DataSet, const QString& TableName, bool InsertNulls,
                       const QString& SkipField);
    void PerformInsert(TDLDataSet& DataSet, const QString& TableName);
    // Writes the modified fields of the current record; nothing runs when none is.
    // Deletes the current record. Both raise "Cannot update a read-only dataset" for a
    // dataset without key, and raise (changing nothing) when the key matches no row of
    // the table or view, or more than one.
    void PerformUpdate(TDLDataSet& DataSet, const QString& TableName);
    void PerformDelete(TDLDataSet& DataSet, const QString& TableName);
    // Reads the current record's row again into its buffer and remembers its key values;
    // false, with the record left as it was, when the row is gone. A record being inserted
    // is found by the last insert rowid when the table has a rowid. True without reading
    // for a dataset without data fields or key.
    bool RefreshCurrentRecord(TDLDataSet& DataSet, const QString& TableName);
    // Reads the whole value of Field of the current record by the record's key, raising
    // the field-change event once; nothing without a key, a record or the field's origin.
    // Engine errors of the read pass as ESQLiteException.
    void LoadField(TDLSQLDataSet& DataSet, TField& Field);

private:
    // The columns a rowid table's "*" stands for, as GetFieldNamesFromTable gives them.
    void GetRowIDTableFieldNames(const QString& TableName, QStringList& List);
    // The select of a whole table's columns List, its rowid first under RowID's own name
    // when RowID is set: one text for GetSelectSQL and the column read that compiles it ahead.
    [[nodiscard]] static QString TableSelectSQL(const QString& TableName, const QString& RowID,
                                                const QString& List);
    enum class TKeyedWrite : std::uint8_t
    {
        Update,
        Delete
    };
    // Runs SQL, which writes the rows KeyWhere selects, and keeps the write only when
    // exactly one row was the target: inside a savepoint, unless the key is the table's
    // rowid, which can match one row at most.
    void ExecuteKeyedWrite(TKeyedWrite Kind, const QString& TableName, const QString& SQL,
                           const TParams& Params, const QString& KeyWhere, const TParams& KeyParams,
                           bool RowIDKey);
    // The dataset's key is one column, a name of the table's rowid.
    [[nodiscard]] bool KeyIsRowID(const TDLDataSet& DataSet, const QString& TableName);
    // The statement of SQL (one statement) as the connection keeps it: prepared at its
    // first use and again after a close, then only rebound, so a row written again and
    // again is parsed once.
    [[nodiscard]] TSQLiteSQLHandle& KeptStatement(const QString& SQL);
    // Runs the kept statement of SQL (one write) with Params.
    void RunKeptWrite(const QString& SQL, const TParams& Params);
    // Runs the INSERT of Params into Columns of TableName, its text kept by Signature.
    // Raises "Could not insert empty record" without a column.
    void RunKeyedInsert(const QString& TableName, const QString& Signature, const QStringList& Columns,
                        const TParams& Params);
    // Runs the INSERT text SQL into TableName with one change notification.
    void RunInsert(const QString& TableName, const QString& SQL, const TParams& Params);
    // Binds Params (none when null) and steps once between the hooks every executed
    // statement gets; answers the step's result (a row or done) and raises on any other.
    // The caller reads the row, then resets the handle.
    int RunKeptStatement(TSQLiteSQLHandle& Handle, const TParams* Params);
    // The same without the execute hooks, for what the connection asks for itself.
    int StepKeptStatement(TSQLiteSQLHandle& Handle, const TParams* Params);

    // What keyed writes ask of their target table or view, asked once per name.
    struct TKeyedTarget
    {
        bool View = false;
        bool RowIDNamesKnown = false;
        QStringList RowIDNames; // the rowid's names, its alias column first
    };
    // The fields an insert or a re-read of one dataset's row takes, with the names it
    // builds its text of (each field's column; for a re-read, then the field's name), and
    // the statement texts made of them by what else they depend on. Kept for the dataset
    // that wrote or re-read last, and checked against its fields each time.
    enum class TRowPlanKind : std::uint8_t
    {
        Insert,
        Refresh
    };
    struct TRowPlan
    {
        const TDLDataSet* DataSet = nullptr;
        QString TableName;
        std::vector<TField*> Fields;
        QStringList Names;
        QHash<QString, QString> Texts;
    };
    // Plan, made again unless it holds what DataSet's fields give now.
    static void FitRowPlan(TRowPlan& Plan, TRowPlanKind Kind, const TDLDataSet& DataSet,
                           const QString& TableName);
    [[nodiscard]] bool KeyedTargetIsView(const QString& TableName);
    [[nodiscard]] QStringList KeyedTargetRowIDNames(const QString& TableName);
    // The text kept under Signature, or Build's text, then kept. A signature names all a
    // text is made of, its parts separated by NUL, which no SQL name can hold.
    template <typename TBuild>
    [[nodiscard]] QString KeyedText(const QString& Signature, TBuild Build);
    // Lets the change notifications suspended for a keyed write on TableName go again;
    // after a failed write, without raising, so the write's own error is the one reported.
    void EndKeyedWriteNotifications(const QString& TableName, bool Written);

    std::unordered_map<QString, TOwned<TSQLiteSQLHandle>> FKeptStatements;
    std::unordered_map<QString, TSQLite3Statement> FSpareStatements;
    int FKeptStatementsRunning = 0;             // while one runs, none is freed
    QHash<QString, TKeyedTarget> FKeyedTargets; // cleared whenever the schema may have changed
    // Texts of where-clauses, updates, deletes and re-reads by their signature; what they
    // are built of is all in the signature, so only the bound (256) empties it.
    QHash<QString, QString> FKeyedTexts;
    // The table the last keyed write reached inside the running transaction, checked in
    // full then; empty once any other change check ran.
    QString FKeyedWriteLockTable;
    TRowPlan FInsertPlan;
    TRowPlan FRefreshPlan;

protected:
    void BeforeDestruction() override;

    virtual void DoConnect();
    virtual void DoDisconnect();
    virtual void OpenDatabaseHandle(bool Create);
    virtual void DoBeforePrepare(const QString& SQL);
    virtual void DoAfterPrepare(const QString& SQL, int ResultCode);
    // Command is SQL's main command as the parser facade reports it, asked once by the caller.
    virtual void AfterExecuteStatement(const QString& SQL, TSQLCommand Command);
    virtual void BeforeExecuteStatement(const QString& SQL, TSQLCommand Command);
    void DoBeforeExecute(const QString& SQL);
    void DoAfterExecute(const QString& SQL);

    [[nodiscard]] TSQLite3Driver& Driver() const;

public:
    // --- Record loading (Kiv.SQLite3.Database.Records.cpp) ----------------------------

    // Reads result column Index of the statement's current row into Field of Record by
    // the value's storage class, never by the declared type. Large texts and blobs of a
    // dataset that can read them again by key keep only a head (texts) or nothing (blobs)
    // unless LoadBlobs is set. Main thread.
    void LoadColumnValue(sqlite3_stmt* Statement, int Index, TField* Field, TDLSQLiteRecData* Record,
                         bool LoadBlobs);
    // Appends a new record with every result column of the current row to the dataset's
    // store; the dataset's field definitions follow the result columns in order. Raises
    // EAssertionFailed when the dataset's records are no TDLSQLiteRecData. Main thread.
    void LoadRecord(TDLDataSet* DataSet, sqlite3_stmt* Statement, bool LoadBlobs);
    // Whether a value of Field may be kept short now and completed by key later: its
    // dataset is an SQL dataset that knows the key columns of its rows.
    [[nodiscard]] static bool AllowsLazyValues(const TField* Field);
    // Empties the dataset's store and steps the handle's statement on from where it
    // stands, storing rows Offset to Offset + Limit - 1 (counted since the handle's last
    // reset); marks the end reached, or the load aborted when interrupted or when the
    // progress handler says stop. Engine errors finalize the statement and raise. Main thread.
    void LoadRecords(TDLSQLDataSet* DataSet, TSQLiteSQLHandle& SQLHandle, std::int32_t Offset,
                     std::int32_t Limit);
    // The record class of this connection's datasets (TDLSQLiteRecData).
    [[nodiscard]] static TDLRecDataClass RecDataClass();
    // A result column and the record value it fills: the store index, the field and its type.
    struct TRecordColumn
    {
        int Column;
        int Index;
        TField* Field;
        TFieldType Type;
    };
    // Reads the given columns of the statement's current row into Record, each value as
    // LoadRecord reads it, and leaves the record's other values as they are. Record takes
    // the connection's encoding; it is not filed with the blob cache, being a buffer its
    // caller reuses row after row. Main thread.
    void LoadRecordColumns(sqlite3_stmt* Statement, const std::vector<TRecordColumn>& Columns,
                           TDLSQLiteRecData* Record);

private:
    // LoadColumnValue into the value at store index Index, Field's type given as Type.
    // Utf8Text: the engine keeps this database's texts as UTF-8.
    void LoadColumnValueAt(sqlite3_stmt* Statement, int Column, TField* Field, TFieldType Type, int Index,
                           TDLSQLiteRecData* Record, bool LoadBlobs, bool Utf8Text);
    // Loads column i of Statement's row into Fields[i], with the connection's lock taken once.
    void LoadColumnValues(sqlite3_stmt* Statement, const std::vector<TField*>& Fields,
                          TDLSQLiteRecData* Record, bool LoadBlobs);

    friend class TSQLiteSQLHandle;

    static int ProgressCallback(void* userData) noexcept;
    static void ProfileCallback(void* userData, const char* sql, sqlite3_uint64 time) noexcept;
    static void CollationNeededHandler(void* userData, sqlite3* db, int textRep, const char* name) noexcept;

    // SQL as it may leave the connection: every encryption key replaced.
    [[nodiscard]] static QString RedactedSQL(const QString& SQL);
    void CloseEngineConnection() noexcept;
    void CheckSavepointSupport();
    void ExecuteSingleStatement(const QString& SQL);
    void RunStatements(TSQLiteSQLHandle& handle, const TParams* Params);
    void SuspendDefensiveMode(const QString& SQL);
    void RestoreDefensiveMode(const QString& SQL);
    void LearnKeyPragma(const QString& SQL);
    [[nodiscard]] QString PragmaFingerprint(const QString& PragmaName);
    [[nodiscard]] bool DriverPresent() const;
    // One of the statements the connection keeps for itself (its own checks and writes,
    // spares, the read group's), which no caller has open.
    [[nodiscard]] bool IsConnectionStatement(sqlite3_stmt* Statement) const;
    // Whether the caller runs on the thread that created the connection: every statement,
    // holder and transaction entry asserts it in Debug builds.
    [[nodiscard]] bool OnOwnerThread() const;
    [[nodiscard]] QString ExistingFileName() const;
    [[nodiscard]] bool IsMemoryName() const;
    [[nodiscard]] std::int64_t CountStatementRows(const QString& SQL);

    // Schema and column helpers (Kiv.SQLite3.Database.SchemaInfo.cpp, .Fields.cpp).
    void AppendSortedNames(const QString& SQL, const QString& DatabaseName, bool Qualify, QStringList& List);
    [[nodiscard]] bool IsShadowEntry(const QString& Name, bool TableListRead, const QStringList& ShadowSet);
    [[nodiscard]] bool ShadowSuffixHolds(const QString& TableName, const QString& Suffix,
                                         std::initializer_list<const char*> Modules);
    [[nodiscard]] std::shared_ptr<IRecordSet> TableInfo(const QString& DbPrefix, const QString& Table);
    [[nodiscard]] static QStringList ReadPrimaryKeyColumns(const IRecordSet& TableInfo);
    // The user's locale order without letter case; any thread.
    [[nodiscard]] static int LocaleCompareText(const QString& A, const QString& B);

    TSQLite3Driver* FSQLite3Driver = nullptr; // not owned
    bool FCorruptedFile = false;
    std::unique_ptr<TSQLiteDatabaseParams> FDatabaseParams;
    int FDefaultFieldSize = 50;
    QString FFileName;
    bool FKeepConnection = true;
    TStringOptions FStringOptions = soUseMemo;
    TOwned<TDLTypeMappings> FTypeMappings;
    int FStepCounter = 0;
    bool FLoadExtensionEnabled = false;
    int FEngineLoadingDepth = 0; // open brackets of BeginEngineExtensionLoading
    TSavepointList FSavepoints;
    std::unique_ptr<TSQLitePragmaOptions> FPragmas;
    std::vector<TSQLiteSQLHandle*> FSQLHandles;   // not owned: each handle removes itself
    std::vector<IDLCursorHolder*> FCursorHolders; // not owned; registration order
    double FLastLockTime = 0;                     // days; 0 after the idle reset
    std::atomic<int> FHoldDepth{0};
    bool FOpenReadOnly = false;
    bool FOpenForRescue = false;
    bool FShowWaitCursor = true;
    bool FOpening = false;
    bool FDefensiveSuspended = false;
    mutable int FSupportsTableList = 0; // -1 to be asked, 0 no, 1 yes; -1 after every open
    QString FEncoding;
    std::shared_ptr<IAsync> FAsync; // runs the idle reset; null off the main thread
    bool FAutoInstallGenericCollations = false;
    QString FSchemaVersion;
    QString FDataVersion;
    // The database list the last change check saw: a DETACH can leave the version texts
    // as they were when the remaining databases happen to hold the same numbers.
    QStringList FCheckedDatabases;
    qint64 FTotalChanges = 0;
    qint64 FCommittedChanges = 0;
    QString FCommittedSchemaVersion;
    int FChangeLockCount = 0;
    QHash<QString, QString> FDDLCache; // object DDL texts; cleared on schema change

    // --- Remembered table facts (Kiv.SQLite3.Database.SchemaFacts.cpp) ------------------

    struct TSchemaFacts
    {
        QString Fingerprint; // the schema versions they were read under
        QStringList Databases;
        QHash<QString, bool> Flags;
        QHash<QString, QStringList> Lists;
        QHash<QString, std::shared_ptr<IRecordSet>> Pragmas;
        // Result-column origins per statement text, for datasets without persistent fields.
        QHash<QString, std::pair<TFieldInfoRecs, TTableInfoRecs>> FieldInfo;
    };
    // GetFieldInfoFromSQL's work, without the remembered answers.
    void ReadFieldInfoFromSQL(const QString& SQL, TFieldInfoRecs& FieldInfoRecs,
                              TTableInfoRecs& TableInfoRecs, const TDataSet& DataSet);
    // The remembered answer under key, else ask()'s, remembered while a scope lives.
    bool RememberedFlag(const QString& key, const std::function<bool()>& ask);
    void RememberedList(const QString& key, QStringList& list, const std::function<void(QStringList&)>& ask);
    [[nodiscard]] std::shared_ptr<IRecordSet>
    RememberedPragma(const QString& SQL, const std::function<std::shared_ptr<IRecordSet>()>& ask);
    [[nodiscard]] std::shared_ptr<IRecordSet> ReadRecordSet(const QString& SQL);
    void ForgetSchemaFacts() noexcept;
    [[nodiscard]] bool AskTableExists(const QString& TableName);
    [[nodiscard]] bool AskViewExists(const QString& ViewName);
    // Whether Name, in any case, is a table and whether it is a view in the schema table
    // Catalogue, or, WithTemp, in it or in the temporary schema's; and the stored text of
    // the first object of that name of any kind, the temporary schema's first.
    struct TNamedObjects
    {
        bool Table = false;
        bool View = false;
        QString FirstText;
    };
    [[nodiscard]] TNamedObjects AskNamedObjects(const QString& Catalogue, const QString& Name, bool WithTemp);
    // Whether the engine has set up this connection's temporary database; false means it
    // holds no object. True when the engine cannot tell.
    [[nodiscard]] bool TempDatabaseOpened() const;
    // Keeps what one read of the schema tables told of ObjectName, a name asked with no
    // owner: its stored text, and whether it is a table and a view while facts are kept.
    void KeepNamedObjects(const QString& ObjectName, const TNamedObjects& Found);
    [[nodiscard]] static QString ObjectDDLKey(const QString& Schema, bool OwnSchema,
                                              const QString& ObjectName);
    // Keeps Value for Key among the flags of the current schema facts, if any, unless known.
    void RememberFlagToo(const QString& Key, bool Value);
    TSchemaFacts FSchemaFacts;
    int FSchemaFactsDepth = 0;

    // --- Read groups (Kiv.SQLite3.Database.Pragmas.cpp) ---------------------------------

    // Steps the holder once, when a group is open, the connection is in autocommit mode and
    // nothing holds it yet; any failure leaves the group without a lock.
    void HoldReadGroup() noexcept;
    void EndReadGroupHold() noexcept;
    // The database list of a connection that has only just been opened.
    void ReadOpenedDatabaseList();
    TSQLite3Statement FReadGroupHolder; // prepared at the first group of an open; never bound
    int FReadGroupDepth = 0;
    bool FReadGroupHeld = false;
    bool FHolderVersionCurrent = false;         // the holder's row is main's schema version as it is now
    QHash<QString, QByteArray> FEncryptionKeys; // key bytes per schema name, exact names
    mutable int FLastErrorByteOffset = -1;      // consumed by every enrichment
    sqlite3* FDB = nullptr;                     // closed through the driver
    QStringList FDatabases;                     // name=file per row of pragma database_list
    QThread* FOwnerThread;
    bool FDestroying = false;

    // --- Why no engine is there (Kiv.SQLite3.Database.cpp) ------------------------------

    // "SQLite Library not loaded", with the reason the driver's last load failed when known.
    [[nodiscard]] static QString LibraryNotLoadedMessage(const TSQLite3Driver* driver);
    // Raises the connect error for a file name that names no file to open.
    void CheckFileToOpen() const;

    // Library capabilities (Kiv.SQLite3.Database.Capabilities.cpp).
    void ProbeCapabilities();
    void GetCatalogueNames(const QString& Pragma, const QString& Schema, QStringList& List, bool Unique);
    TSQLiteLibraryCapabilities FCapabilities;
    std::uint32_t FCapabilitiesGeneration = 0;
    bool FCapabilitiesKnown = false;
};

// Texts and blobs longer than this many bytes load lazily (record loading, above). The
// application's blob-size setting writes it; main thread.
extern std::int32_t GlobalMaxBlobSize;

// Module start: the default type mappings and the class registration. Main thread.
void InitializeSQLite3Database();
void FinalizeSQLite3Database();
