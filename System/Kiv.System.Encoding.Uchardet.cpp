/*
 * Works out the encoding of text by running its bytes through uchardet and mapping the reported
 * charset name to a code page. The overrides lead into one another: a file is opened and handled
 * as a stream, a stream is sampled into a buffer, and DetectCharsetInfo answers a code page number
 * for that buffer, or -1. EncodingFromCodePage then turns the number into a TEncoding. The
 * detector takes effect once InitializeEncodingUchardet has registered the shared instance.
 */
#include "Kiv.System.Encoding.Uchardet.h"

#include <QFile>

#include <memory>

#include <uchardet.h>

namespace {

// Bounds the memory and time spent on a large stream. Bytes after this point have no influence on
// the answer.
constexpr qsizetype MaxDetectionBytes = 1000000;

// Lets unique_ptr release the C handle on each return path of DetectCharsetInfo.
struct TUchardetDeleter
{
    void operator()(uchardet_t detector) const noexcept { uchardet_delete(detector); }
};

// uchardet names UTF-16 and UTF-32 without their byte order; the byte-order mark gives it.
int CodePageOfCharset(const QString& charset, const char* buffer, qsizetype length)
{
    // The length is tested first, so a buffer shorter than the mark is not read past its end.
    // Sizes are passed explicitly because the UTF-32 mark contains zero bytes, which would end a C
    // string early.
    const auto startsWith = [&](const char* mark, qsizetype size) {
        return length >= size && QByteArrayView(buffer, size) == QByteArrayView(mark, size);
    };
    // ASCII is a subset of UTF-8, so such text decodes the same either way.
    if (charset.compare(u"ASCII", Qt::CaseInsensitive) == 0)
        return TEncoding::CodePageUTF8;
    if (charset.compare(u"UTF-16", Qt::CaseInsensitive) == 0)
        return startsWith("\xFE\xFF", 2) ? TEncoding::CodePageUTF16BE : TEncoding::CodePageUTF16LE;
    if (charset.compare(u"UTF-32", Qt::CaseInsensitive) == 0)
        return startsWith("\x00\x00\xFE\xFF", 4) ? TEncoding::CodePageUTF32BE : TEncoding::CodePageUTF32LE;
    return TEncoding::CodePageOfName(charset);
}

} // namespace

bool HasSingleByteLineBreaks(const char* buffer, qsizetype length)
{
    qsizetype zeroPreceded = 0;
    qsizetype lowPreceded = 0;
    for (qsizetype i = 0; i + 1 < length; ++i) {
        if (buffer[i + 1] != '\r')
            continue;
        const auto before = static_cast<unsigned char>(buffer[i]);
        if (before == 0)
            ++zeroPreceded;
        // Any ASCII byte: line ends in single-byte text follow letters, most above 80.
        if (before < 0x80)
            ++lowPreceded;
    }
    // Zero bytes count in both totals, as 0 is below 0x80. "a\r" in single bytes gives 1 > 0,
    // true; in UTF-16 the byte before '\r' is 0, giving 1 > 10, false. Without carriage returns 0
    // > 0 is false, so a UTF-16 answer stands.
    return lowPreceded > 10 * zeroPreceded;
}

int DetectCharsetInfo(const char* buffer, qsizetype length)
{
    if (!buffer)
        return TEncoding::CodePageUTF8;
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, TUchardetDeleter> detector(uchardet_new());
    if (!detector)
        return -1;
    if (uchardet_handle_data(detector.get(), buffer, static_cast<size_t>(length)) != 0)
        return -1;
    // Tells the library that no more data follows, so it can settle on a charset; the name must be
    // read after this.
    uchardet_data_end(detector.get());
    const int codePage =
        CodePageOfCharset(QString::fromLatin1(uchardet_get_charset(detector.get())), buffer, length);
    if ((codePage == TEncoding::CodePageUTF16LE || codePage == TEncoding::CodePageUTF16BE) &&
        HasSingleByteLineBreaks(buffer, length))
        return TEncoding::CodePageWindows1252;
    return codePage;
}

int DetectStreamCharsetInfo(QIODevice& stream)
{
    const qint64 available = stream.size() - stream.pos();
    if (available <= 0)
        return -1;
    const QByteArray sample = stream.read(std::min<qint64>(available, MaxDetectionBytes));
    return DetectCharsetInfo(sample.constData(), sample.size());
}

TEncoding EncodingFromCodePage(int codePage)
{
    try {
        return TEncoding::GetEncoding(codePage);
    } catch (const EEncodingError&) {
        return TEncoding::ANSI();
    }
}

TEncoding TEncodingDetectorUchardet::GetStreamEncoding(QIODevice& stream) const
{
    // Tests the whole size, not what is left: a non-empty stream standing at its end goes on and
    // gets -1 from DetectStreamCharsetInfo.
    if (stream.size() <= 0)
        return TEncoding::UTF8();
    return EncodingFromCodePage(DetectStreamCharsetInfo(stream));
}

TEncoding TEncodingDetectorUchardet::GetFileEncoding(const QString& fileName) const
{
    QFile file(fileName);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return TEncodingDetector::GetFileEncoding(fileName);
    return GetStreamEncoding(file);
}

// Examines the entire buffer, without the cap that applies to streams. The stream and file forms
// also leave a UTF-32 answer as it is.
TEncoding TEncodingDetectorUchardet::GetBytesEncoding(QByteArrayView buffer) const
{
    if (buffer.size() <= 0)
        return TEncoding::UTF8();
    const TEncoding encoding = EncodingFromCodePage(DetectCharsetInfo(buffer.data(), buffer.size()));
    // Only the UTF-32 forms: GB18030 also reports four bytes and is no UTF-16 text.
    if (encoding.GetMaxByteCount(0) == 4 && (encoding.CodePage() == TEncoding::CodePageUTF32LE ||
                                             encoding.CodePage() == TEncoding::CodePageUTF32BE))
        return TEncoding::Unicode();
    return encoding;
}

const TEncodingDetectorUchardet& TEncodingDetectorUchardet::Instance()
{
    // Lives until the program exits, which matters because the registry keeps only its address.
    static const TEncodingDetectorUchardet instance;
    return instance;
}

void InitializeEncodingUchardet()
{
    RegisterEncodingDetector(TEncodingDetectorUchardet::Instance());
}
