// The base of the delimited-text readers: one row at a time as an array of variants,
// read through a character source over any stream. The grid's paste, the delimiter
// detection and the text import read CSV and TSV with them. One thread at a time.
#pragma once

#include "Kiv.System.FastStringBuilder.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.TextBuffers.h"
#include "Kiv.System.TextEncoding.h"
#include "Kiv.System.Variants.h"

#include <QChar>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TVariantArray;

// The same row in one block of its own: the values' ends (2, 4 or 8 bytes each, by the
// row's size), then their UTF-8 bytes. A million kept rows cost little more than the
// file, where a variant per value would cost a text object and a heap string each. A
// lone surrogate (UTF-16 input can hold one) is written as its own 3-byte sequence and
// the value marked, so nothing read is lost.
class TTextRow
{
public:
    TTextRow() = default;
    TTextRow(const TTextRow& other);
    TTextRow& operator=(const TTextRow& other);
    // The moved-from row is empty, without a block.
    TTextRow(TTextRow&& other) noexcept
        : FData(std::move(other.FData)), FCount(std::exchange(other.FCount, 0)),
          FCapacity(std::exchange(other.FCapacity, 0))
    {}
    TTextRow& operator=(TTextRow&& other) noexcept
    {
        FData = std::move(other.FData);
        FCount = std::exchange(other.FCount, 0);
        FCapacity = std::exchange(other.FCapacity, 0);
        return *this;
    }

    [[nodiscard]] std::size_t size() const noexcept { return FCount & CountMask; }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    // Keeps the block for the next row read into it.
    void clear() noexcept { FCount = 0; }

    [[nodiscard]] bool IsNull(std::size_t i) const noexcept { return (Entry(i) & NullBit) != 0; }
    // The value's bytes (empty for Null); UTF-8 unless HasLoneSurrogate.
    [[nodiscard]] std::string_view Utf8(std::size_t i) const noexcept
    {
        const std::uint64_t begin = i == 0 ? 0 : Entry(i - 1) & EndMask;
        return {Bytes() + begin, std::size_t((Entry(i) & EndMask) - begin)};
    }
    [[nodiscard]] bool HasLoneSurrogate(std::size_t i) const noexcept { return (Entry(i) & LoneBit) != 0; }
    // The value as the variant readers give it: a text, or Null.
    [[nodiscard]] QString Text(std::size_t i) const;
    [[nodiscard]] TVariant Value(std::size_t i) const;
    void ToVariants(TVariantArray& values) const;

    // Value ends as the readers collect them: the byte offset past each value, NullBit
    // and LoneBit on top.
    static constexpr std::uint64_t NullBit = std::uint64_t(1) << 63;
    static constexpr std::uint64_t LoneBit = std::uint64_t(1) << 62;
    static constexpr std::uint64_t EndMask = LoneBit - 1;
    // Replaces the row (its block is reused when large enough). Raises EReadError for a
    // row beyond 4 GiB.
    void Assign(const std::vector<std::uint64_t>& ends, std::string_view bytes);
    // The row's block as it stands, with its count word, for stores that keep rows in
    // blocks of their own; AssignBlock takes them back.
    [[nodiscard]] std::uint32_t CountWord() const noexcept { return FCount; }
    [[nodiscard]] std::string_view Block() const noexcept
    {
        const std::size_t n = size();
        const std::size_t used = n * EndSize() + (n > 0 ? std::size_t(Entry(n - 1) & EndMask) : 0);
        return {FData.get(), used};
    }
    void AssignBlock(std::uint32_t countWord, std::string_view block);

private:
    static constexpr std::uint32_t WideBit = 0x80000000u;  // 8-byte ends: a row past 1 GiB
    static constexpr std::uint32_t ShortBit = 0x40000000u; // 2-byte ends: a row within 16 KiB
    // The 4-byte form of an end: NullBit and LoneBit 32 places lower.
    static constexpr std::uint32_t NarrowNull = 0x80000000u;
    static constexpr std::uint32_t NarrowLone = 0x40000000u;
    static constexpr std::uint32_t NarrowEndMask = NarrowLone - 1;
    // The 2-byte form: 48 places lower.
    static constexpr std::uint16_t ShortNull = 0x8000u;
    static constexpr std::uint16_t ShortLone = 0x4000u;
    static constexpr std::uint16_t ShortEndMask = ShortLone - 1;
    static constexpr std::uint32_t CountMask = ShortBit - 1;

