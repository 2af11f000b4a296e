// The CSV writer: a header line of field names, then one line per record, values
// separated by Delimiter, quoted where a value holds the separator, a quote, CR, LF or
// NUL, blobs as x'..' literals or "(BLOB)". Lines end in CR LF. The dataset's thread only.
#pragma once

#include "Kiv.Data.ExportToText.h"

class TCSVExporter : public TTextExporter
{
public:
    // Quote every header name and every String, Memo, WideString and WideMemo value.
    bool AlwaysQuoteTextValues = false;

protected:
    void WriteHeader(QIODevice& stream) override;
    void WriteRecord(QIODevice& stream, int recNo) override;
    [[nodiscard]] bool StoredWritable() const override;
    void AppendStoredText(const char* utf8, std::size_t size) override;
    void AppendStoredNumber(const char* text, std::size_t size) override;
    void AppendStoredSeparator() override;
    void AppendStoredBlob(const char* data, std::size_t size) override;

private:
    void WriteFieldValue(TField* field);
    // Text values: quoted also when empty, or always with AlwaysQuoteTextValues.
    void WriteTextValue(const QString& text);
    // Other values: quoted only when they hold a special character; empty writes nothing.
    void WriteValue(const QString& text);
    void WriteBytesValue(const QByteArray& bytes);
    void AppendQuoted(const QString& text);
    [[nodiscard]] bool HasSpecialChar(const QString& text) const;
    [[nodiscard]] bool HasSpecialByte(const char* utf8, std::size_t size) const;
    void AppendQuotedBytes(const char* utf8, std::size_t size);
};

// text in double quotes, inner double quotes doubled.
[[nodiscard]] QString QuoteCSVText(const QString& text);
