// The list record store: every record of the result in one owning list, sortable by a
// field. The base of the paged stores. The dataset's thread only.
#pragma once

#include "Kiv.DataSet.Data.h"

#include <vector>

class TDLListData : public TDLDataSetData
{
public:
    explicit TDLListData(TDataSet* dataSet);
    ~TDLListData() override;

    // Raises EListError "List index out of bounds (<index>)" outside the list.
    [[nodiscard]] TDLRecData* GetItems(int index) override;
    void SetItems(int index, TDLRecData* item) override;
    [[nodiscard]] int GetCount() override { return int(FList.size()); }
    void Clear() override;
    void Delete(int index) override;
    int Append(TDLRecData* item) override;
    void Insert(int index, TDLRecData* item) override;
    [[nodiscard]] bool Sortable() override { return false; }
    // Sorts by field (nullptr: no change); not stable.
    virtual void Sort(TField* field, bool ascending);

protected:
    // The loaded records themselves, whatever window a subclass keeps.
    [[nodiscard]] int ListCount() const { return int(FList.size()); }
    [[nodiscard]] TDLRecData* ListItem(int index) const;
    void ClearList();
    // A record of exactly class type kept aside by ClearList, with as many values as the
    // dataset has fields, or nullptr; from the first call on, ClearList keeps such records.
    [[nodiscard]] TDLRecData* TakeSpare(const std::type_info& type);

private:
    std::vector<TOwned<TDLRecData>> FList; // owned records
    // Records of the last window cleared, for loaders that fill every value of a record.
    std::vector<TOwned<TDLRecData>> FSpare;
    const std::type_info* FSpareType = nullptr;
    TField* FSortField = nullptr; // not owned
    bool FAscending = true;
};