    [[nodiscard]] bool Wide() const noexcept { return (FCount & WideBit) != 0; }
    [[nodiscard]] std::size_t EndSize() const noexcept
    {
        return (FCount & WideBit) != 0 ? 8 : (FCount & ShortBit) != 0 ? 2 : 4;
    }
    [[nodiscard]] std::uint64_t Entry(std::size_t i) const noexcept
    {
        if ((FCount & ShortBit) != 0) {
            std::uint16_t entry = 0;
            std::memcpy(&entry, FData.get() + i * 2, 2);
            return (entry & ShortEndMask) | (std::uint64_t(entry & (ShortNull | ShortLone)) << 48);
        }
        if (Wide()) {
            std::uint64_t entry = 0;
            std::memcpy(&entry, FData.get() + i * 8, 8);
            return entry;
        }
        std::uint32_t entry = 0;
        std::memcpy(&entry, FData.get() + i * 4, 4);
        return (entry & NarrowEndMask) | (std::uint64_t(entry & NarrowNull) << 32) |
               (std::uint64_t(entry & NarrowLone) << 32);
    }
    [[nodiscard]] const char* Bytes() const noexcept { return FData.get() + size() * EndSize(); }

    std::unique_ptr<char[]> FData;
    std::uint32_t FCount = 0;    // values, WideBit or ShortBit on top
    std::uint32_t FCapacity = 0; // of FData, in bytes
};

// One row of delimited text as variants: texts, or Null for an unquoted empty CSV value.
// A row the readers fill keeps its values in one block, as TTextRow does, and makes each
// variant when it is asked for, so that rows kept by the million cost little more than
// the file. Adding or setting a value turns the row into one variant per value.
class TVariantArray
{
public:
    // Gives each value as a variant made for it.
    class const_iterator
    {
    public:
        using value_type = TVariant;
        using difference_type = std::ptrdiff_t;

        const_iterator() = default;
        const_iterator(const TVariantArray* values, std::size_t index) : FValues(values), FIndex(index) {}
        [[nodiscard]] TVariant operator*() const { return (*FValues)[FIndex]; }
        const_iterator& operator++()
        {
            ++FIndex;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator old = *this;
            ++FIndex;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) noexcept
        {
            return a.FIndex == b.FIndex;
        }

    private:
        const TVariantArray* FValues = nullptr;
        std::size_t FIndex = 0;
    };

    TVariantArray() = default;
    TVariantArray(std::initializer_list<TVariant> values);
    TVariantArray(const TVariantArray& other);
    TVariantArray& operator=(const TVariantArray& other);
    // The moved-from array is empty.
    TVariantArray(TVariantArray&& other) noexcept = default;
    TVariantArray& operator=(TVariantArray&& other) noexcept = default;

    [[nodiscard]] std::size_t size() const noexcept { return FItems ? FItems->size() : FRow.size(); }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    void clear() noexcept
    {
        FItems.reset();
        FRow.clear();
    }
    [[nodiscard]] TVariant operator[](std::size_t i) const { return FItems ? (*FItems)[i] : FRow.Value(i); }
    [[nodiscard]] TVariant front() const { return (*this)[0]; }
    [[nodiscard]] TVariant back() const { return (*this)[size() - 1]; }
    [[nodiscard]] bool IsNull(std::size_t i) const { return FItems ? (*FItems)[i].IsNull() : FRow.IsNull(i); }
    [[nodiscard]] const_iterator begin() const noexcept { return {this, 0}; }
    [[nodiscard]] const_iterator end() const noexcept { return {this, size()}; }

    void push_back(TVariant value) { Variants().push_back(std::move(value)); }
    void Set(std::size_t i, TVariant value) { Variants()[i] = std::move(value); }
    void reserve(std::size_t count) { Variants().reserve(count); }
    // The row's block, for a reader to fill: the array holds that row from then on.
    TTextRow& TextRow() noexcept
    {
        FItems.reset();
        return FRow;
    }

private:
    std::vector<TVariant>& Variants();

    TTextRow FRow;
    std::unique_ptr<std::vector<TVariant>> FItems; // set once the row holds variants of its own
};

class TTextParser : public TObject
{
public:
    // Reads from the stream's position; the encoding's preamble is skipped at the start
    // of the stream. The stream must outlive the reader. UTF-8 with an ASCII delimiter
    // (as set before the first row) is read as bytes, checked and copied into the rows in
    // runs; other text goes through the decoder a character at a time. A seekable stream whose line
    // ends are all lone CRs (no LF anywhere after the position) is read with CR as the
    // line end; elsewhere a lone CR keeps its reader's own meaning.
    TTextParser(QIODevice& stream, const TEncoding& encoding);

    // The next row; an empty array when nothing is left (or, for CSV, for a row with an
    // error: LastError() then says what). Stream errors raise EReadError.
    virtual void ReadValues(TVariantArray& values) = 0;
    // The same row, read into one block: no object per value. The same errors, warnings
    // and line numbers as ReadValues.
    virtual void ReadRow(TTextRow& row) = 0;

