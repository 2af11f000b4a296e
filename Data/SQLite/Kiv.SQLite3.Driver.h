// The engine driver: loads an SQLite engine library at run time (the engine is never
// linked), resolves its entry points into one table, probes what the engine can do, and
// keeps the process's one driver in a registry whose driver class can be replaced.
#pragma once

#include "Kiv.SQLite3.Driver.EntryPoints.h"
#include "Kiv.System.Method.h"
#include "Kiv.System.ModuleInit.h"
#include "Kiv.System.SysUtils.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <utility>

// The capability an entry point belongs to (the first column of the entry-point list).
enum class TSQLite3Feature
{
    Core,
    WindowFunction,
    CloseV2,
    ErrorOffset,
    StatementList,
    StatementBusy,
    Authorizer,
    ExtendedErrorCode,
    Changes64,
    BuildFacts,
    DatabaseFileName,
    Backup,
    Encryption,
    EncryptionV2,
    Profile,
    TransactionState,
    Keywords,
    Recover,
    ColumnMetadata,
    ColumnMetadataOther,
};

// What a connection can list through its engine; probed per connection elsewhere.
enum class TSQLiteLibraryCapability
{
    lcFunctionList,
    lcFunctionListBuiltin,
    lcFunctionListKind,
    lcFunctionListEncoding,
    lcFunctionListArgCount,
    lcFunctionListFlags,
    lcCollationList,
    lcModuleList,
    lcPragmaList,
    lcTableList,
    lcAuthorizer,
};

// A set of TSQLiteLibraryCapability values.
class TSQLiteLibraryCapabilities
{
public:
    constexpr TSQLiteLibraryCapabilities() = default;
    constexpr TSQLiteLibraryCapabilities(std::initializer_list<TSQLiteLibraryCapability> items)
    {
        for (TSQLiteLibraryCapability item : items)
            Include(item);
    }
    [[nodiscard]] constexpr bool Contains(TSQLiteLibraryCapability item) const { return FBits & Bit(item); }
    constexpr void Include(TSQLiteLibraryCapability item) { FBits |= Bit(item); }
    constexpr void Exclude(TSQLiteLibraryCapability item) { FBits &= ~Bit(item); }
    [[nodiscard]] constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr bool operator==(const TSQLiteLibraryCapabilities&) const = default;

private:
    static constexpr std::uint32_t Bit(TSQLiteLibraryCapability item)
    {
        return std::uint32_t{1} << static_cast<int>(item);
    }
    std::uint32_t FBits = 0;
};

// What GetCapabilities reports of the loaded engine.
struct TSQLite3DriverCapabilities
{
    QString Version;
    bool FTS3 = false;
    bool FTS4 = false;
    bool FTS5 = false;
    bool RTREE = false;
    bool ICU = false;
    bool Encryption = false;
    bool EncryptionV2 = false;
    int ThreadSafe = 0;
};

class TSQLite3Driver;

// A driver class: the virtual constructor the registry calls.
using TSQLite3DriverClass = TOwned<TSQLite3Driver> (*)();

// Holds one loaded engine library and one function pointer per entry point. Loading,
// unloading and the auto-extension operations run on the main thread while no connection
// is open; the pointers may be read from any thread and do not change meanwhile; the
// probes open private in-memory databases and may run on any thread.
class TSQLite3Driver : public TObject
{
public:
    TSQLite3Driver();
    ~TSQLite3Driver() override;

    // The class reference of this class.
    static TOwned<TSQLite3Driver> Create();

    // Called with the driver as sender after every change to the set of auto extensions.
    TNotifyEvent OnAutoExtensionsChanged;

    [[nodiscard]] bool DriverLoaded() const noexcept { return FDriverLoaded; }
    [[nodiscard]] std::uint32_t LoadGeneration() const noexcept { return FLoadGeneration; }
    [[nodiscard]] const QString& DLLFileName() const noexcept { return FDLLFileName; }
    // Why the last load failed: "<name>: not an SQLite library" for a file that is no
    // complete shared library of this machine (checked before the loader sees it: a file
    // cut short would crash the loader, a FIFO would block it) or that lacks a required
    // entry point, else the loader's message. Empty after a successful load.
    [[nodiscard]] const QString& LoadError() const noexcept { return FLoadError; }
    [[nodiscard]] void* DLLHandle() const noexcept { return FDLLHandle; }

