// Statement execution: preparing, stepping, the hooks around each statement and what the
// connection learns from it.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.Parser.KeyRedaction.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Takes SQL text through compiling, binding and stepping, then brings the connection's own records
// up to date. Text given to Execute is run one statement at a time by RunStatements, which
// finalizes each after its step; kept statements go through KeptStatement and RunKeptStatement
// instead and are reset for reuse. Both paths put BeforeExecuteStatement and AfterExecuteStatement
// around the step, and savepoints, learned keys and cached facts are updated after it.
// CheckForChanges then compares version fingerprints with the last ones seen and announces a
// difference. Engine errors keep their byte offset in a shared field until CheckResult turns them
// into exceptions.
TSQLCommand MainCommand(const QString& SQL)
{
    return TSQLiteParser::GetParser(SQL)->GetMainSQLCommand();
}

// Whether SQL is PRAGMA writable_schema, and whether it switches the pragma on.
bool IsWritableSchemaPragma(const QString& SQL, bool& switchesOn)
{
    // Set before the first return, so callers can read the flag whatever the answer is.
    switchesOn = false;
    // A plain text search comes first because this runs for every prepare; only a text that holds
    // the name pays for the parser.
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
    // Days since 1899-12-30, local time, as the last-lock time is kept. Asked after every
    // read: the time zone is looked up once, and each call reads only the UTC clock.
    static const qint64 epochUtcMSecs = [] {
        const QDateTime now = QDateTime::currentDateTime();
        // Taking the zone offset off the epoch adds it to each result. At two hours ahead of UTC
        // the epoch moves back 7,200,000 ms, so results grow by 2/24 of a day and read as local
        // time. The offset stays as first read; the idle check subtracts two results, where it
        // cancels out.
        return QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() -
               qint64(now.offsetFromUtc()) * 1000;
    }();
    return double(QDateTime::currentMSecsSinceEpoch() - epochUtcMSecs) / 86400000.0;
}

// Where the first character to run stands in text, past blanks, empty statements and
// comments (a comment left open runs to the end, as the engine reads it); -1 when there
// is none.
qsizetype FirstCharacterToRun(QStringView text)
{
    const qsizetype n = text.size();
    // In "; -- a", a line break and "select 1", the semicolon and blank pass, the comment runs to
    // the break at index 6, the break passes as a space, and 7 is returned. The looks ahead test i
    // + 1 < n first, so a lone dash or slash at the end counts as text to run.
    for (qsizetype i = 0; i < n;) {
        const QChar c = text[i];
        if (c.isSpace() || c == u';') {
            ++i;
        } else if (c == u'-' && i + 1 < n && text[i + 1] == u'-') {
            while (i < n && text[i] != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
            const qsizetype close = text.indexOf(QLatin1StringView("*/"), i + 2);
            i = close < 0 ? n : close + 2;
        } else {
            return i;
        }
    }
    return -1;
}

// SQLite refuses to drop a table or detach a database that a statement is still reading, so
// Execute lets its cursors go before these commands.
bool IsDropOrDetach(TSQLCommand command)
{
    return command == scDetach || command == scDropIndex || command == scDropTable ||
           command == scDropTrigger || command == scDropView;
}

} // namespace

QString TDLSQLiteDatabase::RedactedSQL(const QString& SQL)
{
    return RedactEncryptionKeys(SQL);
}

TOwned<TSQLiteSQLHandle> TDLSQLiteDatabase::CreateSQLHandle(const QString& SQL)
{
    return TOwned<TSQLiteSQLHandle>(new TSQLiteSQLHandle(SQL, this));
}

int TDLSQLiteDatabase::TryPrepareStatement(const QString& SQL, TSQLite3Statement& Stmt)
{
    qsizetype unused = 0;
    return TryPrepareStatement(SQL, Stmt, unused);
}

