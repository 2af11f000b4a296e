#include "Kiv.Data.TextImport.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.Data.TextImport_p.h"
#include "Kiv.Data.WideStringField.h"
#include "Kiv.DataSet.h"

#include "Kiv.System.Logging.h"

#include <QHash>
#include <QMetaMethod>
#include <QObject>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <typeinfo>

namespace {

// A row the import refuses, its message already saying which line.
class ELineError : public Exception
{
public:
    using Exception::Exception;
};

constexpr TFieldTypes DetectedTypes{ftBoolean, ftFloat, ftWideString, ftLargeint, ftWideMemo};
constexpr TFieldTypes TextFieldTypes{ftString, ftMemo, ftWideString, ftWideMemo};

TNumberFormatSettings NumberFormat(QChar decimalSeparator)
{
    TNumberFormatSettings format;
    format.DecimalSeparator = decimalSeparator;
    format.ThousandSeparator = decimalSeparator == u'.' ? u',' : u'.';
    return format;
}

bool IsText(const TVariant& value)
{
    return (value.VarType() & varTypeMask) == varUString || (value.VarType() & varTypeMask) == varString;
}

// Digits, thousands separators and one leading sign, with at least one digit.
bool LooksLikeInteger(const QString& text, QChar thousandSeparator)
{
    bool digit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit() && c.unicode() < 128)
            digit = true;
        else if (!(c == thousandSeparator || (i == 0 && (c == u'+' || c == u'-'))))
            return false;
    }
    return digit;
}

// The number candidates of a non-empty text: what Float and Largeint keep.
void NarrowNumberTypes(const QString& text, const TNumberFormatSettings& format, TFieldTypes& types)
{
    std::int64_t integer = 0;
    double real = 0;
    const bool isInteger = TryStrToInt64Grouped(text, integer, format);
    if (types.Contains(ftFloat) && !TryStrToFloatGrouped(text, real, format))
        types.Exclude(ftFloat);
    if (types.Contains(ftLargeint) && !isInteger)
        types.Exclude(ftLargeint);
    // Codes with leading zeros and numbers too long for 64 bits stay text.
    const bool leadingZero =
        text.startsWith(u'0') && text.size() > 1 && !text.contains(format.DecimalSeparator);
    if (leadingZero || (LooksLikeInteger(text, format.ThousandSeparator) && !isInteger)) {
        types.Exclude(ftLargeint);
        types.Exclude(ftFloat);
    }
}

// Whether bytes hold only what a number of the format can hold (blanks, digits, signs,
// exponent, parentheses, the two separators); such bytes are ASCII. The separators must
// be ASCII themselves.
bool MayBeNumber(std::string_view bytes, const TNumberFormatSettings& format)
{
    const auto decimal = char(format.DecimalSeparator.unicode());
    const auto thousands = char(format.ThousandSeparator.unicode());
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (!(u <= 0x20 || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'e' || c == 'E' ||
              c == '(' || c == ')' || c == decimal || c == thousands))
            return false;
    }
    return true;
}

// The plain forms most numbers take: digits after an optional minus, for reals with one
// decimal separator between digits. They read the same as through the conversions (no
// sign, group or exponent for those to weigh) and are read here without a text object.
enum class TPlainNumber
{
    None,
    Integer, // at most 18 digits: always within 64 bits
    Real
};

TPlainNumber PlainNumberForm(std::string_view bytes, char decimal)
{
    const auto digits = [&](std::size_t i) {
        while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9')
            ++i;
        return i;
    };
    const std::size_t start = !bytes.empty() && bytes[0] == '-' ? 1 : 0;
    std::size_t i = digits(start);
    if (i == start || i - start > 18)
        return TPlainNumber::None;
    if (i == bytes.size())
        return TPlainNumber::Integer;
    if (bytes[i] != decimal)
        return TPlainNumber::None;
    const std::size_t fraction = i + 1;
    i = digits(fraction);
    return i > fraction && i == bytes.size() ? TPlainNumber::Real : TPlainNumber::None;
}

// ASCII bytes as text in a reused string: no allocation once it has grown.
const QString& AsciiText(std::string_view bytes, QString& scratch)
{
    scratch.resize(qsizetype(bytes.size()));
    char16_t* out = reinterpret_cast<char16_t*>(scratch.data());
    for (const char c : bytes)
        *out++ = char16_t(static_cast<unsigned char>(c));
    return scratch;
}

bool EqualsAsciiNoCase(std::string_view bytes, std::string_view upper)
{
    if (bytes.size() != upper.size())
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i] >= 'a' && bytes[i] <= 'z' ? char(bytes[i] - ('a' - 'A')) : bytes[i];
        if (c != upper[i])
            return false;
    }
    return true;
}

// An x'..' literal, on the bytes of a row's value.
bool IsHexLiteralBytes(std::string_view bytes)
{
    return bytes.size() >= 3 && (bytes[0] == 'x' || bytes[0] == 'X') && bytes[1] == '\'' &&
           bytes.back() == '\'';
}

