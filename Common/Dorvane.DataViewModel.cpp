/*
 * Keeps one table data set in step with the selected object, the settings and the database.
 * Setting changes, a new selection and the version check set FRefreshPending and queue one call,
 * which ends in RunRefresh; that opens a closed data set or refreshes an open one and finds the
 * current record again. RunRefresh reads the version values before it touches the rows and stores
 * them when it ends, and CheckForChanges compares against this baseline. FRefreshPending holds
 * back further checks while a request waits, and FRefreshing keeps a second refresh from starting
 * inside the first.
 */
#include "Dorvane.DataViewModel.h"

#include "Dorvane.BaseSettings.Intf.h"
#include "Dorvane.ColumnsCache.h"
#include "Dorvane.DbCacheSettings.Intf.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.UIState.h"
#include "Dorvane.Workspace.Intf.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.DataSet.h"
#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.Table.h"
#include "Kiv.System.Async.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"

#include <utility>

namespace {

// How far a refresh looks for the record that was current.
constexpr int RelocateRowLimit = 5000;
constexpr std::uint32_t PollInterval = 100;
// Wait before another try when a refresh met a data set still reading or a refresh already
// running.
constexpr std::uint32_t RetryDelay = 50;

// The schema model an item belongs to: the first owner up its chain that is one.
TDLSQLiteMetadata* OwningMetadata(const TCloneableItem* item)
{
    // The item itself is not tested, only its owners. The walk ends with null at an owner that is
    // neither a schema model nor a TCloneableItem.
    for (TObject* owner = item ? item->GetOwner() : nullptr; owner;) {
        if (auto* model = dynamic_cast<TDLSQLiteMetadata*>(owner))
            return model;
        const auto* next = dynamic_cast<TCloneableItem*>(owner);
        owner = next ? next->GetOwner() : nullptr;
    }
    return nullptr;
}

// Whether every named column is a field of the open data set.
bool ShowsAllOf(const TDLTable& dataSet, const QStringList& columns)
{
    // An empty list answers true, so an empty remembered choice is not taken for an outdated one.
    for (const QString& name : columns)
        if (!dataSet.FindField(name))
            return false;
    return true;
}

} // namespace

// --- Construction ---------------------------------------------------------------------

TDorvaneDataViewModel::TDorvaneDataViewModel() : TDorvaneDataViewModel(CreateAsync()) {}

TDorvaneDataViewModel::TDorvaneDataViewModel(std::shared_ptr<IAsync> async)
    : FDataSet(new TDLTable), FAsync(std::move(async))
{
    SetTitle(QStringLiteral("Data"));
    FDataSet->SetKeysetPaging(true);
    // Matches FShowImages, which starts false; SetShowImages changes both together.
    FDataSet->SetCacheBlobs(false);
    FAsync->DoEvery(TThreadBoolMethod(this, &TDorvaneDataViewModel::Poll), PollInterval);
}

TDorvaneDataViewModel::~TDorvaneDataViewModel()
{
    // Stopping the service ends the poll and drops queued refreshes before the rows go.
    FAsync->StopAllTasks();
    // Releasing the pointer alone would not be enough: the service is shared, so it may live on
    // with tasks bound to this object.
    FAsync.reset();
}

// --- Properties -------------------------------------------------------------------------

void TDorvaneDataViewModel::SetCurrentObject(QObject* value)
{
    if (value == FCurrentObject.data())
        return;
    FCurrentObject = value;
    OpenCurrentObject();
    // The new rows may come from another connection, whose versions cannot be compared with the
    // old baseline.
    if (const TDLSQLiteDatabase* database = FDataSet->Database()) {
        FLastSchemaVersion = database->SchemaVersion();
        FLastDataVersion = database->DataVersion();
        FLastChanges = database->TotalChanges();
    }
    NotifyPropertyChanged(QStringLiteral("CurrentObject"));
}

bool TDorvaneDataViewModel::ShowRowID() const
{
    return FDataSet->ShowRowID();
}

void TDorvaneDataViewModel::SetShowRowID(bool value)
{
    // The data set holds this setting itself, so the model has no member to update and queues no
    // refresh.
    if (value == FDataSet->ShowRowID())
        return;
    FDataSet->SetShowRowID(value);
    NotifyPropertyChanged(QStringLiteral("ShowRowID"));
}

