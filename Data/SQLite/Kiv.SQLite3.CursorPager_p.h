// What the pager's two source files share beyond the pager's own header.
#pragma once

#include "Kiv.SQLite3.Database.h"

// Gives stmt, unless empty, to the connection's spare statements for its next user of the
// same text, when the connection is still the one handle names; stmt is empty afterwards
// either way. Never raises: a statement not kept is only compiled again.
void HandOverPagerStatement(TDLSQLiteDatabase& database, sqlite3* handle, TSQLite3Statement& stmt) noexcept;
