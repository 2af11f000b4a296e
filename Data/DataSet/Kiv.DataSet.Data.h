// Record buffers and the record-store base: one TDLRecData per record (a flag byte and a
// byte array per field), the abstract store that holds them, their bookmarks, and the
// blob cache that bounds the blob bytes records hold together.
#pragma once

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.FieldDefs.h"
#include "Kiv.Data.Fields.h"

#include "Kiv.System.SysUtils.h"
#include "Kiv.System.TextBuffers.h" // EReadError, shared with the foundation's readers

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QIODevice>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <typeinfo>
#include <vector>

class TBlobCache;
class TDLDataSetData;
class TDLRecData;
class TBookmarkData;

// The name of the hidden field that carries a record's number among the accepted ones.
inline constexpr QStringView RecordIndexFieldName = u"{57B7525E-9944-428E-A7B5-2C932F2035E7}";
[[nodiscard]] bool IsRecordIndexField(const TField* field);

// Detects use of a destroyed or never-constructed object by a marker the constructor
// and the destructor set.
class TDLValidObject : public TObject
{
public:
    TDLValidObject();
    ~TDLValidObject() override;
    // Raises Exception "Error 223. Accessing destroyed object." (destroyed), "Error 224.
    // Accessing uninitialized object." (zero marker) or "Error 225. ..." (anything else).
    void CheckValid() const;

private:
    std::uint64_t FSignature;
};

using TBookmarkDataClass = TBookmarkData* (*)(TDLRecData* recData);
using TDLRecDataClass = TDLRecData* (*)(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkClass);

// One field's value in a record: its flag byte, a tag byte the record class may use, and
// its bytes, held in place up to InlineCapacity (numbers, dates, short texts) so that
// loading a row costs no heap block per value; longer values share a QByteArray.
// A long text given as UTF-8 stays so until it is first read or copied, and is then
// widened like any text: a record that only carries it never holds the UTF-16 copy too.
class TRecordValue
{
public:
    static constexpr qsizetype InlineCapacity = 24;
    // From this size on SetUtf8 keeps the UTF-8.
    static constexpr qsizetype KeptUtf8Size = 4096;

    TRecordValue() noexcept : FSize(0) {}
    ~TRecordValue() { ReleaseHeap(); }
    TRecordValue(const TRecordValue&) = delete;
    TRecordValue& operator=(const TRecordValue&) = delete;

    [[nodiscard]] QByteArrayView View() const
    {
        if (FSize == Utf8Mark) [[unlikely]]
            Widen();
        return IsHeap() ? QByteArrayView(FHeap) : QByteArrayView(FInline, FSize);
    }
    [[nodiscard]] qsizetype Size() const
    {
        if (FSize == Utf8Mark) [[unlikely]]
            Widen();
        return IsHeap() ? FHeap.size() : FSize;
    }
    // The bytes held now, a text kept as UTF-8 counted as such: reading it would widen it.
    [[nodiscard]] qsizetype HeldSize() const noexcept { return IsHeap() ? FHeap.size() : FSize; }
    // An owning copy (a long value's array is shared).
    [[nodiscard]] QByteArray Bytes() const
    {
        if (FSize == Utf8Mark) [[unlikely]]
            Widen();
        return IsHeap() ? FHeap : QByteArray(FInline, FSize);
    }
    void Set(const char* data, qsizetype size);
    void Set(const QByteArray& bytes);
    // Set for bytes from outside the value, written in place when it holds as many inline
    // already: renumbering a list's records rewrites one small number in each.
    void Replace(const char* data, qsizetype size)
    {
        if (size > 0 && size <= InlineCapacity && size == FSize && data) {
            std::memcpy(FInline, data, std::size_t(size));
            return;
        }
        Set(data, size);
    }
    // Text as UTF-8 (valid, a lone surrogate as its own 3-byte sequence), read back as
    // UTF-16 like any text.
    void SetUtf8(const char* data, qsizetype size);
    // Room for size bytes, their contents undefined, for the caller to fill.
    [[nodiscard]] char* Reserve(qsizetype size);
    void CopyFrom(const TRecordValue& other);
    // A value of a record made ready for reuse: it keeps an array of its own of modest
    // size, whose bytes the next Set or Reserve overwrites; anything else is cleared.
    void KeepRoomOnly() noexcept;
    void Clear() noexcept
    {
        ReleaseHeap();
        FSize = 0;
    }

