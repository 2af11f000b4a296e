// Small tools the shell shares about files: the database extension and dialog filter,
// whether a file is a database or a script, the most-recent lists, the BEGIN test of a
// script file, typed SQL literals as values, and a whitespace-tolerant text search.
#pragma once

#include "Kiv.System.Variants.h"

#include <QString>
#include <QStringList>

class TEncoding;

// The entries sorted ignoring letter case, each once (the first spelling kept): how
// extension lists are kept.
[[nodiscard]] QStringList SortedExtensionList(const QStringList& extensions);

// ".db3": new databases, backups and vacuum-into files.
[[nodiscard]] QString DefaultDatabaseExtension();

// The open and save dialogs' filter in Qt's form: "SQLite database files (" + the
// patterns + ");;All files (*)". The patterns are "*" + each extension of both lists,
// sorted ignoring case, each once, separated by blanks (Qt reads them that way).
[[nodiscard]] QString BuildDatabaseFileFilter(const QStringList& associatedExtensions,
                                              const QStringList& defaultExtensions);

// The same for this program's associations and the settings' DefaultDBExtensions; raises
// "Service factory not found for …" before the settings are registered. Main thread.
[[nodiscard]] QString BuildDatabaseFileFilter();

// The extension is ".sql", ignoring case.
[[nodiscard]] bool IsSQLScriptFile(const QString& fileName);
// The extension is ".db3", ".db" or ".sqlite" or one of associatedExtensions (letter case
// ignored), or else the file's header says SQLite 3. Any thread.
[[nodiscard]] bool IsSQLiteDatabaseFile(const QString& fileName, const QStringList& associatedExtensions);

// The same with this program's associations.
[[nodiscard]] bool IsSQLiteDatabaseFile(const QString& fileName);

// Moves or inserts item at the front, at most 10 entries kept; nothing for an empty item.
// Entries compare exactly: "A.db" and "a.db" are two files.
void AddToRecentList(const QString& item, QStringList& list);

// Whether a statement of the script file is BEGIN, the last one included. Files up to
// 0x9FFFFF bytes are read whole (encoding by their byte-order mark, else detected);
// larger ones in chunks of 0x40000 characters in the given encoding. Raises EFOpenError
// when the file cannot be opened. Any thread.
[[nodiscard]] bool ScriptFileHasBegin(const QString& fileName, const TEncoding& encoding);

// At least two characters, starting with "0", and the second is neither "." nor the
// locale's decimal separator.
[[nodiscard]] bool StartsWithLeadingZero(const QString& text);

// A value typed as an SQL literal: NULL (any case) as Null; 'text' as the text with
// doubled quotes undoubled; x'hex' as bytes (raises EConvertError for bad hex); a number
// with leading zeros as text; a 32-bit, else 64-bit integer; a float in SQL form ("."),
// else in the default locale's form; anything else as text.
[[nodiscard]] TVariant SQLLiteralToVariant(const QString& text);

struct TWhitespaceMatch
{
    bool Found = false;
    int MatchStart = 0; // 1-based position of the first character matched
    int MatchEnd = 0;   // 1-based position of the last character consumed
    int TextPos = 0;    // where the pattern's patternPos matched, 0 when it was not reached
};

// Finds pattern in text from startPos (1-based) on, a run of whitespace in the pattern
// matching any run (or none) in the text; other characters match exactly, case
// included.
[[nodiscard]] TWhitespaceMatch FindTextIgnoringWhitespace(const QString& text, const QString& pattern,
                                                          int startPos, int patternPos);
