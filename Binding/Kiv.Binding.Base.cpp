#include "Kiv.Binding.Base.h"

#include <algorithm>

namespace {

bool SameMember(const TSourceBindInfo* item, const void* sourceKey, const QString& name)
{
    return item->SourceKey() == sourceKey &&
           (name.isEmpty() || item->SourcePropertyName().compare(name, Qt::CaseInsensitive) == 0);
}

} // namespace

const void* BindingKey(const QObject* object) noexcept
{
    if (const auto* tracked = dynamic_cast<const TObject*>(object))
        return tracked;
    return object;
}

TSourceBindInfo::TSourceBindInfo(QObject* source, const QString& sourcePropertyName)
    : FSource(source), FSourceKey(BindingKey(source)), FSourcePropertyName(sourcePropertyName)
{}

bool TSourceBindInfo::References(const void* key) const
{
    return key == FSourceKey;
}

void TSourceBindInfo::ClearObjectReferences(const void*) {}

TSourceBindInfoHashList::TSourceBindInfoHashList(bool ownsObjects) : FOwnsObjects(ownsObjects) {}

TSourceBindInfoHashList::~TSourceBindInfoHashList()
{
    Clear();
}

void TSourceBindInfoHashList::Add(TSourceBindInfo* item)
{
    FLists[item->Hash()].push_back(item);
    ++FGeneration;
}

TSourceBindInfo* TSourceBindInfoHashList::Extract(TSourceBindInfo* item)
{
    std::vector<TSourceBindInfo*>& bucket = FLists[item->Hash()];
    const auto it = std::find(bucket.begin(), bucket.end(), item);
    if (it == bucket.end())
        return nullptr;
    bucket.erase(it);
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
    for (std::vector<TSourceBindInfo*>& bucket : FLists) {
        std::vector<TSourceBindInfo*> items;
        items.swap(bucket);
        for (TSourceBindInfo* item : items)
            FreeItem(item);
    }
    ++FGeneration;
}

bool TSourceBindInfoHashList::Contains(const TSourceBindInfo* item) const
{
    const std::vector<TSourceBindInfo*>& bucket = FLists[item->Hash()];
    return std::find(bucket.begin(), bucket.end(), item) != bucket.end();
}

void TSourceBindInfoHashList::FreeItem(TSourceBindInfo* item) const noexcept
{
    if (FOwnsObjects)
        item->Free();
}

void TSourceBindInfoHashList::DeleteAt(int hash, std::size_t index)
{
    std::vector<TSourceBindInfo*>& bucket = FLists[hash];
    TSourceBindInfo* item = bucket[index];
    bucket.erase(bucket.begin() + std::ptrdiff_t(index));
    ++FGeneration;
    FreeItem(item);
}

void TBindInfoList::RemoveReference(const void* key)
{
    for (int hash = 0; hash < int(FLists.size()); ++hash)
        for (std::size_t i = FLists[hash].size(); i-- > 0;)
            if (i < FLists[hash].size() && FLists[hash][i]->References(key))
                DeleteAt(hash, i);
}

void TBindInfoList::ClearObjectReferences(const void* key)
{
    // A record's clean-up writes a target property, whose observers may change the list.
    for (const std::vector<TSourceBindInfo*>& bucket : FLists) {
        const std::vector<TSourceBindInfo*> items = bucket;
        const std::uint64_t generation = FGeneration;
        for (TSourceBindInfo* item : items)
            if (FGeneration == generation || Contains(item))
                item->ClearObjectReferences(key);
    }
}

std::vector<TSourceBindInfo*> TBindInfoList::Filter(const void* sourceKey, const QString& name) const
{
    std::vector<TSourceBindInfo*> result;
    const std::vector<TSourceBindInfo*>& bucket = FLists[TSourceBindInfo::HashOf(sourceKey)];
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
        if (SameMember(*it, sourceKey, name))
            result.push_back(*it);
    return result;
}

TSourceBindInfo* TBindInfoList::FindFirst(const void* sourceKey, const QString& name) const
{
    const std::vector<TSourceBindInfo*>& bucket = FLists[TSourceBindInfo::HashOf(sourceKey)];
    for (auto it = bucket.rbegin(); it != bucket.rend(); ++it)
        if (SameMember(*it, sourceKey, name))
            return *it;
    return nullptr;
}
