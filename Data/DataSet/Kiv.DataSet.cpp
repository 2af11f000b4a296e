/*
 * Implements a dataset whose records live in a store object, FRecs, with the cursor kept in
 * FCurRec as a 0-based store index. Fetching copies a stored record into a buffer, posting copies
 * the buffer back, and field access first asks FindActiveRecData which record it concerns. A local
 * filter is evaluated record by record: accepted ones are numbered from 1 in the store, and for a
 * paged store also marked in a bitmap with running counts. Posting and deleting correct the
 * numbers in place and mark the bitmap stale, to be rebuilt at the next lookup. The store and its
 * two helper buffers exist from InternalOpen to InternalClose.
 */
#include "Kiv.DataSet.h"

#include "Kiv.Data.Blobs.h"
#include "Kiv.Data.BufferedData.h"
#include "Kiv.Data.DateTime.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.Identifier.h"
#include "Kiv.Data.SQLLiterals.h"
#include "Kiv.Data.Tools.h"
#include "Kiv.Data.WideStringField.h"

#include "Kiv.System.DataConversion.h"
#include "Kiv.System.ScopeExit.h"
#include "Kiv.System.StringBuilder.h"

#include <QSysInfo>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <typeinfo>

namespace {

constexpr int MaxInt = std::numeric_limits<int>::max();

// Cuts trailing code units up to U+0020, so tabs and other control characters go as well as
// spaces; leading ones stay.
QString TrimRight(const QString& text)
{
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] <= QChar(u' '))
        --n;
    return text.left(n);
}

// The text has braces and upper-case digits, 38 characters in all; GetFieldData adds the
// terminator.
QByteArray BytesToGUIDText(const QByteArray& bytes)
{
    return BytesToGUID(bytes).toString(QUuid::WithBraces).toUpper().toLatin1();
}

// The field name a filter identifier stands for: brackets or double quotes around it
// removed.
QString FilterFieldName(const QString& ident)
{
    // The size test keeps a lone double quote as it is, since that one character both starts and
    // ends the text. "[Order No]" becomes "Order No".
    if (ident.size() >= 2 && ((ident.startsWith(u'[') && ident.endsWith(u']')) ||
                              (ident.startsWith(u'"') && ident.endsWith(u'"'))))
        return ident.mid(1, ident.size() - 2);
    return ident;
}

// Whether an ftString value's text is what its UTF-8 buffer form of room bytes gives
// back: no terminator inside, no lone surrogate (UTF-8 has no form for one), and short
// enough not to be cut.
bool NarrowTextReadsBack(QStringView text, qsizetype room)
{
    // Counts the UTF-8 bytes the text would take. A Latin letter, an accented one such as U+00E9
    // and the euro sign take 1 + 2 + 3 = 6 bytes, so that text passes with a room of 6 and fails
    // with 5.
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i].unicode();
        if (unit == 0)
            return false;
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            bytes += 4;
            // The pair is one code point, so its low half is skipped; met on its own in the next
            // round, it would be taken for a lone surrogate.
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            return false;
        } else {
            bytes += 3;
        }
    }
    return bytes <= room;
}

// Reads the number directly when the value has exactly the size of T; any other length is left to
// the converter, which then decides what it means.
template <class T>
T LittleEndianOr(const QByteArray& raw, T (*convert)(const QByteArray&))
{
    return raw.size() == qsizetype(sizeof(T)) ? qFromLittleEndian<T>(raw.constData()) : convert(raw);
}

// Arrays are compared element by element, nested ones by recursion, and a different count settles
// it at once. An array against a plain value goes to VarSameValue like two plain values.
bool SameKeyValue(const TVariant& a, const TVariant& b)
{
    if (a.IsArray() && b.IsArray()) {
        if (a.ArrayCount() != b.ArrayCount())
            return false;
        for (qsizetype i = 0; i < a.ArrayCount(); ++i)
            if (!SameKeyValue(a.ArrayElement(i), b.ArrayElement(i)))
                return false;
        return true;
    }
    return VarSameValue(a, b);
}

} // namespace

// Connects the filter's evaluator to this dataset. OnResolveField offers a field for reading in
// place, while OnGetIdentifier supplies a name's value as a variant when that is not possible. The
// callbacks capture this.
TDLDataSet::TDLDataSet() : FExpr(new TDLExpr)
{
    FExpr->OnGetIdentifier = [this](const QString& ident, TVariant& value) {
        GetFieldIdentifierValue(ident, value);
    };
    FExpr->OnResolveField = [this](const QString& ident) { return ResolveFilterField(ident); };
    FExpr->OnCustomLike = [this](const TVariant& source, const TVariant& pattern, bool& result) {
        DoCustomLike(source, pattern, result);
    };
    FExpr->SetCaseInsensitive(false);
    FExpr->SetDateFormat(QStringLiteral("yyyy-mm-dd"));
    FExpr->SetTimeFormat(QStringLiteral("hh:mm:ss.zzz"));
    FExpr->SetDecimalSeparator(u'.');
}

TDLDataSet::~TDLDataSet() = default;

void TDLDataSet::DoCustomLike(const TVariant&, const TVariant&, bool&) {}

// Without key field names, posting and refreshing do not relocate by key, so these names must be
// filled in again after each initialization for that to work.
void TDLDataSet::Initialize()
{
    FInitialized = true;
    FKeyFieldNames.clear();
}

void TDLDataSet::EnsureInitialized()
{
    if (!FInitialized)
        Initialize();
}

int TDLDataSet::GetUnfilteredCount() const
{
    return FRecs ? FRecs->GetCount() : 0;
}

// The count to hold a store index against. Under a local filter the whole store is counted,
// because FCurRec also runs over the records the filter rejects.
int TDLDataSet::StoreRecordCount() const
{
    return IsLocalFilter() ? GetUnfilteredCount() : RecordCount();
}

// The cursor's 1-based place in the store, whatever a filter accepts: FCurRec 4 gives 5. It is 0
// while editing or without records, and 1 when FCurRec is still -1 or the cursor cannot be brought
// up to date.
int TDLDataSet::GetUnfilteredRecNo() const
{
    if (State() == dsEdit || State() == dsInsert || RecordCount() <= 0)
        return 0;
    // Calculated fields are worked out inside FetchRecord, which has just set FCurRec, so the
    // cursor is not synchronized in that state.
    if (State() != dsCalcFields) {
        try {
            const_cast<TDLDataSet*>(this)->UpdateCursorPos();
        } catch (...) {
            return 1;
        }
    }
    return FCurRec == -1 ? 1 : FCurRec + 1;
}

// Answers whether SetRecNo can be used for the number. A negative record count refuses every
// number.
bool TDLDataSet::PrepareForRecNo(int recNo)
{
    return recNo >= 1 && recNo <= RecordCount();
}

TFieldType TDLDataSet::DataTypeToSupportedDataType(TFieldType type) const
{
    return TDLDataSetData::DataTypeToSupportedDataType(type);
}

// --- Open and close ----------------------------------------------------------------

void TDLDataSet::InternalInitFieldDefs()
{
    FieldDefs().Clear();
    for (int i = 0; i < FieldCount(); ++i) {
        const TField* field = Fields(i);
        FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
    }
}

// Answers null for a type the store does not hold. Before a store exists, the types of the base
// store class decide.
TFieldClass TDLDataSet::GetFieldClass(TFieldType type) const
{
    const TFieldTypes supported = FRecs ? FRecs->SupportedTypes() : TDLDataSetData::ClassSupportedTypes();
    return supported.Contains(type) ? DefaultFieldClass(type) : nullptr;
}

void TDLDataSet::InternalOpen()
{
    // Fields that already exist define the field definitions; otherwise CreateFields has to supply
    // the fields first.
    if (FieldCount() > 0)
        InternalInitFieldDefs();
    else
        CreateFields();
    PrepareFieldDefs();
    ForgetFilterFields(); // the store and the fields are new
    // The fields must be complete by now, since the store takes its field indexes from the
    // dataset's field list when it is made.
    FRecs = CreateDataSetData();
    FPagedStore = dynamic_cast<const TDLBufferedData*>(FRecs.get()) != nullptr;
    SetBookmarkSize(FRecs ? FRecs->GetBookmarkSize() : 0);
    FCurRec = -1;
    if (FRecs) {
        // FOldBuffer receives the stored values when old values are asked for. FPeekBuffer is the
        // scratch record for PeekItem, so what it holds lasts only until the next peek. Both are
        // marked as buffers to keep the blob cache from dropping their bytes.
        FOldBuffer.reset(FRecs->CreateRecData(GetRecDataClass()));
        FOldBuffer->MarkAsBuffer();
        FPeekBuffer.reset(FRecs->CreateRecData(GetRecDataClass()));
        FPeekBuffer->MarkAsBuffer();
    }
}

