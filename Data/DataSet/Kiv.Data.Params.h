// Statement parameters: named values with a field type that queries bind, taken from
// fields or other parameter lists. Main thread (or the thread that owns the query).
#pragma once

#include "Kiv.Data.FieldDefs.h"

#include "Kiv.System.Variants.h"

#include <QString>

#include <memory>
#include <vector>

class TField;

enum TParamType : std::uint8_t
{
    ptUnknown,
    ptInput,
    ptOutput,
    ptInputOutput,
    ptResult
};

class TParam
{
public:
    [[nodiscard]] const QString& Name() const { return FName; }
    void SetName(const QString& name) { FName = name; }
    [[nodiscard]] TFieldType DataType() const { return FDataType; }
    void SetDataType(TFieldType type) { FDataType = type; }
    [[nodiscard]] TParamType ParamType() const { return FParamType; }
    void SetParamType(TParamType type) { FParamType = type; }
    // The value's size in bytes where the type has one (text, bytes), else 0.
    [[nodiscard]] int Size() const { return FSize; }
    void SetSize(int size) { FSize = size; }
    // Set by every value assignment; a query uses a parameter that is not Bound from
    // its master instead.
    [[nodiscard]] bool Bound() const { return FBound; }
    void SetBound(bool value) { FBound = value; }

    [[nodiscard]] const TVariant& Value() const { return FValue; }
    void SetValue(const TVariant& value);
    [[nodiscard]] bool IsNull() const { return FValue.IsNull() || FValue.IsEmpty(); }
    void Clear(); // Null, type kept, Bound set
    [[nodiscard]] QString AsString() const { return FValue.AsString(); }
    void SetAsString(const QString& value);
    [[nodiscard]] std::int64_t AsLargeInt() const { return FValue.AsInt64(); }
    void SetAsLargeInt(std::int64_t value);
    [[nodiscard]] double AsFloat() const { return FValue.AsDouble(); }
    void SetAsFloat(double value);
    void SetAsBytes(const QByteArray& value);

    // Takes the field's type and value (Null for a NULL field); sets Bound.
    void AssignField(const TField* field);
    // Takes name, type, parameter type, value and Bound of source.
    void Assign(const TParam& source);

private:
    QString FName;
    TFieldType FDataType = ftUnknown;
    TParamType FParamType = ptUnknown;
    TVariant FValue;
    int FSize = 0;
    bool FBound = false;
};

// An ordered list of parameters; names compare ASCII case-insensitively.
class TParams
{
public:
    TParam& CreateParam(TFieldType type, const QString& name, TParamType paramType);
    [[nodiscard]] int Count() const { return int(FItems.size()); }
    [[nodiscard]] TParam& operator[](int index) { return *FItems.at(std::size_t(index)); }
    [[nodiscard]] const TParam& operator[](int index) const { return *FItems.at(std::size_t(index)); }
    void Clear() { FItems.clear(); }
    [[nodiscard]] TParam* FindParam(const QString& name) const;
    // Raises EDatabaseError "Parameter '<name>' not found".
    [[nodiscard]] TParam& ParamByName(const QString& name) const;
    // For each parameter of source with a same-named one here: that one takes its type
    // and value (Assign); others are left alone.
    void AssignValues(const TParams& source);
    // A copy of every parameter of source, replacing this list.
    void Assign(const TParams& source);

private:
    std::vector<std::unique_ptr<TParam>> FItems;
};
