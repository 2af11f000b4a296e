/*
 * Binds an SQLite library chosen at run time: the file is opened with dlopen, typed function
 * pointers are filled from entry lists, and the driver then calls through them, testing optional
 * ones for null. Loading goes from a check of the file through resolving and sqlite3_initialize to
 * AfterLoadLibrary; unloading runs BeforeUnloadLibrary while the pointers still work, then shuts
 * down where no hold forbids it, closes and clears. A process-wide registry creates the process
 * driver on first use, which also feeds the shared keyword list, and uses short-lived drivers to
 * probe a folder for engines.
 */
#include "Kiv.SQLite3.Driver.h"

#include "Kiv.SQLite3.Types.h"

#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.Parser.Keywords.h"
#include "Kiv.System.Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cfenv>
#include <cstring>
#include <memory>
#include <vector>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

// Every pointer must have the engine header's type where the header declares it; the
// key and recover entry points are declared only by the list.
#define DORVANE_SQLITE3_CHECK_Core(ret, name, params)                                                        \
    static_assert(std::is_same_v<ret(*) params, decltype(&::name)>);
#define DORVANE_SQLITE3_CHECK_WindowFunction DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_CloseV2 DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_ErrorOffset DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_StatementList DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_StatementBusy DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_Authorizer DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_ExtendedErrorCode DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_Changes64 DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_BuildFacts DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_DatabaseFileName DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_Backup DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_Profile DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_TransactionState DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_Keywords DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_ColumnMetadata DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_ColumnMetadataOther DORVANE_SQLITE3_CHECK_Core
#define DORVANE_SQLITE3_CHECK_Encryption(ret, name, params)
#define DORVANE_SQLITE3_CHECK_EncryptionV2(ret, name, params)
#define DORVANE_SQLITE3_CHECK_Recover(ret, name, params)
// The feature of each entry is pasted onto the macro name and so picks the check: a Backup entry
// is compared like a Core one, an Encryption entry expands to nothing. A new feature needs its own
// line above, or the lists below no longer compile.
#define DORVANE_SQLITE3_CHECK(feature, ret, name, params, ...)                                               \
    DORVANE_SQLITE3_CHECK_##feature(ret, name, params)
DORVANE_SQLITE3_REQUIRED_ENTRIES(DORVANE_SQLITE3_CHECK, DORVANE_SQLITE3_CHECK)
DORVANE_SQLITE3_OPTIONAL_ENTRIES(DORVANE_SQLITE3_CHECK, DORVANE_SQLITE3_CHECK)
DORVANE_SQLITE3_LATE_ENTRIES(DORVANE_SQLITE3_CHECK, DORVANE_SQLITE3_CHECK)

