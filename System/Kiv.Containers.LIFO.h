// A linked last-in-first-out stack of objects that may own what it holds: Pop hands the
// object to the caller, Clear and destruction free it when the stack owns its objects.
#pragma once

#include "Kiv.System.SysUtils.h"

class TLIFOItem : public TObject
{
public:
    TLIFOItem(TObject* obj, TLIFOItem* next) : FObj(obj), FNext(next) {}

    [[nodiscard]] TObject* Obj() const noexcept { return FObj; }
    [[nodiscard]] TLIFOItem* Next() const noexcept { return FNext; }

private:
    TObject* FObj;
    TLIFOItem* FNext;
};

class TLIFO : public TObject
{
public:
    explicit TLIFO(bool ownsObjects);
    ~TLIFO() override;

    [[nodiscard]] int Count() const noexcept { return FCount; }
    // The top item, null when empty.
    [[nodiscard]] TLIFOItem* Last() const noexcept { return FLast; }
    [[nodiscard]] bool Empty() const noexcept { return FCount == 0; }

    void Push(TObject* obj);
    // Takes the top object off and hands it to the caller (never freed here); null when
    // the stack is empty.
    [[nodiscard]] TObject* Pop() noexcept;
    [[nodiscard]] TObject* Peek() const noexcept;
    // Pops every object, freeing each when the stack owns its objects.
    void Clear() noexcept;

private:
    TLIFOItem* FLast = nullptr; // owned chain
    bool FOwnsObjects;
    int FCount = 0;
};
