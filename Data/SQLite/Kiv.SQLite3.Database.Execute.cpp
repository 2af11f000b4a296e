// Statement execution: preparing, stepping, the hooks around each statement and what the
// connection learns from it.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.Parser.KeyRedaction.h"
#include "Kiv.SQLite3.Parser.h"

#include <QDateTime>
#include <QScopeGuard>

namespace {

TSQLCommand MainCommand(const QString& SQL)
{
    return TSQLiteParser::GetParser(SQL)->GetMainSQLCommand();
}

// Whether SQL is PRAGMA writable_schema, and whether it switches the pragma on.
bool IsWritableSchemaPragma(const QString& SQL, bool& switchesOn)
{
    switchesOn = false;
    if (!SQL.contains(QLatin1StringView("writable_schema"), Qt::CaseInsensitive))
        return false;
    TSQLiteParserRef parser = TSQLiteParser::GetParser(SQL);
    if (parser->GetMainSQLCommand() != scPragma || parser->GetSQLList().IsEmpty())
        return false;
    auto* pragma = dynamic_cast<TPragmaStmt*>(parser->GetSQLList().First());
    if (!pragma || pragma->PragmaName.compare(QLatin1StringView("writable_schema"), Qt::CaseInsensitive) != 0)
        return false;
    const QString& value = pragma->Value;
    switchesOn = value.compare(QLatin1StringView("on"), Qt::CaseInsensitive) == 0 ||
                 value.compare(QLatin1StringView("yes"), Qt::CaseInsensitive) == 0 ||
                 value.compare(QLatin1StringView("true"), Qt::CaseInsensitive) == 0 ||
                 value == QLatin1String("1");
    return true;
}

double NowInDays()
{
    // Days since 1899-12-30, local time, as the last-lock time is kept.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return double(epoch.msecsTo(QDateTime::currentDateTime())) / 86400000.0;
}

bool IsDropOrDetach(TSQLCommand command)
{
    return command == scDetach || command == scDropIndex || command == scDropTable ||
           command == scDropTrigger || command == scDropView;
}

} // namespace

QString TDLSQLiteDatabase::RedactedSQL(const QString& SQL)
{
    // Keys live only in texts that mention one, so most statements skip the scan.
    if (!SQL.contains(QLatin1StringView("key"), Qt::CaseInsensitive))
        return SQL;
    return RedactEncryptionKeys(SQL);
}

TOwned<TSQLiteSQLHandle> TDLSQLiteDatabase::CreateSQLHandle(const QString& SQL)
{
    return TOwned<TSQLiteSQLHandle>(new TSQLiteSQLHandle(SQL, this));
}

int TDLSQLiteDatabase::TryPrepareStatement(const QString& SQL, sqlite3_stmt*& Stmt)
{
    CheckConnected();
    Stmt = nullptr;
    SuspendDefensiveMode(SQL);
    DoBeforePrepare(SQL);
    const void* tail = nullptr;
    const int code = Driver().sqlite3_prepare16_v2(FDB, SQL.utf16(), -1, &Stmt, &tail);
    FLastErrorByteOffset = code != SQLITE_OK ? Driver().sqlite3drv_get_error_byte_offset(FDB) : -1;
    DoAfterPrepare(SQL, code);
    return code;
}

int TDLSQLiteDatabase::PrepareStatement(const QString& SQL, sqlite3_stmt*& Stmt)
{
    return CheckResult(TryPrepareStatement(SQL, Stmt), SQL);
}

void TDLSQLiteDatabase::Prepare(TSQLiteSQLHandle& SQLHandle)
{
    CheckConnected();
    SQLHandle.Finalize();
    SQLHandle.FCurrent = SQLHandle.FNext;
    auto advance = qScopeGuard([&SQLHandle] { ++SQLHandle.FNext; });
    PrepareStatement(SQLHandle.CurrentStatement(), SQLHandle.FSQLHandle);
}

void TDLSQLiteDatabase::ExecuteNext(TSQLiteSQLHandle& SQLHandle)
{
    CheckConnected();
    auto forgetSavepoints = qScopeGuard([this] {
        if (!InTransaction())
            FSavepoints.Clear();
    });
    if (!SQLHandle.Prepared())
        return;
    const QString statement = SQLHandle.CurrentStatement();
    BeforeExecuteStatement(statement);
    const int code = Driver().sqlite3_step(SQLHandle.FSQLHandle);
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        // The error is read from the engine before the statement goes.
        auto finalize = qScopeGuard([&SQLHandle] { SQLHandle.Finalize(); });
        CheckResult(code, statement);
    }
    SQLHandle.Finalize();
    AfterExecuteStatement(statement);
}

