// Keeps the diagnostics folder from growing without end: the start-up purge (newest 10 run
// logs, each cut to its last 256 KiB once above 1 MiB), the clear command and the size
// summary of the options page. Every routine swallows its errors.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// True for a file name of at least 22 characters with the extension ".log" (any case),
// holding "_p" and starting with a digit 1 to 9.
[[nodiscard]] bool IsRunLogName(const QString& path);
// Adds the full path of every file (not folder) of the diagnostics folder.
void ListDiagnosticsFiles(QStringList& list);
// The size of the file at path, 0 when there is none.
[[nodiscard]] std::int64_t FileSizeByName(const QString& path);

// A log above 1 MiB becomes a header line plus its last 256 KiB from the first whole line
// on. The cut copy is written next to it and renamed over it, so a failure at any step
// leaves the log as it was.
void TrimRunLog(const QString& path);
// Deletes the oldest run logs (by name, which starts with the start time) beyond count,
// each with its ".bugreport.txt" file.
void KeepNewestRunLogs(int count);
// KeepNewestRunLogs(10), then trims every run log but this run's.
void PurgeDiagnostics();
// Deletes every file of the diagnostics folder except this run's log while logging is on.
void ClearDiagnostics();
// "Nothing yet", or the total size ("512 bytes", "2.5 KB", "1.3 MB"; the locale's decimal
// separator) followed by " in 1 file" or " in N files".
[[nodiscard]] QString GetDiagnosticsSizeText();
