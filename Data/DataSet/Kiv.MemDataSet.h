// The memory dataset: a dataset whose records live only in memory, filled row by row by
// dialogs and tools (result lists, catalogues, field mappings, imported text) and bound
// to grids like any other. Its bookmarks stay with their records through inserts,
// deletes and sorting.
#pragma once

#include "Kiv.DataSet.h"
#include "Kiv.MemDataSet.Data.h"

// Main thread.
class TDLMemDataSet : public TDLDataSet
{
public:
    TDLMemDataSet();
    ~TDLMemDataSet() override;

    [[nodiscard]] bool Sortable() const override { return true; }
    // Adds one field definition per field (name, type, size, required flag), in field
    // order, whatever definitions there are already.
    void CreateDataSet();
    // The store while the dataset is open, else null.
    [[nodiscard]] TDLMemDataSetData* MemData() const;

    [[nodiscard]] TOwned<TDLDataSetData> CreateDataSetData() override;
    // The records are their own source: refreshing re-reads the buffers only. Reopening,
    // as a dataset over a query does, would drop every record.
    void InternalRefresh() override;
    // For the same reason a new filter is applied to the records held.
    [[nodiscard]] bool FilterChangeReopens() const override { return false; }
    // Definitions from the fields only when there are none yet: a caller's definitions
    // stay as they are.
    void InternalInitFieldDefs() override;

private:
    void AddFieldDefsFromFields();
};
