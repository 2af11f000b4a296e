/*
 * Keeps a window of a larger result in memory and gives its records numbers and bookmarks that
 * outlast the window. Store indexes count from 0 over the whole result, and FOffset turns them
 * into list positions. Access to a record outside the window moves the window and asks the
 * OnLoadRecords handler for rows, and numbering is put off until a record is read. Read-only
 * bookmarks are plain record numbers; editable ones add the update count and the key value, so
 * that a record can be found again after inserts and deletes have shifted it.
 */
#include "Kiv.Data.BufferedData.h"

#include "Kiv.Data.Identifier.h"
#include "Kiv.DataSet.h"

#include "Kiv.System.DataCompare.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace {

constexpr int MaxInt = std::numeric_limits<int>::max();

// Missing bytes read as 0, which the callers here treat as no record number or as a failed magic
// test.
std::uint32_t ReadUInt32(const QByteArray& bytes, qsizetype at)
{
    if (bytes.size() < at + 4)
        return 0;
    return qFromLittleEndian<std::uint32_t>(bytes.constData() + at);
}

void AppendUInt32(QByteArray& bytes, std::uint32_t value)
{
    // The byte order is fixed, so the bytes do not depend on the machine.
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, 4);
}

// nullptr-like empty bookmarks first, then by cmp.
template <class F>
int CompareWithEmpty(const TBookmark& a, const TBookmark& b, F cmp)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? -1 : 1);
    return cmp();
}

} // namespace

// --- TDLBufferedData ---------------------------------------------------------------

TDLBufferedData::TDLBufferedData(TDataSet* dataSet)
    : TDLListData(dataSet), FOwner(dynamic_cast<TDLDataSet*>(dataSet))
{
    Assert(FOwner != nullptr, QStringLiteral("A paged store needs a data-layer dataset"),
           "Kiv.Data.BufferedData");
}

TFieldTypes TDLBufferedData::ClassSupportedTypes()
{
    return TFieldTypes(TDLDataSetData::ClassSupportedTypes()).Exclude(ftInteger);
}

int TDLBufferedData::GetCount()
{
    return FOwner->GetUnfilteredCount();
}

TDLRecData* TDLBufferedData::GetItems(int index)
{
    if (!EnsureBufferedRecord(index))
        return nullptr;
    if (GetCount() == 0)
        DoLoadRecords(0, MaxInt);
    // Computed only after the loads above, since they can change FOffset.
    const int position = index - FOffset;
    NumberUpTo(position);
    return ListItem(position);
}

void TDLBufferedData::SetItems(int index, TDLRecData* item)
{
    EnsureBufferedRecord(index);
    TDLListData::SetItems(index - FOffset, item);
    // The new record has no number yet. Lowering FNumbered to its position makes the next read
    // number it, along with the records between it and the one read.
    FNumbered = std::min(FNumbered, index - FOffset);
}

void TDLBufferedData::UpdateBufferCount()
{
    const int wanted = 2 * FOwner->BufferCount();
    // Assigned directly instead of through SetLimit, which would drop the loaded window. The limit
    // only grows here.
    if (FLimit < wanted)
        FLimit = wanted;
}

void TDLBufferedData::Delete(int index)
{
    EnsureBufferedRecord(index);
    TDLListData::Delete(index - FOffset);
    FNumbered = std::min(FNumbered, index - FOffset);
}

int TDLBufferedData::Append(TDLRecData* item)
{
    // With a limit of 512 the list may reach 1024 records. The next append then moves FOffset on
    // by 1024, empties the list and puts the record at position 0, so its number is still the one
    // after the last.
    if (LoadedCount() >= 2 * FLimit) {
        // The window starts again at the record appended, so its number stays its own.
        FOffset += LoadedCount();
        ClearList();
    }
    const int position = TDLListData::Append(item) - 1;
    Number(position);
    // ClearList leaves FNumbered as it was, so it can be too high; the first append after it
    // brings it down to 1. If FNumbered is below position, earlier records still await numbers and
    // it must not skip them.
    if (FNumbered >= position)
        FNumbered = position + 1;
    return FOffset + position + 1;
}

