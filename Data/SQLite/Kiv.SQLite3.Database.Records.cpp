// Result rows into records: one column value at a time by its storage class, and whole rows.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.SQLite3.DataSetData.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.DataSet.h"

#include "Kiv.System.SysUtils.h"
#include "Kiv.System.TextEncoding.h"

#include <QScopeGuard>

#include <cstdint>
#include <optional>

std::int32_t GlobalMaxBlobSize = 100000;

namespace {

// A lazy text keeps at most this many UTF-8 bytes, cut at a character start.
constexpr int LazyTextHeadBytes = 512;
// Values shorter than this always load whole, whatever the limit.
constexpr int LazyValueMinBytes = 256;

bool IsLongValue(int size)
{
    return size >= LazyValueMinBytes && size > GlobalMaxBlobSize;
}

bool IsMemoType(TFieldType type)
{
    return type == ftMemo || type == ftFmtMemo || type == ftWideMemo;
}

// The connection's encoding name as a text encoding; the last answer is kept, as every
// record of a window asks with the same name.
std::optional<TEncoding> EncodingOfName(const QString& name)
{
    static QString lastName;
    static std::optional<TEncoding> lastEncoding;
    if (name != lastName || name.isEmpty()) {
        lastName = name;
        const int codePage = TEncoding::CodePageOfName(name);
        lastEncoding =
            codePage >= 0 ? std::optional<TEncoding>(TEncoding::GetEncoding(codePage)) : std::nullopt;
    }
    return lastEncoding;
}

} // namespace

bool TDLSQLiteDatabase::AllowsLazyValues(const TField* Field)
{
    const auto* dataSet = dynamic_cast<const TDLSQLDataSet*>(Field->DataSet());
    return dataSet && !dataSet->OriginKeyFieldNames().isEmpty();
}

TDLRecDataClass TDLSQLiteDatabase::RecDataClass()
{
    return &CreateRecDataOf<TDLSQLiteRecData>;
}

void TDLSQLiteDatabase::LoadColumnValue(sqlite3_stmt* Statement, int Index, TField* Field,
                                        TDLSQLiteRecData* Record, bool LoadBlobs)
{
    TSQLite3Driver& driver = Driver();
    const int code = driver.sqlite3_column_type(Statement, Index);
    Record->SetStorageClass(Field, code);
    if (code == SQLITE_NULL) {
        Record->SetRawData(Field, QByteArray());
        Record->SetHasData(Field, false);
        return;
    }
    Record->SetHasData(Field, true);
    switch (code) {
    case SQLITE_INTEGER: {
        const std::int64_t value = driver.sqlite3_column_int64(Statement, Index);
        Record->SetData(Field, &value, sizeof value);
        break;
    }
    case SQLITE_FLOAT: {
        const double value = driver.sqlite3_column_double(Statement, Index);
        Record->SetData(Field, &value, sizeof value);
        break;
    }
    case SQLITE_TEXT: {
        const int size = driver.sqlite3_column_bytes(Statement, Index);
        if (!LoadBlobs && IsLongValue(size) && IsMemoType(Field->DataType()) && AllowsLazyValues(Field)) {
            const auto* utf8 = reinterpret_cast<const char*>(driver.sqlite3_column_text(Statement, Index));
            int head = size;
            if (size > LazyTextHeadBytes) {
                head = LazyTextHeadBytes;
                while (head > 0 && (std::uint8_t(utf8[head]) & 0xC0) == 0x80)
                    --head;
            }
            const QString text = QString::fromUtf8(utf8, head);
            Record->SetData(Field, text.utf16(), int(text.size() * 2));
            Record->SetFullData(Field, false);
            break;
        }
        const void* text = driver.sqlite3_column_text16(Statement, Index);
        Record->SetData(Field, text, driver.sqlite3_column_bytes16(Statement, Index));
        break;
    }
    case SQLITE_BLOB: {
        const int size = driver.sqlite3_column_bytes(Statement, Index);
        const TFieldType type = Field->DataType();
        if (!LoadBlobs && (type == ftBlob || type == ftGraphic) && IsLongValue(size) &&
            AllowsLazyValues(Field)) {
            Record->SetData(Field, nullptr, 0);
            Record->SetFullData(Field, false);
            break;
        }
        Record->SetData(Field, driver.sqlite3_column_blob(Statement, Index), size);
        break;
    }
    default:
        break;
    }
}

