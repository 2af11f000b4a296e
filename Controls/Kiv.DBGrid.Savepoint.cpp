/*
 * Wraps a set of database changes in a savepoint and undoes them when one throws. The path forks
 * on whether a connection was given and whether a transaction was already open. On failure the
 * caller's clean-up comes before the rollback, and a std::exception from either step is logged, so
 * that the first error reaches the caller.
 */
#include "Kiv.DBGrid.Savepoint.h"

#include "Kiv.SQLite3.Database.h"

#include "Kiv.System.Logging.h"

#include <exception>

namespace {

void RunBeforeRollback(const std::function<void()>& beforeRollback) noexcept
{
    if (!beforeRollback)
        return;
    try {
        beforeRollback();
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("Could not undo a pending change"), QString::fromUtf8(e.what()));
    }
}

} // namespace

void RunInSavepoint(TDLSQLiteDatabase* db, const QString& name, const std::function<void()>& body,
                    const std::function<void()>& beforeRollback)
{
    if (!db) {
        try {
            body();
        } catch (...) {
            RunBeforeRollback(beforeRollback);
            throw;
        }
        return;
    }
    // Read before the savepoint, which opens a transaction itself when none is open.
    const bool wasInTransaction = db->InTransaction();
    db->Execute(QStringLiteral("savepoint ") + name);
    try {
        body();
        db->Execute(QStringLiteral("release savepoint ") + name);
    } catch (...) {
        RunBeforeRollback(beforeRollback);
        try {
            // SQLite ends the whole transaction itself on some errors; the savepoint is then gone
            // and going back to it would fail.
            if (db->InTransaction()) {
                if (wasInTransaction) {
                    db->Execute(QStringLiteral("rollback to savepoint ") + name);
                    // Going back keeps the savepoint on the stack; repeated failures would
                    // pile them up inside the user's transaction.
                    db->Execute(QStringLiteral("release savepoint ") + name);
                } else {
                    db->Rollback();
                }
            }
        } catch (const std::exception& e) {
            TLogging::Log(QStringLiteral("Could not roll back savepoint ") + name,
                          QString::fromUtf8(e.what()));
        }
        throw;
    }
}
