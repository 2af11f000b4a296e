// The detail link of a query: master changes reopen the query.
#include "Kiv.SQLite3.DataLink.h"

void TDLDataLink::ActiveChanged()
{
    if (FDataSet->Active())
        RefreshDetail();
}

void TDLDataLink::RecordChanged(TField* Field)
{
    // A field edit of the master is not a move to another record.
    if (!Field && FDataSet->Active())
        RefreshDetail();
}

void TDLDataLink::CheckBrowseMode()
{
    if (FDataSet->Active())
        FDataSet->CheckBrowseMode();
}

void TDLDataLink::RefreshDetail()
{
    const TControlsDisabled disabled(FDataSet);
    const TDataSource* source = DataSource();
    const TDataSet* master = source ? source->DataSet() : nullptr;
    if (master && master->Active() && master->State() != dsSetKey) {
        FDataSet->Close();
        FDataSet->Open();
    }
}