namespace {

constexpr char SystemEngineLibrary[] = "libsqlite3.so.0";

// The folder of the running executable, with a trailing separator.
QString ExecutableFolder()
{
    // Read through the link in /proc, so the answer depends neither on the current directory nor
    // on how the program was started.
    const QFileInfo exe(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return exe.absolutePath() + QLatin1Char('/');
}

// dlopen resolves a relative name that contains "/" against the current directory,
// which is whatever the program was started from: anchor such names at the executable's
// folder instead. Bare names keep the loader's library search.
QByteArray LoaderPath(const QString& name)
{
    // With the executable in /opt/app, "ext/a.so" becomes "/opt/app/ext/a.so", while "a.so" and
    // "/usr/lib/a.so" go through unchanged.
    if (name.contains(QLatin1Char('/')) && QDir::isRelativePath(name))
        return QFile::encodeName(QDir::cleanPath(ExecutableFolder() + name));
    return QFile::encodeName(name);
}

QString LastLoaderError()
{
    // dlerror forgets its message once it has returned it, so a second call for the same failure
    // gives an empty string.
    const char* text = dlerror();
    return text ? QString::fromLocal8Bit(text) : QString();
}

const QString NotAnEngineLibrary = QStringLiteral("not an SQLite library");

// What a loadable library must be for this process.
constexpr unsigned char OwnElfClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char OwnElfData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
#if defined(__x86_64__)
constexpr int OwnElfMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr int OwnElfMachine = EM_AARCH64;
#else
constexpr int OwnElfMachine = -1; // not checked
#endif

// Closes a file descriptor when it goes.
struct TFileCloser
{
    int Descriptor = -1;
    ~TFileCloser()
    {
        if (Descriptor >= 0)
            ::close(Descriptor);
    }
};

// True when [offset, offset + count * entrySize) lies inside a file of size bytes.
bool TableInside(std::uint64_t offset, std::uint64_t count, std::uint64_t entrySize, std::uint64_t size)
{
    // An empty table passes whatever its offset, as in a library without section headers. Dividing
    // avoids offset + count * entrySize, which could wrap around: in a file of 1000 bytes an
    // offset of 936 leaves 64, room for 2 entries of 32, so a count of 3 fails.
    if (count == 0)
        return true;
    if (offset > size || entrySize == 0 || count > (size - offset) / entrySize)
        return false;
    return true;
}

// The loader maps a library's segments straight from the file and touches them: a file
// cut short ends the process with SIGBUS inside dlopen, and a FIFO blocks it for good.
// So before anything is loaded by path, the path must name a regular file holding a
// complete shared object of this machine: its ELF header, program header table, section
// header table and every segment's bytes inside the file. Bare names are left to the
// loader's search of the system's folders, and a missing file to the loader's message.
// True when the file may go to the loader.
bool LooksLoadable(const QByteArray& path)
{
    struct stat info
    {};
    if (!path.contains('/') || ::stat(path.constData(), &info) != 0)
        return true;
    // A FIFO or device is refused before it is opened: opening a FIFO blocks.
    if (!S_ISREG(info.st_mode))
        return false;
    // The path may name another file by now than at the stat above, so the type is checked again
    // on the descriptor itself, and O_NONBLOCK keeps the open from waiting should it have become a
    // FIFO. The descriptor is closed on every return below.
    TFileCloser file{::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
    if (file.Descriptor < 0 || ::fstat(file.Descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const auto size = std::uint64_t(info.st_size);
    ElfW(Ehdr) header{};
    if (size < sizeof header || ::pread(file.Descriptor, &header, sizeof header, 0) != ssize_t(sizeof header))
        return false;
    // ET_DYN is the type of shared objects. The entry size must equal the structure's, because the
    // table is read below straight into an array of that structure.
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != OwnElfClass ||
        header.e_ident[EI_DATA] != OwnElfData || header.e_type != ET_DYN ||
        (OwnElfMachine >= 0 && header.e_machine != OwnElfMachine) ||
        header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0)
        return false;
    if (!TableInside(header.e_phoff, header.e_phnum, header.e_phentsize, size) ||
        !TableInside(header.e_shoff, header.e_shnum, header.e_shentsize, size))
        return false;
    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    const auto tableBytes = ssize_t(segments.size() * sizeof(ElfW(Phdr)));
    if (::pread(file.Descriptor, segments.data(), std::size_t(tableBytes), off_t(header.e_phoff)) !=
        tableBytes)
        return false;
    // A segment without bytes in the file, such as one that only reserves zeroed memory, is
    // skipped, since TableInside refuses an entry size of zero. Any other is checked as a table of
    // one entry that is p_filesz bytes long.
    for (const ElfW(Phdr) & segment : segments)
        if (segment.p_filesz != 0 && !TableInside(segment.p_offset, 1, segment.p_filesz, size))
            return false;
    return true;
}

// The file a loaded handle maps, as the loader resolved it.
QString LoadedPath(void* handle)
{
    link_map* map = nullptr;
    // The canonical form resolves symbolic links, so one library reached through two links
    // compares equal. It is empty without a handle and when the file no longer exists.
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return {};
    return QFileInfo(QFile::decodeName(map->l_name)).canonicalFilePath();
}

// The registry, owned here between module start and end.
TOwned<TSQLite3DriverList>& DriverListSlot()
{
    static TOwned<TSQLite3DriverList> list;
    return list;
}

} // namespace

// The routine lies inside the engine library, so a statement has to be finalized before the driver
// unloads that library.
TSQLite3Statement::TSQLite3Statement(const TSQLite3Driver& driver) noexcept
    : FFinalize(driver.sqlite3_finalize)
{}

TSQLite3Driver::TSQLite3Driver() = default;

TSQLite3Driver::~TSQLite3Driver()
{
    // Free() has unloaded through the virtual steps already; this is the last resort for
    // a driver destroyed without Free().
    if (FDLLHandle)
        dlclose(FDLLHandle);
}

TOwned<TSQLite3Driver> TSQLite3Driver::Create()
{
    return TOwned<TSQLite3Driver>(new TSQLite3Driver());
}

void TSQLite3Driver::BeforeDestruction()
{
    // Done here and not in the destructor, where virtual calls no longer reach the overrides of a
    // derived driver.
    sqlite3drv_unload_library();
}

void* TSQLite3Driver::LookupEntryPoint(const char* name)
{
    return FDLLHandle ? dlsym(FDLLHandle, name) : nullptr;
}

void TSQLite3Driver::ClearEntryPoints() noexcept
{
// After dlclose these addresses point at nothing, and null is what the rest of the driver reads as
// an absent routine.
#define DORVANE_SQLITE3_CLEAR(feature, ret, name, ...) name = nullptr;
    DORVANE_SQLITE3_REQUIRED_ENTRIES(DORVANE_SQLITE3_CLEAR, DORVANE_SQLITE3_CLEAR)
    DORVANE_SQLITE3_OPTIONAL_ENTRIES(DORVANE_SQLITE3_CLEAR, DORVANE_SQLITE3_CLEAR)
    DORVANE_SQLITE3_LATE_ENTRIES(DORVANE_SQLITE3_CLEAR, DORVANE_SQLITE3_CLEAR)
#undef DORVANE_SQLITE3_CLEAR
}

bool TSQLite3Driver::Supports(TSQLite3Feature feature) const
{
    bool any = false;
    bool all = true;
// Each list entry expands to one such test, and entries of other features are passed over. If a
// feature has two entries and one is null, any is true but all is false, so it counts as
// unsupported; a feature without entries fails on any.
#define DORVANE_SQLITE3_SUPPORTS(entryFeature, ret, name, ...)                                               \
    if (TSQLite3Feature::entryFeature == feature) {                                                          \
        any = true;                                                                                          \
        all = all && name != nullptr;                                                                        \
    }
    DORVANE_SQLITE3_REQUIRED_ENTRIES(DORVANE_SQLITE3_SUPPORTS, DORVANE_SQLITE3_SUPPORTS)
    DORVANE_SQLITE3_OPTIONAL_ENTRIES(DORVANE_SQLITE3_SUPPORTS, DORVANE_SQLITE3_SUPPORTS)
    DORVANE_SQLITE3_LATE_ENTRIES(DORVANE_SQLITE3_SUPPORTS, DORVANE_SQLITE3_SUPPORTS)
#undef DORVANE_SQLITE3_SUPPORTS
    return any && all;
}

bool TSQLite3Driver::sqlite3drv_load_library(const QString& LibraryName)
{
    // Linux file names are case-sensitive: a name differing only in case is another
    // file and is loaded.
    if (FDriverLoaded && LibraryName == FDLLFileName)
        return true;
    // With nothing loaded, an empty name asks for the state that already holds. With an engine
    // loaded it goes on to the unload below and then returns false with no error text.
    if (!FDriverLoaded && LibraryName.isEmpty())
        return true;
    // The old engine goes before the new name is tried, so a failed load leaves the driver empty
    // and not on the previous engine.
    sqlite3drv_unload_library();
    FLoadError.clear();
    // dlopen would hand out the program itself for an empty name.
    if (LibraryName.isEmpty())
        return false;

    const QByteArray path = LoaderPath(LibraryName);
    if (!LooksLoadable(path)) {
        FLoadError = LibraryName + QStringLiteral(": ") + NotAnEngineLibrary;
        return false;
    }
    // Discards an older message, so that the text fetched after a failure belongs to this attempt.
    dlerror();
    // RTLD_NOW makes a library with unresolved functions fail here and not at some later call;
    // RTLD_LOCAL keeps its symbols from being used to resolve libraries loaded afterwards.
    FDLLHandle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FDLLHandle) {
        FLoadError = LastLoaderError();
        return false;
    }

    bool complete = true;
// The first missing Core entry stops the lookups, because the library is then given up as a whole.
// A missing entry of another feature just stays null, and Supports reports that feature as absent.
#define DORVANE_SQLITE3_RESOLVE_REQUIRED(feature, ret, name, ...)                                            \
    if (complete) {                                                                                          \
        name = reinterpret_cast<decltype(name)>(LookupEntryPoint(#name));                                    \
        if (!name && TSQLite3Feature::feature == TSQLite3Feature::Core)                                      \
            complete = false;                                                                                \
    }
#define DORVANE_SQLITE3_RESOLVE(feature, ret, name, ...)                                                     \
    name = reinterpret_cast<decltype(name)>(LookupEntryPoint(#name));
    DORVANE_SQLITE3_REQUIRED_ENTRIES(DORVANE_SQLITE3_RESOLVE_REQUIRED, DORVANE_SQLITE3_RESOLVE_REQUIRED)
    DORVANE_SQLITE3_OPTIONAL_ENTRIES(DORVANE_SQLITE3_RESOLVE, DORVANE_SQLITE3_RESOLVE)
    if (!complete) {
        // FDriverLoaded is still false, so this only closes the handle and clears the pointers,
        // with no hooks, no shutdown and no new generation. The error text is set afterwards.
        sqlite3drv_unload_library();
        FLoadError = LibraryName + QStringLiteral(": ") + NotAnEngineLibrary;
        return false;
    }
    DORVANE_SQLITE3_LATE_ENTRIES(DORVANE_SQLITE3_RESOLVE, DORVANE_SQLITE3_RESOLVE)
#undef DORVANE_SQLITE3_RESOLVE_REQUIRED
#undef DORVANE_SQLITE3_RESOLVE

    FDLLFileName = LibraryName;
    // Has to come before AfterLoadLibrary, whose overrides may already open connections. The
    // generation moves before it too, so answers cached for an earlier engine no longer match by
    // then.
    sqlite3_initialize();
    FDriverLoaded = true;
    ++FLoadGeneration;
    AfterLoadLibrary();
    return true;
}

namespace {

std::atomic<int> EngineHoldCount{0};

} // namespace

// One count serves all drivers of the process. Each hold needs exactly one release: while one is
// outstanding, every unload skips sqlite3_shutdown, though it still closes the library.
void TSQLite3Driver::HoldEngine() noexcept
{
    EngineHoldCount.fetch_add(1);
}

void TSQLite3Driver::ReleaseEngine() noexcept
{
    EngineHoldCount.fetch_sub(1);
}

int TSQLite3Driver::EngineHolds() noexcept
{
    return EngineHoldCount.load();
}

void TSQLite3Driver::sqlite3drv_unload_library()
{
    const bool wasLoaded = FDriverLoaded;
    if (wasLoaded) {
        // Comes first because overrides still call engine routines, which need the library mapped
        // and the pointers set.
        BeforeUnloadLibrary();
        // New holds start on the main thread only, as unloads do, so none can begin
        // between this check and the shutdown.
        if (const int holds = EngineHolds(); holds > 0)
            TLogging::Log(QStringLiteral("%1 unloaded without sqlite3_shutdown: %2 thread(s) may still be "
                                         "running in the engine")
                              .arg(FDLLFileName)
                              .arg(holds));
        else
            sqlite3_shutdown();
    }
    if (FDLLHandle) {
        dlclose(FDLLHandle);
        FDLLHandle = nullptr;
    }
    ClearEntryPoints();
    // Moves on unload as well as on load, so nothing cached under the loaded engine matches once
    // it is gone.
    if (wasLoaded)
        ++FLoadGeneration;
    FDriverLoaded = false;
    FDLLFileName.clear();
}

void TSQLite3Driver::AfterLoadLibrary()
{
    FKeywords.clear();
    GetKeywords(FKeywords);
    // Only the process driver touches the shared list. A driver made to probe a library keeps its
    // words to itself, so scanning a folder does not change the keywords in use.
    if (FProcessDriver)
        PublishKeywords();
}

void TSQLite3Driver::BeforeUnloadLibrary()
{
    FKeywords.clear();
    if (FProcessDriver)
        ResetKeywordList();
}

void TSQLite3Driver::BecomeProcessDriver()
{
    // Set first, so that if no engine is loaded yet, the next AfterLoadLibrary does the
    // publishing.
    FProcessDriver = true;
    if (FDriverLoaded)
        PublishKeywords();
}

void TSQLite3Driver::PublishKeywords() const
{
    // An engine that cannot list its keywords leaves the built-in list.
    if (FKeywords.isEmpty()) {
        ResetKeywordList();
        return;
    }
    TKeywordList& list = KeywordList();
    // Replaced as a whole, so no word of an earlier engine stays behind.
    list.Clear();
    for (const QString& keyword : FKeywords)
        list.Add(keyword);
}

void TSQLite3Driver::DoAutoExtensionsChanged()
{
    if (OnAutoExtensionsChanged.Assigned())
        OnAutoExtensionsChanged(this);
}

// Returns a handle the caller owns and must close, with the entry point's address in Entry. On an
// exception nothing stays open: either the library was never loaded or it is closed before the
// throw. The entry point is looked up at once, so a wrong name is reported here and not when a
// connection opens.
void* TSQLite3Driver::OpenExtensionLibrary(const QString& FileName, const QString& EntryPoint, void*& Entry)
{
    const QByteArray path = LoaderPath(FileName);
    if (!LooksLoadable(path))
        throw Exception(QStringLiteral("Could not load library: ") + FileName + QStringLiteral("\r\n") +
                        NotAnEngineLibrary);
    dlerror();
    void* library = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        throw Exception(QStringLiteral("Could not load library: ") + FileName + QStringLiteral("\r\n") +
                        LastLoaderError());
    Entry = dlsym(library, EntryPoint.toUtf8().constData());
    if (!Entry) {
        dlclose(library);
        throw Exception(QStringLiteral("Entry point ") + EntryPoint +
                        QStringLiteral(" not found in library: ") + FileName);
    }
    return library;
}

void TSQLite3Driver::sqlite3drv_auto_load_extension(const QString& FileName, const QString& EntryPoint)
{
    void* entry = nullptr;
    // The engine calls the entry point for every new connection, so the library stays
    // loaded for the life of the process.
    static_cast<void>(OpenExtensionLibrary(FileName, EntryPoint, entry));
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(entry));
    DoAutoExtensionsChanged();
}

void TSQLite3Driver::sqlite3drv_reset_auto_extension()
{
    sqlite3_reset_auto_extension();
    DoAutoExtensionsChanged();
}

// This class keeps no record of what it registered, so it could not restore the registrations
// after a reset; both calls therefore do nothing here.
void TSQLite3Driver::sqlite3drv_suspend_auto_extensions() {}

void TSQLite3Driver::sqlite3drv_resume_auto_extensions() {}

QString TSQLite3Driver::sqlite3drv_libversion() const
{
    if (!sqlite3_libversion)
        return {};
    return QString::fromUtf8(sqlite3_libversion());
}

int TSQLite3Driver::sqlite3drv_libversion_number() const
{
    if (sqlite3_libversion_number)
        return sqlite3_libversion_number();
    // Builds the number the way the engine does: "3.45.1" gives 3 * 1000000 + 45 * 1000 + 1 =
    // 3045001, and "3.45" gives 3045000. Without an engine the text is empty, splits into a single
    // part and gives 0.
    const QStringList parts = sqlite3drv_libversion().split(u'.');
    if (parts.size() < 2)
        return 0;
    return parts[0].toInt() * 1000000 + parts[1].toInt() * 1000 + (parts.size() > 2 ? parts[2].toInt() : 0);
}

bool TSQLite3Driver::sqlite3drv_compileoption_used(const char* Option) const
{
    // False covers an option that is off, a null name and an engine that lacks the routine.
    return sqlite3_compileoption_used && Option && sqlite3_compileoption_used(Option) != 0;
}

bool TSQLite3Driver::sqlite3drv_driver_present() const
{
    return !sqlite3drv_libversion().isEmpty();
}

std::int64_t TSQLite3Driver::sqlite3drv_changes(sqlite3* db) const
{
    if (!db)
        return 0;
    // The older routine counts in a 32-bit int, so it serves only engines without the 64-bit one.
    return sqlite3_changes64 ? sqlite3_changes64(db) : sqlite3_changes(db);
}

std::int64_t TSQLite3Driver::sqlite3drv_total_changes(sqlite3* db) const
{
    if (!db)
        return 0;
    return sqlite3_total_changes64 ? sqlite3_total_changes64(db) : sqlite3_total_changes(db);
}

// Answers by trying: the statement runs in a new in-memory database that is thrown away, so the
// probes below can all create a table called test without meeting each other's. Automatic
// extensions registered with the engine run for this connection too, so what they add counts as
// supported. Every call pays for a full open and close.
bool TSQLite3Driver::sqlite3drv_can_execute(const char* SQL) const
{
    if (!sqlite3_open)
        return false;
    sqlite3* db = nullptr;
    int rc = sqlite3_open(":memory:", &db);
    if (rc == SQLITE_OK) {
        char* error = nullptr;
        rc = sqlite3_exec(db, SQL, nullptr, nullptr, &error);
        // The text was allocated by the engine, so the engine's own routine has to free it.
        if (error)
            sqlite3_free(error);
    }
    // A failed open may still hand out a handle that must be closed.
    if (db)
        sqlite3_close(db);
    return rc == SQLITE_OK;
}

bool TSQLite3Driver::sqlite3drv_supports_fts3() const
{
    return sqlite3drv_can_execute("create virtual table test using fts3(a, b, c)");
}

bool TSQLite3Driver::sqlite3drv_supports_fts4() const
{
    return sqlite3drv_can_execute("create virtual table test using fts4(a, b, c)");
}

bool TSQLite3Driver::sqlite3drv_supports_fts5() const
{
    return sqlite3drv_can_execute("create virtual table test using fts5(a, b, c)");
}

bool TSQLite3Driver::sqlite3drv_supports_rtree() const
{
    return sqlite3drv_can_execute("create virtual table test using rtree(a, b, c)");
}

bool TSQLite3Driver::sqlite3drv_supports_icu() const
{
    // Needs both the function and the locale: an engine with ICU that cannot load this collation
    // counts as unsupported.
    return sqlite3drv_can_execute("SELECT icu_load_collation('pl_PL', 'POLISH')");
}

bool TSQLite3Driver::sqlite3drv_supports_table_list() const
{
    // Generation and answer share one atomic value, so a reader cannot pair one engine's answer
    // with another's generation. At generation 3 a yes is stored as 6 | 1 = 7; later 7 with the
    // low bit cleared is 6 and matches. After an unload the generation is 4, the value sought is
    // 8, and the question is asked again. A negative value means no answer yet, and two threads
    // asking at once merely do the work twice.
    const std::int64_t generation = std::int64_t(FLoadGeneration) * 2;
    const std::int64_t known = FTableListAnswer.load(std::memory_order_relaxed);
    if (known >= 0 && (known & ~std::int64_t(1)) == generation)
        return (known & 1) != 0;
    const bool answer = sqlite3drv_can_execute("select 1 from pragma_table_list limit 1");
    FTableListAnswer.store(generation | (answer ? 1 : 0), std::memory_order_relaxed);
    return answer;
}

TSQLite3DriverCapabilities TSQLite3Driver::GetCapabilities() const
{
    TSQLite3DriverCapabilities result;
    result.Version = sqlite3drv_libversion();
    result.FTS3 = sqlite3drv_supports_fts3();
    result.FTS4 = sqlite3drv_supports_fts4();
    result.FTS5 = sqlite3drv_supports_fts5();
    result.RTREE = sqlite3drv_supports_rtree();
    result.ICU = sqlite3drv_supports_icu();
    result.Encryption = sqlite3drv_supports_encryption();
    result.EncryptionV2 = sqlite3drv_supports_encryption_v2();
    // An engine without the routine is reported as 0, the value of a single-threaded build.
    result.ThreadSafe = sqlite3_threadsafe ? sqlite3_threadsafe() : 0;
    return result;
}

QString TSQLite3Driver::GetDescription() const
{
    Assert(FDriverLoaded, QStringLiteral("GetDescription needs a loaded library"), "Kiv.SQLite3.Driver");
    QString features;
    // Each word brings its own leading space, and the first one is trimmed at the end, giving for
    // example "libsqlite3.so.0 3.45.1 [FTS5 RTREE]", or "[]" when nothing is supported. Each of
    // these probes opens a connection of its own.
    const std::pair<bool, const char*> probes[] = {
        {sqlite3drv_supports_fts3(), " FTS3"}, {sqlite3drv_supports_fts4(), " FTS4"},
        {sqlite3drv_supports_fts5(), " FTS5"}, {sqlite3drv_supports_rtree(), " RTREE"},
        {sqlite3drv_supports_icu(), " ICU"},
    };
    for (const auto& [supported, word] : probes)
        if (supported)
            features += QLatin1String(word);
    if (sqlite3drv_supports_encryption_v2())
        features += QStringLiteral(" ENC2");
    else if (sqlite3drv_supports_encryption())
        features += QStringLiteral(" ENC");
    return QFileInfo(FDLLFileName).fileName() + QLatin1Char(' ') + sqlite3drv_libversion() +
           QStringLiteral(" [") + features.trimmed() + QLatin1Char(']');
}

bool TSQLite3Driver::GetKeywords(QStringList& List) const
{
    // On false the list keeps its old content, so a caller that wants it empty has to clear it
    // beforehand, as AfterLoadLibrary does.
    if (!sqlite3drv_supports_keywords())
        return false;
    List.clear();
    const int count = sqlite3_keyword_count();
    for (int i = 0; i < count; ++i) {
        const char* text = nullptr;
        int length = 0;
        // The engine's text is not null-terminated, so only the length tells where the word ends.
        // An entry that fails is skipped without giving up the rest.
        if (sqlite3_keyword_name(i, &text, &length) != SQLITE_OK || !text || length <= 0)
            continue;
        List.append(QString::fromUtf8(text, length));
    }
    return true;
}

QString TSQLite3Driver::StatementText(const QString& SQL)
{
    return ReplaceLoneSurrogates(SQL);
}

int TSQLite3Driver::sqlite3drv_prepare16(sqlite3* db, const QString& SQL, sqlite3_stmt** stmt,
                                         QString* tail) const
{
    const QString text = StatementText(SQL);
    const void* rest = nullptr;
    // The length is in bytes, two for each UTF-16 unit. For "SELECT 1; SELECT 2" the engine gets
    // 36 and leaves rest behind the semicolon, at unit 9, so the tail is " SELECT 2". The tail is
    // cut from the converted text, since rest points into that and not into the caller's string.
    const int rc = sqlite3_prepare16_v2(db, text.utf16(), int(text.size() * 2), stmt, &rest);
    if (tail)
        *tail = rest ? text.mid(static_cast<const ushort*>(rest) - text.utf16()) : QString();
    return rc;
}

int TSQLite3Driver::sqlite3drv_prepare(sqlite3* db, const QString& SQL, sqlite3_stmt** stmt,
                                       QString* tail) const
{
    const QByteArray text = StatementText(SQL).toUtf8();
    const char* rest = nullptr;
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), stmt, &rest);
    // Here rest counts in UTF-8 bytes, so the tail is decoded from the bytes left up to the end of
    // the buffer. Its position is no index into the caller's UTF-16 string.
    if (tail)
        *tail = rest ? QString::fromUtf8(rest, text.constData() + text.size() - rest) : QString();
    return rc;
}

int TSQLite3Driver::sqlite3drv_get_extended_error_code(sqlite3* db, int code) const
{
    if (!db || !sqlite3_extended_errcode)
        return code;
    const int extended = sqlite3_extended_errcode(db);
    // An extended code carries its primary code in the low byte: 2067 & 0xFF is 19, so 2067
    // refines a 19. If the low byte differs, the connection's last error is about something else
    // and the given code stands.
    if (extended != code && (extended & 0xFF) == code)
        return extended;
    return code;
}

QString TSQLite3Driver::sqlite3drv_get_error_msg(sqlite3* db, int code) const
{
    if (code == SQLITE_ROW || code == SQLITE_DONE)
        return {};
    QString message;
    if (db && sqlite3_errmsg16)
        message = QString::fromUtf16(static_cast<const char16_t*>(sqlite3_errmsg16(db)));
    // Drops trailing spaces, line breaks and other control characters, which would otherwise hide
    // a final colon from the test below.
    qsizetype end = message.size();
    while (end > 0 && message.at(end - 1) <= QLatin1Char(' '))
        --end;
    message.truncate(end);
    // This is the engine's text when the connection has no error recorded. It would contradict the
    // failing code, so the text of the code takes its place.
    if (message.compare(QLatin1String("not an error"), Qt::CaseInsensitive) == 0)
        message.clear();
    const int extended = sqlite3drv_get_extended_error_code(db, code);
    if (message.isEmpty())
        return ResultCodeText(extended);
    // A message that ends in a colon announces a detail that is not there; the text of the code
    // completes it.
    if (message.endsWith(QLatin1Char(':')))
        message += QLatin1Char(' ') + ResultCodeText(extended);
    return message;
}

int TSQLite3Driver::sqlite3drv_get_error_byte_offset(sqlite3* db) const
{
    if (!db || !sqlite3_error_offset)
        return -1;
    // Counts bytes of the UTF-8 statement text, not characters. The engine too answers -1 when the
    // error has no position, so callers need only one test.
    return sqlite3_error_offset(db);
}

void TSQLite3Driver::sqlite3drv_check_error_msg(sqlite3* db, int code) const
{
    if (code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE)
        return;
    const QString message = sqlite3drv_get_error_msg(db, code);
    if (message.isEmpty())
        return;
    ESQLiteException error(message);
    // ErrorCode holds the code as the caller passed it; ExtendedErrorCode is added only when it
    // says more. A failed unique constraint checked with 19 gives 19 and 2067, while checking with
    // 2067 gives that alone.
    error.SetParam(QStringLiteral("ErrorCode"), QString::number(code));
    error.SetResultCode(code);
    const int extended = sqlite3drv_get_extended_error_code(db, code);
    if (extended != code)
        error.SetParam(QStringLiteral("ExtendedErrorCode"), QString::number(extended));
    throw error;
}

TSQLite3DriverList::TSQLite3DriverList() : FDriverClass(&TSQLite3Driver::Create) {}

TSQLite3DriverList::~TSQLite3DriverList() = default;

TSQLite3Driver* TSQLite3DriverList::SQLite3Driver()
{
    // Created on first use, so that modules can still choose the class during start. The driver is
    // made the process driver before anyone can load an engine through it, and so the first load
    // already publishes its keywords.
    if (!FDriver) {
        FDriver = FDriverClass();
        FDriver->BecomeProcessDriver();
    }
    return FDriver.get();
}

void TSQLite3DriverList::SetDriverClass(TSQLite3DriverClass value)
{
    // The class is read only when the driver is created, so a later change would have no effect.
    Assert(!FDriver, QStringLiteral("Cannot change driver class: at least one driver is already loaded"),
           "Kiv.SQLite3.Driver");
    FDriverClass = value;
}

void TSQLite3DriverList::ScanLibraryFolder(const QString& Folder, QStringList& Files,
                                           QStringList* Descriptions) const
{
    Files.clear();
    if (Descriptions)
        Descriptions->clear();
    const QString folder = Folder.isEmpty() ? ExecutableFolder() : Folder;
    // Taken without SQLite3Driver(), so a scan does not create the process driver and close the
    // choice of its class.
    const TSQLite3Driver* process = FDriver.get();
    const bool processLoaded = process && process->DriverLoaded();
    const QString processPath = processLoaded ? LoadedPath(process->DLLHandle()) : QString();

    // Loading a library runs its initialisers, so only names that look like an engine
    // are tried.
    const QFileInfoList candidates =
        QDir(folder).entryInfoList({QStringLiteral("libsqlite3*.so*"), QStringLiteral("libsqlcipher*.so*"),
                                    QStringLiteral("*sqlite*.so*")},
                                   QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& candidate : candidates) {
        const QString fileName = candidate.fileName();
        // The engine in use is described through its own driver. Loading it again would share the
        // same mapping, and the probe's unload would call sqlite3_shutdown on the engine the
        // process is working with. The resolved path also catches a link under another name.
        if (processLoaded && (fileName == process->DLLFileName() ||
                              (!processPath.isEmpty() && candidate.canonicalFilePath() == processPath))) {
            Files.append(process->DLLFileName());
            if (Descriptions)
                Descriptions->append(process->GetDescription());
            continue;
        }
        // A plain driver that is not the process driver, so probing leaves the shared keywords
        // alone. It lives for one round of the loop, and a file that fails to load is left out
        // without a message.
        TOwned<TSQLite3Driver> probe = TSQLite3Driver::Create();
        if (probe->sqlite3drv_load_library(candidate.absoluteFilePath())) {
            Files.append(fileName);
            if (Descriptions)
                Descriptions->append(probe->GetDescription());
        }
    }
}

QString TSQLite3DriverList::ChooseEngineLibrary(const QString& configured) const
{
    // A configured name is returned unchecked, even if it cannot be loaded. Otherwise the first
    // engine by file name beside the executable wins, and the bare system name, which the loader
    // looks up itself, comes last.
    if (!configured.isEmpty())
        return configured;
    QStringList files;
    ScanLibraryFolder(QString(), files, nullptr);
    if (!files.isEmpty())
        return QDir(ExecutableFolder()).filePath(files.first());
    return QString::fromLatin1(SystemEngineLibrary);
}

TSQLite3DriverList* SQLite3DriverList() noexcept
{
    // Null before InitializeSQLite3Driver and after FinalizeSQLite3Driver, which is why the
    // modules that set a driver class test it.
    return DriverListSlot().get();
}

void InitializeSQLite3Driver()
{
    // The engine must never trap on a floating-point exception. New threads take the
    // environment of the thread that creates them, so masking here covers both.
    fedisableexcept(FE_ALL_EXCEPT);
    std::feclearexcept(FE_ALL_EXCEPT);
    // A second call keeps the existing registry, and with it the process driver and its engine.
    if (!DriverListSlot())
        DriverListSlot().reset(new TSQLite3DriverList());
}

void FinalizeSQLite3Driver()
{
    // Destroys the process driver along with the registry, so pointers obtained from
    // SQLite3Driver() end here.
    DriverListSlot().reset();
}