    std::uint8_t Flags = 0;
    std::uint8_t Tag = 0;

private:
    static constexpr std::uint8_t HeapMark = 0xFF;
    static constexpr std::uint8_t Utf8Mark = 0xFE; // FHeap holds UTF-8 text not yet widened
    [[nodiscard]] bool IsHeap() const noexcept { return FSize >= Utf8Mark; }
    // The value's own array can take size bytes in place.
    [[nodiscard]] bool HasRoomFor(qsizetype size) const;
    // The kept UTF-8 becomes the UTF-16 every reader expects; the value is not changed.
    void Widen() const;
    void ReleaseHeap() noexcept
    {
        if (IsHeap()) {
            FHeap.~QByteArray();
            FSize = 0;
        }
    }

    union
    {
        QByteArray FHeap;
        char FInline[InlineCapacity];
    };
    std::uint8_t FSize; // bytes in FInline, or HeapMark
};

// One record: per field a TRecordValue (flags HasData 1, FullData 2, Modified 4).
// Text is held as UTF-16 little-endian bytes, numbers in their little-endian forms.
// Owned by its store or by the dataset's buffer ring; used by one thread at a time.
class TDLRecData : public TDLValidObject
{
public:
    static constexpr std::uint8_t HasDataFlag = 1;
    static constexpr std::uint8_t FullDataFlag = 2;
    static constexpr std::uint8_t ModifiedFlag = 4;

    // Raises EAssertionFailed without a store or bookmark class.
    TDLRecData(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkClass);
    ~TDLRecData() override;

    // Records come and go a window at a time: their blocks are kept for the next ones.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    [[nodiscard]] TDLDataSetData* DataSetData() const { return FDataSetData; }
    [[nodiscard]] TBookmarkData* BookmarkData() const { return FBookmarkData.get(); }
    [[nodiscard]] TBookmarkFlag BookmarkFlag() const { return FBookmarkFlag; }
    void SetBookmarkFlag(TBookmarkFlag flag) { FBookmarkFlag = flag; }
    [[nodiscard]] std::int64_t Index() const { return FIndex; }
    [[nodiscard]] int FieldCount() const { return FFieldCount; }

    virtual void SetIndex(std::int64_t value);
    virtual void CopyFieldFrom(const TDLRecData* source, const TField* destField, const TField* sourceField);
    [[nodiscard]] virtual QByteArray GetNativeData(const TField* field) const;
    virtual void SetNativeData(const TField* field, const QByteArray& value);
    virtual void Init();
    // Values and flags of every field (Modified set on each); not the index, flag or bookmark.
    virtual void Assign(const TDLRecData* buffer);
    // Same-named fields of a record of another dataset.
    virtual void CopyFrom(const TDLRecData* buffer);
    // The value in the field's buffer form (see TField), cut to the field's DataSize().
    virtual bool GetField(const TField* field, QByteArray* buffer) const;
    // A value in buffer form; nullptr stores NULL.
    virtual void SetField(const TField* field, const QByteArray* buffer);
    [[nodiscard]] virtual QByteArray GetBlobData(const TField* field) const;
    virtual void SetBlobData(const TField* field, const QByteArray& value);
    virtual void UpdateBookmark(int curRec);
    // Makes a record its store let go ready for another row, with bookmark as its new
    // bookmark data: no flags, index, edit or blob-cache entry are left, and each value is
    // empty or keeps its bytes' room for the next ones, so the taker must store every value.
    void Reuse(TBookmarkData* bookmark);
    // The blob cache forgets the record (one its store keeps aside, not in use).
    void LeaveBlobCache();

    // The store's index of field; ERangeError when the store does not know it.
    [[nodiscard]] int GetFieldIndex(const TField* field) const;
    [[nodiscard]] bool GetHasData(const TField* field) const;
    void SetHasData(const TField* field, bool value);
    [[nodiscard]] bool GetFullData(const TField* field) const;
    void SetFullData(const TField* field, bool value);
    [[nodiscard]] bool GetModified(const TField* field) const;
    void SetModified(const TField* field, bool value);
    [[nodiscard]] QByteArray GetRawData(const TField* field) const;
    void SetRawData(const TField* field, const QByteArray& value);
    // The loading entry: size bytes at data (none for size <= 0), FullData set.
    void SetData(const TField* field, const void* data, int size);
    void DiscardData(const TField* field);
    void DiscardBlobs();
    [[nodiscard]] std::int64_t TotalBlobSize() const;
    void ClearModifiedFlag();
    // The value as the text fields read and write it; records that keep other forms
    // convert.
    [[nodiscard]] virtual QString GetAsString(const TField* field) const;
    virtual void SetAsString(const TField* field, const QString& value);
    // The text of the value at a store index as a memo field reads it, in place: true only
    // when the record holds it whole as text (a NULL reads empty). Readers that would
    // otherwise copy or convert it ask this first. Valid until the value changes.
    [[nodiscard]] virtual bool HeldTextAt(int index, QStringView& text) const;
    [[nodiscard]] bool GetAsBoolean(const TField* field) const;
    void SetAsBoolean(const TField* field, bool value);
    // NULL first; then by type. Text compares by UTF-16 code units.
    [[nodiscard]] int CompareTo(const TDLRecData* dest, const TField* field) const;
    void SaveToStream(QIODevice& stream) const;
    // Raises EReadError "Stream read error" when the stream ends early.
    void LoadFromStream(QIODevice& stream);

