// The dataset framework: a cursor over records with states, a ring of record buffers
// that data links look through, navigation, edit/insert/post/cancel/delete, bookmarks
// and data events. Subclasses supply the records through the protected record-buffer
// protocol. The thread that owns the dataset (the main thread) only.
#pragma once

#include "Kiv.Data.FieldDefs.h"
#include "Kiv.Data.Fields.h"

#include "Kiv.System.SysUtils.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TDataSource;
class TDataLink;

enum TDataSetState : std::uint8_t
{
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening
};

enum TDataEvent : std::uint8_t
{
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll,
    deConnectChange,
    deReconcileError,
    deDisabledStateChange
};

enum TBookmarkFlag : std::uint8_t
{
    bfCurrent,
    bfBOF,
    bfEOF,
    bfInserted
};
enum TGetMode : std::uint8_t
{
    gmCurrent,
    gmNext,
    gmPrior
};
enum TGetResult : std::uint8_t
{
    grOK,
    grBOF,
    grEOF,
    grError
};

enum TLocateOption : std::uint8_t
{
    loCaseInsensitive = 1,
    loPartialKey = 2
};
using TLocateOptions = std::uint8_t;
enum TFilterOption : std::uint8_t
{
    foCaseInsensitive = 1,
    foNoPartialCompare = 2
};
using TFilterOptions = std::uint8_t;

// A bookmark: the bytes a dataset hands out to come back to a record. Empty: none.
using TBookmark = QByteArray;

// A record buffer of the ring: whatever object the subclass allocates for it.
using TRecordBuffer = TObject*;

// Field operations: "write" states in which a field may be changed.
[[nodiscard]] bool IsWriteState(TDataSetState state);

// The after-events that any number of listeners may hear besides the single handlers.
enum class TDataSetEventKind
{
    AfterOpen,
    AfterClose,
    AfterPost,
    AfterRefresh,
    AfterScroll,
    RecordCountChanged, // only data sets that count in the background raise it
};

class TDataSet : public TObject
{
public:
    using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
    using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;

    TDataSet();
    ~TDataSet() override;

    // --- Open and close ---------------------------------------------------------
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    [[nodiscard]] bool Active() const { return FState != dsInactive; }
    void SetActive(bool value);
    [[nodiscard]] TDataSetState State() const { return FState; }
    // True from the state change to browse on open until the change event that ends the
    // open, which always follows (or the dataset closes again): controls showing rows may
    // wait for that event instead of reading them at the state change as well.
    [[nodiscard]] bool Opening() const { return FOpening; }

    // --- Fields -----------------------------------------------------------------
    [[nodiscard]] TFieldDefs& FieldDefs() { return *FFieldDefs; }
    [[nodiscard]] const TFieldDefs& FieldDefs() const { return *FFieldDefs; }
    [[nodiscard]] TIndexDefs& IndexDefs() { return FIndexDefs; }
    [[nodiscard]] int FieldCount() const { return int(FFields.size()); }
    [[nodiscard]] TField* Fields(int index) const { return FFields.at(std::size_t(index)).get(); }
    // nullptr when absent; names compare ASCII case-insensitively.
    [[nodiscard]] TField* FindField(const QString& name) const;
    // Raises EDatabaseError "Field '<name>' not found".
    [[nodiscard]] TField* FieldByName(const QString& name) const;
    // The field's value before the current edit (see TField::OldValue).
    [[nodiscard]] TVariant OldFieldValue(const TField& field) const;
    // Adds a field the dataset owns and keeps across opens (a persistent field); answers it.
    TField* AddField(TOwned<TField> field);
    // Adds a field of the class GetFieldClass gives for type, with name and type set;
    // raises EDatabaseError "Field '<name>' is of an unsupported type (<type>)" when no
    // class serves type.
    TField* CreateField(const QString& name, TFieldType type);
    // Frees every field, persistent ones included; the dataset must be closed.
    void ClearFields();
    // Frees one field of this dataset; the dataset must be closed (or opening). An unknown field
    // changes nothing.
    void RemoveField(TField* field);
    // True while the fields were made from the definitions at open (and go at close).
    [[nodiscard]] bool DefaultFields() const { return FDefaultFields; }

    // --- Navigation -------------------------------------------------------------
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    // Moves by distance records; answers how far it moved.
    int MoveBy(int distance);
    [[nodiscard]] bool Bof() const { return FBOF; }
    [[nodiscard]] bool Eof() const { return FEOF; }
    [[nodiscard]] bool IsEmpty() const;
    [[nodiscard]] virtual int RecordCount() const;
    [[nodiscard]] virtual int RecNo() const;
    virtual void SetRecNo(int value);

