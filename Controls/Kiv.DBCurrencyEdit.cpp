/*
 * Edits a field as a number with four decimals, so 12.5 shows as "12.5000". An emptied box clears
 * the field instead of storing 0.
 */
#include "Kiv.DBCurrencyEdit.h"

#include "Kiv.Data.Fields.h"

#include <QDoubleValidator>
#include <QLocale>

TKivDBCurrencyEdit::TKivDBCurrencyEdit(QWidget* parent) : TKivEdit(parent)
{
    auto* validator = new QDoubleValidator(this);
    validator->setDecimals(4);
    validator->setNotation(QDoubleValidator::StandardNotation);
    // The C locale matches the formatting and parsing below, so the decimal sign is a point on
    // every system.
    validator->setLocale(QLocale::c());
    setValidator(validator);
    FDataLink.OnDataChange = [this] {
        TField* field = Field();
        setText(field && !field->IsNull() ? QString::number(field->AsFloat(), 'f', 4) : QString());
        setReadOnly(!FDataLink.CanModify());
    };
    FDataLink.OnUpdateData = [this] {
        if (text().trimmed().isEmpty())
            Field()->Clear();
        else
            Field()->SetAsFloat(QLocale::c().toDouble(text().trimmed()));
    };
    // textEdited fires for typing but not for setText, so loading does not come here.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!FDataLink.Modified())
            FDataLink.OnDataChange();
    });
}
