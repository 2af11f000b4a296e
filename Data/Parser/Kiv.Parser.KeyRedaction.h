// Keeps encryption keys out of SQL text that leaves the connection: every path that
// logs, shows or reports SQL (error parameters, the SQL log, the run log) passes the
// text through RedactEncryptionKeys first. Stateless; any thread.
#pragma once

#include <QString>
#include <QStringList>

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
// A text that MayHoldEncryptionKey turns down comes back unchanged at once.
[[nodiscard]] QString RedactEncryptionKeys(const QString& sql);

// True when text may hold a key: it has "key", "attach" or "pragma" in any case, or a
// "%" (which may encode a URI parameter name).
[[nodiscard]] bool MayHoldEncryptionKey(QStringView text);

// The values RedactEncryptionKeys hides in sql, for finding them again in the engine's
// messages: quoted texts without their quotes, words, and URI key values as written and
// %-decoded.
[[nodiscard]] QStringList EncryptionKeySecrets(const QString& sql);

// fileName with the values of its key, hexkey, textkey and rekey parameters replaced by
// *** when it is a "file:" URI (parameter names %-decoded and compared without case).
[[nodiscard]] QString RedactUriKeys(const QString& fileName);

// The values RedactUriKeys hides in fileName, as written and %-decoded.
[[nodiscard]] QStringList UriKeySecrets(const QString& fileName);

// An engine message made fit to leave the connection: key forms hidden as in SQL, the
// key parameters of every "file:" name in it hidden, and each secret replaced by ***
// wherever it stands, as written, as hexadecimal and as Base64 (and a hexadecimal
// secret also as the text it encodes). Secrets under four characters go only where no
// letter, digit or "_" touches them.
[[nodiscard]] QString RedactKeysInMessage(const QString& message, const QStringList& secrets);
