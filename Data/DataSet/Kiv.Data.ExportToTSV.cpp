/*
 * Turns field names and values into TAB-separated lines by two routes: WriteValue takes QString
 * text on the cursor walk, AppendStoredText takes the UTF-8 bytes of stored values. Both replace a
 * value that would break the line structure and set the same flag. WriteHeader clears the flags,
 * the records set them, and WriteEnd turns them into at most one log line each.
 */
#include "Kiv.Data.ExportToTSV.h"

#include "Kiv.DataSet.h"

namespace {

constexpr TFieldTypes TsvTypes{ftString,  ftSmallint,  ftInteger,       ftWord,       ftBoolean,
                               ftFloat,   ftCurrency,  ftDate,          ftTime,       ftDateTime,
                               ftAutoInc, ftMemo,      ftFixedChar,     ftWideString, ftLargeint,
                               ftGuid,    ftTimeStamp, ftFixedWideChar, ftWideMemo};

const QString BlobData = QStringLiteral("[BLOB_DATA]");

} // namespace

void TTSVExporter::WriteValue(const QString& text)
{
    // One such character replaces the whole value, so a line keeps its number of separators. Field
    // names pass here as well and can set the flag.
    for (const QChar c : text) {
        if (c.unicode() == u'\t' || c.unicode() == u'\r' || c.unicode() == u'\n') {
            FHasTabsOrCRLF = true;
            Append(QLatin1StringView("[INVALID_DATA]"));
            return;
        }
    }
    Append(text);
}

void TTSVExporter::AppendStoredText(const char* utf8, std::size_t size)
{
    // UTF-8 encodes characters beyond ASCII in bytes from 0x80 up, so a byte equal to TAB, CR or
    // LF is that very character.
    for (std::size_t i = 0; i < size; ++i) {
        if (utf8[i] == '\t' || utf8[i] == '\r' || utf8[i] == '\n') {
            FHasTabsOrCRLF = true;
            AppendBytes("[INVALID_DATA]", 14);
            return;
        }
    }
    AppendBytes(utf8, size);
}

QString TTSVExporter::FieldValue(TField* field)
{
    const TFieldType type = field->DataType();
    if (TsvTypes.Contains(type)) {
        // Bytes are tried before text, so a suspicious value that has both forms gives the blob
        // marker.
        if (QByteArray bytes; FieldSuspiciousValueAsBytes(field, bytes)) {
            FHasBlobs = true;
            return BlobData;
        }
        if (QString text; FieldSuspiciousValueAsText(field, text))
            return text;
        const bool textType =
            type == ftString || type == ftMemo || type == ftWideString || type == ftWideMemo;
        return textType ? field->AsString() : field->Text();
    }
    // A Null blob stays an empty value and leaves the flag alone.
    if (field->IsNull())
        return QString();
    if (auto* dataSet = dynamic_cast<TDLDataSet*>(DataSet))
        dataSet->RequestFullData(field);
    FHasBlobs = true;
    return BlobData;
}

void TTSVExporter::WriteHeader(QIODevice& stream)
{
    FHasTabsOrCRLF = false;
    FHasBlobs = false;
    if (WriteEncodingPreamble)
        WritePreamble(stream);
    for (qsizetype i = 0; i < FFieldNames.size(); ++i) {
        if (i > 0)
            Append(u'\t');
        WriteValue(FFieldNames[i]);
    }
    EndLine(stream);
}

void TTSVExporter::WriteRecord(QIODevice& stream, int recNo)
{
    const std::vector<TField*>& fields = ExportedFields(recNo);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            Append(u'\t');
        WriteValue(FieldValue(fields[i]));
    }
    EndLine(stream);
}

void TTSVExporter::WriteEnd(QIODevice&)
{
    if (!ErrorLog)
        return;
    if (FHasTabsOrCRLF)
        ErrorLog->append(
            QStringLiteral("Columns containing TAB, CR or LF characters have been saved as [INVALID_DATA]"));
    if (FHasBlobs)
        ErrorLog->append(QStringLiteral("Columns containing BLOB data have been saved as [BLOB_DATA]"));
}
