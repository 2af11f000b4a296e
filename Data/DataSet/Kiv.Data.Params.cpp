/*
 * Stores parameter values together with their type and a Bound flag, and keeps parameters in an
 * owning list searched by name. The typed setters and AssignField end in SetValue, which marks the
 * parameter as bound.
 */
#include "Kiv.Data.Params.h"

#include "Kiv.Data.Fields.h"
#include "Kiv.Data.Identifier.h"

void TParam::SetValue(const TVariant& value)
{
    FValue = value;
    FBound = true;
}

void TParam::Clear()
{
    FValue = TVariant::Null();
    // Null counts as a value given, so the query does not turn to its master for this parameter.
    FBound = true;
}

void TParam::SetAsString(const QString& value)
{
    // Only an undeclared type is filled in: a parameter declared ftLargeint keeps that type and
    // holds the text as given. The other typed setters do the same.
    if (FDataType == ftUnknown)
        FDataType = ftWideString;
    SetValue(TVariant(value));
}

void TParam::SetAsLargeInt(std::int64_t value)
{
    if (FDataType == ftUnknown)
        FDataType = ftLargeint;
    SetValue(TVariant(value));
}

void TParam::SetAsFloat(double value)
{
    if (FDataType == ftUnknown)
        FDataType = ftFloat;
    SetValue(TVariant(value));
}

void TParam::SetAsBytes(const QByteArray& value)
{
    if (FDataType == ftUnknown)
        FDataType = ftBlob;
    SetValue(TVariant::FromBytes(value));
}

void TParam::AssignField(const TField* field)
{
    if (!field)
        return;
    // Unlike the setters, this replaces a type already declared, even when the field is NULL; the
    // name is taken only if there is none yet.
    FDataType = field->DataType();
    if (FName.isEmpty())
        FName = field->FieldName();
    SetValue(field->IsNull() ? TVariant::Null() : field->AsVariant());
}

void TParam::Assign(const TParam& source)
{
    FName = source.FName;
    FDataType = source.FDataType;
    FParamType = source.FParamType;
    FValue = source.FValue;
    FSize = source.FSize;
    // Copied as it stands, so an unbound source leaves this parameter unbound too.
    FBound = source.FBound;
}

TParam& TParams::CreateParam(TFieldType type, const QString& name, TParamType paramType)
{
    auto param = std::make_unique<TParam>();
    param->SetName(name);
    param->SetDataType(type);
    param->SetParamType(paramType);
    FItems.push_back(std::move(param));
    // Each parameter has its own allocation, so the reference survives later additions, until
    // Clear or Assign empties the list.
    return *FItems.back();
}

TParam* TParams::FindParam(const QString& name) const
{
    // CreateParam accepts duplicate names; the first one in list order is found.
    for (const auto& param : FItems)
        if (SameTextAscii(param->Name(), name))
            return param.get();
    return nullptr;
}

TParam& TParams::ParamByName(const QString& name) const
{
    TParam* param = FindParam(name);
    if (!param)
        DatabaseError(Format("Parameter '%s' not found", {name}));
    return *param;
}

void TParams::AssignValues(const TParams& source)
{
    // If source repeats a name, each copy lands on the same parameter here and the last one wins.
    for (const auto& item : source.FItems)
        if (TParam* param = FindParam(item->Name()))
            param->Assign(*item);
}

void TParams::Assign(const TParams& source)
{
    // Without this test, clearing the list would destroy the very items about to be copied.
    if (&source == this)
        return;
    FItems.clear();
    for (const auto& item : source.FItems) {
        auto param = std::make_unique<TParam>();
        param->Assign(*item);
        FItems.push_back(std::move(param));
    }
}
