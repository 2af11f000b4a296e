/*
 * Shows a window of records over a cursor that the subclass moves through GetRecord and the
 * Internal methods. FBuffers holds FBufferCount record buffers plus one spare at the end, into
 * which fetches read before the buffers are swapped or rotated. FActiveRecord is the index of the
 * user's record; FCurrentRecord is the index of the buffer the cursor stands on, or -1 when that
 * is unknown, and the two must be brought together by UpdateCursorPos before the subclass acts on
 * a record. Edits leave browse state, end in Post or Cancel, and then rebuild the window with
 * Resync. State and data changes go out through DataEvent to the data sources.
 */
#include "Kiv.Data.DataSet.h"

#include "Kiv.Data.DataLink.h"
#include "Kiv.Data.ExceptionDisplay.h"
#include "Kiv.Data.Identifier.h"

#include "Kiv.System.ScopeExit.h"

#include <algorithm>

// True for the states in which field values may be written. dsBrowse and the dsOldValue state used
// by OldFieldValue are among those that give false.
bool IsWriteState(TDataSetState state)
{
    switch (state) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
        return true;
    default:
        return false;
    }
}

TDataSet::TDataSet() = default;

TDataSet::~TDataSet()
{
    // Set first: RemoveDataSource reads it and leaves the ring alone, since the subclass's buffer
    // methods can no longer be reached from this destructor.
    FDestroying = true;
    // A subclass closes itself in its destructor (its buffers are its own); sources
    // only need to forget us.
    for (TDataSource* source : FDataSources)
        source->DataSetDestroyed();
    FDataSources.clear();
}

void TDataSet::Fire(const TDataSetNotifyEvent& event, TDataSet* dataSet)
{
    if (event)
        event(dataSet);
}

void TDataSet::AddEventListener(const void* owner, TDataSetEventKind kind, TDataSetNotifyEvent handler)
{
    // An empty handler is dropped here, so NotifyEventListeners can call without a test. The same
    // owner and kind may be added twice and is then called twice.
    if (handler)
        FEventListeners.push_back({owner, kind, std::move(handler)});
}

void TDataSet::RemoveEventListeners(const void* owner)
{
    std::erase_if(FEventListeners,
                  [owner](const TEventListener& listener) { return listener.Owner == owner; });
}

int TDataSet::EventListenerCount(const void* owner) const
{
    return int(std::count_if(FEventListeners.begin(), FEventListeners.end(),
                             [owner](const TEventListener& listener) { return listener.Owner == owner; }));
}

void TDataSet::NotifyEventListeners(TDataSetEventKind kind)
{
    if (FEventListeners.empty())
        return;
    // A copy: a listener may remove itself or others while the walk runs.
    const std::vector<TEventListener> listeners = FEventListeners;
    // A listener removed during the walk is still called in this walk, because the copy holds it.
    for (const TEventListener& listener : listeners)
        if (listener.Kind == kind)
            listener.Handler(this);
}

// --- Open and close ----------------------------------------------------------------

void TDataSet::SetActive(bool value)
{
    if (value == Active())
        return;
    if (value) {
        DoBeforeOpen();
        try {
            // Links stay inactive in dsOpening; SetState(dsBrowse) below wakes them, after the
            // cursor is open and the buffers exist.
            SetState(dsOpening);
            OpenCursor();
            FOpening = true;
            SetState(dsBrowse);
            InternalFirst();
            GetNextRecords();
            FBOF = true;
            // The end flag is set only for an empty dataset. With one record it stays false until
            // MoveBy tries to go past that record.
            FEOF = FRecordCount == 0;
        } catch (...) {
            FOpening = false;
            // The state goes first, so links turn inactive before the buffers they read from are
            // freed. A normal close keeps the same order.
            SetState(dsInactive);
            CloseCursor();
            throw;
        }
        try {
            DoAfterOpen();
        } catch (...) {
            // The dataset stays open: its controls are still told, or they would show nothing.
            FOpening = false;
            DataEvent(deDataSetChange, 0);
            throw;
        }
        FOpening = false;
        DataEvent(deDataSetChange, 0);
    } else {
        FOpening = false;
        DoBeforeClose();
        SetState(dsInactive);
        CloseCursor();
        DoAfterClose();
    }
}

