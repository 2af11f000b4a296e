/*
 * Translates each value of a row between the bytes the database holds and the typed buffers that
 * fields exchange. Every column keeps a one-byte tag, its storage class, beside its raw bytes;
 * readers decode by that tag and then convert to the field's type, while writers replace bytes and
 * tag together, since a tag that disagrees with its bytes makes later reads decode nonsense. Text
 * is held as UTF-16 and meets the connection's encoding only in the native-data methods. Dates and
 * GUIDs also depend on the storage settings, which are looked up again at each conversion, so
 * numeric dates must be read under the settings they were written with.
 */
#include "Kiv.SQLite3.DataSetData.h"

#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.Data.Tools.h"
#include "Kiv.SQLite3.DataTypes.Storage.h"

#include "Kiv.System.DataConversion.h"
#include "Kiv.System.GUIDVariant.h"
#include "Kiv.System.SysUtils.h"

#include <QLocale>
#include <QUuid>

#include <cmath>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace {

// ftLargeint is left out because its buffer holds 8 bytes: SetField takes only 4 bytes for the
// kinds listed here and would cut a large integer.
bool IsIntegerKind(TFieldType type)
{
    return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc;
}

bool IsDateKind(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime;
}

bool IsMemoKind(TFieldType type)
{
    return type == ftMemo || type == ftWideMemo;
}

QString FieldClassName(const TField& field)
{
    const char* mangled = typeid(field).name();
    int status = 0;
    // The demangler allocates its result with malloc, so it must be released with free, not
    // delete. If it fails, the mangled name is returned instead, so the error message always names
    // something.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
}

// The user's number settings: stored REALs are shown and typed the way every other number is.
QString GeneralFloatText(double value)
{
    // Fifteen digits are fewer than the 17 a double can need, so text made here may not read back
    // as the identical double.
    return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0, TFloatFormatSettings::Current());
}

double TextToFloatOrZero(const QString& text)
{
    const QString point = QLocale().decimalPoint();
    TNumberFormatSettings format;
    // The format takes a single character as separator, while the locale gives a string, so its
    // first character is used, or a full stop if it is empty.
    format.DecimalSeparator = point.isEmpty() ? QChar(u'.') : point.front();
    double value = 0;
    return TryStrToFloat(text, value, format) ? value : 0;
}

// The nearest integer (halves to even) when the double lies in the 64-bit range, else 0.
std::int64_t NearestInt64(double value)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0. The
    // upper bound is exclusive because 2^63 is a valid double but one more than the largest 64-bit
    // integer, and converting it would be undefined; -2^63 itself fits.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        return 0;
    // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return std::int64_t(std::nearbyint(value));
}

// A TEXT of 36 characters is tried in braces; nothing when the text is no GUID.
std::optional<QUuid> TextToGuid(const QString& text)
{
    // 36 characters is the length of a GUID with its hyphens but without braces. Any other length
    // goes to the parser unchanged, so a braced text of 38 characters works too.
    const QString braced = text.size() == 36 ? u'{' + text + u'}' : text;
    try {
        return StringToGUID(braced);
    } catch (const EConvertError&) {
        return std::nullopt;
    }
}

// TDateTime(0) doubles as the sign of failure; IsSuspicious relies on this to find texts that are
// no date.
TDateTime TextToDateOrZero(const QString& text, TNumTimeType kind)
{
    return TextToDateTimeValue(text, kind).value_or(TDateTime(0));
}

// The stored bytes as a date-time by class; any conversion failure gives 0.
TDateTime StoredToDateTime(int storageClass, const QByteArray& raw, TNumTimeType kind)
{
    // Reading a field must not raise because of one odd stored value, so overflow and range errors
    // in the conversions end as 0. A BLOB is decoded just as TEXT is, and NULL or an unrecorded
    // class gives 0.
    try {
        switch (storageClass) {
        case StorageClassInteger:
            return Int64ToDateTime(BytesToInt64(raw), kind);
        case StorageClassFloat:
            return NumToDateTime(BytesToDouble(raw), kind);
        case StorageClassText:
        case StorageClassBlob:
            return TextToDateOrZero(BytesToString(raw), kind);
        default:
            return TDateTime(0);
        }
    } catch (const std::exception&) {
        return TDateTime(0);
    }
}

