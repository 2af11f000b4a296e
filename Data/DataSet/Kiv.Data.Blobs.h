// The data layer's blob, memo and graphic fields, which read their values from the
// dataset's record of the current state, and the blob stream a dataset hands out for
// one read or write of one value. Main thread.
#pragma once

#include "Kiv.Data.Fields.h"

#include <QBuffer>

#include <memory>

class TDLDataSet;
class TDLRecData;

// A record that keeps how each value is stored takes bytes given as bytes through this
// entry, and keeps them as bytes whatever the field's type.
class IKeepsBlobBytes
{
public:
    virtual void SetBlobBytes(const TField* field, const QByteArray& value) = 0;

protected:
    ~IKeepsBlobBytes() = default;
};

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

// Bytes given to a memo as bytes (an x'..' literal, a blob copied in) are stored as bytes,
// not as the UTF-16 text they would spell: an odd last byte, or a pair that is no
// character, must reach the database as it came. Text goes the text path.
class TDLMemoField : public TMemoField
{
public:
    [[nodiscard]] bool IsNull() const override { return BlobFieldIsNull(this); }
    void SetAsBytes(const QByteArray& value) override;
};

class TDLWideMemoField : public TWideMemoField
{
public:
    [[nodiscard]] bool IsNull() const override { return BlobFieldIsNull(this); }
    void SetAsBytes(const QByteArray& value) override;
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
    // A write stream whose content reaches the record as the value's own bytes.
    static std::unique_ptr<TDLBlobStream> RawBytesWriter(TField* field);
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
    bool FRawBytes = false; // bytes as bytes: committed through IKeepsBlobBytes
};

// Puts the data layer's field classes into the default field-class table.
void InitializeDataLayerFieldClasses();
