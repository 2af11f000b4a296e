/*
 * Reads delimited text into compact rows: one string of UTF-8 bytes plus the offset at which each
 * value ends. For UTF-8 text with an ASCII delimiter, LoadBytes supplies chunks of whole, valid
 * characters and TakeRun copies stretches of them into FRowBytes; TRowSink brings UTF-16 units
 * into the same form. TRowSink::Add closes a value by recording its end in FRowEnds, and
 * CollectedValues packs both buffers into a TTextRow. TVariantArray holds such a row and makes
 * variants of it when Variants is called. StartRow has to run before TakeRun, since it chooses the
 * mode and prepares the stop table.
 */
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
    // Counted from the unit's first byte: a line feed is 0A 00 in UTF-16LE (offset 0) and 00 0A in
    // UTF-16BE (offset 1).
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

// A U+FFFD the decoder put is counted by line; the first one's column is kept.
void TTextParser::NoteReplaced()
{
    // Further replacements on the same line only raise the count, so a line full of bad bytes
    // gives one warning. The first one on another line reports the pending group before starting
    // its own.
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
    // Zero means nothing is pending, so the next replacement starts a new group even on the same
    // line.
    FReplacedCount = 0;
}

void TTextParser::StopAtNul()
{
    std::int64_t left = 0;
    // In bytes mode the unread input lies in three places: the rest of the chunk, the bytes of a
    // character carried over to the next chunk, and what the stream still holds.
    if (FBytesMode) {
        left = std::int64_t(FEnd - FPos + FCarry);
        if (!FStream.isSequential()) {
            left += std::max<std::int64_t>(0, FStream.size() - FStream.pos());
        } else {
            // A sequential stream cannot tell its size, so the rest is read and counted. This uses
            // the stream up.
            QByteArray block(65536, Qt::Uninitialized);
            for (qint64 read = 0; (read = FStream.read(block.data(), block.size())) > 0;)
                left += read;
        }
    } else {
        left = FBuffer.BytesLeft();
    }
    FWarnings.append(
        Format(QStringLiteral("Line %d, column %d: the text ends at a NUL character; the %d bytes "
                              "after it were not read"),
               {FLine, FColumn, left}));
}

// --- Reading UTF-8 bytes -------------------------------------------------------------

