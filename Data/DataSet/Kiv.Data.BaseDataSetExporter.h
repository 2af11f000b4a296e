// The configuration every dataset writer shares: the dataset, the fields and records to
// write, where warnings go and who hears of progress. The dataset's thread only.
#pragma once

#include "Kiv.Data.DbTypes.h"

#include <QStringList>

#include <cstdint>
#include <vector>

class TDataSet;
class TField;

class TBaseDataSetExporter : public TObject
{
public:
    TBaseDataSetExporter() = default;

    TDataSet* DataSet = nullptr; // not owned
    // Dataset record numbers (1-based) to write, in this order; empty: not used.
    std::vector<std::int32_t> RecordNumbers;
    TBookmarkArray Bookmarks;        // records to write, in this order; empty: not used
    QStringList* ErrorLog = nullptr; // not owned; receives the writers' warnings
    TExportProgressEvent OnProgress;

    // The names of the fields to write, in column order.
    [[nodiscard]] const QStringList& FieldNames() const noexcept { return FFieldNames; }
    // Copies the names; nullptr clears them.
    void SetFieldNames(const QStringList* names);

protected:
    void DoProgress(std::int64_t count);

    QStringList FFieldNames;
};
