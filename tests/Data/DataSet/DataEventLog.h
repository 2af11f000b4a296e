// A data link that records every event a bound control would hear, for tests that a
// dataset stayed silent (or said exactly what it should).
#pragma once

#include "Kiv.Data.DataLink.h"

#include <vector>

class TDataEventLog : public TDataLink
{
public:
    void DataEvent(TDataEvent event, std::intptr_t info) override
    {
        Events.push_back(event);
        TDataLink::DataEvent(event, info);
    }
    std::vector<TDataEvent> Events;
};
