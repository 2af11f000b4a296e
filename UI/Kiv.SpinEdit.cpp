#include "Kiv.SpinEdit.h"

#include "Kiv.Edit.h"

#include <limits>

TKivSpinEdit::TKivSpinEdit(QWidget* parent) : QSpinBox(parent), TDockControl(static_cast<QWidget&>(*this))
{
    // No range until one is set, like the spin edits views expect.
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    connect(this, &QSpinBox::valueChanged, this, [this] {
        if (FOnChange.Assigned())
            FOnChange(this);
    });
}

TKivSpinEdit::~TKivSpinEdit() = default;

TColor TKivSpinEdit::Color() const
{
    return TextBackground(*this);
}

void TKivSpinEdit::SetColor(TColor value)
{
    SetTextBackground(*this, value);
}
