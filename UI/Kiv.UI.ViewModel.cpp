/*
 * Holds the title and selection of view models and keeps a list's selection in step with its
 * items. A change can start at the list, through SetSelected, or at an item, whose announcement
 * ItemPropertyChanged turns into the same call. FSelecting marks the stretch in which the list
 * itself writes the items.
 */
#include "Kiv.UI.ViewModel.h"

#include "Kiv.System.ScopeExit.h"

#include <utility>

TViewModel::TViewModel() = default;

TViewModel::~TViewModel() = default;

void TViewModel::SetTitle(const QString& value)
{
    SetAndNotify(FTitle, value, QStringLiteral("Title"));
}

void TViewModel::SetSelected(bool value)
{
    SetAndNotify(FSelected, value, QStringLiteral("Selected"));
}

TViewModelList::TViewModelList() : TKivObjectList<TViewModel>(true) {}

TViewModelList::~TViewModelList() = default;

void TViewModelList::SetSelected(TViewModel* value)
{
    if (FSelected == value)
        return;
    FSelected = value;
    {
        // The items' own announcements must not re-enter the selection half-way.
        const bool outer = std::exchange(FSelecting, true);
        // Puts back the earlier value rather than false, so a nested call does not end the outer
        // call's guard.
        const TScopeExit restore([this, outer] { FSelecting = outer; });
        for (int i = 0; i < Count(); ++i)
            if (TViewModel* item = Items(i))
                item->SetSelected(item == value);
    }
    NotifyPropertyChanged(this, QStringLiteral("Selected"));
}

TViewModel* TViewModelList::FindSelected() const
{
    for (int i = 0; i < Count(); ++i)
        if (TViewModel* item = Items(i); item && item->Selected())
            return item;
    return nullptr;
}

void TViewModelList::NotifyObservers(TObject* item, TKivCollectionNotification action)
{
    TKivObjectList<TViewModel>::NotifyObservers(item, action);
    // Derived anew from the items' own flags, so an already selected item added to a list without
    // a selection becomes the selection.
    if (!FSelecting)
        SetSelected(FindSelected());
}

void TViewModelList::ItemPropertyChanged(TObject* sender, const QString& propertyName)
{
    TKivObjectList<TViewModel>::ItemPropertyChanged(sender, propertyName);
    if (FSelecting || propertyName.compare(QLatin1String("Selected"), Qt::CaseInsensitive) != 0)
        return;
    if (auto* item = dynamic_cast<TViewModel*>(sender); item && item->Selected() && IndexOf(item) >= 0)
        SetSelected(item);
}
