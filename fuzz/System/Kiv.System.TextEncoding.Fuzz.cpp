// Fuzzes decoding: the first byte picks an encoding, the rest is the text. Decoding one
// byte at a time gives exactly what decoding everything at once gives; UTF-8 and UTF-32
// never give a lone surrogate; UTF-8 that needed no replacement encodes back to the same
// bytes. (The text buffer above the decoder allocates a 1 MiB chunk per stream, which
// would slow the target a hundredfold; its tests read one byte at a time instead.)
#include "Kiv.System.TextEncoding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::array<int, 8> CodePages = {65001, 1200, 1201, 12000, 12001, 932, 1252, 28591};

bool HasLoneSurrogate(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int codePage = CodePages[data[0] % CodePages.size()];
    const TEncoding encoding = TEncoding::GetEncoding(codePage);
    const QByteArrayView bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const QString whole = encoding.GetString(bytes);
    TStreamDecoder decoder = encoding.MakeDecoder();
    QString pieces;
    for (const char byte : bytes)
        pieces += decoder.Decode(QByteArrayView(&byte, 1));
    pieces += decoder.Finish();
    if (pieces != whole)
        std::abort();

    const bool unicode = codePage == 65001 || codePage == 12000 || codePage == 12001;
    if (unicode && HasLoneSurrogate(whole))
        std::abort();
    if (codePage == 65001 && !whole.contains(QChar::ReplacementCharacter) && whole.toUtf8() != bytes)
        std::abort();

    return 0;
}