void TDLSQLiteDatabase::RunStatements(TSQLiteSQLHandle& handle, const TParams* Params)
{
    BeginHold();
    auto endHold = qScopeGuard([this] { EndHold(); });
    while (!handle.Complete()) {
        Prepare(handle);
        if (Params && Params->Count() > 0)
            BindParams(&handle, *Params);
        ExecuteNext(handle);
    }
}

void TDLSQLiteDatabase::Execute(const QString& SQL, const TParams* Params)
{
    CheckConnected();
    if (IsDropOrDetach(MainCommand(SQL)))
        ReleaseCursors();
    TOwned<TSQLiteSQLHandle> handle = CreateSQLHandle(SQL);
    RunStatements(*handle, Params);
}

void TDLSQLiteDatabase::ExecuteSingleStatement(const QString& SQL)
{
    CheckConnected();
    TOwned<TSQLiteSQLHandle> handle = CreateSQLHandle(QString());
    // The whole text is one statement: the engine compiles its first statement only, so
    // nothing after it can run.
    handle->FItems = QStringList{SQL};
    RunStatements(*handle, nullptr);
}

void TDLSQLiteDatabase::ResetHandles()
{
    for (TSQLiteSQLHandle* handle : FSQLHandles)
        handle->Reset();
    ReleaseCursors();
    FLastLockTime = 0;
}

void TDLSQLiteDatabase::EnableChangeNotifications()
{
    if (FChangeLockCount <= 0)
        return;
    if (--FChangeLockCount == 0)
        CheckForChanges();
}

std::int64_t TDLSQLiteDatabase::GetLastInsertRowID() const
{
    return Connected() ? Driver().sqlite3_last_insert_rowid(FDB) : 0;
}

void TDLSQLiteDatabase::DoBeforePrepare(const QString& SQL)
{
    if (BeforePrepare.Assigned())
        BeforePrepare(this, RedactedSQL(SQL));
}

void TDLSQLiteDatabase::DoAfterPrepare(const QString& SQL, int ResultCode)
{
    if (AfterPrepare.Assigned())
        AfterPrepare(this, RedactedSQL(SQL), ResultCode);
}

void TDLSQLiteDatabase::DoBeforeExecute(const QString& SQL)
{
    if (BeforeExecute.Assigned())
        BeforeExecute(this, RedactedSQL(SQL));
}

void TDLSQLiteDatabase::DoAfterExecute(const QString& SQL)
{
    if (AfterExecute.Assigned())
        AfterExecute(this, RedactedSQL(SQL));
}

void TDLSQLiteDatabase::BeforeExecuteStatement(const QString& SQL)
{
    if (MainCommand(SQL) != scSelect)
        ResetHandles();
    DoBeforeExecute(SQL);
}

void TDLSQLiteDatabase::AfterExecuteStatement(const QString& SQL)
{
    if (SQL.contains(QLatin1StringView("encoding"), Qt::CaseInsensitive))
        FEncoding.clear();
    TSQLCommand command = scUnknown;
    {
        TSQLiteParserRef parser = TSQLiteParser::GetParser(SQL);
        command = parser->GetMainSQLCommand();
        switch (command) {
        case scAttach:
            FEncryptionKeys.insert(parser->GetDatabaseName(), parser->GetEncryptionKey());
            break;
        case scCommit:
        case scEnd:
            FSavepoints.Clear();
            break;
        case scDetach:
            FEncryptionKeys.remove(parser->GetDatabaseName());
            break;
        case scRelease:
            FSavepoints.Release(parser->GetSavepointName());
            break;
        case scRollback:
            FSavepoints.Rollback(parser->GetSavepointName());
            break;
        case scSavepoint:
            FSavepoints.Savepoint(parser->GetSavepointName());
            break;
        default:
            break;
        }
    }
    if (command == scCommit || command == scEnd) {
        FCommittedChanges = GetTotalChanges();
        FCommittedSchemaVersion = GetSchemaVersionFingerprint();
    } else if (command == scPragma) {
        LearnKeyPragma(SQL);
        RestoreDefensiveMode(SQL);
    }
    switch (command) {
    case scAttach:
    case scCreateTable:
    case scCreateView:
    case scCreateVirtualTable:
    case scDetach:
    case scDropTable:
    case scDropView:
        RefreshDatabaseList();
        break;
    default:
        break;
    }
    DoAfterExecute(SQL);
    if (FChangeLockCount == 0 && command != scPragma && command != scSelect)
        CheckForChanges();
}

