/*
 * Writes records as delimited lines, along two routes that share the same quoting rules.
 * WriteHeader and WriteRecord go through fields and QString text, with WriteFieldValue choosing
 * the form by field type; the AppendStored methods take UTF-8 bytes directly and depend on
 * StoredWritable being true. On both routes a value is quoted when it holds the delimiter, a
 * quote, a line break or NUL, and text also when it is empty or AlwaysQuoteTextValues is set.
 */
#include "Kiv.Data.ExportToCSV.h"

#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.DataSet.h"

namespace {

constexpr TFieldTypes CsvTypes{ftString,    ftSmallint,      ftInteger,   ftWord,       ftBoolean,  ftFloat,
                               ftCurrency,  ftDate,          ftTime,      ftDateTime,   ftAutoInc,  ftBlob,
                               ftMemo,      ftGraphic,       ftFixedChar, ftWideString, ftLargeint, ftGuid,
                               ftTimeStamp, ftFixedWideChar, ftWideMemo};

// These types follow WriteTextValue's rules, so their empty values are quoted; the remaining ones
// that end as plain text go through WriteValue.
bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftMemo || type == ftWideString || type == ftWideMemo;
}

} // namespace

QString QuoteCSVText(const QString& text)
{
    // The replacement works on a copy because replace changes the string in place. The text a"b
    // becomes "a""b".
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool TCSVExporter::HasSpecialChar(const QString& text) const
{
    const char16_t delimiter = Delimiter.unicode();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == delimiter || u == u'"' || u == u'\r' || u == u'\n' || u == u'\0')
            return true;
    }
    return false;
}

bool TCSVExporter::HasSpecialByte(const char* utf8, std::size_t size) const
{
    // One byte holds the whole delimiter only below 0x80, which StoredWritable ensures. Bytes of a
    // multi-byte UTF-8 character are all 0x80 or above, so none of them can match by accident.
    const char delimiter = char(Delimiter.unicode());
    for (std::size_t i = 0; i < size; ++i) {
        const char c = utf8[i];
        if (c == delimiter || c == '"' || c == '\r' || c == '\n' || c == '\0')
            return true;
    }
    return false;
}

void TCSVExporter::AppendQuotedBytes(const char* utf8, std::size_t size)
{
    AppendByte('"');
    std::size_t start = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (utf8[i] == '"') {
            // Each run goes out with its quote included, and a second quote follows. For a"b the
            // runs are a" and b, with the extra quote between them.
            AppendBytes(utf8 + start, i + 1 - start);
            AppendByte('"');
            start = i + 1;
        }
    }
    AppendBytes(utf8 + start, size - start);
    AppendByte('"');
}

bool TCSVExporter::StoredWritable() const
{
    return !Delimiter.isNull() && Delimiter.unicode() < 0x80;
}

void TCSVExporter::AppendStoredText(const char* utf8, std::size_t size)
{
    // Empty text is written as two quotes, which keeps it apart from NULL, an empty cell in
    // WriteFieldValue.
    if (AlwaysQuoteTextValues || size == 0 || HasSpecialByte(utf8, size))
        AppendQuotedBytes(utf8, size);
    else
        AppendBytes(utf8, size);
}

void TCSVExporter::AppendStoredNumber(const char* text, std::size_t size)
{
    // A number needs quotes when the delimiter is one of its own characters, as 1.5 does with "."
    // as the delimiter.
    if (HasSpecialByte(text, size))
        AppendQuotedBytes(text, size);
    else
        AppendBytes(text, size);
}

void TCSVExporter::AppendStoredSeparator()
{
    AppendByte(char(Delimiter.unicode()));
}

void TCSVExporter::AppendStoredBlob(const char* data, std::size_t size)
{
    if (!IncludeBlobs) {
        AppendBytes("(BLOB)", 6);
        return;
    }
    // As BytesToSQLHexLiteral writes it: x'', upper-case digits.
    static constexpr char Digits[] = "0123456789ABCDEF";
    AppendBytes("x'", 2);
    for (std::size_t i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        // The high half of the byte comes first: 0x4F gives "4F". The cast to unsigned char above
        // keeps bytes from 0x80 up from becoming negative indexes.
        const char pair[2] = {Digits[b >> 4], Digits[b & 0x0F]};
        AppendBytes(pair, 2);
    }
    AppendByte('\'');
}

void TCSVExporter::AppendQuoted(const QString& text)
{
    Append(u'"');
    qsizetype start = 0;
    // The search resumes after the quote just written, so the doubled one is never found again.
    for (qsizetype quote = text.indexOf(u'"'); quote >= 0; quote = text.indexOf(u'"', start)) {
        Append(QStringView(text).mid(start, quote + 1 - start));
        Append(u'"');
        start = quote + 1;
    }
    Append(QStringView(text).mid(start));
    Append(u'"');
}

void TCSVExporter::WriteTextValue(const QString& text)
{
    if (AlwaysQuoteTextValues || text.isEmpty() || HasSpecialChar(text))
        AppendQuoted(text);
    else
        Append(text);
}

void TCSVExporter::WriteValue(const QString& text)
{
    if (HasSpecialChar(text))
        AppendQuoted(text);
    else
        Append(text);
}

void TCSVExporter::WriteBytesValue(const QByteArray& bytes)
{
    Append(BytesToSQLHexLiteral(bytes));
}

void TCSVExporter::WriteHeader(QIODevice& stream)
{
    Assert(!Delimiter.isNull(), QStringLiteral("No CSV delimiter"), "Kiv.Data.ExportToCSV");
    // The preamble has to precede the first line, and WriteRecord never writes one, so the header
    // comes before the records.
    if (WriteEncodingPreamble)
        WritePreamble(stream);
    for (qsizetype i = 0; i < FFieldNames.size(); ++i) {
        if (i > 0)
            Append(Delimiter);
        WriteTextValue(FFieldNames[i]);
    }
    EndLine(stream);
}

void TCSVExporter::WriteRecord(QIODevice& stream, int recNo)
{
    const std::vector<TField*>& fields = ExportedFields(recNo);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            Append(Delimiter);
        WriteFieldValue(fields[i]);
    }
    EndLine(stream);
}

void TCSVExporter::WriteFieldValue(TField* field)
{
    const TFieldType type = field->DataType();
    // Returning without output leaves an empty cell. WriteRecord has already written the
    // separator, so the later columns keep their places.
    if (!CsvTypes.Contains(type) || field->IsNull())
        return;
    // The two checks for suspicious values come before the choice by type, so such a value is
    // written from what the check returned and not through the field's usual conversion.
    if (QByteArray bytes; FieldSuspiciousValueAsBytes(field, bytes)) {
        if (IncludeBlobs)
            WriteBytesValue(bytes);
        else
            WriteValue(QStringLiteral("(BLOB)"));
        return;
    }
    if (QString text; FieldSuspiciousValueAsText(field, text))
        return WriteValue(text);
    if (IsTextType(type))
        return WriteTextValue(field->AsString());
    if (type == ftBlob || type == ftGraphic) {
        if (auto* dataSet = dynamic_cast<TDLDataSet*>(DataSet))
            dataSet->RequestFullData(field);
        // NULL is tested again because the request above may have changed what the field holds.
        if (field->IsNull())
            return;
        if (IncludeBlobs)
            WriteBytesValue(field->AsBytes());
        else
            WriteValue(QStringLiteral("(BLOB)"));
        return;
    }
    if (type == ftGuid)
        return WriteValue(FieldGUIDAsString(field, false));
    WriteValue(field->Text());
}
