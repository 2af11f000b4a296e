// Action states, status texts and the setters of the current selection.
#include "Dorvane.MainViewModel.h"

#include "Dorvane.DbCache.h"
#include "Dorvane.DbCacheSettings.Intf.h"
#include "Dorvane.EditTarget.h"
#include "Dorvane.ExtensionProfiles.h"
#include "Dorvane.FileAssociations.h"
#include "Dorvane.FindTarget.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.Settings.h"
#include "Dorvane.UIState.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.DataSearch.h"
#include "Kiv.DataSet.Data.h"
#include "Kiv.DbCommon.TypeMappingExt.h"
#include "Kiv.SQLite3.Database.h"
#include "Kiv.SQLite3.Editor.Table.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.SQLite3.SQLDataSet.h"
#include "Kiv.System.Async.h"
#include "Kiv.System.Rtti.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.SmartReferences.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.ValidObject.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>

#include <cstdint>

namespace {

// A shortcut is a key code with the modifier flag or-ed in; Delete carries no modifier.
// EnableActions hands these out and uses 0 to take them away.
constexpr TShortCut ShortcutDelete = 0x2E;
constexpr TShortCut ShortcutCopy = scCtrl | 'C';
constexpr TShortCut ShortcutPaste = scCtrl | 'V';
constexpr TShortCut ShortcutCut = scCtrl | 'X';
constexpr TShortCut ShortcutSave = scCtrl | 'S';

// A published Boolean of a control read by name: a property, else an invokable method
// answering bool; false when it has neither.
bool ReadFlag(QObject* object, const char* name)
{
    if (!object)
        return false;
    // An invalid QVariant means that the object has no property of this name; a property holding
    // false is valid and ends the search here.
    const QVariant value = object->property(name);
    if (value.isValid())
        return value.toBool();
    bool result = false;
    // The direct connection runs the method before the call returns, so the result is filled in.
    // The call answers false when no method with a matching signature exists.
    if (QMetaObject::invokeMethod(object, name, Qt::DirectConnection, Q_RETURN_ARG(bool, result)))
        return result;
    return false;
}

// Walks up the parent chain, so an editor nested several levels deep in a grid is inside it. A
// control also counts as inside itself, and a null control is inside nothing.
bool IsInside(const QObject* control, const QObject* container)
{
    for (const QObject* o = control; o; o = o->parent())
        if (o == container)
            return true;
    return false;
}

// Null and objects that are not metadata items give an empty name, so callers can pass the current
// object unchecked.
QString ObjectName(const TObject* object)
{
    if (const auto* item = dynamic_cast<const TMetadataBaseItem*>(object))
        return item->GetName();
    return {};
}

// Views are left out on purpose of the callers: renaming and the "Delete Table" caption depend on
// this answer. Null gives false.
bool IsTableLike(const TObject* object)
{
    return dynamic_cast<const TSQLiteTableInfo*>(object) ||
           dynamic_cast<const TSQLiteVirtualTableInfo*>(object);
}

// Types not listed fall to false, which keeps the numeric editor disabled for them.
bool IsNumericFieldType(TFieldType type)
{
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftAutoInc:
    case ftLargeint:
        return true;
    default:
        return false;
    }
}

} // namespace

QString ObjectsClipboardFormat()
{
    // ObjectsOnClipboard looks for exactly this format, so whatever puts schema objects on the
    // clipboard has to use the same string.
    return QStringLiteral("application/x-dorvane-schema-objects");
}

// --- Queued work -----------------------------------------------------------------

void TDorvaneMainViewModel::QueueEnableActions()
{
    // Many setters call this in a row; the flag lets one queued run answer them all. EnableActions
    // clears it, after which a new change can queue again.
    if (FAsyncEnableActionsPending || !FAsync)
        return;
    FAsyncEnableActionsPending = true;
    FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewModel::EnableActions), toIfNotQueued);
}

void TDorvaneMainViewModel::QueueStatusTexts()
{
    // Without the queue the texts are left alone; there is no direct update in its place.
    if (FAsync)
        FAsync->DoAfter(TThreadMethod(this, &TDorvaneMainViewModel::UpdateStatusTexts), 100, toIfNotQueued);
}

void TDorvaneMainViewModel::QueueRecordNumberStatus()
{
    if (FAsync)
        FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewModel::UpdateRecordNumberStatus), toIfNotQueued);
}

// Answers from a cached flag that the clipboard's change signal makes stale. Before the first
// successful look, or without a clipboard, the flag stays unknown and the next call asks again.
bool TDorvaneMainViewModel::ObjectsOnClipboard() const
{
    if (!FObjectsOnClipboardKnown) {
        // A program without a GUI application has no clipboard to ask.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        // One connection lasts for the life of the view model. It is made before the clipboard is
        // read, so a change that comes after the reading resets the cache.
        if (!FClipboardConnection)
            // Asking the clipboard's owner on every run can block on a hung program; the
            // answer only changes with the clipboard.
            FClipboardConnection = QObject::connect(clipboard, &QClipboard::dataChanged, this,
                                                    [this] { FObjectsOnClipboardKnown = false; });
        const QMimeData* data = clipboard->mimeData();
        // The clipboard may offer no data object at all, which counts as having no schema objects.
        FObjectsOnClipboard = data && data->hasFormat(ObjectsClipboardFormat());
        FObjectsOnClipboardKnown = true;
    }
    return FObjectsOnClipboard;
}

// --- EnableActions -----------------------------------------------------------------

