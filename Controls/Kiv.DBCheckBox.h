// The record editor's check box over a Boolean field; NULL shows unchecked.
#pragma once

#include "Kiv.CheckBox.h"
#include "Kiv.DBFieldLink.h"

class TKivDBCheckBox : public TKivCheckBox, public TKivDBControl
{
    Q_OBJECT

public:
    explicit TKivDBCheckBox(QWidget* parent = nullptr);
};
