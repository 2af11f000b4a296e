// The main window's content, built in code inside the host form: the object tree that
// mirrors the tree model, the header strip, the workspace tabs, the status bar, the popup
// menus, the progress sink and the layout remembered between runs. The view model reaches
// it only through published members bound by name.
#pragma once

#include "Dorvane.ActionHandlers.h"

#include "Kiv.Binding.ActionHandlers.Vcl.h"
#include "Kiv.PageControl.h"
#include "Kiv.TreeList.h"
#include "Kiv.UI.DX.h"
#include "Kiv.UI.ImageTools.Intf.h"

#include "Kiv.System.Async.h"
#include "Kiv.System.Collections.h"
#include "Kiv.System.NotifyProperty.h"
#include "Kiv.System.Services.h"
#include "Kiv.System.UIHooks.h"

#include <QElapsedTimer>
#include <QHash>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <span>

class ITreeViewAdapter;
class QAction;
class QGroupBox;
class QLabel;
class TKivComboBox;
class TKivDBGrid;
class QMenu;
class QTimer;
class QToolBar;
class TDorvaneMainViewPanel;
class IUxGuide;
class TKivSplitter;
class TKivStatusBar;
class TNotifyPropertyChanged;
class TTreeViewAdapter;

// Serves the popup-menu interfaces with the live main window's menus: one factory per
// interface, registered by the module start-up; nothing while there is no main window.
class TDorvaneTextPopupServiceFactory : public TServiceFactory
{
public:
    explicit TDorvaneTextPopupServiceFactory(const QUuid& iid);
    [[nodiscard]] std::shared_ptr<IInterface> CreateService() override;
    [[nodiscard]] std::span<const QUuid> ImplementedInterfaces() const override { return {&FIID, 1}; }

private:
    QUuid FIID;
};

// The parts of a crash report the main window's hook edits, and how the report is kept.
struct TCrashReport
{
    QList<QPair<QString, QString>> HeaderFields; // name, value
    QString Text;
    QString ReportFile;
    std::function<void()> AutoSave;
};

// The hook for an exception nothing handled: the report names no user, owner or computer
// ("elevated: yes" when the user was an administrator or the process runs as root), is
// saved while diagnostics are on, and one log line points at it. Never raises.
void HandleUnhandledException(const std::exception& error, TCrashReport& report) noexcept;

// Module steps: register the popup services and the font converter the window binds with;
// the converter goes again at the end.
void InitializeMainView();
void FinalizeMainView();

// A progress report as the status bar shows it: the text, then "position of total,
// percent%" with two decimals, or the position alone when there is no total.
[[nodiscard]] QString ProgressStatusText(const QString& text, int position, int total);

// The tree's popup menu, announcing when it opens and closes.
class TDorvaneTreePopupMenu : public TKivBarPopupMenu
{
    Q_OBJECT
    Q_PROPERTY(TNotifyEvent OnPopup MEMBER OnPopup)
    Q_PROPERTY(TNotifyEvent OnCloseUp MEMBER OnCloseUp)

public:
    explicit TDorvaneTreePopupMenu(QWidget* parent = nullptr);

    TNotifyEvent OnPopup;
    TNotifyEvent OnCloseUp;
};

// The tree of the main window. Dropping on it never moves nodes: a drop of its own nodes
// only refocuses the dragged node.
class TDorvaneMainTreeList : public TKivTreeList
{
    Q_OBJECT

public:
    explicit TDorvaneMainTreeList(QWidget* parent = nullptr);

    // While a node's caption or icon is renewed in place: its row is not measured nor
    // searched for among the shown rows; the visible rows are repainted once instead.
    // Thousands of counts arriving together would otherwise cost one search each.
    void BeginCaptionChange() noexcept { ++FCaptionChanges; }
    void EndCaptionChange() noexcept { --FCaptionChanges; }

protected:
    void dropEvent(QDropEvent* event) override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles) override;

private:
    int FCaptionChanges = 0;
};