void TDLBufferedData::Insert(int index, TDLRecData* item)
{
    // An oversized window is dropped first, and the next call loads a fresh one around index.
    if (LoadedCount() >= 2 * FLimit)
        ClearList();
    EnsureBufferedRecord(index);
    TDLListData::Insert(index - FOffset, item);
    FNumbered = std::min(FNumbered, index - FOffset);
}

void TDLBufferedData::Sort(TField* field, bool ascending)
{
    Assert(GetCount() == LoadedCount(), QStringLiteral("Sorting needs every record loaded"),
           "Kiv.Data.BufferedData");
    TDLListData::Sort(field, ascending);
}

void TDLBufferedData::SetOffset(int value)
{
    if (value < 0)
        throw Exception(QStringLiteral("Invalid offset"));
    // Records kept under another offset would stand for the wrong rows, so the list is emptied
    // before the offset changes.
    if (value != FOffset)
        ClearList();
    FOffset = value;
}

void TDLBufferedData::SetLimit(int value)
{
    if (value != FLimit)
        ClearList();
    FLimit = value;
}

bool TDLBufferedData::EnsureBufferedRecord(int index)
{
    if (!IsRecordLoaded(index)) {
        const int n = LoadedCount();
        const int limit = FLimit;
        std::int64_t start;
        // Without smart buffering the window is centred: index 1000 with limit 512 starts at 744
        // and asks for rows 744 to 1255.
        if (!FSmartBuffering) {
            start = std::int64_t(index) - limit / 2;
        } else if (index > FOffset) {
            // Going forward, the new window continues right after the old one. With offset 0, 512
            // loaded records and limit 512, index 600 starts at 512, but index 1024 lies past that
            // next window and starts at 1024 itself.
            FBackSteps = 0;
            start = std::int64_t(FOffset) + n;
            if (n == 0 || std::int64_t(index) >= std::int64_t(FOffset) + n + limit)
                start = index;
        } else {
            // The first step back centres the window on index; further ones put index at its end,
            // as repeated backward moves will want the rows before it. With limit 512, index 1023
            // starts at 767, then index 766 gives 254, which the next check raises to 255, making
            // 766 the last row requested.
            if (FBackSteps < 2)
                ++FBackSteps;
            start = std::int64_t(index) - (std::int64_t(limit) * FBackSteps) / 2;
        }
        // Keeps index inside the requested range, whatever start was chosen above.
        if (start < std::int64_t(index) - limit + 1)
            start = std::int64_t(index) - limit + 1;
        if (start < 0)
            start = 0;
        // Keeps offset plus limit within int. The sums use 64 bits so that they cannot overflow
        // before this check.
        if (start > std::int64_t(MaxInt) - limit)
            start = std::int64_t(MaxInt) - limit;
        SetOffset(int(start));
        DoLoadRecords(FOffset, limit);
    }
    if (LoadedCount() > 0)
        FLastRecNo = std::max(FLastRecNo, std::int64_t(FOffset) + LoadedCount());
    // Tested again because the handler may deliver fewer rows than requested, or none, for example
    // when index lies past the end.
    return IsRecordLoaded(index);
}

void TDLBufferedData::DoLoadRecords(std::int64_t offset, std::int64_t limit)
{
    if (OnLoadRecords)
        OnLoadRecords(this, offset, limit);
}

void TDLBufferedData::Number(int position)
{
    TDLRecData* item = ListItem(position);
    const int storeIndex = FOffset + position;
    // SetIndex takes the 1-based number, while UpdateBookmark takes the 0-based index and adds the
    // 1 itself: offset 512 and position 3 give number 516 in both.
    item->SetIndex(std::int64_t(storeIndex) + 1);
    item->UpdateBookmark(storeIndex);
}

void TDLBufferedData::NumberUpTo(int position)
{
    // A delete or insert leaves the records after it unnumbered until one of them is read:
    // a delete at the top of a window then costs one record, not the window.
    for (; FNumbered <= position; ++FNumbered)
        Number(FNumbered);
}

void TDLBufferedData::RenumberRecords()
{
    // Starting from 0 renumbers records that already had a number as well.
    FNumbered = 0;
    if (LoadedCount() > 0)
        NumberUpTo(LoadedCount() - 1);
}

// --- Read-only store and bookmarks -------------------------------------------------

TBookmark TBufferedReadOnlyBookmarkData::GetBookmark()
{
    QByteArray bytes;
    AppendUInt32(bytes, FBookmarkData);
    return bytes;
}