    // The entry-point table: one pointer per entry point, named like it, null when the
    // loaded library does not export it (or nothing is loaded).
#define DORVANE_SQLITE3_POINTER(feature, ret, name, params, ...) ret(*name) params = nullptr;
    DORVANE_SQLITE3_REQUIRED_ENTRIES(DORVANE_SQLITE3_POINTER, DORVANE_SQLITE3_POINTER)
    DORVANE_SQLITE3_OPTIONAL_ENTRIES(DORVANE_SQLITE3_POINTER, DORVANE_SQLITE3_POINTER)
    DORVANE_SQLITE3_LATE_ENTRIES(DORVANE_SQLITE3_POINTER, DORVANE_SQLITE3_POINTER)
#undef DORVANE_SQLITE3_POINTER

    // Unloads the library: BeforeUnloadLibrary and sqlite3_shutdown when loaded, frees
    // the module, clears every pointer, raises LoadGeneration when something was loaded.
    // While an engine hold remains the engine is left running (no sqlite3_shutdown, and a
    // log line says so).
    virtual void sqlite3drv_unload_library();

    // Threads that run engine code on entry points they copied and on their own load of
    // the library (the background row counts) hold the engine while they may be inside
    // it: shutting the engine down under a running statement is undefined. Any thread.
    static void HoldEngine() noexcept;
    static void ReleaseEngine() noexcept;
    [[nodiscard]] static int EngineHolds() noexcept;

    // Loads LibraryName (a bare name is searched on the library path; a relative name
    // with a "/" is taken relative to the executable's folder). Returns true when the
    // library is (already) loaded with every required entry point; false leaves the
    // driver unloaded. An empty name loads nothing: true while nothing is loaded,
    // otherwise the loaded library is unloaded and the result is false.
    virtual bool sqlite3drv_load_library(const QString& LibraryName);

    // Loads an extension library for every connection opened from now on. Throws
    // Exception when the library does not load ("Could not load library: <name>" CR LF
    // the reason, "not an SQLite library" for a file that is no complete shared library)
    // or lacks EntryPoint; the library then is not registered. A registered library
    // stays loaded for the life of the process.
    virtual void sqlite3drv_auto_load_extension(const QString& FileName, const QString& EntryPoint);
    virtual void sqlite3drv_reset_auto_extension();
    virtual void sqlite3drv_suspend_auto_extensions();
    virtual void sqlite3drv_resume_auto_extensions();

    [[nodiscard]] QString sqlite3drv_libversion() const;
    // The engine's version as a number (3040001 for 3.40.1), read from the engine's own
    // number, else from its version text; 0 when nothing is loaded.
    [[nodiscard]] int sqlite3drv_libversion_number() const;
    // Whether the engine was built with the option (named without "SQLITE_"); false when
    // the engine cannot tell.
    [[nodiscard]] bool sqlite3drv_compileoption_used(const char* Option) const;
    [[nodiscard]] QString sqlite3drv_filename() const
    {
        return FDLLFileName;
    }
    [[nodiscard]] bool sqlite3drv_driver_present() const;
    [[nodiscard]] std::int64_t sqlite3drv_changes(sqlite3* db) const;
    [[nodiscard]] std::int64_t sqlite3drv_total_changes(sqlite3* db) const;

    // Runs one statement on a fresh in-memory database; true when it ran without error.
    [[nodiscard]] bool sqlite3drv_can_execute(const char* SQL) const;
    [[nodiscard]] bool sqlite3drv_supports_fts3() const;
    [[nodiscard]] bool sqlite3drv_supports_fts4() const;
    [[nodiscard]] bool sqlite3drv_supports_fts5() const;
    [[nodiscard]] bool sqlite3drv_supports_rtree() const;
    [[nodiscard]] bool sqlite3drv_supports_icu() const;
    // Asked once per loaded library: the probe opens a database of its own, and the
    // answer cannot change until another library is loaded.
    [[nodiscard]] bool sqlite3drv_supports_table_list() const;

    [[nodiscard]] bool sqlite3drv_supports_backup() const
    {
        return Supports(TSQLite3Feature::Backup);
    }
    [[nodiscard]] bool sqlite3drv_supports_recover() const
    {
        return Supports(TSQLite3Feature::Recover);
    }
    [[nodiscard]] bool sqlite3drv_supports_column_metadata() const
    {
        return Supports(TSQLite3Feature::ColumnMetadata);
    }
    [[nodiscard]] bool sqlite3drv_supports_encryption() const
    {
        return Supports(TSQLite3Feature::Encryption);
    }
    [[nodiscard]] bool sqlite3drv_supports_encryption_v2() const
    {
        return Supports(TSQLite3Feature::EncryptionV2);
    }
    [[nodiscard]] bool sqlite3drv_supports_profile() const
    {
        return Supports(TSQLite3Feature::Profile);
    }
    [[nodiscard]] bool sqlite3drv_supports_keywords() const
    {
        return Supports(TSQLite3Feature::Keywords);
    }

