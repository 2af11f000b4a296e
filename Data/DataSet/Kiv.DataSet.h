// The dataset every grid, view and tool binds to: the framework's dataset over a record
// store a subclass creates, with its own filtering, record search, relocation after a
// post or refresh, and copying from other datasets. Main thread only.
#pragma once

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Expr.h"
#include "Kiv.DataSet.Data.h"

#include "Kiv.System.Variants.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

// A bookmark that no record answers to.
class EBookmarkError : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

using TDLCopyProgressEvent = std::function<void(TObject* sender, std::int64_t copied, bool& cancel)>;

// What a dataset's source can tell a record search before the records are scanned.
enum class TLocateAnswer : std::uint8_t
{
    Unknown, // scan the records
    Missing, // no record has the values: nothing to scan
    AtRecNo, // the first record that may have them is at the record number given
};

class TDLDataSet : public TDataSet
{
public:
    TDLDataSet();
    ~TDLDataSet() override;

    // --- Virtual operations subclasses extend -----------------------------------
    virtual void DoCustomLike(const TVariant& source, const TVariant& pattern, bool& result);
    virtual void Initialize();
    virtual void ResetInitialized() { FInitialized = false; }
    [[nodiscard]] virtual TOwned<TDLDataSetData> CreateDataSetData() { return nullptr; }
    [[nodiscard]] virtual int GetUnfilteredCount() const;
    [[nodiscard]] virtual int GetUnfilteredRecNo() const;
    [[nodiscard]] virtual bool PrepareForRecNo(int recNo);
    [[nodiscard]] virtual bool GetServerFilter() const { return false; }
    [[nodiscard]] virtual TDLRecDataClass GetRecDataClass() const { return &CreateRecDataOf<TDLRecData>; }
    virtual void PrepareFieldDefs() {}
    virtual bool LocatePostedRecord();
    virtual void BeginBulkCopy() {}
    virtual void EndBulkCopy() {}
    [[nodiscard]] virtual TFieldType DataTypeToSupportedDataType(TFieldType type) const;
    [[nodiscard]] virtual bool Sortable() const { return false; }
    [[nodiscard]] virtual bool ValidRecordCount() const { return true; }
    virtual bool RequestFullData(TField* field);
    [[nodiscard]] virtual bool HasFullData(const TField* field) const;
    virtual void DiscardData(const TField* field);
    virtual void DiscardData(TFieldTypes fieldTypes);
    [[nodiscard]] virtual QString GetGUIDFieldAsString(const TField* field, bool quote) const;
    virtual bool SuspiciousValueAsText(const TField* field, QString& text) const;
    virtual bool SuspiciousValueAsSQL(const TField* field, QString& literal) const;
    virtual bool SuspiciousValueAsVariant(const TField* field, TVariant& value) const;
    virtual bool SuspiciousValueAsBytes(const TField* field, QByteArray& bytes) const;
    virtual void CalcRecordCount() {}
    // Asked by Locate and Lookup once the current record does not match: a source that can
    // search itself (an engine with indexes) answers Missing or a record number, so a big
    // dataset need not be scanned record by record. An AtRecNo answer is checked against
    // the record found there; a wrong one only costs the scan. keyValues are as the caller
    // gave them, one per field. Unknown here.
    [[nodiscard]] virtual TLocateAnswer LocateInSource(const std::vector<TField*>& fields,
                                                       const std::vector<TVariant>& keyValues,
                                                       TLocateOptions options, int& recNo)
    {
        (void)fields;
        (void)keyValues;
        (void)options;
        (void)recNo;
        return TLocateAnswer::Unknown;
    }

