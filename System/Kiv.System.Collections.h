// Observable object lists: the ordered, usually owning lists in which the system keeps
// every collection of model objects, announcing each change to their observers.
#pragma once

#include "Kiv.System.Cloneable.h"
#include "Kiv.System.Collections.Common.h"
#include "Kiv.System.NotifyProperty.h"
#include "Kiv.System.ObjectList.h"

#include <QMetaObject>

#include <functional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

// List errors, e.g. "List index out of bounds (5)".
class EListError : public Exception
{
public:
    using Exception::Exception;
};

// Throws EListError "List index out of bounds (index)".
[[noreturn]] void RaiseListIndexError(int index);
// Throws EListError "List index out of bounds (index)" unless 0 <= index < count. Inline:
// a list's every access runs it, and only the raising part is a call.
inline void CheckListIndex(int index, int count)
{
    if (index < 0 || index >= count) [[unlikely]]
        RaiseListIndexError(index);
}
// CheckListIndex for both indexes of every pair, the first bad one named.
void CheckListIndexPairs(std::span<const std::pair<int, int>> pairs, int count);
// Whether 0 <= index < count for both indexes of every pair.
[[nodiscard]] bool ListIndexPairsInside(std::span<const std::pair<int, int>> pairs, int count) noexcept;

// "Invalid class typecast".
class EInvalidCast : public Exception
{
public:
    using Exception::Exception;
};

// An ordered list of objects that may own them: an owned item is freed through Free()
// when it leaves the list by removal or deletion, or with the list. Observers hear every
// change; an owning list also forwards its observable items' property changes as
// vnModified. Inside BeginUpdate/EndUpdate vnAdded, vnRemoved and vnExtracted arrive at
// once, vnModified and vnListModified are held back, and one vnListModified precedes the
// outermost vnEndUpdate when anything was announced. Observer exceptions propagate out
// of the operation that notified. Main thread, no lock.
class TKivObjectListBase : public TNotifyPropertyChanged, public IObjectList, public ICopyProperties
{
    Q_OBJECT

public:
    Q_INVOKABLE TKivObjectListBase();
    Q_INVOKABLE explicit TKivObjectListBase(bool ownsObjects);
    // Frees owned items without notifying anybody.
    ~TKivObjectListBase() override;

    using TNotifyPropertyChanged::AddObserver;
    using TNotifyPropertyChanged::RemoveObserver;
    // Collection observers, in subscription order without duplicates. The list does not
    // track their lifetimes: an observer unsubscribes before it is destroyed.
    void AddObserver(const TKivCollectionNotifyEvent& event);
    void RemoveObserver(const TKivCollectionNotifyEvent& event);

    // The class of the items; null stands for TObject, the root of every item class.
    [[nodiscard]] virtual const QMetaObject* GetItemClass() const;
    virtual void SetItemClass(const QMetaObject* value);

    [[nodiscard]] bool OwnsObjects() const noexcept { return FOwnsObjects; }
    // Items already in the list keep the subscriptions they got when added.
    void SetOwnsObjects(bool value) noexcept { FOwnsObjects = value; }

    [[nodiscard]] int Count() const noexcept { return int(FItems.size()); }
    [[nodiscard]] int IndexOf(const TObject* item) const;
    // Throws EListError for an index out of range.
    [[nodiscard]] TObject* GetItem(int index) const override;
    [[nodiscard]] int GetCount() const override { return Count(); }
    // The items in their order, for readers that walk them all; valid until the list changes.
    [[nodiscard]] std::span<TObject* const> Objects() const noexcept { return FItems; }

    void BeginUpdate();
    // An unbalanced call is ignored.
    void EndUpdate();

    // The raw forms hand the list an item it owns or not, as OwnsObjects says; they serve
    // lists that do not own their items and the reflection that fills lists by name.
    int Add(TObject* item) override;
    void Insert(int index, TObject* item);
    // The owning forms, for lists that own their items (EAssertionFailed otherwise): the
    // list takes the item only once nothing can fail any more, so an item that cannot
    // enter (an index out of range, say) is freed rather than lost.
    int Add(TOwned<TObject> item);
    void Insert(int index, TOwned<TObject> item);
    void SetItem(int index, TOwned<TObject> item);
    // Answers the item, or null when it is not in the list (then nothing is announced).
    TObject* Extract(TObject* item);
    // Answers the index the item had, or -1 when it is not in the list (nothing announced).
    int Remove(TObject* item);
    void Delete(int index) override;
    void Clear() override;
    // Replaces the item at index: vnRemoved for the old item (freed when owned), then
    // vnAdded for the new one, so no observer keeps a freed item.
    void SetItem(int index, TObject* item) override;
    // Makes this list a copy of source: its ownership flag, and clones of its items when
    // it owns them (else the same items). Copying a list onto itself changes nothing.
    void CopyFrom(const TKivObjectListBase& source);

