/*
 * Keeps an ordered vector of object pointers and reports changes to it through NotifyObservers,
 * which also subscribes an owning list to observable items that enter and unsubscribes it from
 * those that leave. A removal is announced while the item is still in the vector, so its position
 * is looked up again afterwards. FUpdateLock holds back whole-list and item-change notices during
 * an update, and FUpdateCount tells EndUpdate whether one vnListModified has to stand in for them.
 */
#include "Kiv.System.Collections.h"

#include "Kiv.System.Rtti.h"
#include "Kiv.System.ScopeExit.h"

#include <algorithm>
#include <utility>

TKivObjectListBase::TKivObjectListBase() = default;

TKivObjectListBase::TKivObjectListBase(bool ownsObjects) : FOwnsObjects(ownsObjects) {}

TKivObjectListBase::~TKivObjectListBase()
{
    FObservers.Clear();
    // The vector is emptied before the first item is freed, so an item whose destructor looks at
    // this list finds it empty rather than full of dangling pointers.
    for (TObject* item : std::exchange(FItems, {}))
        FreeItem(item);
}

void TKivObjectListBase::AddObserver(const TKivCollectionNotifyEvent& event)
{
    FObservers.Add(event);
}

void TKivObjectListBase::RemoveObserver(const TKivCollectionNotifyEvent& event)
{
    FObservers.Remove(event);
}

const QMetaObject* TKivObjectListBase::GetItemClass() const
{
    return FItemClass;
}

void TKivObjectListBase::SetItemClass(const QMetaObject* value)
{
    FItemClass = value;
}

// Compares addresses from the front, so a pointer held twice is reported at its first place.
int TKivObjectListBase::IndexOf(const TObject* item) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == item)
            return int(i);
    return -1;
}

TObject* TKivObjectListBase::GetItem(int index) const
{
    CheckListIndex(index, Count());
    return FItems[std::size_t(index)];
}

void TKivObjectListBase::BeginUpdate()
{
    if (FUpdateLock == 0) {
        FUpdateCount = 0;
        // Sent before the lock is raised, because with FUpdateLock above 0 NotifyObservers would
        // only count it.
        NotifyObservers(nullptr, vnBeginUpdate);
    }
    ++FUpdateLock;
}

void TKivObjectListBase::EndUpdate()
{
    if (FUpdateLock < 1)
        return;
    // Lowered first, since the notices below get through NotifyObservers only at lock 0. In a
    // nested update 2 becomes 1 and the call returns, leaving the count for the outermost
    // EndUpdate.
    --FUpdateLock;
    if (FUpdateLock > 0)
        return;
    if (FUpdateCount > 0) {
        NotifyObservers(nullptr, vnListModified);
        FUpdateCount = 0;
    }
    NotifyObservers(nullptr, vnEndUpdate);
}

int TKivObjectListBase::Add(TObject* item)
{
    FItems.push_back(item);
    // Taken before the observers run, as they may change the list: the answer is the place the
    // item got.
    const int index = Count() - 1;
    NotifyObservers(item, vnAdded);
    return index;
}

void TKivObjectListBase::Insert(int index, TObject* item)
{
    // One past the end is allowed and appends: with 3 items, 0 to 3 pass.
    CheckListIndex(index, Count() + 1);
    FItems.insert(FItems.begin() + index, item);
    NotifyObservers(item, vnAdded);
}

void TKivObjectListBase::PrepareToTake()
{
    Assert(FOwnsObjects, QStringLiteral("An owned item needs a list that owns its items"),
           "Kiv.System.Collections");
    // Room for one more before the item is taken, so the add cannot fail after it; grown
    // by doubling, or adding many items one by one would copy the list each time.
    if (FItems.size() == FItems.capacity())
        FItems.reserve(std::max<std::size_t>(8, FItems.capacity() * 2));
}

int TKivObjectListBase::Add(TOwned<TObject> item)
{
    PrepareToTake();
    return Add(item.release());
}

void TKivObjectListBase::Insert(int index, TOwned<TObject> item)
{
    CheckListIndex(index, Count() + 1);
    PrepareToTake();
    Insert(index, item.release());
}

