/*
 * Turns action and menu models into Qt menus, toolbars and popups. SetupBarManager sizes the image
 * lists, makes a TAction for each model action, then builds the menu bar and toolbars, whose items
 * look up their TAction by name. Property bindings carry model changes to the TAction, its Changed
 * signal passes them on to the linked items, and a click on an item goes back through
 * TAction::Execute to the model's handler. BuildPopupMenu uses the same manager and action list,
 * so the actions its items name must already exist.
 */
#include "Kiv.UI.DX.h"

#include "Kiv.Localization.h"
#include "Kiv.UI.ImageTools.h"
#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.Settings.Intf.Vcl.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.System.Collections.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.Services.h"

#include <QHash>
#include <QMainWindow>
#include <QMenuBar>
#include <QSet>
#include <QToolBar>

// Bar parts are freed with their owner by Qt, which the binding engine does not hear of.
static void DropBindings(const QObject* object)
{
    // Destructors call this too, so the binding engine may be absent; there is then nothing to
    // remove.
    if (TPropertyBinding* binding = PropertyBinding())
        binding->RemoveBindingsForObject(object);
}

namespace {

constexpr const char* Module = "Kiv.UI.DX";
int GPopupMenuCounter = 100;

// The update bracket of a manager, closed also when building fails.
class TUpdateScope
{
public:
    explicit TUpdateScope(TKivBarManager* manager) : FManager(manager) { FManager->BeginUpdate(); }
    ~TUpdateScope() { FManager->EndUpdate(); }
    TUpdateScope(const TUpdateScope&) = delete;
    TUpdateScope& operator=(const TUpdateScope&) = delete;

private:
    // Not owned. It must be non-null and outlive the scope, as both ends call it unchecked.
    TKivBarManager* FManager;
};

// The entries a bar, menu bar or menu holds, as the items they stand for: sub-menus by
// their menu, every other entry by itself.
QList<QObject*> ItemsOf(const QWidget* container)
{
    QList<QObject*> items;
    for (QAction* action : container->actions()) {
        if (action->isSeparator())
            continue;
        if (QMenu* menu = action->menu())
            items.append(menu);
        else
            items.append(action);
    }
    return items;
}

// Searches depth first, testing a sub-menu's own name before its contents, and gives the first
// match or null. Only TKivBarSubItem menus are entered.
QObject* FindItemLinkByName(const QWidget* container, const QString& name)
{
    for (QObject* item : ItemsOf(container)) {
        if (item->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return item;
        if (auto* sub = qobject_cast<TKivBarSubItem*>(item))
            if (QObject* found = FindItemLinkByName(sub, name))
                return found;
    }
    return nullptr;
}

// Gathers every match instead of stopping at the first, and goes on into a sub-menu even when the
// sub-menu itself matched.
void CollectItemLinksBySuffix(const QWidget* container, const QString& suffix, QList<QObject*>& result)
{
    for (QObject* item : ItemsOf(container)) {
        if (item->objectName().endsWith(suffix, Qt::CaseInsensitive))
            result.append(item);
        if (auto* sub = qobject_cast<QMenu*>(item))
            CollectItemLinksBySuffix(sub, suffix, result);
    }
}

// The model actions by exact name, the first of each name (as GetItemByName finds them).
using TModelIndex = QHash<QString, const TKivAction*>;

TModelIndex IndexModels(const TKivActionList& actions)
{
    TModelIndex index;
    for (int i = 0; i < actions.Count(); ++i)
        if (const TKivAction* action = actions.Items(i); action && !index.contains(action->Name()))
            index.insert(action->Name(), action);
    return index;
}

// The item's own image name wins, then that of its action's model. CreateVclActions copies the
// model's name to the TAction unchanged, so the exact-case lookup finds it. An empty result means
// no picture.
QString ImageNameOf(const TModelIndex& models, const TKivMenuItem& item, const TAction* action)
{
    if (!item.ImageName().isEmpty() || !action)
        return item.ImageName();
    const TKivAction* model = models.value(action->objectName());
    return model ? model->ImageName() : QString();
}

// The drawn variant name + suffix, else the computed look.
QImage LoadLook(IImageTools& tools, const QString& name, const char* suffix, const QImage& normal, bool hot)
{
    // The cast is unchecked: the image service has to be a TImageTools, whose load reports whether
    // the drawn variant exists.
    auto& concrete = static_cast<TImageTools&>(tools);
    QImage image;
    if (concrete.LoadBitmapFromRCData(image, name + QLatin1String(suffix), itNormal))
        return image;
    if (hot)
        tools.MakeHot(normal, image);
    else
        tools.MakeDisabled(normal, image);
    return image;
}

// Adds the item's pictures to the manager's five lists and answers the one icon the item
// shows in every state and both sizes; the index addresses all five lists alike.
QIcon LoadBarItemImages(TKivBarManager* manager, const QString& name, int& imageIndex)
{
    IImageTools& tools = *ImageTools();
    // The list width is part of the picture's name: "open" at width 16 is read as open_16, with
    // open_16_d and open_16_h as its disabled and hot variants.
    const QString small = name + u'_' + QString::number(manager->Images.Width);
    const QString large = name + u'_' + QString::number(manager->LargeImages.Width);
    QImage normal, largeNormal;
    tools.LoadBitmapFromRCData(normal, small);
    const QImage disabled = LoadLook(tools, small, "_d", normal, false);
    const QImage hot = LoadLook(tools, small, "_h", normal, true);
    tools.LoadBitmapFromRCData(largeNormal, large);
    const QImage largeDisabled = LoadLook(tools, large, "_d", largeNormal, false);

    // Taken before the appends: with 5 pictures in each list the new ones all land at index 5.
    // Each list must get exactly one entry per item, even an empty picture, or the shared index
    // would point to different items.
    imageIndex = int(manager->Images.Images.size());
    manager->Images.Images.append(normal);
    manager->DisabledImages.Images.append(disabled);
    manager->HotImages.Images.append(hot);
    manager->LargeImages.Images.append(largeNormal);
    manager->DisabledLargeImages.Images.append(largeDisabled);

    QIcon icon;
    icon.addPixmap(QPixmap::fromImage(normal), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled);
    icon.addPixmap(QPixmap::fromImage(hot), QIcon::Active);
    icon.addPixmap(QPixmap::fromImage(largeNormal), QIcon::Normal);
    icon.addPixmap(QPixmap::fromImage(largeDisabled), QIcon::Disabled);
    return icon;
}

// A template because the two item classes have no common base with these setters, one being a
// QMenu and the other a QAction. An empty name adds nothing to the lists.
template <class Item>
void ApplyImages(TKivBarManager* manager, Item* item, const QString& name)
{
    if (name.isEmpty())
        return;
    int index = -1;
    const QIcon icon = LoadBarItemImages(manager, name, index);
    item->SetImageIndex(index);
    item->setIcon(icon);
}

// Walks the flat menu once, hanging each item under the parent it names. A parent therefore has to
// come before its children, unless links already holds it; a child whose parent is not found is
// left out without an error. Object names join prefix and item name, so File in bar_MainMenu
// becomes bar_MainMenu_File, and parents are matched without regard to case.
void AddMenuItems(TKivBarManager* manager, const TKivActionList& actions, TKivActionListVcl* actionList,
                  TKivMenu& menu, QWidget* links, const QString& prefix)
{
    // Sub-menus made here by lower-case name, and the names items give as parent: both
    // spare a walk of the whole menu for every item.
    QHash<QString, TKivBarSubItem*> made;
    const TModelIndex models = IndexModels(actions);
    QSet<QString> parents;
    for (int i = 0; i < menu.Count(); ++i)
        parents.insert(menu.Items(i)->ParentName().toLower());
    bool previousWasSeparator = false;
    for (int i = 0; i < menu.Count(); ++i) {
        TKivMenuItem& item = *menu.Items(i);
        if (!item.IsSeparator()) {
            Assert(!item.Name().isEmpty(), QStringLiteral("Menu item without a name"), Module);
            // An item becomes a sub-menu when it says so or when another item names it as parent,
            // so a parent need not be marked.
            const bool isSub = item.IsSubItem() || parents.contains(item.Name().toLower());
            QWidget* parent = links;
            if (!item.ParentName().isEmpty()) {
                const QString parentName = prefix + u'_' + item.ParentName();
                parent = made.value(parentName.toLower());
                if (!parent)
                    parent = qobject_cast<TKivBarSubItem*>(FindItemLinkByName(links, parentName));
                if (!parent) {
                    // The continue skips the update at the end of the loop, so the flag is cleared
                    // here; otherwise a separator meant for the skipped item would appear before
                    // the next one.
                    previousWasSeparator = false;
                    continue;
                }
            }
            // A separator is made only when a named item follows, and in that item's parent.
            // Several in a row thus collapse into one, and one at the end of the menu never shows.
            if (previousWasSeparator) {
                auto* separator = new QAction(parent);
                separator->setSeparator(true);
                parent->addAction(separator);
            }
            TAction* action = actionList->Find(item.ActionName());
            Assert(item.ActionName().isEmpty() || action,
                   QStringLiteral("Action not found: ") + item.ActionName(), Module);
            const QString name = prefix + u'_' + item.Name();
            const QString imageName = ImageNameOf(models, item, action);
            if (isSub) {
                auto* sub = new TKivBarSubItem(parent);
                sub->setObjectName(name);
                sub->menuAction()->setObjectName(name);
                made.insert(name.toLower(), sub);
                sub->SetLinkedAction(action);
                // Has to follow SetLinkedAction, which has just copied the action's caption; a
                // caption of the item's own replaces it.
                if (!item.Caption().isEmpty())
                    sub->setTitle(item.Caption());
                parent->addAction(sub->menuAction());
                // Without an action nothing else would update the text, so the menu item's caption
                // is bound directly.
                if (!action)
                    PropertyBinding()->Add(&item, QStringLiteral("Caption"), sub, QStringLiteral("Caption"));
                ApplyImages(manager, sub, imageName);
            } else {
                auto* button = new TKivBarItem(parent);
                button->setObjectName(name);
                button->SetLinkedAction(action);
                if (!item.Caption().isEmpty())
                    button->setText(item.Caption());
                parent->addAction(button);
                if (!action)
                    PropertyBinding()->Add(&item, QStringLiteral("Caption"), button,
                                           QStringLiteral("Caption"));
                ApplyImages(manager, button, imageName);
            }
        }
        previousWasSeparator = item.IsSeparator();
    }
}

// Rebuilds the whole action list: old actions and pictures go first, as the image indexes start
// again from zero. Each new action is tied to its model in two ways, an observer for OnExecute and
// bindings for the other properties.
void CreateVclActions(const TKivActionList& actions, TKivActionListVcl* actionList)
{
    // Actions() returns a list of its own, so deleting the children does not disturb the loop.
    for (TAction* old : actionList->Actions())
        delete old;
    actionList->Images.Images.clear();
    QWidget* owner = qobject_cast<QWidget*>(actionList->parent());
    for (int i = 0; i < actions.Count(); ++i) {
        TKivAction* model = actions.Items(i);
        int imageIndex = -1;
        if (!model->ImageName().isEmpty())
            imageIndex = ImageTools()->AddImageToImageList(actionList->Images, model->ImageName(), itNormal);
        auto* action = new TAction(actionList);
        action->setObjectName(model->Name());
        action->SetImageIndex(imageIndex);
        action->FollowOnExecute(model);
        if (owner)
            owner->addAction(action->Action());
        static const std::pair<const char*, const char*> Pairs[] = {
            {"Caption", "Caption"}, {"ToolTip", "Hint"},      {"Enabled", "Enabled"},
            {"Visible", "Visible"}, {"Shortcut", "ShortCut"},
        };
        for (const auto& [source, target] : Pairs)
            PropertyBinding()->Add(model, QLatin1String(source), action, QLatin1String(target));
    }
    // Find reads only the index, so the new actions cannot be found before this.
    actionList->Reindex();
}

void BuildMainMenu(const TKivActionList& actions, TKivActionListVcl* actionList, TKivMenu& menu,
                   TKivBarManager* manager)
{
    const TUpdateScope update(manager);
    QWidget* owner = manager->Owner();
    QMenuBar* bar = nullptr;
    // A main window takes the bar as its menu bar; on any other widget it is just a child, and no
    // layout is touched here.
    if (auto* window = qobject_cast<QMainWindow*>(owner)) {
        bar = new QMenuBar(window);
        window->setMenuBar(bar);
    } else {
        bar = new QMenuBar(owner);
    }
    bar->setObjectName(QStringLiteral("bar_MainMenu"));
    bar->setWindowTitle(LocalizedLoadResString(QStringLiteral("Main Menu")));
    AddMenuItems(manager, actions, actionList, menu, bar, QStringLiteral("bar_MainMenu"));
}

// An item without a parent becomes a toolbar and an item with one becomes a button on it. The
// toolbar has to come earlier in the list or already exist under owner, and its name must match in
// letter case, unlike parents in AddMenuItems.
void BuildBarsFromMenu(const TKivActionList& actions, TKivActionListVcl* actionList, TKivMenu& toolbars,
                       TKivBarManager* manager, QWidget* owner)
{
    const TUpdateScope update(manager);
    QObject* settings = dynamic_cast<QObject*>(FindService<IUISettings>().get());
    const TModelIndex models = IndexModels(actions);
    for (int i = 0; i < toolbars.Count(); ++i) {
        TKivMenuItem& item = *toolbars.Items(i);
        Assert(!item.Name().isEmpty(), QStringLiteral("Toolbar item without a name"), Module);
        if (item.ParentName().isEmpty()) {
            auto* bar = new QToolBar(owner);
            bar->setObjectName(QStringLiteral("bar_") + item.Name());
            bar->setWindowTitle(item.Caption());
            manager->PrepareToolbar(bar);
            bar->setMovable(false);
            // A QToolBar has no destructor of ours to drop its bindings, as TKivBarItem has, so
            // its destroyed signal does it.
            QObject::connect(bar, &QObject::destroyed, [bar] { DropBindings(bar); });
            if (auto* window = qobject_cast<QMainWindow*>(owner))
                window->addToolBar(Qt::TopToolBarArea, bar);
            // Without a settings service, or with one that lacks the property, the toolbar's
            // visibility is left unbound.
            if (settings && settings->metaObject()->indexOfProperty("ShowToolbar") >= 0)
                PropertyBinding()->Add(settings, QStringLiteral("ShowToolbar"), bar,
                                       QStringLiteral("Visible"));
            continue;
        }
        auto* bar = owner->findChild<QToolBar*>(QStringLiteral("bar_") + item.ParentName());
        Assert(bar != nullptr, QStringLiteral("Bar not found: ") + item.ParentName(), Module);
        auto* button = new TKivBarItem(bar);
        // Set before SetLinkedAction, whose first update would otherwise give the button the
        // action's shortcut; later updates only skip the shortcut and would not clear it.
        button->ToolbarButton = true;
        button->setObjectName(QStringLiteral("tbitem_") + item.Name());
        TAction* action = actionList->Find(item.ActionName());
        button->SetLinkedAction(action);
        bar->addAction(button);
        Assert(item.ActionName().isEmpty() || action,
               QStringLiteral("Action not found: ") + item.ActionName(), Module);
        // With an action the link carries its hint (the action model's tool tip).
        if (!action)
            PropertyBinding()->Add(&item, QStringLiteral("Caption"), button, QStringLiteral("Hint"));
        ApplyImages(manager, button, ImageNameOf(models, item, action));
    }
}

} // namespace

TAction::TAction(QObject* parent) : QObject(parent)
{
    connect(&FAction, &QAction::triggered, this, [this] { Execute(); });
    // Keys are dispatched by the window's shortcut dispatcher, which lets the enabled
    // states choose among actions sharing a key; the action only shows its key.
    FAction.setShortcutContext(Qt::WidgetShortcut);
}

TAction::~TAction()
{
    FollowOnExecute(nullptr);
    DropBindings(this);
}

// Changed is emitted for a new handler as well, because the linked bar items are enabled only
// while one is assigned.
void TAction::SetOnExecute(const TNotifyEvent& value)
{
    if (value == FOnExecute)
        return;
    FOnExecute = value;
    emit Changed();
}

// Moves the observer from the old model to the new one; asking for the same model again returns
// early, so it is not added twice. A null model only ends the following and leaves the last
// handler in place.
void TAction::FollowOnExecute(TKivAction* model)
{
    if (model == FModel)
        return;
    if (FModel)
        FModel->RemoveObserver(TPropertyChangedEvent(this, &TAction::ModelChanged));
    FModel = model;
    if (!model)
        return;
    model->AddObserver(TPropertyChangedEvent(this, &TAction::ModelChanged));
    // The observer tells only of later changes, so the present handler is fetched once here.
    SetOnExecute(model->OnExecute());
}

// Only the handler is taken from here; caption, hint, states and shortcut arrive through the
// bindings made in CreateVclActions.
void TAction::ModelChanged(TObject* /*sender*/, const QString& propertyName)
{
    if (FModel && propertyName == QLatin1String("OnExecute"))
        SetOnExecute(FModel->OnExecute());
}

// As in the setters that follow, an equal value returns before Changed, so linked items refresh
// only when something differs.
void TAction::SetCaption(const QString& value)
{
    if (value == FAction.text())
        return;
    FAction.setText(value);
    emit Changed();
}

void TAction::SetHint(const QString& value)
{
    if (value == FAction.toolTip())
        return;
    FAction.setToolTip(value);
    emit Changed();
}

void TAction::SetEnabled(bool value)
{
    if (value == FAction.isEnabled())
        return;
    FAction.setEnabled(value);
    emit Changed();
}

void TAction::SetVisible(bool value)
{
    if (value == FAction.isVisible())
        return;
    FAction.setVisible(value);
    emit Changed();
}

void TAction::SetShortCut(TShortCut value)
{
    if (value == FShortCut)
        return;
    FShortCut = value;
    FAction.setShortcut(ShortCutToKeySequence(value));
    emit Changed();
}

// Reached from the action's own trigger and from linked bar items. The enabled state is tested
// here, so a direct call on a disabled action does nothing.
void TAction::Execute()
{
    if (Enabled() && FOnExecute.Assigned())
        FOnExecute(this);
}

TKivBarItem::TKivBarItem(QObject* parent) : QAction(parent)
{
    connect(this, &QAction::triggered, this, [this] {
        if (FAction)
            FAction->Execute();
    });
}

// Drops the old connection first, so that an item follows one action at a time. A null action
// unlinks the item but leaves its text and states as they were.
void TKivBarItem::SetLinkedAction(TAction* action)
{
    disconnect(FLink);
    FAction = action;
    if (!action)
        return;
    FLink = connect(action, &TAction::Changed, this, [this] { UpdateFromAction(); });
    UpdateFromAction();
}

void TKivBarItem::UpdateFromAction()
{
    if (!FAction)
        return;
    setText(FAction->Caption());
    setToolTip(FAction->Hint());
    // An item that would do nothing when clicked shows so.
    setEnabled(FAction->Enabled() && FAction->OnExecute().Assigned());
    setVisible(FAction->Visible());
    if (!ToolbarButton)
        setShortcut(ShortCutToKeySequence(FAction->ShortCut()));
    // The window's own action carries the shortcut; the item only shows it.
    setShortcutContext(Qt::WidgetShortcut);
}

TKivBarItem::~TKivBarItem()
{
    DropBindings(this);
}

TKivBarSubItem::TKivBarSubItem(QWidget* parent) : QMenu(parent) {}

TKivBarSubItem::~TKivBarSubItem()
{
    DropBindings(this);
}

// Unlike TKivBarItem, a sub-menu stays enabled without a handler, since clicking it opens the menu
// and runs nothing. The states go to menuAction(), the entry shown in the parent.
void TKivBarSubItem::SetLinkedAction(TAction* action)
{
    disconnect(FLink);
    FAction = action;
    if (!action)
        return;
    const auto update = [this] {
        if (!FAction)
            return;
        setTitle(FAction->Caption());
        menuAction()->setEnabled(FAction->Enabled());
        menuAction()->setVisible(FAction->Visible());
    };
    FLink = connect(action, &TAction::Changed, this, update);
    update();
}

TKivBarMRUListItem::TKivBarMRUListItem(TKivBarSubItem* menu, TFileNameProc proc)
    : QObject(menu), FMenu(menu), FProc(std::move(proc))
{
    // An invisible action marks the list's place: entries are inserted before it, so they stay
    // together there even when other items are added to the menu later.
    FAnchor = new QAction(menu);
    FAnchor->setVisible(false);
    menu->addAction(FAnchor);
}

TKivBarMRUListItem::~TKivBarMRUListItem()
{
    DropBindings(this);
}

void TKivBarMRUListItem::SetItems(const QStringList& value)
{
    FItems = value;
    if (!FMenu)
        return;
    // Deleting a QAction also takes it out of the menu, so the old entries vanish before the new
    // ones are inserted.
    qDeleteAll(FEntries);
    FEntries.clear();
    for (int i = 0; i < std::min<int>(int(FItems.size()), MaxItemCount); ++i) {
        auto* entry = new QAction(FItems[i], FMenu);
        FMenu->insertAction(FAnchor, entry);
        // The captured index is the position in FItems, which matches because the entries are
        // rebuilt with each new list. Names past MaxItemCount stay in FItems without an entry.
        connect(entry, &QAction::triggered, this, [this, i] { Click(i); });
        FEntries.append(entry);
    }
}

void TKivBarMRUListItem::Click(int index)
{
    if (index < 0 || index >= FItems.size())
        return;
    // Held by value, so the name stays intact if FProc leads to SetItems replacing FItems.
    const QString fileName = FItems[index];
    if (!fileName.isEmpty() && FProc)
        FProc(fileName);
}

TKivBarManager::TKivBarManager(QWidget* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("BarManager"));
}