// Narrows the candidates of column j by the row's value there, on its UTF-8 bytes: no
// text object per value unless the value may be a number.
void NarrowFieldTypes(const TTextRow& row, std::size_t j, const TNumberFormatSettings& format,
                      TFieldInfo& info, bool csv, QString& scratch)
{
    if (row.IsNull(j))
        return;
    const std::string_view bytes = row.Utf8(j);
    if (bytes.empty()) {
        if (csv) {
            TFieldTypes kept;
            for (TFieldType type : {ftWideString, ftWideMemo})
                if (info.FieldTypes.Contains(type))
                    kept.Include(type);
            info.FieldTypes = kept;
        }
        return;
    }
    // The length in UTF-16 code units: a 4-byte sequence is two of them.
    int units = 0;
    bool ascii = true;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        units += (u & 0xC0) != 0x80;
        units += u >= 0xF0;
        ascii = ascii && u < 0x80;
    }
    info.MaxLength = std::max(info.MaxLength, units);
    if (IsHexLiteralBytes(bytes)) {
        info.FieldTypes = TFieldTypes{ftBlob};
        return;
    }
    TFieldTypes& types = info.FieldTypes;
    if (types.Contains(ftBoolean)) {
        // Five characters of three bytes at most: a longer text is never converted.
        const bool boolean = bytes.size() > 15 ? false
                             : ascii
                                 ? EqualsAsciiNoCase(bytes, "TRUE") || EqualsAsciiNoCase(bytes, "FALSE")
                                 : row.Text(j).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 ||
                                       row.Text(j).compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0;
        if (!boolean)
            types.Exclude(ftBoolean);
    }
    if (types.Contains(ftWideString) &&
        std::any_of(bytes.begin(), bytes.end(), [](char c) { return c == '\r' || c == '\n' || c == 0; }))
        types.Exclude(ftWideString);
    // A column already known to be text reads no more numbers.
    if (!types.Contains(ftLargeint) && !types.Contains(ftFloat))
        return;
    const bool asciiFormat =
        format.DecimalSeparator.unicode() < 0x80 && format.ThousandSeparator.unicode() < 0x80;
    if (!asciiFormat) {
        NarrowNumberTypes(row.Text(j), format, types);
        return;
    }
    switch (PlainNumberForm(bytes, char(format.DecimalSeparator.unicode()))) {
    case TPlainNumber::Integer:
        // Codes with leading zeros stay text.
        if (bytes[0] == '0' && bytes.size() > 1) {
            types.Exclude(ftLargeint);
            types.Exclude(ftFloat);
        }
        return;
    case TPlainNumber::Real:
        types.Exclude(ftLargeint);
        return;
    case TPlainNumber::None:
        break;
    }
    if (!MayBeNumber(bytes, format)) {
        types.Exclude(ftLargeint);
        types.Exclude(ftFloat);
    } else {
        NarrowNumberTypes(AsciiText(bytes, scratch), format, types);
    }
}

// 1 or 0 for a text the boolean field reads as true or false (blanks around it, any
// letter case), -1 for any other (the field then refuses it with its own message).
int BooleanOf(std::string_view bytes)
{
    while (!bytes.empty() && (bytes.front() == ' ' || (bytes.front() >= '\t' && bytes.front() <= '\r')))
        bytes.remove_prefix(1);
    while (!bytes.empty() && (bytes.back() == ' ' || (bytes.back() >= '\t' && bytes.back() <= '\r')))
        bytes.remove_suffix(1);
    for (const std::string_view text : {"TRUE", "T", "1", "YES"})
        if (EqualsAsciiNoCase(bytes, text))
            return 1;
    for (const std::string_view text : {"FALSE", "F", "0", "NO"})
        if (EqualsAsciiNoCase(bytes, text))
            return 0;
    return -1;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The bytes of hex digits straight into the record; false (nothing stored) for digits
// that do not make bytes, which the field then refuses with its own message.
bool PackHexBytes(std::string_view digits, TMemRecordBuilder& record, int index)
{
    if (digits.size() % 2 != 0)
        return false;
    char* out = record.ReserveBytes(index, digits.size() / 2);
    for (std::size_t k = 0; k < digits.size(); k += 2) {
        const int high = HexValue(digits[k]);
        const int low = HexValue(digits[k + 1]);
        if (high < 0 || low < 0) {
            record.Unset(index);
            return false;
        }
        *out++ = char(high * 16 + low);
    }
    return true;
}

// A row of one value that is blank (Null, or whitespace only) is skipped silently.
bool IsBlankRow(const TTextRow& row)
{
    if (row.size() != 1 || row.IsNull(0))
        return row.size() == 1;
    const std::string_view bytes = row.Utf8(0);
    for (std::size_t i = 0; i < bytes.size();) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        if (u < 0x80) {
            if (!(u == ' ' || (u >= '\t' && u <= '\r')))
                return false;
            ++i;
            continue;
        }
        // One character at a time: a huge value is not converted to find its first letter.
        const std::size_t length = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : 2;
        const std::size_t take = std::min(length, bytes.size() - i);
        // U+FEFF is data here, though fromUtf8 would drop it.
        if (bytes.substr(i, take) == "\xEF\xBB\xBF")
            return false;
        if (!QString::fromUtf8(bytes.data() + i, qsizetype(take)).trimmed().isEmpty())
            return false;
        i += take;
    }
    return true;
}

