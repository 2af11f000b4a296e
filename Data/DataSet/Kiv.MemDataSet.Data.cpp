/*
 * Stores a memory dataset's rows, each either packed as bytes in shared arena blocks or held as a
 * record object. A builder collects one row's values and AppendPacked writes them out; GetItems
 * turns a packed row into an object, while CopyItemTo and Sort read it in place. Bytes given up
 * are counted, and compaction moves the live ones to new blocks. Row numbers owed after bulk moves
 * are only noted at first and must be written before rows shift. Each row also has a number that
 * serves as its bookmark.
 */
#include "Kiv.MemDataSet.Data.h"

#include "Kiv.System.Collections.h"
#include "Kiv.System.DataConversion.h"
#include "Kiv.System.StringBuilder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>

namespace {

// The whole pages of a fresh block that is about to be filled from end to end, mapped in
// one call instead of one page fault each (older kernels refuse; the pages then fault in
// as before).
void MapPagesAhead([[maybe_unused]] char* block, [[maybe_unused]] std::size_t size)
{
#ifdef MADV_POPULATE_WRITE
    static const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    // Rounds the start up and the end down, so only whole pages of the block are touched. With
    // 4096-byte pages, a block at 0x10010 of 0x3000 bytes gives 0x11000 to 0x13000, two pages.
    const std::uintptr_t start = (std::uintptr_t(block) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (std::uintptr_t(block) + size) & ~(page - 1);
    if (end > start)
        (void)madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
#endif
}

// Inside a packed record only: the value is text written as UTF-8.
constexpr std::uint8_t Utf8Flag = 0x80;
// The flags a record may see; as a mask it strips Utf8Flag when packed bytes are read.
constexpr std::uint8_t StoredFlags =
    TDLRecData::HasDataFlag | TDLRecData::FullDataFlag | TDLRecData::ModifiedFlag;
constexpr std::size_t ArenaBlock = 1 << 20;

std::uint32_t NumberOf(const TBookmark& bookmark)
{
    return std::uint32_t(BytesToInteger(bookmark));
}

TBookmarkData* NewMemBookmark(TDLRecData* record)
{
    // Records made with this factory carry a TMemBookmarkData, which the static_casts to that type
    // rely on. A record handed to Append, Insert or SetItems must have one too.
    return new TMemBookmarkData(record);
}

std::uint32_t NumberOfRecord(const TDLRecData* record)
{
    return static_cast<const TMemBookmarkData*>(record->BookmarkData())->Number();
}

// UTF-16 to UTF-8; false (out as it was) for a lone surrogate, which UTF-8 cannot carry.
bool AppendUtf8(std::string& out, QStringView text)
{
    const std::size_t start = out.size();
    // Three bytes a unit is the most that can come out: a surrogate pair takes four bytes for two
    // units.
    out.reserve(start + std::size_t(text.size()) * 3);
    const char16_t* p = text.utf16();
    const char16_t* end = p + text.size();
    while (p < end) {
        const char32_t c = *p++;
        if (c < 0x80) {
            out.push_back(char(c));
        } else if (c < 0x800) {
            out.push_back(char(0xC0 | (c >> 6)));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else if (c >= 0xD800 && c < 0xE000) {
            if (c >= 0xDC00 || p == end || *p < 0xDC00 || *p >= 0xE000) {
                out.resize(start);
                return false;
            }
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
            const char32_t u = 0x10000 + ((c - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
            out.push_back(char(0xF0 | (u >> 18)));
            out.push_back(char(0x80 | ((u >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(char(0x80 | (u & 0x3F)));
        } else {
            out.push_back(char(0xE0 | (c >> 12)));
            out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return true;
}

// The UTF-8 AppendUtf8 wrote, back to UTF-16 code units as bytes.
QByteArray Utf8ToUtf16Bytes(const char* data, std::size_t size)
{
    // A UTF-8 byte yields at most one unit, so two bytes for each suffice. A four-byte character
    // reserves 8 bytes and keeps 4.
    QByteArray bytes(qsizetype(size * 2), Qt::Uninitialized);
    const std::size_t units = Utf8ToUtf16Units(data, size, reinterpret_cast<char16_t*>(bytes.data()));
    bytes.truncate(qsizetype(units) * 2);
    return bytes;
}

std::size_t VarintSize(std::uint32_t n)
{
    // Must agree with PutVarint, since AppendPacked reserves exactly this much: 127 takes one
    // byte, 128 two and the largest 32-bit value five.
    std::size_t size = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++size;
    }
    return size;
}

char* PutVarint(char* out, std::uint32_t n)
{
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
    while (n >= 0x80) {
        *out++ = char(0x80 | (n & 0x7F));
        n >>= 7;
    }
    *out++ = char(n);
    return out;
}

const char* GetVarint(const char* in, std::uint32_t& n)
{
    n = 0;
    // Reads AC 02 as 0x2C + (2 << 7) = 300. The input must be bytes PutVarint wrote, as the last
    // byte is known only by its clear top bit.
    for (int shift = 0;; shift += 7) {
        const auto b = std::uint8_t(*in++);
        n |= std::uint32_t(b & 0x7F) << shift;
        if (b < 0x80)
            return in;
    }
}

} // namespace

void TMemBookmarkData::UpdateBookmark(int curRec)
{
    // In another kind of store, or with curRec outside the rows, the earlier number stays.
    if (auto* store = dynamic_cast<TDLMemDataSetData*>(RecData()->DataSetData()))
        if (curRec >= 0 && curRec < store->GetCount())
            FBookmarkData = store->NumberAt(curRec);
}

TBookmark TMemBookmarkData::GetBookmark()
{
    return CardinalToBytes(FBookmarkData);
}

void TMemBookmarkData::SetBookmark(const TBookmark& value)
{
    Assert(value.size() == 4, QStringLiteral("Memory bookmark must be 4 bytes"), "Kiv.MemDataSet.Data");
    FBookmarkData = NumberOf(value);
}

// --- TMemRecordBuilder ---------------------------------------------------------------

TMemRecordBuilder::TMemRecordBuilder(int fieldCount) : FValues(std::size_t(std::max(fieldCount, 0)))
{
    Reset();
}

void TMemRecordBuilder::Reset()
{
    // ModifiedFlag alone marks an unset field; a null from SetNull has FullDataFlag as well.
    // Clearing FBytes voids the offsets, so values and bytes are reset together.
    for (TValue& value : FValues)
        value = {TDLRecData::ModifiedFlag, 0, 0, nullptr};
    FBytes.clear();
}

void TMemRecordBuilder::SetNull(int index)
{
    FValues[std::size_t(index)] = {TDLRecData::FullDataFlag | TDLRecData::ModifiedFlag, 0, 0, nullptr};
}

void TMemRecordBuilder::SetBytes(int index, const void* data, std::size_t size)
{
    // An offset and not a pointer, because a later append may move FBytes. Setting a field twice
    // leaves its first bytes unused until Reset, and they do not reach the packed row.
    const auto offset = std::uint32_t(FBytes.size());
    FBytes.append(static_cast<const char*>(data), size);
    FValues[std::size_t(index)] = {StoredFlags, offset, std::uint32_t(size), nullptr};
}

void TMemRecordBuilder::SetBytesView(int index, const char* data, std::size_t size)
{
    // Nothing is copied: data must stay valid and unchanged until AppendPacked has run.
    FValues[std::size_t(index)] = {StoredFlags, 0, std::uint32_t(size), data};
}

void TMemRecordBuilder::SetUtf8View(int index, const char* data, std::size_t size)
{
    FValues[std::size_t(index)] = {StoredFlags | Utf8Flag, 0, std::uint32_t(size), data};
}

char* TMemRecordBuilder::ReserveBytes(int index, std::size_t size)
{
    const std::size_t offset = FBytes.size();
    FBytes.resize(offset + size);
    FValues[std::size_t(index)] = {StoredFlags, std::uint32_t(offset), std::uint32_t(size), nullptr};
    // The caller must fill the bytes before the next call that adds to FBytes, which may move
    // them.
    return FBytes.data() + offset;
}

void TMemRecordBuilder::Unset(int index)
{
    FValues[std::size_t(index)] = {TDLRecData::ModifiedFlag, 0, 0, nullptr};
}

void TMemRecordBuilder::SetText(int index, QStringView text)
{
    const auto offset = std::uint32_t(FBytes.size());
    // As UTF-8, abc takes 3 bytes instead of 6. For a lone surrogate AppendUtf8 puts FBytes back
    // as it was, and the UTF-16 units are stored without Utf8Flag.
    if (AppendUtf8(FBytes, text)) {
        FValues[std::size_t(index)] = {StoredFlags | Utf8Flag, offset, std::uint32_t(FBytes.size() - offset),
                                       nullptr};
        return;
    }
    SetBytes(index, text.utf16(), std::size_t(text.size()) * 2);
}

void TMemRecordBuilder::SetUtf8(int index, const char* data, std::size_t size)
{
    SetBytes(index, data, size);
    FValues[std::size_t(index)].Flags |= Utf8Flag;
}

// --- TDLMemDataSetData ---------------------------------------------------------------

TDLMemDataSetData::TDLMemDataSetData(TDataSet* dataSet) : TDLDataSetData(dataSet) {}

TDLMemDataSetData::~TDLMemDataSetData() = default;

char* TDLMemDataSetData::Allocate(std::size_t size)
{
    // A record lies in one piece, so the rest of the current block is given up when it does not
    // fit. FArenaUsed counts the bytes handed out, not such remainders.
    if (size > FArenaLeft) {
        const std::size_t block = std::max(size, ArenaBlock);
        FArena.push_back(std::make_unique_for_overwrite<char[]>(block));
        FArenaNext = FArena.back().get();
        // A second block means a large load, and a block for one large record is filled
        // at once; a small store's only block keeps faulting in page by page.
        if (FArena.size() > 1 || size > ArenaBlock)
            MapPagesAhead(FArenaNext, block);
        FArenaLeft = block;
        FArenaCapacity += block;
    }
    char* result = FArenaNext;
    FArenaNext += size;
    FArenaLeft -= size;
    FArenaUsed += size;
    return result;
}

std::size_t TDLMemDataSetData::PackedSize(const char* p) const
{
    const char* start = p;
    // Each field is a flag byte, a varint length and the bytes: a four-byte integer followed by a
    // null takes (1+1+4) + (1+1) = 8. The row must have been packed with the present FieldCount,
    // or the walk ends in the wrong place.
    for (int i = 0; i < FieldCount(); ++i) {
        std::uint32_t size = 0;
        p = GetVarint(p + 1, size);
        p += size;
    }
    return std::size_t(p - start);
}

void TDLMemDataSetData::ReleasePacked(TRow& row)
{
    if (!row.Packed)
        return;
    // Counted as dead, not freed. With 10 MiB used, 4 MiB dead are not enough to compact; 5 MiB
    // are.
    FArenaDead += PackedSize(row.Packed);
    // Cleared before a compaction can start, so this row is not copied again.
    row.Packed = nullptr;
    // Moving costs one copy of the live bytes: worth it once at least half are dead.
    if (FArenaDead >= 4 * ArenaBlock && 2 * FArenaDead >= FArenaUsed)
        CompactArena();
}

void TDLMemDataSetData::ResetArena()
{
    // Frees the blocks, so no row may still need them: Clear drops the rows first, and
    // CompactArena has moved the blocks out.
    FArena.clear();
    FArenaLeft = 0;
    FArenaNext = nullptr;
    FArenaUsed = 0;
    FArenaDead = 0;
    FArenaCapacity = 0;
}

void TDLMemDataSetData::CompactArena()
{
    // The old blocks live until the method returns, as the rows are copied out of them. Resetting
    // before the loop lets Allocate count the live bytes from zero.
    const std::vector<std::unique_ptr<char[]>> old = std::move(FArena);
    ResetArena();
    for (TRow& row : FRows) {
        if (!row.Packed)
            continue;
        const std::size_t size = PackedSize(row.Packed);
        char* moved = Allocate(size);
        std::memcpy(moved, row.Packed, size);
        row.Packed = moved;
    }
}

std::size_t TDLMemDataSetData::ArenaBytes() const noexcept
{
    return FArenaCapacity;
}

TDLRecData* TDLMemDataSetData::NewRecord(std::uint32_t number)
{
    // Uses the record class first given to CreateRecData, or plain TDLRecData before that. The
    // row's own number is passed on, so bookmarks taken while it was packed still find it.
    TDLRecData* record =
        (FRecDataClass ? FRecDataClass : &CreateRecDataOf<TDLRecData>)(this, &NewMemBookmark);
    static_cast<TMemBookmarkData*>(record->BookmarkData())->SetNumber(number);
    return record;
}

TDLRecData* TDLMemDataSetData::CreateRecData(TDLRecDataClass recDataClass)
{
    if (!FRecDataClass)
        FRecDataClass = recDataClass;
    TDLRecData* record = recDataClass(this, &NewMemBookmark);
    // AppendPacked draws from the same counter and Clear does not set it back, so numbers are not
    // reused until 32 bits wrap.
    static_cast<TMemBookmarkData*>(record->BookmarkData())->SetNumber(++FLastBookmark);
    return record;
}

QByteArray TDLMemDataSetData::StoredBytes(const TMemPackedValue& value)
{
    // The result is a copy, with text as UTF-16, so it outlives the arena bytes.
    if (value.Utf8)
        return Utf8ToUtf16Bytes(value.Data, value.Size);
    return value.Size > 0 ? QByteArray(value.Data, qsizetype(value.Size)) : QByteArray();
}

bool TDLMemDataSetData::ReadPacked(int index, std::vector<TMemPackedValue>& values) const
{
    CheckListIndex(index, int(FRows.size()));
    const char* p = FRows[std::size_t(index)].Packed;
    if (!p)
        return false;
    values.resize(std::size_t(FieldCount()));
    // Data points into the arena without a copy and holds until the arena is compacted or cleared.
    for (TMemPackedValue& value : values) {
        const auto flags = std::uint8_t(*p++);
        value.Flags = flags & StoredFlags;
        value.Utf8 = (flags & Utf8Flag) != 0;
        p = GetVarint(p, value.Size);
        value.Data = p;
        p += value.Size;
    }
    return true;
}

TDLRecData* TDLMemDataSetData::GetItems(int index)
{
    CheckListIndex(index, int(FRows.size()));
    TRow& row = FRows[std::size_t(index)];
    // Once unpacked, a row stays an object; nothing here packs it again. Its bytes are released
    // last, because the values point into them until StoredBytes has copied each.
    if (row.Packed) {
        std::vector<TMemPackedValue> values;
        (void)ReadPacked(index, values);
        TOwned<TDLRecData> record(NewRecord(row.Number));
        const int count = std::min(record->FieldCount(), int(values.size()));
        for (int i = 0; i < count; ++i)
            record->StoreAt(i, values[std::size_t(i)].Flags, StoredBytes(values[std::size_t(i)]));
        record->StoredValuesChanged();
        if (row.Index != 0)
            record->SetIndex(row.Index);
        NoteRecordValues(record.get());
        row.Record = std::move(record);
        ReleasePacked(row);
    } else if (row.NumberPending) {
        // The owed number has to be in the record before a caller sees it.
        WritePendingNumber(row, index);
    }
    return row.Record.get();
}

TDLRecData* TDLMemDataSetData::PeekItem(int index, TDLRecData* scratch)
{
    if (index < 0 || index >= int(FRows.size()))
        return nullptr;
    // A packed row stays packed and is copied into scratch, which the next peek with the same
    // scratch overwrites. Without scratch the row is unpacked for good.
    if (!FRows[std::size_t(index)].Packed || !scratch)
        return GetItems(index);
    (void)CopyItemTo(index, scratch);
    return scratch;
}

std::int64_t TDLMemDataSetData::ItemIndex(int index)
{
    CheckListIndex(index, int(FRows.size()));
    const TRow& row = FRows[std::size_t(index)];
    return row.Packed ? row.Index : row.Record->Index();
}

void TDLMemDataSetData::SetItemIndex(int index, std::int64_t value)
{
    CheckListIndex(index, int(FRows.size()));
    TRow& row = FRows[std::size_t(index)];
    // Below zero means not looked up yet; the answer is kept, which spares a field search for each
    // row.
    if (FHasIndexField < 0)
        FHasIndexField = DataSet() && DataSet()->FindField(RecordIndexFieldName.toString()) ? 1 : 0;
    // Positions past 32 bits, or ones a field must show, need the record object.
    if (!row.Packed || FHasIndexField == 1 || value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::int32_t>::max()) {
        GetItems(index)->SetIndex(value);
        return;
    }
    row.Index = std::int32_t(value);
}

bool TDLMemDataSetData::CopyItemTo(int index, TDLRecData* buffer)
{
    if (index < 0 || index >= int(FRows.size()))
        return false;
    if (!FRows[std::size_t(index)].Packed)
        return TDLDataSetData::CopyItemTo(index, buffer);
    thread_local std::vector<TMemPackedValue> values;
    (void)ReadPacked(index, values);
    const int count = std::min(buffer->FieldCount(), int(values.size()));
    for (int i = 0; i < count; ++i) {
        const TMemPackedValue& value = values[std::size_t(i)];
        // A long text stays UTF-8 in the buffer until something reads it.
        if (value.Utf8)
            buffer->StoreUtf8At(i, value.Flags | TDLRecData::ModifiedFlag, value.Data, qsizetype(value.Size));
        else
            buffer->StoreAt(i, value.Flags | TDLRecData::ModifiedFlag, value.Data, qsizetype(value.Size));
    }
    buffer->StoredValuesChanged();
    return true;
}

void TDLMemDataSetData::AppendPacked(const TMemRecordBuilder& record)
{
    // This size pass and the writing pass below must agree to the byte. A four-byte integer and
    // the text abc take (1+1+4) + (1+1+3) = 11; a field the builder lacks adds 2. Builder values
    // past FieldCount are dropped.
    const std::size_t count = std::min(record.FValues.size(), std::size_t(FieldCount()));
    std::size_t size = 0;
    for (std::size_t i = 0; i < count; ++i)
        size += 1 + VarintSize(record.FValues[i].Size) + record.FValues[i].Size;
    size += 2 * (std::size_t(FieldCount()) - count); // fields the builder does not know: no data
    char* out = Allocate(size);
    TRow row;
    row.Packed = out;
    row.Number = ++FLastBookmark;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& value = record.FValues[i];
        *out++ = char(value.Flags);
        out = PutVarint(out, value.Size);
        // External views are copied here, so the caller may drop them afterwards.
        if (value.Size > 0)
            std::memcpy(out, value.External ? value.External : record.FBytes.data() + value.Offset,
                        value.Size);
        out += value.Size;
    }
    for (std::size_t i = count; i < std::size_t(FieldCount()); ++i) {
        *out++ = char(TDLRecData::ModifiedFlag);
        *out++ = 0;
    }
    FRows.push_back(std::move(row));
}

std::size_t TDLMemDataSetData::PackedCount() const noexcept
{
    return std::size_t(std::count_if(FRows.begin(), FRows.end(), [](const TRow& row) { return row.Packed; }));
}

std::uint32_t TDLMemDataSetData::NumberAt(int index) const
{
    if (index < 0 || index >= int(FRows.size()))
        return 0;
    const TRow& row = FRows[std::size_t(index)];
    // The record's bookmark can be set after the row took its number, so a record is asked first.
    return row.Record ? NumberOfRecord(row.Record.get()) : row.Number;
}

void TDLMemDataSetData::SetItems(int index, TDLRecData* item)
{
    Assert(item != nullptr, QStringLiteral("SetItems without a record"), "Kiv.MemDataSet.Data");
    CheckListIndex(index, int(FRows.size()));
    TRow& row = FRows[std::size_t(index)];
    NoteRecordValues(item);
    row.Record.reset(item);
    row.Number = NumberOfRecord(item);
    if (row.NumberPending) {
        row.NumberPending = false; // the record it was owed to is gone
        --FPendingNumbers;
    }
    ReleasePacked(row);
}

void TDLMemDataSetData::Clear()
{
    // Rows go before the arena they point into. With no records left, FFewestValues returns to its
    // maximum: no record is short of a field.
    FRows.clear();
    FPendingNumbers = 0;
    FFewestValues = std::numeric_limits<int>::max();
    ResetArena();
}

void TDLMemDataSetData::Delete(int index)
{
    CheckListIndex(index, int(FRows.size()));
    // An owed number is worked out from the index at the time of writing, so it is settled before
    // rows shift: the third row is owed 3, but after deleting the first it would get 2.
    WritePendingNumbers();
    TRow row = std::move(FRows[std::size_t(index)]);
    // The row leaves the list before its bytes are released, so a compaction started there copies
    // the remaining rows only.
    FRows.erase(FRows.begin() + index);
    ReleasePacked(row);
}

int TDLMemDataSetData::Append(TDLRecData* item)
{
    TRow row;
    row.Number = NumberOfRecord(item);
    NoteRecordValues(item);
    row.Record.reset(item);
    FRows.push_back(std::move(row));
    // This is the row count after the append: the first record, at index 0, gives 1.
    return int(FRows.size());
}

void TDLMemDataSetData::Insert(int index, TDLRecData* item)
{
    if (index < 0 || index > int(FRows.size())) {
        // Ownership passed with the call, so a refused item is freed here. An index equal to the
        // count is accepted and appends.
        TObject::FreeObject(item);
        throw EListError(Format("List index out of bounds (%d)", {index}));
    }
    WritePendingNumbers();
    TRow row;
    row.Number = NumberOfRecord(item);
    NoteRecordValues(item);
    row.Record.reset(item);
    FRows.insert(FRows.begin() + index, std::move(row));
}

void TDLMemDataSetData::Sort(TField* field, bool ascending)
{
    if (!field)
        return;
    const int f = GetFieldIndex(field);
    if (f < 0 || f >= FieldCount())
        return;
    // Settled first, because the rows move and because the numbers may themselves be the sort key.
    WritePendingNumbers();
    // Each record's value is read once; the rows then move by the sorted order.
    struct TKey
    {
        bool HasData;
        QByteArray Bytes;
    };
    std::vector<TKey> keys;
    keys.reserve(FRows.size());
    std::vector<TMemPackedValue> values;
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        if (const TDLRecData* record = FRows[i].Record.get()) {
            keys.push_back({record->GetHasData(field), record->GetRawData(field)});
        } else {
            (void)ReadPacked(int(i), values);
            const TMemPackedValue& value = values[std::size_t(f)];
            keys.push_back({(value.Flags & TDLRecData::HasDataFlag) != 0, StoredBytes(value)});
        }
    }
    std::vector<std::size_t> order(FRows.size());
    // After sorting, order[k] holds the old index of the row for place k: keys 3, 1, 2 ascending
    // give 1, 2, 0.
    std::iota(order.begin(), order.end(), std::size_t(0));
    const TFieldType type = field->DataType();
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c =
            TDLRecData::CompareValues(type, keys[a].HasData, keys[a].Bytes, keys[b].HasData, keys[b].Bytes);
        // Descending tests c > 0 rather than reversing the result, so equal rows keep their order
        // both ways.
        return ascending ? c < 0 : c > 0;
    });
    std::vector<TRow> sorted;
    sorted.reserve(FRows.size());
    for (std::size_t i : order)
        sorted.push_back(std::move(FRows[i]));
    FRows = std::move(sorted);
}

void TDLMemDataSetData::Exchange(int index1, int index2)
{
    CheckListIndex(index1, int(FRows.size()));
    CheckListIndex(index2, int(FRows.size()));
    WritePendingNumbers();
    SwapRows(index1, index2);
}

void TDLMemDataSetData::NoteRecordValues(const TDLRecData* record) noexcept
{
    // A running minimum that deleting a record does not raise. When it is too low, ExchangePairs
    // merely looks at each record it moves.
    FFewestValues = std::min(FFewestValues, record->FieldCount());
}

void TDLMemDataSetData::SwapRecordRows(TRow& row1, TRow& row2)
{
    // Records that are objects already take their positions straight; equal ones stay.
    const std::int64_t position1 = row1.Record->Index();
    const std::int64_t position2 = row2.Record->Index();
    // Field by field: moving whole rows checks for a record to free at each step.
    row1.Record.swap(row2.Record);
    // NumberPending is left out: it belongs to the place, whose index gives the number.
    std::swap(row1.Number, row2.Number);
    std::swap(row1.Index, row2.Index);
    // The position belongs to the place too: with A at 1 and B at 2, B takes 1 and A takes 2.
    if (position1 != position2) {
        row1.Record->SetIndex(position1);
        row2.Record->SetIndex(position2);
    }
}

void TDLMemDataSetData::SwapRows(int index1, int index2)
{
    if (index1 == index2)
        return;
    TRow& row1 = FRows[std::size_t(index1)];
    TRow& row2 = FRows[std::size_t(index2)];
    if (!row1.Packed && !row2.Packed) {
        SwapRecordRows(row1, row2);
        return;
    }
    // Read before the swap and written back after it, so positions stay with their places.
    // SetItemIndex may unpack a row to do so.
    const std::int64_t position1 = ItemIndex(index1);
    const std::int64_t position2 = ItemIndex(index2);
    std::swap(row1, row2);
    SetItemIndex(index1, position1);
    SetItemIndex(index2, position2);
}

void TDLMemDataSetData::WritePendingNumber(TRow& row, int index)
{
    row.NumberPending = false;
    --FPendingNumbers;
    TDLRecData* record = row.Record.get();
    // Rows are numbered from 1: index 4 is stored as 05 00 00 00.
    const std::int32_t value = qToLittleEndian(std::int32_t(index + 1));
    record->ReplaceAt(FPendingNumberField,
                      record->FlagsAt(FPendingNumberField) | TDLRecData::HasDataFlag |
                          TDLRecData::FullDataFlag,
                      &value, sizeof value);
}

void TDLMemDataSetData::WritePendingNumbers()
{
    // The loop ends once the last owed number is written, and at once when none is owed.
    for (std::size_t i = 0; FPendingNumbers > 0 && i < FRows.size(); ++i)
        if (FRows[i].NumberPending)
            WritePendingNumber(FRows[i], int(i));
}

void TDLMemDataSetData::ExchangePairs(std::span<const std::pair<int, int>> pairs, int numberField,
                                      bool keepFilteredPositions)
{
    CheckListIndexPairs(pairs, int(FRows.size()));
    if (numberField >= FieldCount())
        throw ERangeError(QStringLiteral("Range check error"));
    // One field is remembered for all owed rows, so numbers owed to the former field are written
    // before it changes. A negative numberField asks for no numbering.
    if (numberField != FPendingNumberField) {
        WritePendingNumbers();
        FPendingNumberField = numberField;
    }
    // A record's number is only noted here: its values lie apart from the rows, and a
    // move of every other row of a long list would visit each of them for one integer.
    const bool keepPositions = keepFilteredPositions || RecordIndexFieldIndex() >= 0;
    // Records whose values all reach the field are not visited at all.
    const bool everyRecordHasIt = numberField < FFewestValues;
    // Marks a place as owed a number, counting it once however many pairs touch it. A packed row
    // is unpacked here, as the number is written into a record.
    const auto owe = [this, numberField, everyRecordHasIt](TRow& row, int index) {
        if (!row.Record || !everyRecordHasIt) {
            const TDLRecData* record = row.Record ? row.Record.get() : GetItems(index);
            if (numberField >= record->FieldCount())
                throw ERangeError(QStringLiteral("Range check error"));
        }
        if (!row.NumberPending) {
            row.NumberPending = true;
            ++FPendingNumbers;
        }
    };
    // Pairs work one after another on the result so far: (0,1) then (1,2) turns A B C into B C A.
    // Numbers written later come from the final places.
    for (const auto& [index1, index2] : pairs) {
        if (index1 == index2)
            continue;
        TRow& row1 = FRows[std::size_t(index1)];
        TRow& row2 = FRows[std::size_t(index2)];
        if (row1.Packed || row2.Packed) {
            SwapRows(index1, index2);
        } else if (keepPositions) {
            SwapRecordRows(row1, row2);
        } else {
            // The common case of a list's move, in line: a thousand pairs come at once.
            row1.Record.swap(row2.Record);
            std::swap(row1.Number, row2.Number);
            std::swap(row1.Index, row2.Index);
        }
        if (numberField >= 0) {
            owe(row1, index1);
            owe(row2, index2);
        }
    }
}

int TDLMemDataSetData::GetBookmarkIndex(const TBookmark& bookmark)
{
    if (bookmark.size() != 4)
        return -1;
    const std::uint32_t number = NumberOf(bookmark);
    // Searches from the front, so the cost grows with the list; a deleted row's number gives -1.
    for (int i = 0; i < int(FRows.size()); ++i)
        if (NumberAt(i) == number)
            return i;
    return -1;
}

bool TDLMemDataSetData::BookmarkValid(const TBookmark& bookmark)
{
    return bookmark.size() == 4 && GetBookmarkIndex(bookmark) >= 0;
}

int TDLMemDataSetData::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    if (a == b)
        return 0;
    if (a.isEmpty())
        return -1;
    if (b.isEmpty())
        return 1;
    const std::uint32_t x = NumberOf(a);
    const std::uint32_t y = NumberOf(b);
    // Orders by number, not by present place: after a sort, a row further down may still compare
    // as less.
    return x < y ? -1 : (x > y ? 1 : 0);
}