    // True when every entry point of the feature is resolved.
    [[nodiscard]] bool Supports(TSQLite3Feature feature) const;

    // Statement texts reach the engine only through StatementText: the text with lone
    // UTF-16 surrogates replaced by U+FFFD, so it is well-formed UTF-16 and converts to
    // well-formed UTF-8 (the engine's UTF-16 reader takes the unit after a lone
    // surrogate into it, which can swallow a closing quote).
    [[nodiscard]] static QString StatementText(const QString& SQL);
    // Prepare the first statement of SQL through the UTF-16 and the UTF-8 entry point;
    // the engine's result code, tail (when given) the text after the statement. Any
    // thread, on a connection that thread may use.
    int sqlite3drv_prepare16(sqlite3* db, const QString& SQL, sqlite3_stmt** stmt, QString* tail) const;
    int sqlite3drv_prepare(sqlite3* db, const QString& SQL, sqlite3_stmt** stmt, QString* tail) const;

    // Error texts and the raising of engine errors.
    [[nodiscard]] int sqlite3drv_get_extended_error_code(sqlite3* db, int code) const;
    [[nodiscard]] QString sqlite3drv_get_error_msg(sqlite3* db, int code) const;
    [[nodiscard]] int sqlite3drv_get_error_byte_offset(sqlite3* db) const;
    // Throws ESQLiteException for a failed call (any code but 0, 100 and 101).
    void sqlite3drv_check_error_msg(sqlite3* db, int code) const;

    [[nodiscard]] TSQLite3DriverCapabilities GetCapabilities() const;
    // "<file name> <version> [<features>]"; needs a loaded library.
    [[nodiscard]] QString GetDescription() const;
    // Fills List with the engine's keywords; false (List untouched) without the keyword
    // entry points.
    bool GetKeywords(QStringList& List) const;
    // The loaded engine's keywords, read once per load; empty when nothing is loaded or the
    // engine cannot list them. Only the registry's driver puts them into the process-wide
    // keyword list; any other driver (a probe, a test) keeps them to itself.
    [[nodiscard]] const QStringList& Keywords() const noexcept
    {
        return FKeywords;
    }

protected:
    // Runs at the end of every complete load and at the start of every unload.
    virtual void AfterLoadLibrary();
    virtual void BeforeUnloadLibrary();
    void BeforeDestruction() override;

    // One lookup of an entry point in the loaded library; null when missing.
    virtual void* LookupEntryPoint(const char* name);

    void DoAutoExtensionsChanged();

    // Opens an extension library and finds its entry point, with the errors of
    // sqlite3drv_auto_load_extension; answers the library's handle, now the caller's.
    [[nodiscard]] static void* OpenExtensionLibrary(const QString& FileName, const QString& EntryPoint,
                                                    void*& Entry);

private:
    friend class TSQLite3DriverList;

    void ClearEntryPoints() noexcept;
    // Makes this the driver whose keywords the process-wide list follows.
    void BecomeProcessDriver();
    void PublishKeywords() const;

    bool FProcessDriver = false; // the registry's driver: its keywords are the process's
    QStringList FKeywords;
    bool FDriverLoaded = false;
    std::uint32_t FLoadGeneration = 0;
    // The load generation the table list answer belongs to, times two, plus the answer;
    // -1 before the first ask. Atomic because connections of other threads ask too.
    mutable std::atomic<std::int64_t> FTableListAnswer{-1};
    QString FDLLFileName;
    QString FLoadError;
    void* FDLLHandle = nullptr; // owned: dlclose on unload
};

// Owns one prepared statement and finalizes it through the engine that made it when the
// owner goes, is reset or gets another statement, so that no path (an exception included)
// leaves a statement open on its connection. Move-only. Bound to a driver, or to the bare
// finalize entry point of an engine table copied from one (the record count's thread).
class TSQLite3Statement
{
public:
    using TFinalize = int (*)(sqlite3_stmt*);

