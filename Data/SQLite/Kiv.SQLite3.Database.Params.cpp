// Binding parameter collections to prepared statements, running scripts with them, and
// turning field values into parameters in the form the storage settings write.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.SQLite3.DataTypes.Storage.h"
#include "Kiv.System.DataConversion.h"
#include "Kiv.System.GUIDVariant.h"

#include <QLocale>
#include <QUuid>

#include <cmath>
#include <limits>

namespace {

// Where a parameter binds: 0 when it does not bind at all.
int ParamPosition(TSQLite3Driver& driver, sqlite3_stmt* stmt, const TParam& param, int index)
{
    const QString& name = param.Name();
    // SQLite counts places from 1, so an unnamed parameter at index 0 binds to place 1.
    if (name.isEmpty())
        return index + 1;
    const QChar prefix = name.at(0);
    // The engine looks the name up with its prefix and answers 0 when the statement has no such
    // parameter.
    if (prefix == u'$' || prefix == u':' || prefix == u'@')
        return driver.sqlite3_bind_parameter_index(stmt, name.toUtf8().constData());
    if (prefix == u'?') {
        // A bare "?" counts like an unnamed parameter; "?5" names place 5 itself, wherever the
        // parameter stands in the collection, and "?x" raises EConvertError. Numbers outside the
        // statement's range pass through here and are dropped by BindParamsToStatement.
        if (name.size() == 1)
            return index + 1;
        bool ok = false;
        const int number = name.mid(1).toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(name.mid(1)));
        return number;
    }
    // A name without one of the four prefixes matches no place, so its value is left out without
    // an error.
    return 0;
}

// The field value in the form the storage settings write it (a non-null value of a field
// whose dataset keeps typed values).
void ConvertToStorage(TFieldType fieldType, TParam& param)
{
    const auto settings = SQLiteStorageSettings();
    switch (fieldType) {
    case ftGuid: {
        const TVariant& value = param.Value();
        // The value may hold the GUID as bytes or as text; both become one QUuid first, so the
        // stored form depends on the setting alone and not on how the value came in.
        const QUuid guid = value.IsArray() ? BytesToGUID(value.AsBytes()) : StringToGUID(value.AsString());
        switch (settings->GuidType) {
        case gtBlob:
            param.SetDataType(ftBlob);
            param.SetValue(GuidToVariantBytes(guid));
            // Replaces the field's own data size, which FillParam has set before, with the length
            // of the bytes.
            param.SetSize(16);
            break;
        case gtText:
            param.SetDataType(ftString);
            param.SetValue(TVariant(guid.toString(QUuid::WithoutBraces).toUpper()));
            break;
        case gtTextWithBraces:
            param.SetDataType(ftString);
            param.SetValue(TVariant(GUIDToString(guid)));
            break;
        }
        break;
    }
    case ftDate:
    case ftTime:
    case ftDateTime: {
        const TDateTime value = param.Value().AsDateTime();
        // Dates and times have a single text form each; the choice between ISO 8601 and SQL text
        // matters for ftDateTime only.
        if (settings->TimeType != ttNumeric) {
            param.SetDataType(ftString);
            if (fieldType == ftDate)
                param.SetValue(TVariant(DateToSQLText(value)));
            else if (fieldType == ftTime)
                param.SetValue(TVariant(TimeToSQLText(value)));
            else if (settings->TimeType == ttTextISO8601)
                param.SetValue(TVariant(DateTimeToISO8601Text(value)));
            else
                param.SetValue(TVariant(DateTimeToSQLText(value)));
            break;
        }
        // The numeric forms make no difference between ftDate, ftTime and ftDateTime: all three
        // take the same conversion.
        switch (settings->NumTimeType) {
        case ntJulianDay:
            param.SetDataType(ftFloat);
            param.SetValue(TVariant(DateTimeToJulianDay(value)));
            break;
        // For the three Unix forms the second argument is the number of units in a second: 1, 1000
        // or 1000000.
        case ntUnixTimeSec:
            param.SetDataType(ftLargeint);
            param.SetValue(TVariant(DateTimeToUnixTime(value, 1)));
            break;
        case ntUnixTimeMilliSec:
            param.SetDataType(ftLargeint);
            param.SetValue(TVariant(DateTimeToUnixTime(value, 1000)));
            break;
        case ntUnixTimeMicroSec:
            param.SetDataType(ftLargeint);
            param.SetValue(TVariant(DateTimeToUnixTime(value, 1000000)));
            break;
        case ntDayCount1899:
            param.SetDataType(ftFloat);
            // The date's own floating-point number is stored as it is, without conversion.
            param.SetValue(TVariant(value.Value));
            break;
        case ntMicrosoftTicks:
            param.SetDataType(ftLargeint);
            param.SetValue(TVariant(DateTimeToTicks(value)));
            break;
        }
        break;
    }
    // Other types keep the type and value that FillParam gave the parameter.
    default:
        break;
    }
}