void TDorvaneMainViewModel::ResolveActions()
{
    // Fills FRefs once by name, so that EnableActions needs no lookups. A name the list does not
    // know may leave a null entry, which the helpers Enable, Show and Shortcut skip.
    const auto find = [this](const char* name) { return FActions->GetItemByName(QLatin1String(name)); };
    TActionRefs& a = FRefs;
    a.IntegrityCheck = find("acIntegrityCheck");
    a.Vacuum = find("acVacuum");
    a.VacuumInto = find("acVacuumInto");
    a.ReindexAllTables = find("acReindexAllTables");
    a.DatabaseRefresh = find("acDatabaseRefresh");
    a.FileRenameAlias = find("acFileRenameAlias");
    a.FileAttach = find("acFileAttach");
    a.NewTable = find("acNewTable");
    a.NewView = find("acNewView");
    a.NewVirtualTable = find("acNewVirtualTable");
    a.Savepoint = find("acSavepoint");
    a.CopyItem = find("acCopyItem");
    a.PasteItem = find("acPasteItem");
    a.FileOpen = find("acFileOpen");
    a.FileNew = find("acFileNew");
    a.FileOpenDemo = find("acFileOpenDemo");
    a.LoadExtension = find("acLoadExtension");
    a.BrowseExtensions = find("acBrowseExtensions");
    a.NewSQLTab = find("acNewSQLTab");
    a.OpenSQLScript = find("acOpenSQLScript");
    a.SaveSQLScript = find("acSaveSQLScript");
    a.SaveSQLScriptAs = find("acSaveSQLScriptAs");
    a.CloseSQLTabFromTab = find("acCloseSQLTabFromTab");
    a.FileClose = find("acFileClose");
    a.FileCloseAll = find("acFileCloseAll");
    a.FileDetach = find("acFileDetach");
    a.RenameTable = find("acRenameTable");
    a.ReindexTable = find("acReindexTable");
    a.ConvertToStrict = find("acConvertToStrict");
    a.EmptyTable = find("acEmptyTable");
    a.DeleteItem = find("acDeleteItem");
    // Two actions for one deletion: the plain one depends on the focus because it owns the Delete
    // key, the menu one does not. UpdateTableActionCaptions gives them the same caption.
    a.DeleteItemMenu = find("acDeleteItem_Menu");
    a.CutText = find("acCutText");
    a.CopyText = find("acCopyText");
    a.PasteText = find("acPasteText");
    a.SelectAllText = find("acSelectAllText");
    a.DeleteText = find("acDeleteText");
    a.Find = find("acFind");
    a.FindNext = find("acFindNext");
    a.FindPrev = find("acFindPrev");
    a.Replace = find("acReplace");
    a.FormatSQL = find("acFormatSQL");
    a.ExecuteSQL = find("acExecuteSQL");
    a.ExecuteCurrentSQLStatement = find("acExecuteCurrentSQLStatement");
    a.ExplainQueryPlan = find("acExplainQueryPlan");
    a.ExecuteCurrentSQLLine = find("acExecuteCurrentSQLLine");
    a.RecordEditor = find("acRecordEditor");
    a.TextEditor = find("acTextEditor");
    a.ValueInspector = find("acValueInspector");
    a.HexEditor = find("acHexEditor");
    a.JsonEditor = find("acJsonEditor");
    a.ImageEditor = find("acImageEditor");
    a.NumericEditor = find("acNumericEditor");
    a.SetCellsToValue = find("acSetCellsToValue");
    a.SetCellsToNull = find("acSetCellsToNull");
    a.DeleteSelectedRows = find("acDeleteSelectedRows");
    a.CloneRecord = find("acCloneRecord");
    a.GenerateRandomData = find("acGenerateRandomData");
    a.SelectColumns = find("acSelectColumns");
    a.ShowCustomFormatDialog = find("acShowCustomFormatDialog");
    a.CopyRecords = find("acCopyRecords");
    a.PasteRecords = find("acPasteRecords");
    a.UnloadExtension = find("acUnloadExtension");
    a.BeginTransaction = find("acBeginTransaction");
    a.Commit = find("acCommit");
    a.Rollback = find("acRollback");
    a.ReleaseSavepoint = find("acReleaseSavepoint");
    a.RollbackToSavepoint = find("acRollbackToSavepoint");
    a.CloseSQLTab = find("acCloseSQLTab");
    a.CloseOtherSQLTabsFromTab = find("acCloseOtherSQLTabsFromTab");
    a.ExtensionForDatabase = find("acExtensionForDatabase");
    // EnableActions does not touch this one; only its caption changes, in SetCellSelect.
    a.ToggleCellSelect = find("acToggleCellSelect");
}

// Takes one snapshot of everything the action states depend on, so that all of them are judged by
// the same moment. Nothing is changed apart from the clipboard cache; conditions not met keep the
// defaults of TConditions.
TDorvaneMainViewModel::TConditions TDorvaneMainViewModel::ComputeConditions() const
{
    TConditions c;
    // Unapplied design changes. Nearly every rule in EnableActions requires this to be false.
    c.M = FDesignModified;
    c.HasDatabases = FMetadataList && FMetadataList->Count() > 0;
    TDLSQLiteDatabaseExt* connection = FCurrentMetadata ? FCurrentMetadata->GetDatabase() : nullptr;
    c.HasDatabase = connection != nullptr;
    // The transaction facts are read only from a live connection. That is why there are two flags
    // for it: without a connection neither is set here, so neither Begin nor Commit can be derived
    // from the other's absence.
    if (connection) {
        const bool inTransaction = connection->InTransaction();
        c.InTransaction = inTransaction;
        c.NotInTransaction = !inTransaction;
        c.HasSavepoints = connection->SavepointCount() > 0;
        c.HasAttached = AttachedDatabaseCount(connection) > 0;
        // Text of blanks and line breaks does not count as SQL to run. As this stands inside the
        // connection check, a true value also implies a database.
        c.HasSelectedSQL = !FSelectedSQL.trimmed().isEmpty();
        c.HasCurrentLine = !FCurrentSQLLine.trimmed().isEmpty();
    }
    c.SQLTabSelected = FSelectedViewModel && IsWorkspaceTab(FSelectedViewModel, TWorkspaceTabKind::SQL);

    // The selection: counted by kind, and whether it all comes from one database.
    int selected = 0;
    const TDLSQLiteMetadata* owner = nullptr;
    // True until two items disagree. For items of databases A, A and B the first sets the owner,
    // the second agrees and the third turns this false.
    c.OneOwner = true;
    if (FSelection) {
        selected = FSelection->Count();
        for (int i = 0; i < selected; ++i) {
            TObject* item = FSelection->GetItem(i);
            if (const auto* table = dynamic_cast<const TSQLiteTableInfo*>(item)) {
                ++c.Tables;
                // Shadow tables and tables that are already STRICT count as tables but not as
                // convertible. Three selected tables with one STRICT among them give Tables 3 and
                // Convertible 2.
                if (!table->GetIsShadow() && !table->GetStrict())
                    ++c.Convertible;
            } else if (dynamic_cast<const TSQLiteVirtualTableInfo*>(item))
                ++c.VirtualTables;
            else if (dynamic_cast<const TSQLiteViewInfo*>(item))
                ++c.Views;
            if (dynamic_cast<const TMetadataBaseItem*>(item)) {
                const TDLSQLiteMetadata* itemOwner =
                    FMetadataList ? FMetadataList->MetadataOfObject(item) : nullptr;
                if (i == 0 || owner == nullptr)
                    owner = itemOwner;
                if (itemOwner != owner)
                    c.OneOwner = false;
            }
        }
    }
    // These two describe the current object, whereas the counters describe the selection; some
    // actions ask for one, some for the other, and deletion for both.
    c.CurrentIsTableLike = IsTableLike(FCurrentObject);
    c.CurrentIsObject = c.CurrentIsTableLike || dynamic_cast<const TSQLiteViewInfo*>(FCurrentObject);

    // A closed data set leaves all the record conditions at their defaults, so DataActive guards
    // what follows from them.
    if (FCurrentDataSet && FCurrentDataSet->Active()) {
        c.DataActive = true;
        c.HasRecords = FCurrentDataSet->RecordCount() > 0;
        c.Editing = FCurrentDataSet->State() == dsEdit || FCurrentDataSet->State() == dsInsert;
        c.CanModify = FCurrentDataSet->CanModify();
    }
    // Changing existing rows needs both a row and permission. Commands that add rows test
    // CanModify alone.
    c.CanModifyRecords = c.HasRecords && c.CanModify;
    c.UsableField = !IsRecordIndexField(FCurrentField);
    if (FCurrentField) {
        // Text, binary and memo types may hold JSON. The test is on the type and does not look
        // into the value.
        switch (FCurrentField->DataType()) {
        case ftString:
        case ftBytes:
        case ftVarBytes:
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftWideString:
        case ftWideMemo:
            c.JsonField = true;
            break;
        default:
            break;
        }
        // Narrower than the list above: a blob field allows both the JSON and the image editor, a
        // string field only the JSON one.
        c.ImageField = FCurrentField->DataType() == ftBlob || FCurrentField->DataType() == ftGraphic;
        // The numeric editor is offered only for a writable field, a condition that the other two
        // field flags do not include.
        c.NumericField = IsNumericFieldType(FCurrentField->DataType()) && !FCurrentField->ReadOnly();
    }
    QObject* grid = FCurrentGrid;
    QObject* focused = FActiveControl;
    c.FilterRow = grid && ReadFlag(grid, "IsFilterRowFocused");
    // The grid must say that it handles these keys and must also hold the focus. Otherwise a grid
    // in the background would take Copy and Paste away from the actions.
    c.GridKeys = grid && ReadFlag(grid, "HandlesClipboardKeys") && focused && IsInside(focused, grid);
    // The targets come from the focused control and are kept in the snapshot, so EnableActions
    // asks the same objects without finding them again.
    c.Edit = GetEditTarget(focused);
    c.FindTarget = GetFindTarget(focused);
    c.EditTarget = c.Edit != nullptr;
    c.TreeFocused = IsTreeListControl(focused);
    // Only where a search of the records can run: otherwise the find commands would do
    // nothing.
    c.DataSearchable = c.HasRecords && !c.M && !c.FilterRow && HasDataSearchTarget();
    // Find Next and Find Previous in the records need a text from an earlier search; Find itself
    // does not.
    c.SearchText = FDataSearch && !FDataSearch->SearchOptions.gsSearchText.isEmpty();
    // The sum equals the selection count only when each selected item is a table, virtual table or
    // view. Two tables and one index give 2 against 3, so nothing can be copied. An empty
    // selection is excluded by itself.
    c.CopyableItems = FSelection && selected > 0 && c.Tables + c.VirtualTables + c.Views == selected &&
                      !c.M && c.OneOwner && !c.EditTarget;
    // The clipboard is asked last, so it is not touched while a design is modified or a text
    // control has the focus.
    c.ObjectsOnClipboard = !c.M && !c.EditTarget && ObjectsOnClipboard();
    return c;
}

