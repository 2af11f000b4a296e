// A paged dataset over computed rows, for the dataset tests, the bookmark fuzz target and
// the paged-dataset benchmark: the owner's side of a paged store without an engine.
#pragma once

#include "Kiv.Data.BufferedData.h"
#include "Kiv.DataSet.h"

#include "Kiv.System.DataConversion.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// A dataset whose rows are computed on demand: row i has id i + 1 and name "row<i+1>".
// It stands in for an engine cursor, so row counts in the millions cost nothing.
class TPagedTestDataSet : public TDLDataSet
{
public:
    TPagedTestDataSet(int rows, bool editable) : FRows(rows), FEditable(editable)
    {
        FieldDefs().Add("id", ftLargeint);
        FieldDefs().Add("name", ftWideString, 40);
        SetKeyFieldNames("id");
    }
    ~TPagedTestDataSet() override { Close(); }

    int GetUnfilteredCount() const override { return Active() ? FRows : 0; }
    std::vector<std::pair<std::int64_t, std::int64_t>> Loads;
    int FRows;

protected:
    TOwned<TDLDataSetData> CreateDataSetData() override
    {
        TOwned<TDLBufferedData> store(FEditable
                                          ? static_cast<TDLBufferedData*>(new TDLBufferedEditableData(this))
                                          : new TDLBufferedReadOnlyData(this));
        store->SetSmartBuffering(true);
        store->OnLoadRecords = [this](TDLBufferedData* sender, std::int64_t offset, std::int64_t limit) {
            Loads.emplace_back(offset, limit);
            sender->Clear();
            TField* id = FieldByName("id");
            TField* name = FieldByName("name");
            for (std::int64_t i = offset; i < std::min<std::int64_t>(offset + limit, FRows); ++i) {
                TDLRecData* rec = sender->CreateRecData(GetRecDataClass());
                const auto overridden = Overrides.find(i);
                rec->SetRawData(id, Int64ToBytes(overridden != Overrides.end() ? overridden->second : i + 1));
                rec->SetHasData(id, true);
                rec->SetAsString(name, QStringLiteral("row%1").arg(i + 1));
                rec->SetHasData(name, true);
                sender->Append(rec);
            }
        };
        return store;
    }

public:
    std::map<std::int64_t, std::int64_t> Overrides;

private:
    bool FEditable;
};
