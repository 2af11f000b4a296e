/*
 * Gives the import one reader interface over two sources: a parser working on the stream, or rows
 * kept in memory from an earlier pass. Keep copies each row together with what the reader reports
 * about it, so it must be called right after that row was read. Replay then turns the store itself
 * into a reader that returns the rows in the same order, once. When Keep returns false the caller
 * is expected to drop the store and parse the stream again.
 */
#include "Kiv.Data.TextImport_p.h"

#include "Kiv.Data.CSVParser.h"
#include "Kiv.Data.TSVParser.h"

#include <algorithm>
#include <cstring>

namespace {

class TParserReader : public TImportReader
{
public:
    explicit TParserReader(std::unique_ptr<TTextParser, TObjectDeleter> parser) : FParser(std::move(parser))
    {}
    void ReadValues(TVariantArray& values) override { FParser->ReadValues(values); }
    void ReadRow(TTextRow& row) override { FParser->ReadRow(row); }
    [[nodiscard]] bool Eof() const override { return FParser->Eof(); }
    [[nodiscard]] QString LastError() const override { return FParser->LastError(); }
    [[nodiscard]] const QStringList& Warnings() const override { return FParser->Warnings(); }
    [[nodiscard]] std::int64_t LineNumber() const override { return FParser->LineNumber(); }
    [[nodiscard]] std::int64_t ReadingLine() const override { return FParser->ReadingLine(); }

private:
    std::unique_ptr<TTextParser, TObjectDeleter> FParser;
};

// What a reader said after one row besides the row itself; rare, kept aside.
struct TRowNotes
{
    QString LastError;
    QStringList Warnings;
};

// Per kept row, in a block: this header, then the row's block.
struct TKeptHeader
{
    std::int64_t Line;
    std::uint32_t CountWord;
    // Bytes of the row's block that follow this header; 0 for a giant. Below GiantKeptRow, so 32
    // bits are enough.
    std::uint32_t Size;
    std::uint32_t Giant; // 1: the row is among the giants, not in the block
    // The reader's Eof after this row; a loop that stops on Eof ends at the same row when
    // replaying.
    std::uint8_t Eof;
    // 1: the next unused entry of FNotes belongs to this row.
    std::uint8_t Notes;
};

constexpr std::size_t KeptBlockSize = std::size_t(4) << 20;
constexpr std::size_t GiantKeptRow = std::size_t(1) << 20;
// Copies of ordinary rows beyond this cost more in fresh memory than parsing them again.
constexpr std::size_t KeptCopyBudget = std::size_t(8) << 20;
// Bytes of the input read before the copies so far foretell those to come.
constexpr std::int64_t KeptProjectionStart = 256 << 10;

} // namespace

// Collects and replays in one object: Keep appends at the end of the last block, while ReadRow
// walks from the first block with its own positions.
class TKeptRows::TImpl : public TImportReader
{
public:
    // The row is stored even when the result is false, which only says that keeping more does not
    // pay. A giant row is moved out, so the caller must be done with its values before the call.
    bool Keep(TTextRow& row, const TImportReader& reader, std::int64_t read, std::int64_t total)
    {
        TKeptHeader header{reader.LineNumber(), row.CountWord(), 0, 0, std::uint8_t(reader.Eof()), 0};
        if (!reader.LastError().isEmpty() || !reader.Warnings().isEmpty()) {
            header.Notes = 1;
            FNotes.push_back({reader.LastError(), reader.Warnings()});
        }
        const std::string_view block = row.Block();
        if (block.size() >= GiantKeptRow) {
            header.Giant = 1;
            FGiants.push_back(std::move(row));
        } else {
            header.Size = std::uint32_t(block.size());
        }
        // Header and row are reserved as one piece and never span two blocks; ReadRow relies on
        // this to find a whole row at FOffset.
        char* out = Room(sizeof header + header.Size);
        std::memcpy(out, &header, sizeof header);
        if (header.Size > 0)
            std::memcpy(out + sizeof header, block.data(), header.Size);
        FCopied += sizeof header + header.Size;
        if (FCopied > KeptCopyBudget)
            return false;
        // Copies growing at this pace to the end would pass the budget: stopping now spares
        // copying up to the budget only to read the text again anyway.
        return header.Size == 0 || total <= 0 || read < KeptProjectionStart ||
               double(FCopied) * double(total) / double(read) <= double(KeptCopyBudget);
    }

