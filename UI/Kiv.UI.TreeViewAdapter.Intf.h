// What the object tree asks of the model behind it: the root, each item's children, text,
// name and icon name, the multiple selection, and structure observers.
#pragma once

#include "Kiv.System.Collections.Common.h"
#include "Kiv.System.Method.h"

#include <QString>
#include <QUuid>

class TKivObjectListBase;

// Sender, Item.
using TTextChangeEvent = TMethod<TObject*, TObject*>;

// Not reference counted: the adapter's owner frees it.
class ITreeViewAdapter
{
public:
    static inline const QUuid IID{QStringLiteral("{BF55511F-FF60-4DC9-984D-7A6D7C99296C}")};

    [[nodiscard]] virtual TObject* GetRoot() const = 0;
    virtual void SetRoot(TObject* value) = 0;
    [[nodiscard]] virtual QString GetText(TObject* item) const = 0;
    [[nodiscard]] virtual QString GetName(TObject* item) const = 0;
    [[nodiscard]] virtual QString GetIconName(TObject* item) const = 0;
    [[nodiscard]] virtual TObject* GetItem(TObject* parent, int index) const = 0;
    [[nodiscard]] virtual int GetItemCount(TObject* parent) const = 0;
    // The objects of the selected nodes, not owned.
    [[nodiscard]] virtual TKivObjectListBase* GetSelection() const = 0;
    virtual void AddObserver(const TKivCollectionNotifyEvent& event) = 0;
    virtual void RemoveObserver(const TKivCollectionNotifyEvent& event) = 0;
    [[nodiscard]] virtual TTextChangeEvent GetOnTextChange() const = 0;
    virtual void SetOnTextChange(const TTextChangeEvent& value) = 0;
    [[nodiscard]] virtual TTextChangeEvent GetOnPaintNow() const = 0;
    virtual void SetOnPaintNow(const TTextChangeEvent& value) = 0;

protected:
    ~ITreeViewAdapter() = default;
};
