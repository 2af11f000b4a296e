// Binding parameter collections to prepared statements, and running scripts with them.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.DateTime.h"
#include "Kiv.SQLite3.DataTypes.Storage.h"
#include "Kiv.System.DataConversion.h"
#include "Kiv.System.GUIDVariant.h"

#include <QScopeGuard>

namespace {

// Where a parameter binds: 0 when it does not bind at all.
int ParamPosition(TSQLite3Driver& driver, sqlite3_stmt* stmt, const TParam& param, int index)
{
    const QString& name = param.Name();
    if (name.isEmpty())
        return index + 1;
    const QChar prefix = name.at(0);
    if (prefix == u'$' || prefix == u':' || prefix == u'@')
        return driver.sqlite3_bind_parameter_index(stmt, name.toUtf8().constData());
    if (prefix == u'?') {
        if (name.size() == 1)
            return index + 1;
        bool ok = false;
        const int number = name.mid(1).toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(name.mid(1)));
        return number;
    }
    return 0;
}

} // namespace

void TDLSQLiteDatabase::BindParamsToStatement(sqlite3_stmt* Stmt, const TParams* Params,
                                              const QString& StatementText)
{
    if (!Stmt || !Params)
        return;
    TSQLite3Driver& driver = Driver();
    const int places = driver.sqlite3_bind_parameter_count(Stmt);
    for (int i = 0; i < Params->Count(); ++i) {
        const TParam& param = (*Params)[i];
        const int position = ParamPosition(driver, Stmt, param, i);
        if (position < 1 || position > places)
            continue;
        auto bindText = [&](const QString& text) {
            return driver.sqlite3_bind_text16(Stmt, position, text.utf16(), int(text.size() * 2),
                                              SQLITE_TRANSIENT);
        };
        auto bindBytes = [&](const QByteArray& bytes) {
            // An empty value is a zero-length BLOB, which differs from NULL.
            return driver.sqlite3_bind_blob(Stmt, position, bytes.constData(), int(bytes.size()),
                                            SQLITE_TRANSIENT);
        };
        int code = SQLITE_OK;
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
            case ftCurrency:
            case ftBCD:
            case ftFMTBcd:
                code =
                    driver.sqlite3_bind_double(Stmt, position, double(value.AsCurrency().Scaled) / 10000.0);
                break;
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
        CheckResult(code, StatementText);
    }
}

void TDLSQLiteDatabase::BindParams(TSQLiteSQLHandle* SQLHandle, const TParams& Params)
{
    Assert(SQLHandle != nullptr, QStringLiteral("BindParams needs a statement handle"),
           "Kiv.SQLite3.Database");
    if (SQLHandle->Prepared())
        BindParamsToStatement(SQLHandle->Handle(), &Params, SQLHandle->CurrentStatement());
}

void TDLSQLiteDatabase::Execute(const QString& SQL, const std::vector<TVariant>& Values)
{
    TParams params;
    for (const TVariant& value : Values) {
        TParam& param = params.CreateParam(ftUnknown, QString(), ptInput);
        switch (value.VarType()) {
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64:
        case varUInt64:
            param.SetDataType(ftLargeint);
            param.SetValue(value);
            break;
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
        default:
            break;
        }
    }
    Execute(SQL, &params);
}
