/*
 * Docks child widgets against the edges of their parent through a custom QLayout. A TDockControl
 * keeps the alignment and margins of its own widget and hands them to the parent's TDockLayout,
 * which files the widget by its rank among the parent's children and lays out at once. Laying out
 * cuts strips off one shared free rectangle, and the client gets what remains. An event filter
 * repeats the hand-over after a change of parent. The free functions at the end do size arithmetic
 * with the same margins.
 */
#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.SysUtils.h"

#include <QEvent>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>
#include <array>
#include <functional>
#include <utility>

namespace {

// The order in which the kinds take their share of the parent.
constexpr std::array<TAlign, 5> DockOrder{alTop, alBottom, alLeft, alRight, alClient};

// A control that was hidden on purpose takes no room; one that is merely not shown yet
// (its parent is not visible) does.
bool TakesRoom(const QWidget* widget)
{
    // A child that was never shown reports isHidden() too, so the attribute tells a deliberate
    // hide from a pending show. An item without a widget takes no room.
    return widget && !(widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// Docks its control again in the new parent when it moves.
class TParentWatcher : public QObject
{
public:
    TParentWatcher(QWidget& watched, std::function<void()> reattach)
        : QObject(&watched), FReattach(std::move(reattach))
    {
        watched.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends ParentChange once the new parent is set, so the callback already sees it
        // through parentWidget().
        if (watched == parent() && event->type() == QEvent::ParentChange)
            FReattach();
        return false;
    }

private:
    std::function<void()> FReattach;
};

} // namespace

TDockLayout::TDockLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

TDockLayout::~TDockLayout()
{
    for (const TDockItem& item : FItems)
        delete item.Item;
}

TDockLayout* TDockLayout::Of(QWidget* parent)
{
    if (!parent)
        return nullptr;
    if (!parent->layout())
        return new TDockLayout(parent);
    return qobject_cast<TDockLayout*>(parent->layout());
}

int TDockLayout::IndexOfWidget(const QWidget* widget) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Item->widget() == widget)
            return int(i);
    return -1;
}

void TDockLayout::Insert(TDockItem item)
{
    // Creation order is the order of the parent's children list.
    const QWidget* owner = parentWidget();
    const QObjectList& children = owner ? owner->children() : QObjectList();
    const auto rank = [&](const QLayoutItem* layoutItem) { return children.indexOf(layoutItem->widget()); };
    const qsizetype itemRank = rank(item.Item);
    // Inserting before the first item of higher rank keeps the list sorted whatever order the
    // controls are docked in: with ranks 0, 2 and 5 present, rank 3 goes before 5.
    const auto at = std::find_if(FItems.begin(), FItems.end(),
                                 [&](const TDockItem& other) { return rank(other.Item) > itemRank; });
    FItems.insert(at, item);
}

void TDockLayout::SetAlign(QWidget* widget, TAlign align, const TMargins& margins)
{
    const int index = IndexOfWidget(widget);
    if (align == alNone) {
        if (index >= 0)
            delete takeAt(index);
        return;
    }
    if (index >= 0) {
        FItems[std::size_t(index)].Align = align;
        FItems[std::size_t(index)].Margins = margins;
    } else {
        // Makes the widget a child of the layout's parent if it is not one yet; it has to come
        // before Insert(), which looks up its rank among the children.
        addChildWidget(widget);
        Insert({new QWidgetItem(widget), align, margins});
    }
    Realign();
}

TAlign TDockLayout::AlignOf(const QWidget* widget) const
{
    const int index = IndexOfWidget(widget);
    return index < 0 ? alNone : FItems[std::size_t(index)].Align;
}

QWidget* TDockLayout::NeighbourBefore(const QWidget* widget) const
{
    const int index = IndexOfWidget(widget);
    if (index < 0)
        return nullptr;
    const TAlign align = FItems[std::size_t(index)].Align;
    for (int i = index - 1; i >= 0; --i) {
        const TDockItem& item = FItems[std::size_t(i)];
        if (item.Align == align && TakesRoom(item.Item->widget()))
            return item.Item->widget();
    }
    return nullptr;
}

