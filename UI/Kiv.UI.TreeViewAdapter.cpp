/*
 * Passes on the adapter's changes by three routes: structural changes go to the observers in
 * FObservers, caption and repaint requests go to the one event assigned for each, and changes in
 * the selection list become a "Selection" property change. The constructor subscribes to that list
 * and the destructor unsubscribes with an equal event.
 */
#include "Kiv.UI.TreeViewAdapter.h"

#include <algorithm>

TTreeViewAdapter::TTreeViewAdapter() : FSelection(new TKivObjectList<TObject>(false))
{
    FSelection->AddObserver(TKivCollectionNotifyEvent(this, &TTreeViewAdapter::SelectionChanged));
}

TTreeViewAdapter::~TTreeViewAdapter()
{
    FSelection->RemoveObserver(TKivCollectionNotifyEvent(this, &TTreeViewAdapter::SelectionChanged));
}

void TTreeViewAdapter::AddObserver(const TKivCollectionNotifyEvent& event)
{
    FObservers.push_back(event);
}

void TTreeViewAdapter::RemoveObserver(const TKivCollectionNotifyEvent& event)
{
    // An event that was never added is ignored.
    const auto it = std::find(FObservers.begin(), FObservers.end(), event);
    if (it != FObservers.end())
        FObservers.erase(it);
}

void TTreeViewAdapter::NotifyObservers(TObject* item, TKivCollectionNotification action)
{
    for (std::size_t i = 0; i < FObservers.size(); ++i) {
        const TKivCollectionNotifyEvent observer = FObservers[i];
        observer(this, item, action);
    }
}

void TTreeViewAdapter::DoTextChange(TObject* item)
{
    if (FOnTextChange.Assigned())
        FOnTextChange(this, item);
}

void TTreeViewAdapter::DoPaintNow(TObject* item)
{
    if (FOnPaintNow.Assigned())
        FOnPaintNow(this, item);
}

void TTreeViewAdapter::SelectionChanged(TObject*, TObject*, TKivCollectionNotification action)
{
    // Relies on the order of the enumeration: actions numbered above vnListModified announce
    // nothing.
    if (action <= vnListModified)
        NotifyPropertyChanged(QStringLiteral("Selection"));
}
