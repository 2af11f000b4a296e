// Cursor holders, holds, the busy test, the engine's open statements and small state
// queries and event dispatchers.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.System.Logging.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

namespace {

TBeginHoldEvent GOnBeginHold; // main thread

bool IsMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The statements the connection keeps prepared for its own writes and checks: idle between
// uses, so no caller's open statement.
template <typename TKept>
bool IsKept(const TKept& kept, sqlite3_stmt* statement)
{
    return std::any_of(kept.begin(), kept.end(),
                       [statement](const auto& entry) { return entry.second->Handle() == statement; });
}

bool IsSpare(const std::unordered_map<QString, TSQLite3Statement>& kept, sqlite3_stmt* statement)
{
    return std::any_of(kept.begin(), kept.end(),
                       [statement](const auto& entry) { return entry.second.Get() == statement; });
}

} // namespace

TSQLite3Statement TDLSQLiteDatabase::TakeSpareStatement(const QString& SQL)
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    const auto found = FSpareStatements.find(SQL);
    if (found == FSpareStatements.end())
        return {};
    TSQLite3Statement statement = std::move(found->second);
    FSpareStatements.erase(found);
    return statement;
}

void TDLSQLiteDatabase::KeepSpareStatement(const QString& SQL, TSQLite3Statement Statement)
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    constexpr std::size_t MaxSpareStatements = 64;
    if (!Connected() || !Statement)
        return;
    TSQLite3Driver& driver = Driver();
    sqlite3_stmt* stmt = Statement.Get();
    // Only a statement compiled from exactly this text stands for it: a text the engine
    // compiled only the first statement of would lose the rest when taken.
    if (!driver.sqlite3_sql || QByteArrayView(driver.sqlite3_sql(stmt)) != QByteArrayView(SQL.toUtf8()))
        return;
    // Taken, it must be as good as a fresh one: at its start, holding no lock, and with
    // none of its last owner's values bound.
    driver.sqlite3_reset(stmt);
    for (int i = driver.sqlite3_bind_parameter_count(stmt); i > 0; --i)
        driver.sqlite3_bind_null(stmt, i);
    if (FSpareStatements.size() >= MaxSpareStatements)
        FSpareStatements.clear();
    // A second statement of the same text is not kept: the first one kept stays.
    FSpareStatements.try_emplace(SQL, std::move(Statement));
}

TBeginHoldEvent OnBeginHold()
{
    return GOnBeginHold;
}

void SetOnBeginHold(const TBeginHoldEvent& value)
{
    GOnBeginHold = value;
}

void TDLSQLiteDatabase::RegisterCursorHolder(IDLCursorHolder* AHolder)
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    if (!AHolder || std::find(FCursorHolders.begin(), FCursorHolders.end(), AHolder) != FCursorHolders.end())
        return;
    FCursorHolders.push_back(AHolder);
}

void TDLSQLiteDatabase::UnregisterCursorHolder(IDLCursorHolder* AHolder)
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    if (!AHolder)
        return;
    FCursorHolders.erase(std::remove(FCursorHolders.begin(), FCursorHolders.end(), AHolder),
                         FCursorHolders.end());
}

void TDLSQLiteDatabase::ReleaseCursors()
{
    KIV_ASSERT_OWNER_THREAD(OnOwnerThread());
    // A holder may unregister itself or others meanwhile: walk a copy, newest first, and
    // ask only those still registered, so none is skipped or asked twice.
    const std::vector<IDLCursorHolder*> holders = FCursorHolders;
    for (auto it = holders.rbegin(); it != holders.rend(); ++it)
        if (std::find(FCursorHolders.begin(), FCursorHolders.end(), *it) != FCursorHolders.end())
            (*it)->ReleaseCursor();
}

bool TDLSQLiteDatabase::AnyCursorReading() const
{
    return std::any_of(FCursorHolders.begin(), FCursorHolders.end(),
                       [](IDLCursorHolder* holder) { return holder->IsCursorReading(); });
}

void TDLSQLiteDatabase::BeginHold()
{
    if (FHoldDepth.fetch_add(1) + 1 != 1 || !GOnBeginHold.Assigned() || !IsMainThread())
        return;
    try {
        GOnBeginHold(this);
    } catch (...) {
        // A failing observer must not stop the work it watches.
        TLogging::LogDropped(QStringLiteral("the hold observer"));
    }
}

