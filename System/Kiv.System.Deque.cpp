/*
 * Every push goes through Link and every removal through Unlink, which keep the two end pointers,
 * the node links and the count in step. Notify runs only after that, so a handler sees the deque
 * already changed, and one that raises leaves a consistent list behind. Freeing removed items is
 * left to Notify.
 */
#include "Kiv.System.Deque.h"

TDeque::TDeque(bool ownsValues) : FOwnsValues(ownsValues) {}

TDeque::~TDeque()
{
    // Each removal unlinks its node before announcing, so a raising handler cannot stop
    // the deque from letting go of everything.
    while (FCount > 0) {
        try {
            Clear();
        } catch (...) {
        }
    }
}

void TDeque::PushBack(TObject* item)
{
    Link(item, false);
}

void TDeque::PushFront(TObject* item)
{
    Link(item, true);
}

void TDeque::Link(TObject* item, bool front)
{
    TDequeItem* node = new TDequeItem{front ? FFront : nullptr, front ? nullptr : FBack, item};
    // A reference to the end pointer itself, so the assignment below moves FFront or FBack. The
    // old end must be linked to the node before that; in an empty deque the opposite end takes the
    // node too.
    TDequeItem*& end = front ? FFront : FBack;
    if (end)
        (front ? end->FPrev : end->FNext) = node;
    else
        (front ? FBack : FFront) = node;
    end = node;
    ++FCount;
    Notify(item, vnAdded);
}

// Taking the last node clears the other end as well, so both ends are null together.
TObject* TDeque::Unlink(bool front) noexcept
{
    TDequeItem* node = front ? FFront : FBack;
    if (front) {
        FFront = node->FNext;
        if (FFront)
            FFront->FPrev = nullptr;
        else
            FBack = nullptr;
    } else {
        FBack = node->FPrev;
        if (FBack)
            FBack->FNext = nullptr;
        else
            FFront = nullptr;
    }
    TObject* item = node->FData;
    delete node;
    --FCount;
    return item;
}

TObject* TDeque::ExtractFront()
{
    if (!FFront)
        return nullptr;
    TObject* item = Unlink(true);
    Notify(item, vnExtracted);
    return item;
}

TObject* TDeque::ExtractBack()
{
    if (!FBack)
        return nullptr;
    TObject* item = Unlink(false);
    Notify(item, vnExtracted);
    return item;
}

void TDeque::RemoveFront()
{
    if (FFront)
        Notify(Unlink(true), vnRemoved);
}

void TDeque::RemoveBack()
{
    if (FBack)
        Notify(Unlink(false), vnRemoved);
}

// The count is read afresh each round, so items pushed by a handler meanwhile go too. A raising
// handler ends the loop with the rest still held.
void TDeque::Clear()
{
    while (FCount > 0)
        RemoveFront();
}

void TDeque::Notify(TObject* item, TKivCollectionNotification action)
{
    if (OnValueNotify.Assigned()) {
        // The item is already unlinked, so a raising handler must not cost an owned item.
        try {
            OnValueNotify(this, item, action);
        } catch (...) {
            if (action == vnRemoved && FOwnsValues)
                TObject::FreeObject(item);
            throw;
        }
    }
    if (action == vnRemoved && FOwnsValues)
        TObject::FreeObject(item);
}