// Bytes and class are produced as a pair, so SetField cannot store one without the other.
struct TStoredValue
{
    int StorageClass;
    QByteArray Bytes;
};

// A date, time or date-time in the form the storage settings write it.
TStoredValue DateTimeToStored(TFieldType type, TDateTime value, const TSQLiteStorageSettings& settings)
{
    // The choice between the ISO 8601 and SQL text forms affects only ftDateTime; pure dates and
    // pure times have one text form each.
    if (settings.TimeType != ttNumeric) {
        QString text;
        if (type == ftDate)
            text = DateToSQLText(value);
        else if (type == ftTime)
            text = TimeToSQLText(value);
        else if (settings.TimeType == ttTextISO8601)
            text = DateTimeToISO8601Text(value);
        else
            text = DateTimeToSQLText(value);
        return {StorageClassText, StringToBytes(text)};
    }
    // Julian days and day counts carry the time as a fraction and so are REAL, the others are
    // whole counts and so INTEGER. The second argument of DateTimeToUnixTime is the number of
    // units per second: one second after the Unix epoch is stored as 1, 1000 or 1000000.
    // StoredToDateTime must decode with the same kind, because the number itself does not tell its
    // unit.
    switch (settings.NumTimeType) {
    case ntJulianDay:
        return {StorageClassFloat, DoubleToBytes(DateTimeToJulianDay(value))};
    case ntUnixTimeSec:
        return {StorageClassInteger, Int64ToBytes(DateTimeToUnixTime(value, 1))};
    case ntUnixTimeMilliSec:
        return {StorageClassInteger, Int64ToBytes(DateTimeToUnixTime(value, 1000))};
    case ntUnixTimeMicroSec:
        return {StorageClassInteger, Int64ToBytes(DateTimeToUnixTime(value, 1000000))};
    case ntDayCount1899:
        return {StorageClassFloat, DoubleToBytes(value.Value)};
    case ntMicrosoftTicks:
        return {StorageClassInteger, Int64ToBytes(DateTimeToTicks(value))};
    }
    // Reached only for a setting outside the listed kinds, which is then written as a Julian day.
    return {StorageClassFloat, DoubleToBytes(DateTimeToJulianDay(value))};
}

// Text in a string field's buffer form: UTF-8 (ftString) or UTF-16 (ftWideString),
// zero-terminated, cut to the field's room.
QByteArray TextToBuffer(const TField& field, QString text)
{
    if (field.DataType() == ftWideString) {
        // DataSize counts bytes, two for each code unit, and one unit is kept for the terminator:
        // a size of 22 leaves room for 10 units.
        text.truncate(std::max(0, field.DataSize() / 2 - 1));
        // A reader of a zero-terminated buffer would stop at an embedded zero anyway, so the text
        // ends there.
        if (const qsizetype zero = text.indexOf(QChar(0)); zero >= 0)
            text.truncate(zero);
        QByteArray bytes = StringToBytes(text);
        bytes.append(2, '\0');
        return bytes;
    }
    // The lower limit of 0 matters: with a room of -1 the loop below would never end, as even an
    // empty text has 0 bytes.
    const int room = std::max(0, field.DataSize() - 1);
    QByteArray utf8 = text.toUtf8();
    while (utf8.size() > room) {
        // Shortening the text rather than its bytes never leaves half a UTF-8 sequence, and a
        // surrogate pair goes as a whole. With a DataSize of 5 the room is 4, so "aéé" (5 bytes)
        // loses its last letter and leaves 3 bytes.
        text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
        utf8 = text.toUtf8();
    }
    utf8.append('\0');
    return utf8;
}

} // namespace

int DefaultStorageClass(TFieldType type)
{
    switch (type) {
    case ftBoolean:
    case ftLargeint:
        return StorageClassInteger;
    case ftFloat:
    case ftCurrency:
        return StorageClassFloat;
    case ftBlob:
    case ftGraphic:
    case ftGuid:
        return StorageClassBlob;
    default:
        return StorageClassText;
    }
}

TDLSQLiteRecData::TDLSQLiteRecData(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkClass)
    : TDLRecData(dataSetData, bookmarkClass)
{}

int TDLSQLiteRecData::GetStorageClass(const TField* field) const
{
    return TagAt(CheckedIndex(field));
}