// Returns the engine's code instead of throwing on it; PrepareStatement and Prepare pass it to
// CheckResult. TailStart counts UTF-16 units into SQL and stays at the full length when compiling
// fails or a spare statement is used.
int TDLSQLiteDatabase::TryPrepareStatement(const QString& SQL, TSQLite3Statement& Stmt, qsizetype& TailStart)
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    CheckConnected();
    Stmt = TSQLite3Statement(Driver());
    TailStart = SQL.size();
    SuspendDefensiveMode(SQL);
    DoBeforePrepare(SQL);
    // A spare statement of exactly this text is what the engine would compile now.
    if (TSQLite3Statement spare = TakeSpareStatement(SQL)) {
        Stmt = std::move(spare);
        FLastErrorByteOffset = -1;
        DoAfterPrepare(SQL, SQLITE_OK);
        return SQLITE_OK;
    }
    const auto* text = reinterpret_cast<const char16_t*>(SQL.utf16());
    const void* tail = nullptr;
    // The length -1 makes the engine read up to the terminating zero, which utf16() supplies. The
    // tail pointer it gives back points into the same buffer, so the subtraction below yields an
    // index into SQL.
    const int code = Driver().sqlite3_prepare16_v2(FDB, text, -1, Stmt.Out(), &tail);
    // Read before the AfterPrepare hook, whose handler may use the connection and replace the
    // engine's last error.
    FLastErrorByteOffset = code != SQLITE_OK ? Driver().sqlite3drv_get_error_byte_offset(FDB) : -1;
    if (code == SQLITE_OK && tail)
        TailStart = std::clamp<qsizetype>(static_cast<const char16_t*>(tail) - text, 0, SQL.size());
    DoAfterPrepare(SQL, code);
    return code;
}

int TDLSQLiteDatabase::PrepareStatement(const QString& SQL, TSQLite3Statement& Stmt)
{
    return CheckResult(TryPrepareStatement(SQL, Stmt), SQL);
}

void TDLSQLiteDatabase::Prepare(TSQLiteSQLHandle& SQLHandle)
{
    CheckConnected();
    SQLHandle.Finalize();
    SQLHandle.FCurrent = SQLHandle.FNext;
    // FNext moves on however this method is left, a thrown error included, so the handle then
    // stands past the statement that failed.
    const TScopeExit advance([&SQLHandle]() noexcept { ++SQLHandle.FNext; });
    const QString statement = SQLHandle.CurrentStatement();
    qsizetype tail = 0;
    CheckResult(TryPrepareStatement(statement, SQLHandle.FSQLHandle, tail), statement);
    // For "select 1; select 2" the engine stops at index 9, the leftover is " select 2", its first
    // character to run is at 1, and the error quotes "select 2". A trailing semicolon, blanks or a
    // comment give -1 and pass.
    const QStringView leftover = QStringView(statement).mid(tail);
    const qsizetype rest = FirstCharacterToRun(leftover);
    if (rest >= 0) {
        // The engine compiles one statement; what follows it would be dropped without a
        // word, so nothing runs and the caller learns which text that was.
        SQLHandle.Finalize();
        ESQLiteException error(
            QStringLiteral("Only one statement can run here; this text after it was not run: ") +
            RedactedSQL(leftover.mid(rest).trimmed().toString()));
        EnrichSQLiteException(error, statement, nullptr);
        throw error;
    }
}

// Steps once and drops the statement, so rows are not handed out here: SQLITE_ROW counts as
// success just as SQLITE_DONE does. Results have to be read through another path.
void TDLSQLiteDatabase::ExecuteNext(TSQLiteSQLHandle& SQLHandle)
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    CheckConnected();
    // Savepoints end with their transaction, and SQLite may roll one back by itself on some
    // errors. The check therefore runs on the failing way out as well.
    const TScopeExit forgetSavepoints([this] {
        if (!InTransaction())
            FSavepoints.Clear();
    });
    if (!SQLHandle.Prepared())
        return;
    const QString statement = SQLHandle.CurrentStatement();
    const TSQLCommand command = MainCommand(statement);
    BeforeExecuteStatement(statement, command);
    const bool loads = BeginStatementExtensionLoading(statement);
    const TScopeExit endLoading([this, loads] {
        if (loads)
            EndEngineExtensionLoading();
    });
    const int code = Driver().sqlite3_step(SQLHandle.Handle());
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        // The error is read from the engine before the statement goes.
        const TScopeExit finalize([&SQLHandle]() noexcept { SQLHandle.Finalize(); });
        CheckResult(code, statement);
    }
    // A statement that stopped at a row is still active and keeps its locks. It goes before the
    // follow-up work, which reads versions and may notify listeners.
    SQLHandle.Finalize();
    AfterExecuteStatement(statement, command);
}

