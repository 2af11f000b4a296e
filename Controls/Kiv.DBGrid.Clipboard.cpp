#include "Kiv.DBGrid.Clipboard.h"

#include "Kiv.DBGrid.Savepoint.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.DelimitedDetect.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.Data.TextImport.h"
#include "Kiv.DataSet.h"
#include "Kiv.MemDataSet.h"
#include "Kiv.SQLite3.DataTypes.Storage.h"
#include "Kiv.SQLite3.Json.h"
#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.System.Encoding.h"
#include "Kiv.System.JSON.Writer.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.StringBuilder.h"

#include <QBuffer>
#include <QCursor>
#include <QDate>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QTime>

#include <array>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

struct TTypeName
{
    const char* Name;
    TFieldType Type;
};

// Text types are decided by their size below; the others map one to one.
constexpr std::array<const char*, 7> TextTypeNames{"String",    "WideString",    "Memo", "WideMemo",
                                                   "FixedChar", "FixedWideChar", "text"};
constexpr std::array<TTypeName, 19> OtherTypeNames{{
    {"Currency", ftCurrency}, {"Float", ftFloat},     {"Single", ftFloat},      {"Integer", ftLargeint},
    {"Smallint", ftLargeint}, {"Word", ftLargeint},   {"AutoInc", ftLargeint},  {"LongWord", ftLargeint},
    {"ShortInt", ftLargeint}, {"Byte", ftLargeint},   {"Largeint", ftLargeint}, {"Int64", ftLargeint},
    {"Time", ftTime},         {"Date", ftDate},       {"DateTime", ftDateTime}, {"Boolean", ftBoolean},
    {"Blob", ftBlob},         {"Graphic", ftGraphic}, {"GUID", ftGuid},
}};

const QString MappingPrompt = QStringLiteral("Please review the field mapping for the Paste operation:");
const QString PasteSavepoint = QStringLiteral("dorvane_paste_transaction");

QString KindName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("boolean");
    case QJsonValue::Double:
        return QStringLiteral("number");
    case QJsonValue::String:
        return QStringLiteral("string");
    case QJsonValue::Array:
        return QStringLiteral("array");
    case QJsonValue::Object:
        return QStringLiteral("object");
    }
    return QStringLiteral("value");
}

[[noreturn]] void RaiseConversion(const QJsonValue& value, const char* target)
{
    throw EConvertError(Format(QStringLiteral("Conversion from %s to %s is not supported"),
                               {KindName(value), QString::fromLatin1(target)}));
}

// Compact JSON with every character above 127 escaped, as the clipboard writer makes it.
QString JsonText(const QJsonValue& value)
{
    return TJSONWriter(TJSONWriter::TStyle::Compact).Write(TJSONValue::FromQJsonValue(value));
}

QString ReadText(const QJsonValue& value)
{
    if (!value.isString())
        RaiseConversion(value, "string");
    return value.toString();
}

