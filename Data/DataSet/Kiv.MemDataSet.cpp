/*
 * Plugs the memory record store into the dataset and builds field definitions from the dataset's
 * own fields.
 */
#include "Kiv.MemDataSet.h"

TDLMemDataSet::TDLMemDataSet() = default;

TDLMemDataSet::~TDLMemDataSet()
{
    // Closed here because virtual calls no longer reach this class's overrides once the base
    // destructor runs.
    Close();
}

void TDLMemDataSet::CreateDataSet()
{
    AddFieldDefsFromFields();
}

TDLMemDataSetData* TDLMemDataSet::MemData() const
{
    // Unchecked cast: relies on CreateDataSetData making the store.
    return static_cast<TDLMemDataSetData*>(Store());
}

TOwned<TDLDataSetData> TDLMemDataSet::CreateDataSetData()
{
    return MakeOwned<TDLMemDataSetData>(this);
}

void TDLMemDataSet::InternalRefresh()
{
    CheckActive();
}

void TDLMemDataSet::InternalInitFieldDefs()
{
    // Existing definitions win, so repeated calls add no duplicates.
    if (FieldDefs().Count() == 0)
        AddFieldDefsFromFields();
}

void TDLMemDataSet::AddFieldDefsFromFields()
{
    for (int i = 0; i < FieldCount(); ++i) {
        const TField* field = Fields(i);
        FieldDefs().Add(field->FieldName(), field->DataType(), field->Size(), field->Required());
    }
}