    // The blob cache's step: drops the blob bytes that can be loaded again (whole and
    // not modified); answers the blob bytes left. The owning thread only.
    std::int64_t DiscardReloadableBlobs();
    // Marks a record the dataset uses as a buffer: its values may be an edit in
    // progress, so the blob cache never drops them.
    void MarkAsBuffer() { FIsBuffer = true; }
    [[nodiscard]] std::thread::id OwnerThread() const { return FOwnerThread; }

    // Stores that keep records in their own packed form, and loaders that resolved the
    // store indexes once, copy values in and out by store index, without a field
    // (readers such as the compiled filter read them so too). StoredValuesChanged then
    // files the record's blob bytes with the blob cache as Assign does. The view lives
    // as long as the value is not changed.
    [[nodiscard]] std::uint8_t FlagsAt(int index) const { return FValues[std::size_t(index)].Flags; }
    [[nodiscard]] QByteArrayView RawDataAt(int index) const { return FValues[std::size_t(index)].View(); }
    // The bytes the value holds now, without widening a text kept as UTF-8.
    [[nodiscard]] qsizetype HeldSizeAt(int index) const noexcept
    {
        return FValues[std::size_t(index)].HeldSize();
    }
    void StoreAt(int index, std::uint8_t flags, const QByteArray& bytes)
    {
        TRecordValue& value = FValues[std::size_t(index)];
        value.Flags = flags;
        value.Set(bytes);
    }
    void StoreAt(int index, std::uint8_t flags, const void* data, qsizetype size)
    {
        TRecordValue& value = FValues[std::size_t(index)];
        value.Flags = flags;
        value.Set(static_cast<const char*>(data), size);
    }
    // StoreAt for bytes from outside the record, in place when the value is of that size.
    void ReplaceAt(int index, std::uint8_t flags, const void* data, qsizetype size)
    {
        TRecordValue& value = FValues[std::size_t(index)];
        value.Flags = flags;
        value.Replace(static_cast<const char*>(data), size);
    }
    // Text given as UTF-8, as TRecordValue::SetUtf8 keeps it.
    void StoreUtf8At(int index, std::uint8_t flags, const char* data, qsizetype size)
    {
        TRecordValue& value = FValues[std::size_t(index)];
        value.Flags = flags;
        value.SetUtf8(data, size);
    }
    // Room for the value's size bytes, which the caller fills at once.
    [[nodiscard]] char* ReserveAt(int index, std::uint8_t flags, qsizetype size)
    {
        TRecordValue& value = FValues[std::size_t(index)];
        value.Flags = flags;
        return value.Reserve(size);
    }
    void StoredValuesChanged();
    // How two values of a field's type order: NULL (hasX false) first, then by type;
    // text by UTF-16 code units. CompareTo's order, for stores sorting packed values.
    [[nodiscard]] static int CompareValues(TFieldType type, bool hasX, QByteArrayView x, bool hasY,
                                           QByteArrayView y);

protected:
    // The record class's own byte per value (0 in a new record).
    [[nodiscard]] std::uint8_t TagAt(int index) const { return FValues[std::size_t(index)].Tag; }
    void SetTagAt(int index, std::uint8_t tag) { FValues[std::size_t(index)].Tag = tag; }
    // The store index of field, ERangeError when the record has no such value.
    [[nodiscard]] int CheckedIndex(const TField* field) const;

private:
    friend class TBlobCache;

    void BlobBytesChanged(const TField* field);

    TDLDataSetData* FDataSetData; // the store, not owned
    TBlobCache* FBlobCache;       // the store's cache when this record was made; observed
    TBookmarkFlag FBookmarkFlag = bfCurrent;
    int FFieldCount = 0;
    [[nodiscard]] std::size_t ValuesBytes() const noexcept;

