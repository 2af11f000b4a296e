// The hub of the program: the open databases, the main window's actions and menus, the
// workspace tabs, the tree adapter and the timers, and the current selection that the
// views write into it by binding. It knows no control: the main window binds to it by the
// names of its properties, events and methods. Main thread only.
#pragma once

#include "Dorvane.ActionHandlers.h"
#include "Dorvane.BaseSettings.Intf.h"
#include "Dorvane.Workspace.Intf.h"
#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Fields.h"
#include "Kiv.SQLite3.DataTypes.Storage.h"
#include "Kiv.SQLite3.Metadata.h"
#include "Kiv.SQLite3.SQLClasses.h"
#include "Kiv.System.Method.h"
#include "Kiv.UI.Actions.h"
#include "Kiv.UI.Menus.h"
#include "Kiv.UI.Settings.Intf.Vcl.h"
#include "Kiv.UI.ViewModel.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class IAsync;
class TDLSQLiteDatabase;
class TDLSQLiteMetadata;
class TDLTypeMappingsExt;
class TDataSearch;
class TField;
class TFileAssociationList;
class TMetadataList;
class TTreeViewAdapterSQLiteMetadata;
class TDorvaneMainViewModel;
class TThreadTimer;
class IUxGuide;
struct TUpdateInfo;

Q_DECLARE_METATYPE(TDataSet*)
Q_DECLARE_METATYPE(TField*)

// Clears the main view model's references to a data set, field or grid that is being
// destroyed, without announcing anything: the object is going, nobody is to read it.
class TMainViewModelNotifier : public TObject
{
public:
    explicit TMainViewModelNotifier(TDorvaneMainViewModel* owner);
    ~TMainViewModelNotifier() override;

    void SetOwner(TDorvaneMainViewModel* owner) noexcept { FOwner = owner; }
    // Destroy observer: the first of the current data set, field and grid that is the
    // dying object becomes null.
    void Notification(TObject* component);

private:
    TDorvaneMainViewModel* FOwner;
};

// How many of an action's states a run of EnableActions touched and wrote, for the
// benchmark and the tests that check a burst costs one run.
struct TEnableActionsStats
{
    int Runs = 0;
};

class IFindTarget;
class IEditTarget;

