// The paged record stores: a window of a larger result that the owner fills on request
// (OnLoadRecords), read-only or editable, with bookmarks that survive window moves:
// the read-only one is the record number, the editable one also carries the update
// count and the record's key value. The dataset's thread only.
#pragma once

#include "Kiv.Data.ListData.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class TDLDataSet;

inline constexpr int DefaultBufferedLimit = 512;

class TDLBufferedData : public TDLListData
{
public:
    // The owner's handler: clear the store, append the rows [offset, offset + limit).
    using TLoadRecordsEvent =
        std::function<void(TDLBufferedData* sender, std::int64_t offset, std::int64_t limit)>;

    // dataSet must be a TDLDataSet that answers GetUnfilteredCount itself.
    explicit TDLBufferedData(TDataSet* dataSet);

    [[nodiscard]] TDLRecData* GetItems(int index) override;
    void SetItems(int index, TDLRecData* item) override;
    // The owner's unfiltered count, not the loaded records.
    [[nodiscard]] int GetCount() override;
    void UpdateBufferCount() override;
    void Delete(int index) override;
    int Append(TDLRecData* item) override;
    void Insert(int index, TDLRecData* item) override;
    [[nodiscard]] bool Sortable() override { return AllRecordsLoaded(); }
    [[nodiscard]] bool AllRecordsLoaded() override { return GetCount() == LoadedCount(); }
    [[nodiscard]] TFieldTypes SupportedTypes() const override { return ClassSupportedTypes(); }
    [[nodiscard]] static TFieldTypes ClassSupportedTypes();
    // Raises EAssertionFailed unless every record is loaded.
    void Sort(TField* field, bool ascending) override;

    [[nodiscard]] int Offset() const { return FOffset; }
    // Raises Exception "Invalid offset" for a negative value; another value drops the window.
    void SetOffset(int value);
    [[nodiscard]] int Limit() const { return FLimit; }
    void SetLimit(int value);
    [[nodiscard]] bool SmartBuffering() const { return FSmartBuffering; }
    void SetSmartBuffering(bool value) { FSmartBuffering = value; }
    [[nodiscard]] std::int64_t LastRecNo() const { return FLastRecNo; }
    void SetLastRecNo(std::int64_t value) { FLastRecNo = value; }
    TLoadRecordsEvent OnLoadRecords;

    // Moves the window so that index is loaded; answers whether it is.
    bool EnsureBufferedRecord(int index);
    [[nodiscard]] bool IsRecordLoaded(int index) const
    {
        return index >= FOffset && index < FOffset + LoadedCount();
    }
    [[nodiscard]] int LoadedCount() const { return ListCount(); }
    void DoLoadRecords(std::int64_t offset, std::int64_t limit);
    // Gives every loaded record its number (1-based, as in the result) and its bookmark.
    void RenumberRecords();

protected:
    [[nodiscard]] TDLDataSet* Owner() const { return FOwner; }

private:
    void Number(int position);
    void NumberUpTo(int position);

    TDLDataSet* FOwner; // the dataset, not owned
    int FOffset = 0;
    int FNumbered = 0; // the loaded records before this position carry their numbers
    int FLimit = DefaultBufferedLimit;
    bool FSmartBuffering = false;
    int FBackSteps = 0;
    std::int64_t FLastRecNo = 0;
};

// Paged bookmarks give no pointer form.
class TBufferedBookmarkData : public TBookmarkData
{
public:
    using TBookmarkData::TBookmarkData;
    [[nodiscard]] int GetBookmarkSize() const override { return 4; }
};

// The record's 1-based number.
class TBufferedReadOnlyBookmarkData : public TBufferedBookmarkData
{
public:
    using TBufferedBookmarkData::TBufferedBookmarkData;
    void UpdateBookmark(int curRec) override { FBookmarkData = std::uint32_t(curRec + 1); }
    [[nodiscard]] TBookmark GetBookmark() override;
    // Raises EAssertionFailed unless value has 4 bytes.
    void SetBookmark(const TBookmark& value) override;
    [[nodiscard]] std::uint32_t Number() const { return FBookmarkData; }
    void SetNumber(std::uint32_t value) { FBookmarkData = value; }

private:
    std::uint32_t FBookmarkData = 1;
};