void TDLDataSet::InternalClose()
{
    // The filter's entries hold field pointers, so they go before the default fields are
    // destroyed.
    ForgetFilterFields();
    FRanksValid = false;
    FAcceptedBits.clear();
    FAcceptedBefore.clear();
    // Both buffers were made by the store and point to it, so they are freed before it.
    FOldBuffer.reset();
    FPeekBuffer.reset();
    FRecs.reset();
    FPagedStore = false;
    DestroyDefaultFields();
    FCurRec = -1;
}

void TDLDataSet::DoAfterOpen()
{
    // A paged store may have counted its filtered records already while opening.
    if (!(FRanksValid && PagedStore()))
        CalcFilteredIndexes();
    // Comes last, so that whatever the base class runs here finds the filtered count and numbers
    // ready.
    TDataSet::DoAfterOpen();
}

void TDLDataSet::DoBeforeClose()
{
    TDataSet::DoBeforeClose();
    if (State() == dsEdit || State() == dsInsert) {
        try {
            Post();
        } catch (...) {
            // Closing must not fail, but a lost edit is reported before it goes.
            HandleCurrentException();
            Cancel();
        }
    }
}

// --- Buffers and fetching ----------------------------------------------------------

TRecordBuffer TDLDataSet::AllocRecordBuffer()
{
    Assert(FRecs != nullptr, QStringLiteral("No record store"), "Kiv.DataSet");
    TDLRecData* buffer = FRecs->CreateRecData(GetRecDataClass());
    buffer->MarkAsBuffer();
    return buffer;
}

void TDLDataSet::FreeRecordBuffer(TRecordBuffer buffer)
{
    TObject::FreeObject(buffer);
}

void TDLDataSet::InternalInitRecord(TRecordBuffer buffer)
{
    AsRec(buffer)->Init();
}

// Puts the cursor one past the end, so that the next gmPrior fetch lands on the last record: with
// 10 records FCurRec becomes 10, and gmPrior makes it 9. Without a valid count MaxInt stands for
// the end.
void TDLDataSet::InternalLast()
{
    // A store index: past the last record of the store, whatever a filter accepts.
    FCurRec = ValidRecordCount() ? GetUnfilteredCount() : MaxInt;
}

// Fetches until a record passes the filter or FetchRecord reports an end or an error. If the
// filter takes only records 0 and 4, gmNext from 0 reads 1, 2 and 3 into the buffer, rejects them
// and stops at 4.
TGetResult TDLDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck)
{
    // While this is in force, field reads go to the record being filtered. The scope exit takes it
    // back on every return and also when an exception passes.
    BeginFiltering();
    const TScopeExit filtering([this]() noexcept { EndFiltering(); });
    for (;;) {
        const TGetResult result = FetchRecord(AsRec(buffer), mode, doCheck);
        if (result != grOK)
            return result;
        if (RecordFiltered(AsRec(buffer)))
            return grOK;
        // Fetching a rejected current record again would loop for ever, so the search goes on
        // backwards to the nearest accepted one.
        if (mode == gmCurrent)
            mode = gmPrior;
    }
}

// Moves FCurRec as mode asks and copies that record into buffer, without regard to the filter,
// which is GetRecord's task. At either end the cursor stays where it was and only the result
// tells. With doCheck an invalid current record raises instead of answering grError.
TGetResult TDLDataSet::FetchRecord(TDLRecData* buffer, TGetMode mode, bool doCheck)
{
    if (!FRecs)
        return grError;
    FRecs->UpdateBufferCount();
    const int unfiltered = GetUnfilteredCount();
    if (unfiltered == 0)
        return grEOF;
    TGetResult result = grOK;
    switch (mode) {
    case gmCurrent:
        // A negative count sets no upper bound; CopyItemTo then has to find out whether the record
        // exists.
        if (FCurRec < 0 || (unfiltered >= 0 && FCurRec >= unfiltered))
            result = grError;
        break;
    case gmNext:
        if (RecordCount() >= 0) {
            if (FCurRec >= unfiltered - 1)
                result = grEOF;
            else
                ++FCurRec;
        } else {
            // Without a known count the step is taken on trial; if the store has no such record,
            // the failed copy below turns it into grEOF.
            ++FCurRec;
        }
        break;
    case gmPrior:
        if (FCurRec > 0)
            --FCurRec;
        else
            result = grBOF;
        break;
    }
    if (result == grOK) {
        if (FRecs->CopyItemTo(FCurRec, buffer)) {
            // The copy brings values and flags but no position, so the buffer gets its flag and
            // bookmark for FCurRec here, before the calculated fields are worked out.
            buffer->SetBookmarkFlag(bfCurrent);
            buffer->UpdateBookmark(FCurRec);
            GetCalcFields(buffer);
        } else {
            result = grEOF;
            // The cursor is left past the end, from where gmPrior can walk back.
            FCurRec = GetUnfilteredCount();
        }
    }
    if (result == grError && doCheck)
        DatabaseError(QStringLiteral("Record not found"));
    return result;
}

// Moves to a 1-based record number, which under a local filter counts the accepted records only. A
// number out of range, or the one the cursor already has, is ignored without an error or a scroll
// notice; the upper bound is tested only when the count is known.
void TDLDataSet::SetRecNo(int value)
{
    if (value <= 0 || (value > RecordCount() && RecordCount() >= 0) || value == RecNo())
        return;
    if (Active() && IsLocalFilter() && PagedStore()) {
        EnsureFilterRanks();
        const int index = StoreIndexOfRecNo(value);
        if (index < 0)
            return;
        FCurRec = index;
    } else {
        // Without a filter the number maps straight to the index, 7 to 6. With one this is the
        // fallback for when no stored record carries the number.
        FCurRec = value - 1;
        // Under a filter the number counts the visible records only.
        if (IsLocalFilter())
            for (int j = 0; j < GetUnfilteredCount(); ++j)
                if (FRecs->ItemIndex(j) == value) {
                    FCurRec = j;
                    break;
                }
    }
    Resync(false, false);
    DoAfterScroll();
}

// Answers the store's own record, not a copy. In a paged store a later window load can take it
// away, so it should be used at once or copied.
TDLRecData* TDLDataSet::RecordAt(int storeIndex) const
{
    if (!FRecs || storeIndex < 0)
        return nullptr;
    // A store that holds every record raises for an index beyond them; a paged one loads
    // the window or answers nullptr itself.
    if (!PagedStore() && storeIndex >= FRecs->GetCount())
        return nullptr;
    return FRecs->GetItems(storeIndex);
}

// Counts as SetRecNo does but leaves the cursor where it is. StoreIndexOfRecNo answers -1 for a
// number it does not know, which RecordAt turns into nullptr.
TDLRecData* TDLDataSet::RecordAtRecNo(int recNo) const
{
    if (!FRecs || recNo < 1)
        return nullptr;
    if (!Active() || !IsLocalFilter())
        return RecordAt(recNo - 1);
    if (PagedStore()) {
        EnsureFilterRanks();
        return RecordAt(StoreIndexOfRecNo(recNo));
    }
    // Stores that keep every record keep their numbers too.
    for (int i = 0; i < FRecs->GetCount(); ++i)
        if (FRecs->ItemIndex(i) == recNo)
            return RecordAt(i);
    return nullptr;
}

// --- Bookmarks ---------------------------------------------------------------------

TBookmarkFlag TDLDataSet::GetBookmarkFlag(TRecordBuffer buffer) const
{
    return buffer ? AsRec(buffer)->BookmarkFlag() : bfCurrent;
}

void TDLDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag)
{
    AsRec(buffer)->SetBookmarkFlag(flag);
}

TBookmark TDLDataSet::GetBookmarkData(TRecordBuffer buffer) const
{
    return AsRec(buffer)->BookmarkData()->GetBookmark();
}

void TDLDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark)
{
    AsRec(buffer)->BookmarkData()->SetBookmark(bookmark);
}

// Sets FCurRec only when the store knows the bookmark and the filter accepts its record; otherwise
// the cursor stays. The dataset's record buffers are not refilled here: TryGotoBookmark does that
// with Resync.
bool TDLDataSet::GotoBookmarkIndex(const TBookmark& bookmark)
{
    Assert(FRecs != nullptr, QStringLiteral("No record store"), "Kiv.DataSet");
    const int index = FRecs->GetBookmarkIndex(bookmark);
    if (index == -1)
        return false;
    TDLRecData* rec = FRecs->PeekItem(index, FPeekBuffer.get());
    if (!rec || !RecordFiltered(rec))
        return false;
    FCurRec = index;
    return true;
}

void TDLDataSet::InternalGotoBookmark(const TBookmark& bookmark)
{
    if (!GotoBookmarkIndex(bookmark))
        throw EBookmarkError(QStringLiteral("Bookmark not found"));
}

void TDLDataSet::InternalSetToRecord(TRecordBuffer buffer)
{
    if (buffer)
        InternalGotoBookmark(GetBookmarkData(buffer));
}

TBookmark TDLDataSet::GetBookmark() const
{
    return TDataSet::GetBookmark();
}