    // --- Properties ---------------------------------------------------------------
    [[nodiscard]] bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value) { FReadOnly = value; }
    [[nodiscard]] int MaxBlobSize() const { return FMaxBlobSize; }
    void SetMaxBlobSize(int value) { FMaxBlobSize = value; }
    [[nodiscard]] const QString& KeyFieldNames() const { return FKeyFieldNames; }
    void SetKeyFieldNames(const QString& value) { FKeyFieldNames = value; }
    [[nodiscard]] const QString& OriginKeyFieldNames() const { return FOriginKeyFieldNames; }
    void SetOriginKeyFieldNames(const QString& value) { FOriginKeyFieldNames = value; }
    [[nodiscard]] bool CacheBlobs() const { return FCacheBlobs; }
    void SetCacheBlobs(bool value) { FCacheBlobs = value; }
    [[nodiscard]] QString FilterDateFormat() const { return FExpr->DateFormat(); }
    void SetFilterDateFormat(const QString& value) { FExpr->SetDateFormat(value); }
    [[nodiscard]] TDLDataSetData* Store() const { return FRecs.get(); }

    // --- Filtering ----------------------------------------------------------------
    void SetFilterText(const QString& value) override;
    void SetFiltered(bool value) override;
    void SetFilterOptions(TFilterOptions value) override;
    [[nodiscard]] int FilteredCount() const;
    [[nodiscard]] int FilteredRecNo() const;
    [[nodiscard]] bool IsLocalFilter() const;
    // Whether the filter and OnFilterRecord accept the record.
    [[nodiscard]] bool RecordFiltered(TDLRecData* recData);

    // --- Records and positions ----------------------------------------------------
    [[nodiscard]] int RecordCount() const override { return FilteredCount(); }
    [[nodiscard]] int RecNo() const override { return FilteredRecNo(); }
    void SetRecNo(int value) override;
    [[nodiscard]] bool CanModify() const override { return FCanModify && !FReadOnly; }
    // The store record at a 0-based store index without moving the cursor, touching the
    // buffers or firing any event; nullptr beyond the data. For grids.
    [[nodiscard]] TDLRecData* RecordAt(int storeIndex) const;
    // The same by record number (1-based, counted among the accepted records under a
    // filter, as RecNo counts).
    [[nodiscard]] TDLRecData* RecordAtRecNo(int recNo) const;

    // --- Bookmarks ----------------------------------------------------------------
    [[nodiscard]] TBookmark GetBookmark() const override;
    [[nodiscard]] bool BookmarkValid(const TBookmark& bookmark) const override;
    [[nodiscard]] int CompareBookmarks(const TBookmark& a, const TBookmark& b) const override;
    [[nodiscard]] TBookmark GetBookmarkForRecNo(int recNo) const;
    // Goes to the bookmark when a record answers to it; otherwise stays. Scroll steps run.
    void TryGotoBookmark(const TBookmark& bookmark);

    // --- Field values -------------------------------------------------------------
    // Final: the compiled filter reads the records' values in place, as this reads them.
    bool GetFieldData(const TField* field, QByteArray* buffer) const final;
    void SetFieldData(TField* field, const QByteArray* buffer) override;
    [[nodiscard]] std::unique_ptr<QIODevice> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
    bool ReadBlobBytes(const TField* field, QByteArray& bytes) const override;
    bool WriteBlobBytes(TField* field, const QByteArray& bytes) override;
    [[nodiscard]] bool FieldIsNull(const TField* field) const;
    [[nodiscard]] bool BlobValueIsNull(const TField* field) const final { return FieldIsNull(field); }
    bool GetRawFieldData(const TField* field, QByteArray& data) const;
    void SetRawFieldData(TField* field, const QByteArray& data, bool notNull);
    bool GetNativeFieldData(const TField* field, QByteArray& data) const;
    void SetNativeFieldData(TField* field, const QByteArray& data, bool notNull);
    // The record field operations act on in the current state; false when none. Inside a
    // TDLReadScope, the record that scope reads.
    bool FindActiveRecData(TDLRecData*& recData) const;
    // Whether a TDLReadScope points the field reads at another record; field writes and
    // posts raise EDatabaseError meanwhile.
    [[nodiscard]] bool InReadScope() const { return FReadRecord != nullptr; }
    // Raises EDatabaseError "Cannot change a record read without the cursor" in a read scope.
    void CheckNotInReadScope() const;
    // Appends the fields named in fieldNames (";"-separated, quotes protect) to list.
    void GetFieldList(std::vector<TField*>* list, const QString& fieldNames) const;
    // "Not editing" / "Can not edit" / "Can not insert".
    void CheckCanModify() const;
    // Remembers the current record's key values, so the record is found again after a post.
    void SavePostedKeyValues();

    // --- Search and relocation ----------------------------------------------------
    bool Locate(const QString& keyFields, const TVariant& keyValues, TLocateOptions options);
    bool LocateWithin(const QString& keyFields, const TVariant& keyValues, TLocateOptions options,
                      int maxRows);
    [[nodiscard]] TVariant Lookup(const QString& keyFields, const TVariant& keyValues,
                                  const QString& resultFields);
    void RestoreCursor(const QString& keyFields, const std::vector<TVariant>& keyValues, int recNo,
                       bool counted);

    // --- Copying --------------------------------------------------------------------
    void CopyRecord(TDataSet* source);
    void CopyRecs(TDataSet* source, const TDLCopyProgressEvent& progress);
    // Copies the stored values of source's current record into the record being edited,
    // pair by pair (a field of this dataset, one of source's), as CopyRecord does: the
    // record's bytes and NULL flags, with none of the fields' conversions. Meant for pairs
    // of one data type. Raises EDatabaseError "Dataset not in edit or insert mode" when
    // this dataset is not editing.
    void CopyFieldValues(const TDLDataSet& source,
                         const std::vector<std::pair<const TField*, const TField*>>& pairs);
    void AssignFields(const std::vector<TField*>& fields);