void TDLSQLiteDatabase::EndHold() noexcept
{
    int depth = FHoldDepth.load();
    while (depth > 0 && !FHoldDepth.compare_exchange_weak(depth, depth - 1)) {
    }
}

bool TDLSQLiteDatabase::Busy() const
{
    if (FHoldDepth.load() > 0)
        return true;
    if (!Connected())
        return false;
    TSQLite3Driver& driver = Driver();
    if (driver.sqlite3_txn_state)
        return driver.sqlite3_txn_state(FDB, nullptr) != SQLITE_TXN_NONE;
    if (InTransaction())
        return true;
    if (!driver.sqlite3_next_stmt)
        return false;
    for (sqlite3_stmt* stmt = driver.sqlite3_next_stmt(FDB, nullptr); stmt;
         stmt = driver.sqlite3_next_stmt(FDB, stmt))
        if (StatementIsBusy(stmt))
            return true;
    return false;
}

bool TDLSQLiteDatabase::StatementIsBusy(sqlite3_stmt* Statement) const
{
    return Statement && FSQLite3Driver && FSQLite3Driver->sqlite3_stmt_busy &&
           FSQLite3Driver->sqlite3_stmt_busy(Statement) != 0;
}

bool TDLSQLiteDatabase::IsConnectionStatement(sqlite3_stmt* Statement) const
{
    return IsKept(FKeptStatements, Statement) || IsSpare(FSpareStatements, Statement) ||
           Statement == FReadGroupHolder.Get();
}

int TDLSQLiteDatabase::OpenStatementCount() const
{
    if (!Connected() || !Driver().sqlite3_next_stmt)
        return 0;
    int count = 0;
    for (sqlite3_stmt* stmt = Driver().sqlite3_next_stmt(FDB, nullptr); stmt;
         stmt = Driver().sqlite3_next_stmt(FDB, stmt))
        if (!IsConnectionStatement(stmt))
            ++count;
    return count;
}

void TDLSQLiteDatabase::GetOpenStatements(std::vector<TOpenStatement>& List) const
{
    List.clear();
    if (!Connected() || !Driver().sqlite3_next_stmt)
        return;
    TSQLite3Driver& driver = Driver();
    for (sqlite3_stmt* stmt = driver.sqlite3_next_stmt(FDB, nullptr); stmt;
         stmt = driver.sqlite3_next_stmt(FDB, stmt))
        if (!IsConnectionStatement(stmt))
            List.push_back(
                {driver.sqlite3_sql ? QString::fromUtf8(driver.sqlite3_sql(stmt)) : QString(), stmt});
}

bool TDLSQLiteDatabase::IsOwnStatement(sqlite3_stmt* Statement) const
{
    if (!Statement)
        return false;
    for (const TSQLiteSQLHandle* handle : FSQLHandles)
        if (handle->Handle() == Statement)
            return true;
    return std::any_of(FCursorHolders.begin(), FCursorHolders.end(), [Statement](IDLCursorHolder* holder) {
        return holder->CursorStatement() == Statement;
    });
}

std::int64_t TDLSQLiteDatabase::GetChanges() const
{
    return Connected() ? Driver().sqlite3drv_changes(FDB) : 0;
}

std::int64_t TDLSQLiteDatabase::GetTotalChanges() const
{
    return Connected() ? Driver().sqlite3drv_total_changes(FDB) : 0;
}

bool TDLSQLiteDatabase::HasPendingChanges()
{
    if (GetTotalChanges() > FCommittedChanges)
        return true;
    return GetSchemaVersionFingerprint() != FCommittedSchemaVersion;
}

void TDLSQLiteDatabase::Interrupt() const
{
    if (Connected())
        Driver().sqlite3_interrupt(FDB);
}

void TDLSQLiteDatabase::DoOnProgress(bool& Continue)
{
    if (OnProgress.Assigned())
        OnProgress(this, Continue);
}

void TDLSQLiteDatabase::DoChange()
{
    if (OnChange.Assigned())
        OnChange(this);
}

void TDLSQLiteDatabase::DoLoadExtension()
{
    if (OnLoadExtension.Assigned())
        OnLoadExtension(this);
}

void TDLSQLiteDatabase::DoProfile(const QString& SQL, std::uint64_t Time)
{
    if (OnProfile.Assigned())
        OnProfile(this, RedactedSQL(SQL), Time);
}