void TKivObjectListBase::SetItem(int index, TOwned<TObject> item)
{
    CheckListIndex(index, Count());
    // A replacement needs room too: when an observer takes the old item out, the raw SetItem falls
    // back to Add.
    PrepareToTake();
    SetItem(index, item.release());
}

TObject* TKivObjectListBase::Extract(TObject* item)
{
    if (IndexOf(item) < 0)
        return nullptr;
    NotifyObservers(item, vnExtracted);
    const int index = IndexOf(item); // an observer may have moved it
    if (index >= 0)
        FItems.erase(FItems.begin() + index);
    return item;
}

int TKivObjectListBase::Remove(TObject* item)
{
    const int former = IndexOf(item);
    if (former < 0)
        return -1;
    NotifyObservers(item, vnRemoved);
    // A result of -1 means an observer already took the item out, so it must not be erased or
    // freed again here.
    const int index = IndexOf(item);
    if (index >= 0) {
        FItems.erase(FItems.begin() + index);
        FreeItem(item);
    }
    return former;
}

void TKivObjectListBase::Delete(int index)
{
    CheckListIndex(index, Count());
    TObject* item = FItems[std::size_t(index)];
    NotifyObservers(item, vnRemoved);
    const int current = IndexOf(item);
    if (current >= 0) {
        FItems.erase(FItems.begin() + current);
        FreeItem(item);
    }
    // Unlike Remove, a deletion also reports the list as changed as a whole.
    NotifyObservers(nullptr, vnListModified);
}

void TKivObjectListBase::Clear()
{
    BeginUpdate();
    // Closes the update even when an observer throws out of Delete; otherwise FUpdateLock would
    // stay raised and later whole-list notices would be held back.
    const TScopeExit update([this] { EndUpdate(); });
    // Erasing from the end shifts no other items. Clearing 3 items delivers three vnRemoved at
    // once and brings FUpdateCount to 6, two notices per Delete, which an outermost update turns
    // into a single vnListModified.
    while (Count() > 0)
        Delete(Count() - 1);
}

void TKivObjectListBase::SetItem(int index, TObject* item)
{
    CheckListIndex(index, Count());
    TObject* old = FItems[std::size_t(index)];
    // Without this, replacing an item by itself would free it and leave its dead pointer in the
    // list.
    if (old == item)
        return;
    NotifyObservers(old, vnRemoved);
    const int current = IndexOf(old);
    if (current < 0) {
        // An observer took the old item out meanwhile; the new one still enters the list.
        Add(item);
        return;
    }
    // The slot gets the new pointer before the old item is freed, so the list holds no dangling
    // entry while the old item's destructor runs.
    FItems[std::size_t(current)] = item;
    FreeItem(old);
    NotifyObservers(item, vnAdded);
}

void TKivObjectListBase::CopyFrom(const TKivObjectListBase& source)
{
    if (&source == this)
        return; // Clear() would empty the source before anything was copied
    BeginUpdate();
    const TScopeExit update([this] { EndUpdate(); });
    // Must come before the ownership flag changes: the old items are freed or merely dropped under
    // the flag they were held with.
    Clear();
    FOwnsObjects = source.FOwnsObjects;
    FItems.reserve(source.FItems.size());
    for (TObject* item : source.FItems) {
        if (!FOwnsObjects) {
            Add(item);
            continue;
        }
        const auto* reflected = dynamic_cast<const QObject*>(item);
        Assert(item == nullptr || reflected != nullptr, QStringLiteral("Only reflected items can be cloned"),
               "Kiv.System.Collections");
        TInstance clone = CloneObject(reflected);
        auto* owned = dynamic_cast<TObject*>(clone.get());
        Assert(clone == nullptr || owned != nullptr, QStringLiteral("A clone must be freed through Free()"),
               "Kiv.System.Collections");
        // Let go only after the cast has been checked; until then clone still holds the object if
        // the Assert throws.
        clone.release();
        Add(TOwned<TObject>(owned));
    }
}