protected:
    void SetCurRec(int value) { FCurRec = value; }
    [[nodiscard]] int CurRec() const { return FCurRec; }
    void SetCanModify(bool value) { FCanModify = value; }
    void AddRecData(TDLRecData* recData, bool append);
    void NotifyRecordUpdated();
    // The store's record at the cursor takes the active record (a row re-read from its source);
    // false when the cursor is on no stored record.
    bool StoreActiveRecord();
    [[nodiscard]] TDLRecData* CreateRecData();
    void EnsureInitialized();
    bool LocateRecord(const QString& keyFields, const std::vector<TVariant>& keyValues,
                      TLocateOptions options, int maxRows);
    void RemoveMissingKeyFields(QString& keyFields, std::vector<TVariant>& keyValues) const;
    void BeginFiltering();
    void EndFiltering();
    void GetFieldIdentifierValue(const QString& ident, TVariant& value);

    // --- The framework's protocol -------------------------------------------------
    void InternalOpen() override;
    void InternalClose() override;
    [[nodiscard]] bool IsCursorOpen() const override { return FRecs != nullptr; }
    void InternalInitFieldDefs() override;
    [[nodiscard]] TFieldClass GetFieldClass(TFieldType type) const override;
    [[nodiscard]] TRecordBuffer AllocRecordBuffer() override;
    void FreeRecordBuffer(TRecordBuffer buffer) override;
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
    void InternalInitRecord(TRecordBuffer buffer) override;
    void InternalFirst() override { FCurRec = -1; }
    void InternalLast() override;
    void InternalSetToRecord(TRecordBuffer buffer) override;
    void InternalGotoBookmark(const TBookmark& bookmark) override;
    [[nodiscard]] TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
    [[nodiscard]] TBookmark GetBookmarkData(TRecordBuffer buffer) const override;
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& bookmark) override;
    void InternalEdit() override;
    void InternalPost() override;
    // InternalPost without taking the key values: for a record the cursor stays on.
    void StorePostedRecord();
    void InternalDelete() override;
    void InternalRefresh() override;
    void DoAfterOpen() override;
    void DoBeforeClose() override;
    void DoAfterPost() override;
    void DoBeforePost() override;
    // A filter change reopens the dataset so the source is read under the new filter. A
    // dataset that is its own source answers false: closing would drop its records, so it
    // filters the records it holds instead.
    [[nodiscard]] virtual bool FilterChangeReopens() const { return true; }