// The tab bar of the main page control: it refuses a change of tab by mouse, wheel or
// keyboard when the owner's veto says so. QTabBar offers no veto of its own.
class TDorvaneMainTabBar : public TKivTabBar
{
    Q_OBJECT

public:
    using TAllowChange = std::function<bool(int newIndex)>;
    explicit TDorvaneMainTabBar(TAllowChange allowChange, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TAllowChange FAllowChange;
};

// A page control whose tab changes pass through a veto, Ctrl+Tab included.
class TDorvaneMainPageControl : public TKivPageControl
{
    Q_OBJECT

public:
    explicit TDorvaneMainPageControl(TDorvaneMainTabBar::TAllowChange allowChange, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TDorvaneMainTabBar::TAllowChange FAllowChange;
};

// The process-wide main window content: a child of the host form, made by the main view
// factory, one per process. Main thread only.
class TDorvaneMainViewPanel : public QObject, public TObject, public INotifyPropertyChanged, public IProgress
{
    Q_OBJECT
    Q_PROPERTY(QObject* CurrentItem READ GetCurrentItemObject WRITE SetCurrentItemObject)
    Q_PROPERTY(QObject* Selection READ GetSelectionObject)
    Q_PROPERTY(QObject* TreeViewAdapter READ GetTreeViewAdapterObject WRITE SetTreeViewAdapterObject)
    Q_PROPERTY(bool ShowObjectDetails READ GetShowObjectDetails WRITE SetShowObjectDetails)
    Q_PROPERTY(bool ShowSystemTables READ GetShowSystemTables WRITE SetShowSystemTables)
    Q_PROPERTY(bool ShowShadowTables READ GetShowShadowTables WRITE SetShowShadowTables)
    Q_PROPERTY(bool GroupObjectsByType READ GetGroupObjectsByType WRITE SetGroupObjectsByType)
    Q_PROPERTY(bool GroupObjectsByAttached READ GetGroupObjectsByAttached WRITE SetGroupObjectsByAttached)
    Q_PROPERTY(QString FileDescription READ GetFileDescription WRITE SetFileDescription)
    Q_PROPERTY(QString QueryStatus READ GetQueryStatus WRITE SetQueryStatus)
    Q_PROPERTY(QString RecordNumberStatus READ GetRecordNumberStatus WRITE SetRecordNumberStatus)
    Q_PROPERTY(QString RowsAffectedStatus READ GetRowsAffectedStatus WRITE SetRowsAffectedStatus)
    Q_PROPERTY(QString DatabaseLabelCaption READ GetDatabaseLabelCaption WRITE SetDatabaseLabelCaption)
    Q_PROPERTY(QString ItemLabelCaption READ GetItemLabelCaption WRITE SetItemLabelCaption)
    Q_PROPERTY(QString DriverLabelCaption READ GetDriverLabelCaption WRITE SetDriverLabelCaption)
    Q_PROPERTY(bool DisableUI READ GetDisableUI WRITE SetDisableUI)
    Q_PROPERTY(bool CanCloseTabFromTab READ GetCanCloseTabFromTab WRITE SetCanCloseTabFromTab)
    Q_PROPERTY(QObject* LastPopupTab READ GetLastPopupTab WRITE SetLastPopupTab)
    Q_PROPERTY(QObject* TreePopupMenu READ GetTreePopupMenu)
    Q_PROPERTY(QObject* TextPopupMenu READ GetTextPopupMenu)
    Q_PROPERTY(QObject* DataPopupMenu READ GetDataPopupMenu)
    Q_PROPERTY(QObject* MainDataPopupMenu READ GetMainDataPopupMenu)
    Q_PROPERTY(QObject* SQLTabPopupMenu READ GetSQLTabPopupMenu)
    Q_PROPERTY(QObject* LogTabPopupMenu READ GetLogTabPopupMenu)
    Q_PROPERTY(QObject* ActiveControl READ GetActiveControl WRITE SetActiveControl)
    Q_PROPERTY(QObject* CurrentGrid READ GetCurrentGrid WRITE SetCurrentGrid)
    Q_PROPERTY(bool IsGridEditing READ GetIsGridEditing WRITE SetIsGridEditing)
    Q_PROPERTY(QString LookAndFeel READ GetLookAndFeel WRITE SetLookAndFeel)
    Q_PROPERTY(bool ToolbarShown READ GetToolbarShown WRITE SetToolbarShown)
    Q_PROPERTY(TFileEvent OnDropFile MEMBER OnDropFile)
    Q_PROPERTY(TFileEvent OnOpenRecentDatabase MEMBER OnOpenRecentDatabase)
    Q_PROPERTY(TFileEvent OnOpenRecentSQLScript MEMBER OnOpenRecentSQLScript)
    Q_PROPERTY(TCloseQueryEvent OnCloseQuery MEMBER OnCloseQuery)
    Q_PROPERTY(TObject* CurrentDataSet READ GetCurrentDataSet WRITE SetCurrentDataSet)
    Q_PROPERTY(TObject* CurrentField READ GetCurrentField WRITE SetCurrentField)
    Q_PROPERTY(TNotifyEvent AfterInitialization MEMBER AfterInitialization)
    Q_PROPERTY(TNotifyEvent AfterLoadSettings MEMBER AfterLoadSettings)
    Q_PROPERTY(TNotifyEvent OnViewClose MEMBER OnViewClose)

public:
    // How long after a shown progress text another report with a total is skipped, and
    // how long after the last report the status returns to "Ready!" (milliseconds).
    static constexpr qint64 ProgressInterval = 100;
    static constexpr qint64 ReadyDelay = 1000;

