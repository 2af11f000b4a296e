// What the SQLite access benchmarks share: the large five-column table built once into a
// file kept in the temporary folder, and the bare loops that read rows through the same
// resolved entry points the program uses.
#pragma once

#include "Kiv.SQLite3.Database.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

inline constexpr int BenchWindowSize = 512;

// The driver of the system engine, loaded once; null when it cannot be loaded.
[[nodiscard]] TSQLite3Driver* BenchEngineDriver();

// The database file at path, built on first use and kept for later runs: fill runs on a new
// UTF-8 file of 4096-byte pages made under a temporary name, which is renamed when complete,
// so an interrupted build never leaves a short file behind.
[[nodiscard]] QString CachedBenchFile(TSQLite3Driver* driver, const QString& path,
                                      const std::function<void(TDLSQLiteDatabase&)>& fill);

// The file of t(id integer primary key, a integer, b real, c text, d blob) with rows rows,
// built on first use (under a temporary name, renamed when complete) and kept for later
// runs. Every thousandth key is skipped, so the keys have gaps and far jumps need the
// ladder. Benchmarks that write to it name a stem of their own, so they get a file apart.
[[nodiscard]] QString CachedBenchTable(TSQLite3Driver* driver, std::int64_t rows,
                                       const QString& stem = QStringLiteral("pager"));

// The same five columns with rows rows shaped like users' data (keys 1..rows): two-line and
// non-ASCII texts, empty texts, a 64 KiB text every 100,000th row, NULL and short blobs.
// Built on first use and kept, as CachedBenchTable.
[[nodiscard]] QString CachedUserShapedTable(TSQLite3Driver* driver, std::int64_t rows);

// Reads every column of the current row by its storage class, as the record loader does;
// answers a sum so nothing is optimised away.
[[nodiscard]] std::int64_t ReadRowByStorageClass(TSQLite3Driver& driver, sqlite3_stmt* stmt, int columns);

// The bare open: open the file read-write, make the settings the program must make
// (defensive mode, progress handler, busy timeout, foreign keys), read the schema once to
// find out the file is a database. Null, with the state skipped, when that fails.
[[nodiscard]] sqlite3* BareOpen(benchmark::State& state, TSQLite3Driver& driver, const QByteArray& path);

// The bare window: prepare sql, bind key to parameter 1 when given, step up to
// BenchWindowSize rows reading each by storage class, finalize. Answers the rows read.
int BareWindow(TSQLite3Driver& driver, sqlite3* db, const QByteArray& sql, const std::int64_t* key,
               std::int64_t& sum);
