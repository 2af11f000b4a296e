/*
 * Pastes tabular clipboard content into a dataset. The first form found is loaded into a memory
 * dataset, source and target fields are paired, and each row is inserted and posted within one
 * savepoint. The JSON form has two readers: a quick one that scans the bytes and appends packed
 * records, and a full one that goes through Qt's JSON document and the fields. The quick reader
 * may give up at any point; the dataset is then emptied again and the full reader starts over, so
 * both must give the same values for the same text.
 */
#include "Kiv.DBGrid.Clipboard.h"

#include "Kiv.DBGrid.Savepoint.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.DelimitedDetect.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.Data.TextImport.h"
#include "Kiv.DataSet.Data.h"
#include "Kiv.DataSet.h"
#include "Kiv.MemDataSet.Data.h"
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
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// Names are compared without letter case. The whole-number names all lead to the 64-bit type and
// Single leads to Float, so a column built from these names has no narrower numeric field.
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
    // Qt keeps a JSON number as a 64-bit integer or as a double. An integer is taken as it is,
    // because a trip through double loses digits above 2^53: 9007199254740993 would come back as
    // 9007199254740992.
    const QVariant number = value.toVariant();
    if (number.typeId() == QMetaType::LongLong)
        return number.toLongLong();
    const double d = value.toDouble();
    if (d != double(std::int64_t(d)) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
        RaiseConversion(value, "Int64");
    return std::int64_t(d);
}

// Works on ReadInt64's answer, so 2.5 fails there as a conversion error, while 3000000000 gets
// through and fails here as a range error that names the field.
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
    // The day of that number counts as 0, so 1900-01-01 gives 2 and 1899-12-29 gives -1.
    constexpr qint64 JulianDayOf1899 = 2415019;
    return double(date.toJulianDay() - JulianDayOf1899);
}

// "yyyy-mm-dd", "hh:nn[:ss[.zzz]]" or both with a blank or "T" between them.
std::optional<TDateTime> ReadDateTimeText(const QString& text)
{
    const QString trimmed = text.trimmed();
    const auto readTime = [](const QString& part) -> std::optional<double> {
        // fromString takes a text only when it fits the whole form: "7:05" fails the first two and
        // is read by the last, as 25500000 of the day's 86400000 milliseconds.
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
    // A blank is looked for first and "T" only when there is none. The text is trimmed, so a blank
    // found here has something on both sides.
    qsizetype split = trimmed.indexOf(u' ');
    if (split < 0)
        split = trimmed.indexOf(u'T');
    if (split > 0) {
        const std::optional<double> date = readDate(trimmed.left(split));
        const std::optional<double> time = readTime(trimmed.mid(split + 1).trimmed());
        // With a separator both halves must be readable; a good date followed by an unreadable
        // time gives nothing, not the date alone. On days before 1899-12-30 the fraction counts
        // away from zero: 1899-12-29 06:00 is -1 and -0.25, so -1.25 and not -0.75.
        if (date && time)
            return TDateTime(*date + (*date < 0 ? -*time : *time));
        return std::nullopt;
    }
    if (const std::optional<double> date = readDate(trimmed))
        return TDateTime(*date);
    // A time alone is a plain day fraction, so it falls on day 0.
    if (const std::optional<double> time = readTime(trimmed))
        return TDateTime(*time);
    return std::nullopt;
}

// Writes one JSON value into a field by the field's type. JSON null and a missing member both
// clear the field. Booleans, numbers and dates raise on a value of another kind, while text and
// GUID fields take such a value as its JSON text. The dataset must already be in a state that lets
// its fields be written.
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
        // A string goes in without its quotes; any other value becomes its JSON text, so true is
        // stored as "true".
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
        // An empty string succeeds with no bytes and stores an empty blob, while a text that is
        // neither Base64 nor JSON fails and leaves the field NULL.
        if (QByteArray bytes; JSONValueToBytes(value, converter, bytes))
            field.SetAsBytes(bytes);
        else
            field.Clear();
        return;
    case ftGuid:
        field.SetAsString(value.isString() ? value.toString() : JsonText(value));
        return;
    default:
        // A type without a case above gets NULL and raises no error, so a newly supported field
        // type needs its own case.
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
        // Only the missing function is forgiven. Any other engine error goes on to the caller and
        // ends the load.
        if (!e.Message().contains(QStringLiteral("no such function"), Qt::CaseInsensitive))
            throw;
        return text.toUtf8();
    }
}

