// The main window's actions and the ten menu models, as tables.
#include "Dorvane.MainViewModel.h"

#include "Dorvane.EditTarget.h"
#include "Dorvane.FindTarget.h"
#include "Dorvane.HelpAboutViewModel.h"
#include "Dorvane.MetadataList.h"
#include "Kiv.DBGrid.Clipboard.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.UI.MapFields.Intf.h"
#include "Kiv.UI.ViewFactory.h"

#include <QFont>

#include <array>
#include <utility>

namespace {

// Holds the main window's actions and menus as constant tables, turns the tables into live
// objects, and carries out part of the actions. CreateActions fills the action list and attaches
// handlers by action name; FillMenu builds one menu from one table whose rows refer to actions by
// the same names, so a rename must be made in every table and in the handler list. Handlers work
// on whatever is current: the active control, grid, data set, metadata list or tab. Closing an SQL
// tab is queued first and done later, and the close routines read the selected or popup tab only
// when they run.
constexpr TShortCut VK_F3 = 0x72;
constexpr TShortCut VK_F5 = 0x74;
constexpr TShortCut VK_DELETE = 0x2E;
// Shortcuts on this code answer to the keypad key alone; the plus of the main key block has a code
// of its own.
constexpr TShortCut VK_ADD = 0x6B;      // numeric keypad plus
constexpr TShortCut VK_SUBTRACT = 0x6D; // numeric keypad minus
// This is the slash on a US keyboard; other layouts can have another character on the same code.
constexpr TShortCut VK_OEM_2 = 0xBF;    // the slash key

// One action of the list. The array below has a fixed size of 103, so a new row needs the number
// raised or it does not compile. A number larger than the rows leaves zeroed rows at the end,
// which CreateActions would add as actions without a name.
struct TActionRow
{
    // The key by which the description table, the menu tables, the handler list and Action() find
    // the action. The compiler cannot check these references, as they are plain strings.
    const char* Name;
    const char* Caption;
    const char* ImageName; // empty: no image
    // A key code, with scCtrl or scShift or-ed in, or 0 for none. Letters are written as capitals
    // because a letter's virtual key code equals its uppercase ASCII code, so 'C' is 0x43. A
    // shortcut does not identify an action by itself: Ctrl+C is on acCopyItem, acCopyText and
    // acCopyRecords, and the Delete key is on acDeleteItem and acDeleteText.
    TShortCut Shortcut;
};

// In list order; the handlers are attached below by name.
constexpr std::array<TActionRow, 103> ActionRows{{
    {"acFileNew", "New Database", "pngFileNew", 0},
    {"acFileNewMemory", "New In-Memory Database", "pngFileNew", 0},
    {"acFileOpen", "Open Database", "pngFileOpen", 0},
    {"acFileOpenDemo", "Open Demo Database", "pngFileOpen", 0},
    {"acFileClose", "Close Database", "pngFileClose", 0},
    {"acFileCloseAll", "Close All Databases", "pngFileCloseAll", 0},
    {"acFileRenameAlias", "Rename Database Alias", "pngRenameDatabase", 0},
    {"acFileAttach", "Attach Database", "pngFileAttach", 0},
    {"acFileDetach", "Detach Database", "", 0},
    {"acFileExit", "Exit", "pngFileExit", 0},
    {"acViewTreePanel", "Tree panel", "pngTree", 0},
    {"acViewDatabaseTab", "Database tab", "pngTab", 0},
    {"acViewDataTab", "Data tab", "pngTab", 0},
    {"acViewDDLTab", "DDL tab", "pngTab", 0},
    {"acViewDesignTab", "Design tab", "pngTab", 0},
    {"acViewSQLTab", "SQL tab", "pngTab", 0},
    {"acDatabaseRefresh", "Refresh", "pngDatabaseRefresh", 0},
    {"acIntegrityCheck", "Integrity Check", "pngDatabaseCheck", 0},
    {"acVacuum", "Vacuum", "pngDatabaseVacuum", 0},
    {"acVacuumInto", "Vacuum Into...", "pngDatabaseVacuum", 0},
    {"acReindexAllTables", "Reindex All Tables", "pngReindexAllTables", 0},
    {"acAnalyze", "Analyze", "pngChart", 0},
    {"acOptimize", "Optimize", "pngChart", 0},
    {"acIncrementalVacuum", "Incremental Vacuum", "pngDatabaseVacuum", 0},
    {"acCheckpointPassive", "Passive", "", 0},
    {"acCheckpointFull", "Full", "", 0},
    {"acCheckpointRestart", "Restart", "", 0},
    {"acCheckpointTruncate", "Truncate", "", 0},
    {"acApplyDbProperties", "Apply", "pngApply", 0},
    {"acCancelDbProperties", "Cancel", "pngCancel", 0},
    {"acLoadExtension", "Load Extension", "pngFileLoadExtension", 0},
    {"acUnloadExtension", "Unload Extension", "pngUnloadExtension", 0},
    {"acExtensionForDatabase", "Load With This Database", "", 0},
    {"acBrowseExtensions", "Available Extensions...", "pngBrowseExtensions", 0},
    {"acNewTable", "New Table", "pngNewTable", 0},
    {"acNewView", "New View", "pngNewView", 0},
    {"acNewVirtualTable", "New Virtual Table", "pngNewVirtualTable", 0},
    {"acRenameTable", "Rename Table", "pngRenameTable", 0},
    {"acReindexTable", "Reindex Table", "pngReindexTable", 0},
    {"acConvertToStrict", "Convert to STRICT...", "pngConvertToStrict", 0},
    {"acEmptyTable", "Empty Table", "pngEmptyTable", 0},
    {"acDeleteItem", "Delete", "pngDeleteItem", VK_DELETE},
    {"acDeleteItem_Menu", "Delete", "pngDeleteItem", 0},
    {"acCopyItem", "Copy", "pngCopy", scCtrl | 'C'},
    {"acPasteItem", "Paste", "pngPaste", scCtrl | 'V'},
    {"acClearText", "Clear", "pngClear", 0},
    {"acCutText", "Cut", "pngCut", scCtrl | 'X'},
    {"acCopyText", "Copy", "pngCopy", scCtrl | 'C'},
    {"acPasteText", "Paste", "pngPaste", scCtrl | 'V'},
    {"acSelectAllText", "Select All", "pngSelectAll", scCtrl | 'A'},
    {"acDeleteText", "Delete", "pngDeleteItem", VK_DELETE},
    {"acRecordEditor", "Record Editor", "pngRecordEditor", 0},
    {"acTextEditor", "Text Editor", "pngTextEditor", 0},
    {"acJsonEditor", "JSON Editor", "pngTextEditor", 0},
    {"acNumericEditor", "Numeric Editor", "pngTextEditor", 0},
    {"acValueInspector", "Value Inspector", "pngRecordEditor", 0},
    {"acImageEditor", "Image Editor", "pngImageEditor", 0},
    {"acHexEditor", "Hex Editor", "pngHexEditor", 0},
    {"acToggleCellSelect", "Switch to Cell Select Mode", "", 0},
    {"acSetCellsToValue", "Set Cells To Value", "pngSetCellsToValue", 0},
    {"acSetCellsToNull", "Set Cells To Null", "pngSetCellsToNull", 0},
    {"acDeleteSelectedRows", "Delete Selected Rows", "pngDeleteItem", 0},
    {"acSelectColumns", "Select Columns", "pngSelectColumns", 0},
    {"acGenerateRandomData", "Generate Random Data", "pngGenerateRandomData", 0},
    {"acCopyRecords", "Copy Records", "pngCopy", scCtrl | 'C'},
    {"acPasteRecords", "Paste Records", "pngPaste", scCtrl | 'V'},
    {"acCloneRecord", "Clone Record", "pngCopy", 0},
    {"acShowCustomFormatDialog", "Custom Format Cells", "", 0},
    {"acViewSQLResults", "Show results window", "pngTab", 0},
    {"acFormatSQL", "Format SQL", "pngFormatSQL", 0},
    {"acExecuteSQL", "Execute SQL", "pngExecuteSQL", VK_F5},
    {"acExecuteCurrentSQLLine", "Execute SQL (current line)", "pngExecuteSQL", scShift | VK_F5},
    {"acExecuteCurrentSQLStatement", "Execute SQL (current statement)", "pngExecuteSQL", scCtrl | VK_F5},
    {"acExplainQueryPlan", "Explain Query Plan", "pngExplainQueryPlan", scCtrl | 'L'},
    {"acStopQuery", "Stop Query", "pngStopQuery", 0},
    {"acNewSQLTab", "New SQL Tab", "pngNewSQLTab", 0},
    {"acCloseSQLTab", "Close SQL Tab", "pngCloseSQLTab", 0},
    {"acCloseSQLTabFromTab", "Close SQL Tab", "pngCloseSQLTab", 0},
    {"acCloseOtherSQLTabsFromTab", "Close Other SQL Tabs", "pngCloseSQLTab", 0},
    {"acOpenSQLScript", "Open SQL Script", "pngLoadSQLScript", 0},
    {"acSaveSQLScript", "Save SQL Script", "pngSaveSQLScript", scCtrl | 'S'},
    {"acSaveSQLScriptAs", "Save SQL Script as...", "pngSaveSQLScript", 0},
    {"acFind", "Find...", "pngFind", scCtrl | 'F'},
    {"acFindNext", "Find next...", "pngFindNext", VK_F3},
    {"acFindPrev", "Find previous...", "pngFindPrev", scShift | VK_F3},
    {"acReplace", "Replace...", "pngReplace", scCtrl | 'H'},
    {"acCommentText", "Comment/Uncomment Text", "pngCommentText", scCtrl | VK_OEM_2},
    {"acBeginTransaction", "Begin Transaction", "pngBeginTransaction", 0},
    {"acSavepoint", "New Savepoint", "pngSavepoint", 0},
    {"acCommit", "Commit", "pngCommit", 0},
    {"acReleaseSavepoint", "Release Savepoint", "pngReleaseSavepoint", 0},
    {"acRollback", "Rollback", "pngRollback", 0},
    {"acRollbackToSavepoint", "Rollback To Savepoint", "pngRollbackToSavepoint", 0},
    {"acToolsOptions", "Options", "pngToolsOptions", 0},
    {"acIncreaseFontSize", "Increase Font Size", "pngIncreaseFontSize", scCtrl | VK_ADD},
    {"acDecreaseFontSize", "Decrease Font Size", "pngDecreaseFontSize", scCtrl | VK_SUBTRACT},
    {"acHelpContents", "Contents", "pngHelpContents", 0},
    {"acDorvaneHomepage", "Dorvane Homepage", "pngDorvaneHomepage", 0},
    {"acSQLiteOnlineHelp", "SQLite Online Help", "pngSQLiteOnlineHelp", 0},
    {"acSQLiteHomepage", "SQLite Homepage", "pngSQLiteHomepage", 0},
    {"acSendFeedback", "Send Feedback", "pngSendFeedback", 0},
    {"acCheckForNewVersion", "Check For New Version", "pngCheckForNewVersion", 0},
    {"acHelpAbout", "About Dorvane", "pngHelpAbout", 0},
}};

// A longer text for some of the actions, kept apart from TActionRow because few actions have one.
// The two parts are the two lines of the description, broken by hand.
struct TDescriptionRow
{
    // Must be a name from ActionRows, since CreateActions sets the description directly on what
    // the lookup returns.
    const char* Name;
    const char* First;
    const char* Second; // null: one line
};

// The order of these rows does not matter, as each is matched by name. The count in the type must
// equal the number of rows: a zeroed row at the end would make CreateActions look up an empty
// name.
constexpr std::array<TDescriptionRow, 17> DescriptionRows{{
    {"acIntegrityCheck", "Look for damage: pages, indexes, orphaned foreign keys,",
     "and views and triggers naming things that are gone."},
    {"acVacuum", "Rebuild the whole file, reclaiming free pages and", "storing the data in order."},
    {"acVacuumInto", "Write a compacted copy to another file, leaving this one",
     "as it is. The only way to compact a read-only database."},
    {"acReindexAllTables", "Rebuild every index from the table data. The repair for",
     "an index out of step with its table."},
    {"acAnalyze", "Record what the query planner needs to choose between", "a table's indexes."},
    {"acOptimize", "Analyze, but only the tables that would gain by it.", "The one to run habitually."},
    {"acIncrementalVacuum", "Release the free pages without rewriting the file.",
     "Only on a database created with auto_vacuum = incremental."},
    {"acFormatSQL", "Lay the statement out again: keywords, indentation", "and line breaks."},
    {"acExecuteSQL", "Run every statement in order, showing the results of",
     "the last one that returns rows."},
    {"acExecuteCurrentSQLLine", "Run the line the cursor is on and nothing else.", nullptr},
    {"acExecuteCurrentSQLStatement", "Run the statement the cursor is in, however many", "lines it covers."},
    {"acExplainQueryPlan", "Show which indexes SQLite would use and which tables it",
     "would scan, without running the statement."},
    {"acStopQuery", "Interrupt the running statement. What it has written", "so far is rolled back."},
    {"acNewSQLTab", "Another editor, with its own results and its own file.", nullptr},
    {"acBeginTransaction", "Open a transaction. Nothing reaches the file until", "it is committed."},
    {"acCommit", "Write everything done since the transaction began.", nullptr},
    {"acRollback", "Undo everything done since the transaction began.", nullptr},
}};

// One item of a menu model: an action item, a heading (caption, no action), a sub-menu or
// a separator under Parent.
enum class TItemKind
{
    Action,
    Heading,
    SubMenu,
    Separator
};

// A flat row for all four kinds of item; the tree comes from Parent, which holds the Name of
// another row in the same table, or is empty at the top level. Fields a kind does not use are
// empty strings, not null. Build rows with Act, Head, Sub and Sep, which fill the unused fields.
struct TMenuRow
{
    TItemKind Kind;
    const char* Name;
    // In these tables the parent's row stands before the rows that name it; keep that order when
    // adding items.
    const char* Parent;
    const char* ActionName; // action items
    const char* Caption;    // headings, sub-menus, and action items with their own caption
    const char* ImageName;  // sub-menus
};

// The caption is left empty in most rows. Give one only where the menu should word the item
// differently from the action, as miViewSQLResults does with "SQL tab results" for an action
// captioned "Show results window".
constexpr TMenuRow Act(const char* name, const char* parent, const char* action, const char* caption = "")
{
    return {TItemKind::Action, name, parent, action, caption, ""};
}
// A heading takes no parent, so it stands at the top level, and its action name is empty.
constexpr TMenuRow Head(const char* name, const char* caption)
{
    return {TItemKind::Heading, name, "", "", caption, ""};
}
// Makes only the entry that opens the sub-menu. Its items are separate rows that give this name as
// their parent.
constexpr TMenuRow Sub(const char* name, const char* parent, const char* caption, const char* image = "")
{
    return {TItemKind::SubMenu, name, parent, "", caption, image};
}
// A separator has no name, so nothing can refer to it later. Without an argument it goes to the
// top level, which is what the popup tables use; the main menu names the heading it belongs under.
constexpr TMenuRow Sep(const char* parent = "")
{
    return {TItemKind::Separator, "", parent, "", "", ""};
}

// Headings are the menus of the bar, and the rows below name them as parent. Nesting goes one
// deeper for the checkpoints: miCheckpointPassive is under miCheckpointWAL, which is under
// miDatabase. Delete uses acDeleteItem_Menu, which has no shortcut, while the tree's popup uses
// acDeleteItem, which carries the Delete key. No row goes under miFileReopen or
// miOpenRecentSQLScript, so entries for them have to be added after FillMenu, which clears the
// menu first.
constexpr TMenuRow MainMenuRows[] = {
    Head("miFile", "File"),
    Act("miFileNew", "miFile", "acFileNew"),
    Act("miFileNewMemory", "miFile", "acFileNewMemory"),
    Act("miFileOpen", "miFile", "acFileOpen"),
    Sub("miFileReopen", "miFile", "Open Recent Database", "pngFileOpen"),
    Act("miFileOpenDemo", "miFile", "acFileOpenDemo"),
    Act("miFileClose", "miFile", "acFileClose"),
    Act("miFileCloseAll", "miFile", "acFileCloseAll"),
    Act("miFileRenameAlias", "miFile", "acFileRenameAlias"),
    Sep("miFile"),
    Act("miFileAttach", "miFile", "acFileAttach"),
    Act("miFileDetach", "miFile", "acFileDetach", "Detach Database"),
    Sep("miFile"),
    Act("miFileExit", "miFile", "acFileExit"),
    Head("miView", "View"),
    Act("miViewTreePanel", "miView", "acViewTreePanel"),
    Act("miViewDatabaseTab", "miView", "acViewDatabaseTab"),
    Act("miViewDataTab", "miView", "acViewDataTab"),
    Act("miViewDDLTab", "miView", "acViewDDLTab"),
    Act("miViewDesignTab", "miView", "acViewDesignTab"),
    Act("miViewSQLTab", "miView", "acViewSQLTab"),
    Act("miViewSQLResults", "miView", "acViewSQLResults", "SQL tab results"),
    Head("miDatabase", "Database"),
    Act("miDatabaseRefresh", "miDatabase", "acDatabaseRefresh"),
    Act("miIntegrityCheck", "miDatabase", "acIntegrityCheck"),
    Act("miVacuum", "miDatabase", "acVacuum"),
    Act("miVacuumInto", "miDatabase", "acVacuumInto"),
    Act("miReindexAllTables", "miDatabase", "acReindexAllTables"),
    Act("miAnalyze", "miDatabase", "acAnalyze"),
    Act("miOptimize", "miDatabase", "acOptimize"),
    Act("miIncrementalVacuum", "miDatabase", "acIncrementalVacuum"),
    Sub("miCheckpointWAL", "miDatabase", "Checkpoint WAL"),
    Act("miCheckpointPassive", "miCheckpointWAL", "acCheckpointPassive"),
    Act("miCheckpointFull", "miCheckpointWAL", "acCheckpointFull"),
    Act("miCheckpointRestart", "miCheckpointWAL", "acCheckpointRestart"),
    Act("miCheckpointTruncate", "miCheckpointWAL", "acCheckpointTruncate"),
    Head("miObject", "Object"),
    Act("miNewTable", "miObject", "acNewTable"),
    Act("miNewView", "miObject", "acNewView"),
    Act("miNewVirtualTable", "miObject", "acNewVirtualTable"),
    Act("miRenameTable", "miObject", "acRenameTable"),
    Act("miReindexTable", "miObject", "acReindexTable"),
    Act("miConvertToStrict", "miObject", "acConvertToStrict"),
    Act("miEmptyTable", "miObject", "acEmptyTable"),
    Act("miDeleteItem", "miObject", "acDeleteItem_Menu"),
    Head("miSQL", "SQL"),
    Act("miExecuteSQL", "miSQL", "acExecuteSQL"),
    Act("miExecuteCurrentSQLLine", "miSQL", "acExecuteCurrentSQLLine"),
    Act("miExecuteCurrentSQLStatement", "miSQL", "acExecuteCurrentSQLStatement"),
    Act("miExplainQueryPlan", "miSQL", "acExplainQueryPlan"),
    Sep("miSQL"),
    Act("miFormatSQL", "miSQL", "acFormatSQL"),
    Sep("miSQL"),
    Act("miNewSQLTab", "miSQL", "acNewSQLTab"),
    Act("miCloseSQLTab", "miSQL", "acCloseSQLTab"),
    Sep("miSQL"),
    Act("miOpenSQLScript", "miSQL", "acOpenSQLScript"),
    Sub("miOpenRecentSQLScript", "miSQL", "Open Recent SQL Script", "pngLoadSQLScript"),
    Act("miSaveSQLScript", "miSQL", "acSaveSQLScript"),
    Act("miSaveSQLScriptAs", "miSQL", "acSaveSQLScriptAs"),
    Head("miTransaction", "Transaction"),
    Act("miBeginTransaction", "miTransaction", "acBeginTransaction"),
    Act("miSavepoint", "miTransaction", "acSavepoint"),
    Act("miCommit", "miTransaction", "acCommit"),
    Act("miReleaseSavepoint", "miTransaction", "acReleaseSavepoint"),
    Act("miRollback", "miTransaction", "acRollback"),
    Act("miRollbackToSavepoint", "miTransaction", "acRollbackToSavepoint"),
    Head("miTools", "Tools"),
    Act("miToolsOptions", "miTools", "acToolsOptions"),
    Sep("miTools"),
    Act("miIncreaseFontSize", "miTools", "acIncreaseFontSize"),
    Act("miDecreaseFontSize", "miTools", "acDecreaseFontSize"),
    Head("miHelp", "Help"),
    Act("miHelpContents", "miHelp", "acHelpContents"),
    Act("miDorvaneHomepage", "miHelp", "acDorvaneHomepage"),
    Act("miSQLiteOnlineHelp", "miHelp", "acSQLiteOnlineHelp"),
    Act("miSQLiteHomepage", "miHelp", "acSQLiteHomepage"),
    Act("miSendFeedback", "miHelp", "acSendFeedback"),
    Act("miCheckForNewVersion", "miHelp", "acCheckForNewVersion"),
    Sep("miHelp"),
    Act("miHelpAbout", "miHelp", "acHelpAbout"),
};

// A shorter selection under the same kind of headings, with no separators or sub-menus. Item names
// such as miFile and miVacuum occur in the main menu too; the two tables go to different menu
// objects, so a change to an item here does not reach the other.
constexpr TMenuRow ToolbarRows[] = {
    Head("miFile", "File"),
    Act("miFileNew", "miFile", "acFileNew"),
    Act("miFileNewMemory", "miFile", "acFileNewMemory"),
    Act("miFileOpen", "miFile", "acFileOpen"),
    Act("miFileClose", "miFile", "acFileClose"),
    Act("miFileRenameAlias", "miFile", "acFileRenameAlias"),
    Act("miFileAttach", "miFile", "acFileAttach"),
    Act("miFileLoadExtension", "miFile", "acLoadExtension"),
    Act("miFileUnloadExtension", "miFile", "acUnloadExtension"),
    Act("miFileExit", "miFile", "acFileExit"),
    Head("miDatabase", "Database"),
    Act("miDatabaseRefresh", "miDatabase", "acDatabaseRefresh"),
    Act("miIntegrityCheck", "miDatabase", "acIntegrityCheck"),
    Act("miVacuum", "miDatabase", "acVacuum"),
    Act("miAnalyze", "miDatabase", "acAnalyze"),
    Act("miOptimize", "miDatabase", "acOptimize"),
    Act("miIncrementalVacuum", "miDatabase", "acIncrementalVacuum"),
    Act("miVacuumInto", "miDatabase", "acVacuumInto"),
    Act("miReindexAllTables", "miDatabase", "acReindexAllTables"),
    Head("miTable", "Table"),
    Act("miNewTable", "miTable", "acNewTable"),
    Act("miReindexTable", "miTable", "acReindexTable"),
    Act("miNewView", "miTable", "acNewView"),
    Head("miSQL", "SQL"),
    Act("miExecuteSQL", "miSQL", "acExecuteSQL"),
    Act("miExplainQueryPlan", "miSQL", "acExplainQueryPlan"),
    Head("miTransaction", "Transaction"),
    Act("miBeginTransaction", "miTransaction", "acBeginTransaction"),
    Act("miCommit", "miTransaction", "acCommit"),
    Act("miRollback", "miTransaction", "acRollback"),
    Head("miTools", "Tools"),
    Act("miToolsOptions", "miTools", "acToolsOptions"),
    Act("miIncreaseFontSize", "miTools", "acIncreaseFontSize"),
    Act("miDecreaseFontSize", "miTools", "acDecreaseFontSize"),
    Head("miHelp", "Help"),
    Act("miHelpContents", "miHelp", "acHelpContents"),
    Act("miCheckForNewVersion", "miHelp", "acCheckForNewVersion"),
    Act("miHelpAbout", "miHelp", "acHelpAbout"),
};

// With no headings, items have an empty parent and stand directly in the popup; only the two
// extension items sit one level down, in miExtensions. Here miDeleteItem is tied to acDeleteItem,
// the action with the Delete key.
constexpr TMenuRow TreePopupRows[] = {
    Act("miFileNew", "", "acFileNew"),
    Act("miFileNewMemory", "", "acFileNewMemory"),
    Act("miFileOpen", "", "acFileOpen"),
    Sub("miFileReopen", "", "Open Recent Database", "pngDatabaseReopen"),
    Act("miFileOpenDemo", "", "acFileOpenDemo"),
    Act("miFileClose", "", "acFileClose"),
    Act("miFileCloseAll", "", "acFileCloseAll"),
    Act("miFileRenameAlias", "", "acFileRenameAlias"),
    Act("miDatabaseRefresh", "", "acDatabaseRefresh"),
    Sep(),
    Act("miFileAttach", "", "acFileAttach"),
    Act("miFileDetach", "", "acFileDetach", "Detach Database"),
    Sep(),
    Sub("miExtensions", "", "Extensions", "pngFileLoadExtension"),
    Act("miFileLoadExtension", "miExtensions", "acLoadExtension"),
    Act("miFileUnloadExtension", "miExtensions", "acUnloadExtension", "Unload Extension"),
    Sep(),
    Act("miNewTable", "", "acNewTable"),
    Act("miNewVirtualTable", "", "acNewVirtualTable"),
    Act("miRenameTable", "", "acRenameTable"),
    Act("miReindexTable", "", "acReindexTable"),
    Act("miConvertToStrict", "", "acConvertToStrict"),
    Act("miEmptyTable", "", "acEmptyTable"),
    Act("miDeleteItem", "", "acDeleteItem"),
    Sep(),
    Act("miNewView", "", "acNewView"),
    Sep(),
    Act("miCopyItem", "", "acCopyItem"),
    Act("miPasteItem", "", "acPasteItem"),
};

// The full set for the data grid: editors, changes to cells and rows, selection, clipboard and
// search. DataPopupRows repeats only its copy and search items.
constexpr TMenuRow MainDataPopupRows[] = {
    Act("miRecordEditor", "", "acRecordEditor"),
    Act("miTextEditor", "", "acTextEditor"),
    Act("miJsonEditor", "", "acJsonEditor"),
    Act("miNumericEditor", "", "acNumericEditor"),
    Act("miImageEditor", "", "acImageEditor"),
    Act("miHexEditor", "", "acHexEditor"),
    Sep(),
    Act("miValueInspector", "", "acValueInspector"),
    Sep(),
    Act("miSetCellsToValue", "", "acSetCellsToValue"),
    Act("miSetCellsToNull", "", "acSetCellsToNull"),
    Sep(),
    Act("miDeleteSelectedRows", "", "acDeleteSelectedRows"),
    Act("miGenerateRandomData", "", "acGenerateRandomData"),
    Sep(),
    Act("miToggleCellSelect", "", "acToggleCellSelect"),
    Act("miSelectColumns", "", "acSelectColumns"),
    Act("miShowCustomFormatDialog", "", "acShowCustomFormatDialog"),
    Sep(),
    Act("miCopyRecords", "", "acCopyRecords"),
    Act("miPasteRecords", "", "acPasteRecords"),
    Act("miCloneRecord", "", "acCloneRecord"),
    Sep(),
    Act("miFind", "", "acFind"),
    Act("miFindNext", "", "acFindNext"),
    Act("miFindPrev", "", "acFindPrev"),
};

// Copying and searching only; nothing in this popup changes data.
constexpr TMenuRow DataPopupRows[] = {
    Act("miCopyRecords", "", "acCopyRecords"),
    Sep(),
    Act("miFind", "", "acFind"),
    Act("miFindNext", "", "acFindNext"),
    Act("miFindPrev", "", "acFindPrev"),
};

// The clipboard items are grouped under miEdit and use the text actions, not the record ones, so
// they act on the active control through its edit target.
constexpr TMenuRow SQLPopupRows[] = {
    Act("miViewSQLResults", "", "acViewSQLResults"),
    Sep(),
    Act("miExecuteSQL", "", "acExecuteSQL"),
    Act("miExecuteCurrentSQLLine", "", "acExecuteCurrentSQLLine"),
    Act("miExecuteCurrentSQLStatement", "", "acExecuteCurrentSQLStatement"),
    Act("miExplainQueryPlan", "", "acExplainQueryPlan"),
    Sep(),
    Act("miFormatSQL", "", "acFormatSQL"),
    Act("miCommentText", "", "acCommentText"),
    Sep(),
    Act("miNewSQLTab", "", "acNewSQLTab"),
    Act("miCloseSQLTab", "", "acCloseSQLTab"),
    Sep(),
    Act("miOpenSQLScript", "", "acOpenSQLScript"),
    Sub("miOpenRecentSQLScript", "", "Open Recent SQL Script", "pngLoadSQLScript"),
    Act("miSaveSQLScript", "", "acSaveSQLScript"),
    Act("miSaveSQLScriptAs", "", "acSaveSQLScriptAs"),
    Sep(),
    Act("miFind", "", "acFind"),
    Act("miFindNext", "", "acFindNext"),
    Act("miFindPrev", "", "acFindPrev"),
    Act("miReplace", "", "acReplace"),
    Sep(),
    Sub("miEdit", "", "Edit"),
    Act("miCutText", "miEdit", "acCutText"),
    Act("miCopyText", "miEdit", "acCopyText"),
    Act("miPasteText", "miEdit", "acPasteText"),
    Act("miSelectAllText", "miEdit", "acSelectAllText"),
    Act("miDeleteText", "miEdit", "acDeleteText"),
};

// Close here is acCloseSQLTabFromTab, although the item has the same name as the main menu's
// miCloseSQLTab. The main menu's action closes the selected tab; this one closes the tab the popup
// was opened on, which need not be the selected one.
constexpr TMenuRow SQLTabPopupRows[] = {
    Act("miNewSQLTab", "", "acNewSQLTab"),
    Act("miCloseSQLTab", "", "acCloseSQLTabFromTab"),
    Act("miCloseOtherSQLTabs", "", "acCloseOtherSQLTabsFromTab"),
    Act("miOpenSQLScript", "", "acOpenSQLScript"),
    Sub("miOpenRecentSQLScript", "", "Open Recent SQL Script", "pngLoadSQLScript"),
};

// Offers Replace also where the text cannot be changed; ReplaceAction then does nothing, because
// it asks the target's CanReplace first.
constexpr TMenuRow TextPopupRows[] = {
    Act("miCopyText", "", "acCopyText"),
    Act("miSelectAllText", "", "acSelectAllText"),
    Sep(),
    Act("miFind", "", "acFind"),
    Act("miFindNext", "", "acFindNext"),
    Act("miFindPrev", "", "acFindPrev"),
    Act("miReplace", "", "acReplace"),
};

constexpr TMenuRow ExtensionPopupRows[] = {
    Act("miLoadExtension", "", "acLoadExtension"),
    Act("miUnloadExtension", "", "acUnloadExtension"),
    Sep(),
    Act("miExtensionForDatabase", "", "acExtensionForDatabase"),
};

// Replaces the whole content of a menu with the rows of a table, in table order. Taking the array
// by reference lets the compiler deduce N, so these tables need no count to keep in step. Since it
// clears first, it can be run again without doubling the items, but whatever was added to the menu
// in between is lost.
template <std::size_t N>
void FillMenu(TKivMenu& menu, const TMenuRow (&rows)[N])
{
    // Holds the menu in its updating state while it is emptied and filled, so the many small
    // changes count as one update. Every path out must reach a matching EndUpdate.
    menu.BeginUpdate();
    try {
        menu.Clear();
        for (const TMenuRow& row : rows) {
            // The tables hold plain ASCII text, which Latin-1 covers. A caption with other
            // characters in UTF-8 would come out garbled here.
            const QString name = QLatin1String(row.Name);
            const QString parent = QLatin1String(row.Parent);
            const QString caption = QLatin1String(row.Caption);
            switch (row.Kind) {
            case TItemKind::Action:
                // An empty caption is passed on as it is, for the rows that give none of their
                // own.
                menu.Add(name, parent, QLatin1String(row.ActionName), caption);
                break;
            case TItemKind::Heading:
                // The same call as for an action item; the empty action name is what makes it a
                // heading.
                menu.Add(name, parent, QString(), caption);
                break;
            case TItemKind::SubMenu:
                menu.AddSubItem(name, parent, caption, QLatin1String(row.ImageName));
                break;
            case TItemKind::Separator:
                menu.AddSeparator(parent);
                break;
            }
        }
    } catch (...) {
        // Ends the update before passing the exception on; otherwise a failed fill would leave the
        // menu in its updating state. The rows added up to then stay in the menu.
        menu.EndUpdate();
        throw;
    }
    menu.EndUpdate();
}

} // namespace

