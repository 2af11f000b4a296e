/* The engine's side of the whole-process comparison: loads libsqlite3.so.0 at run time as
   the program does, makes the tables the script names, then prepares and finalizes every
   statement of the script file in turn. Usage: PROGRAM SCHEMA SCRIPT. */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

/* Reads the schema and the script whole into memory, looks the engine's functions up by name in
   the loaded library, and walks the script by the tail pointer that each prepare hands back. The
   two opaque typedefs take the place of sqlite3.h, since only pointers to these types are used.
   Exit code 1 means the set-up failed, 2 that the engine refused a statement. */
typedef struct sqlite3 sqlite3;
typedef struct sqlite3_stmt sqlite3_stmt;

/* Returns a malloc'd, NUL-terminated buffer that the caller frees, or NULL when opening, seeking,
   allocating or reading fails. The NUL is not counted in size: an empty file gives size 0 and a
   one-byte buffer. */
static char* ReadWhole(const char* path, long* size)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return NULL;
    char* text = NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (*size = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        text = malloc((size_t)*size + 1);
        if (text && fread(text, 1, (size_t)*size, file) != (size_t)*size) {
            free(text);
            text = NULL;
        }
        if (text)
            text[*size] = 0;
    }
    fclose(file);
    return text;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: %s SCHEMA SCRIPT\n", argv[0]);
        return 1;
    }
    void* engine = dlopen("libsqlite3.so.0", RTLD_NOW);
    if (!engine) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    /* The compiler cannot check these casts against the library, so each signature has to match
       SQLite's C API by hand. */
    int (*openDb)(const char*, sqlite3**) = (int (*)(const char*, sqlite3**))dlsym(engine, "sqlite3_open");
    int (*execSql)(sqlite3*, const char*, void*, void*, char**) =
        (int (*)(sqlite3*, const char*, void*, void*, char**))dlsym(engine, "sqlite3_exec");
    int (*prepare)(sqlite3*, const char*, int, sqlite3_stmt**, const char**) =
        (int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**))dlsym(engine,
                                                                                 "sqlite3_prepare_v2");
    int (*finalize)(sqlite3_stmt*) = (int (*)(sqlite3_stmt*))dlsym(engine, "sqlite3_finalize");
    const char* (*errmsg)(sqlite3*) = (const char* (*)(sqlite3*))dlsym(engine, "sqlite3_errmsg");
    int (*closeDb)(sqlite3*) = (int (*)(sqlite3*))dlsym(engine, "sqlite3_close");
    if (!openDb || !execSql || !prepare || !finalize || !errmsg || !closeDb) {
        fprintf(stderr, "the engine lacks an entry point\n");
        return 1;
    }
    long schemaSize = 0;
    long scriptSize = 0;
    char* schema = ReadWhole(argv[1], &schemaSize);
    char* script = ReadWhole(argv[2], &scriptSize);
    sqlite3* db = NULL;
    if (!schema || !script || openDb(":memory:", &db) != 0 || execSql(db, schema, NULL, NULL, NULL) != 0) {
        fprintf(stderr, "cannot read %s or %s, or make its tables\n", argv[1], argv[2]);
        return 1;
    }
    const char* tail = script;
    /* Points at the closing NUL, so the loop ends once the tail has passed the last byte of the
       script. */
    const char* const end = script + scriptSize;
    long statements = 0;
    int result = 0;
    while (tail < end) {
        sqlite3_stmt* stmt = NULL;
        /* -1: the text ends in its NUL, so the engine reads it in place. */
        if (prepare(db, tail, -1, &stmt, &tail) != 0) {
            fprintf(stderr, "%s\n", errmsg(db));
            result = 2;
            break;
        }
        /* Blanks or a comment alone give no statement and no error. The tail has already moved
           past them, so a line break after the last semicolon ends the loop uncounted. */
        if (!stmt)
            continue;
        finalize(stmt);
        ++statements;
    }
    printf("%ld statements\n", statements);
    closeDb(db);
    free(script);
    free(schema);
    return result;
}