    TRecordValue* FValues = nullptr; // per field, FFieldCount of them; owned
    TOwned<TBookmarkData> FBookmarkData;
    std::int64_t FIndex = 0;
    std::thread::id FOwnerThread;
    bool FIsBuffer = false;
    // The record's place in its blob cache's list, oldest first; guarded by the cache's
    // lock, FInCache written under it only.
    TDLRecData* FCachePrev = nullptr;
    TDLRecData* FCacheNext = nullptr;
    std::int64_t FCacheSize = 0;
    std::atomic<bool> FInCache{false};
};

template <class T>
TDLRecData* CreateRecDataOf(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkClass)
{
    return new T(dataSetData, bookmarkClass);
}

// The bookmark of one record; the stores supply the concrete forms.
class TBookmarkData : public TObject
{
public:
    explicit TBookmarkData(TDLRecData* recData) : FRecData(recData) {}

    // One per record: kept like the records' blocks.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;
    [[nodiscard]] TDLRecData* RecData() const { return FRecData; }
    virtual void UpdateBookmark(int curRec) { (void)curRec; }
    [[nodiscard]] virtual TBookmark GetBookmark() = 0;
    virtual void SetBookmark(const TBookmark& value) = 0;
    [[nodiscard]] virtual int GetBookmarkSize() const = 0;

private:
    TDLRecData* FRecData; // the record that owns this bookmark
};

// What a loader works out once for the records of one store, such as which result column
// fills which value; the store keeps it for its loader.
class TRecordLoadPlan
{
public:
    virtual ~TRecordLoadPlan() = default;
};

// The abstract record store a TDLDataSet keeps its records in. Field indexes come from
// the dataset's field list when the store is made.
class TDLDataSetData : public TObject
{
public:
    // Raises EDatabaseError "Duplicate field name '<name>'" for a repeated name.
    explicit TDLDataSetData(TDataSet* dataSet);
    ~TDLDataSetData() override;

    [[nodiscard]] TDataSet* DataSet() const { return FDataSet; }

    // The record at store index (0-based over the whole result), nullptr when it
    // cannot be supplied. Moves no cursor and fires no dataset event: grids read rows
    // through it.
    [[nodiscard]] virtual TDLRecData* GetItems(int index) = 0;
    // Replaces the record at index; the store takes item and frees the old one.
    virtual void SetItems(int index, TDLRecData* item) = 0;
    [[nodiscard]] virtual int GetCount() = 0;
    virtual void UpdateBufferCount() {}
    virtual void Clear() = 0;
    [[nodiscard]] virtual TDLRecData* CreateRecData(TDLRecDataClass recDataClass) = 0;
    // A record of exactly class type that this store let go when its window was cleared,
    // made ready for the next row as TDLRecData::Reuse says, or nullptr. A loader that
    // stores every value of each row takes these before making new records.
    [[nodiscard]] virtual TDLRecData* TakeSpareRecData(const std::type_info& type)
    {
        (void)type;
        return nullptr;
    }
    [[nodiscard]] virtual int GetBookmarkIndex(const TBookmark& bookmark) = 0;
    virtual void Delete(int index) = 0;
    // Takes ownership of item (a store that keeps nothing frees it).
    virtual int Append(TDLRecData* item);
    // Copies the record at index into buffer as buffer->Assign would; false when there
    // is none. Stores that pack their records unpack straight into the buffer.
    virtual bool CopyItemTo(int index, TDLRecData* buffer);
    // The record at index to read and let go: its record object, or, in a store that
    // packs its records, scratch filled from the packed bytes (nothing is made for good).
    // nullptr when there is none.
    [[nodiscard]] virtual TDLRecData* PeekItem(int index, TDLRecData* scratch);
    // The filtered position of the record at index (TDLRecData::Index), kept by the store
    // for records it holds packed.
    [[nodiscard]] virtual std::int64_t ItemIndex(int index);
    virtual void SetItemIndex(int index, std::int64_t value);
    virtual void Insert(int index, TDLRecData* item);
    [[nodiscard]] virtual bool Sortable() = 0;
    [[nodiscard]] virtual bool AllRecordsLoaded() = 0;
    [[nodiscard]] virtual int GetBookmarkSize() = 0;
    [[nodiscard]] virtual bool BookmarkValid(const TBookmark& bookmark) = 0;
    [[nodiscard]] virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) = 0;
    virtual void RecordUpdated() {}
    // The field types this store holds as they are (the class's ClassSupportedTypes).
    [[nodiscard]] virtual TFieldTypes SupportedTypes() const { return ClassSupportedTypes(); }

    [[nodiscard]] static TFieldTypes ClassSupportedTypes();
    // type when supported holds it, else the type the store holds it as.
    [[nodiscard]] static TFieldType MapToSupportedType(TFieldType type, TFieldTypes supported);
    [[nodiscard]] static TFieldType DataTypeToSupportedDataType(TFieldType type)
    {
        return MapToSupportedType(type, ClassSupportedTypes());
    }

    [[nodiscard]] int GetFieldIndex(const TField* field) const;
    [[nodiscard]] int FieldCount() const { return int(FFields.size()); }
    // The store index of the hidden record-number field, -1 without one.
    [[nodiscard]] int RecordIndexFieldIndex() const noexcept { return FRecordIndexField; }
    // The store indexes of the blob and graphic fields: the values the blob cache counts.
    [[nodiscard]] const std::vector<int>& BlobFieldIndexes() const noexcept { return FBlobFields; }

    // The loader's plan for this store's records; null until one is set.
    [[nodiscard]] TRecordLoadPlan* LoadPlan() const noexcept { return FLoadPlan.get(); }
    void SetLoadPlan(std::unique_ptr<TRecordLoadPlan> plan) noexcept { FLoadPlan = std::move(plan); }

    // The cache the records made from now on count their blob bytes in.
    [[nodiscard]] TBlobCache& BlobCache() const noexcept { return *FBlobCache; }
    void SetBlobCache(TBlobCache& cache) noexcept { FBlobCache = &cache; }

