/*
 * Holds the records in an owning vector and can recycle them between loads. Append, Insert and
 * SetItems take over the pointer they are given, while GetItems only lends one. Once a loader has
 * called TakeSpare, ClearList moves matching records to a spare list instead of freeing them, and
 * later TakeSpare calls hand them out again.
 */
#include "Kiv.Data.ListData.h"

#include "Kiv.System.Collections.h"

#include <algorithm>

TDLListData::TDLListData(TDataSet* dataSet) : TDLDataSetData(dataSet) {}

TDLListData::~TDLListData()
{
    // With no spare type set, ClearList frees the records instead of setting them aside.
    FSpareType = nullptr;
    ClearList();
}

TDLRecData* TDLListData::ListItem(int index) const
{
    CheckListIndex(index, int(FList.size()));
    return FList[std::size_t(index)].get();
}

TDLRecData* TDLListData::GetItems(int index)
{
    return ListItem(index);
}

void TDLListData::SetItems(int index, TDLRecData* item)
{
    Assert(item != nullptr, QStringLiteral("SetItems without a record"), "Kiv.Data.ListData");
    CheckListIndex(index, int(FList.size()));
    FList[std::size_t(index)].reset(item);
}

void TDLListData::ClearList()
{
    // An empty list leaves the spares alone, so clearing twice in a row does not lose them.
    if (FSpareType && !FList.empty()) {
        // No more than one window is kept aside: the records of the one before go.
        FSpare.clear();
        // The class must match exactly; records of a derived class stay in FList and are freed
        // with it below.
        for (TOwned<TDLRecData>& record : FList)
            if (const TDLRecData* item = record.get(); item && typeid(*item) == *FSpareType) {
                record->LeaveBlobCache();
                FSpare.push_back(std::move(record));
            }
    }
    FList.clear();
}

TDLRecData* TDLListData::TakeSpare(const std::type_info& type)
{
    // The first call, or a change of class, only notes the class wanted and returns nullptr;
    // records arrive with the next ClearList.
    if (!FSpareType || *FSpareType != type) {
        FSpare.clear();
        FSpareType = &type;
        return nullptr;
    }
    const int fields = DataSet() ? DataSet()->FieldCount() : 0;
    while (!FSpare.empty()) {
        TOwned<TDLRecData> record = std::move(FSpare.back());
        FSpare.pop_back();
        // A record made for another number of fields is dropped here and the next one tried. A
        // returned record belongs to the caller.
        if (record->FieldCount() == fields)
            return record.release();
    }
    return nullptr;
}

void TDLListData::Clear()
{
    ClearList();
}

void TDLListData::Delete(int index)
{
    CheckListIndex(index, int(FList.size()));
    FList.erase(FList.begin() + index);
}

int TDLListData::Append(TDLRecData* item)
{
    FList.emplace_back(item);
    // The new count, not the index: the first record appended gives 1.
    return int(FList.size());
}

void TDLListData::Insert(int index, TDLRecData* item)
{
    // An index equal to the size is valid and appends. The item is already owned here, so it is
    // freed before raising.
    if (index < 0 || index > int(FList.size())) {
        TObject::FreeObject(item);
        throw EListError(Format("List index out of bounds (%d)", {index}));
    }
    FList.emplace(FList.begin() + index, item);
}

void TDLListData::Sort(TField* field, bool ascending)
{
    if (!field)
        return;
    FSortField = field;
    FAscending = ascending;
    // CompareTo is a total order (NULL first, NaN last), so std::sort is safe.
    std::sort(FList.begin(), FList.end(),
              [field, ascending](const TOwned<TDLRecData>& a, const TOwned<TDLRecData>& b) {
                  // Descending order flips the test rather than negating it, so equal records give
                  // false both ways, as std::sort requires.
                  const int c = a->CompareTo(b.get(), field);
                  return ascending ? c < 0 : c > 0;
              });
}
