/*
 * Loads the field's text as plain text, empty without a field, and writes it back when the link
 * asks.
 */
#include "Kiv.DBRichEdit.h"

#include "Kiv.Data.Fields.h"

TKivDBRichEdit::TKivDBRichEdit(QWidget* parent) : TKivRichEdit(parent)
{
    FDataLink.OnDataChange = [this] {
        TField* field = Field();
        // setPlainText emits textChanged; unblocked, each load would re-enter the handler below.
        const QSignalBlocker quiet(this);
        setPlainText(field ? field->AsString() : QString());
        setReadOnly(!FDataLink.CanModify());
    };
    FDataLink.OnUpdateData = [this] { Field()->SetAsString(toPlainText()); };
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (!FDataLink.Modified())
            FDataLink.OnDataChange();
    });
}