// The value j of a number column, converted when it reads as a number of its type.
TImportNumber ConvertNumber(const TTextRow& row, std::size_t j, TFieldType type,
                            const TNumberFormatSettings& format, QString& scratch)
{
    TImportNumber number;
    const std::string_view bytes = row.Utf8(j);
    const bool asciiFormat =
        format.DecimalSeparator.unicode() < 0x80 && format.ThousandSeparator.unicode() < 0x80;
    if (row.IsNull(j) || (asciiFormat && !MayBeNumber(bytes, format)))
        return number;
    if (asciiFormat) {
        const char decimal = char(format.DecimalSeparator.unicode());
        const TPlainNumber plain = PlainNumberForm(bytes, decimal);
        if (type == ftLargeint && plain == TPlainNumber::Integer) {
            std::int64_t value = 0;
            for (const char c : bytes.substr(bytes[0] == '-' ? 1 : 0))
                value = value * 10 + (c - '0');
            number.Integer = bytes[0] == '-' ? -value : value;
            number.Type = ftLargeint;
            return number;
        }
        char ascii[64];
        if (type == ftFloat && plain != TPlainNumber::None && bytes.size() <= sizeof ascii) {
            std::memcpy(ascii, bytes.data(), bytes.size());
            std::replace(ascii, ascii + bytes.size(), decimal, '.');
            double real = 0;
            const auto parsed = std::from_chars(ascii, ascii + bytes.size(), real);
            if (parsed.ec == std::errc() && parsed.ptr == ascii + bytes.size() && std::isfinite(real)) {
                number.Real = real;
                number.Type = ftFloat;
                return number;
            }
        }
    }
    const QString& text = asciiFormat ? AsciiText(bytes, scratch) : (scratch = row.Text(j));
    // Integers too: detection accepts grouped ones ("1,234") that a plain conversion
    // would refuse.
    if (type == ftFloat && TryStrToFloatGrouped(text, number.Real, format))
        number.Type = ftFloat;
    else if (type == ftLargeint && TryStrToInt64Grouped(text, number.Integer, format))
        number.Type = ftLargeint;
    return number;
}

// Header names made unique ignoring case ("a", "A_1", "a_2") in one pass: each name's
// next number is kept, so thousands of equal or empty names cost no rescans. An empty
// name becomes "Field_<column>".
QStringList HeaderNames(const TVariantArray& header)
{
    QStringList names;
    names.reserve(qsizetype(header.size()));
    QSet<QString> taken;
    QHash<QString, int> nextNumber;
    for (std::size_t j = 0; j < header.size(); ++j) {
        QString name = header[j].IsNull() || header[j].IsEmpty() ? QString() : header[j].AsString();
        if (name.isEmpty())
            name = Format(QStringLiteral("Field_%d"), {int(j) + 1});
        QString result = name;
        QString key = result.toLower();
        if (taken.contains(key)) {
            int& k = nextNumber[name.toLower()];
            do {
                result = Format(QStringLiteral("%s_%d"), {name, ++k});
                key = result.toLower();
            } while (taken.contains(key));
        }
        taken.insert(key);
        names.append(result);
    }
    return names;
}

// A name as the dataset's FindField compares it: ASCII letters without case.
QString AsciiFolded(const QString& name)
{
    QString key = name;
    for (QChar& c : key)
        if (c.unicode() >= u'A' && c.unicode() <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return key;
}

// The field of each name (nullptr for none) as FindField finds it, in one pass over
// the fields: wide files must not cost a scan of every field per column.
std::vector<TField*> ResolveFields(TDataSet& dataSet, const QStringList& names)
{
    QHash<QString, TField*> byName;
    byName.reserve(dataSet.FieldCount());
    for (int i = 0; i < dataSet.FieldCount(); ++i) {
        const QString key = AsciiFolded(dataSet.Fields(i)->FieldName());
        if (!byName.contains(key))
            byName.insert(key, dataSet.Fields(i));
    }
    std::vector<TField*> fields;
    fields.reserve(std::size_t(names.size()));
    for (const QString& name : names)
        fields.push_back(byName.value(AsciiFolded(name), nullptr));
    return fields;
}

// A value as a message shows it: at most 40 characters.
QString Abbreviated(const QString& text)
{
    constexpr qsizetype Shown = 40;
    return text.size() <= Shown ? text : text.left(Shown) + QChar(0x2026);
}

// The field that a column's remaining candidates call for, and its size.
std::pair<TFieldType, int> FieldFor(const TFieldInfo& info)
{
    const TFieldTypes& types = info.FieldTypes;
    if (types.Contains(ftWideString) && info.MaxLength == 0)
        return {ftWideString, 50};
    if (types.Contains(ftString) && info.MaxLength == 0)
        return {ftString, 50};
    for (TFieldType type : {ftBoolean, ftLargeint, ftFloat})
        if (types.Contains(type))
            return {type, 0};
    if (types.Contains(ftWideString))
        return {ftWideString, info.MaxLength};
    if (types.Contains(ftString))
        return {ftString, info.MaxLength};
    for (TFieldType type : {ftBlob, ftWideMemo})
        if (types.Contains(type))
            return {type, 0};
    return {ftMemo, 0};
}

} // namespace

