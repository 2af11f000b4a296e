// The SQL dataset's open, close and read path: statements, the pager and its windows,
// jumps, counting, ordering and LIKE through the engine. Value access is in
// Kiv.SQLite3.SQLDataSet.Values.cpp.
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.SQLite3.DataSetData.h"

#include "Kiv.Data.BufferedData.h"
#include "Kiv.Data.FloatField.h"
#include "Kiv.Data.Identifier.h"

#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.SmartReferences.h"
#include "Kiv.System.StringBuilder.h"

#include <QScopedValueRollback>

#include <chrono>
#include <cstdlib>
#include <limits>

namespace {

constexpr std::uint32_t CancelPauseMs = 500;
// A jump farther than this many windows from the last one makes the keyset pager learn
// the key positions first.
constexpr int FarJumpWindows = 4;
// 1 << 20 is 1,048,576 rows. A larger limit does not become the window size; ReadWindow then keeps
// the size it had.
constexpr int MaxWindowRows = 1 << 20;

// The value 0 is kept for "no cancel noted", so a tick of 0 is moved to 1. The counter wraps after
// about 49.7 days, which the unsigned subtraction in ReadWindow survives: from 4294967290 to 5 it
// still yields 11.
std::uint32_t TickNow()
{
    using namespace std::chrono;
    const auto ms =
        std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    return ms == 0 ? 1 : ms;
}

} // namespace

// Clauses are appended to the result, so no semicolon may be left at its end. Trimming inside the
// loop also removes separated ones: "select 1; ; " becomes "select 1".
QString StripTrailingSemicolons(const QString& text)
{
    QString s = text.trimmed();
    while (s.endsWith(u';'))
        s = s.left(s.size() - 1).trimmed();
    return s;
}

// --- Creation and the connection ----------------------------------------------------

TDLSQLDataSet::TDLSQLDataSet()
{
    // PrepareFieldDefs casts the definitions to this class without a check, so they have to be of
    // it from the start.
    SetFieldDefs(std::make_unique<TSQLiteFieldDefs>());
    // A dataset starts read-only; TestModifiability lifts this at open once a table and a key are
    // found.
    SetCanModify(false);
    SetCacheBlobs(true);
}

// The catches are needed because an exception that leaves a destructor ends the program.
// FreeLikeStatement has to come before SetDatabase(nullptr), as it compares its statement's handle
// with that of the connection.
TDLSQLDataSet::~TDLSQLDataSet()
{
    // Every step runs, and the connection is left last, whatever an earlier one raised.
    try {
        StopBackgroundCount();
    } catch (...) {
        TLogging::LogDropped(QStringLiteral("stopping the record count of a dataset being freed"));
    }
    try {
        Close();
    } catch (...) {
        TLogging::LogDropped(QStringLiteral("closing a dataset while it is freed"));
    }
    DropPagerNow();
    FreeLikeStatement();
    try {
        SetDatabase(nullptr);
    } catch (...) {
        TLogging::LogDropped(QStringLiteral("leaving the connection of a dataset being freed"));
    }
}

// Everything that hangs on the old connection goes before FDatabase changes: a pending edit is
// cancelled, not posted, then the dataset is closed and the pager and the LIKE statement are
// freed. Setting the same connection again does nothing and leaves the dataset open.
void TDLSQLDataSet::SetDatabase(TDLSQLiteDatabase* value)
{
    if (value == FDatabase)
        return;
    if (FDatabase) {
        FDatabase->UnregisterCursorHolder(this);
        RemoveDestroyObserver(TNotifyEvent(this, &TDLSQLDataSet::ConnectionDestroying));
        if (State() == dsEdit || State() == dsInsert)
            Cancel();
        Close();
        DropPagerNow();
        FreeLikeStatement();
    }
    FDatabase = value;
    if (FDatabase) {
        RegisterSmartReference(FDatabase);
        AddDestroyObserver(TNotifyEvent(this, &TDLSQLDataSet::ConnectionDestroying));
        FDatabase->RegisterCursorHolder(this);
    }
}

void TDLSQLDataSet::ConnectionDestroying(TObject* sender)
{
    if (sender && sender == static_cast<TObject*>(FDatabase))
        SetDatabase(nullptr);
}

// Besides testing for a connection this also opens it, so callers can go on to prepare statements.
void TDLSQLDataSet::CheckDatabase()
{
    if (!FDatabase)
        throw Exception(QStringLiteral("Database not assigned."));
    FDatabase->SetConnected(true);
}

// A new text closes the dataset and forgets what was derived from the old one. Assigning an equal
// text leaves an open dataset as it is.
void TDLSQLDataSet::SetSQLStr(const QString& value)
{
    if (value == FSQLStr)
        return;
    Close();
    FSQLStr = value;
    FCurrentSQL.clear();
    FInternalTableName.clear();
    ResetInitialized();
}

// There is nothing to bind at this level. ExecuteStatements calls it after a statement is prepared
// and before it runs.
void TDLSQLDataSet::BindStatementParams(TSQLiteSQLHandle&) {}

// The unchecked cast holds because CreateDataSetData makes buffered stores only. The result is
// null while there is no store.
TDLBufferedData* TDLSQLDataSet::PagedStore() const
{
    return static_cast<TDLBufferedData*>(Store());
}

// This is the number of rows known so far. It is the size of the whole result only once
// FEofReached is set.
std::int64_t TDLSQLDataSet::LastRecNo() const
{
    return Store() ? PagedStore()->LastRecNo() : 0;
}

