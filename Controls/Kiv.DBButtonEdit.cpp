/*
 * Ties a text box with a trailing button to a database field: the link's callbacks load the field
 * into the box and write it back.
 */
#include "Kiv.DBButtonEdit.h"

#include "Kiv.Data.Fields.h"

#include <QAction>

TKivDBButtonEdit::TKivDBButtonEdit(QWidget* parent)
    : TKivEdit(parent), FButton(new QAction(QStringLiteral("..."), this))
{
    addAction(FButton, QLineEdit::TrailingPosition);
    connect(FButton, &QAction::triggered, this, [this] {
        if (OnButtonClick)
            OnButtonClick(this);
    });
    FDataLink.OnDataChange = [this] {
        TField* field = Field();
        setText(field ? field->Text() : QString());
        setReadOnly(!FDataLink.CanModify());
    };
    FDataLink.OnUpdateData = [this] { Field()->SetText(text()); };
    connect(this, &QLineEdit::textChanged, this, [this](const QString& value) {
        TField* field = Field();
        // Loading a record also fires textChanged, but then the text equals the field's and
        // nothing happens.
        if (field && value != field->Text() && !FDataLink.Modified())
            FDataLink.OnDataChange();
    });
}
