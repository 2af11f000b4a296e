#include "Kiv.Edit.h"

#include <QPalette>

TKivEdit::TKivEdit(QWidget* parent) : QLineEdit(parent), TDockControl(static_cast<QWidget&>(*this))
{
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (FOnChange.Assigned())
            FOnChange(this);
    });
}

TKivEdit::~TKivEdit() = default;

void TKivEdit::SetText(const QString& value)
{
    if (value != text())
        setText(value);
}

TColor TextBackground(const QWidget& control)
{
    return QColorToTColor(control.palette().color(QPalette::Base));
}

void SetTextBackground(QWidget& control, TColor value)
{
    QPalette colors = control.palette();
    colors.setColor(QPalette::Base, TColorToQColor(value));
    control.setPalette(colors);
}

TColor TKivEdit::Color() const
{
    return TextBackground(*this);
}

void TKivEdit::SetColor(TColor value)
{
    SetTextBackground(*this, value);
}
