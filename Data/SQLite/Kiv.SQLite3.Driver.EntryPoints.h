// The engine's entry points as one list. The driver's function table, its feature
// flags and the forwarders of the test engines are all generated from it, so the three
// can never disagree about a name or a signature.
#pragma once

// The installed engine header gives types and constants only; nothing here links it.
#include <sqlite3.h>

// The recover interface is not declared by the installed header.
typedef struct sqlite3_recover sqlite3_recover;

// Each list calls X(feature, return type, name, parameters, arguments) for an entry
// point with fixed parameters and V(feature, return type, name, parameters) for a
// variadic one, in the order the driver resolves them. The feature names the
// capability the entry point belongs to; in the required list only Core entries are
// mandatory (the window-function entry point is tolerated missing, so that engines
// built before it, such as Debian's SQLCipher, still load).
#define DORVANE_SQLITE3_REQUIRED_ENTRIES(X, V)                                                               \
    X(Core, int, sqlite3_initialize, (void), ())                                                             \
    X(Core, int, sqlite3_shutdown, (void), ())                                                               \
    X(Core, int, sqlite3_close, (sqlite3 * a0), (a0))                                                        \
    X(Core, int, sqlite3_open, (const char* filename, sqlite3** ppDb), (filename, ppDb))                     \
    X(Core, int, sqlite3_open16, (const void* filename, sqlite3** ppDb), (filename, ppDb))                   \
    X(Core, int, sqlite3_open_v2, (const char* filename, sqlite3** ppDb, int flags, const char* zVfs),       \
      (filename, ppDb, flags, zVfs))                                                                         \
    X(Core, int, sqlite3_bind_parameter_count, (sqlite3_stmt * a0), (a0))                                    \
    X(Core, const char*, sqlite3_bind_parameter_name, (sqlite3_stmt * a0, int a1), (a0, a1))                 \
    X(Core, int, sqlite3_bind_parameter_index, (sqlite3_stmt * a0, const char* zName), (a0, zName))          \
    X(Core, int, sqlite3_busy_handler, (sqlite3 * a0, int (*a1)(void*, int), void* a2), (a0, a1, a2))        \
    X(Core, int, sqlite3_busy_timeout, (sqlite3 * a0, int ms), (a0, ms))                                     \
    X(Core, int, sqlite3_changes, (sqlite3 * a0), (a0))                                                      \
    X(Core, int, sqlite3_collation_needed,                                                                   \
      (sqlite3 * a0, void* a1, void (*a2)(void*, sqlite3*, int eTextRep, const char*)), (a0, a1, a2))        \
    X(Core, int, sqlite3_collation_needed16,                                                                 \
      (sqlite3 * a0, void* a1, void (*a2)(void*, sqlite3*, int eTextRep, const void*)), (a0, a1, a2))        \
    X(Core, const void*, sqlite3_column_blob, (sqlite3_stmt * a0, int iCol), (a0, iCol))                     \
    X(Core, int, sqlite3_column_bytes, (sqlite3_stmt * a0, int iCol), (a0, iCol))                            \
    X(Core, int, sqlite3_column_bytes16, (sqlite3_stmt * a0, int iCol), (a0, iCol))                          \
    X(Core, int, sqlite3_column_count, (sqlite3_stmt * pStmt), (pStmt))                                      \
    X(Core, double, sqlite3_column_double, (sqlite3_stmt * a0, int iCol), (a0, iCol))                        \
    X(Core, int, sqlite3_column_int, (sqlite3_stmt * a0, int iCol), (a0, iCol))                              \
    X(Core, sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt * a0, int iCol), (a0, iCol))                  \
    X(Core, const unsigned char*, sqlite3_column_text, (sqlite3_stmt * a0, int iCol), (a0, iCol))            \
    X(Core, const void*, sqlite3_column_text16, (sqlite3_stmt * a0, int iCol), (a0, iCol))                   \
    X(Core, int, sqlite3_column_type, (sqlite3_stmt * a0, int iCol), (a0, iCol))                             \
    X(Core, sqlite3_value*, sqlite3_column_value, (sqlite3_stmt * a0, int iCol), (a0, iCol))                 \
    X(Core, const char*, sqlite3_column_decltype, (sqlite3_stmt * a0, int a1), (a0, a1))                     \
    X(Core, const void*, sqlite3_column_decltype16, (sqlite3_stmt * a0, int a1), (a0, a1))                   \
    X(Core, const char*, sqlite3_column_name, (sqlite3_stmt * a0, int N), (a0, N))                           \
    X(Core, const void*, sqlite3_column_name16, (sqlite3_stmt * a0, int N), (a0, N))                         \
    X(Core, int, sqlite3_complete, (const char* sql), (sql))                                                 \
    X(Core, int, sqlite3_complete16, (const void* sql), (sql))                                               \
    X(Core, int, sqlite3_create_collation,                                                                   \
      (sqlite3 * a0, const char* zName, int eTextRep, void* pArg,                                            \
       int (*xCompare)(void*, int, const void*, int, const void*)),                                          \
      (a0, zName, eTextRep, pArg, xCompare))                                                                 \
    X(Core, int, sqlite3_create_collation_v2,                                                                \
      (sqlite3 * a0, const char* zName, int eTextRep, void* pArg,                                            \
       int (*xCompare)(void*, int, const void*, int, const void*), void (*xDestroy)(void*)),                 \
      (a0, zName, eTextRep, pArg, xCompare, xDestroy))                                                       \
    X(Core, int, sqlite3_create_collation16,                                                                 \
      (sqlite3 * a0, const void* zName, int eTextRep, void* pArg,                                            \
       int (*xCompare)(void*, int, const void*, int, const void*)),                                          \
      (a0, zName, eTextRep, pArg, xCompare))                                                                 \
    X(Core, int, sqlite3_data_count, (sqlite3_stmt * pStmt), (pStmt))                                        \
    X(Core, int, sqlite3_errcode, (sqlite3 * db), (db))                                                      \
    X(Core, const char*, sqlite3_errmsg, (sqlite3 * a0), (a0))                                               \
    X(Core, const void*, sqlite3_errmsg16, (sqlite3 * a0), (a0))                                             \
    X(Core, int, sqlite3_exec,                                                                               \
      (sqlite3 * a0, const char* sql, int (*callback)(void*, int, char**, char**), void* a3, char** errmsg), \
      (a0, sql, callback, a3, errmsg))                                                                       \
    X(Core, int, sqlite3_finalize, (sqlite3_stmt * pStmt), (pStmt))                                          \
    X(Core, void, sqlite3_free, (void* a0), (a0))                                                            \
    X(Core, int, sqlite3_get_table,                                                                          \
      (sqlite3 * db, const char* zSql, char*** pazResult, int* pnRow, int* pnColumn, char** pzErrmsg),       \
      (db, zSql, pazResult, pnRow, pnColumn, pzErrmsg))                                                      \
    X(Core, void, sqlite3_free_table, (char** result), (result))                                             \
    X(Core, void, sqlite3_interrupt, (sqlite3 * a0), (a0))                                                   \
    X(Core, sqlite3_int64, sqlite3_last_insert_rowid, (sqlite3 * a0), (a0))                                  \
    X(Core, int, sqlite3_prepare,                                                                            \
      (sqlite3 * db, const char* zSql, int nByte, sqlite3_stmt** ppStmt, const char** pzTail),               \
      (db, zSql, nByte, ppStmt, pzTail))                                                                     \
    X(Core, int, sqlite3_prepare16,                                                                          \
      (sqlite3 * db, const void* zSql, int nByte, sqlite3_stmt** ppStmt, const void** pzTail),               \
      (db, zSql, nByte, ppStmt, pzTail))                                                                     \
    X(Core, int, sqlite3_prepare_v2,                                                                         \
      (sqlite3 * db, const char* zSql, int nByte, sqlite3_stmt** ppStmt, const char** pzTail),               \
      (db, zSql, nByte, ppStmt, pzTail))                                                                     \
    X(Core, int, sqlite3_prepare16_v2,                                                                       \
      (sqlite3 * db, const void* zSql, int nByte, sqlite3_stmt** ppStmt, const void** pzTail),               \
      (db, zSql, nByte, ppStmt, pzTail))                                                                     \
    X(Core, int, sqlite3_reset, (sqlite3_stmt * pStmt), (pStmt))                                             \
    X(Core, int, sqlite3_step, (sqlite3_stmt * a0), (a0))                                                    \
    X(Core, int, sqlite3_total_changes, (sqlite3 * a0), (a0))                                                \
    X(Core, const char*, sqlite3_libversion, (void), ())                                                     \
    X(Core, int, sqlite3_bind_blob, (sqlite3_stmt * a0, int a1, const void* a2, int n, void (*a4)(void*)),   \
      (a0, a1, a2, n, a4))                                                                                   \
    X(Core, int, sqlite3_bind_double, (sqlite3_stmt * a0, int a1, double a2), (a0, a1, a2))                  \
    X(Core, int, sqlite3_bind_int, (sqlite3_stmt * a0, int a1, int a2), (a0, a1, a2))                        \
    X(Core, int, sqlite3_bind_int64, (sqlite3_stmt * a0, int a1, sqlite3_int64 a2), (a0, a1, a2))            \
    X(Core, int, sqlite3_bind_null, (sqlite3_stmt * a0, int a1), (a0, a1))                                   \
    X(Core, int, sqlite3_bind_text, (sqlite3_stmt * a0, int a1, const char* a2, int a3, void (*a4)(void*)),  \
      (a0, a1, a2, a3, a4))                                                                                  \
    X(Core, int, sqlite3_bind_text16,                                                                        \
      (sqlite3_stmt * a0, int a1, const void* a2, int a3, void (*a4)(void*)), (a0, a1, a2, a3, a4))          \
    X(Core, void, sqlite3_progress_handler, (sqlite3 * a0, int a1, int (*a2)(void*), void* a3),              \
      (a0, a1, a2, a3))                                                                                      \
    X(Core, void, sqlite3_result_blob, (sqlite3_context * a0, const void* a1, int a2, void (*a3)(void*)),    \
      (a0, a1, a2, a3))                                                                                      \
    X(Core, void, sqlite3_result_double, (sqlite3_context * a0, double a1), (a0, a1))                        \
    X(Core, void, sqlite3_result_error, (sqlite3_context * a0, const char* a1, int a2), (a0, a1, a2))        \
    X(Core, void, sqlite3_result_error16, (sqlite3_context * a0, const void* a1, int a2), (a0, a1, a2))      \
    X(Core, void, sqlite3_result_int, (sqlite3_context * a0, int a1), (a0, a1))                              \
    X(Core, void, sqlite3_result_int64, (sqlite3_context * a0, sqlite3_int64 a1), (a0, a1))                  \
    X(Core, void, sqlite3_result_null, (sqlite3_context * a0), (a0))                                         \
    X(Core, void, sqlite3_result_text, (sqlite3_context * a0, const char* a1, int a2, void (*a3)(void*)),    \
      (a0, a1, a2, a3))                                                                                      \
    X(Core, void, sqlite3_result_text16, (sqlite3_context * a0, const void* a1, int a2, void (*a3)(void*)),  \
      (a0, a1, a2, a3))                                                                                      \
    X(Core, void, sqlite3_result_text16be,                                                                   \
      (sqlite3_context * a0, const void* a1, int a2, void (*a3)(void*)), (a0, a1, a2, a3))                   \
    X(Core, void, sqlite3_result_text16le,                                                                   \
      (sqlite3_context * a0, const void* a1, int a2, void (*a3)(void*)), (a0, a1, a2, a3))                   \
    X(Core, void, sqlite3_result_value, (sqlite3_context * a0, sqlite3_value * a1), (a0, a1))                \
    X(Core, const void*, sqlite3_value_blob, (sqlite3_value * a0), (a0))                                     \
    X(Core, int, sqlite3_value_bytes, (sqlite3_value * a0), (a0))                                            \
    X(Core, int, sqlite3_value_bytes16, (sqlite3_value * a0), (a0))                                          \
    X(Core, double, sqlite3_value_double, (sqlite3_value * a0), (a0))                                        \
    X(Core, int, sqlite3_value_int, (sqlite3_value * a0), (a0))                                              \
    X(Core, sqlite3_int64, sqlite3_value_int64, (sqlite3_value * a0), (a0))                                  \
    X(Core, const unsigned char*, sqlite3_value_text, (sqlite3_value * a0), (a0))                            \
    X(Core, const void*, sqlite3_value_text16, (sqlite3_value * a0), (a0))                                   \
    X(Core, const void*, sqlite3_value_text16be, (sqlite3_value * a0), (a0))                                 \
    X(Core, const void*, sqlite3_value_text16le, (sqlite3_value * a0), (a0))                                 \
    X(Core, int, sqlite3_value_type, (sqlite3_value * a0), (a0))                                             \
    V(Core, int, sqlite3_db_config, (sqlite3 * a0, int op, ...))                                             \
    V(Core, char*, sqlite3_mprintf, (const char* a0, ...))                                                   \
    X(Core, int, sqlite3_create_module,                                                                      \
      (sqlite3 * db, const char* zName, const sqlite3_module* p, void* pClientData),                         \
      (db, zName, p, pClientData))                                                                           \
    X(Core, int, sqlite3_create_module_v2,                                                                   \
      (sqlite3 * db, const char* zName, const sqlite3_module* p, void* pClientData,                          \
       void (*xDestroy)(void*)),                                                                             \
      (db, zName, p, pClientData, xDestroy))                                                                 \
    X(Core, int, sqlite3_declare_vtab, (sqlite3 * a0, const char* zSQL), (a0, zSQL))                         \
    X(Core, void*, sqlite3_user_data, (sqlite3_context * a0), (a0))                                          \
    X(Core, int, sqlite3_create_function,                                                                    \
      (sqlite3 * db, const char* zFunctionName, int nArg, int eTextRep, void* pApp,                          \
       void (*xFunc)(sqlite3_context*, int, sqlite3_value**),                                                \
       void (*xStep)(sqlite3_context*, int, sqlite3_value**), void (*xFinal)(sqlite3_context*)),             \
      (db, zFunctionName, nArg, eTextRep, pApp, xFunc, xStep, xFinal))                                       \
    X(Core, int, sqlite3_create_function16,                                                                  \
      (sqlite3 * db, const void* zFunctionName, int nArg, int eTextRep, void* pApp,                          \
       void (*xFunc)(sqlite3_context*, int, sqlite3_value**),                                                \
       void (*xStep)(sqlite3_context*, int, sqlite3_value**), void (*xFinal)(sqlite3_context*)),             \
      (db, zFunctionName, nArg, eTextRep, pApp, xFunc, xStep, xFinal))                                       \
    X(Core, int, sqlite3_create_function_v2,                                                                 \
      (sqlite3 * db, const char* zFunctionName, int nArg, int eTextRep, void* pApp,                          \
       void (*xFunc)(sqlite3_context*, int, sqlite3_value**),                                                \
       void (*xStep)(sqlite3_context*, int, sqlite3_value**), void (*xFinal)(sqlite3_context*),              \
       void (*xDestroy)(void*)),                                                                             \
      (db, zFunctionName, nArg, eTextRep, pApp, xFunc, xStep, xFinal, xDestroy))                             \
    X(WindowFunction, int, sqlite3_create_window_function,                                                   \
      (sqlite3 * db, const char* zFunctionName, int nArg, int eTextRep, void* pApp,                          \
       void (*xStep)(sqlite3_context*, int, sqlite3_value**), void (*xFinal)(sqlite3_context*),              \
       void (*xValue)(sqlite3_context*), void (*xInverse)(sqlite3_context*, int, sqlite3_value**),           \
       void (*xDestroy)(void*)),                                                                             \
      (db, zFunctionName, nArg, eTextRep, pApp, xStep, xFinal, xValue, xInverse, xDestroy))                  \
    X(Core, int, sqlite3_get_autocommit, (sqlite3 * a0), (a0))                                               \
    X(Core, int, sqlite3_enable_load_extension, (sqlite3 * db, int onoff), (db, onoff))                      \
    X(Core, int, sqlite3_load_extension,                                                                     \
      (sqlite3 * db, const char* zFile, const char* zProc, char** pzErrMsg), (db, zFile, zProc, pzErrMsg))   \
    X(Core, int, sqlite3_auto_extension, (void (*xEntryPoint)(void)), (xEntryPoint))                         \
    X(Core, void, sqlite3_reset_auto_extension, (void), ())                                                  \
    X(Core, int, sqlite3_threadsafe, (void), ())                                                             \
    X(Core, sqlite3_mutex*, sqlite3_db_mutex, (sqlite3 * db), (db))                                          \
    X(Core, void, sqlite3_mutex_enter, (sqlite3_mutex * a0), (a0))                                           \
    X(Core, void, sqlite3_mutex_leave, (sqlite3_mutex * a0), (a0))                                           \
    X(Core, int, sqlite3_db_readonly, (sqlite3 * db, const char* zDbName), (db, zDbName))

