// The object tree of the main window: a mirror of the tree model that follows its
// notifications without losing the user's expansion and focus.
#include "Dorvane.MainView.h"

#include "Kiv.UI.Scaling.h"
#include "Kiv.UI.TreeViewAdapter.h"

#include "Kiv.Binding.Properties.h"
#include "Kiv.KeyValueSettings.Intf.h"
#include "Kiv.System.Logging.h"
#include "Kiv.System.ScopeExit.h"

#include <QAccessible>
#include <QDropEvent>
#include <QTreeWidgetItem>

#include <array>

namespace {

constexpr int DataRole = Qt::UserRole;
// A node that never had this role set answers 0, so a fresh node already counts as showing no
// icon.
constexpr int ImageIndexRole = Qt::UserRole + 1; // image index + 1, 0 for none

// The adapter's options the window keeps copies of, in binding order.
const std::array<const char*, 5> AdapterOptions{"ShowObjectDetails", "GroupObjectsByType",
                                                "GroupObjectsByAttached", "ShowSystemTables",
                                                "ShowShadowTables"};

// The pointer travels as an integer: the node does not own the object and does not notice when it
// is freed. A null node, or one without data, gives nullptr.
TObject* DataOf(const QTreeWidgetItem* node)
{
    return node ? reinterpret_cast<TObject*>(node->data(0, DataRole).value<quintptr>()) : nullptr;
}

// An element quoted when it holds a separator, a blank, a quote or nothing at all, quotes
// doubled inside: joins of different lists never give the same text.
QString CommaText(const QStringList& parts)
{
    QString text;
    for (const QString& part : parts) {
        // The text is empty only before the first part, because an empty part adds two quotes:
        // {"", "a"} gives "",a with its comma in place.
        if (!text.isEmpty())
            text += u',';
        bool quote = part.isEmpty();
        for (QChar c : part)
            if (c == u',' || c == u'"' || c.unicode() <= u' ') {
                quote = true;
                break;
            }
        // For example {main, my table} gives main,"my table", and a part a"b becomes "a""b".
        if (quote)
            text += u'"' + QString(part).replace(u'"', QStringLiteral("\"\"")) + u'"';
        else
            text += part;
    }
    return text;
}

// The stored key of the focused node; empty without a settings store.
QString StoredSelectedNode()
{
    if (!FindService(IKeyValueSettings::IID))
        return QString();
    return KeyValueSettings()->GetValues(QStringLiteral("SelectedNode"));
}

} // namespace

TDorvaneMainTreeList::TDorvaneMainTreeList(QWidget* parent) : TKivTreeList(parent)
{
    // Every row has one line of text and one small icon: equal heights spare the view a
    // measurement per node, which a tree of thousands of tables needs.
    setUniformRowHeights(true);
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setExpandsOnDoubleClick(true);
    // A negative delay turns off the opening of nodes while a drag hovers over them.
    setAutoExpandDelay(-1);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::CopyAction);
}

// The base class is not called, so Qt moves no rows. IgnoreAction also tells the drag's starting
// side that nothing was moved, and so it removes no source rows.
void TDorvaneMainTreeList::dropEvent(QDropEvent* event)
{
    if (event->source() == this) {
        // The nodes mirror the model: they stay where they are.
        QTreeWidgetItem* dragged = currentItem();
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        if (dragged) {
            setCurrentItem(dragged);
            scrollToItem(dragged);
        }
        return;
    }
    event->ignore();
}

