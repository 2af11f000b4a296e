/*
 * Stores the rows of a data set in memory: each record holds one byte value and a set of flags per
 * field, and a store object turns a field into its position among those values. Setters end in a
 * record value, which keeps short bytes inline and longer ones in an array, and then report
 * changed blob fields to a shared cache. That cache links records oldest first under one lock and,
 * once past its limit, has records of the calling thread drop blobs that can be loaded again.
 * Records, their values and their bookmarks take memory from a per-thread block pool, so they must
 * be freed with the size they were allocated with. A record keeps a plain pointer to its store and
 * reads it on nearly every call, so the store must outlive it.
 */
#include "Kiv.DataSet.Data.h"

#include "Kiv.Data.Identifier.h"

#include "Kiv.System.DataCompare.h"
#include "Kiv.System.DataConversion.h"
#include "Kiv.System.StringBuilder.h"

#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace {

constexpr std::uint64_t AliveSignature = 8876956587ULL;
constexpr std::uint64_t DeadSignature = 9767956752ULL;

// Memo types are not counted here: they are held as text, so they stay outside the blob cache's
// totals and are never dropped by it.
bool IsBlobType(TFieldType type)
{
    return type == ftBlob || type == ftGraphic;
}

bool IsTextType(TFieldType type)
{
    return type == ftString || type == ftMemo || type == ftWideString || type == ftWideMemo ||
           type == ftFixedChar || type == ftFixedWideChar;
}

