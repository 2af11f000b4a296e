#include "Kiv.Data.TextParser.h"

#include <cstring>

namespace {

// Where a line-end code unit lies in the encoding, by its width and byte order.
struct TUnitLayout
{
    int Width = 1;
    int Offset = 0; // of the significant byte within a unit
};

TUnitLayout UnitLayout(const TEncoding& encoding)
{
    switch (encoding.CodePage()) {
    case TEncoding::CodePageUTF16LE:
        return {2, 0};
    case TEncoding::CodePageUTF16BE:
        return {2, 1};
    case TEncoding::CodePageUTF32LE:
        return {4, 0};
    case TEncoding::CodePageUTF32BE:
        return {4, 3};
    default:
        return {1, 0};
    }
}

} // namespace

bool HoldsOnlyLoneCRLineEnds(QIODevice& stream, const TEncoding& encoding)
{
    if (stream.isSequential())
        return false;
    const qint64 start = stream.pos();
    const TUnitLayout layout = UnitLayout(encoding);
    constexpr qint64 BlockSize = 65536; // a multiple of every unit width
    QByteArray block(BlockSize, Qt::Uninitialized);
    bool cr = false;
    bool lf = false;
    while (!lf) {
        const qint64 read = stream.read(block.data(), BlockSize);
        if (read <= 0)
            break;
        const char* data = block.constData();
        if (layout.Width == 1) {
            lf = std::memchr(data, '\n', std::size_t(read)) != nullptr;
            cr = cr || std::memchr(data, '\r', std::size_t(read)) != nullptr;
            continue;
        }
        for (qint64 i = 0; i + layout.Width <= read; i += layout.Width) {
            const char* unit = data + i;
            const char significant = unit[layout.Offset];
            if (significant != '\n' && significant != '\r')
                continue;
            bool otherBytesZero = true;
            for (int b = 0; b < layout.Width; ++b)
                otherBytesZero = otherBytesZero && (b == layout.Offset || unit[b] == 0);
            if (!otherBytesZero)
                continue;
            if (significant == '\n') {
                lf = true;
                break;
            }
            cr = true;
        }
    }
    stream.seek(start);
    return cr && !lf;
}

TTextParser::TTextParser(QIODevice& stream, const TEncoding& encoding)
    : FLoneCRBreaks(HoldsOnlyLoneCRLineEnds(stream, encoding)), FBuffer(stream, encoding)
{}