void TDLSQLiteRecData::SetStorageClass(const TField* field, int storageClass)
{
    // Only the tag changes here; the caller has to see that the raw bytes are in the matching
    // form. The classes run from 0 to 5, so the byte holds them all.
    SetTagAt(CheckedIndex(field), std::uint8_t(storageClass));
}

void TDLSQLiteRecData::SetEncoding(const TEncoding* value)
{
    // The encoding is copied, so the caller's object need not outlive the record. Null clears it,
    // and native TEXT is then exchanged as UTF-16.
    if (value)
        FEncoding = *value;
    else
        FEncoding.reset();
}

void TDLSQLiteRecData::SetIndex(std::int64_t value)
{
    TDLRecData::SetIndex(value);
    // Init tags every column NULL, so without this step readers that go by the tag, such as
    // GetAsString, would show no record number. A dataset without such a field gives an index that
    // the range test rejects.
    const int index = DataSetData()->RecordIndexFieldIndex();
    if (index >= 0 && index < FieldCount())
        SetTagAt(index, StorageClassInteger);
}

void TDLSQLiteRecData::CopyFieldFrom(const TDLRecData* source, const TField* destField,
                                     const TField* sourceField)
{
    // Between two records of this kind the bytes are already in stored form, so the tag is copied
    // along and nothing is converted: a text sitting in a numeric column stays a text.
    if (const auto* sqliteSource = dynamic_cast<const TDLSQLiteRecData*>(source)) {
        TDLRecData::CopyFieldFrom(source, destField, sourceField);
        SetStorageClass(destField, sqliteSource->GetStorageClass(sourceField));
        return;
    }
    // Another store keeps typed bytes, not stored forms: same-typed values go through the
    // field's buffer form so they land in the form this record stores.
    if (sourceField->DataType() == destField->DataType() && !IsMemoKind(destField->DataType()) &&
        destField->DataSize() > 0) {
        QByteArray buffer;
        // A source without a value passes null, which SetField stores as NULL. A value takes on
        // its stored form there: an ftInteger of 4 bytes, for instance, becomes an 8-byte INTEGER.
        const bool hasData = source->GetField(sourceField, &buffer);
        SetField(destField, hasData ? &buffer : nullptr);
        return;
    }
    TDLRecData::CopyFieldFrom(source, destField, sourceField);
    SetStorageClass(destField, source->GetHasData(sourceField) ? DefaultStorageClass(destField->DataType())
                                                               : StorageClassNull);
}

QByteArray TDLSQLiteRecData::GetNativeData(const TField* field) const
{
    QByteArray bytes = TDLRecData::GetNativeData(field);
    if (FEncoding && GetStorageClass(field) == StorageClassText)
        bytes = FEncoding->GetBytes(BytesToString(bytes));
    return bytes;
}

void TDLSQLiteRecData::SetNativeData(const TField* field, const QByteArray& value)
{
    // A NULL field has no class to say how the bytes are meant, so it takes the default of its
    // type first. The order matters: the text test below would otherwise miss a NULL text field
    // and keep its bytes undecoded. Empty bytes leave the field NULL, and a class already set is
    // kept.
    if (GetStorageClass(field) == StorageClassNull && !value.isEmpty())
        SetStorageClass(field, DefaultStorageClass(field->DataType()));
    if (FEncoding && GetStorageClass(field) == StorageClassText)
        TDLRecData::SetNativeData(field, StringToBytes(FEncoding->GetString(value)));
    else
        TDLRecData::SetNativeData(field, value);
}

void TDLSQLiteRecData::Init()
{
    TDLRecData::Init();
    // A tag left from an earlier row would describe bytes that are gone, and a tag of 0 is not
    // NULL: HeldTextAt would refuse it.
    for (int i = 0; i < FieldCount(); ++i)
        SetTagAt(i, StorageClassNull);
}

void TDLSQLiteRecData::Assign(const TDLRecData* buffer)
{
    const auto* other = dynamic_cast<const TDLSQLiteRecData*>(buffer);
    // Checked before anything is copied, so a wrong source leaves this record as it was.
    Assert(other != nullptr, QStringLiteral("TDLSQLiteRecData can only assign another TDLSQLiteRecData"),
           "Kiv.SQLite3.DataSetData");
    TDLRecData::Assign(buffer);
    // The two records may have different numbers of columns; only the tags both have are copied.
    const int count = std::min(FieldCount(), other->FieldCount());
    for (int i = 0; i < count; ++i)
        SetTagAt(i, other->TagAt(i));
    FEncoding = other->FEncoding;
}

