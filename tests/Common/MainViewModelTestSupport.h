// What the main view model's tests share: small stand-ins for the workspace tabs, a grid
// and a tree that answer by name as the real ones will, the modules the model needs, the
// settings, the system engine, a private home folder and files made in it.
#pragma once

#include "Dorvane.Common.Modules.h"
#include "Dorvane.EditTarget.h"
#include "Dorvane.FindTarget.h"
#include "Dorvane.MainViewModel.h"
#include "Dorvane.MetadataList.h"
#include "Dorvane.Settings.h"
#include "Dorvane.UIState.h"
#include "Dorvane.Workspace.Intf.h"
#include "Kiv.Binding.Modules.h"
#include "Kiv.Data.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SQLite.Modules.h"
#include "Kiv.SQLite3.Driver.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.Schema.Modules.h"
#include "Kiv.System.Modules.h"
#include "Kiv.UI.Modules.h"
#include "Kiv.VersionCheck.h"
#include "ModuleScope.h"
#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// Its values are reached by property name through Qt's meta-object. The properties have no notify
// signal, so a test that sets a field directly announces nothing.
class TFakeSQLTab : public TViewModel
{
    Q_OBJECT
    Q_PROPERTY(QString SQL MEMBER SQL)
    Q_PROPERTY(QString SelectedSQL MEMBER SelectedSQL)
    Q_PROPERTY(QString CurrentSQLLine MEMBER CurrentSQLLine)
    Q_PROPERTY(QString FileName MEMBER FileName)

public:
    // The fixture registers the tab by its meta-object alone, and Qt can create an object from
    // that only through an invokable constructor.
    Q_INVOKABLE TFakeSQLTab() = default;
    // Set CloseAnswer to false to play a tab that refuses to close.
    Q_INVOKABLE bool CanClose() { return CloseAnswer; }

    QString SQL, SelectedSQL, CurrentSQLLine, FileName;
    bool CloseAnswer = true;
};

// Stands in for a design tab and records how it was used: the source objects written to it and the
// number of script refreshes.
class TFakeDesignTab : public TViewModel
{
    Q_OBJECT
    Q_PROPERTY(bool Modified MEMBER Modified)
    Q_PROPERTY(QObject* SourceObject READ SourceObject WRITE SetSourceObject)
    Q_PROPERTY(QString SourceClass MEMBER SourceClass)

public:
    Q_INVOKABLE TFakeDesignTab() = default;
    Q_INVOKABLE void RefreshChangeScript() { ++ChangeScriptRefreshes; }

    [[nodiscard]] QObject* SourceObject() const { return FSourceObject; }
    void SetSourceObject(QObject* value)
    {
        FSourceObject = value;
        // Each write is logged, also a repeated or null one, so a test can tell a second write of
        // the same object from no write.
        SourceWrites.push_back(value);
    }

    bool Modified = false;
    QString SourceClass = QStringLiteral("TSQLiteTableInfo");
    int ChangeScriptRefreshes = 0;
    std::vector<QObject*> SourceWrites;

private:
    QObject* FSourceObject = nullptr;
};

// Empty, but Q_OBJECT gives it a meta-object of its own; without it the name registered would be
// the base class's.
class TFakeDataTab : public TViewModel
{
    Q_OBJECT

public:
    Q_INVOKABLE TFakeDataTab() = default;
};

// A grid as the model reads it: two flags by name.
class TFakeGrid : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool IsFilterRowFocused MEMBER IsFilterRowFocused)
    Q_PROPERTY(bool HandlesClipboardKeys MEMBER HandlesClipboardKeys)

public:
    bool IsFilterRowFocused = false;
    bool HandlesClipboardKeys = false;
};