class TDorvaneMainViewModel : public TViewModel
{
    Q_OBJECT
    // Owned parts.
    Q_PROPERTY(TKivObjectListBase* Actions READ GetActionsObject)
    Q_PROPERTY(TKivObjectListBase* MainMenu READ GetMainMenuObject)
    Q_PROPERTY(TKivObjectListBase* ToolbarMenu READ GetToolbarMenuObject)
    Q_PROPERTY(TKivObjectListBase* TreePopupMenu READ GetTreePopupMenuObject)
    Q_PROPERTY(TKivObjectListBase* DataPopupMenu READ GetDataPopupMenuObject)
    Q_PROPERTY(TKivObjectListBase* MainDataPopupMenu READ GetMainDataPopupMenuObject)
    Q_PROPERTY(TKivObjectListBase* SQLPopupMenu READ GetSQLPopupMenuObject)
    Q_PROPERTY(TKivObjectListBase* SQLTabPopupMenu READ GetSQLTabPopupMenuObject)
    Q_PROPERTY(TKivObjectListBase* LogTabPopupMenu READ GetLogTabPopupMenuObject)
    Q_PROPERTY(TKivObjectListBase* TextPopupMenu READ GetTextPopupMenuObject)
    Q_PROPERTY(TKivObjectListBase* ExtensionPopupMenu READ GetExtensionPopupMenuObject)
    Q_PROPERTY(TKivObjectListBase* MetadataList READ GetMetadataListObject)
    Q_PROPERTY(TKivObjectListBase* ViewModels READ GetViewModelsObject)
    Q_PROPERTY(QObject* TreeViewAdapter READ GetTreeViewAdapterObject)
    Q_PROPERTY(bool CanCloseTabFromTab READ CanCloseTabFromTab)
    // Events the main window answers.
    Q_PROPERTY(TNotifyEvent OnExecute MEMBER OnExecute)
    Q_PROPERTY(TNotifyEvent OnClose MEMBER OnClose)
    Q_PROPERTY(TNotifyEvent OnTypeMappingsChanged MEMBER OnTypeMappingsChanged)
    Q_PROPERTY(TNotifyEvent OnViewTreePanel MEMBER OnViewTreePanel)
    // The current selection, written by the views.
    Q_PROPERTY(TDLSQLiteMetadata* CurrentMetadata READ CurrentMetadata WRITE SetCurrentMetadata)
    Q_PROPERTY(QObject* CurrentObject READ GetCurrentObjectObject WRITE SetCurrentObjectObject)
    Q_PROPERTY(TDataSet* CurrentDataSet READ CurrentDataSet WRITE SetCurrentDataSet)
    Q_PROPERTY(TField* CurrentField READ CurrentField WRITE SetCurrentField)
    Q_PROPERTY(QObject* CurrentGrid READ CurrentGrid WRITE SetCurrentGrid)
    Q_PROPERTY(QObject* CurrentExtension READ CurrentExtension WRITE SetCurrentExtension)
    Q_PROPERTY(TViewModel* SelectedViewModel READ SelectedViewModel WRITE SetSelectedViewModel)
    Q_PROPERTY(TKivObjectListBase* Selection READ Selection WRITE SetSelection)
    Q_PROPERTY(QString SQL READ SQL WRITE SetSQL)
    Q_PROPERTY(QString SelectedSQL READ SelectedSQL WRITE SetSelectedSQL)
    Q_PROPERTY(QString CurrentSQLLine READ CurrentSQLLine WRITE SetCurrentSQLLine)
    Q_PROPERTY(QObject* ActiveControl READ ActiveControl WRITE SetActiveControl)
    Q_PROPERTY(bool IsGridEditing READ IsGridEditing WRITE SetIsGridEditing)
    Q_PROPERTY(bool DesignModified READ DesignModified WRITE SetDesignModified)
    Q_PROPERTY(QObject* LastPopupTab READ LastPopupTab WRITE SetLastPopupTab)
    Q_PROPERTY(bool CellSelect READ CellSelect WRITE SetCellSelect)
    // Status texts.
    Q_PROPERTY(QString QueryStatus READ QueryStatus WRITE SetQueryStatus)
    Q_PROPERTY(QString RecordNumberStatus READ RecordNumberStatus WRITE SetRecordNumberStatus)
    Q_PROPERTY(QString RowsAffectedStatus READ RowsAffectedStatus WRITE SetRowsAffectedStatus)
    Q_PROPERTY(QString DatabaseDescription READ DatabaseDescription WRITE SetDatabaseDescription)
    Q_PROPERTY(QString ItemDescription READ ItemDescription WRITE SetItemDescription)
    Q_PROPERTY(QString FileDescription READ FileDescription WRITE SetFileDescription)
    Q_PROPERTY(QString DriverDescription READ DriverDescription WRITE SetDriverDescription)
    // Display switches.
    Q_PROPERTY(bool ShowImages READ ShowImages WRITE SetShowImages)
    Q_PROPERTY(
        bool DblClickOpensRecordEditor READ DblClickOpensRecordEditor WRITE SetDblClickOpensRecordEditor)
    Q_PROPERTY(TKivHorzAlignment HorzAlignment READ HorzAlignment WRITE SetHorzAlignment)
    Q_PROPERTY(TKivVertAlignment VertAlignment READ VertAlignment WRITE SetVertAlignment)
    Q_PROPERTY(bool SupportsEncryption READ SupportsEncryption WRITE SetSupportsEncryption)
    Q_PROPERTY(bool SupportsEncryptionV2 READ SupportsEncryptionV2 WRITE SetSupportsEncryptionV2)
    // Settings that take effect in the lower layers.
    Q_PROPERTY(TTimeType TimeType READ TimeType WRITE SetTimeType)
    Q_PROPERTY(TNumTimeType NumTimeType READ NumTimeType WRITE SetNumTimeType)
    Q_PROPERTY(TGuidType GuidType READ GuidType WRITE SetGuidType)
    Q_PROPERTY(QString BooleanTrueValues READ BooleanTrueValues WRITE SetBooleanTrueValues)
    Q_PROPERTY(QString BooleanFalseValues READ BooleanFalseValues WRITE SetBooleanFalseValues)
    Q_PROPERTY(int MaxBlobSize READ MaxBlobSize WRITE SetMaxBlobSize)
    Q_PROPERTY(int TabWidth READ TabWidth WRITE SetTabWidth)
    Q_PROPERTY(TQuoteChars QuoteChars READ QuoteChars WRITE SetQuoteChars)
    Q_PROPERTY(TCapitalization Capitalization READ Capitalization WRITE SetCapitalization)
    Q_PROPERTY(bool RestoreQuotingStyle READ RestoreQuotingStyle WRITE SetRestoreQuotingStyle)
    Q_PROPERTY(
        TTableRestructureMode TableRestructureMode READ TableRestructureMode WRITE SetTableRestructureMode)
    Q_PROPERTY(TKivObjectListBase* TypeMappings READ GetTypeMappingsObject WRITE SetTypeMappingsObject)
    Q_PROPERTY(
        TKivObjectListBase* FileAssociations READ GetFileAssociationsObject WRITE SetFileAssociationsObject)
    Q_PROPERTY(bool SortDatabases READ SortDatabases WRITE SetSortDatabases)
    Q_PROPERTY(QString SQLiteLibrary READ SQLiteLibrary WRITE SetSQLiteLibrary)

public:
    // Runs the construction steps in order (see the .cpp); the engine is loaded, a
    // library that does not load leaves the program without one.
    Q_INVOKABLE TDorvaneMainViewModel();
    ~TDorvaneMainViewModel() override;

    [[nodiscard]] bool IsMainViewModel() const override { return true; }

