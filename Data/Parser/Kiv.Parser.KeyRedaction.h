// Keeps encryption keys out of SQL text that leaves the connection: every path that
// logs, shows or reports SQL (error parameters, the SQL log, the run log) passes the
// text through RedactEncryptionKeys first. Stateless; any thread.
#pragma once

#include <QString>

// The text a key is replaced with.
inline constexpr char16_t RedactedKeyText[] = u"'***'";

// sql with the value of every ATTACH ... KEY clause and of every PRAGMA key, rekey,
// hexkey, hexrekey, textkey and textrekey (with or without a schema, "=" or parentheses)
// replaced by '***'; all other text, comments and line breaks stay as they were. Works
// on incomplete and invalid SQL too: what follows the key word up to the end of its
// statement counts as the key.
[[nodiscard]] QString RedactEncryptionKeys(const QString& sql);