// The clipboard's content in the first form it holds with bytes; false when none.
bool ReadPasteBytes(IClipboard& clipboard, QString& format, QByteArray& bytes)
{
    for (const QString& candidate : PasteFormats()) {
        // The first form that can be had decides. When its bytes turn out empty the answer is
        // false, and the forms after it are not tried.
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
    // The delimiter comes first because the search for the decimal separator takes it as input.
    // Each detector reads from the stream, so it is set back to the start before the next reader;
    // otherwise the import would begin where detection stopped.
    const QChar delimiter = DetectDelimiter(stream, &encoding);
    stream.seek(0);
    const QChar decimalSeparator = DetectDecimalSeparator(stream, &encoding, delimiter, true);
    stream.seek(0);
    TextToMemDataSet(data, stream, encoding, delimiter, decimalSeparator);
}

struct TFieldPair
{
    // TextToDate marks a text field that feeds a date-time field; CopyRecord then tries to parse
    // the text itself before it leaves the conversion to the field.
    TField* Source;
    TField* Dest;
    bool TextToDate;
};

// The pairs a paste copies: those whose values move as stored bytes (same type on both
// sides, of the kinds whose bytes mean the same in any record) and the others, which go
// through the fields.
struct TFieldPairs
{
    // The target field comes first and the source field second, the order CopyFieldValues is given
    // them in; TFieldPair names them the other way round. Both sides are plain field pointers, so
    // a swap would still compile.
    std::vector<std::pair<const TField*, const TField*>> Stored;
    std::vector<TFieldPair> Converted;

    [[nodiscard]] bool Empty() const { return Stored.empty() && Converted.empty(); }
};

// Equal types are not enough: a type outside this list, such as a date or a sized string, goes
// through the fields even when both sides have it. A target that is a record index field does not
// take stored bytes either.
bool CopiesStored(const TField& from, const TField& to)
{
    const TFieldType type = to.DataType();
    return from.DataType() == type &&
           (type == ftLargeint || type == ftFloat || type == ftWideMemo || type == ftBlob) &&
           !IsRecordIndexField(&to);
}

TFieldPairs PairFields(TDataSet& source, TDataSet& dest, const QStringList& sourceFields,
                       const QStringList& destFields)
{
    TFieldPairs pairs;
    // Stored bytes move only between the data layer's own records.
    const bool records = dynamic_cast<TDLMemDataSet*>(&source) && dynamic_cast<TDLDataSet*>(&dest);
    // Names past the end of the shorter list have no partner and are left out.
    const qsizetype count = std::min(sourceFields.size(), destFields.size());
    for (qsizetype i = 0; i < count; ++i) {
        TField* from = source.FindField(sourceFields[i]);
        TField* to = dest.FindField(destFields[i]);
        // A name that is not found or a read-only target drops just this pair; the other pairs are
        // still pasted.
        if (!from || !to || to->ReadOnly())
            continue;
        if (records && CopiesStored(*from, *to))
            pairs.Stored.emplace_back(to, from);
        else
            pairs.Converted.push_back(
                {from, to, IsTextType(from->DataType()) && IsDateTimeType(to->DataType())});
    }
    return pairs;
}

// Fills the target's current record from the source's current record. The target must be in insert
// or edit state, and posting is left to the caller.
void CopyRecord(const TDLMemDataSet& source, TDataSet& target, const TFieldPairs& pairs,
                TNumTimeType timeKind)
{
    // The cast rests on PairFields, which puts pairs into Stored only after it has found the
    // target to be a TDLDataSet. A Stored pair made anywhere else has to keep that rule.
    if (!pairs.Stored.empty())
        static_cast<TDLDataSet&>(target).CopyFieldValues(source, pairs.Stored);
    for (const TFieldPair& pair : pairs.Converted) {
        if (pair.Source->IsNull()) {
            pair.Dest->Clear();
        } else if (pair.TextToDate) {
            // A text that TextToDateTimeValue cannot read is handed over as text, which leaves it
            // to the field's own conversion to take or refuse it.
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

// Each byte's Base64 value; -2 for a line break, which is skipped, -3 for the padding sign,
// -1 for any other byte.
constexpr std::array<std::int8_t, 256> Base64Values = [] {
    std::array<std::int8_t, 256> values{};
    values.fill(-1);
    for (int i = 0; i < 26; ++i) {
        values[std::size_t('A' + i)] = std::int8_t(i);
        values[std::size_t('a' + i)] = std::int8_t(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        values[std::size_t('0' + i)] = std::int8_t(52 + i);
    values[std::size_t('+')] = 62;
    values[std::size_t('/')] = 63;
    values[std::size_t('\r')] = -2;
    values[std::size_t('\n')] = -2;
    values[std::size_t('=')] = -3;
    return values;
}();

int Base64Value(char16_t c)
{
    // The table covers one byte; a character above 255 counts as foreign, so it is not looked up.
    return c < 256 ? Base64Values[c] : -1;
}

// The rule both JSON readers hold a text to: Base64 digits in padded quads, line breaks
// anywhere before the padding, at most two padding signs at the end. Answers the count of
// digits and padding signs, or -1 when the text is not that; end is where its padding starts.
template <class ValueAt>
qsizetype Base64QuadsLength(qsizetype size, ValueAt valueAt, qsizetype& end)
{
    end = size;
    // At most two signs are taken off the end. A third one stays before end, where the loop below
    // refuses it, and so does a sign that is followed by a line break.
    for (int padding = 0; padding < 2 && end > 0 && valueAt(end - 1) == -3; ++padding)
        --end;
    const qsizetype padding = size - end;
    qsizetype length = padding;
    for (qsizetype i = 0; i < end; ++i) {
        const int value = valueAt(i);
        if (value == -1 || value == -3)
            return -1;
        length += value >= 0 ? 1 : 0;
    }
    // Digits and signs together must fill quads, and at least one digit is needed. "QUI=" has 3
    // digits and 1 sign, 4 in all, and passes; "QUI" has 3 and fails; a text of line breaks alone
    // has none and fails.
    return length > padding && length % 4 == 0 ? length : -1;
}

} // namespace

// For the text names the size decides: "String" with size 20 gives a sized string field, with size
// 0 a memo. For the others the size plays no part here. An unknown name raises, which ends the
// whole load.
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
    qsizetype end = 0;
    return Base64QuadsLength(
               text.size(), [&](qsizetype i) { return Base64Value(text[i].unicode()); }, end) >= 0;
}

// Turns a blob member into bytes in three ways: an empty string gives no bytes, a Base64 string is
// decoded, and any other string must itself be a JSON document. That document, or a value that is
// not a string, goes as JSON text through the converter, or is kept as UTF-8 when there is none.
// False tells the caller to store NULL, and bytes is then empty.
bool JSONValueToBytes(const QJsonValue& value, const TJSONToBytesConverter& converter, QByteArray& bytes)
{
    bytes.clear();
    QJsonValue work = value;
    if (value.isString()) {
        const QString text = value.toString();
        if (text.isEmpty())
            return true;
        // Base64 is tried before JSON, so "1234", four digits of that alphabet, is decoded to 3
        // bytes and not read as a number.
        if (IsBase64Text(text)) {
            // The test above has passed only Base64 characters and line breaks, so the step to
            // Latin-1 loses nothing. The breaks are taken out before decoding.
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
    // A conversion that yields nothing counts as a failure, so the field ends up NULL and not as
    // an empty blob.
    return !bytes.isEmpty();
}

namespace {

// The fields a row of the JSON form writes, found once for all the rows.
std::vector<TField*> WritableDataFields(TDataSet& dataSet)
{
    // The pointers belong to the dataset and go stale when its fields are cleared, so the list has
    // to be fetched again after CreateJSONColumns.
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
    // Members are looked up by the exact field name. One that the row lacks reads as undefined,
    // which clears the field.
    for (TField* field : fields)
        SetFieldFromJSON(*field, row.value(field->FieldName()), converter);
}

// The dataset's fields from the "columns" member, replacing any it has.
void CreateJSONColumns(TDataSet& dataSet, const QJsonValue& columns)
{
    if (!columns.isArray())
        RaiseConversion(columns, "array");
    // The dataset is closed before its definitions and fields are replaced; the callers open it
    // again when the new columns stand.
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
        // A column that lacks one of the three members is passed over, while a member of the wrong
        // kind raises in the readers below.
        if (name.isUndefined() || type.isUndefined() || size.isUndefined())
            continue;
        const QString fieldName = ReadText(name);
        const QString typeName = ReadText(type);
        const std::int64_t fieldSize = ReadInt64(size);
        // The size is checked while it still has 64 bits. Narrowed first, 4294967296 would become
        // 0 and turn a String column into a memo.
        if (fieldSize < 0 || fieldSize > std::numeric_limits<int>::max())
            throw ERangeError(
                Format(QStringLiteral("Invalid size %d of column '%s'"), {fieldSize, fieldName}));
        dataSet.CreateField(fieldName, FieldClassForTypeName(typeName, int(fieldSize)))
            ->SetSize(int(fieldSize));
    }
    // CreateTable is found by its name at run time, so a dataset class without such a method is
    // simply left as it is. Renaming the method or changing its parameters would switch this step
    // off with no compile error.
    if (auto* qobject = dynamic_cast<QObject*>(&dataSet)) {
        const int index = qobject->metaObject()->indexOfMethod("CreateTable()");
        if (index >= 0)
            qobject->metaObject()->method(index).invoke(qobject);
    }
}

// --- The quick reader ---------------------------------------------------------------
// The clipboard's own form is plain JSON: an object of "columns" then "rows", each row an
// object of scalars. The quick reader reads that form straight from the bytes into the
// memory dataset's packed records, with no document tree. It takes only what the full
// reader takes the same way: strict JSON, valid UTF-8, each key once; for anything else
// (or any error) it gives up with the dataset as it found it, and the full reader reads
// the text and raises its own errors.

struct TNotPlain
{};

// Leaves the quick reader from any depth. ReadPlainJSON catches the exception, empties the dataset
// and answers false, so it does not reach the caller of the load.
[[noreturn]] void NotPlain()
{
    throw TNotPlain{};
}

// A number as the full reader's parser holds it: whole numbers within 64 bits as
// integers (also when written with a fraction or an exponent), others as doubles.
struct TJsonNumber
{
    // IsInteger tells which of the two values below counts; the other one stays 0.
    bool IsInteger = false;
    std::int64_t Integer = 0;
    double Real = 0;
};

// Bounds the recursion of SkipValue, so that deeply nested text cannot use up the stack; such text
// is left to the full reader.
constexpr int MaxNesting = 64;

// A cursor that moves forward over bytes it does not own. The views it returns may point straight
// into those bytes, so the text must outlive them. Each method starts at the cursor and leaves it
// just past what it took; on a mistake it throws and does not move the cursor back.
class TJsonScanner
{
public:
    TJsonScanner(const char* begin, const char* end) : FPos(begin), FEnd(end) {}

    void SkipSpace()
    {
        while (FPos < FEnd && (*FPos == ' ' || *FPos == '\n' || *FPos == '\r' || *FPos == '\t'))
            ++FPos;
    }
    [[nodiscard]] bool AtEnd() const { return FPos == FEnd; }
    // At the end this gives a zero byte. No case in the callers' switches matches it, so it lands
    // in Number, which refuses it for want of a digit.
    [[nodiscard]] char Peek() const { return FPos < FEnd ? *FPos : '\0'; }
    [[nodiscard]] const char* Pos() const { return FPos; }
    void Expect(char c)
    {
        if (FPos >= FEnd || *FPos != c)
            NotPlain();
        ++FPos;
    }
    bool TryConsume(char c)
    {
        if (FPos < FEnd && *FPos == c) {
            ++FPos;
            return true;
        }
        return false;
    }
    // The string at the cursor as UTF-8: a view of the text when it has no escape, else
    // its decoding in scratch.
    std::string_view String(std::string& scratch);
    // Checks a number's syntax and reads it.
    TJsonNumber Number(std::string_view& text);
    void Literal(const char* word);
    // Checks any value and returns its text.
    std::string_view SkipValue(int depth);

private:
    void Utf8Sequence();
    unsigned Hex4();

    const char* FPos;
    const char* FEnd;
};

void TJsonScanner::Utf8Sequence()
{
    // Strict UTF-8: no overlong form, no surrogate, nothing past U+10FFFF.
    const auto b0 = static_cast<unsigned char>(*FPos);
    int length = 0;
    // The first byte can narrow the range of the second. After E0 it starts at A0, which refuses
    // E0 80 80, an overlong form of U+0000; after ED it ends at 9F, which keeps surrogates out;
    // after F4 it ends at 8F, so nothing passes U+10FFFF.
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        NotPlain();
    }
    // The length is checked before the following bytes are read, as a sequence may be cut off by
    // the end of the text.
    if (FEnd - FPos < length)
        NotPlain();
    const auto b1 = static_cast<unsigned char>(FPos[1]);
    if (b1 < low || b1 > high)
        NotPlain();
    for (int i = 2; i < length; ++i)
        if ((static_cast<unsigned char>(FPos[i]) & 0xC0) != 0x80)
            NotPlain();
    FPos += length;
}

unsigned TJsonScanner::Hex4()
{
    // All four digits must be there before the loop reads them, since it moves the cursor without
    // looking at the end.
    if (FEnd - FPos < 4)
        NotPlain();
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = *FPos++;
        value <<= 4;
        if (c >= '0' && c <= '9')
            value |= unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            value |= unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            value |= unsigned(c - 'A' + 10);
        else
            NotPlain();
    }
    return value;
}

// Writes a code point as one to four bytes: U+00E9 is below 0x800, so it gives C0 | 3 and 80 | 29,
// that is C3 A9. The callers pass no surrogates, as String has refused or joined them before.
void AppendUtf8(std::string& out, unsigned code)
{
    if (code < 0x80) {
        out.push_back(char(code));
    } else if (code < 0x800) {
        out.push_back(char(0xC0 | (code >> 6)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(char(0xE0 | (code >> 12)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (code >> 18)));
        out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(char(0x80 | (code & 0x3F)));
    }
}

// The ASCII bytes a string holds as they are: not a quote, a backslash or a control character.
constexpr std::array<bool, 256> PlainAscii = [] {
    std::array<bool, 256> plain{};
    for (std::size_t c = 0x20; c < 0x80; ++c)
        plain[c] = c != '"' && c != '\\';
    return plain;
}();

std::string_view TJsonScanner::String(std::string& scratch)
{
    Expect('"');
    const char* start = FPos;
    bool escaped = false;
    for (;;) {
        // A run of characters that stand for themselves, copied at once.
        const char* run = FPos;
        while (FPos < FEnd) {
            const auto c = static_cast<unsigned char>(*FPos);
            if (PlainAscii[c])
                ++FPos;
            else if (c >= 0x80)
                Utf8Sequence();
            else
                break;
        }
        // Until the first escape nothing is copied, as the result can still be a view of the text.
        // From then on every plain run has to follow into scratch.
        if (escaped)
            scratch.append(run, FPos);
        if (FPos >= FEnd)
            NotPlain();
        const char c = *FPos;
        if (c == '"')
            break;
        if (c != '\\')
            NotPlain(); // the full reader keeps raw control characters; leave them to it
        if (!escaped) {
            // The first escape: what was read since the opening quote moves into scratch, which
            // also drops whatever an earlier string left there.
            scratch.assign(start, FPos);
            escaped = true;
        }
        ++FPos;
        if (FPos >= FEnd)
            NotPlain();
        const char e = *FPos++;
        switch (e) {
        case '"':
        case '\\':
        case '/':
            scratch.push_back(e);
            break;
        case 'b':
            scratch.push_back('\b');
            break;
        case 'f':
            scratch.push_back('\f');
            break;
        case 'n':
            scratch.push_back('\n');
            break;
        case 'r':
            scratch.push_back('\r');
            break;
        case 't':
            scratch.push_back('\t');
            break;
        case 'u': {
            unsigned code = Hex4();
            if (code >= 0xDC00 && code <= 0xDFFF)
                NotPlain(); // a lone low surrogate
            if (code >= 0xD800 && code <= 0xDBFF) {
                if (FEnd - FPos < 2 || FPos[0] != '\\' || FPos[1] != 'u')
                    NotPlain();
                FPos += 2;
                const unsigned low = Hex4();
                if (low < 0xDC00 || low > 0xDFFF)
                    NotPlain();
                // Joins a surrogate pair: D83D and DE00 give 10000 + (3D << 10) + 200, that is
                // U+1F600. The two halves must follow each other directly.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            AppendUtf8(scratch, code);
            break;
        }
        default:
            NotPlain();
        }
    }
    // stop is the closing quote, and the cursor moves past it. A string with escapes is returned
    // as a view of scratch, so it holds only until the caller uses that scratch again.
    const char* stop = FPos++;
    return escaped ? std::string_view(scratch) : std::string_view(start, std::size_t(stop - start));
}

// Walks the number by JSON's own grammar first and converts it afterwards, because from_chars
// alone would also take forms that JSON does not allow, such as "01" or "inf". text receives the
// number as written, which SlotValue needs later.
TJsonNumber TJsonScanner::Number(std::string_view& text)
{
    const char* start = FPos;
    bool whole = true;
    TryConsume('-');
    const auto digit = [this] { return FPos < FEnd && *FPos >= '0' && *FPos <= '9'; };
    if (!digit())
        NotPlain();
    // A leading zero ends the whole part. "012" is read as 0, and the caller then fails at the 1,
    // where it expects a comma or a closing bracket.
    if (*FPos == '0')
        ++FPos;
    else
        while (digit())
            ++FPos;
    if (TryConsume('.')) {
        whole = false;
        if (!digit())
            NotPlain();
        while (digit())
            ++FPos;
    }
    if (FPos < FEnd && (*FPos == 'e' || *FPos == 'E')) {
        whole = false;
        ++FPos;
        if (!TryConsume('+'))
            TryConsume('-');
        if (!digit())
            NotPlain();
        while (digit())
            ++FPos;
    }
    text = std::string_view(start, std::size_t(FPos - start));
    TJsonNumber number;
    if (whole) {
        // A whole number past 64 bits makes from_chars report an error, and it is then read as a
        // double: 9223372036854775808 is one too many and ends up in Real.
        const auto [end, error] = std::from_chars(start, FPos, number.Integer);
        if (error == std::errc() && end == FPos) {
            number.IsInteger = true;
            return number;
        }
    }
    double real = 0;
    const auto [end, error] = std::from_chars(start, FPos, real);
    if (error != std::errc() || end != FPos || !std::isfinite(real))
        NotPlain();
    // 1.0 and 1e3 become the integers 1 and 1000, while 2.5 stays a double. The upper bound is
    // excluded because 2^63 itself does not fit a signed 64-bit integer, and converting it would
    // be undefined.
    if (real == std::trunc(real) && real >= -9223372036854775808.0 && real < 9223372036854775808.0) {
        number.IsInteger = true;
        number.Integer = std::int64_t(real);
    } else {
        number.Real = real;
    }
    return number;
}

void TJsonScanner::Literal(const char* word)
{
    // Only the word itself is compared. In "nullx" the x is left for the caller, which finds no
    // comma or bracket there and gives up.
    for (const char* c = word; *c; ++c)
        Expect(*c);
}

// Walks a value of any kind by recursion, one level per array or object, and returns the stretch
// from its first to its last character. Strings are decoded into a scratch just to check them, and
// numbers are converted for the same reason; both results are dropped.
std::string_view TJsonScanner::SkipValue(int depth)
{
    if (depth > MaxNesting)
        NotPlain();
    SkipSpace();
    const char* start = FPos;
    std::string scratch;
    std::string_view unused;
    switch (Peek()) {
    case '"':
        (void)String(scratch);
        break;
    case 't':
        Literal("true");
        break;
    case 'f':
        Literal("false");
        break;
    case 'n':
        Literal("null");
        break;
    case '{':
        ++FPos;
        SkipSpace();
        if (!TryConsume('}')) {
            for (;;) {
                SkipSpace();
                (void)String(scratch);
                SkipSpace();
                Expect(':');
                (void)SkipValue(depth + 1);
                SkipSpace();
                if (TryConsume('}'))
                    break;
                Expect(',');
            }
        }
        break;
    case '[':
        ++FPos;
        SkipSpace();
        if (!TryConsume(']')) {
            for (;;) {
                (void)SkipValue(depth + 1);
                SkipSpace();
                if (TryConsume(']'))
                    break;
                Expect(',');
            }
        }
        break;
    default:
        (void)Number(unused);
        break;
    }
    return std::string_view(start, std::size_t(FPos - start));
}

// One member of a row, as scanned.
struct TJsonSlot
{
    enum class TKind : std::uint8_t
    {
        Missing,
        Null,
        False,
        True,
        Number,
        String,
        Other
    };
    // Kind says which other members count. Between rows only Kind is set back, so Text, Number and
    // Scratch may still hold an earlier row's content and must not be read for another kind.
    TKind Kind = TKind::Missing;
    std::string_view Text; // a string's UTF-8, else the value's JSON text
    TJsonNumber Number;
    // Each slot has its own, because several strings with escapes must stay readable side by side
    // until the row is stored.
    std::string Scratch; // a string's decoding when it has escapes
};

// A value as the full reader's parser would give it.
QJsonValue SlotValue(const TJsonSlot& slot)
{
    switch (slot.Kind) {
    case TJsonSlot::TKind::Missing:
        return QJsonValue(QJsonValue::Undefined);
    case TJsonSlot::TKind::Null:
        return QJsonValue(QJsonValue::Null);
    case TJsonSlot::TKind::False:
        return QJsonValue(false);
    case TJsonSlot::TKind::True:
        return QJsonValue(true);
    case TJsonSlot::TKind::String:
        return QJsonValue(QString::fromUtf8(slot.Text.data(), qsizetype(slot.Text.size())));
    case TJsonSlot::TKind::Number:
    case TJsonSlot::TKind::Other:
        break;
    }
    // Numbers and containers through the parser itself, so they are the same values.
    QByteArray text;
    text.reserve(qsizetype(slot.Text.size() + 2));
    // The value is wrapped as the one element of an array, so that a bare number makes a whole
    // document: 12 is parsed as [12] and element 0 is taken.
    text.append('[').append(slot.Text.data(), qsizetype(slot.Text.size())).append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        NotPlain();
    return document.array().at(0);
}

// How a field's value goes into a packed record.
enum class TQuickKind : std::uint8_t
{
    Memo,
    Blob,
    Largeint,
    Float,
    Boolean,
    Field
};

TQuickKind QuickKindOf(const TField* field)
{
    // typeid gives the object's actual class only for an expression of the object itself, not for
    // the pointer.
    const TField& object = *field;
    // The class is compared exactly, so a descendant of one of these field classes gets Field. Its
    // setter may treat the value in its own way, and packing the bytes would pass it by.
    const std::type_info& kind = typeid(object);
    switch (field->DataType()) {
    case ftWideMemo:
        return kind == typeid(TDLWideMemoField) ? TQuickKind::Memo : TQuickKind::Field;
    case ftBlob:
        return kind == typeid(TDLBlobField) ? TQuickKind::Blob : TQuickKind::Field;
    case ftLargeint:
        return kind == typeid(TLargeintField) ? TQuickKind::Largeint : TQuickKind::Field;
    case ftFloat:
        // Neither float class changes the value it stores.
        return kind == typeid(TDLFloatField) || kind == typeid(TFloatField) ? TQuickKind::Float
                                                                            : TQuickKind::Field;
    case ftBoolean:
        return kind == typeid(TBooleanField) ? TQuickKind::Boolean : TQuickKind::Field;
    default:
        return TQuickKind::Field;
    }
}

// Base64 of padded quads, line breaks left out, into out; false when text is not that.
bool DecodeBase64Text(std::string_view text, TMemRecordBuilder& record, int index)
{
    // Gives Base64QuadsLength the same table that IsBase64Text uses, here over UTF-8 bytes. A
    // character outside ASCII is made of bytes above 127, which the table marks as foreign, so
    // both readers agree.
    const auto valueAt = [&](qsizetype i) {
        return int(Base64Values[static_cast<unsigned char>(text[std::size_t(i)])]);
    };
    qsizetype end = 0;
    const qsizetype length = Base64QuadsLength(qsizetype(text.size()), valueAt, end);
    if (length < 0)
        return false;
    const qsizetype padding = qsizetype(text.size()) - end;
    // The size is exact before the first digit is decoded: 8 digits and signs with 1 sign among
    // them give 8 / 4 * 3 - 1 = 5 bytes. The loop writes through out without a further check, so
    // the count and the digits taken must agree.
    char* out = record.ReserveBytes(index, length / 4 * 3 - padding);
    std::uint32_t bits = 0;
    int count = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const int value = valueAt(i);
        if (value < 0)
            continue;
        // Each digit adds 6 bits, and four of them make the 3 bytes written below.
        bits = (bits << 6) | std::uint32_t(value);
        if (++count == 4) {
            *out++ = char(bits >> 16);
            *out++ = char(bits >> 8);
            *out++ = char(bits);
            bits = 0;
            count = 0;
        }
    }
    // What remains is a quad shortened by padding. Three digits hold 18 bits, 2 bytes and 2 bits
    // to drop; two hold 12 bits, 1 byte and 4 bits to drop. A single digit cannot remain, as the
    // length test allows at most two signs.
    if (count == 3) {
        *out++ = char(bits >> 10);
        *out++ = char(bits >> 2);
    } else if (count == 2) {
        *out++ = char(bits >> 4);
    }
    return true;
}

// Whether nothing but the store would see a row appended: the dataset's own field
// classes and no handler.
bool TakesQuickRows(const TDLMemDataSet& dataSet)
{
    return !dataSet.BeforeOpen && !dataSet.AfterOpen && !dataSet.BeforeClose && !dataSet.AfterClose &&
           !dataSet.BeforeInsert && !dataSet.AfterInsert && !dataSet.BeforePost && !dataSet.AfterPost &&
           !dataSet.BeforeCancel && !dataSet.AfterCancel && !dataSet.OnNewRecord && !dataSet.OnCalcFields &&
           !dataSet.BeforeScroll && !dataSet.AfterScroll;
}

// Reads one text in one pass. Read goes through the top-level members; "columns" leads to Prepare,
// which builds the fields and the lists below, and "rows" leads to ReadRow for each row. A row is
// scanned into slots and then stored by PackRow, or by PostRow when a value does not fit its
// field's packed form. The reader keeps references to the dataset, the text and the converter, so
// all three must outlive it.
class TQuickJSONReader
{
public:
    TQuickJSONReader(TDLMemDataSet& dataSet, const QByteArray& text, const TJSONToBytesConverter& converter)
        : FDataSet(dataSet), FScanner(text.constData(), text.constData() + text.size()), FConverter(converter)
    {}

    void Read();

private:
    void Prepare(std::string_view columns);
    void ReadRows();
    void ReadRow();
    void ReadSlot(TJsonSlot& slot);
    [[nodiscard]] int FindColumn(std::string_view key);
    [[nodiscard]] bool PackRow();
    void PostRow();

    TDLMemDataSet& FDataSet;
    TJsonScanner FScanner;
    const TJSONToBytesConverter& FConverter;
    TDLMemDataSetData* FStore = nullptr;
    // The fields, kinds, indexes, names and slots run in parallel: position i means the same field
    // in each of them. The index is the field's place in the store, which need not be i.
    std::vector<TField*> FFields;
    std::vector<TQuickKind> FKinds;
    std::vector<int> FIndexes;
    std::vector<std::string> FNames;
    std::vector<TJsonSlot> FSlots;
    std::unique_ptr<TMemRecordBuilder> FRecord;
    std::string FKeyScratch;
    // The position that FindColumn tries first for the next key of the row.
    int FNextColumn = 0;
};

void TQuickJSONReader::Read()
{
    bool columnsSeen = false;
    bool rowsSeen = false;
    FScanner.SkipSpace();
    FScanner.Expect('{');
    FScanner.SkipSpace();
    if (!FScanner.TryConsume('}')) {
        for (;;) {
            FScanner.SkipSpace();
            const std::string_view key = FScanner.String(FKeyScratch);
            const bool columns = key == "columns";
            const bool rows = key == "rows";
            FScanner.SkipSpace();
            FScanner.Expect(':');
            if (columns) {
                // The full reader takes columns before rows wherever they stand, and one of a
                // repeated key: either is for it.
                if (columnsSeen || rowsSeen)
                    NotPlain();
                columnsSeen = true;
                // SkipValue checks the syntax and returns the text of the columns, which Prepare
                // then parses for itself.
                Prepare(FScanner.SkipValue(1));
            } else if (rows) {
                if (!columnsSeen || rowsSeen)
                    NotPlain();
                rowsSeen = true;
                FScanner.SkipSpace();
                ReadRows();
            } else {
                (void)FScanner.SkipValue(1);
            }
            FScanner.SkipSpace();
            if (FScanner.TryConsume('}'))
                break;
            FScanner.Expect(',');
        }
    }
    FScanner.SkipSpace();
    // Anything after the closing brace, or a text without columns, goes to the full reader. Rows
    // may already be stored by now; ReadPlainJSON clears them away.
    if (!FScanner.AtEnd() || !columnsSeen)
        NotPlain();
}

void TQuickJSONReader::Prepare(std::string_view columns)
{
    TJsonSlot slot;
    slot.Kind = TJsonSlot::TKind::Other;
    slot.Text = columns;
    // The columns go through the same function as in the full reader, so both build the same
    // fields and raise for the same names and sizes.
    CreateJSONColumns(FDataSet, SlotValue(slot));
    if (!FDataSet.Active())
        FDataSet.Open();
    FStore = FDataSet.MemData();
    // Packed rows go straight into the store, past the dataset's own insert and post. That is done
    // only while it is browsing, may be modified and has no local filter.
    if (!FStore || FDataSet.State() != dsBrowse || !FDataSet.CanModify() || FDataSet.IsLocalFilter())
        NotPlain();
    FFields = WritableDataFields(FDataSet);
    // A field that the full reader would not write has no slot here, so the quick way needs every
    // field to be writable.
    if (int(FFields.size()) != FDataSet.FieldCount())
        NotPlain();
    for (TField* field : FFields) {
        // Required fields and record index fields need the dataset's part in a post, which
        // AppendPacked passes by.
        if (field->Required() || IsRecordIndexField(field))
            NotPlain();
        FKinds.push_back(QuickKindOf(field));
        FIndexes.push_back(FStore->GetFieldIndex(field));
        const QByteArray name = field->FieldName().toUtf8();
        FNames.emplace_back(name.constData(), std::size_t(name.size()));
    }
    // Sized once, before the first row. A slot's Text may point into its own Scratch, so the
    // vector must not grow or move while a row is held in it.
    FSlots.resize(FFields.size());
    FRecord = std::make_unique<TMemRecordBuilder>(FStore->FieldCount());
}

// Finds the field for a row's key, or -1 for a key without a column. With columns a, b, c and a
// row that names c before a, c is found by the search and the next guess is 3, past the end, so a
// is searched for as well. Keys are compared exactly, as the full reader does.
int TQuickJSONReader::FindColumn(std::string_view key)
{
    // Rows usually name the columns in their order.
    const int count = int(FNames.size());
    if (FNextColumn < count && FNames[std::size_t(FNextColumn)] == key)
        return FNextColumn++;
    for (int i = 0; i < count; ++i) {
        if (FNames[std::size_t(i)] == key) {
            FNextColumn = i + 1;
            return i;
        }
    }
    return -1;
}

void TQuickJSONReader::ReadSlot(TJsonSlot& slot)
{
    switch (FScanner.Peek()) {
    case '"':
        slot.Kind = TJsonSlot::TKind::String;
        // The view lies in the source bytes or in this slot's Scratch, and both stay unchanged
        // until the row has been stored.
        slot.Text = FScanner.String(slot.Scratch);
        return;
    case 't':
        FScanner.Literal("true");
        slot.Kind = TJsonSlot::TKind::True;
        return;
    case 'f':
        FScanner.Literal("false");
        slot.Kind = TJsonSlot::TKind::False;
        return;
    case 'n':
        FScanner.Literal("null");
        slot.Kind = TJsonSlot::TKind::Null;
        return;
    case '{':
    case '[':
        slot.Text = FScanner.SkipValue(2);
        slot.Kind = TJsonSlot::TKind::Other;
        return;
    // The end of the text and any stray character come here too, and Number refuses them.
    default:
        slot.Number = FScanner.Number(slot.Text);
        slot.Kind = TJsonSlot::TKind::Number;
        return;
    }
}

void TQuickJSONReader::ReadRows()
{
    const TControlsDisabled disabled(&FDataSet);
    FScanner.Expect('[');
    FScanner.SkipSpace();
    if (FScanner.TryConsume(']'))
        return;
    for (;;) {
        FScanner.SkipSpace();
        ReadRow();
        FScanner.SkipSpace();
        if (FScanner.TryConsume(']'))
            return;
        FScanner.Expect(',');
    }
}

void TQuickJSONReader::ReadRow()
{
    // A column that the row does not name stays Missing and is stored as NULL, so no value of the
    // row before may show through.
    for (TJsonSlot& slot : FSlots)
        slot.Kind = TJsonSlot::TKind::Missing;
    FNextColumn = 0;
    FScanner.Expect('{'); // a row of another kind is the full reader's error
    FScanner.SkipSpace();
    if (!FScanner.TryConsume('}')) {
        for (;;) {
            FScanner.SkipSpace();
            // The key is looked up at once, because its view may lie in FKeyScratch, which the
            // next key overwrites.
            const int column = FindColumn(FScanner.String(FKeyScratch));
            FScanner.SkipSpace();
            FScanner.Expect(':');
            FScanner.SkipSpace();
            // A member without a column is still checked for its syntax and then dropped, as the
            // full reader also ignores it.
            if (column < 0) {
                (void)FScanner.SkipValue(2);
            } else {
                TJsonSlot& slot = FSlots[std::size_t(column)];
                // The slot was filled before, so the key is repeated. Which of the two values
                // counts is left to the full reader.
                if (slot.Kind != TJsonSlot::TKind::Missing)
                    NotPlain();
                ReadSlot(slot);
            }
            FScanner.SkipSpace();
            if (FScanner.TryConsume('}'))
                break;
            FScanner.Expect(',');
        }
    }
    // Each row is stored before the next one is scanned, so packed and posted rows keep the order
    // of the text. PostRow can still use the slots, as PackRow does not change them.
    if (!PackRow())
        PostRow();
}

// Builds the row in FRecord and appends it when every value fits its field's packed form. It
// answers false at the first one that does not; nothing has reached the store by then, so PostRow
// can write the whole row from the start.
bool TQuickJSONReader::PackRow()
{
    TMemRecordBuilder& record = *FRecord;
    // One builder serves all the rows, so what the row before left in it has to go first.
    record.Reset();
    for (std::size_t i = 0; i < FSlots.size(); ++i) {
        const TJsonSlot& slot = FSlots[i];
        const int index = FIndexes[i];
        if (slot.Kind == TJsonSlot::TKind::Missing || slot.Kind == TJsonSlot::TKind::Null) {
            record.SetNull(index);
            continue;
        }
        switch (FKinds[i]) {
        case TQuickKind::Memo:
            if (slot.Kind != TJsonSlot::TKind::String)
                return false;
            record.SetUtf8View(index, slot.Text.data(), slot.Text.size());
            break;
        case TQuickKind::Blob:
            if (slot.Kind != TJsonSlot::TKind::String)
                return false;
            // An empty string is an empty blob and not NULL. It needs its own case because
            // DecodeBase64Text refuses a text without digits.
            if (slot.Text.empty())
                record.SetBytes(index, "", 0);
            else if (!DecodeBase64Text(slot.Text, record, index))
                return false;
            break;
        case TQuickKind::Largeint:
            // For 2.5 in a whole-number column this gives up the packed way. PostRow then raises
            // in ReadInt64, ReadPlainJSON empties the dataset, and the full reader comes to the
            // same row and raises the error that the caller sees.
            if (slot.Kind != TJsonSlot::TKind::Number || !slot.Number.IsInteger)
                return false;
            record.SetBytes(index, &slot.Number.Integer, sizeof slot.Number.Integer);
            break;
        case TQuickKind::Float: {
            if (slot.Kind != TJsonSlot::TKind::Number)
                return false;
            // A number such as 3 was scanned as an integer, so it is turned into a double here;
            // the store holds the eight bytes of a double for this kind.
            const double real = slot.Number.IsInteger ? double(slot.Number.Integer) : slot.Number.Real;
            record.SetBytes(index, &real, sizeof real);
            break;
        }
        case TQuickKind::Boolean: {
            if (slot.Kind != TJsonSlot::TKind::True && slot.Kind != TJsonSlot::TKind::False)
                return false;
            const char byte = slot.Kind == TJsonSlot::TKind::True ? '\1' : '\0';
            record.SetBytes(index, &byte, 1);
            break;
        }
        case TQuickKind::Field:
            return false;
        }
    }
    FStore->AppendPacked(record);
    return true;
}

void TQuickJSONReader::PostRow()
{
    // Through the fields, as the full reader writes every value; what it raises is the
    // full reader's to raise.
    FDataSet.Append();
    try {
        for (std::size_t i = 0; i < FFields.size(); ++i)
            SetFieldFromJSON(*FFields[i], SlotValue(FSlots[i]), FConverter);
        FDataSet.Post();
    } catch (...) {
        // The row just appended is still pending and has to go before the error moves on.
        FDataSet.Cancel();
        throw;
    }
}

// Reads text by the quick reader when it can; false with dataSet as it was otherwise.
bool ReadPlainJSON(TDataSet& dataSet, const QByteArray& text, const TJSONToBytesConverter& converter)
{
    auto* memory = dynamic_cast<TDLMemDataSet*>(&dataSet);
    // The quick reader builds the columns itself, while the full one keeps fields that a dataset
    // already has. A dataset with fields therefore goes to the full reader.
    if (!memory || memory->FieldCount() != 0 || !TakesQuickRows(*memory))
        return false;
    try {
        TQuickJSONReader(*memory, text, converter).Read();
    } catch (...) {
        // Any error ends here, also one that the full reader will raise again. The dataset must
        // end up closed and without fields, because ReadJSONDataSet builds the columns only when
        // it finds no field; leftovers would keep wrong columns or double the rows.
        if (memory->Active() && memory->State() != dsBrowse)
            memory->Cancel();
        memory->Close();
        memory->FieldDefs().Clear();
        memory->ClearFields();
        return false;
    }
    memory->First();
    return true;
}

} // namespace

void ReadJSONRow(TDataSet& dataSet, const QJsonObject& row, const TJSONToBytesConverter& converter)
{
    // Neither starts nor posts an edit: the caller puts the dataset into insert or edit state
    // first and posts afterwards. The fields are looked up on each call, so for many rows the list
    // is better fetched once, as ReadJSONDataSet does.
    ReadJSONRowInto(WritableDataFields(dataSet), row, converter);
}

void ReadJSONDataSet(TDataSet& dataSet, const QJsonObject& object, const TJSONToBytesConverter& converter)
{
    const QJsonValue columns = object.value(QStringLiteral("columns"));
    // The columns of the text count only for a dataset without fields. One that has its own keeps
    // them, and the rows are then matched to those by name.
    if (dataSet.FieldCount() == 0 && !columns.isUndefined())
        CreateJSONColumns(dataSet, columns);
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
                // The failing row is cancelled, while the rows posted before it stay in the
                // dataset; a caller that wants all or nothing has to see to that itself.
                dataSet.Cancel();
                throw;
            }
        }
    }
    dataSet.First();
}

void LoadClipboardJSON(TDataSet& memDataSet, QIODevice& stream, const TJSONToBytesConverter& converter)
{
    // The text is read whole, since the full reader has to start again from the first byte when
    // the quick one gives up.
    const QByteArray text = stream.readAll();
    if (ReadPlainJSON(memDataSet, text, converter))
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw Exception(QStringLiteral("The file does not contain a JSON object"));
    ReadJSONDataSet(memDataSet, document.object(), converter);
}

const QStringList& PasteFormats()
{
    // The order is the order of preference in ReadPasteBytes. The JSON form comes first: it names
    // its column types, while the text forms need their encoding, delimiter and decimal separator
    // detected.
    static const QStringList formats{CF_JSON_DATASET, CF_CSV_BINARY_QUOTED, CF_CSV_BINARY, CF_CSV, CF_TEXT};
    return formats;
}

// Loads the clipboard into a memory dataset, pairs its fields with the target's writable ones and
// inserts every row within one savepoint. Without a target, without usable content or without a
// pair it returns with the target untouched. An error in the rows reaches the caller after the
// target has been refreshed.
void PasteClipboardIntoDataSet(TDataSet* target, const QString& clipboardFormat, bool mapFields,
                               const TMapFieldsEvent& onMapFields, QObject* sender, IClipboard& clipboard)
{
    if (!target)
        return;
    if (!clipboardFormat.isEmpty()) {
        // A given format only decides whether to paste at all; which form is read is still settled
        // by ReadPasteBytes.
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
    // Only a target with an SQL database has an engine to make JSONB. For others the converter
    // stays empty, and JSON meant for a blob is kept as UTF-8 text.
    if (db)
        converter = [db](const QString& text) { return JsonToBlob(db, text); };

    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // The wait cursor goes away on every way out from here, also when the load or the paste
    // raises.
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
    // Fields are paired by position in the two lists. With mapping, the handler gets both lists to
    // work on, and without a handler they stay as they are, so the first source field goes with
    // the first writable target field, whatever their names.
    if (mapFields) {
        if (onMapFields)
            onMapFields(sender, &data, target, sourceFields, destFields, MappingPrompt);
    } else {
        // Without mapping, only source names that the target has as writable fields remain,
        // compared without letter case. The target list then becomes the same list, so each
        // position names one field on both sides.
        sourceFields.removeIf(
            [&](const QString& name) { return !destFields.contains(name, Qt::CaseInsensitive); });
        destFields = sourceFields;
    }
    // A review may leave the lists of unequal length: only whole pairs count.
    const TFieldPairs pairs = PairFields(data, *target, sourceFields, destFields);
    if (pairs.Empty())
        return;

    const TNumTimeType timeKind = SQLiteStorageSettings()->NumTimeType;
    if (sqlTarget) {
        sqlTarget->SetInsertNulls(true);
        // Rereading every row after its post would be wasted work here, since the refresh at the
        // end reads them all. restore turns the setting on again.
        sqlTarget->SetRefreshAfterPost(false);
    }
    // Controls come back and the target shows the rows as stored, after the rollback when
    // the paste failed, so a pending insert is never posted again and no doomed row shows.
    // A bulk copy keeps the posted rows out of the target's record store; the refresh at
    // the end reads them all at once.
    auto* bulkTarget = dynamic_cast<TDLDataSet*>(target);
    // Runs once after success and once after failure. The refresh comes last, when the bulk copy
    // has ended and the controls are enabled again.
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
        // One savepoint holds all the rows, so a row that fails also takes back those posted
        // before it. The second callback drops a row still being inserted or edited, so that it
        // does not stay pending in the target.
        RunInSavepoint(
            db, PasteSavepoint,
            [&] {
                while (!data.Eof()) {
                    target->Insert();
                    CopyRecord(data, *target, pairs, timeKind);
                    target->Post();
                    data.Next();
                }
            },
            [&] {
                if (target->State() == dsInsert || target->State() == dsEdit)
                    target->Cancel();
            });
    } catch (...) {
        // An error while restoring is only logged, so that the caller gets the error that stopped
        // the paste and not the one that followed from it.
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