namespace {

// How many bytes at the end of data begin a character that the next read completes.
std::size_t UnfinishedTail(const unsigned char* data, std::size_t size)
{
    // Three bytes back are enough, as a character has at most four and an unfinished one lacks at
    // least one. Data ending in E2 82 gives 2, because E2 announces three bytes; data ending in E2
    // 82 AC gives 0.
    for (std::size_t k = 1; k <= std::min<std::size_t>(3, size); ++k) {
        const unsigned char b = data[size - k];
        if (b < 0x80)
            return 0;
        if (b >= 0xC0) {
            const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            return length > k ? k : 0;
        }
    }
    return 0;
}

// The limits of a sequence's second byte by its first, as the decoder of the WHATWG
// Encoding Standard reads UTF-8: no overlong forms, surrogates or values past U+10FFFF.
// Length 0: no first byte of a sequence.
struct TLead
{
    std::size_t Length = 0;
    unsigned char Lower = 0x80;
    unsigned char Upper = 0xBF;
};

TLead LeadOf(unsigned char b)
{
    // C0 and C1 could only begin overlong forms, and F5 and above would pass U+10FFFF, so they
    // fall through to length 0.
    if (b >= 0xC2 && b <= 0xDF)
        return {2};
    // After E0 a second byte below A0 would be overlong; after ED one above 9F would make a
    // surrogate.
    if (b >= 0xE0 && b <= 0xEF)
        return {3, std::uint8_t(b == 0xE0 ? 0xA0 : 0x80), std::uint8_t(b == 0xED ? 0x9F : 0xBF)};
    // After F0 a second byte below 90 would be overlong; after F4 one above 8F would pass
    // U+10FFFF.
    if (b >= 0xF0 && b <= 0xF4)
        return {4, std::uint8_t(b == 0xF0 ? 0x90 : 0x80), std::uint8_t(b == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

// How many bytes from p on are valid UTF-8.
std::size_t ValidUtf8Prefix(const unsigned char* p, std::size_t size)
{
    std::size_t i = 0;
    while (i < size) {
        while (size - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            // A set high bit marks a byte outside ASCII; eight bytes without one are valid as they
            // stand.
            if (word & 0x8080808080808080u)
                break;
            i += 8;
        }
        if (i == size)
            break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        const TLead lead = LeadOf(p[i]);
        // The length is checked before p[i + 1] is read, so a sequence cut off by the end of the
        // data counts as invalid here. LoadBytes therefore holds back an unfinished tail first.
        if (lead.Length == 0 || size - i < lead.Length || p[i + 1] < lead.Lower || p[i + 1] > lead.Upper)
            return i;
        for (std::size_t k = 2; k < lead.Length; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return i;
        i += lead.Length;
    }
    return size;
}

// The bytes one U+FFFD stands for at p, where an invalid sequence starts: a byte that
// starts none, or a start with the continuation bytes that fit it. So each bad sequence
// gives one replacement and the byte that broke it is read anew, as the decoder does.
std::size_t InvalidSequenceLength(const unsigned char* p, std::size_t size)
{
    const TLead lead = LeadOf(p[0]);
    if (lead.Length == 0 || size < 2 || p[1] < lead.Lower || p[1] > lead.Upper)
        return 1;
    // In E2 82 41 the first two bytes fit, so the result is 2 and 41 is read anew as "A". The
    // result is at least 1, which keeps the loop in RepairChunk moving.
    std::size_t k = 2;
    while (k < lead.Length && k < size && (p[k] & 0xC0) == 0x80)
        ++k;
    return k;
}

} // namespace

// Copies the data into FRepaired with U+FFFD for each bad sequence and makes that copy the current
// chunk. The bytes 61 FF 62 become 61 EF BF BD 62, with 1 noted in FReplaced.
void TTextParser::RepairChunk(const char* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    FRepaired.clear();
    FRepaired.reserve(qsizetype(size) + 16);
    FReplaced.clear();
    std::size_t i = 0;
    while (i < size) {
        const std::size_t valid = ValidUtf8Prefix(bytes + i, size - i);
        FRepaired.append(data + i, qsizetype(valid));
        i += valid;
        if (i == size)
            break;
        // Offsets are into the repaired bytes, in ascending order. A U+FFFD that was already in
        // the input is valid text and is not listed, so it is not taken for a replacement.
        FReplaced.push_back(std::size_t(FRepaired.size()));
        FRepaired.append("\xEF\xBF\xBD", 3);
        i += InvalidSequenceLength(bytes + i, size - i);
    }
    FChunk = FRepaired.constData();
    FEnd = std::size_t(FRepaired.size());
}

// Makes the next chunk current; false means the input is used up, and a failed read raises
// EReadError. FChunk points into FRaw or FRepaired, both of which the next call overwrites, so
// nothing may keep pointers into it.
bool TTextParser::LoadBytes()
{
    for (;;) {
        // The bytes of a character the last chunk cut off go first.
        if (qsizetype(FCarry) + 1 > FRaw.size() || (FRawFilled && FRaw.size() < TBuffer::ChunkSize)) {
            // The buffer starts small and doubles, up to ChunkSize, as long as reads fill it, so a
            // short text never pays for a full-sized one. The first condition also guarantees room
            // for at least one new byte after the carried ones.
            const qsizetype size =
                FRaw.isEmpty() ? TBuffer::FirstChunkSize : std::min(2 * FRaw.size(), TBuffer::ChunkSize);
            QByteArray bigger(size, Qt::Uninitialized);
            // FRawCut is where the carried bytes began in the old buffer, so they must be copied
            // before FRaw is replaced.
            if (FCarry > 0)
                std::memcpy(bigger.data(), FRaw.constData() + FRawCut, FCarry);
            FRaw = std::move(bigger);
        } else if (FCarry > 0) {
            std::memmove(FRaw.data(), FRaw.constData() + FRawCut, FCarry);
        }
        const qint64 room = FRaw.size() - qsizetype(FCarry);
        qint64 read = FStream.read(FRaw.data() + FCarry, room);
        // A pipe or socket answers -1 once it is drained and closed: that is its end.
        if (read < 0 && FStream.isSequential() && FStream.isReadable())
            read = 0;
        if (read < 0)
            throw EReadError(QStringLiteral("Stream read error"));
        FRawFilled = read == room;
        FPos = 0;
        FNextReplaced = 0;
        FReplaced.clear();
        const auto* data = reinterpret_cast<const unsigned char*>(FRaw.constData());
        if (read == 0) {
            // No more bytes will complete a carried character, so it is repaired into U+FFFD and
            // handed out as a last chunk. With FCarry cleared, the following call returns false.
            FEnd = 0;
            if (FCarry == 0)
                return false;
            // The end cut a character short.
            RepairChunk(FRaw.constData(), FCarry);
            FCarry = 0;
            FRawCut = 0;
        } else {
            const std::size_t size = FCarry + std::size_t(read);
            // The chunk ends at a character boundary, so a character split between two reads is
            // not mistaken for an invalid one.
            const std::size_t cut = size - UnfinishedTail(data, size);
            FCarry = size - cut;
            FRawCut = cut;
            if (ValidUtf8Prefix(data, cut) == cut) {
                FChunk = FRaw.constData();
                FEnd = cut;
            } else {
                RepairChunk(FRaw.constData(), cut);
            }
        }
        // The preamble goes once its bytes are whole, however short the first reads were.
        if (FAtStart && FEnd > 0) {
            // FEnd stays 0 while only part of the first character has arrived, so a preamble
            // coming byte by byte is still recognised. After the first characters the test is
            // over, and a later U+FEFF is data.
            FAtStart = false;
            if (FHasPreamble && FEnd >= 3 && std::memcmp(FChunk, "\xEF\xBB\xBF", 3) == 0)
                FPos = 3;
        }
        // A read may leave nothing to hand out, such as a lone preamble or part of a character;
        // the loop then reads on rather than report an end.
        if (FPos < FEnd)
            return true;
    }
}

void TTextParser::PrepareStops()
{
    // The table depends on the delimiter alone, so it is rebuilt only when that changes.
    if (FStopsReady && FStopsDelimiter == FDelimiter.unicode())
        return;
    FStops.fill(0);
    // Each byte carries one flag per reading state, so one table serves all three. A TAB
    // delimiter, for instance, ends up with both StopTsv and StopUnquoted.
    for (const unsigned char b : {'\n', '\r'})
        FStops[b] = StopQuoted | StopUnquoted | StopTsv;
    FStops[std::uint8_t('"')] |= StopQuoted | StopUnquoted;
    // A NUL stops a run in unquoted text only; TakeRun copies it like other bytes in the other two
    // states.
    FStops[0] |= StopUnquoted;
    FStops[std::uint8_t('\t')] |= StopTsv;
    if (FDelimiter.unicode() < 0x80)
        FStops[FDelimiter.unicode()] |= StopUnquoted;
    FStopsDelimiter = FDelimiter.unicode();
    FStopsReady = true;
}

// Appends bytes to FRowBytes up to the first one flagged for the given state, the next replacement
// or the end of the chunk, and leaves FPos there. It may take nothing. FNextReplaced must not lag
// behind FPos, because the distance end - i is unsigned.
void TTextParser::TakeRun(std::uint8_t stop)
{
    // A replacement character goes through NextUnit, which reports it.
    const std::size_t end = FNextReplaced < FReplaced.size() ? FReplaced[FNextReplaced] : FEnd;
    const auto* data = reinterpret_cast<const unsigned char*>(FChunk);
    constexpr std::uint64_t Ones = 0x0101010101010101u;
    constexpr std::uint64_t Highs = 0x8080808080808080u;
    // Whether a byte of the word equals c.
    const auto holds = [](std::uint64_t word, unsigned char c) {
        // A byte equal to c becomes zero, and subtracting one from a zero byte sets its high bit
        // while ~v keeps it. A borrow may flag a neighbour too, so the result tells whether there
        // is a match, not where.
        const std::uint64_t v = word ^ (Ones * c);
        return (v - Ones) & ~v & Highs;
    };
    const unsigned char delimiter = static_cast<unsigned char>(FStopsDelimiter);
    // Eight plain ASCII bytes at a time; a word with anything else is gone through by byte.
    const auto plain = [&](std::uint64_t word) {
        std::uint64_t flagged = (word & Highs) | holds(word, '\n') | holds(word, '\r');
        if (stop == StopQuoted)
            flagged |= holds(word, '"');
        else if (stop == StopUnquoted)
            flagged |= holds(word, '"') | holds(word, delimiter) | holds(word, 0);
        else
            flagged |= holds(word, '\t');
        return flagged == 0;
    };
    std::size_t i = FPos;
    std::int64_t columns = 0;
    for (;;) {
        while (end - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            if (!plain(word))
                break;
            i += 8;
            columns += 8;
        }
        // Eight bytes at most go through the table before the fast path is tried again, so one
        // accented letter does not slow down the rest of a long run.
        const std::size_t limit = std::min(end, i + 8);
        bool stopped = false;
        for (; i < limit; ++i) {
            const unsigned char b = data[i];
            if (FStops[b] & stop) {
                stopped = true;
                break;
            }
            // Columns count UTF-16 units: continuation bytes add nothing, and a four-byte
            // character adds two for its surrogate pair. E2 82 AC thus adds 1, and F0 9F 98 80
            // adds 2.
            columns += ((b & 0xC0) != 0x80) + (b >= 0xF0);
        }
        if (stopped || i >= end)
            break;
    }
    if (i > FPos) {
        FRowBytes.append(FChunk + FPos, i - FPos);
        FColumn += columns;
        FPos = i;
    }
}

// True when the text from the current position on has a CR but no LF. The scan ends at the first
// LF, so a text without one is read through to its end. The stream is put back where it was; a
// sequential one cannot be, so it is not scanned and the answer is false.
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
            // The other bytes must be zero, or U+010A, stored as 0A 01 in UTF-16LE, would pass for
            // a line feed.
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

// A preamble is looked for only if the stream stands at its very start; text handed over from a
// later position keeps a leading U+FEFF as data.
TTextParser::TTextParser(QIODevice& stream, const TEncoding& encoding)
    : FLoneCRBreaks(HoldsOnlyLoneCRLineEnds(stream, encoding)), FBuffer(stream, encoding), FStream(stream),
      FUtf8(encoding.CodePage() == TEncoding::CodePageUTF8), FHasPreamble(!encoding.GetPreamble().isEmpty()),
      FAtStart(stream.pos() == 0)
{}

bool TTextParser::StartRow()
{
    // The mode is fixed at the first row, so the delimiter has to be set by then. A delimiter from
    // U+0080 up takes several bytes in UTF-8 and could not be a stop byte, which rules out bytes
    // mode.
    if (!FModeChosen) {
        FModeChosen = true;
        FBytesMode = FUtf8 && FDelimiter.unicode() < 0x80;
    }
    if (FBytesMode)
        PrepareStops();
    return FBytesMode;
}

// --- TTextRow ------------------------------------------------------------------------

namespace {

// UTF-8 in which a lone surrogate stands as its own 3-byte sequence, to UTF-16, every
// character kept.
QString SurrogateUtf8ToString(std::string_view bytes)
{
    // One unit per byte is room enough, since one to three bytes give one unit and four give two.
    // The surplus is cut off afterwards.
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    text.truncate(
        qsizetype(Utf8ToUtf16Units(bytes.data(), bytes.size(), reinterpret_cast<char16_t*>(text.data()))));
    return text;
}

// A value's bytes as the readers give its text.
QString ValueText(std::string_view bytes, bool lone)
{
    // fromUtf8 would drop a leading U+FEFF, which is data here.
    if (lone || bytes.starts_with("\xEF\xBB\xBF"))
        return SurrogateUtf8ToString(bytes);
    // An empty value is an empty text, never the null one.
    return bytes.empty() ? QStringLiteral("") : QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

} // namespace

void TTextParser::CollectedValues(TVariantArray& values)
{
    // Assign copies the collected bytes, so the collecting buffers can be released after it but
    // not before.
    values.TextRow().Assign(FRowEnds, FRowBytes);
    ReleaseGiantRow();
}

TTextRow::TTextRow(const TTextRow& other) : FCount(other.FCount), FCapacity(other.FCapacity)
{
    if (other.FCapacity > 0) {
        FData = std::make_unique_for_overwrite<char[]>(other.FCapacity);
        std::memcpy(FData.get(), other.FData.get(), other.FCapacity);
    }
}

TTextRow& TTextRow::operator=(const TTextRow& other)
{
    // The copy is complete before it is moved in, so a failed allocation leaves this row as it
    // was.
    if (this != &other)
        *this = TTextRow(other);
    return *this;
}

// Lays out one block: first the table of value ends, then the bytes of all values. The entries are
// as narrow as the total byte count allows; three values of ten bytes in all take 3 * 2 + 10 = 16
// bytes with two-byte entries.
void TTextRow::Assign(const std::vector<std::uint64_t>& ends, std::string_view bytes)
{
    const bool wide = bytes.size() > NarrowEndMask;
    const bool shortEnds = bytes.size() <= ShortEndMask;
    const std::size_t endSize = wide ? 8 : shortEnds ? 2 : 4;
    const std::size_t size = ends.size() * endSize + bytes.size();
    // FCapacity has 32 bits, and FCount shares its word with the width flags, so both limits must
    // hold before anything is stored.
    if (size > std::numeric_limits<std::uint32_t>::max() || ends.size() > CountMask)
        throw EReadError(QStringLiteral("A row of more than 4 GiB cannot be read"));
    // For a row of 100 bytes a block of up to 264 is reused; a larger one is replaced by one of
    // exact size.
    if (size > FCapacity || FCapacity > 2 * size + 64) {
        // Exact room: a kept row holds no spare bytes; a reused one shrinks after a giant.
        FData = std::make_unique_for_overwrite<char[]>(std::max<std::size_t>(size, 1));
        FCapacity = std::uint32_t(std::max<std::size_t>(size, 1));
    }
    char* out = FData.get();
    if (wide) {
        std::memcpy(out, ends.data(), ends.size() * 8);
        out += ends.size() * 8;
    } else if (shortEnds) {
        for (const std::uint64_t end : ends) {
            // The flags sit in the top bits of the 64-bit entry; shifting by 48 brings bit 63 to
            // bit 15, the top of the short entry. The four-byte form shifts by 32 for the same
            // reason.
            const auto entry = std::uint16_t(std::uint16_t(end & EndMask) |
                                             std::uint16_t((end & (NullBit | LoneBit)) >> 48));
            std::memcpy(out, &entry, 2);
            out += 2;
        }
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
    // The width flag must match the table just written, since it tells how the entries are to be
    // read.
    FCount = std::uint32_t(ends.size()) | (wide ? WideBit : shortEnds ? ShortBit : 0);
}

// Takes over a block already laid out by Assign. The count word has to come from the same row, as
// its flags give the entry width, and the block must not lie in this row's own memory, which may
// be replaced before the copy.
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
    // NULL gives a null string and an empty value an empty but non-null one, so isNull() still
    // tells them apart.
    return IsNull(i) ? QString() : ValueText(Utf8(i), HasLoneSurrogate(i));
}

TVariant TTextRow::Value(std::size_t i) const
{
    return IsNull(i) ? TVariant::Null() : TVariant(Text(i));
}

void TTextRow::ToVariants(TVariantArray& values) const
{
    // The row is copied in packed form; no variant is made here.
    values.TextRow().AssignBlock(FCount, Block());
}

// --- TVariantArray ---------------------------------------------------------------------

TVariantArray::TVariantArray(std::initializer_list<TVariant> values)
    : FItems(std::make_unique<std::vector<TVariant>>(values))
{}

TVariantArray::TVariantArray(const TVariantArray& other)
    : FRow(other.FRow),
      FItems(other.FItems ? std::make_unique<std::vector<TVariant>>(*other.FItems) : nullptr)
{}

TVariantArray& TVariantArray::operator=(const TVariantArray& other)
{
    if (this != &other)
        *this = TVariantArray(other);
    return *this;
}

// Turns the packed row into variants on the first call; from then on the variants are the array's
// content and later calls return the same vector. FRow is cleared only after all values are
// converted, so a failure midway loses nothing.
std::vector<TVariant>& TVariantArray::Variants()
{
    if (!FItems) {
        auto items = std::make_unique<std::vector<TVariant>>();
        items->reserve(FRow.size());
        for (std::size_t i = 0; i < FRow.size(); ++i)
            items->push_back(FRow.Value(i));
        FItems = std::move(items);
        FRow.clear();
    }
    return *FItems;
}

// --- TTextParser::TRowSink -----------------------------------------------------------

void TTextParser::TRowSink::PutThree(char16_t u)
{
    std::string& out = FParser.FRowBytes;
    // Needs a unit of at least 0x800. U+20AC gives E2 82 AC; a lone surrogate D83D gives ED A0 BD,
    // which strict UTF-8 forbids, hence the LoneBit on such values.
    out.push_back(char(0xE0 | (u >> 12)));
    out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
    out.push_back(char(0x80 | (u & 0x3F)));
}

// Adds one UTF-16 unit as UTF-8. A high surrogate waits in FHigh until the next unit shows whether
// it is half of a pair.
void TTextParser::TRowSink::AppendWide(char16_t u)
{
    std::string& out = FParser.FRowBytes;
    if (FHigh != 0) {
        const char16_t high = FHigh;
        FHigh = 0;
        if (u >= 0xDC00 && u < 0xE000) {
            // D83D followed by DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98
            // 80.
            const char32_t c = 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(u) - 0xDC00);
            out.push_back(char(0xF0 | (c >> 18)));
            out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
            return;
        }
        // No low surrogate followed, so the waiting one is written by itself, ahead of u to keep
        // the order; u is then handled as usual and may itself be a new high surrogate.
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
    // A high surrogate still waiting belongs to this value, so it must be written before the end
    // is measured.
    if (FHigh != 0) {
        PutThree(FHigh);
        FHigh = 0;
        FLone = true;
    }
    const std::size_t end = FParser.FRowBytes.size();
    std::uint64_t entry = end;
    // NULL is recorded only for a value without bytes; otherwise the text wins. The values "ab",
    // NULL and "c" give the ends 2, 2 with NullBit, and 3.
    if (asNull && end == FValueStart)
        entry |= TTextRow::NullBit;
    else if (FLone)
        entry |= TTextRow::LoneBit;
    FParser.FRowEnds.push_back(entry);
    FValueStart = end;
    FLone = false;
}