    TSQLite3Statement() noexcept = default;
    explicit TSQLite3Statement(const TSQLite3Driver& driver) noexcept;
    explicit TSQLite3Statement(TFinalize finalize) noexcept : FFinalize(finalize) {}
    ~TSQLite3Statement() { Finalize(); }
    TSQLite3Statement(TSQLite3Statement&& other) noexcept
        : FFinalize(other.FFinalize), FStmt(std::exchange(other.FStmt, nullptr))
    {}
    TSQLite3Statement& operator=(TSQLite3Statement&& other) noexcept
    {
        if (this != &other) {
            Finalize();
            FFinalize = other.FFinalize;
            FStmt = std::exchange(other.FStmt, nullptr);
        }
        return *this;
    }
    TSQLite3Statement(const TSQLite3Statement&) = delete;
    TSQLite3Statement& operator=(const TSQLite3Statement&) = delete;

    [[nodiscard]] sqlite3_stmt* Get() const noexcept { return FStmt; }
    explicit operator bool() const noexcept { return FStmt != nullptr; }
    // For a prepare call's out parameter: the statement held so far is finalized first.
    // Only a bound owner may receive one.
    [[nodiscard]] sqlite3_stmt** Out() noexcept
    {
        Q_ASSERT(FFinalize);
        Finalize();
        return &FStmt;
    }
    // Gives the statement up without finalizing it: for a statement whose connection is
    // already closed (the close finalized it) or that another owner takes.
    [[nodiscard]] sqlite3_stmt* Release() noexcept { return std::exchange(FStmt, nullptr); }
    // Finalizes the statement now; answers the engine's code (SQLITE_OK when none is held).
    int Finalize() noexcept
    {
        sqlite3_stmt* stmt = std::exchange(FStmt, nullptr);
        return stmt && FFinalize ? FFinalize(stmt) : SQLITE_OK;
    }

private:
    TFinalize FFinalize = nullptr;
    sqlite3_stmt* FStmt = nullptr;
};

// A connection's own lock, held for a run of engine calls on it: each call then finds it
// taken by this thread and skips the atomic round trip of its own, and the values the
// engine hands out stay as they are until it is let go. Nothing for a connection without
// a lock (null db included).
class TSQLite3ConnectionLock
{
public:
    TSQLite3ConnectionLock(TSQLite3Driver& driver, sqlite3* db) noexcept
        : FDriver(driver), FLock(db ? driver.sqlite3_db_mutex(db) : nullptr)
    {
        FDriver.sqlite3_mutex_enter(FLock);
    }
    ~TSQLite3ConnectionLock() { FDriver.sqlite3_mutex_leave(FLock); }
    TSQLite3ConnectionLock(const TSQLite3ConnectionLock&) = delete;
    TSQLite3ConnectionLock& operator=(const TSQLite3ConnectionLock&) = delete;

private:
    TSQLite3Driver& FDriver;
    sqlite3_mutex* FLock;
};

// The process-wide registry of the one driver. Main thread only.
class TSQLite3DriverList : public TObject
{
public:
    TSQLite3DriverList();
    ~TSQLite3DriverList() override;

    // The process's driver, created from DriverClass on the first call.
    TSQLite3Driver* SQLite3Driver();
    // The driver if it was created already, else null.
    [[nodiscard]] TSQLite3Driver* ExistingDriver() const noexcept { return FDriver.get(); }

    [[nodiscard]] TSQLite3DriverClass DriverClass() const noexcept { return FDriverClass; }
    // Throws EAssertionFailed once the driver exists.
    void SetDriverClass(TSQLite3DriverClass value);

    // Lists the engine libraries in Folder (empty: the executable's folder) that load:
    // their file names into Files and, when Descriptions is given, their descriptions.
    // Only files named like an engine (libsqlite3*.so*, libsqlcipher*.so*, *sqlite*.so*)
    // are tried, since loading a library runs its initialisers.
    // The library the process's driver has loaded is listed as its DLLFileName and not
    // loaded again.
    void ScanLibraryFolder(const QString& Folder, QStringList& Files, QStringList* Descriptions) const;

    // The library to load: the configured one when set, else the first engine library
    // in the executable's folder, else the system's libsqlite3.so.0.
    [[nodiscard]] QString ChooseEngineLibrary(const QString& configured) const;

private:
    TSQLite3DriverClass FDriverClass;
    TOwned<TSQLite3Driver> FDriver;
};

// The registry while the driver module is initialized, else null.
[[nodiscard]] TSQLite3DriverList* SQLite3DriverList() noexcept;

// Module start: masks floating-point exceptions, creates the registry; module end frees
// it with its driver.
void InitializeSQLite3Driver();
void FinalizeSQLite3Driver();
