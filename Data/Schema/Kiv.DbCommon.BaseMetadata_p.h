// Helpers the schema item classes share for keeping their lists and children in step.
#pragma once

#include "Kiv.DbCommon.BaseMetadata.h"

// The list changes an item's holder announces: vnAdded to vnListModified.
[[nodiscard]] inline bool IsContentChange(TKivCollectionNotification action)
{
    return action != vnBeginUpdate && action != vnEndUpdate;
}

// Keeps the Owner of an item that enters or leaves one of owner's lists.
inline void TrackOwner(TObject* owner, TObject* item, TKivCollectionNotification action)
{
    // Most notifications are changes of an item: the cast is only for those that move one.
    if (action != vnAdded && action != vnRemoved && action != vnExtracted)
        return;
    auto* cloneable = dynamic_cast<TCloneableItem*>(item);
    if (!cloneable)
        return;
    if (action == vnAdded)
        cloneable->SetOwner(owner);
    else if (action == vnRemoved || action == vnExtracted)
        cloneable->SetOwner(nullptr);
}

// The list-property setters: the source's content replaces the list's (clones when the
// source owns its items).
template <class T>
void CopyListFrom(TKivObjectList<T>& list, const TKivObjectListBase* source)
{
    if (source)
        list.CopyFrom(*source);
}
