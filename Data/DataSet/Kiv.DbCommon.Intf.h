// A one-way cursor over the rows of a foreign source, as the transfer tools read it: the
// column list, a field for each column and the values of the row it stands on.
#pragma once

#include "Kiv.System.Variants.h"

#include <QList>
#include <QString>

#include <cstdint>

// The field types of the dataset framework, which defines them with this underlying type.
enum TFieldType : std::uint8_t;

// A column of the source. One slot order, used by every implementation and caller.
class IKivColumn
{
public:
    [[nodiscard]] virtual QString GetFieldName() const = 0;
    [[nodiscard]] virtual TFieldType GetDataType() const = 0;
    [[nodiscard]] virtual int GetSize() const = 0;
    [[nodiscard]] virtual int GetPrecision() const = 0;
    [[nodiscard]] virtual int GetScale() const = 0;
    [[nodiscard]] virtual bool GetRequired() const = 0;

protected:
    ~IKivColumn() = default;
};

// A column with the current row's value.
class IKivField : public IKivColumn
{
public:
    [[nodiscard]] virtual TVariant GetAsVariant() const = 0;

protected:
    ~IKivField() = default;
};

// The cursor; it owns its fields, which live as long as it does.
class IKivDataSet
{
public:
    // Null when the source has no such column.
    [[nodiscard]] virtual IKivField* FieldByName(const QString& name) const = 0;
    // The fields in column order.
    [[nodiscard]] virtual QList<IKivField*> GetFields() const = 0;
    [[nodiscard]] virtual int GetFieldCount() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    [[nodiscard]] virtual bool Bof() const = 0;
    [[nodiscard]] virtual bool Eof() const = 0;

protected:
    ~IKivDataSet() = default;
};
