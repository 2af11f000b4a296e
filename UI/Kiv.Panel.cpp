#include "Kiv.Panel.h"

TKivPanel::TKivPanel(QWidget* parent) : QFrame(parent), TDockControl(static_cast<QWidget&>(*this))
{
    // No frame and no filled background: the parent's background, children included,
    // is what shows between the panel's own children.
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
}

TKivPanel::~TKivPanel() = default;
