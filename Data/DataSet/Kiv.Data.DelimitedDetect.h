// Detectors that look at a sample of delimited text of any origin and decide its field
// delimiter and its decimal separator, before the grid pastes or the importer reads it.
// Both read from the stream's current position. Any thread, one stream each.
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
