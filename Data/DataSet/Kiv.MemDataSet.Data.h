// The memory record store: the list store whose bookmarks are stable record identities.
// Each record gets a number, unique within the store, when it is created, so a bookmark
// keeps pointing at its record while others are inserted, deleted or the list is sorted.
#pragma once

#include "Kiv.Data.ListData.h"

#include <cstdint>

// The bookmark of a memory record: its number, as 4 little-endian bytes.
class TMemBookmarkData : public TBookmarkData
{
public:
    using TBookmarkData::TBookmarkData;

    // Takes the number of the store's record at list position curRec (the dataset calls
    // it after copying that record into a buffer, so the buffer carries its identity).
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

// The dataset's thread only.
class TDLMemDataSetData : public TDLListData
{
public:
    explicit TDLMemDataSetData(TDataSet* dataSet);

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

private:
    std::uint32_t FLastBookmark = 0;
};
