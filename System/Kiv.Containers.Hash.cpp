/*
 * Stores items in a four-level tree with 256 slots per node. At each level KeyHash turns the whole
 * key into a slot number, and the four slots lead to a leaf list, where the exact key is compared.
 * Nodes and leaves are made by Add on first use and stay until Clear; lookups make none. Add,
 * Remove and GetNext derive the path from the item's current key, so a key must not change while
 * its item is held.
 */
#include "Kiv.Containers.Hash.h"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace {

constexpr int LeafLevel = 3;

using TVisit = std::function<void(TIndexableObject*, bool&)>;

// A leaf: the items whose four slots are the same, in order of addition.
class TListNode
{
public:
    explicit TListNode(bool ownsObjects) : FOwnsObjects(ownsObjects) {}
    TListNode(const TListNode&) = delete;
    TListNode& operator=(const TListNode&) = delete;
    ~TListNode() { Clear(); }

    void Add(TIndexableObject* item) { FList.push_back(item); }

    bool Remove(TIndexableObject* item)
    {
        for (auto it = FList.begin(); it != FList.end(); ++it)
            if (*it == item) {
                FList.erase(it);
                if (FOwnsObjects)
                    TObject::FreeObject(item);
                return true;
            }
        return false;
    }

    void Clear()
    {
        std::vector<TIndexableObject*> items;
        // The list is emptied before the items are freed, so a destructor that calls back into
        // this leaf finds nothing in it.
        items.swap(FList);
        if (FOwnsObjects)
            for (TIndexableObject* item : items)
                TObject::FreeObject(item);
    }

    // The first item from position from on whose key is exactly key.
    [[nodiscard]] TIndexableObject* FindFrom(const QString& key, std::size_t from) const
    {
        for (std::size_t i = from; i < FList.size(); ++i)
            if (FList[i]->GetKeyValue() == key)
                return FList[i];
        return nullptr;
    }

    [[nodiscard]] TIndexableObject* Next(const TIndexableObject* item) const
    {
        for (std::size_t i = 0; i < FList.size(); ++i)
            if (FList[i] == item)
                return FindFrom(item->GetKeyValue(), i + 1);
        return nullptr;
    }

    void ForEach(const TVisit& visit, bool& cont)
    {
        // A copy, so a callback that adds or removes items cannot invalidate the walk.
        const std::vector<TIndexableObject*> items = FList;
        // Items added to this leaf during the walk are not visited by it.
        for (TIndexableObject* item : items) {
            visit(item, cont);
            if (!cont)
                return;
        }
    }

private:
    std::vector<TIndexableObject*> FList;
    bool FOwnsObjects;
};

} // namespace

class THashNode
{
public:
    THashNode(bool ownsObjects, int level) : FOwnsObjects(ownsObjects), FLevel(level) {}

    [[nodiscard]] bool OwnsObjects() const noexcept { return FOwnsObjects; }

    void Add(TIndexableObject* item)
    {
        const int slot = KeyHash(item->GetKeyValue(), FLevel);
        TChild& child = FItemLists[static_cast<std::size_t>(slot)];
        if (FLevel < LeafLevel) {
            if (!child.Node)
                child.Node = std::make_unique<THashNode>(FOwnsObjects, FLevel + 1);
            child.Node->Add(item);
        } else {
            if (!child.Leaf)
                child.Leaf = std::make_unique<TListNode>(FOwnsObjects);
            child.Leaf->Add(item);
        }
    }

    // The leaf on key's path, null when a node on it was never made.
    [[nodiscard]] TListNode* Leaf(const QString& key) const
    {
        const TChild& child = FItemLists[static_cast<std::size_t>(KeyHash(key, FLevel))];
        if (FLevel < LeafLevel)
            return child.Node ? child.Node->Leaf(key) : nullptr;
        return child.Leaf.get();
    }

    void ForEach(const TVisit& visit, bool& cont)
    {
        // Goes in slot order, so only items within one leaf come in order of addition. cont is
        // passed by reference, so a stop in a leaf ends the loop at each level above it.
        for (TChild& child : FItemLists) {
            if (child.Node)
                child.Node->ForEach(visit, cont);
            else if (child.Leaf)
                child.Leaf->ForEach(visit, cont);
            if (!cont)
                return;
        }
    }

private:
    struct TChild
    {
        std::unique_ptr<THashNode> Node; // levels 0 to 2
        std::unique_ptr<TListNode> Leaf; // level 3
    };

    std::array<TChild, 256> FItemLists;
    bool FOwnsObjects;
    int FLevel;
};

// Rotates a 16-bit value left by 2, 4, 6 or 8 bits for levels 0 to 3 before XORing in each UTF-16
// unit, then keeps the low byte. The differing rotations let one level separate keys that meet at
// another. For "AB" at level 0, 0x41 rotates to 0x104 and XOR 0x42 gives 0x146, slot 70; level 3
// gives 0x4142, slot 66. An empty key gives slot 0.
int KeyHash(const QString& key, int level) noexcept
{
    const int rotation = 2 * (level + 1);
    std::uint16_t value = 0;
    for (const QChar unit : key) {
        value = static_cast<std::uint16_t>((value << rotation) | (value >> (16 - rotation)));
        value ^= unit.unicode();
    }
    return value & 0xFF;
}

THashContainer::THashContainer(bool ownsObjects) : FHashList(std::make_unique<THashNode>(ownsObjects, 0)) {}

// Defined here because unique_ptr needs the complete THashNode to destroy it; the leaves'
// destructors free the items when the container owns them.
THashContainer::~THashContainer() = default;

void THashContainer::Add(TIndexableObject* item)
{
    Assert(item != nullptr, QStringLiteral("Assertion failure"), "Kiv.Containers.Hash");
    FHashList->Add(item);
    ++FCount;
}

bool THashContainer::Remove(TIndexableObject* item)
{
    if (!item)
        return false;
    TListNode* leaf = FHashList->Leaf(item->GetKeyValue());
    if (!leaf || !leaf->Remove(item))
        return false;
    --FCount;
    return true;
}

void THashContainer::Clear()
{
    // The old tree goes after the container is already empty, so an item's destructor
    // never sees it half cleared.
    std::unique_ptr<THashNode> old =
        std::exchange(FHashList, std::make_unique<THashNode>(FHashList->OwnsObjects(), 0));
    // Zeroed before the old tree is freed, so anything an item's destructor adds is counted with
    // the new tree.
    FCount = 0;
    old.reset();
}

TIndexableObject* THashContainer::GetFirst(const QString& key) const
{
    const TListNode* leaf = FHashList->Leaf(key);
    return leaf ? leaf->FindFrom(key, 0) : nullptr;
}

TIndexableObject* THashContainer::GetNext(const TIndexableObject* item) const
{
    if (!item)
        return nullptr;
    const TListNode* leaf = FHashList->Leaf(item->GetKeyValue());
    return leaf ? leaf->Next(item) : nullptr;
}

void THashContainer::ForEach(TContainerProc proc, void* data, bool& cont)
{
    if (proc)
        FHashList->ForEach([proc, data](TIndexableObject* item, bool& c) { proc(item, data, c); }, cont);
}

void THashContainer::ForEach(const TContainerMethod& method, void* data, bool& cont)
{
    // Capturing method by reference is enough, as the walk ends before this call returns.
    if (method.Assigned())
        FHashList->ForEach([&method, data](TIndexableObject* item, bool& c) { method(item, data, c); }, cont);
}