void TDLSQLiteDatabase::LoadRecord(TDLDataSet* DataSet, sqlite3_stmt* Statement, bool LoadBlobs)
{
    TDLDataSetData* store = DataSet->Store();
    Assert(store != nullptr, QStringLiteral("LoadRecord needs an open dataset"), "Kiv.SQLite3.Database");
    TOwned<TDLRecData> owned(store->CreateRecData(DataSet->GetRecDataClass()));
    auto* record = dynamic_cast<TDLSQLiteRecData*>(owned.get());
    Assert(record != nullptr, QStringLiteral("LoadRecord needs TDLSQLiteRecData records"),
           "Kiv.SQLite3.Database");
    const std::optional<TEncoding> encoding = EncodingOfName(Encoding());
    record->SetEncoding(encoding ? &*encoding : nullptr);
    for (int i = 0; i < DataSet->FieldCount(); ++i) {
        TField* field = DataSet->Fields(i);
        if (IsRecordIndexField(field))
            continue;
        record->SetHasData(field, true);
        record->SetData(field, nullptr, 0);
        record->SetFullData(field, false);
    }
    const int columns = Driver().sqlite3_column_count(Statement);
    const TFieldDefs& defs = DataSet->FieldDefs();
    for (int i = 0; i < columns && i < defs.Count(); ++i) {
        if (TField* field = DataSet->FindField(defs[i].Name))
            LoadColumnValue(Statement, i, field, record, LoadBlobs);
    }
    store->Append(owned.release());
}

void TDLSQLiteDatabase::LoadRecords(TDLSQLDataSet* DataSet, TSQLiteSQLHandle& SQLHandle, std::int32_t Offset,
                                    std::int32_t Limit)
{
    Assert(DataSet != nullptr && DataSet->Store() != nullptr,
           QStringLiteral("LoadRecords needs an open dataset"), "Kiv.SQLite3.Database");
    DataSet->Store()->Clear();
    const QString statement = SQLHandle.CurrentStatement();
    // The statement is announced as executed and the read noted on every way out.
    const auto closing = qScopeGuard([this, &statement] {
        AfterExecuteStatement(statement);
        NoteRead();
    });
    sqlite3_stmt* stmt = SQLHandle.Handle();
    if (!stmt)
        return;
    BeforeExecuteStatement(statement);
    TSQLite3Driver& driver = Driver();
    const std::int64_t end = std::int64_t(Offset) + Limit;
    for (;;) {
        const int code = driver.sqlite3_step(stmt);
        if (code == SQLITE_DONE) {
            DataSet->MarkEofReached();
            return;
        }
        bool Continue = true;
        if (++FStepCounter >= 100) {
            FStepCounter = 0;
            DoOnProgress(Continue);
        }
        if (!Continue || code == SQLITE_INTERRUPT) {
            DataSet->MarkAborted();
            return;
        }
        if (code == SQLITE_MISUSE)
            return;
        if (code != SQLITE_ROW) {
            // The error is read from the engine before the statement goes.
            const auto finalize = qScopeGuard([&SQLHandle] { SQLHandle.Finalize(); });
            CheckResult(code, statement);
            return;
        }
        const std::int64_t row = SQLHandle.LastSteppedRecNo();
        if (row >= Offset && row < end)
            LoadRecord(DataSet, stmt, false);
        SQLHandle.SetLastSteppedRecNo(row + 1);
        if (DataSet->LastRecNo() < row + 1)
            DataSet->SetLastRecNo(row + 1);
        if (row + 1 >= end)
            return;
    }
}