// Builds the action list in three passes whose order matters: the rows are added first, because
// the descriptions and the handlers then find their actions by name. Running it again starts from
// an empty list and sets everything anew. On an exception the update is ended and the exception
// goes on to the caller, with the list only partly built.
void TDorvaneMainViewModel::CreateActions()
{
    TKivActionList& actions = *FActions;
    actions.BeginUpdate();
    try {
        actions.Clear();
        for (const TActionRow& row : ActionRows)
            actions.Add(QLatin1String(row.Name), QLatin1String(row.Caption), QLatin1String(row.ImageName),
                        row.Shortcut);
        for (const TDescriptionRow& row : DescriptionRows) {
            QString text = QLatin1String(row.First);
            // Joins the two lines with a Windows line break. The row of acAnalyze gives "Record
            // what the query planner needs to choose between", a break, then "a table's indexes.";
            // acCommit has a null second part and stays one line.
            if (row.Second)
                text += QStringLiteral("\r\n") + QLatin1String(row.Second);
            actions.GetItemByName(QLatin1String(row.Name))->SetDescription(text);
        }
        // Attaches a handler by action name. The result of the lookup is used at once, so the name
        // must be in ActionRows; a misspelt one shows up only when this runs, not when it
        // compiles.
        const auto handle = [&actions](const char* name, const TNotifyEvent& handler) {
            actions.GetItemByName(QLatin1String(name))->SetOnExecute(handler);
        };
        using VM = TDorvaneMainViewModel;
        // The five tab actions share one handler, which works out the wanted tab from the sender's
        // name. A new tab action needs a row in the table of ViewTabAction as well as its name
        // here.
        for (const char* name :
             {"acViewDatabaseTab", "acViewDataTab", "acViewDDLTab", "acViewDesignTab", "acViewSQLTab"})
            handle(name, TNotifyEvent(this, &VM::ViewTabAction));
        handle("acViewTreePanel", TNotifyEvent(this, &VM::ViewTreePanelAction));
        handle("acFileExit", TNotifyEvent(this, &VM::FileExitAction));
        // The three close actions go to handlers that only queue the work, not to the closing
        // methods themselves.
        handle("acCloseSQLTab", TNotifyEvent(this, &VM::AsyncCloseSQLTab));
        handle("acCloseSQLTabFromTab", TNotifyEvent(this, &VM::AsyncCloseSQLTabFromTab));
        handle("acCloseOtherSQLTabsFromTab", TNotifyEvent(this, &VM::AsyncCloseOtherSQLTabsFromTab));
        handle("acCommit", TNotifyEvent(this, &VM::CommitAction));
        handle("acDecreaseFontSize", TNotifyEvent(this, &VM::DecreaseFontSizeAction));
        handle("acCommentText", TNotifyEvent(this, &VM::CommentTextAction));
        handle("acCopyRecords", TNotifyEvent(this, &VM::CopyRecordsAction));
        handle("acDeleteSelectedRows", TNotifyEvent(this, &VM::DeleteSelectedRowsAction));
        handle("acPasteRecords", TNotifyEvent(this, &VM::PasteRecordsAction));
        handle("acCopyText", TNotifyEvent(this, &VM::CopyTextAction));
        handle("acDeleteText", TNotifyEvent(this, &VM::DeleteTextAction));
        handle("acFind", TNotifyEvent(this, &VM::FindAction));
        handle("acFindNext", TNotifyEvent(this, &VM::FindNextAction));
        handle("acFindPrev", TNotifyEvent(this, &VM::FindPrevAction));
        handle("acReplace", TNotifyEvent(this, &VM::ReplaceAction));
        handle("acCheckForNewVersion", TNotifyEvent(this, &VM::CheckForNewVersionAction));
        handle("acHelpAbout", TNotifyEvent(this, &VM::HelpAboutAction));
    } catch (...) {
        // Keeps BeginUpdate and EndUpdate paired when adding or looking up an action throws.
        actions.EndUpdate();
        throw;
    }
    actions.EndUpdate();
}