void TDLSQLDataSet::SetLastRecNo(std::int64_t value)
{
    if (Store())
        PagedStore()->SetLastRecNo(value);
}

// --- Opening and closing ------------------------------------------------------------

void TDLSQLDataSet::RemoveHiddenRowIdFields()
{
    // Counting down keeps the remaining indexes valid while fields are removed.
    for (int i = FieldCount() - 1; i >= 0; --i) {
        TField* field = Fields(i);
        // A field has to be invisible and carry both parts of the name that HiddenRowIdName
        // builds. These fields come from an earlier open, and the statement about to be opened may
        // need other ones.
        if (!field->Visible() && field->FieldName().startsWith(QLatin1StringView("dorvane.")) &&
            field->FieldName().contains(QLatin1StringView("_rowid_")))
            RemoveField(field);
    }
}

void TDLSQLDataSet::InternalOpen()
{
    FReadError.clear();
    FReadErrorPending = false;
    RemoveHiddenRowIdFields();
    EnsureInitialized();
    // The clause outlives an open only if FKeepOrderClause was set beforehand. That flag is reset
    // at the end, so it counts for one open.
    if (!FKeepOrderClause)
        FOrderClause.clear();
    CheckDatabase();
    // Every statement of the text is prepared and, but for the last, run; the last one is
    // the one whose rows the dataset shows.
    TOwned<TSQLiteSQLHandle> script = FDatabase->CreateSQLHandle(FSQLStr);
    bool opened = false;
    while (!script->Complete()) {
        FDatabase->Prepare(*script);
        if (!script->Prepared())
            continue;
        // If the script is not complete after the prepare, more statements follow and this one is
        // only run. With "create temp table t(a); select a from t" the first is executed and the
        // second goes to OpenStatement.
        if (!script->Complete()) {
            FDatabase->ExecuteNext(*script);
            continue;
        }
        const QString text = script->CurrentStatement();
        // The open compiles the same text again at once.
        script->HandOn();
        OpenStatement(text);
        opened = true;
    }
    if (!opened) {
        // A text without statement gives an empty dataset.
        FieldDefs().Clear();
        // With no rows to come the end is known at once, so nothing will try to count them.
        FCurrentSQL.clear();
        TDLDataSet::InternalOpen();
        FEofReached = true;
    }
    FKeepOrderClause = false;
}

// Works in a fixed order: trace and perhaps rewrite the statement, find the key, decide whether
// rows can be written, prepare, build the fields, open the base dataset, then read the first
// window. Each step uses what the one before has left in the members.
void TDLSQLDataSet::OpenStatement(const QString& text)
{
    // Earlier statements of the script have run, so the schema is what this one reads.
    const TDLSQLiteDatabase::TSchemaFactsScope facts(*FDatabase);
    FFieldInfoRecs.clear();
    FTableInfoRecs.clear();
    QString current = text;
    // Any other statement leaves the table list empty. DetermineKeyFields then finds no table, and
    // the dataset opens read-only.
    if (TDLSQLiteDatabase::IsSimpleSelect(text)) {
        try {
            QString rewritten = text;
            if (FAllowPreprocess)
                AddRowIdAliases(rewritten);
            else
                GetFieldInfoFromSQL(text.trimmed());
            // Assigned only after the tracing has succeeded, so a failure leaves the text as
            // written. The dataset then still opens, but without source tables and so without a
            // key.
            current = rewritten;
        } catch (const std::exception&) {
            FFieldInfoRecs.clear();
            FTableInfoRecs.clear();
        }
    }
    Assert(FTableInfoRecs.empty() || !FFieldInfoRecs.empty(),
           QStringLiteral("Source tables without result columns"), "Kiv.SQLite3.SQLDataSet");
    FCurrentSQL = current;
    FSQLHandle = FDatabase->CreateSQLHandle(FCurrentSQL);
    const TScopeExit freeHandle([this]() noexcept { FSQLHandle.reset(); });
    // Key and modifiability have to be settled before the base class opens, because
    // CreateDataSetData picks the editable or the read-only store by CanModify.
    DetermineKeyFields();
    TestModifiability();
    FEofReached = false;
    FLastRecordLoaded = -1;
    FDatabase->Prepare(*FSQLHandle);
    if (FieldCount() == 0)
        InternalInitFieldDefs();
    TDLDataSet::InternalOpen();
    if (DefaultFields()) {
        for (const TFieldInfoRec& info : FFieldInfoRecs)
            if (TField* field = FindField(info.FinalName))
                field->SetOrigin(info.FieldName);
    }
    // InternalClose has reset the end mark. A refresh in place puts back the row count and end
    // that InternalRefresh saved, so the rows need not be counted again.
    if (FRefreshingInPlace) {
        SetLastRecNo(FRefreshLastRecNo);
        FEofReached = FRefreshEof;
    }
    // Done before the first window is read, or CheckOutsideChanges would take the writes of the
    // script's earlier statements for writes from outside.
    RememberTotalChanges();
    // Freed now, the handle gives its statement on to the pager that reads the rows.
    FSQLHandle.reset();
    LoadRecords(0, PagedStore()->Limit());
}

