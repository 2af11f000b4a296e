// Bind-info records keyed by their source and the hash list that spreads them over buckets
// by the source's address, as many buckets as records (256 at least), so finding one
// source's records never depends on how many bindings exist. Shared by the property
// binding and the action binding.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QObject>
#include <QString>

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
    // The bucket of every record of the object with that key in a table of 2^bits buckets.
    // Allocators hand out objects at fixed strides, so the address is mixed (Fibonacci
    // hashing) and its top bits taken: objects at any spacing spread over every bucket.
    [[nodiscard]] static int HashOf(const void* key, int bits = 8) noexcept
    {
        return int((std::uint64_t(std::uintptr_t(key)) * 0x9E3779B97F4A7C15ull) >> (64 - bits));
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

// Buckets of records, 2^n of them: 256 at first, doubled whenever the records outnumber
// them, so a bucket holds about one record whatever the count. Growing keeps the records of
// one source in the order they were added. An owning list frees its records through Free()
// when they are removed or when it goes. Main thread, no lock.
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
    // Frees the records and goes back to 256 buckets.
    void Clear();

    [[nodiscard]] bool Contains(const TSourceBindInfo* item) const;
    // Whether the record is still in the list, for a record of that source that may have
    // been freed meanwhile: only its address is compared.
    [[nodiscard]] bool Contains(const void* sourceKey, const TSourceBindInfo* item) const;
    [[nodiscard]] int Count() const noexcept { return FCount; }
    [[nodiscard]] int BucketCount() const noexcept { return int(FLists.size()); }
    [[nodiscard]] const std::vector<TSourceBindInfo*>& Bucket(int index) const
    {
        return FLists[std::size_t(index)];
    }
    // The index of the bucket that holds the records of the source with that key.
    [[nodiscard]] int BucketOf(const void* sourceKey) const noexcept
    {
        return TSourceBindInfo::HashOf(sourceKey, FBits);
    }
    // Moves on with every addition and removal: a caller holding records across calls
    // that may change the list sees whether it must check them again.
    [[nodiscard]] std::uint64_t Generation() const noexcept { return FGeneration; }

protected:
    void FreeItem(TSourceBindInfo* item) const noexcept;
    // Deletes the record at index of the bucket.
    void DeleteAt(int bucket, std::size_t index);

    std::vector<std::vector<TSourceBindInfo*>> FLists;
    bool FOwnsObjects;
    std::uint64_t FGeneration = 0;

private:
    static constexpr int InitialBits = 8;

    void Reset();
    void Grow();

    int FBits = InitialBits;
    int FCount = 0;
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