    // --- Owned parts -----------------------------------------------------------------
    [[nodiscard]] TKivActionList* Actions() const noexcept { return FActions.get(); }
    [[nodiscard]] TKivMenu* MainMenu() const noexcept { return FMainMenu.get(); }
    [[nodiscard]] TKivMenu* ToolbarMenu() const noexcept { return FToolbarMenu.get(); }
    [[nodiscard]] TKivMenu* TreePopupMenu() const noexcept { return FTreePopupMenu.get(); }
    [[nodiscard]] TKivMenu* DataPopupMenu() const noexcept { return FDataPopupMenu.get(); }
    [[nodiscard]] TKivMenu* MainDataPopupMenu() const noexcept { return FMainDataPopupMenu.get(); }
    [[nodiscard]] TKivMenu* SQLPopupMenu() const noexcept { return FSQLPopupMenu.get(); }
    [[nodiscard]] TKivMenu* SQLTabPopupMenu() const noexcept { return FSQLTabPopupMenu.get(); }
    [[nodiscard]] TKivMenu* LogTabPopupMenu() const noexcept { return FLogTabPopupMenu.get(); }
    [[nodiscard]] TKivMenu* TextPopupMenu() const noexcept { return FTextPopupMenu.get(); }
    [[nodiscard]] TKivMenu* ExtensionPopupMenu() const noexcept { return FExtensionPopupMenu.get(); }
    [[nodiscard]] TMetadataList* MetadataList() const noexcept { return FMetadataList.get(); }
    [[nodiscard]] TViewModelList* ViewModels() const noexcept { return FViewModels.get(); }
    [[nodiscard]] TTreeViewAdapterSQLiteMetadata* TreeViewAdapter() const noexcept
    {
        return FTreeViewAdapter.get();
    }
    [[nodiscard]] TDataSearch* DataSearch() const noexcept { return FDataSearch.get(); }
    [[nodiscard]] bool CanCloseTabFromTab() const noexcept { return FCanCloseTabFromTab; }
    [[nodiscard]] TDLTypeMappingsExt* TypeMappings() const noexcept { return FTypeMappings.get(); }
    [[nodiscard]] TFileAssociationList* FileAssociations() const noexcept { return FFileAssociations.get(); }

    TNotifyEvent OnExecute;
    TNotifyEvent OnClose;
    TNotifyEvent OnTypeMappingsChanged;
    TNotifyEvent OnViewTreePanel;

    // --- Selection -------------------------------------------------------------------
    [[nodiscard]] TDLSQLiteMetadata* CurrentMetadata() const noexcept { return FCurrentMetadata; }
    void SetCurrentMetadata(TDLSQLiteMetadata* value);
    [[nodiscard]] TObject* CurrentObject() const noexcept { return FCurrentObject; }
    void SetCurrentObject(TObject* value);
    // Removes the hooks from the previous data set and hooks DataSetChanged to the new
    // one's after-events (also its scrolls and counts for an SQL data set).
    [[nodiscard]] TDataSet* CurrentDataSet() const noexcept { return FCurrentDataSet; }
    void SetCurrentDataSet(TDataSet* value);
    [[nodiscard]] TField* CurrentField() const noexcept { return FCurrentField; }
    void SetCurrentField(TField* value);
    // The grid is read by name: IsFilterRowFocused, HandlesClipboardKeys.
    [[nodiscard]] QObject* CurrentGrid() const noexcept { return FCurrentGrid; }
    void SetCurrentGrid(QObject* value);
    // Read by name: FileName, EntryPoint, Auto.
    [[nodiscard]] QObject* CurrentExtension() const noexcept { return FCurrentExtension; }
    void SetCurrentExtension(QObject* value);
    [[nodiscard]] TViewModel* SelectedViewModel() const noexcept { return FSelectedViewModel; }
    void SetSelectedViewModel(TViewModel* value);
    // Not owned: the list the tree writes; its items are schema objects.
    [[nodiscard]] TKivObjectListBase* Selection() const noexcept { return FSelection; }
    void SetSelection(TKivObjectListBase* value);
    [[nodiscard]] const QString& SQL() const noexcept { return FSQL; }
    void SetSQL(const QString& value);
    [[nodiscard]] const QString& SelectedSQL() const noexcept { return FSelectedSQL; }
    void SetSelectedSQL(const QString& value);
    [[nodiscard]] const QString& CurrentSQLLine() const noexcept { return FCurrentSQLLine; }
    void SetCurrentSQLLine(const QString& value);
    [[nodiscard]] QObject* ActiveControl() const noexcept { return FActiveControl; }
    void SetActiveControl(QObject* value);
    [[nodiscard]] bool IsGridEditing() const noexcept { return FIsGridEditing; }
    void SetIsGridEditing(bool value);
    [[nodiscard]] bool DesignModified() const noexcept { return FDesignModified; }
    void SetDesignModified(bool value);
    [[nodiscard]] QObject* LastPopupTab() const noexcept { return FLastPopupTab; }
    void SetLastPopupTab(QObject* value);
    [[nodiscard]] bool CellSelect() const noexcept { return FCellSelect; }
    void SetCellSelect(bool value);