void TDLSQLDataSet::InternalInitFieldDefs()
{
    Assert(FDatabase != nullptr, QStringLiteral("No connection"), "Kiv.SQLite3.SQLDataSet");
    // During an open the handle is already prepared and its statement alone gives the definitions.
    // Without it the whole script is walked.
    if (FSQLHandle) {
        FDatabase->InitializeFieldDefs(*FSQLHandle, *this);
        return;
    }
    // Definitions of a closed dataset: every statement is prepared, none is run.
    Initialize();
    TOwned<TSQLiteSQLHandle> handle = FDatabase->CreateSQLHandle(FSQLStr);
    while (!handle->Complete()) {
        FDatabase->Prepare(*handle);
        if (handle->Prepared() && FDatabase->HasSQLCursor(handle->CurrentStatement()))
            FDatabase->InitializeFieldDefs(*handle, *this);
    }
}

void TDLSQLDataSet::UpdateFieldDefs()
{
    if (Active())
        return;
    CheckDatabase();
    InternalInitFieldDefs();
}

// Makes a field and a definition for each result column that lacks one. Those that exist are kept,
// so persistent fields hold on to their own type and size.
void TDLSQLDataSet::PrepareFieldDefs()
{
    auto& defs = static_cast<TSQLiteFieldDefs&>(FieldDefs());
    for (int i = 0; i < int(FFieldInfoRecs.size()); ++i) {
        const TFieldInfoRec& info = FFieldInfoRecs[std::size_t(i)];
        TField* field = FindField(info.FinalName);
        if (!field) {
            // A column of unknown type becomes a memo field.
            const TFieldType type = info.DataType == ftUnknown ? ftWideMemo : info.DataType;
            field = CreateField(info.FinalName, type);
            // SQLite refuses to write to a generated column.
            field->SetReadOnly(info.Generated);
            TFieldType mapped = ftUnknown;
            int size = 0;
            int scale = 0;
            // Only size and scale are used from this call; the type was chosen above. For a float
            // field, a size of 10 and a scale of 2 become a precision of 10 and 2 decimals.
            FDatabase->SQLStrToDataType(info.DeclaredType, mapped, size, scale);
            if (size > 0)
                field->SetSize(size);
            if (auto* floatField = dynamic_cast<TFloatField*>(field))
                floatField->SetPrecision(size);
            if (auto* dlFloat = dynamic_cast<TDLFloatField*>(field))
                dlFloat->SetScale(scale);
            else if (auto* currency = dynamic_cast<TDLCurrencyField*>(field))
                currency->SetScale(scale);
        }
        if (defs.IndexOf(info.FinalName) < 0) {
            auto& def =
                static_cast<TSQLiteFieldDef&>(defs.Add(info.FinalName, field->DataType(), field->Size()));
            if (auto* floatField = dynamic_cast<TFloatField*>(field))
                def.Precision = floatField->Precision();
            if (const auto* dlFloat = dynamic_cast<const TDLFloatField*>(field))
                def.Scale = dlFloat->Scale();
            else if (const auto* currency = dynamic_cast<const TDLCurrencyField*>(field))
                def.Scale = currency->Scale();
            // This stays empty for a column without a declared type, and HasDeclaredType relies on
            // that.
            def.FullSQLType = info.DeclaredType;
            QString typeName, size, scale;
            TDLSQLiteDatabase::SQLStrToDataType(info.DeclaredType, typeName, size, scale);
            def.SQLType = typeName;
        }
        const int index = defs.IndexOf(info.FinalName);
        if (info.Hidden) {
            field->SetVisible(false);
            // The engine gives the rowid: an insert leaves it out, and no edit changes it.
            field->SetReadOnly(true);
            defs[index].Attributes |= faHiddenCol | faRequired;
        }
        field->SetRequired(defs[index].Required || (defs[index].Attributes & faRequired) != 0);
    }
}

TOwned<TDLDataSetData> TDLSQLDataSet::CreateDataSetData()
{
    TOwned<TDLBufferedData> store(TDLDataSet::CanModify()
                                      ? static_cast<TDLBufferedData*>(new TDLBufferedEditableData(this))
                                      : new TDLBufferedReadOnlyData(this));
    store->SetLimit(DefaultBufferedLimit);
    store->SetSmartBuffering(FSmartBuffering);
    store->OnLoadRecords = [this](TDLBufferedData*, std::int64_t offset, std::int64_t limit) {
        constexpr std::int64_t maxInt = std::numeric_limits<int>::max();
        // The store counts in 64 bits and LoadRecords in int. Without the check an offset of
        // 2147483648 would turn negative in the cast.
        if (offset < 0 || offset > maxInt || limit < 0 || limit > maxInt)
            throw ERangeError(QStringLiteral("Range check error"));
        LoadRecords(int(offset), int(limit));
    };
    return store;
}

TDLRecDataClass TDLSQLDataSet::GetRecDataClass() const
{
    return TDLSQLiteDatabase::RecDataClass();
}

void TDLSQLDataSet::InternalClose()
{
    StopBackgroundCount();
    TDLDataSet::InternalClose();
    // The pager meets one of three ends. During a load it may still be on the call stack, so it is
    // cancelled and freed later; in a refresh it is kept and only told whether rows may have
    // moved; otherwise it is dropped.
    if (IsLoading() && FPager) {
        FPager->Cancel();
        FPagerDoomed = true;
    } else if (FRefreshingInPlace && FPager) {
        FPager->Invalidate(!FRowsMayHaveMoved);
    } else {
        DropPager();
    }
    FEofReached = false;
    FCountStale = false;
    FLastRecordLoaded = -1;
    if (!FKeepOrderClause)
        FOrderClause.clear();
    FreeLikeStatement();
}

