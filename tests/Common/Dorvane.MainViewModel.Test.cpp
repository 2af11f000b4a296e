// The main view model on real files and the system engine, with stand-in tabs.
#include "MainViewModelTestSupport.h"

#include "Dorvane.ColumnsCache.h"
#include "Dorvane.DataViewModel.h"
#include "Dorvane.DbCache.h"
#include "Dorvane.DbCacheSettings.Intf.h"
#include "Dorvane.SQLViewModel.h"
#include "Dorvane.TreeViewAdapter.SQLiteMetadata.h"
#include "Kiv.Binding.Properties.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.DbCommon.TypeMappingExt.h"
#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.SQLite3.ExtensionsExt.h"
#include "Kiv.SQLite3.Query.h"
#include "Kiv.SQLite3.SQLClasses.h"
#include "Kiv.SQLite3.Table.h"
#include "Kiv.System.Collections.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <set>

namespace {

// A plain selection list the tree would write.
TOwned<TKivObjectList<TObject>> SelectionOf(std::initializer_list<TObject*> items)
{
    // The list is created without ownership: the same tables go into one list after another while
    // the metadata still uses them, so freeing a list must leave its items alone.
    TOwned<TKivObjectList<TObject>> list(new TKivObjectList<TObject>(false));
    for (TObject* item : items)
        list->Add(item);
    return list;
}

} // namespace

// --- Construction and destruction -------------------------------------------------