void TDLSQLiteDatabase::SuspendDefensiveMode(const QString& SQL)
{
    bool switchesOn = false;
    if (FDefensiveSuspended || !IsWritableSchemaPragma(SQL, switchesOn) || !switchesOn)
        return;
    Driver().sqlite3_db_config(FDB, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
    FDefensiveSuspended = true;
}

void TDLSQLiteDatabase::RestoreDefensiveMode(const QString& SQL)
{
    bool switchesOn = false;
    if (!FDefensiveSuspended || !IsWritableSchemaPragma(SQL, switchesOn) || switchesOn)
        return;
    Driver().sqlite3_db_config(FDB, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    FDefensiveSuspended = false;
}

void TDLSQLiteDatabase::LearnKeyPragma(const QString& SQL)
{
    if (!Driver().sqlite3drv_supports_encryption() && !Driver().sqlite3drv_supports_encryption_v2())
        return;
    TSQLiteParserRef parser = TSQLiteParser::GetParser(SQL);
    if (parser->GetSQLList().IsEmpty())
        return;
    auto* pragma = dynamic_cast<TPragmaStmt*>(parser->GetSQLList().First());
    if (!pragma)
        return;
    const QString& name = pragma->PragmaName;
    auto is = [&name](const char* text) {
        return name.compare(QLatin1StringView(text), Qt::CaseInsensitive) == 0;
    };
    try {
        if (is("key") || is("rekey")) {
            FEncryptionKeys.insert(QStringLiteral("main"), SQLLiteralToBytes(pragma->Value));
        } else if (is("hexkey") || is("hexrekey")) {
            QString digits = pragma->Value;
            if (digits.size() >= 2 && digits.startsWith(u'\'') && digits.endsWith(u'\''))
                digits = digits.mid(1, digits.size() - 2);
            FEncryptionKeys.insert(QStringLiteral("main"),
                                   SQLLiteralToBytes(QStringLiteral("x'") + digits + QStringLiteral("'")));
        }
    } catch (const Exception&) {
        // The engine took the statement; a value we cannot read as key bytes is not learned.
    }
}

QString TDLSQLiteDatabase::PragmaFingerprint(const QString& PragmaName)
{
    const TSQLitePragmaOption* pragma = GetPragmaByName(PragmaName);
    QString result;
    for (qsizetype i = 0; i < FDatabases.size(); ++i) {
        if (i > 0)
            result += u',';
        const QString& entry = FDatabases.at(i);
        result += pragma->GetValue(entry.left(entry.indexOf(u'=')));
    }
    return result;
}

QString TDLSQLiteDatabase::GetSchemaVersionFingerprint()
{
    return PragmaFingerprint(QStringLiteral("schema_version"));
}

QString TDLSQLiteDatabase::GetDataVersion()
{
    return PragmaFingerprint(QStringLiteral("data_version"));
}

void TDLSQLiteDatabase::CheckForChanges()
{
    if (FOpening || FChangeLockCount > 0 || !Connected())
        return;
    const QString schema = GetSchemaVersionFingerprint();
    const QString data = GetDataVersion();
    const qint64 total = GetTotalChanges();
    const bool databasesMoved = FDatabases != FCheckedDatabases;
    if (schema != FSchemaVersion || databasesMoved)
        FDDLCache.clear();
    if (!databasesMoved && schema == FSchemaVersion && data == FDataVersion && total == FTotalChanges)
        return;
    FCheckedDatabases = FDatabases;
    FSchemaVersion = schema;
    FDataVersion = data;
    FTotalChanges = total;
    DoChange();
}

bool TDLSQLiteDatabase::ResetIdleHandles()
{
    if (FDestroying)
        return false;
    if (FLastLockTime != 0 && NowInDays() - FLastLockTime > 1.0 / 86400.0 && !AnyCursorReading()) {
        try {
            ResetHandles();
        } catch (...) {
        }
    }
    return true;
}

void TDLSQLiteDatabase::NoteRead()
{
    FLastLockTime = NowInDays();
}
