// The observable base of settings objects, view models, schema items and option objects:
// every change of a published property is announced by its name to the observers.
#pragma once

#include "Kiv.System.NotifyProperty.Intf.h"
#include "Kiv.System.ValidObject.h"

#include <QObject>

#include <utility>

// Observers are called in subscription order, each once. An observer object destroyed
// without unsubscribing is dropped before its memory goes (through the destroy
// notifications). Free it through Free(), never with delete, deleteLater() or a QObject
// parent: only Free() announces the destruction. Main thread, no lock.
class TNotifyPropertyChanged : public QObject, public TValidObject, public INotifyPropertyChanged
{
    Q_OBJECT

public:
    Q_INVOKABLE TNotifyPropertyChanged();
    ~TNotifyPropertyChanged() override;

    // When true (here), the objects of the handlers received are tracked and this object
    // drops their handlers when they are destroyed. Descendants that answer false take no
    // part in destroy notifications.
    [[nodiscard]] virtual bool TrackObservers() const { return true; }

    // Announces a change of the named property of this object, when anybody listens.
    virtual void NotifyPropertyChanged(const QString& propertyName);
    // Calls every observer with (sender, propertyName); a handler added meanwhile is
    // called in the same walk. An observer's exception ends the walk and propagates.
    void NotifyPropertyChanged(TObject* sender, const QString& propertyName) override;

    // Adds the handler unless an equal one (same method, same object) is present.
    void AddObserver(const TPropertyChangedEvent& event) override;
    // Removes the handler; does nothing on an object that is no longer valid.
    void RemoveObserver(const TPropertyChangedEvent& event) override;

    // Destroy observer: drops every handler bound to sender.
    void ObserverDestroyed(TObject* sender);

protected:
    // The setter step of every published property: when value differs from field, stores
    // it and announces propertyName. Answers whether it changed.
    template <class T, class V>
    bool SetAndNotify(T& field, V&& value, const QString& propertyName)
    {
        if (field == value)
            return false;
        field = std::forward<V>(value);
        NotifyPropertyChanged(propertyName);
        return true;
    }

private:
    TMethodList<TObject*, const QString&> FOnPropertyChanged;
    bool FDestroyObserverAdded = false;
};