namespace {

// An action is usable only with a handler: a command not built yet shows disabled.
void Enable(TKivAction* action, bool value)
{
    // Null stands for an action that ResolveActions did not find.
    if (action)
        action->SetEnabled(value && action->OnExecute().Assigned());
}

void Show(TKivAction* action, bool value)
{
    if (action)
        action->SetVisible(value);
}

void Shortcut(TKivAction* action, TShortCut value)
{
    // The value 0 leaves the action without a shortcut.
    if (action)
        action->SetShortcut(value);
}

} // namespace

// Recomputes every action from one snapshot: first the stale connection is dropped, then come the
// conditions, captions, enabled states, visibility and shortcuts. It may be called directly or
// through QueueEnableActions, and repeated calls are harmless to the result.
void TDorvaneMainViewModel::EnableActions()
{
    // 1: a current database whose connection has gone is no longer current.
    if (FCurrentMetadata) {
        // ComputeConditions reads the transaction state through this connection, so a connection
        // that is no longer valid has to be dropped before it runs.
        TDLSQLiteDatabaseExt* connection = FCurrentMetadata->GetDatabase();
        if (!connection || !IsValidObject(connection, QStringLiteral("TDLSQLiteDatabaseExt"),
                                          QStringLiteral("TDorvaneMainViewModel.EnableActions")))
            SetCurrentMetadata(nullptr);
    }
    // 2
    FAsyncEnableActionsPending = false;
    // Counted before the check for an action list, so runs that had nothing to update are
    // included.
    ++FStats.Runs;
    if (!FActions)
        return;
    // 3-4
    const TConditions c = ComputeConditions();
    // Uses the snapshot already taken, which avoids counting the selection a second time.
    UpdateTableActionCaptions(c);

    // 5
    const TActionRefs& a = FRefs;
    const bool free = !c.M;
    for (TKivAction* action :
         {a.IntegrityCheck, a.Vacuum, a.VacuumInto, a.ReindexAllTables, a.DatabaseRefresh, a.FileRenameAlias,
          a.FileAttach, a.NewTable, a.NewView, a.NewVirtualTable, a.Savepoint})
        Enable(action, free && c.HasDatabase);
    // This rule and the next have no "free" because both conditions already include it.
    Enable(a.CopyItem, c.CopyableItems);
    Enable(a.PasteItem, c.ObjectsOnClipboard);
    for (TKivAction* action :
         {a.FileOpen, a.FileNew, a.FileOpenDemo, a.LoadExtension, a.BrowseExtensions, a.NewSQLTab,
          a.OpenSQLScript, a.SaveSQLScript, a.SaveSQLScriptAs, a.CloseSQLTabFromTab})
        Enable(action, free);
    Enable(a.FileClose, free && c.HasDatabases);
    Enable(a.FileCloseAll, free && c.HasDatabases);
    Enable(a.FileDetach, free && c.HasAttached);
    // Renaming concerns the one current object, while the next three act on the selected ones and
    // therefore go by the counters.
    Enable(a.RenameTable, free && c.CurrentIsTableLike);
    Enable(a.ReindexTable, free && c.Tables > 0);
    Enable(a.ConvertToStrict, free && c.Convertible > 0);
    Enable(a.EmptyTable, free && c.Tables + c.VirtualTables > 0);
    // Both a current object and a selected one are needed, as the caption is formed from the first
    // and the number from the second.
    const bool objects = c.CurrentIsObject && c.Tables + c.VirtualTables + c.Views > 0;
    // The Delete key belongs to this action, so it is held back unless the tree has the focus or
    // its menu is open. Pressing Delete elsewhere must not drop a table.
    Enable(a.DeleteItem, free && objects && (c.TreeFocused || FTreePopupMenuVisible));
    Enable(a.DeleteItemMenu, free && objects);
    // No test for a modified design: editing text has to work while the designer holds unapplied
    // changes.
    for (TKivAction* action : {a.CutText, a.CopyText, a.PasteText, a.SelectAllText, a.DeleteText})
        Enable(action, c.EditTarget);
    const IFindTarget* find = c.FindTarget.get();
    // Either the focused text control can search, or the records can. With no find target the
    // pointer is null and only the second half counts.
    Enable(a.Find, (find && find->CanFind()) || c.DataSearchable);
    Enable(a.FindNext, (find && find->CanFindNext()) || (c.DataSearchable && c.SearchText));
    Enable(a.FindPrev, (find && find->CanFindPrev()) || (c.DataSearchable && c.SearchText));
    // Replacing has no counterpart in the records, so only a text target can enable it.
    Enable(a.Replace, find && find->CanReplace());
    for (TKivAction* action : {a.FormatSQL, a.ExecuteSQL, a.ExecuteCurrentSQLStatement, a.ExplainQueryPlan})
        Enable(action, free && c.HasSelectedSQL);
    Enable(a.ExecuteCurrentSQLLine, free && c.HasCurrentLine);
    // While the first record of an empty data set is being inserted the count may still be 0;
    // Editing keeps the cell editors available then. The filter row holds no record, so it
    // excludes them.
    const bool cells = (c.HasRecords || c.Editing) && !c.FilterRow;
    Enable(a.RecordEditor, free && cells);
    // These editors work on a cell's value, so unlike the record editor they also need a field
    // other than the record index.
    for (TKivAction* action : {a.TextEditor, a.ValueInspector, a.HexEditor})
        Enable(action, free && cells && c.UsableField);
    Enable(a.JsonEditor, free && cells && c.JsonField && c.UsableField);
    Enable(a.ImageEditor, free && cells && c.ImageField && c.UsableField);
    Enable(a.NumericEditor, free && cells && c.NumericField);
    // All four change or copy existing rows, hence the condition that also asks for at least one
    // record.
    for (TKivAction* action : {a.SetCellsToValue, a.SetCellsToNull, a.DeleteSelectedRows, a.CloneRecord})
        Enable(action, free && c.CanModifyRecords && !c.FilterRow);
    // Needs no records: an empty but writable data set can be filled.
    Enable(a.GenerateRandomData, free && c.CanModify);
    Enable(a.SelectColumns, free && c.DataActive);
    Enable(a.ShowCustomFormatDialog, free && c.DataActive && !c.FilterRow);
    // While a cell is being edited, Copy and Paste belong to the cell's text and not to whole
    // records.
    Enable(a.CopyRecords, free && c.HasRecords && !c.FilterRow && !FIsGridEditing);
    Enable(a.PasteRecords, free && c.CanModify && !c.FilterRow && !FIsGridEditing);
    Enable(a.UnloadExtension, free && FCurrentExtension);
    Enable(a.BeginTransaction, free && c.NotInTransaction);
    Enable(a.Commit, free && c.InTransaction);
    Enable(a.Rollback, free && c.InTransaction);
    Enable(a.ReleaseSavepoint, free && c.HasSavepoints);
    Enable(a.RollbackToSavepoint, free && c.HasSavepoints);
    Enable(a.CloseSQLTab, free && c.SQLTabSelected);
    Enable(a.CloseOtherSQLTabsFromTab, free && CanCloseOtherSQLTabs());
    // HasDatabase is tested first and guarantees that the metadata and its connection exist when
    // the file name is read.
    const bool fileDatabase = c.HasDatabase && IsFileDatabase(FCurrentMetadata->GetDatabase()->FileName());
    // A database-bound extension is tied to a file name, so an in-memory database is excluded. An
    // extension with its Auto flag set is excluded as well.
    Enable(a.ExtensionForDatabase, free && FCurrentExtension && c.HasDatabase &&
                                       !ReadFlag(FCurrentExtension, "Auto") && fileDatabase);

    // 6
    for (TKivAction* action :
         {a.RecordEditor, a.TextEditor, a.JsonEditor, a.NumericEditor, a.ValueInspector, a.ImageEditor,
          a.HexEditor, a.SetCellsToValue, a.SetCellsToNull, a.DeleteSelectedRows, a.GenerateRandomData,
          a.PasteRecords, a.CopyRecords, a.CloneRecord})
        Show(action, !c.FilterRow);

    // 7
    if (a.ExtensionForDatabase)
        a.ExtensionForDatabase->SetCaption(ExtensionInProfile(c.HasDatabase)
                                               ? QStringLiteral("Do Not Load With This Database")
                                               : QStringLiteral("Load With This Database"));

    // 8: while a grid or editor takes these keys itself, the actions let them through.
    const bool clear = c.FilterRow || FIsGridEditing || c.GridKeys;
    // Each of these keys is shared by three actions, one each for records, text and schema
    // objects. They are cleared and given back together, so none of the three keeps the key while
    // the grid wants it.
    for (TKivAction* action : {a.DeleteSelectedRows, a.DeleteItem, a.DeleteText})
        Shortcut(action, clear ? 0 : ShortcutDelete);
    for (TKivAction* action : {a.CopyRecords, a.CopyText, a.CopyItem})
        Shortcut(action, clear ? 0 : ShortcutCopy);
    for (TKivAction* action : {a.PasteRecords, a.PasteText, a.PasteItem})
        Shortcut(action, clear ? 0 : ShortcutPaste);
    Shortcut(a.CutText, clear ? 0 : ShortcutCut);
}

