/*
 * Builds the main window's bars, tree, pages, popup menus and status bar on a host form, and keeps
 * them in step with settings, focus and the view model. The constructor creates the widgets and
 * installs event filters; the form's first show then loads the layout between two hooks, and an
 * accepted close saves it before the model is told. Focus changes lead from the active control to
 * the grid around it, and from there to its data set and field, with observers told of changes
 * through FNotifier. Tab controls ask a shared veto before switching pages, so a disabled UI can
 * hold the user on the current one.
 */
#include "Dorvane.MainView.h"

#include "Dorvane.DataPopup.Intf.h"
#include "Dorvane.MainDataPopup.Intf.h"
#include "Dorvane.Skins.h"
#include "Dorvane.SplashScreen.h"
#include "Dorvane.TextPopup.Intf.h"
#include "Dorvane.UISettings.Intf.h"
#include "Dorvane.ViewTools.h"

#include "Kiv.DBGrid.Tools.h"
#include "Kiv.DBGrid.h"
#include "Kiv.Graphics.Font.h"
#include "Kiv.GroupBox.h"
#include "Kiv.Splitter.h"
#include "Kiv.StatusBar.h"
#include "Kiv.UI.DX.h"
#include "Kiv.UI.DockLayout.h"
#include "Kiv.UI.DragDrop.h"
#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.SkinPainter.h"
#include "Kiv.UI.TextPopup.Intf.h"
#include "Kiv.UI.TreeViewAdapter.h"
#include "Kiv.UI.UxGuide.Intf.h"

#include "Dorvane.BaseSettings.Intf.h"

#include "Kiv.Binding.Converters.h"
#include "Kiv.Binding.Properties.h"
#include "Kiv.System.DebugSwitches.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.SmartReferences.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <cxxabi.h>
#include <unistd.h>

// The tree's and the commands' pictures live in this library's resources, which a static
// link would drop.
static void InitializeTreeIcons()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function has to stay outside the
    // anonymous one below.
    Q_INIT_RESOURCE(DorvaneTreeIcons);
    Q_INIT_RESOURCE(DorvaneActionIcons);
}

namespace {

// The panels of the status bar, left to right.
enum TStatusPanel
{
    spQuery,
    spRecordNumber,
    spRowsAffected,
    // Not a panel but their number: BuildMainWindow adds this many, and the values before it serve
    // as panel indexes. A new panel goes in front of it.
    spCount
};

// One popup interface over one of the window's menus. The menu may go first: the
// service then does nothing.
template <class I>
class TMenuService final : public I
{
public:
    explicit TMenuService(QMenu* menu) : FMenu(menu) {}
    void Popup() override
    {
        if (FMenu)
            FMenu->popup(QCursor::pos());
    }
    // Not an override: this template serves interfaces that do not declare the method, the next
    // one those that do. Marking it override here would not compile for them.
    [[nodiscard]] QMenu* GetPopupMenu() { return FMenu; }

private:
    QPointer<QMenu> FMenu;
};

// For interfaces with a virtual GetPopupMenu of their own. It returns nullptr once the menu is
// gone, so callers have to allow for that.
template <class I>
class TMenuServiceWithMenu final : public I
{
public:
    explicit TMenuServiceWithMenu(QMenu* menu) : FMenu(menu) {}
    void Popup() override
    {
        if (FMenu)
            FMenu->popup(QCursor::pos());
    }
    [[nodiscard]] QMenu* GetPopupMenu() override { return FMenu; }

private:
    QPointer<QMenu> FMenu;
};

// typeid on the reference gives the thrown class, not std::exception. The demangled text is
// allocated with malloc and must be released with free, which accepts null; if demangling fails,
// the raw name is used. St13runtime_error, for example, becomes std::runtime_error.
QString DemangledClassName(const std::exception& error)
{
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    const QString text = QString::fromUtf8(status == 0 && name ? name : typeid(error).name());
    std::free(name);
    return text;
}

// The width text takes in font on one line.
int TextWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

} // namespace

// Qt reports a tab change after it has happened, so the veto is asked in the input handlers,
// before the base class acts. FAllowChange is called without a check and must therefore be set.
TDorvaneMainTabBar::TDorvaneMainTabBar(TAllowChange allowChange, QWidget* parent)
    : TKivTabBar(parent), FAllowChange(std::move(allowChange))
{}

// Asks only for a left press on a tab other than the current one; other presses go straight to the
// base class.
void TDorvaneMainTabBar::mousePressEvent(QMouseEvent* event)
{
    const int index = tabAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && index >= 0 && index != currentIndex() && !FAllowChange(index)) {
        event->accept();
        return;
    }
    TKivTabBar::mousePressEvent(event);
}

void TDorvaneMainTabBar::wheelEvent(QWheelEvent* event)
{
    // The wheel steps one tab at a time; any step the veto refuses is swallowed.
    const int step = event->angleDelta().y() > 0 || event->angleDelta().x() > 0 ? -1 : 1;
    // At the first tab a step back gives -1, which is out of range: the veto is not asked and the
    // base class gets the event.
    const int index = currentIndex() + step;
    if (index >= 0 && index < count() && !FAllowChange(index)) {
        event->accept();
        return;
    }
    TKivTabBar::wheelEvent(event);
}

void TDorvaneMainTabBar::keyPressEvent(QKeyEvent* event)
{
    // Stays -1 for keys that do not switch tabs, so they pass through unasked. Right on the last
    // of 5 tabs gives 5 and passes in the same way.
    int index = -1;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        index = currentIndex() - 1;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        index = currentIndex() + 1;
        break;
    case Qt::Key_Home:
        index = 0;
        break;
    case Qt::Key_End:
        index = count() - 1;
        break;
    default:
        break;
    }
    if (index >= 0 && index < count() && index != currentIndex() && !FAllowChange(index)) {
        event->accept();
        return;
    }
    TKivTabBar::keyPressEvent(event);
}

