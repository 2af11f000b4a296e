// A test engine library: loads a real engine privately and forwards every entry point
// of the driver's list to it, so the driver meets real code through a library whose set
// of exported names the build chooses (a linker version script hides the excluded ones;
// a hidden name is invisible to dlsym). Each forwarder counts its calls, and a variant
// with fake key entry points records the key calls, for tests to read back.
#include "Kiv.SQLite3.Driver.EntryPoints.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include <dlfcn.h>

#define DORVANE_SHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum TEntryId
{
#define DORVANE_SHIM_ID(feature, ret, name, ...) Id_##name,
    DORVANE_SQLITE3_REQUIRED_ENTRIES(DORVANE_SHIM_ID, DORVANE_SHIM_ID)
        DORVANE_SQLITE3_OPTIONAL_ENTRIES(DORVANE_SHIM_ID, DORVANE_SHIM_ID)
            DORVANE_SQLITE3_LATE_ENTRIES(DORVANE_SHIM_ID, DORVANE_SHIM_ID)
#undef DORVANE_SHIM_ID
                EntryCount
};

constexpr const char* EntryNames[EntryCount] = {
#define DORVANE_SHIM_NAME(feature, ret, name, ...) #name,
    DORVANE_SQLITE3_REQUIRED_ENTRIES(DORVANE_SHIM_NAME, DORVANE_SHIM_NAME)
        DORVANE_SQLITE3_OPTIONAL_ENTRIES(DORVANE_SHIM_NAME, DORVANE_SHIM_NAME)
            DORVANE_SQLITE3_LATE_ENTRIES(DORVANE_SHIM_NAME, DORVANE_SHIM_NAME)
#undef DORVANE_SHIM_NAME
};

void* GEngine = nullptr;             // the real engine, loaded RTLD_LOCAL at library load
void* GReal[EntryCount] = {};        // its entry points
std::atomic<int> GCalls[EntryCount]; // calls per entry point
char* (*GVmprintf)(const char*, va_list) = nullptr;

__attribute__((constructor)) void OpenEngine()
{
    GEngine = dlopen(DORVANE_SHIM_TARGET, RTLD_NOW | RTLD_LOCAL);
    if (!GEngine) {
        std::fprintf(stderr, "test engine: cannot load %s: %s\n", DORVANE_SHIM_TARGET, dlerror());
        return;
    }
    for (int i = 0; i < EntryCount; ++i)
        GReal[i] = dlsym(GEngine, EntryNames[i]);
    GVmprintf = reinterpret_cast<decltype(GVmprintf)>(dlsym(GEngine, "sqlite3_vmprintf"));
}

__attribute__((destructor)) void CloseEngine()
{
    if (GEngine)
        dlclose(GEngine);
}

template <class F>
F Real(TEntryId id)
{
    ++GCalls[id];
    return reinterpret_cast<F>(GReal[id]);
}

} // namespace