    // --- Status texts ----------------------------------------------------------------
    [[nodiscard]] const QString& QueryStatus() const noexcept { return FQueryStatus; }
    void SetQueryStatus(const QString& value);
    [[nodiscard]] const QString& RecordNumberStatus() const noexcept { return FRecordNumberStatus; }
    void SetRecordNumberStatus(const QString& value);
    [[nodiscard]] const QString& RowsAffectedStatus() const noexcept { return FRowsAffectedStatus; }
    void SetRowsAffectedStatus(const QString& value);
    [[nodiscard]] const QString& DatabaseDescription() const noexcept { return FDatabaseDescription; }
    void SetDatabaseDescription(const QString& value);
    [[nodiscard]] const QString& ItemDescription() const noexcept { return FItemDescription; }
    void SetItemDescription(const QString& value);
    [[nodiscard]] const QString& FileDescription() const noexcept { return FFileDescription; }
    void SetFileDescription(const QString& value);
    [[nodiscard]] const QString& DriverDescription() const noexcept { return FDriverDescription; }
    void SetDriverDescription(const QString& value);

    // --- Display switches ------------------------------------------------------------
    [[nodiscard]] bool ShowImages() const noexcept { return FShowImages; }
    void SetShowImages(bool value);
    [[nodiscard]] bool DblClickOpensRecordEditor() const noexcept { return FDblClickOpensRecordEditor; }
    void SetDblClickOpensRecordEditor(bool value);
    [[nodiscard]] TKivHorzAlignment HorzAlignment() const noexcept { return FHorzAlignment; }
    void SetHorzAlignment(TKivHorzAlignment value);
    [[nodiscard]] TKivVertAlignment VertAlignment() const noexcept { return FVertAlignment; }
    void SetVertAlignment(TKivVertAlignment value);
    [[nodiscard]] bool SupportsEncryption() const noexcept { return FSupportsEncryption; }
    void SetSupportsEncryption(bool value);
    [[nodiscard]] bool SupportsEncryptionV2() const noexcept { return FSupportsEncryptionV2; }
    void SetSupportsEncryptionV2(bool value);

    // --- Settings mirrors ------------------------------------------------------------
    [[nodiscard]] TTimeType TimeType() const;
    void SetTimeType(TTimeType value);
    [[nodiscard]] TNumTimeType NumTimeType() const;
    void SetNumTimeType(TNumTimeType value);
    [[nodiscard]] TGuidType GuidType() const;
    void SetGuidType(TGuidType value);
    [[nodiscard]] QString BooleanTrueValues() const;
    void SetBooleanTrueValues(const QString& value);
    [[nodiscard]] QString BooleanFalseValues() const;
    void SetBooleanFalseValues(const QString& value);
    [[nodiscard]] int MaxBlobSize() const;
    void SetMaxBlobSize(int value);
    [[nodiscard]] int TabWidth() const;
    void SetTabWidth(int value);
    [[nodiscard]] TQuoteChars QuoteChars() const noexcept { return FQuoteChars; }
    void SetQuoteChars(TQuoteChars value);
    [[nodiscard]] TCapitalization Capitalization() const noexcept { return FCapitalization; }
    void SetCapitalization(TCapitalization value);
    [[nodiscard]] bool RestoreQuotingStyle() const;
    void SetRestoreQuotingStyle(bool value);
    [[nodiscard]] TTableRestructureMode TableRestructureMode() const;
    void SetTableRestructureMode(TTableRestructureMode value);
    // An equal list (by published properties) changes nothing; another one is copied and
    // sorted, handed to every open connection whose schema is then reloaded, and the
    // tree item selected again before OnTypeMappingsChanged fires.
    void SetTypeMappings(const TDLTypeMappingsExt* value);
    // Copied and applied to the desktop's file associations.
    void SetFileAssociations(const TFileAssociationList* value);
    [[nodiscard]] bool SortDatabases() const noexcept { return FSortDatabases; }
    void SetSortDatabases(bool value);
    [[nodiscard]] const QString& SQLiteLibrary() const noexcept { return FSQLiteLibrary; }
    // Acts only for a different name of a library that exists (an absolute path, or a
    // bare name in the program's folder): the remembered lists are written, every
    // database closes, the library loads, the automatic extensions come back and the
    // tree item is selected again. Any other name is ignored.
    void SetSQLiteLibrary(const QString& value);

    // --- Action states ---------------------------------------------------------------
    // Recomputes every action state and the extension caption from the state now.
    Q_INVOKABLE void EnableActions();
    // One EnableActions on the main thread for any number of requests before it runs.
    void QueueEnableActions();
    void UpdateTableActionCaptions();
    // The item and database descriptions.
    void UpdateStatusTexts();
    void UpdateItemStatus();
    void UpdateDatabaseStatus();
    void UpdateRecordNumberStatus();
    void SetQueryStatusReady();
    void RefreshDesignSource();
    [[nodiscard]] const TEnableActionsStats& EnableActionsStats() const noexcept { return FStats; }

