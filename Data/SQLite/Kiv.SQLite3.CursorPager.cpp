// The pager base (statements, steps, rows, the stand-in progress handler, the last-window
// pass) and the stepping strategy. The keyset strategy is in Kiv.SQLite3.CursorPager.Keyset.cpp.
#include "Kiv.SQLite3.CursorPager.h"
#include "Kiv.SQLite3.CursorPager_p.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.Parser.KeyRedaction.h"
#include "Kiv.SQLite3.ValueInfo.h"
#include "Kiv.System.Collections.h"

#include <algorithm>
#include <array>

namespace {

// RouteDescription indexes this table with FLastRoute, so the order of the strings has to follow
// the numeric values of the route constants. A new route needs its text at the matching position.
constexpr std::array<const char*, 10> RouteNames{
    "-",           "cache",         "step-forward", "REWIND+SCAN",         "keyset-seek",
    "keyset-last", "keyset-anchor", "keyset-row",   "keyset-row (approx)", "engine-offset"};

} // namespace

// The caller's statement is given up on every path. The text that SQLite keeps for the statement
// is the key it is stored under, so PrepareSQL can find it again by the same SQL.
void HandOverPagerStatement(TDLSQLiteDatabase& database, sqlite3* handle, TSQLite3Statement& stmt) noexcept
{
    // A statement belongs to the connection that compiled it. If the database has been reopened,
    // its handle differs from the one the pager remembered, and the statement is dropped instead
    // of kept.
    if (!stmt || !database.Connected() || database.Handle() != handle ||
        !database.SQLite3Driver()->sqlite3_sql) {
        stmt.Finalize();
        return;
    }
    try {
        const QString sql = QString::fromUtf8(database.SQLite3Driver()->sqlite3_sql(stmt.Get()));
        database.KeepSpareStatement(sql, std::move(stmt));
    } catch (const std::exception&) {
        // Not kept, it is only compiled again by its next user.
    }
    // If the text conversion throws before the move, stmt still owns the statement and has to be
    // finalized here.
    stmt.Finalize();
}

// Worked example: for ORDER BY "Id" DESC and key id, the first 9 characters go, then the last 5
// set descending, and the unquoted rest equals the key regardless of case. Whatever else is left
// over, such as a COLLATE clause, makes the comparison fail. The value of descending means
// something only when the result is true.
bool MatchSingleOrderColumn(const QString& clause, const QString& key, bool& descending)
{
    descending = false;
    QString s = clause.trimmed();
    if (s.size() < 9 || s.left(9).compare(QLatin1StringView("order by "), Qt::CaseInsensitive) != 0)
        return false;
    s = s.mid(9).trimmed();
    // A comma rejects the clause wherever it stands, even inside a quoted name, because the text
    // is not parsed.
    if (s.contains(u','))
        return false;
    if (s.size() >= 5 && s.right(5).compare(QLatin1StringView(" desc"), Qt::CaseInsensitive) == 0) {
        descending = true;
        s = s.left(s.size() - 5).trimmed();
    } else if (s.size() >= 4 && s.right(4).compare(QLatin1StringView(" asc"), Qt::CaseInsensitive) == 0) {
        s = s.left(s.size() - 4).trimmed();
    }
    return !s.isEmpty() && UnquoteIdentifier(s).compare(key, Qt::CaseInsensitive) == 0;
}

// In a rowid table only the exact type INTEGER makes a primary key an alias of the rowid, so INT
// is refused there. A WITHOUT ROWID table has no such alias, and integer affinity is enough, so
// INT passes.
bool IsIntegerKeyType(const QString& declaredType, bool withoutRowId)
{
    const QString type = declaredType.trimmed();
    return withoutRowId ? AffinityOfDeclaredType(type) == afInteger
                        : type.compare(QLatin1StringView("INTEGER"), Qt::CaseInsensitive) == 0;
}

// FOffset stays as it was, so callers that reuse the window set it themselves. The key values also
// stay, and HasKeys being false marks them as stale.
void TCursorWindow::Clear()
{
    FRows.clear();
    FBumped = 0;
    HasKeys = false;
}