// The real engine has no key or recover entry points; only the fake-key variant adds
// the key ones below.
#define DORVANE_SHIM_FORWARD_Core(ret, name, params, args)                                                   \
    DORVANE_SHIM_EXPORT ret name params                                                                      \
    {                                                                                                        \
        return Real<ret(*) params>(Id_##name) args;                                                          \
    }
#define DORVANE_SHIM_FORWARD_WindowFunction DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_CloseV2 DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_ErrorOffset DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_StatementList DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_StatementBusy DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_Authorizer DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_ExtendedErrorCode DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_Changes64 DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_Backup DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_Profile DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_TransactionState DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_Keywords DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_ColumnMetadata DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_ColumnMetadataOther DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_Encryption(ret, name, params, args)
#define DORVANE_SHIM_FORWARD_EncryptionV2(ret, name, params, args)
#define DORVANE_SHIM_FORWARD_Recover(ret, name, params, args)
#define DORVANE_SHIM_FORWARD(feature, ret, name, params, args)                                               \
    DORVANE_SHIM_FORWARD_##feature(ret, name, params, args)
// Variadic entry points are forwarded by hand below.
#define DORVANE_SHIM_VARIADIC(feature, ret, name, params)
DORVANE_SQLITE3_REQUIRED_ENTRIES(DORVANE_SHIM_FORWARD, DORVANE_SHIM_VARIADIC)
DORVANE_SQLITE3_OPTIONAL_ENTRIES(DORVANE_SHIM_FORWARD, DORVANE_SHIM_VARIADIC)
DORVANE_SQLITE3_LATE_ENTRIES(DORVANE_SHIM_FORWARD, DORVANE_SHIM_VARIADIC)

// The program only uses the (int, int*) form of the configuration call.
DORVANE_SHIM_EXPORT int sqlite3_db_config(sqlite3* db, int op, ...)
{
    va_list ap;
    va_start(ap, op);
    const int value = va_arg(ap, int);
    int* result = va_arg(ap, int*);
    va_end(ap);
    return Real<int (*)(sqlite3*, int, ...)>(Id_sqlite3_db_config)(db, op, value, result);
}

DORVANE_SHIM_EXPORT char* sqlite3_mprintf(const char* format, ...)
{
    ++GCalls[Id_sqlite3_mprintf];
    va_list ap;
    va_start(ap, format);
    char* result = GVmprintf(format, ap);
    va_end(ap);
    return result;
}

// How often the named entry point was called through this library; -1 for a name
// that is not in the list.
DORVANE_SHIM_EXPORT int dorvane_shim_calls(const char* name)
{
    for (int i = 0; i < EntryCount; ++i)
        if (std::string(EntryNames[i]) == name)
            return GCalls[i];
    return -1;
}

#ifdef DORVANE_SHIM_FAKE_KEY
// Key entry points that encrypt nothing: each call appends one line
// "<entry point> <schema> <key bytes>" to a log the test reads.
namespace {
std::mutex GKeyLogLock;
std::string GKeyLog; // guarded by GKeyLogLock

int RecordKey(const char* entry, const char* schema, const void* key, int length)
{
    std::lock_guard<std::mutex> lock(GKeyLogLock);
    GKeyLog += entry;
    GKeyLog += ' ';
    GKeyLog += schema ? schema : "-";
    GKeyLog += ' ';
    if (key && length > 0)
        GKeyLog.append(static_cast<const char*>(key), static_cast<std::size_t>(length));
    GKeyLog += '\n';
    return SQLITE_OK;
}
} // namespace

DORVANE_SHIM_EXPORT int sqlite3_key(sqlite3*, const void* pKey, int nKey)
{
    return RecordKey("sqlite3_key", nullptr, pKey, nKey);
}

DORVANE_SHIM_EXPORT int sqlite3_rekey(sqlite3*, const void* pKey, int nKey)
{
    return RecordKey("sqlite3_rekey", nullptr, pKey, nKey);
}

DORVANE_SHIM_EXPORT int sqlite3_key_v2(sqlite3*, const char* zDbName, const void* pKey, int nKey)
{
    return RecordKey("sqlite3_key_v2", zDbName, pKey, nKey);
}

DORVANE_SHIM_EXPORT int sqlite3_rekey_v2(sqlite3*, const char* zDbName, const void* pKey, int nKey)
{
    return RecordKey("sqlite3_rekey_v2", zDbName, pKey, nKey);
}

// The key calls so far, one line each; the text stays valid until the next call.
DORVANE_SHIM_EXPORT const char* dorvane_fake_key_log()
{
    static thread_local std::string copy;
    std::lock_guard<std::mutex> lock(GKeyLogLock);
    copy = GKeyLog;
    return copy.c_str();
}

DORVANE_SHIM_EXPORT void dorvane_fake_key_clear()
{
    std::lock_guard<std::mutex> lock(GKeyLogLock);
    GKeyLog.clear();
}
#endif
