#include "Kiv.DataSet.ReadScope.h"

namespace {

// Whether record is the one the cursor stands on (while editing, RecNo answers 0).
bool IsCursorRecord(TDLDataSet& dataSet, const TDLRecData& record, int recNo)
{
    if (dataSet.State() == dsBrowse)
        return recNo == dataSet.RecNo();
    if (dataSet.State() != dsEdit || !record.BookmarkData())
        return false;
    const TBookmark own = record.BookmarkData()->GetBookmark();
    const TBookmark current = dataSet.GetBookmark();
    return !own.isEmpty() && !current.isEmpty() && dataSet.CompareBookmarks(own, current) == 0;
}

} // namespace

TDLReadScope::TDLReadScope(TDLDataSet* dataSet, int recNo)
    : FDataSet(dataSet), FPrevious(dataSet ? dataSet->FReadRecord : nullptr), FRecNo(recNo)
{
    TDLDataSetData* store = dataSet ? dataSet->Store() : nullptr;
    if (!store)
        return;
    // Found before anything is pointed: a failing window load leaves the dataset as it was.
    const TDLRecData* record = dataSet->Active() ? dataSet->RecordAtRecNo(recNo) : nullptr;
    if (record && IsCursorRecord(*dataSet, *record, recNo)) {
        FFound = true;
        FPointed = true;
        dataSet->FReadRecord = nullptr;
        return;
    }
    FCopy.reset(store->CreateRecData(dataSet->GetRecDataClass()));
    FCopy->MarkAsBuffer();
    if (record) {
        FCopy->Assign(record);
        FFound = true;
    }
    dataSet->FReadRecord = FCopy.get();
    FPointed = true;
}

TDLReadScope::~TDLReadScope()
{
    if (FPointed)
        FDataSet->FReadRecord = FPrevious;
}