// Entries here carry capability features instead of Core, and entries sharing a feature belong
// together, as sqlite3_next_stmt and sqlite3_sql do under StatementList. Parameters and arguments
// stand in parentheses so that their commas do not split the macro call: an X that writes return
// type, name and parameters turns the first entry into int sqlite3_close_v2(sqlite3 * a0). The
// argument list must repeat the parameter names in order, with () for (void). Only X is used, but
// V stays so that all three lists take the same pair of macros.
#define DORVANE_SQLITE3_OPTIONAL_ENTRIES(X, V)                                                               \
    X(CloseV2, int, sqlite3_close_v2, (sqlite3 * a0), (a0))                                                  \
    X(ErrorOffset, int, sqlite3_error_offset, (sqlite3 * db), (db))                                          \
    X(StatementList, sqlite3_stmt*, sqlite3_next_stmt, (sqlite3 * pDb, sqlite3_stmt * pStmt), (pDb, pStmt))  \
    X(StatementList, const char*, sqlite3_sql, (sqlite3_stmt * pStmt), (pStmt))                              \
    X(StatementBusy, int, sqlite3_stmt_busy, (sqlite3_stmt * a0), (a0))                                      \
    X(Authorizer, int, sqlite3_set_authorizer,                                                               \
      (sqlite3 * a0, int (*xAuth)(void*, int, const char*, const char*, const char*, const char*),           \
       void* pUserData),                                                                                     \
      (a0, xAuth, pUserData))                                                                                \
    X(ExtendedErrorCode, int, sqlite3_extended_errcode, (sqlite3 * db), (db))                                \
    X(Changes64, sqlite3_int64, sqlite3_changes64, (sqlite3 * a0), (a0))                                     \
    X(Changes64, sqlite3_int64, sqlite3_total_changes64, (sqlite3 * a0), (a0))                               \
    X(BuildFacts, int, sqlite3_libversion_number, (void), ())                                                \
    X(BuildFacts, int, sqlite3_compileoption_used, (const char* zOptName), (zOptName))                       \
    X(DatabaseFileName, const char*, sqlite3_db_filename, (sqlite3 * db, const char* zDbName), (db, zDbName))

