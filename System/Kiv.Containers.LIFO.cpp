/*
 * Keeps the stack as a singly linked chain of nodes from FLast down; Push and Pop work at its
 * head, and Clear empties it through Pop.
 */
#include "Kiv.Containers.LIFO.h"

TLIFO::TLIFO(bool ownsObjects) : FOwnsObjects(ownsObjects) {}

TLIFO::~TLIFO()
{
    Clear();
}

void TLIFO::Push(TObject* obj)
{
    FLast = new TLIFOItem(obj, FLast);
    ++FCount;
}

TObject* TLIFO::Pop() noexcept
{
    TLIFOItem* item = FLast;
    if (!item)
        return nullptr;
    FLast = item->Next();
    --FCount;
    // Read before Free, since the node holds the pointer.
    TObject* obj = item->Obj();
    item->Free();
    return obj;
}

TObject* TLIFO::Peek() const noexcept
{
    return FLast ? FLast->Obj() : nullptr;
}

void TLIFO::Clear() noexcept
{
    while (!Empty()) {
        TObject* obj = Pop();
        if (FOwnsObjects)
            TObject::FreeObject(obj);
    }
}