void TDLSQLDataSet::InternalRefresh()
{
    // Comes first because its finding decides whether the end known so far may be kept.
    CheckOutsideChanges();
    FRefreshLastRecNo = LastRecNo();
    FRefreshEof = FEofReached && !FRowsMayHaveMoved;
    FRefreshingInPlace = true;
    // Both flags are cleared even when the refresh throws, so a later ordinary close and open are
    // not taken for a refresh.
    const TScopeExit done([this]() noexcept {
        FRefreshingInPlace = false;
        FRowsMayHaveMoved = false;
    });
    TDLDataSet::InternalRefresh();
}

// --- The pager ------------------------------------------------------------------------

TKeysetCursorPager* TDLSQLDataSet::KeysetPager() const
{
    return dynamic_cast<TKeysetCursorPager*>(FPager.get());
}

bool TDLSQLDataSet::KeysetUsable() const
{
    const TKeysetCursorPager* keyset = KeysetPager();
    return keyset && keyset->KeysetAvailable();
}

// The pager is returned unopened, so that the caller can still set the key column before Open.
TOwned<TCursorPager> TDLSQLDataSet::NewPager(const QString& sql, bool keyset)
{
    TOwned<TCursorPager> pager(
        keyset ? static_cast<TCursorPager*>(new TKeysetCursorPager(FDatabase, sql, FWindowSize))
               : new TSteppingCursorPager(FDatabase, sql, FWindowSize));
    pager->OnRow = TCursorRowSink(this, &TDLSQLDataSet::PagerRowSink);
    pager->OnWindowRestart = TNotifyEvent(this, &TDLSQLDataSet::PagerWindowRestart);
    pager->OnProgress = TCursorProgressEvent(this, &TDLSQLDataSet::PagerProgress);
    pager->SetParams(GetBindParams());
    return pager;
}

// Leaves FPager fit for the current statement, order and window size. An order clause the engine
// refuses is passed over and the rows come in the statement's own order.
void TDLSQLDataSet::EnsurePager()
{
    QString ordered = FCurrentSQL;
    if (!FOrderClause.isEmpty()) {
        const QString candidate = StripTrailingSemicolons(FCurrentSQL) + u' ' + FOrderClause;
        if (FDatabase->IsPreparableSQL(candidate))
            ordered = candidate;
    }
    const QString key = UnquoteIdentifier(KeyFieldNames());
    bool descending = false;
    // Ordering by the single key column is left to the keyset pager: with the key id and the
    // clause "order by id desc" it gets the plain statement plus the column and its direction. A
    // key of several columns holds a semicolon and does not qualify.
    const bool byKey = FKeysetPaging && !FOrderClause.isEmpty() && !key.isEmpty() &&
                       !KeyFieldNames().contains(u';') &&
                       MatchSingleOrderColumn(FOrderClause, key, descending);
    const QString& text = byKey ? FCurrentSQL : ordered;
    if (FPager && (FPager->Statement() != text || FPager->WindowSize() != FWindowSize))
        DropPagerNow();
    if (FPager)
        return;
    FPagerDoomed = false;
    FPager = NewPager(text, FKeysetPaging);
    if (byKey) {
        static_cast<TKeysetCursorPager*>(FPager.get())->SetKeyColumn(key, descending);
        FPager->Open();
        // The pager can tell only after Open whether it is able to page by key. If it cannot, a
        // new one reads the statement with the order clause attached.
        if (!KeysetUsable()) {
            FPager.reset();
            FPager = NewPager(ordered, true);
            FPager->Open();
        }
    } else {
        FPager->Open();
    }
}

void TDLSQLDataSet::DropPager()
{
    if (IsLoading() && FPager) {
        FPager->Cancel();
        FPagerDoomed = true;
    } else {
        FPagerDoomed = false;
        FPager.reset();
    }
}

// Looks at the load depth alone. When ReadWindow calls EnsurePager outside any other load, the
// depth is still 0 and no pager is reading, so an outdated one can be freed at once.
void TDLSQLDataSet::DropPagerNow()
{
    if (FLoadDepth != 0) {
        DropPager();
    } else {
        FPagerDoomed = false;
        FPager.reset();
    }
}

void TDLSQLDataSet::FreeDoomedPager()
{
    if (FPagerDoomed && !IsLoading()) {
        FPagerDoomed = false;
        FPager.reset();
    }
}

void TDLSQLDataSet::PagerWindowRestart(TObject*)
{
    if (FPagerDoomed || !IsLoading())
        return;
    // The pager will deliver the window's rows again from the first, so those already stored would
    // appear twice. A scan keeps nothing in the store, and there only the row counter starts over.
    if (!FScan)
        PagedStore()->Clear();
    FRowsThisWindow = 0;
}

void TDLSQLDataSet::PagerRowSink(TObject*, sqlite3_stmt* statement)
{
    if (FPagerDoomed)
        return;
    // Counted for scans as well as loads. WindowEngineProgress uses the number to see whether a
    // row has arrived, and KeepRowsBeforeFailure to tell how far the reading came.
    ++FRowsThisWindow;
    if (FScan)
        ScanRow(*FScan, statement);
    else
        FDatabase->LoadRecord(this, statement, false);
}

void TDLSQLDataSet::NoteCancel()
{
    FLoadCancelled = true;
    FCancelledTick = TickNow();
}

void TDLSQLDataSet::PagerProgress(TObject*, std::int64_t rowsRead, bool& cancel)
{
    cancel = false;
    if (OnLoadProgress)
        OnLoadProgress(this, rowsRead, cancel);
    if (cancel)
        NoteCancel();
}