// Rows that EmitRow passed to OnRow are not stored, so they cannot be fetched here. The reference
// lasts until the window is cleared or refilled.
const QStringList& TCursorWindow::GetRow(int index) const
{
    if (index < 0 || index >= int(FRows.size()))
        throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
    return FRows[std::size_t(index)];
}

void TCursorWindow::Assign(const TCursorWindow& source)
{
    FOffset = source.FOffset;
    FRows = source.FRows;
    FBumped = source.FBumped;
    FirstKey = source.FirstKey;
    LastKey = source.LastKey;
    HasKeys = source.HasKeys;
}

TCursorPager::TCursorPager(TDLSQLiteDatabase* database, const QString& SQL, int windowSize)
    : FDatabase(database), FSQL(SQL), FWindowSize(windowSize)
{
    if (!database)
        throw ECursorPager(QStringLiteral("A pager needs a database"));
}

// The handler is put back only if this pager's own is still installed. Without this the database
// could call into a destroyed object, while a handler set by someone else in the meantime is left
// alone.
TCursorPager::~TCursorPager()
{
    // Strategies close in their own destructors, while their statements still exist.
    if (FDatabase->OnProgress == TProgressEvent(this, &TCursorPager::EngineProgress))
        FDatabase->OnProgress = FSavedEngineProgress;
}

// The load methods call this themselves, and a second call does nothing. The driver and handle are
// remembered here for the whole time the pager is open.
void TCursorPager::Open()
{
    if (FIsOpen)
        return;
    if (!FDatabase->Connected())
        throw ECursorPager(QStringLiteral("The database is not connected"));
    FDriver = FDatabase->SQLite3Driver();
    FHandle = FDatabase->Handle();
    FStats = TPagerStats();
    FCancelled = false;
    // -1 means the end of the result has not been reached yet; otherwise this holds the number of
    // rows.
    FEofRow = -1;
    DoOpen();
    // Set last, so that an exception from DoOpen leaves the pager closed and a later call tries
    // again.
    FIsOpen = true;
}

void TCursorPager::Close()
{
    if (!FIsOpen)
        return;
    DoClose();
    // The next pager of the same text on this connection takes them over.
    for (auto& entry : FKeptSQL)
        HandOverPagerStatement(*FDatabase, FHandle, entry.second);
    FKeptSQL.clear();
    FWindow.Clear();
    FIsOpen = false;
}

int TCursorPager::LoadWindow(std::int64_t AOffset)
{
    Open();
    if (AOffset < 0)
        throw ECursorPager(QStringLiteral("Negative offset"));
    FCancelled = false;
    FLastRoute = prNone;
    int count = 0;
    {
        // The scope's destructor puts the previous handler back even when the strategy throws.
        TEngineProgressScope progress(*this);
        count = DoLoadWindow(AOffset);
    }
    ++FStats.Windows;
    return count;
}

// The step is the window size, not the number of rows loaded: with size 100, offset 200 leads to
// 300. After Invalidate the offset is -1, and loading starts at 0.
int TCursorPager::LoadNextWindow()
{
    return LoadWindow(FWindow.Offset() >= 0 ? FWindow.Offset() + FWindowSize : 0);
}

// Near the start the offset is clamped: offset 30 with size 100 gives 0, so the new window
// overlaps the old one.
int TCursorPager::LoadPrevWindow()
{
    return LoadWindow(std::max<std::int64_t>(0, FWindow.Offset() - FWindowSize));
}