TTextImportTargetDataSet::~TTextImportTargetDataSet() = default;

// Whether nothing but the store would see an Append and Post: no handler, filter,
// computed or read-only field, and fields of the dataset's own classes.
static TDLMemDataSetData* BulkStore(TDataSet& dataSet)
{
    auto* memory = dynamic_cast<TDLMemDataSet*>(&dataSet);
    if (!memory || !memory->Active() || memory->State() != dsBrowse || !memory->CanModify() ||
        memory->IsLocalFilter() || memory->BeforeInsert || memory->AfterInsert || memory->BeforePost ||
        memory->AfterPost || memory->OnNewRecord || memory->OnCalcFields || memory->BeforeScroll ||
        memory->AfterScroll || !memory->MemData())
        return nullptr;
    for (int i = 0; i < memory->FieldCount(); ++i) {
        const TField* field = memory->Fields(i);
        if (field->FieldKind() != fkData || field->ReadOnly() || field->Required() ||
            IsRecordIndexField(field))
            return nullptr;
    }
    return memory->MemData();
}

TTextImportTargetDataSet::TPackColumn TTextImportTargetDataSet::PackColumn(const TField* field, int index)
{
    TPackColumn column;
    if (!field)
        return column;
    column.Type = field->DataType();
    column.Text = TextFieldTypes.Contains(column.Type);
    column.Index = index;
    column.Size = field->Size();
    // Only the program's own field classes store a value as packing does.
    const TField& object = *field;
    const std::type_info& kind = typeid(object);
    if (column.Type == ftWideString && kind == typeid(TDLWideStringField))
        column.Kind = TPackKind::SizedText;
    else if ((column.Type == ftWideMemo && kind == typeid(TDLWideMemoField)) ||
             (column.Type == ftMemo && kind == typeid(TDLMemoField)))
        column.Kind = TPackKind::Memo;
    else if (column.Type == ftBoolean && kind == typeid(TBooleanField))
        column.Kind = TPackKind::Boolean;
    else if (column.Type == ftFloat || column.Type == ftLargeint)
        column.Kind = TPackKind::Number;
    else if (column.Type == ftBlob && kind == typeid(TDLBlobField))
        column.Kind = TPackKind::Blob;
    else
        column.Kind = TPackKind::Other;
    return column;
}

void TTextImportTarget::AddTextRow(const QStringList& names, const TTextRow& row,
                                   const TImportNumbers& numbers)
{
    row.ToVariants(FValues);
    for (std::size_t i = 0; i < std::min(numbers.size(), FValues.size()); ++i) {
        if (numbers[i].Type == ftFloat)
            FValues.Set(i, numbers[i].Real);
        else if (numbers[i].Type == ftLargeint)
            FValues.Set(i, numbers[i].Integer);
    }
    AddRow(names, FValues);
}

