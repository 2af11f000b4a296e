// The memory record store: all of a dataset's records in one list. A record is numbered
// once, when it is made, and no other record of the store ever gets that number; the
// bookmark is that number, so it still finds its record after inserts, deletes and
// sorting have moved it.
// Records loaded in bulk are kept packed (one run of bytes per record, texts as UTF-8)
// and become record objects only when one is asked for by GetItems; reading them into
// the dataset's buffers and exporting them needs no record object.
#pragma once

#include "Kiv.DataSet.Data.h"

#include <QStringView>

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The bookmark of a memory record: its number, as 4 little-endian bytes.
class TMemBookmarkData : public TBookmarkData
{
public:
    using TBookmarkData::TBookmarkData;

    // Stores the number of the record at list position curRec; called once that record
    // has been copied into a buffer, so the buffer knows which record it holds.
    void UpdateBookmark(int curRec) override;
    [[nodiscard]] TBookmark GetBookmark() override;
    // Raises EAssertionFailed for an array that is not 4 bytes long.
    void SetBookmark(const TBookmark& value) override;
    [[nodiscard]] int GetBookmarkSize() const override { return 4; }

    [[nodiscard]] std::uint32_t Number() const { return FBookmarkData; }
    void SetNumber(std::uint32_t value) { FBookmarkData = value; }

private:
    std::uint32_t FBookmarkData = 0;
};

// One record built value by value for TDLMemDataSetData::AppendPacked, by store field
// index. A field given nothing is left as a new record leaves it: no data.
class TMemRecordBuilder
{
public:
    explicit TMemRecordBuilder(int fieldCount);

    void Reset();
    void SetNull(int index);
    void SetBytes(int index, const void* data, std::size_t size);
    // Text as a text field holds it (UTF-16 code units).
    void SetText(int index, QStringView text);
    // Text given as valid UTF-8 (no lone surrogate), stored as it is.
    void SetUtf8(int index, const char* data, std::size_t size);
    // The same without a copy here: the bytes must stay until the record is appended.
    void SetUtf8View(int index, const char* data, std::size_t size);
    void SetBytesView(int index, const char* data, std::size_t size);
    // Room for size bytes of the value, which the caller fills before anything else is set.
    [[nodiscard]] char* ReserveBytes(int index, std::size_t size);
    // The value as a new record leaves it again (the bytes it took stay unused).
    void Unset(int index);

private:
    friend class TDLMemDataSetData;
    struct TValue
    {
        std::uint8_t Flags;
        std::uint32_t Offset;
        std::uint32_t Size;
        const char* External = nullptr; // bytes elsewhere, or in FBytes at Offset
    };
    std::vector<TValue> FValues;
    std::string FBytes;
};

// What a packed value reads as: its flags and bytes. Text is UTF-8 when Utf8 is set,
// else the record's own form.
struct TMemPackedValue
{
    std::uint8_t Flags = 0;
    bool Utf8 = false;
    const char* Data = nullptr;
    std::uint32_t Size = 0;
};

// The dataset's thread only.
class TDLMemDataSetData : public TDLDataSetData
{
public:
    explicit TDLMemDataSetData(TDataSet* dataSet);
    ~TDLMemDataSetData() override;

    // Raises EListError "List index out of bounds (<index>)" outside the list. A packed
    // record becomes a record object for good.
    [[nodiscard]] TDLRecData* GetItems(int index) override;
    void SetItems(int index, TDLRecData* item) override;
    [[nodiscard]] int GetCount() override { return int(FRows.size()); }
    void Clear() override;
    void Delete(int index) override;
    int Append(TDLRecData* item) override;
    void Insert(int index, TDLRecData* item) override;
    [[nodiscard]] bool CopyItemTo(int index, TDLRecData* buffer) override;
    [[nodiscard]] TDLRecData* PeekItem(int index, TDLRecData* scratch) override;
    [[nodiscard]] std::int64_t ItemIndex(int index) override;
    void SetItemIndex(int index, std::int64_t value) override;
    [[nodiscard]] bool Sortable() override { return false; }
    // Sorts by field (nullptr: no change); records of equal values keep their order.
    void Sort(TField* field, bool ascending);
    // Swaps the records at two list positions, packed or not; each position keeps its
    // filtered position, which stays right unless a filter accepts only one of the two.
    // Raises EListError "List index out of bounds (<index>)" outside the list.
    void Exchange(int index1, int index2);
    // Exchange for each pair in turn, every position checked before any record moves.
    // With numberField >= 0 each record that moved then holds its new position + 1 at that
    // store field index, as a 4-byte integer: the record-number field a list store shows.
    // A record object gets its number when it is next handed out or the rows change
    // otherwise, so a move of many rows leaves the records it does not read alone.
    // With keepFilteredPositions false two record objects trade places with their filtered
    // positions: for a dataset without a filter, where nothing reads them until a filter
    // numbers every record anew (a store that shows them in a field keeps them anyway).
    // Raises ERangeError "Range check error" for a field index the records lack.
    void ExchangePairs(std::span<const std::pair<int, int>> pairs, int numberField = -1,
                       bool keepFilteredPositions = true);