// Brackets nest: only the outermost pair switches the owner's painting. With two open the count
// goes 1, 2, 1, 0, and updates resume at 0. An EndUpdate without a matching begin is ignored.
void TKivBarManager::BeginUpdate()
{
    if (FUpdateCount++ == 0)
        if (QWidget* owner = Owner())
            owner->setUpdatesEnabled(false);
}

void TKivBarManager::EndUpdate()
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0)
        if (QWidget* owner = Owner())
            owner->setUpdatesEnabled(true);
}

void TKivBarManager::SetLargeIcons(bool value)
{
    if (FLargeIcons == value)
        return;
    // Stored before the loop because PrepareToolbar reads it to choose the icon size. Toolbars are
    // recognised by the "bar_" name prefix, so others under the owner keep their size.
    FLargeIcons = value;
    if (const QWidget* owner = Owner())
        for (QToolBar* bar : owner->findChildren<QToolBar*>())
            if (bar->objectName().startsWith(QLatin1String("bar_")))
                PrepareToolbar(bar);
    if (FOnLargeIconsChange.Assigned())
        FOnLargeIconsChange(this);
}

// Until SetFont has been called the owner's present font is answered, and a manager without an
// owner gives the default font.
QFont TKivBarManager::GetFont() const
{
    if (FFont)
        return *FFont;
    const QWidget* owner = Owner();
    return owner ? owner->font() : QFont();
}