    // Builds the window's content inside hostForm, which becomes the owner.
    explicit TDorvaneMainViewPanel(QWidget* hostForm);
    ~TDorvaneMainViewPanel() override;

    // The live main window, or null.
    [[nodiscard]] static TDorvaneMainViewPanel* Instance() noexcept;

    void NotifyPropertyChanged(TObject* sender, const QString& propertyName) override;
    void AddObserver(const TPropertyChangedEvent& event) override;
    void RemoveObserver(const TPropertyChangedEvent& event) override;

    // Rebuilds the whole tree from the model, keeping the expanded nodes; nothing without a
    // model.
    void RefreshTree();
    // The model's structure observer.
    void TreeViewAdapterNotify(TObject* Sender, TObject* Item, TKivCollectionNotification Action);
    // The model's names of node and ancestors, top level first, joined as comma text.
    [[nodiscard]] QString NodePath(const QTreeWidgetItem* node) const;
    // Expands exactly the nodes whose paths are listed, node and descendants, and focuses
    // the node stored as "SelectedNode"; null starts at the root.
    void RestoreNodeState(QTreeWidgetItem* node, const QStringList& expandedPaths);
    // Makes node show item again, reusing its children by position.
    void SyncNode(QTreeWidgetItem* node, TObject* item);
    // The node that shows item, or null.
    [[nodiscard]] QTreeWidgetItem* FindNodeByData(const TObject* item) const;
    // The paths of the expanded nodes, depth-first, a node before its children.
    [[nodiscard]] QStringList CollectExpandedNodePaths() const;

    [[nodiscard]] TObject* GetCurrentItem() const noexcept { return FCurrentItem; }
    void SetCurrentItem(TObject* value);
    [[nodiscard]] QObject* GetCurrentItemObject() const;
    void SetCurrentItemObject(QObject* value);
    [[nodiscard]] TKivObjectList<TObject>& Selection() const { return *FSelection; }
    [[nodiscard]] QObject* GetSelectionObject() const;
    [[nodiscard]] ITreeViewAdapter* GetTreeViewAdapter() const noexcept { return FTreeViewAdapter; }
    [[nodiscard]] QObject* GetTreeViewAdapterObject() const;
    void SetTreeViewAdapterObject(QObject* value);

    [[nodiscard]] bool GetShowObjectDetails() const noexcept { return FShowObjectDetails; }
    void SetShowObjectDetails(bool value);
    [[nodiscard]] bool GetShowSystemTables() const noexcept { return FShowSystemTables; }
    void SetShowSystemTables(bool value);
    [[nodiscard]] bool GetShowShadowTables() const noexcept { return FShowShadowTables; }
    void SetShowShadowTables(bool value);
    [[nodiscard]] bool GetGroupObjectsByType() const noexcept { return FGroupObjectsByType; }
    void SetGroupObjectsByType(bool value);
    [[nodiscard]] bool GetGroupObjectsByAttached() const noexcept { return FGroupObjectsByAttached; }
    void SetGroupObjectsByAttached(bool value);

