// Result rows into records: one column value at a time by its storage class, and whole rows.
#include "Kiv.SQLite3.Database.h"

#include "Kiv.SQLite3.DataSetData.h"
#include "Kiv.SQLite3.Parser.h"
#include "Kiv.SQLite3.SQLDataSet.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.DataSet.h"

#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.StringBuilder.h"
#include "Kiv.System.SysUtils.h"
#include "Kiv.System.TextEncoding.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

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

// What a store's records take from each result row, worked out at its first row: which
// column fills which value, and which values no column fills. A row is read by store
// index then, with no lookup of a field by name or pointer.
class TSQLiteLoadPlan final : public TRecordLoadPlan
{
public:
    using TColumn = TDLSQLiteDatabase::TRecordColumn;

    [[nodiscard]] bool Fits(const TDLSQLiteDatabase* connection, int columns, int defs, int fields) const
    {
        return connection == Connection && columns == ColumnCount && defs == DefCount && fields == FieldCount;
    }

    const TDLSQLiteDatabase* Connection = nullptr;
    int ColumnCount = 0;
    int DefCount = 0;
    int FieldCount = 0;
    std::vector<TColumn> Columns;
    std::vector<int> Unfilled; // store indexes of the values no column fills
    std::vector<int> Left;     // the other store indexes (record numbers), empty in a new record
    QString EncodingName;
    std::optional<TEncoding> Encoding;
    bool Utf8Text = false; // the engine keeps the texts as UTF-8
};

// Writes the UTF-16 units of an ASCII text to out (room for size units); false, with out
// left partly written, at the first byte that is not ASCII.
bool WidenAscii(const unsigned char* text, int size, char* out)
{
    if (!text && size > 0)
        return false;
    for (int i = 0; i < size; ++i) {
        if (text[i] >= 0x80)
            return false;
        out[2 * i] = char(text[i]);
        out[2 * i + 1] = 0;
    }
    return true;
}

// Texts up to this many UTF-8 bytes are widened on the stack; longer ones by the engine.
constexpr int WidenedTextMaxBytes = 1024;

// Writes the UTF-16 units of a UTF-8 text to out (room for size units) and answers how
// many; -1 for anything but well-formed UTF-8 without the noncharacters U+FFFE and U+FFFF,
// which the engine's own conversion handles in its own way and so is left to it.
int WidenUtf8(const unsigned char* text, int size, char16_t* out)
{
    if (!text)
        return size > 0 ? -1 : 0;
    int units = 0;
    int i = 0;
    while (i < size) {
        // Runs of ASCII, the bulk of most texts, eight bytes at a time.
        while (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, text + i, sizeof word);
            if (word & 0x8080808080808080ULL)
                break;
            for (int k = 0; k < 8; ++k)
                out[units + k] = text[i + k];
            units += 8;
            i += 8;
        }
        if (i >= size)
            break;
        const unsigned char c = text[i];
        if (c < 0x80) {
            out[units++] = c;
            ++i;
            continue;
        }
        std::uint32_t code = 0;
        int extra = 0;
        std::uint32_t least = 0;
        if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F;
            extra = 1;
            least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F;
            extra = 2;
            least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07;
            extra = 3;
            least = 0x10000;
        } else {
            return -1;
        }
        if (i + extra >= size)
            return -1;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = text[i + k];
            if ((next & 0xC0) != 0x80)
                return -1;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
            code == 0xFFFF)
            return -1;
        if (code >= 0x10000) {
            code -= 0x10000;
            out[units++] = char16_t(0xD800 + (code >> 10));
            out[units++] = char16_t(0xDC00 + (code & 0x3FF));
        } else {
            out[units++] = char16_t(code);
        }
        i += extra + 1;
    }
    return units;
}

// The cast of a row's record or plan, which nearly always is exactly T: comparing the
// type costs less per row than a cast through the hierarchy.
template <class T, class U>
T* CastRowObject(U* object)
{
    if (object && typeid(*object) == typeid(T))
        return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}

