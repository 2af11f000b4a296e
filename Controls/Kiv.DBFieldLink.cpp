/*
 * Keeps one control and one field in step. A new record, field name or active state ends in
 * DataChange, which has the control show the field; a change by the user goes through Modified,
 * which sets the flag that UpdateData needs before it writes back.
 */
#include "Kiv.DBFieldLink.h"

#include "Kiv.Data.DataSet.h"
#include "Kiv.Data.Fields.h"

void TKivFieldDataLink::SetFieldName(const QString& value)
{
    if (value == FFieldName)
        return;
    FFieldName = value;
    DataChange();
}

TField* TKivFieldDataLink::Field() const
{
    TDataSet* ds = Active() ? DataSet() : nullptr;
    return ds && !FFieldName.isEmpty() ? ds->FindField(FFieldName) : nullptr;
}

bool TKivFieldDataLink::CanModify() const
{
    TField* field = Field();
    return field && !field->ReadOnly() && !ReadOnly() && DataSet()->CanModify();
}

bool TKivFieldDataLink::Modified()
{
    if (!CanModify())
        return false;
    TDataSet* ds = DataSet();
    if (ds->State() != dsEdit && ds->State() != dsInsert) {
        // Entering edit state announces the record again; the control keeps what the user
        // has just typed.
        FEntering = true;
        try {
            ds->Edit();
        } catch (...) {
            // A refused edit must not leave the flag set, or later record changes would no longer
            // reach the control.
            FEntering = false;
            throw;
        }
        FEntering = false;
    }
    FModified = true;
    return true;
}

void TKivFieldDataLink::RecordChanged(TField* field)
{
    if (!field || field == Field())
        DataChange();
}

void TKivFieldDataLink::UpdateData()
{
    if (!FModified)
        return;
    FModified = false;
    if (OnUpdateData && Field())
        OnUpdateData();
}

void TKivFieldDataLink::DataChange()
{
    if (FEntering)
        return;
    // The control is about to show the field's value, so nothing typed before remains to be
    // written at the post.
    FModified = false;
    if (OnDataChange)
        OnDataChange();
}
