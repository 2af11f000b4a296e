/*
 * Moves typed values between field objects and the byte buffers or blob bytes of the dataset that
 * owns them. Accessors of buffered fields read through TField::GetData and write through
 * TField::SetData, which checks the dataset, the read-only flag and the edit state. Number fields
 * add a layer: their accessors convert through ReadValue and WriteValue, so a subclass mainly
 * supplies that pair. Blob fields take their contents through the dataset's blob calls and use
 * GetData and SetData just for NULL. A shared table, indexed by field type, holds the functions
 * that create fields.
 */
#include "Kiv.Data.Fields.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Tools.h"

#include <array>
#include <cstring>

namespace {

// A buffer shorter than T yields zero instead of a read past its end, and extra bytes are ignored.
// memcpy is used because the bytes carry no alignment promise for T.
template <class T>
T ReadPod(const QByteArray& buffer)
{
    T value{};
    if (buffer.size() >= qsizetype(sizeof(T)))
        std::memcpy(&value, buffer.constData(), sizeof(T));
    return value;
}

// QByteArray copies the bytes out of the parameter, so the result outlives it. They stay in the
// machine's own byte order, which ReadPod expects back.
template <class T>
QByteArray PodBuffer(T value)
{
    return QByteArray(reinterpret_cast<const char*>(&value), sizeof(T));
}

using TFieldClassTable = std::array<TFieldClass, FieldTypeCount>;

// Types without an entry keep the nullptr set by the braces, and DefaultFieldClass hands that on.
// Several types share a class whose constructor sets a single DataType: a field made for ftWord
// reports ftInteger until its creator sets the type.
TFieldClassTable BuiltInFieldClasses()
{
    TFieldClassTable table{};
    table[ftString] = &CreateFieldOf<TStringField>;
    table[ftFixedChar] = &CreateFieldOf<TStringField>;
    table[ftWideString] = &CreateFieldOf<TWideStringField>;
    table[ftFixedWideChar] = &CreateFieldOf<TWideStringField>;
    table[ftSmallint] = &CreateFieldOf<TIntegerField>;
    table[ftInteger] = &CreateFieldOf<TIntegerField>;
    table[ftWord] = &CreateFieldOf<TIntegerField>;
    table[ftAutoInc] = &CreateFieldOf<TIntegerField>;
    table[ftLargeint] = &CreateFieldOf<TLargeintField>;
    table[ftBoolean] = &CreateFieldOf<TBooleanField>;
    table[ftFloat] = &CreateFieldOf<TFloatField>;
    table[ftCurrency] = &CreateFieldOf<TCurrencyField>;
    table[ftDate] = &CreateFieldOf<TDateTimeField>;
    table[ftTime] = &CreateFieldOf<TDateTimeField>;
    table[ftDateTime] = &CreateFieldOf<TDateTimeField>;
    table[ftGuid] = &CreateFieldOf<TGuidField>;
    for (TFieldType t :
         {ftBlob, ftBytes, ftVarBytes, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftOraBlob})
        table[t] = &CreateFieldOf<TBlobField>;
    table[ftMemo] = &CreateFieldOf<TMemoField>;
    table[ftWideMemo] = &CreateFieldOf<TWideMemoField>;
    // Takes the UTF-16 memo class, so the contents are read as two bytes a character.
    table[ftOraClob] = &CreateFieldOf<TWideMemoField>;
    table[ftGraphic] = &CreateFieldOf<TGraphicField>;
    return table;
}

// Built on first use, so a registration made during static initialization still finds the built-in
// entries in place and overrides one of them. The language guards the construction itself against
// races; later reads and writes of the table take no lock.
TFieldClassTable& FieldClasses()
{
    static TFieldClassTable table = BuiltInFieldClasses();
    return table;
}

[[noreturn]] void RaiseConvert(const QString& text, const char* what)
{
    throw EConvertError(Format("'%s' is not a valid %s", {text, what}));
}

} // namespace