// Type, value and size are set first because ConvertToStorage reads the value back from the
// parameter and then overwrites type and value. A null skips the conversion and keeps the field's
// type, which does no harm: the binding looks at null before it looks at the type.
void FillParam(const TField& field, TParam& param, const TVariant& value)
{
    param.SetDataType(field.DataType());
    param.SetValue(value);
    param.SetSize(field.DataSize());
    if (!param.IsNull())
        ConvertToStorage(field.DataType(), param);
}

// Adds one unnamed input parameter per listed field, in list order, after those already in params.
// Since unnamed parameters bind by their place in the whole collection, the order of calls has to
// follow the order of the marks in the SQL: with two parameters present, the first field added
// here goes to place 3.
void AppendFieldParams(const TDataSet& dataSet, const QString& fieldNames, TParams& params, bool old)
{
    // Every post asks for the same key list several times: the last one split is kept.
    thread_local QString lastNames;
    // One cache per thread, so no lock is needed around it.
    thread_local QStringList lastSplit;
    if (fieldNames != lastNames) {
        SplitIdentifierList(fieldNames, lastSplit);
        lastNames = fieldNames;
    }
    // A copy: reading a value may come back here for another list.
    const QStringList names = lastSplit;
    for (const QString& name : names) {
        const TField* field = dataSet.FieldByName(name);
        TParam& param = params.CreateParam(ftUnknown, QString(), ptInput);
        if (old)
            OldFieldToParam(*field, param);
        else
            FieldToParam(*field, param);
    }
}

// The SQL datasets' values go as the engine delivered them (or as an edit stored them),
// whatever the field's type, so a value that does not fit its column is written back as it was.
void FillFromStoredValue(const TField& field, TParam& param, const TVariant& value)
{
    // The type follows the value, not the field: the text 'abc' held in an integer column becomes
    // ftWideString and is bound as text, where a type taken from the field would force it through
    // AsInt64.
    param.SetDataType(VariantToParamDataType(value));
    param.SetValue(value);
    param.SetSize(field.DataSize());
}

} // namespace

// Takes one of two paths. For an SQL dataset the raw value goes out untouched and the storage
// settings play no part; for other datasets the typed value goes through FillParam and is
// converted to the configured form.
void FieldToParam(const TField& Field, TParam& Param)
{
    if (const auto* dataSet = dynamic_cast<const TDLSQLDataSet*>(Field.DataSet())) {
        FillFromStoredValue(Field, Param, dataSet->GetActualValue(&Field));
        return;
    }
    FillParam(Field, Param, Field.IsNull() ? TVariant::Null() : Field.AsVariant());
}

// Mirrors FieldToParam with the old value in place of the current one, so a change to either path
// usually belongs in both.
void OldFieldToParam(const TField& Field, TParam& Param)
{
    if (auto* dataSet = dynamic_cast<TDLSQLDataSet*>(Field.DataSet())) {
        FillFromStoredValue(Field, Param, dataSet->GetActualOldValue(&Field));
        return;
    }
    FillParam(Field, Param, Field.OldValue());
}

// Params is not cleared: the values are added behind those it already holds.
void FieldsToParams(const TDataSet& DataSet, const QString& FieldNames, TParams& Params)
{
    AppendFieldParams(DataSet, FieldNames, Params, false);
}

void OldFieldsToParams(const TDataSet& DataSet, const QString& FieldNames, TParams& Params)
{
    AppendFieldParams(DataSet, FieldNames, Params, true);
}

// FixFilterExpression compares this result with the field name to spot renamed columns, so a field
// without an origin counts as not renamed.
QString FieldOriginOrName(const TField& Field)
{
    return Field.Origin().isEmpty() ? Field.FieldName() : Field.Origin();
}

