/*
 * Keeps a list of change handlers and calls it for each property name announced. AddObserver also
 * registers for the destruction of the handler's object, so that ObserverDestroyed can drop the
 * object's handlers before they dangle. The flag set there tells the destructor whether destroy
 * registrations were made that must be withdrawn.
 */
#include "Kiv.System.NotifyProperty.h"

#include "Kiv.System.SmartReferences.h"

TNotifyPropertyChanged::TNotifyPropertyChanged() = default;

TNotifyPropertyChanged::~TNotifyPropertyChanged()
{
    if (FDestroyObserverAdded)
        RemoveTargetedDestroyObservers(this);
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
    // Hears of this observer's object only: a destroy observer that heard of every
    // tracked object made freeing many observed objects quadratic.
    AddTargetedDestroyObserver(event.Object(),
                               TNotifyEvent(this, &TNotifyPropertyChanged::ObserverDestroyed));
    FDestroyObserverAdded = true;
}

void TNotifyPropertyChanged::RemoveObserver(const TPropertyChangedEvent& event)
{
    if (!IsValidObject(this, QString(), QStringLiteral("TNotifyPropertyChanged.RemoveObserver")))
        return;
    // The destroy registration stays in place: another handler of the same object may still rely
    // on it.
    FOnPropertyChanged.Remove(event);
}

void TNotifyPropertyChanged::ObserverDestroyed(TObject* sender)
{
    FOnPropertyChanged.RemoveObject(sender);
}