void TDorvaneDataViewModel::SetShowImages(bool value)
{
    if (value == FShowImages)
        return;
    FShowImages = value;
    // Set even when no rows are open, so that the next open already uses it.
    FDataSet->SetCacheBlobs(value);
    if (IsBrowsing())
        RequestRefresh();
    NotifyPropertyChanged(QStringLiteral("ShowImages"));
}

void TDorvaneDataViewModel::SetShowRecordNumbers(bool value)
{
    if (value == FShowRecordNumbers)
        return;
    FShowRecordNumbers = value;
    // The number column is decided when the data set opens, so a refresh in place could not add or
    // remove it. The flag makes RefreshOpenDataSet reopen instead.
    FShowRecordNumbersChanged = true;
    if (IsBrowsing())
        RequestRefresh();
    NotifyPropertyChanged(QStringLiteral("ShowRecordNumbers"));
}

// A count on the main thread would hold a large table's first paint back for seconds: the
// count asked for runs in the background and arrives after the first rows. Off, the data set
// keeps its default, which counts in the background too.
void TDorvaneDataViewModel::SetShowRecordCount(bool value)
{
    // There is no test for an equal value, so a first call with false, the initial value, still
    // reaches the data set.
    FShowRecordCount = value;
    FDataSet->SetRecordCounting(false);
    if (value)
        FDataSet->SetBackgroundRecordCounting(true);
}

void TDorvaneDataViewModel::SetMaxBlobSize(int value)
{
    if (value == FMaxBlobSize)
        return;
    FMaxBlobSize = value;
    if (IsBrowsing())
        RequestRefresh();
    NotifyPropertyChanged(QStringLiteral("MaxBlobSize"));
}

void TDorvaneDataViewModel::SetNumTimeType(TNumTimeType value)
{
    if (value == FNumTimeType)
        return;
    FNumTimeType = value;
    if (IsBrowsing())
        RequestRefresh();
    NotifyPropertyChanged(QStringLiteral("NumTimeType"));
}

void TDorvaneDataViewModel::SetBooleanValues(const QString& value)
{
    if (value == FBooleanValues)
        return;
    FBooleanValues = value;
    if (IsBrowsing())
        RequestRefresh();
    NotifyPropertyChanged(QStringLiteral("BooleanValues"));
}

// --- Handlers -----------------------------------------------------------------------------

void TDorvaneDataViewModel::Refresh(TObject*)
{
    // Runs at once instead of through the queue; when the rows are still being read, RunRefresh
    // turns the call into a retry after RetryDelay.
    RunRefresh();
}

void TDorvaneDataViewModel::MetadataChange(TObject* Sender)
{
    if (!DorvaneBaseSettings()->GetAutoRefreshData() || FRefreshPending || !IsBrowsing())
        return;
    const auto* model = dynamic_cast<TDLSQLiteMetadata*>(Sender);
    // The null test matters: a model without a connection would otherwise match a data set without
    // one.
    if (!model || !model->GetDatabase() || model->GetDatabase() != FDataSet->Database())
        return;
    CheckForChanges();
}

void TDorvaneDataViewModel::TypeMappingsChanged(TObject*)
{
    if (!IsBrowsing())
        return;
    // New mappings need not change any version value, so without this flag the refresh would keep
    // the fields built with the old ones.
    FTypeMappingsChanged = true;
    RequestRefresh();
}

// --- Opening --------------------------------------------------------------------------------

bool TDorvaneDataViewModel::IsBrowsing() const
{
    // A record being edited or inserted is not in dsBrowse, so neither a setting change nor the
    // version check asks for a refresh in the middle of it.
    return FDataSet->Active() && FDataSet->State() == dsBrowse;
}

void TDorvaneDataViewModel::OpenCurrentObject()
{
    QObject* current = FCurrentObject.data();
    if (!current) {
        FDataSet->Close();
        return;
    }
    auto* item = dynamic_cast<TMetadataBaseItem*>(current);
    if (!item)
        return; // a database or folder node: the rows shown stay
    const TDLSQLiteMetadata* model = OwningMetadata(item);
    // Closing comes first, while the old connection and table still apply. It also makes the
    // queued RunRefresh take the OpenTable path, as the data set is no longer active.
    FDataSet->Close();
    FDataSet->SetDatabase(model ? model->GetDatabase() : nullptr);
    FDataSet->SetTableName(QuoteQualifiedName(item->GetName()));
    // A filter written for the previous table may name columns this one lacks.
    FDataSet->SetFilterText(QString());
    FDataSet->SetFiltered(false);
    RequestRefresh();
}