TFieldType VariantToParamDataType(const TVariant& Value)
{
    const TVarType type = Value.VarType();
    if (type == (varArray | varByte))
        return ftBlob;
    // The mask strips the array flag, so the element type picks the case and the flag then turns
    // the result into ftBlob: a double gives ftFloat, an array of doubles ftBlob.
    if (IsIntegerVarType(type & varTypeMask))
        return type & varArray ? ftBlob : ftLargeint;
    switch (type & varTypeMask) {
    case varSingle:
    case varDouble:
    case varCurrency:
        return type & varArray ? ftBlob : ftFloat;
    case varVariant:
        return ftBlob;
    // Whatever has no case above is bound as text through AsString.
    default:
        return ftWideString;
    }
}

// Uses the same GUIDToBytes order as the ftGuid case of BindParamsToStatement, so a GUID stored by
// either way compares equal as a BLOB.
TVariant GuidToVariantBytes(const QUuid& Guid)
{
    return TVariant::FromBytes(GUIDToBytes(Guid));
}

QString VarRecToVariant(const TVariant& Value)
{
    if (IsInt64VarType(Value.VarType()))
        return QString::number(Value.AsInt64());
    switch (Value.VarType()) {
    // Kept apart from the signed integers, as AsInt64 cannot hold values above
    // 9223372036854775807.
    case varUInt64:
        return Value.AsString();
    case varBoolean:
        // True is written as -1 here, unlike a bound ftBoolean parameter, which stores 1.
        return Value.AsBoolean() ? QStringLiteral("-1") : QStringLiteral("0");
    case varSingle:
    case varDouble:
        // At most 15 significant digits are kept, so the text may not convert back to exactly the
        // same double.
        return FloatToStrF(Value.AsDouble(), TFloatFormat::ffGeneral, 15, 0, TFloatFormatSettings::Current());
    case varCurrency: {
        // The amount's exact decimal text, with the user's decimal separator.
        QString text = Value.AsString();
        return text.replace(u'.', QLocale().decimalPoint());
    }
    case varString:
    case varUString:
    case varDate:
        return Value.AsString();
    // A type without a case, null among them, gives a null QString.
    default:
        return QString();
    }
}