void TKivBarManager::SetFont(const QFont& value)
{
    FFont = value;
    if (const QWidget* owner = Owner())
        for (QToolBar* bar : owner->findChildren<QToolBar*>())
            if (bar->objectName().startsWith(QLatin1String("bar_")))
                bar->setFont(value);
}

// The font is set only when one was chosen, so that other toolbars go on inheriting theirs.
void TKivBarManager::PrepareToolbar(QToolBar* bar) const
{
    const int size = FLargeIcons ? LargeImages.Width : Images.Width;
    bar->setIconSize(QSize(size, size));
    if (FFont)
        bar->setFont(*FFont);
}

QWidget* TKivBarManager::Owner() const
{
    return qobject_cast<QWidget*>(parent());
}

// The menu bar comes first, then the toolbars with the "bar_" prefix; without an owner the list is
// empty.
QList<QWidget*> TKivBarManager::Bars() const
{
    QList<QWidget*> bars;
    const QWidget* owner = Owner();
    if (!owner)
        return bars;
    if (auto* menu = owner->findChild<QMenuBar*>(QStringLiteral("bar_MainMenu")))
        bars.append(menu);
    for (QToolBar* bar : owner->findChildren<QToolBar*>())
        if (bar->objectName().startsWith(QLatin1String("bar_")))
            bars.append(bar);
    return bars;
}

