// The link from one data-aware edit control to one field of a data source: it shows the
// field's value when the record or the field changes, and writes the control's value back
// into the field when the dataset posts. The record editor's controls share it.
#pragma once

#include "Kiv.Data.DataLink.h"

#include <QString>

#include <functional>

class TField;

class TKivFieldDataLink : public TDataLink
{
public:
    [[nodiscard]] const QString& FieldName() const { return FFieldName; }
    void SetFieldName(const QString& value);
    // The field of that name while the link is active, else null.
    [[nodiscard]] TField* Field() const;
    // Whether the control may change the field: an active link to a field that is not
    // read-only, on a dataset that can be modified.
    [[nodiscard]] bool CanModify() const;
    // The user changed the control: the dataset enters edit state and the value is written
    // at the post. False (nothing changes) when the field cannot be modified.
    bool Modified();

    std::function<void()> OnDataChange; // show the field's value
    std::function<void()> OnUpdateData; // write the control's value into the field

protected:
    void ActiveChanged() override { DataChange(); }
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void DataChange();

    QString FFieldName;
    bool FModified = false;
    bool FEntering = false; // Modified() is putting the dataset into edit state
};

// The part every data-aware edit control has: a data source, a field name and the link.
class TKivDBControl
{
public:
    [[nodiscard]] TDataSource* DataSource() const { return FDataLink.DataSource(); }
    void SetDataSource(TDataSource* value) { FDataLink.SetDataSource(value); }
    [[nodiscard]] const QString& DataField() const { return FDataLink.FieldName(); }
    void SetDataField(const QString& value) { FDataLink.SetFieldName(value); }
    [[nodiscard]] TField* Field() const { return FDataLink.Field(); }

protected:
    TKivDBControl() = default;
    ~TKivDBControl() = default;

    TKivFieldDataLink FDataLink;
};