TDorvaneMainPageControl::TDorvaneMainPageControl(TDorvaneMainTabBar::TAllowChange allowChange,
                                                 QWidget* parent)
    : TKivPageControl(parent), FAllowChange(allowChange)
{
    // The bar has to be set before the first tab is added. The page control made its own copy of
    // the veto in the initialiser list, so the parameter can be moved from here.
    setTabBar(new TDorvaneMainTabBar(std::move(allowChange), this));
    setUsesScrollButtons(true);
    setMovable(true);
}

void TDorvaneMainPageControl::keyPressEvent(QKeyEvent* event)
{
    const bool ctrlTab = (event->modifiers() & Qt::ControlModifier) &&
                         (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab ||
                          event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown);
    if (ctrlTab && count() > 1) {
        const bool back = event->key() == Qt::Key_Backtab || event->key() == Qt::Key_PageUp ||
                          (event->modifiers() & Qt::ShiftModifier);
        // Adding count() - 1 steps back without a negative value: with 5 tabs, back from 0 gives
        // (0 + 4) % 5 = 4, and forward from 4 gives (4 + 1) % 5 = 0.
        const int index = (currentIndex() + (back ? count() - 1 : 1)) % count();
        if (!FAllowChange(index)) {
            event->accept();
            return;
        }
    }
    TKivPageControl::keyPressEvent(event);
}

TDorvaneTextPopupServiceFactory::TDorvaneTextPopupServiceFactory(const QUuid& iid) : FIID(iid) {}

// The window is looked up at each call, so the factory can be registered before one exists; until
// then, and after the window has gone, the result is nullptr.
std::shared_ptr<IInterface> TDorvaneTextPopupServiceFactory::CreateService()
{
    TDorvaneMainViewPanel* panel = TDorvaneMainViewPanel::Instance();
    return panel ? panel->PopupService(FIID) : nullptr;
}

namespace {

// The settings keep fonts as objects; widgets take them as values.
class TFontToQFontConverter final : public TPropertyConverter
{
public:
    [[nodiscard]] QString ClassName() const override { return QStringLiteral("TFontToQFontConverter"); }
    [[nodiscard]] bool Handles(const QMetaProperty& sourceProperty,
                               const QMetaProperty& targetProperty) const override
    {
        // Both types must match exactly: a TFont pointer as the source and a QFont value as the
        // target.
        return sourceProperty.metaType() == QMetaType::fromType<TFont*>() &&
               targetProperty.metaType() == QMetaType::fromType<QFont>();
    }
    void UpdateProperty(QObject* source, const QMetaProperty& sourceProperty, QObject* target,
                        const QMetaProperty& targetProperty) const override
    {
        CheckTypes(sourceProperty, targetProperty);
        // A null font leaves the target as it is. An equal font is not written either, which
        // spares the widget a font change and the layout that follows.
        if (const auto* font = sourceProperty.read(source).value<TFont*>()) {
            const QFont value = font->ToQFont();
            if (targetProperty.read(target).value<QFont>() != value)
                WriteQtValue(target, targetProperty, value);
        }
    }
};

// Registered by address, so it must live until FinalizeMainView has taken it back.
const TFontToQFontConverter FontToQFontConverter;

} // namespace

// Has to run before a window is built, since the window binds the settings' ApplicationFont to the
// Font of its widgets. The four interfaces share one factory class, told apart by the id each
// factory carries.
void InitializeMainView()
{
    RegisterPropertyConverter(&FontToQFontConverter);
    for (const QUuid& iid :
         {IDorvaneDataPopup::IID, IDorvaneMainDataPopup::IID, IDorvaneTextPopup::IID, IKivTextPopup::IID})
        RegisterServiceFactory(MakeOwned<TDorvaneTextPopupServiceFactory>(iid));
}

void FinalizeMainView()
{
    UnregisterPropertyConverter(&FontToQFontConverter);
}

// Three steps, each with its own try block, so that a failure in one does not stop the next. The
// function is noexcept: an exception that left it would end the process on the spot.
void HandleUnhandledException(const std::exception& error, TCrashReport& report) noexcept
{
    try {
        bool admin = geteuid() == 0;
        auto& fields = report.HeaderFields;
        // Backwards, because removeAt moves the later entries down. The admin mark is read from
        // the user name before that field is removed, and name is a copy that stays valid
        // afterwards.
        for (qsizetype i = fields.size() - 1; i >= 0; --i) {
            const QString name = fields.at(i).first;
            if (name == QLatin1String("user name") && fields.at(i).second.contains(QLatin1String("<admin>")))
                admin = true;
            if (name == QLatin1String("user name") || name == QLatin1String("registered owner") ||
                name == QLatin1String("computer name"))
                fields.removeAt(i);
        }
        if (admin)
            fields.append({QStringLiteral("elevated"), QStringLiteral("yes")});
    } catch (...) {
    }
    try {
        if (GetDiagnosticLevel() > dlOff && !report.Text.isEmpty() && report.AutoSave)
            report.AutoSave();
    } catch (...) {
    }
    try {
        // Names the report by its file name without the folder.
        TLogging::Log(QStringLiteral("unhandled exception: %1 \"%2\" -- see %3")
                          .arg(DemangledClassName(error), QString::fromUtf8(error.what()),
                               QFileInfo(report.ReportFile).fileName()));
    } catch (...) {
    }
}

