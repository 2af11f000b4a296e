// A doubly linked double-ended queue of objects with constant-time operations at both
// ends, announcing each item that enters or leaves. The task lists of the thread queues
// stand on it.
#pragma once

#include "Kiv.System.Collections.Common.h"
#include "Kiv.System.SysUtils.h"

// Not thread-safe: callers lock around it. With OwnsValues, an item that is removed (not
// extracted) is freed, and so is every item still held when the deque is destroyed; the
// deque then owns what is pushed into it.
class TDeque : public TObject
{
public:
    explicit TDeque(bool ownsValues);
    ~TDeque() override;

    void PushBack(TObject* item);
    void PushFront(TObject* item);

    // Unlink the item at that end and hand it out (never freed); null when empty.
    [[nodiscard]] TObject* ExtractFront();
    [[nodiscard]] TObject* ExtractBack();

    // Unlink the item at that end, freeing it when the deque owns its values; nothing
    // when empty.
    void RemoveFront();
    void RemoveBack();

    // RemoveFront until empty.
    void Clear();

    [[nodiscard]] int Count() const noexcept { return FCount; }
    [[nodiscard]] bool OwnsValues() const noexcept { return FOwnsValues; }

    // Called for each item added, removed or extracted, with the deque as sender.
    TKivCollectionNotifyEvent OnValueNotify;

protected:
    // Calls OnValueNotify, then frees a removed item when the deque owns its values.
    virtual void Notify(TObject* item, TKivCollectionNotification action);

private:
    struct TDequeItem
    {
        TDequeItem* FNext;
        TDequeItem* FPrev;
        TObject* FData;
    };

    // Links a new node for item at the front or the back and announces it.
    void Link(TObject* item, bool front);
    // Unlinks the node at the front or the back and answers its item; the deque is not empty.
    TObject* Unlink(bool front) noexcept;

    TDequeItem* FFront = nullptr; // owned nodes, linked to FBack
    TDequeItem* FBack = nullptr;
    int FCount = 0;
    const bool FOwnsValues;
};
