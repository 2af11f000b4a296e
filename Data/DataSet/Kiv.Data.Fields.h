// The field objects of the dataset framework: one per column of a dataset, reading and
// writing the value of the dataset's current record in typed form, and the replaceable
// table of the field class each field type gets. The thread that owns the dataset.
#pragma once

#include "Kiv.Data.FieldDefs.h"

#include "Kiv.System.Variants.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class TDataSet;

enum class TBlobStreamMode
{
    bmRead,
    bmWrite,
    bmReadWrite
};

// A column of a dataset. Values travel between field and dataset in the field type's
// buffer form: UTF-8 (ftString) or UTF-16 (ftWideString) zero-terminated text of at
// most DataSize() bytes; 4-byte integers (ftSmallint, ftInteger, ftWord, ftAutoInc);
// 8-byte ftLargeint; a 16-bit Boolean; 8-byte doubles for ftFloat and the date-time
// types (days since 1899-12-30); the 8-byte scaled integer of ftCurrency; the
// 38-character GUID text with a zero. Blob types travel through blob streams.
class TField : public TObject
{
public:
    TField();
    ~TField() override;

    [[nodiscard]] TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet) { FDataSet = dataSet; }
    [[nodiscard]] const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& name) { FFieldName = name; }
    [[nodiscard]] const QString& DisplayLabel() const { return FDisplayLabel; }
    void SetDisplayLabel(const QString& label) { FDisplayLabel = label; }
    // DisplayLabel, or FieldName when the label is empty.
    [[nodiscard]] QString DisplayName() const;
    [[nodiscard]] TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType type) { FDataType = type; }
    [[nodiscard]] int Size() const { return FSize; }
    void SetSize(int size) { FSize = size; }
    [[nodiscard]] TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind kind) { FFieldKind = kind; }
    [[nodiscard]] int FieldNo() const { return FFieldNo; }
    void SetFieldNo(int fieldNo) { FFieldNo = fieldNo; }
    [[nodiscard]] bool Visible() const { return FVisible; }
    void SetVisible(bool visible) { FVisible = visible; }
    [[nodiscard]] bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    [[nodiscard]] bool Required() const { return FRequired; }
    void SetRequired(bool required) { FRequired = required; }
    // The column the value comes from ("table.column"), empty when unknown.
    [[nodiscard]] const QString& Origin() const { return FOrigin; }
    void SetOrigin(const QString& origin) { FOrigin = origin; }

    // Bytes of the buffer form (see the class comment); 0 for blob types.
    [[nodiscard]] virtual int DataSize() const;

    // Reads the current record's value into buffer (resized to DataSize(), or only
    // tested for a value when buffer is null); answers whether the field holds a value.
    bool GetData(QByteArray* buffer) const;
    // Writes the value (null buffer: NULL). Raises EDatabaseError "Field '%s' cannot be
    // modified" for a read-only field and when the dataset is not editing.
    void SetData(const QByteArray* buffer);

    [[nodiscard]] virtual bool IsNull() const;
    virtual void Clear();

    [[nodiscard]] virtual QString AsString() const;
    virtual void SetAsString(const QString& value);
    [[nodiscard]] virtual TVariant AsVariant() const;
    virtual void SetAsVariant(const TVariant& value);
    // The value before the current edit: the stored record's while editing, NULL while
    // inserting, otherwise the current value.
    [[nodiscard]] TVariant OldValue() const;
    [[nodiscard]] virtual std::int32_t AsInteger() const;
    virtual void SetAsInteger(std::int32_t value);
    [[nodiscard]] virtual std::int64_t AsLargeInt() const;
    virtual void SetAsLargeInt(std::int64_t value);
    [[nodiscard]] virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    [[nodiscard]] virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    [[nodiscard]] virtual QByteArray AsBytes() const;
    virtual void SetAsBytes(const QByteArray& value);

    // The text a grid shows (displayText) or an editor edits.
    [[nodiscard]] virtual QString GetText(bool displayText) const;
    [[nodiscard]] QString DisplayText() const { return OnGetText ? OnGetText(*this, true) : GetText(true); }
    [[nodiscard]] QString Text() const { return OnGetText ? OnGetText(*this, false) : GetText(false); }
    // The owner's texts of the field's value in place of the field's own.
    std::function<QString(const TField& field, bool displayText)> OnGetText;
    void SetText(const QString& value) { SetAsString(value); }

