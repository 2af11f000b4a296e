// The record store of the object dataset: a memory store that holds the field types
// object properties map to, and nothing for pictures or raw blobs.
#pragma once

#include "Kiv.MemDataSet.Data.h"

// The dataset's thread only.
class TDLObjectDataSetData : public TDLMemDataSetData
{
public:
    using TDLMemDataSetData::TDLMemDataSetData;

    [[nodiscard]] TFieldTypes SupportedTypes() const override;
};
