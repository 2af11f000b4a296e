/*
 * Checks the key hash and the container built on it: where keys land, the order of items with
 * equal keys, removal, ownership and walks. Borrowing containers get items that live on the stack,
 * while owning ones get items made with new; a counter of live items shows what was freed. A walk
 * hands its callback the item, an untyped data pointer and a flag that the callback clears to
 * stop, and the callback may be a plain function or a bound method.
 */
#include "Kiv.Containers.Hash.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// An item that counts how many of its kind are alive, so ownership shows.
class TKeyed : public TIndexableObject
{
public:
    // Without a counter the item is simply not counted, which suits tests where ownership is not
    // the point.
    explicit TKeyed(QString key, int* alive = nullptr) : FKey(std::move(key)), FAlive(alive)
    {
        if (FAlive)
            ++*FAlive;
    }
    ~TKeyed() override
    {
        if (FAlive)
            --*FAlive;
    }
    QString GetKeyValue() const override { return FKey; }

private:
    QString FKey;
    // Belongs to the test and must outlive the item, because the destructor still writes to it.
    int* FAlive;
};

struct THashCase
{
    // UTF-16 units, so a case can hold a unit above 0xFF exactly as the hash sees it.
    const char16_t* Key;
    int Level;
    int Slot;
};

void PrintTo(const THashCase& c, std::ostream* os)
{
    *os << '"' << QString::fromUtf16(c.Key).toStdString() << "\" level " << c.Level << " -> " << c.Slot;
}

class KeyHashSlots : public ::testing::TestWithParam<THashCase>
{};

// Walks collect what they visit into the vector passed as Data.
void Collect(TIndexableObject* item, void* data, bool& /*cont*/)
{
    // The cast is unchecked: ForEach must be given the address of a vector of exactly this type.
    // The flag is left alone, so the walk runs to its end.
    static_cast<std::vector<TIndexableObject*>*>(data)->push_back(item);
}

void StopAtThird(TIndexableObject* item, void* data, bool& cont)
{
    auto* seen = static_cast<std::vector<TIndexableObject*>*>(data);
    // Stored before the flag is cleared, so a walk that stops correctly leaves three items, not
    // two.
    seen->push_back(item);
    if (seen->size() == 3)
        cont = false;
}

class TWalker : public TObject
{
public:
    void Visit(TIndexableObject* item, void* data, bool& cont)
    {
        // The tests pass the walker itself as data, so a lost or mixed-up pointer shows here.
        EXPECT_EQ(data, this);
        ++FVisits;
        // The set drops repeats while FVisits counts them, so together they show that each key
        // came exactly once.
        FKeys.insert(item->KeyValue());
        if (FVisits == FStopAt)
            cont = false;
    }
    // The count is already 1 at the first comparison, so -1 never matches and the walk is not
    // stopped.
    int FStopAt = -1;
    int FVisits = 0;
    std::set<QString> FKeys;
};

} // namespace

TEST_P(KeyHashSlots, SpreadsKeysPerLevel)
{
    EXPECT_EQ(KeyHash(QString::fromUtf16(GetParam().Key), GetParam().Level), GetParam().Slot);
}

// "ab" = 97, 98: level 0 rotates 97 by 2 (388) then xor 98 = 486 -> 0xE6; level 3 rotates
// by 8 (0x6100) then xor 98 = 0x6162 -> 0x62. A unit above 0xFF carries its high byte into
// later rotations: U+0141 then "a" at level 3 gives 0x4101 ^ 0x61 = 0x4160 -> 0x60.
INSTANTIATE_TEST_SUITE_P(Cases, KeyHashSlots,
                         ::testing::Values(THashCase{u"", 0, 0}, THashCase{u"", 3, 0}, THashCase{u"a", 0, 97},
                                           THashCase{u"a", 1, 97}, THashCase{u"a", 2, 97},
                                           THashCase{u"a", 3, 97}, THashCase{u"ab", 0, 0xE6},
                                           THashCase{u"ab", 3, 0x62}, THashCase{u"\u0141a", 3, 0x60}));