void TDataSet::OpenCursor()
{
    // Buffers come second, so a subclass can size them from what InternalOpen found.
    InternalOpen();
    AllocateBuffers();
}

void TDataSet::CloseCursor()
{
    FreeBuffers();
    // This also runs after a failed open, when the cursor may not have been opened.
    if (IsCursorOpen())
        InternalClose();
    FModified = false;
}

void TDataSet::AllocateBuffers()
{
    UpdateBufferCount();
    // Filled with nullptr first: if AllocRecordBuffer raises halfway, FreeBuffers skips the
    // entries that were not allocated. Links asking for 1 and 10 records lead to 11 buffers here,
    // the last being the spare.
    FBuffers.assign(std::size_t(FBufferCount + 1), nullptr);
    for (TRecordBuffer& buffer : FBuffers)
        buffer = AllocRecordBuffer();
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
}

void TDataSet::FreeBuffers()
{
    for (TRecordBuffer buffer : FBuffers)
        if (buffer)
            FreeRecordBuffer(buffer);
    FBuffers.clear();
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = FEOF = true;
}

void TDataSet::SetFieldDefs(std::unique_ptr<TFieldDefs> fieldDefs)
{
    // Definitions can be exchanged only while closed; a null argument keeps the present ones.
    CheckInactive();
    if (fieldDefs)
        FFieldDefs = std::move(fieldDefs);
}

void TDataSet::CreateFields()
{
    for (int i = 0; i < FFieldDefs->Count(); ++i) {
        const TFieldDef& def = (*FFieldDefs)[i];
        TField* field = CreateField(def.Name, def.DataType);
        // String types take their size even when it is 0; other types keep the field's own size
        // unless the definition gives a positive one.
        if (def.Size > 0 || def.DataType == ftString || def.DataType == ftWideString)
            field->SetSize(def.Size);
        field->SetRequired(def.Required);
        field->SetReadOnly((def.Attributes & faReadonly) != 0);
        field->SetVisible((def.Attributes & faHiddenCol) == 0);
        field->SetFieldNo(def.FieldNo);
    }
    // Marks the fields as generated, so DestroyDefaultFields may clear the whole list; fields set
    // up without this flag outlast that call.
    FDefaultFields = true;
}

void TDataSet::DestroyDefaultFields()
{
    if (!FDefaultFields)
        return;
    FFields.clear();
    FDefaultFields = false;
}

void TDataSet::ClearFields()
{
    CheckInactive();
    FFields.clear();
    FDefaultFields = false;
}

TField* TDataSet::AddField(TOwned<TField> field)
{
    // The dataset takes ownership. The returned pointer survives growth of the list, since only
    // the owners move, and ends when the field is removed or cleared.
    field->SetDataSet(this);
    FFields.push_back(std::move(field));
    return FFields.back().get();
}

void TDataSet::RemoveField(TField* field)
{
    // Also allowed in dsOpening, so fields can be adjusted during InternalOpen. A field that is
    // not in the list is ignored; one that is gets destroyed.
    if (FState != dsInactive && FState != dsOpening)
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    const auto it = std::find_if(FFields.begin(), FFields.end(),
                                 [field](const TOwned<TField>& owned) { return owned.get() == field; });
    if (it != FFields.end())
        FFields.erase(it);
}

TField* TDataSet::CreateField(const QString& name, TFieldType type)
{
    const TFieldClass fieldClass = GetFieldClass(type);
    // Checked before AddField, so an unsupported type leaves the list unchanged.
    if (!fieldClass)
        DatabaseError(Format("Field '%s' is of an unsupported type (%s)", {name, FieldTypeName(type)}));
    TField* field = AddField(TOwned<TField>(fieldClass()));
    field->SetFieldName(name);
    field->SetDataType(type);
    return field;
}