int CheckedStoreIndex(const TDLDataSetData& store, const TField* field)
{
    const int index = store.GetFieldIndex(field);
    if (index < 0 || index >= store.FieldCount())
        throw ERangeError(QStringLiteral("Range check error"));
    return index;
}

bool IsUtf8Encoding(const QString& name)
{
    return name.compare(QLatin1StringView("UTF-8"), Qt::CaseInsensitive) == 0;
}

// The connection's encoding name as a text encoding.
std::optional<TEncoding> EncodingOfName(const QString& name)
{
    const int codePage = TEncoding::CodePageOfName(name);
    return codePage >= 0 ? std::optional<TEncoding>(TEncoding::GetEncoding(codePage)) : std::nullopt;
}

} // namespace

bool TDLSQLiteDatabase::AllowsLazyValues(const TField* Field)
{
    const auto* dataSet = dynamic_cast<const TDLSQLDataSet*>(Field->DataSet());
    if (!dataSet || dataSet->OriginKeyFieldNames().isEmpty())
        return false;
    // A key value finds the row again: cut short, it would find none.
    QStringList keys;
    SplitIdentifierList(dataSet->KeyFieldNames(), keys);
    for (const QString& key : keys)
        if (dataSet->FindField(key) == Field)
            return false;
    return true;
}

TDLRecDataClass TDLSQLiteDatabase::RecDataClass()
{
    return &CreateRecDataOf<TDLSQLiteRecData>;
}

void TDLSQLiteDatabase::LoadColumnValueAt(sqlite3_stmt* Statement, int Column, TField* Field, TFieldType Type,
                                          int Index, TDLSQLiteRecData* Record, bool LoadBlobs, bool Utf8Text)
{
    TSQLite3Driver& driver = Driver();
    // The value's own flags are replaced; an edit mark stays.
    const std::uint8_t kept = Record->FlagsAt(Index) & ~(TDLRecData::HasDataFlag | TDLRecData::FullDataFlag);
    const std::uint8_t whole = kept | TDLRecData::HasDataFlag | TDLRecData::FullDataFlag;
    const std::uint8_t head = kept | TDLRecData::HasDataFlag;
    // One engine call finds the column's value; the caller holds the connection's lock, so
    // reading the value itself needs none of its own.
    sqlite3_value* cell = driver.sqlite3_column_value(Statement, Column);
    const int code = driver.sqlite3_value_type(cell);
    switch (code) {
    case SQLITE_INTEGER: {
        const std::int64_t value = driver.sqlite3_value_int64(cell);
        Record->LoadValueAt(Index, code, whole, &value, sizeof value);
        break;
    }
    case SQLITE_FLOAT: {
        const double value = driver.sqlite3_value_double(cell);
        Record->LoadValueAt(Index, code, whole, &value, sizeof value);
        break;
    }
    case SQLITE_TEXT: {
        const bool mayCut = !LoadBlobs && IsMemoType(Type);
        if (mayCut || Utf8Text) {
            const int size = driver.sqlite3_value_bytes(cell);
            if (mayCut && IsLongValue(size) && AllowsLazyValues(Field)) {
                const auto* utf8 = reinterpret_cast<const char*>(driver.sqlite3_value_text(cell));
                int cut = size;
                if (size > LazyTextHeadBytes) {
                    cut = LazyTextHeadBytes;
                    while (cut > 0 && (std::uint8_t(utf8[cut]) & 0xC0) == 0x80)
                        --cut;
                }
                const QString text = QString::fromUtf8(utf8, cut);
                Record->LoadValueAt(Index, code, head, text.utf16(), text.size() * 2);
                break;
            }
            // The engine holds the text as UTF-8 already: ASCII widens in place, other
            // well-formed texts on the stack, with no converted copy in the engine; anything
            // else takes the engine's own conversion.
            if (Utf8Text) {
                const unsigned char* utf8 = driver.sqlite3_value_text(cell);
                if (size <= WidenedTextMaxBytes) {
                    char16_t wide[WidenedTextMaxBytes];
                    const int units = WidenUtf8(utf8, size, wide);
                    if (units >= 0) {
                        Record->LoadValueAt(Index, code, whole, wide, qsizetype(units) * 2);
                        break;
                    }
                } else if (WidenAscii(utf8, size,
                                      Record->ReserveValueAt(Index, code, whole, qsizetype(size) * 2))) {
                    break;
                }
            }
        }
        const void* text = driver.sqlite3_value_text16(cell);
        Record->LoadValueAt(Index, code, whole, text, driver.sqlite3_value_bytes16(cell));
        break;
    }
    case SQLITE_BLOB: {
        const int size = driver.sqlite3_value_bytes(cell);
        if (!LoadBlobs && (Type == ftBlob || Type == ftGraphic) && IsLongValue(size) &&
            AllowsLazyValues(Field)) {
            Record->LoadValueAt(Index, code, head, nullptr, 0);
            break;
        }
        Record->LoadValueAt(Index, code, whole, driver.sqlite3_value_blob(cell), size);
        break;
    }
    case SQLITE_NULL:
        Record->LoadValueAt(Index, code, kept | TDLRecData::FullDataFlag, nullptr, 0);
        break;
    default:
        Record->LoadValueAt(Index, code, head, nullptr, 0);
        break;
    }
}