TEST(HashContainerKeys, SameKeyItemsComeInOrderOfAddition)
{
    THashContainer container(false);
    TKeyed first(QStringLiteral("k"));
    TKeyed other(QStringLiteral("K"));
    TKeyed second(QStringLiteral("k"));
    container.Add(&first);
    // Put between the two "k" items, so following "k" with GetNext must pass it over.
    container.Add(&other);
    container.Add(&second);
    EXPECT_EQ(container.Count(), 3);
    EXPECT_EQ(container.GetFirst(QStringLiteral("k")), &first);
    EXPECT_EQ(container.GetNext(&first), &second);
    EXPECT_EQ(container.GetNext(&second), nullptr);
    EXPECT_EQ(container.GetItem(QStringLiteral("K")), &other) << "letter case counts";
    EXPECT_EQ(container.GetNext(nullptr), nullptr);
}

TEST(HashContainerKeys, KeysSharingALeafAreToldApart)
{
    // A one-unit key's slot is its low byte at every level, so "a" and U+0161 share a leaf.
    THashContainer container(false);
    TKeyed a(QStringLiteral("a"));
    TKeyed aHigh(QString(QChar(0x0161)));
    // 0x0161 ends in 0x61, which is 97, the code of "a". The test means nothing unless the two
    // really collide, so that is settled first.
    ASSERT_EQ(KeyHash(a.KeyValue(), 3), KeyHash(aHigh.KeyValue(), 3));
    // Added first, so it lies ahead of "a" in the leaf: GetFirst must compare whole keys and not
    // take the first item it meets.
    container.Add(&aHigh);
    container.Add(&a);
    EXPECT_EQ(container.GetFirst(QStringLiteral("a")), &a);
    EXPECT_EQ(container.GetNext(&aHigh), nullptr);
    EXPECT_EQ(container.GetFirst(QStringLiteral("b")), nullptr);
}

TEST(HashContainerKeys, EmptyContainerFindsNothing)
{
    THashContainer container(false);
    EXPECT_EQ(container.GetItem(QStringLiteral("x")), nullptr);
    EXPECT_EQ(container.GetItem(QString()), nullptr);
    EXPECT_EQ(container.Count(), 0);
}

TEST(HashContainerRemove, OnlyAHeldItemIsRemoved)
{
    int alive = 0;
    THashContainer container(true);
    auto* kept = new TKeyed(QStringLiteral("x"), &alive);
    auto* removed = new TKeyed(QStringLiteral("x"), &alive);
    container.Add(kept);
    container.Add(removed);
    // Has the key of two held items without being held itself, so removal must go by the object's
    // address and not by its key.
    TKeyed stranger(QStringLiteral("x"));
    TKeyed elsewhere(QStringLiteral("never added"));
    EXPECT_FALSE(container.Remove(&stranger));
    EXPECT_FALSE(container.Remove(&elsewhere));
    EXPECT_FALSE(container.Remove(nullptr));
    EXPECT_EQ(container.Count(), 2);
    EXPECT_EQ(container.GetNext(&stranger), nullptr) << "an item not held has no next";

    // The container deletes the object here, so the pointer must not be followed afterwards. The
    // counter falls from 2 to 1; the stranger was made without a counter and does not disturb it.
    EXPECT_TRUE(container.Remove(removed));
    EXPECT_EQ(alive, 1) << "an owned item is freed when removed";
    EXPECT_EQ(container.Count(), 1);
    EXPECT_EQ(container.GetFirst(QStringLiteral("x")), kept);
    EXPECT_EQ(container.GetNext(kept), nullptr);
}