// The completion popup as the model reaches it: its switches and name-list events by name.
class TFakeProposal : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool Enabled MEMBER Enabled)
    Q_PROPERTY(bool AutoInvoke MEMBER AutoInvoke)
    Q_PROPERTY(int TimerInterval MEMBER TimerInterval)
    Q_PROPERTY(TGetNamesEvent OnGetDatabases MEMBER OnGetDatabases)
    Q_PROPERTY(TGetNamesEvent OnGetSavepoints MEMBER OnGetSavepoints)
    Q_PROPERTY(TGetNamesEvent OnGetCollations MEMBER OnGetCollations)
    Q_PROPERTY(TGetNamesEvent OnGetFunctions MEMBER OnGetFunctions)
    Q_PROPERTY(TGetNamesEvent OnGetPragmas MEMBER OnGetPragmas)
    Q_PROPERTY(TGetNamesEvent OnGetTableNames MEMBER OnGetTableNames)
    Q_PROPERTY(TGetNamesEvent OnGetViewNames MEMBER OnGetViewNames)
    Q_PROPERTY(TGetFieldNamesEvent OnGetFieldNames MEMBER OnGetFieldNames)
    Q_PROPERTY(TGetNamesEvent OnGetIndexNames MEMBER OnGetIndexNames)
    Q_PROPERTY(TGetNamesEvent OnGetTriggerNames MEMBER OnGetTriggerNames)

public:
    // Start off and at zero, so that values written by the model stand out.
    bool Enabled = false, AutoInvoke = false;
    int TimerInterval = 0;
    TGetNamesEvent OnGetDatabases, OnGetSavepoints, OnGetCollations, OnGetFunctions, OnGetPragmas,
        OnGetTableNames, OnGetViewNames, OnGetIndexNames, OnGetTriggerNames;
    TGetFieldNamesEvent OnGetFieldNames;
};

// An edit target over a plain object named "editor", recording what ran.
class TRecordingEditTarget : public IEditTarget
{
public:
    // Keeps a reference, so the log must outlive the target. Several targets may write to one log,
    // which then shows their calls in order.
    explicit TRecordingEditTarget(std::vector<QString>& log) : FLog(log) {}
    void CopyToClipboard() override { FLog.push_back(QStringLiteral("copy")); }
    void CutToClipboard() override { FLog.push_back(QStringLiteral("cut")); }
    void PasteFromClipboard() override { FLog.push_back(QStringLiteral("paste")); }
    void SelectAll() override { FLog.push_back(QStringLiteral("select all")); }
    // Logged as "delete", which is the word tests must compare with.
    void ClearSelection() override { FLog.push_back(QStringLiteral("delete")); }

private:
    std::vector<QString>& FLog;
};

// Counts the announcements of one property of an object while it lives.
class TNoticeCounter : public TObject
{
public:
    // The name is copied, but the source is held by reference and must outlive the counter.
    TNoticeCounter(TNotifyPropertyChanged& source, const char* propertyName)
        : FSource(source), FName(QLatin1String(propertyName))
    {
        FSource.AddObserver(TPropertyChangedEvent(this, &TNoticeCounter::Changed));
    }
    ~TNoticeCounter() override
    {
        // Built again from the same object and method as in the constructor, since the event made
        // there was not kept.
        FSource.RemoveObserver(TPropertyChangedEvent(this, &TNoticeCounter::Changed));
    }

    int Count = 0;

private:
    void Changed(TObject*, const QString& name)
    {
        // The comparison is exact. An announcement made with an empty name, or for another
        // property, is not counted.
        if (name == FName)
            ++Count;
    }

    TNotifyPropertyChanged& FSource;
    QString FName;
};

