// A minimal engine extension for the auto-extension tests: registers the SQL function
// dorvane_test_answer(), which returns 42, in every connection it is loaded into. A second
// entry point does the same but refuses databases whose file name holds "refuse", as an
// extension that cannot work on some files would.
#include <sqlite3ext.h>
SQLITE_EXTENSION_INIT1

#include <cstring>

namespace {

void Answer(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_int(context, 42);
}

} // namespace

extern "C" __attribute__((visibility("default"))) int
sqlite3_dorvanetest_init(sqlite3* db, char**, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    const int code = sqlite3_create_function(db, "dorvane_test_answer", 0, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                             nullptr, Answer, nullptr, nullptr);
    // Loaded a second time by a statement that is still running, the function cannot be
    // replaced (the engine answers busy) but is there already.
    return code == SQLITE_BUSY ? SQLITE_OK : code;
}

extern "C" __attribute__((visibility("default"))) int
sqlite3_dorvanerefuse_init(sqlite3* db, char** error, const sqlite3_api_routines* api)
{
    SQLITE_EXTENSION_INIT2(api);
    const char* file = sqlite3_db_filename(db, "main");
    if (file && std::strstr(file, "refuse")) {
        if (error)
            *error = sqlite3_mprintf("the test extension refuses this file");
        return SQLITE_ERROR;
    }
    return sqlite3_dorvanetest_init(db, error, api);
}