void TBufferedReadOnlyBookmarkData::SetBookmark(const TBookmark& value)
{
    Assert(value.size() == 4, QStringLiteral("A record-number bookmark has 4 bytes"),
           "Kiv.Data.BufferedData");
    FBookmarkData = ReadUInt32(value, 0);
}

TDLRecData* TDLBufferedReadOnlyData::CreateRecData(TDLRecDataClass recDataClass)
{
    return recDataClass(
        this, [](TDLRecData* rec) -> TBookmarkData* { return new TBufferedReadOnlyBookmarkData(rec); });
}

TDLRecData* TDLBufferedReadOnlyData::TakeSpareRecData(const std::type_info& type)
{
    TDLRecData* record = TakeSpare(type);
    // Fresh bookmark data keeps the spare record's former number from carrying over.
    if (record)
        record->Reuse(new TBufferedReadOnlyBookmarkData(record));
    return record;
}

void TDLBufferedReadOnlyData::Delete(int)
{
    throw Exception(QStringLiteral("Dataset is read-only"));
}

int TDLBufferedReadOnlyData::GetBookmarkIndex(const TBookmark& bookmark)
{
    if (bookmark.size() != 4)
        return -1;
    // A number past the result (a forged or outdated one) names no record: the owner is
    // not asked for a window there.
    const std::uint32_t n = ReadUInt32(bookmark, 0);
    if (n == 0 || std::int64_t(n) > std::int64_t(GetCount()))
        return -1;
    return int(n - 1);
}

bool TDLBufferedReadOnlyData::BookmarkValid(const TBookmark& bookmark)
{
    if (bookmark.size() != 4)
        return false;
    const std::uint32_t n = ReadUInt32(bookmark, 0);
    return n != 0 && std::int64_t(n) <= std::int64_t(Owner()->RecordCount());
}

int TDLBufferedReadOnlyData::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    return CompareWithEmpty(a, b, [&] { return CompareCardinals(ReadUInt32(a, 0), ReadUInt32(b, 0)); });
}

// --- Editable bookmarks ------------------------------------------------------------

namespace {

// The header of an editable bookmark, at the start of bytes, which holds 16 of them.
void PutBookmarkHeader(char* bytes, std::uint32_t updateCount, std::uint32_t recNo, std::uint32_t keySize)
{
    qToLittleEndian(TBookmarkRec::Magic, bytes);
    qToLittleEndian(updateCount, bytes + 4);
    qToLittleEndian(recNo, bytes + 8);
    qToLittleEndian(keySize, bytes + 12);
}

} // namespace

void TBookmarkRec::Encode(std::uint32_t updateCount, std::uint32_t recNo, const QByteArray& key)
{
    // The key starts at byte 16, right behind four 32-bit header fields.
    FData.resize(16 + key.size());
    PutBookmarkHeader(FData.data(), updateCount, recNo, std::uint32_t(key.size()));
    if (!key.isEmpty())
        std::memcpy(FData.data() + 16, key.constData(), std::size_t(key.size()));
}

void TBookmarkRec::Decode(const TBookmark& bookmark)
{
    // Cleared first, so that each early return leaves an invalid value rather than the previous
    // one.
    FData.clear();
    if (bookmark.size() < 16 || ReadUInt32(bookmark, 0) != Magic)
        return;
    const std::uint32_t k = ReadUInt32(bookmark, 12);
    // The length must also fit what was handed in: the bytes are never read past it.
    if (k < 1 || std::int64_t(k) > bookmark.size() - 16)
        return;
    // Bytes after the key are cut off: a 40-byte bookmark with a key length of 9 keeps 25.
    FData = bookmark.left(16 + qsizetype(k));
}

void TBookmarkRec::FromBookmark(const TBookmark& bookmark)
{
    // Checks neither magic nor key length, unlike Decode.
    FData = bookmark.size() >= 16 ? bookmark : QByteArray();
}

std::uint32_t TBookmarkRec::UpdateCount() const
{
    return IsValid() ? ReadUInt32(FData, 4) : 0;
}

std::uint32_t TBookmarkRec::RecNo() const
{
    return IsValid() ? ReadUInt32(FData, 8) : 0;
}

QByteArray TBookmarkRec::Key() const
{
    return IsValid() ? FData.mid(16) : QByteArray();
}

