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
#include <vector>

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

// The real engine has no key or recover entry points; the fake-key and fake-recover
// variants add them below.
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
#define DORVANE_SHIM_FORWARD_BuildFacts DORVANE_SHIM_FORWARD_Core
#define DORVANE_SHIM_FORWARD_DatabaseFileName DORVANE_SHIM_FORWARD_Core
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

#ifdef DORVANE_SHIM_FAKE_RECOVER
// Recover entry points that rebuild nothing from pages: the first step walks the source
// through ordinary SQL and hands the statement callback "BEGIN", the schema's CREATE
// statements and one INSERT per row; then come the extra lines of the test's script, in
// order. A script line "!error <code> <message>" ends the stepping with that error,
// "!noinit" makes the next init fail. Every call is logged for the test to read back.
namespace {

std::mutex GRecoverLock;
std::string GRecoverScript; // guarded by GRecoverLock
std::string GRecoverLog;    // guarded by GRecoverLock

void LogRecover(const std::string& line)
{
    std::lock_guard<std::mutex> lock(GRecoverLock);
    GRecoverLog += line;
    GRecoverLog += '\n';
}

template <class F>
F RealOf(const char* name)
{
    for (int i = 0; i < EntryCount; ++i)
        if (std::string(EntryNames[i]) == name)
            return reinterpret_cast<F>(GReal[i]);
    return nullptr;
}

// The first column of every row of a query on the source, as text.
std::vector<std::string> Column(sqlite3* db, const std::string& sql)
{
    std::vector<std::string> result;
    sqlite3_stmt* stmt = nullptr;
    if (RealOf<decltype(&sqlite3_prepare_v2)>("sqlite3_prepare_v2")(db, sql.c_str(), -1, &stmt, nullptr) !=
        SQLITE_OK)
        return result;
    const auto step = RealOf<decltype(&sqlite3_step)>("sqlite3_step");
    const auto text = RealOf<decltype(&sqlite3_column_text)>("sqlite3_column_text");
    while (step(stmt) == SQLITE_ROW) {
        const unsigned char* value = text(stmt, 0);
        result.emplace_back(value ? reinterpret_cast<const char*>(value) : "");
    }
    RealOf<decltype(&sqlite3_finalize)>("sqlite3_finalize")(stmt);
    return result;
}

std::string Quoted(const std::string& name, char quote)
{
    std::string result(1, quote);
    for (char c : name) {
        result += c;
        if (c == quote)
            result += c;
    }
    return result + quote;
}

} // namespace

struct sqlite3_recover
{
    sqlite3* Source = nullptr;
    std::string Schema;
    int (*Sql)(void*, const char*) = nullptr;
    void* Context = nullptr;
    std::vector<std::string> Statements;
    std::size_t Next = 0;
    bool Walked = false;
    int ErrorCode = SQLITE_OK;
    std::string ErrorMessage;

    void Walk()
    {
        Walked = true;
        Statements.emplace_back("BEGIN");
        Statements.emplace_back("PRAGMA writable_schema = on");
        const std::string master = Quoted(Schema, '"') + ".sqlite_master";
        for (const std::string& sql : Column(
                 Source, "select sql from " + master + " where sql is not null and name not like 'sqlite_%'"))
            Statements.push_back(sql);
        for (const std::string& table :
             Column(Source, "select name from " + master +
                                " where type = 'table' and name not like 'sqlite_%' "
                                "and sql not like 'create virtual%'")) {
            std::string values;
            for (const std::string& column :
                 Column(Source, "select name from pragma_table_info(" + Quoted(table, '\'') + ", " +
                                    Quoted(Schema, '\'') + ")"))
                values += (values.empty() ? "" : " || ', ' || ") + std::string("quote(") +
                          Quoted(column, '"') + ")";
            for (const std::string& row : Column(Source, "select " + values + " from " + Quoted(Schema, '"') +
                                                             "." + Quoted(table, '"')))
                Statements.push_back("INSERT INTO " + Quoted(table, '"') + " VALUES(" + row + ")");
        }
        Statements.emplace_back("PRAGMA writable_schema = off");
        std::string script;
        {
            std::lock_guard<std::mutex> lock(GRecoverLock);
            script = GRecoverScript;
        }
        std::size_t start = 0;
        while (start < script.size()) {
            std::size_t end = script.find('\n', start);
            if (end == std::string::npos)
                end = script.size();
            if (end > start && script.compare(start, 6, "!noinit") != 0)
                Statements.push_back(script.substr(start, end - start));
            start = end + 1;
        }
    }
};

