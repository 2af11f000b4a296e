#include "Dorvane.DataViewModel.h"

#include "Dorvane.BaseSettings.Intf.h"
#include "Dorvane.ColumnsCache.h"
#include "Dorvane.DbCacheSettings.Intf.h"
#include "Dorvane.SQLViewModel.h"
#include "Dorvane.UIState.h"
#include "Dorvane.Workspace.Intf.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.DataSet.Data.h"
#include "Kiv.SQLite3.Table.h"

#include "SQLViewModelTestSupport.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

// A Data tab on a file with "orders" (a rowid alias key), "plain" (an implicit rowid) and
// the keyless view "recent", the main window active and AutoRefreshData on.
class DataViewModelTest : public OpenDatabasesTest
{
protected:
    void SetUp() override
    {
        OpenDatabasesTest::SetUp();
        if (IsSkipped())
            return;
        FOldActive = SetActiveFormQuery([this] { return Active; });
        FOldFocus = SetGridEditorFocusQuery([this] { return EditorFocused; });
        FOldHandler = SetApplicationExceptionHandler([this](std::exception_ptr) { ++HandledErrors; });
        DorvaneBaseSettings()->SetAutoRefreshData(true);
        FAsync = std::make_shared<TManualAsync>();
        FModel.reset(new TDorvaneDataViewModel(FAsync));
    }
    void TearDown() override
    {
        FModel.reset();
        SetApplicationExceptionHandler(std::move(FOldHandler));
        SetGridEditorFocusQuery(std::move(FOldFocus));
        SetActiveFormQuery(std::move(FOldActive));
        OpenDatabasesTest::TearDown();
    }

    // Makes and opens the file; journalMode "wal" puts it in write-ahead-log mode.
    TDLSQLiteMetadata* UseDatabase(const QString& journalMode = QStringLiteral("delete"),
                                   const QString& name = QStringLiteral("shop.db"))
    {
        QStringList values;
        for (int i = 1; i <= 20; ++i)
            values.append(QStringLiteral("(%1, 'order %1', x'0102')").arg(i));
        FFile = MakeFile(
            name,
            QStringLiteral("pragma journal_mode = ") + journalMode +
                QStringLiteral("; create table orders(id integer primary key, name varchar(40), pic blob);"
                               "insert into orders values ") +
                values.join(u',') +
                QStringLiteral("; create table plain(a, b); insert into plain values (1, 'x'), (2, 'y');"
                               "create view recent as select name from orders where id > 10;"));
        FMetadata = Open(FFile, QFileInfo(name).baseName());
        return FMetadata;
    }
    // Selects the object and runs the deferred open.
    void Show(const QString& name)
    {
        auto* item = Find<TMetadataBaseItem>(FMetadata, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        FModel->SetCurrentObject(item);
        ASSERT_EQ(FAsync->RunQueued(), 1);
        ASSERT_TRUE(Rows().Active());
    }
    [[nodiscard]] TDLTable& Rows() const { return *FModel->DataSet(); }
    [[nodiscard]] TDLSQLiteDatabase& Database() const { return *FMetadata->GetDatabase(); }
    [[nodiscard]] QString Id() const { return Rows().FieldByName(QStringLiteral("id"))->AsString(); }
    // The columns a grid shows (hidden key fields left out).
    [[nodiscard]] QStringList FieldNames() const
    {
        QStringList names;
        for (int i = 0; i < Rows().FieldCount(); ++i)
            if (Rows().Fields(i)->Visible())
                names.append(Rows().Fields(i)->FieldName());
        return names;
    }
    // Ticks the poll and runs what it queued until nothing more is queued.
    int PollAndRun()
    {
        int ran = 0;
        FAsync->Tick();
        while (FAsync->QueuedCount() > 0)
            ran += FAsync->RunQueued();
        return ran;
    }

    TModuleScope FTimer{KivSystemModules(), {"Kiv.System.HiresTimer"}};
    TActiveFormKind Active = TActiveFormKind::MainForm;
    bool EditorFocused = false;
    int HandledErrors = 0;
    TDialogFakes FDialogs;
    QString FFile;
    TDLSQLiteMetadata* FMetadata = nullptr;
    std::shared_ptr<TManualAsync> FAsync;
    TOwned<TDorvaneDataViewModel> FModel;

private:
    TActiveFormQuery FOldActive;
    TGridEditorFocusQuery FOldFocus;
    TApplicationExceptionHandler FOldHandler;
};

} // namespace

