// Delayed, coalesced and repeated calls on the main thread. Each owner keeps one IAsync
// from CreateAsync(); stopping it, or releasing the last reference to it, cancels every
// call it asked for. Calls always run on the main thread from its event loop, never inside
// the request, and an exception from a call never reaches the loop.
#pragma once

#include "Kiv.System.Threads.h"

#include <QString>

#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <typeinfo>

enum TTaskOption : std::uint8_t
{
    toAlways,
    toIfNotQueued, // a DoAfter or DoLater whose call is already pending is dropped
};

// A closure compared by identity: copies of one closure are equal, two closures made from
// the same lambda are not.
template <class R>
class TThreadClosure
{
public:
    TThreadClosure() = default;
    template <class F>
    requires std::is_invocable_r_v<R, F&> &&
        (!std::is_same_v<std::decay_t<F>, TThreadClosure>)TThreadClosure(F&& function)
        : FFunction(std::make_shared<const std::function<R()>>(std::forward<F>(function)))
    {}

    R operator()() const { return (*FFunction)(); }
    explicit operator bool() const noexcept { return FFunction && *FFunction; }
    friend bool operator==(const TThreadClosure& a, const TThreadClosure& b) noexcept
    {
        return a.FFunction == b.FFunction;
    }

private:
    std::shared_ptr<const std::function<R()>> FFunction;
};

// A parameterless method bound to its object, compared by (method, object). Unlike the
// event handlers of Kiv.System.Method it may answer a value (the repeated calls answer
// whether to go on) and binds objects of any class.
template <class R>
class TThreadMethodOf
{
public:
    TThreadMethodOf() = default;
    template <class T>
    TThreadMethodOf(T* object, R (T::*method)())
        : FObject(object), FClass(&typeid(T)), FCall([object, method] { return (object->*method)(); })
    {
        static_assert(sizeof(method) <= sizeof(FCode));
        std::memcpy(FCode.data(), &method, sizeof(method));
    }

    R operator()() const { return FCall(); }
    explicit operator bool() const noexcept { return FObject != nullptr; }
    friend bool operator==(const TThreadMethodOf& a, const TThreadMethodOf& b) noexcept
    {
        return a.FObject == b.FObject && a.FCode == b.FCode &&
               (a.FClass == b.FClass || (a.FClass && b.FClass && *a.FClass == *b.FClass));
    }

private:
    const void* FObject = nullptr;
    const std::type_info* FClass = nullptr;
    std::array<unsigned char, 2 * sizeof(void*)> FCode{}; // the member pointer's bytes
    std::function<R()> FCall;
};

using TThreadProcedure = TThreadClosure<void>;
using TThreadBoolFunction = TThreadClosure<bool>;
using TThreadMethod = TThreadMethodOf<void>;
using TThreadBoolMethod = TThreadMethodOf<bool>;

// Delays are milliseconds. Thread, when given, owns the queued call: it is dropped if that
// thread object is destroyed first. Requests may come from any thread.
class IAsync
{
public:
    virtual ~IAsync() = default;

    // One call of proc as soon as the main thread's loop gets to it.
    virtual void DoLater(const TThreadProcedure& proc, TTaskOption taskOption = toAlways,
                         TThread* thread = nullptr) = 0;
    virtual void DoLater(const TThreadMethod& proc, TTaskOption taskOption = toAlways,
                         TThread* thread = nullptr) = 0;

    // One call of proc after delay milliseconds. The delay is timed, not waited out on a
    // worker, so a long delay holds up no other call.
    virtual void DoAfter(const TThreadProcedure& proc, std::uint32_t delay, TTaskOption taskOption = toAlways,
                         TThread* thread = nullptr) = 0;
    virtual void DoAfter(const TThreadMethod& proc, std::uint32_t delay, TTaskOption taskOption = toAlways,
                         TThread* thread = nullptr) = 0;

    // A call of proc every delay milliseconds (0 counts as 1), the first one delay after the
    // request, for as long as each call answers true. A call that raises counts as false. A
    // tick still waiting on the main thread makes the next one be skipped, never doubled.
    virtual void DoEvery(const TThreadBoolFunction& proc, std::uint32_t delay, TThread* thread = nullptr) = 0;
    virtual void DoEvery(const TThreadBoolMethod& proc, std::uint32_t delay, TThread* thread = nullptr) = 0;

    // The same as SetActive(false).
    virtual void StopAllTasks() = 0;

    // True while active and the service is not shutting down.
    [[nodiscard]] virtual bool GetActive() const = 0;
    // False cancels everything pending or repeating; true accepts requests again (what was
    // cancelled stays cancelled).
    virtual void SetActive(bool value) = 0;
};

// A new, active IAsync. The only way owners obtain one.
[[nodiscard]] std::shared_ptr<IAsync> CreateAsync();

// The delay divisor from the environment variable "KIV_ASYNC_FAST" (blanks trimmed): the
// number when it is a whole number above 1, else 1.
[[nodiscard]] int ReadAsyncFastFactor();

// delay divided by divisor (whole-number division, a result of 0 becoming 1); delay
// unchanged when it is 0 or the divisor is 1 or less.
[[nodiscard]] std::uint32_t ScaleAsyncDelay(std::uint32_t delay, int divisor) noexcept;

// Module steps: Initialize reads the divisor; Finalize stops every state and the repeat
// scheduler. Main thread.
void InitializeAsync();
void FinalizeAsync() noexcept;