TDorvaneMainViewPanel::TDorvaneMainViewPanel(QWidget* hostForm)
    : QObject(hostForm), FHostForm(hostForm), FAsync(CreateAsync()), FNotifier(new TNotifyPropertyChanged),
      FSelection(new TKivObjectList<TObject>(false))
{
    // Set before anything is built, so that Instance() already answers during construction. With
    // several windows the latest one wins.
    GInstance = this;
    InitializeTreeIcons();
    FClock.start();
    // The layout metrics are measured on this window's font.
    if (auto guide = FindService<IUxGuide>()) {
        // Kept so that the destructor can give the guide its former main form back.
        FPreviousMainForm = guide->GetMainForm();
        guide->SetMainForm(hostForm);
        if (auto* notify = dynamic_cast<INotifyPropertyChanged*>(guide.get()))
            notify->AddObserver(TPropertyChangedEvent(this, &TDorvaneMainViewPanel::LayoutMetricsChanged));
        FUxGuide = guide;
    }
    BuildMainWindow();
    if (FUxGuide)
        FUxGuide->CheckModified();
    ApplyLayoutMetrics();
    hostForm->installEventFilter(this);
    // The filter sits on the application as well as on the form, so the form's own events arrive
    // twice. FShown and FClosed are the latches that let FormShow and FormClose run once.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { SetActiveControl(now); });
    // A shared_ptr made from an empty one points here without owning anything: it will not delete
    // the window, nor keep it alive. The destructor therefore has to take the sink back.
    SetProgressSink(std::shared_ptr<IProgress>(std::shared_ptr<IProgress>(), this));
}

TDorvaneMainViewPanel::~TDorvaneMainViewPanel()
{
    // Bindings and observers that name this object let go of it while it is whole.
    NotifyObjectDestroying(this);
    // Queued calls such as AnnounceSelection are bound to this object and must not run after it.
    FAsync->StopAllTasks();
    if (FUxGuide) {
        if (auto* notify = dynamic_cast<INotifyPropertyChanged*>(FUxGuide.get()))
            notify->RemoveObserver(TPropertyChangedEvent(this, &TDorvaneMainViewPanel::LayoutMetricsChanged));
        // Only if the guide still names this window; a form set since then keeps its place. The
        // progress sink below is handled by the same rule.
        if (FUxGuide->GetMainForm() == FHostForm.data())
            FUxGuide->SetMainForm(FPreviousMainForm);
    }
    if (&ProgressSink() == this)
        SetProgressSink(nullptr);
    qApp->removeEventFilter(this);
    if (FHostForm)
        FHostForm->removeEventFilter(this);
    if (TPropertyBinding* binding = PropertyBinding()) {
        binding->RemoveBindingsForObject(this);
        // The settings outlive the window: what the window bound them to goes with it.
        for (const QPointer<QObject>& target : FSettingsTargets)
            if (target)
                binding->RemoveBindingsForObject(target);
    }
    // The model's owner frees it before the window: it is forgotten without a call.
    FTreeViewAdapter = nullptr;
    FTreeViewAdapterObject = nullptr;
    if (GInstance == this)
        GInstance = nullptr;
}

TDorvaneMainViewPanel* TDorvaneMainViewPanel::Instance() noexcept
{
    return GInstance;
}

void TDorvaneMainViewPanel::NotifyPropertyChanged(TObject* sender, const QString& propertyName)
{
    FNotifier->NotifyPropertyChanged(sender, propertyName);
}

void TDorvaneMainViewPanel::AddObserver(const TPropertyChangedEvent& event)
{
    FNotifier->AddObserver(event);
}

void TDorvaneMainViewPanel::RemoveObserver(const TPropertyChangedEvent& event)
{
    FNotifier->RemoveObserver(event);
}

// Turns the menu's signals into assignable events. Assigned() is asked at the moment the menu
// opens or closes, so a handler may be set at any time after construction.
TDorvaneTreePopupMenu::TDorvaneTreePopupMenu(QWidget* parent) : TKivBarPopupMenu(parent)
{
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (OnPopup.Assigned())
            OnPopup(nullptr);
    });
    connect(this, &QMenu::aboutToHide, this, [this] {
        if (OnCloseUp.Assigned())
            OnCloseUp(nullptr);
    });
}

// The menu is a child of the form and goes with it at the latest. An owner other than the form,
// such as this panel, also takes the menu along when it is destroyed.
template <class TMenu>
TMenu* TDorvaneMainViewPanel::CreatePopupMenu(const QString& name, QObject* owner)
{
    auto* menu = new TMenu(FHostForm);
    menu->setObjectName(name);
    if (owner != FHostForm)
        connect(owner, &QObject::destroyed, menu, &QObject::deleteLater);
    return menu;
}