    // --- Operations other parts call -------------------------------------------------
    // Schema names of the connection besides "main" and "temp".
    [[nodiscard]] static int AttachedDatabaseCount(const TDLSQLiteDatabase* connection);
    // The bare name of the first table the statement names.
    [[nodiscard]] static QString FirstTableName(const QString& sql);
    [[nodiscard]] bool CanCloseOtherSQLTabs() const;
    // Registers every remembered automatic extension with the engine; a failing entry is
    // reported and the others still load.
    void LoadAutoExtensions();
    // Starts an update check when CheckUpdateDays is above 0 and the last one is older.
    void CheckUpdateDue();
    // automatic: no message unless a newer version exists.
    void StartUpdateCheck(bool automatic);
    // The options editor is built by the view layer through the hook below.
    void BuildSettingsEditor();
    // DbCache rebuilt from the open databases, then the column choices pruned to tables
    // that still exist in open databases.
    void RememberOpenDatabases();
    // AutoExtensions := the engine's registry of automatic extensions.
    void StoreAutoExtensions();
    void CreateActions();
    void CreateMainMenu();
    void CreateMainToolbar();
    void CreateTreePopupMenu();
    void CreateMainDataPopupMenu();
    void CreateDataPopupMenu();
    void CreateSQLPopupMenu();
    void CreateSQLTabPopupMenu();
    void CreateLogTabPopupMenu();
    void CreateTextPopupMenu();
    void CreateExtensionPopupMenu();
    void CreateWorkspaceViewModels();
    void HookCodeCompletion();
    [[nodiscard]] TViewModel* FindViewModel(TWorkspaceTabKind kind) const;
    // The first tab of that kind, selected; made when none exists.
    void ShowViewModel(TWorkspaceTabKind kind);

    // --- Methods the main window binds to --------------------------------------------
    Q_INVOKABLE void Execute();
    Q_INVOKABLE void ViewClose(TObject* Sender);
    // The window's close query: refused while a modal dialog is open.
    Q_INVOKABLE void ViewCloseQuery(TObject* Sender, bool& CanClose);
    // The window's show sequence: the automatic extensions, then the command-line file.
    Q_INVOKABLE void MainViewAfterInitialization(TObject* Sender);
    Q_INVOKABLE void MainViewAfterLoadSettings(TObject* Sender);
    Q_INVOKABLE void TreePopupMenuPopup(TObject* Sender);
    Q_INVOKABLE void TreePopupMenuCloseUp(TObject* Sender);
    Q_INVOKABLE void AfterExecuteSQL(TObject* Sender, const QString& SQL);
    Q_INVOKABLE void DataSetChanged(TObject* Sender);
    Q_INVOKABLE void ShowCurrentObjectInDesigner(TObject* Sender);
    Q_INVOKABLE void ViewDestroy(TObject* Sender);
    Q_INVOKABLE void EditorCancelChanges(TObject* Sender);
    Q_INVOKABLE void GridDblClick(TObject* Sender);
    // Opening. OpenFiles acts only on one existing file: it is selected when open, else
    // opened, and a failure is shown by the application's handler.
    Q_INVOKABLE void OpenFiles(const QStringList& FileNames);
    // One attempt under a chosen alias; the file goes to the front of the recent list.
    Q_INVOKABLE void OpenDatabaseFile(const QString& FileName);
    void OpenDatabaseFile(const QString& FileName, QString Alias, bool OpenReadOnly, const QByteArray& Key);
    // With the key retry: no key, the default key, then the key prompt for an encrypted file.
    Q_INVOKABLE void OpenDatabase(const QString& FileName, const QString& Alias, bool OpenReadOnly);
    void OpenCommandLineFiles();
    // The alias a file gets: its base name, then "base(1)", "base(2)"... ("memory" for
    // ":memory:"), compared without case against the aliases in use.
    [[nodiscard]] static QString DefaultAliasForFile(const QString& FileName,
                                                     const QStringList& AliasesInUse);
    [[nodiscard]] QStringList GetOpenAliases() const;
    // One open through the list; when it fails with automatic extensions registered and
    // left nothing open, once more without them (they are registered again afterwards).
    // The first failure is the one raised; FallbackLines gets "alias  ->  library" for
    // every automatic extension when the retry opened the file.
    void OpenWithExtensionFallback(const QString& FileName, const QString& Alias, bool OpenReadOnly,
                                   const QByteArray& Key, QStringList* ProfileFailures,
                                   QStringList* FallbackLines);
    // A warning box listing the lines; nothing for none.
    static void ReportProfileFailures(const QStringList& Lines);
    static void ReportExtensionFallback(const QStringList& Lines);
    // The default alias with UseDefaultAlias on, else the "Select Alias" prompt over it;
    // false when the prompt was cancelled.
    bool ChooseAlias(const QString& FileName, QString& Alias, const QStringList& AliasesInUse);
    // The "Select Alias" prompt proposing Alias; Alias changes only on OK.
    static bool PickAlias(QString& Alias, const QStringList& AliasesInUse);
    // Attaches the file to the current database under a chosen alias, with the default
    // key and then the key prompt when the engine can decrypt.
    void AttachDatabase(const QString& FileName);
    // The handlers of the window's file and copy events (TFileEvent, TCopyObjectsEvent).
    Q_INVOKABLE void OpenRecentDatabase(TObject* Sender, const QString& FileName);
    Q_INVOKABLE void OpenRecentSQLScript(TObject* Sender, const QString& FileName);
    Q_INVOKABLE void DropFile(TObject* Sender, const QString& FileName);
    Q_INVOKABLE void CopyObjects(TObject* Sender, TObjectArray Selection, QObject* Source, QObject* Target);
    // The completion popup's name lists, from the current database's connection; with no
    // current database the list is left as it is.
    Q_INVOKABLE void CompletionGetDatabases(TObject* Sender, QStringList& List);
    Q_INVOKABLE void CompletionGetSavepoints(TObject* Sender, QStringList& List);
    Q_INVOKABLE void CompletionGetCollations(TObject* Sender, QStringList& List);
    Q_INVOKABLE void CompletionGetFunctions(TObject* Sender, QStringList& List);
    Q_INVOKABLE void CompletionGetPragmas(TObject* Sender, QStringList& List);
    Q_INVOKABLE void CompletionGetTableNames(TObject* Sender, QStringList& List);
    Q_INVOKABLE void CompletionGetViewNames(TObject* Sender, QStringList& List);
    Q_INVOKABLE void CompletionGetIndexNames(TObject* Sender, QStringList& List);
    Q_INVOKABLE void CompletionGetTriggerNames(TObject* Sender, QStringList& List);
    // The result columns of "select * from " + TableName; a name the engine does not know
    // gives an empty list, never an error in the middle of typing.
    Q_INVOKABLE void CompletionGetFieldNames(TObject* Sender, const QString& TableName, QStringList& List);