TKivActionListVcl::TKivActionListVcl(QWidget* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("MainActions"));
    Images.Width = Images.Height = GetSmallIconSize();
}

QList<TAction*> TKivActionListVcl::Actions() const
{
    return findChildren<TAction*>(QString(), Qt::FindDirectChildrenOnly);
}

// Letter case is ignored, as the index keys are lower case. An empty or unknown name gives null,
// and actions added or renamed since the last Reindex are not seen under their new names.
TAction* TKivActionListVcl::Find(const QString& name) const
{
    return name.isEmpty() ? nullptr : FIndex.value(name.toLower());
}

// When names differ only in letter case, the first action keeps the entry.
void TKivActionListVcl::Reindex()
{
    FIndex.clear();
    for (TAction* action : Actions())
        if (!FIndex.contains(action->objectName().toLower()))
            FIndex.insert(action->objectName().toLower(), action);
}

// Finds or makes the owner's single manager. The constructor gives a new one the name searched for
// here, so the next call finds it; owner must not be null.
TKivBarManager* GetBarManager(QWidget* owner)
{
    if (auto* manager =
            owner->findChild<TKivBarManager*>(QStringLiteral("BarManager"), Qt::FindDirectChildrenOnly))
        return manager;
    return new TKivBarManager(owner);
}