void TDockLayout::Realign()
{
    // activate() does nothing on a layout already marked active, so invalidate() has to clear that
    // mark first.
    invalidate();
    activate();
}

void TDockLayout::addItem(QLayoutItem* item)
{
    Insert({item, alClient, {}});
}

int TDockLayout::count() const
{
    return int(FItems.size());
}

QLayoutItem* TDockLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? FItems[std::size_t(index)].Item : nullptr;
}

QLayoutItem* TDockLayout::takeAt(int index)
{
    if (index < 0 || index >= count())
        return nullptr;
    QLayoutItem* item = FItems[std::size_t(index)].Item;
    FItems.erase(FItems.begin() + index);
    // At once, also in a parent that is not shown: Qt's own request would wait for the
    // parent to become visible.
    Realign();
    return item;
}

void TDockLayout::setGeometry(const QRect& rect)
{
    // contentsRect() is computed from the rectangle stored by the base call, so that comes first.
    QLayout::setGeometry(rect);
    QRect free = contentsRect();
    // free shrinks with every strip, so a kind handled earlier gets the longer edge: top and
    // bottom strips span the whole width and side strips fit between them.
    for (const TAlign align : DockOrder) {
        for (const TDockItem& item : FItems) {
            QWidget* widget = item.Item->widget();
            if (item.Align != align || !TakesRoom(widget))
                continue;
            const TMargins& m = item.Margins;
            const int width = std::max(0, free.width() - m.Left - m.Right);
            const int height = std::max(0, free.height() - m.Top - m.Bottom);
            switch (align) {
            // With free at 0,0 sized 200 x 100, margins of 2 and a height of 20, the control gets
            // 2,2 sized 196 x 20 and free then starts at 24.
            case alTop:
                widget->setGeometry(free.left() + m.Left, free.top() + m.Top, width, widget->height());
                free.setTop(free.top() + m.Top + widget->height() + m.Bottom);
                break;
            // QRect::bottom() is the last row inside, hence the + 1. With rows 0 to 99, margins of
            // 2 and a height of 20, the control starts at 78 and free ends at row 75.
            case alBottom:
                widget->setGeometry(free.left() + m.Left, free.bottom() + 1 - m.Bottom - widget->height(),
                                    width, widget->height());
                free.setBottom(free.bottom() - m.Bottom - widget->height() - m.Top);
                break;
            case alLeft:
                widget->setGeometry(free.left() + m.Left, free.top() + m.Top, widget->width(), height);
                free.setLeft(free.left() + m.Left + widget->width() + m.Right);
                break;
            case alRight:
                widget->setGeometry(free.right() + 1 - m.Right - widget->width(), free.top() + m.Top,
                                    widget->width(), height);
                free.setRight(free.right() - m.Right - widget->width() - m.Left);
                break;
            // The client leaves free unchanged, so several client controls lie on top of one
            // another.
            case alClient:
                widget->setGeometry(free.left() + m.Left, free.top() + m.Top, width, height);
                break;
            case alNone:
                break;
            }
        }
    }
}

// For example, without margins, a top strip 20 high, a left strip of 80 x 100 and a client hint of
// 200 x 150 give 280 x 170. The width of top and bottom strips does not count.
QSize TDockLayout::sizeHint() const
{
    // Strips add up along their direction; the client and the widest crossing strip set
    // the rest.
    int stripsWidth = 0;
    int stripsHeight = 0;
    int crossWidth = 0;
    int crossHeight = 0;
    for (const TDockItem& item : FItems) {
        const QWidget* widget = item.Item->widget();
        if (!TakesRoom(widget))
            continue;
        const TMargins& m = item.Margins;
        const int width = widget->width() + m.Left + m.Right;
        const int height = widget->height() + m.Top + m.Bottom;
        switch (item.Align) {
        case alTop:
        case alBottom:
            stripsHeight += height;
            break;
        case alLeft:
        case alRight:
            stripsWidth += width;
            crossHeight = std::max(crossHeight, height);
            break;
        case alClient:
            // The client's present size is just a result of the last layout, so its own hint is
            // used; strips are measured at the size they keep.
            crossWidth = std::max(crossWidth, item.Item->sizeHint().width() + m.Left + m.Right);
            crossHeight = std::max(crossHeight, item.Item->sizeHint().height() + m.Top + m.Bottom);
            break;
        case alNone:
            break;
        }
    }
    const QMargins margins = contentsMargins();
    return {stripsWidth + crossWidth + margins.left() + margins.right(),
            stripsHeight + crossHeight + margins.top() + margins.bottom()};
}

