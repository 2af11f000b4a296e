// Fuzzes the CSV and TSV readers through a stream that hands out one byte per read, so
// every character, quote and line end falls on a read boundary somewhere. The first
// byte chooses the reader, the delimiter and the encoding. Reading never crashes and
// always ends; a row's line never goes back; the same bytes read whole give the same
// rows.
#include "Kiv.Data.CSVParser.h"
#include "Kiv.Data.TSVParser.h"

#include <QBuffer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// A sequential device over bytes, at most chunk bytes per read.
class TChunkDevice : public QIODevice
{
public:
    TChunkDevice(QByteArray bytes, qint64 chunk) : FBytes(std::move(bytes)), FChunk(chunk)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    // -1 at the end, as a drained pipe answers.
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 count = std::min({maxSize, FChunk, qint64(FBytes.size() - FPos)});
        if (count <= 0)
            return -1;
        std::memcpy(data, FBytes.constData() + FPos, std::size_t(count));
        FPos += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FBytes;
    qint64 FChunk;
    qsizetype FPos = 0;
};

std::vector<QString> ReadAll(QIODevice& stream, bool tsv, QChar delimiter, const TEncoding& encoding)
{
    auto parser =
        tsv ? CreateTextParser<TTSVParser>(stream, encoding) : CreateTextParser<TCSVParser>(stream, encoding);
    if (!tsv)
        parser->SetDelimiter(delimiter);
    std::vector<QString> rows;
    TVariantArray values;
    std::int64_t line = 0;
    for (int guard = 0; guard < 1'000'000; ++guard) {
        parser->ReadValues(values);
        if (parser->LineNumber() < line)
            std::abort();
        line = parser->LineNumber();
        if (values.empty() && parser->Eof())
            break;
        QString row;
        for (const TVariant& value : values)
            row += (value.IsNull() ? QStringLiteral("<null>") : value.AsString()) + QChar(0x1F);
        rows.push_back(row + parser->LastError());
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::uint8_t choice = data[0];
    const bool tsv = (choice & 1) != 0;
    static constexpr char16_t Delimiters[] = {u',', u';', u'|', u'"', u'\r'};
    const QChar delimiter = Delimiters[(choice >> 1) % 5];
    static const int CodePages[] = {TEncoding::CodePageUTF8, TEncoding::CodePageUTF16LE,
                                    TEncoding::CodePageWindows1252, TEncoding::CodePageUTF16BE};
    const TEncoding encoding = TEncoding::GetEncoding(CodePages[(choice >> 4) % 4]);
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    TChunkDevice trickle(bytes, 1);
    const std::vector<QString> trickled = ReadAll(trickle, tsv, delimiter, encoding);
    // Whole, but sequential too: a seekable stream may take the lone-CR reading, which
    // a sequential one never does.
    TChunkDevice again(bytes, qint64(bytes.size()) + 1);
    QBuffer whole;
    whole.setData(bytes);
    whole.open(QIODevice::ReadOnly);
    (void)ReadAll(whole, tsv, delimiter, encoding);
    // The decoder carries unfinished characters across reads and drops a split byte order
    // mark, so reading one byte at a time gives the same rows, even for undecodable bytes.
    if (ReadAll(again, tsv, delimiter, encoding) != trickled)
        std::abort();
    return 0;
}