bool TTextImportTargetDataSet::AddPacked(const TTextRow& row, const TImportNumbers& numbers)
{
    TMemRecordBuilder& record = *FBuilder;
    record.Reset();
    const std::size_t count = std::min(FColumns.size(), row.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TPackColumn& column = FColumns[i];
        if (column.Kind == TPackKind::None)
            continue;
        const int index = column.Index;
        if (row.IsNull(i)) {
            // As Clear leaves it; non-text fields skip a missing value altogether.
            if (column.Text)
                record.SetNull(index);
            continue;
        }
        const TFieldType converted = i < numbers.size() ? numbers[i].Type : ftUnknown;
        if (converted == ftFloat || converted == ftLargeint) {
            if (converted != column.Type)
                return false;
            if (converted == ftFloat)
                record.SetBytes(index, &numbers[i].Real, sizeof numbers[i].Real);
            else
                record.SetBytes(index, &numbers[i].Integer, sizeof numbers[i].Integer);
            continue;
        }
        const std::string_view bytes = row.Utf8(i);
        if (bytes.empty() && !column.Text)
            continue; // an empty text in a non-text field is no value
        switch (column.Kind) {
        case TPackKind::SizedText:
            if (IsHexLiteralBytes(bytes) || !PackSizedText(row, i, column))
                return false;
            break;
        case TPackKind::Memo:
            // A literal's bytes are the memo's stored bytes, as the field's SetAsBytes keeps them.
            if (IsHexLiteralBytes(bytes)) {
                if (!PackHexBytes(bytes.substr(2, bytes.size() - 3), record, index))
                    return false;
            } else if (row.HasLoneSurrogate(i)) {
                record.SetText(index, row.Text(i)); // the text form keeps what UTF-8 cannot hold
            } else {
                record.SetUtf8View(index, bytes.data(), bytes.size());
            }
            break;
        case TPackKind::Boolean: {
            const int value = BooleanOf(bytes);
            if (value < 0)
                return false; // not a truth value: the field says why
            const char byte = char(value);
            record.SetBytes(index, &byte, 1);
            break;
        }
        case TPackKind::Blob:
            if (IsHexLiteralBytes(bytes)) {
                if (!PackHexBytes(bytes.substr(2, bytes.size() - 3), record, index))
                    return false;
            } else if (row.HasLoneSurrogate(i)) {
                return false;
            } else {
                // A text among blob literals keeps its UTF-8 bytes.
                record.SetBytesView(index, bytes.data(), bytes.size());
            }
            break;
        default:
            return false; // the field converts it
        }
    }
    FStore->AppendPacked(record);
    return true;
}

bool TTextImportTargetDataSet::PackSizedText(const TTextRow& row, std::size_t i, const TPackColumn& column)
{
    TMemRecordBuilder& record = *FBuilder;
    const std::string_view bytes = row.Utf8(i);
    // As the field stores it: at most Size characters, up to a NUL.
    std::size_t end = std::min(bytes.find('\0'), bytes.size());
    const int size = column.Size;
    bool splitsPair = false;
    if (size > 0) {
        int units = 0;
        std::size_t k = 0;
        for (; k < end; ++k) {
            const auto u = static_cast<unsigned char>(bytes[k]);
            if ((u & 0xC0) == 0x80)
                continue;
            const int width = u >= 0xF0 ? 2 : 1;
            if (units + width > size) {
                splitsPair = units < size;
                break;
            }
            units += width;
        }
        end = k;
    }
    if (row.HasLoneSurrogate(i) || splitsPair) {
        // The text form keeps what UTF-8 cannot hold.
        const QString text = row.Text(i);
        QStringView stored(text);
        if (size > 0)
            stored = stored.left(size);
        if (const qsizetype zero = stored.indexOf(QChar(0)); zero >= 0)
            stored = stored.left(zero);
        record.SetText(column.Index, stored);
    } else {
        record.SetUtf8View(column.Index, bytes.data(), end);
    }
    return true;
}

void TTextImportTargetDataSet::Resolve(const QStringList& names)
{
    // A list shared with the last one resolved is the same list: no lookups per row.
    if (names.constData() == FNames.constData() && names.size() == FNames.size())
        return;
    FNames = names;
    FFields = ResolveFields(FDataSet, names);
    FStore = FBulkLoad ? BulkStore(FDataSet) : nullptr;
    if (FStore) {
        FColumns.clear();
        for (const TField* field : FFields)
            FColumns.push_back(PackColumn(field, field ? FStore->GetFieldIndex(field) : -1));
        FBuilder = std::make_unique<TMemRecordBuilder>(FStore->FieldCount());
        if (FExpectedRows > 0)
            FStore->Reserve(std::size_t(FStore->GetCount() + FExpectedRows));
    }
}

void TTextImportTargetDataSet::AddTextRow(const QStringList& names, const TTextRow& row,
                                          const TImportNumbers& numbers)
{
    Resolve(names);
    if (FStore && FDataSet.State() == dsBrowse && AddPacked(row, numbers))
        return;
    TTextImportTarget::AddTextRow(names, row, numbers);
}

