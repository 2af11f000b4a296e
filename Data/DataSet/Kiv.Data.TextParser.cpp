#include "Kiv.Data.TextParser.h"

#include "Kiv.DataSet.Data.h"

#include <algorithm>
#include <cstring>
#include <limits>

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

void TTextParser::NoteReplaced()
{
    if (!FBuffer.LastCharReplaced())
        return;
    if (FReplacedCount > 0 && FReplacedLine == FLine) {
        ++FReplacedCount;
        return;
    }
    if (FReplacedCount > 0)
        ReportReplaced();
    FReplacedLine = FLine;
    FReplacedColumn = FColumn;
    FReplacedCount = 1;
}

void TTextParser::ReportReplaced()
{
    FWarnings.append(
        FReplacedCount == 1
            ? Format(QStringLiteral("Line %d, column %d: a byte sequence that is not valid in the "
                                    "text's encoding was read as U+FFFD"),
                     {FReplacedLine, FReplacedColumn})
            : Format(QStringLiteral("Line %d, column %d: %d byte sequences that are not valid in the "
                                    "text's encoding were read as U+FFFD"),
                     {FReplacedLine, FReplacedColumn, FReplacedCount}));
    FReplacedCount = 0;
}

void TTextParser::StopAtNul()
{
    FWarnings.append(
        Format(QStringLiteral("Line %d, column %d: the text ends at a NUL character; the %d bytes "
                              "after it were not read"),
               {FLine, FColumn, FBuffer.BytesLeft()}));
}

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

// --- TTextRow ------------------------------------------------------------------------

namespace {

// UTF-8 in which a lone surrogate stands as its own 3-byte sequence, to UTF-16, every
// character kept.
QString SurrogateUtf8ToString(std::string_view bytes)
{
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    text.truncate(
        qsizetype(Utf8ToUtf16Units(bytes.data(), bytes.size(), reinterpret_cast<char16_t*>(text.data()))));
    return text;
}

} // namespace

TTextRow::TTextRow(const TTextRow& other) : FCount(other.FCount), FCapacity(other.FCapacity)
{
    if (other.FCapacity > 0) {
        FData = std::make_unique_for_overwrite<char[]>(other.FCapacity);
        std::memcpy(FData.get(), other.FData.get(), other.FCapacity);
    }
}

TTextRow& TTextRow::operator=(const TTextRow& other)
{
    if (this != &other)
        *this = TTextRow(other);
    return *this;
}

void TTextRow::Assign(const std::vector<std::uint64_t>& ends, std::string_view bytes)
{
    const bool wide = bytes.size() > NarrowEndMask;
    const std::size_t size = ends.size() * (wide ? 8 : 4) + bytes.size();
    if (size > std::numeric_limits<std::uint32_t>::max() || ends.size() > CountMask)
        throw EReadError(QStringLiteral("A row of more than 4 GiB cannot be read"));
    if (size > FCapacity || FCapacity > 2 * size + 64) {
        // Exact room: a kept row holds no spare bytes; a reused one shrinks after a giant.
        FData = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size, 1));
        FCapacity = std::uint32_t(std::max<std::size_t>(size, 1));
    }
    char* out = FData.get();
    if (wide) {
        std::memcpy(out, ends.data(), ends.size() * 8);
        out += ends.size() * 8;
    } else {
        for (const std::uint64_t end : ends) {
            const auto entry =
                std::uint32_t(end & EndMask) | std::uint32_t((end & (NullBit | LoneBit)) >> 32);
            std::memcpy(out, &entry, 4);
            out += 4;
        }
    }
    if (!bytes.empty())
        std::memcpy(out, bytes.data(), bytes.size());
    FCount = std::uint32_t(ends.size()) | (wide ? WideBit : 0);
}

void TTextRow::AssignBlock(std::uint32_t countWord, std::string_view block)
{
    const std::size_t size = block.size();
    if (size > FCapacity || FCapacity > 2 * size + 64) {
        FData = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size, 1));
        FCapacity = std::uint32_t(std::max<std::size_t>(size, 1));
    }
    if (size > 0)
        std::memcpy(FData.get(), block.data(), size);
    FCount = countWord;
}

QString TTextRow::Text(std::size_t i) const
{
    if (IsNull(i))
        return {};
    const std::string_view bytes = Utf8(i);
    // fromUtf8 would drop a leading U+FEFF, which is data here.
    if (HasLoneSurrogate(i) || bytes.starts_with("\xEF\xBB\xBF"))
        return SurrogateUtf8ToString(bytes);
    // An empty value is an empty text, never the null one.
    return bytes.empty() ? QStringLiteral("") : QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

TVariant TTextRow::Value(std::size_t i) const
{
    return IsNull(i) ? TVariant::Null() : TVariant(Text(i));
}

void TTextRow::ToVariants(TVariantArray& values) const
{
    values.clear();
    values.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        values.push_back(Value(i));
}

// --- TTextParser::TRowSink -----------------------------------------------------------

void TTextParser::TRowSink::PutThree(char16_t u)
{
    std::string& out = FParser.FRowBytes;
    out.push_back(char(0xE0 | (u >> 12)));
    out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(char(0x80 | (u & 0x3F)));
}

void TTextParser::TRowSink::AppendWide(char16_t u)
{
    std::string& out = FParser.FRowBytes;
    if (FHigh != 0) {
        const char16_t high = FHigh;
        FHigh = 0;
        if (u >= 0xDC00 && u < 0xE000) {
            const char32_t c = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(u) - 0xDC00);
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
            return;
        }
        PutThree(high);
        FLone = true;
    }
    if (u < 0x80) {
        out.push_back(char(u));
    } else if (u < 0x800) {
        out.push_back(char(0xC0 | (u >> 6)));
        out.push_back(char(0x80 | (u & 0x3F)));
    } else if (u >= 0xD800 && u < 0xDC00) {
        FHigh = u;
    } else {
        PutThree(u);
        FLone = FLone || (u >= 0xDC00 && u < 0xE000);
    }
}

void TTextParser::TRowSink::Add(bool asNull)
{
    if (FHigh != 0) {
        PutThree(FHigh);
        FHigh = 0;
        FLone = true;
    }
    const std::size_t end = FParser.FRowBytes.size();
    std::uint64_t entry = end;
    if (asNull && end == FValueStart)
        entry |= TTextRow::NullBit;
    else if (FLone)
        entry |= TTextRow::LoneBit;
    FParser.FRowEnds.push_back(entry);
    FValueStart = end;
    FLone = false;
}