// Integers come out as plain digits, reals in the user's number format. A BLOB is taken as UTF-16
// text, and NULL or an unrecorded class gives a null string.
QString TDLSQLiteRecData::StoredText(const TField* field, int storageClass) const
{
    const QByteArray raw = GetRawData(field);
    switch (storageClass) {
    case StorageClassInteger:
        return QString::number(BytesToInt64(raw));
    case StorageClassFloat:
        return GeneralFloatText(BytesToDouble(raw));
    case StorageClassText:
    case StorageClassBlob:
        return BytesToString(raw);
    default:
        return {};
    }
}

bool TDLSQLiteRecData::GetField(const TField* field, QByteArray* buffer) const
{
    const TFieldType type = field->DataType();
    // Asking only whether there is a value (IsNull) needs no blob: memos answer it too.
    if (IsMemoKind(type) && buffer)
        throw EDatabaseError(
            Format("Field %s is a %s: blob data is not kept in the record buffer and cannot be "
                   "read through GetFieldData. Read it with CreateBlobStream.",
                   {field->FieldName(), FieldClassName(*field)}));
    // Without a value the buffer is left untouched and only the false result tells the caller, so
    // the result must be tested before the buffer is used.
    const bool hasData = GetHasData(field);
    if (!hasData || !buffer)
        return hasData;
    if (IsRecordIndexField(field))
        return TDLRecData::GetField(field, buffer);
    const int storageClass = GetStorageClass(field);
    const QByteArray raw = GetRawData(field);
    switch (type) {
    case ftString:
    case ftWideString:
        *buffer = TextToBuffer(*field, StoredText(field, storageClass));
        return true;
    case ftBoolean: {
        // Numbers are true unless they are 0. A real is rounded first, so 0.4 gives false and 0.6
        // gives true; one outside the 64-bit range becomes 0 and so false.
        bool value = false;
        switch (storageClass) {
        case StorageClassInteger:
        case StorageClassBlob:
            value = BytesToInt64(raw) != 0;
            break;
        case StorageClassFloat:
            value = NearestInt64(BytesToDouble(raw)) != 0;
            break;
        case StorageClassText:
            (void)TextToBool(BytesToString(raw), value);
            break;
        default:
            break;
        }
        *buffer = BooleanToBytes(value);
        return true;
    }
    case ftFloat:
    case ftCurrency: {
        double value = 0;
        switch (storageClass) {
        case StorageClassInteger:
            value = double(BytesToInt64(raw));
            break;
        case StorageClassFloat:
        case StorageClassBlob:
            value = BytesToDouble(raw);
            break;
        case StorageClassText:
            value = TextToFloatOrZero(BytesToString(raw));
            break;
        default:
            break;
        }
        // Currency is an integer scaled by 10000: 2.5 becomes 25000. An amount whose scaled value
        // exceeds 64 bits, from roughly 922 trillion up, gives 0.
        if (type == ftFloat)
            *buffer = DoubleToBytes(value);
        else
            *buffer = CurrencyToBytes(Currency::FromScaled(NearestInt64(value * 10000.0)));
        return true;
    }
    // A stored number is read by the numeric kind now set, whatever kind it was written with.
    case ftDate:
    case ftTime:
    case ftDateTime:
        *buffer = DateTimeToBytes(StoredToDateTime(storageClass, raw, SQLiteStorageSettings()->NumTimeType));
        return true;
    case ftGuid: {
        // Numbers and unreadable texts give the null GUID, and the result is still true because
        // the column does hold a value.
        QUuid guid;
        if (storageClass == StorageClassText)
            guid = TextToGuid(BytesToString(raw)).value_or(QUuid());
        else if (storageClass == StorageClassBlob)
            guid = BytesToGUID(raw);
        *buffer = GUIDToBytes(guid);
        return true;
    }
    default:
        break;
    }
    // Reals are rounded, so 2.5 reads as 2; text that is no integer and blobs of more than 8 bytes
    // give 0. For the 4-byte kinds a stored 4294967297 (2^32 + 1) reads as 1.
    if (type == ftLargeint || IsIntegerKind(type)) {
        std::int64_t value = 0;
        switch (storageClass) {
        case StorageClassInteger:
            value = BytesToInt64(raw);
            break;
        case StorageClassFloat:
            value = NearestInt64(BytesToDouble(raw));
            break;
        case StorageClassText:
            if (!TryStrToInt64(BytesToString(raw), value))
                value = 0;
            break;
        case StorageClassBlob:
            value = raw.size() <= 8 ? BytesToInt64(raw) : 0;
            break;
        default:
            break;
        }
        // The smaller integer kinds keep the low 32 bits, as their 4-byte buffer form does.
        *buffer = type == ftLargeint ? Int64ToBytes(value) : IntegerToBytes(std::int32_t(value));
        return true;
    }
    return TDLRecData::GetField(field, buffer);
}

