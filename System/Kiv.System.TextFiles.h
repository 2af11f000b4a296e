// Whole text files: load in a given or detected encoding, save with the encoding's
// preamble, and a file's size. The editors, the memo view and the transfer wizard
// load and save scripts with these. Any thread; errors are exceptions with the text shown.
#pragma once

#include "Kiv.System.SysUtils.h"
#include "Kiv.System.TextEncoding.h"

#include <QIODevice>
#include <QString>

#include <cstdint>

// A file that could not be opened for reading.
class EFOpenError : public Exception
{
public:
    using Exception::Exception;
};

// A file that could not be created or written.
class EFCreateError : public Exception
{
public:
    using Exception::Exception;
};

// Every byte from the stream's position to its end, decoded; a leading preamble of the
// encoding is skipped. Undecodable bytes become U+FFFD. Raises EReadError (from the
// text buffers) when the stream cannot be read.
[[nodiscard]] QString LoadTextFromStream(QIODevice& stream, const TEncoding& encoding);
// With no encoding it is detected with DetectFileEncoding. Raises EFOpenError
// "Cannot open file "<name>". <reason>".
[[nodiscard]] QString LoadTextFileWithEncoding(const QString& fileName, const TEncoding* encoding);
[[nodiscard]] QString LoadTextFile(const QString& fileName);

// Encodes text (UTF-8 with no encoding); writes nothing at all for an empty result,
// otherwise the preamble and then the bytes. Raises EFCreateError when writing fails.
void SaveTextToStream(const QString& text, QIODevice& stream, const TEncoding* encoding);
// Whether the encoding holds every character of text: false when writing it would put a
// substitute in place of a character the code page lacks (or of a lone surrogate).
[[nodiscard]] bool CanEncodeText(const QString& text, const TEncoding& encoding);

// Replaces the file's content as a whole: the old content stays when writing fails.
// Raises EFCreateError "Cannot create file "<name>". <reason>".
void SaveTextFileWithEncoding(const QString& text, const QString& fileName, const TEncoding* encoding);

// The size in bytes of the named file; 0 when there is no such file (or it is a folder).
[[nodiscard]] std::int64_t FileSizeOf(const QString& fileName);
