// The record editor's amount box over a numeric field: digits with a point, four decimals.
#pragma once

#include "Kiv.DBFieldLink.h"
#include "Kiv.Edit.h"

class TKivDBCurrencyEdit : public TKivEdit, public TKivDBControl
{
    Q_OBJECT

public:
    explicit TKivDBCurrencyEdit(QWidget* parent = nullptr);
};