// Each statement is compiled only after the one before it has run, so a script can create a table
// and then insert into it. An error leaves the loop at once: earlier statements have run, later
// ones have not, and the hold is still ended.
void TDLSQLiteDatabase::RunStatements(TSQLiteSQLHandle& handle, const TParams* Params)
{
    BeginHold();
    const TScopeExit endHold([this] { EndHold(); });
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
    // The whole text is one statement; anything after the engine's end of it is refused
    // by Prepare before it runs.
    handle->FItems = QStringList{SQL};
    RunStatements(*handle, nullptr);
}

// True means loading was switched on for this statement, and the caller must switch it off again
// after the step. The text search spares most statements the parser, which has the final word.
bool TDLSQLiteDatabase::BeginStatementExtensionLoading(const QString& SQL)
{
    if (!FLoadExtensionEnabled || !SQL.contains(QLatin1StringView("load_extension"), Qt::CaseInsensitive) ||
        !TSQLiteParser::GetParser(SQL)->IsLoadExtension())
        return false;
    BeginEngineExtensionLoading();
    return true;
}

// The map owns the handle, so the reference lasts only until the map is cleared. If compiling
// throws, the entry stays without a statement and the next request compiles it again.
TSQLiteSQLHandle& TDLSQLiteDatabase::KeptStatement(const QString& SQL)
{
    // Texts differ by table and by the fields an update writes; a bound keeps the number
    // of statements the engine holds small.
    constexpr std::size_t MaxKeptStatements = 64;
    auto found = FKeptStatements.find(SQL);
    if (found == FKeptStatements.end()) {
        // With 64 texts kept, the 65th empties the map and becomes its only entry. While a kept
        // statement runs nothing is cleared, because that would free the handle in use; the map
        // may then grow past the bound.
        if (FKeptStatements.size() >= MaxKeptStatements && FKeptStatementsRunning == 0)
            FKeptStatements.clear();
        TOwned<TSQLiteSQLHandle> handle = CreateSQLHandle(QString());
        handle->FItems = QStringList{SQL};
        handle->FKeptCommand = MainCommand(SQL);
        found = FKeptStatements.emplace(SQL, std::move(handle)).first;
    }
    TSQLiteSQLHandle& handle = *found->second;
    if (!handle.Prepared()) {
        CheckConnected();
        // The same position Prepare leaves after the first item, which CurrentStatement needs to
        // find the text.
        handle.FCurrent = 0;
        handle.FNext = 1;
        PrepareStatement(SQL, handle.FSQLHandle);
    }
    return handle;
}

// On success the statement stays where the step left it, so a row can be read; the caller resets
// it afterwards. After an engine error it is already reset when the exception arrives.
int TDLSQLiteDatabase::StepKeptStatement(TSQLiteSQLHandle& Handle, const TParams* Params)
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    CheckConnected();
    sqlite3_stmt* stmt = Handle.Handle();
    if (!stmt)
        return SQLITE_DONE;
    if (Params && Params->Count() > 0)
        BindParamsToStatement(stmt, Params, Handle.CurrentStatement());
    const int code = Driver().sqlite3_step(stmt);
    if (code != SQLITE_ROW && code != SQLITE_DONE) {
        // The error is read from the engine before the reset.
        const TScopeExit reset([&Handle]() noexcept { Handle.Reset(); });
        CheckResult(code, Handle.CurrentStatement(), Params);
    }
    return code;
}