protected:
    [[noreturn]] void RaiseAccessError(const QString& typeName) const;

private:
    TDataSet* FDataSet = nullptr; // the owning dataset
    QString FFieldName;
    QString FDisplayLabel;
    TFieldType FDataType = ftUnknown;
    int FSize = 0;
    TFieldKind FFieldKind = fkData;
    int FFieldNo = 0;
    bool FVisible = true;
    bool FReadOnly = false;
    bool FRequired = false;
    QString FOrigin;
};

// ftString: text, UTF-8 in its buffer; Size is the length limit of the buffer form.
class TStringField : public TField
{
public:
    TStringField();
    [[nodiscard]] int DataSize() const override;
    [[nodiscard]] QString AsString() const override;
    void SetAsString(const QString& value) override;
    [[nodiscard]] TVariant AsVariant() const override;
    void SetAsVariant(const TVariant& value) override;
    [[nodiscard]] std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    [[nodiscard]] std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t value) override;
    [[nodiscard]] double AsFloat() const override;
    void SetAsFloat(double value) override;
    [[nodiscard]] bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
};

// ftWideString: UTF-16 text.
class TWideStringField : public TStringField
{
public:
    TWideStringField();
    [[nodiscard]] int DataSize() const override;
    [[nodiscard]] QString AsString() const override;
    void SetAsString(const QString& value) override;
};

// ftGuid: the 38-character braced GUID text.
class TGuidField : public TStringField
{
public:
    TGuidField();
    [[nodiscard]] int DataSize() const override { return 39; }
};

// The number fields: a value read in its buffer form and converted on demand.
class TNumericField : public TField
{
public:
    [[nodiscard]] QString AsString() const override;
    void SetAsString(const QString& value) override;
    [[nodiscard]] TVariant AsVariant() const override;
    void SetAsVariant(const TVariant& value) override;
    [[nodiscard]] std::int32_t AsInteger() const override;
    void SetAsInteger(std::int32_t value) override;
    [[nodiscard]] double AsFloat() const override;
    void SetAsFloat(double value) override;
    [[nodiscard]] bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;

protected:
    // The value as a variant of the field's own type; Null when NULL.
    [[nodiscard]] virtual TVariant ReadValue() const = 0;
    virtual void WriteValue(const TVariant& value) = 0;
};

// ftSmallint, ftInteger, ftWord, ftAutoInc: 32-bit integers.
class TIntegerField : public TNumericField
{
public:
    TIntegerField();
    [[nodiscard]] int DataSize() const override { return 4; }
    [[nodiscard]] std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t value) override;

protected:
    [[nodiscard]] TVariant ReadValue() const override;
    void WriteValue(const TVariant& value) override;
};

class TLargeintField : public TNumericField
{
public:
    TLargeintField();
    [[nodiscard]] int DataSize() const override { return 8; }
    [[nodiscard]] std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t value) override;

protected:
    [[nodiscard]] TVariant ReadValue() const override;
    void WriteValue(const TVariant& value) override;
};

class TBooleanField : public TNumericField
{
public:
    TBooleanField();
    [[nodiscard]] int DataSize() const override { return 2; }
    [[nodiscard]] QString AsString() const override; // "True" / "False", empty for NULL
    // AsString's text of a value this class read, for a reader that holds the value already.
    [[nodiscard]] static QString TextOf(const TVariant& value);
    void SetAsString(const QString& value) override; // True/False, T/F, 1/0, Yes/No, empty = NULL
    [[nodiscard]] std::int64_t AsLargeInt() const override { return AsInteger(); }
    void SetAsLargeInt(std::int64_t value) override { SetAsBoolean(value != 0); }

protected:
    [[nodiscard]] TVariant ReadValue() const override;
    void WriteValue(const TVariant& value) override;
};