std::int64_t ReadInt64(const QJsonValue& value)
{
    if (!value.isDouble())
        RaiseConversion(value, "Int64");
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        return number.toLongLong();
    const double d = value.toDouble();
    if (d != double(std::int64_t(d)) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        RaiseConversion(value, "Int64");
    return std::int64_t(d);
}

std::int32_t ReadInt32(const QJsonValue& value, const TField& field)
{
    const std::int64_t number = ReadInt64(value);
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        throw ERangeError(Format(QStringLiteral("%d is out of range for the 32-bit field '%s'"),
                                 {number, field.FieldName()}));
    return std::int32_t(number);
}

// Days since 1899-12-30, as the date-time fields hold them.
double DaysOf(const QDate& date)
{
    constexpr qint64 JulianDayOf1899 = 2415019;
    return double(date.toJulianDay() - JulianDayOf1899);
}

// "yyyy-mm-dd", "hh:nn[:ss[.zzz]]" or both with a blank or "T" between them.
std::optional<TDateTime> ReadDateTimeText(const QString& text)
{
    const QString trimmed = text.trimmed();
    const auto readTime = [](const QString& part) -> std::optional<double> {
        for (const char* form : {"H:mm:ss.zzz", "H:mm:ss", "H:mm"}) {
            const QTime time = QTime::fromString(part, QString::fromLatin1(form));
            if (time.isValid())
                return double(time.msecsSinceStartOfDay()) / 86400000.0;
        }
        return std::nullopt;
    };
    const auto readDate = [](const QString& part) -> std::optional<double> {
        const QDate date = QDate::fromString(part, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            return std::nullopt;
        return DaysOf(date);
    };
    qsizetype split = trimmed.indexOf(u' ');
    if (split < 0)
        split = trimmed.indexOf(u'T');
    if (split > 0) {
        const std::optional<double> date = readDate(trimmed.left(split));
        const std::optional<double> time = readTime(trimmed.mid(split + 1).trimmed());
        if (date && time)
            return TDateTime(*date + (*date < 0 ? -*time : *time));
        return std::nullopt;
    }
    if (const std::optional<double> date = readDate(trimmed))
        return TDateTime(*date);
    if (const std::optional<double> time = readTime(trimmed))
        return TDateTime(*time);
    return std::nullopt;
}

void SetFieldFromJSON(TField& field, const QJsonValue& value, const TJSONToBytesConverter& converter)
{
    if (value.isNull() || value.isUndefined()) {
        field.Clear();
        return;
    }
    switch (field.DataType()) {
    case ftString:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftWideMemo:
        field.SetAsString(value.isString() ? value.toString() : JsonText(value));
        return;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLongWord:
    case ftShortint:
    case ftByte:
        field.SetAsInteger(ReadInt32(value, field));
        return;
    case ftLargeint:
        field.SetAsLargeInt(ReadInt64(value));
        return;
    case ftBoolean:
        if (!value.isBool())
            RaiseConversion(value, "Boolean");
        field.SetAsBoolean(value.toBool());
        return;
    case ftFloat:
    case ftSingle:
    case ftCurrency:
        if (!value.isDouble())
            RaiseConversion(value, field.DataType() == ftCurrency ? "Currency" : "Double");
        field.SetAsFloat(value.toDouble());
        return;
    case ftDate:
    case ftTime:
    case ftDateTime: {
        const QString text = ReadText(value);
        const std::optional<TDateTime> dateTime = ReadDateTimeText(text);
        if (!dateTime)
            throw EConvertError(Format(QStringLiteral("'%s' is not a valid date and time"), {text}));
        field.SetAsVariant(TVariant(*dateTime));
        return;
    }
    case ftBlob:
    case ftGraphic:
        if (QByteArray bytes; JSONValueToBytes(value, converter, bytes))
            field.SetAsBytes(bytes);
        else
            field.Clear();
        return;
    case ftGuid:
        field.SetAsString(value.isString() ? value.toString() : JsonText(value));
        return;
    default:
        field.Clear();
        return;
    }
}

bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftMemo || type == ftWideString || type == ftWideMemo;
}

bool IsDateTimeType(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime;
}

// JSON text into the engine's JSONB; an engine without jsonb() keeps the text itself.
QByteArray JsonToBlob(TDLSQLiteDatabase* db, const QString& text)
{
    try {
        return TextToJsonb(db, text);
    } catch (const ESQLiteException& e) {
        if (!e.Message().contains(QStringLiteral("no such function"), Qt::CaseInsensitive))
            throw;
        return text.toUtf8();
    }
}

// The clipboard's content in the first form it holds with bytes; false when none.
bool ReadPasteBytes(IClipboard& clipboard, QString& format, QByteArray& bytes)
{
    for (const QString& candidate : PasteFormats()) {
        if (GetClipboardBytes(candidate, bytes, clipboard)) {
            format = candidate;
            return !bytes.isEmpty();
        }
    }
    return false;
}

void LoadPasteData(TDLMemDataSet& data, const QString& format, const QByteArray& bytes,
                   const TJSONToBytesConverter& converter)
{
    QByteArray content = bytes;
    QBuffer stream(&content);
    stream.open(QIODevice::ReadOnly);
    if (format == CF_JSON_DATASET) {
        LoadClipboardJSON(data, stream, converter);
        return;
    }
    // Only the text forms need their encoding: the JSON form is UTF-8.
    const TEncoding encoding = DetectBytesEncoding(bytes);
    const QChar delimiter = DetectDelimiter(stream, &encoding);
    stream.seek(0);
    const QChar decimalSeparator = DetectDecimalSeparator(stream, &encoding, delimiter, true);
    stream.seek(0);
    TextToMemDataSet(data, stream, encoding, delimiter, decimalSeparator);
}

struct TFieldPair
{
    TField* Source;
    TField* Dest;
    bool TextToDate;
};

std::vector<TFieldPair> PairFields(TDataSet& source, TDataSet& dest, const QStringList& sourceFields,
                                   const QStringList& destFields)
{
    std::vector<TFieldPair> pairs;
    const qsizetype count = std::min(sourceFields.size(), destFields.size());
    for (qsizetype i = 0; i < count; ++i) {
        TField* from = source.FindField(sourceFields[i]);
        TField* to = dest.FindField(destFields[i]);
        if (!from || !to || to->ReadOnly())
            continue;
        pairs.push_back({from, to, IsTextType(from->DataType()) && IsDateTimeType(to->DataType())});
    }
    return pairs;
}

void CopyRecord(const std::vector<TFieldPair>& pairs, TNumTimeType timeKind)
{
    for (const TFieldPair& pair : pairs) {
        if (pair.Source->IsNull()) {
            pair.Dest->Clear();
        } else if (pair.TextToDate) {
            const QString text = pair.Source->AsString();
            if (const std::optional<TDateTime> value = TextToDateTimeValue(text, timeKind))
                pair.Dest->SetAsVariant(TVariant(*value));
            else
                pair.Dest->SetAsString(text);
        } else {
            pair.Dest->SetAsVariant(pair.Source->AsVariant());
        }
    }
}

} // namespace