// Tells whether the selected extension is in the profile of the current database. No service, no
// profile list or no selection all mean no.
bool TDorvaneMainViewModel::ExtensionInProfile(bool hasDatabase) const
{
    // The flag must come from a snapshot with a live connection, because the metadata is
    // dereferenced below without another check.
    if (!FCurrentExtension || !hasDatabase)
        return false;
    const std::shared_ptr<IDorvaneDbCacheSettings> settings = FindService<IDorvaneDbCacheSettings>();
    const TExtensionProfileList* profiles = settings ? settings->GetExtensionProfiles() : nullptr;
    if (!profiles)
        return false;
    // The match is on three parts: database file, extension file and entry point. The same library
    // with another entry point is therefore another entry.
    return profiles->Contains(FCurrentMetadata->GetDatabase()->FileName(),
                              FCurrentExtension->property("FileName").toString(),
                              FCurrentExtension->property("EntryPoint").toString());
}

// For callers without a snapshot; it computes the conditions afresh and changes nothing but
// captions.
void TDorvaneMainViewModel::UpdateTableActionCaptions()
{
    UpdateTableActionCaptions(ComputeConditions());
}

void TDorvaneMainViewModel::UpdateTableActionCaptions(const TConditions& c)
{
    const TActionRefs& a = FRefs;
    const bool tableLike = IsTableLike(FCurrentObject);
    const QString name = ObjectName(FCurrentObject);
    // Adds the name only for tables and virtual tables. With table Orders current the text is
    // "Rename Table Orders"; with a view current it stays "Rename Table".
    const auto named = [&](const QString& text) { return tableLike ? text + QLatin1Char(' ') + name : text; };
    if (a.RenameTable)
        a.RenameTable->SetCaption(named(QStringLiteral("Rename Table")));
    // Chooses the text by the number of ordinary tables selected: 0 gives "Reindex Table", 1 gives
    // "Reindex Table Orders", 3 gives "Reindex Selected Tables". The name is that of the current
    // object.
    const auto byTables = [&](TKivAction* action, const QString& one, const QString& many) {
        if (!action)
            return;
        if (c.Tables == 0)
            action->SetCaption(one);
        else if (c.Tables == 1)
            action->SetCaption(named(one));
        else
            action->SetCaption(many);
    };
    byTables(a.ReindexTable, QStringLiteral("Reindex Table"), QStringLiteral("Reindex Selected Tables"));
    byTables(a.EmptyTable, QStringLiteral("Empty Table"), QStringLiteral("Empty Selected Tables"));
    if (a.ConvertToStrict)
        a.ConvertToStrict->SetCaption(c.Convertible >= 2
                                          ? QStringLiteral("Convert Selected Tables to STRICT...")
                                          : QStringLiteral("Convert to STRICT..."));
    if (a.DeleteItem) {
        // The number decides before the type does, so a mixed selection of a table and a view
        // reads "Delete Selected Objects". A single virtual table is called a table.
        const int count = c.Tables + c.Views + c.VirtualTables;
        QString caption = QStringLiteral("Delete");
        if (count >= 2)
            caption = QStringLiteral("Delete Selected Objects");
        else if (count == 1 && tableLike)
            caption = QStringLiteral("Delete Table ") + name;
        else if (count == 1 && dynamic_cast<const TSQLiteViewInfo*>(FCurrentObject))
            caption = QStringLiteral("Delete View ") + name;
        a.DeleteItem->SetCaption(caption);
        if (a.DeleteItemMenu)
            a.DeleteItemMenu->SetCaption(caption);
    }
}

// --- Status texts ----------------------------------------------------------------

void TDorvaneMainViewModel::UpdateStatusTexts()
{
    UpdateItemStatus();
    UpdateDatabaseStatus();
}

void TDorvaneMainViewModel::UpdateItemStatus()
{
    // The name is empty whenever the object is not a metadata item, and the final branch then
    // clears the whole text, also for null.
    const QString name = ObjectName(FCurrentObject);
    if (dynamic_cast<const TSQLiteTableInfo*>(FCurrentObject))
        SetItemDescription(QStringLiteral("Table: ") + name);
    else if (dynamic_cast<const TSQLiteViewInfo*>(FCurrentObject))
        SetItemDescription(QStringLiteral("View: ") + name);
    else if (dynamic_cast<const TSQLiteVirtualTableInfo*>(FCurrentObject))
        SetItemDescription(QStringLiteral("Virtual Table: ") + name);
    else
        SetItemDescription(QString());
}

