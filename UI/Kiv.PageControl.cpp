/*
 * Paints the tabs through a clip chosen by a process-wide hook and keeps tab captions in step with
 * page titles. At each paint the bar asks the hook for a painter for its style, and without one
 * QTabBar paints as usual. The rounded painter reads the shared radius each time it makes a clip,
 * so a new radius takes effect at the next paint; setting the radius or the hook asks for no
 * repaint itself.
 */
#include "Kiv.PageControl.h"

#include "Kiv.UI.Scaling.h"

#include <QEvent>
#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabWidget>

namespace {

int FTabCornerRadius = 0;

// The hook is built on the first call, so code that runs during static initialisation can already
// set or read it.
TTabPainterClassHook& PainterHook()
{
    static TTabPainterClassHook hook;
    return hook;
}

} // namespace

TKivTabPainter::~TKivTabPainter() = default;

QPainterPath TKivRoundedTabPainter::RoundedTabClip(const QRect& bounds, QTabBar::Shape shape, int radius)
{
    QPainterPath path;
    if (bounds.isEmpty())
        return path;
    if (2 * radius <= 0) {
        path.addRect(bounds);
        return path;
    }
    // The page side is pushed out so that its rounded corners fall outside the tab. With radius 4,
    // a north tab with rows 0 to 19 gets its bottom moved to 27: the lower arcs lie below the tab
    // and only the upper corners are cut.
    const int extent = 2 * radius;
    QRect extended = bounds;
    switch (shape) {
    case QTabBar::RoundedNorth:
    case QTabBar::TriangularNorth:
        extended.setBottom(bounds.bottom() + extent);
        break;
    case QTabBar::RoundedSouth:
    case QTabBar::TriangularSouth:
        extended.setTop(bounds.top() - extent);
        break;
    case QTabBar::RoundedWest:
    case QTabBar::TriangularWest:
        extended.setRight(bounds.right() + extent);
        break;
    case QTabBar::RoundedEast:
    case QTabBar::TriangularEast:
        extended.setLeft(bounds.left() - extent);
        break;
    }
    path.addRoundedRect(QRectF(extended), radius, radius);
    return path;
}

QPainterPath TKivRoundedTabPainter::TabClip(const QRect& bounds, QTabBar::Shape shape) const
{
    return RoundedTabClip(bounds, shape, ScaleValue(FTabCornerRadius));
}

const TKivRoundedTabPainter* TKivRoundedTabPainter::Instance()
{
    static const TKivRoundedTabPainter painter;
    return &painter;
}

int TabCornerRadius()
{
    return FTabCornerRadius;
}

void SetTabCornerRadius(int value)
{
    FTabCornerRadius = value;
}

const TTabPainterClassHook& TabPainterClassHook()
{
    return PainterHook();
}

void SetTabPainterClassHook(TTabPainterClassHook hook)
{
    PainterHook() = std::move(hook);
}

TKivTabBar::TKivTabBar(QWidget* parent) : QTabBar(parent) {}

const TKivTabPainter* TKivTabBar::Painter() const
{
    const TTabPainterClassHook& hook = TabPainterClassHook();
    return hook ? hook(style()) : nullptr;
}

void TKivTabBar::paintEvent(QPaintEvent* event)
{
    const TKivTabPainter* painter = Painter();
    if (!painter) {
        QTabBar::paintEvent(event);
        return;
    }
    QStylePainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The current tab last, so it overlaps its neighbours as the style expects.
    const auto paintTab = [&](int index) {
        QStyleOptionTab option;
        initStyleOption(&option, index);
        const QPainterPath clip = painter->TabClip(option.rect, shape());
        // The saved state is restored after each tab; otherwise one tab's clip would still apply
        // while the next is drawn.
        p.save();
        if (!clip.isEmpty())
            p.setClipPath(clip);
        p.drawControl(QStyle::CE_TabBarTab, option);
        p.restore();
    };
    for (int i = 0; i < count(); ++i)
        if (i != currentIndex())
            paintTab(i);
    if (currentIndex() >= 0)
        paintTab(currentIndex());
}

TKivPageControl::TKivPageControl(QWidget* parent)
    : QTabWidget(parent), TDockControl(static_cast<QWidget&>(*this))
{
    // Qt wants the bar replaced before any tab is added. TabBar() also relies on this line, as its
    // cast is unchecked.
    setTabBar(new TKivTabBar(this));
}

TKivPageControl::~TKivPageControl() = default;

TKivTabSheet* TKivPageControl::AddTab(const QString& caption)
{
    auto* sheet = new TKivTabSheet(this);
    // This moves the sheet into the tab widget's inner stack, so the page's direct parent is no
    // longer the control.
    addTab(sheet, caption);
    return sheet;
}

TKivTabBar* TKivPageControl::TabBar() const
{
    return static_cast<TKivTabBar*>(tabBar());
}

bool TKivTabSheet::event(QEvent* event)
{
    if (event->type() == QEvent::WindowTitleChange)
        // The page sits in the tab widget's stack; its tab is found from the tab widget.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* pages = qobject_cast<QTabWidget*>(up)) {
                // Only the nearest tab widget is asked, so a title change inside nested page
                // controls never renames an outer tab. An index of -1 means the sheet is not one
                // of its pages.
                if (const int index = pages->indexOf(this); index >= 0)
                    pages->setTabText(index, windowTitle());
                break;
            }
    return QWidget::event(event);
}