void TDorvaneMainViewPanel::BuildMainWindow()
{
    QWidget* form = FHostForm;
    TDockLayout* layout = TDockLayout::Of(form);
    auto* settings = dynamic_cast<QObject*>(FindService<IDorvaneUISettings>().get());
    // Null when there are no settings to bind, so a single check of binding further down covers
    // both.
    TPropertyBinding* binding = settings ? PropertyBinding() : nullptr;

    // The bar builder finds this manager by its name and makes the bars in it.
    TKivBarManager* bars = GetBarManager(form);
    if (binding) {
        // The pair makes a two-way link: the setting drives the bars, and a change made on the
        // bars goes back to the setting.
        binding->Add(settings, QStringLiteral("LargeToolbarIcons"), bars, QStringLiteral("LargeIcons"));
        binding->Add(bars, QStringLiteral("LargeIcons"), settings, QStringLiteral("LargeToolbarIcons"),
                     QStringLiteral("OnLargeIconsChange"));
        binding->Add(settings, QStringLiteral("ApplicationFont"), form, QStringLiteral("Font"));
        binding->Add(settings, QStringLiteral("ApplicationFont"), bars, QStringLiteral("Font"));
        // The destructor unbinds exactly the objects in this list, so a widget bound to the
        // settings must be entered here or appended below.
        FSettingsTargets = {form, bars};
    }

    FStatusBar = new TKivStatusBar(form);
    FStatusBar->setObjectName(QStringLiteral("StatusBar"));
    FStatusBar->SetParentFont(true);
    for (int i = 0; i < spCount; ++i)
        (void)FStatusBar->AddPanel(1);
    FStatusBar->SetAlign(alBottom);

    // Rows top to bottom: the main menu, the toolbars side by side, the header strip. The
    // bar builder makes its bars on the form; PlaceBars moves them into their rows.
    FBarsArea = new QWidget(form);
    FBarsArea->setObjectName(QStringLiteral("BarsArea"));
    auto* rows = new QVBoxLayout(FBarsArea);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    FToolbarRow = new QWidget(FBarsArea);
    auto* toolbars = new QHBoxLayout(FToolbarRow);
    toolbars->setContentsMargins(0, 0, 0, 0);
    toolbars->setSpacing(0);
    toolbars->addStretch(0);
    rows->addWidget(FToolbarRow);
    layout->SetAlign(FBarsArea, alTop);

    // The header strip: database, object and file on the left, the engine library at
    // the right end.
    FHeaderPanel = new QToolBar(QStringLiteral("Header panel"), FBarsArea);
    FHeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
    FHeaderPanel->setMovable(false);
    FHeaderPanel->setFloatable(false);
    FHeaderPanel->toggleViewAction()->setVisible(false);
    auto makeLabel = [this](const QString& name) {
        auto* label = new QLabel(FHeaderPanel);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setContentsMargins(4, 0, 4, 0);
        return label;
    };
    FDatabaseLabel = makeLabel(QStringLiteral("DatabaseLabel"));
    FItemLabel = makeLabel(QStringLiteral("ItemLabel"));
    FFileLabel = makeLabel(QStringLiteral("FileLabel"));
    FDriverLabel = makeLabel(QStringLiteral("DriverLabel"));
    FHeaderPanel->addWidget(FDatabaseLabel);
    FHeaderPanel->addWidget(FItemLabel);
    FHeaderPanel->addWidget(FFileLabel);
    // An expanding empty widget takes up the spare width and so pushes the driver label to the
    // right end.
    auto* rest = new QWidget(FHeaderPanel);
    rest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FHeaderPanel->addWidget(rest);
    FHeaderPanel->addWidget(FDriverLabel);
    rows->addWidget(FHeaderPanel);
    FitBarsArea();

    FTreePopupMenu = CreatePopupMenu<TDorvaneTreePopupMenu>(QStringLiteral("TreePopupMenu"), form);

    FTreeView = new TDorvaneMainTreeList(form);
    FTreeView->setObjectName(QStringLiteral("TreeView"));
    FTreeView->SetWidth(250);
    FTreeView->SetAlign(alLeft);
    FTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FTreePopupMenu->popup(FTreeView->viewport()->mapToGlobal(pos)); });
    // UpdateNode puts this width into the image names it looks up, so it has to be set before the
    // first node is made.
    FTreeImages.Width = GetSmallIconSize();
    FTreeImages.Height = FTreeImages.Width;
    FTreeView->setIconSize(QSize(FTreeImages.Width, FTreeImages.Height));
    connect(FTreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeFocusedNodeChanged(); });
    connect(FTreeView, &QTreeWidget::itemSelectionChanged, this, [this] {
        // Code-driven changes are skipped, because SetCurrentItem rebuilds and announces the
        // selection itself.
        if (FSettingFocus)
            return;
        RebuildSelection();
        FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewPanel::AnnounceSelection), toIfNotQueued);
    });

    auto* drop = new TDragDrop(this);
    drop->SetDropTarget(FTreeView);
    drop->SetOnDrop(TDropEvent(this, &TDorvaneMainViewPanel::FileDropped));
    drop->SetAcceptDrag(false);
    drop->SetAcceptDrag(true);

    FLeftSplitter = new TKivSplitter(form);
    FLeftSplitter->setObjectName(QStringLiteral("LeftSplitter"));
    FLeftSplitter->SetAlign(alLeft);
    FLeftSplitter->SetWidth(4);
    FLeftSplitter->SetResizeStyle(TKivSplitter::rsLine);
    FLeftSplitter->SetOnMoved(TNotifyEvent(this, &TDorvaneMainViewPanel::LeftSplitterMoved));

    FLogTabPopupMenu = CreatePopupMenu(QStringLiteral("LogTabPopupMenu"), this);
    // The lambda reads FPageControl when it is called, not when it is made, so it may use the
    // member that is only being assigned here.
    FPageControl =
        new TDorvaneMainPageControl([this](int index) { return AllowPageChange(FPageControl, index); }, form);
    FPageControl->setObjectName(QStringLiteral("PageControl"));
    FPageControl->SetAlign(alClient);
    FPageControl->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(FPageControl); });
    connect(FPageControl->tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int index = FPageControl->tabBar()->tabAt(pos);
        // Recorded before the menu opens, so that its commands can tell which tab was meant. A
        // click beside the tabs records nullptr.
        SetLastPopupTab(index >= 0 ? FPageControl->widget(index) : nullptr);
        if (FCanCloseTabFromTab)
            FLogTabPopupMenu->popup(FPageControl->tabBar()->mapToGlobal(pos));
    });

    FTextPopupMenu = CreatePopupMenu(QStringLiteral("TextPopupMenu"), this);
    FMainDataPopupMenu = CreatePopupMenu(QStringLiteral("MainDataPopupMenu"), this);
    FDataPopupMenu = CreatePopupMenu(QStringLiteral("DataPopupMenu"), this);
    FSQLTabPopupMenu = CreatePopupMenu(QStringLiteral("SQLTabPopupMenu"), this);

    // Made once and handed out by PopupService, so repeated requests share one object. The two
    // text services open the same menu under different interfaces.
    FDataPopupService = std::make_shared<TMenuServiceWithMenu<IDorvaneDataPopup>>(FDataPopupMenu);
    FMainDataPopupService = std::make_shared<TMenuServiceWithMenu<IDorvaneMainDataPopup>>(FMainDataPopupMenu);
    FTextPopupService = std::make_shared<TMenuService<IDorvaneTextPopup>>(FTextPopupMenu);
    FKivTextPopupService = std::make_shared<TMenuService<IKivTextPopup>>(FTextPopupMenu);

    FStatusTimer = new QTimer(this);
    FStatusTimer->setInterval(int(ProgressInterval));
    connect(FStatusTimer, &QTimer::timeout, this, [this] { StatusTimerTimer(); });

    // The desktop's announcement, like Qt's theme-change event, is answered after the
    // current event.
    connect(
        new TSystemThemeWatcher(this), &TSystemThemeWatcher::SchemeChanged, this,
        [] { ReapplySystemThemeMode(); }, Qt::QueuedConnection);

    if (binding) {
        binding->Add(settings, QStringLiteral("ApplicationFont"), FHeaderPanel, QStringLiteral("Font"));
        binding->Add(settings, QStringLiteral("ApplicationFont"), FStatusBar, QStringLiteral("Font"));
        FSettingsTargets.append(FHeaderPanel);
        FSettingsTargets.append(FStatusBar);
    }
}

