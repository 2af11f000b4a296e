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

QColor TextBackground(const QWidget& control)
{
    return control.palette().color(QPalette::Base);
}

void SetTextBackground(QWidget& control, const QColor& value)
{
    QPalette colors = control.palette();
    colors.setColor(QPalette::Base, value);
    control.setPalette(colors);
}

QColor TKivEdit::Color() const
{
    return TextBackground(*this);
}

void TKivEdit::SetColor(const QColor& value)
{
    SetTextBackground(*this, value);
}