    [[nodiscard]] QString GetFileDescription() const { return FFileDescription; }
    void SetFileDescription(const QString& value);
    [[nodiscard]] QString GetQueryStatus() const;
    void SetQueryStatus(const QString& value);
    [[nodiscard]] QString GetRecordNumberStatus() const;
    void SetRecordNumberStatus(const QString& value);
    [[nodiscard]] QString GetRowsAffectedStatus() const;
    void SetRowsAffectedStatus(const QString& value);
    [[nodiscard]] QString GetDatabaseLabelCaption() const;
    void SetDatabaseLabelCaption(const QString& value);
    [[nodiscard]] QString GetItemLabelCaption() const;
    // Deferred: a burst of changes sets the caption once, with the last text.
    void SetItemLabelCaption(const QString& value);
    [[nodiscard]] QString GetDriverLabelCaption() const;
    void SetDriverLabelCaption(const QString& value);

    [[nodiscard]] bool GetDisableUI() const noexcept { return FDisableUI; }
    // Locks the tree and every tab but those tagged 1 while on.
    void SetDisableUI(bool value);
    [[nodiscard]] bool GetCanCloseTabFromTab() const noexcept { return FCanCloseTabFromTab; }
    void SetCanCloseTabFromTab(bool value) { FCanCloseTabFromTab = value; }
    [[nodiscard]] QObject* GetLastPopupTab() const { return FLastPopupTab; }
    void SetLastPopupTab(QObject* value);

    [[nodiscard]] QObject* GetActiveControl() const { return FActiveControl; }
    // The focused control; a control inside a data grid makes that grid current.
    void SetActiveControl(QObject* value);
    [[nodiscard]] QObject* GetCurrentGrid() const;
    void SetCurrentGrid(QObject* value);
    // The data set of the current grid (a TDataSet) and its selected field (a TField).
    [[nodiscard]] TObject* GetCurrentDataSet() const noexcept { return FCurrentDataSet; }
    void SetCurrentDataSet(TObject* value);
    [[nodiscard]] TObject* GetCurrentField() const noexcept { return FCurrentField; }
    void SetCurrentField(TObject* value);
    [[nodiscard]] bool GetIsGridEditing() const noexcept { return FIsGridEditing; }
    void SetIsGridEditing(bool value);
    // Marks the caption of the group box around the current grid when its view shows
    // several grids.
    void UpdateMarkedBox();
    [[nodiscard]] QGroupBox* MarkedBox() const;

    [[nodiscard]] QString GetLookAndFeel() const { return FLookAndFeel; }
    // The first name applies at once, later ones once per burst.
    void SetLookAndFeel(const QString& value);
    // The stored look-and-feel made the application's; forms tagged 9999 keep the
    // default style.
    void ApplyLookAndFeel();
    [[nodiscard]] bool GetToolbarShown() const noexcept { return FToolbarShown; }
    void SetToolbarShown(bool value);
    // The "Theme" combo: on the last toolbar while toolbars show, else on the menu bar.
    [[nodiscard]] TKivComboBox* StylesCombo() const noexcept { return FStylesCombo; }
    // Moves the bars the bar builder made into their rows: main menu, toolbars, header.
    void PlaceBars();

    [[nodiscard]] QObject* GetTreePopupMenu() const;
    [[nodiscard]] QObject* GetTextPopupMenu() const;
    [[nodiscard]] QObject* GetDataPopupMenu() const;
    [[nodiscard]] QObject* GetMainDataPopupMenu() const;
    [[nodiscard]] QObject* GetSQLTabPopupMenu() const;
    [[nodiscard]] QObject* GetLogTabPopupMenu() const;

    // The host form's OnShow: first-show work, once.
    void FormShow();
    // The host form's OnClose: saves the layout, then fires OnViewClose.
    void FormClose();
    // Lays out the header labels again: the file label gets what the others leave.
    void ArrangeHeaderLabels();
    void ArrangeStatusPanels();
    // A new tab of the main page control for a workspace view.
    [[nodiscard]] TKivTabSheet* CreateViewContainer();
    // A new sub-tab under the main tab of that title (made on first use).
    [[nodiscard]] TKivTabSheet* CreateViewSubContainer(const QString& mainTitle);

    // Published methods bound to the view model's and the open-database list's events.
    Q_INVOKABLE void ViewModelClose(TObject* Sender);
    Q_INVOKABLE void ViewTreePanel(TObject* Sender);
    Q_INVOKABLE void BeginUIUpdate(TObject* Sender);
    // Shows the host form: the view model's request to run the window.
    Q_INVOKABLE void Execute(TObject* Sender);
    Q_INVOKABLE void EndUIUpdate(TObject* Sender);