// A bookmark of a record the filter rejects counts as invalid, in line with GotoBookmarkIndex. The
// record is read and the filter evaluated, so this is more than a lookup and overwrites
// FPeekBuffer when the store packs its records.
bool TDLDataSet::BookmarkValid(const TBookmark& bookmark) const
{
    if (!FRecs || !FRecs->BookmarkValid(bookmark))
        return false;
    const int index = FRecs->GetBookmarkIndex(bookmark);
    if (index < 0)
        return false;
    TDLRecData* rec = FRecs->PeekItem(index, FPeekBuffer.get());
    return rec && const_cast<TDLDataSet*>(this)->RecordFiltered(rec);
}

// Without a store any two bookmarks compare as equal.
int TDLDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const
{
    return FRecs ? FRecs->CompareBookmarks(a, b) : 0;
}

// Here recNo is a place in the store, 1 for index 0, even under a filter, unlike in RecordAtRecNo.
TBookmark TDLDataSet::GetBookmarkForRecNo(int recNo) const
{
    if (!FRecs || recNo < 1)
        return {};
    // A packed record is read into the scratch buffer, which then takes its identity.
    TDLRecData* rec = FRecs->PeekItem(recNo - 1, FPeekBuffer.get());
    if (!rec)
        return {};
    if (rec == FPeekBuffer.get())
        rec->BookmarkData()->UpdateBookmark(recNo - 1);
    return rec->BookmarkData()->GetBookmark();
}

// Returns to a bookmark as far as possible. When it cannot be reached no error is raised: the
// cursor stays, and the buffers are still refilled and the scroll notices sent.
void TDLDataSet::TryGotoBookmark(const TBookmark& bookmark)
{
    if (bookmark.isEmpty())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    GotoBookmarkIndex(bookmark);
    Resync(false, true);
    DoAfterScroll();
}

// --- Editing -----------------------------------------------------------------------

void TDLDataSet::InternalEdit()
{
    // From here on the modified flags mark only what this edit changes.
    if (TDLRecData* rec = AsRec(ActiveBuffer()))
        rec->ClearModifiedFlag();
}

// Keeps the key of the record being posted, read from the active buffer before it is stored, so
// that LocatePostedRecord can find the record again afterwards.
void TDLDataSet::SavePostedKeyValues()
{
    if (ActiveBuffer() && !FKeyFieldNames.isEmpty())
        FPostedKeyValues = GetKeyFieldValues(this, FKeyFieldNames);
}

void TDLDataSet::InternalPost()
{
    Assert(Active() && FRecs != nullptr, QStringLiteral("Nothing to post"), "Kiv.DataSet");
    SavePostedKeyValues();
    StorePostedRecord();
}

// Writes the active buffer to the store. An edit overwrites the record at FCurRec; an insert makes
// a new record, which the store then owns. Afterwards the filter is evaluated for this one record,
// and the numbers of those behind it are shifted when its visibility changed.
void TDLDataSet::StorePostedRecord()
{
    TDLRecData* active = nullptr;
    Assert(Active() && FRecs != nullptr && FindActiveRecData(active), QStringLiteral("Nothing to post"),
           "Kiv.DataSet");
    const bool filtered = IsLocalFilter();
    bool wasVisible = false;
    if (State() == dsEdit) {
        // A positive number means that the record was visible before this edit; a rejected one has
        // -1. A new record starts as not visible.
        wasVisible = filtered && FRecs->ItemIndex(FCurRec) > 0;
        FRecs->GetItems(FCurRec)->Assign(active);
    } else {
        TDLRecData* rec = CreateRecData();
        rec->Assign(active);
        // The flag bfEOF sends the new record to the end of the store; with any other flag it goes
        // in at the cursor, or at index 0 when FCurRec is still -1.
        if (active->BookmarkFlag() == bfEOF) {
            FRecs->Append(rec);
            // A store index: under a filter the record count is only the visible ones.
            FCurRec = ValidRecordCount() ? StoreRecordCount() - 1 : MaxInt - 1;
        } else {
            FRecs->Insert(std::max(FCurRec, 0), rec);
            FCurRec = std::max(FCurRec, 0);
        }
    }
    FRecs->RecordUpdated();
    // The bitmap no longer fits the records; EnsureFilterRanks rebuilds it when a number is next
    // looked up.
    FRanksValid = false;
    // A record the filter now rejects stays stored; the cursor then moves to a neighbour.
    if (filtered && FCurRec >= 0 && FCurRec < GetUnfilteredCount())
        UpdateFilteredIndexes(FCurRec, wasVisible, ItemVisible(FCurRec));
}

// Evaluates the filter anew instead of trusting the stored number, which dates from before the
// record's values changed.
bool TDLDataSet::ItemVisible(int storeIndex)
{
    TDLRecData* rec = FRecs->PeekItem(storeIndex, FPeekBuffer.get());
    return rec && RecordFiltered(rec);
}

// Corrects the numbers after one record appeared or vanished under the filter, without evaluating
// the others. With the numbers 1, -1, 2 and the middle record now accepted, the nearest number
// before it is 1, so it gets 2 and the last one moves from 2 to 3. When a record vanishes, it gets
// -1 and its followers move down by one.
void TDLDataSet::UpdateFilteredIndexes(int storeIndex, bool wasVisible, bool isVisible)
{
    if (wasVisible == isVisible)
        return;
    if (isVisible) {
        std::int64_t before = 0;
        // Walks back over rejected records, whose numbers are not positive, to the nearest
        // accepted one; if there is none, the record becomes number 1.
        for (int j = storeIndex - 1; j >= 0 && before <= 0; --j)
            before = FRecs->ItemIndex(j);
        FRecs->SetItemIndex(storeIndex, std::max<std::int64_t>(before, 0) + 1);
    } else {
        FRecs->SetItemIndex(storeIndex, -1);
    }
    ShiftFilteredIndexes(storeIndex + 1, isVisible ? 1 : -1);
}

// Adds delta to the number of each accepted record from fromStoreIndex on and leaves the rejected
// ones alone. It also changes FFilteredCount by delta, so it must run exactly once for each record
// gained or lost.
void TDLDataSet::ShiftFilteredIndexes(int fromStoreIndex, int delta)
{
    const int count = GetUnfilteredCount();
    for (int j = fromStoreIndex; j < count; ++j)
        if (const std::int64_t index = FRecs->ItemIndex(j); index > 0)
            FRecs->SetItemIndex(j, index + delta);
    FFilteredCount += delta;
}

void TDLDataSet::DoBeforePost()
{
    // Checked first, before the base class does anything: inside a read scope the active record
    // would be the scope's copy, and its values would be posted over another record.
    CheckNotInReadScope();
    TDataSet::DoBeforePost();
}

// The cursor is put on the posted record before the base class sends its notices. The key values
// serve one post only and are dropped then.
void TDLDataSet::DoAfterPost()
{
    LocatePostedRecord();
    FPostedKeyValues.clear();
    TDataSet::DoAfterPost();
}

void TDLDataSet::InternalDelete()
{
    // Must be read before the deletion, because afterwards FCurRec stands for the record that
    // followed.
    const bool wasVisible = IsLocalFilter() && FRecs->ItemIndex(FCurRec) > 0;
    FRecs->Delete(FCurRec);
    if (wasVisible)
        ShiftFilteredIndexes(FCurRec, -1); // its followers moved into its place
    FRecs->RecordUpdated();
    FRanksValid = false;
    // When the last record is deleted the cursor steps back onto the new last one: with three
    // records and FCurRec 2, two are left and FCurRec becomes 1. An emptied store leaves it at -1.
    if (StoreRecordCount() >= 0 && FCurRec >= StoreRecordCount())
        --FCurRec;
    // With no record left to show, the active buffer would otherwise keep the values of the
    // deleted one.
    if (RecordCount() == 0)
        AsRec(ActiveBuffer())->Init();
}

// Hands the record to the store, which owns it from then on. The cursor, the filter numbers and
// RecordUpdated are not touched, so a caller can add many records and call NotifyRecordUpdated
// once.
void TDLDataSet::AddRecData(TDLRecData* recData, bool append)
{
    if (append)
        FRecs->Append(recData);
    else
        FRecs->Insert(std::max(FCurRec, 0), recData);
}

void TDLDataSet::NotifyRecordUpdated()
{
    FRecs->RecordUpdated();
}

// Writes values that were changed in the active buffer while browsing back to the stored record,
// without an edit or a post. The filter is not evaluated again, and false means that nothing was
// written.
bool TDLDataSet::StoreActiveRecord()
{
    TDLRecData* active = nullptr;
    if (!Active() || !FRecs || State() != dsBrowse || IsEmpty() || FCurRec < 0 || !FindActiveRecData(active))
        return false;
    TDLRecData* stored = FRecs->GetItems(FCurRec);
    if (!stored)
        return false;
    stored->Assign(active);
    FRecs->RecordUpdated();
    return true;
}

TDLRecData* TDLDataSet::CreateRecData()
{
    return FRecs->CreateRecData(GetRecDataClass());
}