TEST_F(DataViewModelTest, StartsEmptyAndIsTheDataTabsClass)
{
    EXPECT_EQ(FModel->Title(), QStringLiteral("Data"));
    EXPECT_FALSE(Rows().Active());
    EXPECT_TRUE(Rows().KeysetPaging());
    EXPECT_FALSE(Rows().CacheBlobs());
    EXPECT_EQ(FModel->CurrentObject(), nullptr);

    // Until the tab has a view, the Data kind is served only when asked for.
    const QMetaObject* before = WorkspaceTabClass(TWorkspaceTabKind::Data);
    RegisterDataWorkspaceTab();
    EXPECT_EQ(WorkspaceTabClass(TWorkspaceTabKind::Data), &TDorvaneDataViewModel::staticMetaObject);
    RegisterWorkspaceTab(TWorkspaceTabKind::Data, before);
}

// The selection decides what is shown: a schema item opens, a database node keeps the
// rows, no selection closes them; a freed item reads as none.
TEST_F(DataViewModelTest, SelectionOpensKeepsOrClosesTheRows)
{
    UseDatabase();
    Show(QStringLiteral("orders"));
    EXPECT_EQ(Rows().RecordCount(), 20);
    EXPECT_EQ(FieldNames(),
              (QStringList{QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("pic")}));

    FModel->SetCurrentObject(FMetadata);
    EXPECT_EQ(FAsync->QueuedCount(), 0);
    EXPECT_TRUE(Rows().Active()) << "a database node keeps the table";
    EXPECT_EQ(Rows().RecordCount(), 20);

    Show(QStringLiteral("recent"));
    EXPECT_EQ(Rows().RecordCount(), 10) << "views open too";

    FModel->SetCurrentObject(nullptr);
    EXPECT_FALSE(Rows().Active());

    auto* doomed = new TNotifyPropertyChanged;
    FModel->SetCurrentObject(doomed);
    delete doomed;
    EXPECT_EQ(FModel->CurrentObject(), nullptr);
}

// A statement through an SQL tab on the same connection shows at the next poll; the poll
// itself never touches the engine.
TEST_F(DataViewModelTest, AnInsertThroughTheSQLTabShowsAtTheNextPollKeepingTheRecord)
{
    UseDatabase();
    Show(QStringLiteral("orders"));
    Rows().SetRecNo(5);
    ASSERT_EQ(Id(), QStringLiteral("5"));

    {
        const TPrepareCounter prepares(Database());
        for (int i = 0; i < 50; ++i)
            FAsync->Tick();
        EXPECT_EQ(prepares.Count, 0);
        EXPECT_EQ(FAsync->QueuedCount(), 0);
    }

    auto sqlAsync = std::make_shared<TManualAsync>();
    TOwned<TDorvaneSQLViewModel> sql(new TDorvaneSQLViewModel(sqlAsync));
    sql->SetMetadata(FMetadata);
    sql->ExecuteScript(QStringLiteral("insert into orders values (0, 'first', null)"));
    FAsync->Tick();
    EXPECT_EQ(FAsync->QueuedCount(), 1) << "one refresh for one change";
    FAsync->Tick();
    EXPECT_EQ(FAsync->QueuedCount(), 1);
    FAsync->RunQueued();
    EXPECT_EQ(Rows().RecordCount(), 21);
    EXPECT_EQ(Id(), QStringLiteral("5")) << "the current record is found again by its key";
    EXPECT_EQ(Rows().RecNo(), 6);

    const TPrepareCounter prepares(Database());
    for (int i = 0; i < 50; ++i)
        FAsync->Tick();
    EXPECT_EQ(prepares.Count, 0) << "the new values were taken as seen";
    EXPECT_EQ(FAsync->QueuedCount(), 0);
}