// Units are read in the machine's byte order. The bytes 41 00 42 give one whole unit, "A", and
// then the lone 42 becomes "B".
QString Utf16BytesToString(const QByteArray& bytes)
{
    // An odd last byte is one more character (its high byte zero).
    QString text(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    // The cast to an unsigned byte matters: a signed E9 would widen to FFE9 instead of 00E9.
    if (bytes.size() % 2 != 0)
        text.append(QChar(char16_t(std::uint8_t(bytes.back()))));
    return text;
}

QByteArray StringToUtf16Bytes(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Blocks of the sizes records, their values and their bookmarks take, kept per thread
// once freed: a window of records is freed and made again at every move, and the general
// allocator keeps only a few freed blocks of a size at hand.
class TRecordBlockPool
{
public:
    // Sizes are rounded up to a multiple of this, so even the smallest block has room for the link
    // that TFreeBlock puts in it.
    static constexpr std::size_t Granule = 16;
    static constexpr std::size_t Classes = 32; // blocks up to 512 bytes
    // The cap holds for each class in each thread. For 64-byte blocks it allows 4096 kept blocks.
    static constexpr std::size_t KeptBytesPerClass = 256 * 1024;

    TRecordBlockPool() noexcept = default;
    TRecordBlockPool(const TRecordBlockPool&) = delete;
    TRecordBlockPool& operator=(const TRecordBlockPool&) = delete;
    ~TRecordBlockPool();

    static void* Allocate(std::size_t size);
    static void Free(void* block, std::size_t size) noexcept;

private:
    // The list of free blocks lives inside the blocks themselves, so keeping one costs no further
    // memory.
    struct TFreeBlock
    {
        TFreeBlock* Next;
    };

    // Rounds up to whole granules: 1 to 16 bytes give class 1, 17 gives 2, 512 gives 32, and 513
    // gives 33, which is past the pooled classes. Size 0, as for a record without fields, still
    // gives class 1.
    static std::size_t ClassOf(std::size_t size) noexcept
    {
        return std::max<std::size_t>(1, (size + Granule - 1) / Granule);
    }

    // Indexed directly by class, hence the extra slot; slot 0 stays unused because ClassOf starts
    // at 1.
    TFreeBlock* FFree[Classes + 1] = {};
    std::size_t FKeptBytes[Classes + 1] = {};
};

// One pool per thread needs no lock. A block freed on another thread than the one that allocated
// it simply joins the freeing thread's list.
thread_local TRecordBlockPool ThreadPool;
// Set once this thread's pool is gone (records may be freed during exit): blocks then go
// straight back to the general allocator.
thread_local bool ThreadPoolGone = false;

TRecordBlockPool::~TRecordBlockPool()
{
    // The flag is a separate plain bool with no destructor, so Allocate and Free can still read it
    // after the pool has been destroyed.
    ThreadPoolGone = true;
    for (TFreeBlock*& head : FFree) {
        while (head) {
            // The link is stored in the block, so it has to be read before the block is deleted.
            TFreeBlock* next = head->Next;
            ::operator delete(head);
            head = next;
        }
    }
}

// Under an address sanitizer every block goes back at once, so a record used after it
// was freed is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define DORVANE_RECORD_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DORVANE_RECORD_POOL 0
#endif
#endif
#ifndef DORVANE_RECORD_POOL
// Covers compilers that match neither branch above, and also those that know __has_feature but
// build without the sanitizer.
#define DORVANE_RECORD_POOL 1
#endif

// Takes the most recently freed block of the class, or asks the general allocator for a full class
// size. A request for 40 bytes is class 3 and gets 48, so the block can later serve any request
// from 33 to 48 bytes.
void* TRecordBlockPool::Allocate(std::size_t size)
{
    const std::size_t c = ClassOf(size);
    if (c > Classes || !DORVANE_RECORD_POOL)
        return ::operator new(size);
    // Every block of a class has the class's size, wherever it is freed.
    if (ThreadPoolGone)
        return ::operator new(c* Granule);
    TRecordBlockPool& pool = ThreadPool;
    if (TFreeBlock* block = pool.FFree[c]) {
        pool.FFree[c] = block->Next;
        pool.FKeptBytes[c] -= c * Granule;
        return block;
    }
    return ::operator new(c* Granule);
}

// The block carries no record of its size, so the caller must pass the size given to Allocate;
// another class would put a block of the wrong length on a list.
void TRecordBlockPool::Free(void* block, std::size_t size) noexcept
{
    if (!block)
        return;
    const std::size_t c = ClassOf(size);
    if (c > Classes || ThreadPoolGone || !DORVANE_RECORD_POOL) {
        ::operator delete(block);
        return;
    }
    TRecordBlockPool& pool = ThreadPool;
    // Tested before the block is added, so the kept bytes never pass the cap. For 48-byte blocks,
    // 5461 are kept and the next one is deleted.
    if (pool.FKeptBytes[c] + c * Granule > KeptBytesPerClass) {
        ::operator delete(block);
        return;
    }
    // The initializer reads the old head before the assignment replaces it, which pushes the block
    // onto the front of the list.
    pool.FFree[c] = new (block) TFreeBlock{pool.FFree[c]};
    pool.FKeptBytes[c] += c * Granule;
}

} // namespace

// --- The blob cache ----------------------------------------------------------------

// The entries are the records themselves, linked oldest first through their own fields,
// so filing a record costs no allocation and no lookup.
class TBlobCache::TImpl
{
public:
    // Also guards the FCachePrev, FCacheNext and FCacheSize of each linked record, and changes of
    // its FInCache. Total equals the sum of FCacheSize over the linked records, and every change
    // to one is matched in the other.
    std::mutex Lock;
    TDLRecData* Oldest = nullptr; // guarded by Lock
    TDLRecData* Newest = nullptr; // guarded by Lock
    std::int64_t Total = 0;       // guarded by Lock
};

TBlobCache::TBlobCache(std::int64_t limit) : FLimit(limit), FImpl(std::make_unique<TImpl>()) {}

TBlobCache::~TBlobCache() = default;

// Files a record or updates the size it is listed with. A record already listed keeps its place
// and does not become the newest again.
void TBlobCache::Add(TDLRecData* record)
{
    // Summed on the calling thread before the lock is taken, as the values belong to the record
    // and not to the cache.
    const std::int64_t size = record->TotalBlobSize();
    std::lock_guard lock(FImpl->Lock);
    // The new size may be zero here: the record then stays linked with size 0 until Remove or a
    // discard pass unlinks it.
    if (record->FInCache.load(std::memory_order_relaxed)) {
        FImpl->Total += size - record->FCacheSize;
        record->FCacheSize = size;
    } else {
        if (size == 0)
            return;
        record->FCachePrev = FImpl->Newest;
        record->FCacheNext = nullptr;
        (FImpl->Newest ? FImpl->Newest->FCacheNext : FImpl->Oldest) = record;
        FImpl->Newest = record;
        record->FCacheSize = size;
        record->FInCache.store(true, std::memory_order_release);
        FImpl->Total += size;
    }
    // Runs with the lock still held; the mutex is not recursive, so nothing it calls may come back
    // into Add or Remove.
    DiscardOld(record);
}

// Needs the lock held and a linked record. Where a neighbour is missing, the list's own end is
// moved instead, so unlinking a sole entry leaves both Oldest and Newest null.
void TBlobCache::Unlink(TDLRecData* record) noexcept
{
    (record->FCachePrev ? record->FCachePrev->FCacheNext : FImpl->Oldest) = record->FCacheNext;
    (record->FCacheNext ? record->FCacheNext->FCachePrev : FImpl->Newest) = record->FCachePrev;
    record->FCachePrev = record->FCacheNext = nullptr;
    FImpl->Total -= record->FCacheSize;
    record->FCacheSize = 0;
    record->FInCache.store(false, std::memory_order_release);
}

void TBlobCache::Remove(TDLRecData* record) noexcept
{
    // Most records never hold blob bytes: they need not wait for the lock. The flag is
    // only set by the record's own Add and cleared under the lock.
    if (!record->FInCache.load(std::memory_order_acquire))
        return;
    std::lock_guard lock(FImpl->Lock);
    // Tested again because the record may have been unlinked between the first test and taking the
    // lock.
    if (record->FInCache.load(std::memory_order_relaxed))
        Unlink(record);
}

std::int64_t TBlobCache::TotalSize()
{
    std::lock_guard lock(FImpl->Lock);
    return FImpl->Total;
}

bool TBlobCache::Contains(const TDLRecData* record)
{
    std::lock_guard lock(FImpl->Lock);
    return record->FInCache.load(std::memory_order_relaxed);
}

// Walks from the newest entry; from the first one that would pass the limit on, drops
// what can be reloaded of this thread's records, sparing the one just stored.
void TBlobCache::DiscardOld(const TDLRecData* justStored)
{
    // Within the limit nothing is dropped; the walk below would find the same, but in
    // time linear in the entries, on every value stored.
    if (FImpl->Total <= FLimit)
        return;
    std::int64_t total = 0;
    TDLRecData* it = FImpl->Newest;
    while (it) {
        // Once one entry does not fit, it and all older ones become candidates, even small ones.
        // With limit 100 and sizes 40, 50, 30, 5 from the newest, the walk stops at 30 with 90
        // counted, and both 30 and 5 may be dropped.
        if (total + it->FCacheSize > FLimit)
            break;
        total += it->FCacheSize;
        it = it->FCachePrev;
    }
    if (!it)
        return;
    // Values are read and written without the cache's lock, so a pass touches only records owned
    // by the current thread. Total can therefore stay above the limit when the older entries
    // belong to other threads or hold blobs that cannot be reloaded.
    const std::thread::id self = std::this_thread::get_id();
    while (it) {
        // Saved first because Unlink clears the record's links.
        TDLRecData* previous = it->FCachePrev;
        if (it != justStored && it->OwnerThread() == self) {
            // Total and FCacheSize are both brought down to what is left before Unlink, which then
            // subtracts a size of zero and counts nothing twice.
            const std::int64_t left = it->DiscardReloadableBlobs();
            FImpl->Total += left - it->FCacheSize;
            it->FCacheSize = left;
            if (left == 0)
                Unlink(it);
        }
        it = previous;
    }
}

TBlobCache& ProcessBlobCache()
{
    // Deliberately never destroyed: records may be freed during static destruction.
    static TBlobCache* const cache = new TBlobCache(TBlobCache::DefaultLimit);
    return *cache;
}

// A null field counts as an ordinary one. SetRawData does not make this test itself, so the public
// setters that must leave the record index alone make it before calling on.
bool IsRecordIndexField(const TField* field)
{
    // Asked for every value a record stores: no text is built for the comparison.
    if (!field || field->FieldName().size() != RecordIndexFieldName.size())
        return false;
    // Built once, as the comparison needs a QString and building one per call would cost an
    // allocation.
    static const QString name = RecordIndexFieldName.toString();
    return SameTextAscii(field->FieldName(), name);
}

// --- TDLValidObject ----------------------------------------------------------------

TDLValidObject::TDLValidObject() : FSignature(AliveSignature) {}

TDLValidObject::~TDLValidObject()
{
    FSignature = DeadSignature;
}

// Distinguishes the value left by the destructor, zero, and anything else, each with its own error
// number.
void TDLValidObject::CheckValid() const
{
    if (FSignature == AliveSignature)
        return;
    if (FSignature == DeadSignature)
        throw Exception(QStringLiteral("Error 223. Accessing destroyed object."));
    if (FSignature == 0)
        throw Exception(QStringLiteral("Error 224. Accessing uninitialized object."));
    throw Exception(QStringLiteral("Error 225. Accessing uninitialized object."));
}

// --- TRecordValue ------------------------------------------------------------------

static_assert(sizeof(QByteArray) <= TRecordValue::InlineCapacity);

namespace {

// Whether two byte ranges share a byte; compared as addresses, which any two pointers are.
bool Overlaps(const char* a, qsizetype aSize, const char* b, qsizetype bSize)
{
    // The ranges are half open. With a at 100 for 16 bytes, b at 110 for 8 overlaps it, while b at
    // 116 only touches its end and does not.
    const auto x = reinterpret_cast<std::uintptr_t>(a);
    const auto y = reinterpret_cast<std::uintptr_t>(b);
    return x < y + std::uintptr_t(bSize) && y < x + std::uintptr_t(aSize);
}

} // namespace

void TRecordValue::Set(const char* data, qsizetype size)
{
    // Null data or a size of zero or less leaves an empty value; telling it from NULL is the work
    // of the record's flags.
    if (size <= 0 || !data) {
        Clear();
    } else if (size <= InlineCapacity && !IsHeap() && !Overlaps(FInline, InlineCapacity, data, size)) {
        // The common load into a value with no array, from bytes elsewhere: one copy.
        std::memcpy(FInline, data, std::size_t(size));
        FSize = std::uint8_t(size);
    } else if (size <= InlineCapacity) {
        // The bytes may lie in this value's own: copied before the array goes.
        char copy[InlineCapacity];
        std::memcpy(copy, data, std::size_t(size));
        ReleaseHeap();
        std::memcpy(FInline, copy, std::size_t(size));
        FSize = std::uint8_t(size);
    } else if (IsHeap()) {
        if (HasRoomFor(size)) {
            // The array of an earlier value of this record takes the bytes in place; they
            // may lie in it, so they move before its end is set.
            std::memmove(FHeap.data(), data, std::size_t(size));
            FHeap.resize(size);
        } else {
            // The new array is complete before the assignment lets go of the old one, so the
            // source may lie in the old one.
            FHeap = QByteArray(data, size);
        }
        FSize = HeapMark;
    } else {
        // No array lives in the storage yet, only inline bytes, so one is constructed in place; an
        // assignment would treat those bytes as an array.
        new (&FHeap) QByteArray(data, size);
        FSize = HeapMark;
    }
}

// For 1000 bytes the capacity must lie between 1000 and 2000 plus InlineCapacity. An array holding
// UTF-8 is refused by the mark test, however roomy it is.
bool TRecordValue::HasRoomFor(qsizetype size) const
{
    // Only an array no other value shares, whose room all lies after its start (one taken
    // over from elsewhere may have room before it), and not one far larger than the bytes
    // need.
    return FSize == HeapMark && FHeap.isDetached() &&
           const_cast<QByteArray&>(FHeap).data_ptr().freeSpaceAtBegin() == 0 && FHeap.capacity() >= size &&
           FHeap.capacity() <= 2 * size + InlineCapacity;
}

// Used when a record is reused: a small array of its own stays for the next Set, while a shared,
// large or UTF-8 one goes. What is kept still holds the old bytes, so Reuse relies on cleared
// flags to mark the value as not filled.
void TRecordValue::KeepRoomOnly() noexcept
{
    if (FSize == Utf8Mark || (FSize == HeapMark && (!FHeap.isDetached() || FHeap.capacity() > KeptUtf8Size)))
        Clear();
}

// Gives room for exactly size bytes that the caller must fill itself; what they hold before that
// is not defined. The pointer is good only until the value is next changed. A negative size counts
// as zero.
char* TRecordValue::Reserve(qsizetype size)
{
    if (size <= InlineCapacity) {
        ReleaseHeap();
        FSize = std::uint8_t(std::max<qsizetype>(size, 0));
        return FInline;
    }
    if (HasRoomFor(size)) {
        FHeap.resize(size);
    } else if (IsHeap()) {
        FHeap = QByteArray(size, Qt::Uninitialized);
    } else {
        new (&FHeap) QByteArray(size, Qt::Uninitialized);
    }
    FSize = HeapMark;
    return FHeap.data();
}

// Longer bytes are not copied: the value shares the caller's array through Qt's implicit sharing,
// and HasRoomFor later refuses to write into it while it is shared. Short ones are copied inline.
void TRecordValue::Set(const QByteArray& bytes)
{
    if (bytes.size() <= InlineCapacity) {
        Set(bytes.constData(), bytes.size());
    } else if (IsHeap()) {
        FHeap = bytes;
        FSize = HeapMark;
    } else {
        new (&FHeap) QByteArray(bytes);
        FSize = HeapMark;
    }
}

// Texts below KeptUtf8Size bytes become UTF-16 at once; longer ones keep their UTF-8 form and pay
// for widening only if Widen is called for them. The size is in bytes, not characters.
void TRecordValue::SetUtf8(const char* data, qsizetype size)
{
    if (size < KeptUtf8Size) {
        if (size <= 0 || !data) {
            Clear();
            return;
        }
        // Short texts are widened at once, straight into their room.
        char16_t units[KeptUtf8Size];
        const std::size_t n = Utf8ToUtf16Units(data, std::size_t(size), units);
        Set(reinterpret_cast<const char*>(units), qsizetype(n * 2));
        return;
    }
    Set(data, size);
    // Set has left the mark for UTF-16 arrays, so it is corrected afterwards. This depends on
    // KeptUtf8Size being above InlineCapacity, so that the bytes are in the array and not inline.
    FSize = Utf8Mark;
}

// To be called only while the mark is Utf8Mark. It rewrites the value behind a const reference, so
// two threads may not read the same value at once without guarding it.
void TRecordValue::Widen() const
{
    // Readers see the value as const; widening changes only its form, never its text.
    auto& self = const_cast<TRecordValue&>(*this);
    const QByteArray utf8 = std::move(self.FHeap);
    // Sized for the worst case, one unit per byte, and cut afterwards: 600 bytes of three-byte
    // sequences take 1200 bytes of room but use only 400.
    QByteArray wide(utf8.size() * 2, Qt::Uninitialized);
    const std::size_t units = Utf8ToUtf16Units(utf8.constData(), std::size_t(utf8.size()),
                                               reinterpret_cast<char16_t*>(wide.data()));
    wide.truncate(qsizetype(units * 2));
    self.FHeap = std::move(wide);
    self.FSize = HeapMark;
}

// Copies the bytes but not the Flags, which CopyFieldFrom and Assign carry over themselves.
void TRecordValue::CopyFrom(const TRecordValue& other)
{
    if (&other == this)
        return;
    // Widened first, so the copies share one UTF-16 array as they would have.
    if (other.FSize == Utf8Mark)
        other.Widen();
    if (other.IsHeap())
        Set(other.FHeap);
    else
        Set(other.FInline, other.FSize);
}

// --- TDLRecData --------------------------------------------------------------------

TDLRecData::TDLRecData(TDLDataSetData* dataSetData, TBookmarkDataClass bookmarkClass)
    : FDataSetData(dataSetData), FBlobCache(dataSetData ? &dataSetData->BlobCache() : &ProcessBlobCache()),
      FOwnerThread(std::this_thread::get_id())
{
    // The initializers above run before this check, which is why they test dataSetData for null
    // themselves.
    Assert(dataSetData != nullptr && bookmarkClass != nullptr, QStringLiteral("Record without a store"),
           "Kiv.DataSet.Data");
    // Fixed for the record's whole life. A field whose position is at or past this count has no
    // value here, so index checks compare with it and not with the data set's current count.
    FFieldCount = dataSetData->DataSet() ? dataSetData->DataSet()->FieldCount() : 0;
    FValues = static_cast<TRecordValue*>(TRecordBlockPool::Allocate(ValuesBytes()));
    std::uninitialized_default_construct_n(FValues, FFieldCount);
    // Made last, so the bookmark class is handed a record whose values already exist.
    FBookmarkData.reset(bookmarkClass(this));
}

TDLRecData::~TDLRecData()
{
    // Comes first: the cache links records by pointer, and a record freed while still listed would
    // leave its neighbours pointing at freed memory.
    FBlobCache->Remove(this);
    std::destroy_n(FValues, FFieldCount);
    TRecordBlockPool::Free(FValues, ValuesBytes());
}

void* TDLRecData::operator new(std::size_t size)
{
    return TRecordBlockPool::Allocate(size);
}

// The size must equal the one operator new received, because the pool works out the block's class
// from it.
void TDLRecData::operator delete(void* block, std::size_t size) noexcept
{
    TRecordBlockPool::Free(block, size);
}

std::size_t TDLRecData::ValuesBytes() const noexcept
{
    return std::size_t(FFieldCount) * sizeof(TRecordValue);
}

int TDLRecData::GetFieldIndex(const TField* field) const
{
    CheckValid();
    return FDataSetData->GetFieldIndex(field);
}

// Turns an unknown field (-1) or one past this record's count into ERangeError, before callers
// cast the index to an unsigned type.
int TDLRecData::CheckedIndex(const TField* field) const
{
    const int index = GetFieldIndex(field);
    if (index < 0 || index >= FFieldCount)
        throw ERangeError(QStringLiteral("Range check error"));
    return index;
}

// Keeps the number in FIndex and, if the store has a record index field, mirrors it there as eight
// little-endian bytes: 258 becomes 02 01 followed by six zeros. It writes to FValues directly
// because the field setters ignore this field. ModifiedFlag is not set, so numbering a record does
// not count as an edit.
void TDLRecData::SetIndex(std::int64_t value)
{
    FIndex = value;
    const int i = FDataSetData->RecordIndexFieldIndex();
    if (i >= 0 && i < FFieldCount) {
        const std::int64_t little = qToLittleEndian(value);
        FValues[std::size_t(i)].Set(reinterpret_cast<const char*>(&little), sizeof little);
        FValues[std::size_t(i)].Flags |= FullDataFlag | HasDataFlag;
    }
}

// The target's flags are replaced by the source's, so a NULL source makes the target NULL, and the
// value then counts as full and modified. Either field being unknown to its record throws before
// anything changes.
void TDLRecData::CopyFieldFrom(const TDLRecData* source, const TField* destField, const TField* sourceField)
{
    const int d = CheckedIndex(destField);
    const int s = source->CheckedIndex(sourceField);
    TRecordValue& value = FValues[std::size_t(d)];
    value.Flags = source->FValues[std::size_t(s)].Flags | ModifiedFlag;
    value.CopyFrom(source->FValues[std::size_t(s)]);
    value.Flags |= FullDataFlag;
    BlobBytesChanged(destField);
}

QByteArray TDLRecData::GetNativeData(const TField* field) const
{
    return GetRawData(field);
}

// Marks the value full and modified but leaves HasDataFlag as it was, so a field that was NULL
// still reports no data.
void TDLRecData::SetNativeData(const TField* field, const QByteArray& value)
{
    if (IsRecordIndexField(field))
        return;
    SetRawData(field, value);
    SetModified(field, true);
}

// Readies the record for another row without allocating its values again, and takes ownership of
// the bookmark.
void TDLRecData::Reuse(TBookmarkData* bookmark)
{
    CheckValid();
    // Leaves the cache before the values and the owner thread change, so no size stays listed for
    // the old row.
    FBlobCache->Remove(this);
    for (int i = 0; i < FFieldCount; ++i) {
        TRecordValue& value = FValues[std::size_t(i)];
        value.Flags = 0;
        value.Tag = 0;
        value.KeepRoomOnly();
    }
    FBookmarkData.reset(bookmark);
    FBookmarkFlag = bfCurrent;
    FIndex = 0;
    FIsBuffer = false;
    // The record now belongs to the thread that reuses it, whose discard passes may drop its
    // blobs.
    FOwnerThread = std::this_thread::get_id();
}

void TDLRecData::LeaveBlobCache()
{
    FBlobCache->Remove(this);
}

// Clears values and flags but keeps the bookmark, index and owner thread, which Reuse replaces.
void TDLRecData::Init()
{
    CheckValid();
    for (int i = 0; i < FFieldCount; ++i) {
        FValues[std::size_t(i)].Clear();
        FValues[std::size_t(i)].Flags = 0;
    }
    FBlobCache->Remove(this);
}

// Copies by position, not by name, so both records should have the same field layout; values past
// the shorter count stay as they are. Each copied value is marked modified.
void TDLRecData::Assign(const TDLRecData* buffer)
{
    const std::size_t count = std::size_t(std::min(FFieldCount, buffer->FFieldCount));
    for (std::size_t i = 0; i < count; ++i) {
        FValues[i].Flags = buffer->FValues[i].Flags | ModifiedFlag;
        FValues[i].CopyFrom(buffer->FValues[i]);
    }
    // The cache is told once for the whole record, not once per blob field.
    StoredValuesChanged();
}

// Matches fields by name, so the two data sets may order them differently; source fields without a
// counterpart are skipped. It does nothing when the source data set is missing or not active.
void TDLRecData::CopyFrom(const TDLRecData* buffer)
{
    if (!buffer || !buffer->FDataSetData)
        return;
    TDataSet* source = buffer->FDataSetData->DataSet();
    TDataSet* target = FDataSetData->DataSet();
    if (!source || !source->Active() || !target)
        return;
    for (int i = 0; i < source->FieldCount(); ++i) {
        TField* sourceField = source->Fields(i);
        if (TField* destField = target->FindField(sourceField->FieldName()))
            CopyFieldFrom(buffer, destField, sourceField);
    }
}

// Returns false for NULL and leaves the buffer untouched. A null buffer asks only whether there is
// data.
bool TDLRecData::GetField(const TField* field, QByteArray* buffer) const
{
    const bool hasData = GetHasData(field);
    if (!hasData || !buffer)
        return hasData;
    const QByteArray raw = GetRawData(field);
    switch (field->DataType()) {
    case ftString:
    case ftMemo: {
        // Held as UTF-16 like all text; the 8-bit buffer form is UTF-8, cut to fit.
        const int room = std::max(0, field->DataSize() - 1);
        QString text = Utf16BytesToString(raw);
        QByteArray utf8 = text.toUtf8();
        // Whole characters are dropped from the UTF-16 text, so the UTF-8 never ends inside a
        // sequence. With room for 4 bytes, "aéé" takes 5 and becomes "aé" with 3. A surrogate pair
        // goes as one.
        while (utf8.size() > room) {
            text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
            utf8 = text.toUtf8();
        }
        utf8.append('\0');
        *buffer = utf8;
        break;
    }
    case ftWideString:
    case ftWideMemo: {
        // DataSize is in bytes here and includes a two-byte terminator: 42 bytes leave room for 20
        // units.
        const qsizetype room = std::max(0, field->DataSize() / 2 - 1);
        QString text = Utf16BytesToString(raw).left(room);
        if (const qsizetype zero = text.indexOf(QChar(0)); zero >= 0)
            text.truncate(zero);
        QByteArray bytes = StringToUtf16Bytes(text);
        bytes.append(2, '\0');
        *buffer = bytes;
        break;
    }
    case ftInteger:
        *buffer = IntegerToBytes(BytesToInteger(raw));
        break;
    case ftBoolean:
        *buffer = QByteArray(1, BytesToBoolean(raw) ? '\1' : '\0');
        break;
    case ftFloat:
        *buffer = DoubleToBytes(BytesToDouble(raw));
        break;
    case ftCurrency:
        *buffer = raw;
        break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        *buffer = DateTimeToBytes(BytesToDateTime(raw));
        break;
    case ftLargeint:
        *buffer = Int64ToBytes(BytesToInt64(raw));
        break;
    case ftGuid:
        *buffer = GUIDToBytes(BytesToGUID(raw));
        break;
    // Blob and graphic fields end up here as well: they have no buffer form and are read through
    // GetBlobData.
    default:
        Assert(false, Format("Unsupported field type %s", {FieldTypeName(field->DataType())}),
               "Kiv.DataSet.Data");
    }
    return true;
}

// A null buffer stores NULL: HasDataFlag is cleared and the bytes emptied. An empty buffer for a
// text field stores an empty text that does have data.
void TDLRecData::SetField(const TField* field, const QByteArray* buffer)
{
    if (IsRecordIndexField(field))
        return;
    QByteArray value;
    if (buffer) {
        switch (field->DataType()) {
        case ftString:
        case ftMemo:
            // The length stops at the first zero byte or at the end of the buffer, so the
            // terminator is optional.
            value = StringToUtf16Bytes(QString::fromUtf8(
                buffer->constData(), qstrnlen(buffer->constData(), std::size_t(buffer->size()))));
            break;
        case ftWideString:
        case ftWideMemo: {
            const auto* units = reinterpret_cast<const char16_t*>(buffer->constData());
            // The scan is bounded by whole units, so a missing terminator is fine and an odd last
            // byte is ignored.
            qsizetype n = 0;
            while (n < buffer->size() / 2 && units[n] != 0)
                ++n;
            value = buffer->left(n * 2);
            break;
        }
        case ftInteger:
            value = buffer->left(4);
            break;
        case ftBoolean:
            value = BooleanToBytes(!buffer->isEmpty() && buffer->at(0) != 0);
            break;
        case ftFloat:
        case ftCurrency:
        case ftDate:
        case ftTime:
        case ftDateTime:
        case ftLargeint:
            value = buffer->left(8);
            break;
        case ftGuid:
            value = buffer->left(16);
            break;
        default:
            Assert(false, Format("Unsupported field type %s", {FieldTypeName(field->DataType())}),
                   "Kiv.DataSet.Data");
        }
    }
    // The first call to look the field up, so an unknown field throws here before the record has
    // changed. SetRawData then adds FullDataFlag and updates the blob cache.
    SetHasData(field, buffer != nullptr);
    SetModified(field, true);
    SetRawData(field, value);
}

QByteArray TDLRecData::GetBlobData(const TField* field) const
{
    return GetRawData(field);
}

bool TDLRecData::HeldTextAt(int index, QStringView& text) const
{
    // Which bytes are text is known only to the record classes that keep a value's kind.
    (void)index;
    (void)text;
    return false;
}

// Leaves ModifiedFlag alone: a blob stored this way into an unmodified value may be dropped later
// and loaded again, whereas one stored with SetNativeData stays.
void TDLRecData::SetBlobData(const TField* field, const QByteArray& value)
{
    if (IsRecordIndexField(field))
        return;
    SetRawData(field, value);
}

void TDLRecData::UpdateBookmark(int curRec)
{
    FBookmarkData->UpdateBookmark(curRec);
}

bool TDLRecData::GetHasData(const TField* field) const
{
    if (IsRecordIndexField(field))
        return true;
    return (FValues[std::size_t(CheckedIndex(field))].Flags & HasDataFlag) != 0;
}

void TDLRecData::SetHasData(const TField* field, bool value)
{
    const std::size_t i = std::size_t(CheckedIndex(field));
    std::uint8_t& flags = FValues[i].Flags;
    flags = value ? (flags | HasDataFlag) : (flags & ~HasDataFlag);
}

// Tells whether the bytes are held, as opposed to whether the field has a value. A dropped blob
// keeps HasDataFlag and loses only this one, so it can be told from NULL.
bool TDLRecData::GetFullData(const TField* field) const
{
    return (FValues[std::size_t(CheckedIndex(field))].Flags & FullDataFlag) != 0;
}

void TDLRecData::SetFullData(const TField* field, bool value)
{
    const std::size_t i = std::size_t(CheckedIndex(field));
    std::uint8_t& flags = FValues[i].Flags;
    flags = value ? (flags | FullDataFlag) : (flags & ~FullDataFlag);
}

bool TDLRecData::GetModified(const TField* field) const
{
    return (FValues[std::size_t(CheckedIndex(field))].Flags & ModifiedFlag) != 0;
}

void TDLRecData::SetModified(const TField* field, bool value)
{
    if (IsRecordIndexField(field))
        return;
    const std::size_t i = std::size_t(CheckedIndex(field));
    std::uint8_t& flags = FValues[i].Flags;
    flags = value ? (flags | ModifiedFlag) : (flags & ~ModifiedFlag);
}

QByteArray TDLRecData::GetRawData(const TField* field) const
{
    return FValues[std::size_t(CheckedIndex(field))].Bytes();
}

// Stores the bytes, marks them full and updates the cache, leaving HasDataFlag and ModifiedFlag to
// the caller.
void TDLRecData::SetRawData(const TField* field, const QByteArray& value)
{
    const std::size_t i = std::size_t(CheckedIndex(field));
    FValues[i].Set(value);
    FValues[i].Flags |= FullDataFlag;
    BlobBytesChanged(field);
}

void TDLRecData::SetData(const TField* field, const void* data, int size)
{
    if (IsRecordIndexField(field))
        return;
    const std::size_t i = std::size_t(CheckedIndex(field));
    FValues[i].Set(static_cast<const char*>(data), size);
    FValues[i].Flags |= FullDataFlag;
    BlobBytesChanged(field);
}

void TDLRecData::BlobBytesChanged(const TField* field)
{
    if (!IsBlobType(field->DataType()))
        return;
    // The second test catches a blob that has just been emptied: it holds nothing, but the cache
    // still counts its old size, and Add corrects that. Add may in turn drop blobs of this
    // thread's other records.
    if (FValues[std::size_t(CheckedIndex(field))].HeldSize() > 0 || FInCache.load(std::memory_order_relaxed))
        FBlobCache->Add(this);
}

// Drops the bytes but not HasDataFlag or ModifiedFlag, so the field does not turn into NULL.
void TDLRecData::DiscardData(const TField* field)
{
    CheckValid();
    const std::size_t i = std::size_t(CheckedIndex(field));
    FValues[i].Clear();
    FValues[i].Flags &= ~FullDataFlag;
    BlobBytesChanged(field);
}

// Drops every blob, including modified ones, unlike DiscardReloadableBlobs.
void TDLRecData::DiscardBlobs()
{
    TDataSet* dataSet = FDataSetData->DataSet();
    for (int f = 0; dataSet && f < dataSet->FieldCount(); ++f)
        if (IsBlobType(dataSet->Fields(f)->DataType()))
            DiscardData(dataSet->Fields(f));
}

// Called by the cache with its lock held, so it clears the values directly; going through
// DiscardData would lead to Add and lock the same mutex again. It returns the blob bytes still
// held, which become the record's new listed size.
std::int64_t TDLRecData::DiscardReloadableBlobs()
{
    std::int64_t left = 0;
    for (const int index : FDataSetData->BlobFieldIndexes()) {
        if (index >= FFieldCount)
            continue;
        TRecordValue& value = FValues[std::size_t(index)];
        // Only a whole, unchanged value of a stored record can come back from the source.
        if (!FIsBuffer && (value.Flags & (FullDataFlag | ModifiedFlag)) == FullDataFlag) {
            value.Clear();
            value.Flags &= ~FullDataFlag;
        }
        left += value.HeldSize();
    }
    return left;
}

std::int64_t TDLRecData::TotalBlobSize() const
{
    std::int64_t total = 0;
    for (const int index : FDataSetData->BlobFieldIndexes())
        if (index < FFieldCount)
            total += FValues[std::size_t(index)].HeldSize();
    return total;
}

// Used after many values changed at once. A record left without blob bytes is unlinked here, where
// Add would keep it listed with size 0.
void TDLRecData::StoredValuesChanged()
{
    if (TotalBlobSize() > 0)
        FBlobCache->Add(this);
    else
        FBlobCache->Remove(this);
}

// This also makes full blob values of a stored record eligible for dropping, as they now match
// what the source holds.
void TDLRecData::ClearModifiedFlag()
{
    CheckValid();
    for (int i = 0; i < FFieldCount; ++i)
        FValues[std::size_t(i)].Flags &= ~ModifiedFlag;
}

QString TDLRecData::GetAsString(const TField* field) const
{
    return Utf16BytesToString(GetRawData(field));
}

// Like SetAsBoolean below, it sets neither HasDataFlag nor ModifiedFlag; a caller who wants the
// field to count as filled or edited sets those itself.
void TDLRecData::SetAsString(const TField* field, const QString& value)
{
    if (IsRecordIndexField(field))
        return;
    SetRawData(field, StringToUtf16Bytes(value));
}

bool TDLRecData::GetAsBoolean(const TField* field) const
{
    return BytesToBoolean(GetRawData(field));
}

void TDLRecData::SetAsBoolean(const TField* field, bool value)
{
    if (IsRecordIndexField(field))
        return;
    SetRawData(field, BooleanToBytes(value));
}

// Each record looks the field up in its own store, so its position may differ between the two.
int TDLRecData::CompareTo(const TDLRecData* dest, const TField* field) const
{
    Assert(dest != nullptr && field != nullptr, QStringLiteral("CompareTo needs a record and a field"),
           "Kiv.DataSet.Data");
    return CompareValues(field->DataType(), GetHasData(field), RawDataAt(CheckedIndex(field)),
                         dest->GetHasData(field), dest->RawDataAt(dest->CheckedIndex(field)));
}

int TDLRecData::CompareValues(TFieldType type, bool a, QByteArrayView xView, bool b, QByteArrayView yView)
{
    // If either side is NULL, the flags alone decide and the bytes are not looked at.
    if (a != b || !a)
        return CompareBooleans(a, b);
    // Read in place: the arrays do not outlive the call.
    const QByteArray x = QByteArray::fromRawData(xView.data(), xView.size());
    const QByteArray y = QByteArray::fromRawData(yView.data(), yView.size());
    if (IsTextType(type)) {
        // By UTF-16 code units: little-endian bytes would put U+0100 before U+00FF.
        const int c = Utf16BytesToString(x).compare(Utf16BytesToString(y), Qt::CaseSensitive);
        // QString::compare promises only the sign, so the result is brought to -1, 0 or 1.
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    switch (type) {
    case ftInteger:
        return CompareIntegers(BytesToInteger(x), BytesToInteger(y));
    case ftBoolean:
        return CompareBooleans(BytesToBoolean(x), BytesToBoolean(y));
    case ftFloat:
        return CompareDoubles(BytesToDouble(x), BytesToDouble(y));
    case ftCurrency:
        return CompareCurrencies(BytesToCurrency(x), BytesToCurrency(y));
    case ftDate:
    case ftTime:
    case ftDateTime:
        return CompareDateTimes(BytesToDateTime(x), BytesToDateTime(y));
    case ftLargeint:
        return CompareInt64s(BytesToInt64(x), BytesToInt64(y));
    default:
        return CompareByteArrays(x, y);
    }
}

// Writes per value one flag byte, a four-byte little-endian length and the bytes: the text "Hi"
// takes 1 + 4 + 4 = 9 bytes. No field count or names are written, so the reading record must have
// the same fields in the same order.
void TDLRecData::SaveToStream(QIODevice& stream) const
{
    CheckValid();
    for (int i = 0; i < FFieldCount; ++i) {
        const TRecordValue& value = FValues[std::size_t(i)];
        const char flags = char(value.Flags);
        const QByteArrayView bytes = value.View();
        const std::int32_t n = qToLittleEndian(std::int32_t(bytes.size()));
        stream.write(&flags, 1);
        stream.write(reinterpret_cast<const char*>(&n), 4);
        stream.write(bytes.data(), bytes.size());
    }
}

// A short stream or negative length throws EReadError; the values before the failing one have been
// replaced by then.
void TDLRecData::LoadFromStream(QIODevice& stream)
{
    CheckValid();
    for (int i = 0; i < FFieldCount; ++i) {
        char flags = 0;
        std::int32_t n = 0;
        if (stream.read(&flags, 1) != 1 || stream.read(reinterpret_cast<char*>(&n), 4) != 4)
            throw EReadError(QStringLiteral("Stream read error"));
        n = qFromLittleEndian(n);
        if (n < 0)
            throw EReadError(QStringLiteral("Stream read error"));
        QByteArray bytes = stream.read(n);
        if (bytes.size() != n)
            throw EReadError(QStringLiteral("Stream read error"));
        // Bits other than the three known flags are dropped, so a stream cannot set any others.
        FValues[std::size_t(i)].Flags = std::uint8_t(flags) & (HasDataFlag | FullDataFlag | ModifiedFlag);
        FValues[std::size_t(i)].Set(bytes);
    }
    if (TotalBlobSize() > 0)
        FBlobCache->Add(this);
}

// --- TBookmarkData ------------------------------------------------------------------

void* TBookmarkData::operator new(std::size_t size)
{
    return TRecordBlockPool::Allocate(size);
}

void TBookmarkData::operator delete(void* block, std::size_t size) noexcept
{
    TRecordBlockPool::Free(block, size);
}

// --- TDLDataSetData ----------------------------------------------------------------

TDLDataSetData::TDLDataSetData(TDataSet* dataSet) : FDataSet(dataSet), FBlobCache(&ProcessBlobCache())
{
    // Records the layout once: positions by lower-case name and by field pointer, the record index
    // field and the blob fields. Names that differ only in case, such as "Id" and "ID", count as
    // duplicates and raise an error.
    for (int i = 0; dataSet && i < dataSet->FieldCount(); ++i) {
        const QString key = dataSet->Fields(i)->FieldName().toLower();
        if (FFields.contains(key))
            DatabaseError(Format("Duplicate field name '%s'", {dataSet->Fields(i)->FieldName()}));
        FFields.insert(key, i);
        FByField.insert(dataSet->Fields(i), {dataSet->Fields(i)->FieldName(), i});
        if (IsRecordIndexField(dataSet->Fields(i)))
            FRecordIndexField = i;
        if (IsBlobType(dataSet->Fields(i)->DataType()))
            FBlobFields.push_back(i);
    }
}

TDLDataSetData::~TDLDataSetData() = default;

// Tries a small table of recent hits, then the map by pointer, then the lower-case name. The last
// step also finds the position for a field object that belongs to another data set but has a
// matching name; -1 means no match.
int TDLDataSetData::GetFieldIndex(const TField* field) const
{
    if (!field)
        return -1;
    // The top four bits of the 64-bit product pick one of 16 slots. A slot is overwritten by the
    // next field that lands in it, which costs only a slower lookup.
    TFieldHit& hit = FHits[(reinterpret_cast<std::uintptr_t>(field) * 0x9E3779B97F4A7C15ULL) >> 60];
    // The name is checked along with the pointer, because a field may have been renamed or another
    // created at the same address.
    if (hit.Field == field && hit.Entry->Name == field->FieldName())
        return hit.Entry->Index;
    if (const auto known = FByField.constFind(field);
        known != FByField.constEnd() && known->Name == field->FieldName()) {
        // The slot points into FByField, which is filled only in the constructor, so the entry
        // stays where it is.
        hit = {field, &*known};
        return known->Index;
    }
    return FFields.value(field->FieldName().toLower(), -1);
}

// This base store keeps no records. It still takes ownership, so the item is freed, and -1 says
// that it got no position; Insert below frees its item too.
int TDLDataSetData::Append(TDLRecData* item)
{
    TObject::FreeObject(item);
    return -1;
}

// The copy goes through Assign, so the values in the buffer come out marked modified.
bool TDLDataSetData::CopyItemTo(int index, TDLRecData* buffer)
{
    TDLRecData* rec = GetItems(index);
    if (!rec)
        return false;
    buffer->Assign(rec);
    return true;
}

// Hands out the stored record itself, not a copy, so changes made to it reach the store.
TDLRecData* TDLDataSetData::PeekItem(int index, TDLRecData*)
{
    return GetItems(index);
}

// Returns 0 when there is no such record, which callers cannot tell from a record whose index is
// 0.
std::int64_t TDLDataSetData::ItemIndex(int index)
{
    const TDLRecData* rec = GetItems(index);
    return rec ? rec->Index() : 0;
}

void TDLDataSetData::SetItemIndex(int index, std::int64_t value)
{
    if (TDLRecData* rec = GetItems(index))
        rec->SetIndex(value);
}

void TDLDataSetData::Insert(int, TDLRecData* item)
{
    TObject::FreeObject(item);
}

TFieldTypes TDLDataSetData::ClassSupportedTypes()
{
    return {ftString, ftInteger, ftBoolean, ftFloat,      ftCurrency, ftDate, ftTime,    ftDateTime,
            ftBlob,   ftMemo,    ftGraphic, ftWideString, ftLargeint, ftGuid, ftWideMemo};
}

// A supported type is returned as it is, so ftInteger reaches the switch only when the set lacks
// it. The replacement is not checked against the set: ftSmallint gives ftLargeint whether or not
// that is listed.
TFieldType TDLDataSetData::MapToSupportedType(TFieldType type, TFieldTypes supported)
{
    if (supported.Contains(type))
        return type;
    switch (type) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
        return ftLargeint;
    case ftBCD:
    case ftFMTBcd:
        return ftFloat;
    case ftBytes:
    case ftVarBytes:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftVariant:
        return ftBlob;
    case ftOraClob:
        return ftMemo;
    case ftDataSet:
    case ftInterface:
    case ftIDispatch:
        return ftUnknown;
    // Whatever has no closer match is carried as text, for example ftFixedChar.
    default:
        return ftWideString;
    }
}

// The input must be well-formed UTF-8 with a complete last sequence, since the lead byte alone
// decides how many bytes are read. The output needs room for as many units as there are input
// bytes; no terminator is written.
std::size_t Utf8ToUtf16Units(const char* data, std::size_t size, char16_t* out) noexcept
{
    char16_t* const begin = out;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = p + size;
    while (p < end) {
        const unsigned char b = *p;
        // The lead byte's range gives the sequence length. C3 A9 becomes 00E9 from two bytes, and
        // E2 82 AC becomes 20AC from three.
        if (b < 0x80) {
            *out++ = b;
            ++p;
        } else if (b < 0xE0) {
            *out++ = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b < 0xF0) {
            *out++ = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else {
            // Code points past FFFF need a surrogate pair. F0 9F 98 80 is 1F600; less 10000 that
            // is F600, whose upper bits (3D) give D83D and whose lower ten (200) give DE00.
            const char32_t u =
                ((b & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *out++ = char16_t(0xD800 + ((u - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            p += 4;
        }
    }
    return std::size_t(out - begin);
}
