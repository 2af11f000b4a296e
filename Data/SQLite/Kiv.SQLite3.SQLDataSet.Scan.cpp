// Reading a few columns of the result without loading records, each row into one record
// reused for all: in the key's order one statement reads just those columns; otherwise the
// windows take the pager's way, as a load's would.
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.SQLite3.DataSetData.h"

#include "Kiv.DataSet.ReadScope.h"

#include "Kiv.Data.Fields.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.SysUtils.h"

#include <QSet>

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

namespace {

// The record a scan reads every row into: one of the store's class, marked as a buffer.
TOwned<TDLRecData> NewScanRecord(TDLSQLDataSet& dataSet, TDLSQLiteRecData*& values)
{
    Assert(dataSet.Active() && dataSet.Store() != nullptr, QStringLiteral("A scan needs an open dataset"),
           "Kiv.SQLite3.SQLDataSet");
    TOwned<TDLRecData> record(dataSet.Store()->CreateRecData(dataSet.GetRecDataClass()));
    record->MarkAsBuffer();
    values = dynamic_cast<TDLSQLiteRecData*>(record.get());
    Assert(values != nullptr, QStringLiteral("A scan needs TDLSQLiteRecData records"),
           "Kiv.SQLite3.SQLDataSet");
    return record;
}

// Rows between two questions to the load's progress handler.
constexpr std::int64_t ScanProgressRows = 4096;

} // namespace

int TDLSQLDataSet::ScanWindow(int offset, const std::vector<TField*>& fields, const TScanRowEvent& visit)
{
    TScanSink sink;
    sink.Offset = offset;
    sink.Fields = &fields;
    sink.Visit = &visit;
    sink.Record = NewScanRecord(*this, sink.Values);
    const int count = ReadWindow(offset, FWindowSize, &sink);
    if (sink.Raised)
        std::rethrow_exception(sink.Raised);
    return count;
}

bool TDLSQLDataSet::ScanByKey(int fromRecNo, bool backwards, const std::vector<TField*>& fields,
                              const TScanStepEvent& visit)
{
    TKeysetCursorPager* keyset = KeysetUsable() ? KeysetPager() : nullptr;
    if (!keyset || IsLoading() || fromRecNo < 1 || fields.empty())
        return false;
    // The columns are named as the result names them, which takes names told apart.
    QSet<QString> names;
    for (int i = 0; i < FieldDefs().Count(); ++i) {
        const QString name = FieldDefs()[i].Name.toLower();
        if (names.contains(name))
            return false;
        names.insert(name);
    }
    TScanSink sink;
    sink.Record = NewScanRecord(*this, sink.Values);
    QStringList columns;
    for (TField* field : fields) {
        if (IsRecordIndexField(field) || !FieldDefs().Find(field->FieldName()))
            return false;
        sink.Columns.push_back(
            {int(columns.size()), Store()->GetFieldIndex(field), field, field->DataType()});
        columns << FieldDefs().Find(field->FieldName())->Name;
    }
    // The walk starts at the first or the last row, or at the key of its first record.
    std::int64_t key = 0;
    const bool atEnd = backwards ? FEofReached && fromRecNo == LastRecNo() : fromRecNo == 1;
    if (!atEnd) {
        TField* keyField = FindField(keyset->KeyColumn());
        if (!keyField)
            return false;
        const TDLReadScope scope(this, fromRecNo);
        if (!scope.Active() || keyField->IsNull())
            return false;
        key = keyField->AsLargeInt();
    }
    TSQLite3Statement stmt = keyset->KeyOrderedColumns(columns, backwards, atEnd ? nullptr : &key);
    if (!stmt)
        return false;
    TSQLite3Driver& driver = *FDatabase->SQLite3Driver();
    FDatabase->BeginHold();
    BeginLoad();
    const TScopeExit done([this]() noexcept {
        EndLoad();
        FDatabase->EndHold();
    });
    const std::int64_t step = backwards ? -1 : 1;
    for (std::int64_t row = fromRecNo - 1;; row += step) {
        const int code = driver.sqlite3_step(stmt.Get());
        if (code == SQLITE_DONE)
            return true;
        if (code == SQLITE_INTERRUPT) {
            // Stopped from the connection's own progress handler: as a cancelled load.
            NoteCancel();
            return true;
        }
        if (code != SQLITE_ROW)
            return false;
        FDatabase->LoadRecordColumns(stmt.Get(), sink.Columns, sink.Values);
        if (!visit(row, *sink.Record))
            return true;
        const std::int64_t walked = (row - (fromRecNo - 1)) * step + 1;
        if (OnLoadProgress && walked % ScanProgressRows == 0) {
            bool cancel = false;
            OnLoadProgress(this, walked, cancel);
            if (cancel) {
                NoteCancel();
                return true;
            }
        }
    }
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