// This and the other methods that call FillMenu tie one menu object to one table. The menu object
// must already exist, since it is dereferenced without a test.
void TDorvaneMainViewModel::CreateMainMenu()
{
    FillMenu(*FMainMenu, MainMenuRows);
}
void TDorvaneMainViewModel::CreateMainToolbar()
{
    FillMenu(*FToolbarMenu, ToolbarRows);
}
void TDorvaneMainViewModel::CreateTreePopupMenu()
{
    FillMenu(*FTreePopupMenu, TreePopupRows);
}
void TDorvaneMainViewModel::CreateMainDataPopupMenu()
{
    FillMenu(*FMainDataPopupMenu, MainDataPopupRows);
}
void TDorvaneMainViewModel::CreateDataPopupMenu()
{
    FillMenu(*FDataPopupMenu, DataPopupRows);
}
void TDorvaneMainViewModel::CreateSQLPopupMenu()
{
    FillMenu(*FSQLPopupMenu, SQLPopupRows);
}
void TDorvaneMainViewModel::CreateSQLTabPopupMenu()
{
    FillMenu(*FSQLTabPopupMenu, SQLTabPopupRows);
}
// Empties the menu directly rather than through FillMenu, which needs a table of at least one row:
// C++ has no arrays of zero elements.
void TDorvaneMainViewModel::CreateLogTabPopupMenu()
{
    // The log tab's popup has no entries of its own.
    FLogTabPopupMenu->BeginUpdate();
    FLogTabPopupMenu->Clear();
    FLogTabPopupMenu->EndUpdate();
}
void TDorvaneMainViewModel::CreateTextPopupMenu()
{
    FillMenu(*FTextPopupMenu, TextPopupRows);
}
void TDorvaneMainViewModel::CreateExtensionPopupMenu()
{
    FillMenu(*FExtensionPopupMenu, ExtensionPopupRows);
}