TKivActionListVcl* GetMainActionList(QWidget* owner)
{
    if (auto* list =
            owner->findChild<TKivActionListVcl*>(QStringLiteral("MainActions"), Qt::FindDirectChildrenOnly))
        return list;
    return new TKivActionListVcl(owner);
}

// The order matters: the image widths go into the picture names, the icon size is read as each
// toolbar is prepared, and the menus assert that the actions they name exist.
void SetupBarManager(const TKivActionList& actions, TKivMenu& mainMenu, TKivMenu& toolbars, QWidget* owner)
{
    TKivBarManager* manager = GetBarManager(owner);
    const int small = GetSmallIconSize();
    const int large = GetLargeIconSize();
    for (TKivImageList* list : {&manager->Images, &manager->DisabledImages, &manager->HotImages})
        list->Width = list->Height = small;
    for (TKivImageList* list : {&manager->LargeImages, &manager->DisabledLargeImages})
        list->Width = list->Height = large;
    // Done before the toolbars are built, so they get the right icon size at once.
    if (const auto settings = FindService<IUISettings>())
        manager->SetLargeIcons(settings->GetLargeToolbarIcons());
    TKivActionListVcl* actionList = GetMainActionList(owner);
    CreateVclActions(actions, actionList);
    BuildMainMenu(actions, actionList, mainMenu, manager);
    BuildBarsFromMenu(actions, actionList, toolbars, manager, owner);
}