// Sets up what the model expects to find around it: modules, engine, settings, tab classes and
// handlers. Much of it is shared by the whole process, which is why TearDown undoes it. A test
// calls Make first; VM, Action and Open use the model it creates.
class MainViewModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        FOldHome = qgetenv("HOME");
        // Changed before the settings are created, so that whatever looks for the home folder
        // through HOME from here on finds the temporary one.
        qputenv("HOME", FHome.path().toUtf8());
        TSQLite3Driver* driver = SQLite3DriverList()->SQLite3Driver();
        // An engine that is already loaded is kept, and the load is tried only if there is none.
        // On a skip FSystemLibrary stays empty, which TearDown takes as having nothing to reload.
        if (!driver->DriverLoaded() && !driver->sqlite3drv_load_library(QStringLiteral("libsqlite3.so.0")))
            GTEST_SKIP() << "the system engine cannot be loaded here";
        FSystemLibrary = driver->DLLFileName();
        FSettings.reset(new TDorvaneSettings);
        FSettings->SetCheckUpdateDays(0);
        FSettings->SetSQLiteLibrary(FSystemLibrary);
        SetApplicationSettings(FSettings.get());
        RegisterServiceFactory(MakeOwned<TDorvaneSettingsServiceFactory>());
        RegisterWorkspaceTab(TWorkspaceTabKind::Data, &TFakeDataTab::staticMetaObject);
        RegisterWorkspaceTab(TWorkspaceTabKind::Design, &TFakeDesignTab::staticMetaObject);
        RegisterWorkspaceTab(TWorkspaceTabKind::SQL, &TFakeSQLTab::staticMetaObject);
        // Checks asked for by the model are noted instead of run, so no test reaches the network
        // this way. The flag kept tells automatic checks from requested ones.
        FOldStarter = TDorvaneMainViewModel::SetUpdateCheckStarter(
            [this](const TUpdateInfo&, bool automatic) { UpdateChecks.push_back(automatic); });
        SetLastVersionCheckTime(QDateTime());
        // The tree is known by its object name alone, so a plain QObject named "tree" will do. The
        // control must not be null.
        SetTreeListQuery([](const QObject* control) { return control->objectName() == u"tree"; });
        // A control named "editor" gets a new target on each call, and all of them write to the
        // one EditLog. Other controls, and null, get no target.
        RegisterEditTargetFactory([this](QObject* control) -> std::shared_ptr<IEditTarget> {
            if (control && control->objectName() == u"editor")
                return std::make_shared<TRecordingEditTarget>(EditLog);
            return nullptr;
        });
    }

    void TearDown() override
    {
        // The model goes first, while the settings, tab classes and handlers it was working with
        // are still in place.
        FViewModel.reset();
        SetTreeListQuery(nullptr);
        FinalizeEditTarget();
        TDorvaneMainViewModel::SetUpdateCheckStarter(FOldStarter);
        // Registering null takes back the fake class for each kind of tab.
        for (TWorkspaceTabKind kind : WorkspaceTabKinds)
            RegisterWorkspaceTab(kind, nullptr);
        // The shared pointer is cleared before the object it points to is destroyed; the other
        // order would leave it dangling for a moment.
        SetApplicationSettings(nullptr);
        FSettings.reset();
        // A test may leave another engine loaded; the next one starts on the system's.
        if (!FSystemLibrary.isEmpty())
            SQLite3DriverList()->SQLite3Driver()->sqlite3drv_load_library(FSystemLibrary);
        qputenv("HOME", FOldHome);
    }

    // The model, with every action that has no command yet given a recording one, so that
    // the enabled states show the conditions alone.
    TDorvaneMainViewModel& Make(bool fillHandlers = true)
    {
        // A second call replaces the model, so references from the first, including those to its
        // actions, are no longer valid.
        FViewModel.reset(new TDorvaneMainViewModel);
        if (fillHandlers)
            for (int i = 0; i < FViewModel->Actions()->Count(); ++i) {
                TKivAction* action = FViewModel->Actions()->Items(i);
                // Actions that already have a command keep it; running one of those does not reach
                // FRecorder.
                if (!action->OnExecute().Assigned())
                    action->SetOnExecute(TNotifyEvent(&FRecorder, &TRecorder::Run));
            }
        return *FViewModel;
    }
    TDorvaneMainViewModel& VM() { return *FViewModel; }
    TKivAction& Action(const char* name)
    {
        TKivAction* action = FViewModel->Actions()->GetItemByName(QLatin1String(name));
        EXPECT_NE(action, nullptr) << name;
        return *action;
    }

    [[nodiscard]] QString Path(const QString& name) const { return FDir.filePath(name); }
    // Creates the file through a database object of its own, which is released on return, so the
    // model later opens the file by itself. Without SQL the new database is left without objects.
    QString MakeFile(const QString& name, const QString& sql = QString())
    {
        TOwned<TDLSQLiteDatabase> db(new TDLSQLiteDatabase);
        db->SetSQLite3Driver(SQLite3DriverList()->SQLite3Driver());
        db->SetFileName(Path(name));
        db->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        if (!sql.isEmpty())
            db->Execute(sql);
        return db->FileName();
    }
    TDLSQLiteMetadata* Open(const QString& file, const QString& alias)
    {
        // Goes through the model's own list, as the application would, so Make must have run
        // before.
        return FViewModel->MetadataList()->OpenDatabase(file, alias, false, QByteArray(), nullptr);
    }
    template <class T>
    T* Find(TDLSQLiteMetadata* model, const QString& name)
    {
        TMetadataBaseItem* item = nullptr;
        // Null both when the name is not found and when the object found is of another type, for
        // instance a view asked for as a table.
        return model->FindObject(name, item) ? dynamic_cast<T*>(item) : nullptr;
    }
    // Lets queued calls run.
    static void Pump(int ms = 0)
    {
        // The condition is never met, so the pump is ended by its time limit alone.
        PumpUntil([] { return false; }, ms);
    }

    struct TRecorder : TObject
    {
        void Run(TObject* sender)
        {
            // Senders that are not actions are passed over without a record.
            if (const auto* action = dynamic_cast<const TKivAction*>(sender))
                Ran.push_back(action->Name());
        }
        std::vector<QString> Ran;
    };

    // The order of the members from here on matters. They are built from top to bottom and
    // destroyed in reverse, so the system modules start first and stop last, and the settings and
    // the model below are gone before the modules end.
    TModuleScope FSystem{KivSystemModules(),
                         {"Kiv.System.SmartReferences", "Kiv.System.Services", "Kiv.System.Rtti",
                          "Kiv.System.ValidObject", "Kiv.System.Async", "Kiv.System.Version"}};
    TModuleScope FData{DlDataSetModules(), {"Kiv.Data.Identifier", "Kiv.DbCommon.TypeMappingExt"}};
    TModuleScope FParser{DlParserModules(),
                         {"Kiv.Parser.Keywords", "Kiv.Parser.ScriptSplitter", "Kiv.SQLite3.SQLClasses",
                          "Kiv.SQLite3.BaseParser", "Kiv.SQLite3.Parser"}};
    TModuleScope FSQLite{DlSQLiteModules(),
                         {"Kiv.SQLite3.Driver", "Kiv.SQLite3.Database", "Kiv.SQLite3.Extensions",
                          "Kiv.SQLite3.ExtensionsExt", "Kiv.SQLite3.LockWatch", "Kiv.SQLite3.QueryQueue",
                          "Kiv.SQLite3.DatabaseExt"}};
    TModuleScope FSchema{DlSchemaModules(), {"Kiv.SQLite3.Metadata"}};
    TModuleRunner FBinding;
    // A comma expression that calls Initialize while the members are being built, so that binding
    // starts after the schema modules and before the UI ones. The value true carries no result of
    // the call.
    bool FBindingStarted = (FBinding.Initialize(KivBindingModules()), true);
    TModuleScope FUI{KivUIModules(), {"Kiv.UI.Actions", "Kiv.UI.ViewFactory"}};
    TModuleScope FCommon{DorvaneCommonModules(),
                         {"Dorvane.DbCache", "Dorvane.ColumnsCache", "Dorvane.ExtensionProfiles",
                          "Dorvane.FileAssociations", "Dorvane.Settings", "Dorvane.MetadataList",
                          "Kiv.VersionCheck"}};
    QTemporaryDir FHome;
    QByteArray FOldHome;
    // Apart from FHome, so files made by a test do not mix with what is written to the home
    // folder.
    QTemporaryDir FDir;
    QString FSystemLibrary;
    TOwned<TDorvaneSettings> FSettings;
    TOwned<TDorvaneMainViewModel> FViewModel;
    TDorvaneMainViewModel::TUpdateCheckStarter FOldStarter;
    // One entry for each check asked for, true when it was automatic.
    std::vector<bool> UpdateChecks;
    std::vector<QString> EditLog;
    TRecorder FRecorder;
};
