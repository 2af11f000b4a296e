// The record editor's multi-line text box over a text field.
#pragma once

#include "Kiv.DBFieldLink.h"
#include "Kiv.RichEdit.h"

class TKivDBRichEdit : public TKivRichEdit, public TKivDBControl
{
    Q_OBJECT

public:
    explicit TKivDBRichEdit(QWidget* parent = nullptr);
};
