// Values as SQLite literal text and back: bytes as x'..' hex literals, floats in a form
// the engine reads back exactly, texts as string literals, and the bytes an SQL-style
// literal stands for (also how a typed encryption key becomes key bytes).
// Free functions without state; any thread.
#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>

// Pairs of hex digits ("0"-"9", "A"-"F", "a"-"f") as bytes. Raises EConvertError
// "Conversion error hex to string" for an odd length or a character that is no hex digit.
[[nodiscard]] QByteArray HexToBytes(const QString& text);

// At least three characters, starting with x' or X' and ending with a single quote.
[[nodiscard]] bool IsSQLHexLiteral(const QString& text);

// The bytes an SQL-style literal means: an x'..' literal decoded (raises as HexToBytes),
// a text in single quotes the UTF-8 bytes between them (a doubled quote stays two
// quotes, as keys set earlier were taken), any other text its UTF-8 bytes.
[[nodiscard]] QByteArray SQLLiteralToBytes(const QString& text);

// x'..' with upper-case hex digits; no bytes give '' (BytesToSQLLiteral) or x''.
[[nodiscard]] QString BytesToSQLLiteral(const QByteArray& bytes);
[[nodiscard]] QString BytesToSQLHexLiteral(const QByteArray& bytes);
// The GUID's 16 bytes in their in-memory order as an x'..' literal.
[[nodiscard]] QString GuidToSQLHexLiteral(const QUuid& guid);

// A float the engine reads back as the same REAL: the shortest round-trip digits with
// "." and at least one of ".", "e", "E" where every engine reads those digits exactly;
// otherwise the exact binary value as an integer times powers of two, such as
// (3602879701896397.0/36028797018963968). NaN gives null, the infinities 9.0e+999 and
// -9.0e+999.
[[nodiscard]] QString FloatToSQLText(double value);

// text with every lone UTF-16 surrogate replaced by U+FFFD: the engine's UTF-16 reader
// takes the unit after a lone surrogate into it, which would swallow a closing quote.
// Well-formed texts come back shared. Every text written into SQL passes through it.
[[nodiscard]] QString ReplaceLoneSurrogates(const QString& text);

// A text as a string literal: single quotes around, inner quotes doubled, lone
// surrogates replaced. NUL characters, which end a literal inside the engine, are put
// back by one replace() of a private-use character the text does not hold:
// replace('a\uE000b', char(57344), char(0)).
[[nodiscard]] QString TextToSQLLiteral(const QString& text);
