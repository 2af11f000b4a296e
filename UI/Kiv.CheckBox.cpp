/*
 * Forwards a checkable button's toggled and clicked signals to two assignable events. The handlers
 * are looked up at each signal, so they may be set or replaced after construction.
 */
#include "Kiv.CheckBox.h"

void TCheckEvents::ConnectEvents(QAbstractButton& button, TObject* sender)
{
    QObject::connect(&button, &QAbstractButton::toggled, &button, [this, sender] {
        if (FOnChange.Assigned())
            FOnChange(sender);
    });
    QObject::connect(&button, &QAbstractButton::clicked, &button, [this, sender] {
        if (FOnClick.Assigned())
            FOnClick(sender);
    });
}

TKivCheckBox::TKivCheckBox(QWidget* parent) : QCheckBox(parent), TDockControl(static_cast<QWidget&>(*this))
{
    ConnectEvents(*this, this);
}

TKivCheckBox::~TKivCheckBox() = default;