// Reads the whole result through a statement of its own and holds at most one row more than the
// window size. With 250 rows and size 100, rows 150 to 249 remain and the offset becomes 150. Rows
// are stored as text here and do not go to OnRow.
int TCursorPager::LoadLastWindow()
{
    Open();
    FCancelled = false;
    FLastRoute = prRewindAndScan;
    const TSQLite3Statement stmt(PrepareSQL(FSQL));
    // ReadRowText relies on this count, so it has to be set before the first row is read.
    FColumnCount = Driver().sqlite3_column_count(stmt.Get());
    std::deque<QStringList> kept;
    std::int64_t seen = 0;
    while (Step(stmt.Get(), false)) {
        kept.push_back(ReadRowText(stmt.Get()));
        ++seen;
        if (int(kept.size()) > FWindowSize)
            kept.pop_front();
    }
    // A cancelled scan returns before the window is touched, so the rows loaded earlier stay
    // available.
    if (FCancelled)
        return 0;
    FEofRow = seen;
    FWindow.Clear();
    FWindow.SetOffset(seen - std::int64_t(kept.size()));
    for (QStringList& row : kept)
        FWindow.Add(std::move(row));
    ++FStats.Windows;
    ++FStats.Rewinds;
    return FWindow.Count();
}

void TCursorPager::Invalidate(bool)
{
    FWindow.Clear();
    FWindow.SetOffset(-1);
    FEofRow = -1;
    FCancelled = false;
    FLastRoute = prNone;
}

QString TCursorPager::RouteDescription() const
{
    return QString::fromLatin1(RouteNames[FLastRoute]);
}

// Parameters are bound first and the pager's own values afterwards, because those belong in the
// last places whatever was bound there before. A reused statement does not count in
// StatementsPrepared.
TSQLite3Statement TCursorPager::PrepareSQL(const QString& sql, const std::vector<std::int64_t>& ownValues)
{
    // One this connection compiled before and nobody uses now is as good as a new one.
    if (TSQLite3Statement spare = FDatabase->TakeSpareStatement(sql)) {
        if (FParams && FParams->Count() > 0)
            FDatabase->BindParamsToStatement(spare.Get(), FParams, sql);
        BindOwnValues(spare.Get(), ownValues);
        return spare;
    }
    const QByteArray text = sql.toUtf8();
    TSQLite3Statement stmt(Driver());
    const int code = Driver().sqlite3_prepare_v2(FHandle, text.constData(), -1, stmt.Out(), nullptr);
    // SQLite reports success with a null statement for text that is empty or only a comment, hence
    // the second test.
    if (code != SQLITE_OK || !stmt) {
        const auto* message = static_cast<const char16_t*>(Driver().sqlite3_errmsg16(FHandle));
        // The SQL can contain an encryption key and the engine's message can quote the SQL, so
        // both are redacted before they enter the exception.
        throw ECursorPager(QStringLiteral("Could not prepare: %1\r\n%2")
                               .arg(RedactKeysInMessage(message ? QString::fromUtf16(message) : QString(),
                                                        EncryptionKeySecrets(sql)),
                                    RedactEncryptionKeys(sql)));
    }
    ++FStats.StatementsPrepared;
    if (FParams && FParams->Count() > 0)
        FDatabase->BindParamsToStatement(stmt.Get(), FParams, sql);
    BindOwnValues(stmt.Get(), ownValues);
    return stmt;
}

// The map keeps ownership of the returned pointer. A new text arriving when 16 are held empties
// the map first, which finalizes the earlier statements, so a pointer must not be used beyond such
// a call.
sqlite3_stmt* TCursorPager::KeptSQL(const QString& sql, const std::vector<std::int64_t>& ownValues)
{
    constexpr std::size_t MaxKeptSQL = 16;
    auto found = FKeptSQL.find(sql);
    if (found == FKeptSQL.end()) {
        if (FKeptSQL.size() >= MaxKeptSQL)
            FKeptSQL.clear();
        return FKeptSQL.emplace(sql, PrepareSQL(sql, ownValues)).first->second.Get();
    }
    sqlite3_stmt* stmt = found->second.Get();
    if (FParams && FParams->Count() > 0)
        FDatabase->BindParamsToStatement(stmt, FParams, sql);
    BindOwnValues(stmt, ownValues);
    return stmt;
}

TCursorPager::TKeptUse::TKeptUse(TCursorPager& pager, const QString& sql,
                                 const std::vector<std::int64_t>& ownValues)
    : FPager(pager), FStmt(pager.KeptSQL(sql, ownValues))
{}

