// A second process that holds a read lock on a database file until its standard input
// closes: what another program reading the file looks like to a swap of files. Arguments:
// the engine library, the database file, and optionally the key. It prints "locked" once
// the lock is held; any failure exits with 1 and a reason on standard error.
// With "--exclusive-for <ms>" first, it holds an exclusive lock instead and lets it go by
// itself after that many milliseconds: another program writing for a moment.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <dlfcn.h>

namespace {

template <class F>
F Resolve(void* library, const char* name)
{
    return reinterpret_cast<F>(dlsym(library, name));
}

int Fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    long exclusiveFor = -1;
    if (argc > 2 && std::strcmp(argv[1], "--exclusive-for") == 0) {
        exclusiveFor = std::strtol(argv[2], nullptr, 10);
        argc -= 2;
        argv += 2;
    }
    if (argc < 3)
        return Fail("usage: engine database [key]");
    void* engine = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!engine)
        return Fail(dlerror());
    const auto open = Resolve<int (*)(const char*, sqlite3**, int, const char*)>(engine, "sqlite3_open_v2");
    const auto exec =
        Resolve<int (*)(sqlite3*, const char*, int (*)(void*, int, char**, char**), void*, char**)>(
            engine, "sqlite3_exec");
    const auto close = Resolve<int (*)(sqlite3*)>(engine, "sqlite3_close");
    const auto key = Resolve<int (*)(sqlite3*, const void*, int)>(engine, "sqlite3_key");
    const auto errmsg = Resolve<const char* (*)(sqlite3*)>(engine, "sqlite3_errmsg");
    if (!open || !exec || !close || !errmsg)
        return Fail("not an engine");
    sqlite3* db = nullptr;
    if (open(argv[2], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return Fail("cannot open the database");
    if (argc > 3 && (!key || key(db, argv[3], int(std::strlen(argv[3]))) != SQLITE_OK))
        return Fail("cannot set the key");
    // A reading transaction keeps its shared lock until it ends.
    const char* begin = exclusiveFor >= 0 ? "begin exclusive;" : "begin; select count(*) from sqlite_master;";
    if (exec(db, begin, nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail(errmsg(db));
    std::printf("locked\n");
    std::fflush(stdout);
    if (exclusiveFor >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(exclusiveFor));
    } else {
        while (std::getchar() != EOF) {
        }
    }
    exec(db, "commit", nullptr, nullptr, nullptr);
    close(db);
    return 0;
}