void TDorvaneDataViewModel::OpenTable()
{
    TDLSQLiteDatabase* database = FDataSet->Database();
    if (!database)
        return;
    const QString alias = database->AliasName();
    const QString table = FDataSet->TableName();
    TColumnsCache* cache = DorvaneDbCacheSettings()->GetColumnsCache();
    const TColumnsCacheItem* remembered = cache ? cache->Find(alias, table) : nullptr;
    const QStringList columns = remembered ? remembered->Columns() : QStringList();
    try {
        // Inside the try, so a failed key lookup also leads to the plain second attempt below.
        const QString keyFields = database->GetKeyFieldNames(table);
        OpenDataSetWithColumns(*FDataSet, remembered ? &columns : nullptr, keyFields, FShowRecordNumbers);
        // A choice naming a column the table no longer has opens all columns instead;
        // then it is forgotten, so the next open does not try it again.
        if (remembered && cache && !ShowsAllOf(*FDataSet, columns))
            cache->SetColumns(alias, table, QStringList());
        return;
    } catch (const std::exception& e) {
        // A remembered column may have been dropped or renamed: forget the choice, quietly.
        TLogging::Log(QStringLiteral("Remembered columns dropped"),
                      table + QStringLiteral(": ") + QString::fromUtf8(e.what()));
    }
    if (cache)
        cache->SetColumns(alias, table, QStringList());
    // The second attempt passes neither columns nor key fields, so nothing remembered can make it
    // fail again. Its error goes to HandleCurrentException and does not reach RunRefresh; callers
    // tell success by Active().
    try {
        FDataSet->Close();
        OpenDataSetWithColumns(*FDataSet, nullptr, QString(), FShowRecordNumbers);
    } catch (const std::exception&) {
        HandleCurrentException();
    }
}

// --- Refresh ----------------------------------------------------------------------------------

void TDorvaneDataViewModel::RequestRefresh()
{
    // Set before queueing so that CheckForChanges stays quiet meanwhile. toIfNotQueued lets
    // several settings changed in a row share one queued refresh.
    FRefreshPending = true;
    FAsync->DoLater(TThreadMethod(this, &TDorvaneDataViewModel::QueuedRefresh), toIfNotQueued);
}

void TDorvaneDataViewModel::RetryRefreshLater()
{
    // Needed for a direct Refresh call, which can arrive here without a request pending.
    FRefreshPending = true;
    FAsync->DoAfter(TThreadMethod(this, &TDorvaneDataViewModel::QueuedRefresh), RetryDelay, toIfNotQueued);
}

// The job service drops what a queued call raises; nothing should reach it.
void TDorvaneDataViewModel::QueuedRefresh()
{
    try {
        RunRefresh();
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("Data tab refresh failed"), QString::fromUtf8(e.what()));
    }
}

void TDorvaneDataViewModel::RunRefresh()
{
    TDLSQLiteDatabase* database = FDataSet->Database();
    if (!IsMainFormActive() || !database)
        return; // the request stays pending; the poll asks again once the main window is back
    if (FDataSet->Reading() || FRefreshing) {
        RetryRefreshLater();
        return;
    }
    // Cleared before the work starts, so a request made during the refresh is kept and runs
    // afterwards.
    FRefreshPending = false;

    // What must survive the refresh: the current record's key, its number, the count.
    QString keyFields;
    std::vector<TVariant> keyValues;
    if (FDataSet->Active()) {
        try {
            keyFields = database->GetKeyFieldNames(FDataSet->TableName());
            if (!keyFields.isEmpty() && !FDataSet->IsEmpty())
                keyValues = GetKeyFieldValues(FDataSet.get(), keyFields);
        } catch (const std::exception&) {
            // Without key values the refresh still goes on; only the search for the record by its
            // key is given up.
            keyValues.clear();
        }
    }
    const int recNo = FDataSet->Active() ? FDataSet->RecNo() : 0;
    const bool counted = FDataSet->Active() && FDataSet->ValidRecordCount();
    // Read before the rows are. If the data version is 7 here and becomes 8 during the refresh, 7
    // is stored, and the next check sees the difference. Reading it afterwards would store 8 and
    // miss that change.
    const QString schemaVersion = database->SchemaVersion();
    const QString dataVersion = database->DataVersion();
    const std::int64_t changes = database->TotalChanges();

    FRefreshing = true;
    if (OnBeforeRefresh.Assigned())
        OnBeforeRefresh(this);
    FDataSet->DisableControls();
    // Runs however the refresh ends. The lambda is noexcept, so an exception leaving the handler
    // would end the program; hence the inner catch. The baseline and flags change only here
    // because RefreshOpenDataSet still needs their old values.
    const TScopeExit done([&]() noexcept {
        FRefreshing = false;
        try {
            if (OnAfterRefresh.Assigned())
                OnAfterRefresh(this);
        } catch (const std::exception& e) {
            TLogging::Log(QStringLiteral("Data tab refresh failed"), QString::fromUtf8(e.what()));
        }
        FLastSchemaVersion = schemaVersion;
        FLastDataVersion = dataVersion;
        FLastChanges = changes;
        FTypeMappingsChanged = false;
        FShowRecordNumbersChanged = false;
        FDataSet->EnableControls();
    });
    try {
        if (FDataSet->Active())
            RefreshOpenDataSet(keyFields, keyValues, recNo, counted, schemaVersion);
        else
            OpenTable();
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("Data tab refresh failed"), QString::fromUtf8(e.what()));
        // Closed rows are not browsing, so the poll does not ask for the failed refresh again.
        FDataSet->Close();
    }
}