    [[nodiscard]] const QString& LastError() const noexcept { return FLastError; }
    // What the last row read lost or merged although it was read (text after a closing
    // quote, an unterminated quote), "Line <n>, column <c>: <what>"; empty when nothing.
    [[nodiscard]] const QStringList& Warnings() const noexcept { return FWarnings; }
    [[nodiscard]] bool Eof() const noexcept { return FEof; }
    [[nodiscard]] QChar Delimiter() const noexcept { return FDelimiter; }
    void SetDelimiter(QChar value) noexcept { FDelimiter = value; }
    // The line of the input (from 1) on which the last row read began.
    [[nodiscard]] std::int64_t LineNumber() const noexcept { return FRowLine; }
    // The line the reader has reached: where a failed read stopped it.
    [[nodiscard]] std::int64_t ReadingLine() const noexcept { return FLine; }
    [[nodiscard]] bool LoneCRBreaksLines() const noexcept { return FLoneCRBreaks; }

protected:
    // Where a reader's state machine puts a row: one block, the values' UTF-8 bytes in a
    // reused buffer.
    class TRowSink
    {
    public:
        // Without a row, the values stay collected for CollectedValues.
        TRowSink(TTextParser& parser, TTextRow* row) : FParser(parser), FRow(row)
        {
            FParser.FRowBytes.clear();
            FParser.FRowEnds.clear();
        }
        // A character of text decoded to UTF-16.
        void Append(char16_t u)
        {
            if (u < 0x80 && FHigh == 0)
                FParser.FRowBytes.push_back(char(u));
            else
                AppendWide(u);
        }
        // A byte of text that is UTF-8 already (checked as it was read).
        void AppendByte(char16_t b) { FParser.FRowBytes.push_back(char(b)); }
        void ClearValue()
        {
            FParser.FRowBytes.resize(FValueStart);
            FHigh = 0;
            FLone = false;
        }
        void Add(bool asNull);
        [[nodiscard]] bool Empty() const { return FParser.FRowEnds.empty(); }
        void Discard()
        {
            FParser.FRowEnds.clear();
            FParser.FRowBytes.clear();
        }
        void Finish()
        {
            if (!FRow)
                return;
            FRow->Assign(FParser.FRowEnds, FParser.FRowBytes);
            // The row holds its own copy: a giant's room is given back before its value
            // is stored anywhere else.
            FParser.ReleaseGiantRow();
        }

    private:
        void AppendWide(char16_t u);
        void PutThree(char16_t u);

        TTextParser& FParser;
        TTextRow* FRow;
        std::size_t FValueStart = 0;
        char16_t FHigh = 0; // a high surrogate waiting for its low half
        bool FLone = false; // the value holds a lone surrogate
    };

    // Bytes that end a run of plain value bytes, by the reader's state.
    enum TStopFlag : std::uint8_t
    {
        StopQuoted = 1,   // CSV inside quotes
        StopUnquoted = 2, // CSV outside quotes
        StopTsv = 4       // TSV
    };

    // One row by the reader's state machine, in the form StartRow chose.
    virtual void ReadInto(TRowSink& sink, bool bytes) = 0;
    // A row as variants, straight from the collected bytes: no row block between.
    void CollectValues(TVariantArray& values)
    {
        TRowSink sink(*this, nullptr);
        ReadInto(sink, StartRow());
        CollectedValues(values);
    }
    void CollectRow(TTextRow& row)
    {
        TRowSink sink(*this, &row);
        ReadInto(sink, StartRow());
    }

    // Before each row: whether the input is read as UTF-8 bytes straight into the rows.
    // That is decided at the first row: the text is UTF-8 and the delimiter ASCII then.
    // Elsewhere it goes through the decoder character by character.
    bool StartRow();

