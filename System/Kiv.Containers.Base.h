// The abstract keyed container and the base of its items: items answer their own key,
// keys compare exactly (letter case counts) and several items may share one key.
#pragma once

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QString>

class TIndexableObject : public TObject
{
public:
    [[nodiscard]] virtual QString GetKeyValue() const = 0;
    [[nodiscard]] QString KeyValue() const { return GetKeyValue(); }
};

// Walk callbacks: Data is passed through unchanged; setting Continue to false ends the
// walk after this item.
using TContainerProc = void (*)(TIndexableObject* item, void* data, bool& cont);
using TContainerMethod = TMethod<TIndexableObject*, void*, bool&>;

class TIndexedContainer : public TObject
{
public:
    [[nodiscard]] virtual int GetCount() const = 0;
    [[nodiscard]] int Count() const { return GetCount(); }
    virtual void Add(TIndexableObject* item) = 0;
    // Removes that very item; false when it is not held.
    virtual bool Remove(TIndexableObject* item) = 0;
    virtual void Clear() = 0;
    // The first item added with exactly key, or null.
    [[nodiscard]] virtual TIndexableObject* GetFirst(const QString& key) const = 0;
    // The next item after item with the same key in order of addition, or null.
    [[nodiscard]] virtual TIndexableObject* GetNext(const TIndexableObject* item) const = 0;
    // Calls the callback for every item until it sets cont to false. The caller sets cont
    // to true first.
    virtual void ForEach(TContainerProc proc, void* data, bool& cont) = 0;
    virtual void ForEach(const TContainerMethod& method, void* data, bool& cont) = 0;

    [[nodiscard]] TIndexableObject* GetItem(const QString& key) const { return GetFirst(key); }
};