TFieldType FieldClassForTypeName(const QString& typeName, int size)
{
    for (const char* name : TextTypeNames)
        if (typeName.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
            return size != 0 ? ftWideString : ftWideMemo;
    for (const TTypeName& entry : OtherTypeNames)
        if (typeName.compare(QLatin1StringView(entry.Name), Qt::CaseInsensitive) == 0)
            return entry.Type;
    throw Exception(QStringLiteral("Unsupported data type ") + typeName);
}

bool IsBase64Text(const QString& text)
{
    qsizetype end = text.size();
    for (int padding = 0; padding < 2 && end > 0 && text[end - 1] == u'='; ++padding)
        --end;
    qsizetype length = text.size() - end;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'\r' || c == u'\n')
            continue;
        const bool valid = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
                           c == u'+' || c == u'/';
        if (!valid)
            return false;
        ++length;
    }
    return length > qsizetype(text.size() - end) && length % 4 == 0;
}

bool JSONValueToBytes(const QJsonValue& value, const TJSONToBytesConverter& converter, QByteArray& bytes)
{
    bytes.clear();
    QJsonValue work = value;
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty())
            return true;
        if (IsBase64Text(text)) {
            QByteArray compact = text.toLatin1();
            compact.replace('\r', QByteArray()).replace('\n', QByteArray());
            bytes = QByteArray::fromBase64(compact);
            return true;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            return false;
        work = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    }
    const QString json = JsonText(work);
    if (json.isEmpty())
        return false;
    bytes = converter ? converter(json) : json.toUtf8();
    return !bytes.isEmpty();
}

namespace {

// The fields a row of the JSON form writes, found once for all the rows.
std::vector<TField*> WritableDataFields(TDataSet& dataSet)
{
    std::vector<TField*> fields;
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        TField* field = dataSet.Fields(i);
        if (!field->ReadOnly() && field->FieldKind() == fkData)
            fields.push_back(field);
    }
    return fields;
}

void ReadJSONRowInto(const std::vector<TField*>& fields, const QJsonObject& row,
                     const TJSONToBytesConverter& converter)
{
    for (TField* field : fields)
        SetFieldFromJSON(*field, row.value(field->FieldName()), converter);
}

} // namespace

void ReadJSONRow(TDataSet& dataSet, const QJsonObject& row, const TJSONToBytesConverter& converter)
{
    ReadJSONRowInto(WritableDataFields(dataSet), row, converter);
}

void ReadJSONDataSet(TDataSet& dataSet, const QJsonObject& object, const TJSONToBytesConverter& converter)
{
    const QJsonValue columns = object.value(QStringLiteral("columns"));
    if (dataSet.FieldCount() == 0 && !columns.isUndefined()) {
        if (!columns.isArray())
            RaiseConversion(columns, "array");
        dataSet.Close();
        dataSet.FieldDefs().Clear();
        dataSet.ClearFields();
        for (const QJsonValue& element : columns.toArray()) {
            if (!element.isObject())
                continue;
            const QJsonObject column = element.toObject();
            const QJsonValue name = column.value(QStringLiteral("name"));
            const QJsonValue type = column.value(QStringLiteral("type"));
            const QJsonValue size = column.value(QStringLiteral("size"));
            if (name.isUndefined() || type.isUndefined() || size.isUndefined())
                continue;
            const QString fieldName = ReadText(name);
            const QString typeName = ReadText(type);
            const std::int64_t fieldSize = ReadInt64(size);
            if (fieldSize < 0 || fieldSize > std::numeric_limits<int>::max())
                throw ERangeError(
                    Format(QStringLiteral("Invalid size %d of column '%s'"), {fieldSize, fieldName}));
            dataSet.CreateField(fieldName, FieldClassForTypeName(typeName, int(fieldSize)))
                ->SetSize(int(fieldSize));
        }
        if (auto* qobject = dynamic_cast<QObject*>(&dataSet)) {
            const int index = qobject->metaObject()->indexOfMethod("CreateTable()");
            if (index >= 0)
                qobject->metaObject()->method(index).invoke(qobject);
        }
    }
    if (!dataSet.Active())
        dataSet.Open();
    const QJsonValue rows = object.value(QStringLiteral("rows"));
    if (!rows.isUndefined()) {
        if (!rows.isArray())
            RaiseConversion(rows, "array");
        const TControlsDisabled disabled(&dataSet);
        const std::vector<TField*> fields = WritableDataFields(dataSet);
        for (const QJsonValue& element : rows.toArray()) {
            if (!element.isObject())
                RaiseConversion(element, "object");
            dataSet.Append();
            try {
                ReadJSONRowInto(fields, element.toObject(), converter);
                dataSet.Post();
            } catch (...) {
                dataSet.Cancel();
                throw;
            }
        }
    }
    dataSet.First();
}