void TDLDataSet::CheckCanModify() const
{
    if (!IsWriteState(State()))
        throw Exception(QStringLiteral("Not editing"));
    // The qualified call asks this class's own CanModify and passes over any override in a derived
    // class.
    if (!TDLDataSet::CanModify()) {
        if (State() == dsEdit)
            throw Exception(QStringLiteral("Can not edit"));
        if (State() == dsInsert)
            throw Exception(QStringLiteral("Can not insert"));
    }
}

// --- Field values ------------------------------------------------------------------

bool TDLDataSet::FindActiveRecData(TDLRecData*& recData) const
{
    // The order of the tests is the rule for whose values a field shows: the record being
    // filtered, then the record of a read scope, then the buffer that the dataset's state selects.
    // When the answer is false, recData is null.
    recData = nullptr;
    // If the read scope came first, a filter running while a scope is alive would test the scope's
    // record again and again instead of each candidate.
    if (FFiltering) {
        recData = FFilterBuffer;
        return recData != nullptr;
    }
    if (FReadRecord) {
        recData = FReadRecord;
        return true;
    }
    switch (State()) {
    case dsBrowse:
        // While browsing, the active buffer counts only when it has been filled, which is not so
        // in an empty dataset.
        if (ActiveRecord() < FilledBufferCount())
            recData = AsRec(ActiveBuffer());
        break;
    case dsEdit:
    case dsInsert:
    case dsNewValue:
    case dsCurValue:
        recData = AsRec(ActiveBuffer());
        break;
    case dsCalcFields:
        recData = AsRec(CalcBuffer());
        break;
    case dsFilter:
        recData = FFilterBuffer;
        break;
    case dsOldValue:
        if (FOldBuffer) {
            // An edit lives in the active buffer until it is posted, so the store still has the
            // old values; they are fetched anew on each request.
            const_cast<TDLDataSet*>(this)->FetchRecord(FOldBuffer.get(), gmCurrent, false);
            recData = FOldBuffer.get();
        }
        break;
    default:
        break;
    }
    return recData != nullptr;
}

// Turns the record's form of a value into the field's buffer form. The answer tells whether there
// is a value, and a null buffer asks for that alone. Only booleans and GUIDs need converting here;
// other types come from the record as they are.
bool TDLDataSet::GetFieldData(const TField* field, QByteArray* buffer) const
{
    TDLRecData* rec = nullptr;
    if (!FindActiveRecData(rec))
        return false;
    switch (field->DataType()) {
    case ftBoolean: {
        QByteArray one;
        const bool has = rec->GetField(field, &one);
        if (has && buffer) {
            // The record keeps a boolean in one byte and the field reads two, so any nonzero byte
            // becomes the 16-bit number 1.
            const std::uint16_t v = !one.isEmpty() && one[0] != 0 ? 1 : 0;
            *buffer = QByteArray(reinterpret_cast<const char*>(&v), 2);
        }
        return has;
    }
    case ftGuid: {
        QByteArray bytes;
        const bool has = rec->GetField(field, &bytes);
        if (has && buffer) {
            QByteArray text = BytesToGUIDText(bytes);
            // The field reads zero-terminated text, so 39 bytes are handed over for the 38
            // characters.
            text.append('\0');
            *buffer = text;
        }
        return has;
    }
    default:
        return rec->GetField(field, buffer);
    }
}

// Guards the writing routines. A write inside a read scope would land in the scope's record and
// not in the dataset's edit. A scope on the cursor's own record leaves FReadRecord null, so writes
// still pass there.
void TDLDataSet::CheckNotInReadScope() const
{
    if (FReadRecord)
        throw EDatabaseError(QStringLiteral("Cannot change a record read without the cursor"));
}

// The reverse of GetFieldData. A null or empty buffer stores NULL, and the change event is sent
// even when there is no active record to write to.
void TDLDataSet::SetFieldData(TField* field, const QByteArray* buffer)
{
    CheckNotInReadScope();
    TDLRecData* rec = nullptr;
    if (FindActiveRecData(rec)) {
        if (!buffer || buffer->isEmpty()) {
            rec->SetField(field, nullptr);
        } else if (field->DataType() == ftBoolean) {
            // Two bytes become one: 00 00 gives 0, and a nonzero byte in either place gives 1.
            const QByteArray one(1, buffer->size() >= 2 && (buffer->at(0) != 0 || buffer->at(1) != 0) ? '\1'
                                                                                                      : '\0');
            rec->SetField(field, &one);
        } else if (field->DataType() == ftGuid) {
            // Cuts the text at its terminator; a buffer without one is taken whole.
            const QByteArray text(buffer->constData(),
                                  qsizetype(qstrnlen(buffer->constData(), std::size_t(buffer->size()))));
            const QUuid guid = QUuid::fromString(QLatin1StringView(text));
            // QUuid answers the null GUID for text it cannot read, so the written form of the real
            // null GUID has to be let through by comparing the text.
            if (guid.isNull() && text != "{00000000-0000-0000-0000-000000000000}")
                throw EConvertError(Format("'%s' is not a valid GUID value", {QString::fromLatin1(text)}));
            const QByteArray bytes = GUIDToBytes(guid);
            rec->SetField(field, &bytes);
        } else {
            rec->SetField(field, buffer);
        }
    }
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

std::unique_ptr<QIODevice> TDLDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode)
{
    if (!dynamic_cast<TBlobField*>(field))
        throw Exception(QStringLiteral("Not a blob field"));
    return std::make_unique<TDLBlobStream>(field, mode);
}

bool TDLDataSet::ReadBlobBytes(const TField* field, QByteArray& bytes) const
{
    // What a read stream would hand over, shared instead of copied through a buffer.
    TDLRecData* rec = nullptr;
    // Without an active record the bytes are empty, and the read still counts as done.
    bytes = FindActiveRecData(rec) ? rec->GetBlobData(field) : QByteArray();
    return true;
}

bool TDLDataSet::WriteBlobBytes(TField* field, const QByteArray& bytes)
{
    // What a write stream does from its opening to its close, the bytes shared instead of
    // copied through its buffer.
    auto* blob = dynamic_cast<TBlobField*>(field);
    if (!blob)
        throw Exception(QStringLiteral("Not a blob field"));
    TDLRecData* rec = nullptr;
    if (!FindActiveRecData(rec))
        return true;
    CheckNotInReadScope();
    if (field->ReadOnly())
        throw Exception(QStringLiteral("Field is ReadOnly ") + field->DisplayName());
    if (State() != dsEdit && State() != dsInsert)
        throw Exception(QStringLiteral("Not editing "));
    // An error while storing is reported here and not passed on, whereas those raised above reach
    // the caller.
    try {
        blob->SetModified(true);
        rec->SetBlobData(field, bytes);
        // Set explicitly, so that a blob written with no bytes is stored as an empty value and not
        // as NULL.
        rec->SetHasData(field, true);
        rec->SetModified(field, true);
        DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
    } catch (...) {
        HandleCurrentException();
    }
    return true;
}

// Also false when there is no active record, so a false answer alone does not prove that there is
// a value.
bool TDLDataSet::FieldIsNull(const TField* field) const
{
    TDLRecData* rec = nullptr;
    return FindActiveRecData(rec) && !rec->GetHasData(field);
}

bool TDLDataSet::GetRawFieldData(const TField* field, QByteArray& data) const
{
    TDLRecData* rec = nullptr;
    if (!FindActiveRecData(rec))
        return false;
    data = rec->GetRawData(field);
    return rec->GetHasData(field);
}

// The bytes are passed on without the conversions of SetFieldData. The argument notNull alone
// decides whether the field then reads as NULL, so an empty value can be stored as not null.
void TDLDataSet::SetRawFieldData(TField* field, const QByteArray& data, bool notNull)
{
    CheckNotInReadScope();
    TDLRecData* rec = nullptr;
    if (FindActiveRecData(rec)) {
        rec->SetRawData(field, data);
        rec->SetHasData(field, notNull);
    }
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

bool TDLDataSet::GetNativeFieldData(const TField* field, QByteArray& data) const
{
    TDLRecData* rec = nullptr;
    if (!FindActiveRecData(rec))
        return false;
    data = rec->GetNativeData(field);
    return rec->GetHasData(field);
}

void TDLDataSet::SetNativeFieldData(TField* field, const QByteArray& data, bool notNull)
{
    CheckNotInReadScope();
    TDLRecData* rec = nullptr;
    if (FindActiveRecData(rec)) {
        rec->SetNativeData(field, data);
        rec->SetHasData(field, notNull);
    }
    DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(field));
}

// Appends the fields in the order they are named, which LocateRecord needs to pair them with its
// values. ExtractListItem moves pos forward, which ends the loop; empty names are skipped.
void TDLDataSet::GetFieldList(std::vector<TField*>* list, const QString& fieldNames) const
{
    if (!list)
        return;
    qsizetype pos = 0;
    while (pos < fieldNames.size()) {
        const QString name = ExtractListItem(fieldNames, pos);
        if (!name.isEmpty())
            list->push_back(FieldByName(name));
    }
}

