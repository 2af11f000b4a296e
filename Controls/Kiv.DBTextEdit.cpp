/*
 * Copies text between box and field through the link's two callbacks.
 */
#include "Kiv.DBTextEdit.h"

#include "Kiv.Data.Fields.h"

TKivDBTextEdit::TKivDBTextEdit(QWidget* parent) : TKivEdit(parent)
{
    FDataLink.OnDataChange = [this] {
        TField* field = Field();
        setText(field ? field->Text() : QString());
        setReadOnly(!FDataLink.CanModify());
    };
    FDataLink.OnUpdateData = [this] { Field()->SetText(text()); };
    // Unlike textChanged, textEdited stays silent on setText, so loading needs no signal blocker.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!FDataLink.Modified())
            FDataLink.OnDataChange();
    });
}
