/*
 * Implements the host window: its first size, its Selected state, its modal run and the sizing of
 * its borderless form. Activation events feed SetSelected, ShowModal ties the form to an owner
 * window before exec, and Execute adds the deletion.
 */
#include "Kiv.UI.ViewForm.Vcl.h"

#include "Kiv.UI.UxGuide.Intf.h"

#include "Kiv.System.Services.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

// Base units of 7 and 15 give 350 by 75; with a 0 in either, a 1920 by 1080 screen gives 1536 by
// 864.
QSize ViewFormDefaultSize(int horzBaseUnits, int vertBaseUnits, const QSize& screen)
{
    if (horzBaseUnits > 0 && vertBaseUnits > 0)
        return {50 * horzBaseUnits, 5 * vertBaseUnits};
    return {screen.width() * 4 / 5, screen.height() * 4 / 5};
}

TViewForm::TViewForm(QWidget* parent) : TKivForm(parent)
{
    setObjectName(QStringLiteral("ViewForm"));
    int h = 0;
    int v = 0;
    if (const auto guide = FindService<IUxGuide>(); guide && guide->GetMainForm()) {
        h = guide->GetHorzBaseUnits();
        v = guide->GetVertBaseUnits();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the size passed is Qt's invalid -1 by -1, which integer division turns into
    // 0 by 0.
    resize(ViewFormDefaultSize(h, v, screen ? screen->size() : QSize()));
}

TViewForm::~TViewForm() = default;

void TViewForm::SetHideBorder(bool value)
{
    if (FHideBorder == value)
        return;
    FHideBorder = value;
    // Qt hides a window whose flags change, so a form already on screen needs showing again.
    setWindowFlag(Qt::FramelessWindowHint, value);
}

void TViewForm::SetSelected(bool value)
{
    if (FSelected == value)
        return;
    FSelected = value;
    if (FOnSelectedChanged.Assigned())
        FOnSelectedChanged(this);
}

int TViewForm::Execute()
{
    const int result = ShowModal();
    delete this;
    return result;
}

int TViewForm::ShowModal()
{
    QWidget* owner = QApplication::activeWindow();
    if (!owner || owner == this)
        owner = ApplicationMainForm();
    if (!parentWidget() && owner && owner != this && owner->windowHandle()) {
        // Forces the native window into being; until then windowHandle() may be null.
        winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    return exec();
}

bool TViewForm::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        SetSelected(true);
    else if (event->type() == QEvent::WindowDeactivate)
        SetSelected(false);
    return TKivForm::event(event);
}

void TViewForm::mousePressEvent(QMouseEvent* event)
{
    const int band = property("KivResizeBandWidth").toInt();
    const QPoint point = event->position().toPoint();
    if (FHideBorder && windowHandle() && event->button() == Qt::LeftButton &&
        IsPointInResizeBand(rect(), point, band)) {
        // With a band of 6 on a 400 by 300 form, a press at (2, 297) sets left and bottom, so that
        // corner sizes both ways.
        Qt::Edges edges;
        if (point.x() < band)
            edges |= Qt::LeftEdge;
        if (point.x() >= width() - band)
            edges |= Qt::RightEdge;
        if (point.y() >= height() - band)
            edges |= Qt::BottomEdge;
        if (windowHandle()->startSystemResize(edges)) {
            event->accept();
            return;
        }
    }
    TKivForm::mousePressEvent(event);
}