void TKivObjectListBase::NotifyObservers(TObject* item, TKivCollectionNotification action)
{
    // Only an item entering or leaving is watched or let go; a change of one (the most
    // frequent call) needs no cast.
    if (FOwnsObjects && item && (action == vnAdded || action == vnRemoved || action == vnExtracted)) {
        // The cast needs a live object, which is why a removal is announced before the item is
        // freed.
        if (auto* observable = dynamic_cast<TNotifyPropertyChanged*>(item)) {
            const TPropertyChangedEvent handler(this, &TKivObjectListBase::ItemPropertyChanged);
            if (action == vnAdded)
                observable->AddObserver(handler);
            else if (action == vnRemoved || action == vnExtracted)
                observable->RemoveObserver(handler);
        }
    }
    // Items entering or leaving are delivered even during an update, so observers can drop a
    // pointer before it is freed. With the lock at 1, two adds and one property change deliver two
    // vnAdded and leave FUpdateCount at 3.
    if (FUpdateLock == 0 || action == vnAdded || action == vnRemoved || action == vnExtracted) {
        if (!FObservers.Call(decltype(FObservers)::TWalkRange::Snapshot, this, item, action))
            return; // an observer freed the list
    }
    if (FUpdateLock > 0)
        ++FUpdateCount;
}

void TKivObjectListBase::ItemPropertyChanged(TObject* sender, const QString&)
{
    // The property name is dropped: observers learn which item changed, not what changed in it.
    NotifyObservers(sender, vnModified);
}

void TKivObjectListBase::CopyProperties(const TObject* source)
{
    // A null source also gives a null list and so ends in the same exception.
    const auto* list = dynamic_cast<const TKivObjectListBase*>(source);
    if (!list)
        throw EInvalidCast(QStringLiteral("Invalid class typecast"));
    CopyFrom(*list);
}

void TKivObjectListBase::ExchangeItems(int index1, int index2)
{
    CheckListIndex(index1, Count());
    // Checked before the swap, so a bad second index leaves the order untouched.
    CheckListIndex(index2, Count());
    std::swap(FItems[std::size_t(index1)], FItems[std::size_t(index2)]);
    NotifyObservers(nullptr, vnListModified);
}

void TKivObjectListBase::ExchangeItemPairs(std::span<const std::pair<int, int>> pairs)
{
    CheckListIndexPairs(pairs, Count());
    if (pairs.empty())
        return;
    // Later pairs see the result of earlier ones: [A, B, C] with (0, 1) and (1, 2) becomes [B, A,
    // C], then [B, C, A].
    for (const auto& [index1, index2] : pairs)
        std::swap(FItems[std::size_t(index1)], FItems[std::size_t(index2)]);
    NotifyObservers(nullptr, vnListModified);
}

void TKivObjectListBase::SortItems(const std::function<bool(TObject*, TObject*)>& less)
{
    // less must be false for equal items, as std::stable_sort requires a strict ordering.
    std::stable_sort(FItems.begin(), FItems.end(), less);
    NotifyObservers(nullptr, vnListModified);
}

void RaiseListIndexError(int index)
{
    throw EListError(Format(QStringLiteral("List index out of bounds (%d)"), {index}));
}

bool ListIndexPairsInside(std::span<const std::pair<int, int>> pairs, int count) noexcept
{
    // One unsigned compare per index tells both ends, and the pass has no branch: it runs
    // as vector compares over the whole batch.
    unsigned outside = 0;
    // With count 5, index 4 passes and 5 fails, and -1 turns into 4294967295 and fails the same
    // compare. This relies on count not being negative. No pairs at all count as inside.
    for (const auto& [index1, index2] : pairs)
        outside |=
            unsigned(unsigned(index1) >= unsigned(count)) | unsigned(unsigned(index2) >= unsigned(count));
    return outside == 0;
}

void CheckListIndexPairs(std::span<const std::pair<int, int>> pairs, int count)
{
    if (ListIndexPairsInside(pairs, count))
        return;
    // Walked again only to name the first index outside.
    for (const auto& [index1, index2] : pairs) {
        CheckListIndex(index1, count);
        CheckListIndex(index2, count);
    }
}

void TKivObjectListBase::FreeItem(TObject* item) const
{
    // Does nothing for a list that does not own its items, so callers need not test the flag.
    if (FOwnsObjects)
        TObject::FreeObject(item);
}
