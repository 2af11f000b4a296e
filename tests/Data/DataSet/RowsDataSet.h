// A dataset of a fixed number of records (one by default) whose values live in memory:
// enough to hold fields of any type for tests of code that reads, writes or walks them.
#pragma once

#include "Kiv.Data.DataSet.h"

#include <QBuffer>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

struct TRowsColumn
{
    const char* Name;
    TFieldType Type;
    int Size = 0;
};

class TRowsDataSet : public TDataSet
{
public:
    // The value table is sized once, rows by columns, with every slot null. Blob devices keep
    // references into it, so it must not be resized while one is alive.
    explicit TRowsDataSet(std::initializer_list<TRowsColumn> columns, int rows = 1) : FRows(rows)
    {
        for (const TRowsColumn& column : columns)
            FieldDefs().Add(QString::fromLatin1(column.Name), column.Type, column.Size);
        FValues.assign(std::size_t(rows), std::vector<std::optional<QByteArray>>(columns.size()));
    }
    ~TRowsDataSet() override { Close(); }

    // Reads the row of the active buffer, not the row under the cursor, as the two can differ
    // while records are being fetched.
    bool GetFieldData(const TField* field, QByteArray* buffer) const override
    {
        const std::optional<QByteArray>& value = Value(field);
        if (value && buffer)
            *buffer = *value;
        return value.has_value();
    }
    void SetFieldData(TField* field, const QByteArray* buffer) override
    {
        Value(field) = buffer ? std::optional(*buffer) : std::nullopt;
    }
    // Blob values are read and written whole through an in-memory device.
    std::unique_ptr<QIODevice> CreateBlobStream(TField* field, TBlobStreamMode mode) override
    {
        return std::make_unique<TBlobDevice>(Value(field), mode);
    }
    int RecordCount() const override { return FRows; }
    // Record numbers count from 1 while Row counts from 0; 0 means that no record is active.
    int RecNo() const override { return ActiveBuffer() ? static_cast<TBuffer*>(ActiveBuffer())->Row + 1 : 0; }

protected:
    // The framework's own classes for text and blob types, whatever another test put into
    // the shared table; ftVariant gets a plain string field, a type without a literal.
    TFieldClass GetFieldClass(TFieldType type) const override
    {
        switch (type) {
        case ftString:
        case ftVariant:
            return &CreateFieldOf<TStringField>;
        case ftWideString:
            return &CreateFieldOf<TWideStringField>;
        case ftBlob:
            return &CreateFieldOf<TBlobField>;
        case ftWideMemo:
            return &CreateFieldOf<TWideMemoField>;
        default:
            return DefaultFieldClass(type);
        }
    }

    class TBlobDevice : public QBuffer
    {
    public:
        // Loading comes before open, since QBuffer refuses new data while open. In bmWrite the old
        // value is skipped, so the written bytes replace it whole.
        TBlobDevice(std::optional<QByteArray>& value, TBlobStreamMode mode) : FValue(value)
        {
            if (mode != TBlobStreamMode::bmWrite && value)
                setData(*value);
            open(mode == TBlobStreamMode::bmRead ? QIODevice::ReadOnly : QIODevice::ReadWrite);
            FWrites = mode != TBlobStreamMode::bmRead;
        }
        // Stores the whole buffer back when the device goes away; until then the field keeps its
        // former value.
        ~TBlobDevice() override
        {
            if (FWrites)
                FValue = data();
        }

    private:
        std::optional<QByteArray>& FValue;
        bool FWrites = false;
    };
    struct TBuffer : TObject
    {
        TBookmarkFlag Flag = bfCurrent;
        // Ties the buffer to its record. GetRecord sets it, and field access, bookmarks and RecNo
        // all work from it.
        int Row = 0;
    };
    void InternalOpen() override
    {
        FOpen = true;
        CreateFields();
    }
    void InternalClose() override { FOpen = false; }
    bool IsCursorOpen() const override { return FOpen; }
    TRecordBuffer AllocRecordBuffer() override { return new TBuffer; }
    void FreeRecordBuffer(TRecordBuffer buffer) override { TObject::FreeObject(buffer); }
    // A failed move leaves both cursor and buffer as they were. With three rows and the cursor at
    // 2, gmNext computes 3 and returns grEOF; gmPrior then gives row 1. With no rows, gmNext from
    // -1 computes 0, which is already grEOF.
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override
    {
        const int next = mode == gmNext ? FCursor + 1 : mode == gmPrior ? FCursor - 1 : FCursor;
        if (next < 0)
            return grBOF;
        if (next >= FRows)
            return grEOF;
        FCursor = next;
        static_cast<TBuffer*>(buffer)->Row = next;
        return grOK;
    }
    void InternalInitRecord(TRecordBuffer) override {}
    void InternalFirst() override { FCursor = -1; }
    // One past the last row, so that a following gmPrior lands on FRows - 1.
    void InternalLast() override { FCursor = FRows; }
    // Brings the cursor back to the row this buffer was filled from, so the next relative move
    // starts there.
    void InternalSetToRecord(TRecordBuffer buffer) override { FCursor = static_cast<TBuffer*>(buffer)->Row; }
    // Reverses GetBookmarkData, which writes the row as decimal text: row 12 becomes "12" and is
    // read back as 12.
    void InternalGotoBookmark(const TBookmark& bookmark) override { FCursor = bookmark.toInt(); }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override
    {
        return static_cast<TBuffer*>(buffer)->Flag;
    }
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override
    {
        static_cast<TBuffer*>(buffer)->Flag = flag;
    }
    TBookmark GetBookmarkData(TRecordBuffer buffer) const override
    {
        return QByteArray::number(static_cast<TBuffer*>(buffer)->Row);
    }
    void SetBookmarkData(TRecordBuffer, const TBookmark&) override {}
    // Edits go straight into FValues through SetFieldData, so posting has nothing to copy, and no
    // earlier value is kept to return to.
    void InternalPost() override {}
    void InternalDelete() override {}

private:
    // Shared by reading, writing and blob access. It needs an active buffer, whose Row picks the
    // record; FieldNo counts from 1, so column 1 is index 0.
    std::optional<QByteArray>& Value(const TField* field) const
    {
        const int row = static_cast<TBuffer*>(ActiveBuffer())->Row;
        return FValues[std::size_t(row)][std::size_t(field->FieldNo() - 1)];
    }

    bool FOpen = false;
    int FRows;
    int FCursor = -1;
    // Mutable because the const Value hands out a writable reference, which lets GetFieldData and
    // SetFieldData share one lookup.
    mutable std::vector<std::vector<std::optional<QByteArray>>> FValues; // [row][column]
};