void TDLSQLiteDatabase::LoadColumnValue(sqlite3_stmt* Statement, int Index, TField* Field,
                                        TDLSQLiteRecData* Record, bool LoadBlobs)
{
    const int index = CheckedStoreIndex(*Record->DataSetData(), Field);
    if (IsRecordIndexField(Field) || index >= Record->FieldCount())
        return;
    const TSQLite3ConnectionLock lock(Driver(), FDB);
    LoadColumnValueAt(Statement, Index, Field, Field->DataType(), index, Record, LoadBlobs,
                      IsUtf8Encoding(Encoding()));
    Record->StoredValuesChanged();
}

void TDLSQLiteDatabase::LoadColumnValues(sqlite3_stmt* Statement, const std::vector<TField*>& Fields,
                                         TDLSQLiteRecData* Record, bool LoadBlobs)
{
    const TDLDataSetData& store = *Record->DataSetData();
    const bool utf8 = IsUtf8Encoding(Encoding());
    {
        const TSQLite3ConnectionLock lock(Driver(), FDB);
        int column = 0;
        for (TField* field : Fields) {
            const int index = CheckedStoreIndex(store, field);
            if (!IsRecordIndexField(field) && index < Record->FieldCount())
                LoadColumnValueAt(Statement, column, field, field->DataType(), index, Record, LoadBlobs,
                                  utf8);
            ++column;
        }
    }
    Record->StoredValuesChanged();
}