TField* TDataSet::FindField(const QString& name) const
{
    for (const auto& field : FFields)
        if (SameTextAscii(field->FieldName(), name))
            return field.get();
    return nullptr;
}

TField* TDataSet::FieldByName(const QString& name) const
{
    TField* field = FindField(name);
    if (!field)
        DatabaseError(Format("Field '%s' not found", {name}));
    return field;
}

// --- States ------------------------------------------------------------------------

void TDataSet::CheckActive() const
{
    if (!Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TDataSet::CheckInactive() const
{
    if (Active())
        DatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void TDataSet::CheckBrowseModeState() const
{
    // Checks only that the dataset is open; unlike CheckBrowseMode it neither posts nor cancels an
    // edit.
    CheckActive();
}

void TDataSet::SetState(TDataSetState value)
{
    if (FState == value)
        return;
    FState = value;
    // A real change of state starts with no modification recorded. SetTempState bypasses this
    // method, so a brief switch sends no event and keeps FModified.
    FModified = false;
    DataEvent(deUpdateState, 0);
}

TVariant TDataSet::OldFieldValue(const TField& field) const
{
    // A new record has no earlier values, and outside an edit the current value is the old one.
    // During an edit the field is read in dsOldValue, and the scope guard puts the state back even
    // if the read raises.
    if (FState == dsInsert)
        return TVariant::Null();
    if (FState != dsEdit)
        return field.AsVariant();
    auto* self = const_cast<TDataSet*>(this);
    const TDataSetState old = self->SetTempState(dsOldValue);
    const TScopeExit restore([&] { self->RestoreState(old); });
    return field.AsVariant();
}

TDataSetState TDataSet::SetTempState(TDataSetState value)
{
    const TDataSetState old = FState;
    FState = value;
    return old;
}

void TDataSet::RestoreState(TDataSetState value)
{
    FState = value;
}

// --- The ring ----------------------------------------------------------------------

TRecordBuffer TDataSet::ActiveBuffer() const
{
    // Null while closed. With no records it still returns buffer 0, whose content is no record, so
    // callers look at FRecordCount first.
    if (FBuffers.empty())
        return nullptr;
    return FBuffers[std::size_t(FActiveRecord)];
}

void TDataSet::ClearBuffers()
{
    // Only the counters are reset; the buffers stay allocated for reuse.
    FRecordCount = 0;
    FActiveRecord = 0;
    FCurrentRecord = -1;
    FBOF = FEOF = true;
}

void TDataSet::ActivateBuffers()
{
    // Declares buffer 0 the one filled buffer and the cursor to be standing on its record.
    FRecordCount = 1;
    FActiveRecord = 0;
    FCurrentRecord = 0;
    FBOF = FEOF = false;
}

void TDataSet::SetCurrentRecord(int index)
{
    if (FCurrentRecord == index)
        return;
    TRecordBuffer buffer = FBuffers[std::size_t(index)];
    // A bfInserted buffer carries the bookmark of the record it was put in front of, so the cursor
    // goes there. Buffers flagged bfBOF or bfEOF have no record to go to and use an end of the
    // data.
    switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
        InternalSetToRecord(buffer);
        break;
    case bfBOF:
        InternalFirst();
        break;
    case bfEOF:
        InternalLast();
        break;
    }
    FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos()
{
    if (FRecordCount > 0)
        SetCurrentRecord(FActiveRecord);
}

// Fetches the record after the last filled buffer into the spare buffer and appends it
// to the ring; a full ring drops its first buffer.
bool TDataSet::GetNextRecord()
{
    // The cursor may stand anywhere in the window, so it is moved to the last filled buffer before
    // stepping on. With no filled buffer the fetch starts from wherever the cursor is, which First
    // relies on.
    if (FRecordCount > 0)
        SetCurrentRecord(FRecordCount - 1);
    const std::size_t spare = std::size_t(FBufferCount);
    if (GetRecord(FBuffers[spare], gmNext, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    // With room left, the spare changes places with the first unused buffer. When full, [A B C |
    // D] becomes [B C D | A], where the last is the spare; FActiveRecord is not adjusted here.
    if (FRecordCount < FBufferCount) {
        std::swap(FBuffers[std::size_t(FRecordCount)], FBuffers[spare]);
        ++FRecordCount;
    } else {
        std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.end());
    }
    FCurrentRecord = FRecordCount - 1;
    return true;
}

// Fetches the record before the first buffer and puts it in front; a full ring drops
// its last buffer. The active buffer index follows its record.
bool TDataSet::GetPriorRecord()
{
    if (FRecordCount > 0)
        SetCurrentRecord(0);
    const std::size_t spare = std::size_t(FBufferCount);
    if (GetRecord(FBuffers[spare], gmPrior, true) != grOK) {
        CursorPosChanged();
        return false;
    }
    // The spare moves to the front: [A B C | Z] becomes [Z A B | C], and C is the new spare.
    // FActiveRecord is left to the callers: GetPriorRecords and Resync add one to stay on the same
    // record, while MoveBy wants the new front one.
    std::rotate(FBuffers.begin(), FBuffers.begin() + std::ptrdiff_t(spare), FBuffers.end());
    if (FRecordCount < FBufferCount)
        ++FRecordCount;
    FCurrentRecord = 0;
    return true;
}

void TDataSet::GetNextRecords()
{
    // Stops at a full ring or at the end of the data, and does not set FEOF; that is up to the
    // caller.
    while (FRecordCount < FBufferCount && GetNextRecord()) {
    }
}

void TDataSet::GetPriorRecords()
{
    while (FRecordCount < FBufferCount && GetPriorRecord())
        ++FActiveRecord;
}

void TDataSet::Resync(bool exact, bool center)
{
    const std::size_t spare = std::size_t(FBufferCount);
    // Exact mode raises if the record is gone. Otherwise the current, next and prior records are
    // tried in turn, which finds a neighbour after a delete; if all three fail, the window is
    // emptied.
    if (exact) {
        CursorPosChanged();
        if (GetRecord(FBuffers[spare], gmCurrent, true) != grOK)
            DatabaseError(QStringLiteral("Record not found"));
    } else if (GetRecord(FBuffers[spare], gmCurrent, false) != grOK &&
               GetRecord(FBuffers[spare], gmNext, false) != grOK &&
               GetRecord(FBuffers[spare], gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // How many records to load in front of the found one. Read before ActivateBuffers sets
    // FActiveRecord to 0. Centring a ring of 10 gives 4; otherwise the record keeps its row.
    int count = center ? (FBufferCount - 1) / 2 : FActiveRecord;
    std::swap(FBuffers[0], FBuffers[spare]);
    ActivateBuffers();
    // A guard, so controls hear of the new window even if a fetch below raises.
    const TScopeExit changed([this] { DataEvent(deDataSetChange, 0); });
    while (count > 0 && GetPriorRecord()) {
        ++FActiveRecord;
        --count;
    }
    // Room behind is filled first, then any left over in front. In a ring of 10 with 4 loaded
    // before and 2 found after, 7 are filled and up to 3 more prior records are fetched.
    GetNextRecords();
    GetPriorRecords();
}

void TDataSet::UpdateBufferCount()
{
    int count = 1;
    for (TDataSource* source : FDataSources)
        for (TDataLink* link : source->FDataLinks)
            count = std::max(count, link->BufferCount());
    // While closed, noting the number is enough, as AllocateBuffers uses it later; an open ring
    // must be resized.
    if (FBuffers.empty())
        FBufferCount = count;
    else
        SetBufferCount(count);
}

void TDataSet::SetBufferCount(int value)
{
    value = std::max(value, 1);
    if (FBuffers.empty()) {
        FBufferCount = value;
        return;
    }
    if (value == FBufferCount)
        return;
    // Keep the active buffer: when the ring shrinks below it, drop buffers in front.
    const int dropFront = std::max(0, FActiveRecord - (value - 1));
    // For a ring of 5 with active index 4 cut to 2, 3 buffers are dropped in front: records 3 and
    // 4 move to the start, the active index becomes 1 and the count falls from 5 to 2.
    if (dropFront > 0) {
        std::rotate(FBuffers.begin(), FBuffers.begin() + dropFront, FBuffers.begin() + FBufferCount);
        FActiveRecord -= dropFront;
        FRecordCount -= dropFront;
        // The indexes have shifted, so the cursor's place is marked unknown.
        FCurrentRecord = -1;
    }
    // The spare is set aside so the loops resize the ring alone, then goes back to the end where
    // the fetch methods expect it.
    TRecordBuffer spare = FBuffers.back();
    FBuffers.pop_back();
    while (int(FBuffers.size()) > value) {
        FreeRecordBuffer(FBuffers.back());
        FBuffers.pop_back();
    }
    while (int(FBuffers.size()) < value)
        FBuffers.push_back(AllocRecordBuffer());
    FBuffers.push_back(spare);
    FBufferCount = value;
    if (FRecordCount > FBufferCount)
        FRecordCount = FBufferCount;
    if (FCurrentRecord >= FRecordCount)
        FCurrentRecord = -1;
    // Refilled in browse state only, because fetching moves the cursor, which an edit or insert in
    // progress needs where it is.
    if (FState == dsBrowse && FRecordCount > 0) {
        GetNextRecords();
        GetPriorRecords();
    }
}

// --- Navigation --------------------------------------------------------------------

void TDataSet::First()
{
    // A pending edit is posted or cancelled before the window is thrown away; if that raises,
    // nothing has moved.
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    {
        // The dataset is at its start and says it changed, also when a read failed.
        const TScopeExit changed([this] {
            FBOF = true;
            DataEvent(deDataSetChange, 0);
        });
        InternalFirst();
        GetNextRecord();
        GetNextRecords();
        FEOF = FRecordCount == 0;
    }
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    ClearBuffers();
    {
        // The dataset is at its end and says it changed, also when a read failed.
        const TScopeExit changed([this] {
            FEOF = true;
            DataEvent(deDataSetChange, 0);
        });
        InternalLast();
        // Records are added in front, so GetPriorRecords moves FActiveRecord along and the last
        // record stays active at the bottom of the window.
        GetPriorRecord();
        GetPriorRecords();
        FBOF = FRecordCount == 0;
    }
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int result = 0;
    DoBeforeScroll();
    // The result counts the steps really taken, with their sign: MoveBy(5) with two records left
    // returns 2 and sets FEOF. At the edge already, it returns 0 without a fetch.
    if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
        FBOF = false;
        FEOF = false;
        const int oldRecordCount = FRecordCount;
        int scrollCount = 0;
        bool changed = false;
        try {
            while (distance > 0) {
                if (FActiveRecord < FRecordCount - 1) {
                    ++FActiveRecord;
                } else {
                    // Noted before the fetch, which may raise the count. Only a ring that was
                    // already full drops its first record and so moves the rows up by one.
                    const bool full = FRecordCount == FBufferCount;
                    if (!GetNextRecord()) {
                        FEOF = true;
                        break;
                    }
                    if (full)
                        --scrollCount;
                    FActiveRecord = FRecordCount - 1;
                }
                --distance;
                ++result;
            }
            while (distance < 0) {
                if (FActiveRecord > 0) {
                    --FActiveRecord;
                } else {
                    if (!GetPriorRecord()) {
                        FBOF = true;
                        break;
                    }
                    ++scrollCount;
                    FActiveRecord = 0;
                }
                ++distance;
                --result;
            }
        } catch (...) {
            changed = true;
            DataEvent(deDataSetChange, 0);
            throw;
        }
        if (!changed) {
            // A larger count means rows were added, so links get a full change. Otherwise they get
            // the distance: a full ring of 3 with its last row active sends -2 for MoveBy(2).
            if (FRecordCount != oldRecordCount)
                DataEvent(deDataSetChange, 0);
            else
                DataEvent(deDataSetScroll, scrollCount);
        }
        DoAfterScroll();
    }
    return result;
}

bool TDataSet::IsEmpty() const
{
    return FRecordCount == 0 && FState != dsInsert;
}

int TDataSet::RecordCount() const
{
    return -1;
}

int TDataSet::RecNo() const
{
    return -1;
}

void TDataSet::SetRecNo(int) {}

// --- Editing -----------------------------------------------------------------------

void TDataSet::Edit()
{
    if (FState == dsEdit || FState == dsInsert)
        return;
    // With nothing to edit, an edit becomes an insert.
    if (FRecordCount == 0) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    Fire(BeforeEdit, this);
    // InternalEdit works on the cursor's record, so the cursor must first be on the active one.
    UpdateCursorPos();
    try {
        InternalEdit();
    } catch (...) {
        InternalHandleException();
        throw;
    }
    GetCalcFields(ActiveBuffer());
    // Entered only after InternalEdit succeeded; a failure leaves the dataset in its former state.
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    Fire(AfterEdit, this);
}

void TDataSet::BeginInsertAppend()
{
    // Any edit in progress is settled first, and a read-only dataset raises before an event fires
    // or a buffer is touched.
    CheckBrowseMode();
    if (!CanModify())
        DatabaseError(QStringLiteral("Cannot modify a read-only dataset"));
    Fire(BeforeInsert, this);
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend()
{
    // Set before OnNewRecord, so that its handler can write default values. If the handler raises,
    // Cancel takes the new record out again.
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        Cancel();
        throw;
    }
    // Defaults do not count as a change, so CheckBrowseMode cancels a new record the user left
    // untouched instead of posting it.
    FModified = false;
    DataEvent(deDataSetChange, 0);
    Fire(AfterInsert, this);
    DoAfterScroll();
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    // Taken before the buffers shift, while ActiveBuffer() is still the record to insert in front
    // of.
    const TBookmark oldCurrent = FRecordCount > 0 ? GetBookmarkData(ActiveBuffer()) : TBookmark();
    const TBookmarkFlag oldFlag = FRecordCount > 0 ? GetBookmarkFlag(ActiveBuffer()) : bfBOF;
    UpdateCursorPos();
    // The spare buffer becomes the new record in front of the active one.
    const std::size_t spare = std::size_t(FBufferCount);
    TRecordBuffer buffer = FBuffers[spare];
    FBuffers.erase(FBuffers.begin() + std::ptrdiff_t(spare));
    // With index 1 active, [A B C | S] becomes [A S B | C]. FActiveRecord keeps its value and so
    // now points at the new record, and the buffer pushed out at the end serves as the spare.
    FBuffers.insert(FBuffers.begin() + FActiveRecord, buffer);
    InternalInitRecord(buffer);
    // With no stored record to stand in front of, the new one is tied to the start; otherwise it
    // borrows the old record's bookmark, which SetCurrentRecord uses to find the place again.
    if (FRecordCount == 0 || oldFlag != bfCurrent) {
        SetBookmarkFlag(buffer, bfBOF);
    } else {
        SetBookmarkData(buffer, oldCurrent);
        SetBookmarkFlag(buffer, bfInserted);
    }
    if (FRecordCount < FBufferCount)
        ++FRecordCount;
    FCurrentRecord = -1;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    ClearBuffers();
    TRecordBuffer buffer = FBuffers[0];
    InternalInitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    FRecordCount = 1;
    FBOF = false;
    FEOF = false;
    InternalLast();
    // InternalLast has put the cursor where a bfEOF buffer belongs, so GetPriorRecords can fetch
    // backwards from there. The new record stays active behind the records it loads.
    FCurrentRecord = 0;
    GetPriorRecords();
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Post()
{
    // Sent before the state test so links can hand over pending input.
    DataEvent(deUpdateRecord, 0);
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    // Before the required-field check, so a handler can still fill in a missing value. A field
    // that fails the check raises and leaves the edit open.
    DoBeforePost();
    for (const auto& field : FFields)
        if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull())
            DatabaseError(Format("Field '%s' must have a value", {field->DisplayName()}));
    // The cursor goes to the edited record, or to where an inserted one goes in.
    FCurrentRecord = -1;
    UpdateCursorPos();
    try {
        InternalPost();
    } catch (...) {
        InternalHandleException();
        throw;
    }
    // Reached only if InternalPost succeeded. Resync then reloads around the cursor, keeping the
    // record's row where it can, as the stored record may differ from the buffer.
    SetState(dsBrowse);
    Resync(false, false);
    DoAfterPost();
}

void TDataSet::Cancel()
{
    if (FState != dsEdit && FState != dsInsert)
        return;
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforeCancel, this);
    // The cursor's place is treated as unknown to force a move: to the edited record, or for an
    // insert to where it was to go. Resync needs that to show the right records.
    FCurrentRecord = -1;
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(false, false);
    Fire(AfterCancel, this);
}

void TDataSet::Delete()
{
    CheckActive();
    // Deleting a record that was not stored yet just cancels it, without the delete events.
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (FRecordCount == 0)
        DatabaseError(QStringLiteral("Cannot perform this operation on an empty dataset"));
    DataEvent(deCheckBrowseMode, 0);
    Fire(BeforeDelete, this);
    DoBeforeScroll();
    UpdateCursorPos();
    try {
        InternalDelete();
    } catch (...) {
        InternalHandleException();
        throw;
    }
    SetState(dsBrowse);
    Resync(false, false);
    Fire(AfterDelete, this);
    DoAfterScroll();
}

void TDataSet::CheckBrowseMode()
{
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    if (FState == dsEdit || FState == dsInsert) {
        // Links write their input into the fields first. The deFieldChange that follows sets
        // FModified, so testing the flag earlier could cancel a change just typed.
        DataEvent(deUpdateRecord, 0);
        if (FModified)
            Post();
        else
            Cancel();
    } else if (FState == dsSetKey) {
        Post();
    }
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    UpdateCursorPos();
    InternalRefresh();
    // InternalRefresh may have closed the dataset, and then there is no ring to rebuild.
    if (Active())
        Resync(false, false);
    NotifyEventListeners(TDataSetEventKind::AfterRefresh);
}

// --- Bookmarks ---------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() const
{
    // Empty when closed, without records, or on a record not yet stored, which has no bookmark of
    // its own.
    if (FState == dsInactive || FRecordCount == 0 || GetBookmarkFlag(ActiveBuffer()) != bfCurrent)
        return {};
    return GetBookmarkData(ActiveBuffer());
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    if (bookmark.isEmpty())
        return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    // Exact, so a bookmark whose record is gone raises rather than landing on a neighbour;
    // centred, so records on both sides come into view.
    Resync(true, true);
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark&) const
{
    return false;
}

int TDataSet::CompareBookmarks(const TBookmark&, const TBookmark&) const
{
    return 0;
}

// --- Controls ----------------------------------------------------------------------

void TDataSet::DisableControls()
{
    // Calls nest. Only the outermost one resets what is held back, so an inner pair does not lose
    // a pending event.
    if (FDisableCount == 0) {
        FDisabledPending = false;
        FDisabledEvent = deDataSetChange;
    }
    ++FDisableCount;
}

bool TDataSet::ReadBlobBytes(const TField*, QByteArray&) const
{
    return false;
}

bool TDataSet::WriteBlobBytes(TField*, const QByteArray&)
{
    return false;
}

bool TDataSet::BlobValueIsNull(const TField* field) const
{
    // Called without a buffer, GetData is asked only whether there is a value.
    return !field->GetData(nullptr);
}

void TDataSet::EnableControls()
{
    if (FDisableCount == 0)
        return;
    // Controls get one event when the last of the nested calls is undone, and none if nothing was
    // held back.
    if (--FDisableCount == 0 && FDisabledPending) {
        FDisabledPending = false;
        DataEvent(FDisabledEvent, 0);
    }
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info)
{
    // Before the hold-back test, so edits made with controls disabled still count. In dsCalcFields
    // the state test fails, so calculated values do not mark the record as modified.
    if (event == deFieldChange && (FState == dsEdit || FState == dsInsert))
        FModified = true;
    // State, browse-mode and update events pass even with controls disabled, because Post and
    // CheckBrowseMode depend on the links answering at once.
    if (FDisableCount > 0 && event != deUpdateState && event != deCheckBrowseMode &&
        event != deUpdateRecord) {
        // Held back: one deDataSetChange (or deLayoutChange) when controls come back.
        if (event == deLayoutChange)
            FDisabledEvent = deLayoutChange;
        FDisabledPending = true;
        return;
    }
    // A copy, as a handler may attach or detach a source during the walk.
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* source : sources)
        source->NotifyDataLinks(event, info);
}

void TDataSet::AddDataSource(TDataSource* source)
{
    FDataSources.push_back(source);
    // A new source may bring links that need more records than the ring holds; while closed,
    // opening does the count.
    if (!FBuffers.empty())
        UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source)
{
    std::erase(FDataSources, source);
    if (!FBuffers.empty() && !FDestroying)
        UpdateBufferCount();
}

// --- Steps -------------------------------------------------------------------------

void TDataSet::InternalHandleException()
{
    // Called from within catch blocks, which then rethrow, so the caller still gets the exception.
    HandleCurrentException();
}

void TDataSet::DoBeforeOpen()
{
    Fire(BeforeOpen, this);
}
void TDataSet::DoAfterOpen()
{
    // The dataset's own event comes first, as in the other steps below; if its handler raises, the
    // listeners are not called.
    Fire(AfterOpen, this);
    NotifyEventListeners(TDataSetEventKind::AfterOpen);
}
void TDataSet::DoBeforeClose()
{
    Fire(BeforeClose, this);
}
void TDataSet::DoAfterClose()
{
    Fire(AfterClose, this);
    NotifyEventListeners(TDataSetEventKind::AfterClose);
}
void TDataSet::DoBeforeScroll()
{
    Fire(BeforeScroll, this);
}
void TDataSet::DoAfterScroll()
{
    Fire(AfterScroll, this);
    NotifyEventListeners(TDataSetEventKind::AfterScroll);
}
void TDataSet::DoBeforePost()
{
    Fire(BeforePost, this);
}
void TDataSet::DoAfterPost()
{
    Fire(AfterPost, this);
    NotifyEventListeners(TDataSetEventKind::AfterPost);
}
void TDataSet::DoOnNewRecord()
{
    Fire(OnNewRecord, this);
}

void TDataSet::GetCalcFields(TRecordBuffer buffer)
{
    if (!OnCalcFields)
        return;
    // Without a calculated field the handler is not run, which spares the state switch for each
    // record.
    const bool hasCalc = std::any_of(FFields.begin(), FFields.end(), [](const TOwned<TField>& f) {
        return f->FieldKind() == fkCalculated || f->FieldKind() == fkInternalCalc;
    });
    if (!hasCalc)
        return;
    // The buffer is saved and not just cleared, so a call made from inside the handler puts the
    // outer one back. dsCalcFields is a write state, and the guard restores both even if the
    // handler raises.
    TRecordBuffer saved = FCalcBuffer;
    FCalcBuffer = buffer;
    const TDataSetState old = SetTempState(dsCalcFields);
    const TScopeExit restore([&] {
        RestoreState(old);
        FCalcBuffer = saved;
    });
    OnCalcFields(this);
}