TEST(MainViewModelTitle, TakesMajorAndMinorOfTheFileVersion)
{
    const struct
    {
        const char* Version;
        const char* Title;
    } cases[] = {
        {"6.5.2.100", "Dorvane Kestrin 6.5 (x64)"},
        {"6", "Dorvane Kestrin 6 (x64)"},
        {"", "Dorvane Kestrin 6.0 (x64)"},
        {"7.10", "Dorvane Kestrin 7.10 (x64)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDorvaneMainViewModel::TitleForVersion(QLatin1String(c.Version)), QLatin1String(c.Title))
            << c.Version;
}

// Writes and reads the stored time of the last update check, as ISO text and in the system
// locale's short form.
TEST(MainViewModelLastUpdateCheck, ReadsIsoAndTheLocaleFormAndNothingElse)
{
    // The time has whole seconds, so the round trip can be compared exactly even if the written
    // text carries no fraction.
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(TDorvaneMainViewModel::ReadLastUpdateCheck(TDorvaneMainViewModel::WriteLastUpdateCheck(when)),
              when);
    // The short locale form may leave out the seconds, so the date alone is compared.
    EXPECT_EQ(
        TDorvaneMainViewModel::ReadLastUpdateCheck(QLocale::system().toString(when, QLocale::ShortFormat))
            .date(),
        when.date());
    // The third text has the shape of an ISO date, but month 13 and day 45 do not exist. It must
    // come back invalid instead of being shifted to a later date.
    for (const char* bad : {"", "not a date", "2026-13-45", "   "})
        EXPECT_FALSE(TDorvaneMainViewModel::ReadLastUpdateCheck(QLatin1String(bad)).isValid()) << bad;
    // An invalid time is written as an empty string, which the loop above reads back as invalid,
    // so "not checked yet" survives being stored.
    EXPECT_EQ(TDorvaneMainViewModel::WriteLastUpdateCheck(QDateTime()), QString());
}

// Checks what the constructor alone leaves behind: a loaded engine, its description, the default
// quoting and keyword case, and one tab for each registered kind.
TEST_F(MainViewModelTest, ConstructionLoadsTheEngineAndDescribesIt)
{
    TDorvaneMainViewModel& vm = Make();
    // The driver is fetched from the shared driver list and not from the model, so the test sees
    // that construction loaded the engine that connections will use.
    TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
    ASSERT_TRUE(driver->DriverLoaded());
    EXPECT_EQ(vm.DriverDescription(), QStringLiteral("SQLite library: ") + driver->GetDescription());
    EXPECT_EQ(vm.SQLiteLibrary(), FSystemLibrary);
    EXPECT_TRUE(vm.IsMainViewModel());
    EXPECT_FALSE(vm.CanCloseTabFromTab());
    EXPECT_EQ(vm.QuoteChars(), qcBrackets);
    EXPECT_EQ(vm.Capitalization(), cpUpperCase);
    EXPECT_TRUE(vm.Title().startsWith(QStringLiteral("Dorvane Kestrin ")));
    // The registered kinds in tab order; the Database and DDL kinds have no class here.
    ASSERT_EQ(vm.ViewModels()->Count(), 3);
    EXPECT_TRUE(qobject_cast<TFakeDataTab*>(vm.ViewModels()->Items(0)));
    EXPECT_TRUE(qobject_cast<TFakeDesignTab*>(vm.ViewModels()->Items(1)));
    EXPECT_TRUE(qobject_cast<TFakeSQLTab*>(vm.ViewModels()->Items(2)));
    // The tree adapter must work on the model's own list. With a list of its own, the tree would
    // not see the databases the model opens.
    EXPECT_EQ(vm.TreeViewAdapter()->MetadataList(), vm.MetadataList());
}

TEST_F(MainViewModelTest, AnEngineThatDoesNotLoadLeavesAProgramWithoutOne)
{
    // The path lies in the test's own folder and no file is created there, so the load fails
    // wherever the test runs.
    const QString missing = Path(QStringLiteral("libsqlite3-missing.so"));
    FSettings->SetSQLiteLibrary(missing);
    TDorvaneMainViewModel& vm = Make();
    EXPECT_EQ(vm.DriverDescription(), QStringLiteral("SQLite library: <none>"));
    EXPECT_FALSE(SQLite3DriverList()->SQLite3Driver()->DriverLoaded());
    EXPECT_FALSE(vm.SupportsEncryption());
    vm.EnableActions();
    for (const char* name :
         {"acFileClose", "acIntegrityCheck", "acBeginTransaction", "acNewTable", "acFileAttach"})
        EXPECT_FALSE(Action(name).Enabled()) << name;
}

// The engine is found by falling back, and the name found must not be written into the setting. If
// it were, the user's empty choice would turn into a fixed library on the next start.
TEST_F(MainViewModelTest, AnEmptyEngineSettingStaysEmpty)
{
    FSettings->SetSQLiteLibrary(QString());
    TDorvaneMainViewModel& vm = Make();
    EXPECT_EQ(FSettings->GetSQLiteLibrary(), QString());
    EXPECT_EQ(vm.SQLiteLibrary(), QString());
    // The program's folder holds no engine here, so the system's is in use.
    EXPECT_TRUE(SQLite3DriverList()->SQLite3Driver()->DriverLoaded());
}

// The model writes its state into the settings while it is destroyed. The databases must still be
// open at that point, because alias, file name and attachments are read from them, so the
// expectations come after the reset and look at the settings alone.
TEST_F(MainViewModelTest, DestructionRemembersTheOpenDatabasesWhileTheyAreStillOpen)
{
    FSettings->SetRememberOpenDatabases(true);
    FSettings->SetRememberEncryptionKeys(false);
    const QString mainFile = MakeFile(QStringLiteral("main.db"), QStringLiteral("create table t(a)"));
    const QString auxFile = MakeFile(QStringLiteral("aux.db"));
    // An automatic extension remembered from an earlier run that the engine no longer has.
    TOwned<TExtensionListExt> stale(new TExtensionListExt);
    // The entry is moved into the list, which owns it from then on. The list itself stays with the
    // test and is handed to the settings as a plain pointer.
    TOwned<TSQLiteExtension> entry(new TSQLiteExtension);
    entry->SetFileName(QStringLiteral("/nowhere/ext.so"));
    stale->Add(std::move(entry));
    FSettings->SetAutoExtensions(stale.get());

    Make();
    TDLSQLiteMetadata* model = Open(mainFile, QStringLiteral("Main Alias"));
    ASSERT_NE(model, nullptr);
    model->GetDatabase()->Attach(auxFile, QStringLiteral("aux"), QByteArray());
    // The attachment was made on the connection itself, so the list of databases is read again
    // before the model is destroyed and the attached file is looked up in the cache.
    model->GetDatabase()->RefreshDatabaseList();
    // A time two days back cannot be mistaken for the moment of construction or destruction, so
    // finding it in the settings proves that the model's own value was stored.
    const QDateTime checked = QDateTime::currentDateTime().addDays(-2);
    SetLastVersionCheckTime(checked);
    FViewModel.reset();

    const TDbCache* cache = FSettings->GetDbCache();
    ASSERT_EQ(cache->Count(), 1);
    const TDbCacheItem* item = cache->Items(0);
    EXPECT_EQ(item->FileName(), mainFile);
    EXPECT_EQ(item->AliasName(), QStringLiteral("Main Alias"));
    EXPECT_EQ(item->EncryptionKey(), QString());
    ASSERT_EQ(item->DbItems()->Count(), 1);
    EXPECT_EQ(item->DbItems()->Items(0)->AliasName(), QStringLiteral("aux"));
    // SQLite reports an attached file by its full path, in which links may be resolved. Both names
    // are brought to their canonical form so that a linked temporary folder does not fail the
    // test.
    EXPECT_EQ(QFileInfo(item->DbItems()->Items(0)->FileName()).canonicalFilePath(),
              QFileInfo(auxFile).canonicalFilePath());
    // The remembered extension named a file that is not loaded, so the list written at the end is
    // empty and the stale entry is gone.
    EXPECT_EQ(FSettings->GetAutoExtensions()->Count(), 0);
    // Compared in whole seconds, because currentDateTime carries milliseconds that the stored text
    // need not keep.
    EXPECT_EQ(TDorvaneMainViewModel::ReadLastUpdateCheck(
                  KeyValueSettings()->GetValues(QStringLiteral("LastUpdateCheck")))
                  .toSecsSinceEpoch(),
              checked.toSecsSinceEpoch());
}

// Remembering the open databases also prunes the saved column choices. A choice survives if its
// alias is open and its table exists there.
TEST_F(MainViewModelTest, ColumnChoicesSurviveOnlyForTablesOfOpenDatabases)
{
    const QString file =
        MakeFile(QStringLiteral("a.db"), QStringLiteral("create table kept(a); create table gone(b)"));
    TDorvaneMainViewModel& vm = Make();
    ASSERT_NE(Open(file, QStringLiteral("a")), nullptr);
    TOwned<TColumnsCache> columns(new TColumnsCache);
    // Of the three choices the first fits, the second names a table the database lacks, and the
    // third names an alias that is not open. One is therefore left. The table "gone" exists but
    // has no choice, so it adds nothing.
    for (const auto& [alias, table] : {std::pair{"a", "kept"}, {"a", "missing"}, {"closed", "kept"}}) {
        TOwned<TColumnsCacheItem> choice(new TColumnsCacheItem);
        choice->SetAliasName(QLatin1String(alias));
        choice->SetTableName(QLatin1String(table));
        columns->Add(std::move(choice));
    }
    FSettings->SetColumnsCache(columns.get());
    // Called directly, so the pruning can be checked while the model is still alive.
    vm.RememberOpenDatabases();
    const TColumnsCache* left = FSettings->GetColumnsCache();
    ASSERT_EQ(left->Count(), 1);
    EXPECT_EQ(left->Items(0)->AliasName(), QStringLiteral("a"));
    EXPECT_EQ(left->Items(0)->TableName(), QStringLiteral("kept"));
}

// Sets the interval and the stored time before each construction, then lets the event loop run and
// counts the checks that were started.
TEST_F(MainViewModelTest, AnUpdateCheckStartsOnlyWhenDue)
{
    // With an interval of 14 days, a check 15 days old is due and one 3 days old is not. An
    // interval of 0 turns the check off, even with an old time. Text that cannot be read counts as
    // due, unless the interval is 0.
    const struct
    {
        int Days;
        const char* Stored; // empty: the time below as ISO text
        int AgeDays;
        int Checks;
    } cases[] = {
        {14, "", 15, 1}, {14, "", 3, 0}, {0, "", 15, 0}, {14, "not a date", 0, 1}, {0, "not a date", 0, 0},
    };
    for (const auto& c : cases) {
        // Each case builds its own model, so the record of the previous case has to go first.
        UpdateChecks.clear();
        FSettings->SetCheckUpdateDays(c.Days);
        const QString stored = *c.Stored ? QLatin1String(c.Stored)
                                         : TDorvaneMainViewModel::WriteLastUpdateCheck(
                                               QDateTime::currentDateTime().addDays(-c.AgeDays));
        KeyValueSettings()->SetValues(QStringLiteral("LastUpdateCheck"), stored);
        Make();
        // Tested before any event is processed, so a check started by the constructor itself would
        // already show here.
        EXPECT_TRUE(UpdateChecks.empty()) << "the check runs after start-up, not inside it";
        Pump(50);
        EXPECT_EQ(int(UpdateChecks.size()), c.Checks) << c.Days << " " << c.Stored << " " << c.AgeDays;
        // The recorded flag tells the kinds apart: true for a check started by the program, false
        // for one the user asked for, as the next test shows.
        for (bool automatic : UpdateChecks)
            EXPECT_TRUE(automatic);
        // The model is destroyed before the next case changes the interval and the stored time, so
        // the old one cannot react to them.
        FViewModel.reset();
    }
}

// A check run from its action is recorded with false, which marks it as not automatic. The About
// action is looked at but not run: the test asks whether it has a handler.
TEST_F(MainViewModelTest, TheManualCheckAndTheAboutBoxRunFromTheirActions)
{
    Make(false);
    Action("acCheckForNewVersion").OnExecute()(&Action("acCheckForNewVersion"));
    ASSERT_EQ(UpdateChecks.size(), 1u);
    EXPECT_FALSE(UpdateChecks[0]);
    EXPECT_TRUE(Action("acHelpAbout").OnExecute().Assigned());
}

// --- Tables --------------------------------------------------------------------------

TEST_F(MainViewModelTest, TheActionTable)
{
    // The rows are compared with the action list by position, so their order is part of what is
    // tested. A new action needs its row at the same place here, and the total below has to change
    // with it.
    const struct
    {
        const char* Name;
        const char* Caption;
        const char* Image;
        const char* Shortcut; // portable key text
        bool Handler;         // attached here rather than by a later command
    } rows[] = {
        {"acFileNew", "New Database", "pngFileNew", "", false},
        {"acFileNewMemory", "New In-Memory Database", "pngFileNew", "", false},
        {"acFileOpen", "Open Database", "pngFileOpen", "", false},
        {"acFileOpenDemo", "Open Demo Database", "pngFileOpen", "", false},
        {"acFileClose", "Close Database", "pngFileClose", "", false},
        {"acFileCloseAll", "Close All Databases", "pngFileCloseAll", "", false},
        {"acFileRenameAlias", "Rename Database Alias", "pngRenameDatabase", "", false},
        {"acFileAttach", "Attach Database", "pngFileAttach", "", false},
        {"acFileDetach", "Detach Database", "", "", false},
        {"acFileExit", "Exit", "pngFileExit", "", true},
        {"acViewTreePanel", "Tree panel", "pngTree", "", true},
        {"acViewDatabaseTab", "Database tab", "pngTab", "", true},
        {"acViewDataTab", "Data tab", "pngTab", "", true},
        {"acViewDDLTab", "DDL tab", "pngTab", "", true},
        {"acViewDesignTab", "Design tab", "pngTab", "", true},
        {"acViewSQLTab", "SQL tab", "pngTab", "", true},
        {"acDatabaseRefresh", "Refresh", "pngDatabaseRefresh", "", false},
        {"acIntegrityCheck", "Integrity Check", "pngDatabaseCheck", "", false},
        {"acVacuum", "Vacuum", "pngDatabaseVacuum", "", false},
        {"acVacuumInto", "Vacuum Into...", "pngDatabaseVacuum", "", false},
        {"acReindexAllTables", "Reindex All Tables", "pngReindexAllTables", "", false},
        {"acAnalyze", "Analyze", "pngChart", "", false},
        {"acOptimize", "Optimize", "pngChart", "", false},
        {"acIncrementalVacuum", "Incremental Vacuum", "pngDatabaseVacuum", "", false},
        {"acCheckpointPassive", "Passive", "", "", false},
        {"acCheckpointFull", "Full", "", "", false},
        {"acCheckpointRestart", "Restart", "", "", false},
        {"acCheckpointTruncate", "Truncate", "", "", false},
        {"acApplyDbProperties", "Apply", "pngApply", "", false},
        {"acCancelDbProperties", "Cancel", "pngCancel", "", false},
        {"acLoadExtension", "Load Extension", "pngFileLoadExtension", "", false},
        {"acUnloadExtension", "Unload Extension", "pngUnloadExtension", "", false},
        {"acExtensionForDatabase", "Load With This Database", "", "", false},
        {"acBrowseExtensions", "Available Extensions...", "pngBrowseExtensions", "", false},
        {"acNewTable", "New Table", "pngNewTable", "", false},
        {"acNewView", "New View", "pngNewView", "", false},
        {"acNewVirtualTable", "New Virtual Table", "pngNewVirtualTable", "", false},
        {"acRenameTable", "Rename Table", "pngRenameTable", "", false},
        {"acReindexTable", "Reindex Table", "pngReindexTable", "", false},
        {"acConvertToStrict", "Convert to STRICT...", "pngConvertToStrict", "", false},
        {"acEmptyTable", "Empty Table", "pngEmptyTable", "", false},
        {"acDeleteItem", "Delete", "pngDeleteItem", "Del", false},
        {"acDeleteItem_Menu", "Delete", "pngDeleteItem", "", false},
        {"acCopyItem", "Copy", "pngCopy", "Ctrl+C", false},
        {"acPasteItem", "Paste", "pngPaste", "Ctrl+V", false},
        {"acClearText", "Clear", "pngClear", "", false},
        {"acCutText", "Cut", "pngCut", "Ctrl+X", false},
        {"acCopyText", "Copy", "pngCopy", "Ctrl+C", true},
        {"acPasteText", "Paste", "pngPaste", "Ctrl+V", false},
        {"acSelectAllText", "Select All", "pngSelectAll", "Ctrl+A", false},
        {"acDeleteText", "Delete", "pngDeleteItem", "Del", true},
        {"acRecordEditor", "Record Editor", "pngRecordEditor", "", false},
        {"acTextEditor", "Text Editor", "pngTextEditor", "", false},
        {"acJsonEditor", "JSON Editor", "pngTextEditor", "", false},
        {"acNumericEditor", "Numeric Editor", "pngTextEditor", "", false},
        {"acValueInspector", "Value Inspector", "pngRecordEditor", "", false},
        {"acImageEditor", "Image Editor", "pngImageEditor", "", false},
        {"acHexEditor", "Hex Editor", "pngHexEditor", "", false},
        {"acToggleCellSelect", "Switch to Cell Select Mode", "", "", false},
        {"acSetCellsToValue", "Set Cells To Value", "pngSetCellsToValue", "", false},
        {"acSetCellsToNull", "Set Cells To Null", "pngSetCellsToNull", "", false},
        {"acDeleteSelectedRows", "Delete Selected Rows", "pngDeleteItem", "", true},
        {"acSelectColumns", "Select Columns", "pngSelectColumns", "", false},
        {"acGenerateRandomData", "Generate Random Data", "pngGenerateRandomData", "", false},
        {"acCopyRecords", "Copy Records", "pngCopy", "Ctrl+C", true},
        {"acPasteRecords", "Paste Records", "pngPaste", "Ctrl+V", true},
        {"acCloneRecord", "Clone Record", "pngCopy", "", false},
        {"acShowCustomFormatDialog", "Custom Format Cells", "", "", false},
        {"acViewSQLResults", "Show results window", "pngTab", "", false},
        {"acFormatSQL", "Format SQL", "pngFormatSQL", "", false},
        {"acExecuteSQL", "Execute SQL", "pngExecuteSQL", "F5", false},
        {"acExecuteCurrentSQLLine", "Execute SQL (current line)", "pngExecuteSQL", "Shift+F5", false},
        {"acExecuteCurrentSQLStatement", "Execute SQL (current statement)", "pngExecuteSQL", "Ctrl+F5",
         false},
        {"acExplainQueryPlan", "Explain Query Plan", "pngExplainQueryPlan", "Ctrl+L", false},
        {"acStopQuery", "Stop Query", "pngStopQuery", "", false},
        {"acNewSQLTab", "New SQL Tab", "pngNewSQLTab", "", false},
        {"acCloseSQLTab", "Close SQL Tab", "pngCloseSQLTab", "", true},
        {"acCloseSQLTabFromTab", "Close SQL Tab", "pngCloseSQLTab", "", true},
        {"acCloseOtherSQLTabsFromTab", "Close Other SQL Tabs", "pngCloseSQLTab", "", true},
        {"acOpenSQLScript", "Open SQL Script", "pngLoadSQLScript", "", false},
        {"acSaveSQLScript", "Save SQL Script", "pngSaveSQLScript", "Ctrl+S", false},
        {"acSaveSQLScriptAs", "Save SQL Script as...", "pngSaveSQLScript", "", false},
        {"acFind", "Find...", "pngFind", "Ctrl+F", true},
        {"acFindNext", "Find next...", "pngFindNext", "F3", true},
        {"acFindPrev", "Find previous...", "pngFindPrev", "Shift+F3", true},
        {"acReplace", "Replace...", "pngReplace", "Ctrl+H", true},
        {"acCommentText", "Comment/Uncomment Text", "pngCommentText", "Ctrl+/", true},
        {"acBeginTransaction", "Begin Transaction", "pngBeginTransaction", "", false},
        {"acSavepoint", "New Savepoint", "pngSavepoint", "", false},
        {"acCommit", "Commit", "pngCommit", "", true},
        {"acReleaseSavepoint", "Release Savepoint", "pngReleaseSavepoint", "", false},
        {"acRollback", "Rollback", "pngRollback", "", false},
        {"acRollbackToSavepoint", "Rollback To Savepoint", "pngRollbackToSavepoint", "", false},
        {"acToolsOptions", "Options", "pngToolsOptions", "", false},
        {"acIncreaseFontSize", "Increase Font Size", "pngIncreaseFontSize", "Ctrl++", false},
        {"acDecreaseFontSize", "Decrease Font Size", "pngDecreaseFontSize", "Ctrl+-", true},
        {"acHelpContents", "Contents", "pngHelpContents", "", false},
        {"acDorvaneHomepage", "Dorvane Homepage", "pngDorvaneHomepage", "", false},
        {"acSQLiteOnlineHelp", "SQLite Online Help", "pngSQLiteOnlineHelp", "", false},
        {"acSQLiteHomepage", "SQLite Homepage", "pngSQLiteHomepage", "", false},
        {"acSendFeedback", "Send Feedback", "pngSendFeedback", "", false},
        {"acCheckForNewVersion", "Check For New Version", "pngCheckForNewVersion", "", true},
        {"acHelpAbout", "About Dorvane", "pngHelpAbout", "", true},
    };
    TDorvaneMainViewModel& vm = Make(false);
    // Asserted first, because the loop indexes the table with the list's own count. A shorter
    // table would be read past its end.
    ASSERT_EQ(vm.Actions()->Count(), int(std::size(rows)));
    // A fixed number guards the table itself: if an action and its row were removed together, the
    // comparison above would still hold.
    ASSERT_EQ(std::size(rows), 103u);
    for (int i = 0; i < vm.Actions()->Count(); ++i) {
        const TKivAction* action = vm.Actions()->Items(i);
        const auto& row = rows[i];
        // Adds the action's name to each failure inside this pass of the loop, so the expectations
        // below need no message of their own.
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(action->Name(), QLatin1String(row.Name));
        EXPECT_EQ(action->DefaultCaption(), QLatin1String(row.Caption));
        EXPECT_EQ(action->ImageName(), QLatin1String(row.Image));
        // The portable form does not depend on the platform or the interface language. An action
        // without a shortcut gives an empty text, which matches the empty column.
        EXPECT_EQ(ShortCutToKeySequence(action->Shortcut()).toString(QKeySequence::PortableText),
                  QLatin1String(row.Shortcut));
        EXPECT_EQ(bool(action->OnExecute().Assigned()), row.Handler);
    }
    // The keypad keys, not the main row's.
    EXPECT_EQ(Action("acIncreaseFontSize").Shortcut(), TShortCut(scCtrl | 0x6B));
    EXPECT_EQ(Action("acCommentText").Shortcut(), TShortCut(scCtrl | 0xBF));
    // Names are unique.
    std::set<QString> names;
    // insert reports false in its second member when the name is already in the set, so a repeated
    // name fails here. A repeat would make look-up by name ambiguous.
    for (int i = 0; i < vm.Actions()->Count(); ++i)
        EXPECT_TRUE(names.insert(vm.Actions()->Items(i)->Name()).second);
}

// Holds the exact descriptions, line breaks included. It also demands an empty description from
// the remaining actions, so a new one fails until it has a row here.
TEST_F(MainViewModelTest, SeventeenActionsExplainThemselvesOnTwoLinesAtMost)
{
    // Each text holds at most one "\r\n", which is the limit of two lines the test name speaks of.
    // The break is part of the compared string, so moving it to another word counts as a change.
    const struct
    {
        const char* Name;
        const char* Description;
    } rows[] = {
        {"acIntegrityCheck", "Look for damage: pages, indexes, orphaned foreign keys,\r\nand views and "
                             "triggers naming things that are gone."},
        {"acVacuum", "Rebuild the whole file, reclaiming free pages and\r\nstoring the data in order."},
        {"acVacuumInto",
         "Write a compacted copy to another file, leaving this one\r\nas it is. The only way to compact "
         "a read-only database."},
        {"acReindexAllTables",
         "Rebuild every index from the table data. The repair for\r\nan index out of step with its table."},
        {"acAnalyze", "Record what the query planner needs to choose between\r\na table's indexes."},
        {"acOptimize", "Analyze, but only the tables that would gain by it.\r\nThe one to run habitually."},
        {"acIncrementalVacuum",
         "Release the free pages without rewriting the file.\r\nOnly on a database created "
         "with auto_vacuum = incremental."},
        {"acFormatSQL", "Lay the statement out again: keywords, indentation\r\nand line breaks."},
        {"acExecuteSQL",
         "Run every statement in order, showing the results of\r\nthe last one that returns rows."},
        {"acExecuteCurrentSQLLine", "Run the line the cursor is on and nothing else."},
        {"acExecuteCurrentSQLStatement",
         "Run the statement the cursor is in, however many\r\nlines it covers."},
        {"acExplainQueryPlan", "Show which indexes SQLite would use and which tables it\r\nwould scan, "
                               "without running the statement."},
        {"acStopQuery", "Interrupt the running statement. What it has written\r\nso far is rolled back."},
        {"acNewSQLTab", "Another editor, with its own results and its own file."},
        {"acBeginTransaction", "Open a transaction. Nothing reaches the file until\r\nit is committed."},
        {"acCommit", "Write everything done since the transaction began."},
        {"acRollback", "Undo everything done since the transaction began."},
    };
    TDorvaneMainViewModel& vm = Make(false);
    std::set<QString> described;
    for (const auto& row : rows) {
        EXPECT_EQ(Action(row.Name).Description(), QString::fromUtf8(row.Description)) << row.Name;
        described.insert(QLatin1String(row.Name));
    }
    // Second pass, over the whole action list: what the first loop did not put into the set must
    // have no description. Without this pass an extra description would go unnoticed.
    for (int i = 0; i < vm.Actions()->Count(); ++i) {
        const TKivAction* action = vm.Actions()->Items(i);
        if (!described.count(action->Name())) {
            EXPECT_EQ(action->Description(), QString()) << action->Name().toStdString();
        }
    }
}

namespace {

// A menu model as an outline: two blanks of indentation per level; "-" a separator;
// "name action" an action item, "name "caption"" a heading, "name sub "caption" image"
// a sub-menu; an item's own caption follows its action in quotes.
QString Outline(const TKivMenu& menu)
{
    // Turns the flat item list into text, so a whole menu can be compared at once and a failure
    // shows as a difference between lines. Items are printed in list order, and the nesting comes
    // from their parent names.
    QString text;
    for (int i = 0; i < menu.Count(); ++i) {
        const TKivMenuItem* item = menu.Items(i);
        int depth = 0;
        // Climbs the parent names up to the top level and counts the steps. miCheckpointPassive
        // has the parent miCheckpointWAL, whose parent is miDatabase: two steps, so four blanks. A
        // parent name that is not found counts as one step and ends the climb.
        for (QString parent = item->ParentName(); !parent.isEmpty();) {
            ++depth;
            const TKivMenuItem* up = menu.GetItemByName(parent);
            parent = up ? up->ParentName() : QString();
        }
        QString line(depth * 2, QLatin1Char(' '));
        // The order of the tests matters. Separators and sub-menus are picked out before the check
        // for an empty action name, because without an action they would otherwise be printed as
        // headings.
        if (item->IsSeparator())
            line += QLatin1Char('-');
        else if (item->IsSubItem()) {
            line += item->Name() + QStringLiteral(" sub \"") + item->DefaultCaption() + QLatin1Char('"');
            if (!item->ImageName().isEmpty())
                line += QLatin1Char(' ') + item->ImageName();
        } else if (item->ActionName().isEmpty())
            line += item->Name() + QStringLiteral(" \"") + item->DefaultCaption() + QLatin1Char('"');
        else {
            line += item->Name() + QLatin1Char(' ') + item->ActionName();
            // A caption of the item's own is printed only when it has one. In the main menu
            // miFileDetach shows "Detach Database" this way, while miFileAttach leaves its caption
            // to the action.
            if (!item->DefaultCaption().isEmpty())
                line += QStringLiteral(" \"") + item->DefaultCaption() + QLatin1Char('"');
        }
        text += line + QLatin1Char('\n');
    }
    return text;
}

} // namespace

// Compares each menu with its full outline, so an item that is moved, renamed or given another
// action shows up, and so does a lost separator.
TEST_F(MainViewModelTest, TheTenMenus)
{
    TDorvaneMainViewModel& vm = Make(false);
    // The raw strings keep line breaks and indentation as written, and each line ends with a
    // newline, just as Outline writes it. An empty string, as for LogTabPopupMenu, expects a menu
    // that exists but has no items.
    const struct
    {
        const char* Menu;
        const TKivMenu* Model;
        const char* Outline;
    } menus[] = {
        {"MainMenu", vm.MainMenu(), R"(miFile "File"
  miFileNew acFileNew
  miFileNewMemory acFileNewMemory
  miFileOpen acFileOpen
  miFileReopen sub "Open Recent Database" pngFileOpen
  miFileOpenDemo acFileOpenDemo
  miFileClose acFileClose
  miFileCloseAll acFileCloseAll
  miFileRenameAlias acFileRenameAlias
  -
  miFileAttach acFileAttach
  miFileDetach acFileDetach "Detach Database"
  -
  miFileExit acFileExit
miView "View"
  miViewTreePanel acViewTreePanel
  miViewDatabaseTab acViewDatabaseTab
  miViewDataTab acViewDataTab
  miViewDDLTab acViewDDLTab
  miViewDesignTab acViewDesignTab
  miViewSQLTab acViewSQLTab
  miViewSQLResults acViewSQLResults "SQL tab results"
miDatabase "Database"
  miDatabaseRefresh acDatabaseRefresh
  miIntegrityCheck acIntegrityCheck
  miVacuum acVacuum
  miVacuumInto acVacuumInto
  miReindexAllTables acReindexAllTables
  miAnalyze acAnalyze
  miOptimize acOptimize
  miIncrementalVacuum acIncrementalVacuum
  miCheckpointWAL sub "Checkpoint WAL"
    miCheckpointPassive acCheckpointPassive
    miCheckpointFull acCheckpointFull
    miCheckpointRestart acCheckpointRestart
    miCheckpointTruncate acCheckpointTruncate
miObject "Object"
  miNewTable acNewTable
  miNewView acNewView
  miNewVirtualTable acNewVirtualTable
  miRenameTable acRenameTable
  miReindexTable acReindexTable
  miConvertToStrict acConvertToStrict
  miEmptyTable acEmptyTable
  miDeleteItem acDeleteItem_Menu
miSQL "SQL"
  miExecuteSQL acExecuteSQL
  miExecuteCurrentSQLLine acExecuteCurrentSQLLine
  miExecuteCurrentSQLStatement acExecuteCurrentSQLStatement
  miExplainQueryPlan acExplainQueryPlan
  -
  miFormatSQL acFormatSQL
  -
  miNewSQLTab acNewSQLTab
  miCloseSQLTab acCloseSQLTab
  -
  miOpenSQLScript acOpenSQLScript
  miOpenRecentSQLScript sub "Open Recent SQL Script" pngLoadSQLScript
  miSaveSQLScript acSaveSQLScript
  miSaveSQLScriptAs acSaveSQLScriptAs
miTransaction "Transaction"
  miBeginTransaction acBeginTransaction
  miSavepoint acSavepoint
  miCommit acCommit
  miReleaseSavepoint acReleaseSavepoint
  miRollback acRollback
  miRollbackToSavepoint acRollbackToSavepoint
miTools "Tools"
  miToolsOptions acToolsOptions
  -
  miIncreaseFontSize acIncreaseFontSize
  miDecreaseFontSize acDecreaseFontSize
miHelp "Help"
  miHelpContents acHelpContents
  miDorvaneHomepage acDorvaneHomepage
  miSQLiteOnlineHelp acSQLiteOnlineHelp
  miSQLiteHomepage acSQLiteHomepage
  miSendFeedback acSendFeedback
  miCheckForNewVersion acCheckForNewVersion
  -
  miHelpAbout acHelpAbout
)"},
        {"ToolbarMenu", vm.ToolbarMenu(), R"(miFile "File"
  miFileNew acFileNew
  miFileNewMemory acFileNewMemory
  miFileOpen acFileOpen
  miFileClose acFileClose
  miFileRenameAlias acFileRenameAlias
  miFileAttach acFileAttach
  miFileLoadExtension acLoadExtension
  miFileUnloadExtension acUnloadExtension
  miFileExit acFileExit
miDatabase "Database"
  miDatabaseRefresh acDatabaseRefresh
  miIntegrityCheck acIntegrityCheck
  miVacuum acVacuum
  miAnalyze acAnalyze
  miOptimize acOptimize
  miIncrementalVacuum acIncrementalVacuum
  miVacuumInto acVacuumInto
  miReindexAllTables acReindexAllTables
miTable "Table"
  miNewTable acNewTable
  miReindexTable acReindexTable
  miNewView acNewView
miSQL "SQL"
  miExecuteSQL acExecuteSQL
  miExplainQueryPlan acExplainQueryPlan
miTransaction "Transaction"
  miBeginTransaction acBeginTransaction
  miCommit acCommit
  miRollback acRollback
miTools "Tools"
  miToolsOptions acToolsOptions
  miIncreaseFontSize acIncreaseFontSize
  miDecreaseFontSize acDecreaseFontSize
miHelp "Help"
  miHelpContents acHelpContents
  miCheckForNewVersion acCheckForNewVersion
  miHelpAbout acHelpAbout
)"},
        {"TreePopupMenu", vm.TreePopupMenu(), R"(miFileNew acFileNew
miFileNewMemory acFileNewMemory
miFileOpen acFileOpen
miFileReopen sub "Open Recent Database" pngDatabaseReopen
miFileOpenDemo acFileOpenDemo
miFileClose acFileClose
miFileCloseAll acFileCloseAll
miFileRenameAlias acFileRenameAlias
miDatabaseRefresh acDatabaseRefresh
-
miFileAttach acFileAttach
miFileDetach acFileDetach "Detach Database"
-
miExtensions sub "Extensions" pngFileLoadExtension
  miFileLoadExtension acLoadExtension
  miFileUnloadExtension acUnloadExtension "Unload Extension"
-
miNewTable acNewTable
miNewVirtualTable acNewVirtualTable
miRenameTable acRenameTable
miReindexTable acReindexTable
miConvertToStrict acConvertToStrict
miEmptyTable acEmptyTable
miDeleteItem acDeleteItem
-
miNewView acNewView
-
miCopyItem acCopyItem
miPasteItem acPasteItem
)"},
        {"MainDataPopupMenu", vm.MainDataPopupMenu(), R"(miRecordEditor acRecordEditor
miTextEditor acTextEditor
miJsonEditor acJsonEditor
miNumericEditor acNumericEditor
miImageEditor acImageEditor
miHexEditor acHexEditor
-
miValueInspector acValueInspector
-
miSetCellsToValue acSetCellsToValue
miSetCellsToNull acSetCellsToNull
-
miDeleteSelectedRows acDeleteSelectedRows
miGenerateRandomData acGenerateRandomData
-
miToggleCellSelect acToggleCellSelect
miSelectColumns acSelectColumns
miShowCustomFormatDialog acShowCustomFormatDialog
-
miCopyRecords acCopyRecords
miPasteRecords acPasteRecords
miCloneRecord acCloneRecord
-
miFind acFind
miFindNext acFindNext
miFindPrev acFindPrev
)"},
        {"DataPopupMenu", vm.DataPopupMenu(), R"(miCopyRecords acCopyRecords
-
miFind acFind
miFindNext acFindNext
miFindPrev acFindPrev
)"},
        {"SQLPopupMenu", vm.SQLPopupMenu(), R"(miViewSQLResults acViewSQLResults
-
miExecuteSQL acExecuteSQL
miExecuteCurrentSQLLine acExecuteCurrentSQLLine
miExecuteCurrentSQLStatement acExecuteCurrentSQLStatement
miExplainQueryPlan acExplainQueryPlan
-
miFormatSQL acFormatSQL
miCommentText acCommentText
-
miNewSQLTab acNewSQLTab
miCloseSQLTab acCloseSQLTab
-
miOpenSQLScript acOpenSQLScript
miOpenRecentSQLScript sub "Open Recent SQL Script" pngLoadSQLScript
miSaveSQLScript acSaveSQLScript
miSaveSQLScriptAs acSaveSQLScriptAs
-
miFind acFind
miFindNext acFindNext
miFindPrev acFindPrev
miReplace acReplace
-
miEdit sub "Edit"
  miCutText acCutText
  miCopyText acCopyText
  miPasteText acPasteText
  miSelectAllText acSelectAllText
  miDeleteText acDeleteText
)"},
        {"SQLTabPopupMenu", vm.SQLTabPopupMenu(), R"(miNewSQLTab acNewSQLTab
miCloseSQLTab acCloseSQLTabFromTab
miCloseOtherSQLTabs acCloseOtherSQLTabsFromTab
miOpenSQLScript acOpenSQLScript
miOpenRecentSQLScript sub "Open Recent SQL Script" pngLoadSQLScript
)"},
        {"LogTabPopupMenu", vm.LogTabPopupMenu(), ""},
        {"TextPopupMenu", vm.TextPopupMenu(), R"(miCopyText acCopyText
miSelectAllText acSelectAllText
-
miFind acFind
miFindNext acFindNext
miFindPrev acFindPrev
miReplace acReplace
)"},
        {"ExtensionPopupMenu", vm.ExtensionPopupMenu(), R"(miLoadExtension acLoadExtension
miUnloadExtension acUnloadExtension
-
miExtensionForDatabase acExtensionForDatabase
)"},
    };
    for (const auto& menu : menus) {
        // Asserted because the next line dereferences the pointer.
        ASSERT_NE(menu.Model, nullptr) << menu.Menu;
        EXPECT_EQ(Outline(*menu.Model), QString::fromUtf8(menu.Outline)) << menu.Menu;
        // The published property serves the same model the main window reads.
        EXPECT_EQ(vm.property(menu.Menu).value<TKivObjectListBase*>(), menu.Model) << menu.Menu;
    }
}

// Checks the link between menus and actions by name, which the compiler cannot see. It also
// records which menus show an action, to hold some actions to a single place.
TEST_F(MainViewModelTest, EveryMenuItemNamesAnExistingActionAndStopQueryIsInNone)
{
    TDorvaneMainViewModel& vm = Make(false);
    // Filled by the loop below. A set is used because an action may appear more than once in one
    // menu, and just the menus matter here.
    std::map<QString, std::set<QString>> menusOf; // action -> menus showing it
    const std::pair<const char*, const TKivMenu*> menus[] = {
        {"MainMenu", vm.MainMenu()},
        {"ToolbarMenu", vm.ToolbarMenu()},
        {"TreePopupMenu", vm.TreePopupMenu()},
        {"MainDataPopupMenu", vm.MainDataPopupMenu()},
        {"DataPopupMenu", vm.DataPopupMenu()},
        {"SQLPopupMenu", vm.SQLPopupMenu()},
        {"SQLTabPopupMenu", vm.SQLTabPopupMenu()},
        {"LogTabPopupMenu", vm.LogTabPopupMenu()},
        {"TextPopupMenu", vm.TextPopupMenu()},
        {"ExtensionPopupMenu", vm.ExtensionPopupMenu()},
    };
    for (const auto& [name, menu] : menus)
        for (int i = 0; i < menu->Count(); ++i) {
            const QString action = menu->Items(i)->ActionName();
            // Separators, headings and sub-menus carry no action name and have nothing to look up.
            if (action.isEmpty())
                continue;
            EXPECT_NE(vm.Actions()->GetItemByName(action), nullptr) << name << " " << action.toStdString();
            menusOf[action].insert(QLatin1String(name));
        }
    // count() is used for the absent action because operator[] would add an empty entry. The
    // action itself does exist, as its row in the action table shows.
    EXPECT_EQ(menusOf.count(QStringLiteral("acStopQuery")), 0u);
    // These two act on the tab whose popup was opened, so they belong in the tab's popup menu and
    // nowhere else.
    for (const char* onlyTab : {"acCloseSQLTabFromTab", "acCloseOtherSQLTabsFromTab"})
        EXPECT_EQ(menusOf[QLatin1String(onlyTab)], std::set<QString>{QStringLiteral("SQLTabPopupMenu")})
            << onlyTab;
    // Deleting has two actions. The one in the tree's popup carries the Del key, while the one in
    // the main menu has no shortcut and does not depend on the tree having the focus.
    EXPECT_EQ(menusOf[QStringLiteral("acDeleteItem_Menu")], std::set<QString>{QStringLiteral("MainMenu")});
    EXPECT_EQ(menusOf[QStringLiteral("acDeleteItem")], std::set<QString>{QStringLiteral("TreePopupMenu")});
    // Names are looked up exactly.
    EXPECT_EQ(vm.Actions()->GetItemByName(QStringLiteral("ACFILEOPEN")), nullptr);
}

// --- Action states ---------------------------------------------------------------------

class MainViewModelStatesTest : public MainViewModelTest
{
protected:
    // Opens one database with two tables and a view, and looks up the three objects the tests
    // select. The inherited SetUp comes first, since MakeFile, Make and Open come from the base
    // fixture.
    void SetUp() override
    {
        MainViewModelTest::SetUp();
        if (IsSkipped())
            return;
        // One note spans two lines and holds an umlaut, and one is empty, so the data is not
        // limited to short plain text. The view gives the tests an object that is not a table.
        FFile =
            MakeFile(QStringLiteral("shop.db"),
                     QStringLiteral(
                         "create table orders(id integer primary key, note text);"
                         "create table items(id integer primary key, name text);"
                         "create view recent as select * from orders;"
                         "insert into orders(note) values ('first'), ('zweite Zeile\nmit Umlaut ü'), ('');"));
        Make();
        FModel = Open(FFile, QStringLiteral("shop"));
        ASSERT_NE(FModel, nullptr);
        // The three objects belong to the opened model. The pointers are borrowed and become
        // invalid when the database is closed.
        FOrders = Find<TSQLiteTableInfo>(FModel, QStringLiteral("orders"));
        FItems = Find<TSQLiteTableInfo>(FModel, QStringLiteral("items"));
        FRecent = Find<TSQLiteViewInfo>(FModel, QStringLiteral("recent"));
        ASSERT_TRUE(FOrders && FItems && FRecent);
        VM().SetCurrentMetadata(FModel);
        // Lets work that was queued during construction and opening run now, so it does not show
        // up in a test that counts runs or notices.
        Pump();
    }

    // Sets the selected objects and the current object together and then runs EnableActions
    // directly, so a test can read states and captions on the next line. The list is kept in a
    // member, so it lives on after the call.
    void Select(std::initializer_list<TObject*> items, TObject* current)
    {
        FSelection = SelectionOf(items);
        VM().SetSelection(FSelection.get());
        VM().SetCurrentObject(current);
        VM().EnableActions();
    }

    QString FFile;
    TDLSQLiteMetadata* FModel = nullptr;
    TSQLiteTableInfo* FOrders = nullptr;
    TSQLiteTableInfo* FItems = nullptr;
    TSQLiteViewInfo* FRecent = nullptr;
    TOwned<TKivObjectList<TObject>> FSelection;
};

// First gives the commands what they need to be enabled, then marks the design as modified and
// checks which are switched off.
TEST_F(MainViewModelStatesTest, AModifiedDesignDisablesAllButTheRowsThatStandAsTheyAre)
{
    // A bare QObject with this name is enough for the text commands to find an edit target, so no
    // real editor is needed.
    QObject editor;
    editor.setObjectName(QStringLiteral("editor"));
    VM().SetActiveControl(&editor);
    VM().SetSelectedSQL(QStringLiteral("select 1"));
    VM().SetCurrentSQLLine(QStringLiteral("select 1"));
    // With a table selected, SQL text present and an editor focused, the actions have their usual
    // reasons to be enabled. What turns off below must then be due to the modified design.
    Select({FOrders}, FOrders);
    EXPECT_TRUE(Action("acIntegrityCheck").Enabled());
    EXPECT_TRUE(Action("acExecuteSQL").Enabled());

    VM().SetDesignModified(true);
    // The status text changes in the setter itself, while the action states are read after the
    // explicit EnableActions call.
    EXPECT_EQ(VM().QueryStatus(), QStringLiteral("Modified - click apply to save changes."));
    VM().EnableActions();
    for (const char* name : {"acIntegrityCheck",
                             "acVacuum",
                             "acVacuumInto",
                             "acReindexAllTables",
                             "acDatabaseRefresh",
                             "acFileRenameAlias",
                             "acFileAttach",
                             "acNewTable",
                             "acNewView",
                             "acNewVirtualTable",
                             "acSavepoint",
                             "acFileOpen",
                             "acFileNew",
                             "acFileOpenDemo",
                             "acLoadExtension",
                             "acBrowseExtensions",
                             "acNewSQLTab",
                             "acOpenSQLScript",
                             "acSaveSQLScript",
                             "acSaveSQLScriptAs",
                             "acCloseSQLTabFromTab",
                             "acFileClose",
                             "acFileCloseAll",
                             "acRenameTable",
                             "acReindexTable",
                             "acConvertToStrict",
                             "acEmptyTable",
                             "acDeleteItem_Menu",
                             "acFormatSQL",
                             "acExecuteSQL",
                             "acExecuteCurrentSQLStatement",
                             "acExplainQueryPlan",
                             "acExecuteCurrentSQLLine",
                             "acBeginTransaction"})
        EXPECT_FALSE(Action(name).Enabled()) << name;
    // The text commands follow the focused editor alone.
    for (const char* name : {"acCutText", "acCopyText", "acPasteText", "acSelectAllText", "acDeleteText"})
        EXPECT_TRUE(Action(name).Enabled()) << name;
    // Untouched rows keep their state.
    EXPECT_TRUE(Action("acFileExit").Enabled());

    // Clearing the flag must undo the block completely. The selection and the SQL text were left
    // alone, so the same action comes back without further help.
    VM().SetDesignModified(false);
    EXPECT_EQ(VM().QueryStatus(), QStringLiteral("Ready"));
    VM().EnableActions();
    EXPECT_TRUE(Action("acIntegrityCheck").Enabled());
}

// Captions are built from the selection and the current object. The cases vary how many objects
// are selected and of which kind.
TEST_F(MainViewModelStatesTest, CaptionsNameWhatIsSelected)
{
    // One object is named in the caption, several are summed up as "Selected". Reindex and Empty
    // count tables alone, so two tables and a view still read "Selected Tables", and a lone view
    // leaves the bare text. Rename follows the current object: with items current it names items
    // even though two tables are selected.
    const struct
    {
        const char* Case;
        std::vector<TObject*> Selection;
        TObject* Current;
        const char* Delete;
        const char* Reindex;
        const char* Empty;
        const char* Rename;
    } cases[] = {
        {"nothing", {}, nullptr, "Delete", "Reindex Table", "Empty Table", "Rename Table"},
        {"one table",
         {FOrders},
         FOrders,
         "Delete Table orders",
         "Reindex Table orders",
         "Empty Table orders",
         "Rename Table orders"},
        {"two tables",
         {FOrders, FItems},
         FItems,
         "Delete Selected Objects",
         "Reindex Selected Tables",
         "Empty Selected Tables",
         "Rename Table items"},
        {"two tables and a view",
         {FOrders, FItems, FRecent},
         FRecent,
         "Delete Selected Objects",
         "Reindex Selected Tables",
         "Empty Selected Tables",
         "Rename Table"},
        {"a view", {FRecent}, FRecent, "Delete View recent", "Reindex Table", "Empty Table", "Rename Table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        // Built by hand because the case keeps its objects in a vector, which SelectionOf does not
        // accept.
        FSelection.reset(new TKivObjectList<TObject>(false));
        for (TObject* item : c.Selection)
            FSelection->Add(item);
        VM().SetSelection(FSelection.get());
        VM().SetCurrentObject(c.Current);
        VM().EnableActions();
        EXPECT_EQ(Action("acDeleteItem").Caption(), QLatin1String(c.Delete));
        // The two delete actions differ in shortcut and place but must read the same.
        EXPECT_EQ(Action("acDeleteItem_Menu").Caption(), QLatin1String(c.Delete));
        EXPECT_EQ(Action("acReindexTable").Caption(), QLatin1String(c.Reindex));
        EXPECT_EQ(Action("acEmptyTable").Caption(), QLatin1String(c.Empty));
        EXPECT_EQ(Action("acRenameTable").Caption(), QLatin1String(c.Rename));
    }
    // The STRICT caption has two forms: it speaks of selected tables for more than one, and for a
    // single table it stays general and does not name it.
    Select({FOrders, FItems}, FOrders);
    EXPECT_EQ(Action("acConvertToStrict").Caption(), QStringLiteral("Convert Selected Tables to STRICT..."));
    Select({FOrders}, FOrders);
    EXPECT_EQ(Action("acConvertToStrict").Caption(), QStringLiteral("Convert to STRICT..."));
}

// A table and a view of one database may be copied together. Mixing in a table of a second
// database disables the action, although each object alone could be copied.
TEST_F(MainViewModelStatesTest, CopyItemNeedsObjectsOfOneDatabase)
{
    const QString other = MakeFile(QStringLiteral("other.db"), QStringLiteral("create table elsewhere(a)"));
    TDLSQLiteMetadata* second = Open(other, QStringLiteral("other"));
    ASSERT_NE(second, nullptr);
    auto* elsewhere = Find<TSQLiteTableInfo>(second, QStringLiteral("elsewhere"));
    ASSERT_NE(elsewhere, nullptr);
    // Set again after the second database was opened, so the first one is current whatever opening
    // did to the choice.
    VM().SetCurrentMetadata(FModel);
    Select({FOrders, FRecent}, FOrders);
    EXPECT_TRUE(Action("acCopyItem").Enabled());
    Select({FOrders, elsewhere}, FOrders);
    EXPECT_FALSE(Action("acCopyItem").Enabled());
    // A column is no copyable object.
    Select({FOrders->GetFields()->Items(0)}, FOrders);
    EXPECT_FALSE(Action("acCopyItem").Enabled());
}

// Del also belongs to the editor and the grid, so the action that carries the key is enabled while
// the tree has the focus or its popup is open. The menu action has no key and needs neither.
TEST_F(MainViewModelStatesTest, DeleteItemWantsTheTreeFocusedOrItsPopupOpen)
{
    Select({FOrders}, FOrders);
    EXPECT_FALSE(Action("acDeleteItem").Enabled());
    EXPECT_TRUE(Action("acDeleteItem_Menu").Enabled());
    QObject tree;
    tree.setObjectName(QStringLiteral("tree"));
    VM().SetActiveControl(&tree);
    VM().EnableActions();
    EXPECT_TRUE(Action("acDeleteItem").Enabled());
    VM().SetActiveControl(nullptr);
    // There is no EnableActions call after this line: opening the popup must itself bring the
    // states up to date, because the menu is about to be shown.
    VM().TreePopupMenuPopup(nullptr);
    EXPECT_TRUE(Action("acDeleteItem").Enabled());
    VM().TreePopupMenuCloseUp(nullptr);
    // Called explicitly after the popup has closed. With neither focus nor popup, the action is
    // off again.
    VM().EnableActions();
    EXPECT_FALSE(Action("acDeleteItem").Enabled());
}

// Typing in the grid's filter row must reach the row. Actions for cells are hidden then, and
// shortcuts that would take editing keys are set to 0.
TEST_F(MainViewModelStatesTest, AFocusedFilterRowHidesTheCellActionsAndFreesTheKeys)
{
    TOwned<TDLQuery> query(new TDLQuery);
    query->SetDatabase(FModel->GetDatabase());
    query->SetSQL(QStringLiteral("select * from orders"));
    query->Open();
    TFakeGrid grid;
    VM().SetCurrentDataSet(query.get());
    VM().SetCurrentGrid(&grid);
    VM().EnableActions();
    const char* cellActions[] = {"acRecordEditor",       "acTextEditor",         "acJsonEditor",
                                 "acNumericEditor",      "acValueInspector",     "acImageEditor",
                                 "acHexEditor",          "acSetCellsToValue",    "acSetCellsToNull",
                                 "acDeleteSelectedRows", "acGenerateRandomData", "acPasteRecords",
                                 "acCopyRecords",        "acCloneRecord"};
    // These are the actions whose keys an edit field needs for itself: deleting, cutting, copying
    // and pasting. They include text and tree actions, which are not cell actions and so are
    // missing from the list above.
    const char* keyed[] = {"acDeleteSelectedRows", "acDeleteItem", "acDeleteText", "acCopyRecords",
                           "acPasteRecords",       "acCutText",    "acCopyText",   "acPasteText",
                           "acCopyItem",           "acPasteItem"};
    // The state before the change is checked too. Without it the test would pass if the actions
    // were hidden from the start.
    for (const char* name : cellActions)
        EXPECT_TRUE(Action(name).Visible()) << name;
    for (const char* name : keyed)
        EXPECT_NE(Action(name).Shortcut(), 0) << name;
    EXPECT_TRUE(Action("acRecordEditor").Enabled());
    EXPECT_TRUE(Action("acCopyRecords").Enabled());

    grid.IsFilterRowFocused = true;
    VM().EnableActions();
    for (const char* name : cellActions)
        EXPECT_FALSE(Action(name).Visible()) << name;
    for (const char* name : keyed)
        EXPECT_EQ(Action(name).Shortcut(), 0) << name;
    EXPECT_FALSE(Action("acRecordEditor").Enabled());
    // Find is no cell action and is not checked for being hidden, but it is disabled as well while
    // the filter row has the focus.
    EXPECT_FALSE(Action("acFind").Enabled());

    // An editing grid and a grid that takes the clipboard keys itself free them too.
    grid.IsFilterRowFocused = false;
    VM().SetIsGridEditing(true);
    VM().EnableActions();
    EXPECT_EQ(Action("acCopyText").Shortcut(), 0);
    EXPECT_FALSE(Action("acCopyRecords").Enabled());
    VM().SetIsGridEditing(false);
    grid.HandlesClipboardKeys = true;
    // A child object stands for the control inside the grid that holds the focus. The grid's claim
    // to the clipboard keys counts while the focus is within it.
    QObject cell(&grid);
    VM().SetActiveControl(&cell);
    VM().EnableActions();
    EXPECT_EQ(Action("acCopyItem").Shortcut(), 0);
    // HandlesClipboardKeys is still true here. The key comes back because the focus has left the
    // grid, not because the flag has changed.
    VM().SetActiveControl(nullptr);
    VM().EnableActions();
    EXPECT_EQ(Action("acCopyItem").Shortcut(), TShortCut(scCtrl | 'C'));
    // The query is a local object, so the model lets go of it before it is destroyed.
    VM().SetCurrentDataSet(nullptr);
}

// Calls the update methods directly instead of waiting for the deferred update, and goes through a
// file database, an in-memory database, no database, and a result that is larger than the first
// rows read.
TEST_F(MainViewModelStatesTest, StatusTextsDescribeDatabaseFileAndRecord)
{
    VM().UpdateStatusTexts();
    EXPECT_EQ(VM().DatabaseDescription(), QStringLiteral("Database: shop"));
    EXPECT_EQ(VM().FileDescription(), QStringLiteral("File: ") + FFile);
    VM().SetCurrentObject(FRecent);
    VM().UpdateItemStatus();
    EXPECT_EQ(VM().ItemDescription(), QStringLiteral("View: recent"));

    TDLSQLiteMetadata* memory = Open(QStringLiteral(":memory:"), QStringLiteral("scratch"));
    ASSERT_NE(memory, nullptr);
    VM().SetCurrentMetadata(memory);
    VM().UpdateDatabaseStatus();
    // An in-memory database has no file, which the text says in words. With no database at all,
    // below, the file text is empty instead.
    EXPECT_EQ(VM().FileDescription(), QStringLiteral("File: <none>"));
    VM().SetCurrentMetadata(nullptr);
    VM().UpdateDatabaseStatus();
    EXPECT_EQ(VM().DatabaseDescription(), QStringLiteral("No database"));
    EXPECT_EQ(VM().FileDescription(), QString());

    // The recursive query produces the numbers 1 to 5000, enough rows that opening the result may
    // stop before the last of them.
    FModel->GetDatabase()->Execute(QStringLiteral("create table many(n); with recursive c(n) as (select 1 "
                                                  "union all select n + 1 from c where n < 5000) "
                                                  "insert into many select n from c"));
    TOwned<TDLQuery> query(new TDLQuery);
    query->SetDatabase(FModel->GetDatabase());
    query->SetSQL(QStringLiteral("select * from many"));
    query->Open();
    FSettings->SetShowResults(srGrid);
    VM().SetCurrentDataSet(query.get());
    VM().UpdateRecordNumberStatus();
    // How many rows are read on opening is left to the data set. If it reached the end, the total
    // is known; if not, the status gives the number read so far as a lower bound. Both outcomes
    // are accepted.
    if (query->EofReached())
        EXPECT_EQ(VM().RecordNumberStatus(), QStringLiteral("Record 1 of 5000"));
    else
        EXPECT_EQ(VM().RecordNumberStatus(),
                  QStringLiteral("Record 1 of at least %1").arg(query->LastRecNo()));
    // Moving to the last record forces the remaining rows to be read, so from here on the total is
    // exact whichever branch was taken above.
    query->Last();
    VM().UpdateRecordNumberStatus();
    EXPECT_EQ(VM().RecordNumberStatus(), QStringLiteral("Record 5000 of 5000"));
    // When results are shown as text there is no current record to describe, so the status is
    // empty even though the data set is still open.
    FSettings->SetShowResults(srText);
    VM().UpdateRecordNumberStatus();
    EXPECT_EQ(VM().RecordNumberStatus(), QString());
    VM().SetCurrentDataSet(nullptr);
}

// With record counts shown, the Data tab's table and an SQL tab's result show their first
// rows before their count, which is taken off the main thread and read by the record status
// once it arrives. A count on the rows' own connection would have held the first rows back.
TEST_F(MainViewModelStatesTest, ShownRecordCountsArriveAfterTheFirstRowsFromTheBackground)
{
    // 5000 rows are more than the first rows read, so the count is not known as a by-product of
    // opening. The notes hold a line break and an umlaut.
    const QString file =
        MakeFile(QStringLiteral("many.db"),
                 QStringLiteral("create table many(n integer primary key, note text); with recursive c(n) as "
                                "(select 1 union all select n + 1 from c where n < 5000) "
                                "insert into many select n, 'Zeile ' || n || char(10) || 'zwei ü' from c"));
    TDLSQLiteMetadata* many = Open(file, QStringLiteral("many"));
    ASSERT_NE(many, nullptr);
    // Looked up as the common base type, because the Data tab takes whatever object is current and
    // not specifically a table.
    auto* table = Find<TMetadataBaseItem>(many, QStringLiteral("many"));
    ASSERT_NE(table, nullptr);
    FSettings->SetShowResults(srGrid);
    const TActiveFormQuery oldActive = SetActiveFormQuery([] { return TActiveFormKind::MainForm; });
    // Runs at the end of the test even if an assertion returns early, so later tests get the
    // previous query back.
    const TScopeExit restoreActive([&]() noexcept { SetActiveFormQuery(TActiveFormQuery(oldActive)); });

    struct TStatements : TObject
    {
        // Counts of the rows; the schema's own look-ups count catalogue rows.
        void Prepared(TObject*, const QString& sql, int)
        {
            // Looks for a count call in any letter case, but leaves out statements that mention
            // sqlite_ names. Those are look-ups in the schema and say nothing about the rows.
            if (sql.contains(QLatin1String("count("), Qt::CaseInsensitive) &&
                !sql.contains(QLatin1String("sqlite_"), Qt::CaseInsensitive))
                Counts.append(sql);
        }
        QStringList Counts;
    };
    TOwned<TDorvaneDataViewModel> dataTab(new TDorvaneDataViewModel);
    TOwned<TDorvaneSQLViewModel> sqlTab(new TDorvaneSQLViewModel);
    sqlTab->SetMetadata(many);
    const struct
    {
        const char* Tab;
        // Each entry opens its tab in its own way and returns the data set, so the checks in the
        // loop are the same for both tabs.
        std::function<TDLSQLDataSet*()> Show;
    } cases[] = {
        {"Data",
         [&]() -> TDLSQLDataSet* {
             dataTab->SetShowRecordCount(true);
             dataTab->SetCurrentObject(table);
             dataTab->Refresh(nullptr); // the deferred open, run here before any event
             return dataTab->DataSet();
         }},
        {"SQL",
         [&]() -> TDLSQLDataSet* {
             sqlTab->SetShowRecordCount(true);
             // Opens the same table through a script, so the result also has 5000 rows and the
             // expected texts are shared.
             sqlTab->ExecuteScript(QStringLiteral("select * from many"));
             return sqlTab->DataSet();
         }},
    };
    for (const auto& tab : cases) {
        SCOPED_TRACE(tab.Tab);
        TStatements statements;
        // The hook sits on the connection that reads the rows. A count taken on another connection
        // does not pass through it, which is what makes the empty list below meaningful.
        many->GetDatabase()->AfterPrepare = TSQLAfterEvent(&statements, &TStatements::Prepared);
        // Declared after statements, so it runs before statements is destroyed and the database is
        // not left with a hook into a dead object.
        const TScopeExit unhook([&]() noexcept { many->GetDatabase()->AfterPrepare = TSQLAfterEvent(); });
        TDLSQLDataSet* rows = tab.Show();
        ASSERT_TRUE(rows->Active());
        // Checked before the event loop runs again. The data set is already active here, so the
        // rows did not wait for the count.
        EXPECT_FALSE(rows->ValidRecordCount()) << "the count comes after the first rows";
        // Confirms that reading stopped early. Had the whole table been loaded, the total would be
        // known without a count and the test would prove nothing.
        EXPECT_LT(rows->LastRecNo(), 5000);
        VM().SetCurrentDataSet(rows);
        VM().UpdateRecordNumberStatus();
        EXPECT_EQ(VM().RecordNumberStatus(),
                  QStringLiteral("Record 1 of at least %1").arg(rows->LastRecNo()));

        // Pumps events because the result of the background count arrives through them. The wait
        // ends as soon as the count is there; the limit is reached only on failure.
        EXPECT_TRUE(PumpUntil([&] { return rows->ValidRecordCount(); }, 30000)) << "the count never came";
        VM().UpdateRecordNumberStatus();
        EXPECT_EQ(VM().RecordNumberStatus(), QStringLiteral("Record 1 of 5000"));
        EXPECT_EQ(statements.Counts, QStringList()) << "no count on the rows' own connection";
        // Released before the next case opens its own data set.
        VM().SetCurrentDataSet(nullptr);
    }
}

// Changing the current object only schedules work. A burst must lead to one EnableActions run and,
// after a longer pause, to one update of the texts.
TEST_F(MainViewModelStatesTest, ABurstOfChangesCostsOneRunAndTheTextsFollowLater)
{
    // Waits out what SetUp may have scheduled, so the number taken next stays put until the burst.
    Pump(150);
    const int before = VM().EnableActionsStats().Runs;
    const TNoticeCounter itemNotices(VM(), "ItemDescription");
    // The two tables alternate, so each call is a real change. The last i is 999, which is odd, so
    // the burst ends on FOrders, and that is the name expected later.
    for (int i = 0; i < 1000; ++i)
        VM().SetCurrentObject(i % 2 ? static_cast<TObject*>(FOrders) : FItems);
    // The event loop has not run since the burst began, so an increase would mean that a setter
    // had done the work directly.
    EXPECT_EQ(VM().EnableActionsStats().Runs, before);
    EXPECT_EQ(VM().ItemDescription(), QString()) << "the texts wait for the burst";
    // Long enough for the action run. The texts have a delay of their own and are awaited
    // separately below.
    Pump(20);
    EXPECT_EQ(VM().EnableActionsStats().Runs, before + 1);
    EXPECT_TRUE(PumpUntil([&] { return !VM().ItemDescription().isEmpty(); }, 2000));
    EXPECT_EQ(VM().ItemDescription(), QStringLiteral("Table: orders")) << "the last change of the burst";
    // Gives a late second run or a second notice the time to appear. Without this wait the two
    // checks below could pass too early.
    Pump(150);
    EXPECT_EQ(itemNotices.Count, 1);
    EXPECT_EQ(VM().EnableActionsStats().Runs, before + 1);
}

// --- Setters -------------------------------------------------------------------------

TEST_F(MainViewModelStatesTest, TheCurrentDataSetIsHookedOnceAndLetGo)
{
    // Two data sets are needed: a to show hooking and unhooking, and b to show what happens when
    // the current one is destroyed.
    TOwned<TDLQuery> a(new TDLQuery);
    a->SetDatabase(FModel->GetDatabase());
    a->SetSQL(QStringLiteral("select * from orders"));
    TOwned<TDLQuery> b(new TDLQuery);
    b->SetDatabase(FModel->GetDatabase());
    b->SetSQL(QStringLiteral("select * from items"));
    int viewHandlerCalls = 0;
    // Stands for a handler the view has set on the data set. The model listens beside it and must
    // not replace it.
    a->AfterOpen = [&](TDataSet*) { ++viewHandlerCalls; };

    VM().SetCurrentDataSet(a.get());
    // Setting the same data set again must not register the listeners a second time. The count
    // would be 12 instead of 6, and each event would be handled twice.
    VM().SetCurrentDataSet(a.get());
    EXPECT_EQ(a->EventListenerCount(&VM()), 6);
    a->Open();
    EXPECT_EQ(viewHandlerCalls, 1) << "the view's own handler stays in place";
    // Lets the run caused by opening finish first, so the next count can be traced to closing
    // alone.
    Pump(20);
    const int runs = VM().EnableActionsStats().Runs;
    a->Close();
    Pump(20);
    EXPECT_EQ(VM().EnableActionsStats().Runs, runs + 1);

    VM().SetCurrentDataSet(b.get());
    // The old data set must be left without listeners, otherwise its events would go on driving a
    // model that no longer shows it.
    EXPECT_EQ(a->EventListenerCount(&VM()), 0);
    EXPECT_EQ(b->EventListenerCount(&VM()), 6);

    const TNoticeCounter notices(VM(), "CurrentDataSet");
    // The current data set is destroyed without the model being told beforehand. The model must
    // drop its pointer by itself, and it does so without a change notice.
    b.reset();
    EXPECT_EQ(VM().CurrentDataSet(), nullptr);
    EXPECT_EQ(notices.Count, 0);
}

// The model mirrors the texts of the selected SQL tab. Selecting another kind of tab has to clear
// them, or commands would go on working with SQL that is no longer in view.
TEST_F(MainViewModelStatesTest, ANonSQLTabClearsTheSQLTextsAndSaveKey)
{
    auto* sqlTab = qobject_cast<TFakeSQLTab*>(VM().FindViewModel(TWorkspaceTabKind::SQL));
    auto* dataTab = VM().FindViewModel(TWorkspaceTabKind::Data);
    ASSERT_TRUE(sqlTab && dataTab);
    // The three texts differ from each other, so a mix-up between whole text, selection and
    // current line would show.
    sqlTab->SQL = QStringLiteral("select *\nfrom orders -- ü");
    sqlTab->SelectedSQL = QStringLiteral("from orders");
    sqlTab->CurrentSQLLine = QStringLiteral("from orders -- ü");
    VM().SetSelectedViewModel(sqlTab);
    EXPECT_EQ(VM().SQL(), sqlTab->SQL);
    EXPECT_EQ(VM().SelectedSQL(), sqlTab->SelectedSQL);
    EXPECT_EQ(VM().CurrentSQLLine(), sqlTab->CurrentSQLLine);
    // Read before EnableActions is called: selecting the tab sets the save key by itself, and so
    // does leaving it, further down.
    EXPECT_EQ(Action("acSaveSQLScript").Shortcut(), TShortCut(scCtrl | 'S'));
    VM().EnableActions();
    EXPECT_TRUE(Action("acCloseSQLTab").Enabled());

    VM().SetSelectedViewModel(dataTab);
    EXPECT_EQ(VM().SQL(), QString());
    EXPECT_EQ(VM().SelectedSQL(), QString());
    EXPECT_EQ(VM().CurrentSQLLine(), QString());
    // With another tab selected, Ctrl+S is no longer taken by the script command.
    EXPECT_EQ(Action("acSaveSQLScript").Shortcut(), 0);
    VM().EnableActions();
    EXPECT_FALSE(Action("acCloseSQLTab").Enabled());
}

// Replacing the type mappings makes open schemas be read again, so the setter compares first. The
// test counts the change event and the refreshes.
TEST_F(MainViewModelStatesTest, TypeMappingsRefreshOnlyWhenTheyDiffer)
{
    int changes = 0;
    // TNotifyEvent is built from an object and a member function, so a small TObject does the
    // counting.
    struct TCounter : TObject
    {
        int* Count;
        void Changed(TObject*) { ++*Count; }
    } counter;
    counter.Count = &changes;
    VM().OnTypeMappingsChanged = TNotifyEvent(&counter, &TCounter::Changed);
    int refreshes = 0;
    QObject::connect(VM().MetadataList(), &TMetadataList::RefreshHeard,
                     [&refreshes](TObject*) { ++refreshes; });
    // An item is selected beforehand, so the end of the test can show that reading the schema
    // again brings the same selection back.
    VM().MetadataList()->SelectItem(QStringLiteral("shop"), QStringLiteral("orders"));
    TDLSQLiteMetadata* model = FModel;

    // A different object with the same content. The comparison must look at the entries, because
    // comparing pointers would report a change here.
    TOwned<TDLTypeMappingsExt> same(new TDLTypeMappingsExt);
    same->Assign(*VM().TypeMappings());
    VM().SetTypeMappings(same.get());
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(refreshes, 0);

    TOwned<TDLTypeMappingsExt> other(new TDLTypeMappingsExt);
    other->Assign(*VM().TypeMappings());
    // Two declared types that serve as additions. One of them is looked up afterwards to show that
    // the new list has arrived.
    other->EnsureTypeMapping(QStringLiteral("ZAHLBETRAG"), ftCurrency);
    other->EnsureTypeMapping(QStringLiteral("ANZAHL"), ftLargeint);
    // The test still owns the list it passes and uses it again further down.
    VM().SetTypeMappings(other.get());
    EXPECT_EQ(changes, 1);
    EXPECT_GE(refreshes, 1) << "the open schema was read again";
    ASSERT_NE(VM().TypeMappings()->FindDeclaredType(QStringLiteral("ZAHLBETRAG")), nullptr);
    // Sorted by declared type.
    for (int i = 1; i < VM().TypeMappings()->Count(); ++i)
        EXPECT_LE(VM().TypeMappings()->Items(i - 1)->DeclaredType().compare(
                      VM().TypeMappings()->Items(i)->DeclaredType(), Qt::CaseInsensitive),
                  0);
    // The connection took the list.
    EXPECT_EQ(model->GetDatabase()->TypeMappings().Count(), VM().TypeMappings()->Count());
    QString alias;
    QString item;
    // Both names are output parameters. They must match what SelectItem was given before the
    // refresh.
    VM().MetadataList()->GetCurrentItemName(alias, item);
    EXPECT_EQ(alias, QStringLiteral("shop"));
    EXPECT_EQ(item, QStringLiteral("orders"));
    // The same list again changes nothing.
    VM().SetTypeMappings(other.get());
    EXPECT_EQ(changes, 1);
}

// Quote characters and keyword case are shared settings that the code generating SQL reads.
// Changing them also makes the Design tab rebuild its script.
TEST_F(MainViewModelStatesTest, QuotingAndKeywordCaseReachTheSQLBuilders)
{
    auto* design = qobject_cast<TFakeDesignTab*>(VM().FindViewModel(TWorkspaceTabKind::Design));
    ASSERT_NE(design, nullptr);
    // Taken as the starting point, because construction and SetUp may already have caused
    // refreshes.
    const int refreshes = design->ChangeScriptRefreshes;
    VM().SetQuoteChars(qcDoubleQuotes);
    // A quote inside the name is doubled and the whole is enclosed, so my "table" becomes "my
    // ""table""". The plain name in the next check is quoted as well, although it would not need
    // it.
    EXPECT_EQ(ForceQuoteIdentifier(QStringLiteral("my \"table\"")), QStringLiteral("\"my \"\"table\"\"\""));
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("orders")), QStringLiteral("\"orders\""));
    EXPECT_EQ(design->ChangeScriptRefreshes, refreshes + 1);
    VM().SetQuoteChars(qcDoubleQuotes);
    EXPECT_EQ(design->ChangeScriptRefreshes, refreshes + 1) << "an equal value does nothing";
    VM().SetQuoteChars(qcBrackets);
    EXPECT_EQ(QuoteIdentifier(QStringLiteral("orders")), QStringLiteral("[orders]"));

    VM().SetCapitalization(cpLowerCase);
    EXPECT_EQ(KeywordCapitalization, cpLowerCase);
    EXPECT_EQ(FunctionCapitalization, cpLowerCase);
    // Counted from the start: to double quotes, back to brackets, and to lower case make three.
    // Setting the equal value in between added none.
    EXPECT_EQ(design->ChangeScriptRefreshes, refreshes + 3);
    // The two capitalization variables are global, so the test puts back the upper case that
    // construction sets.
    VM().SetCapitalization(cpUpperCase);
    EXPECT_EQ(KeywordCapitalization, cpUpperCase);
}

// A library that cannot be found must leave the engine, its description and the open databases as
// they were. A valid one closes the databases, switches and opens them again.
TEST_F(MainViewModelStatesTest, AnEngineLibraryChangeNeedsAFileThatExists)
{
    VM().MetadataList()->SelectItem(QStringLiteral("shop"), QStringLiteral("items"));
    const QString before = VM().DriverDescription();
    // One name without a folder and one full path, since the two may be looked up differently.
    // Both must be refused before any database is closed.
    for (const QString& missing :
         {QStringLiteral("libsqlite3-nowhere.so"), Path(QStringLiteral("nothing.so"))}) {
        VM().SetSQLiteLibrary(missing);
        EXPECT_EQ(VM().SQLiteLibrary(), FSystemLibrary);
        EXPECT_EQ(VM().MetadataList()->Count(), 1);
    }
    EXPECT_EQ(VM().DriverDescription(), before);

    // The same engine under its absolute name: everything closes and comes back.
    QString absolute;
    // There is no break, so the last folder in the list that holds the library wins. Any of them
    // will do, because the test just needs an absolute name for the same engine.
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib", "/lib"})
        if (QFileInfo::exists(QLatin1String(folder) + QStringLiteral("/libsqlite3.so.0")))
            absolute = QLatin1String(folder) + QStringLiteral("/libsqlite3.so.0");
    if (absolute.isEmpty())
        GTEST_SKIP() << "the system engine's file is not where Debian keeps it";
    // The freed model's memory may hold the new one, so its end is watched, not its address.
    const QPointer<QObject> old = VM().MetadataList()->Items(0);
    // The change destroys the model and the objects inside it, so the fixture's borrowed pointers
    // and the model's selection are cleared first.
    FModel = nullptr;
    FOrders = FItems = nullptr;
    FRecent = nullptr;
    FSelection.reset();
    VM().SetSelection(nullptr);
    VM().SetSQLiteLibrary(absolute);
    EXPECT_EQ(VM().SQLiteLibrary(), absolute);
    EXPECT_EQ(SQLite3DriverList()->SQLite3Driver()->DLLFileName(), absolute);
    // Asserted because the selected item is read next and needs the database to be back in the
    // list.
    ASSERT_EQ(VM().MetadataList()->Count(), 1);
    EXPECT_TRUE(old.isNull()) << "closed and opened again";
    QString alias;
    QString item;
    // The item selected at the start of the test must be selected again, although the object
    // behind it is a new one.
    VM().MetadataList()->GetCurrentItemName(alias, item);
    EXPECT_EQ(alias, QStringLiteral("shop"));
    EXPECT_EQ(item, QStringLiteral("items"));
    EXPECT_TRUE(VM().DriverDescription().startsWith(QStringLiteral("SQLite library: ")));
}

// Closing is requested by an action but carried out from the event loop, because the request comes
// from a popup belonging to a tab that may be about to go. Each tab may also refuse.
TEST_F(MainViewModelStatesTest, SQLTabsCloseLaterAndOnlyWhenTheyAgree)
{
    QObject container1;
    QObject container2;
    auto* first = qobject_cast<TFakeSQLTab*>(VM().FindViewModel(TWorkspaceTabKind::SQL));
    ASSERT_NE(first, nullptr);
    // The view container is how a tab control is matched to its view model: SetLastPopupTab below
    // is given a container and not a model.
    first->SetViewContainer(&container1);
    auto* second = new TFakeSQLTab;
    second->SetViewContainer(&container2);
    VM().ViewModels()->Add(second);
    auto* third = new TFakeSQLTab;
    // This tab answers no when asked to close, so a loop over the other tabs has to carry on past
    // a refusal.
    third->CloseAnswer = false;
    VM().ViewModels()->Add(third);

    // Marks the second tab as the one whose popup was opened, so it is the one to stay. The action
    // is enabled by this call, without EnableActions.
    VM().SetLastPopupTab(&container2);
    EXPECT_TRUE(Action("acCloseOtherSQLTabsFromTab").Enabled());
    Action("acCloseOtherSQLTabsFromTab").OnExecute()(&Action("acCloseOtherSQLTabsFromTab"));
    // Five are the three tabs made by construction and the two added here.
    EXPECT_EQ(VM().ViewModels()->Count(), 5) << "nothing happens before the popup has closed";
    Pump(20);
    // The first closed; the third refused and stays.
    EXPECT_EQ(VM().ViewModels()->IndexOf(first), -1);
    EXPECT_NE(VM().ViewModels()->IndexOf(second), -1);
    EXPECT_NE(VM().ViewModels()->IndexOf(third), -1);

    // The same tab agrees this time and is closed through the ordinary action, which works on the
    // selected tab and not on the one whose popup was opened.
    third->CloseAnswer = true;
    VM().SetSelectedViewModel(third);
    Action("acCloseSQLTab").OnExecute()(&Action("acCloseSQLTab"));
    Pump(20);
    EXPECT_EQ(VM().ViewModels()->IndexOf(third), -1);
    VM().EnableActions();
    // The second tab is left alone, so there is no other tab to close.
    EXPECT_FALSE(Action("acCloseOtherSQLTabsFromTab").Enabled()) << "the only SQL tab left";
}

// Runs handlers that exist without a later command being attached, and checks their effect instead
// of their mere presence.
TEST_F(MainViewModelStatesTest, TheHandlersBuiltHereDoTheirWork)
{
    // The tab actions select the tab of their kind, making one when none is there.
    Action("acViewSQLTab").OnExecute()(&Action("acViewSQLTab"));
    EXPECT_TRUE(qobject_cast<TFakeSQLTab*>(VM().ViewModels()->Selected()));
    Action("acViewDesignTab").OnExecute()(&Action("acViewDesignTab"));
    EXPECT_TRUE(qobject_cast<TFakeDesignTab*>(VM().ViewModels()->Selected()));

    // Commit only acts on an open transaction.
    TDLSQLiteDatabaseExt* connection = FModel->GetDatabase();
    // No transaction is open yet. The handler must do nothing here, since SQLite reports an error
    // for a commit outside a transaction.
    Action("acCommit").OnExecute()(&Action("acCommit"));
    connection->BeginTransaction();
    connection->Execute(QStringLiteral("insert into items(name) values ('committed')"));
    Action("acCommit").OnExecute()(&Action("acCommit"));
    EXPECT_FALSE(connection->InTransaction());

    // Copy and Delete go to the focused control's edit target.
    QObject editor;
    editor.setObjectName(QStringLiteral("editor"));
    VM().SetActiveControl(&editor);
    Action("acCopyText").OnExecute()(&Action("acCopyText"));
    Action("acDeleteText").OnExecute()(&Action("acDeleteText"));
    // The order in the log follows the two calls. Cut and Paste are not run, because the action
    // table shows no handler for them at this stage.
    EXPECT_EQ(EditLog, (std::vector<QString>{QStringLiteral("copy"), QStringLiteral("delete")}));

    // A bar item sends the window's action, named after the model's.
    struct TBarAction : QObject, TObject
    {
    } barAction;
    barAction.setObjectName(QStringLiteral("acViewSQLTab"));
    // The sender is not the model's own action. The handler must find the tab kind through the
    // sender's name.
    Action("acViewSQLTab").OnExecute()(&barAction);
    EXPECT_TRUE(qobject_cast<TFakeSQLTab*>(VM().ViewModels()->Selected()));

    // Exit and the tree panel only ask the window.
    struct TWindow : TObject
    {
        std::vector<QString> Heard;
        void Close(TObject*) { Heard.push_back(QStringLiteral("close")); }
        void Tree(TObject*) { Heard.push_back(QStringLiteral("tree")); }
    } window;
    // Run once before OnClose is assigned, which must do nothing. The log compared at the end
    // therefore holds a single "close".
    Action("acFileExit").OnExecute()(&Action("acFileExit"));
    VM().OnClose = TNotifyEvent(&window, &TWindow::Close);
    VM().OnViewTreePanel = TNotifyEvent(&window, &TWindow::Tree);
    Action("acFileExit").OnExecute()(&Action("acFileExit"));
    Action("acViewTreePanel").OnExecute()(&Action("acViewTreePanel"));
    EXPECT_EQ(window.Heard, (std::vector<QString>{QStringLiteral("close"), QStringLiteral("tree")}));
}

// One action lowers three fonts together by one point each, down to a limit.
TEST_F(MainViewModelStatesTest, DecreasingTheFontsStopsAtFourPoints)
{
    // 9 becomes 8 and 5 becomes 4, the smallest size the action produces. 4 stays, and 3 stays
    // too: a font already below the limit is not enlarged to reach it.
    const struct
    {
        int Before;
        int After;
    } cases[] = {{9, 8}, {5, 4}, {4, 4}, {3, 3}};
    for (const auto& c : cases) {
        QFont font(QStringLiteral("Sans"));
        font.setPointSize(c.Before);
        // All three fonts start from the same size, so one expected value serves for each of them.
        FSettings->SetApplicationFont(font);
        FSettings->SetMenuFont(font);
        FSettings->SetEditorFont(font);
        Action("acDecreaseFontSize").OnExecute()(&Action("acDecreaseFontSize"));
        EXPECT_EQ(FSettings->GetApplicationFontObject()->Size(), c.After) << c.Before;
        EXPECT_EQ(FSettings->GetMenuFontObject()->Size(), c.After) << c.Before;
        EXPECT_EQ(FSettings->GetEditorFontObject()->Size(), c.After) << c.Before;
    }
}

// EnableActions also looks at whether an action has a handler. Taking it away disables this
// action, while acVacuum, in the same situation with its handler in place, stays enabled.
TEST_F(MainViewModelStatesTest, AnActionWithoutItsCommandStaysDisabled)
{
    Action("acIntegrityCheck").SetOnExecute(TNotifyEvent());
    Select({FOrders}, FOrders);
    EXPECT_FALSE(Action("acIntegrityCheck").Enabled());
    EXPECT_TRUE(Action("acVacuum").Enabled());
}

// --- Find commands and the SQL tab's own close question ---------------------------------

namespace {

// A find target over a plain object named "finder" (searching after the data) or
// "first finder" (searching before it), recording what ran.
class TRecordingFindTarget : public IFindTarget
{
public:
    // Keeps a reference to the caller's log. Targets are created on request and may be
    // short-lived, so what they record has to live outside them.
    TRecordingFindTarget(std::vector<QString>& log, bool beforeData, bool canReplace)
        : FLog(log), FBeforeData(beforeData), FCanReplace(canReplace)
    {}
    // Decides who comes first when both a focused target and the grid's records could serve a find
    // command.
    bool SearchesBeforeData() const override { return FBeforeData; }
    // The three find abilities are fixed at true, so what a test sees change is due to precedence,
    // the records or CanReplace.
    bool CanFind() const override { return true; }
    bool CanFindNext() const override { return true; }
    bool CanFindPrev() const override { return true; }
    bool CanReplace() const override { return FCanReplace; }
    void ShowFind() override { FLog.push_back(QStringLiteral("target find")); }
    void FindNext() override { FLog.push_back(QStringLiteral("target next")); }
    void FindPrev() override { FLog.push_back(QStringLiteral("target prev")); }
    void ShowReplace() override { FLog.push_back(QStringLiteral("target replace")); }

private:
    std::vector<QString>& FLog;
    bool FBeforeData, FCanReplace;
};

} // namespace

// Adds find targets and an open query to the states fixture. The name of the focused object picks
// the target, and Log shows whether the target or the record search ran.
class MainViewModelFindTest : public MainViewModelStatesTest
{
protected:
    void SetUp() override
    {
        MainViewModelStatesTest::SetUp();
        if (IsSkipped())
            return;
        // A null result means the control has no target. CanReplace is read when a target is made,
        // so a test that changes it affects targets created from then on.
        RegisterFindTargetFactory([this](QObject* control) -> std::shared_ptr<IFindTarget> {
            if (control && control->objectName() == u"finder")
                return std::make_shared<TRecordingFindTarget>(Log, false, CanReplace);
            if (control && control->objectName() == u"first finder")
                return std::make_shared<TRecordingFindTarget>(Log, true, CanReplace);
            return nullptr;
        });
        FQuery.reset(new TDLQuery);
        FQuery->SetDatabase(FModel->GetDatabase());
        FQuery->SetSQL(QStringLiteral("select * from orders"));
        FQuery->Open();
    }

    void TearDown() override
    {
        // The runner is static and outlives the fixture. A test may have installed a function that
        // captures the fixture, so it is removed here.
        TDorvaneMainViewModel::SetDataSearchRunner(nullptr);
        if (FViewModel) {
            // The model is detached from the grid and the query before the query is freed below
            // and the grid ends with the fixture.
            VM().SetActiveControl(nullptr);
            VM().SetCurrentGrid(nullptr);
            VM().SetCurrentDataSet(nullptr);
        }
        FQuery.reset();
        FinalizeFindTarget();
        MainViewModelStatesTest::TearDown();
    }

    void Run(const char* name) { Action(name).OnExecute()(&Action(name)); }

    // Shared by the targets and the record search. The prefix "target" or "data" tells which of
    // the two served a command.
    std::vector<QString> Log;
    bool CanReplace = true;
    TOwned<TDLQuery> FQuery;
    TFakeGrid FGrid;
};

// Tries the find commands with different targets, with and without records, and compares which
// side answered.
TEST_F(MainViewModelFindTest, TheFocusedTargetAndTheGridsRecordsShareTheFindCommands)
{
    using TCommand = TDorvaneMainViewModel::TDataSearchCommand;
    // Stands in for the search through the records. It receives the model as an argument, which
    // must be the one under test.
    TDorvaneMainViewModel::SetDataSearchRunner([this](TCommand command, TDorvaneMainViewModel& model) {
        EXPECT_EQ(&model, &VM());
        Log.push_back(command == TCommand::Find       ? QStringLiteral("data find")
                      : command == TCommand::FindNext ? QStringLiteral("data next")
                                                      : QStringLiteral("data prev"));
    });
    // A target that searches before the data wins over the records; one that searches after it
    // yields to them. Without records the second kind serves Find and Find next but not Find
    // previous. With neither a target nor records, nothing runs.
    const struct
    {
        const char* Focus; // object name of the focused control; empty: none
        bool Records;      // a grid shows the open query's records
        const char* Find;
        const char* Next;
        const char* Prev;
    } cases[] = {
        {"first finder", true, "target find", "target next", "target prev"},
        {"finder", true, "data find", "data next", "data prev"},
        {"finder", false, "target find", "target next", ""},
        {"", true, "data find", "data next", "data prev"},
        {"", false, "", "", ""},
    };
    for (const auto& c : cases) {
        QObject focused;
        focused.setObjectName(QLatin1String(c.Focus));
        VM().SetActiveControl(&focused);
        VM().SetCurrentGrid(c.Records ? &FGrid : nullptr);
        VM().SetCurrentDataSet(c.Records ? FQuery.get() : nullptr);
        for (const auto& [action, expected] : {std::pair{"acFind", c.Find}, std::pair{"acFindNext", c.Next},
                                               std::pair{"acFindPrev", c.Prev}}) {
            // Cleared for each command, so the comparison below also catches a command that was
            // served twice.
            Log.clear();
            Run(action);
            // An empty expected text stands for a command that must do nothing, so it is compared
            // with an empty log and not with a log holding an empty entry.
            EXPECT_EQ(Log, *expected ? std::vector<QString>{QLatin1String(expected)} : std::vector<QString>{})
                << c.Focus << " " << c.Records << " " << action;
        }
        // The focused object is local to this pass of the loop, so the model has to forget it
        // before it is destroyed.
        VM().SetActiveControl(nullptr);
    }
}

// Replace needs a focused target that says it can replace. The handler must check this itself,
// since it is also run here while the action ought to be disabled.
TEST_F(MainViewModelFindTest, ReplaceNeedsATargetThatCanReplace)
{
    QObject focused;
    focused.setObjectName(QStringLiteral("finder"));
    VM().SetActiveControl(&focused);
    Run("acReplace");
    CanReplace = false;
    // The same object is still focused. The handler has to ask about replacing again instead of
    // relying on the first answer.
    Run("acReplace");
    VM().EnableActions();
    EXPECT_FALSE(Action("acReplace").Enabled());
    EXPECT_EQ(Log, std::vector<QString>{QStringLiteral("target replace")});

    // Records alone never replace.
    VM().SetActiveControl(nullptr);
    VM().SetCurrentGrid(&FGrid);
    VM().SetCurrentDataSet(FQuery.get());
    Run("acReplace");
    // Still one entry, the one from the first run: an open query shown in a grid gives Replace
    // nothing to work on.
    EXPECT_EQ(Log.size(), 1u);
}

// The record search is plugged in from outside. Until it is there, open records alone must not
// enable Find, and running the action anyway must do no harm.
TEST_F(MainViewModelFindTest, WithoutARecordSearchTheRecordsDoNotEnableFind)
{
    VM().SetCurrentGrid(&FGrid);
    VM().SetCurrentDataSet(FQuery.get());
    VM().EnableActions();
    EXPECT_FALSE(Action("acFind").Enabled()) << "it would do nothing";
    Run("acFind");
    EXPECT_TRUE(Log.empty());

    // An empty function is enough: the state depends on a runner being installed, not on what it
    // does.
    TDorvaneMainViewModel::SetDataSearchRunner(
        [](TDorvaneMainViewModel::TDataSearchCommand, TDorvaneMainViewModel&) {});
    VM().EnableActions();
    EXPECT_TRUE(Action("acFind").Enabled());
    EXPECT_FALSE(Action("acFindNext").Enabled()) << "nothing was searched for yet";
}

TEST_F(MainViewModelStatesTest, AnUnsavedSQLTabIsAskedBeforeItCloses)
{
    RegisterWorkspaceTab(TWorkspaceTabKind::SQL, &TDorvaneSQLViewModel::staticMetaObject);
    auto* tab = new TDorvaneSQLViewModel;
    VM().ViewModels()->Add(tab);
    tab->SetSQL(QStringLiteral("select 'ж';\r\n"));
    // Setting the text must mark the tab as unsaved. Otherwise no question would be asked and the
    // rest would test nothing.
    ASSERT_FALSE(tab->Saved());
    // The handler captures this by reference, so changing it between the two attempts changes the
    // reply without installing another handler.
    int answer = 2; // Cancel
    QStringList asked;
    const TMessageDialogHandler previous = SetMessageDialogHandler(
        [&](const QString& text, TMsgDlgType, TMsgDlgButtons, int, int, int, const QString&) {
            asked.append(text);
            return answer;
        });
    VM().SetSelectedViewModel(tab);
    Action("acCloseSQLTab").OnExecute()(&Action("acCloseSQLTab"));
    Pump(20);
    // Cancel keeps the tab in the list and leaves its text unsaved, which is why the second
    // attempt asks again.
    EXPECT_NE(VM().ViewModels()->IndexOf(tab), -1) << "the text would be lost";
    answer = 7; // No
    Action("acCloseSQLTab").OnExecute()(&Action("acCloseSQLTab"));
    Pump(20);
    EXPECT_EQ(VM().ViewModels()->IndexOf(tab), -1);
    // Two entries mean one question for each attempt. A repeated question within one attempt would
    // make the list longer.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("Save SQL script?"), QStringLiteral("Save SQL script?")}));
    // The handler refers to local variables of this test, so the previous one is put back before
    // they go out of scope.
    SetMessageDialogHandler(previous);
}

// --- Completion name lists --------------------------------------------------------------

TEST_F(MainViewModelTest, TheCompletionPopupAsksTheCurrentDatabaseForNames)
{
    TFakeProposal proposal;
    // Installed before the model is made, since construction is what attaches the handlers and
    // bindings to the popup.
    SetWorkspaceCompletionProposal(&proposal);
    // The names contain blanks and umlauts, so they need quoting in SQL, and there is one object
    // of each kind that the popup can list.
    const QString file =
        MakeFile(QStringLiteral("names.db"),
                 QStringLiteral("create table \"Bestellung ü\"(id integer primary key, \"Menge x\");"
                                "create view neu as select * from \"Bestellung ü\";"
                                "create index idx_menge on \"Bestellung ü\"(\"Menge x\");"
                                "create trigger trg_neu after insert on \"Bestellung ü\" "
                                "begin select 1; end;"));
    Make();
    ASSERT_TRUE(proposal.OnGetTableNames.Assigned());
    ASSERT_TRUE(proposal.OnGetFieldNames.Assigned());
    QStringList untouched{QStringLiteral("as it was")};
    // Without a current database the handler returns early and leaves the caller's list as it was,
    // instead of clearing it.
    proposal.OnGetTableNames(nullptr, untouched);
    EXPECT_EQ(untouched, QStringList{QStringLiteral("as it was")}) << "no current database";

    VM().SetCurrentMetadata(Open(file, QStringLiteral("names")));
    const struct
    {
        const char* Event;
        TGetNamesEvent TFakeProposal::*Handler;
        const char* Contains; // a name the list must hold; empty: the list is empty
    } cases[] = {
        {"OnGetDatabases", &TFakeProposal::OnGetDatabases, "main"},
        {"OnGetSavepoints", &TFakeProposal::OnGetSavepoints, ""},
        {"OnGetCollations", &TFakeProposal::OnGetCollations, "NOCASE"},
        {"OnGetFunctions", &TFakeProposal::OnGetFunctions, "substr"},
        {"OnGetPragmas", &TFakeProposal::OnGetPragmas, "user_version"},
        {"OnGetTableNames", &TFakeProposal::OnGetTableNames, "Bestellung ü"},
        {"OnGetViewNames", &TFakeProposal::OnGetViewNames, "neu"},
        {"OnGetIndexNames", &TFakeProposal::OnGetIndexNames, "idx_menge"},
        {"OnGetTriggerNames", &TFakeProposal::OnGetTriggerNames, "trg_neu"},
    };
    for (const auto& c : cases) {
        QStringList list;
        const TGetNamesEvent& handler = proposal.*c.Handler;
        ASSERT_TRUE(handler.Assigned()) << c.Event;
        handler(nullptr, list);
        if (*c.Contains)
            EXPECT_TRUE(list.filter(QString::fromUtf8(c.Contains), Qt::CaseInsensitive).size() > 0)
                << c.Event << ": " << list.join(u',').toStdString();
        else
            EXPECT_TRUE(list.isEmpty()) << c.Event << ": " << list.join(u',').toStdString();
    }

    // The savepoint list starts afresh.
    QStringList savepoints{QStringLiteral("gone")};
    // The list handed in already holds a name. Since there are no open savepoints, the handler
    // must clear it, otherwise names of released savepoints would still be offered.
    proposal.OnGetSavepoints(nullptr, savepoints);
    EXPECT_TRUE(savepoints.isEmpty());

    QStringList fields;
    // The table name arrives as it stands in the SQL text, quotes included. The handler must
    // remove them to find the table, and it returns the columns in table order without quotes.
    proposal.OnGetFieldNames(nullptr, QStringLiteral("\"Bestellung ü\""), fields);
    EXPECT_EQ(fields, (QStringList{QStringLiteral("id"), QStringLiteral("Menge x")}));
    // The list still holds the two columns from the previous call, so an empty result also proves
    // that it was cleared.
    proposal.OnGetFieldNames(nullptr, QStringLiteral("no_such_table"), fields);
    EXPECT_TRUE(fields.isEmpty()) << "an unknown name while typing is no error";

    // The settings reach the popup; another owner's binding to it survives the model.
    FSettings->SetCodeCompletionDelay(750);
    EXPECT_EQ(proposal.TimerInterval, 750);
    // This binding is made by the test and not by the model. It shares the popup object with the
    // model's own bindings, which lets the test check that the model removes just its own.
    PropertyBinding()->Add(FSettings.get(), QStringLiteral("CodeCompletionEnabled"), &proposal,
                           QStringLiteral("AutoInvoke"));

    // The model's answers and bindings leave with it.
    FViewModel.reset();
    // The popup outlives the model here. Handlers left attached would call into a destroyed object
    // the next time the popup asks for names.
    EXPECT_FALSE(proposal.OnGetTableNames.Assigned());
    EXPECT_FALSE(proposal.OnGetFieldNames.Assigned());
    FSettings->SetCodeCompletionDelay(300);
    // The value is still 750 after the setting changed to 300, so the model's binding from the
    // setting to the popup is gone.
    EXPECT_EQ(proposal.TimerInterval, 750);
    FSettings->SetCodeCompletionEnabled(false);
    EXPECT_FALSE(proposal.AutoInvoke);
    FSettings->SetCodeCompletionEnabled(true);
    EXPECT_TRUE(proposal.AutoInvoke);
    // The proposal is a local object, so the test's own binding and the registration as the shared
    // popup are both taken back before it is destroyed.
    PropertyBinding()->RemoveBindingsForObject(&proposal);
    SetWorkspaceCompletionProposal(nullptr);
}