// Needs a branch for each id that InitializeMainView registers; an id without one yields nullptr.
std::shared_ptr<IInterface> TDorvaneMainViewPanel::PopupService(const QUuid& iid) const
{
    if (iid == IDorvaneDataPopup::IID)
        return FDataPopupService;
    if (iid == IDorvaneMainDataPopup::IID)
        return FMainDataPopupService;
    if (iid == IDorvaneTextPopup::IID)
        return FTextPopupService;
    if (iid == IKivTextPopup::IID)
        return FKivTextPopupService;
    return nullptr;
}

QObject* TDorvaneMainViewPanel::GetTreePopupMenu() const
{
    return FTreePopupMenu;
}

QObject* TDorvaneMainViewPanel::GetTextPopupMenu() const
{
    return FTextPopupMenu;
}

QObject* TDorvaneMainViewPanel::GetDataPopupMenu() const
{
    return FDataPopupMenu;
}

QObject* TDorvaneMainViewPanel::GetMainDataPopupMenu() const
{
    return FMainDataPopupMenu;
}

QObject* TDorvaneMainViewPanel::GetSQLTabPopupMenu() const
{
    return FSQLTabPopupMenu;
}

QObject* TDorvaneMainViewPanel::GetLogTabPopupMenu() const
{
    return FLogTabPopupMenu;
}