void TTextImportTargetDataSet::AddRow(const QStringList& names, const TVariantArray& values)
{
    Resolve(names);
    FDataSet.Append();
    try {
        const std::size_t count = std::min(FFields.size(), values.size());
        for (std::size_t i = 0; i < count; ++i) {
            TField* field = FFields[i];
            if (!field)
                continue;
            const TVariant& value = values[i];
            const bool text = IsText(value);
            const bool noContent = value.IsNull() || value.IsEmpty() || (text && value.AsString().isEmpty());
            if (noContent && !TextFieldTypes.Contains(field->DataType()))
                continue;
            try {
                if (text && IsSQLHexLiteral(value.AsString())) {
                    field->SetAsBytes(SQLLiteralToBytes(value.AsString()));
                } else if (value.IsNull()) {
                    field->Clear();
                } else if (field->DataType() == ftFloat && text) {
                    double real = 0;
                    if (!TryStrToFloat(value.AsString(), real, TNumberFormatSettings()))
                        throw EConvertError(Format(QStringLiteral("'%s' is not a valid floating point value"),
                                                   {value.AsString()}));
                    field->SetAsFloat(real);
                } else if (text && (field->DataType() == ftBlob || field->DataType() == ftGraphic)) {
                    // Texts among blob literals keep every character: a blob field's
                    // own text path would keep only Latin-1.
                    field->SetAsBytes(value.AsString().toUtf8());
                } else if (text) {
                    field->SetAsString(value.AsString());
                } else {
                    field->SetAsVariant(value);
                }
            } catch (Exception& e) {
                e.SetMessage(Format(QStringLiteral("column \"%s\", value '%s': %s"),
                                    {field->FieldName(), Abbreviated(VarToStr(value)), e.Message()}));
                throw;
            }
        }
        FDataSet.Post();
    } catch (...) {
        // The row is dropped whole: a later Append must not post it half-filled.
        FDataSet.Cancel();
        throw;
    }
    if (auto* own = dynamic_cast<TDLDataSet*>(&FDataSet))
        own->DiscardData(TFieldTypes{ftBlob, ftGraphic});
}

void TTextImportDestSQL::AddRow(const QStringList& names, const TVariantArray& values)
{
    if (names.constData() != FNames.constData() || names.size() != FNames.size() || FSQL.isEmpty()) {
        FNames = names;
        QStringList columns;
        QStringList marks;
        for (const QString& name : names) {
            columns.append(
                ForceQuoteIdentifier(name)); // header names as the file spells them, never quoted SQL
            marks.append(QStringLiteral("?"));
        }
        FSQL = Format(QStringLiteral("insert into %s(%s) values(%s)"),
                      {QuoteQualifiedName(FTableName), columns.join(QStringLiteral(", ")),
                       marks.join(QStringLiteral(", "))});
    }
    TParams params;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const TVariant value = std::size_t(i) < values.size() ? values[std::size_t(i)] : TVariant::Null();
        const TVarType type = value.VarType() & varTypeMask;
        const QString& name = names.at(i);
        if (value.IsNull() || value.IsEmpty()) {
            params.CreateParam(ftString, name, ptInput).SetValue(TVariant::Null());
        } else if (IsIntegerVarType(type)) {
            params.CreateParam(ftLargeint, name, ptInput).SetAsLargeInt(value.AsInt64());
        } else if (type == varSingle || type == varDouble || type == varCurrency) {
            params.CreateParam(ftFloat, name, ptInput).SetAsFloat(value.AsDouble());
        } else if (IsSQLHexLiteral(value.AsString())) {
            params.CreateParam(ftBlob, name, ptInput).SetAsBytes(SQLLiteralToBytes(value.AsString()));
        } else {
            params.CreateParam(ftString, name, ptInput).SetAsString(value.AsString());
        }
    }
    FOnCallback(FSQL, params);
}

TTextImporter::TTextImporter() = default;

TTextImporter::~TTextImporter() = default;

TTextImportResult TTextImporter::Result() const
{
    return {FImported, FSkipped, FPadded, FCut, FStopped, FErrors};
}

bool TTextImporter::Progress(const QString& msg, std::int64_t rows, std::int64_t bytes)
{
    if (OnProgress) {
        bool canceled = false;
        OnProgress(this, msg, canceled);
        FCanceled = FCanceled || canceled;
    }
    if (OnRows && !FCanceled) {
        bool stop = false;
        OnRows(rows, bytes, stop);
        FCanceled = stop;
    }
    return FCanceled;
}

