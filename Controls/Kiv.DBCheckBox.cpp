/*
 * Shows a field as a check box and writes the state back through the link's callbacks.
 */
#include "Kiv.DBCheckBox.h"

#include "Kiv.Data.Fields.h"

TKivDBCheckBox::TKivDBCheckBox(QWidget* parent) : TKivCheckBox(parent)
{
    FDataLink.OnDataChange = [this] {
        TField* field = Field();
        // Loading a record must not emit toggled as if the user had clicked.
        const QSignalBlocker quiet(this);
        setChecked(field && !field->IsNull() && field->AsBoolean());
        setEnabled(FDataLink.CanModify());
    };
    FDataLink.OnUpdateData = [this] { Field()->SetAsBoolean(isChecked()); };
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!FDataLink.Modified())
            FDataLink.OnDataChange();
    });
}
