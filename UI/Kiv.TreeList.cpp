/*
 * Rounds a tree list's window and its marked cells with one radius, which a process-wide hook
 * supplies. UpdateCorners turns the radius into a widget mask, while the delegate asks for it
 * again at each cell it paints. A new answer from the hook therefore shows in cells as they are
 * repainted, but in the window's outline only once UpdateCorners has run.
 */
#include "Kiv.TreeList.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace {

TTreeListCornerRadiusHook& RadiusHook()
{
    // Built on first use, so it is ready whatever the order of static initialization.
    static TTreeListCornerRadiusHook hook;
    return hook;
}

} // namespace

const TTreeListCornerRadiusHook& TreeListCornerRadiusHook()
{
    return RadiusHook();
}

void SetTreeListCornerRadiusHook(TTreeListCornerRadiusHook hook)
{
    // Existing tree lists are not told; an empty hook brings the radius back to 0.
    RadiusHook() = std::move(hook);
}

TKivTreeList::TKivTreeList(QWidget* parent) : QTreeWidget(parent), TDockControl(static_cast<QWidget&>(*this))
{
    // The view does not take ownership of a delegate; the parent passed here frees it.
    setItemDelegate(new TKivRoundedSelectionDelegate(this));
}

TKivTreeList::~TKivTreeList() = default;

int TKivTreeList::ItemIndex() const
{
    const QTreeWidgetItem* item = currentItem();
    if (!item)
        return -1;
    // Not the inverse of SetItemIndex for nested nodes: on the third child of a node this gives 2,
    // while SetItemIndex(2) goes to the third top-level node.
    return item->parent() ? item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item))
                          : indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item));
}

void TKivTreeList::SetItemIndex(int value)
{
    if (value < 0 || value >= topLevelItemCount())
        setCurrentItem(nullptr);
    else
        setCurrentItem(topLevelItem(value));
}

int TKivTreeList::CornerRadius() const
{
    const TTreeListCornerRadiusHook& hook = TreeListCornerRadiusHook();
    return hook ? hook(this) : 0;
}

void TKivTreeList::UpdateCorners()
{
    const int r = CornerRadius();
    // Both comparisons are strict, so radius 8 needs a width and height of at least 17.
    if (r > 0 && 2 * r < width() && 2 * r < height()) {
        QPainterPath path;
        // One pixel larger each way, so the right and bottom edges do not cut off the widget's
        // last column and row.
        path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), r, r);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    } else {
        clearMask();
    }
}

void TKivTreeList::resizeEvent(QResizeEvent* event)
{
    QTreeWidget::resizeEvent(event);
    UpdateCorners();
}

void TKivTreeList::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    UpdateCorners();
}

void TKivTreeList::changeEvent(QEvent* event)
{
    QTreeWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        UpdateCorners();
}

TKivRoundedSelectionDelegate::TKivRoundedSelectionDelegate(TKivTreeList* treeList)
    : QStyledItemDelegate(treeList), FTreeList(treeList)
{}

void TKivRoundedSelectionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    const int r = FTreeList->CornerRadius();
    const bool marked = option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    if (r <= 0 || !marked || option.rect.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QColor background = cell.palette.color(QPalette::Active, QPalette::Highlight);
    painter->save();
    // Fills the whole cell first, so the corners outside the curve show the content colour.
    painter->fillRect(cell.rect, cell.palette.color(QPalette::Base));
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(background, 1));
    painter->setBrush(background);
    // The half-pixel inset keeps the one-pixel outline inside the cell.
    painter->drawRoundedRect(QRectF(cell.rect).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    painter->restore();
    // Only the text over the rounded selection: no panel, no focus frame.
    cell.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    // A background set on the item would otherwise be painted over the rounded selection.
    cell.backgroundBrush = Qt::NoBrush;
    // With the selected state removed the style draws in the Text colour, so that role has to
    // carry the highlighted one.
    cell.palette.setColor(QPalette::Text, cell.palette.color(QPalette::Active, QPalette::HighlightedText));
    QStyle* style = cell.widget ? cell.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
}
