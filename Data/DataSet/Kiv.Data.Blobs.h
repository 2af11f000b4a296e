// The data layer's blob, memo and graphic fields, which read their values from the
// dataset's record of the current state, and the blob stream a dataset hands out for
// one read or write of one value. Main thread.
#pragma once

#include "Kiv.Data.Fields.h"

#include <QBuffer>

class TDLDataSet;
class TDLRecData;

// For a field of a TDLDataSet: a record exists and holds no value; otherwise the
// field's own NULL test.
[[nodiscard]] bool BlobFieldIsNull(const TField* field);

class TDLBlobField : public TBlobField
{
public:
    [[nodiscard]] bool IsNull() const override { return BlobFieldIsNull(this); }
};

class TDLGraphicField : public TDLBlobField
{
public:
    TDLGraphicField() { SetDataType(ftGraphic); }
};

class TDLMemoField : public TMemoField
{
public:
    [[nodiscard]] bool IsNull() const override { return BlobFieldIsNull(this); }
};

class TDLWideMemoField : public TWideMemoField
{
public:
    [[nodiscard]] bool IsNull() const override { return BlobFieldIsNull(this); }
};

// A memory stream over one blob value of the current record. Reading modes start
// with the value; bmWrite starts empty and stores an empty, non-NULL value even when
// nothing is written. What was written reaches the record when the stream is closed
// or destroyed; a failure then is shown, never raised. Without a record for the
// dataset's state the stream is empty and closing touches nothing. Memo and wide-memo
// streams reserve in 64-byte steps and raise Exception "Out of memory while expanding
// internal memory stream" when memory runs out.
class TDLBlobStream : public QBuffer
{
public:
    // Raises Exception "Field is ReadOnly <name>" or "Not editing " for a write mode
    // that cannot write.
    TDLBlobStream(TField* field, TBlobStreamMode mode);
    ~TDLBlobStream() override;

    void close() override;
    [[nodiscard]] bool IsModified() const { return FModified; }

protected:
    qint64 writeData(const char* data, qint64 length) override;

private:
    void Commit() noexcept;

    TField* FField;                // not owned
    TDLDataSet* FDataSet;          // not owned
    TDLRecData* FBuffer = nullptr; // the record read and written, not owned
    TBlobStreamMode FMode;
    bool FModified = false;
    bool FSystemAlloc; // Qt's growth; memo types grow in 64-byte steps
    bool FCommitted = false;
};

// Puts the data layer's field classes into the default field-class table.
void InitializeDataLayerFieldClasses();
