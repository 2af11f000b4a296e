#include "Kiv.Data.ExportToCSV.h"

#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.DataSet.h"

namespace {

constexpr TFieldTypes CsvTypes{ftString,    ftSmallint,      ftInteger,   ftWord,       ftBoolean,  ftFloat,
                               ftCurrency,  ftDate,          ftTime,      ftDateTime,   ftAutoInc,  ftBlob,
                               ftMemo,      ftGraphic,       ftFixedChar, ftWideString, ftLargeint, ftGuid,
                               ftTimeStamp, ftFixedWideChar, ftWideMemo};

bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftMemo || type == ftWideString || type == ftWideMemo;
}

} // namespace

QString QuoteCSVText(const QString& text)
{
    return u'"' + QString(text).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

bool TCSVExporter::HasSpecialChar(const QString& text) const
{
    for (const QChar c : text)
        if (c == Delimiter || c == u'"' || c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    return false;
}

void TCSVExporter::WriteTextValue(QIODevice& stream, const QString& text)
{
    if (AlwaysQuoteTextValues || text.isEmpty() || HasSpecialChar(text))
        WriteText(stream, QuoteCSVText(text));
    else
        WriteText(stream, text);
}

void TCSVExporter::WriteValue(QIODevice& stream, const QString& text)
{
    WriteText(stream, HasSpecialChar(text) ? QuoteCSVText(text) : text);
}

void TCSVExporter::WriteBytesValue(QIODevice& stream, const QByteArray& bytes)
{
    WriteText(stream, BytesToSQLHexLiteral(bytes));
}

void TCSVExporter::WriteHeader(QIODevice& stream)
{
    Assert(!Delimiter.isNull(), QStringLiteral("No CSV delimiter"), "Kiv.Data.ExportToCSV");
    if (WriteEncodingPreamble)
        WritePreamble(stream);
    for (qsizetype i = 0; i < FFieldNames.size(); ++i) {
        if (i > 0)
            WriteText(stream, QString(Delimiter));
        WriteTextValue(stream, FFieldNames[i]);
    }
    WriteText(stream, QStringLiteral("\r\n"));
}

void TCSVExporter::WriteRecord(QIODevice& stream, int)
{
    for (qsizetype i = 0; i < FFieldNames.size(); ++i) {
        if (i > 0)
            WriteText(stream, QString(Delimiter));
        WriteFieldValue(stream, DataSet->FieldByName(FFieldNames[i]));
    }
    WriteText(stream, QStringLiteral("\r\n"));
}

void TCSVExporter::WriteFieldValue(QIODevice& stream, TField* field)
{
    const TFieldType type = field->DataType();
    if (!CsvTypes.Contains(type) || field->IsNull())
        return;
    if (QByteArray bytes; FieldSuspiciousValueAsBytes(field, bytes)) {
        if (IncludeBlobs)
            WriteBytesValue(stream, bytes);
        else
            WriteValue(stream, QStringLiteral("(BLOB)"));
        return;
    }
    if (QString text; FieldSuspiciousValueAsText(field, text))
        return WriteValue(stream, text);
    if (IsTextType(type))
        return WriteTextValue(stream, field->AsString());
    if (type == ftBlob || type == ftGraphic) {
        if (auto* dataSet = dynamic_cast<TDLDataSet*>(DataSet))
            dataSet->RequestFullData(field);
        if (field->IsNull())
            return;
        if (IncludeBlobs)
            WriteBytesValue(stream, field->AsBytes());
        else
            WriteValue(stream, QStringLiteral("(BLOB)"));
        return;
    }
    if (type == ftGuid)
        return WriteValue(stream, FieldGUIDAsString(field, false));
    WriteValue(stream, field->Text());
}