// --- Handlers ------------------------------------------------------------------------

TKivAction* TDorvaneMainViewModel::Action(const QString& name) const
{
    // Gives null as long as there is no action list, so it can be called before the list is
    // created; callers have to test the result.
    return FActions ? FActions->GetItemByName(name) : nullptr;
}

// Shows the workspace tab that belongs to the sender's name. An action named acViewDataTab matches
// the second row and leads to ShowViewModel with the kind Data. A null sender, or one whose name
// is not in the table, shows nothing.
void TDorvaneMainViewModel::ViewTabAction(TObject* Sender)
{
    // The key dispatcher sends the action itself, a bar item the window's action named
    // after it.
    QString name;
    // The action is tried first so that its own Name counts; the object name is used only for
    // senders that are not actions. Both casts give null for a null sender, which leaves the name
    // empty.
    if (const auto* action = dynamic_cast<const TKivAction*>(Sender))
        name = action->Name();
    else if (const auto* object = dynamic_cast<const QObject*>(Sender))
        name = object->objectName();
    static const std::array<std::pair<const char*, TWorkspaceTabKind>, 5> tabs{{
        {"acViewDatabaseTab", TWorkspaceTabKind::Database},
        {"acViewDataTab", TWorkspaceTabKind::Data},
        {"acViewDDLTab", TWorkspaceTabKind::DDL},
        {"acViewDesignTab", TWorkspaceTabKind::Design},
        {"acViewSQLTab", TWorkspaceTabKind::SQL},
    }};
    // The loop does not stop at a match, but the five names differ, so at most one tab is shown.
    for (const auto& [tabAction, kind] : tabs)
        if (name == QLatin1String(tabAction))
            ShowViewModel(kind);
}