TCursorPager::TKeptUse::~TKeptUse()
{
    // SQLite refuses to bind values to a statement that has been stepped and not reset, so the
    // next KeptSQL call for this text depends on this. The reset also ends the statement's read.
    FPager.Driver().sqlite3_reset(FStmt);
}

void TCursorPager::BindOwnValues(sqlite3_stmt* stmt, const std::vector<std::int64_t>& ownValues)
{
    if (ownValues.empty())
        return;
    const int places = Driver().sqlite3_bind_parameter_count(stmt);
    // Places are numbered from 1, and the own values fill the last ones: with 5 places and 2
    // values, binding starts at 4.
    int index = std::max(1, places - int(ownValues.size()) + 1);
    for (std::int64_t value : ownValues)
        Driver().sqlite3_bind_int64(stmt, index++, value);
}

// True means a row is ready to be read. False can mean the end, a cancel or no statement, so
// callers check FCancelled before they take it as the end of the result.
bool TCursorPager::Step(sqlite3_stmt* stmt, bool discard)
{
    if (!stmt || FCancelled)
        return false;
    const int code = Driver().sqlite3_step(stmt);
    switch (code) {
    case SQLITE_ROW:
        ++FStats.EngineSteps;
        if (discard)
            ++FStats.RowsDiscarded;
        if (OnProgress.Assigned() && FProgressInterval > 0 && FStats.EngineSteps % FProgressInterval == 0) {
            bool cancel = false;
            OnProgress(this, FStats.EngineSteps, cancel);
            if (cancel)
                FCancelled = true;
        }
        return !FCancelled;
    // The engine returns an interrupt when EngineProgress clears Continue, so it is treated as a
    // cancel and not as an error.
    case SQLITE_INTERRUPT:
    case SQLITE_ABORT:
        FCancelled = true;
        return false;
    case SQLITE_DONE:
        return false;
    default: {
        const auto* message = static_cast<const char16_t*>(Driver().sqlite3_errmsg16(FHandle));
        const QString text =
            QStringLiteral("Step failed: %1").arg(message ? QString::fromUtf16(message) : QString());
        // A lock may clear again, so it does not end the result there as other failures do.
        const int primary = code & 0xff;
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
            throw ECursorPager(text);
        throw ECursorStepFailed(text);
    }
    }
}

void TCursorPager::EmitRow(sqlite3_stmt* stmt, TCursorWindow& window)
{
    if (OnRow.Assigned()) {
        // The handler reads the columns straight from the statement and must finish with them
        // before returning, since the next step replaces the row.
        OnRow(this, stmt);
        window.Bump();
        ++FRowsSinceProgress;
    } else {
        window.Add(ReadRowText(stmt));
    }
}

QStringList TCursorPager::ReadRowText(sqlite3_stmt* stmt) const
{
    QStringList row;
    row.reserve(FColumnCount);
    for (int i = 0; i < FColumnCount; ++i) {
        const auto* text = static_cast<const char16_t*>(Driver().sqlite3_column_text16(stmt, i));
        // The byte count is asked for after the text, so it refers to the UTF-16 form; 6 bytes are
        // 3 code units. NULL becomes a null string.
        row.append(text ? QString::fromUtf16(text, Driver().sqlite3_column_bytes16(stmt, i) / 2) : QString());
    }
    return row;
}

TCursorPager::TEngineProgressScope::TEngineProgressScope(TCursorPager& pager) : FPager(pager)
{
    // Only the outermost scope swaps handlers. An inner one would save the pager's own handler as
    // the previous one, and EngineProgress would then call itself without end.
    if (FPager.FEngineProgressDepth++ > 0)
        return;
    FPager.FRowsSinceProgress = 0;
    FPager.FSavedEngineProgress = FPager.FDatabase->OnProgress;
    FPager.FDatabase->OnProgress = TProgressEvent(&FPager, &TCursorPager::EngineProgress);
}

