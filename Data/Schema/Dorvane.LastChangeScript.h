// The last change script applied to each table, view or virtual table during this run,
// with a comment on how it went, kept for the whole process so that it outlives the
// schema refresh that follows the change. Nothing is written to disk. Any thread.
#pragma once

#include <QString>

// The store key: ASCII-lowered alias, U+0001, ASCII-lowered object name (the engine
// folds ASCII letters only, so "Ä" and "ä" stay two objects).
[[nodiscard]] QString LastChangeScriptKey(const QString& databaseAlias, const QString& objectName);
// Stores the script, or removes the entry when the script is blank; an object name that
// is blank stores nothing.
void StoreLastChangeScript(const QString& databaseAlias, const QString& objectName, const QString& script);
// The stored script, or empty.
[[nodiscard]] QString LoadLastChangeScript(const QString& databaseAlias, const QString& objectName);
// The comment that follows an applied script: the error as comment lines, or the
// success line.
[[nodiscard]] QString FormatScriptOutcome(const QString& errorMessage);
// Every line of text as an SQL line comment, each ending with CR LF.
[[nodiscard]] QString CommentLines(const QString& text);
