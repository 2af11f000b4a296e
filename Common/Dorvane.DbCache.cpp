/*
 * Fills and clears the owned lists of remembered-database items and registers their classes. Both
 * list setters of TDbCacheItem go through CopyOwnedList, which refills the list the item already
 * holds with clones, so the list object stays the same and the source is only read.
 */
#include "Dorvane.DbCache.h"

#include "Kiv.System.Rtti.h"
#include "Kiv.System.ScopeExit.h"

#include <array>

namespace {

const std::array<const QMetaObject*, 4> Classes{&TDbItem::staticMetaObject, &TDbItemList::staticMetaObject,
                                                &TDbCacheItem::staticMetaObject, &TDbCache::staticMetaObject};

} // namespace

void TDbItem::SetEncryptionKey(const QString& value)
{
    // An equal value keeps the unresolved reference, so this comparison has to come before the
    // assignment.
    if (value != FEncryptionKey)
        FUnresolvedKey.clear();
    FEncryptionKey = value;
}

TDbCacheItem::TDbCacheItem() : FDbItems(MakeOwned<TDbItemList>()), FExtensions(MakeOwned<TExtensionListExt>())
{}

TDbCacheItem::~TDbCacheItem() = default;

void TDbCacheItem::SetDbItems(TKivObjectListBase* value)
{
    CopyOwnedList(*FDbItems, value);
}

void TDbCacheItem::SetExtensions(TKivObjectListBase* value)
{
    CopyOwnedList(*FExtensions, value);
}

void CopyOwnedList(TKivObjectListBase& target, const TKivObjectListBase* source)
{
    // Without this check, Clear would empty the source before it is copied.
    if (source == &target)
        return;
    target.BeginUpdate();
    const TScopeExit update([&target] { target.EndUpdate(); });
    target.Clear();
    if (!source)
        return;
    for (int i = 0; i < source->Count(); ++i) {
        // Clones even from a list that does not own its items, so nothing gets two owners.
        TInstance clone = CloneObject(dynamic_cast<const QObject*>(source->GetItem(i)));
        auto* item = dynamic_cast<TObject*>(clone.get());
        if (!item)
            continue;
        // The clone lets go before TOwned takes the item, so a single holder frees it.
        clone.release();
        target.Add(TOwned<TObject>(item));
    }
}

void InitializeDbCache()
{
    for (const QMetaObject* aClass : Classes)
        RegisterClass(aClass);
}

void FinalizeDbCache()
{
    for (const QMetaObject* aClass : Classes)
        UnregisterClass(aClass);
}
