// Fills a table item from a CREATE TABLE statement, for round trips through the generator:
// names unquoted one level, texts as written, keys and constraints in their declared form.
#pragma once

#include "Kiv.SQLite3.Metadata.h"

// Throws the parser's error when sql is not one CREATE TABLE statement.
[[nodiscard]] TOwned<TSQLiteTableInfo> LoadTableForTest(const QString& sql);
