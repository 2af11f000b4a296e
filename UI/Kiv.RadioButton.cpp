/*
 * Builds a radio button without a filled background and connects its events.
 */
#include "Kiv.RadioButton.h"

TKivRadioButton::TKivRadioButton(QWidget* parent)
    : QRadioButton(parent), TDockControl(static_cast<QWidget&>(*this))
{
    setAutoFillBackground(false);
    ConnectEvents(*this, this);
}

TKivRadioButton::~TKivRadioButton() = default;