// Leaves the panel to whoever subscribed to the event, and passes the view model as sender instead
// of the action. Without a subscriber nothing happens.
void TDorvaneMainViewModel::ViewTreePanelAction(TObject* /*Sender*/)
{
    if (OnViewTreePanel.Assigned())
        OnViewTreePanel(this);
}

// Does not close anything itself; it raises OnClose with the view model as sender, and does
// nothing if no one subscribed.
void TDorvaneMainViewModel::FileExitAction(TObject* /*Sender*/)
{
    if (OnClose.Assigned())
        OnClose(this);
}

void TDorvaneMainViewModel::CommitAction(TObject* /*Sender*/)
{
    // With no current list, or a list without a database, there is nothing to commit and the
    // action ends quietly.
    if (!FCurrentMetadata || !FCurrentMetadata->GetDatabase())
        return;
    TDLSQLiteDatabaseExt* connection = FCurrentMetadata->GetDatabase();
    // SQLite reports an error for a COMMIT outside a transaction, so the command is sent only
    // while one is open.
    if (connection->InTransaction())
        connection->Commit();
}

// Makes the application, menu and editor fonts one point smaller, each by its own size. A font
// that has reached 4 points stays there while the others go on shrinking.
void TDorvaneMainViewModel::DecreaseFontSizeAction(TObject* /*Sender*/)
{
    const std::shared_ptr<IUISettings> settings = UISettings();
    // The settings hand fonts out by pixel height; the bound is in points.
    const auto lower = [](QFont font, const auto& store) {
        // Qt returns -1 as the point size of a font set by pixels, so the size is then computed at
        // 96 pixels to the inch. A font of 16 pixels is 12 points and is stored as 11; one of 13
        // pixels gives 9.75, rounds to 10 and is stored as 9.
        const int points = font.pointSize() > 0 ? font.pointSize() : qRound(font.pixelSize() * 72.0 / 96.0);
        // The last step goes from 5 to 4; at 4 or less nothing is stored, so the settings are not
        // written without need.
        if (points > 4) {
            // The lambda works on its own copy of the font, so the change takes effect only
            // through the store call that follows. Setting a point size also replaces the pixel
            // size in the font.
            font.setPointSize(points - 1);
            store(font);
        }
    };
    // The application font comes first, then the menu and the editor font, each read just before
    // it is changed.
    lower(settings->GetApplicationFont(), [&](const QFont& font) { settings->SetApplicationFont(font); });
    lower(settings->GetMenuFont(), [&](const QFont& font) { settings->SetMenuFont(font); });
    lower(settings->GetEditorFont(), [&](const QFont& font) { settings->SetEditorFont(font); });
}

