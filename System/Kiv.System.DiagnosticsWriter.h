// Run-log writer: the lowest way into this run's log. Each append writes once, so the
// text is in the file before the caller goes on; nothing here raises or reports a failure.
#pragma once

#include <QString>

#include <cstddef>

// Makes name the run log; an empty name stops all writing. Called by the diagnostics
// settings at start-up (before any other thread writes) and cleared at finalization.
void SetDiagnosticsFileName(const QString& name);

inline constexpr std::size_t DiagnosticsTimestampLength = 25;

// The current local time as "yyyy-mm-dd hh:nn:ss.zzz" followed by two blanks.
[[nodiscard]] QString DiagnosticsTimestamp();
// The same written into buffer (DiagnosticsTimestampLength characters, the count returned);
// the time zone is asked once per quarter hour, not for every line. Any thread.
std::size_t WriteLocalTimestamp(char* buffer);

// Appends text as UTF-8 without a byte-order mark; creates the file when missing. Does
// nothing for an empty text or without a target; every error is ignored, but false tells
// that the file could not be opened (its folder may be gone). Any thread; keeps the file
// open between appends, under a lock.
bool AppendDiagnosticsText(const QString& text) noexcept;

// The async-signal-safe forms, for fatal-signal handlers: no allocation, no locks, no
// formatting routines. AppendDiagnosticsBytes appends size bytes; WriteDiagnosticsTimestamp
// writes the 25 characters of DiagnosticsTimestamp into buffer and returns that count
// (local time at the UTC offset of the last SetDiagnosticsFileName).
bool AppendDiagnosticsBytes(const char* bytes, std::size_t size) noexcept;
std::size_t WriteDiagnosticsTimestamp(char* buffer) noexcept;

// Module steps: initialization does nothing, finalization clears the target.
void FinalizeDiagnosticsWriter();