    // The next code unit: a UTF-16 unit of the decoded text, or (Bytes) a byte of the
    // checked UTF-8. Lines and columns are counted as they go; columns in UTF-16 units.
    template <bool Bytes>
    bool NextUnit(char16_t& u)
    {
        if constexpr (Bytes) {
            if (FPos >= FEnd && !LoadBytes())
                return false;
            const auto b = static_cast<unsigned char>(FChunk[FPos++]);
            u = b;
            if (b == '\n' || (FLoneCRBreaks && b == '\r')) {
                ++FLine;
                FColumn = 0;
            } else if ((b & 0xC0) != 0x80) {
                FColumn += b >= 0xF0 ? 2 : 1;
                if (FNextReplaced < FReplaced.size() && FReplaced[FNextReplaced] == FPos - 1) [[unlikely]] {
                    ++FNextReplaced;
                    NoteReplaced();
                }
            }
            return true;
        } else {
            QChar c;
            if (!FBuffer.GetChar(c))
                return false;
            u = c.unicode();
            if (u == u'\n' || (FLoneCRBreaks && u == u'\r')) {
                ++FLine;
                FColumn = 0;
            } else {
                ++FColumn;
                if (u == QChar::ReplacementCharacter && FBuffer.LastCharReplaced()) [[unlikely]]
                    NoteReplaced();
            }
            return true;
        }
    }
    template <bool Bytes>
    static void AppendUnit(TRowSink& sink, char16_t u)
    {
        if constexpr (Bytes)
            sink.AppendByte(u);
        else
            sink.Append(u);
    }
    // Bytes mode: appends the bytes up to the next one flagged for the state (not taken)
    // to the row as one piece, and counts their columns. No line break is among them.
    void TakeRun(std::uint8_t stop);

    // Counts a U+FFFD the decoder put for bytes it could not read, by line.
    void NoteReplaced();
    // The warning of the replaced bytes counted on the last line that had them.
    void ReportReplaced();
    // Ends the input at a NUL character read outside any value's quotes, saying so.
    void StopAtNul();
    void BeginRow()
    {
        FRowLine = FLine;
        FWarnings.clear();
    }
    // Before a row is handed out: its warnings are complete.
    void EndRowWarnings()
    {
        if (FReplacedCount > 0)
            ReportReplaced();
    }

    // The values collected by a sink without a row, as variants.
    void CollectedValues(TVariantArray& values);
    void ReleaseGiantRow()
    {
        if (FRowBytes.capacity() > GiantRowBytes)
            std::string().swap(FRowBytes);
    }

    QString FLastError;
    QStringList FWarnings;
    bool FEof = false;
    bool FLoneCRBreaks = false;
    QChar FDelimiter = u',';
    std::int64_t FLine = 1;   // the line of the next character
    std::int64_t FColumn = 0; // the column of the last character on its line
    std::int64_t FRowLine = 0;
    std::int64_t FReplacedLine = 0; // the line of the replaced bytes being counted
    std::int64_t FReplacedColumn = 0;
    std::int64_t FReplacedCount = 0;
    TBuffer FBuffer;       // the decoded characters, when not reading bytes
    std::string FRowBytes; // the row being collected into a block
    std::vector<std::uint64_t> FRowEnds;

private:
    static constexpr std::size_t GiantRowBytes = std::size_t(8) << 20;

    // Bytes mode: the next chunk of checked UTF-8 in FChunk; false at the end.
    bool LoadBytes();
    // A chunk with bytes that are not valid UTF-8, each bad sequence replaced by U+FFFD
    // as the decoder would, with the replacements' places noted.
    void RepairChunk(const char* data, std::size_t size);
    void PrepareStops();

    QIODevice& FStream;
    bool FUtf8 = false;
    bool FHasPreamble = false;
    bool FAtStart = false; // no byte of the stream was read yet, from its start
    bool FModeChosen = false;
    bool FBytesMode = false;
    bool FRawFilled = false; // the last read filled FRaw: the next one may take more
    QByteArray FRaw;         // the bytes read, an unfinished character carried over at its front
    std::size_t FRawCut = 0; // where the chunk taken from FRaw ended
    std::size_t FCarry = 0;  // bytes of an unfinished character from FRawCut on
    QByteArray FRepaired;    // a chunk that had bytes not valid in UTF-8, repaired
    const char* FChunk = nullptr;
    std::size_t FPos = 0;
    std::size_t FEnd = 0;
    std::vector<std::size_t> FReplaced; // byte offsets of the decoder's U+FFFD in FChunk
    std::size_t FNextReplaced = 0;
    std::array<std::uint8_t, 256> FStops{};
    char16_t FStopsDelimiter = 0;
    bool FStopsReady = false;
};

// Creates a reader of one class on a stream, as the detectors try each candidate.
using TTextParserFactory = std::unique_ptr<TTextParser, TObjectDeleter> (*)(QIODevice& stream,
                                                                            const TEncoding& encoding);

template <class T>
std::unique_ptr<TTextParser, TObjectDeleter> CreateTextParser(QIODevice& stream, const TEncoding& encoding)
{
    return std::unique_ptr<TTextParser, TObjectDeleter>(new T(stream, encoding));
}

// Whether the bytes from the stream's position on hold CR line ends and no LF at all,
// in the encoding's code units; a sequential stream answers false. The position is
// restored; at most one 64 KiB block is held at a time.
[[nodiscard]] bool HoldsOnlyLoneCRLineEnds(QIODevice& stream, const TEncoding& encoding);