// The type indexes the table directly, so it must lie below FieldTypeCount.
TFieldClass DefaultFieldClass(TFieldType type)
{
    return FieldClasses()[type];
}

// Takes effect for fields created afterwards; existing fields keep the class they were made with.
void RegisterFieldClass(TFieldType type, TFieldClass fieldClass)
{
    FieldClasses()[type] = fieldClass;
}

// --- TField ----------------------------------------------------------------------

TField::TField() = default;
TField::~TField() = default;

QString TField::DisplayName() const
{
    return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel;
}

int TField::DataSize() const
{
    return 0;
}

// A null buffer asks just whether there is a value, which is how IsNull works. Without a dataset
// the answer is false, so a detached field reads as NULL instead of raising.
bool TField::GetData(QByteArray* buffer) const
{
    if (!FDataSet)
        return false;
    // Sizes the buffer for this field type and zeroes it, so text shorter than the buffer is
    // followed by a terminator and no bytes of an earlier value remain.
    if (buffer)
        buffer->fill('\0', DataSize());
    return FDataSet->GetFieldData(this, buffer);
}

// The dataset test comes first because the state test dereferences the pointer. Each failed test
// raises, so nothing reaches the dataset unless all three pass.
void TField::SetData(const QByteArray* buffer)
{
    if (!FDataSet)
        DatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
    // Calculated kinds are exempt from the flag, so a calculated value can be stored in a field
    // that users may not edit. The state test below still applies to them.
    if (FReadOnly && FFieldKind != fkCalculated && FFieldKind != fkInternalCalc)
        DatabaseError(Format("Field '%s' cannot be modified", {DisplayName()}));
    if (!IsWriteState(FDataSet->State()))
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    FDataSet->SetFieldData(this, buffer);
}

bool TField::IsNull() const
{
    return !GetData(nullptr);
}

// NULL goes through the same checks as a value: clearing a read-only data field raises.
void TField::Clear()
{
    SetData(nullptr);
}

void TField::RaiseAccessError(const QString& typeName) const
{
    DatabaseError(Format("Field '%s' cannot be read or written as %s", {DisplayName(), typeName}));
}

// This and the base accessors below raise, so a conversion that a subclass does not override fails
// on use instead of giving a made-up value. AsInteger on a TBlobField, for example, ends here.
// RaiseAccessError is declared noreturn, which is why no return statement follows.
QString TField::AsString() const
{
    RaiseAccessError(QStringLiteral("String"));
}
void TField::SetAsString(const QString&)
{
    RaiseAccessError(QStringLiteral("String"));
}
TVariant TField::AsVariant() const
{
    RaiseAccessError(QStringLiteral("Variant"));
}
// With a dataset attached, the dataset decides which record's value counts as old; a detached
// field can just offer its own variant.
TVariant TField::OldValue() const
{
    if (!FDataSet)
        return AsVariant();
    return FDataSet->OldFieldValue(*this);
}

void TField::SetAsVariant(const TVariant&)
{
    RaiseAccessError(QStringLiteral("Variant"));
}
std::int32_t TField::AsInteger() const
{
    RaiseAccessError(QStringLiteral("Integer"));
}
void TField::SetAsInteger(std::int32_t)
{
    RaiseAccessError(QStringLiteral("Integer"));
}
std::int64_t TField::AsLargeInt() const
{
    RaiseAccessError(QStringLiteral("LargeInt"));
}
void TField::SetAsLargeInt(std::int64_t)
{
    RaiseAccessError(QStringLiteral("LargeInt"));
}
double TField::AsFloat() const
{
    RaiseAccessError(QStringLiteral("Float"));
}
void TField::SetAsFloat(double)
{
    RaiseAccessError(QStringLiteral("Float"));
}
bool TField::AsBoolean() const
{
    RaiseAccessError(QStringLiteral("Boolean"));
}
void TField::SetAsBoolean(bool)
{
    RaiseAccessError(QStringLiteral("Boolean"));
}
QByteArray TField::AsBytes() const
{
    RaiseAccessError(QStringLiteral("Bytes"));
}
void TField::SetAsBytes(const QByteArray&)
{
    RaiseAccessError(QStringLiteral("Bytes"));
}

