// The record editor's one-line text box over a field: the field's text, typed changes
// written back at the post.
#pragma once

#include "Kiv.DBFieldLink.h"
#include "Kiv.Edit.h"

class TKivDBTextEdit : public TKivEdit, public TKivDBControl
{
    Q_OBJECT

public:
    explicit TKivDBTextEdit(QWidget* parent = nullptr);
};
