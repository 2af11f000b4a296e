// Handlers bound to an object, compared by (code, object): the event type of observers
// and destroy notifications, and the ordered subscriber list that walks them safely.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <vector>

// A member function bound to an object. Two handlers are equal when they name the same
// member function (same class, same member) of the same object, so one method bound to
// two objects gives two handlers. The object must be a TObject: that is the identity
// destroy notifications compare with. An empty handler is not assigned.
template <class... Args>
class TMethod
{
public:
    TMethod() noexcept = default;

    template <class C, class M>
    requires std::is_base_of_v<M, C> && std::is_base_of_v<TObject, C> TMethod(C* object,
                                                                              void (M::*method)(Args...))
    noexcept : FObject(object), FTarget(static_cast<M*>(object)), FClass(&typeid(M)), FInvoke(&Invoke<M>)
    {
        static_assert(sizeof(method) <= sizeof(TCode));
        std::memcpy(FCode.data(), &method, sizeof(method));
    }

    [[nodiscard]] bool Assigned() const noexcept { return FInvoke != nullptr; }
    // The object the handler is bound to.
    [[nodiscard]] TObject* Object() const noexcept { return FObject; }

    void operator()(Args... args) const { FInvoke(FTarget, FCode, args...); }

    friend bool operator==(const TMethod& a, const TMethod& b) noexcept
    {
        if (a.FObject != b.FObject || a.FCode != b.FCode)
            return false;
        if (a.FClass == b.FClass)
            return true;
        return a.FClass && b.FClass && *a.FClass == *b.FClass;
    }

private:
    // Itanium member function pointers are two words; the bytes are the method's identity.
    using TCode = std::array<unsigned char, 2 * sizeof(void*)>;

    template <class M>
    static void Invoke(void* target, const TCode& code, Args... args)
    {
        void (M::*method)(Args...) = nullptr;
        std::memcpy(&method, code.data(), sizeof(method));
        (static_cast<M*>(target)->*method)(args...);
    }

    TObject* FObject = nullptr;
    void* FTarget = nullptr; // FObject as the class that declares the method
    const std::type_info* FClass = nullptr;
    void (*FInvoke)(void*, const TCode&, Args...) = nullptr;
    TCode FCode{};
};

// The plain event: it carries the sender only.
using TNotifyEvent = TMethod<TObject*>;

// Ordered subscribers without duplicates. Handlers may add and remove handlers, or free
// the list's owner, while a walk is under way: removed entries are blanked and compacted
// after the outermost walk, so no remaining handler is skipped and no removed one is
// called. Not thread-safe: one thread at a time, like the objects that own such lists.
template <class... Args>
class TMethodList
{
public:
    using TEvent = TMethod<Args...>;

    TMethodList() = default;
    TMethodList(const TMethodList&) = delete;
    TMethodList& operator=(const TMethodList&) = delete;
    ~TMethodList()
    {
        for (TWalk* walk = FWalks; walk; walk = walk->Outer)
            walk->Destroyed = true;
    }

    // Appends event unless an equal handler is present; answers whether it was added.
    bool Add(const TEvent& event)
    {
        for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
            if (*it == event)
                return false;
        FItems.push_back(event);
        return true;
    }

    void Remove(const TEvent& event)
    {
        RemoveIf([&](const TEvent& item) { return item == event; });
    }

    // Removes every handler bound to object.
    void RemoveObject(const TObject* object)
    {
        RemoveIf([&](const TEvent& item) { return item.Object() == object; });
    }

    void Clear()
    {
        RemoveIf([](const TEvent&) { return true; });
    }

    [[nodiscard]] bool Contains(const TEvent& event) const
    {
        for (const TEvent& item : FItems)
            if (item == event)
                return true;
        return false;
    }

    [[nodiscard]] std::size_t Count() const noexcept { return FItems.size() - FBlanks; }

    // How a walk treats handlers added while it runs.
    enum class TWalkRange
    {
        WithAdded, // they are called in the same walk
        Snapshot   // only the handlers present when the walk began are called
    };

    // Calls the handlers in subscription order. An exception of a handler ends the walk
    // and propagates. Answers false when a handler destroyed the list (and with it its
    // owner): the caller must then return without touching its members.
    bool Call(TWalkRange range, Args... args)
    {
        TWalk walk{false, FWalks};
        FWalks = &walk;
        struct TEndWalk
        {
            TMethodList& List;
            TWalk& Walk;
            ~TEndWalk()
            {
                if (!Walk.Destroyed)
                    List.EndWalk(Walk);
            }
        } endWalk{*this, walk};
        const std::size_t end = FItems.size();
        for (std::size_t i = 0; i < (range == TWalkRange::WithAdded ? FItems.size() : end); ++i) {
            const TEvent event = FItems[i]; // the handler may change the list
            if (!event.Assigned())
                continue;
            event(args...);
            if (walk.Destroyed)
                return false;
        }
        return true;
    }

private:
    struct TWalk
    {
        bool Destroyed;
        TWalk* Outer;
    };

    template <class Pred>
    void RemoveIf(Pred pred)
    {
        for (std::size_t i = FItems.size(); i-- > 0;) {
            if (!FItems[i].Assigned() || !pred(FItems[i]))
                continue;
            if (FWalks) {
                FItems[i] = TEvent();
                ++FBlanks;
            } else {
                FItems.erase(FItems.begin() + std::ptrdiff_t(i));
            }
        }
    }

    void EndWalk(TWalk& walk)
    {
        FWalks = walk.Outer;
        if (FWalks || FBlanks == 0)
            return;
        std::erase_if(FItems, [](const TEvent& item) { return !item.Assigned(); });
        FBlanks = 0;
    }

    std::vector<TEvent> FItems;
    std::size_t FBlanks = 0; // blanked entries awaiting compaction
    TWalk* FWalks = nullptr; // innermost walk under way, linked to the outer ones
};
