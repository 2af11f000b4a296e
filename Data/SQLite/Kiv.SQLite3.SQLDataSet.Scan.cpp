// Reading a few columns of the result window by window without loading records: the rows
// take the pager's way, as a load's would, and each lands in one record reused for all.
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.SQLite3.DataSetData.h"

#include "Kiv.Data.Fields.h"
#include "Kiv.System.SysUtils.h"

#include <algorithm>
#include <exception>

struct TDLSQLDataSet::TScanSink
{
    std::int64_t Offset = 0;
    const std::vector<TField*>* Fields = nullptr;
    const TScanRowEvent* Visit = nullptr;
    TOwned<TDLRecData> Record;
    TDLSQLiteRecData* Values = nullptr; // Record as the connection's record class
    std::vector<TDLSQLiteDatabase::TRecordColumn> Columns;
    bool Planned = false;
    // What the visitor raised: kept until the window is read, so that the load itself
    // does not fail (a failed load closes the dataset).
    std::exception_ptr Raised;
};

int TDLSQLDataSet::ScanWindow(int offset, const std::vector<TField*>& fields, const TScanRowEvent& visit)
{
    Assert(Active() && Store() != nullptr, QStringLiteral("ScanWindow needs an open dataset"),
           "Kiv.SQLite3.SQLDataSet");
    TScanSink sink;
    sink.Offset = offset;
    sink.Fields = &fields;
    sink.Visit = &visit;
    sink.Record.reset(Store()->CreateRecData(GetRecDataClass()));
    sink.Record->MarkAsBuffer();
    sink.Values = dynamic_cast<TDLSQLiteRecData*>(sink.Record.get());
    Assert(sink.Values != nullptr, QStringLiteral("ScanWindow needs TDLSQLiteRecData records"),
           "Kiv.SQLite3.SQLDataSet");
    const int count = ReadWindow(offset, FWindowSize, &sink);
    if (sink.Raised)
        std::rethrow_exception(sink.Raised);
    return count;
}

void TDLSQLDataSet::ScanRow(TScanSink& scan, sqlite3_stmt* statement)
{
    if (scan.Raised)
        return;
    try {
        if (!scan.Planned) {
            // The columns are matched to the fields as a record load matches them.
            const int columns = FDatabase->SQLite3Driver()->sqlite3_column_count(statement);
            const TFieldDefs& defs = FieldDefs();
            std::vector<bool> filled(scan.Fields->size(), false);
            for (int i = 0; i < columns && i < defs.Count(); ++i) {
                TField* field = FindField(defs[i].Name);
                const auto at = std::find(scan.Fields->begin(), scan.Fields->end(), field);
                if (!field || IsRecordIndexField(field) || at == scan.Fields->end())
                    continue;
                scan.Columns.push_back({i, Store()->GetFieldIndex(field), field, field->DataType()});
                filled[std::size_t(at - scan.Fields->begin())] = true;
            }
            // A value no column fills reads as present but not loaded, as in a loaded record.
            for (std::size_t i = 0; i < filled.size(); ++i)
                if (!filled[i] && !IsRecordIndexField((*scan.Fields)[i]))
                    scan.Values->StoreAt(Store()->GetFieldIndex((*scan.Fields)[i]), TDLRecData::HasDataFlag,
                                         nullptr, 0);
            scan.Planned = true;
        }
        FDatabase->LoadRecordColumns(statement, scan.Columns, scan.Values);
        (*scan.Visit)(scan.Offset + FRowsThisWindow - 1, *scan.Record);
    } catch (...) {
        scan.Raised = std::current_exception();
    }
}
