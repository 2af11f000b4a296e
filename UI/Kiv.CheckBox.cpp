#include "Kiv.CheckBox.h"

TKivCheckBox::TKivCheckBox(QWidget* parent) : QCheckBox(parent), TDockControl(static_cast<QWidget&>(*this))
{
    connect(this, &QCheckBox::toggled, this, [this] {
        if (FOnChange.Assigned())
            FOnChange(this);
    });
    connect(this, &QCheckBox::clicked, this, [this] {
        if (FOnClick.Assigned())
            FOnClick(this);
    });
}

TKivCheckBox::~TKivCheckBox() = default;
