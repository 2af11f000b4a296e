// Reading one record of a dataset without moving its cursor: for the time of one call the
// dataset's fields, blob streams and record routines read a copy of another record, so a
// grid can paint, measure or test rows other than the current one. Main thread only.
#pragma once

#include "Kiv.DataSet.h"

// While alive, every field read of the dataset (AsString, IsNull, blob streams, and the
// routines that look at the current record's store entry: GetActiveRecData, the SQL
// dataset's stored values, display texts and suspicious-value tests) reads the record at
// one record number instead of the current one. Nothing moves: RecNo, the buffers and the
// bookmarks stay; no dataset or link event fires. The record is copied when the scope
// starts, so a window load inside it cannot pull it away; values a read completes (a blob
// fetched by key) land in the copy. Field writes and posts raise EDatabaseError while it
// is alive. Scopes nest; each ends by putting back what was there before, also when the
// scope is left by an exception. Calculated fields read what the stored record holds.
// The dataset outlives the scope and is neither closed nor reopened inside it.
class TDLReadScope;

// The copy a walk of read scopes shares: made by the first scope that uses it and filled
// again by each next one, so reading record after record makes one copy, not one each.
// Serves one dataset, and is dropped before that dataset closes (a walk keeps it on its
// stack). A scope that finds it in use by an outer scope makes its own copy.
class TDLReadBuffer
{
public:
    TDLReadBuffer() = default;
    TDLReadBuffer(const TDLReadBuffer&) = delete;
    TDLReadBuffer& operator=(const TDLReadBuffer&) = delete;

private:
    friend class TDLReadScope;
    TOwned<TDLRecData> FRecord; // the copy, owned; null until a scope needs one
    bool FInUse = false;
};

class TDLReadScope
{
public:
    // Reads record recNo (1-based, counted as RecNo counts, also under a filter), loading
    // its window when needed. The current record itself, while browsing or editing, is
    // read from the cursor as it stands (with the edit's values, writes allowed). Without
    // such a record (closed dataset, a number outside the records) Active() is false and
    // the fields read NULL, never the current record. Raises what loading the record's
    // window raises (before anything is pointed).
    TDLReadScope(TDLDataSet* dataSet, int recNo);
    // The same, copying the record into buffer's copy.
    TDLReadScope(TDLDataSet* dataSet, int recNo, TDLReadBuffer& buffer);
    // Reads record, a record of the dataset's store that the caller filled with the values
    // of record recNo, as it is: nothing is loaded or copied. It outlives the scope.
    TDLReadScope(TDLDataSet* dataSet, int recNo, TDLRecData& record);
    ~TDLReadScope();
    TDLReadScope(const TDLReadScope&) = delete;
    TDLReadScope& operator=(const TDLReadScope&) = delete;

    // Whether a record was found for the number.
    [[nodiscard]] bool Active() const noexcept { return FFound; }
    [[nodiscard]] int RecNo() const noexcept { return FRecNo; }

private:
    void Start(TDLReadBuffer* buffer);

    TDLDataSet* FDataSet;             // observed; outlives the scope
    TOwned<TDLRecData> FCopy;         // an own copy, owned; null for the cursor's record or a buffer
    TDLReadBuffer* FBuffer = nullptr; // whose copy is read, not owned; null for an own copy
    TDLRecData* FPrevious;            // the outer scope's record, not owned
    int FRecNo;
    bool FFound = false;
    bool FPointed = false;
};
