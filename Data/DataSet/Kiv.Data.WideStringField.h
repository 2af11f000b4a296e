// Text fields of the data layer: they read the record's UTF-16 bytes whole (no buffer
// limit), keep an empty text distinct from NULL, and cut a wide text to its Size.
#pragma once

#include "Kiv.Data.Fields.h"

class TDLStringField : public TStringField
{
public:
    [[nodiscard]] int DataSize() const override;
    [[nodiscard]] QString AsString() const override;
    void SetAsString(const QString& value) override;
};

class TDLWideStringField : public TWideStringField
{
public:
    [[nodiscard]] int DataSize() const override;
    [[nodiscard]] QString AsString() const override;
    void SetAsString(const QString& value) override;
};