int TDLSQLiteDatabase::RunKeptStatement(TSQLiteSQLHandle& Handle, const TParams* Params)
{
    CheckConnected();
    const TScopeExit forgetSavepoints([this] {
        if (!InTransaction())
            FSavepoints.Clear();
    });
    BeginHold();
    ++FKeptStatementsRunning;
    const TScopeExit endHold([this] {
        --FKeptStatementsRunning;
        EndHold();
    });
    const QString statement = Handle.CurrentStatement();
    BeforeExecuteStatement(statement, Handle.FKeptCommand);
    const int code = StepKeptStatement(Handle, Params);
    AfterExecuteStatement(statement, Handle.FKeptCommand);
    return code;
}

void TDLSQLiteDatabase::ResetHandles()
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    for (TSQLiteSQLHandle* handle : FSQLHandles)
        handle->Reset();
    ReleaseCursors();
    // Zero means no read is waiting to be released, and ResetIdleHandles then has nothing to do.
    FLastLockTime = 0;
}

// Only the call that brings the count to zero checks for changes: from 2, the first call leaves 1
// and the second runs the check. Calls beyond that are ignored.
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

void TDLSQLiteDatabase::BeforeExecuteStatement(const QString& SQL, TSQLCommand Command)
{
    // A reader left in the middle of its rows would hold its read transaction open across the
    // statement about to run.
    if (Command != scSelect)
        ResetHandles();
    DoBeforeExecute(SQL);
}

// Runs only after a successful step, so the records follow what the engine accepted. The order
// matters: the database list is refreshed before CheckForChanges, which builds its fingerprints
// from that list.
void TDLSQLiteDatabase::AfterExecuteStatement(const QString& SQL, TSQLCommand Command)
{
    const TSQLCommand command = Command;
    if (command != scSelect && command != scInsert && command != scUpdate && command != scDelete &&
        SQL.contains(QLatin1StringView("encoding"), Qt::CaseInsensitive))
        FEncoding.clear();
    switch (command) {
    case scCommit:
    case scEnd:
        FSavepoints.Clear();
        break;
    case scAttach:
    case scDetach:
    case scRelease:
    case scRollback:
    case scSavepoint: {
        // Only these need more of the statement than its command.
        TSQLiteParserRef parser = TSQLiteParser::GetParser(SQL);
        if (command == scAttach)
            FEncryptionKeys.insert(parser->GetDatabaseName(), parser->GetEncryptionKey());
        else if (command == scDetach)
            FEncryptionKeys.remove(parser->GetDatabaseName());
        else if (command == scRelease)
            FSavepoints.Release(parser->GetSavepointName());
        else if (command == scRollback)
            FSavepoints.Rollback(parser->GetSavepointName());
        else
            FSavepoints.Savepoint(parser->GetSavepointName());
        break;
    }
    default:
        break;
    }
    if (command == scCommit || command == scEnd) {
        FCommittedChanges = GetTotalChanges();
        FCommittedSchemaVersion = GetSchemaVersionFingerprint();
    } else if (command == scPragma) {
        LearnKeyPragma(SQL);
        RestoreDefensiveMode(SQL);
    }
    // Commands named here leave the learned facts alone; all others fall to the default and clear
    // them. A command new to the parser therefore costs some relearning unless it is added to the
    // list.
    switch (command) {
    case scSelect:
    case scInsert:
    case scUpdate:
    case scDelete:
    case scSavepoint:
    case scRelease:
    case scRollback:
    case scBegin:
    case scCommit:
    case scEnd:
    case scPragma:
    case scExplain:
        break;
    default:
        // What keyed writes learned of their targets may no longer hold, nor the columns
        // of a kept statement.
        FKeyedTargets.clear();
        FSpareStatements.clear();
        break;
    }
    // Creating a table or view counts along with attaching, since the first temporary object can
    // add the temp database to the engine's list.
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
            // The value '0a1b' loses its quotes and becomes x'0a1b', the two bytes 0a and 1b. The
            // length test keeps a single quote mark from being taken as both the opening and the
            // closing one.
            if (digits.size() >= 2 && digits.startsWith(u'\'') && digits.endsWith(u'\''))
                digits = digits.mid(1, digits.size() - 2);
            FEncryptionKeys.insert(QStringLiteral("main"),
                                   SQLLiteralToBytes(QStringLiteral("x'") + digits + QStringLiteral("'")));
        }
    } catch (const Exception&) {
        // The engine took the statement; a value we cannot read as key bytes is not learned.
    }
}