    // The status text of a long operation; reports with a total are shown at most once per
    // ProgressInterval. The status bar is repainted at once, the event loop is not run.
    void DoProgress(const QString& text, int position, int total) override;
    // The status-timer step: "Ready!" once ReadyDelay passed since the last shown report.
    void StatusTimerTimer();

    void SaveLayout();
    void LoadLayout();
    // The sizes that follow the layout metrics: the status bar's height, the splitter's
    // width and the theme combo's, then the smallest client size.
    void ApplyLayoutMetrics();
    // For a main form that keeps a smallest client size: room for the bars' items, or for
    // the tree with its splitter and some of the pages, whichever is wider.
    void UpdateMinimumClientSize();
    // Every bar's visible item captions but the menu's, each with room for "MM".
    [[nodiscard]] int ToolbarItemsWidth() const;
    // The widest theme name with room for "MMMM" and a scroll bar.
    [[nodiscard]] int StylesComboWidth() const;

    [[nodiscard]] TDorvaneMainTreeList* TreeView() const noexcept { return FTreeView; }
    [[nodiscard]] TDorvaneMainPageControl* PageControl() const noexcept { return FPageControl; }
    [[nodiscard]] TKivStatusBar* StatusBar() const noexcept { return FStatusBar; }
    [[nodiscard]] QToolBar* HeaderPanel() const noexcept { return FHeaderPanel; }
    [[nodiscard]] QLabel* FileLabel() const noexcept { return FFileLabel; }
    [[nodiscard]] QWidget* HostForm() const noexcept { return FHostForm; }
    // The text the status bar shows for progress reports.
    [[nodiscard]] QString ProgressText() const { return FProgressText; }
    // The main menu bar and the toolbars of the host form, the header strip among them.
    [[nodiscard]] QList<QWidget*> Bars() const;

    // The popup service of that interface identifier, or null.
    [[nodiscard]] std::shared_ptr<IInterface> PopupService(const QUuid& iid) const;

    TNotifyEvent AfterInitialization;
    TNotifyEvent AfterLoadSettings;
    TNotifyEvent OnViewClose;
    // Asked before the host form closes; false keeps it open.
    TCloseQueryEvent OnCloseQuery;
    TFileEvent OnDropFile;
    TFileEvent OnOpenRecentDatabase;
    TFileEvent OnOpenRecentSQLScript;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMainWindow();
    template <class TMenu = TKivBarPopupMenu>
    [[nodiscard]] TMenu* CreatePopupMenu(const QString& name, QObject* owner);
    void CurrentGridFieldChange(TObject* Sender);
    void UpdateNode(QTreeWidgetItem* node, TObject* item);
    [[nodiscard]] QTreeWidgetItem* NewNode(TObject* item);
    // The node for item with its whole subtree; level-0 nodes with children expand.
    void AddNodeSubtree(QTreeWidgetItem* parent, TObject* item);
    void AddChildNodes(QTreeWidgetItem* node, TObject* item);
    void ForgetSubtree(QTreeWidgetItem* node);
    void DeleteNode(QTreeWidgetItem* node);
    void ClearTree();
    void RestoreNodeStateFrom(QTreeWidgetItem* node, const QStringList& expandedPaths,
                              const QString& selected);
    void CollectExpandedFrom(const QTreeWidgetItem* node, QStringList& paths) const;
    void TreeAdapterTextChange(TObject* Sender, TObject* Item);
    void TreeAdapterPaintNow(TObject* Sender, TObject* Item);
    void TreeFocusedNodeChanged();
    void RebuildSelection();
    void AnnounceSelection();
    void AnnounceCurrentItem();
    void SetTreeOption(bool& field, bool value);
    void BindAdapterOptions(QObject* adapter, bool bind);
    void ApplyItemLabelCaption();
    void UpdateHeaderLabel(QLabel* label, const QString& value);
    [[nodiscard]] bool AllowPageChange(const QTabWidget* pageControl, int newIndex) const;
    void PageControlChange(QTabWidget* pageControl);
    void ShowStatusText(const QString& text);
    void CreateStylesCombo();
    void UpdateStylesComboLinks();
    void ArrangeToolbars();
    void FitBarsArea();
    void SetupRecentFileLists();
    void FileDropped(TObject* Sender, const QPoint& Point, const QStringList& Files);
    void ColourMarkedBox();
    void KeepDefaultStyle(QWidget* form);
    void LayoutMetricsChanged(TObject* Sender, const QString& PropertyName);
    void LeftSplitterMoved(TObject* Sender);

