/*
 * Sets up the scroll bar's docking base and adds nothing else.
 */
#include "Kiv.ScrollBar.h"

TKivScrollBar::TKivScrollBar(QWidget* parent) : QScrollBar(parent), TDockControl(static_cast<QWidget&>(*this))
{}

TKivScrollBar::~TKivScrollBar() = default;