private:
    TGetResult FetchRecord(TDLRecData* buffer, TGetMode mode, bool doCheck);
    bool GotoBookmarkIndex(const TBookmark& bookmark);
    void CalcFilteredIndexes();
    // Keeps the filtered positions and count right after the record at store index was
    // posted or inserted (wasVisible: whether it counted before; false for a new one).
    void UpdateFilteredIndexes(int storeIndex, bool wasVisible, bool isVisible);
    // Moves the filtered positions of the visible records from store index on by delta,
    // and the filtered count with them.
    void ShiftFilteredIndexes(int fromStoreIndex, int delta);
    // The count that store positions run to: under a local filter the record count holds
    // the visible records only.
    [[nodiscard]] int StoreRecordCount() const;
    [[nodiscard]] bool ItemVisible(int storeIndex);
    void ReopenAtFirst();
    [[nodiscard]] bool RecordMatches(const std::vector<TField*>& fields, const std::vector<TVariant>& values,
                                     TLocateOptions options) const;
    static TDLRecData* AsRec(TRecordBuffer buffer) { return static_cast<TDLRecData*>(buffer); }

    // A field the compiled filter reads in place: resolved once per parse, its value
    // taken from each record under evaluation before the filter runs, exactly as the
    // field object would read it.
    struct TFilterField
    {
        TField* Field = nullptr;
        int Index = -1; // the store's
        TDLExprField::TKind Kind = TDLExprField::TKind::None;
        enum class TText
        {
            Whole,  // the stored UTF-16 as it is (the data layer's text fields)
            Wide,   // cut to Room units and at a zero (the framework's wide text field)
            Narrow, // what a UTF-8 buffer form of Room bytes gives back (its narrow one)
        };
        TText Text = TText::Whole;
        qsizetype Room = 0;
        bool HasValue = false;
        std::int32_t Int32 = 0;
        std::int64_t Int64 = 0;
        double Double = 0;
        bool Boolean = false;
        QStringView View;
        QString Owned; // a text the record does not hold in the form it reads as
    };
    [[nodiscard]] TDLExprField ResolveFilterField(const QString& ident);
    void ReadFilterField(TFilterField& field, const TDLRecData* recData);
    void ReadFilterText(TFilterField& field, const QByteArray& raw);
    void ForgetFilterFields();

    // Which records a local filter accepted, for stores that keep only a window of records
    // (whose numbers a window load overwrites): one bit per store index, and per word of 64
    // the accepted records before it. Valid from the filter count until an edit.
    [[nodiscard]] bool PagedStore() const;
    void EnsureFilterRanks() const;
    [[nodiscard]] bool Accepted(int storeIndex) const;
    // The 0-based store index of the recNo-th accepted record; -1 when there is none.
    [[nodiscard]] int StoreIndexOfRecNo(int recNo) const;
    std::vector<std::uint64_t> FAcceptedBits;
    std::vector<int> FAcceptedBefore;
    bool FRanksValid = false;

    int FCurRec = -1;
    TOwned<TDLDataSetData> FRecs; // the store, from open to close
    bool FPagedStore = false;     // FRecs keeps a window of records; worked out when it is made
    bool FInitialized = false;
    bool FReadOnly = false;
    QString FKeyFieldNames;
    TOwned<TDLRecData> FOldBuffer;       // the store's copy for old values, from open to close
    TOwned<TDLRecData> FPeekBuffer;      // where packed records are read to filter them
    TDLRecData* FFilterBuffer = nullptr; // the record under filter evaluation, not owned
    friend class TDLReadScope;
    TDLRecData* FReadRecord = nullptr; // where a TDLReadScope points field reads, not owned
    bool FFiltering = false;
    TOwned<TDLExpr> FExpr;
    std::vector<TFilterField> FFilterFields; // of FExpr's parsed form; cleared with it
    const void* FFilterFieldsBase = nullptr; // FFilterFields.data(), where located fields point
    int FFilteringCount = 0;
    int FMaxBlobSize = 0;
    QString FOriginKeyFieldNames;
    std::vector<TVariant> FPostedKeyValues;
    bool FCacheBlobs = false;
    int FFilteredCount = 0;
    bool FCanModify = true;
};

// The record field operations of dataSet act on, nullptr when none (or not ours).
[[nodiscard]] TDLRecData* GetActiveRecData(const TDataSet* dataSet);
// The current values of the named key fields (";"-separated, quotes protect).
[[nodiscard]] std::vector<TVariant> GetKeyFieldValues(const TDataSet* dataSet, const QString& keyFields);

bool FieldSuspiciousValueAsText(const TField* field, QString& text);
bool FieldSuspiciousValueAsSQL(const TField* field, QString& literal);
bool FieldSuspiciousValueAsVariant(const TField* field, TVariant& value);
bool FieldSuspiciousValueAsBytes(const TField* field, QByteArray& bytes);
[[nodiscard]] QString FieldGUIDAsString(const TField* field, bool quote);

// The current value of field as a literal an INSERT or UPDATE can embed: null, the
// dataset's own rendering of a suspicious value, a string literal, digits, 1 or 0, a
// float, a quoted date or time text, an x'..' literal (the whole value: a blob is loaded
// in full first) or the quoted GUID text. False, with the empty text, for a type that
// has no literal. Raises EConvertError for a date outside 0001..9999. Main thread.
[[nodiscard]] bool FieldToSQLLiteral(TField* field, QString& text);