bool TDorvaneMainViewPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched != FHostForm) {
        // A form that opts out of skinning keeps the default look whenever it appears.
        if (auto* form = qobject_cast<QWidget*>(watched);
            form && form->isWindow() && form->property("Tag").toInt() == 9999 && FSkinApplied)
            KeepDefaultStyle(form);
        return QObject::eventFilter(watched, event);
    }
    if (watched == FHostForm) {
        switch (event->type()) {
        case QEvent::Show:
            // Later shows, as after hiding the window, must not load the layout and run the
            // start-up hooks again.
            if (!FShown) {
                FShown = true;
                FormShow();
            }
            break;
        case QEvent::Resize:
            ArrangeHeaderLabels();
            ArrangeStatusPanels();
            break;
        case QEvent::Close: {
            // Closed once already (the view model closes the window again as it goes): the
            // model and the tree's model are gone and are asked nothing more.
            if (FClosed)
                break;
            bool canClose = true;
            if (OnCloseQuery.Assigned())
                OnCloseQuery(this, canClose);
            // ignore() makes close() report a refusal, and returning true keeps the event from the
            // form itself. The other cases let the event go on.
            if (!canClose) {
                event->ignore();
                return true;
            }
            FormClose();
            break;
        }
        case QEvent::ThemeChange:
            // After the current event: the desktop's new preference is read afresh.
            QMetaObject::invokeMethod(
                this, [] { ReapplySystemThemeMode(); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The order matters to the hooks: AfterInitialization runs before the layout is loaded and
// AfterLoadSettings after it. The labels are arranged last, as they depend on the width the form
// ends up with.
void TDorvaneMainViewPanel::FormShow()
{
    CreateStylesCombo();
    SetupRecentFileLists();
    if (AfterInitialization.Assigned())
        AfterInitialization(this);
    LoadLayout();
    if (AfterLoadSettings.Assigned())
        AfterLoadSettings(this);
    // With this object as the context, the call is dropped if the window is destroyed within the
    // second.
    QTimer::singleShot(1000, this, [] { CloseSplashScreen(); });
    ArrangeHeaderLabels();
    ArrangeStatusPanels();
    ApplyLayoutMetrics();
}

void TDorvaneMainViewPanel::SetupRecentFileLists()
{
    auto* settings = dynamic_cast<QObject*>(FindService<IDorvaneBaseSettings>().get());
    if (!settings || !PropertyBinding())
        return;
    // Captures which event member to use, not its present handler. The handler is looked up when a
    // file is chosen, so it may be assigned or replaced after the lists are set up.
    auto fire = [this](TFileEvent TDorvaneMainViewPanel::*event) {
        return [this, event](const QString& fileName) {
            if ((this->*event).Assigned())
                (this->*event)(this, fileName);
        };
    };
    TKivBarManager* manager = GetBarManager(FHostForm);
    AddRecentFilesList(manager, QStringLiteral("_miFileReopen"),
                       fire(&TDorvaneMainViewPanel::OnOpenRecentDatabase), settings,
                       QStringLiteral("RecentDatabases"));
    AddRecentFilesList(FTreePopupMenu, QStringLiteral("_miFileReopen"),
                       fire(&TDorvaneMainViewPanel::OnOpenRecentDatabase), settings,
                       QStringLiteral("RecentDatabases"));
    AddRecentFilesList(manager, QStringLiteral("_miOpenRecentSQLScript"),
                       fire(&TDorvaneMainViewPanel::OnOpenRecentSQLScript), settings,
                       QStringLiteral("RecentSQLScripts"));
    AddRecentFilesList(FSQLTabPopupMenu, QStringLiteral("_miOpenRecentSQLScript"),
                       fire(&TDorvaneMainViewPanel::OnOpenRecentSQLScript), settings,
                       QStringLiteral("RecentSQLScripts"));
}

// One call per file, in the order given. The check sits inside the loop because a handler may
// unassign the event while it deals with a file.
void TDorvaneMainViewPanel::FileDropped(TObject*, const QPoint&, const QStringList& Files)
{
    for (const QString& file : Files)
        if (OnDropFile.Assigned())
            OnDropFile(this, file);
}

// Called for each change of focus in the application, also with null when the focus leaves it. A
// value that is not a widget counts as null.
void TDorvaneMainViewPanel::SetActiveControl(QObject* value)
{
    auto* control = qobject_cast<QWidget*>(value);
    if (FActiveControl != control) {
        FActiveControl = control;
        FNotifier->NotifyPropertyChanged(this, QStringLiteral("ActiveControl"));
    }
    // Without a grid around the focus the last grid stays current.
    for (QWidget* up = control; up; up = up->parentWidget())
        if (auto* grid = qobject_cast<TKivDBGrid*>(up)) {
            SetCurrentGrid(grid);
            // Focus on the grid, its view or the view's viewport is plain navigation; any other
            // widget inside the grid counts as an editor.
            SetIsGridEditing(control != grid && control != grid->View() &&
                             control != grid->View()->viewport());
            return;
        }
}

QGroupBox* TDorvaneMainViewPanel::MarkedBox() const
{
    return qobject_cast<QGroupBox*>(FMarkedBox.data());
}

QObject* TDorvaneMainViewPanel::GetCurrentGrid() const
{
    return FCurrentGrid.data();
}

// The field is set first and CurrentGrid is announced last, so observers of the grid find the data
// set and field already up to date. A null grid clears both.
void TDorvaneMainViewPanel::SetCurrentGrid(QObject* value)
{
    auto* grid = qobject_cast<TKivDBGrid*>(value);
    if (FCurrentGrid == grid)
        return;
    // The old grid must stop reporting, or its field changes would go on calling into this window
    // after it has lost its place.
    if (auto* old = qobject_cast<TKivDBGrid*>(FCurrentGrid.data()))
        old->OnSelectedFieldChange = nullptr;
    FCurrentGrid = grid;
    if (grid) {
        grid->OnSelectedFieldChange = [this](TKivDBGridDX*) { CurrentGridFieldChange(nullptr); };
        connect(grid, &QObject::destroyed, this, [this] {
            SetCurrentDataSet(nullptr);
            SetCurrentField(nullptr);
        });
    }
    SetCurrentDataSet(grid && grid->DataSource() ? grid->DataSource()->DataSet() : nullptr);
    SetCurrentField(grid ? grid->SelectedField() : nullptr);
    // Setting the policy also marks the grid as served: when it becomes current again the test
    // fails, and the menu is not connected a second time.
    if (grid && grid->contextMenuPolicy() != Qt::CustomContextMenu) {
        // A grid without a menu of its own offers the data popup.
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint& pos) { FDataPopupMenu->popup(grid->mapToGlobal(pos)); });
    }
    UpdateMarkedBox();
    FNotifier->NotifyPropertyChanged(this, QStringLiteral("CurrentGrid"));
}

void TDorvaneMainViewPanel::CurrentGridFieldChange(TObject*)
{
    auto* grid = qobject_cast<TKivDBGrid*>(FCurrentGrid.data());
    SetCurrentField(grid ? grid->SelectedField() : nullptr);
}

void TDorvaneMainViewPanel::SetCurrentDataSet(TObject* value)
{
    if (FCurrentDataSet == value)
        return;
    FCurrentDataSet = value;
    FNotifier->NotifyPropertyChanged(this, QStringLiteral("CurrentDataSet"));
}

void TDorvaneMainViewPanel::SetCurrentField(TObject* value)
{
    if (FCurrentField == value)
        return;
    FCurrentField = value;
    FNotifier->NotifyPropertyChanged(this, QStringLiteral("CurrentField"));
}

void TDorvaneMainViewPanel::SetIsGridEditing(bool value)
{
    if (FIsGridEditing == value)
        return;
    FIsGridEditing = value;
    FNotifier->NotifyPropertyChanged(this, QStringLiteral("IsGridEditing"));
}

// Marks the group box around the current grid, but only where several grids share that box. The
// old box gets its empty style sheet back before the new one is coloured.
void TDorvaneMainViewPanel::UpdateMarkedBox()
{
    QGroupBox* box = nullptr;
    if (FCurrentGrid) {
        box = FindGridGroupBox(FCurrentGrid);
        if (box && !GridGroupBoxHasSeveralGrids(FCurrentGrid))
            box = nullptr;
    }
    if (box == FMarkedBox)
        return;
    if (FMarkedBox)
        FMarkedBox->setStyleSheet(QString());
    FMarkedBox = box;
    ColourMarkedBox();
}

void TDorvaneMainViewPanel::ColourMarkedBox()
{
    if (!FMarkedBox)
        return;
    QColor colour = FMarkedBox->palette().color(QPalette::Highlight);
    // On a dark skin the highlight is mixed with white at 160 to 95 parts. The weights add up to
    // 255, so no channel can overflow: (0, 120, 215) becomes (95, 170, 229).
    if (IsDarkSkin(ActiveSkinName()))
        colour = QColor((colour.red() * 160 + 255 * 95) / 255, (colour.green() * 160 + 255 * 95) / 255,
                        (colour.blue() * 160 + 255 * 95) / 255);
    FMarkedBox->setStyleSheet(QStringLiteral("QGroupBox::title { color: %1; }").arg(colour.name()));
}

// FClosed is set first because OnViewClose may close the window again, and the event filter then
// has to let that pass. The layout is saved while the models are still there.
void TDorvaneMainViewPanel::FormClose()
{
    FClosed = true;
    SaveLayout();
    if (OnViewClose.Assigned())
        OnViewClose(this);
    FTreeViewAdapter = nullptr;
}

// Takes the same way as a close by the user: the event filter still asks OnCloseQuery unless the
// window has closed once already.
void TDorvaneMainViewPanel::ViewModelClose(TObject*)
{
    if (FHostForm)
        FHostForm->close();
}

// Widens a tree narrower than 200 to that width and leaves a wider one alone. It is made visible
// before it gets the focus.
void TDorvaneMainViewPanel::ViewTreePanel(TObject*)
{
    if (FTreeView->width() < 200)
        FTreeView->SetWidth(200);
    FTreeView->setVisible(true);
    FLeftSplitter->setVisible(true);
    FTreeView->setFocus();
}

// The first show is what sets off FormShow, through the event filter.
void TDorvaneMainViewPanel::Execute(TObject*)
{
    if (FHostForm)
        FHostForm->show();
}

// Calls may nest: with two begins, the first freezes the page control and the tree, and only the
// second end releases them.
void TDorvaneMainViewPanel::BeginUIUpdate(TObject*)
{
    if (FUIUpdateCount++ == 0) {
        FPageControl->setUpdatesEnabled(false);
        FTreeView->setUpdatesEnabled(false);
    }
}

void TDorvaneMainViewPanel::EndUIUpdate(TObject*)
{
    // A surplus end is ignored, so the count cannot fall below zero and upset the next pair.
    if (FUIUpdateCount == 0)
        return;
    if (--FUIUpdateCount == 0) {
        FPageControl->setUpdatesEnabled(true);
        FTreeView->setUpdatesEnabled(true);
        FPageControl->update();
        FTreeView->viewport()->update();
    }
}

QString TDorvaneMainViewPanel::GetQueryStatus() const
{
    return FStatusBar->PanelText(spQuery);
}

void TDorvaneMainViewPanel::SetQueryStatus(const QString& value)
{
    FStatusBar->SetPanelText(spQuery, value);
}

QString TDorvaneMainViewPanel::GetRecordNumberStatus() const
{
    return FStatusBar->PanelText(spRecordNumber);
}

void TDorvaneMainViewPanel::SetRecordNumberStatus(const QString& value)
{
    FStatusBar->SetPanelText(spRecordNumber, value);
}

QString TDorvaneMainViewPanel::GetRowsAffectedStatus() const
{
    return FStatusBar->PanelText(spRowsAffected);
}

void TDorvaneMainViewPanel::SetRowsAffectedStatus(const QString& value)
{
    FStatusBar->SetPanelText(spRowsAffected, value);
}

QString TDorvaneMainViewPanel::GetDatabaseLabelCaption() const
{
    return FDatabaseLabel->text();
}

QString TDorvaneMainViewPanel::GetItemLabelCaption() const
{
    return FItemLabel->text();
}

QString TDorvaneMainViewPanel::GetDriverLabelCaption() const
{
    return FDriverLabel->text();
}

// A new caption changes the room left for the file label, so the strip is arranged again; an equal
// one costs nothing.
void TDorvaneMainViewPanel::UpdateHeaderLabel(QLabel* label, const QString& value)
{
    if (label->text() == value)
        return;
    label->setText(value);
    ArrangeHeaderLabels();
}

void TDorvaneMainViewPanel::SetDatabaseLabelCaption(const QString& value)
{
    UpdateHeaderLabel(FDatabaseLabel, value);
}

void TDorvaneMainViewPanel::SetDriverLabelCaption(const QString& value)
{
    UpdateHeaderLabel(FDriverLabel, value);
}

void TDorvaneMainViewPanel::SetItemLabelCaption(const QString& value)
{
    // Stored before the comparison, because a call may already be queued. With A shown and B
    // queued, a return to A leaves here early, and the queued call then applies A instead of the
    // outdated B.
    FPendingItemLabelCaption = value;
    if (FItemLabel->text() == value)
        return;
    FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewPanel::ApplyItemLabelCaption), toIfNotQueued);
}