// Passes the SQL line comment marker to the control. The method is looked up by its exact
// signature, so ToggleLineComment must stay invokable with a single QString; with any other
// parameter list the action stops working without a compile error.
void TDorvaneMainViewModel::CommentTextAction(TObject* /*Sender*/)
{
    // Only a text editor answers; any other control is left alone, without a warning.
    if (FActiveControl && FActiveControl->metaObject()->indexOfMethod("ToggleLineComment(QString)") >= 0)
        QMetaObject::invokeMethod(FActiveControl, "ToggleLineComment", Q_ARG(QString, QStringLiteral("--")));
}

// Calls the grid by method name, so this code needs no knowledge of its class. The price is that
// CopySelection must stay a slot or invokable of that name: the compiler does not notice a rename.
// With no current grid nothing happens.
void TDorvaneMainViewModel::CopyRecordsAction(TObject* /*Sender*/)
{
    if (FCurrentGrid)
        QMetaObject::invokeMethod(FCurrentGrid, "CopySelection");
}

// Deletes nothing itself but hands the request to the current grid, again by method name.
void TDorvaneMainViewModel::DeleteSelectedRowsAction(TObject* /*Sender*/)
{
    if (FCurrentGrid)
        QMetaObject::invokeMethod(FCurrentGrid, "PromptDeleteSelectedRows");
}

