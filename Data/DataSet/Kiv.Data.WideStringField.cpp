/*
 * Lets the string fields read from the data layer's active record and fall back to the base class
 * when there is none. Writes go through the base setter first, and an empty text is then marked as
 * present in the record. That mark is what the getters consult.
 */
#include "Kiv.Data.WideStringField.h"

#include "Kiv.DataSet.h"

namespace {

// The record of the field's data-layer dataset for the current state, or nullptr.
TDLRecData* RecordOf(const TField* field)
{
    return GetActiveRecData(field->DataSet());
}

int StoredSize(const TField* field)
{
    const TDLRecData* rec = RecordOf(field);
    return rec ? int(rec->GetRawData(field).size()) : 0;
}

} // namespace

// The stored size counts twice here: a base size of 20 with 15 stored gives max(20, 30) + 2 = 32.
// The wide field counts it once.
int TDLStringField::DataSize() const
{
    return std::max(TStringField::DataSize(), StoredSize(this) * 2) + 2;
}

QString TDLStringField::AsString() const
{
    // Once a record exists, it alone decides: without data the result is a null string, not the
    // base class's value.
    if (const TDLRecData* rec = RecordOf(this))
        return rec->GetHasData(this) ? rec->GetAsString(this) : QString();
    return TStringField::AsString();
}

void TDLStringField::SetAsString(const QString& value)
{
    TStringField::SetAsString(value);
    if (value.isEmpty())
        if (TDLRecData* rec = RecordOf(this))
            rec->SetHasData(this, true);
}

int TDLWideStringField::DataSize() const
{
    return std::max(TWideStringField::DataSize(), StoredSize(this)) + 2;
}

QString TDLWideStringField::AsString() const
{
    if (const TDLRecData* rec = RecordOf(this))
        return rec->GetHasData(this) ? rec->GetAsString(this) : QString();
    return TWideStringField::AsString();
}

// A nonzero Size() limits the text: with 3, "abcd" is stored as "abc". Zero means no limit.
void TDLWideStringField::SetAsString(const QString& value)
{
    // What is stored reads back as written: its emptiness is known without a read.
    const QString stored = Size() != 0 ? value.left(Size()) : value;
    TWideStringField::SetAsString(stored);
    if (stored.isEmpty())
        if (TDLRecData* rec = RecordOf(this))
            rec->SetHasData(this, true);
}
