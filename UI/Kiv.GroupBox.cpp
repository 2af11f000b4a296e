/*
 * Fits the box to its contents when AutoSize is switched on, and reports a resize to OnResize
 * after QGroupBox has handled it.
 */
#include "Kiv.GroupBox.h"

TKivGroupBox::TKivGroupBox(QWidget* parent) : QGroupBox(parent), TDockControl(static_cast<QWidget&>(*this)) {}

TKivGroupBox::~TKivGroupBox() = default;

void TKivGroupBox::SetAutoSize(bool value)
{
    FAutoSize = value;
    if (value)
        adjustSize();
}

void TKivGroupBox::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    if (FOnResize.Assigned())
        FOnResize(this);
}