    // "Dorvane Kestrin " + major.minor (the whole text for one part, "6.0" for none) + " (x64)".
    [[nodiscard]] static QString TitleForVersion(const QString& fileVersion);
    // The stored time in ISO 8601 or the locale's form; invalid for anything else.
    [[nodiscard]] static QDateTime ReadLastUpdateCheck(const QString& text);
    [[nodiscard]] static QString WriteLastUpdateCheck(const QDateTime& value);

    // The time of the last update check; invalid when none is known.
    [[nodiscard]] static QDateTime LastUpdateCheck();
    static void SetLastUpdateCheck(const QDateTime& value);

    // The hooks the view layer fills: the splash screen, the options editor's build. The
    // previous hook is answered.
    using THook = std::function<void()>;
    static THook SetShowSplashScreenHook(THook hook);
    static THook SetBuildSettingsEditorHook(THook hook);
    // Who runs an update check (the version check unless replaced, tests record).
    using TUpdateCheckStarter = std::function<void(const TUpdateInfo& info, bool automatic)>;
    static TUpdateCheckStarter SetUpdateCheckStarter(TUpdateCheckStarter starter);
    // Who searches the records of the current grid for the find commands: the view layer,
    // which knows the grid and the dialogs. Without one the find commands search only the
    // focused control's find target.
    enum class TDataSearchCommand
    {
        Find,
        FindNext,
        FindPrev
    };
    using TDataSearchRunner = std::function<void(TDataSearchCommand command, TDorvaneMainViewModel& model)>;
    static TDataSearchRunner SetDataSearchRunner(TDataSearchRunner runner);
    // The find commands may search the current grid's records: a runner exists, the
    // current data set is open with records and a grid is current.
    [[nodiscard]] bool HasDataSearchTarget() const;

private:
    friend class TMainViewModelNotifier;

