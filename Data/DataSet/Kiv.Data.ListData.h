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

private:
    void CheckIndex(int index, int count) const;

    std::vector<TOwned<TDLRecData>> FList; // owned records
    TField* FSortField = nullptr;          // not owned
    bool FAscending = true;
};
