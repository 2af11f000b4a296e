// Untyped access to an object list, for code that fills or reads lists it knows only by
// their published properties (reflection, the JSON object form).
#pragma once

class TObject;

// Not reference counted: interface references never free a list.
class IObjectList
{
public:
    // Replaces the item at index; the old item is freed when the list owns its items.
    virtual void SetItem(int index, TObject* item) = 0;
    [[nodiscard]] virtual TObject* GetItem(int index) const = 0;
    [[nodiscard]] virtual int GetCount() const = 0;
    virtual int Add(TObject* item) = 0;
    virtual void Delete(int index) = 0;
    virtual void Clear() = 0;

protected:
    ~IObjectList() = default;
};
