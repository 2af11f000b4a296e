/*
 * Stores binding records in hash buckets chosen by the source's key and looks them up by key and
 * member name. Adding appends to a bucket and removal keeps the order of the rest, so lookups read
 * a bucket backwards to meet the newest record first. The record count, the bucket table and the
 * generation number change together, and a record leaves its bucket before it is freed. Code that
 * runs while a record is being freed therefore finds a list that no longer holds it.
 */
#include "Kiv.Binding.Base.h"

#include <algorithm>

namespace {

// The key is compared as well as the name because one bucket can hold records of several sources.
bool SameMember(const TSourceBindInfo* item, const void* sourceKey, const QString& name)
{
    return item->SourceKey() == sourceKey &&
           (name.isEmpty() || item->SourcePropertyName().compare(name, Qt::CaseInsensitive) == 0);
}

} // namespace

const void* BindingKey(const QObject* object) noexcept
{
    // The TObject part of an object can lie at another address than its QObject part, so both
    // overloads must settle on the same one. A null object gives a null key.
    if (const auto* tracked = dynamic_cast<const TObject*>(object))
        return tracked;
    return object;
}

// The key is worked out once, while the source is alive; later comparisons use the stored address
// and never touch the source.
TSourceBindInfo::TSourceBindInfo(QObject* source, const QString& sourcePropertyName)
    : FSource(source), FSourceKey(BindingKey(source)), FSourcePropertyName(sourcePropertyName)
{}

bool TSourceBindInfo::References(const void* key) const
{
    return key == FSourceKey;
}

void TSourceBindInfo::ClearObjectReferences(const void*) {}

TSourceBindInfoHashList::TSourceBindInfoHashList(bool ownsObjects) : FOwnsObjects(ownsObjects)
{
    Reset();
}

TSourceBindInfoHashList::~TSourceBindInfoHashList()
{
    Clear();
}

void TSourceBindInfoHashList::Reset()
{
    FBits = InitialBits;
    FLists.clear();
    FLists.resize(std::size_t(1) << FBits);
}

void TSourceBindInfoHashList::Grow()
{
    // Bucket by bucket, each in order: the records of one source all come from one bucket,
    // so they keep the order they were added in.
    std::vector<std::vector<TSourceBindInfo*>> old(std::size_t(1) << (FBits + 1));
    // One more bit of the hash splits each bucket in two: records of bucket 5 of 256 go to bucket
    // 10 or 11 of 512.
    old.swap(FLists);
    ++FBits;
    for (const std::vector<TSourceBindInfo*>& bucket : old)
        for (TSourceBindInfo* item : bucket)
            FLists[std::size_t(BucketOf(item->SourceKey()))].push_back(item);
}

void TSourceBindInfoHashList::Add(TSourceBindInfo* item)
{
    // Growth comes before the insertion, since it changes the bucket index: with 256 records in
    // 256 buckets, the 257th first doubles the table to 512. At 2^30 buckets the table stops
    // growing and buckets just get longer.
    if (FCount >= BucketCount() && FBits < 30)
        Grow();
    FLists[std::size_t(BucketOf(item->SourceKey()))].push_back(item);
    ++FCount;
    ++FGeneration;
}

TSourceBindInfo* TSourceBindInfoHashList::Extract(TSourceBindInfo* item)
{
    // The item's own key selects the bucket, so the item must still be alive here.
    std::vector<TSourceBindInfo*>& bucket = FLists[std::size_t(BucketOf(item->SourceKey()))];
    const auto it = std::find(bucket.begin(), bucket.end(), item);
    if (it == bucket.end())
        return nullptr;
    bucket.erase(it);
    --FCount;
    ++FGeneration;
    return item;
}

void TSourceBindInfoHashList::Remove(TSourceBindInfo* item)
{
    if (Extract(item))
        FreeItem(item);
}

void TSourceBindInfoHashList::Clear()
{
    std::vector<std::vector<TSourceBindInfo*>> old;
    // The table is swapped out and replaced by an empty one before any record is freed, so a call
    // back into the list during the loop meets valid, empty buckets.
    old.swap(FLists);
    FCount = 0;
    Reset();
    for (const std::vector<TSourceBindInfo*>& bucket : old)
        for (TSourceBindInfo* item : bucket)
            FreeItem(item);
    ++FGeneration;
}

bool TSourceBindInfoHashList::Contains(const TSourceBindInfo* item) const
{
    return Contains(item->SourceKey(), item);
}

bool TSourceBindInfoHashList::Contains(const void* sourceKey, const TSourceBindInfo* item) const
{
    const std::vector<TSourceBindInfo*>& bucket = FLists[std::size_t(BucketOf(sourceKey))];
    return std::find(bucket.begin(), bucket.end(), item) != bucket.end();
}

void TSourceBindInfoHashList::FreeItem(TSourceBindInfo* item) const noexcept
{
    // A list that does not own its records only forgets them; freeing them is left to their owner.
    if (FOwnsObjects)
        item->Free();
}

void TSourceBindInfoHashList::DeleteAt(int bucket, std::size_t index)
{
    std::vector<TSourceBindInfo*>& items = FLists[std::size_t(bucket)];
    TSourceBindInfo* item = items[index];
    items.erase(items.begin() + std::ptrdiff_t(index));
    --FCount;
    ++FGeneration;
    FreeItem(item);
}

void TBindInfoList::RemoveReference(const void* key)
{
    // Walking down from the end keeps the remaining indexes valid after a deletion. The size is
    // read again at each step, so a bucket that shrinks while a record is freed is not read past
    // its end.
    for (int bucket = 0; bucket < BucketCount(); ++bucket)
        for (std::size_t i = FLists[std::size_t(bucket)].size(); i-- > 0;)
            if (i < FLists[std::size_t(bucket)].size() && FLists[std::size_t(bucket)][i]->References(key))
                DeleteAt(bucket, i);
}

void TBindInfoList::ClearObjectReferences(const void* key)
{
    // A record's clean-up writes a target property, whose observers may change the list,
    // even make it grow: the records are taken first, with their sources' keys, so that a
    // record freed meanwhile is recognised without being read.
    struct TTaken
    {
        const void* SourceKey;
        TSourceBindInfo* Item;
    };
    std::vector<TTaken> taken;
    taken.reserve(std::size_t(Count()));
    for (const std::vector<TSourceBindInfo*>& bucket : FLists)
        for (TSourceBindInfo* item : bucket)
            taken.push_back({item->SourceKey(), item});
    const std::uint64_t generation = FGeneration;
    // While the generation is unchanged no lookup is needed. After any change each record is
    // searched for by address first, and one that has left the list is skipped. Records added
    // meanwhile are not visited.
    for (const TTaken& record : taken)
        if (FGeneration == generation || Contains(record.SourceKey, record.Item))
            record.Item->ClearObjectReferences(key);
}

std::vector<TSourceBindInfo*> TBindInfoList::Filter(const void* sourceKey, const QString& name) const
{
    // The result is a separate vector, so the caller can walk it while the list changes, but the
    // records in it stay the list's.
    std::vector<TSourceBindInfo*> result;
    const std::vector<TSourceBindInfo*>& bucket = FLists[std::size_t(BucketOf(sourceKey))];
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
        if (SameMember(*it, sourceKey, name))
            result.push_back(*it);
    return result;
}

TSourceBindInfo* TBindInfoList::FindFirst(const void* sourceKey, const QString& name) const
{
    const std::vector<TSourceBindInfo*>& bucket = FLists[std::size_t(BucketOf(sourceKey))];
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
        if (SameMember(*it, sourceKey, name))
            return *it;
    return nullptr;
}
