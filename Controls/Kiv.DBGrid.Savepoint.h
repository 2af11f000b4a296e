// A change made by several statements as one step: the statements run inside a named
// savepoint, so a failure part way leaves the database as it was, whether or not the user
// had a transaction open.
#pragma once

#include <QString>

#include <functional>

class TDLSQLiteDatabase;

// Runs body inside "savepoint <name>" on db and releases the savepoint afterwards. When
// body (or the release) raises: beforeRollback runs first (cancel a pending edit there),
// then, when the connection is still in a transaction, it goes back to the savepoint and
// drops it when a transaction was open before the call, or rolls the whole transaction
// back when the savepoint opened it; the error is raised again. A failure of the rollback
// itself is logged, never reported in place of the first error. Without db, body runs
// without savepoint (beforeRollback still runs on failure). name must be a plain
// identifier. Main thread.
void RunInSavepoint(TDLSQLiteDatabase* db, const QString& name, const std::function<void()>& body,
                    const std::function<void()>& beforeRollback = {});