// --- Whole values and suspicious values --------------------------------------------

bool TDLDataSet::HasFullData(const TField* field) const
{
    TDLRecData* rec = nullptr;
    return FindActiveRecData(rec) && rec->GetFullData(field);
}

// Loads nothing here and only answers whether the value is whole already. CopyRecord takes false
// as a failure and stops.
bool TDLDataSet::RequestFullData(TField* field)
{
    return HasFullData(field);
}

void TDLDataSet::DiscardData(const TField* field)
{
    TDLRecData* rec = nullptr;
    if (FindActiveRecData(rec))
        rec->DiscardData(field);
}

void TDLDataSet::DiscardData(TFieldTypes fieldTypes)
{
    for (int i = 0; i < FieldCount(); ++i)
        if (fieldTypes.Contains(Fields(i)->DataType()))
            DiscardData(Fields(i));
}

QString TDLDataSet::GetGUIDFieldAsString(const TField* field, bool quote) const
{
    const QString text = field->AsString();
    return quote ? QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\'')
                 : text;
}

// This and the three routines after it are defaults: they empty the result and answer false, which
// sends callers on to the field's ordinary value.
bool TDLDataSet::SuspiciousValueAsText(const TField*, QString& text) const
{
    text.clear();
    return false;
}

bool TDLDataSet::SuspiciousValueAsSQL(const TField*, QString& literal) const
{
    literal.clear();
    return false;
}

bool TDLDataSet::SuspiciousValueAsVariant(const TField*, TVariant& value) const
{
    value = TVariant::Null();
    return false;
}

bool TDLDataSet::SuspiciousValueAsBytes(const TField*, QByteArray& bytes) const
{
    bytes.clear();
    return false;
}

// --- Filtering ---------------------------------------------------------------------

bool TDLDataSet::IsLocalFilter() const
{
    // A handler always filters on this side, while filter text does so only when the server does
    // not apply it. The answer decides whether record numbers count accepted records or places in
    // the store.
    return Filtered() && (OnFilterRecord || (!Filter().isEmpty() && !GetServerFilter()));
}

// Calls may nest: FFiltering is set by the first and cleared by the last matching EndFiltering.
// Both test the same condition, so the filter settings must stay the same between the two, or the
// count no longer balances.
void TDLDataSet::BeginFiltering()
{
    if (!Filtered() || (!OnFilterRecord && Filter().isEmpty()))
        return;
    if (FFilteringCount == 0)
        FFiltering = true;
    ++FFilteringCount;
}

void TDLDataSet::EndFiltering()
{
    if (!Filtered() || (!OnFilterRecord && Filter().isEmpty()))
        return;
    if (FFilteringCount > 0 && --FFilteringCount == 0)
        FFiltering = false;
}

// Loads one field of the record into the entry the prepared filter reads. For a NULL the value
// members keep what an earlier record left there, so HasValue has to be looked at first.
inline void TDLDataSet::ReadFilterField(TFilterField& field, const TDLRecData* recData)
{
    using K = TDLExprField::TKind;
    field.HasValue = (recData->FlagsAt(field.Index) & TDLRecData::HasDataFlag) != 0;
    if (!field.HasValue)
        return;
    // In place: the filter reads the record while it holds still.
    const QByteArrayView view = recData->RawDataAt(field.Index);
    const QByteArray raw = QByteArray::fromRawData(view.data(), view.size());
    switch (field.Kind) {
    case K::Int32:
        field.Int32 = LittleEndianOr<std::int32_t>(raw, &BytesToInteger);
        break;
    case K::Int64:
        field.Int64 = LittleEndianOr<std::int64_t>(raw, &BytesToInt64);
        break;
    case K::Double:
        field.Double = BytesToDouble(raw);
        break;
    case K::Boolean:
        field.Boolean = BytesToBoolean(raw);
        break;
    default:
        ReadFilterText(field, raw);
        break;
    }
}

// Sets field.View to the text the field object would give, if possible without copying. The view
// then points into the record and holds only while that value is unchanged; otherwise the text is
// read through the field and kept in Owned for View to point to.
void TDLDataSet::ReadFilterText(TFilterField& field, const QByteArray& raw)
{
    // UTF-16 as stored; viewed in place when the field would read back the same units.
    const bool aligned = reinterpret_cast<std::uintptr_t>(raw.constData()) % alignof(char16_t) == 0;
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian && aligned && raw.size() % 2 == 0) {
        QStringView units(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
        if (field.Text == TFilterField::TText::Wide) {
            // A field of this class reads at most Room units and stops at the first zero, so the
            // view is cut in the same way.
            units = units.first(std::min(units.size(), field.Room));
            if (const qsizetype zero = units.indexOf(QChar(0)); zero >= 0)
                units = units.first(zero);
        }
        // For a narrow field the view is used only if the text survives the way through UTF-8
        // unchanged; other texts take the slower path below.
        if (field.Text != TFilterField::TText::Narrow || NarrowTextReadsBack(units, field.Room)) {
            field.View = units;
            return;
        }
    }
    // The record being evaluated is FFilterBuffer, so the field reads it.
    field.Owned = field.Field->AsString();
    field.View = field.Owned;
}

// Decides whether a record passes the filter text and the handler. For that time recData becomes
// FFilterBuffer, the record that field reads see, and the former one is put back at the end, so
// calls may nest. Without an effective filter each record passes.
bool TDLDataSet::RecordFiltered(TDLRecData* recData)
{
    if (!Filtered() || (!OnFilterRecord && Filter().isEmpty()))
        return true;
    BeginFiltering();
    TDLRecData* saved = FFilterBuffer;
    FFilterBuffer = recData;
    bool accept = true;
    const TScopeExit restore([&]() noexcept {
        FFilterBuffer = saved;
        EndFiltering();
    });
    if (!Filter().isEmpty() && !GetServerFilter()) {
        try {
            // Per record the text is the one parsed (the same string data): no comparison.
            const QString& text = Filter();
            const QString& parsed = FExpr->Expression();
            if ((text.constData() != parsed.constData() || text.size() != parsed.size()) && text != parsed) {
                // The old entries belong to the old expression, so they go before the new text is
                // set. The loop below then finds none, and EqualsTrue fills them through
                // ResolveFilterField as it parses.
                ForgetFilterFields();
                FExpr->SetExpression(Filter());
            }
            // The fields resolved by an earlier parse; a new parse reads each as it resolves it.
            for (TFilterField& field : FFilterFields)
                ReadFilterField(field, recData);
            accept = FExpr->EqualsTrue();
        } catch (...) {
            accept = false; // a filter that cannot be evaluated rejects the record
        }
    }
    // The handler runs last and is given the verdict of the text, which it may overturn either
    // way. An exception from it reaches the caller, unlike one from the text.
    if (OnFilterRecord)
        OnFilterRecord(this, accept);
    return accept;
}

// Serves the names that ResolveFilterField declined. The field reads FFilterBuffer, so the value
// is that of the record being tested; an empty name leaves value as it was.
void TDLDataSet::GetFieldIdentifierValue(const QString& ident, TVariant& value)
{
    const QString name = FilterFieldName(ident);
    if (!name.isEmpty())
        value = FieldByName(name)->AsVariant();
}