// Resolved in the order written, like the other lists. Every line but the last needs its trailing
// backslash, and a // comment must not be put inside, as it would swallow the rest of the joined
// list. Encryption entries act on a connection, while the EncryptionV2 ones also take a database
// name, so an engine may offer one pair without the other. Among the column metadata entries, the
// UTF-16 table and origin names are tagged ColumnMetadata and the other four ColumnMetadataOther;
// choose the tag deliberately when adding one. The recover entries need only pointers to the type
// declared above.
#define DORVANE_SQLITE3_LATE_ENTRIES(X, V)                                                                   \
    X(Backup, sqlite3_backup*, sqlite3_backup_init,                                                          \
      (sqlite3 * pDest, const char* zDestName, sqlite3* pSource, const char* zSourceName),                   \
      (pDest, zDestName, pSource, zSourceName))                                                              \
    X(Backup, int, sqlite3_backup_step, (sqlite3_backup * p, int nPage), (p, nPage))                         \
    X(Backup, int, sqlite3_backup_finish, (sqlite3_backup * p), (p))                                         \
    X(Backup, int, sqlite3_backup_remaining, (sqlite3_backup * p), (p))                                      \
    X(Backup, int, sqlite3_backup_pagecount, (sqlite3_backup * p), (p))                                      \
    X(Encryption, int, sqlite3_key, (sqlite3 * db, const void* pKey, int nKey), (db, pKey, nKey))            \
    X(Encryption, int, sqlite3_rekey, (sqlite3 * db, const void* pKey, int nKey), (db, pKey, nKey))          \
    X(EncryptionV2, int, sqlite3_key_v2, (sqlite3 * db, const char* zDbName, const void* pKey, int nKey),    \
      (db, zDbName, pKey, nKey))                                                                             \
    X(EncryptionV2, int, sqlite3_rekey_v2, (sqlite3 * db, const char* zDbName, const void* pKey, int nKey),  \
      (db, zDbName, pKey, nKey))                                                                             \
    X(Profile, void*, sqlite3_profile,                                                                       \
      (sqlite3 * a0, void (*xProfile)(void*, const char*, sqlite3_uint64), void* a2), (a0, xProfile, a2))    \
    X(TransactionState, int, sqlite3_txn_state, (sqlite3 * a0, const char* zSchema), (a0, zSchema))          \
    X(Keywords, int, sqlite3_keyword_count, (void), ())                                                      \
    X(Keywords, int, sqlite3_keyword_name, (int a0, const char** a1, int* a2), (a0, a1, a2))                 \
    X(Keywords, int, sqlite3_keyword_check, (const char* a0, int a1), (a0, a1))                              \
    X(Recover, sqlite3_recover*, sqlite3_recover_init, (sqlite3 * db, const char* zDb, const char* zUri),    \
      (db, zDb, zUri))                                                                                       \
    X(Recover, sqlite3_recover*, sqlite3_recover_init_sql,                                                   \
      (sqlite3 * db, const char* zDb, int (*xSql)(void*, const char*), void* pCtx), (db, zDb, xSql, pCtx))   \
    X(Recover, int, sqlite3_recover_config, (sqlite3_recover * p, int op, void* pArg), (p, op, pArg))        \
    X(Recover, int, sqlite3_recover_step, (sqlite3_recover * p), (p))                                        \
    X(Recover, int, sqlite3_recover_run, (sqlite3_recover * p), (p))                                         \
    X(Recover, const char*, sqlite3_recover_errmsg, (sqlite3_recover * p), (p))                              \
    X(Recover, int, sqlite3_recover_errcode, (sqlite3_recover * p), (p))                                     \
    X(Recover, int, sqlite3_recover_finish, (sqlite3_recover * p), (p))                                      \
    X(ColumnMetadataOther, const char*, sqlite3_column_database_name, (sqlite3_stmt * a0, int a1), (a0, a1)) \
    X(ColumnMetadataOther, const void*, sqlite3_column_database_name16, (sqlite3_stmt * a0, int a1),         \
      (a0, a1))                                                                                              \
    X(ColumnMetadataOther, const char*, sqlite3_column_table_name, (sqlite3_stmt * a0, int a1), (a0, a1))    \
    X(ColumnMetadata, const void*, sqlite3_column_table_name16, (sqlite3_stmt * a0, int a1), (a0, a1))       \
    X(ColumnMetadataOther, const char*, sqlite3_column_origin_name, (sqlite3_stmt * a0, int a1), (a0, a1))   \
    X(ColumnMetadata, const void*, sqlite3_column_origin_name16, (sqlite3_stmt * a0, int a1), (a0, a1))
