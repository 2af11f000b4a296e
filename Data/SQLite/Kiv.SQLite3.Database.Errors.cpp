// Engine errors with their context: which database, which file, which statement and
// where in it, and the parameter values.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Parser.KeyRedaction.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

const QString CRLF = QStringLiteral("\r\n");

// Parameter values reach diagnostics; long user data is cut to this many characters.
constexpr qsizetype MaxParamValueLength = 256;

QString Capped(const QString& value)
{
    if (value.size() <= MaxParamValueLength)
        return value;
    return value.left(MaxParamValueLength) + QStringLiteral("...");
}

void RecordParams(ESQLiteException& error, const TParams& params)
{
    for (int i = 0; i < params.Count(); ++i) {
        const TParam& param = params[i];
        const QString name = QStringLiteral("SQL param %1").arg(i + 1);
        if (param.IsNull()) {
            error.SetParam(name, QStringLiteral("null"));
            continue;
        }
        switch (param.DataType()) {
        case ftString:
        case ftMemo:
        case ftWideString:
        case ftWideMemo:
            // A text may be a file name handed to ATTACH, with a key in its URI.
            error.SetParam(name + QStringLiteral("(text)"), Capped(RedactUriKeys(param.AsString())));
            break;
        case ftSmallint:
        case ftInteger:
        case ftWord:
            error.SetParam(name + QStringLiteral("(integer)"), QString::number(param.AsLargeInt()));
            break;
        case ftBoolean:
            error.SetParam(name + QStringLiteral("(boolean)"),
                           param.Value().AsBoolean() ? QStringLiteral("-1") : QStringLiteral("0"));
            break;
        case ftFloat:
        case ftCurrency:
            error.SetParam(name + QStringLiteral("(float)"), QLocale().toString(param.AsFloat(), 'g', 15));
            break;
        case ftLargeint:
            error.SetParam(name + QStringLiteral("(int64)"), QString::number(param.AsLargeInt()));
            break;
        default:
            break;
        }
    }
}

// What the statement, its text parameters and the file name hold as keys: the engine's
// message may quote any of them.
QStringList SecretsOf(const QString& sql, const TParams* params, const QString& fileName)
{
    QStringList secrets = EncryptionKeySecrets(sql) + UriKeySecrets(fileName);
    for (int i = 0; params && i < params->Count(); ++i)
        if (!(*params)[i].IsNull())
            secrets += UriKeySecrets((*params)[i].AsString());
    return secrets;
}

} // namespace

int TDLSQLiteDatabase::CheckResult(int ResultCode, const QString& SQL, const TParams* Params)
{
    try {
        Driver().sqlite3drv_check_error_msg(FDB, ResultCode);
    } catch (std::exception& e) {
        EnrichSQLiteException(e, SQL, Params);
        throw;
    }
    return ResultCode;
}

void TDLSQLiteDatabase::EnrichSQLiteException(std::exception& E, const QString& SQL,
                                              const TParams* Params) const
{
    const int position = Utf8OffsetToCharIndex(SQL, FLastErrorByteOffset);
    FLastErrorByteOffset = -1;
    auto* error = dynamic_cast<ESQLiteException*>(&E);
    if (!error)
        return;
    // SQL leaves the connection only with its keys redacted; where that changed the text,
    // positions in it no longer match, so the position excerpt is left out.
    const QString shown = RedactedSQL(SQL);
    error->SetMessage(RedactKeysInMessage(error->Message(), SecretsOf(SQL, Params, FFileName)));
    if (position > 0) {
        error->SetErrorOffset(position);
        error->SetErrorLength(ErrorTokenLength(SQL, position));
        const QString where = shown == SQL ? FormatErrorPosition(SQL, position) : QString();
        if (!where.isEmpty())
            error->SetMessage(error->Message() + CRLF + CRLF + where);
    }
    error->SetParam(QStringLiteral("Database Alias"), AliasName());
    error->SetParam(QStringLiteral("File"), RedactUriKeys(FFileName));
    if (!SQL.isEmpty())
        error->SetParam(QStringLiteral("SQL"), shown);
    if (Params)
        RecordParams(*error, *Params);
    if (!SQL.trimmed().isEmpty())
        error->SetMessage(error->Message() + CRLF + CRLF + QStringLiteral("SQL Statement:") + CRLF + CRLF +
                          StatementExcerpt(shown));
}

ESQLiteException TDLSQLiteDatabase::CreateSQLiteError(const QString& Msg, bool IsFatal) const
{
    ESQLiteException error(Msg);
    error.SetIsFatal(IsFatal);
    EnrichSQLiteException(error, QString(), nullptr);
    return error;
}

QString TDLSQLiteDatabase::StatementExcerpt(const QString& SQL)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = SQL.trimmed().split(lineBreak);
    const bool cut = lines.size() > 5;
    if (cut)
        lines.resize(5);
    QString result = lines.join(CRLF).trimmed();
    if (cut)
        result += QStringLiteral("...");
    return result;
}