// The connection's own handler is asked first, so hooking the dataset in does not silence it.
// OnLoadProgress then gets -1, as there is no row number to report. Only a cancel with
// pauseAfterCancel set notes the time: cancelling a count does not hold up the next window.
void TDLSQLDataSet::EngineProgress(const TProgressEvent& saved, bool ask, bool pauseAfterCancel,
                                   TObject* sender, bool& Continue)
{
    Continue = true;
    if (saved.Assigned()) {
        saved(sender, Continue);
        if (!Continue) {
            FLoadCancelled = true;
            return;
        }
    }
    if (ask && OnLoadProgress) {
        bool cancel = false;
        OnLoadProgress(this, -1, cancel);
        if (cancel) {
            if (pauseAfterCancel)
                NoteCancel();
            FLoadCancelled = true;
            Continue = false;
        }
    }
}

void TDLSQLDataSet::WindowEngineProgress(TObject* sender, bool& Continue)
{
    // Until the first row arrives the engine may work long; after it the pager reports.
    EngineProgress(FWindowProgressSaved, FRowsThisWindow <= 0, true, sender, Continue);
}

void TDLSQLDataSet::CountEngineProgress(TObject* sender, bool& Continue)
{
    EngineProgress(FCountProgressSaved, true, false, sender, Continue);
}

void TDLSQLDataSet::BeginLoad()
{
    // Loads nest. Only the outermost one raises OnLoadBegin and clears the cancel mark, so a
    // cancel inside an inner load is still seen by the outer one.
    if (FLoadDepth++ == 0) {
        FLoadCancelled = false;
        if (OnLoadBegin)
            OnLoadBegin(this);
    }
}

void TDLSQLDataSet::EndLoad()
{
    if (FLoadDepth == 0)
        return;
    --FLoadDepth;
    // Has to follow the decrement, since a doomed pager is freed only when no load is under way.
    FreeDoomedPager();
    if (FLoadDepth == 0 && OnLoadEnd)
        OnLoadEnd(this);
}

// --- Windows --------------------------------------------------------------------------

void TDLSQLDataSet::LoadRecords(int offset, int limit)
{
    ReadWindow(offset, limit, nullptr);
}

// Reads one window, into the store or, given a scan, row by row past it. It returns the number of
// rows, which is 0 as well when the request was turned away because of a recent cancel or a load
// already running.
int TDLSQLDataSet::ReadWindow(int offset, int limit, TScanSink* scan)
{
    if (FCancelledTick != 0 && TickNow() - FCancelledTick < CancelPauseMs) {
        // A cancelled load is not started again at once by the grid's next request.
        FLoadCancelled = true;
        return 0;
    }
    // Handlers called during a load may ask for rows themselves; such a request must not restart
    // the pager that is calling them.
    if (FInLoad)
        return 0;
    Assert(FDatabase != nullptr, QStringLiteral("No connection"), "Kiv.SQLite3.SQLDataSet");
    FAborted = false;
    // Done before the load begins, because the check does nothing while one is under way.
    CheckOutsideChanges();
    if (limit > 0 && limit <= MaxWindowRows)
        FWindowSize = limit;
    FInLoad = true;
    FDatabase->BeginHold();
    // EnsurePager can throw before BeginLoad has run; EndLoad must then be left out, or it would
    // end an outer load.
    bool begun = false;
    const TScopeExit cleanUp([this, &begun]() noexcept {
        if (begun)
            EndLoad();
        FDatabase->EndHold();
        FInLoad = false;
        FreeDoomedPager();
    });
    EnsurePager();
    BeginLoad();
    begun = true;
    if (!CanSeekToRow() && KeysetUsable()) {
        // With windows of 1000 rows and the last one ending at row 1000, a jump to offset 5000 is
        // 4000 away and is read directly. One to 6000 is 5000 away, more than four windows, and
        // learns the key positions first.
        const std::int64_t distance =
            std::abs(std::int64_t(offset) - std::max<std::int64_t>(FLastRecordLoaded, 0));
        if (distance > std::int64_t(FarJumpWindows) * FWindowSize)
            EnsureRandomAccess();
    }
    int count = 0;
    try {
        if (!scan) {
            TDLBufferedData* store = PagedStore();
            store->SetOffset(offset);
            store->Clear();
        }
        FRowsThisWindow = 0;
        FWindowProgressSaved = FDatabase->OnProgress;
        FDatabase->OnProgress = TProgressEvent(this, &TDLSQLDataSet::WindowEngineProgress);
        {
            // Gives the connection its own progress handler back on every way out, also when
            // reading throws.
            const TScopeExit restore([this]() noexcept {
                FDatabase->OnProgress = FWindowProgressSaved;
                FWindowProgressSaved = TProgressEvent();
                FScan = nullptr;
            });
            FScan = scan;
            count = FPager->LoadWindow(offset);
        }
        FLastRecordLoaded = std::int64_t(offset) + limit;
        FDatabase->NoteRead();
        // Without an end the known count can only grow: offset 200 with 100 rows raises it to 300
        // at least. Once the end is met, the pager's figure replaces it, even by a smaller one.
        if (FPager->EofRow() < 0) {
            if (LastRecNo() < std::int64_t(offset) + count && !FInBulkCopy)
                SetLastRecNo(std::int64_t(offset) + count);
        } else {
            FEofReached = true;
            if (!FInBulkCopy)
                SetLastRecNo(FPager->EofRow());
        }
        FAborted = FPager->Cancelled();
        if (FPager->Cancelled()) {
            FLoadCancelled = true;
            FCancelledTick = TickNow();
        }
    } catch (const ECursorStepFailed& error) {
        // A failure while stepping need not cost the rows already read. Only if none can be kept
        // is the load given up and the engine's error passed on.
        if (!KeepRowsBeforeFailure(offset, error)) {
            FailLoad();
            throw;
        }
        // The rows read stay on screen; an open reports the failure once it has finished.
        if (State() == dsOpening)
            FReadErrorPending = true;
        else
            throw EDatabaseError(FReadError);
        return int(FRowsThisWindow);
    } catch (...) {
        FailLoad();
        throw;
    }
    // The total is still wanted when the end was not met or a transaction has made the count
    // stale. FRecordCounting makes the caller wait for it; otherwise it is counted in the
    // background. A cancelled load starts no count.
    if ((!FEofReached || FCountStale) && !FLoadCancelled) {
        if (FRecordCounting)
            CountRecordsNow(FCurrentSQL);
        else
            StartBackgroundCount(FCurrentSQL);
    }
    return count;
}

