#include "Dorvane.MainView.h"

#include "Dorvane.ViewTools.h"

#include "Kiv.Splitter.h"
#include "Kiv.StatusBar.h"
#include "Kiv.UI.DockLayout.h"
#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.TreeViewAdapter.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.SmartReferences.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

// The tree's pictures live in this library's resources, which a static link would drop.
static void InitializeTreeIcons()
{
    Q_INIT_RESOURCE(DorvaneTreeIcons);
}

namespace {

// The panels of the status bar, left to right.
enum TStatusPanel
{
    spQuery,
    spRecordNumber,
    spRowsAffected,
    spCount
};

// The width text takes in font on one line.
int TextWidth(const QFont& font, const QString& text)
{
    return QFontMetrics(font).horizontalAdvance(text);
}

} // namespace

TDorvaneMainTabBar::TDorvaneMainTabBar(TAllowChange allowChange, QWidget* parent)
    : TKivTabBar(parent), FAllowChange(std::move(allowChange))
{}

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
    const int index = currentIndex() + step;
    if (index >= 0 && index < count() && !FAllowChange(index)) {
        event->accept();
        return;
    }
    TKivTabBar::wheelEvent(event);
}

void TDorvaneMainTabBar::keyPressEvent(QKeyEvent* event)
{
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
        const int index = (currentIndex() + (back ? count() - 1 : 1)) % count();
        if (!FAllowChange(index)) {
            event->accept();
            return;
        }
    }
    TKivPageControl::keyPressEvent(event);
}

TDorvaneMainViewPanel::TDorvaneMainViewPanel(QWidget* hostForm)
    : QObject(hostForm), FHostForm(hostForm), FAsync(CreateAsync()), FNotifier(new TNotifyPropertyChanged),
      FSelection(new TKivObjectList<TObject>(false))
{
    GInstance = this;
    InitializeTreeIcons();
    FClock.start();
    BuildMainWindow();
    hostForm->installEventFilter(this);
}

