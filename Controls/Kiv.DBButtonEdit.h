// The record editor's text box with a button at its end (a picker the editor opens).
#pragma once

#include "Kiv.DBFieldLink.h"
#include "Kiv.Edit.h"

#include <functional>

class QAction;

class TKivDBButtonEdit : public TKivEdit, public TKivDBControl
{
    Q_OBJECT

public:
    explicit TKivDBButtonEdit(QWidget* parent = nullptr);

    [[nodiscard]] QAction* Button() const { return FButton; }
    std::function<void(TKivDBButtonEdit* sender)> OnButtonClick;

private:
    QAction* FButton; // child
};