class TDLBufferedReadOnlyData : public TDLBufferedData
{
public:
    using TDLBufferedData::TDLBufferedData;
    [[nodiscard]] TDLRecData* CreateRecData(TDLRecDataClass recDataClass) override;
    [[nodiscard]] TDLRecData* TakeSpareRecData(const std::type_info& type) override;
    // Raises Exception "Dataset is read-only".
    void Delete(int index) override;
    // The number minus 1; -1 for 0 or a number past the result.
    [[nodiscard]] int GetBookmarkIndex(const TBookmark& bookmark) override;
    [[nodiscard]] int GetBookmarkSize() override { return 4; }
    [[nodiscard]] bool BookmarkValid(const TBookmark& bookmark) override;
    [[nodiscard]] int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
};

// An encoded editable bookmark: magic, update count, record number, key length, key.
class TBookmarkRec
{
public:
    static constexpr std::uint32_t Magic = 0x083DA4E6;

    void Encode(std::uint32_t updateCount, std::uint32_t recNo, const QByteArray& key);
    // Takes a bookmark that starts with the magic, has a key of at least one byte and
    // holds all of it; anything else leaves the value empty.
    void Decode(const TBookmark& bookmark);
    // Takes any bookmark of at least 16 bytes.
    void FromBookmark(const TBookmark& bookmark);
    [[nodiscard]] bool IsValid() const { return FData.size() >= 16; }
    [[nodiscard]] std::uint32_t UpdateCount() const;
    [[nodiscard]] std::uint32_t RecNo() const;
    [[nodiscard]] QByteArray Key() const;
    [[nodiscard]] const QByteArray& AsBookmark() const { return FData; }
    // A strict weak ordering: by update count, then record number, then key bytes
    // (a shorter key that is a prefix comes first).
    [[nodiscard]] int CompareTo(const TBookmarkRec& dest) const;

private:
    QByteArray FData;
};

class TBufferedEditableBookmarkData : public TBufferedBookmarkData
{
public:
    using TBufferedBookmarkData::TBufferedBookmarkData;
    void UpdateBookmark(int curRec) override { FRecNo = std::uint32_t(curRec + 1); }
    [[nodiscard]] TBookmark GetBookmark() override;
    void SetBookmark(const TBookmark& value) override;
    // The magic, then per key field a flag byte (1 value, 0 NULL) and the raw bytes.
    [[nodiscard]] QByteArray GetKeyValue() const;
    void RefreshBookmark();
    [[nodiscard]] std::uint32_t RecNo() const { return FRecNo; }
    void SetRecNo(std::uint32_t value) { FRecNo = value; }

private:
    void AppendKeyValue(QByteArray& bytes) const;

    std::uint32_t FRecNo = 0;
    QByteArray FBookmarkData;
};

class TDLBufferedEditableData : public TDLBufferedData
{
public:
    using TDLBufferedData::TDLBufferedData;
    [[nodiscard]] TDLRecData* CreateRecData(TDLRecDataClass recDataClass) override;
    [[nodiscard]] TDLRecData* TakeSpareRecData(const std::type_info& type) override;
    void RecordUpdated() override { ++FUpdateCount; }
    // The record's store index: by number while nothing changed, otherwise by key in the
    // loaded window and within one place per counted change of the old number; -1 when
    // no record matches (never a search of the whole result).
    [[nodiscard]] int GetBookmarkIndex(const TBookmark& bookmark) override;
    [[nodiscard]] int GetBookmarkSize() override { return 4; }
    [[nodiscard]] bool BookmarkValid(const TBookmark& bookmark) override;
    [[nodiscard]] int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
    [[nodiscard]] std::uint32_t UpdateCount() const { return FUpdateCount; }
    [[nodiscard]] TDLDataSet* OwnerDataSet() const { return Owner(); }
    // The owner's fields named by its KeyFieldNames, in that order. Raises as FieldByName
    // for a name without a field.
    [[nodiscard]] const std::vector<const TField*>& KeyFields();

private:
    bool KeyMatchesAt(int index, const QByteArray& key);
    int FindKeyInRange(int first, int last, const QByteArray& key);

    std::uint32_t FUpdateCount = 0;
    int FLastBookmarkIndex = -1;
    // KeyFields for FKeyNames, each field with its place in the owner's list, so a
    // changed name list or field list is noticed.
    QString FKeyNames;
    std::vector<const TField*> FKeyFields;
    std::vector<int> FKeyFieldPlaces;
    bool FKeyFieldsKnown = false;
};

// Copies UTF-16 units up to source's terminator or maxLen units, then a terminator;
// returns dest (which must hold maxLen + 1 units).
char16_t* StrLCopyWide(char16_t* dest, const char16_t* source, int maxLen);
