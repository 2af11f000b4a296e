#include "Kiv.System.SmartReferences.h"

#include <atomic>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

// Destroy observers by the object they are bound to; an object's entry goes with its
// last handler.
class TObserverList
{
public:
    void Add(const TNotifyEvent& observer)
    {
        std::vector<TNotifyEvent>& handlers = FMap[observer.Object()];
        for (const TNotifyEvent& handler : handlers)
            if (handler == observer)
                return;
        handlers.push_back(observer);
    }

    void Remove(const TNotifyEvent& observer)
    {
        const auto it = FMap.find(observer.Object());
        if (it == FMap.end())
            return;
        std::erase(it->second, observer);
        if (it->second.empty())
            FMap.erase(it);
    }

    void Remove(const TObject* object) { FMap.erase(object); }

    [[nodiscard]] bool Contains(const TNotifyEvent& observer) const
    {
        const auto it = FMap.find(observer.Object());
        if (it == FMap.end())
            return false;
        for (const TNotifyEvent& handler : it->second)
            if (handler == observer)
                return true;
        return false;
    }

    [[nodiscard]] std::vector<TNotifyEvent> Snapshot() const
    {
        std::size_t count = 0;
        for (const auto& entry : FMap)
            count += entry.second.size();
        std::vector<TNotifyEvent> all;
        all.reserve(count);
        for (const auto& entry : FMap)
            all.insert(all.end(), entry.second.begin(), entry.second.end());
        return all;
    }

private:
    std::unordered_map<const TObject*, std::vector<TNotifyEvent>> FMap;
};

struct TRegistry
{
    std::unordered_set<const TObject*> Tracked;
    TObserverList Observers;
};

// Constant-initialized and trivially destroyed, so objects freed during static
// destruction still find a usable lock.
std::mutex GLock;
TRegistry* GRegistry = nullptr; // guarded by GLock; null before start-up and after shut-down

} // namespace

void RegisterSmartReference(const TObject* object)
{
    if (!object)
        return;
    const std::lock_guard lock(GLock);
    if (!GRegistry)
        return;
    // An entry may be left by an object gone without Free() at the same address: the mark
    // is set whether or not the entry was there.
    GRegistry->Tracked.insert(object);
    object->FTracked.store(true, std::memory_order_relaxed);
}

void AddDestroyObserver(const TNotifyEvent& event)
{
    const std::lock_guard lock(GLock);
    if (GRegistry)
        GRegistry->Observers.Add(event);
}

void RemoveDestroyObserver(const TNotifyEvent& event)
{
    const std::lock_guard lock(GLock);
    if (GRegistry)
        GRegistry->Observers.Remove(event);
}

void NotifyObjectDestroying(TObject* object) noexcept
{
    // An object marked on another thread was handed over through some synchronization, as
    // any shared object is, so its mark is seen here; the unmarked many return at once.
    if (!object || !object->FTracked.load(std::memory_order_relaxed))
        return;
    std::vector<TNotifyEvent> snapshot;
    {
        const std::lock_guard lock(GLock);
        object->FTracked.store(false, std::memory_order_relaxed);
        if (!GRegistry || GRegistry->Tracked.erase(object) == 0)
            return;
        GRegistry->Observers.Remove(object);
        snapshot = GRegistry->Observers.Snapshot();
    }
    for (const TNotifyEvent& handler : snapshot) {
        bool registered = false;
        {
            const std::lock_guard lock(GLock);
            registered = GRegistry && GRegistry->Observers.Contains(handler);
        }
        if (!registered)
            continue;
        try {
            handler(object);
        } catch (...) {
            // Runs at the start of a destruction, which must go on; the other holders
            // still have to let go of the object.
        }
    }
}

void InitializeSmartReferences()
{
    const std::lock_guard lock(GLock);
    if (!GRegistry)
        GRegistry = new TRegistry;
}

void FinalizeSmartReferences()
{
    TRegistry* registry = nullptr;
    {
        const std::lock_guard lock(GLock);
        // Marks left on live objects only send their frees to the lock, which finds no
        // registry; the registry's entries may name objects gone without Free().
        registry = std::exchange(GRegistry, nullptr);
    }
    delete registry;
}
