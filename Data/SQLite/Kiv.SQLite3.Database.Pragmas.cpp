// Transactions, pragma writes and the connection's list of databases.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.System.ScopeExit.h"

void TDLSQLiteDatabase::BeginTransaction()
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    CheckConnected();
    if (InTransaction())
        throw CreateSQLiteError(QStringLiteral("Transaction already open"), false);
    Execute(QStringLiteral("BEGIN TRANSACTION"));
}

void TDLSQLiteDatabase::Commit()
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    CheckConnected();
    if (!InTransaction())
        throw CreateSQLiteError(QStringLiteral("No open transaction"), false);
    Execute(QStringLiteral("COMMIT"));
}

void TDLSQLiteDatabase::Rollback()
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    CheckConnected();
    if (!InTransaction())
        throw CreateSQLiteError(QStringLiteral("No open transaction"), false);
    Execute(QStringLiteral("ROLLBACK"));
}

bool TDLSQLiteDatabase::InTransaction() const
{
    return Connected() && Driver().sqlite3_get_autocommit(FDB) == 0;
}

void TDLSQLiteDatabase::ExecutePragmaAssignment(const QString& Reference, const QString& Value)
{
    QString quoted = Value;
    quoted.replace(u'"', QStringLiteral("\"\""));
    ExecuteSingleStatement(QStringLiteral("pragma ") + Reference + QStringLiteral(" = \"") + quoted +
                           QStringLiteral("\""));
}

void TDLSQLiteDatabase::RefreshDatabaseList()
{
    ReadDatabaseList(FDatabases);
}

void TDLSQLiteDatabase::ReadDatabaseList(QStringList& List)
{
    List.clear();
    if (!Connected())
        return;
    // Asked at every open: a kept statement read in place, without a record set.
    TSQLiteSQLHandle& handle = KeptStatement(QStringLiteral("pragma database_list"));
    const TScopeExit reset([&handle]() noexcept { handle.Reset(); });
    TSQLite3Driver& driver = Driver();
    sqlite3_stmt* stmt = handle.Handle();
    const auto text = [&driver, stmt](int column) {
        const auto* chars = static_cast<const char16_t*>(driver.sqlite3_column_text16(stmt, column));
        return chars ? QString::fromUtf16(chars, driver.sqlite3_column_bytes16(stmt, column) / 2) : QString();
    };
    for (int code = StepKeptStatement(handle, nullptr); code == SQLITE_ROW;
         code = StepKeptStatement(handle, nullptr))
        List.append(text(1) + u'=' + text(2));
}

void TDLSQLiteDatabase::ReadOpenedDatabaseList()
{
    // A connection just opened has its main database alone, whose file the engine names
    // without a statement.
    TSQLite3Driver& driver = Driver();
    if (!driver.sqlite3_db_filename) {
        RefreshDatabaseList();
        return;
    }
    const char* file = driver.sqlite3_db_filename(FDB, "main");
    FDatabases = QStringList{QStringLiteral("main=") + QString::fromUtf8(file ? file : "")};
}

void TDLSQLiteDatabase::GetDatabaseNames(QStringList& List) const
{
    List.clear();
    if (!Connected())
        return;
    for (const QString& entry : FDatabases)
        List.append(entry.left(entry.indexOf(u'=')));
}

bool TDLSQLiteDatabase::GetDatabaseReadOnly(const QString& Database) const
{
    return Connected() && Driver().sqlite3_db_readonly(FDB, Database.toUtf8().constData()) == 1;
}

// --- Read groups ----------------------------------------------------------------------

TDLSQLiteDatabase::TReadGroup::TReadGroup(TDLSQLiteDatabase& database) : FDatabase(database)
{
    KIV_ASSERT_OWNER_THREAD(FDatabase.OnOwnerThread());
    if (FDatabase.FReadGroupDepth++ == 0) {
        FDatabase.HoldReadGroup();
        FLocked = FDatabase.FReadGroupHeld;
    }
}

TDLSQLiteDatabase::TReadGroup::~TReadGroup()
{
    if (--FDatabase.FReadGroupDepth == 0)
        FDatabase.EndReadGroupHold();
}

void TDLSQLiteDatabase::HoldReadGroup() noexcept
{
    if (FReadGroupDepth == 0 || FReadGroupHeld || !FDB)
        return;
    TSQLite3Driver& driver = Driver();
    // An open transaction holds its locks already and ends when its owner says so.
    if (driver.sqlite3_get_autocommit(FDB) == 0)
        return;
    if (!FReadGroupHolder) {
        // Reads the main database's header: one row, and a read transaction while it is
        // not reset. Touches no table, so no schema is read for it.
        FReadGroupHolder = TSQLite3Statement(driver);
        if (driver.sqlite3_prepare_v2(FDB, "pragma main.schema_version", -1, FReadGroupHolder.Out(),
                                      nullptr) != SQLITE_OK) {
            FReadGroupHolder.Finalize();
            return;
        }
    }
    if (driver.sqlite3_step(FReadGroupHolder.Get()) == SQLITE_ROW)
        FReadGroupHeld = true;
    else
        driver.sqlite3_reset(FReadGroupHolder.Get());
}

void TDLSQLiteDatabase::EndReadGroupHold() noexcept
{
    if (!FReadGroupHeld)
        return;
    FReadGroupHeld = false;
    // The statements that ran meanwhile are done, so this lets the lock go; an error the
    // holder met (a rollback that aborted it) was the other statement's to report.
    if (FDB)
        Driver().sqlite3_reset(FReadGroupHolder.Get());
}