// Another program writing the file: the connection's watcher reads the version values again
// and the next poll shows the row, whatever the journal mode.
TEST_F(DataViewModelTest, TheSqliteShellWritingTheFileIsShown)
{
    const QString shell = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (shell.isEmpty())
        GTEST_SKIP() << "the sqlite3 shell is not installed (package sqlite3)";
    for (const QString& mode : {QStringLiteral("delete"), QStringLiteral("wal")}) {
        SCOPED_TRACE(mode.toStdString());
        UseDatabase(mode, mode + QStringLiteral(".db"));
        ASSERT_EQ(Database().GetStringValue(QStringLiteral("pragma journal_mode")), mode);
        Show(QStringLiteral("orders"));
        Rows().SetRecNo(3);

        QProcess process;
        process.start(shell, {FFile, QStringLiteral("insert into orders(name) values ('from the shell');")});
        ASSERT_TRUE(process.waitForFinished(10000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

        EXPECT_TRUE(PumpUntil(
            [&] {
                PollAndRun();
                return Rows().RecordCount() == 21;
            },
            2000))
            << "shown within 2 s";
        EXPECT_EQ(Id(), QStringLiteral("3"));
    }
}

// A remembered column that no longer exists: the choice is forgotten and every column
// opens, silently. A table that cannot open at all is reported once.
TEST_F(DataViewModelTest, AFailingColumnChoiceFallsBackOnceAndASecondFailureIsReported)
{
    UseDatabase();
    TColumnsCache* cache = DorvaneDbCacheSettings()->GetColumnsCache();
    ASSERT_NE(cache, nullptr);
    Show(QStringLiteral("orders"));
    const QString table = Rows().TableName();
    cache->SetColumns(QStringLiteral("shop"), table, {QStringLiteral("name"), QStringLiteral("id")});
    FModel->SetShowRecordNumbers(true); // reopens with the choice
    FAsync->RunQueued();
    EXPECT_EQ(FieldNames(), (QStringList{QStringLiteral("name"), QStringLiteral("id")}))
        << "the remembered columns in their order";

    // The SQL tab drops a remembered column; the refresh reopens with every column left.
    cache->SetColumns(QStringLiteral("shop"), table, {QStringLiteral("name"), QStringLiteral("pic")});
    FModel->SetShowRecordNumbers(false);
    FAsync->RunQueued();
    ASSERT_EQ(FieldNames(), (QStringList{QStringLiteral("name"), QStringLiteral("pic")}));
    auto sqlAsync = std::make_shared<TManualAsync>();
    TOwned<TDorvaneSQLViewModel> sql(new TDorvaneSQLViewModel(sqlAsync));
    sql->SetMetadata(FMetadata);
    sql->ExecuteScript(QStringLiteral("alter table orders drop column pic"));
    ASSERT_TRUE(FDialogs.Messages.empty()) << FDialogs.Messages.front().Text.toStdString();
    EXPECT_EQ(PollAndRun(), 1);
    ASSERT_TRUE(Rows().Active());
    EXPECT_EQ(FieldNames(), (QStringList{QStringLiteral("id"), QStringLiteral("name")}));
    EXPECT_EQ(cache->Find(QStringLiteral("shop"), table), nullptr) << "the choice is forgotten";
    EXPECT_EQ(HandledErrors, 0);
    EXPECT_TRUE(FDialogs.Messages.empty());

    // Another connection drops the table; this one only hears it when it reads again.
    FModel->SetCurrentObject(nullptr);
    FModel->SetCurrentObject(Find<TMetadataBaseItem>(FMetadata, QStringLiteral("plain")));
    {
        TOwned<TDLSQLiteDatabase> other(new TDLSQLiteDatabase);
        other->SetSQLite3Driver(SQLite3DriverList()->SQLite3Driver());
        other->SetFileName(FFile);
        other->SetConnected(true);
        other->Execute(QStringLiteral("drop table plain"));
    }
    FAsync->RunQueued();
    EXPECT_FALSE(Rows().Active());
    EXPECT_EQ(HandledErrors, 1);
}

// While another window is active nothing refreshes; after it closes the change is caught
// up, also when a refresh had been requested meanwhile.
TEST_F(DataViewModelTest, ChangesDuringADialogAreCaughtUpAfterItCloses)
{
    UseDatabase();
    Show(QStringLiteral("orders"));
    Active = TActiveFormKind::Other;
    Database().Execute(QStringLiteral("insert into orders(name) values ('a')"));
    EXPECT_EQ(PollAndRun(), 0);
    Active = TActiveFormKind::MainForm;
    EXPECT_EQ(PollAndRun(), 1);
    EXPECT_EQ(Rows().RecordCount(), 21);

    // The request was queued, then a dialog opened before it ran.
    Database().Execute(QStringLiteral("insert into orders(name) values ('b')"));
    FAsync->Tick();
    Active = TActiveFormKind::Other;
    EXPECT_EQ(FAsync->RunQueued(), 1);
    EXPECT_EQ(Rows().RecordCount(), 21);
    EXPECT_EQ(PollAndRun(), 0);
    Active = TActiveFormKind::MainForm;
    EXPECT_EQ(PollAndRun(), 1);
    EXPECT_EQ(Rows().RecordCount(), 22);
    EXPECT_EQ(PollAndRun(), 0);

    DorvaneBaseSettings()->SetAutoRefreshData(false);
    Database().Execute(QStringLiteral("insert into orders(name) values ('c')"));
    EXPECT_EQ(PollAndRun(), 0) << "automatic refresh off";
    FModel->Refresh(nullptr);
    EXPECT_EQ(Rows().RecordCount(), 23) << "the Refresh button still works";
}

// A cell being typed into, or a record being edited, is never refreshed away.
TEST_F(DataViewModelTest, EditingHoldsRefreshesBackUntilPosted)
{
    UseDatabase();
    Show(QStringLiteral("orders"));
    Rows().SetRecNo(2);
    EditorFocused = true;
    Database().Execute(QStringLiteral("insert into orders(name) values ('elsewhere')"));
    EXPECT_EQ(PollAndRun(), 0);
    Rows().Edit();
    Rows().FieldByName(QStringLiteral("name"))->SetAsString(QStringLiteral("typed"));
    EditorFocused = false;
    EXPECT_EQ(PollAndRun(), 0) << "still editing";
    FModel->MetadataChange(FMetadata);
    FModel->SetMaxBlobSize(100);
    EXPECT_EQ(FAsync->QueuedCount(), 0) << "neither the schema model nor a setting refreshes an edit";
    Rows().Post();
    EXPECT_EQ(PollAndRun(), 1);
    EXPECT_EQ(Rows().RecordCount(), 21);
    EXPECT_EQ(Id(), QStringLiteral("2"));
    EXPECT_EQ(Rows().FieldByName(QStringLiteral("name"))->AsString(), QStringLiteral("typed"));
}

// Settings that change how values read refresh the open rows once; the record-number
// switch and new type mappings reopen them.
TEST_F(DataViewModelTest, SettingChangesRefreshOnceAndSomeReopen)
{
    UseDatabase();
    FModel->SetShowImages(true);
    FModel->SetNumTimeType(ntUnixTimeSec);
    EXPECT_EQ(FAsync->QueuedCount(), 0) << "nothing open";

    Show(QStringLiteral("orders"));
    EXPECT_TRUE(Rows().CacheBlobs());
    FModel->SetBooleanValues(QStringLiteral("yes"));
    FModel->SetMaxBlobSize(10);
    FModel->SetNumTimeType(ntJulianDay);
    FModel->SetShowImages(false);
    EXPECT_EQ(FAsync->QueuedCount(), 1);
    EXPECT_EQ(FAsync->RunQueued(), 1);
    EXPECT_FALSE(Rows().CacheBlobs());

    Rows().SetRecNo(7);
    FModel->SetShowRecordNumbers(true);
    EXPECT_EQ(FAsync->RunQueued(), 1);
    EXPECT_EQ(Rows().Fields(0)->FieldName(), RecordIndexFieldName.toString());
    EXPECT_EQ(Id(), QStringLiteral("7")) << "the reopened rows come back to the record";

    FModel->TypeMappingsChanged(nullptr);
    EXPECT_EQ(FAsync->RunQueued(), 1);
    EXPECT_EQ(Rows().Fields(0)->FieldName(), RecordIndexFieldName.toString());
    EXPECT_EQ(Id(), QStringLiteral("7"));

    FModel->SetShowRecordCount(true);
    EXPECT_TRUE(FModel->ShowRecordCount());
    EXPECT_FALSE(Rows().RecordCounting()) << "never a count on the main thread";
    EXPECT_TRUE(Rows().BackgroundRecordCounting());
    EXPECT_EQ(FAsync->QueuedCount(), 0) << "counting needs no refresh";
    FModel->SetShowRecordCount(false);
    EXPECT_FALSE(FModel->ShowRecordCount());
    EXPECT_TRUE(Rows().BackgroundRecordCounting()) << "off keeps the default background count";
}

// A schema change reopens the rows with the new columns; a keyless view stays where the
// refresh left it; a refresh meeting a running one is retried.
TEST_F(DataViewModelTest, SchemaChangesReopenAndKeylessRowsStayPut)
{
    UseDatabase();
    Show(QStringLiteral("orders"));
    Rows().SetRecNo(4);
    Database().Execute(QStringLiteral("alter table orders add column note text default 'n'"));
    EXPECT_EQ(PollAndRun(), 1);
    EXPECT_TRUE(FieldNames().contains(QStringLiteral("note")));
    EXPECT_EQ(Id(), QStringLiteral("4"));

    Show(QStringLiteral("recent"));
    Rows().SetRecNo(3);
    const QString name = Rows().FieldByName(QStringLiteral("name"))->AsString();
    Database().Execute(QStringLiteral("update orders set pic = null where id = 1"));
    EXPECT_EQ(PollAndRun(), 1);
    EXPECT_TRUE(Rows().Active());
    EXPECT_EQ(Rows().RecNo(), 3);
    EXPECT_EQ(Rows().FieldByName(QStringLiteral("name"))->AsString(), name);

    // A refresh started from inside another refresh (a handler of its events) is retried.
    int nested = 0;
    struct TReentry : TObject
    {
        TDorvaneDataViewModel* Model = nullptr;
        int* Count = nullptr;
        void Before(TObject*)
        {
            ++*Count;
            Model->Refresh(nullptr);
        }
    } reentry;
    reentry.Model = FModel.get();
    reentry.Count = &nested;
    FModel->OnBeforeRefresh = TNotifyEvent(&reentry, &TReentry::Before);
    FModel->Refresh(nullptr);
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(FAsync->QueuedCount(), 1) << "retried later";
    FModel->OnBeforeRefresh = TNotifyEvent();
    EXPECT_EQ(FAsync->RunQueued(), 1);
    EXPECT_EQ(FAsync->QueuedCount(), 0);
}

// The schema model's change event checks at once, but only for the rows' own connection.
TEST_F(DataViewModelTest, OnlyTheOwnSchemaModelTriggersACheck)
{
    UseDatabase();
    TDLSQLiteMetadata* other = Open(MakeFile(QStringLiteral("other.db"), QStringLiteral("create table t(a)")),
                                    QStringLiteral("other"));
    Show(QStringLiteral("orders"));
    Database().Execute(QStringLiteral("insert into orders(name) values ('a')"));
    FModel->MetadataChange(other);
    FModel->MetadataChange(nullptr);
    EXPECT_EQ(FAsync->QueuedCount(), 0);
    FModel->MetadataChange(FMetadata);
    EXPECT_EQ(FAsync->QueuedCount(), 1);
}

// Closing the shown database takes the rows' connection away; the poll and a refresh then
// find nothing to do.
TEST_F(DataViewModelTest, ClosingTheShownDatabaseLeavesNothingBehind)
{
    UseDatabase();
    Show(QStringLiteral("orders"));
    FList->CloseCurrentDatabase();
    EXPECT_EQ(Rows().Database(), nullptr);
    EXPECT_FALSE(Rows().Active());
    EXPECT_EQ(FModel->CurrentObject(), nullptr);
    EXPECT_EQ(PollAndRun(), 0);
    FModel->Refresh(nullptr);
    EXPECT_FALSE(Rows().Active());
}