void TDorvaneMainViewPanel::ApplyItemLabelCaption()
{
    UpdateHeaderLabel(FItemLabel, FPendingItemLabelCaption);
}

// Keeps the full description apart from the label, which may show a shortened form. Each new
// arrangement therefore starts from the whole text.
void TDorvaneMainViewPanel::SetFileDescription(const QString& value)
{
    if (FFileDescription == value)
        return;
    FFileDescription = value;
    ArrangeHeaderLabels();
}

void TDorvaneMainViewPanel::ArrangeHeaderLabels()
{
    const QFont font = FHeaderPanel->font();
    // The labels keep their captions whole; the file label gets the room they leave.
    auto taken = [&font](const QLabel* label) {
        const QMargins margins = label->contentsMargins();
        return TextWidth(font, label->text()) + margins.left() + margins.right() + 5;
    };
    const QMargins fileMargins = FFileLabel->contentsMargins();
    // On a form 1000 wide with three captions of 100, each takes 100 + 4 + 4 + 5 = 113, which
    // leaves 1000 - 339 - 4 - 32 - 4 - 5 = 616. A narrow form can make this negative, hence the
    // lower bound of 0 below.
    const int room = FHostForm->width() - taken(FDatabaseLabel) - taken(FItemLabel) - taken(FDriverLabel) -
                     fileMargins.left() - 32 - fileMargins.right() - 5;
    FFileLabel->setText(ShortenPathForLabel(FFileDescription, std::max(room, 0), font));
    // The tool tip carries the whole text, since the label may have had to shorten it.
    FFileLabel->setToolTip(FFileDescription);
}