TCursorPager::TEngineProgressScope::~TEngineProgressScope()
{
    if (--FPager.FEngineProgressDepth > 0)
        return;
    FPager.FDatabase->OnProgress = FPager.FSavedEngineProgress;
    FPager.FSavedEngineProgress = TProgressEvent();
}

// Lets the user stop a long engine step (a sort, a scan before the first row) that
// produces no row for the row-based progress to see.
void TCursorPager::EngineProgress(TObject*, bool& Continue)
{
    Continue = true;
    // The handler that was there before is asked first, and if it stops the work, the pager's
    // OnProgress is not called.
    if (FSavedEngineProgress.Assigned()) {
        FSavedEngineProgress(FDatabase, Continue);
        if (!Continue) {
            FCancelled = true;
            return;
        }
    }
    if (OnProgress.Assigned()) {
        bool cancel = false;
        // -1 tells the handler that no row has gone to OnRow during this load.
        OnProgress(this, FRowsSinceProgress > 0 ? FRowsSinceProgress : -1, cancel);
        if (cancel) {
            FCancelled = true;
            Continue = false;
        }
    }
}

TSteppingCursorPager::~TSteppingCursorPager()
{
    // Close calls the virtual DoClose, which the base destructor could no longer direct to this
    // class.
    Close();
}

QString TSteppingCursorPager::DisplayName() const
{
    return QStringLiteral("stepping (6.0.1 behaviour)");
}

QString TSteppingCursorPager::StrategyDescription() const
{
    return DisplayName() +
           QStringLiteral(" -- one statement, kept only when the request continues where the last stopped");
}

void TSteppingCursorPager::DoOpen()
{
    FStmt.Finalize();
    FSteppedRow = 0;
    // No valid offset equals -1, so the first load cannot be mistaken for a continuation.
    FLastRecordLoaded = -1;
}

void TSteppingCursorPager::DoClose()
{
    FStmt.Finalize();
}

void TSteppingCursorPager::Invalidate(bool AKeepFacts)
{
    TCursorPager::Invalidate(AKeepFacts);
    FStmt.Finalize();
    FStmtDone = false;
    FSteppedRow = 0;
    FLastRecordLoaded = -1;
}

// With size 100, loading 0 and then 100 continues the same statement. A jump to 300 starts a new
// one and steps over 300 rows before the first is delivered.
int TSteppingCursorPager::DoLoadWindow(std::int64_t Offset)
{
    if (Offset != FLastRecordLoaded && FStmt) {
        FStmt.Finalize();
        FStmtDone = false;
        ++FStats.Rewinds;
    }
    if (!FStmt) {
        FStmt = PrepareSQL(FSQL);
        FColumnCount = Driver().sqlite3_column_count(FStmt.Get());
        FSteppedRow = 0;
        FStmtDone = false;
    }
    FWindow.Clear();
    FWindow.SetOffset(Offset);
    const std::int64_t end = Offset + FWindowSize;
    // Stepping a finished statement would start the result over, so a request past the end skips
    // the loop and returns an empty window.
    while (!FStmtDone) {
        // The row's step, key and values under one hold of the lock; the engine holds it
        // through a whole step anyway, callbacks included.
        const TSQLite3ConnectionLock lock(Driver(), FHandle);
        if (Step(FStmt.Get(), FSteppedRow < Offset)) {
            if (FSteppedRow >= Offset && FSteppedRow < end)
                EmitRow(FStmt.Get(), FWindow);
            // Stopping here leaves the statement on the last row for the next load. With exactly
            // 200 rows, the window at 100 does not yet discover the end; the load at 200 does.
            if (++FSteppedRow >= end)
                break;
        } else {
            // A cancel says nothing about where the result ends, so neither the done flag nor the
            // row count is set.
            if (!FCancelled) {
                FStmtDone = true;
                FEofRow = FSteppedRow;
            }
            break;
        }
    }
    // This is the requested end, even for a short window: with 250 rows, loading 200 stores 300,
    // and a request for 300 still counts as a continuation.
    FLastRecordLoaded = end;
    FLastRoute = prRewindAndScan;
    return FWindow.Count();
}