    // The single point every notification passes through; descendants that keep state
    // in step with their items override it and call this one.
    virtual void NotifyObservers(TObject* item, TKivCollectionNotification action);
    // Forwards an owned item's property change as vnModified.
    virtual void ItemPropertyChanged(TObject* sender, const QString& propertyName);
    // CopyFrom(source); throws EInvalidCast when source is not an object list.
    void CopyProperties(const TObject* source) override;

protected:
    void ExchangeItems(int index1, int index2);
    // ExchangeItems for each pair in turn, every index checked before anything moves; one
    // vnListModified for them all.
    void ExchangeItemPairs(std::span<const std::pair<int, int>> pairs);
    // Puts the items in the order less gives (equal items keep theirs), then vnListModified.
    void SortItems(const std::function<bool(TObject*, TObject*)>& less);

private:
    // Checks that the list owns its items and makes room for one more without failing.
    void PrepareToTake();
    void FreeItem(TObject* item) const;

    std::vector<TObject*> FItems; // owned when FOwnsObjects, freed through Free()
    bool FOwnsObjects = true;
    const QMetaObject* FItemClass = nullptr;
    TMethodList<TObject*, TObject*, TKivCollectionNotification> FObservers;
    int FUpdateLock = 0;  // depth of nested updates
    int FUpdateCount = 0; // notifications made while the update was open
};

// Typed access to a TKivObjectListBase of T (T or its descendants). ItemClass is always T
// or a class derived from it.
template <class T>
class TKivObjectList : public TKivObjectListBase
{
    static_assert(std::is_base_of_v<TObject, T>);

public:
    TKivObjectList() { SetItemClass(ClassOfT()); }
    explicit TKivObjectList(bool ownsObjects) : TKivObjectListBase(ownsObjects) { SetItemClass(ClassOfT()); }

    // Null when the item at index is not a T (a foreign item added through IObjectList).
    [[nodiscard]] T* Items(int index) const { return dynamic_cast<T*>(GetItem(index)); }
    void SetItems(int index, T* item) { SetItem(index, item); }
    void SetItems(int index, TOwned<T> item) { SetItem(index, TOwned<TObject>(std::move(item))); }

    int Add(T* item) { return TKivObjectListBase::Add(item); }
    void Insert(int index, T* item) { TKivObjectListBase::Insert(index, item); }
    int Add(TOwned<T> item) { return TKivObjectListBase::Add(TOwned<TObject>(std::move(item))); }
    void Insert(int index, TOwned<T> item)
    {
        TKivObjectListBase::Insert(index, TOwned<TObject>(std::move(item)));
    }
    T* Extract(T* item) { return static_cast<T*>(TKivObjectListBase::Extract(item)); }
    int Remove(T* item) { return TKivObjectListBase::Remove(item); }
    // Swaps two items, then vnListModified.
    void Exchange(int index1, int index2) { ExchangeItems(index1, index2); }
    // Orders the items by compare(a, b) (below 0: a first; equal items keep their order),
    // then vnListModified. Items that are not a T are passed as null.
    template <class Compare>
    void Sort(Compare compare)
    {
        SortItems(
            [&](TObject* a, TObject* b) { return compare(dynamic_cast<T*>(a), dynamic_cast<T*>(b)) < 0; });
    }

    // Ignores a class that does not derive from T.
    void SetItemClass(const QMetaObject* value) override
    {
        const QMetaObject* root = ClassOfT();
        if (value == root || (value && root && value->inherits(root)))
            TKivObjectListBase::SetItemClass(value);
    }

private:
    static const QMetaObject* ClassOfT()
    {
        if constexpr (std::is_base_of_v<QObject, T>)
            return &T::staticMetaObject;
        else
            return nullptr;
    }
};
