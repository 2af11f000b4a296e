/*
 * Exercises a double-ended queue of object pointers: the order at both ends, who frees an item,
 * and what observers are told. Items count their own destruction in a variable of the test, and a
 * recording observer writes down each announcement, so frees and notifications can be compared
 * step by step. Removing frees an item if the deque owns it, while extracting hands it to the
 * caller.
 */
#include "Kiv.System.Deque.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// An item that counts how many of its kind have been freed.
class TItem : public TObject
{
public:
    // The counter is held by reference and must outlive the item, whose destructor still adds to
    // it.
    TItem(int id, int& freed) : Id(id), FFreed(freed) {}
    ~TItem() override { ++FFreed; }
    const int Id;

private:
    int& FFreed;
};

// Records every announcement as "<action> <id>".
class TNotifications : public TObject
{
public:
    void Notify(TObject* sender, TObject* item, TKivCollectionNotification action)
    {
        // Indexed by the action's value, so the order must match the enumeration: added, removed,
        // extracted.
        static const char* const Names[] = {"added", "removed", "extracted"};
        // Reads the item's Id, so the deque must announce a removal while the item is still alive.
        Log.push_back(std::string(action <= vnExtracted ? Names[action] : "other") + ' ' +
                      std::to_string(static_cast<TItem*>(item)->Id));
        LastSender = sender;
    }
    std::vector<std::string> Log;
    TObject* LastSender = nullptr;
};

int IdOf(TObject* item)
{
    // The test ids start at 1, so -1 cannot be mistaken for an item.
    return item ? static_cast<TItem*>(item)->Id : -1;
}

} // namespace

TEST(DequeEnds, PushAndExtractAtBothEnds)
{
    int freed = 0;
    TItem a(1, freed), b(2, freed), c(3, freed);
    // The items are local variables, so the deque must not own them; otherwise they would be
    // destroyed twice.
    TDeque deque(false);
    deque.PushBack(&b);
    deque.PushFront(&a);
    deque.PushBack(&c);
    EXPECT_EQ(deque.Count(), 3);
    EXPECT_EQ(IdOf(deque.ExtractFront()), 1);
    EXPECT_EQ(IdOf(deque.ExtractBack()), 3);
    EXPECT_EQ(IdOf(deque.ExtractBack()), 2);
    EXPECT_EQ(deque.Count(), 0);
    EXPECT_EQ(deque.ExtractFront(), nullptr);
    EXPECT_EQ(deque.ExtractBack(), nullptr);
    deque.PushFront(&a); // relinks cleanly after being emptied
    EXPECT_EQ(IdOf(deque.ExtractBack()), 1);
    EXPECT_EQ(freed, 0);
}

TEST(DequeEnds, RemovingFromAnEmptyDequeDoesNothing)
{
    TDeque deque(true);
    TNotifications notifications;
    deque.OnValueNotify = TKivCollectionNotifyEvent(&notifications, &TNotifications::Notify);
    deque.RemoveFront();
    deque.RemoveBack();
    deque.Clear();
    EXPECT_EQ(deque.Count(), 0);
    EXPECT_TRUE(notifications.Log.empty());
}

TEST(DequeOwnership, OwningDequeFreesRemovedItemsButNeverExtractedOnes)
{
    int freed = 0;
    // Declared outside the deque's scope because the deque's destructor still announces the items
    // it removes.
    TNotifications notifications;
    TItem* extracted = nullptr;
    {
        TDeque deque(true);
        deque.OnValueNotify = TKivCollectionNotifyEvent(&notifications, &TNotifications::Notify);
        for (int id = 1; id <= 5; ++id)
            deque.PushBack(new TItem(id, freed));
        // Takes 1 from the front and 5 from the back, two frees. Extracting 2 then frees nothing,
        // and the destructor removes 3 and 4, which brings the count to 4.
        deque.RemoveFront();
        deque.RemoveBack();
        EXPECT_EQ(freed, 2);
        extracted = static_cast<TItem*>(deque.ExtractFront());
        EXPECT_EQ(freed, 2);
        EXPECT_EQ(notifications.LastSender, &deque);
    } // destroying it removes the two items left
    EXPECT_EQ(freed, 4);
    EXPECT_EQ(notifications.Log,
              (std::vector<std::string>{"added 1", "added 2", "added 3", "added 4", "added 5", "removed 1",
                                        "removed 5", "extracted 2", "removed 3", "removed 4"}));
    ASSERT_NE(extracted, nullptr);
    EXPECT_EQ(extracted->Id, 2);
    // After extraction the caller owns the item, so the test frees it, and the fifth and last item
    // is counted.
    extracted->Free();
    EXPECT_EQ(freed, 5);
}

TEST(DequeOwnership, NonOwningDequeFreesNothing)
{
    int freed = 0;
    TItem a(1, freed), b(2, freed);
    {
        TDeque deque(false);
        deque.PushBack(&a);
        deque.PushBack(&b);
        deque.RemoveFront();
    }
    EXPECT_EQ(freed, 0);
}

TEST(DequeOwnership, RaisingObserverLosesNoOwnedItem)
{
    class TFailingObserver : public TObject
    {
    public:
        void Notify(TObject*, TObject*, TKivCollectionNotification action)
        {
            // Adding succeeds; only removals raise, so the three pushes below go through.
            if (action == vnRemoved)
                throw std::runtime_error("observer failed");
        }
    } observer;
    int freed = 0;
    {
        TDeque deque(true);
        deque.OnValueNotify = TKivCollectionNotifyEvent(&observer, &TFailingObserver::Notify);
        for (int id = 1; id <= 3; ++id)
            deque.PushBack(new TItem(id, freed));
        // The exception reaches the caller, yet the item is already unlinked and freed: one free,
        // two items left.
        EXPECT_THROW(deque.RemoveFront(), std::runtime_error);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(deque.Count(), 2);
    } // the destructor still frees the rest
    // The observer is still attached when the deque is destroyed, so the destructor has to get
    // past its exceptions to free both remaining items.
    EXPECT_EQ(freed, 3);
}