void TDLSQLDataSet::FailLoad()
{
    ResetInitialized();
    DropPager();
    // While opening, the failed open closes the dataset itself.
    if (State() != dsOpening && State() != dsInactive) {
        try {
            Close();
        } catch (...) {
            // The load's own error is the one the caller gets.
            TLogging::LogDropped(QStringLiteral("closing a dataset whose load failed"));
        }
    }
}

void TDLSQLDataSet::ReadOnPastDeletedRows()
{
    // Rows may lie beyond those read so far, and a count of 0 would show the result as
    // empty: what is left of the result is read from its start. Deletes take rows only
    // from among those known, so none known means none before the window at 0.
    if (FEofReached || FInBulkCopy || IsLoading() || !Store() || LastRecNo() > 0)
        return;
    LoadRecords(0, PagedStore()->Limit());
}

bool TDLSQLDataSet::KeepRowsBeforeFailure(int offset, const ECursorStepFailed& error)
{
    // Offset 200 with 57 rows read gives 257, which becomes both the row count and the end, so
    // nothing asks for rows beyond it. With 0, or in a bulk copy, nothing is kept and the caller
    // raises the error itself.
    const std::int64_t reached = std::int64_t(offset) + FRowsThisWindow;
    if (reached == 0 || FInBulkCopy)
        return false;
    // The failed statement cannot go on, and a count would run into the same damage.
    DropPager();
    StopBackgroundCount();
    FDatabase->NoteRead();
    FEofReached = true;
    FCountStale = false;
    SetLastRecNo(reached);
    FReadError = QStringLiteral("%1\nReading stopped after record %2.").arg(error.Message()).arg(reached);
    return true;
}

void TDLSQLDataSet::DoAfterOpen()
{
    TDLDataSet::DoAfterOpen();
    if (!FReadErrorPending)
        return;
    // Cleared before the throw, so the failure is reported for this open only.
    FReadErrorPending = false;
    // The dataset stays open on the rows read; the caller still learns of the damage.
    DataEvent(deDataSetChange, 0);
    throw EDatabaseError(FReadError);
}

bool TDLSQLDataSet::CanSeekToRow() const
{
    const TKeysetCursorPager* keyset = KeysetPager();
    return keyset && keyset->RandomAccessReady();
}

bool TDLSQLDataSet::EnsureRandomAccess()
{
    // A handler called from in here may lead back to this method. The inner call then only reports
    // what is ready so far.
    if (FInRandomAccess)
        return CanSeekToRow();
    FInRandomAccess = true;
    BeginLoad();
    const TScopeExit done([this]() noexcept {
        EndLoad();
        FInRandomAccess = false;
    });
    TKeysetCursorPager* keyset = KeysetUsable() ? KeysetPager() : nullptr;
    // Without a usable keyset no positions can be learned, so the rows are counted and a valid
    // count is the answer.
    if (!keyset) {
        CalcRecordCount();
        return ValidRecordCount();
    }
    // A total that is already known is handed to the pager if it has none.
    if (FEofReached && !FInBulkCopy && LastRecNo() >= 0 && keyset->TotalRows() < 0)
        keyset->NoteTotalRows(LastRecNo());
    std::int64_t total = -1;
    bool result = false;
    if (keyset->PrepareRandomAccess(total) && total >= 0) {
        FEofReached = true;
        if (!FInBulkCopy)
            SetLastRecNo(total);
        result = true;
    }
    FLoadCancelled = FLoadCancelled || keyset->Cancelled();
    return result;
}

TDLScrollStrategy TDLSQLDataSet::ScrollStrategy() const
{
    if (!FPager)
        return ssUnknown;
    return KeysetUsable() ? ssKeyset : ssSequential;
}

QString TDLSQLDataSet::ScrollStrategyDescription() const
{
    return FPager ? FPager->StrategyDescription() : QString();
}

void TDLSQLDataSet::ReleaseCursor()
{
    if (FPager && !IsLoading())
        FPager->Invalidate(true);
}

sqlite3_stmt* TDLSQLDataSet::CursorStatement()
{
    return FPager ? FPager->StatementHandle() : nullptr;
}

// --- Counts and positions -----------------------------------------------------------

int TDLSQLDataSet::GetUnfilteredCount() const
{
    if (!Store())
        return 0;
    const std::int64_t known = LastRecNo();
    // While the end is unknown, twice the rows seen is reported: 300 known rows give 600. The sum
    // is made in 64 bits, so exceeding int raises an overflow error instead of wrapping.
    const std::int64_t count = FEofReached ? known : 2 * known;
    if (count > std::numeric_limits<int>::max())
        throw EIntOverflow();
    return int(count);
}

