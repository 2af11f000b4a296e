// Destroy notifications: holders of plain references to objects they do not own learn,
// just before such an object is destroyed, that they must let go of it.
#pragma once

#include "Kiv.System.Method.h"

// Marks object as tracked: its destruction will be announced to every destroy observer.
// Marking twice keeps one mark. Any thread; nothing happens outside the module's life.
void RegisterSmartReference(const TObject* object);

// Registers a destroy observer, called with the dying object as sender whenever a tracked
// object is about to be destroyed; an equal handler is registered once. Any thread.
void AddDestroyObserver(const TNotifyEvent& event);

// Unregisters a destroy observer; an unknown handler is harmless. Any thread.
void RemoveDestroyObserver(const TNotifyEvent& event);

// Registers a handler that hears of target's destruction only, and marks target. One
// handler per object of the handler and target; a later one for the same pair is ignored.
// Any thread.
void AddTargetedDestroyObserver(const TObject* target, const TNotifyEvent& event);

// Unregisters every targeted handler bound to holder. Any thread.
void RemoveTargetedDestroyObservers(const TObject* holder);

// The announcement, made by TObject::Free() before any destruction step. For a tracked
// object: forgets its mark and its own handlers, then calls every other handler still
// registered and then the targeted handlers of the object, outside the lock, on the
// calling thread. A handler that throws does not
// stop the others nor the destruction. Never throws.
void NotifyObjectDestroying(TObject* object) noexcept;

// Module steps: initialization creates the registry, finalization drops it; from then on
// every operation above returns at once. Main thread.
void InitializeSmartReferences();
void FinalizeSmartReferences();