// Gives the evaluator a direct way to a field's value: an entry in FFilterFields that
// RecordFiltered refills for each record, and the offsets of its value and its flag. An empty
// answer means that the name is read as a variant.
TDLExprField TDLDataSet::ResolveFilterField(const QString& ident)
{
    using K = TDLExprField::TKind;
    // In place only where the field object would read the record's bytes itself: plain
    // records and the field classes of the types they hold. Anything else (unknown names
    // included) goes through GetFieldIdentifierValue as a variant.
    if (!FRecs || !FFilterBuffer || GetRecDataClass() != &CreateRecDataOf<TDLRecData>)
        return {};
    TField* field = FindField(FilterFieldName(ident));
    if (!field || field->DataSet() != this || field->FieldKind() != fkData || IsRecordIndexField(field))
        return {};
    const int index = FRecs->GetFieldIndex(field);
    if (index < 0 || index >= FFilterBuffer->FieldCount())
        return {};
    TFilterField entry;
    entry.Field = field;
    entry.Index = index;
    // The exact class is compared, not just the base: a derived field class may read its value
    // differently, so it must take the path through the field object.
    const std::type_info& type = typeid(*field);
    if (type == typeid(TIntegerField) && field->DataType() == ftInteger) {
        entry.Kind = K::Int32;
    } else if (type == typeid(TLargeintField) && field->DataType() == ftLargeint) {
        entry.Kind = K::Int64;
    } else if (type == typeid(TFloatField) && field->DataType() == ftFloat) {
        entry.Kind = K::Double;
    } else if (type == typeid(TBooleanField) && field->DataType() == ftBoolean) {
        entry.Kind = K::Boolean;
    } else if ((type == typeid(TDLWideStringField) && field->DataType() == ftWideString) ||
               (type == typeid(TDLStringField) && field->DataType() == ftString)) {
        entry.Kind = K::Text;
    } else if (type == typeid(TWideStringField) && field->DataType() == ftWideString) {
        entry.Kind = K::Text;
        entry.Text = TFilterField::TText::Wide;
        // DataSize counts bytes and includes a two-byte terminator: 22 bytes give 22 / 2 - 1 = 10
        // units of text.
        entry.Room = std::max(0, field->DataSize() / 2 - 1);
    } else if (type == typeid(TStringField) && field->DataType() == ftString) {
        entry.Kind = K::Text;
        entry.Text = TFilterField::TText::Narrow;
        entry.Room = std::max(0, field->DataSize() - 1);
    } else {
        return {};
    }
    // A field named more than once in the filter shares one entry.
    auto known = std::find_if(FFilterFields.begin(), FFilterFields.end(),
                              [field](const TFilterField& f) { return f.Field == field; });
    if (known == FFilterFields.end()) {
        // RecordFiltered had loaded its entries before this field was known, so for the current
        // record the value has to be read here.
        ReadFilterField(entry, FFilterBuffer); // the record being evaluated while this parses
        FFilterFields.push_back(std::move(entry));
        known = FFilterFields.end() - 1;
    }
    // Adding an entry can move the whole vector, so no direct pointers are handed out. The
    // evaluator gets the address of FFilterFieldsBase, which is refreshed here, and offsets from
    // the vector's start. If an entry took 96 bytes, a member at byte 8 of the third one would
    // have the offset 2 * 96 + 8 = 200.
    FFilterFieldsBase = FFilterFields.data();
    const auto* base = reinterpret_cast<const std::byte*>(FFilterFields.data());
    const auto offsetOf = [base](const void* member) {
        return std::ptrdiff_t(reinterpret_cast<const std::byte*>(member) - base);
    };
    TDLExprField located;
    located.Kind = known->Kind;
    located.Record = &FFilterFieldsBase;
    located.HasValueOffset = offsetOf(&known->HasValue);
    switch (known->Kind) {
    case K::Int32:
        located.Offset = offsetOf(&known->Int32);
        break;
    case K::Int64:
        located.Offset = offsetOf(&known->Int64);
        break;
    case K::Double:
        located.Offset = offsetOf(&known->Double);
        break;
    case K::Boolean:
        located.Offset = offsetOf(&known->Boolean);
        break;
    default:
        located.Offset = offsetOf(&known->View);
        break;
    }
    return located;
}

// The prepared expression holds offsets into FFilterFields, so it is unprepared before the entries
// go. This must run whenever the store, the fields or the filter text change.
void TDLDataSet::ForgetFilterFields()
{
    FExpr->Unprepare();
    FFilterFields.clear();
    FFilterFieldsBase = nullptr;
}

// Evaluates the filter for the whole store and numbers the accepted records 1, 2, 3 and so on,
// while rejected ones get -1. For a paged store it also sets one bit per accepted record and
// counts, for each 64-bit word, the accepted records in the words before it. It reads every
// record, so it is costly on a large store.
void TDLDataSet::CalcFilteredIndexes()
{
    if (!IsLocalFilter())
        return;
    CalcRecordCount();
    BeginFiltering();
    const TScopeExit filtering([this]() noexcept { EndFiltering(); });
    int n = 0;
    const int count = GetUnfilteredCount();
    const bool paged = PagedStore();
    // The extra word covers the remainder: 130 records need 130 / 64 + 1 = 3 words. An empty paged
    // store still gets one.
    FAcceptedBits.assign(paged ? std::size_t(count) / 64 + 1 : 0, 0);
    FRanksValid = false;
    for (int j = 0; j < count; ++j) {
        // Packed records are read into the scratch buffer and stay packed.
        TDLRecData* rec = FRecs->PeekItem(j, FPeekBuffer.get());
        // When a record cannot be supplied the numbering ends there, and the count covers the
        // records read so far.
        if (!rec)
            break;
        const bool accepted = RecordFiltered(rec);
        FRecs->SetItemIndex(j, accepted ? ++n : -1);
        if (accepted && paged)
            FAcceptedBits[std::size_t(j) / 64] |= std::uint64_t(1) << (j % 64);
    }
    FFilteredCount = n;
    if (paged) {
        FAcceptedBefore.assign(FAcceptedBits.size(), 0);
        // Words with 40, 10 and 5 accepted records get the running counts 0, 40 and 50.
        int before = 0;
        for (std::size_t w = 0; w < FAcceptedBits.size(); ++w) {
            FAcceptedBefore[w] = before;
            before += std::popcount(FAcceptedBits[w]);
        }
        FRanksValid = true;
    }
}

bool TDLDataSet::PagedStore() const
{
    // Asked for every record a grid or a walk reads: the cast is made once per store.
    return FRecs && FPagedStore;
}

// Rebuilds the bitmap only when it is needed, so several posts or deletions in a row cost one pass
// over the store at the next lookup.
void TDLDataSet::EnsureFilterRanks() const
{
    if (!FRanksValid && Active() && IsLocalFilter() && PagedStore())
        const_cast<TDLDataSet*>(this)->CalcFilteredIndexes();
}

// Index 70 is tested at bit 6 of word 1. A negative index or one beyond the bitmap is refused
// before any word is read.
bool TDLDataSet::Accepted(int storeIndex) const
{
    const std::size_t word = std::size_t(storeIndex) / 64;
    return storeIndex >= 0 && word < FAcceptedBits.size() &&
           (FAcceptedBits[word] >> (storeIndex % 64) & 1) != 0;
}

// Turns a record number into a store index, or -1 when there is no such record. With the running
// counts 0, 40 and 50, number 45 lies in word 1 as its fifth accepted record; if that is bit 12,
// the index is 64 + 12 = 76. The ranks must be valid, so callers run EnsureFilterRanks first.
int TDLDataSet::StoreIndexOfRecNo(int recNo) const
{
    if (recNo < 1 || recNo > FFilteredCount || FAcceptedBefore.empty())
        return -1;
    // The last word with fewer accepted records before it than recNo holds it.
    const auto it = std::lower_bound(FAcceptedBefore.begin(), FAcceptedBefore.end(), recNo);
    // The first running count is 0 and recNo is at least 1, so the search never stops at the first
    // word and the subtraction cannot wrap.
    const std::size_t word = std::size_t(it - FAcceptedBefore.begin()) - 1;
    std::uint64_t bits = FAcceptedBits[word];
    // Each round clears the lowest set bit, so after k - 1 rounds the wanted record's bit is the
    // lowest one left.
    for (int k = recNo - FAcceptedBefore[word]; k > 1; --k)
        bits &= bits - 1;
    return int(word * 64) + std::countr_zero(bits);
}

int TDLDataSet::FilteredCount() const
{
    if (!Active() || !IsLocalFilter())
        return GetUnfilteredCount();
    EnsureFilterRanks();
    return FFilteredCount;
}

// The cursor's number among the accepted records, or its place in the store without a local
// filter. It is -1 when the cursor stands on no record, and in a paged store also when the filter
// rejects the record.
int TDLDataSet::FilteredRecNo() const
{
    if (!Active() || !IsLocalFilter())
        return GetUnfilteredRecNo();
    if (State() == dsBrowse)
        const_cast<TDLDataSet*>(this)->UpdateCursorPos();
    if (FCurRec < 0 || FCurRec >= FRecs->GetCount())
        return -1;
    if (PagedStore()) {
        // A window load renumbers the records it brings, so the number comes from the ranks.
        EnsureFilterRanks();
        if (!Accepted(FCurRec))
            return -1;
        const std::size_t word = std::size_t(FCurRec) / 64;
        // Keeps only the bits below the cursor's own. For index 70 that is bit 6 of word 1, so the
        // mask is 63; with 40 accepted records before the word and 3 among those bits, the number
        // is 40 + 3 + 1 = 44.
        const std::uint64_t below = FAcceptedBits[word] & ((std::uint64_t(1) << (FCurRec % 64)) - 1);
        return FAcceptedBefore[word] + std::popcount(below) + 1;
    }
    const std::int64_t index = FRecs->ItemIndex(FCurRec);
    // The store keeps 64-bit numbers; one that does not fit an int raises instead of being cut.
    if (index < std::numeric_limits<int>::min() || index > MaxInt)
        throw ERangeError(QStringLiteral("Range check error"));
    return int(index);
}

// Brings a changed filter into effect and ends at the first record. Where FilterChangeReopens says
// so the dataset is closed and opened again; otherwise the records at hand are evaluated anew. A
// closed dataset needs nothing.
void TDLDataSet::ReopenAtFirst()
{
    if (!Active())
        return;
    if (!FilterChangeReopens()) {
        CheckBrowseMode();
        TControlsDisabled disabled(this);
        ForgetFilterFields();
        CalcFilteredIndexes();
        First();
        return;
    }
    TControlsDisabled disabled(this);
    Close();
    Open();
    First();
}

