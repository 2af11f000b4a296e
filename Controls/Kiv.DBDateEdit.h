// The record editor's date and time boxes over date-time fields, in the program's fixed
// forms whatever the locale.
#pragma once

#include "Kiv.DBFieldLink.h"

#include <QDateEdit>
#include <QTimeEdit>

class TKivDBDateEdit : public QDateEdit, public TObject, public TKivDBControl
{
    Q_OBJECT

public:
    explicit TKivDBDateEdit(QWidget* parent = nullptr);
};

class TKivDBTimeEdit : public QTimeEdit, public TObject, public TKivDBControl
{
    Q_OBJECT

public:
    explicit TKivDBTimeEdit(QWidget* parent = nullptr);
};