// Gives the grid a way to ask for the field mapping, then starts the paste. The order matters: the
// callback has to be in place before PasteData runs. It stays set on the grid afterwards and is
// replaced by an equal one at the next paste.
void TDorvaneMainViewModel::PasteRecordsAction(TObject* /*Sender*/)
{
    QObject* grid = FCurrentGrid;
    // Checked first because Qt's setProperty does not fail on an undeclared name; it would create
    // a dynamic property that the grid's own code does not see. A grid without the property is
    // left alone and nothing is pasted.
    if (!grid || grid->metaObject()->indexOfProperty("OnMapFields") < 0)
        return;
    // The user reviews which clipboard column feeds which field; a cancel leaves both
    // lists empty and nothing is pasted.
    const TMapFieldsEvent review = [](QObject*, TDataSet* source, TDataSet* dest, QStringList& sourceFields,
                                      QStringList& destFields, const QString& prompt) {
        // The answer is in the two field lists, which are filled by reference, so the return value
        // is dropped on purpose. The lambda captures nothing and can therefore outlive this
        // method.
        static_cast<void>(MapFields()->DataMapFields(source, dest, sourceFields, destFields, prompt));
    };
    grid->setProperty("OnMapFields", QVariant::fromValue(review));
    // Arguments are matched to the method by their type names, so PasteData must take a QString
    // and a bool in this order.
    QMetaObject::invokeMethod(grid, "PasteData", Q_ARG(QString, QString()), Q_ARG(bool, true));
}

// Works on any control for which GetEditTarget gives a target, without knowing its class. No
// target means there is no text to copy, and the action does nothing.
void TDorvaneMainViewModel::CopyTextAction(TObject* /*Sender*/)
{
    if (const std::shared_ptr<IEditTarget> target = GetEditTarget(FActiveControl))
        target->CopyToClipboard();
}

// Removes the selected text through the target, without touching the clipboard.
void TDorvaneMainViewModel::DeleteTextAction(TObject* /*Sender*/)
{
    if (const std::shared_ptr<IEditTarget> target = GetEditTarget(FActiveControl))
        target->ClearSelection();
}

namespace {

// One runner for the whole process, shared by all main view models and created at the first call,
// so it does not depend on the order in which static objects are set up. It is returned by
// reference so that SetDataSearchRunner can replace it, and it is unset until then.
TDorvaneMainViewModel::TDataSearchRunner& DataSearchRunner()
{
    static TDorvaneMainViewModel::TDataSearchRunner runner;
    return runner;
}

} // namespace

// Installs the new runner and returns the former one, so a caller can put it back when done.
// Passing an empty runner turns the search in the data off, because HasDataSearchTarget tests it.
TDorvaneMainViewModel::TDataSearchRunner TDorvaneMainViewModel::SetDataSearchRunner(TDataSearchRunner runner)
{
    return std::exchange(DataSearchRunner(), std::move(runner));
}

// True if the data can be searched: a runner is set, there is a grid, and its data set is open and
// has rows. The order of the tests matters, as the data set may be null and its record count is
// asked for only when it is open.
bool TDorvaneMainViewModel::HasDataSearchTarget() const
{
    return DataSearchRunner() && FCurrentGrid && FCurrentDataSet && FCurrentDataSet->Active() &&
           FCurrentDataSet->RecordCount() > 0;
}

// The common path of Find, Find next and Find previous. It picks either the active control's own
// search or the search in the data, and carries the command out there. If neither can take it,
// nothing happens.
void TDorvaneMainViewModel::RunFindCommand(TDataSearchCommand command)
{
    // May be null. The shared pointer keeps the target alive until the command has run, while the
    // choice below only gets the bare pointer.
    const std::shared_ptr<IFindTarget> target = GetFindTarget(FActiveControl);
    // Backwards has no last fallback to a target that does not go before the data.
    const bool targetFallback = command != TDataSearchCommand::FindPrev;
    // The target case uses the pointer without a test, and the data case calls the runner without
    // one. ChooseFindHandler must therefore answer Target only for a target that is not null, and
    // DataSearch only when its second argument was true.
    switch (ChooseFindHandler(target.get(), HasDataSearchTarget(), targetFallback)) {
    case TFindHandler::Target:
        if (command == TDataSearchCommand::Find)
            target->ShowFind();
        else if (command == TDataSearchCommand::FindNext)
            target->FindNext();
        else
            target->FindPrev();
        break;
    case TFindHandler::DataSearch:
        // The runner gets this view model as well as the command, because one runner serves every
        // instance.
        DataSearchRunner()(command, *this);
        break;
    case TFindHandler::None:
        break;
    }
}

