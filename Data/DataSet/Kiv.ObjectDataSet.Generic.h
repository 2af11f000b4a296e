// The object dataset over an observable object list: the list's changes and its items'
// property changes reach the records, and a list freed while shown is let go of.
// TDLObjectDataSet<T> gives typed access to a TKivObjectList<T>.
#pragma once

#include "Kiv.Data.DataLink.h"
#include "Kiv.ObjectDataSet.h"

#include "Kiv.System.Collections.h"

#include <QString>

#include <span>
#include <utility>
#include <vector>

// The list-bound half, the same for every item type. The list is never owned; it must be
// freed through Free() so that the dataset hears of it. Main thread only.
class TDLObjectListDataSet : public TBaseObjectDataSet
{
public:
    TDLObjectListDataSet();
    ~TDLObjectListDataSet() override;

    [[nodiscard]] TKivObjectListBase* GetItems() const { return FItems; }
    // Raises EDatabaseError "Cannot perform this operation on an open dataset" when open.
    void SetItems(TKivObjectListBase* list);

    [[nodiscard]] TObject* GetCurrent() const override;
    [[nodiscard]] const QMetaObject* GetItemClass() const override;
    void SetItemClass(const QMetaObject*) override {}
    // Each raises EDatabaseError "Unassigned Items property of TDLObjectDataSet" without
    // a list.
    void AddObject(TOwned<TObject> object) override;
    void InsertObject(int index, TOwned<TObject> object) override;
    void DeleteObject(int index) override;
    [[nodiscard]] TObject* GetObjectAt(int index) const override;
    [[nodiscard]] int GetObjectCount() const override;
    // Posts a pending edit, then swaps the objects at two 1-based record numbers. Their
    // records move with them when nothing else changed the list since it was read; else
    // the list's change reloads them all.
    // Raises EListError "List index out of bounds (<index>)" for a 0-based index outside.
    void Exchange(int recNo1, int recNo2) override;
    // Exchange for each pair of 1-based record numbers in turn, every number checked before
    // anything moves. Several pairs reach the list's observers as one change.
    void ExchangePairs(std::span<const std::pair<int, int>> recNoPairs);

protected:
    void CheckItems() const;
    void InternalOpen() override;
    [[nodiscard]] bool ListsInOrder(const std::vector<const TObject*>& objects) const override;

private:
    // Hears the dataset's own state changes, to run a refresh held back during an edit.
    class TStateLink : public TDataLink
    {
    public:
        explicit TStateLink(TDLObjectListDataSet* owner) : FOwner(owner) {}

    protected:
        void DataEvent(TDataEvent event, std::intptr_t info) override;

    private:
        TDLObjectListDataSet* FOwner; // the dataset that owns this link
    };

    // Sets FLocked for the dataset's own list changes.
    class TLock
    {
    public:
        explicit TLock(TDLObjectListDataSet* owner) : FOwner(owner) { FOwner->FLocked = true; }
        ~TLock() { FOwner->FLocked = false; }
        TLock(const TLock&) = delete;
        TLock& operator=(const TLock&) = delete;

    private:
        TDLObjectListDataSet* FOwner;
    };

    void ItemsChanged(TObject* list, TObject* item, TKivCollectionNotification action);
    void ItemPropertyChanged(TObject* sender, const QString& propertyName);
    void ObjectDestroyed(TObject* sender);
    void StateChanged();
    void CloseUpdateBrackets();
    void Subscribe(TObject* item);
    void Unsubscribe(TObject* item);
    void Detach();

    TKivObjectListBase* FItems = nullptr; // observed, not owned; dropped when it is destroyed
    bool FLocked = false;
    bool FRecordsMoved = false; // Exchange moved records the list has not announced yet
    bool FRefreshPending = false;
    int FUpdateDepth = 0;
    // The last exchange's pairs as list indexes, kept for the next: a move of many rows
    // would otherwise take a new block for them each time. As large as the largest move.
    std::vector<std::pair<int, int>> FPairs;
    TDataSource FStateSource; // declared before FStateLink, which leaves it first
    TStateLink FStateLink{this};
};

template <class T>
class TDLObjectDataSet : public TDLObjectListDataSet
{
public:
    [[nodiscard]] TKivObjectList<T>* Items() const { return static_cast<TKivObjectList<T>*>(GetItems()); }
    void SetItems(TKivObjectList<T>* list) { TDLObjectListDataSet::SetItems(list); }
    [[nodiscard]] T* Current() const { return dynamic_cast<T*>(GetCurrent()); }
};