void TDorvaneDataViewModel::RefreshOpenDataSet(const QString& keyFields,
                                               const std::vector<TVariant>& keyValues, int recNo,
                                               bool counted, const QString& schemaVersion)
{
    FDataSet->SetKeepOrderClause(true);
    // In these three cases the set of fields itself may differ, which takes a reopen rather than a
    // refresh in place.
    if (schemaVersion != FLastSchemaVersion || FTypeMappingsChanged || FShowRecordNumbersChanged) {
        FDataSet->Close();
        OpenTable();
        if (FDataSet->Active())
            FDataSet->RestoreCursor(keyFields, keyValues, recNo, counted);
        return;
    }
    const TDLSQLiteDatabase* database = FDataSet->Database();
    // FLastDataVersion is still the value of the previous refresh. Empty means there is nothing to
    // compare with yet.
    if (!FLastDataVersion.isEmpty() && database->DataVersion() != FLastDataVersion)
        FDataSet->RowsMayHaveMoved();
    FDataSet->Refresh();
    // The row limit bounds the cost when the record was deleted or now lies far away: at most 5000
    // rows are searched, not the whole table.
    if (!keyFields.isEmpty() && !keyValues.empty())
        FDataSet->LocateWithin(keyFields, TVariant::FromArray(keyValues), 0, RelocateRowLimit);
}

// --- Change detection ----------------------------------------------------------------------

// The 100 ms poll. A refresh that met another window keeps its request pending; once the
// main window is active again the poll queues it anew, so a dialog never leaves the rows
// stale.
bool TDorvaneDataViewModel::Poll()
{
    try {
        if (FRefreshPending) {
            if (!FRefreshing && IsMainFormActive())
                FAsync->DoLater(TThreadMethod(this, &TDorvaneDataViewModel::QueuedRefresh), toIfNotQueued);
            return true;
        }
        CheckForChanges();
    } catch (const std::exception& e) {
        TLogging::Log(QStringLiteral("Data tab change check failed"), QString::fromUtf8(e.what()));
    }
    // The answer is the same after a logged error, so one failed check does not alter the polling.
    return true;
}

void TDorvaneDataViewModel::CheckForChanges()
{
    if (!IsMainFormActive() || !DorvaneBaseSettings()->GetAutoRefreshData() || FRefreshPending ||
        !IsBrowsing())
        return;
    const TDLSQLiteDatabase* database = FDataSet->Database();
    if (!database)
        return;
    // The values are tested only for being equal, not for order; a single difference is enough.
    if (database->SchemaVersion() == FLastSchemaVersion && database->DataVersion() == FLastDataVersion &&
        database->TotalChanges() == FLastChanges)
        return;
    // While the grid's editor has focus the baseline stays as it is, so the difference is found
    // again at later polls and the refresh follows once the focus has left.
    if (!GridEditorHasFocus())
        RequestRefresh();
}

void RegisterDataWorkspaceTab()
{
    RegisterWorkspaceTab(TWorkspaceTabKind::Data, &TDorvaneDataViewModel::staticMetaObject);
}
