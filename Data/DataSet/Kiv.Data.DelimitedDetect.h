// Guesses, from the first part of a delimited text (a file, the clipboard), which
// character separates its fields and which one its numbers use for decimals, so the grid's
// paste and the importer can read it without asking. Reading starts at the stream's
// current position. Any thread, one stream each.
#pragma once

#include "Kiv.System.TextEncoding.h"

#include <QChar>
#include <QIODevice>

// The delimiter whose rows (at most 256 from the first 200000 bytes) have the most and
// most regular values: ",", ";" and TAB first, then the punctuation in the sample. The
// NUL character when no candidate qualifies or there is no encoding.
[[nodiscard]] QChar DetectDelimiter(QIODevice& stream, const TEncoding* encoding);

// "." or ",": which separator more values of the sample (at most 256 rows of the first
// 1000000 bytes) parse as numbers with. "." at once for the "," delimiter; "," on a tie.
[[nodiscard]] QChar DetectDecimalSeparator(QIODevice& stream, const TEncoding* encoding, QChar delimiter,
                                           bool skipFirstRow);