void TDLDataSet::SetFiltered(bool value)
{
    if (value == Filtered())
        return;
    TDataSet::SetFiltered(value);
    ResetInitialized();
    ReopenAtFirst();
}

// Setting the same text again costs nothing, and a new text takes effect at once only while
// filtering is on.
void TDLDataSet::SetFilterText(const QString& value)
{
    if (value == Filter())
        return;
    TDataSet::SetFilterText(value);
    ResetInitialized();
    if (Filtered())
        ReopenAtFirst();
}

void TDLDataSet::SetFilterOptions(TFilterOptions value)
{
    TDataSet::SetFilterOptions(value);
    FExpr->SetCaseInsensitive((value & foCaseInsensitive) != 0);
}

// --- Search and relocation ---------------------------------------------------------

bool TDLDataSet::Locate(const QString& keyFields, const TVariant& keyValues, TLocateOptions options)
{
    // Zero sets no limit on the number of records searched.
    return LocateWithin(keyFields, keyValues, options, 0);
}

// The notice before scrolling is sent in any case, the one after it only when a record was found.
bool TDLDataSet::LocateWithin(const QString& keyFields, const TVariant& keyValues, TLocateOptions options,
                              int maxRows)
{
    DoBeforeScroll();
    const bool found = LocateRecord(keyFields, KeyValuesToArray(keyValues), options, maxRows);
    if (found)
        DoAfterScroll();
    return found;
}

// Works by moving the cursor to the record found and leaves it there. One result field gives its
// plain value, several give an array in the order named, and no match or no result names give
// Null.
TVariant TDLDataSet::Lookup(const QString& keyFields, const TVariant& keyValues, const QString& resultFields)
{
    if (!LocateRecord(keyFields, KeyValuesToArray(keyValues), 0, 0) || resultFields.isEmpty())
        return TVariant::Null();
    std::vector<TField*> fields;
    GetFieldList(&fields, resultFields);
    if (fields.size() == 1)
        return fields[0]->AsVariant();
    std::vector<TVariant> values;
    for (TField* field : fields)
        values.push_back(field->AsVariant());
    return TVariant::FromArray(std::move(values));
}

// Compares the active record with the search values, of which there must be one per field. Text
// values must come trimmed, and in upper case for a search that ignores case, as LocateRecord
// prepares them. Two NULLs match; a NULL against a value does not.
bool TDLDataSet::RecordMatches(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                               TLocateOptions options) const
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const TField* field = fields[i];
        const TVariant& search = values[i];
        TVariant value = field->AsVariant();
        if (value.IsNull() || search.IsNull()) {
            if (value.IsNull() != search.IsNull())
                return false;
            continue;
        }
        try {
            // The stored value is brought to the type of the search value; if the conversion
            // raises, the record does not match.
            value = VarAsType(value, search.VarType());
            if (field->DataType() == ftString) {
                QString text = TrimRight(value.AsString());
                if (options & loCaseInsensitive)
                    text = text.toUpper();
                const QString key = search.AsString();
                // A partial key matches as a prefix, so "AB" finds "ABC". This applies to ftString
                // fields only; others must be equal.
                if (options & loPartialKey) {
                    if (!text.startsWith(key))
                        return false;
                } else if (VarCompareValue(TVariant(text), search) != TVariantRelationship::vrEqual) {
                    return false;
                }
            } else if (field->DataType() == ftBlob || field->DataType() == ftGraphic) {
                if (value.VarType() != search.VarType() || !SameKeyValue(value, search))
                    return false;
            } else if (VarCompareValue(value, search) != TVariantRelationship::vrEqual) {
                return false;
            }
        } catch (const Exception&) {
            return false;
        }
    }
    return true;
}

// Tries the current record first, then the place LocateInSource names, and last a scan from the
// first record, the only step that maxRows limits. Names and values must be equal in number, or it
// answers false before the cursor moves. When nothing is found, the cursor goes back to its old
// record if that had a bookmark.
bool TDLDataSet::LocateRecord(const QString& keyFields, const std::vector<TVariant>& keyValues,
                              TLocateOptions options, int maxRows)
{
    TControlsDisabled disabled(this);
    std::vector<TField*> fields;
    GetFieldList(&fields, keyFields);
    if (fields.size() != keyValues.size())
        return false;
    const TBookmark remembered = GetBookmark();
    // This copy is normalized for RecordMatches, while LocateInSource is given the caller's
    // values. A search for "ab " that ignores case is compared as "AB".
    std::vector<TVariant> values = keyValues;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        TVariant& v = values[i];
        if (fields[i]->DataType() == ftString && !v.IsNull()) {
            QString text = v.AsString();
            if (options & loCaseInsensitive)
                text = text.toUpper();
            v = TVariant(TrimRight(text));
        }
        // RecordMatches converts stored values to the type of the search value, so that type is
        // settled here, before the first comparison.
        if (IsInt64VarType(v.VarType()))
            v = TVariant(v.AsInt64());
        else if (v.VarType() == varSingle)
            v = TVariant(v.AsDouble()); // a fraction must not be cut off
    }
    CheckBrowseMode();
    if (Eof())
        First();
    bool found = RecordMatches(fields, values, options);
    bool scan = !found;
    if (scan) {
        int recNo = 0;
        switch (LocateInSource(fields, keyValues, options, recNo)) {
        // A firm answer that there is no such record saves the scan.
        case TLocateAnswer::Missing:
            scan = false;
            break;
        case TLocateAnswer::AtRecNo:
            if (PrepareForRecNo(recNo)) {
                SetRecNo(recNo);
                // The record at that number is compared again, and if it does not match, the scan
                // decides.
                found = RecordMatches(fields, values, options);
                scan = !found;
            }
            break;
        case TLocateAnswer::Unknown:
            break;
        }
    }
    int moves = 0;
    while (scan && !found) {
        if (moves == 0)
            First();
        else
            Next();
        ++moves;
        // The count includes the first record, so a limit of 5000 compares up to 5000 records and
        // stops at move 5001.
        if (Eof() || (maxRows > 0 && moves > maxRows))
            break;
        found = RecordMatches(fields, values, options);
    }
    if (found) {
        CursorPosChanged();
    } else if (!remembered.isEmpty()) {
        TryGotoBookmark(remembered);
    }
    return found;
}

// Looks for the record just posted by the key values saved before storing, and scans 5000 records
// at most, so in a large dataset it may not be found.
bool TDLDataSet::LocatePostedRecord()
{
    if (FKeyFieldNames.isEmpty() || FPostedKeyValues.empty())
        return false;
    return LocateRecord(FKeyFieldNames, FPostedKeyValues, 0, 5000);
}

// Drops the names that are not fields together with their values, so that the two lists stay
// paired. If Gone is not a field, "ID;Gone;Code" with 1, 2, 3 becomes "ID;Code" with 1, 3. Names
// beyond the last value are dropped too.
void TDLDataSet::RemoveMissingKeyFields(QString& keyFields, std::vector<TVariant>& keyValues) const
{
    if (keyFields.isEmpty() || keyValues.empty())
        return;
    QStringList names;
    SplitIdentifierList(keyFields, names);
    QStringList keptNames;
    std::vector<TVariant> keptValues;
    for (qsizetype i = 0; i < names.size() && std::size_t(i) < keyValues.size(); ++i) {
        if (FindField(names[i])) {
            keptNames.append(names[i]);
            keptValues.push_back(keyValues[std::size_t(i)]);
        }
    }
    keyFields = keptNames.join(u';');
    keyValues = std::move(keptValues);
}

// Restores the position in two steps: first the record number, when it was a counted one, then the
// key values, which find the record even if its number changed. Number 1 needs no move.
void TDLDataSet::RestoreCursor(const QString& keyFields, const std::vector<TVariant>& keyValues, int recNo,
                               bool counted)
{
    if (counted && recNo > 1 && PrepareForRecNo(recNo)) {
        SetRecNo(recNo);
        UpdateCursorPos();
    }
    QString names = keyFields;
    std::vector<TVariant> values = keyValues;
    RemoveMissingKeyFields(names, values);
    if (names.isEmpty() || values.empty())
        return;
    try {
        LocateRecord(names, values, 0, 5000);
    } catch (const EDatabaseError&) {
        // Relocation is best effort: the dataset stays where the record number put it.
    }
}

void TDLDataSet::InternalRefresh()
{
    CheckActive();
    // The names, the key values and the record number are taken before closing. The names are
    // copied because Initialize clears FKeyFieldNames, and closing frees the store that the values
    // come from.
    const QString names = FKeyFieldNames;
    std::vector<TVariant> values;
    if (ActiveBuffer() && FilledBufferCount() > 0 && !names.isEmpty()) {
        try {
            values = GetKeyFieldValues(this, names);
        } catch (const EDatabaseError&) {
            values.clear();
        }
    }
    const int recNo = RecNo();
    const bool counted = ValidRecordCount();
    TControlsDisabled disabled(this);
    Close();
    Open();
    RestoreCursor(names, values, recNo, counted);
}

// --- Copying -----------------------------------------------------------------------