    void ReadValues(TVariantArray& values) override { ReadRow(values.TextRow()); }
    void ReadRow(TTextRow& row) override
    {
        // Past the last kept row, or with none kept, the result is an empty row with Eof set.
        if (FBlock >= FBlocks.size()) {
            row.clear();
            FEof = true;
            FLastError.clear();
            FWarnings.clear();
            return;
        }
        TKeptBlock& block = FBlocks[FBlock];
        TKeptHeader header;
        // Rows of any length are packed without padding, so a header may lie at an unaligned
        // address and has to be copied out.
        std::memcpy(&header, block.Data.get() + FOffset, sizeof header);
        const char* data = block.Data.get() + FOffset + sizeof header;
        // Giants and notes carry no row number: they are matched purely by order, each index
        // moving on only when a header has its flag set.
        if (header.Giant != 0)
            row = std::move(FGiants[FGiant++]);
        else
            row.AssignBlock(header.CountWord, std::string_view(data, header.Size));
        FLine = header.Line;
        FEof = header.Eof != 0;
        if (header.Notes != 0) {
            FLastError = std::move(FNotes[FNote].LastError);
            FWarnings = std::move(FNotes[FNote].Warnings);
            ++FNote;
        } else {
            FLastError.clear();
            FWarnings.clear();
        }
        FOffset += sizeof header + header.Size;
        if (FOffset >= block.Used) {
            block.Data.reset(); // passed: its memory goes back at once
            ++FBlock;
            FOffset = 0;
        }
    }
    [[nodiscard]] bool Eof() const override { return FEof; }
    [[nodiscard]] QString LastError() const override { return FLastError; }
    [[nodiscard]] const QStringList& Warnings() const override { return FWarnings; }
    [[nodiscard]] std::int64_t LineNumber() const override { return FLine; }
    // Nothing is parsed here, so there is no half-read line to tell apart from the last row's.
    [[nodiscard]] std::int64_t ReadingLine() const override { return FLine; }

private:
    struct TKeptBlock
    {
        std::unique_ptr<char[]> Data;
        std::size_t Used = 0;
        std::size_t Capacity = 0;
    };

    // Space for size bytes, not yet filled. What is left of a block too short for the request
    // stays unused, and earlier blocks keep their place in memory when a new one is added.
    char* Room(std::size_t size)
    {
        if (FBlocks.empty() || FBlocks.back().Capacity - FBlocks.back().Used < size) {
            const std::size_t capacity = std::max(size, KeptBlockSize);
            FBlocks.push_back({std::make_unique_for_overwrite<char[]>(capacity), 0, capacity});
        }
        TKeptBlock& block = FBlocks.back();
        char* out = block.Data.get() + block.Used;
        block.Used += size;
        return out;
    }

    std::vector<TKeptBlock> FBlocks;
    std::vector<TTextRow> FGiants;
    std::vector<TRowNotes> FNotes;
    std::size_t FBlock = 0;
    std::size_t FOffset = 0;
    std::size_t FGiant = 0;
    std::size_t FNote = 0;
    std::size_t FCopied = 0; // bytes of rows copied into the blocks
    bool FEof = false;
    std::int64_t FLine = 0;
    QString FLastError;
    QStringList FWarnings;
};

TKeptRows::TKeptRows() : FImpl(std::make_unique<TImpl>()) {}

TKeptRows::~TKeptRows() = default;

bool TKeptRows::Keep(TTextRow& row, const TImportReader& reader, std::int64_t read, std::int64_t total)
{
    return FImpl->Keep(row, reader, read, total);
}

// The rows leave with the returned reader, which outlives this object; a fresh store takes their
// place, so FImpl is never null and a later Keep starts from nothing.
std::unique_ptr<TImportReader> TKeptRows::Replay()
{
    std::unique_ptr<TImportReader> reader = std::move(FImpl);
    FImpl = std::make_unique<TImpl>();
    return reader;
}

std::unique_ptr<TImportReader> CreateImportReader(QIODevice& stream, const TEncoding& encoding,
                                                  QChar delimiter)
{
    // Field detection may already have read the stream, so each new reader goes back to its start.
    stream.seek(0);
    if (delimiter == u'\t')
        return std::make_unique<TParserReader>(CreateTextParser<TTSVParser>(stream, encoding));
    auto parser = CreateTextParser<TCSVParser>(stream, encoding);
    parser->SetDelimiter(delimiter);
    return std::make_unique<TParserReader>(std::move(parser));
}