void TDLSQLiteRecData::SetField(const TField* field, const QByteArray* buffer)
{
    // The record number belongs to the data layer, so a write to it is ignored without an error.
    if (IsRecordIndexField(field))
        return;
    const TFieldType type = field->DataType();
    // A null pointer means NULL. The value flag, the bytes and the tag are all reset, and the
    // field is marked modified so that PerformUpdate writes the NULL.
    if (!buffer) {
        SetHasData(field, false);
        SetModified(field, true);
        SetRawData(field, QByteArray());
        SetStorageClass(field, StorageClassNull);
        return;
    }
    // The stored form is worked out completely before the record is touched: if a date conversion
    // raises, the old value, its tag and its modified mark remain.
    std::optional<TStoredValue> stored;
    if (IsDateKind(type)) {
        stored = DateTimeToStored(type, BytesToDateTime(buffer->left(8)), *SQLiteStorageSettings());
    } else if (type == ftGuid) {
        const QUuid guid = BytesToGUID(buffer->left(16));
        switch (SQLiteStorageSettings()->GuidType) {
        case gtBlob:
            stored = TStoredValue{StorageClassBlob, GUIDToBytes(guid)};
            break;
        case gtText:
            // The braced form has 38 characters; taking 36 from the second one drops both braces.
            stored = TStoredValue{StorageClassText, StringToBytes(GUIDToString(guid).mid(1, 36))};
            break;
        case gtTextWithBraces:
            stored = TStoredValue{StorageClassText, StringToBytes(GUIDToString(guid))};
            break;
        }
    } else if (type == ftCurrency) {
        // A REAL is a double: the amount, not its scaled integer.
        stored = TStoredValue{StorageClassFloat, DoubleToBytes(BytesToCurrency(buffer->left(8)).ToDouble())};
    } else if (IsIntegerKind(type)) {
        // Widened to 8 bytes because readers decode INTEGER as a 64-bit value whatever the field's
        // own size.
        stored = TStoredValue{StorageClassInteger, Int64ToBytes(BytesToInteger(buffer->left(4)))};
    }
    if (stored) {
        SetHasData(field, true);
        SetModified(field, true);
        SetRawData(field, stored->Bytes);
        SetStorageClass(field, stored->StorageClass);
        return;
    }
    // Strings, booleans, floats, large integers and blobs arrive here, and the base class stores
    // them under the default class of their type. Dates, currency and the smaller integers have
    // returned above, since their buffer form differs from their stored form.
    SetStorageClass(field, DefaultStorageClass(type));
    TDLRecData::SetField(field, buffer);
}

QByteArray TDLSQLiteRecData::GetBlobData(const TField* field) const
{
    // A memo's reader expects text, but a number is held as 8 raw bytes, which would show as four
    // meaningless characters. It is turned into its UTF-16 digits first; TEXT and BLOB values are
    // handed on as they are.
    if (IsMemoKind(field->DataType())) {
        const int storageClass = GetStorageClass(field);
        if (storageClass == StorageClassInteger || storageClass == StorageClassFloat)
            return StringToBytes(StoredText(field, storageClass));
        if (storageClass == StorageClassNull)
            return {};
    }
    return TDLRecData::GetBlobData(field);
}

void TDLSQLiteRecData::SetBlobData(const TField* field, const QByteArray& value)
{
    TDLRecData::SetBlobData(field, value);
    SetStorageClass(field, DefaultStorageClass(field->DataType()));
}

void TDLSQLiteRecData::SetBlobBytes(const TField* field, const QByteArray& value)
{
    if (IsRecordIndexField(field))
        return;
    TDLRecData::SetBlobData(field, value);
    // The BLOB tag also applies to memo fields, where SetBlobData would set TEXT; IsSuspicious
    // then reports such a value.
    SetStorageClass(field, StorageClassBlob);
}