DORVANE_SHIM_EXPORT void dorvane_fake_recover_script(const char* script)
{
    std::lock_guard<std::mutex> lock(GRecoverLock);
    GRecoverScript = script ? script : "";
    GRecoverLog.clear();
}

// The recover calls so far, one line each; the text stays valid until the next call.
DORVANE_SHIM_EXPORT const char* dorvane_fake_recover_log()
{
    static thread_local std::string copy;
    std::lock_guard<std::mutex> lock(GRecoverLock);
    copy = GRecoverLog;
    return copy.c_str();
}

DORVANE_SHIM_EXPORT sqlite3_recover* sqlite3_recover_init(sqlite3*, const char* zDb, const char*)
{
    // Only the statement form is faked.
    LogRecover(std::string("init_uri ") + (zDb ? zDb : "-"));
    return nullptr;
}

DORVANE_SHIM_EXPORT sqlite3_recover* sqlite3_recover_init_sql(sqlite3* db, const char* zDb,
                                                              int (*xSql)(void*, const char*), void* pCtx)
{
    LogRecover(std::string("init ") + (zDb ? zDb : "-"));
    {
        std::lock_guard<std::mutex> lock(GRecoverLock);
        if (GRecoverScript.find("!noinit") != std::string::npos)
            return nullptr;
    }
    auto* p = new sqlite3_recover;
    p->Source = db;
    p->Schema = zDb ? zDb : "main";
    p->Sql = xSql;
    p->Context = pCtx;
    return p;
}

DORVANE_SHIM_EXPORT int sqlite3_recover_config(sqlite3_recover* p, int op, void* pArg)
{
    std::string line = "config " + std::to_string(op) + " ";
    if (op == 1)
        line += pArg ? static_cast<const char*>(pArg) : "(null)";
    else
        line += pArg ? std::to_string(*static_cast<int*>(pArg)) : "(null)";
    LogRecover(line);
    return p ? SQLITE_OK : SQLITE_MISUSE;
}

DORVANE_SHIM_EXPORT int sqlite3_recover_step(sqlite3_recover* p)
{
    if (!p)
        return SQLITE_MISUSE;
    if (p->ErrorCode != SQLITE_OK)
        return p->ErrorCode;
    if (!p->Walked)
        p->Walk();
    if (p->Next >= p->Statements.size())
        return SQLITE_DONE;
    const std::string& statement = p->Statements[p->Next++];
    if (statement.compare(0, 7, "!error ") == 0) {
        const std::size_t blank = statement.find(' ', 7);
        p->ErrorCode = std::stoi(statement.substr(7, blank - 7));
        p->ErrorMessage = blank == std::string::npos ? "" : statement.substr(blank + 1);
        return p->ErrorCode;
    }
    const int rc = p->Sql(p->Context, statement.c_str());
    if (rc != SQLITE_OK) {
        p->ErrorCode = rc;
        p->ErrorMessage = "the statement callback returned " + std::to_string(rc);
    }
    return p->ErrorCode;
}

DORVANE_SHIM_EXPORT int sqlite3_recover_run(sqlite3_recover* p)
{
    int rc = SQLITE_OK;
    while ((rc = sqlite3_recover_step(p)) == SQLITE_OK) {
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

DORVANE_SHIM_EXPORT const char* sqlite3_recover_errmsg(sqlite3_recover* p)
{
    return p && p->ErrorCode != SQLITE_OK ? p->ErrorMessage.c_str() : nullptr;
}

DORVANE_SHIM_EXPORT int sqlite3_recover_errcode(sqlite3_recover* p)
{
    return p ? p->ErrorCode : SQLITE_NOMEM;
}

DORVANE_SHIM_EXPORT int sqlite3_recover_finish(sqlite3_recover* p)
{
    LogRecover("finish");
    const int rc = p ? p->ErrorCode : SQLITE_OK;
    delete p;
    return rc;
}
#endif
