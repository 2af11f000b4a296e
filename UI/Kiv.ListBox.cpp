/*
 * Implements a single-selection list that reports each resize to an optional handler once Qt has
 * handled it.
 */
#include "Kiv.ListBox.h"

TKivListBox::TKivListBox(QWidget* parent) : QListWidget(parent), TDockControl(static_cast<QWidget&>(*this))
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

TKivListBox::~TKivListBox() = default;

void TKivListBox::SetItemIndex(int value)
{
    // With three rows, 0 to 2 select; -1 and 3 clear the selection.
    if (value >= 0 && value < count()) {
        setCurrentRow(value, QItemSelectionModel::ClearAndSelect);
        return;
    }
    setCurrentRow(-1, QItemSelectionModel::Clear);
}

void TKivListBox::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    if (FOnResize.Assigned())
        FOnResize(this);
}