    static inline TDorvaneMainViewPanel* GInstance = nullptr;

    QPointer<QWidget> FHostForm;
    QList<QPointer<QObject>> FSettingsTargets; // bound to the settings by the window
    std::shared_ptr<IAsync> FAsync;
    // The layout-metrics service observed while this window lives.
    std::shared_ptr<IUxGuide> FUxGuide;
    QPointer<QWidget> FPreviousMainForm;
    TOwned<TNotifyPropertyChanged> FNotifier;
    TOwned<TKivObjectList<TObject>> FSelection;
    // Children of the host form.
    TKivStatusBar* FStatusBar = nullptr;
    QToolBar* FHeaderPanel = nullptr;
    QLabel* FDatabaseLabel = nullptr;
    QLabel* FItemLabel = nullptr;
    QLabel* FFileLabel = nullptr;
    QLabel* FDriverLabel = nullptr;
    TDorvaneMainTreeList* FTreeView = nullptr;
    TKivSplitter* FLeftSplitter = nullptr;
    TDorvaneMainPageControl* FPageControl = nullptr;
    TDorvaneTreePopupMenu* FTreePopupMenu = nullptr;
    TKivBarPopupMenu* FTextPopupMenu = nullptr;
    TKivBarPopupMenu* FDataPopupMenu = nullptr;
    TKivBarPopupMenu* FMainDataPopupMenu = nullptr;
    TKivBarPopupMenu* FSQLTabPopupMenu = nullptr;
    TKivBarPopupMenu* FLogTabPopupMenu = nullptr;
    QTimer* FStatusTimer = nullptr;
    QWidget* FBarsArea = nullptr;
    QWidget* FToolbarRow = nullptr;
    TKivComboBox* FStylesCombo = nullptr;
    QAction* FStylesComboToolbarLink = nullptr;
    QPointer<QToolBar> FStylesComboToolbar;

    std::shared_ptr<IInterface> FDataPopupService, FMainDataPopupService, FTextPopupService,
        FKivTextPopupService;

    TObject* FCurrentDataSet = nullptr; // forgotten with the grid
    TObject* FCurrentField = nullptr;
    QPointer<QWidget> FActiveControl;
    QPointer<QWidget> FCurrentGrid; // a TKivDBGrid
    QPointer<QWidget> FMarkedBox;   // a QGroupBox
    bool FIsGridEditing = false;
    QString FLookAndFeel;
    bool FSkinApplied = false;
    bool FClosed = false; // the window has closed and let its view model go
    bool FToolbarShown = false;

    ITreeViewAdapter* FTreeViewAdapter = nullptr; // not owned; its owner frees it first
    QObject* FTreeViewAdapterObject = nullptr;
    // One entry per node: the model object it shows.
    QHash<const TObject*, QTreeWidgetItem*> FNodes;
    QStringList FTreeImageNames; // in image-index order
    // The icon names asked for so far and their image indexes: spares building the image
    // name for every node and every arriving count.
    QHash<QString, int> FTreeIconIndexes;
    TKivImageList FTreeImages;
    QList<QIcon> FTreeIcons; // FTreeImages as icons, same order
    TObject* FCurrentItem = nullptr;
    bool FShowObjectDetails = false;
    bool FShowSystemTables = false;
    bool FShowShadowTables = false;
    bool FGroupObjectsByType = false;
    bool FGroupObjectsByAttached = false;
    bool FSettingFocus = false;

    QString FFileDescription;
    QString FPendingItemLabelCaption;
    bool FDisableUI = false;
    bool FTreeLostFocusToDisabling = false;
    bool FCanCloseTabFromTab = false;
    QPointer<QObject> FLastPopupTab;
    int FUIUpdateCount = 0;
    bool FShown = false;

    QElapsedTimer FClock;
    qint64 FLastProgressUpdate = -1; // FClock's milliseconds of the last shown report
    QString FProgressText;
};
