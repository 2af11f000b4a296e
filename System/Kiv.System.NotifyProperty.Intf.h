// The property-change contract: a handler type and the interface of objects that announce
// changes of their published properties by name.
#pragma once

#include "Kiv.System.Method.h"

#include <QString>

// Sender, PropertyName.
using TPropertyChangedEvent = TMethod<TObject*, const QString&>;

// Not reference counted: the owner frees the object, interface references never do.
class INotifyPropertyChanged
{
public:
    virtual void NotifyPropertyChanged(TObject* sender, const QString& propertyName) = 0;
    virtual void AddObserver(const TPropertyChangedEvent& event) = 0;
    virtual void RemoveObserver(const TPropertyChangedEvent& event) = 0;

protected:
    ~INotifyPropertyChanged() = default;
};
