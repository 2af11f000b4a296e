// The SQL dataset's value access: the stored value itself, its display text, the stored
// text, the declared type, and the values whose storage class does not fit the field's
// type (shown and exported from the class they are stored in).
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.SQLite3.DataSetData.h"
#include "Kiv.SQLite3.Query.h"
#include "Kiv.SQLite3.Table.h"

#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.SQLite3.DataTypes.Storage.h"

#include "Kiv.System.DataConversion.h"
#include "Kiv.System.GUIDVariant.h"

#include <QLocale>
#include <QUuid>

#include <typeinfo>

namespace {

// A quote inside the text is doubled so that it cannot end the literal early: O'Brien becomes
// 'O''Brien'. The doubling works on a copy, so the caller's text keeps its form.
QString QuotedText(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\'');
}

bool IsDateKind(TFieldType type)
{
    return type == ftDate || type == ftTime || type == ftDateTime;
}

// An array variant means raw bytes. The display code asks this before it calls AsString or
// AsDouble on a value.
bool IsBytes(const TVariant& value)
{
    return value.IsArray();
}

// A 64-bit integer that must keep its digits: beyond what a double holds exactly, or in a
// float field that would show it through the general float form.
bool IsKeptInteger(const TVariant& value, const TField* field)
{
    if (value.VarType() != varInt64)
        return false;
    // A double has 53 bits for the digits: 9007199254740993 would come back as 9007199254740992.
    if (!IsSafeInteger(value.AsInt64()))
        return true;
    const auto* floatField = dynamic_cast<const TFloatField*>(field);
    return field->DataType() == ftFloat && floatField && floatField->DisplayFormat().isEmpty();
}

const TFloatFormatSettings& ProcessFormat()
{
    return TFloatFormatSettings::Current();
}

// The connection makes every record and field definition of its own classes: a look at the
// exact type answers every cell read without the general cast, which stays for anything else.
template <class T, class B>
T* AsExactly(B* item)
{
    // The null test comes first because typeid on a dereferenced null pointer throws. A null item
    // falls through to dynamic_cast, which returns null for it.
    if (item && typeid(*item) == typeid(T))
        return static_cast<T*>(item);
    return dynamic_cast<T*>(item);
}

} // namespace

// Gives null for no dataset and for one of another family. The three exact types are answered
// without a general cast; a class derived from them still gets through by the dynamic_cast at the
// end.
TDLSQLDataSet* AsSQLDataSet(TDataSet* dataSet)
{
    if (!dataSet)
        return nullptr;
    const std::type_info& type = typeid(*dataSet);
    if (type == typeid(TDLTable))
        return static_cast<TDLTable*>(dataSet);
    if (type == typeid(TDLSQLDataSet))
        return static_cast<TDLSQLDataSet*>(dataSet);
    if (type == typeid(TDLQuery))
        return static_cast<TDLQuery*>(dataSet);
    return dynamic_cast<TDLSQLDataSet*>(dataSet);
}

const TDLSQLDataSet* AsSQLDataSet(const TDataSet* dataSet)
{
    return AsSQLDataSet(const_cast<TDataSet*>(dataSet));
}

// The result is null when there is no active record and also when the record is of another class,
// so callers have to test it. Do not hold the pointer across a call that may read the record
// again; RenderFromStorageClass fetches it anew for that reason.
TDLSQLiteRecData* TDLSQLDataSet::CurrentRecord() const
{
    TDLRecData* rec = nullptr;
    return FindActiveRecData(rec) ? AsExactly<TDLSQLiteRecData>(rec) : nullptr;
}

TVariant TDLSQLDataSet::GetActualValue(const TField* field) const
{
    if (const TDLSQLiteRecData* rec = CurrentRecord())
        return rec->GetActualValue(field);
    return field->AsVariant();
}