void TTextImporter::DetectFields(TDataSet& dataSet, QIODevice& stream, bool autoDetect, QChar delimiter,
                                 QChar decimalSeparator, const TEncoding& encoding, bool hasFieldNames)
{
    if (FCanceled)
        return;
    const auto reader = CreateImportReader(stream, encoding, delimiter);
    const bool csv = delimiter != u'\t';
    const TNumberFormatSettings format = NumberFormat(decimalSeparator);
    TTextRow first;
    try {
        reader->ReadRow(first);
    } catch (const EReadError&) {
        FLine = reader->ReadingLine();
        throw;
    }
    int counter = hasFieldNames ? 1 : 0;
    TFieldInfoArray infos;
    TVariantArray header;
    first.ToVariants(header);
    const QStringList headerNames = hasFieldNames ? HeaderNames(header) : QStringList();
    for (std::size_t j = 0; j < first.size(); ++j) {
        TFieldInfo info;
        info.FieldName =
            hasFieldNames ? headerNames.at(qsizetype(j)) : Format(QStringLiteral("Field_%d"), {int(j) + 1});
        info.FieldTypes = autoDetect ? DetectedTypes : TFieldTypes{ftWideMemo};
        infos.push_back(info);
    }
    // The rows are kept only when the loop reads them all after the names.
    FKept.reset();
    if (FKeepRows && autoDetect && hasFieldNames) {
        FKept = std::make_unique<TKeptRows>();
        if (!FKept->Keep(first, *reader))
            FKept.reset();
    }
    const std::int64_t streamSize = stream.isSequential() ? 0 : stream.size();
    TTextRow next;
    QString scratch;
    while (autoDetect && !(counter > 0 && reader->Eof())) {
        try {
            // Without names the first row is data too.
            const TTextRow& row = counter == 0 ? first : next;
            if (counter > 0) {
                reader->ReadRow(next);
                FLine = reader->LineNumber();
            }
            ++counter;
            for (std::size_t j = 0; j < std::min(row.size(), infos.size()); ++j)
                NarrowFieldTypes(row, j, format, infos[j], csv, scratch);
            if (FKept && !FKept->Keep(next, *reader, stream.pos(), streamSize))
                FKept.reset();
        } catch (const EReadError&) {
            FLine = reader->ReadingLine(); // the text cannot be read on: every later read would fail too
            throw;
        } catch (const Exception&) {
            ++counter;     // detection only narrows; an unreadable row decides nothing
            FKept.reset(); // the import must meet the same error
        }
        if (counter % 1024 == 0 &&
            Progress(Format(QStringLiteral("Detecting fields, %d lines read"), {counter}), counter,
                     stream.pos())) {
            FStopped = true;
            FKept.reset();
            FErrors.append(
                Format(QStringLiteral("Stopped while detecting the columns, after %d lines"), {counter}));
            return;
        }
    }
    FDetectedRows = counter - (hasFieldNames ? 1 : 0);
    CreateFieldsFromInfo(dataSet, infos);
}

void TTextImporter::LoadDataSet(TDataSet& dataSet, QIODevice& stream, QChar delimiter, QChar decimalSeparator,
                                const TEncoding& encoding, bool skipFirstRow)
{
    TTextImportTargetDataSet target(dataSet, FBulkLoad, FDetectedRows);
    const TControlsDisabled controlsOff(&dataSet);
    dataSet.Open();
    ImportRows(dataSet, stream, delimiter, decimalSeparator, encoding, skipFirstRow, target);
}

void TTextImporter::SQLImport(TDataSet& dataSet, QIODevice& stream, const QString& tableName, QChar delimiter,
                              QChar decimalSeparator, const TEncoding& encoding, bool skipFirstRow)
{
    Assert(bool(OnSQLCallback), QStringLiteral("OnSQLCallback is not assigned"), "Kiv.Data.TextImport");
    TTextImportDestSQL target(tableName, OnSQLCallback);
    ImportRows(dataSet, stream, delimiter, decimalSeparator, encoding, skipFirstRow, target);
}

void TTextImporter::ImportRows(TDataSet& dataSet, QIODevice& stream, QChar delimiter, QChar decimalSeparator,
                               const TEncoding& encoding, bool skipFirstRow, TTextImportTarget& target)
{
    if (FCanceled)
        return;
    FImported = FSkipped = FPadded = FCut = 0;
    QStringList names;
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        if (dataSet.Fields(i)->Visible())
            names.append(dataSet.Fields(i)->FieldName());
    const auto reader = FKept ? FKept->Replay() : CreateImportReader(stream, encoding, delimiter);
    FKept.reset();
    const TNumberFormatSettings format = NumberFormat(decimalSeparator);
    std::int64_t line = 0;
    const auto lineMessage = [&](const QString& text) {
        return Format(QStringLiteral("Line %d: %s"), {line, text});
    };
    // A skipped row: raised unless errors are ignored, when it is counted and collected.
    // The message that ends an import is kept with the others: a caller may read only those.
    const auto rowFailed = [&](const QString& message) {
        FErrors.append(message);
        if (!IgnoreErrors)
            throw ELineError(message);
        ++FSkipped;
    };
    const auto lineFailed = [&](Exception& e) {
        e.SetMessage(lineMessage(e.Message()));
        FErrors.append(e.Message());
        if (!IgnoreErrors)
            throw;
        ++FSkipped;
    };
    TTextRow row;
    if (skipFirstRow) {
        try {
            reader->ReadRow(row);
            line = reader->LineNumber();
            TVariantArray header;
            row.ToVariants(header);
            names = HeaderNames(header);
            FErrors.append(reader->Warnings());
        } catch (const EReadError&) {
            FLine = reader->ReadingLine();
            throw;
        } catch (Exception& e) {
            lineFailed(e);
        }
    }
    // Which columns convert numbers, decided once for the whole import.
    std::vector<TFieldType> numberTypes;
    for (const TField* field : ResolveFields(dataSet, names)) {
        const TFieldType type = field ? field->DataType() : ftUnknown;
        numberTypes.push_back(type == ftFloat || type == ftLargeint ? type : ftUnknown);
    }
    const std::size_t columns = numberTypes.size();
    TImportNumbers numbers;
    QString scratch;
    while (!reader->Eof()) {
        if (FCanceled) {
            FStopped = true;
            FErrors.append(Format(QStringLiteral("Stopped after line %d: %d rows imported, %d rows skipped"),
                                  {line, FImported, FSkipped}));
            return;
        }
        try {
            reader->ReadRow(row);
            line = FLine = reader->LineNumber();
            FErrors.append(reader->Warnings());
            if (IsBlankRow(row))
                continue;
            if (row.empty()) {
                if (reader->Eof())
                    break;
                rowFailed(lineMessage(reader->LastError()));
                continue;
            }
            if (row.size() > columns && columns > 0) {
                const QString message = lineMessage(Format(
                    QStringLiteral("%d values for %d columns; the values after column %d were dropped"),
                    {qint64(row.size()), qint64(columns), qint64(columns)}));
                FErrors.append(message);
                if (!IgnoreErrors)
                    throw ELineError(message);
                ++FCut;
            } else if (row.size() < columns) {
                FErrors.append(lineMessage(
                    Format(QStringLiteral("%d values for %d columns; the missing values were left empty"),
                           {qint64(row.size()), qint64(columns)})));
                ++FPadded;
            }
            numbers.resize(std::min(row.size(), columns));
            for (std::size_t i = 0; i < numbers.size(); ++i)
                numbers[i] = numberTypes[i] == ftUnknown
                                 ? TImportNumber()
                                 : ConvertNumber(row, i, numberTypes[i], format, scratch);
            target.AddTextRow(names, row, numbers);
            ++FImported;
            if (FImported % 1024 == 0)
                Progress(Format(QStringLiteral("%d rows imported, %d rows skipped"), {FImported, FSkipped}),
                         FImported, stream.pos());
        } catch (const ELineError&) {
            throw;
        } catch (const EReadError&) {
            FLine = reader->ReadingLine(); // not a row to skip: no later row can be read either
            throw;
        } catch (Exception& e) {
            lineFailed(e);
        }
    }
    Progress(Format(QStringLiteral("%d rows imported, %d rows skipped"), {FImported, FSkipped}), FImported,
             stream.pos());
}