TDorvaneMainViewPanel::~TDorvaneMainViewPanel()
{
    // Bindings and observers that name this object let go of it while it is whole.
    NotifyObjectDestroying(this);
    FAsync->StopAllTasks();
    if (FHostForm)
        FHostForm->removeEventFilter(this);
    if (TPropertyBinding* binding = PropertyBinding())
        binding->RemoveBindingsForObject(this);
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

QMenu* TDorvaneMainViewPanel::CreatePopupMenu(const QString& name, QObject* owner)
{
    auto* menu = new QMenu(FHostForm);
    menu->setObjectName(name);
    if (owner != FHostForm)
        connect(owner, &QObject::destroyed, menu, &QObject::deleteLater);
    return menu;
}

void TDorvaneMainViewPanel::BuildMainWindow()
{
    QWidget* form = FHostForm;
    TDockLayout* layout = TDockLayout::Of(form);

    FStatusBar = new TKivStatusBar(form);
    FStatusBar->setObjectName(QStringLiteral("StatusBar"));
    FStatusBar->SetParentFont(true);
    for (int i = 0; i < spCount; ++i)
        (void)FStatusBar->AddPanel(1);
    FStatusBar->SetAlign(alBottom);

    // The header strip: database, object and file on the left, the engine library at
    // the right end.
    FHeaderPanel = new QToolBar(QStringLiteral("Header panel"), form);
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
    auto* rest = new QWidget(FHeaderPanel);
    rest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FHeaderPanel->addWidget(rest);
    FHeaderPanel->addWidget(FDriverLabel);
    layout->SetAlign(FHeaderPanel, alTop);

    FTreePopupMenu = CreatePopupMenu(QStringLiteral("TreePopupMenu"), form);

    FTreeView = new TDorvaneMainTreeList(form);
    FTreeView->setObjectName(QStringLiteral("TreeView"));
    FTreeView->SetWidth(250);
    FTreeView->SetAlign(alLeft);
    FTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { FTreePopupMenu->popup(FTreeView->viewport()->mapToGlobal(pos)); });
    FTreeImages.Width = GetSmallIconSize();
    FTreeImages.Height = FTreeImages.Width;
    FTreeView->setIconSize(QSize(FTreeImages.Width, FTreeImages.Height));
    connect(FTreeView, &QTreeWidget::currentItemChanged, this, [this] { TreeFocusedNodeChanged(); });
    connect(FTreeView, &QTreeWidget::itemSelectionChanged, this, [this] {
        if (FSettingFocus)
            return;
        RebuildSelection();
        FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewPanel::AnnounceSelection), toIfNotQueued);
    });

    FLeftSplitter = new TKivSplitter(form);
    FLeftSplitter->setObjectName(QStringLiteral("LeftSplitter"));
    FLeftSplitter->SetAlign(alLeft);
    FLeftSplitter->SetWidth(4);

    FLogTabPopupMenu = CreatePopupMenu(QStringLiteral("LogTabPopupMenu"), this);
    FPageControl =
        new TDorvaneMainPageControl([this](int index) { return AllowPageChange(FPageControl, index); }, form);
    FPageControl->setObjectName(QStringLiteral("PageControl"));
    FPageControl->SetAlign(alClient);
    FPageControl->tabBar()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FPageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(FPageControl); });
    connect(FPageControl->tabBar(), &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const int index = FPageControl->tabBar()->tabAt(pos);
        SetLastPopupTab(index >= 0 ? FPageControl->widget(index) : nullptr);
        if (FCanCloseTabFromTab)
            FLogTabPopupMenu->popup(FPageControl->tabBar()->mapToGlobal(pos));
    });

    FTextPopupMenu = CreatePopupMenu(QStringLiteral("TextPopupMenu"), this);
    FMainDataPopupMenu = CreatePopupMenu(QStringLiteral("MainDataPopupMenu"), this);
    FDataPopupMenu = CreatePopupMenu(QStringLiteral("DataPopupMenu"), this);
    FSQLTabPopupMenu = CreatePopupMenu(QStringLiteral("SQLTabPopupMenu"), this);

    FStatusTimer = new QTimer(this);
    FStatusTimer->setInterval(int(ProgressInterval));
    connect(FStatusTimer, &QTimer::timeout, this, [this] { StatusTimerTimer(); });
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
    if (watched == FHostForm) {
        switch (event->type()) {
        case QEvent::Show:
            if (!FShown) {
                FShown = true;
                FormShow();
            }
            break;
        case QEvent::Resize:
            ArrangeHeaderLabels();
            ArrangeStatusPanels();
            break;
        case QEvent::Close:
            FormClose();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TDorvaneMainViewPanel::FormShow()
{
    if (AfterInitialization.Assigned())
        AfterInitialization(this);
    LoadLayout();
    if (AfterLoadSettings.Assigned())
        AfterLoadSettings(this);
    ArrangeHeaderLabels();
    ArrangeStatusPanels();
}

void TDorvaneMainViewPanel::FormClose()
{
    SaveLayout();
    if (OnViewClose.Assigned())
        OnViewClose(this);
}

void TDorvaneMainViewPanel::ViewModelClose(TObject*)
{
    if (FHostForm)
        FHostForm->close();
}

void TDorvaneMainViewPanel::ViewTreePanel(TObject*)
{
    if (FTreeView->width() < 200)
        FTreeView->SetWidth(200);
    FTreeView->setVisible(true);
    FLeftSplitter->setVisible(true);
    FTreeView->setFocus();
}

void TDorvaneMainViewPanel::BeginUIUpdate(TObject*)
{
    if (FUIUpdateCount++ == 0) {
        FPageControl->setUpdatesEnabled(false);
        FTreeView->setUpdatesEnabled(false);
    }
}

void TDorvaneMainViewPanel::EndUIUpdate(TObject*)
{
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
    FPendingItemLabelCaption = value;
    if (FItemLabel->text() == value)
        return;
    FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewPanel::ApplyItemLabelCaption), toIfNotQueued);
}

void TDorvaneMainViewPanel::ApplyItemLabelCaption()
{
    UpdateHeaderLabel(FItemLabel, FPendingItemLabelCaption);
}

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
    const int room = FHostForm->width() - taken(FDatabaseLabel) - taken(FItemLabel) - taken(FDriverLabel) -
                     fileMargins.left() - 32 - fileMargins.right() - 5;
    FFileLabel->setText(ShortenPathForLabel(FFileDescription, std::max(room, 0), font));
    FFileLabel->setToolTip(FFileDescription);
}

void TDorvaneMainViewPanel::ArrangeStatusPanels()
{
    // Equal panels: every label stretches by the same factor.
    FStatusBar->update();
}

bool TDorvaneMainViewPanel::AllowPageChange(const QTabWidget* pageControl, int newIndex) const
{
    if (!FDisableUI)
        return true;
    const QWidget* page = pageControl->widget(newIndex);
    return page && page->property("Tag").toInt() == 1;
}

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
    for (int i = 0; i < FPageControl->count(); ++i)
        if (FPageControl->tabText(i).compare(mainTitle, Qt::CaseInsensitive) == 0)
            main = qobject_cast<TKivTabSheet*>(FPageControl->widget(i));
    TDorvaneMainPageControl* nested = nullptr;
    if (main)
        nested = main->findChild<TDorvaneMainPageControl*>(QString(), Qt::FindDirectChildrenOnly);
    if (!nested) {
        main = FPageControl->AddTab(mainTitle);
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
        if (FTreeView->isEnabled() && (!focused || focused == FHostForm))
            FTreeView->setFocus();
    }
}
