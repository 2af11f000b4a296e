// Bind-info records keyed by their source and the hash list that spreads them over 256
// buckets by the source's address, so finding one source's records never depends on how
// many bindings exist. Shared by the property binding and the action binding.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

// The identity under which an object is bound and announced: its TObject part when it has
// one (the address destroy notifications hand over), else the QObject itself.
[[nodiscard]] const void* BindingKey(const QObject* object) noexcept;
[[nodiscard]] inline const void* BindingKey(const TObject* object) noexcept
{
    return object;
}

// One binding record keyed by its source. The source is not owned.
class TSourceBindInfo : public TObject
{
public:
    TSourceBindInfo(QObject* source, const QString& sourcePropertyName);

    [[nodiscard]] QObject* Source() const noexcept { return FSource; }
    [[nodiscard]] const void* SourceKey() const noexcept { return FSourceKey; }
    [[nodiscard]] const QString& SourcePropertyName() const noexcept { return FSourcePropertyName; }
    [[nodiscard]] int Hash() const noexcept { return HashOf(FSourceKey); }
    // The bucket of every record of the object with that key. Allocators hand out objects
    // at fixed strides, so the address is mixed (Fibonacci hashing) and the top eight bits
    // taken: objects at any spacing spread over every bucket.
    [[nodiscard]] static int HashOf(const void* key) noexcept
    {
        return int((std::uint64_t(std::uintptr_t(key)) * 0x9E3779B97F4A7C15ull) >> 56);
    }

    // True when the object with that key is the source.
    [[nodiscard]] virtual bool References(const void* key) const;
    // Lets go of what the record took from the object with that key; nothing here.
    virtual void ClearObjectReferences(const void* key);

private:
    QObject* FSource;
    const void* FSourceKey;
    QString FSourcePropertyName;
};

// 256 buckets of records. An owning list frees its records through Free() when they are
// removed or when it goes. Main thread, no lock.
class TSourceBindInfoHashList : public TObject
{
public:
    explicit TSourceBindInfoHashList(bool ownsObjects = true);
    ~TSourceBindInfoHashList() override;

    void Add(TSourceBindInfo* item);
    // Takes the item out without freeing it; null when it is not in the list.
    TSourceBindInfo* Extract(TSourceBindInfo* item);
    // Takes the item out and frees it when the list owns it.
    void Remove(TSourceBindInfo* item);
    void Clear();

    [[nodiscard]] bool Contains(const TSourceBindInfo* item) const;
    [[nodiscard]] const std::vector<TSourceBindInfo*>& Bucket(int hash) const { return FLists[hash]; }
    // Moves on with every addition and removal: a caller holding records across calls
    // that may change the list sees whether it must check them again.
    [[nodiscard]] std::uint64_t Generation() const noexcept { return FGeneration; }

protected:
    void FreeItem(TSourceBindInfo* item) const noexcept;
    // Deletes the record at index of its bucket.
    void DeleteAt(int hash, std::size_t index);

    std::array<std::vector<TSourceBindInfo*>, 256> FLists;
    bool FOwnsObjects;
    std::uint64_t FGeneration = 0;
};

// The hash list with the lookups and clean-ups of the bindings.
class TBindInfoList : public TSourceBindInfoHashList
{
public:
    using TSourceBindInfoHashList::TSourceBindInfoHashList;

    // Deletes every record whose References() answers true for the key, newest first.
    virtual void RemoveReference(const void* key);
    // Lets every record drop what it took from the object with that key.
    virtual void ClearObjectReferences(const void* key);

    // The records of that very source whose member name equals name without regard to
    // case (every member for an empty name), the most recently added first.
    [[nodiscard]] std::vector<TSourceBindInfo*> Filter(const void* sourceKey, const QString& name) const;
    // The most recently added such record, or null.
    [[nodiscard]] TSourceBindInfo* FindFirst(const void* sourceKey, const QString& name) const;
};
