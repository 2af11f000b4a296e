// What an observable object list announces, and the handler type its observers subscribe.
#pragma once

#include "Kiv.System.Method.h"

#include <cstdint>

enum TKivCollectionNotification : std::uint8_t
{
    vnAdded,        // the item entered the list
    vnRemoved,      // the item is leaving the list, and is freed when the list owns it
    vnExtracted,    // the item is leaving the list without being freed
    vnModified,     // a published property of an owned item changed
    vnListModified, // the list changed as a whole
    vnBeginUpdate,  // an outermost update began
    vnEndUpdate     // an outermost update ended
};

// Sender (always the list), Item (empty for whole-list notifications), Action.
using TKivCollectionNotifyEvent = TMethod<TObject*, TObject*, TKivCollectionNotification>;
