// What the pager's two source files share beyond the pager's own header.
#pragma once

#include "Kiv.SQLite3.Database.h"

// Gives stmt, unless empty, to the connection's spare statements for its next user of the
// same text, when the connection is still the one handle names; stmt is empty afterwards
// either way. Never raises: a statement not kept is only compiled again.
void HandOverPagerStatement(TDLSQLiteDatabase& database, sqlite3* handle, TSQLite3Statement& stmt) noexcept;

// The connection's lock, held while one row is stepped to and read: the engine calls for
// the step, the key and the values find it taken by this thread and skip the atomic round
// trip each would make. The engine holds the same lock through the whole step, callbacks
// included, so nothing waits on it that did not wait before.
class TPagerRowLock
{
public:
    TPagerRowLock(TSQLite3Driver& driver, sqlite3* db) noexcept
        : FDriver(driver), FLock(db ? driver.sqlite3_db_mutex(db) : nullptr)
    {
        FDriver.sqlite3_mutex_enter(FLock);
    }
    ~TPagerRowLock() { FDriver.sqlite3_mutex_leave(FLock); }
    TPagerRowLock(const TPagerRowLock&) = delete;
    TPagerRowLock& operator=(const TPagerRowLock&) = delete;

private:
    TSQLite3Driver& FDriver;
    sqlite3_mutex* FLock;
};
