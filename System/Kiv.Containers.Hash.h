// A keyed container built as a fixed-depth 256-way hash tree: four levels of slot arrays,
// each level spreading keys with its own rotation, and leaf lists kept in order of
// addition. Nodes exist only along the paths of added keys and live until Clear.
#pragma once

#include "Kiv.Containers.Base.h"

#include <memory>

class THashNode;

// The slot (0 to 255) of key in a node of level (0 to 3): each UTF-16 unit is combined by
// exclusive or into a 16-bit value rotated left by 2 × (level + 1) bits first; the slot is
// the low 8 bits. An empty key gives 0.
[[nodiscard]] int KeyHash(const QString& key, int level) noexcept;

class THashContainer : public TIndexedContainer
{
public:
    // An owning container frees its items on Remove, Clear and destruction.
    explicit THashContainer(bool ownsObjects);
    ~THashContainer() override;

    [[nodiscard]] int GetCount() const override { return FCount; }
    // Adds item under its key; duplicates are not looked for.
    void Add(TIndexableObject* item) override;
    bool Remove(TIndexableObject* item) override;
    void Clear() override;
    [[nodiscard]] TIndexableObject* GetFirst(const QString& key) const override;
    // Null also when item is null or not held.
    [[nodiscard]] TIndexableObject* GetNext(const TIndexableObject* item) const override;
    // Order: by slot path, then by order of addition.
    void ForEach(TContainerProc proc, void* data, bool& cont) override;
    void ForEach(const TContainerMethod& method, void* data, bool& cont) override;

private:
    std::unique_ptr<THashNode> FHashList; // root, level 0
    int FCount = 0;
};
