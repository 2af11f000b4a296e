/*
 * Turns a mouse drag on the bar into a new size for the docked neighbour. The press finds the
 * neighbour through the parent's TDockLayout and records the start point and size; moves and the
 * release compute the size from these, and Resize applies it and realigns the layout. A non-null
 * FNeighbour marks a drag in progress; without one the mouse events go to QFrame.
 */
#include "Kiv.Splitter.h"

#include <QMouseEvent>

#include <algorithm>

TKivSplitter::TKivSplitter(QWidget* parent) : QFrame(parent), TDockControl(static_cast<QWidget&>(*this))
{
    // Square and set before SetAlign, which reads the thickness from it: 5 whichever way the bar
    // lay.
    resize(5, 5);
    SetAlign(alLeft);
}

TKivSplitter::~TKivSplitter() = default;

void TKivSplitter::SetAlign(TAlign value)
{
    if (value != alTop && value != alBottom && value != alLeft && value != alRight)
        return;
    // The bar keeps its thickness when it turns: docked left it was stretched to the
    // parent's height, which must not become its height docked at the top.
    const bool wasVertical = Align() == alLeft || Align() == alRight;
    const bool vertical = value == alLeft || value == alRight;
    const int thickness = wasVertical ? width() : height();
    if (vertical != wasVertical)
        resize(vertical ? thickness : width(), vertical ? height() : thickness);
    setCursor(vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    TDockControl::SetAlign(value);
}

int TKivSplitter::SizeAt(const QPoint& globalPos) const
{
    // Measured in global coordinates from the press, since the bar itself moves during the drag.
    // Docked right with a neighbour 200 wide, a drag 30 to the left gives 200 - (-30) = 230.
    const QPoint delta = globalPos - FDragStart;
    int size = FStartSize;
    switch (Align()) {
    case alLeft:
        size += delta.x();
        break;
    case alRight:
        size -= delta.x();
        break;
    case alTop:
        size += delta.y();
        break;
    case alBottom:
        size -= delta.y();
        break;
    default:
        break;
    }
    return std::max(size, 0);
}

void TKivSplitter::Resize(int size)
{
    if (!FNeighbour)
        return;
    if (Align() == alLeft || Align() == alRight)
        FNeighbour->resize(size, FNeighbour->height());
    else
        FNeighbour->resize(FNeighbour->width(), size);
    if (TDockLayout* layout = qobject_cast<TDockLayout*>(parentWidget() ? parentWidget()->layout() : nullptr))
        layout->Realign();
}

void TKivSplitter::mousePressEvent(QMouseEvent* event)
{
    const auto* layout = qobject_cast<TDockLayout*>(parentWidget() ? parentWidget()->layout() : nullptr);
    FNeighbour = event->button() == Qt::LeftButton && layout ? layout->NeighbourBefore(this) : nullptr;
    if (!FNeighbour)
        return QFrame::mousePressEvent(event);
    FDragStart = event->globalPosition().toPoint();
    FStartSize = Align() == alLeft || Align() == alRight ? FNeighbour->width() : FNeighbour->height();
    event->accept();
}

void TKivSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!FNeighbour)
        return QFrame::mouseMoveEvent(event);
    if (FResizeUpdate)
        Resize(SizeAt(event->globalPosition().toPoint()));
    event->accept();
}

void TKivSplitter::mouseReleaseEvent(QMouseEvent* event)
{
    if (!FNeighbour)
        return QFrame::mouseReleaseEvent(event);
    // With live resizing off, this is the drag's only resize.
    Resize(SizeAt(event->globalPosition().toPoint()));
    // Cleared before OnMoved fires, so the handler runs with the drag already over.
    FNeighbour = nullptr;
    event->accept();
    if (FOnMoved.Assigned())
        FOnMoved(this);
}