void TDorvaneMainViewModel::UpdateDatabaseStatus()
{
    TDLSQLiteDatabaseExt* connection = FCurrentMetadata ? FCurrentMetadata->GetDatabase() : nullptr;
    // The database text states that there is none, while the file text is emptied, so nothing of
    // the last database remains.
    if (!connection) {
        SetDatabaseDescription(QStringLiteral("No database"));
        SetFileDescription(QString());
        return;
    }
    QString description = QStringLiteral("Database: ") + connection->AliasName();
    // Read-only is asked of a connected database alone; a closed one is shown by its alias without
    // the addition.
    if (connection->Connected() && connection->GetDatabaseReadOnly(QStringLiteral("main")))
        description += QStringLiteral(" (read-only)");
    SetDatabaseDescription(description);
    const QString file = connection->FileName();
    SetFileDescription(QStringLiteral("File: ") +
                       (file.compare(QStringLiteral(":memory:"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("<none>")
                            : file));
}

void TDorvaneMainViewModel::UpdateRecordNumberStatus()
{
    // The position is known only for SQL data sets. Another kind, a closed one, or results shown
    // in some other way than as a grid empties the text.
    auto* query = dynamic_cast<TDLSQLDataSet*>(FCurrentDataSet);
    const std::shared_ptr<IUISettings> settings = FindService<IUISettings>();
    if (!query || !query->Active() || !settings || settings->GetShowResults() != srGrid) {
        SetRecordNumberStatus(QString());
        return;
    }
    // The total is certain only after the last row was fetched. With 200 rows read so far and the
    // cursor on the fifth, the text is "Record 5 of at least 200"; once the end is reached it
    // becomes "Record 5 of 200".
    if (query->EofReached())
        SetRecordNumberStatus(
            QStringLiteral("Record %1 of %2").arg(query->RecNo()).arg(query->RecordCount()));
    else
        SetRecordNumberStatus(
            QStringLiteral("Record %1 of at least %2").arg(query->RecNo()).arg(query->LastRecNo()));
}

void TDorvaneMainViewModel::SetQueryStatusReady()
{
    // The same text that SetDesignModified shows when the changes are gone.
    SetQueryStatus(QStringLiteral("Ready"));
}

void TDorvaneMainViewModel::DataSetChanged(TObject* /*Sender*/)
{
    // Both calls only queue work, so scrolling through many rows does not recompute the actions
    // inside each data set event.
    try {
        QueueEnableActions();
        QueueRecordNumberStatus();
    } catch (...) {
        // A notice from a data set must never break the operation that raised it.
    }
}

void TDorvaneMainViewModel::AfterExecuteSQL(TObject* /*Sender*/, const QString& SQL)
{
    // Nothing is refreshed while the list applies changes of its own; the statements seen then are
    // part of that operation.
    if (FMetadataList && !FMetadataList->ApplyingChanges()) {
        TSQLiteParser parser;
        parser.SetSQL(SQL);
        // A rollback can take back a schema change and ALTER makes one, so in both cases an open
        // designer may show an outdated definition.
        if ((parser.IsRollbackSQL() || parser.IsAlterSQL()) && FAsync)
            FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewModel::RefreshDesignSource), toIfNotQueued);
    }
    // Done for any statement, because SQL typed by the user can begin or end a transaction and so
    // change which commands apply.
    QueueEnableActions();
}

void TDorvaneMainViewModel::RefreshDesignSource()
{
    TViewModel* design = FindViewModel(TWorkspaceTabKind::Design);
    // A modified design is left alone, since loading its source again would discard the user's
    // edits.
    if (!design || design->property("Modified").toBool())
        return;
    const QVariant source = design->property("SourceObject");
    // Null goes in between so that giving back the same object counts as a change and the designer
    // reads it again.
    design->setProperty("SourceObject", QVariant::fromValue<QObject*>(nullptr));
    design->setProperty("SourceObject", source);
}

// --- Selection setters ---------------------------------------------------------------

void TDorvaneMainViewModel::SetCurrentMetadata(TDLSQLiteMetadata* value)
{
    // An unchanged value ends here without a notice, which also stops two bound sides from setting
    // each other in turn.
    if (value == FCurrentMetadata)
        return;
    // Stored before the notice goes out, so a listener that reads the property back gets the new
    // value. The other selection setters keep the same order.
    FCurrentMetadata = value;
    NotifyPropertyChanged(QStringLiteral("CurrentMetadata"));
    QueueEnableActions();
    QueueStatusTexts();
}

void TDorvaneMainViewModel::SetCurrentObject(TObject* value)
{
    if (value == FCurrentObject)
        return;
    FCurrentObject = value;
    NotifyPropertyChanged(QStringLiteral("CurrentObject"));
    // Captions as well as states depend on the current object, and EnableActions updates both; the
    // status bar is queued apart from it.
    QueueEnableActions();
    QueueStatusTexts();
}

QObject* TDorvaneMainViewModel::GetCurrentObjectObject() const
{
    // A cast across to the other base class; objects that are not QObjects give null.
    return dynamic_cast<QObject*>(FCurrentObject);
}

void TDorvaneMainViewModel::SetCurrentObjectObject(QObject* value)
{
    // A QObject that is not also a TObject arrives as null and so clears the current object.
    SetCurrentObject(dynamic_cast<TObject*>(value));
}

// Expects a data set that is not null, and must be paired with UnhookDataSet. All the listeners
// are registered under this view model as their owner.
void TDorvaneMainViewModel::HookDataSet(TDataSet* dataSet)
{
    RegisterSmartReference(dataSet);
    const auto changed = [this](TDataSet* sender) { DataSetChanged(sender); };
    for (TDataSetEventKind kind : {TDataSetEventKind::AfterOpen, TDataSetEventKind::AfterClose,
                                   TDataSetEventKind::AfterPost, TDataSetEventKind::AfterRefresh})
        dataSet->AddEventListener(this, kind, changed);
    // Scrolling and the record count matter only for the position text, which
    // UpdateRecordNumberStatus shows for this type alone. Other data sets are spared these
    // frequent events.
    if (dynamic_cast<TDLSQLDataSet*>(dataSet)) {
        dataSet->AddEventListener(this, TDataSetEventKind::AfterScroll, changed);
        dataSet->AddEventListener(this, TDataSetEventKind::RecordCountChanged, changed);
    }
}

void TDorvaneMainViewModel::UnhookDataSet(TDataSet* dataSet)
{
    // Removal goes by owner, so it covers whatever kinds HookDataSet registered and needs no list
    // of its own.
    dataSet->RemoveEventListeners(this);
}

void TDorvaneMainViewModel::SetCurrentDataSet(TDataSet* value)
{
    if (value == FCurrentDataSet)
        return;
    // The old data set is released before the field changes. Otherwise its events would go on
    // queueing updates after it stopped being current, and selecting it again would register the
    // listeners twice.
    if (FCurrentDataSet)
        UnhookDataSet(FCurrentDataSet);
    FCurrentDataSet = value;
    if (value)
        HookDataSet(value);
    NotifyPropertyChanged(QStringLiteral("CurrentDataSet"));
    QueueEnableActions();
    // A new data set brings no scroll event by itself, so the position text has to be asked for
    // here.
    QueueRecordNumberStatus();
}

