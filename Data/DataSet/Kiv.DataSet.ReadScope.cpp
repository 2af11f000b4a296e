/*
 * Makes a dataset's field reads see one chosen record for the lifetime of a scope object, by way
 * of the dataset's FReadRecord pointer. Construction saves the pointer found there and then aims
 * it at the caller's record or at a copy, or clears it when the wanted record is the cursor's own.
 * Destruction puts the saved pointer back, so nested scopes must end in reverse order.
 */
#include "Kiv.DataSet.ReadScope.h"

namespace {

// Whether record is the one the cursor stands on (while editing, RecNo answers 0).
bool IsCursorRecord(TDLDataSet& dataSet, const TDLRecData& record, int recNo)
{
    if (dataSet.State() == dsBrowse)
        return recNo == dataSet.RecNo();
    if (dataSet.State() != dsEdit || !record.BookmarkData())
        return false;
    // In edit state the record number cannot tell, so bookmarks decide; an empty one on either
    // side means no match.
    const TBookmark own = record.BookmarkData()->GetBookmark();
    const TBookmark current = dataSet.GetBookmark();
    return !own.isEmpty() && !current.isEmpty() && dataSet.CompareBookmarks(own, current) == 0;
}

} // namespace

TDLReadScope::TDLReadScope(TDLDataSet* dataSet, int recNo)
    : FDataSet(dataSet), FPrevious(dataSet ? dataSet->FReadRecord : nullptr), FRecNo(recNo)
{
    Start(nullptr);
}

TDLReadScope::TDLReadScope(TDLDataSet* dataSet, int recNo, TDLReadBuffer& buffer)
    : FDataSet(dataSet), FPrevious(dataSet ? dataSet->FReadRecord : nullptr), FRecNo(recNo)
{
    Start(&buffer);
}

TDLReadScope::TDLReadScope(TDLDataSet* dataSet, int recNo, TDLRecData& record)
    : FDataSet(dataSet), FPrevious(dataSet ? dataSet->FReadRecord : nullptr), FRecNo(recNo)
{
    // A record of another store is refused; FPointed stays false, and the destructor then leaves
    // the dataset alone.
    if (!dataSet || !dataSet->Store() || record.DataSetData() != dataSet->Store())
        return;
    FFound = true;
    FPointed = true;
    dataSet->FReadRecord = &record;
}

void TDLReadScope::Start(TDLReadBuffer* buffer)
{
    TDLDataSet* dataSet = FDataSet;
    TDLDataSetData* store = dataSet ? dataSet->Store() : nullptr;
    if (!store)
        return;
    // Found before anything is pointed: a failing window load leaves the dataset as it was.
    const TDLRecData* record = dataSet->Active() ? dataSet->RecordAtRecNo(FRecNo) : nullptr;
    if (record && IsCursorRecord(*dataSet, *record, FRecNo)) {
        FFound = true;
        FPointed = true;
        // Null sends reads to the cursor's buffer, even inside an outer scope.
        dataSet->FReadRecord = nullptr;
        return;
    }
    TDLRecData* copy = nullptr;
    if (buffer && !buffer->FInUse) {
        // A copy made by another store cannot serve this one, so it is replaced.
        if (!buffer->FRecord || buffer->FRecord->DataSetData() != store) {
            buffer->FRecord.reset(store->CreateRecData(dataSet->GetRecDataClass()));
            buffer->FRecord->MarkAsBuffer();
        } else if (!record) {
            // The copy still holds the record read before: a missing one reads NULL.
            buffer->FRecord->Init();
        }
        buffer->FInUse = true;
        FBuffer = buffer;
        copy = buffer->FRecord.get();
    } else {
        FCopy.reset(store->CreateRecData(dataSet->GetRecDataClass()));
        FCopy->MarkAsBuffer();
        copy = FCopy.get();
    }
    if (record) {
        copy->Assign(record);
        FFound = true;
    }
    dataSet->FReadRecord = copy;
    FPointed = true;
}

TDLReadScope::~TDLReadScope()
{
    if (FBuffer)
        FBuffer->FInUse = false;
    if (FPointed)
        FDataSet->FReadRecord = FPrevious;
}