// The old value comes from the record as the store holds it, not from the active buffer with its
// edits. Wherever no stored record can be reached, the current value is the answer.
TVariant TDLSQLDataSet::GetActualOldValue(const TField* field)
{
    if (!Store() || State() == dsInactive)
        return field->AsVariant();
    // A record read without the cursor is the stored one, unedited: its old values are
    // its values, not those of the record the cursor stands on.
    if (InReadScope())
        return GetActualValue(field);
    UpdateCursorPos();
    // A store of record objects is read in place: a copy of the whole record for one value
    // cost every write by key an allocation and a copy per key field.
    if (auto* list = dynamic_cast<TDLListData*>(Store())) {
        // CurRec is an index into the store, and a negative one means the cursor stands on no row.
        // That case and a record of another class both end in the current value.
        const auto* stored =
            CurRec() >= 0 ? dynamic_cast<const TDLSQLiteRecData*>(list->GetItems(CurRec())) : nullptr;
        return stored ? stored->GetActualValue(field) : GetActualValue(field);
    }
    // For any other kind of store the row is copied into a scratch record, so the active record
    // and its edits stay untouched. TOwned frees the scratch record on every way out.
    TOwned<TDLRecData> buffer(Store()->CreateRecData(GetRecDataClass()));
    buffer->MarkAsBuffer();
    auto* rec = dynamic_cast<TDLSQLiteRecData*>(buffer.get());
    if (!rec || CurRec() < 0 || !Store()->CopyItemTo(CurRec(), rec))
        return GetActualValue(field);
    return rec->GetActualValue(field);
}

// The text is built in two steps: first a plain form of whatever is stored, then a form suited to
// the field's type if the value allows it. A conversion that throws leaves the plain form in
// place. Null gives an empty text, and so do bytes unless the field is a GUID.
QString TDLSQLDataSet::GetActualDisplayValue(const TField* field) const
{
    const TVariant v = GetActualValue(field);
    QString text;
    // Fifteen significant digits hide the rounding noise of a double: 0.1 + 0.2 shows as 0.3
    // rather than 0.30000000000000004.
    if (!v.IsNull() && !v.IsEmpty() && !IsBytes(v))
        text = v.VarType() == varDouble
                   ? FloatToStrF(v.AsDouble(), TFloatFormat::ffGeneral, 15, 0, ProcessFormat())
                   : v.AsString();
    const TFieldType type = field->DataType();
    // Only numbers are converted here. A date stored as text fails this test and is shown further
    // down exactly as it was stored.
    if (IsDateKind(type) &&
        (IsIntegerVarType(v.VarType()) || v.VarType() == varDouble || v.VarType() == varSingle)) {
        try {
            const TNumTimeType kind = SQLiteStorageSettings()->NumTimeType;
            const TDateTime value = IsIntegerVarType(v.VarType()) ? Int64ToDateTime(v.AsInt64(), kind)
                                                                  : NumToDateTime(v.AsDouble(), kind);
            text = type == ftDate   ? DateToSQLText(value)
                   : type == ftTime ? TimeToSQLText(value)
                                    : DateTimeToSQLText(value);
        } catch (const std::exception&) {
            // A number that is no date of this kind is shown as the number.
        }
        return text;
    }
    if (v.IsNull() || v.IsEmpty())
        return text;
    try {
        // An integer that must keep its digits skips the currency form, because AsDouble could
        // round it; the text from AsString stands.
        if (type == ftCurrency && !IsBytes(v) && !IsKeptInteger(v, field)) {
            const TFloatFormatSettings& format = ProcessFormat();
            const auto* currency = dynamic_cast<const TDLCurrencyField*>(field);
            // A scale of 0 is a real setting and shows no decimals. Only a negative scale, or a
            // field of another class, falls back to the decimals of the process format.
            const int decimals =
                currency && currency->Scale() >= 0 ? currency->Scale() : format.CurrencyDecimals;
            const auto* floatField = dynamic_cast<const TFloatField*>(field);
            text = FloatToStrF(v.AsDouble(), TFloatFormat::ffCurrency,
                               floatField ? floatField->Precision() : 15, decimals, format);
        } else if (type == ftGuid && IsBytes(v)) {
            text = BytesToGUID(v.AsBytes()).toString(QUuid::WithBraces).toUpper();
        } else if (type == ftFloat && !IsBytes(v) && !IsKeptInteger(v, field)) {
            const auto* floatField = dynamic_cast<const TFloatField*>(field);
            // PrepareFieldDefs fills Precision with the size from the declared type. With a
            // precision of 0 the display format is not applied and the general form from above
            // remains.
            if (floatField && floatField->Precision() > 0)
                text = FormatFloat(floatField->DisplayFormat(), v.AsDouble(), ProcessFormat());
        }
    } catch (const std::exception&) {
        // The text reached so far stands.
    }
    return text;
}

