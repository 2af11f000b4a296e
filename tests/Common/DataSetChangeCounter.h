// A data link that counts the whole-change events of its dataset, as a grid reads its rows
// again on each.
#pragma once

#include "Kiv.Data.DataLink.h"

class TChangeCounter : public TDataLink
{
public:
    int Changes = 0;

protected:
    void DataEvent(TDataEvent event, std::intptr_t info) override
    {
        TDataLink::DataEvent(event, info);
        if (event == deDataSetChange)
            ++Changes;
    }
};