TEST(HashContainerOwnership, ClearAndDestructionFreeOwnedItemsOnly)
{
    int alive = 0;
    {
        THashContainer owning(true);
        for (const char* key : {"a", "b", "a", "zz"})
            owning.Add(new TKeyed(QString::fromLatin1(key), &alive));
        // Clearing must free all four items, the repeated "a" included, and leave a container that
        // still takes new ones.
        owning.Clear();
        EXPECT_EQ(alive, 0);
        EXPECT_EQ(owning.Count(), 0);
        EXPECT_EQ(owning.GetFirst(QStringLiteral("a")), nullptr);
        owning.Add(new TKeyed(QStringLiteral("after"), &alive));
        EXPECT_EQ(owning.GetFirst(QStringLiteral("after"))->KeyValue(), QStringLiteral("after"));
    }
    EXPECT_EQ(alive, 0) << "destruction frees what is left";

    // Lives on the stack and counts as 1 by itself. If the borrowing container deleted it, on
    // Clear or on destruction, the count would drop.
    TKeyed held(QStringLiteral("a"), &alive);
    {
        THashContainer borrowing(false);
        borrowing.Add(&held);
        borrowing.Clear();
        borrowing.Add(&held);
    }
    EXPECT_EQ(alive, 1);
}

TEST(HashContainerWalk, VisitsEveryItemBySlotThenAddition)
{
    THashContainer container(false);
    // Level-0 slots: "a" 97 before "b" 98, whatever the order of addition.
    TKeyed b(QStringLiteral("b"));
    TKeyed a1(QStringLiteral("a"));
    TKeyed a2(QStringLiteral("a"));
    container.Add(&b);
    container.Add(&a1);
    container.Add(&a2);
    std::vector<TIndexableObject*> seen;
    bool cont = true;
    container.ForEach(&Collect, &seen, cont);
    EXPECT_TRUE(cont);
    EXPECT_EQ(seen, (std::vector<TIndexableObject*>{&a1, &a2, &b}));
}

TEST(HashContainerWalk, StopsRightAfterTheCallThatSaysSo)
{
    THashContainer container(true);
    // The keys "0" to "9" hash to ten different slots, 48 to 57, so this stop has to end the walk
    // across slots.
    for (int i = 0; i < 10; ++i)
        container.Add(new TKeyed(QString::number(i)));
    std::vector<TIndexableObject*> seen;
    bool cont = true;
    container.ForEach(&StopAtThird, &seen, cont);
    EXPECT_FALSE(cont);
    EXPECT_EQ(seen.size(), 3u);

    // Three items sharing one leaf stop inside the leaf as well.
    THashContainer sameKey(true);
    for (int i = 0; i < 5; ++i)
        sameKey.Add(new TKeyed(QStringLiteral("same")));
    // StopAtThird goes by the size of the vector: with three items left over, the next push would
    // make four and the test for three would never match.
    seen.clear();
    cont = true;
    sameKey.ForEach(&StopAtThird, &seen, cont);
    EXPECT_EQ(seen.size(), 3u);
}

TEST(HashContainerWalk, BoundMethodGetsTheDataAndMayStop)
{
    THashContainer container(true);
    for (const char* key : {"x", "y", "z"})
        container.Add(new TKeyed(QString::fromLatin1(key)));
    TWalker walker;
    bool cont = true;
    // The method is bound to its object here; the data pointer travels separately and happens to
    // be the same walker.
    container.ForEach(TContainerMethod(&walker, &TWalker::Visit), &walker, cont);
    EXPECT_EQ(walker.FVisits, 3);
    EXPECT_EQ(walker.FKeys,
              (std::set<QString>{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}));

    TWalker stopper;
    // Two of three items: the second visit clears the flag, and the third item must not be
    // reached.
    stopper.FStopAt = 2;
    cont = true;
    container.ForEach(TContainerMethod(&stopper, &TWalker::Visit), &stopper, cont);
    EXPECT_EQ(stopper.FVisits, 2);
    EXPECT_FALSE(cont);
}