void LoadClipboardJSON(TDataSet& memDataSet, QIODevice& stream, const TJSONToBytesConverter& converter)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(stream.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Exception(QStringLiteral("The file does not contain a JSON object"));
    ReadJSONDataSet(memDataSet, document.object(), converter);
}

const QStringList& PasteFormats()
{
    static const QStringList formats{CF_JSON_DATASET, CF_CSV_BINARY_QUOTED, CF_CSV_BINARY, CF_CSV, CF_TEXT};
    return formats;
}

void PasteClipboardIntoDataSet(TDataSet* target, const QString& clipboardFormat, bool mapFields,
                               const TMapFieldsEvent& onMapFields, QObject* sender, IClipboard& clipboard)
{
    if (!target)
        return;
    if (!clipboardFormat.isEmpty()) {
        const QMimeData* content = clipboard.MimeData();
        if (!content || !content->hasFormat(clipboardFormat))
            return;
    }
    QString format;
    QByteArray bytes;
    if (!ReadPasteBytes(clipboard, format, bytes))
        return;
    auto* sqlTarget = dynamic_cast<TDLSQLDataSet*>(target);
    TDLSQLiteDatabase* db = sqlTarget ? sqlTarget->Database() : nullptr;
    TJSONToBytesConverter converter;
    if (db)
        converter = [db](const QString& text) { return JsonToBlob(db, text); };

    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const TScopeExit cursor([]() noexcept { QGuiApplication::restoreOverrideCursor(); });
    TDLMemDataSet data;
    LoadPasteData(data, format, bytes, converter);

    QStringList sourceFields;
    for (int i = 0; i < data.FieldCount(); ++i)
        sourceFields.append(data.Fields(i)->FieldName());
    QStringList destFields;
    for (int i = 0; i < target->FieldCount(); ++i)
        if (!target->Fields(i)->ReadOnly())
            destFields.append(target->Fields(i)->FieldName());
    if (mapFields) {
        if (onMapFields)
            onMapFields(sender, &data, target, sourceFields, destFields, MappingPrompt);
    } else {
        sourceFields.removeIf(
            [&](const QString& name) { return !destFields.contains(name, Qt::CaseInsensitive); });
        destFields = sourceFields;
    }
    // A review may leave the lists of unequal length: only whole pairs count.
    const std::vector<TFieldPair> pairs = PairFields(data, *target, sourceFields, destFields);
    if (pairs.empty())
        return;

    const TNumTimeType timeKind = SQLiteStorageSettings()->NumTimeType;
    if (sqlTarget) {
        sqlTarget->SetInsertNulls(true);
        sqlTarget->SetRefreshAfterPost(false);
    }
    // Controls come back and the target shows the rows as stored, after the rollback when
    // the paste failed, so a pending insert is never posted again and no doomed row shows.
    // A bulk copy keeps the posted rows out of the target's record store; the refresh at
    // the end reads them all at once.
    auto* bulkTarget = dynamic_cast<TDLDataSet*>(target);
    const auto restore = [&] {
        if (bulkTarget)
            bulkTarget->EndBulkCopy();
        target->EnableControls();
        if (sqlTarget)
            sqlTarget->SetRefreshAfterPost(true);
        target->Refresh();
    };
    data.First();
    target->DisableControls();
    if (bulkTarget)
        bulkTarget->BeginBulkCopy();
    try {
        RunInSavepoint(
            db, PasteSavepoint,
            [&] {
                while (!data.Eof()) {
                    target->Insert();
                    CopyRecord(pairs, timeKind);
                    target->Post();
                    data.Next();
                }
            },
            [&] {
                if (target->State() == dsInsert || target->State() == dsEdit)
                    target->Cancel();
            });
    } catch (...) {
        try {
            restore();
        } catch (const std::exception& e) {
            TLogging::Log(QStringLiteral("Could not refresh after a failed paste"),
                          QString::fromUtf8(e.what()));
        }
        throw;
    }
    restore();
}