void TDLSQLiteDatabase::LoadRecord(TDLDataSet* DataSet, sqlite3_stmt* Statement, bool LoadBlobs)
{
    TDLDataSetData* store = DataSet->Store();
    Assert(store != nullptr, QStringLiteral("LoadRecord needs an open dataset"), "Kiv.SQLite3.Database");
    // A record of the window cleared before takes this row when the records are of this
    // connection's own class: every value of it is stored below.
    TDLRecData* spare = DataSet->GetRecDataClass() == RecDataClass()
                            ? store->TakeSpareRecData(typeid(TDLSQLiteRecData))
                            : nullptr;
    TOwned<TDLRecData> owned(spare ? spare : store->CreateRecData(DataSet->GetRecDataClass()));
    auto* record = CastRowObject<TDLSQLiteRecData>(owned.get());
    Assert(record != nullptr, QStringLiteral("LoadRecord needs TDLSQLiteRecData records"),
           "Kiv.SQLite3.Database");
    const int columns = Driver().sqlite3_column_count(Statement);
    const TFieldDefs& defs = DataSet->FieldDefs();
    auto* plan = CastRowObject<TSQLiteLoadPlan>(store->LoadPlan());
    if (!plan || !plan->Fits(this, columns, defs.Count(), DataSet->FieldCount())) {
        auto made = std::make_unique<TSQLiteLoadPlan>();
        made->Connection = this;
        made->ColumnCount = columns;
        made->DefCount = defs.Count();
        made->FieldCount = DataSet->FieldCount();
        std::vector<bool> filled(std::size_t(store->FieldCount()), false);
        for (int i = 0; i < columns && i < defs.Count(); ++i) {
            TField* field = DataSet->FindField(defs[i].Name);
            if (!field || IsRecordIndexField(field))
                continue;
            const int index = CheckedStoreIndex(*store, field);
            made->Columns.push_back({i, index, field, field->DataType()});
            filled[std::size_t(index)] = true;
        }
        for (int i = 0; i < DataSet->FieldCount(); ++i) {
            TField* field = DataSet->Fields(i);
            if (IsRecordIndexField(field))
                continue;
            const int index = CheckedStoreIndex(*store, field);
            if (!filled[std::size_t(index)]) {
                made->Unfilled.push_back(index);
                filled[std::size_t(index)] = true;
            }
        }
        for (int i = 0; i < store->FieldCount(); ++i)
            if (!filled[std::size_t(i)])
                made->Left.push_back(i);
        plan = made.get();
        store->SetLoadPlan(std::move(made));
    }
    // The connection's encoding name is compared where it is kept: a copy per row would
    // cost two atomic count changes.
    if (FEncoding.isEmpty() || plan->EncodingName != FEncoding) {
        plan->EncodingName = Encoding();
        plan->Encoding = EncodingOfName(plan->EncodingName);
        plan->Utf8Text = IsUtf8Encoding(plan->EncodingName);
    }
    record->SetEncoding(plan->Encoding ? &*plan->Encoding : nullptr);
    // A value no column fills reads as present but not loaded.
    for (const int index : plan->Unfilled)
        record->StoreAt(index, TDLRecData::HasDataFlag, nullptr, 0);
    if (spare)
        for (const int index : plan->Left)
            record->StoreAt(index, 0, nullptr, 0);
    {
        const TSQLite3ConnectionLock lock(Driver(), FDB);
        for (const TSQLiteLoadPlan::TColumn& column : plan->Columns)
            LoadColumnValueAt(Statement, column.Column, column.Field, column.Type, column.Index, record,
                              LoadBlobs, plan->Utf8Text);
    }
    record->StoredValuesChanged();
    store->Append(owned.release());
}

void TDLSQLiteDatabase::LoadRecordColumns(sqlite3_stmt* Statement, const std::vector<TRecordColumn>& Columns,
                                          TDLSQLiteRecData* Record)
{
    // The encoding is learned at the record's first row; the record keeps it for the next.
    if (!Record->Encoding())
        if (const std::optional<TEncoding> known = EncodingOfName(Encoding()))
            Record->SetEncoding(&*known);
    const bool utf8 = Record->Encoding() && Record->Encoding()->CodePage() == TEncoding::CodePageUTF8;
    const TSQLite3ConnectionLock lock(Driver(), FDB);
    for (const TRecordColumn& column : Columns)
        LoadColumnValueAt(Statement, column.Column, column.Field, column.Type, column.Index, Record, false,
                          utf8);
}

void TDLSQLiteDatabase::LoadRecords(TDLSQLDataSet* DataSet, TSQLiteSQLHandle& SQLHandle, std::int32_t Offset,
                                    std::int32_t Limit)
{
    Assert(DataSet != nullptr && DataSet->Store() != nullptr,
           QStringLiteral("LoadRecords needs an open dataset"), "Kiv.SQLite3.Database");
    DataSet->Store()->Clear();
    const QString statement = SQLHandle.CurrentStatement();
    const TSQLCommand command = TSQLiteParser::GetParser(statement)->GetMainSQLCommand();
    // The statement is announced as executed and the read noted on every way out.
    const TScopeExit closing([this, &statement, command] {
        AfterExecuteStatement(statement, command);
        NoteRead();
    });
    sqlite3_stmt* stmt = SQLHandle.Handle();
    if (!stmt)
        return;
    BeforeExecuteStatement(statement, command);
    const bool loads = BeginStatementExtensionLoading(statement);
    const TScopeExit endLoading([this, loads] {
        if (loads)
            EndEngineExtensionLoading();
    });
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
            const TScopeExit finalize([&SQLHandle]() noexcept { SQLHandle.Finalize(); });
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
