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

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One row of delimited text: texts, or Null for an unquoted empty CSV value.
using TVariantArray = std::vector<TVariant>;

// The same row in one block of its own: the values' ends, then their UTF-8 bytes. A
// million kept rows cost little more than the file, where variants cost a text object
// and a heap string per value. A lone surrogate (UTF-16 input can hold one) is written
// as its own 3-byte sequence and the value marked, so nothing read is lost.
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
        const std::size_t used = n * (Wide() ? 8 : 4) + (n > 0 ? std::size_t(Entry(n - 1) & EndMask) : 0);
        return {FData.get(), used};
    }
    void AssignBlock(std::uint32_t countWord, std::string_view block);

private:
    static constexpr std::uint32_t WideBit = 0x80000000u; // 8-byte ends: a row past 1 GiB
    // The 4-byte form of an end: NullBit and LoneBit 32 places lower.
    static constexpr std::uint32_t NarrowNull = 0x80000000u;
    static constexpr std::uint32_t NarrowLone = 0x40000000u;
    static constexpr std::uint32_t NarrowEndMask = NarrowLone - 1;
    static constexpr std::uint32_t CountMask = WideBit - 1;

    [[nodiscard]] bool Wide() const noexcept { return (FCount & WideBit) != 0; }
    [[nodiscard]] std::uint64_t Entry(std::size_t i) const noexcept
    {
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
    [[nodiscard]] const char* Bytes() const noexcept { return FData.get() + size() * (Wide() ? 8 : 4); }

    std::unique_ptr<char[]> FData;
    std::uint32_t FCount = 0;    // values, WideBit on top
    std::uint32_t FCapacity = 0; // of FData, in bytes
};

class TTextParser : public TObject
{
public:
    // Reads from the stream's position; the encoding's preamble is skipped at the start
    // of the stream. The stream must outlive the reader. A seekable stream whose line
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
    [[nodiscard]] bool LoneCRBreaksLines() const noexcept { return FLoneCRBreaks; }

protected:
    // Where a reader's state machine puts a row: variants, one value object each.
    class TVariantSink
    {
    public:
        TVariantSink(TTextParser& parser, TVariantArray& values) : FParser(parser), FValues(values)
        {
            FValues.clear();
        }
        void Append(QChar c) { FParser.FValue.AppendChar(c); }
        void ClearValue() { FParser.FValue.Clear(); }
        void Add(bool asNull) { FParser.AddValue(FValues, asNull); }
        [[nodiscard]] bool Empty() const { return FValues.empty(); }
        void Discard() { FValues.clear(); }
        void Finish() { FParser.EndRow(FValues); }

    private:
        TTextParser& FParser;
        TVariantArray& FValues;
    };

    // The same into one row block: characters go straight to UTF-8 in a reused buffer.
    class TRowSink
    {
    public:
        TRowSink(TTextParser& parser, TTextRow& row) : FParser(parser), FRow(row)
        {
            FParser.FRowBytes.clear();
            FParser.FRowEnds.clear();
        }
        void Append(QChar c)
        {
            const char16_t u = c.unicode();
            if (u < 0x80 && FHigh == 0)
                FParser.FRowBytes.push_back(char(u));
            else
                AppendWide(u);
        }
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
            FRow.Assign(FParser.FRowEnds, FParser.FRowBytes);
            // The row holds its own copy: a giant's room is given back before its value
            // is stored anywhere else.
            if (FParser.FRowBytes.capacity() > GiantRowBytes)
                std::string().swap(FParser.FRowBytes);
        }

    private:
        static constexpr std::size_t GiantRowBytes = std::size_t(8) << 20;
        void AppendWide(char16_t u);
        void PutThree(char16_t u);

        TTextParser& FParser;
        TTextRow& FRow;
        std::size_t FValueStart = 0;
        char16_t FHigh = 0; // a high surrogate waiting for its low half
        bool FLone = false; // the value holds a lone surrogate
    };

    // Adds the collected text (or Null) to the row and clears the collector.
    void AddValue(TVariantArray& values, bool asNull)
    {
        // Rows of a file are mostly alike: a row handed on by move starts with the room
        // the last one took, so a kept row holds its values and no spare slots.
        if (values.capacity() == 0)
            values.reserve(FRowSizeHint);
        if (asNull && FValue.Length() == 0)
            values.emplace_back(TVariant::Null());
        else
            values.emplace_back(FValue.ToString());
        FValue.Clear();
    }

    // The next character, counting lines and columns as it goes.
    bool NextChar(QChar& c)
    {
        if (!FBuffer.GetChar(c))
            return false;
        if (c.unicode() == u'\n' || (FLoneCRBreaks && c.unicode() == u'\r')) {
            ++FLine;
            FColumn = 0;
        } else {
            ++FColumn;
            if (c.unicode() == QChar::ReplacementCharacter) [[unlikely]]
                NoteReplaced();
        }
        return true;
    }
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
    void EndRow(const TVariantArray& values)
    {
        if (!values.empty())
            FRowSizeHint = values.size();
    }

    QString FLastError;
    QStringList FWarnings;
    bool FEof = false;
    bool FLoneCRBreaks = false;
    QChar FDelimiter = u',';
    std::int64_t FLine = 1;   // the line of the next character
    std::int64_t FColumn = 0; // the column of the last character on its line
    std::int64_t FRowLine = 0;
    std::size_t FRowSizeHint = 1;
    std::int64_t FReplacedLine = 0; // the line of the replaced bytes being counted
    std::int64_t FReplacedColumn = 0;
    std::int64_t FReplacedCount = 0;
    TBuffer FBuffer;
    TFastStringBuilder FValue; // the value being collected
    std::string FRowBytes;     // the row being collected into a block
    std::vector<std::uint64_t> FRowEnds;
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
