#include "Kiv.Data.TextImport_p.h"

#include "Kiv.Data.CSVParser.h"
#include "Kiv.Data.TSVParser.h"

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

private:
    std::unique_ptr<TTextParser, TObjectDeleter> FParser;
};

} // namespace

std::unique_ptr<TImportReader> CreateImportReader(QIODevice& stream, const TEncoding& encoding,
                                                  QChar delimiter)
{
    stream.seek(0);
    if (delimiter == u'\t')
        return std::make_unique<TParserReader>(CreateTextParser<TTSVParser>(stream, encoding));
    auto parser = CreateTextParser<TCSVParser>(stream, encoding);
    parser->SetDelimiter(delimiter);
    return std::make_unique<TParserReader>(std::move(parser));
}