    // What EnableActions decides from, all read at the start of a run.
    struct TConditions
    {
        bool M = false; // a design has unapplied changes
        bool HasDatabases = false, HasDatabase = false, InTransaction = false, NotInTransaction = false;
        bool HasSavepoints = false, HasAttached = false, HasSelectedSQL = false, HasCurrentLine = false;
        bool SQLTabSelected = false;
        int Tables = 0, VirtualTables = 0, Views = 0, Convertible = 0;
        bool CurrentIsTableLike = false, CurrentIsObject = false, OneOwner = true;
        bool DataActive = false, HasRecords = false, Editing = false, CanModify = false,
             CanModifyRecords = false;
        bool UsableField = false, JsonField = false, ImageField = false, NumericField = false;
        bool FilterRow = false, GridKeys = false, EditTarget = false, TreeFocused = false;
        bool DataSearchable = false, SearchText = false, CopyableItems = false, ObjectsOnClipboard = false;
        std::shared_ptr<IEditTarget> Edit;
        std::shared_ptr<IFindTarget> FindTarget;
    };
    // The actions EnableActions writes, found once by name after the list is built.
    struct TActionRefs
    {
        TKivAction *IntegrityCheck = nullptr, *Vacuum = nullptr, *VacuumInto = nullptr,
                   *ReindexAllTables = nullptr, *DatabaseRefresh = nullptr, *FileRenameAlias = nullptr,
                   *FileAttach = nullptr, *NewTable = nullptr, *NewView = nullptr, *NewVirtualTable = nullptr,
                   *Savepoint = nullptr, *CopyItem = nullptr, *PasteItem = nullptr, *FileOpen = nullptr,
                   *FileNew = nullptr, *FileOpenDemo = nullptr, *LoadExtension = nullptr,
                   *BrowseExtensions = nullptr, *NewSQLTab = nullptr, *OpenSQLScript = nullptr,
                   *SaveSQLScript = nullptr, *SaveSQLScriptAs = nullptr, *CloseSQLTabFromTab = nullptr,
                   *FileClose = nullptr, *FileCloseAll = nullptr, *FileDetach = nullptr,
                   *RenameTable = nullptr, *ReindexTable = nullptr, *ConvertToStrict = nullptr,
                   *EmptyTable = nullptr, *DeleteItem = nullptr, *DeleteItemMenu = nullptr,
                   *CutText = nullptr, *CopyText = nullptr, *PasteText = nullptr, *SelectAllText = nullptr,
                   *DeleteText = nullptr, *Find = nullptr, *FindNext = nullptr, *FindPrev = nullptr,
                   *Replace = nullptr, *FormatSQL = nullptr, *ExecuteSQL = nullptr,
                   *ExecuteCurrentSQLStatement = nullptr, *ExplainQueryPlan = nullptr,
                   *ExecuteCurrentSQLLine = nullptr, *RecordEditor = nullptr, *TextEditor = nullptr,
                   *ValueInspector = nullptr, *HexEditor = nullptr, *JsonEditor = nullptr,
                   *ImageEditor = nullptr, *NumericEditor = nullptr, *SetCellsToValue = nullptr,
                   *SetCellsToNull = nullptr, *DeleteSelectedRows = nullptr, *CloneRecord = nullptr,
                   *GenerateRandomData = nullptr, *SelectColumns = nullptr, *ShowCustomFormatDialog = nullptr,
                   *CopyRecords = nullptr, *PasteRecords = nullptr, *UnloadExtension = nullptr,
                   *BeginTransaction = nullptr, *Commit = nullptr, *Rollback = nullptr,
                   *ReleaseSavepoint = nullptr, *RollbackToSavepoint = nullptr, *CloseSQLTab = nullptr,
                   *CloseOtherSQLTabsFromTab = nullptr, *ExtensionForDatabase = nullptr,
                   *ToggleCellSelect = nullptr;
    };

    void ResolveActions();
    [[nodiscard]] TConditions ComputeConditions() const;
    void UpdateTableActionCaptions(const TConditions& c);
    [[nodiscard]] bool ExtensionInProfile(bool hasDatabase) const;
    void QueueStatusTexts();
    void QueueRecordNumberStatus();
    // After the engine changed: the remembered databases open again, with their
    // attached files.
    void ReopenDatabases();

    void UpdateTimerTimer(TObject* Sender);
    void UxGuideChanged(TObject* Sender, const QString& PropertyName);
    void UnhookCodeCompletion();
    // The current database's connection, or null.
    [[nodiscard]] TDLSQLiteDatabase* CurrentConnection() const;
    // The Design tab, made when missing and asked to.
    TViewModel* DesignViewModel(bool create);
    void UpdateDriverDescription();
    void HookDataSet(TDataSet* dataSet);
    void UnhookDataSet(TDataSet* dataSet);
    void RefreshDesignChangeScript();
    [[nodiscard]] TKivAction* Action(const QString& name) const;
    void CloseSQLTab();
    void CloseSQLTabFromTab();
    void CloseOtherSQLTabsFromTab();
    void AsyncCloseSQLTab(TObject* Sender);
    void AsyncCloseSQLTabFromTab(TObject* Sender);
    void AsyncCloseOtherSQLTabsFromTab(TObject* Sender);
    [[nodiscard]] bool ObjectsOnClipboard() const;

    // Action handlers specified with the table.
    void ViewTabAction(TObject* Sender);
    void ViewTreePanelAction(TObject* Sender);
    void FileExitAction(TObject* Sender);
    void CommitAction(TObject* Sender);
    void DecreaseFontSizeAction(TObject* Sender);
    void CommentTextAction(TObject* Sender);
    void CopyRecordsAction(TObject* Sender);
    void DeleteSelectedRowsAction(TObject* Sender);
    void PasteRecordsAction(TObject* Sender);
    void CopyTextAction(TObject* Sender);
    void DeleteTextAction(TObject* Sender);
    // Find, Find Next or Find Previous: the focused control's find target or the records
    // of the current grid, whichever the rule between them chooses.
    void RunFindCommand(TDataSearchCommand command);
    void FindAction(TObject* Sender);
    void FindNextAction(TObject* Sender);
    void FindPrevAction(TObject* Sender);
    void ReplaceAction(TObject* Sender);
    void StopQueryAction(TObject* Sender);
    void CheckForNewVersionAction(TObject* Sender);
    void HelpAboutAction(TObject* Sender);

