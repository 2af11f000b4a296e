/*
 * Builds the whole JSON document in memory and sends it to the stream in one piece at the end.
 * WriteBegin creates two arrays, WriteHeader fills the columns, WriteRecord adds one object per
 * record, and WriteEnd joins the arrays and writes them as UTF-8 text. Listed decides for header
 * and records alike, so a field left out of the columns is left out of the rows too. The arrays
 * carry the state between calls, so WriteBegin has to run first.
 */
#include "Kiv.Data.ExportToJSON.h"

#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.ExportToText.h"
#include "Kiv.DataSet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>
#include <utility>

namespace {

// The types besides the integer ones (all "integer").
constexpr std::array<std::pair<TFieldType, const char*>, 16> JsonTypes{{
    {ftString, "text"},
    {ftMemo, "text"},
    {ftFixedChar, "text"},
    {ftWideString, "text"},
    {ftFixedWideChar, "text"},
    {ftWideMemo, "text"},
    {ftBoolean, "boolean"},
    {ftFloat, "float"},
    {ftSingle, "float"},
    {ftCurrency, "currency"},
    {ftDate, "date"},
    {ftTime, "time"},
    {ftDateTime, "datetime"},
    {ftBlob, "blob"},
    {ftGraphic, "graphic"},
    {ftGuid, "guid"},
}};

// Base64 in lines of 76 characters joined by CR LF.
QString Base64Lines(const QByteArray& bytes)
{
    // 100 bytes give 136 Base64 characters: a line of 76, CR LF, then 60 more. No CR LF follows
    // the last line, and empty input gives an empty text.
    const QString base64 = QString::fromLatin1(bytes.toBase64());
    QString text;
    for (qsizetype i = 0; i < base64.size(); i += 76) {
        if (i > 0)
            text += QStringLiteral("\r\n");
        text += base64.mid(i, 76);
    }
    return text;
}

// A text that holds a JSON object or array, parsed; nothing otherwise.
std::optional<TJSONValue> TryParseJsonContainer(const QString& text)
{
    const QString trimmed = text.trimmed();
    // A look at the outer brackets spares ordinary texts the parse. "[draft]" passes this test but
    // fails to parse, so the caller writes it as a plain string.
    if (trimmed.size() < 2 || !((trimmed.front() == u'{' && trimmed.back() == u'}') ||
                                (trimmed.front() == u'[' && trimmed.back() == u']')))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    return TJSONValue::FromQJsonValue(document.isArray() ? QJsonValue(document.array())
                                                         : QJsonValue(document.object()));
}

} // namespace

QString JsonTypeName(TFieldType type)
{
    if (IntegerFieldTypes.Contains(type))
        return QStringLiteral("integer");
    for (const auto& [fieldType, name] : JsonTypes)
        if (fieldType == type)
            return QString::fromLatin1(name);
    // The empty name is what Listed tests to leave a field out.
    return QString();
}

bool TJSONExporter::Listed(const TField* field) const
{
    const TFieldType type = field->DataType();
    if (type == ftBlob || type == ftGraphic)
        return IncludeBlobs;
    return !JsonTypeName(type).isEmpty();
}

void TJSONExporter::WriteBegin(QIODevice&)
{
    FColumns = TJSONValue::Array();
    FRows = TJSONValue::Array();
}

void TJSONExporter::WriteHeader(QIODevice&)
{
    for (const QString& name : std::as_const(FFieldNames)) {
        const TField* field = DataSet->FieldByName(name);
        if (!Listed(field))
            continue;
        TJSONValue column = TJSONValue::Object();
        column.AddPair(QStringLiteral("name"), field->FieldName());
        column.AddPair(QStringLiteral("type"), JsonTypeName(field->DataType()));
        column.AddPair(QStringLiteral("size"), field->Size());
        FColumns->Add(std::move(column));
    }
}

TJSONValue TJSONExporter::FieldValue(TField* field) const
{
    const TFieldType type = field->DataType();
    // Has to come before the typed reads below: a value that FieldSuspiciousValueAsVariant answers
    // for is written by the variant's own type, whatever the field type says.
    if (TVariant value; FieldSuspiciousValueAsVariant(field, value)) {
        if (value.IsArray())
            return Base64Lines(value.AsBytes());
        const TVarType varType = value.VarType();
        if (IsIntegerVarType(varType))
            return value.AsInt64();
        if (varType == varSingle || varType == varDouble || varType == varCurrency)
            return value.AsDouble();
        return VarToStr(value);
    }
    if (IntegerFieldTypes.Contains(type))
        return field->AsLargeInt();
    switch (type) {
    case ftBoolean:
        return field->AsBoolean();
    case ftFloat:
    case ftCurrency:
    case ftSingle:
        return field->AsFloat();
    case ftDate:
    case ftTime:
    case ftDateTime: {
        // A field that is no TDateTimeField gives its date as a float, which TDateTime is built
        // from directly.
        const auto* dateField = dynamic_cast<const TDateTimeField*>(field);
        const TDateTime value = dateField ? dateField->AsDateTime() : TDateTime(field->AsFloat());
        return type == ftDate   ? DateToSQLText(value)
               : type == ftTime ? TimeToSQLText(value)
                                : DateTimeToSQLText(value);
    }
    case ftBlob:
    case ftGraphic:
        // RequestFullData has to precede AsBytes, which reads whatever the field holds by then.
        if (auto* dataSet = dynamic_cast<TDLDataSet*>(DataSet))
            dataSet->RequestFullData(field);
        // JSONB needs the engine's connection, which this layer has not: the bytes go
        // as Base64 in every format.
        return Base64Lines(field->AsBytes());
    default: {
        const QString text = field->AsString();
        // Only jvfEmbedded tries to parse; a text that fails it, and every text in the other two
        // modes, goes out as a string.
        if (JsonValues == jvfEmbedded)
            if (std::optional<TJSONValue> parsed = TryParseJsonContainer(text))
                return std::move(*parsed);
        return text;
    }
    }
}

void TJSONExporter::WriteRecord(QIODevice&, int)
{
    TJSONValue row = TJSONValue::Object();
    for (const QString& name : std::as_const(FFieldNames)) {
        TField* field = DataSet->FieldByName(name);
        // A record whose listed fields are all Null still adds an empty object, so the rows keep
        // one entry per record.
        if (Listed(field) && !field->IsNull())
            row.AddPair(name, FieldValue(field));
    }
    FRows->Add(std::move(row));
}

void TJSONExporter::WriteEnd(QIODevice& stream)
{
    // Without both arrays there is nothing to write; the resets below make a second call end here
    // too.
    if (!FColumns || !FRows)
        return;
    TJSONValue document = TJSONValue::Object();
    document.AddPair(QStringLiteral("columns"), std::move(*FColumns));
    document.AddPair(QStringLiteral("rows"), std::move(*FRows));
    FColumns.reset();
    FRows.reset();
    const QString text =
        TJSONWriter(Indented ? TJSONWriter::TStyle::Indented : TJSONWriter::TStyle::Compact).Write(document);
    WriteBytes(stream, text.toUtf8());
}
