// Records the property names an observable object announces, in order.
#pragma once

#include "Kiv.System.NotifyProperty.h"

#include <QStringList>

class TNotificationLog : public TObject
{
public:
    void Watch(TNotifyPropertyChanged& object)
    {
        object.AddObserver(TPropertyChangedEvent(this, &TNotificationLog::Changed));
    }
    void Changed(TObject*, const QString& propertyName) { Names.append(propertyName); }

    QStringList Names;
};