void TDorvaneMainViewModel::SetCurrentField(TField* value)
{
    if (value == FCurrentField)
        return;
    FCurrentField = value;
    if (value)
        RegisterSmartReference(value);
    NotifyPropertyChanged(QStringLiteral("CurrentField"));
    // The field's type decides which cell editors are offered, so moving to another column needs a
    // new run.
    QueueEnableActions();
}

void TDorvaneMainViewModel::SetCurrentGrid(QObject* value)
{
    if (value == FCurrentGrid)
        return;
    FCurrentGrid = value;
    NotifyPropertyChanged(QStringLiteral("CurrentGrid"));
}

void TDorvaneMainViewModel::SetCurrentExtension(QObject* value)
{
    if (value == FCurrentExtension)
        return;
    FCurrentExtension = value;
    NotifyPropertyChanged(QStringLiteral("CurrentExtension"));
    // Unloading, the profile command and that command's caption all depend on the selected
    // extension.
    QueueEnableActions();
}

// The three SQL texts follow the selected tab: an SQL tab supplies its own, and any other tab or
// null empties them.
void TDorvaneMainViewModel::SetSelectedViewModel(TViewModel* value)
{
    if (value == FSelectedViewModel)
        return;
    FSelectedViewModel = value;
    NotifyPropertyChanged(QStringLiteral("SelectedViewModel"));
    const bool sqlTab = value && IsWorkspaceTab(value, TWorkspaceTabKind::SQL);
    if (sqlTab) {
        SetSQL(value->property("SQL").toString());
        SetSelectedSQL(value->property("SelectedSQL").toString());
        SetCurrentSQLLine(value->property("CurrentSQLLine").toString());
    } else {
        // Emptying the texts is what disables the execute and format commands outside an SQL tab,
        // as their conditions look only at these strings.
        SetSQL(QString());
        SetSelectedSQL(QString());
        SetCurrentSQLLine(QString());
    }
    // Ctrl+S belongs to the script only while an SQL tab is in front. This key is managed here and
    // not in step 8 of EnableActions.
    Shortcut(FRefs.SaveSQLScript, sqlTab ? ShortcutSave : 0);
    QueueEnableActions();
}

void TDorvaneMainViewModel::SetSelection(TKivObjectListBase* value)
{
    // There is no test for an equal value: the same list passed again still queues a run, which
    // counts its items anew.
    FSelection = value;
    QueueEnableActions();
}

void TDorvaneMainViewModel::SetSQL(const QString& value)
{
    // SetAndNotify answers whether the value changed, so an equal text costs no further run. The
    // next two setters work the same way.
    if (SetAndNotify(FSQL, value, QStringLiteral("SQL")))
        QueueEnableActions();
}

void TDorvaneMainViewModel::SetSelectedSQL(const QString& value)
{
    if (SetAndNotify(FSelectedSQL, value, QStringLiteral("SelectedSQL")))
        QueueEnableActions();
}

void TDorvaneMainViewModel::SetCurrentSQLLine(const QString& value)
{
    if (SetAndNotify(FCurrentSQLLine, value, QStringLiteral("CurrentSQLLine")))
        QueueEnableActions();
}

void TDorvaneMainViewModel::SetActiveControl(QObject* value)
{
    if (value == FActiveControl)
        return;
    FActiveControl = value;
    NotifyPropertyChanged(QStringLiteral("ActiveControl"));
    // The focused control determines the edit target, the find target, the tree focus and who owns
    // the clipboard keys, so each change of focus asks for a run.
    QueueEnableActions();
}

void TDorvaneMainViewModel::SetIsGridEditing(bool value)
{
    // Starting or ending a cell edit moves Delete, Copy, Paste and Cut between the actions and the
    // editor.
    if (SetAndNotify(FIsGridEditing, value, QStringLiteral("IsGridEditing")))
        QueueEnableActions();
}

void TDorvaneMainViewModel::SetDesignModified(bool value)
{
    // Only a real change goes on, so further edits to a modified design do not overwrite a status
    // text that was set in the meantime.
    if (!SetAndNotify(FDesignModified, value, QStringLiteral("DesignModified")))
        return;
    SetQueryStatus(value ? QStringLiteral("Modified - click apply to save changes.")
                         : QStringLiteral("Ready"));
    QueueEnableActions();
}

void TDorvaneMainViewModel::SetLastPopupTab(QObject* value)
{
    if (value == FLastPopupTab)
        return;
    FLastPopupTab = value;
    NotifyPropertyChanged(QStringLiteral("LastPopupTab"));
    // Called directly and not queued, so the states are up to date when the setter returns.
    EnableActions();
}

void TDorvaneMainViewModel::SetCellSelect(bool value)
{
    if (!SetAndNotify(FCellSelect, value, QStringLiteral("CellSelect")))
        return;
    // The caption names the mode that a click would switch to, not the present one: with cell
    // select on, it offers row select.
    if (FRefs.ToggleCellSelect)
        FRefs.ToggleCellSelect->SetCaption(value ? QStringLiteral("Switch to Row Select Mode")
                                                 : QStringLiteral("Switch to Cell Select Mode"));
}

void TDorvaneMainViewModel::TreePopupMenuPopup(TObject* /*Sender*/)
{
    // The flag has to be set before the run, as it lets Delete be enabled in the menu although the
    // tree may have lost the focus.
    FTreePopupMenuVisible = true;
    EnableActions();
}

void TDorvaneMainViewModel::TreePopupMenuCloseUp(TObject* /*Sender*/)
{
    // Only the flag goes back; the action states follow at the next run of EnableActions.
    FTreePopupMenuVisible = false;
}

void TDorvaneMainViewModel::ShowCurrentObjectInDesigner(TObject* /*Sender*/) {}

void TDorvaneMainViewModel::ViewDestroy(TObject* /*Sender*/) {}

void TDorvaneMainViewModel::EditorCancelChanges(TObject* /*Sender*/)
{
    TViewModel* design = FindViewModel(TWorkspaceTabKind::Design);
    if (!design || !FMetadataList)
        return;
    // The object is taken from the metadata list, and setting it as the source is how the designer
    // goes back to the stored definition.
    QObject* current = dynamic_cast<QObject*>(FMetadataList->GetCurrentObject());
    design->setProperty("SourceObject", QVariant::fromValue(current));
    // With no object left the class name would still describe the last one, so it is emptied too.
    if (!current)
        design->setProperty("SourceClass", QString());
}

void TDorvaneMainViewModel::GridDblClick(TObject* Sender)
{
    // A double click in the filter row belongs to the filter. A sender that is not a QObject gives
    // null, which ReadFlag answers with false.
    if (!FDblClickOpensRecordEditor || ReadFlag(dynamic_cast<QObject*>(Sender), "IsFilterRowFocused"))
        return;
    // Without the action or its handler the double click does nothing.
    if (TKivAction* editor = FRefs.RecordEditor; editor && editor->OnExecute().Assigned())
        editor->OnExecute()(editor);
}

// --- Status and display properties ---------------------------------------------------

