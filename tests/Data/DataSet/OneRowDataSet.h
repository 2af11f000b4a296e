// A dataset of exactly one record whose values live in memory: enough to hold fields of
// any type for tests of code that reads or writes one field value.
#pragma once

#include "Kiv.Data.DataSet.h"

#include <QBuffer>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

struct TOneRowColumn
{
    const char* Name;
    TFieldType Type;
    int Size = 0;
};

class TOneRowDataSet : public TDataSet
{
public:
    // Each column gets a definition and a slot in the same order, so FieldNo, which counts from 1,
    // finds its value at index FieldNo - 1. The slots start without a value, which reads as null.
    TOneRowDataSet(std::initializer_list<TOneRowColumn> columns)
    {
        for (const TOneRowColumn& column : columns)
            FieldDefs().Add(QString::fromLatin1(column.Name), column.Type, column.Size);
        FValues.resize(columns.size());
    }
    // Closing has to happen here: once the base destructor runs, virtual calls no longer reach the
    // overrides of this class.
    ~TOneRowDataSet() override { Close(); }

    // The result tells null from a value, and a null buffer asks only that question. An empty byte
    // array still counts as a value.
    bool GetFieldData(const TField* field, QByteArray* buffer) const override
    {
        const std::optional<QByteArray>& value = FValues[std::size_t(field->FieldNo() - 1)];
        if (value && buffer)
            *buffer = *value;
        return value.has_value();
    }
    void SetFieldData(TField* field, const QByteArray* buffer) override
    {
        FValues[std::size_t(field->FieldNo() - 1)] = buffer ? std::optional(*buffer) : std::nullopt;
    }
    // Blob values are read and written whole through an in-memory device.
    std::unique_ptr<QIODevice> CreateBlobStream(TField* field, TBlobStreamMode mode) override
    {
        return std::make_unique<TBlobDevice>(FValues[std::size_t(field->FieldNo() - 1)], mode);
    }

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

    // Holds a reference to the slot and not a copy, so the dataset must outlive the device.
    class TBlobDevice : public QBuffer
    {
    public:
        TBlobDevice(std::optional<QByteArray>& value, TBlobStreamMode mode) : FValue(value)
        {
            // Plain write mode starts empty and so replaces the old value; the other modes start
            // from it. The data is set before open because QBuffer ignores setData on an open
            // device.
            if (mode != TBlobStreamMode::bmWrite && value)
                setData(*value);
            open(mode == TBlobStreamMode::bmRead ? QIODevice::ReadOnly : QIODevice::ReadWrite);
            FWrites = mode != TBlobStreamMode::bmRead;
        }
        // The slot changes only when the device is destroyed, so written data is not visible in
        // the field before that. A null slot opened for reading and writing becomes an empty value
        // even if nothing was written.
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
    // The cursor moves only on success. From -1, gmNext gives 0 and grOK; another gmNext computes
    // 1 and returns grEOF with the cursor still at 0. From 1, where InternalLast puts it, gmPrior
    // returns to the record.
    TGetResult GetRecord(TRecordBuffer, TGetMode mode, bool) override
    {
        const int next = mode == gmNext ? FCursor + 1 : mode == gmPrior ? FCursor - 1 : FCursor;
        if (next < 0)
            return grBOF;
        if (next > 0)
            return grEOF;
        FCursor = next;
        return grOK;
    }
    void InternalInitRecord(TRecordBuffer) override {}
    void InternalFirst() override { FCursor = -1; }
    void InternalLast() override { FCursor = 1; }
    void InternalSetToRecord(TRecordBuffer) override { FCursor = 0; }
    void InternalGotoBookmark(const TBookmark&) override { FCursor = 0; }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override
    {
        return static_cast<TBuffer*>(buffer)->Flag;
    }
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override
    {
        static_cast<TBuffer*>(buffer)->Flag = flag;
    }
    // With a single record one constant mark is enough, and InternalGotoBookmark can go to row 0
    // without reading it.
    TBookmark GetBookmarkData(TRecordBuffer) const override { return QByteArray(1, '\1'); }
    void SetBookmarkData(TRecordBuffer, const TBookmark&) override {}
    // SetFieldData has already stored the value in FValues, so there is nothing left to move here.
    void InternalPost() override {}
    void InternalDelete() override {}

private:
    bool FOpen = false;
    // -1 is before the record, 0 on it and 1 after it.
    int FCursor = -1;
    // One slot per column, with nullopt for null. InternalClose leaves them alone, so values
    // survive closing and reopening.
    std::vector<std::optional<QByteArray>> FValues;
};