void CreateFieldsFromInfo(TDataSet& dataSet, const TFieldInfoArray& infos)
{
    const TControlsDisabled controlsOff(&dataSet);
    dataSet.Close();
    dataSet.FieldDefs().Clear();
    dataSet.ClearFields();
    // The dataset has no fields now: a duplicate can only be among the infos.
    QSet<QString> taken;
    for (const TFieldInfo& info : infos) {
        const QString key = info.FieldName.toLower();
        if (taken.contains(key))
            throw Exception(Format(QStringLiteral("Error: duplicate field name: '%s'"), {info.FieldName}));
        taken.insert(key);
        const auto [type, size] = FieldFor(info);
        dataSet.CreateField(info.FieldName, type)->SetSize(size);
    }
}

void TextToMemDataSet(TDLMemDataSet& memDataSet, QIODevice& stream, const TEncoding& encoding,
                      QChar delimiter, QChar decimalSeparator, TTextImportResult* result,
                      const TImportRowsEvent& onRows)
{
    TTextImporter importer;
    importer.OnRows = onRows;
    importer.FBulkLoad = true;
    importer.FKeepRows = true;
    // The counts and messages reach the caller also when the import raises.
    const auto publish = [&] {
        if (result)
            *result = importer.Result();
    };
    try {
        memDataSet.Close();
        memDataSet.FieldDefs().Clear();
        memDataSet.ClearFields();
        importer.DetectFields(memDataSet, stream, true, delimiter, decimalSeparator, encoding, true);
        if (importer.Canceled())
            return publish();
        if (auto* object = dynamic_cast<QObject*>(&memDataSet)) {
            const int index = object->metaObject()->indexOfMethod("CreateTable()");
            if (index >= 0)
                object->metaObject()->method(index).invoke(object);
        }
        memDataSet.Open();
        importer.LoadDataSet(memDataSet, stream, delimiter, decimalSeparator, encoding, true);
        memDataSet.First();
        publish();
    } catch (...) {
        // What raised is among the messages too, with the line the import had reached.
        try {
            throw;
        } catch (const std::exception& e) {
            const QString message = QString::fromUtf8(e.what());
            if (importer.FErrors.isEmpty() || importer.FErrors.back() != message)
                importer.FErrors.append(Format(QStringLiteral("Line %d: %s"), {importer.FLine, message}));
        } catch (...) {
        }
        if (memDataSet.State() == dsInsert)
            memDataSet.Cancel();
        // Rows packed before the error stay; the cursor must see them.
        if (memDataSet.Active() && memDataSet.State() == dsBrowse) {
            try {
                memDataSet.Last();
            } catch (const std::exception&) {
                TLogging::LogDropped(QStringLiteral("showing the rows of a failed import"));
            }
        }
        publish();
        throw;
    }
}