void TDorvaneMainViewPanel::ArrangeStatusPanels()
{
    // Equal panels: every label stretches by the same factor.
    FStatusBar->update();
}

// While the UI is disabled, only pages with a Tag of 1 can be opened. A missing property reads as
// 0, and an index without a page gives nullptr; both are refused.
bool TDorvaneMainViewPanel::AllowPageChange(const QTabWidget* pageControl, int newIndex) const
{
    if (!FDisableUI)
        return true;
    const QWidget* page = pageControl->widget(newIndex);
    return page && page->property("Tag").toInt() == 1;
}

// Follows the first direct child of the current page through nested tab controls to the innermost
// page. An empty control or an empty page ends the walk without effect.
void TDorvaneMainViewPanel::PageControlChange(QTabWidget* pageControl)
{
    QWidget* page = pageControl->currentWidget();
    if (!page)
        return;
    const QList<QWidget*> children = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (children.isEmpty())
        return;
    if (auto* nested = qobject_cast<QTabWidget*>(children.first())) {
        PageControlChange(nested);
        return;
    }
    // Checked first because setProperty on an undeclared name would quietly create a dynamic
    // property on the widget.
    const int selected = children.first()->metaObject()->indexOfProperty("Selected");
    if (selected >= 0)
        children.first()->setProperty("Selected", true);
}

TKivTabSheet* TDorvaneMainViewPanel::CreateViewContainer()
{
    return FPageControl->AddTab(QString());
}

TKivTabSheet* TDorvaneMainViewPanel::CreateViewSubContainer(const QString& mainTitle)
{
    TKivTabSheet* main = nullptr;
    // The title is compared without regard to case. The loop does not stop at a match, so of
    // several equal titles the last one is used.
    for (int i = 0; i < FPageControl->count(); ++i)
        if (FPageControl->tabText(i).compare(mainTitle, Qt::CaseInsensitive) == 0)
            main = qobject_cast<TKivTabSheet*>(FPageControl->widget(i));
    TDorvaneMainPageControl* nested = nullptr;
    if (main)
        nested = main->findChild<TDorvaneMainPageControl*>(QString(), Qt::FindDirectChildrenOnly);
    // Also covers a tab that has the title but no nested control: it stays as it is, and a new
    // main tab is added.
    if (!nested) {
        main = FPageControl->AddTab(mainTitle);
        // The nested control does not exist yet when its veto is made, so the lambda captures the
        // main tab and finds the control in it when asked. Until it can be found, changes are
        // allowed.
        nested = new TDorvaneMainPageControl(
            [this, main](int index) {
                auto* pages =
                    main->findChild<TDorvaneMainPageControl*>(QString(), Qt::FindDirectChildrenOnly);
                return !pages || AllowPageChange(pages, index);
            },
            main);
        nested->SetAlign(alClient);
        nested->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(nested, &QTabWidget::currentChanged, this, [this, nested] { PageControlChange(nested); });
        connect(nested->tabBar(), &QWidget::customContextMenuRequested, this,
                [this, nested](const QPoint& pos) {
                    const int index = nested->tabBar()->tabAt(pos);
                    SetLastPopupTab(index >= 0 ? nested->widget(index) : nullptr);
                    FSQLTabPopupMenu->popup(nested->tabBar()->mapToGlobal(pos));
                });
    }
    return nested->AddTab(QString());
}

// Announced only when the tab differs, so opening the menu twice on one tab sends a single notice.
void TDorvaneMainViewPanel::SetLastPopupTab(QObject* value)
{
    if (FLastPopupTab == value)
        return;
    FLastPopupTab = value;
    FNotifier->NotifyPropertyChanged(this, QStringLiteral("LastPopupTab"));
}

void TDorvaneMainViewPanel::SetDisableUI(bool value)
{
    if (FDisableUI == value)
        return;
    FDisableUI = value;
    // Read before the tree is disabled, because a disabled widget loses the focus and the answer
    // would then be false.
    if (value)
        FTreeLostFocusToDisabling = FTreeView->hasFocus();
    FTreeView->setEnabled(!value);
    // Qt would hand the focus to the next control; the form keeps it instead, so that the
    // tree can take it back when the lock ends.
    if (value && FTreeLostFocusToDisabling)
        FHostForm->setFocus();
    if (!value && FTreeLostFocusToDisabling) {
        FTreeLostFocusToDisabling = false;
        QWidget* focused = QApplication::focusWidget();
        // The tree takes the focus back only if nobody has it or the form still holds it; a
        // control the user has moved to in the meantime keeps it.
        if (FTreeView->isEnabled() && (!focused || focused == FHostForm))
            FTreeView->setFocus();
    }
}