QString TDLSQLiteRecData::GetAsString(const TField* field) const
{
    return StoredText(field, GetStorageClass(field));
}

// The view points straight into the record's bytes without a copy, so it is valid only until that
// value changes or the record goes away. False means that the text has to be obtained another way,
// not that there is none; NULL answers true with an empty view.
bool TDLSQLiteRecData::HeldTextAt(int index, QStringView& text) const
{
    if (index < 0 || index >= FieldCount())
        return false;
    switch (TagAt(index)) {
    case StorageClassNull:
        text = {};
        return true;
    case StorageClassText: {
        // A long text loaded as its head only is completed by a fetch, not read here.
        if (!(FlagsAt(index) & FullDataFlag))
            return false;
        const QByteArrayView bytes = RawDataAt(index);
        // The size is in bytes and a code unit takes two, so 10 bytes make a view of 5 units.
        text = QStringView(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        return true;
    }
    default:
        return false;
    }
}

void TDLSQLiteRecData::SetAsString(const TField* field, const QString& value)
{
    if (IsRecordIndexField(field))
        return;
    TDLRecData::SetAsString(field, value);
    // The tag is TEXT even for a numeric field: the string is kept as given, and later reads
    // through GetField convert it.
    SetStorageClass(field, StorageClassText);
}

// The tag alone decides the result and the field's type plays no part: a boolean stored as INTEGER
// comes back as the number 1 or 0. Keyed writes bind this value, so a value of an unexpected class
// is written back in that class.
TVariant TDLSQLiteRecData::GetActualValue(const TField* field) const
{
    const int storageClass = GetStorageClass(field);
    if (!GetHasData(field))
        return TVariant::Null();
    const QByteArray raw = GetRawData(field);
    switch (storageClass) {
    case StorageClassInteger:
        return TVariant(BytesToInt64(raw));
    case StorageClassFloat:
        return TVariant(BytesToDouble(raw));
    case StorageClassText:
        return TVariant(BytesToString(raw));
    case StorageClassBlob:
        return TVariant::FromBytes(raw);
    default:
        return TVariant::Null();
    }
}

bool TDLSQLiteRecData::IsSuspicious(const TField* field) const
{
    if (!GetHasData(field))
        return false;
    const int storageClass = GetStorageClass(field);
    const bool isText = storageClass == StorageClassText;
    const bool isBlob = storageClass == StorageClassBlob;
    switch (field->DataType()) {
    case ftString:
    case ftMemo:
    case ftWideString:
    case ftWideMemo:
        return storageClass == StorageClassInteger || storageClass == StorageClassFloat || isBlob;
    // Any INTEGER fits a boolean, since every number reads as true or false; a text fits only if
    // TextToBool recognises it.
    case ftBoolean: {
        bool value = false;
        return storageClass == StorageClassFloat || isBlob ||
               (isText && !TextToBool(BytesToString(GetRawData(field)), value));
    }
    // A double cannot hold every 64-bit integer: 9007199254740993 (2^53 + 1) would read as
    // 9007199254740992. Such integers are reported although their class is numeric.
    case ftFloat:
    case ftCurrency:
        return (storageClass == StorageClassInteger && !IsSafeInteger(BytesToInt64(GetRawData(field)))) ||
               isText || isBlob;
    // Both numeric classes pass whatever the settings say, and a text passes if it converts to
    // something other than the zero date.
    case ftDate:
    case ftTime:
    case ftDateTime:
        return isBlob || (isText && TextToDateOrZero(BytesToString(GetRawData(field)),
                                                     SQLiteStorageSettings()->NumTimeType) == TDateTime(0));
    case ftBlob:
    case ftGraphic:
        return storageClass == StorageClassInteger || storageClass == StorageClassFloat || isText;
    case ftLargeint:
        return storageClass == StorageClassFloat || isText || isBlob;
    // A BLOB passes without a look at its length, while a text has to parse as a GUID, with or
    // without braces.
    case ftGuid: {
        if (storageClass == StorageClassInteger || storageClass == StorageClassFloat)
            return true;
        if (!isText)
            return false;
        const QString text = BytesToString(GetRawData(field));
        return text.isEmpty() || !TextToGuid(text);
    }
    default:
        return false;
    }
}