QString TField::GetText(bool) const
{
    return AsString();
}

// --- Text fields -----------------------------------------------------------------

TStringField::TStringField()
{
    // The default of 20 also reaches TWideStringField, which sets no size of its own.
    SetDataType(ftString);
    SetSize(20);
}

int TStringField::DataSize() const
{
    return Size() * 4 + 1; // UTF-8: up to four bytes a character
}

// NULL and empty text both come back as an empty string; AsVariant or IsNull tells them apart.
QString TStringField::AsString() const
{
    QByteArray buffer;
    if (!GetData(&buffer))
        return {};
    return QString::fromUtf8(buffer.constData()); // up to the terminator
}

void TStringField::SetAsString(const QString& value)
{
    // Size counts UTF-16 units, and 0 or less means no limit. One unit takes at most three UTF-8
    // bytes, so 20 units need 60 bytes and the terminator, within the 81 that DataSize gives.
    QByteArray buffer = value.left(Size() > 0 ? Size() : value.size()).toUtf8();
    // Empty text becomes a buffer holding one zero byte, which is a value and not NULL; NULL is a
    // null buffer pointer.
    buffer.append('\0');
    SetData(&buffer);
}

// NULL is tested first because AsString would turn it into empty text.
TVariant TStringField::AsVariant() const
{
    return IsNull() ? TVariant::Null() : TVariant(AsString());
}

// A Null and an Empty variant both store NULL, while a variant holding empty text stores empty
// text.
void TStringField::SetAsVariant(const TVariant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        SetAsString(value.AsString());
}

// The number accessors of a text field convert by way of TVariant, so its rules decide what text
// counts as a number. For NULL it is given empty text.
std::int32_t TStringField::AsInteger() const
{
    return TVariant(AsString()).AsInteger();
}
void TStringField::SetAsInteger(std::int32_t value)
{
    // QString::number ignores the locale, so the stored text has no group separators. The length
    // limit of SetAsString applies to it too.
    SetAsString(QString::number(value));
}
std::int64_t TStringField::AsLargeInt() const
{
    return TVariant(AsString()).AsInt64();
}
void TStringField::SetAsLargeInt(std::int64_t value)
{
    SetAsString(QString::number(value));
}
double TStringField::AsFloat() const
{
    return TVariant(AsString()).AsDouble();
}
void TStringField::SetAsFloat(double value)
{
    SetAsString(TVariant(value).AsString());
}
bool TStringField::AsBoolean() const
{
    return TVariant(AsString()).AsBoolean();
}
void TStringField::SetAsBoolean(bool value)
{
    SetAsString(TVariant(value).AsString());
}

TWideStringField::TWideStringField()
{
    SetDataType(ftWideString);
}

// One unit more than Size for the terminator, two bytes each: the default size of 20 gives 42
// bytes.
int TWideStringField::DataSize() const
{
    return (Size() + 1) * 2;
}

QString TWideStringField::AsString() const
{
    QByteArray buffer;
    if (!GetData(&buffer))
        return {};
    // The code units as stored, up to the terminator: a UTF-16 decoder would take a
    // leading U+FEFF or U+FFFE for a byte-order mark and drop it or swap every unit.
    const auto* units = reinterpret_cast<const QChar*>(buffer.constData());
    // Bounds the scan below, so text that fills the buffer without a terminator ends at the
    // buffer's end.
    const qsizetype capacity = buffer.size() / 2;
    qsizetype length = 0;
    while (length < capacity && !units[length].isNull())
        ++length;
    return QString(units, length);
}

