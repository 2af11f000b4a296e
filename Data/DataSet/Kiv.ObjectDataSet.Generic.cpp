#include "Kiv.ObjectDataSet.Generic.h"

#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.SmartReferences.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

TDLObjectListDataSet::TDLObjectListDataSet()
{
    AddDestroyObserver(TNotifyEvent(this, &TDLObjectListDataSet::ObjectDestroyed));
    FStateSource.SetDataSet(this);
    FStateLink.SetDataSource(&FStateSource);
}

TDLObjectListDataSet::~TDLObjectListDataSet()
{
    RemoveDestroyObserver(TNotifyEvent(this, &TDLObjectListDataSet::ObjectDestroyed));
    FStateLink.SetDataSource(nullptr);
    Close();
    Detach();
}

void TDLObjectListDataSet::TStateLink::DataEvent(TDataEvent event, std::intptr_t info)
{
    TDataLink::DataEvent(event, info);
    if (event == deUpdateState)
        FOwner->StateChanged();
}

void TDLObjectListDataSet::SetItems(TKivObjectListBase* list)
{
    if (list == FItems)
        return;
    if (Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    CloseUpdateBrackets();
    Detach();
    FItems = list;
    if (FItems) {
        FItems->AddObserver(TKivCollectionNotifyEvent(this, &TDLObjectListDataSet::ItemsChanged));
        RegisterSmartReference(FItems);
    }
}

void TDLObjectListDataSet::Detach()
{
    if (!FItems)
        return;
    FItems->RemoveObserver(TKivCollectionNotifyEvent(this, &TDLObjectListDataSet::ItemsChanged));
    for (int i = 0; i < FItems->Count(); ++i)
        Unsubscribe(FItems->GetItem(i));
    FItems = nullptr;
}

void TDLObjectListDataSet::CloseUpdateBrackets()
{
    for (; FUpdateDepth > 0; --FUpdateDepth)
        EnableControls();
}

void TDLObjectListDataSet::ObjectDestroyed(TObject* sender)
{
    // The list is still whole here: its items can be let go of one by one.
    if (sender != FItems || !sender)
        return;
    CloseUpdateBrackets();
    Detach();
}

void TDLObjectListDataSet::Subscribe(TObject* item)
{
    if (auto* observable = dynamic_cast<INotifyPropertyChanged*>(item))
        observable->AddObserver(TPropertyChangedEvent(this, &TDLObjectListDataSet::ItemPropertyChanged));
}

void TDLObjectListDataSet::Unsubscribe(TObject* item)
{
    if (auto* observable = dynamic_cast<INotifyPropertyChanged*>(item))
        observable->RemoveObserver(TPropertyChangedEvent(this, &TDLObjectListDataSet::ItemPropertyChanged));
}

void TDLObjectListDataSet::CheckItems() const
{
    if (!FItems)
        DatabaseError(QStringLiteral("Unassigned Items property of TDLObjectDataSet"));
}

TObject* TDLObjectListDataSet::GetCurrent() const
{
    if (!FItems || FItems->Count() == 0)
        return nullptr;
    const int recNo = RecNo();
    return recNo >= 1 && recNo <= FItems->Count() ? FItems->GetItem(recNo - 1) : nullptr;
}

const QMetaObject* TDLObjectListDataSet::GetItemClass() const
{
    return FItems ? FItems->GetItemClass() : nullptr;
}

void TDLObjectListDataSet::AddObject(TOwned<TObject> object)
{
    CheckItems();
    const TLock lock(this);
    // A list that does not own its items is handed the object as it is, as before.
    if (FItems->OwnsObjects())
        FItems->Add(std::move(object));
    else
        FItems->Add(object.release());
}

void TDLObjectListDataSet::InsertObject(int index, TOwned<TObject> object)
{
    CheckItems();
    const TLock lock(this);
    if (FItems->OwnsObjects())
        FItems->Insert(index, std::move(object));
    else
        FItems->Insert(index, object.release());
}

void TDLObjectListDataSet::DeleteObject(int index)
{
    CheckItems();
    const TLock lock(this);
    FItems->Delete(index);
}

TObject* TDLObjectListDataSet::GetObjectAt(int index) const
{
    CheckItems();
    return FItems->GetItem(index);
}

int TDLObjectListDataSet::GetObjectCount() const
{
    CheckItems();
    return FItems->Count();
}

namespace {

// The base list's exchange of many pairs, which the dataset's typed lists do not publish.
struct TExchangeAccess : TKivObjectListBase
{
    using TKivObjectListBase::ExchangeItemPairs;
};

} // namespace

void TDLObjectListDataSet::Exchange(int recNo1, int recNo2)
{
    const std::pair<int, int> pair(recNo1, recNo2);
    ExchangePairs({&pair, 1});
}

void TDLObjectListDataSet::ExchangePairs(std::span<const std::pair<int, int>> recNoPairs)
{
    CheckItems();
    // A pending edit is posted to the object it belongs to before the objects move.
    if (Active() && State() != dsBrowse)
        CheckBrowseMode();
    const int count = FItems->Count();
    // Taken out while in use: an observer may exchange again before this one is done.
    std::vector<std::pair<int, int>> pairs = std::move(FPairs);
    const TScopeExit keep([this, &pairs]() noexcept { FPairs = std::move(pairs); });
    pairs.resize(recNoPairs.size());
    for (std::size_t i = 0; i < recNoPairs.size(); ++i)
        pairs[i] = {recNoPairs[i].first - 1, recNoPairs[i].second - 1};
    // Checked first, with the list's own error: records must not move for objects that stay.
    CheckListIndexPairs(pairs, count);
    if (ExchangeRecordPairs(pairs, count))
        FRecordsMoved = true;
    // Several pairs in a bracket, as a caller's own would hold them: an owner that waits for
    // a bracket's end (a design's script) hears of them so.
    const bool bracket = pairs.size() > 1;
    if (bracket)
        FItems->BeginUpdate();
    const TScopeExit endUpdate([this, bracket] {
        if (bracket && FItems)
            FItems->EndUpdate();
    });
    constexpr void (TKivObjectListBase::*exchange)(std::span<const std::pair<int, int>>) =
        &TExchangeAccess::ExchangeItemPairs;
    (FItems->*exchange)(pairs);
}

void TDLObjectListDataSet::InternalOpen()
{
    CheckItems();
    FRefreshPending = false;
    FRecordsMoved = false;
    TBaseObjectDataSet::InternalOpen();
    for (int i = 0; i < FItems->Count(); ++i)
        Subscribe(FItems->GetItem(i));
}

bool TDLObjectListDataSet::ListsInOrder(const std::vector<const TObject*>& objects) const
{
    if (!FItems)
        return false;
    const std::span<TObject* const> items = FItems->Objects();
    if (items.size() != objects.size())
        return false;
    // Both hold the same pointers, differing only in constness: compared as one block.
    static_assert(sizeof(TObject*) == sizeof(const TObject*));
    return items.empty() || std::memcmp(items.data(), objects.data(), items.size() * sizeof(TObject*)) == 0;
}

void TDLObjectListDataSet::ItemPropertyChanged(TObject* sender, const QString&)
{
    if (State() == dsBrowse)
        RefreshObject(sender);
    else
        ForgetRecordObjects();
}

void TDLObjectListDataSet::ItemsChanged(TObject*, TObject* item, TKivCollectionNotification action)
{
    const bool membership = action == vnAdded || action == vnRemoved || action == vnExtracted;
    if (membership)
        ForgetRecordObjects();
    if (item) {
        if (action == vnAdded) {
            Subscribe(item);
        } else if (action == vnRemoved || action == vnExtracted) {
            Unsubscribe(item);
            ObjectLeaving(item);
        }
    }
    // A bracket's own notifications change no item: what it held back arrives as one
    // vnListModified just before its close, so a bracket reloads the records once.
    if (action == vnBeginUpdate) {
        ++FUpdateDepth;
        DisableControls();
        return;
    }
    if (action == vnEndUpdate) {
        if (FUpdateDepth > 0) {
            --FUpdateDepth;
            EnableControls();
        }
        return;
    }
    if (FLocked || (membership && FUpdateDepth > 0))
        return;
    // Only this dataset's own exchanges may skip the reload: a list may announce other
    // changes of its items as a change of the whole list.
    const bool moved = std::exchange(FRecordsMoved, false) && action == vnListModified && !item;
    if (State() != dsBrowse)
        FRefreshPending = true;
    else if (action == vnModified && item)
        RefreshObject(item);
    else if ((action == vnRemoved || action == vnExtracted) && item)
        RefreshItemsWithout(item);
    else if (moved && RecordsFollowObjects())
        ResyncRecords();
    else
        RefreshItems();
}

void TDLObjectListDataSet::StateChanged()
{
    if (!FRefreshPending || FLocked || !Active() || State() != dsBrowse)
        return;
    FRefreshPending = false;
    RefreshItems();
}
