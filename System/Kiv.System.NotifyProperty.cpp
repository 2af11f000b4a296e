#include "Kiv.System.NotifyProperty.h"

#include "Kiv.System.SmartReferences.h"

TNotifyPropertyChanged::TNotifyPropertyChanged() = default;

TNotifyPropertyChanged::~TNotifyPropertyChanged()
{
    if (FDestroyObserverAdded)
        RemoveDestroyObserver(TNotifyEvent(this, &TNotifyPropertyChanged::ObserverDestroyed));
}

void TNotifyPropertyChanged::NotifyPropertyChanged(const QString& propertyName)
{
    if (FOnPropertyChanged.Count() > 0)
        NotifyPropertyChanged(this, propertyName);
}

void TNotifyPropertyChanged::NotifyPropertyChanged(TObject* sender, const QString& propertyName)
{
    FOnPropertyChanged.Call(decltype(FOnPropertyChanged)::TWalkRange::WithAdded, sender, propertyName);
}

void TNotifyPropertyChanged::AddObserver(const TPropertyChangedEvent& event)
{
    if (!FOnPropertyChanged.Add(event) || !TrackObservers())
        return;
    // Registered with the first observer rather than in the constructor, where a
    // descendant's TrackObservers() cannot answer yet.
    if (!FDestroyObserverAdded) {
        AddDestroyObserver(TNotifyEvent(this, &TNotifyPropertyChanged::ObserverDestroyed));
        FDestroyObserverAdded = true;
    }
    RegisterSmartReference(event.Object());
}

void TNotifyPropertyChanged::RemoveObserver(const TPropertyChangedEvent& event)
{
    if (!IsValidObject(this, QString(), QStringLiteral("TNotifyPropertyChanged.RemoveObserver")))
        return;
    FOnPropertyChanged.Remove(event);
}

void TNotifyPropertyChanged::ObserverDestroyed(TObject* sender)
{
    FOnPropertyChanged.RemoveObject(sender);
}