    // --- Editing ----------------------------------------------------------------
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();
    // Posts a modified edit, cancels an unmodified one.
    void CheckBrowseMode();
    void Refresh();
    [[nodiscard]] bool Modified() const { return FModified; }
    [[nodiscard]] virtual bool CanModify() const { return true; }

    // --- Bookmarks --------------------------------------------------------------
    [[nodiscard]] virtual TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    [[nodiscard]] virtual bool BookmarkValid(const TBookmark& bookmark) const;
    [[nodiscard]] virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
    [[nodiscard]] int BookmarkSize() const { return FBookmarkSize; }

    // --- Filtering (the subclass decides how) -----------------------------------
    [[nodiscard]] const QString& Filter() const { return FFilterText; }
    virtual void SetFilterText(const QString& value) { FFilterText = value; }
    [[nodiscard]] bool Filtered() const { return FFiltered; }
    virtual void SetFiltered(bool value) { FFiltered = value; }
    [[nodiscard]] TFilterOptions FilterOptions() const { return FFilterOptions; }
    virtual void SetFilterOptions(TFilterOptions value) { FFilterOptions = value; }

    // --- Controls and data events -----------------------------------------------
    void DisableControls();
    void EnableControls();
    [[nodiscard]] bool ControlsDisabled() const { return FDisableCount != 0; }
    // Tells every data link of every data source of this dataset.
    void DataEvent(TDataEvent event, std::intptr_t info);
    // The data source this dataset follows as a detail, if any.
    [[nodiscard]] virtual TDataSource* GetDataSource() const { return nullptr; }
    // Buffers of the ring (the largest count a data link asked for, at least 1).
    [[nodiscard]] int BufferCount() const { return FBufferCount; }
    [[nodiscard]] int ActiveRecord() const { return FActiveRecord; }
    [[nodiscard]] int FilledBufferCount() const { return FRecordCount; }

    // --- Field values (for the field objects) -----------------------------------
    // Reads the current record's value of field in its buffer form (buffer may be null:
    // only the value test); answers whether it holds one.
    virtual bool GetFieldData(const TField* field, QByteArray* buffer) const = 0;
    // Writes a value in buffer form; nullptr writes NULL.
    virtual void SetFieldData(TField* field, const QByteArray* buffer) = 0;
    // A stream over a blob field's value of the current record.
    [[nodiscard]] virtual std::unique_ptr<QIODevice> CreateBlobStream(TField* field,
                                                                      TBlobStreamMode mode) = 0;
    // The current record's bytes of a blob field read without a stream, where the dataset
    // holds them as they are; false: read them through CreateBlobStream.
    virtual bool ReadBlobBytes(const TField* field, QByteArray& bytes) const;
    // The same for writing: the bytes stored without a stream; false: write them through
    // CreateBlobStream.
    virtual bool WriteBlobBytes(TField* field, const QByteArray& bytes);
    // Whether the current record holds no value of a blob field; by default the field's own
    // value test. A dataset that keeps a record's NULLs apart answers without a cast per cell.
    [[nodiscard]] virtual bool BlobValueIsNull(const TField* field) const;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TFilterRecordEvent OnFilterRecord;

    // Listeners, keyed by their owner, hear an event after its single handler, so a watcher
    // never replaces the handler a view installed. A listener added or removed while one
    // runs takes effect from the next event. Main thread.
    void AddEventListener(const void* owner, TDataSetEventKind kind, TDataSetNotifyEvent handler);
    // Removes every listener of that owner.
    void RemoveEventListeners(const void* owner);
    [[nodiscard]] int EventListenerCount(const void* owner) const;

protected:
    void NotifyEventListeners(TDataSetEventKind kind);