// ftFloat; Currency marks amounts (ftCurrency sets it).
class TFloatField : public TNumericField
{
public:
    TFloatField();
    [[nodiscard]] int DataSize() const override { return 8; }
    [[nodiscard]] std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t value) override;
    [[nodiscard]] bool Currency() const { return FCurrency; }
    void SetCurrency(bool value) { FCurrency = value; }
    [[nodiscard]] int Precision() const { return FPrecision; }
    void SetPrecision(int value) { FPrecision = value; }
    [[nodiscard]] const QString& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const QString& value) { FDisplayFormat = value; }
    [[nodiscard]] const QString& EditFormat() const { return FEditFormat; }
    void SetEditFormat(const QString& value) { FEditFormat = value; }

protected:
    [[nodiscard]] TVariant ReadValue() const override;
    void WriteValue(const TVariant& value) override;

private:
    bool FCurrency = false;
    int FPrecision = 15;
    QString FDisplayFormat;
    QString FEditFormat;
};

// ftCurrency: the 8-byte scaled amount.
class TCurrencyField : public TFloatField
{
public:
    TCurrencyField();

protected:
    [[nodiscard]] TVariant ReadValue() const override;
    void WriteValue(const TVariant& value) override;
};

// ftDate, ftTime, ftDateTime: a TDateTime. The date-time texts of the program are a
// subclass's concern; this class shows the ISO form.
class TDateTimeField : public TNumericField
{
public:
    TDateTimeField();
    [[nodiscard]] int DataSize() const override { return 8; }
    [[nodiscard]] std::int64_t AsLargeInt() const override;
    void SetAsLargeInt(std::int64_t value) override;
    [[nodiscard]] QString AsString() const override;
    void SetAsString(const QString& value) override;
    [[nodiscard]] TDateTime AsDateTime() const;
    void SetAsDateTime(TDateTime value);

protected:
    [[nodiscard]] TVariant ReadValue() const override;
    void WriteValue(const TVariant& value) override;
};

// Blob types: the value is read and written whole through the dataset's blob stream.
class TBlobField : public TField
{
public:
    TBlobField();
    [[nodiscard]] int DataSize() const override { return 0; }
    [[nodiscard]] QString AsString() const override; // the bytes as UTF-8
    void SetAsString(const QString& value) override;
    [[nodiscard]] TVariant AsVariant() const override;
    void SetAsVariant(const TVariant& value) override;
    [[nodiscard]] QByteArray AsBytes() const override;
    void SetAsBytes(const QByteArray& value) override;
    [[nodiscard]] QString GetText(bool displayText) const override;
    // The value as UTF-16 text (two bytes a character; an odd last byte is ignored).
    [[nodiscard]] virtual QString AsWideString() const;
    virtual void SetAsWideString(const QString& value);
    // Set by a blob stream that wrote the value.
    [[nodiscard]] bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }

private:
    bool FModified = false;
};

// Text kept as UTF-16 bytes, like every text value of the program.
class TMemoField : public TBlobField
{
public:
    TMemoField();
    [[nodiscard]] QString AsString() const override { return AsWideString(); }
    void SetAsString(const QString& value) override { SetAsWideString(value); }
    [[nodiscard]] TVariant AsVariant() const override;
    // Text as text, so the value AsVariant gives can be assigned back.
    void SetAsVariant(const TVariant& value) override;
    [[nodiscard]] QString GetText(bool) const override { return AsString(); }
};

class TWideMemoField : public TMemoField
{
public:
    TWideMemoField();
};

class TGraphicField : public TBlobField
{
public:
    TGraphicField();
};

// Creates an empty field of a class; the caller sets name, size and dataset.
using TFieldClass = TField* (*)();

// The field class a dataset creates for a type (nullptr for types no class serves).
[[nodiscard]] TFieldClass DefaultFieldClass(TFieldType type);
// Replaces the class of a type; module start-up, main thread.
void RegisterFieldClass(TFieldType type, TFieldClass fieldClass);

template <class T>
TField* CreateFieldOf()
{
    return new T;
}