    [[nodiscard]] TKivObjectListBase* GetActionsObject() const;
    [[nodiscard]] TKivObjectListBase* GetMainMenuObject() const;
    [[nodiscard]] TKivObjectListBase* GetToolbarMenuObject() const;
    [[nodiscard]] TKivObjectListBase* GetTreePopupMenuObject() const;
    [[nodiscard]] TKivObjectListBase* GetDataPopupMenuObject() const;
    [[nodiscard]] TKivObjectListBase* GetMainDataPopupMenuObject() const;
    [[nodiscard]] TKivObjectListBase* GetSQLPopupMenuObject() const;
    [[nodiscard]] TKivObjectListBase* GetSQLTabPopupMenuObject() const;
    [[nodiscard]] TKivObjectListBase* GetLogTabPopupMenuObject() const;
    [[nodiscard]] TKivObjectListBase* GetTextPopupMenuObject() const;
    [[nodiscard]] TKivObjectListBase* GetExtensionPopupMenuObject() const;
    [[nodiscard]] TKivObjectListBase* GetMetadataListObject() const;
    [[nodiscard]] TKivObjectListBase* GetViewModelsObject() const;
    [[nodiscard]] QObject* GetTreeViewAdapterObject() const;
    [[nodiscard]] QObject* GetCurrentObjectObject() const;
    void SetCurrentObjectObject(QObject* value);
    [[nodiscard]] TKivObjectListBase* GetTypeMappingsObject() const;
    void SetTypeMappingsObject(TKivObjectListBase* value);
    [[nodiscard]] TKivObjectListBase* GetFileAssociationsObject() const;
    void SetFileAssociationsObject(TKivObjectListBase* value);

    TOwned<TKivActionList> FActions;
    TOwned<TKivMenu> FMainMenu, FToolbarMenu, FTreePopupMenu;
    QString FQueryStatus, FDatabaseDescription;
    TOwned<TMetadataList> FMetadataList;
    QString FItemDescription, FFileDescription, FDriverDescription;
    TDLSQLiteMetadata* FCurrentMetadata = nullptr; // reference, bound from the list
    TObject* FCurrentObject = nullptr;             // reference, bound from the list
    TOwned<TKivMenu> FExtensionPopupMenu, FDataPopupMenu, FMainDataPopupMenu, FSQLPopupMenu, FSQLTabPopupMenu,
        FLogTabPopupMenu;
    bool FCanCloseTabFromTab = false;
    TOwned<TKivMenu> FTextPopupMenu;
    TDataSet* FCurrentDataSet = nullptr; // watched by the notifier
    std::unique_ptr<TMainViewModelNotifier> FComponentNotifier;
    QString FSQL;
    TOwned<TViewModelList> FViewModels;
    TKivObjectListBase* FSelection = nullptr;
    TField* FCurrentField = nullptr; // watched by the notifier
    QPointer<QObject> FCurrentGrid;  // watched: a control is a QObject
    bool FCellSelect = false, FShowImages = false;
    QPointer<TViewModel> FSelectedViewModel;
    QString FSelectedSQL;
    QPointer<QObject> FCurrentExtension;
    QString FCurrentSQLLine;
    QString FSQLiteLibrary;
    TCapitalization FCapitalization = cpUpperCase;
    TQuoteChars FQuoteChars = qcBrackets;
    bool FSupportsEncryption = false, FSupportsEncryptionV2 = false;
    TOwned<TDLTypeMappingsExt> FTypeMappings;
    TOwned<TFileAssociationList> FFileAssociations;
    bool FDesignModified = false;
    std::unique_ptr<TDataSearch> FDataSearch;
    QPointer<QObject> FActiveControl;
    bool FDblClickOpensRecordEditor = false;
    QString FRowsAffectedStatus, FRecordNumberStatus;
    TOwned<TTreeViewAdapterSQLiteMetadata> FTreeViewAdapter;
    bool FIsGridEditing = false;
    QPointer<QObject> FLastPopupTab;
    std::shared_ptr<IAsync> FAsync;
    bool FAsyncEnableActionsPending = false;
    bool FTreePopupMenuVisible = false;
    bool FSortDatabases = false;
    TKivHorzAlignment FHorzAlignment{};
    TKivVertAlignment FVertAlignment{};
    std::shared_ptr<IUxGuide> FUxGuide; // observed for layout changes
    TOwned<TThreadTimer> FUpdateTimer;
    QPointer<QObject> FHookedProposal;
    TEnableActionsStats FStats;
    TActionRefs FRefs;
    // The clipboard's copied-objects test, refreshed when the clipboard changes.
    mutable bool FObjectsOnClipboard = false;
    mutable bool FObjectsOnClipboardKnown = false;
    mutable QMetaObject::Connection FClipboardConnection;
};

// The copied-objects clipboard format of this program.
[[nodiscard]] QString ObjectsClipboardFormat();
