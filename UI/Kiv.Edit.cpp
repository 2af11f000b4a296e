/*
 * Keeps the background colour in the widget's palette and forwards Qt's textChanged to OnChange
 * when a handler is assigned.
 */
#include "Kiv.Edit.h"

#include <QPalette>

TColor TTextBoxProperties::Color() const
{
    return QColorToTColor(FSelf.palette().color(QPalette::Base));
}

void TTextBoxProperties::SetColor(TColor value)
{
    QPalette colors = FSelf.palette();
    colors.setColor(QPalette::Base, TColorToQColor(value));
    FSelf.setPalette(colors);
}

void TTextBoxProperties::Changed(TObject* sender) const
{
    if (FOnChange.Assigned())
        FOnChange(sender);
}

TKivEdit::TKivEdit(QWidget* parent)
    : QLineEdit(parent), TDockControl(static_cast<QWidget&>(*this)),
      TTextBoxProperties(static_cast<QWidget&>(*this))
{
    connect(this, &QLineEdit::textChanged, this, [this] { Changed(this); });
}

TKivEdit::~TKivEdit() = default;

void TKivEdit::SetText(const QString& value)
{
    // QLineEdit's setText drops the undo history and moves the cursor even for an equal text,
    // hence the check.
    if (value != text())
        setText(value);
}