    // A new record that takes the next number; numbers only grow, neither deleting nor
    // clearing gives one back.
    [[nodiscard]] TDLRecData* CreateRecData(TDLRecDataClass recDataClass) override;
    // The list position of the first record with the bookmark's number, -1 for none.
    [[nodiscard]] int GetBookmarkIndex(const TBookmark& bookmark) override;
    [[nodiscard]] bool AllRecordsLoaded() override { return true; }
    [[nodiscard]] int GetBookmarkSize() override { return 4; }
    // A 4-byte bookmark of a record in the store.
    [[nodiscard]] bool BookmarkValid(const TBookmark& bookmark) override;
    // 0 for equal arrays (two empty ones too), an empty one first, else by number: the
    // order of creation, not the list order.
    [[nodiscard]] int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

    [[nodiscard]] std::uint32_t LastBookmark() const { return FLastBookmark; }
    // The number of the record at a list position (0 outside the list).
    [[nodiscard]] std::uint32_t NumberAt(int index) const;

    // Appends the built record, packed, with the next number. No dataset event fires:
    // the loader refreshes the dataset when it is done.
    void AppendPacked(const TMemRecordBuilder& record);
    // Room for that many records in all, for a loader that knows how many are coming.
    void Reserve(std::size_t count) { FRows.reserve(count); }
    // How many records are held packed (not as record objects).
    [[nodiscard]] std::size_t PackedCount() const noexcept;
    // The values of a packed record by store field index; false for a record object
    // (read it through GetItems).
    [[nodiscard]] bool ReadPacked(int index, std::vector<TMemPackedValue>& values) const;
    // The bytes the packed records' blocks take. Records that are deleted or become
    // record objects leave theirs behind until the dead share is large, when the live
    // ones move to new blocks.
    [[nodiscard]] std::size_t ArenaBytes() const noexcept;

private:
    struct TRow
    {
        const char* Packed = nullptr; // in FArena; null once a record object
        TOwned<TDLRecData> Record;
        std::uint32_t Number = 0;
        std::int32_t Index = 0;     // the filtered position of a packed record
        bool NumberPending = false; // Record is owed its position + 1 at FPendingNumberField
    };

    // Exchange of positions already checked.
    void SwapRows(int index1, int index2);
    // Writes the number a row's record is owed.
    void WritePendingNumber(TRow& row, int index);
    // Every owed number written, before rows move or are read otherwise.
    void WritePendingNumbers();
    // SwapRows of two rows that hold record objects.
    static void SwapRecordRows(TRow& row1, TRow& row2);
    // The row now holds a record object: the fewest values of the store's records follow it.
    void NoteRecordValues(const TDLRecData* record) noexcept;
    [[nodiscard]] TDLRecData* NewRecord(std::uint32_t number);
    // The field's stored form of a packed value.
    [[nodiscard]] static QByteArray StoredBytes(const TMemPackedValue& value);
    char* Allocate(std::size_t size);
    // The bytes of the packed record at p.
    [[nodiscard]] std::size_t PackedSize(const char* p) const;
    // The row's packed bytes (if any) are no longer used; may move the live ones.
    void ReleasePacked(TRow& row);
    void CompactArena();
    void ResetArena(); // no blocks, nothing counted

    std::vector<TRow> FRows;
    std::vector<std::unique_ptr<char[]>> FArena; // packed records; freed only on Clear
    std::size_t FArenaLeft = 0;
    char* FArenaNext = nullptr;
    std::size_t FArenaUsed = 0; // bytes handed out, live or dead
    std::size_t FArenaDead = 0; // of those, no longer read
    std::size_t FArenaCapacity = 0;
    TDLRecDataClass FRecDataClass = nullptr; // the dataset's, from its first CreateRecData
    std::uint32_t FLastBookmark = 0;
    int FHasIndexField = -1;         // whether the dataset keeps record indexes in a field (-1: not asked)
    int FPendingNumberField = -1;    // the field of the numbers rows are owed
    std::size_t FPendingNumbers = 0; // rows with NumberPending set
    // No record object that entered since the last Clear has fewer values: a number field
    // below it needs no check per record.
    int FFewestValues = std::numeric_limits<int>::max();
};
