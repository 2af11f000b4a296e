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
    // Handlers that hear of one object only: by that object, then by the handler's object.
    std::unordered_map<const TObject*, std::unordered_map<const TObject*, TNotifyEvent>> Targeted;
    // The objects each handler's object hears of, to let go of them all at once.
    std::unordered_map<const TObject*, std::unordered_set<const TObject*>> TargetsOf;

    void ForgetHolder(const TObject* holder)
    {
        const auto it = TargetsOf.find(holder);
        if (it == TargetsOf.end())
            return;
        for (const TObject* target : it->second) {
            const auto handlers = Targeted.find(target);
            if (handlers == Targeted.end())
                continue;
            handlers->second.erase(holder);
            if (handlers->second.empty())
                Targeted.erase(handlers);
        }
        TargetsOf.erase(it);
    }

    void ForgetTarget(const TObject* target)
    {
        const auto it = Targeted.find(target);
        if (it == Targeted.end())
            return;
        for (const auto& entry : it->second) {
            const auto targets = TargetsOf.find(entry.first);
            if (targets == TargetsOf.end())
                continue;
            targets->second.erase(target);
            if (targets->second.empty())
                TargetsOf.erase(targets);
        }
        Targeted.erase(it);
    }

    [[nodiscard]] bool IsTargeted(const TObject* target, const TNotifyEvent& handler) const
    {
        const auto it = Targeted.find(target);
        if (it == Targeted.end())
            return false;
        const auto entry = it->second.find(handler.Object());
        return entry != it->second.end() && entry->second == handler;
    }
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

void AddTargetedDestroyObserver(const TObject* target, const TNotifyEvent& event)
{
    if (!target || !event.Object())
        return;
    RegisterSmartReference(target);
    const std::lock_guard lock(GLock);
    if (!GRegistry)
        return;
    if (GRegistry->Targeted[target].try_emplace(event.Object(), event).second)
        GRegistry->TargetsOf[event.Object()].insert(target);
}

void RemoveTargetedDestroyObservers(const TObject* holder)
{
    const std::lock_guard lock(GLock);
    if (GRegistry)
        GRegistry->ForgetHolder(holder);
}

void NotifyObjectDestroying(TObject* object) noexcept
{
    // An object marked on another thread was handed over through some synchronization, as
    // any shared object is, so its mark is seen here; the unmarked many return at once.
    if (!object || !object->FTracked.load(std::memory_order_relaxed))
        return;
    std::vector<TNotifyEvent> snapshot;
    std::vector<TNotifyEvent> targeted;
    {
        const std::lock_guard lock(GLock);
        object->FTracked.store(false, std::memory_order_relaxed);
        if (!GRegistry || GRegistry->Tracked.erase(object) == 0)
            return;
        GRegistry->Observers.Remove(object);
        GRegistry->ForgetHolder(object);
        snapshot = GRegistry->Observers.Snapshot();
        if (const auto it = GRegistry->Targeted.find(object); it != GRegistry->Targeted.end()) {
            targeted.reserve(it->second.size());
            for (const auto& entry : it->second)
                targeted.push_back(entry.second);
        }
    }
    const auto call = [object](const TNotifyEvent& handler) {
        try {
            handler(object);
        } catch (...) {
            // Runs at the start of a destruction, which must go on; the other holders
            // still have to let go of the object.
        }
    };
    for (const TNotifyEvent& handler : snapshot) {
        bool registered = false;
        {
            const std::lock_guard lock(GLock);
            registered = GRegistry && GRegistry->Observers.Contains(handler);
        }
        if (registered)
            call(handler);
    }
    for (const TNotifyEvent& handler : targeted) {
        bool registered = false;
        {
            const std::lock_guard lock(GLock);
            registered = GRegistry && GRegistry->IsTargeted(object, handler);
        }
        if (registered)
            call(handler);
    }
    const std::lock_guard lock(GLock);
    if (GRegistry)
        GRegistry->ForgetTarget(object);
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
