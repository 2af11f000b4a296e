#include "Kiv.SpinEdit.h"

#include <limits>

TKivSpinEdit::TKivSpinEdit(QWidget* parent)
    : QSpinBox(parent), TDockControl(static_cast<QWidget&>(*this)),
      TTextBoxProperties(static_cast<QWidget&>(*this))
{
    // Unlimited until a range is set: Qt would clamp to 0..99.
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    connect(this, &QSpinBox::valueChanged, this, [this] { Changed(this); });
}

TKivSpinEdit::~TKivSpinEdit() = default;