// Binds each parameter to the place ParamPosition finds for it. Places that no parameter reaches
// are not touched: they hold NULL in a fresh statement, or the value bound earlier in a reused
// one, since SQLite keeps bindings across a reset.
void TDLSQLiteDatabase::BindParamsToStatement(sqlite3_stmt* Stmt, const TParams* Params,
                                              const QString& StatementText)
{
    if (!Stmt || !Params)
        return;
    TSQLite3Driver& driver = Driver();
    // This is the highest place number, not the number of marks: a statement whose only mark is ?5
    // gives 5.
    const int places = driver.sqlite3_bind_parameter_count(Stmt);
    for (int i = 0; i < Params->Count(); ++i) {
        const TParam& param = (*Params)[i];
        const int position = ParamPosition(driver, Stmt, param, i);
        // Skips unknown names (0) and numbers past the last place, for which the engine would
        // answer SQLITE_RANGE.
        if (position < 1 || position > places)
            continue;
        auto bindText = [&](const QString& text) {
            // The length is in bytes, two per UTF-16 unit, so "abc" passes 6. SQLITE_TRANSIENT
            // makes the engine copy the data, which is needed because most callers pass a
            // temporary that is gone before the statement is stepped.
            return driver.sqlite3_bind_text16(Stmt, position, text.utf16(), int(text.size() * 2),
                                              SQLITE_TRANSIENT);
        };
        auto bindBytes = [&](const QByteArray& bytes) {
            // An empty value is a zero-length BLOB, which differs from NULL.
            return driver.sqlite3_bind_blob(Stmt, position, bytes.constData(), int(bytes.size()),
                                            SQLITE_TRANSIENT);
        };
        int code = SQLITE_OK;
        // Null comes before the type switch, so a null parameter binds whatever its type, even
        // ftUnknown, which would otherwise raise below.
        if (param.IsNull()) {
            code = driver.sqlite3_bind_null(Stmt, position);
        } else {
            const TVariant& value = param.Value();
            switch (param.DataType()) {
            case ftString:
            case ftMemo:
            case ftFixedChar:
            case ftWideString:
            case ftFixedWideChar:
            case ftWideMemo:
                code = bindText(value.AsString());
                break;
            case ftSmallint:
            case ftInteger:
            case ftWord:
            case ftAutoInc:
            case ftLongWord:
            case ftShortint:
            case ftByte:
            case ftLargeint:
                code = driver.sqlite3_bind_int64(Stmt, position, value.AsInt64());
                break;
            case ftBoolean:
                code = driver.sqlite3_bind_int(Stmt, position, value.AsBoolean() ? 1 : 0);
                break;
            case ftFloat:
                code = driver.sqlite3_bind_double(Stmt, position, value.AsDouble());
                break;
            // Scaled counts ten-thousandths: 12.34 is held as 123400, and dividing by 10000.0
            // gives the double 12.34.
            case ftCurrency:
            case ftBCD:
            case ftFMTBcd:
                code =
                    driver.sqlite3_bind_double(Stmt, position, double(value.AsCurrency().Scaled) / 10000.0);
                break;
            // Date types that reach this point are written as SQL text whatever the time settings
            // say. Values from FieldToParam do not come this way: they were converted by
            // ConvertToStorage or typed by VariantToParamDataType before.
            case ftDate:
                code = bindText(DateToSQLText(value.AsDateTime()));
                break;
            case ftTime:
                code = bindText(TimeToSQLText(value.AsDateTime()));
                break;
            case ftDateTime:
                code = bindText(DateTimeToSQLText(value.AsDateTime()));
                break;
            case ftVarBytes:
            case ftBlob:
            case ftGraphic:
                code = bindBytes(value.AsBytes());
                break;
            case ftGuid: {
                const QUuid guid = StringToGUID(value.AsString());
                const auto settings = SQLiteStorageSettings();
                // Without settings the GUID is stored as a BLOB.
                switch (settings ? settings->GuidType : gtBlob) {
                case gtText:
                    code = bindText(guid.toString(QUuid::WithoutBraces).toUpper());
                    break;
                case gtTextWithBraces:
                    code = bindText(GUIDToString(guid));
                    break;
                default:
                    code = bindBytes(GUIDToBytes(guid));
                    break;
                }
                break;
            }
            default:
                throw CreateSQLiteError(QStringLiteral("Unsupported field type in BindParams: ") +
                                            FieldTypeName(param.DataType()),
                                        false);
            }
        }
        // Checked after each value, so the error belongs to the first parameter that failed; those
        // before it stay bound.
        CheckResult(code, StatementText);
    }
}

void TDLSQLiteDatabase::BindParams(TSQLiteSQLHandle* SQLHandle, const TParams& Params)
{
    Assert(SQLHandle != nullptr, QStringLiteral("BindParams needs a statement handle"),
           "Kiv.SQLite3.Database");
    // A handle that is not prepared yet is passed over silently, so the statement has to be
    // prepared before its values are bound. The statement text serves the error report.
    if (SQLHandle->Prepared())
        BindParamsToStatement(SQLHandle->Handle(), &Params, SQLHandle->CurrentStatement());
}

// The values are unnamed and so bind by position: Values[0] goes to place 1, Values[1] to place 2.
void TDLSQLiteDatabase::Execute(const QString& SQL, const std::vector<TVariant>& Values)
{
    TParams params;
    for (const TVariant& value : Values) {
        TParam& param = params.CreateParam(ftUnknown, QString(), ptInput);
        // Integers of every width travel as ftLargeint and are bound as 64-bit values.
        if (IsIntegerVarType(value.VarType())) {
            param.SetDataType(ftLargeint);
            param.SetValue(value);
            continue;
        }
        if (value.IsArray()) {
            // Bytes are stored as a BLOB; without this they would bind NULL unnoticed.
            param.SetDataType(ftBlob);
            param.SetAsBytes(value.AsBytes());
            continue;
        }
        switch (value.VarType()) {
        case varBoolean:
            param.SetDataType(ftBoolean);
            param.SetValue(value);
            break;
        case varSingle:
        case varDouble:
            param.SetDataType(ftFloat);
            param.SetValue(value);
            break;
        case varString:
        case varUString:
            param.SetDataType(ftString);
            param.SetValue(value);
            break;
        case varCurrency:
            param.SetDataType(ftCurrency);
            param.SetValue(value);
            break;
        // A null value leaves the parameter as it was created, without a value, and it binds as
        // NULL.
        default:
            break;
        }
    }
    Execute(SQL, &params);
}
