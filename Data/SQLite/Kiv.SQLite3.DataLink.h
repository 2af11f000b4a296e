// The link of a query to its master's data source: the query reopens whenever the master
// opens or moves to another record, so it always shows the rows of the master's current
// record.
#pragma once

#include "Kiv.Data.DataLink.h"

// Owned by its detail dataset, which it never outlives. Main thread.
class TDLDataLink : public TDetailDataLink
{
public:
    explicit TDLDataLink(TDataSet* ADataSet) : FDataSet(ADataSet) {}

    [[nodiscard]] TDataSet* GetDetailDataSet() const override { return FDataSet; }

protected:
    void ActiveChanged() override;
    void RecordChanged(TField* Field) override;
    void CheckBrowseMode() override;

private:
    // Closes and reopens the open detail while the master is open (and not setting a key),
    // its controls disabled throughout.
    void RefreshDetail();

    TDataSet* FDataSet; // the detail, not owned
};