void TDorvaneMainViewModel::FindAction(TObject* /*Sender*/)
{
    RunFindCommand(TDataSearchCommand::Find);
}

void TDorvaneMainViewModel::FindNextAction(TObject* /*Sender*/)
{
    RunFindCommand(TDataSearchCommand::FindNext);
}

void TDorvaneMainViewModel::FindPrevAction(TObject* /*Sender*/)
{
    RunFindCommand(TDataSearchCommand::FindPrev);
}

// Unlike the find commands, this has no way into the data search: it works only on the active
// control, and only if its target says that its text can be replaced.
void TDorvaneMainViewModel::ReplaceAction(TObject* /*Sender*/)
{
    if (const std::shared_ptr<IFindTarget> target = GetFindTarget(FActiveControl);
        target && target->CanReplace())
        target->ShowReplace();
}

void TDorvaneMainViewModel::CheckForNewVersionAction(TObject* /*Sender*/)
{
    StartUpdateCheck(false);
}

// Creates the About model together with its view and shows it. Ownership changes hands halfway:
// until release the local holder frees the model on every exit, afterwards the closing of the view
// does.
void TDorvaneMainViewModel::HelpAboutAction(TObject* /*Sender*/)
{
    TOwned<TViewModel> about;
    QObject* view = nullptr;
    CreateViewModelAndView(&TDorvaneHelpAboutViewModel::staticMetaObject, about, view);
    auto* model = qobject_cast<TDorvaneHelpAboutViewModel*>(about.get());
    // On this way out the holder still owns what was created and frees it.
    if (!model)
        return;
    // The view's closing frees the model; from here on the window owns it.
    about.release();
    // Must stay the last use of the model, which may be gone once the view has closed.
    model->Execute();
}

// --- Closing SQL tabs, after the popup that asked has closed ------------------------

void TDorvaneMainViewModel::AsyncCloseSQLTab(TObject* /*Sender*/)
{
    // The tab is not chosen here: CloseSQLTab looks at the selected tab when it runs, so a change
    // of selection in between decides which one closes.
    FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewModel::CloseSQLTab), toIfNotQueued);
}

void TDorvaneMainViewModel::AsyncCloseSQLTabFromTab(TObject* /*Sender*/)
{
    // FLastPopupTab is read when the queued call runs, so it has to keep its value after the popup
    // has closed. The same holds for closing the other tabs.
    FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewModel::CloseSQLTabFromTab), toIfNotQueued);
}

void TDorvaneMainViewModel::AsyncCloseOtherSQLTabsFromTab(TObject* /*Sender*/)
{
    FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewModel::CloseOtherSQLTabsFromTab), toIfNotQueued);
}

namespace {

// Asks a tab whether it may be closed, by method name, so that tab classes need no common
// interface for it. A tab that has the method decides by its answer, and false keeps it open.
bool TabCanClose(TViewModel* tab)
{
    bool canClose = false;
    // The call fails if the tab has no invokable CanClose; this is told apart from a tab that has
    // the method and answers no.
    if (!QMetaObject::invokeMethod(tab, "CanClose", Q_RETURN_ARG(bool, canClose)))
        return true; // a tab without unsaved work to offer closes
    return canClose;
}

} // namespace

void TDorvaneMainViewModel::CloseSQLTab()
{
    TViewModel* tab = FSelectedViewModel;
    // TabCanClose comes last so that a tab of another kind is not asked at all. With a Data tab
    // selected, the action does nothing.
    if (tab && IsWorkspaceTab(tab, TWorkspaceTabKind::SQL) && TabCanClose(tab))
        FViewModels->Remove(tab);
}

// Closes the SQL tab whose container is the one the popup was opened on, whatever tab is selected.
// The search finishes before anything is removed, so the list does not change under the loop. The
// test of FLastPopupTab keeps a null value from matching a tab that has no container.
void TDorvaneMainViewModel::CloseSQLTabFromTab()
{
    TViewModel* found = nullptr;
    for (int i = 0; i < FViewModels->Count(); ++i) {
        TViewModel* tab = FViewModels->Items(i);
        if (tab && IsWorkspaceTab(tab, TWorkspaceTabKind::SQL) && FLastPopupTab &&
            tab->ViewContainer() == FLastPopupTab)
            found = tab;
    }
    if (found && TabCanClose(found))
        FViewModels->Remove(found);
}

// Finds the SQL tab the popup was opened on, then closes the other SQL tabs and leaves tabs of
// other kinds open. A tab that refuses to close stays, and the loop goes on with the rest.
void TDorvaneMainViewModel::CloseOtherSQLTabsFromTab()
{
    TViewModel* kept = nullptr;
    for (int i = 0; i < FViewModels->Count(); ++i) {
        TViewModel* tab = FViewModels->Items(i);
        if (tab && IsWorkspaceTab(tab, TWorkspaceTabKind::SQL) && FLastPopupTab &&
            tab->ViewContainer() == FLastPopupTab)
            kept = tab;
    }
    // Without a tab to keep, every SQL tab would count as another one and be closed.
    if (!kept)
        return;
    // Runs from the end because a removal moves the later tabs down by one. With Data, SQL 1, SQL
    // 2 and SQL 3 and the popup on SQL 2, it removes index 3, keeps index 2, removes index 1 and
    // passes over Data at index 0. Running upwards would skip the tab after each removed one.
    for (int i = FViewModels->Count() - 1; i >= 0; --i) {
        TViewModel* tab = FViewModels->Items(i);
        if (tab && tab != kept && IsWorkspaceTab(tab, TWorkspaceTabKind::SQL) && TabCanClose(tab))
            FViewModels->Remove(tab);
    }
    // The number of SQL tabs may have changed, and with it the answer of CanCloseOtherSQLTabs. It
    // is called once after the loop, not for each tab.
    EnableActions();
}

// True if the popup was opened on an SQL tab and there is at least one more. With a single SQL tab
// it is false, and so it is with three SQL tabs when the popup belongs to the Data tab. It does
// not ask the tabs whether they may close, so the command can be available and still close
// nothing.
bool TDorvaneMainViewModel::CanCloseOtherSQLTabs() const
{
    bool popupTabIsSQL = false;
    int sqlTabs = 0;
    for (int i = 0; i < FViewModels->Count(); ++i) {
        TViewModel* tab = FViewModels->Items(i);
        if (!tab || !IsWorkspaceTab(tab, TWorkspaceTabKind::SQL))
            continue;
        ++sqlTabs;
        if (FLastPopupTab && tab->ViewContainer() == FLastPopupTab)
            popupTabIsSQL = true;
    }
    return popupTabIsSQL && sqlTabs > 1;
}