QSize TDockLayout::minimumSize() const
{
    // Leaves the children out, so that a window can be made smaller than its docked controls need.
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), margins.top() + margins.bottom()};
}

Qt::Orientations TDockLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

TDockControl::TDockControl(QWidget& self) : FSelf(self) {}

TDockControl::~TDockControl()
{
    // The watcher's callback holds this object, so it must not outlive it. The QPointer is null if
    // the widget has already deleted the watcher.
    delete FWatcher;
}

void TDockControl::SetAlign(TAlign value)
{
    if (value == FAlign)
        return;
    FAlign = value;
    if (!FWatcher && value != alNone)
        FWatcher = new TParentWatcher(FSelf, [this] { Attach(); });
    Attach();
}

void TDockControl::Attach()
{
    if (FAlign == alNone) {
        // Looks up the layout directly, because Of() would create one just to undock from it.
        if (auto* layout =
                qobject_cast<TDockLayout*>(FSelf.parentWidget() ? FSelf.parentWidget()->layout() : nullptr))
            layout->SetAlign(&FSelf, alNone);
        return;
    }
    // Without a parent this does nothing yet; the watcher calls again once there is one.
    if (TDockLayout* layout = TDockLayout::Of(FSelf.parentWidget()))
        layout->SetAlign(&FSelf, FAlign, FMargins);
}

void TDockControl::Realign()
{
    if (FAlign == alNone || !FSelf.parentWidget())
        return;
    if (auto* layout = qobject_cast<TDockLayout*>(FSelf.parentWidget()->layout()))
        layout->Realign();
}

int TDockControl::Width() const
{
    return FSelf.width();
}

void TDockControl::SetWidth(int value)
{
    // The new width lasts for a left, right or undocked control; for the others Realign() sets it
    // back to what the parent leaves.
    FSelf.resize(value, FSelf.height());
    Realign();
}

int TDockControl::Height() const
{
    return FSelf.height();
}

void TDockControl::SetHeight(int value)
{
    FSelf.resize(FSelf.width(), value);
    Realign();
}

void TDockControl::SetMargins(const TMargins& value)
{
    if (value == FMargins)
        return;
    // An undocked control just keeps the margins; they apply when it docks and already count in
    // the outer sizes.
    FMargins = value;
    if (FAlign != alNone)
        Attach();
}

int TDockControl::OuterWidth() const
{
    return FMargins.Left + FSelf.width() + FMargins.Right;
}

static TMargins MarginsOf(const QWidget& control)
{
    const auto* dock = dynamic_cast<const TDockControl*>(&control);
    return dock ? dock->Margins() : TMargins{};
}

int TextControlWidth(const QWidget& control, const QFont& font, const QString& text, int indent, int extra)
{
    const QFontMetrics metrics(font);
    const TMargins margins = MarginsOf(control);
    return margins.Left + indent + metrics.horizontalAdvance(text) + metrics.horizontalAdvance(u'R') + extra +
           margins.Right;
}

int HeightDifference(const QWidget& a, const QWidget& b)
{
    return a.height() - b.height();
}

int OuterWidth(const QWidget& control)
{
    const TMargins margins = MarginsOf(control);
    return margins.Left + control.width() + margins.Right;
}

void SetControlMargins(QWidget* control, int left, int top, int right, int bottom)
{
    // Checked before the cast, so a negative value throws for a plain widget as well.
    if (left < 0 || top < 0 || right < 0 || bottom < 0)
        throw Exception(QStringLiteral("Range check error"));
    if (auto* dock = dynamic_cast<TDockControl*>(control))
        dock->SetMargins(TMargins{left, top, right, bottom});
}

int OuterHeight(const QWidget& control)
{
    const TMargins margins = MarginsOf(control);
    return margins.Top + control.height() + margins.Bottom;
}