void TDLDataSet::CopyRecord(TDataSet* source)
{
    // Appends and posts a copy of the source's current record, pairing fields by name and skipping
    // those not found here. From another TDLDataSet the loop only makes sure that each value is
    // whole, and CopyFrom then copies them together; from any other dataset each field is assigned
    // in turn.
    if (!source->Active())
        throw Exception(QStringLiteral("Source dataset closed"));
    Append();
    auto* dlSource = dynamic_cast<TDLDataSet*>(source);
    for (int i = 0; i < source->FieldCount(); ++i) {
        TField* sourceField = source->Fields(i);
        TField* field = FindField(sourceField->FieldName());
        if (!field)
            continue;
        if (dlSource) {
            if (!dlSource->RequestFullData(sourceField))
                throw Exception(Format("Could not load data for field [%s]", {sourceField->FieldName()}));
        } else if ((field->DataType() == ftString || field->DataType() == ftMemo) &&
                   (sourceField->DataType() == ftWideString || sourceField->DataType() == ftWideMemo)) {
            field->SetAsString(sourceField->AsString());
        } else {
            field->SetAsVariant(sourceField->AsVariant());
        }
    }
    if (dlSource) {
        TDLRecData* target = nullptr;
        TDLRecData* from = nullptr;
        Assert(FindActiveRecData(target) && dlSource->FindActiveRecData(from),
               QStringLiteral("Copy without a current record"), "Kiv.DataSet");
        target->CopyFrom(from);
        // One event with no field stands for the whole record, since CopyFrom changed the values
        // without telling anyone.
        DataEvent(deFieldChange, 0);
    }
    Post();
}

// Copies the paired values, destination first in each pair, from the source's active record into
// the record being edited. Posting is left to the caller, and fields not listed keep their values.
void TDLDataSet::CopyFieldValues(const TDLDataSet& source,
                                 const std::vector<std::pair<const TField*, const TField*>>& pairs)
{
    CheckNotInReadScope();
    if (!IsWriteState(State()))
        DatabaseError(QStringLiteral("Dataset not in edit or insert mode"));
    TDLRecData* target = nullptr;
    TDLRecData* from = nullptr;
    Assert(FindActiveRecData(target) && source.FindActiveRecData(from),
           QStringLiteral("Copy without a current record"), "Kiv.DataSet");
    for (const auto& [destField, sourceField] : pairs)
        target->CopyFieldFrom(from, destField, sourceField);
    DataEvent(deFieldChange, 0);
}

// Appends the source's records from its first to its last and then returns the source to where it
// stood. Cancelling stops the walk, but the records copied so far stay.
void TDLDataSet::CopyRecs(TDataSet* source, const TDLCopyProgressEvent& progress)
{
    if (!source->Active())
        throw Exception(QStringLiteral("Source dataset closed"));
    BeginBulkCopy();
    {
        // Makes sure that the bulk copy is ended on a normal finish, on cancelling and when an
        // exception passes.
        const TScopeExit bulkCopy([this] { EndBulkCopy(); });
        Open();
        const TControlsDisabled disabled(source);
        const TBookmark remembered = source->GetBookmark();
        source->First();
        std::int64_t count = 0;
        bool cancel = false;
        while (!source->Eof()) {
            CopyRecord(source);
            source->Next();
            ++count;
            // Progress is told every 500 records: a copy of 1200 reports at 500 and at 1000.
            if (progress && count % 500 == 0) {
                progress(this, count, cancel);
                if (cancel)
                    break;
            }
        }
        if (!remembered.isEmpty())
            source->GotoBookmark(remembered);
    }
    if (Active())
        First();
}

// Closes the dataset and rebuilds its definitions from the visible fields given, each with the
// type the store can hold. No field is marked as required, whatever the source field says.
void TDLDataSet::AssignFields(const std::vector<TField*>& fields)
{
    Close();
    ClearFields();
    FieldDefs().Clear();
    for (const TField* field : fields) {
        if (!field->Visible())
            continue;
        const TFieldType type = DataTypeToSupportedDataType(field->DataType());
        // Only these types are given the field's size; the others are defined with 0.
        const bool sized = type == ftString || type == ftWideString || type == ftGuid || type == ftWideMemo;
        FieldDefs().Add(field->FieldName(), type, sized ? field->Size() : 0, false);
    }
}

// --- Free functions ----------------------------------------------------------------

TDLRecData* GetActiveRecData(const TDataSet* dataSet)
{
    // The answer is null for a dataset of another class as well as for one without an active
    // record.
    const auto* dl = dynamic_cast<const TDLDataSet*>(dataSet);
    TDLRecData* rec = nullptr;
    return dl && dl->FindActiveRecData(rec) ? rec : nullptr;
}

// Gives one value per name, in the order of the names, which is the form LocateRecord expects.
std::vector<TVariant> GetKeyFieldValues(const TDataSet* dataSet, const QString& keyFields)
{
    QStringList names;
    SplitIdentifierList(keyFields, names);
    std::vector<TVariant> values;
    for (const QString& name : names)
        values.push_back(dataSet->FieldByName(name)->AsVariant());
    return values;
}

namespace {

// Makes the call only for a field that belongs to a TDLDataSet. In other cases it answers false,
// and out keeps the empty value its caller has just set.
template <class T, class F>
bool FieldSuspicious(const TField* field, T& out, F call)
{
    const auto* dataSet = field ? dynamic_cast<const TDLDataSet*>(field->DataSet()) : nullptr;
    return dataSet && call(dataSet, out);
}

} // namespace

bool FieldSuspiciousValueAsText(const TField* field, QString& text)
{
    text.clear();
    return FieldSuspicious(
        field, text, [field](const TDLDataSet* d, QString& t) { return d->SuspiciousValueAsText(field, t); });
}

bool FieldSuspiciousValueAsSQL(const TField* field, QString& literal)
{
    literal.clear();
    return FieldSuspicious(field, literal, [field](const TDLDataSet* d, QString& t) {
        return d->SuspiciousValueAsSQL(field, t);
    });
}

bool FieldSuspiciousValueAsVariant(const TField* field, TVariant& value)
{
    value = TVariant::Null();
    return FieldSuspicious(field, value, [field](const TDLDataSet* d, TVariant& v) {
        return d->SuspiciousValueAsVariant(field, v);
    });
}

bool FieldSuspiciousValueAsBytes(const TField* field, QByteArray& bytes)
{
    bytes.clear();
    return FieldSuspicious(field, bytes, [field](const TDLDataSet* d, QByteArray& b) {
        return d->SuspiciousValueAsBytes(field, b);
    });
}

// Fields of other datasets get the same quoting here as GetGUIDFieldAsString gives.
QString FieldGUIDAsString(const TField* field, bool quote)
{
    if (const auto* dataSet = dynamic_cast<const TDLDataSet*>(field->DataSet()))
        return dataSet->GetGUIDFieldAsString(field, quote);
    const QString text = field->AsString();
    return quote ? QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("''")) + QLatin1Char('\'')
                 : text;
}

// Writes a field's value as SQL text. NULL is settled first, then the dataset may supply a literal
// of its own for a suspicious value, and only after that does the field type decide. False means
// that the type has no literal form here.
bool FieldToSQLLiteral(TField* field, QString& text)
{
    text.clear();
    if (field->IsNull()) {
        text = QStringLiteral("null");
        return true;
    }
    if (FieldSuspiciousValueAsSQL(field, text))
        return true;
    // A field that is not a TDateTimeField is read as a number, and that is taken as the date and
    // time.
    const auto dateTime = [field] {
        const auto* dateField = dynamic_cast<const TDateTimeField*>(field);
        return dateField ? dateField->AsDateTime() : TDateTime(field->AsFloat());
    };
    if (IntegerFieldTypes.Contains(field->DataType())) {
        text = field->AsString();
        return true;
    }
    switch (field->DataType()) {
    case ftString:
    case ftMemo:
    case ftFixedChar:
    case ftWideString:
    case ftWideMemo:
    case ftFixedWideChar:
        text = TextToSQLLiteral(field->AsString());
        return true;
    case ftBoolean:
        text = field->AsBoolean() ? QStringLiteral("1") : QStringLiteral("0");
        return true;
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
    case ftSingle:
        text = FloatToSQLText(field->AsFloat());
        return true;
    case ftDate:
        text = TextToSQLLiteral(DateToSQLText(dateTime()));
        return true;
    case ftTime:
        text = TextToSQLLiteral(TimeToSQLText(dateTime()));
        return true;
    case ftDateTime:
    case ftTimeStamp:
        text = TextToSQLLiteral(DateTimeToSQLText(dateTime()));
        return true;
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftGraphic:
        // A value held only in part would be written cut short.
        if (auto* dataSet = dynamic_cast<TDLDataSet*>(field->DataSet()))
            dataSet->RequestFullData(field);
        text = BytesToSQLHexLiteral(field->AsBytes());
        return true;
    case ftGuid:
        text = FieldGUIDAsString(field, true);
        return true;
    default:
        return false;
    }
}