void TDorvaneMainViewModel::SetQueryStatus(const QString& value)
{
    // This setter and those down to SetSupportsEncryptionV2 only store and notify. They queue no
    // action run, because ComputeConditions itself reads none of their fields.
    SetAndNotify(FQueryStatus, value, QStringLiteral("QueryStatus"));
}
void TDorvaneMainViewModel::SetRecordNumberStatus(const QString& value)
{
    SetAndNotify(FRecordNumberStatus, value, QStringLiteral("RecordNumberStatus"));
}
void TDorvaneMainViewModel::SetRowsAffectedStatus(const QString& value)
{
    SetAndNotify(FRowsAffectedStatus, value, QStringLiteral("RowsAffectedStatus"));
}
void TDorvaneMainViewModel::SetDatabaseDescription(const QString& value)
{
    SetAndNotify(FDatabaseDescription, value, QStringLiteral("DatabaseDescription"));
}
void TDorvaneMainViewModel::SetItemDescription(const QString& value)
{
    SetAndNotify(FItemDescription, value, QStringLiteral("ItemDescription"));
}
void TDorvaneMainViewModel::SetFileDescription(const QString& value)
{
    SetAndNotify(FFileDescription, value, QStringLiteral("FileDescription"));
}
void TDorvaneMainViewModel::SetDriverDescription(const QString& value)
{
    SetAndNotify(FDriverDescription, value, QStringLiteral("DriverDescription"));
}
void TDorvaneMainViewModel::SetShowImages(bool value)
{
    SetAndNotify(FShowImages, value, QStringLiteral("ShowImages"));
}
void TDorvaneMainViewModel::SetDblClickOpensRecordEditor(bool value)
{
    // GridDblClick reads this flag at each double click, so a change takes effect at once.
    SetAndNotify(FDblClickOpensRecordEditor, value, QStringLiteral("DblClickOpensRecordEditor"));
}
void TDorvaneMainViewModel::SetHorzAlignment(TKivHorzAlignment value)
{
    SetAndNotify(FHorzAlignment, value, QStringLiteral("HorzAlignment"));
}
void TDorvaneMainViewModel::SetVertAlignment(TKivVertAlignment value)
{
    SetAndNotify(FVertAlignment, value, QStringLiteral("VertAlignment"));
}
void TDorvaneMainViewModel::SetSupportsEncryption(bool value)
{
    // Decides whether OpenDatabase may ask for a key; without it an unreadable file is reported
    // directly.
    SetAndNotify(FSupportsEncryption, value, QStringLiteral("SupportsEncryption"));
}
void TDorvaneMainViewModel::SetSupportsEncryptionV2(bool value)
{
    // Decides whether AttachDatabase goes on to keys after its first attempt without one.
    SetAndNotify(FSupportsEncryptionV2, value, QStringLiteral("SupportsEncryptionV2"));
}

// --- Settings mirrors ------------------------------------------------------------------

namespace {

// Changes one field of the shared storage settings: the whole record is copied, altered and handed
// back, so the other fields keep their values.
template <class F>
void ChangeStorage(F change)
{
    TSQLiteStorageSettings settings = *SQLiteStorageSettings();
    change(settings);
    SetSQLiteStorageSettings(settings);
}

} // namespace

TTimeType TDorvaneMainViewModel::TimeType() const
{
    // The view model holds no copy of this value. The shared settings are the only place it lives,
    // so a change made elsewhere is seen here as well.
    return SQLiteStorageSettings()->TimeType;
}
void TDorvaneMainViewModel::SetTimeType(TTimeType value)
{
    // Compared through the getter, since there is no field to compare with. An equal value neither
    // writes the settings nor sends a notice.
    if (value == TimeType())
        return;
    ChangeStorage([value](TSQLiteStorageSettings& s) { s.TimeType = value; });
    NotifyPropertyChanged(QStringLiteral("TimeType"));
}
TNumTimeType TDorvaneMainViewModel::NumTimeType() const
{
    return SQLiteStorageSettings()->NumTimeType;
}
void TDorvaneMainViewModel::SetNumTimeType(TNumTimeType value)
{
    if (value == NumTimeType())
        return;
    ChangeStorage([value](TSQLiteStorageSettings& s) { s.NumTimeType = value; });
    NotifyPropertyChanged(QStringLiteral("NumTimeType"));
}
TGuidType TDorvaneMainViewModel::GuidType() const
{
    return SQLiteStorageSettings()->GuidType;
}
void TDorvaneMainViewModel::SetGuidType(TGuidType value)
{
    if (value == GuidType())
        return;
    ChangeStorage([value](TSQLiteStorageSettings& s) { s.GuidType = value; });
    NotifyPropertyChanged(QStringLiteral("GuidType"));
}
QString TDorvaneMainViewModel::BooleanTrueValues() const
{
    return SQLiteStorageSettings()->BooleanTrueValues;
}
void TDorvaneMainViewModel::SetBooleanTrueValues(const QString& value)
{
    if (value == BooleanTrueValues())
        return;
    // Capturing by reference is enough because ChangeStorage calls the function before it returns.
    ChangeStorage([&value](TSQLiteStorageSettings& s) { s.BooleanTrueValues = value; });
    NotifyPropertyChanged(QStringLiteral("BooleanTrueValues"));
}
QString TDorvaneMainViewModel::BooleanFalseValues() const
{
    return SQLiteStorageSettings()->BooleanFalseValues;
}
void TDorvaneMainViewModel::SetBooleanFalseValues(const QString& value)
{
    if (value == BooleanFalseValues())
        return;
    ChangeStorage([&value](TSQLiteStorageSettings& s) { s.BooleanFalseValues = value; });
    NotifyPropertyChanged(QStringLiteral("BooleanFalseValues"));
}
int TDorvaneMainViewModel::MaxBlobSize() const
{
    // A global of its own and not part of the storage settings, so its setter assigns it directly
    // without ChangeStorage.
    return GlobalMaxBlobSize;
}
void TDorvaneMainViewModel::SetMaxBlobSize(int value)
{
    if (value == GlobalMaxBlobSize)
        return;
    GlobalMaxBlobSize = value;
    NotifyPropertyChanged(QStringLiteral("MaxBlobSize"));
}
int TDorvaneMainViewModel::TabWidth() const
{
    return IndentWidth;
}
void TDorvaneMainViewModel::SetTabWidth(int value)
{
    if (value == IndentWidth)
        return;
    IndentWidth = value;
    NotifyPropertyChanged(QStringLiteral("TabWidth"));
}

void TDorvaneMainViewModel::SetQuoteChars(TQuoteChars value)
{
    if (value == FQuoteChars)
        return;
    FQuoteChars = value;
    // Any value other than double quotes selects brackets.
    SetIdentifierQuoteStyle(value == qcDoubleQuotes ? TIdentifierQuoteStyle::DoubleQuotes
                                                    : TIdentifierQuoteStyle::Brackets);
    // The change script contains quoted identifiers, so it has to be built again after the style
    // is set, not before.
    RefreshDesignChangeScript();
}

void TDorvaneMainViewModel::SetCapitalization(TCapitalization value)
{
    if (value == FCapitalization)
        return;
    FCapitalization = value;
    // Keywords and built-in function names follow one setting, and both must be in place before
    // the script is rebuilt.
    KeywordCapitalization = value;
    FunctionCapitalization = value;
    RefreshDesignChangeScript();
}

