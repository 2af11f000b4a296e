// An event of a connection that statements raise on whatever thread runs them while the
// main thread sets or clears it: the raising thread copies the handler under a small
// lock and calls the copy with no lock held; setting the slot waits until the calls that
// other threads started through the old handler have returned, so the old handler's
// object may be freed as soon as the setter returns.
#pragma once

#include "Kiv.System.Method.h"
#include "Kiv.System.ThreadSafety.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <thread>
#include <vector>

template <class TEvent>
class TGuardedEventSlot
{
public:
    TGuardedEventSlot() = default;
    TGuardedEventSlot(const TGuardedEventSlot&) = delete;
    TGuardedEventSlot& operator=(const TGuardedEventSlot&) = delete;

    // Replaces the handler; returns once no other thread is inside a call through the
    // handler it replaced. A handler that sets its own slot does not wait for itself.
    TGuardedEventSlot& operator=(const TEvent& handler)
    {
        const TMutexLock lock(FLock);
        FHandler = handler;
        const std::uint64_t replaced = FGeneration++;
        const auto self = std::this_thread::get_id();
        // The wait takes the mutex itself, so the lock stays visible to the analysis.
        while (CallsStartedBefore(replaced, self))
            FDrained.wait(FLock);
        return *this;
    }

    [[nodiscard]] TEvent Get() const
    {
        const TMutexLock lock(FLock);
        return FHandler;
    }
    [[nodiscard]] bool Assigned() const { return Get().Assigned(); }

    // Calls the handler set now, if any; its errors reach the caller.
    template <class... Args>
    void operator()(Args&&... args)
    {
        TEvent handler;
        std::uint64_t generation = 0;
        {
            const TMutexLock lock(FLock);
            if (!FHandler.Assigned())
                return;
            handler = FHandler;
            generation = FGeneration;
            FCalls.push_back({generation, std::this_thread::get_id()});
        }
        struct TLeave
        {
            TGuardedEventSlot& Slot;
            std::uint64_t Generation;
            ~TLeave() { Slot.Leave(Generation); }
        } leave{*this, generation};
        handler(std::forward<Args>(args)...);
    }

private:
    struct TCall
    {
        std::uint64_t Generation;
        std::thread::id Thread;
    };

    // Another thread is inside a call through a handler of generation replaced or older.
    [[nodiscard]] bool CallsStartedBefore(std::uint64_t replaced, std::thread::id self) const REQUIRES(FLock)
    {
        return std::any_of(FCalls.begin(), FCalls.end(), [&](const TCall& call) {
            return call.Generation <= replaced && call.Thread != self;
        });
    }

    // The calling thread's call of generation has returned.
    void Leave(std::uint64_t generation) EXCLUDES(FLock)
    {
        const TMutexLock lock(FLock);
        const auto self = std::this_thread::get_id();
        const auto call = std::find_if(FCalls.begin(), FCalls.end(), [&](const TCall& c) {
            return c.Generation == generation && c.Thread == self;
        });
        if (call != FCalls.end())
            FCalls.erase(call);
        FDrained.notify_all();
    }

    mutable TMutex FLock;
    std::condition_variable_any FDrained;
    TEvent FHandler GUARDED_BY(FLock);
    std::uint64_t FGeneration GUARDED_BY(FLock) = 0; // grows with every set
    std::vector<TCall> FCalls GUARDED_BY(FLock);     // calls in progress
};
