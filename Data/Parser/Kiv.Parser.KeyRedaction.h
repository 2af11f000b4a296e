// Keeps encryption keys out of SQL text that leaves the connection: every path that
// logs, shows or reports SQL (error parameters, the SQL log, the run log) passes the
// text through RedactEncryptionKeys first. Stateless; any thread.
#pragma once

#include <QString>

// The text a key is replaced with.
inline constexpr char16_t RedactedKeyText[] = u"'***'";

// sql with the value of every ATTACH ... KEY clause and of every PRAGMA key, rekey,
// hexkey, hexrekey, textkey and textrekey (with or without a schema, "=" or parentheses)
// replaced by '***', and the key parameters of quoted URI file names by ***; all other
// text, comments and line breaks stay as they were. Statements are cut by the engine's
// own token rules ($v(;) is one parameter). Works on incomplete and invalid SQL too:
// what follows the key word up to the end of its statement counts as the key, and what
// follows a PRAGMA or ATTACH that cannot be classified (a pragma name that is no plain
// ASCII word, a disguised statement word or KEY, anything after the schema name) counts
// as secret up to the end of sql. Linear in the length of sql.
[[nodiscard]] QString RedactEncryptionKeys(const QString& sql);

// fileName with the values of its key, hexkey, textkey and rekey parameters replaced by
// *** when it is a "file:" URI (parameter names %-decoded and compared without case).
[[nodiscard]] QString RedactUriKeys(const QString& fileName);