void TDLSQLDataSet::CalcRecordCount()
{
    if (!FEofReached && Store() && !FCurrentSQL.isEmpty())
        CountRecordsNow(FCurrentSQL);
}

// Counts in the caller's thread of control, with the dataset's progress handler in place so that
// the user can stop it. A cancelled or negative count changes nothing.
void TDLSQLDataSet::CountRecordsNow(const QString& sql)
{
    Assert(FDatabase != nullptr, QStringLiteral("No connection"), "Kiv.SQLite3.SQLDataSet");
    FCountProgressSaved = FDatabase->OnProgress;
    FDatabase->OnProgress = TProgressEvent(this, &TDLSQLDataSet::CountEngineProgress);
    int count = -1;
    {
        const TScopeExit restore([this]() noexcept {
            FDatabase->OnProgress = FCountProgressSaved;
            FCountProgressSaved = TProgressEvent();
        });
        try {
            count = FDatabase->GetRecordCount(sql);
        } catch (const std::exception&) {
            // A count the user cancelled just stays unknown.
            if (!FLoadCancelled)
                throw;
        }
    }
    if (!FLoadCancelled && count >= 0) {
        FEofReached = true;
        FCountStale = false;
        // A count made inside a transaction may include rows that a rollback takes back.
        // CheckOutsideChanges needs this mark to see the transaction end.
        FReadInTransaction = FReadInTransaction || FDatabase->InTransaction();
        SetLastRecNo(count);
    }
}

void TDLSQLDataSet::SetRecNo(int value)
{
    if (value > 0 && Active() && LastRecNo() < value && !FEofReached && !IsLoading() && !FInBulkCopy) {
        if (KeysetUsable()) {
            // With this set, ReadWindow turns away any request that arrives while the key
            // positions are being learned. The old value returns at the end of the block, before
            // the base class moves the cursor.
            const QScopedValueRollback inLoad(FInLoad, true);
            EnsureRandomAccess();
        } else {
            // A record beyond the rows seen: without a keyset only a count says it exists.
            CalcRecordCount();
        }
    }
    TDLDataSet::SetRecNo(value);
}

// True only if the row exists. The total is compared last, because learning the positions may be
// what makes it known.
bool TDLSQLDataSet::PrepareForRecNo(int recNo)
{
    return recNo > 0 && (CanSeekToRow() || EnsureRandomAccess()) && RecordCount() >= recNo;
}

void TDLSQLDataSet::InternalLast()
{
    BeginLoad();
    const TScopeExit done([this]() noexcept { EndLoad(); });
    if (!CanSeekToRow() && !FInBulkCopy && KeysetUsable())
        EnsureRandomAccess();
    // Without a keyset the end is only known by counting: stepping to it row by row would
    // load every row through the store.
    if (!FLoadCancelled && !FEofReached && !FInBulkCopy)
        CalcRecordCount();
    // The true end was not reached, so the cursor goes behind the last row known. Indexes start at
    // 0: with 300 rows it is set to 300, one past the last.
    if (FLoadCancelled || !FEofReached) {
        if (LastRecNo() > 0)
            SetCurRec(int(std::min<std::int64_t>(LastRecNo(), std::numeric_limits<int>::max())));
        return;
    }
    TDLDataSet::InternalLast();
}

// --- Ordering, paging options, bulk copies --------------------------------------------

void TDLSQLDataSet::SetOrderClause(const QString& value)
{
    FOrderClause = value;
    if (!FDatabase || !FDatabase->Connected() || !Active() || !Store())
        return;
    // A clause the engine refuses leaves the rows on screen as they are, though FOrderClause
    // already holds it.
    if (!FDatabase->IsPreparableSQL(StripTrailingSemicolons(FCurrentSQL) + u' ' + value))
        return;
    CheckBrowseMode();
    DropPager();
    StopBackgroundCount();
    FLastRecordLoaded = -1;
    // A cancel shortly before would otherwise make ReadWindow refuse the load below.
    FCancelledTick = 0;
    LoadRecords(0, PagedStore()->Limit());
    First();
}

void TDLSQLDataSet::SetSmartBuffering(bool value)
{
    FSmartBuffering = value;
    if (Store())
        PagedStore()->SetSmartBuffering(value);
}

// The two settings use different pagers, so the current one is dropped and EnsurePager builds the
// other for the next window.
void TDLSQLDataSet::SetKeysetPaging(bool value)
{
    if (value == FKeysetPaging)
        return;
    FKeysetPaging = value;
    DropPager();
}

void TDLSQLDataSet::BeginBulkCopy()
{
    if (FInBulkCopy)
        return;
    // Bulk copies do not nest: a second begin is ignored, and the first end restores the settings.
    // Keyset paging is switched on for the copy and the re-read after each post is switched off.
    FInBulkCopy = true;
    FKeysetPagingBeforeBulk = FKeysetPaging;
    SetKeysetPaging(true);
    FRefreshAfterPostBeforeBulk = FRefreshAfterPost;
    FRefreshAfterPost = false;
}

void TDLSQLDataSet::EndBulkCopy()
{
    if (!FInBulkCopy)
        return;
    FInBulkCopy = false;
    SetKeysetPaging(FKeysetPagingBeforeBulk);
    FRefreshAfterPost = FRefreshAfterPostBeforeBulk;
}