private:
    TDataSet* FDataSet;          // the owner, not owned
    QHash<QString, int> FFields; // name (folded) -> field index
    TBlobCache* FBlobCache;      // observed; the process's unless set
    // The dataset's fields as made, with the name each had: a lookup per value must not
    // fold and hash the name. Read-only after construction; a renamed or other field
    // takes the name path.
    struct TFieldEntry
    {
        QString Name;
        int Index = -1;
    };
    QHash<const TField*, TFieldEntry> FByField;
    // The entries of fields looked up lately, one place per hash of the field's address: a
    // record's values are read and written a field at a time, several steps each, and
    // a row's fields in turn. Main thread, like the store.
    struct TFieldHit
    {
        const TField* Field = nullptr;
        const TFieldEntry* Entry = nullptr;
    };
    mutable std::array<TFieldHit, 16> FHits{};
    int FRecordIndexField = -1;
    std::vector<int> FBlobFields;
    std::unique_ptr<TRecordLoadPlan> FLoadPlan;
};

// A blob cache: records that hold blob bytes, oldest first, their blob bytes bounded by
// the limit it is made with. Eviction drops only values that can be loaded again (whole
// and not modified), never those of the record being stored, and only those of records
// owned by the calling thread. A record counts in the cache of the store it was made
// from; the cache must outlive its records. Any thread; one lock.
class TBlobCache
{
public:
    static constexpr std::int64_t DefaultLimit = 268435456; // 256 MiB

    explicit TBlobCache(std::int64_t limit);
    ~TBlobCache();
    TBlobCache(const TBlobCache&) = delete;
    TBlobCache& operator=(const TBlobCache&) = delete;

    [[nodiscard]] std::int64_t Limit() const noexcept { return FLimit; }
    // Records (or re-records) the blob bytes of record, then evicts old ones over the limit.
    void Add(TDLRecData* record);
    void Remove(TDLRecData* record) noexcept;
    // The blob bytes the cache counts (of every thread's records).
    [[nodiscard]] std::int64_t TotalSize();
    [[nodiscard]] bool Contains(const TDLRecData* record);

private:
    class TImpl;
    void Unlink(TDLRecData* record) noexcept;
    void DiscardOld(const TDLRecData* justStored);

    const std::int64_t FLimit;
    std::unique_ptr<TImpl> FImpl;
};

// The process's blob cache (DefaultLimit), the one every store uses unless told
// otherwise. Never destroyed: records may be freed during static destruction.
[[nodiscard]] TBlobCache& ProcessBlobCache();

// UTF-8, in which a lone surrogate may stand as its own 3-byte sequence, to UTF-16 code
// units: out has room for size units; answers how many were written. The input is
// trusted (the program's own packed texts).
std::size_t Utf8ToUtf16Units(const char* data, std::size_t size, char16_t* out) noexcept;