// The short way needs FCaptionChanges above zero and a change of one valid cell. Row 0 under a
// parent qualifies; row 0 at the top level does not.
void TDorvaneMainTreeList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                       const QList<int>& roles)
{
    // The first shown row gives every row its height, and assistive tools follow each
    // change: those go the long way.
    if (FCaptionChanges == 0 || topLeft != bottomRight || !topLeft.isValid() ||
        (topLeft.row() == 0 && !topLeft.parent().isValid()) || QAccessible::isActive()) {
        QTreeWidget::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    // Rows are all one height, so a new caption moves nothing; the repaint manager merges
    // the requests into one paint.
    if (isVisible())
        viewport()->update();
}

QObject* TDorvaneMainViewPanel::GetTreeViewAdapterObject() const
{
    return FTreeViewAdapterObject;
}

// Values run from the adapter to the property of the same name in this window. Removal must name
// the same four arguments as the binding it undoes, so both directions share this loop.
void TDorvaneMainViewPanel::BindAdapterOptions(QObject* adapter, bool bind)
{
    TPropertyBinding* binding = PropertyBinding();
    if (!binding)
        return;
    for (const char* option : AdapterOptions) {
        const QString name = QLatin1String(option);
        // A model without an option keeps the window's value.
        if (adapter->metaObject()->indexOfProperty(option) < 0)
            continue;
        if (bind)
            binding->Add(adapter, name, this, name);
        else
            binding->Remove(adapter, name, this, name);
    }
}

// An object that does not implement ITreeViewAdapter casts to nullptr and so detaches the present
// model, just as a null value does.
void TDorvaneMainViewPanel::SetTreeViewAdapterObject(QObject* value)
{
    auto* adapter = dynamic_cast<ITreeViewAdapter*>(value);
    if (adapter == FTreeViewAdapter)
        return;
    if (FTreeViewAdapter) {
        FTreeViewAdapter->RemoveObserver(
            TKivCollectionNotifyEvent(this, &TDorvaneMainViewPanel::TreeViewAdapterNotify));
        FTreeViewAdapter->SetOnTextChange(TTextChangeEvent());
        FTreeViewAdapter->SetOnPaintNow(TTextChangeEvent());
        BindAdapterOptions(FTreeViewAdapterObject, false);
    }
    // Both fields are set before the options are bound: an option written by the binding ends in
    // RefreshTree, which does nothing without an adapter.
    FTreeViewAdapter = adapter;
    FTreeViewAdapterObject = adapter ? value : nullptr;
    if (!adapter)
        return;
    adapter->AddObserver(TKivCollectionNotifyEvent(this, &TDorvaneMainViewPanel::TreeViewAdapterNotify));
    adapter->SetOnTextChange(TTextChangeEvent(this, &TDorvaneMainViewPanel::TreeAdapterTextChange));
    adapter->SetOnPaintNow(TTextChangeEvent(this, &TDorvaneMainViewPanel::TreeAdapterPaintNow));
    BindAdapterOptions(value, true);
}

// The option setters share this. An unchanged value returns before the costly rebuild; a changed
// one is stored even when there is no adapter and RefreshTree returns at once.
void TDorvaneMainViewPanel::SetTreeOption(bool& field, bool value)
{
    if (field == value)
        return;
    field = value;
    RefreshTree();
}

void TDorvaneMainViewPanel::SetShowObjectDetails(bool value)
{
    SetTreeOption(FShowObjectDetails, value);
}

void TDorvaneMainViewPanel::SetShowSystemTables(bool value)
{
    SetTreeOption(FShowSystemTables, value);
}

void TDorvaneMainViewPanel::SetShowShadowTables(bool value)
{
    SetTreeOption(FShowShadowTables, value);
}

void TDorvaneMainViewPanel::SetGroupObjectsByType(bool value)
{
    SetTreeOption(FGroupObjectsByType, value);
}

void TDorvaneMainViewPanel::SetGroupObjectsByAttached(bool value)
{
    SetTreeOption(FGroupObjectsByAttached, value);
}

// Brings caption and icon in line with the adapter, writing just what differs so that an
// up-to-date node causes no change notice in the view. FTreeIconIndexes answers for icon names
// already resolved.
void TDorvaneMainViewPanel::UpdateNode(QTreeWidgetItem* node, TObject* item)
{
    const QString text = FTreeViewAdapter->GetText(item);
    if (node->text(0) != text)
        node->setText(0, text);
    const QString icon = FTreeViewAdapter->GetIconName(item);
    int index = -1;
    if (!icon.isEmpty()) {
        const auto known = FTreeIconIndexes.constFind(icon);
        if (known != FTreeIconIndexes.cend()) {
            index = known.value();
        } else {
            // Resource names ignore letter case: one image per name in any case.
            const QString imageName = icon + u'_' + QString::number(FTreeImages.Width);
            // One index serves FTreeImages, FTreeImageNames and FTreeIcons, so the three must grow
            // together and in the same order. With a width of 16 the icon Table is sought as
            // table_16.
            index = int(FTreeImageNames.indexOf(imageName.toLower()));
            if (index < 0) {
                try {
                    index = ImageTools()->AddImageToImageList(FTreeImages, imageName, itNormal);
                    FTreeImageNames.append(imageName.toLower());
                    FTreeIcons.append(QIcon(QPixmap::fromImage(FTreeImages.Images.at(index))));
                } catch (const std::exception&) {
                    // Tried again by the next node that asks for it.
                    index = -1;
                }
            }
            if (index >= 0)
                FTreeIconIndexes.insert(icon, index);
        }
    }
    // Icons do not compare: the index shown is kept beside them.
    if (node->data(0, ImageIndexRole).toInt() == index + 1)
        return;
    node->setData(0, ImageIndexRole, index + 1);
    node->setIcon(0, index >= 0 ? FTreeIcons.at(index) : QIcon());
}

// The node comes back without a parent; the caller must attach it. If the same item is given a
// second node, FNodes names the newer one, which is why removals compare the node before they
// erase.
QTreeWidgetItem* TDorvaneMainViewPanel::NewNode(TObject* item)
{
    auto* node = new QTreeWidgetItem;
    node->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    FNodes.insert(item, node);
    UpdateNode(node, item);
    return node;
}

// Works depth first while the node is still outside the view. It appends, so the node must come
// without children.
void TDorvaneMainViewPanel::AddChildNodes(QTreeWidgetItem* node, TObject* item)
{
    const int count = FTreeViewAdapter->GetItemCount(item);
    if (count == 0)
        return;
    QList<QTreeWidgetItem*> children;
    children.reserve(count);
    for (int i = 0; i < count; ++i) {
        TObject* child = FTreeViewAdapter->GetItem(item, i);
        QTreeWidgetItem* childNode = NewNode(child);
        AddChildNodes(childNode, child);
        children.append(childNode);
    }
    // One insertion of a ready subtree costs the view one update, not one per node.
    node->addChildren(children);
}

void TDorvaneMainViewPanel::AddNodeSubtree(QTreeWidgetItem* parent, TObject* item)
{
    QTreeWidgetItem* node = NewNode(item);
    AddChildNodes(node, item);
    if (parent)
        parent->addChild(node);
    else
        FTreeView->addTopLevelItem(node);
    // Expansion belongs to the view, so it has to follow the insertion; on a detached node it
    // would have no effect.
    if (!parent && node->childCount() > 0)
        node->setExpanded(true);
}

void TDorvaneMainViewPanel::ForgetSubtree(QTreeWidgetItem* node)
{
    const auto found = FNodes.constFind(DataOf(node));
    // The entry may already belong to another node. When children A and B become just B, SyncNode
    // gives B to the first node, and the second, still holding B, is then deleted: erasing by item
    // alone would lose the first node's entry.
    if (found != FNodes.cend() && found.value() == node)
        FNodes.erase(found);
    for (int i = 0; i < node->childCount(); ++i)
        ForgetSubtree(node->child(i));
}

// The map is cleaned first, while the children can still be walked; deleting the node frees them
// too and takes it out of the view. If it held the focus, the view may pick another node and
// report that.
void TDorvaneMainViewPanel::DeleteNode(QTreeWidgetItem* node)
{
    ForgetSubtree(node);
    delete node;
}

void TDorvaneMainViewPanel::ClearTree()
{
    // Emptied before the nodes go, so that a handler run by the view during clear() cannot look up
    // a node that is being freed.
    FNodes.clear();
    FTreeView->clear();
}

QTreeWidgetItem* TDorvaneMainViewPanel::FindNodeByData(const TObject* item) const
{
    return item ? FNodes.value(item) : nullptr;
}

// Names from the root down to the node, such as main,"my table". They come from GetName and not
// from the caption, so a changed caption does not break the match while an adapter is set.
QString TDorvaneMainViewPanel::NodePath(const QTreeWidgetItem* node) const
{
    QStringList names;
    for (; node; node = node->parent())
        names.prepend(FTreeViewAdapter ? FTreeViewAdapter->GetName(DataOf(node)) : node->text(0));
    return CommaText(names);
}

void TDorvaneMainViewPanel::CollectExpandedFrom(const QTreeWidgetItem* node, QStringList& paths) const
{
    // Asking a node whether it is expanded costs a search among its siblings; a leaf has
    // nothing to expand.
    if (node->childCount() == 0)
        return;
    if (node->isExpanded())
        paths.append(NodePath(node));
    // The walk goes on below a collapsed node, so branches left open inside it are remembered as
    // well.
    for (int i = 0; i < node->childCount(); ++i)
        CollectExpandedFrom(node->child(i), paths);
}

QStringList TDorvaneMainViewPanel::CollectExpandedNodePaths() const
{
    QStringList paths;
    for (int i = 0; i < FTreeView->topLevelItemCount(); ++i)
        CollectExpandedFrom(FTreeView->topLevelItem(i), paths);
    return paths;
}

// Sets expansion both ways: a listed path is opened and an unlisted one is closed, whatever state
// the node had.
void TDorvaneMainViewPanel::RestoreNodeStateFrom(QTreeWidgetItem* node, const QStringList& expandedPaths,
                                                 const QString& selected)
{
    // A leaf has nothing to expand; its path is only needed for the focus.
    const bool hasChildren = node->childCount() > 0;
    if (hasChildren || !selected.isEmpty()) {
        const QString path = NodePath(node);
        if (hasChildren)
            node->setExpanded(expandedPaths.contains(path));
        if (!selected.isEmpty() && path == selected) {
            // Runs without FSettingFocus, so the view's signal reaches TreeFocusedNodeChanged and
            // FCurrentItem follows the restored focus.
            FTreeView->setCurrentItem(node);
            FTreeView->scrollToItem(node);
        }
    }
    for (int i = 0; i < node->childCount(); ++i)
        RestoreNodeStateFrom(node->child(i), expandedPaths, selected);
}

void TDorvaneMainViewPanel::RestoreNodeState(QTreeWidgetItem* node, const QStringList& expandedPaths)
{
    const QString selected = StoredSelectedNode();
    if (node) {
        RestoreNodeStateFrom(node, expandedPaths, selected);
        return;
    }
    for (int i = 0; i < FTreeView->topLevelItemCount(); ++i)
        RestoreNodeStateFrom(FTreeView->topLevelItem(i), expandedPaths, selected);
}

void TDorvaneMainViewPanel::RefreshTree()
{
    if (!FTreeViewAdapter)
        return;
    ProgressSink().DoProgress(QStringLiteral("Rebuilding tree..."), 0, 0);
    FTreeView->setUpdatesEnabled(false);
    // Taken before ClearTree, and as paths, because the nodes themselves do not survive the
    // rebuild.
    const QStringList expanded = CollectExpandedNodePaths();
    {
        // The guard runs at the end of this block, also when the adapter throws, so the view does
        // not stay frozen.
        const TScopeExit restore([&] {
            RestoreNodeState(nullptr, expanded);
            FTreeView->setUpdatesEnabled(true);
        });
        ClearTree();
        TObject* root = FTreeViewAdapter->GetRoot();
        const int count = FTreeViewAdapter->GetItemCount(root);
        QList<QTreeWidgetItem*> topLevel;
        topLevel.reserve(count);
        for (int i = 0; i < count; ++i) {
            TObject* item = FTreeViewAdapter->GetItem(root, i);
            QTreeWidgetItem* node = NewNode(item);
            AddChildNodes(node, item);
            topLevel.append(node);
        }
        FTreeView->addTopLevelItems(topLevel);
        for (QTreeWidgetItem* node : topLevel)
            if (node->childCount() > 0)
                node->setExpanded(true);
    }
    ProgressSink().DoProgress(QStringLiteral("Finished rebuilding tree."), 0, 0);
}

// Matches nodes and items by position, not by identity. A reused node keeps its expanded state
// even if it now stands for another object.
void TDorvaneMainViewPanel::SyncNode(QTreeWidgetItem* node, TObject* item)
{
    const auto old = FNodes.constFind(DataOf(node));
    if (old != FNodes.cend() && old.value() == node)
        FNodes.erase(old);
    node->setData(0, DataRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
    FNodes.insert(item, node);
    UpdateNode(node, item);
    const int count = FTreeViewAdapter->GetItemCount(item);
    // With 3 nodes and 5 items, nodes 0 to 2 are reused and items 3 and 4 are added; with 5 nodes
    // and 3 items, nodes 4 and 3 are deleted, from the end so that the remaining indexes hold.
    const int kept = std::min(node->childCount(), count);
    for (int i = 0; i < kept; ++i)
        SyncNode(node->child(i), FTreeViewAdapter->GetItem(item, i));
    for (int i = node->childCount() - 1; i >= count; --i)
        DeleteNode(node->child(i));
    for (int i = kept; i < count; ++i)
        AddNodeSubtree(node, FTreeViewAdapter->GetItem(item, i));
    if (!node->parent() && node->childCount() > 0)
        node->setExpanded(true);
}

void TDorvaneMainViewPanel::TreeViewAdapterNotify(TObject*, TObject* Item, TKivCollectionNotification Action)
{
    if (Action == vnBeginUpdate || Action == vnEndUpdate || !FTreeViewAdapter)
        return;
    ProgressSink().DoProgress(QStringLiteral("Updating tree..."), 0, 0);
    FTreeView->setUpdatesEnabled(false);
    // Remembered here because deleting or clearing nodes moves the view's focus, and FCurrentItem
    // with it.
    TObject* current = FCurrentItem;
    {
        // current is captured by reference, so a case below that sets it to nullptr decides what
        // is restored. The step through nullptr is needed because SetCurrentItem ignores an equal
        // value, though the object's node may be a new one.
        const TScopeExit restore([&] {
            SetCurrentItem(nullptr);
            SetCurrentItem(current);
            FTreeView->setUpdatesEnabled(true);
        });
        switch (Action) {
        case vnAdded:
            AddNodeSubtree(nullptr, Item);
            break;
        case vnRemoved:
        case vnExtracted:
            if (Item == current)
                current = nullptr;
            if (QTreeWidgetItem* node = FindNodeByData(Item)) {
                // An object inside the removed database goes with it: keeping it would
                // leave the window holding a freed object.
                for (const QTreeWidgetItem* up = FindNodeByData(current); up; up = up->parent())
                    if (up == node) {
                        current = nullptr;
                        break;
                    }
                DeleteNode(node);
            }
            break;
        case vnModified:
            // Only top-level nodes are compared; a modified item found there has its whole subtree
            // synchronised.
            for (int i = FTreeView->topLevelItemCount() - 1; i >= 0; --i) {
                QTreeWidgetItem* node = FTreeView->topLevelItem(i);
                if (DataOf(node) == Item) {
                    SyncNode(node, Item);
                    break;
                }
            }
            FTreeView->clearSelection();
            break;
        case vnListModified:
            RefreshTree();
            break;
        default:
            break;
        }
    }
    ProgressSink().DoProgress(QStringLiteral("Finished updating tree."), 0, 0);
}

void TDorvaneMainViewPanel::TreeAdapterTextChange(TObject*, TObject* Item)
{
    QTreeWidgetItem* node = FindNodeByData(Item);
    if (!node)
        return;
    // The bracket lets dataChanged take its short way for this one node; the guard closes it even
    // if the adapter throws.
    FTreeView->BeginCaptionChange();
    const TScopeExit done([this] { FTreeView->EndCaptionChange(); });
    UpdateNode(node, Item);
}

// Unlike a text change, this stays outside the caption bracket and paints before it returns. While
// updates are disabled, repaint() draws nothing.
void TDorvaneMainViewPanel::TreeAdapterPaintNow(TObject*, TObject* Item)
{
    QTreeWidgetItem* node = FindNodeByData(Item);
    if (!node)
        return;
    UpdateNode(node, Item);
    // At once: the main thread may be about to block in a long operation.
    if (FTreeView->isVisible())
        FTreeView->viewport()->repaint(FTreeView->visualItemRect(node));
}

// The cast reads the object itself, so FCurrentItem must point to a living one; an item that is no
// QObject gives nullptr.
QObject* TDorvaneMainViewPanel::GetCurrentItemObject() const
{
    return dynamic_cast<QObject*>(FCurrentItem);
}

void TDorvaneMainViewPanel::SetCurrentItemObject(QObject* value)
{
    SetCurrentItem(dynamic_cast<TObject*>(value));
}

QObject* TDorvaneMainViewPanel::GetSelectionObject() const
{
    return FSelection.get();
}

// Central point for both directions, from code and from the user's focus. An item without a node
// still becomes current; the tree then loses its focus and selection.
void TDorvaneMainViewPanel::SetCurrentItem(TObject* value)
{
    if (value == FCurrentItem)
        return;
    FCurrentItem = value;
    QTreeWidgetItem* node = FindNodeByData(value);
    {
        // Keeps the view's signals from coming back here: setCurrentItem(nullptr) for an item
        // without a node would otherwise reset FCurrentItem to nullptr.
        FSettingFocus = true;
        const TScopeExit done([this] { FSettingFocus = false; });
        if (FTreeView->currentItem() != node)
            FTreeView->setCurrentItem(node);
        if (node)
            FTreeView->scrollToItem(node);
        else
            FTreeView->clearSelection();
    }
    // Done by hand because the selection handler returns early while FSettingFocus is set.
    RebuildSelection();
    FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewPanel::AnnounceSelection), toIfNotQueued);
    FAsync->DoLater(TThreadMethod(this, &TDorvaneMainViewPanel::AnnounceCurrentItem), toIfNotQueued);
}

void TDorvaneMainViewPanel::TreeFocusedNodeChanged()
{
    if (FSettingFocus)
        return;
    SetCurrentItem(DataOf(FTreeView->currentItem()));
}

// Copies the selected nodes' objects in one update bracket, which the guard closes on every way
// out.
void TDorvaneMainViewPanel::RebuildSelection()
{
    FSelection->BeginUpdate();
    const TScopeExit done([this] { FSelection->EndUpdate(); });
    FSelection->Clear();
    for (const QTreeWidgetItem* node : FTreeView->selectedItems())
        if (TObject* item = DataOf(node))
            FSelection->Add(item);
}

void TDorvaneMainViewPanel::AnnounceSelection()
{
    FNotifier->NotifyPropertyChanged(this, QStringLiteral("Selection"));
}

void TDorvaneMainViewPanel::AnnounceCurrentItem()
{
    FNotifier->NotifyPropertyChanged(this, QStringLiteral("CurrentItem"));
}
