// The encoding detector that asks the uchardet charset-detection library, with a
// correction for single-byte text it takes for UTF-16. Registered at start-up in
// place of the base detector.
#pragma once

#include "Kiv.System.Encoding.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

class TEncodingDetectorUchardet : public TEncodingDetector
{
public:
    // An empty stream answers UTF-8; otherwise the detected code page's encoding.
    [[nodiscard]] TEncoding GetStreamEncoding(QIODevice& stream) const override;
    // A missing or unreadable file answers UTF-8.
    [[nodiscard]] TEncoding GetFileEncoding(const QString& fileName) const override;
    // As the stream form, and a UTF-32 answer becomes UTF-16 little endian.
    [[nodiscard]] TEncoding GetBytesEncoding(QByteArrayView buffer) const override;

    static const TEncodingDetectorUchardet& Instance();
};

// The detected code page of a buffer: 65001 for a null buffer, -1 when the library is
// unsure. UTF-16 answers become 1252 when the line breaks say single-byte text.
[[nodiscard]] int DetectCharsetInfo(const char* buffer, qsizetype length);
// The same over at most the first 1000000 bytes from the stream's position (not restored).
[[nodiscard]] int DetectStreamCharsetInfo(QIODevice& stream);
// True when carriage returns mostly follow non-zero ASCII bytes, as in single-byte text,
// rather than zero bytes, as in UTF-16.
[[nodiscard]] bool HasSingleByteLineBreaks(const char* buffer, qsizetype length);
// The encoding of the code page, or the system's ANSI encoding when there is none.
[[nodiscard]] TEncoding EncodingFromCodePage(int codePage);

void InitializeEncodingUchardet();