bool TDorvaneMainViewModel::RestoreQuotingStyle() const
{
    // The leading colons reach the global variable; without them the name would mean this method.
    return ::RestoreQuotingStyle;
}
void TDorvaneMainViewModel::SetRestoreQuotingStyle(bool value)
{
    if (value == ::RestoreQuotingStyle)
        return;
    ::RestoreQuotingStyle = value;
    RefreshDesignChangeScript();
}
TTableRestructureMode TDorvaneMainViewModel::TableRestructureMode() const
{
    // The mode is kept as a single Boolean, so there are exactly two answers and the setter turns
    // the value back into it.
    return AlwaysRebuildTables ? trmRebuild : trmAlterTable;
}
void TDorvaneMainViewModel::SetTableRestructureMode(TTableRestructureMode value)
{
    if (value == TableRestructureMode())
        return;
    AlwaysRebuildTables = value == trmRebuild;
    RefreshDesignChangeScript();
}

void TDorvaneMainViewModel::SetSortDatabases(bool value)
{
    if (value == FSortDatabases)
        return;
    FSortDatabases = value;
    // Sorting happens at the moment of switching on. Switching off leaves the databases in their
    // present order.
    if (value && FMetadataList)
        FMetadataList->AlphaSort();
}

TKivObjectListBase* TDorvaneMainViewModel::GetTypeMappingsObject() const
{
    // A borrowed pointer: the view model goes on owning the list.
    return FTypeMappings.get();
}
void TDorvaneMainViewModel::SetTypeMappingsObject(TKivObjectListBase* value)
{
    // A list of another type becomes null in the cast, and SetTypeMappings then changes nothing.
    SetTypeMappings(dynamic_cast<TDLTypeMappingsExt*>(value));
}
TKivObjectListBase* TDorvaneMainViewModel::GetFileAssociationsObject() const
{
    return FFileAssociations.get();
}
void TDorvaneMainViewModel::SetFileAssociationsObject(TKivObjectListBase* value)
{
    SetFileAssociations(dynamic_cast<TFileAssociationList*>(value));
}

// Copies the mappings, hands them to each open connection and refreshes its model, then restores
// the selection. The caller keeps its list, which is not altered.
void TDorvaneMainViewModel::SetTypeMappings(const TDLTypeMappingsExt* value)
{
    if (!value || !FTypeMappings)
        return;
    // The own copy is kept sorted; a list that differs only in its order is the same.
    TOwned<TDLTypeMappingsExt> sorted(new TDLTypeMappingsExt);
    sorted->Assign(*value);
    sorted->Sort();
    // Equal lists end here, which spares a refresh of every open database.
    if (ComparePublishedProperties(sorted.get(), FTypeMappings.get()))
        return;
    FTypeMappings->BeginUpdate();
    try {
        FTypeMappings->Assign(*sorted);
    } catch (...) {
        // BeginUpdate and EndUpdate must balance on the error path as well, or the list would stay
        // in its updating state.
        FTypeMappings->EndUpdate();
        throw;
    }
    FTypeMappings->EndUpdate();
    QString alias;
    QString item;
    // The selection is remembered by names, which still mean something after the refresh, and is
    // restored on both ways out.
    FMetadataList->GetCurrentItemName(alias, item);
    try {
        for (int i = 0; i < FMetadataList->Count(); ++i) {
            TDLSQLiteMetadata* model = FMetadataList->Items(i);
            TDLSQLiteDatabaseExt* connection = FMetadataList->DatabaseAt(i);
            if (!model || !connection)
                continue;
            // Each connection is given the mappings before its model is refreshed, so the refresh
            // already works with the new ones.
            TDLTypeMappings mappings;
            FTypeMappings->AssignTo(mappings);
            connection->SetTypeMappings(mappings);
            model->Refresh();
        }
    } catch (...) {
        // After an error the databases handled so far keep the new mappings, and the change event
        // is not raised.
        FMetadataList->SelectItem(alias, item);
        throw;
    }
    FMetadataList->SelectItem(alias, item);
    if (OnTypeMappingsChanged.Assigned())
        OnTypeMappingsChanged(this);
}

void TDorvaneMainViewModel::SetFileAssociations(const TFileAssociationList* value)
{
    if (!FFileAssociations)
        return;
    CopyOwnedList(*FFileAssociations, value);
    // Applied after the copy, so the associations work from the new list together with the default
    // extensions from the settings.
    FFileAssociations->Apply(DorvaneBaseSettings()->GetDefaultDBExtensions());
}

namespace {

// A name with a folder part must exist as given; a bare name in the program's folder.
bool LibraryFileExists(const QString& name)
{
    // "libs/engine.dll" is looked up as written, relative to the current folder; "engine.dll"
    // alone is looked up beside the program.
    if (name.isEmpty())
        return false;
    const QFileInfo info(name);
    if (name.contains(QLatin1Char('/')))
        return info.exists();
    return QFileInfo::exists(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name);
}

} // namespace

// Swaps the SQLite library while the program runs: everything open is remembered and closed, the
// new library is loaded, and the databases are opened again. The order of the steps matters
// throughout.
void TDorvaneMainViewModel::SetSQLiteLibrary(const QString& value)
{
    // A file that does not exist is turned away before anything is closed, so the present library
    // and databases stay in use.
    if (value == FSQLiteLibrary || !LibraryFileExists(value))
        return;
    FSQLiteLibrary = value;
    QString alias;
    QString item;
    FMetadataList->GetCurrentItemName(alias, item);
    // Runs on leaving the method, also through an exception. The two strings are declared before
    // it, so they still exist when it does.
    const TScopeExit reselect([&] { FMetadataList->SelectItem(alias, item); });
    // Extensions and databases are recorded while they are still there; after the closing there
    // would be nothing left to record.
    StoreAutoExtensions();
    RememberOpenDatabases();
    // Connections hold handles of the old library, so they must be gone before another one takes
    // its place.
    FMetadataList->CloseAllDatabases();
    TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
    driver->sqlite3drv_load_library(value);
    // Registered before the databases come back, so that the reopened connections get the
    // extensions.
    LoadAutoExtensions();
    ReopenDatabases();
    UpdateDriverDescription();
    QueueEnableActions();
}

void TDorvaneMainViewModel::ReopenDatabases()
{
    // The full reopening (keys, layouts, extensions) belongs with start-up's; here each
    // remembered file comes back under its alias with its attached files.
    const TDbCache* cache = DorvaneDbCacheSettings()->GetDbCache();
    if (!cache)
        return;
    for (int i = 0; i < cache->Count(); ++i) {
        const TDbCacheItem* entry = cache->Items(i);
        if (!entry)
            continue;
        const QString file = entry->FileName();
        // A file that has disappeared since is passed over without a message. An in-memory
        // database has no file to look for and comes back empty.
        if (file != QStringLiteral(":memory:") && !QFileInfo::exists(file))
            continue;
        // Each database has its own try, so one that fails is reported and the next is still
        // opened.
        try {
            // Goes to the list directly and not through OpenDatabaseFile: the alias is already
            // known, and reopening must not reorder the recent files.
            TDLSQLiteMetadata* model =
                FMetadataList->OpenDatabase(file, entry->AliasName(), entry->OpenReadOnly(),
                                            SQLLiteralToBytes(entry->EncryptionKey()), nullptr);
            // Files are attached only once their main database is open. An attachment that fails
            // ends the remaining ones of this entry, while the main database stays open.
            if (TDLSQLiteDatabaseExt* connection = model ? model->GetDatabase() : nullptr)
                for (int j = 0; j < entry->DbItems()->Count(); ++j)
                    if (const TDbItem* attached = entry->DbItems()->Items(j))
                        connection->Attach(attached->FileName(), attached->AliasName(),
                                           SQLLiteralToBytes(attached->EncryptionKey()));
        } catch (...) {
            HandleCurrentException();
        }
    }
}