    // --- The record-buffer protocol a subclass implements -----------------------
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    [[nodiscard]] virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() {}
    // Replaces the (empty) definitions by a collection of a connection's own item class,
    // so the definitions can carry what that connection knows of its columns. Call it
    // from the constructor of the dataset class; raises EDatabaseError while open.
    void SetFieldDefs(std::unique_ptr<TFieldDefs> fieldDefs);
    // The class CreateFields makes for a type; nullptr: the type gets no field.
    [[nodiscard]] virtual TFieldClass GetFieldClass(TFieldType type) const { return DefaultFieldClass(type); }
    [[nodiscard]] virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer buffer) = 0;
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
    virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
    [[nodiscard]] virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const = 0;
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
    [[nodiscard]] virtual TBookmark GetBookmarkData(TRecordBuffer buffer) const = 0;
    virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) = 0;
    virtual void InternalEdit() {}
    virtual void InternalInsert() {}
    virtual void InternalPost() = 0;
    virtual void InternalCancel() {}
    virtual void InternalDelete() = 0;
    virtual void InternalRefresh() {}
    virtual void InternalHandleException();

    // --- Steps a subclass may extend --------------------------------------------
    virtual void DoBeforeOpen();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoAfterClose();
    virtual void DoBeforeScroll();
    virtual void DoAfterScroll();
    virtual void DoBeforePost();
    virtual void DoAfterPost();
    virtual void DoOnNewRecord();
    // Runs OnCalcFields for the buffer in dsCalcFields.
    virtual void GetCalcFields(TRecordBuffer buffer);

    // --- Helpers for subclasses -------------------------------------------------
    void CheckActive() const;
    // Raises "Cannot perform this operation on an open dataset" while open.
    void CheckInactive() const;
    void CheckBrowseModeState() const;
    void SetState(TDataSetState value);
    // Changes the state for a moment (dsOldValue, dsCalcFields...); returns the old one.
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    // Creates a field per definition (the default fields); main thread, in open.
    void CreateFields();
    void DestroyDefaultFields();
    // Re-reads the ring around the cursor; exact: the current record must exist (else
    // "Record not found"); center: place it mid-ring.
    void Resync(bool exact, bool center);
    // Puts the subclass's cursor on the active buffer's record.
    void UpdateCursorPos();
    void CursorPosChanged() { FCurrentRecord = -1; }
    void ClearBuffers();
    void SetBufferCount(int value);
    [[nodiscard]] TRecordBuffer ActiveBuffer() const;
    [[nodiscard]] TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
    void SetBookmarkSize(int value) { FBookmarkSize = value; }
    void SetModified() { FModified = true; }
    [[nodiscard]] bool DataSetDestroying() const { return FDestroying; }

private:
    friend class TDataSource;
    friend class TDataLink;

    void OpenCursor();
    void CloseCursor();
    void AllocateBuffers();
    void FreeBuffers();
    void SetCurrentRecord(int index);
    bool GetNextRecord();
    bool GetPriorRecord();
    void GetNextRecords();
    void GetPriorRecords();
    void ActivateBuffers();
    void BeginInsertAppend();
    void EndInsertAppend();
    void UpdateBufferCount();
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    static void Fire(const TDataSetNotifyEvent& event, TDataSet* dataSet);

    struct TEventListener
    {
        const void* Owner;
        TDataSetEventKind Kind;
        TDataSetNotifyEvent Handler;
    };
    std::vector<TEventListener> FEventListeners;

    TDataSetState FState = dsInactive;
    std::unique_ptr<TFieldDefs> FFieldDefs = std::make_unique<TFieldDefs>(); // never null
    TIndexDefs FIndexDefs;
    std::vector<TOwned<TField>> FFields; // owned
    bool FDefaultFields = false;
    std::vector<TRecordBuffer>
        FBuffers; // FBufferCount + 1 (the last is the fetch buffer); owned by the subclass's allocator
    int FBufferCount = 1;
    int FRecordCount = 0;    // filled buffers
    int FActiveRecord = 0;   // the buffer the user sees
    int FCurrentRecord = -1; // the buffer the cursor stands on, -1 when unknown
    bool FBOF = true;
    bool FEOF = true;
    bool FModified = false;
    int FBookmarkSize = 0;
    int FDisableCount = 0;
    TDataEvent FDisabledEvent = deDataSetChange;
    bool FDisabledPending = false;
    bool FOpening = false;
    TRecordBuffer FCalcBuffer = nullptr;
    bool FDestroying = false;
    QString FFilterText;
    bool FFiltered = false;
    TFilterOptions FFilterOptions = 0;
    std::vector<TDataSource*> FDataSources; // not owned; each unregisters itself
};

// Keeps a dataset's controls disabled for a scope, re-enabling them on every way out.
class TControlsDisabled
{
public:
    explicit TControlsDisabled(TDataSet* dataSet) : FDataSet(dataSet) { FDataSet->DisableControls(); }
    ~TControlsDisabled() { FDataSet->EnableControls(); }
    TControlsDisabled(const TControlsDisabled&) = delete;
    TControlsDisabled& operator=(const TControlsDisabled&) = delete;

private:
    TDataSet* FDataSet;
};