// Joins one number per database in list order: versions 12 for main and 0 for temp give "12,0". A
// database that returns no row leaves its place empty, so the other positions hold.
QString TDLSQLiteDatabase::PragmaFingerprint(const QString& PragmaName)
{
    QString result;
    for (qsizetype i = 0; i < FDatabases.size(); ++i) {
        if (i > 0)
            result += u',';
        const QString& entry = FDatabases.at(i);
        const QString schema = entry.left(entry.indexOf(u'='));
        if (FHolderVersionCurrent && schema == QLatin1StringView("main") &&
            PragmaName == QLatin1StringView("schema_version")) {
            result += QString::number(Driver().sqlite3_column_int64(FReadGroupHolder.Get(), 0));
            continue;
        }
        // Asked after every write: a kept statement, so the check costs no parse.
        TSQLiteSQLHandle& handle =
            KeptStatement(QStringLiteral("pragma ") +
                          (schema.isEmpty() ? PragmaName : QuoteIdentifier(schema) + u'.' + PragmaName));
        const TScopeExit reset([&handle]() noexcept { handle.Reset(); });
        if (StepKeptStatement(handle, nullptr) == SQLITE_ROW)
            result += QString::number(Driver().sqlite3_column_int64(handle.Handle(), 0));
    }
    return result;
}

QString TDLSQLiteDatabase::GetSchemaVersionFingerprint()
{
    return PragmaFingerprint(QStringLiteral("schema_version"));
}

// SQLite moves data_version for commits made by other connections, not for this one's own. That is
// why CheckForChanges compares the total change count too.
QString TDLSQLiteDatabase::GetDataVersion()
{
    return PragmaFingerprint(QStringLiteral("data_version"));
}

void TDLSQLiteDatabase::CheckForChanges()
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    FKeyedWriteLockTable.clear();
    if (FOpening || FChangeLockCount > 0 || !Connected())
        return;
    const QString schema = GetSchemaVersionFingerprint();
    const QString data = GetDataVersion();
    const qint64 total = GetTotalChanges();
    const bool databasesMoved = FDatabases != FCheckedDatabases;
    // Only a changed schema or database list drops the cached definitions. If another connection
    // inserts a row, the schema part stays equal, the caches survive, and just the notification
    // below goes out.
    if (schema != FSchemaVersion || databasesMoved) {
        FDDLCache.clear();
        ForgetSchemaFacts();
        FKeyedTargets.clear();
    }
    if (!databasesMoved && schema == FSchemaVersion && data == FDataVersion && total == FTotalChanges)
        return;
    // Stored before DoChange, so a listener that runs SQL and comes back here compares with the
    // new values and does not set off the same notification again.
    FCheckedDatabases = FDatabases;
    FSchemaVersion = schema;
    FDataVersion = data;
    FTotalChanges = total;
    DoChange();
}

bool TDLSQLiteDatabase::ResetIdleHandles()
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    if (FDestroying)
        return false;
    // 1.0 / 86400.0 is one second in days. A read 0.4 seconds ago gives about 0.0000046 against a
    // limit of 0.0000116, so the handles are left alone.
    if (FLastLockTime != 0 && NowInDays() - FLastLockTime > 1.0 / 86400.0 && !AnyCursorReading()) {
        try {
            // ResetHandles clears the lock time as its last step; if it throws earlier, the time
            // stays set and the next check comes back to it.
            ResetHandles();
        } catch (...) {
            // The next idle check tries again.
            TLogging::LogDropped(QStringLiteral("the idle reset"));
        }
    }
    return true;
}

void TDLSQLiteDatabase::NoteRead()
{
    FLastLockTime = NowInDays();
}