TFieldType TDLSQLDataSet::DataTypeToSupportedDataType(TFieldType type) const
{
    if (!FDatabase || FDatabase->SupportsDataType(type))
        return TDLDataSet::DataTypeToSupportedDataType(type);
    return type == ftWideString || type == ftWideMemo ? ftString : ftUnknown;
}

bool TDLSQLDataSet::Sortable() const
{
    if (Store() && Store()->Sortable())
        return true;
    // The order is added by appending a clause, which a statement with an ORDER BY of its own does
    // not allow.
    return Active() && FDatabase && FDatabase->Connected() && !TDLSQLiteDatabase::HasOrderBy(FCurrentSQL) &&
           FieldCount() > 0 &&
           FDatabase->IsPreparableSQL(StripTrailingSemicolons(FCurrentSQL) + u' ' + FOrderClause);
}

void TDLSQLDataSet::SetFiltered(bool value)
{
    FCancelledTick = 0;
    TDLDataSet::SetFiltered(value);
}

// --- Outside writes ---------------------------------------------------------------------

void TDLSQLDataSet::RememberTotalChanges()
{
    // Called after the dataset's own writes, so that CheckOutsideChanges does not take them for
    // somebody else's.
    if (FDatabase && FDatabase->Connected()) {
        FChangesSeen = FDatabase->GetTotalChanges();
        FReadInTransaction = FDatabase->InTransaction();
    }
}

void TDLSQLDataSet::CheckOutsideChanges()
{
    if (!FDatabase || !FDatabase->Connected() || IsLoading())
        return;
    const std::int64_t changes = FDatabase->GetTotalChanges();
    // A commit or rollback changes no counter, yet a rollback takes back rows the dataset
    // saw and counted inside the transaction.
    const bool inTransaction = FDatabase->InTransaction();
    const bool transactionEnded = FReadInTransaction && !inTransaction;
    FReadInTransaction = inTransaction;
    if (changes == FChangesSeen && !transactionEnded)
        return;
    FChangesSeen = changes;
    RowsMayHaveMoved();
    // Key 0, marked as not known, and a delta of 0 tell the pager that something was written
    // without saying which row.
    if (TKeysetCursorPager* keyset = KeysetPager())
        keyset->NoteRowWritten(0, false, 0);
    if (transactionEnded && FEofReached) {
        FCountStale = true;
        StopBackgroundCount();
    }
}

// --- Executing ------------------------------------------------------------------------------

void TDLSQLDataSet::ExecuteStatements()
{
    CheckDatabase();
    FAborted = false;
    FSQLHandle = FDatabase->CreateSQLHandle(FSQLStr);
    const TScopeExit freeHandle([this]() noexcept { FSQLHandle.reset(); });
    // FAborted is looked at between statements, so those already run stay run. Parameters are
    // bound anew for each statement.
    while (!FSQLHandle->Complete() && !FAborted) {
        FDatabase->Prepare(*FSQLHandle);
        if (FSQLHandle->Prepared()) {
            BindStatementParams(*FSQLHandle);
            FDatabase->ExecuteNext(*FSQLHandle);
        }
    }
}

// --- LIKE through the engine ----------------------------------------------------------------

void TDLSQLDataSet::DoCustomLike(const TVariant& source, const TVariant& pattern, bool& result)
{
    // Stands for every early exit: without a connection, a driver or a statement the answer is no
    // match.
    result = false;
    if (!FDatabase || !FDatabase->SQLite3Driver() || !FDatabase->Handle())
        return;
    TSQLite3Driver& driver = *FDatabase->SQLite3Driver();
    sqlite3* db = FDatabase->Handle();
    if (FLikeStmt && FLikeStmtDB != db) {
        // Prepared on a handle that was closed since: it went with that handle.
        (void)FLikeStmt.Release();
        FLikeStmtDB = nullptr;
    }
    if (!FLikeStmt) {
        static const char16_t sql[] = u"select ?1 like ?2";
        TSQLite3Statement stmt(driver);
        if (driver.sqlite3_prepare16_v2(db, sql, -1, stmt.Out(), nullptr) != SQLITE_OK || !stmt)
            return;
        FLikeStmt = std::move(stmt);
        FLikeStmtDB = db;
    }
    // The statement is kept between calls and only reset, so a filter over many rows compiles it
    // once.
    sqlite3_stmt* like = FLikeStmt.Get();
    const TScopeExit reset([&driver, like]() noexcept { driver.sqlite3_reset(like); });
    const TVariant* values[] = {&source, &pattern};
    for (int i = 0; i < 2; ++i) {
        // LIKE with a NULL on either side yields NULL, which sqlite3_column_int reads as 0, so the
        // result is false.
        if (values[i]->IsNull() || values[i]->IsEmpty()) {
            driver.sqlite3_bind_null(like, i + 1);
            continue;
        }
        const QString text = values[i]->AsString();
        // The text lives for one turn of the loop and the statement is stepped after it.
        // SQLITE_TRANSIENT makes the engine take its own copy.
        driver.sqlite3_bind_text16(like, i + 1, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT);
    }
    if (driver.sqlite3_step(like) == SQLITE_ROW)
        result = driver.sqlite3_column_int(like, 0) == 1;
}

// The statement is finalized only on the handle it was prepared on. If the connection has closed
// or reopened since, it is merely let go, because it went with the old handle.
void TDLSQLDataSet::FreeLikeStatement() noexcept
{
    if (FLikeStmt && FDatabase && FDatabase->SQLite3Driver() && FDatabase->Handle() == FLikeStmtDB)
        FLikeStmt.Finalize();
    (void)FLikeStmt.Release();
    FLikeStmtDB = nullptr;
}