int TBookmarkRec::CompareTo(const TBookmarkRec& dest) const
{
    if (int c = CompareCardinals(UpdateCount(), dest.UpdateCount()))
        return c;
    if (int c = CompareCardinals(RecNo(), dest.RecNo()))
        return c;
    const QByteArray a = Key();
    const QByteArray b = dest.Key();
    // Only the common length is compared here; the sizes decide when it is equal, so "AB" comes
    // before "ABC".
    if (int c = CompareBuffers(a.constData(), b.constData(), std::min(a.size(), b.size())))
        return c;
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void TBufferedEditableBookmarkData::AppendKeyValue(QByteArray& bytes) const
{
    // The magic makes the key at least 4 bytes long even when there are no key fields, so Decode's
    // demand for a non-empty key is met.
    AppendUInt32(bytes, TBookmarkRec::Magic);
    auto* store = static_cast<TDLBufferedEditableData*>(RecData()->DataSetData());
    for (const TField* field : store->KeyFields()) {
        // The flag tells NULL from an empty value, which would both add no bytes otherwise.
        if (RecData()->GetHasData(field)) {
            bytes.append('\1');
            bytes.append(RecData()->GetRawData(field));
        } else {
            bytes.append('\0');
        }
    }
}

QByteArray TBufferedEditableBookmarkData::GetKeyValue() const
{
    QByteArray key;
    AppendKeyValue(key);
    return key;
}

void TBufferedEditableBookmarkData::RefreshBookmark()
{
    // The bookmark TBookmarkRec::Encode makes of the key value, built in one buffer.
    auto* store = static_cast<TDLBufferedEditableData*>(RecData()->DataSetData());
    QByteArray bookmark;
    bookmark.reserve(48);
    // Leaves room for the header, which is filled in last because it holds the key length. One
    // 4-byte key field gives 4 + 1 + 4 = 9 key bytes and a bookmark of 25.
    bookmark.resize(16);
    AppendKeyValue(bookmark);
    PutBookmarkHeader(bookmark.data(), store->UpdateCount(), FRecNo, std::uint32_t(bookmark.size() - 16));
    if (bookmark != FBookmarkData)
        FBookmarkData = std::move(bookmark);
}

TBookmark TBufferedEditableBookmarkData::GetBookmark()
{
    // Rebuilt on each call, since the update count, the record number or the key fields may have
    // changed since the last one.
    RefreshBookmark();
    return FBookmarkData;
}

void TBufferedEditableBookmarkData::SetBookmark(const TBookmark& value)
{
    TBookmarkRec rec;
    rec.FromBookmark(value);
    // Only the number is taken over; the key is always built from the record's own fields. A
    // bookmark under 16 bytes sets the number to 0.
    FRecNo = rec.RecNo();
}

TDLRecData* TDLBufferedEditableData::CreateRecData(TDLRecDataClass recDataClass)
{
    return recDataClass(
        this, [](TDLRecData* rec) -> TBookmarkData* { return new TBufferedEditableBookmarkData(rec); });
}

TDLRecData* TDLBufferedEditableData::TakeSpareRecData(const std::type_info& type)
{
    TDLRecData* record = TakeSpare(type);
    if (record)
        record->Reuse(new TBufferedEditableBookmarkData(record));
    return record;
}

const std::vector<const TField*>& TDLBufferedEditableData::KeyFields()
{
    const TDLDataSet* dataSet = OwnerDataSet();
    const QString& names = dataSet->KeyFieldNames();
    bool known = FKeyFieldsKnown && names == FKeyNames;
    // The cached pointers are only compared with the fields now in the list, never followed, as a
    // field may have been removed since.
    for (std::size_t i = 0; known && i < FKeyFields.size(); ++i)
        known = FKeyFieldPlaces[i] < dataSet->FieldCount() &&
                dataSet->Fields(FKeyFieldPlaces[i]) == FKeyFields[i];
    if (known)
        return FKeyFields;
    // Cleared before the rebuild: if FieldByName throws halfway, the partial list is not taken for
    // a complete one on the next call.
    FKeyFieldsKnown = false;
    FKeyFields.clear();
    FKeyFieldPlaces.clear();
    QStringList list;
    SplitIdentifierList(names, list);
    bool placed = true;
    for (const QString& name : list) {
        const TField* field = dataSet->FieldByName(name);
        int place = 0;
        while (place < dataSet->FieldCount() && dataSet->Fields(place) != field)
            ++place;
        placed = placed && place < dataSet->FieldCount();
        FKeyFields.push_back(field);
        FKeyFieldPlaces.push_back(place);
    }
    // A field outside the list cannot be checked later: such names are split again.
    FKeyNames = names;
    FKeyFieldsKnown = placed;
    return FKeyFields;
}

bool TDLBufferedEditableData::KeyMatchesAt(int index, const QByteArray& key)
{
    // For an index outside the window GetItems moves the window, so a search over unloaded rows
    // loads pages as it goes.
    TDLRecData* rec = GetItems(index);
    return rec && static_cast<TBufferedEditableBookmarkData*>(rec->BookmarkData())->GetKeyValue() == key;
}

int TDLBufferedEditableData::FindKeyInRange(int first, int last, const QByteArray& key)
{
    for (int i = first; i <= last; ++i)
        if (KeyMatchesAt(i, key))
            return i;
    return -1;
}

int TDLBufferedEditableData::GetBookmarkIndex(const TBookmark& bookmark)
{
    TBookmarkRec rec;
    rec.Decode(bookmark);
    if (!rec.IsValid()) {
        FLastBookmarkIndex = -1;
        return -1;
    }
    const std::int64_t count = GetCount();
    const std::int64_t recNo = rec.RecNo();
    // Nothing has changed since the bookmark was made, so its number still holds and no key is
    // compared.
    if (rec.UpdateCount() == FUpdateCount && recNo != 0)
        return recNo <= count ? int(recNo - 1) : -1;
    const QByteArray key = rec.Key();
    const int first = Offset();
    const int last = Offset() + LoadedCount() - 1;
    const int p = FLastBookmarkIndex;
    // The range test comes first, so these quick tries never move the window. They look at the
    // last result and its neighbours, which suits a caller going through bookmarks in row order.
    auto loadedMatch = [&](int i) { return i >= first && i <= last && KeyMatchesAt(i, key); };
    int result;
    if (loadedMatch(p))
        result = p;
    else if (loadedMatch(p + 1))
        result = p + 1;
    else if (loadedMatch(p - 1))
        result = p - 1;
    else {
        result = FindKeyInRange(first, last, key);
        // Each change the store counted moves a record by at most one place, so the
        // record is sought only that far from its old number: a stale bookmark whose
        // key no row holds fails without paging through the whole result. A count the
        // store never had comes from no earlier state of it.
        if (result == -1 && recNo != 0 && rec.UpdateCount() < FUpdateCount) {
            // A bookmark for record 100 made at count 5, looked up at count 8, allows 3 moves:
            // from index 99 the search covers 96 to 102, cut to the rows that exist.
            const std::int64_t moves = FUpdateCount - rec.UpdateCount();
            const std::int64_t low = std::max<std::int64_t>(0, recNo - 1 - moves);
            const std::int64_t high = std::min<std::int64_t>(count - 1, recNo - 1 + moves);
            if (low <= high)
                result = FindKeyInRange(int(low), int(high), key);
        }
    }
    FLastBookmarkIndex = result;
    return result;
}

bool TDLBufferedEditableData::BookmarkValid(const TBookmark& bookmark)
{
    TBookmarkRec rec;
    rec.Decode(bookmark);
    // Only the form is tested. A well-formed bookmark whose record is gone passes here and still
    // gets -1 from GetBookmarkIndex.
    return rec.IsValid();
}

int TDLBufferedEditableData::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    return CompareWithEmpty(a, b, [&] {
        TBookmarkRec x, y;
        // A bookmark that fails to decode compares as zeros with an empty key, so two such are
        // equal and both come before a decodable one.
        x.Decode(a);
        y.Decode(b);
        return x.CompareTo(y);
    });
}

char16_t* StrLCopyWide(char16_t* dest, const char16_t* source, int maxLen)
{
    int i = 0;
    // The length is tested before source is read, so source needs no terminator within maxLen
    // units. With maxLen 3, "abcd" becomes "abc" plus the terminator.
    while (i < maxLen && source[i] != 0) {
        dest[i] = source[i];
        ++i;
    }
    dest[i] = 0;
    return dest;
}