void BuildPopupMenu(const TKivActionList& actions, TKivMenu& menu, TKivBarPopupMenu* popup, QWidget* owner)
{
    TKivBarManager* manager = GetBarManager(owner);
    TKivActionListVcl* actionList = GetMainActionList(owner);
    const TUpdateScope update(manager);
    // Makes the item names of each popup distinct: the counter starts at 100, so the first popup,
    // if called Grid, prefixes its items with Grid_101.
    ++GPopupMenuCounter;
    AddMenuItems(manager, actions, actionList, menu, popup,
                 popup->objectName() + u'_' + QString::number(GPopupMenuCounter));
}

// Puts a recent-files list into each sub-menu whose name ends in nameSuffix; a suffix is used
// because the built names begin with a prefix. A container that is neither a manager nor a menu
// yields no links, and nothing happens.
void AddRecentFilesList(QObject* container, const QString& nameSuffix, TKivBarMRUListItem::TFileNameProc proc,
                        QObject* source, const QString& sourceProperty)
{
    QList<QObject*> links;
    if (auto* manager = qobject_cast<TKivBarManager*>(container)) {
        for (const QWidget* bar : manager->Bars())
            CollectItemLinksBySuffix(bar, nameSuffix, links);
    } else if (auto* popup = qobject_cast<QMenu*>(container)) {
        CollectItemLinksBySuffix(popup, nameSuffix, links);
    }
    for (QObject* link : links) {
        auto* sub = qobject_cast<TKivBarSubItem*>(link);
        // Bars() includes the toolbars, so a toolbar button with a matching name ends here too.
        // Lists made for earlier links stay in place when this throws.
        if (!sub)
            throw EInvalidCast(QStringLiteral("Invalid class typecast"));
        auto* list = new TKivBarMRUListItem(sub, proc);
        PropertyBinding()->Add(source, sourceProperty, list, QStringLiteral("Items"));
    }
}

int PopupMenuCounter()
{
    return GPopupMenuCounter;
}