void TWideStringField::SetAsString(const QString& value)
{
    const QString text = Size() > 0 ? value.left(Size()) : value;
    // Lengths here are in bytes, twice the number of units; the constructor copies them, so text
    // may go out of scope afterwards.
    QByteArray buffer(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // A UTF-16 terminator is two zero bytes: "ab" becomes six bytes in all.
    buffer.append(2, '\0');
    SetData(&buffer);
}

TGuidField::TGuidField()
{
    SetDataType(ftGuid);
    // GUID text is ASCII, one byte a character, so the class's DataSize is 39 and not the 153 that
    // the inherited formula would give for this size.
    SetSize(38);
}

// --- Number fields ---------------------------------------------------------------

QString TNumericField::AsString() const
{
    const TVariant v = ReadValue();
    return v.IsNull() ? QString() : v.AsString();
}

// Empty text means NULL for a number. Other text is passed on as a text variant, and the
// subclass's WriteValue converts it to the stored type.
void TNumericField::SetAsString(const QString& value)
{
    if (value.isEmpty())
        Clear();
    else
        WriteValue(TVariant(value));
}

TVariant TNumericField::AsVariant() const
{
    return ReadValue();
}

void TNumericField::SetAsVariant(const TVariant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        WriteValue(value);
}

// NULL reads as 0 here, as 0.0 in AsFloat and as false in AsBoolean. Callers that must tell NULL
// from zero use IsNull or AsVariant.
std::int32_t TNumericField::AsInteger() const
{
    const TVariant v = ReadValue();
    return v.IsNull() ? 0 : v.AsInteger();
}
void TNumericField::SetAsInteger(std::int32_t value)
{
    // Wraps the value in the caller's type; WriteValue then converts it, so the same call serves
    // integer, float and currency fields.
    WriteValue(TVariant(value));
}
double TNumericField::AsFloat() const
{
    const TVariant v = ReadValue();
    return v.IsNull() ? 0.0 : v.AsDouble();
}
void TNumericField::SetAsFloat(double value)
{
    WriteValue(TVariant(value));
}
bool TNumericField::AsBoolean() const
{
    const TVariant v = ReadValue();
    return v.IsNull() ? false : v.AsBoolean();
}
void TNumericField::SetAsBoolean(bool value)
{
    WriteValue(TVariant(value));
}

TIntegerField::TIntegerField()
{
    SetDataType(ftInteger);
}
std::int64_t TIntegerField::AsLargeInt() const
{
    return AsInteger();
}
// The 64-bit value is narrowed in WriteValue by TVariant::AsInteger, whose rule applies to values
// that do not fit.
void TIntegerField::SetAsLargeInt(std::int64_t value)
{
    WriteValue(TVariant(value));
}
TVariant TIntegerField::ReadValue() const
{
    QByteArray buffer;
    if (!GetData(&buffer))
        return TVariant::Null();
    return TVariant(ReadPod<std::int32_t>(buffer));
}
void TIntegerField::WriteValue(const TVariant& value)
{
    // Four bytes for ftSmallint and ftWord too, matching DataSize and the read above.
    const QByteArray buffer = PodBuffer<std::int32_t>(value.AsInteger());
    SetData(&buffer);
}

TLargeintField::TLargeintField()
{
    SetDataType(ftLargeint);
}
// Reads the 64-bit value directly; going through AsInteger, as TIntegerField does, would narrow it
// to 32 bits.
std::int64_t TLargeintField::AsLargeInt() const
{
    const TVariant v = ReadValue();
    return v.IsNull() ? 0 : v.AsInt64();
}
void TLargeintField::SetAsLargeInt(std::int64_t value)
{
    WriteValue(TVariant(value));
}
TVariant TLargeintField::ReadValue() const
{
    QByteArray buffer;
    if (!GetData(&buffer))
        return TVariant::Null();
    return TVariant(ReadPod<std::int64_t>(buffer));
}
void TLargeintField::WriteValue(const TVariant& value)
{
    const QByteArray buffer = PodBuffer<std::int64_t>(value.AsInt64());
    SetData(&buffer);
}

TBooleanField::TBooleanField()
{
    SetDataType(ftBoolean);
}
QString TBooleanField::AsString() const
{
    return TextOf(ReadValue());
}
// The texts are fixed here instead of coming from TVariant, and SetAsString accepts both of them
// back.
QString TBooleanField::TextOf(const TVariant& value)
{
    if (value.IsNull())
        return {};
    return value.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
}
void TBooleanField::SetAsString(const QString& value)
{
    static constexpr std::array<const char*, 4> TrueTexts{"true", "t", "1", "yes"};
    static constexpr std::array<const char*, 4> FalseTexts{"false", "f", "0", "no"};
    // Blanks around the text and letter case do not count: " Yes " is true, and blanks alone mean
    // NULL. Text outside both lists, such as "maybe", raises EConvertError quoting the original
    // text.
    const QString text = value.trimmed().toLower();
    if (text.isEmpty())
        return Clear();
    for (const char* t : TrueTexts)
        if (text == QLatin1String(t))
            return SetAsBoolean(true);
    for (const char* f : FalseTexts)
        if (text == QLatin1String(f))
            return SetAsBoolean(false);
    RaiseConvert(value, "Boolean value");
}
TVariant TBooleanField::ReadValue() const
{
    QByteArray buffer;
    if (!GetData(&buffer))
        return TVariant::Null();
    // Any nonzero 16-bit value is true; WriteValue stores just 0 or 1.
    return TVariant(ReadPod<std::uint16_t>(buffer) != 0);
}
void TBooleanField::WriteValue(const TVariant& value)
{
    const QByteArray buffer = PodBuffer<std::uint16_t>(value.AsBoolean() ? 1 : 0);
    SetData(&buffer);
}

TFloatField::TFloatField()
{
    SetDataType(ftFloat);
}
std::int64_t TFloatField::AsLargeInt() const
{
    // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2. NULL gives 0, by
    // way of AsFloat.
    return std::int64_t(AsFloat());
}
void TFloatField::SetAsLargeInt(std::int64_t value)
{
    // A double holds whole numbers exactly up to 2^53; larger ones may be rounded.
    WriteValue(TVariant(double(value)));
}
TVariant TFloatField::ReadValue() const
{
    QByteArray buffer;
    if (!GetData(&buffer))
        return TVariant::Null();
    return TVariant(ReadPod<double>(buffer));
}
void TFloatField::WriteValue(const TVariant& value)
{
    const QByteArray buffer = PodBuffer<double>(value.AsDouble());
    SetData(&buffer);
}

TCurrencyField::TCurrencyField()
{
    // The TFloatField constructor has already set ftFloat, so the type must be replaced here.
    // Overriding ReadValue and WriteValue is enough for the inherited accessors to work on the
    // scaled form.
    SetDataType(ftCurrency);
    SetCurrency(true);
    SetPrecision(19);
}
TVariant TCurrencyField::ReadValue() const
{
    QByteArray buffer;
    if (!GetData(&buffer))
        return TVariant::Null();
    // The amount stays a scaled integer inside the variant, so AsVariant does not pass it through
    // a double.
    return TVariant(Currency::FromScaled(ReadPod<std::int64_t>(buffer)));
}
void TCurrencyField::WriteValue(const TVariant& value)
{
    const QByteArray buffer = PodBuffer<std::int64_t>(value.AsCurrency().Scaled);
    SetData(&buffer);
}

TDateTimeField::TDateTimeField()
{
    SetDataType(ftDateTime);
}
std::int64_t TDateTimeField::AsLargeInt() const
{
    // Keeps the whole days and drops the time of day: 1.75 gives 1.
    return std::int64_t(AsFloat());
}
void TDateTimeField::SetAsLargeInt(std::int64_t value)
{
    WriteValue(TVariant(TDateTime(double(value))));
}
QString TDateTimeField::AsString() const
{
    const TVariant v = ReadValue();
    return v.IsNull() ? QString() : v.AsString();
}
void TDateTimeField::SetAsString(const QString& value)
{
    if (value.isEmpty())
        return Clear();
    // The inner variant parses the text and the outer one carries the resulting date, so
    // WriteValue receives a date and not text.
    WriteValue(TVariant(TVariant(value).AsDateTime()));
}
TDateTime TDateTimeField::AsDateTime() const
{
    const TVariant v = ReadValue();
    return v.IsNull() ? TDateTime() : v.AsDateTime();
}
void TDateTimeField::SetAsDateTime(TDateTime value)
{
    WriteValue(TVariant(value));
}
TVariant TDateTimeField::ReadValue() const
{
    QByteArray buffer;
    if (!GetData(&buffer))
        return TVariant::Null();
    return TVariant(TDateTime(ReadPod<double>(buffer)));
}
void TDateTimeField::WriteValue(const TVariant& value)
{
    const QByteArray buffer = PodBuffer<double>(value.AsDateTime().Value);
    SetData(&buffer);
}

// --- Blob fields -----------------------------------------------------------------

TBlobField::TBlobField()
{
    SetDataType(ftBlob);
}

QByteArray TBlobField::AsBytes() const
{
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        return {};
    // The dataset may hand over the bytes directly; false means it did not, and the stream is
    // opened instead.
    if (QByteArray bytes; dataSet->ReadBlobBytes(this, bytes))
        return bytes;
    // The stream factory takes a non-const field, hence the cast; the mode is read-only. A null
    // stream reads as no bytes.
    std::unique_ptr<QIODevice> stream =
        dataSet->CreateBlobStream(const_cast<TBlobField*>(this), TBlobStreamMode::bmRead);
    return stream ? stream->readAll() : QByteArray();
}

void TBlobField::SetAsBytes(const QByteArray& value)
{
    TDataSet* dataSet = DataSet();
    if (!dataSet)
        DatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
    // True means the dataset has taken the bytes itself, so writing the stream as well would store
    // the value twice.
    if (dataSet->WriteBlobBytes(this, value))
        return;
    std::unique_ptr<QIODevice> stream = dataSet->CreateBlobStream(this, TBlobStreamMode::bmWrite);
    stream->write(value);
    stream->close();
}

QString TBlobField::AsString() const
{
    // Latin-1 maps each byte to the character of the same number, so arbitrary bytes survive a
    // read and a write back through SetAsString.
    return QString::fromLatin1(AsBytes());
}

void TBlobField::SetAsString(const QString& value)
{
    // The qualified call bypasses overrides of SetAsBytes, as in SetAsWideString.
    TBlobField::SetAsBytes(value.toLatin1());
}

QString TBlobField::AsWideString() const
{
    const QByteArray bytes = AsBytes();
    // Copies the units and decodes nothing, so a leading byte-order mark stays in the text. Five
    // bytes give two characters.
    return QString(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
}

void TBlobField::SetAsWideString(const QString& value)
{
    // The text's own bytes: a subclass's SetAsBytes may store bytes differently.
    TBlobField::SetAsBytes(QByteArray(reinterpret_cast<const char*>(value.utf16()), value.size() * 2));
}

TVariant TBlobField::AsVariant() const
{
    return IsNull() ? TVariant::Null() : TVariant::FromBytes(AsBytes());
}

void TBlobField::SetAsVariant(const TVariant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        SetAsBytes(value.AsBytes());
}

QString TBlobField::GetText(bool) const
{
    // Shows a placeholder without fetching the contents; IsNull asks just for the presence of a
    // value.
    return IsNull() ? QString() : QStringLiteral("(BLOB)");
}

TMemoField::TMemoField()
{
    SetDataType(ftMemo);
}

TWideMemoField::TWideMemoField()
{
    SetDataType(ftWideMemo);
}

TVariant TMemoField::AsVariant() const
{
    // Gives text where TBlobField would give a byte array.
    return IsNull() ? TVariant::Null() : TVariant(AsWideString());
}

void TMemoField::SetAsVariant(const TVariant& value)
{
    // A byte array is stored as raw bytes by the base class, which also clears for Null and Empty.
    // Anything else becomes text first and is stored as UTF-16.
    if (value.IsNull() || value.IsEmpty() || value.IsArray())
        TBlobField::SetAsVariant(value);
    else
        SetAsString(VarToStr(value));
}

TGraphicField::TGraphicField()
{
    SetDataType(ftGraphic);
}
