// An event of a connection that statements raise on whatever thread runs them while the
// main thread sets or clears it: the raising thread copies the handler under a small
// lock and calls the copy with no lock held; setting the slot waits until the calls that
// other threads started through the old handler have returned, so the old handler's
// object may be freed as soon as the setter returns.
#pragma once

#include "Kiv.System.Method.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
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
        std::unique_lock lock(FLock);
        FHandler = handler;
        const std::uint64_t replaced = FGeneration++;
        const auto self = std::this_thread::get_id();
        FDrained.wait(lock, [&] {
            return std::none_of(FCalls.begin(), FCalls.end(), [&](const TCall& call) {
                return call.Generation <= replaced && call.Thread != self;
            });
        });
        return *this;
    }

    [[nodiscard]] TEvent Get() const
    {
        std::lock_guard lock(FLock);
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
            std::lock_guard lock(FLock);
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
            ~TLeave()
            {
                std::lock_guard lock(Slot.FLock);
                const auto self = std::this_thread::get_id();
                const auto call = std::find_if(Slot.FCalls.begin(), Slot.FCalls.end(), [&](const TCall& c) {
                    return c.Generation == Generation && c.Thread == self;
                });
                if (call != Slot.FCalls.end())
                    Slot.FCalls.erase(call);
                Slot.FDrained.notify_all();
            }
        } leave{*this, generation};
        handler(std::forward<Args>(args)...);
    }

private:
    struct TCall
    {
        std::uint64_t Generation;
        std::thread::id Thread;
    };

    mutable std::mutex FLock;
    std::condition_variable FDrained;
    TEvent FHandler;               // guarded by FLock
    std::uint64_t FGeneration = 0; // guarded by FLock; grows with every set
    std::vector<TCall> FCalls;     // guarded by FLock; calls in progress
};
