#include "Kiv.RadioButton.h"

TKivRadioButton::TKivRadioButton(QWidget* parent)
    : QRadioButton(parent), TDockControl(static_cast<QWidget&>(*this))
{
    setAutoFillBackground(false);
    connect(this, &QRadioButton::toggled, this, [this] {
        if (FOnChange.Assigned())
            FOnChange(this);
    });
    connect(this, &QRadioButton::clicked, this, [this] {
        if (FOnClick.Assigned())
            FOnClick(this);
    });
}

TKivRadioButton::~TKivRadioButton() = default;
