// A list observer that raises on every addition, for tests of what an owning list keeps
// when its observers fail.
#pragma once

#include "Kiv.System.Collections.h"

class TRaisingListObserver : public TObject
{
public:
    void Notify(TObject*, TObject*, TKivCollectionNotification action)
    {
        if (action == vnAdded)
            throw Exception(QStringLiteral("observer failed"));
    }
    [[nodiscard]] TKivCollectionNotifyEvent Handler()
    {
        return TKivCollectionNotifyEvent(this, &TRaisingListObserver::Notify);
    }
};