// False means there is no record or the value is a blob. NULL answers true with an empty text, so
// this method alone does not tell NULL from an empty string.
bool TDLSQLDataSet::TryGetFieldAsStoredText(const TField* field, QString& text) const
{
    text.clear();
    const TDLSQLiteRecData* rec = field ? CurrentRecord() : nullptr;
    if (!rec || rec->GetStorageClass(field) == StorageClassBlob)
        return false;
    const TVariant value = rec->GetActualValue(field);
    if (!value.IsNull())
        text = value.VarType() == varDouble
                   ? FloatToStrF(value.AsDouble(), TFloatFormat::ffGeneral, 15, 0, ProcessFormat())
                   : value.AsString();
    return true;
}

// Puts the text into the record as it is, past the field's own conversion, so a number field can
// hold text that is no number. Without a record of this class the usual SetAsString does the work.
void TDLSQLDataSet::SetFieldAsStoredText(TField* field, const QString& text)
{
    CheckNotInReadScope();
    TDLSQLiteRecData* rec = CurrentRecord();
    if (!rec) {
        field->SetAsString(text);
        return;
    }
    rec->SetStorageClass(field, StorageClassText);
    // The size is in bytes, two for each UTF-16 unit and no terminator: "abc" gives 6. QByteArray
    // copies them, so the record does not depend on the caller's string.
    rec->SetRawData(field, QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    // The three flags belong together: the value is present even when the text is empty, it is
    // complete and need not be fetched, and it counts as an edit of this field.
    rec->SetHasData(field, true);
    rec->SetFullData(field, true);
    rec->SetModified(field, true);
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

const TSQLiteFieldDef* TDLSQLDataSet::DeclaredDef(const TField* field) const
{
    // A field made from the definitions knows its position there: the name is checked at that
    // place before all of them are searched by name.
    const TFieldDefs& defs = FieldDefs();
    // FieldNo counts from 1, so field 3 is looked up at index 2. A field number of 0 gives -1 and
    // goes straight to the search by name.
    const int at = field->FieldNo() - 1;
    const TFieldDef* def = at >= 0 && at < defs.Count() && defs[at].Name == field->FieldName()
                               ? &defs[at]
                               : defs.Find(field->FieldName());
    return AsExactly<const TSQLiteFieldDef>(def);
}

// SQLite declares no type for an expression such as a + 1, and such a column answers false here.
bool TDLSQLDataSet::HasDeclaredType(const TField* field) const
{
    const TSQLiteFieldDef* def = DeclaredDef(field);
    return def && !def->FullSQLType.isEmpty();
}

QString TDLSQLDataSet::GetDeclaredType(const TField* field) const
{
    const TSQLiteFieldDef* def = DeclaredDef(field);
    return def ? def->FullSQLType : QString();
}

bool TDLSQLDataSet::IsSuspiciousValue(const TField* field) const
{
    if (!HasDeclaredType(field))
        return false;
    const TDLSQLiteRecData* rec = CurrentRecord();
    return rec && rec->IsSuspicious(field);
}

// Although const, this may read from the table: when the value is incomplete and the origin key is
// known, RequestFullData fetches the rest into the record. The casts are there for that.
bool TDLSQLDataSet::HasWholeValue(const TField* field) const
{
    if (HasFullData(field))
        return true;
    return !OriginKeyFieldNames().isEmpty() &&
           const_cast<TDLSQLDataSet*>(this)->RequestFullData(const_cast<TField*>(field));
}

bool TDLSQLDataSet::RequestFullData(TField* field)
{
    if (TDLDataSet::RequestFullData(field))
        return true;
    // Completing by key reads the record anew, so it is left to browse state, where no unposted
    // edit is pending.
    if (State() != dsBrowse)
        return false;
    CompleteByKey(field);
    return TDLDataSet::RequestFullData(field);
}

bool TDLSQLDataSet::RenderFromStorageClass(const TField* field) const
{
    bool suspicious = false;
    return RenderFromStorageClass(field, suspicious);
}

// Decides whether a value is shown from the class it is stored in. That holds for a suspicious
// value in a column with a declared type, and for an integer, float or blob in a column without
// one. The result is true only if the value is also whole. The suspicious flag is set even when
// the answer is false, so a caller can still tell an incomplete misfit from a value that fits.
bool TDLSQLDataSet::RenderFromStorageClass(const TField* field, bool& suspicious) const
{
    const bool declared = HasDeclaredType(field);
    const TDLSQLiteRecData* rec = CurrentRecord();
    suspicious = declared && rec && rec->IsSuspicious(field);
    if (!suspicious) {
        if (declared || !rec)
            return false;
        const int storageClass = rec->GetStorageClass(field);
        if (storageClass != StorageClassInteger && storageClass != StorageClassFloat &&
            storageClass != StorageClassBlob)
            return false;
    }
    if (HasFullData(field))
        return true;
    // Completing the value by key reads the record again: the answer is taken from what it
    // holds then.
    const bool whole = HasWholeValue(field);
    rec = CurrentRecord();
    suspicious = declared && rec && rec->IsSuspicious(field);
    return whole;
}

bool TDLSQLDataSet::SuspiciousValueAsText(const TField* field, QString& text) const
{
    text.clear();
    if (!RenderFromStorageClass(field))
        return false;
    text = GetActualDisplayValue(field);
    return true;
}

// The literal follows the storage class, not the field's type, so text in an integer column is
// written as quoted text. A class outside the four, such as NULL, gives false and an empty
// literal.
bool TDLSQLDataSet::SuspiciousValueAsSQL(const TField* field, QString& literal) const
{
    literal.clear();
    if (!RenderFromStorageClass(field))
        return false;
    const TDLSQLiteRecData* rec = CurrentRecord();
    const TVariant value = rec->GetActualValue(field);
    switch (rec->GetStorageClass(field)) {
    case StorageClassInteger:
        literal = QString::number(value.AsInt64());
        return true;
    case StorageClassFloat:
        literal = FloatToSQLText(value.AsDouble());
        return true;
    case StorageClassText:
        literal = QuotedText(value.AsString());
        return true;
    case StorageClassBlob:
        literal = BytesToSQLHexLiteral(value.AsBytes());
        return true;
    default:
        return false;
    }
}

bool TDLSQLDataSet::SuspiciousValueAsBytes(const TField* field, QByteArray& bytes) const
{
    bool suspicious = false;
    return SuspiciousValueAsBytes(field, bytes, suspicious);
}

bool TDLSQLDataSet::SuspiciousValueAsBytes(const TField* field, QByteArray& bytes, bool& suspicious) const
{
    bytes.clear();
    if (!RenderFromStorageClass(field, suspicious))
        return false;
    const TDLSQLiteRecData* rec = CurrentRecord();
    if (rec->GetStorageClass(field) != StorageClassBlob)
        return false;
    bytes = rec->GetRawData(field);
    return true;
}

bool TDLSQLDataSet::SuspiciousValueAsVariant(const TField* field, TVariant& value) const
{
    value = TVariant::Null();
    if (!RenderFromStorageClass(field))
        return false;
    value = GetActualValue(field);
    return true;
}

// Text and blobs are given as they are stored. A blob of 16 bytes is written as a GUID literal,
// one of any other length as plain hex. The quote argument matters for text only, since both blob
// forms are complete SQL literals.
QString TDLSQLDataSet::GetGUIDFieldAsString(const TField* field, bool quote) const
{
    const QString answer = TDLDataSet::GetGUIDFieldAsString(field, quote);
    if (field->DataType() != ftGuid)
        return answer;
    const TDLSQLiteRecData* rec = CurrentRecord();
    if (!rec || !rec->GetHasData(field))
        return answer;
    switch (rec->GetStorageClass(field)) {
    case StorageClassText: {
        const QString text = rec->GetActualValue(field).AsString();
        return quote ? QuotedText(text) : text;
    }
    case StorageClassBlob: {
        const QByteArray raw = rec->GetRawData(field);
        return raw.size() == 16 ? GuidToSQLHexLiteral(BytesToGUID(raw)) : BytesToSQLHexLiteral(raw);
    }
    default:
        return answer;
    }
}
