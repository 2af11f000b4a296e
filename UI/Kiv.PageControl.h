// The page control of the main window, the option pages and the tool dialogs. Under the
// program's own skins its tabs are painted through a clip with rounded free corners; with
// no painter hook set, the tabs are painted exactly as the style paints them.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.SysUtils.h"

#include <QPainterPath>
#include <QRect>
#include <QTabBar>
#include <QTabWidget>

#include <functional>

class QStyle;

// A page of a page control. Its caption is its tab's text, so a view bound to the page's
// window title names its tab.
class TKivTabSheet : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

public:
    explicit TKivTabSheet(QWidget* parent = nullptr) : QWidget(parent) {}

    [[nodiscard]] QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& value) { setWindowTitle(value); }

protected:
    bool event(QEvent* event) override;
};

// Chooses the region a tab's painting is clipped to.
class TKivTabPainter
{
public:
    virtual ~TKivTabPainter();
    // The clip of a tab with the given bounds on a bar of the given shape; an empty path
    // clips nothing.
    [[nodiscard]] virtual QPainterPath TabClip(const QRect& bounds, QTabBar::Shape shape) const = 0;
};

// Rounds the corners of a tab that do not touch its page: the bounds are extended by twice
// the radius towards the page, and the region is that rectangle with corner ellipses of
// twice the radius. A radius of 0, or empty bounds, gives the plain bounds.
class TKivRoundedTabPainter : public TKivTabPainter
{
public:
    [[nodiscard]] QPainterPath TabClip(const QRect& bounds, QTabBar::Shape shape) const override;
    [[nodiscard]] static QPainterPath RoundedTabClip(const QRect& bounds, QTabBar::Shape shape, int radius);
    // The one instance the skins hand out.
    [[nodiscard]] static const TKivRoundedTabPainter* Instance();
};

// Process-wide, set by the skins at start-up and cleared at shut-down; main thread.
// TabCornerRadius is in pixels at 100 % and scaled to the screen when used.
[[nodiscard]] int TabCornerRadius();
void SetTabCornerRadius(int value);
// Answers the painter for a style, or null for the style's own painting.
using TTabPainterClassHook = std::function<const TKivTabPainter*(const QStyle* style)>;
[[nodiscard]] const TTabPainterClassHook& TabPainterClassHook();
void SetTabPainterClassHook(TTabPainterClassHook hook);

// The tab bar of TKivPageControl: each tab painted through the chosen painter's clip.
class TKivTabBar : public QTabBar
{
    Q_OBJECT

public:
    explicit TKivTabBar(QWidget* parent = nullptr);

    // The hook's painter for this bar's style; null without a hook or when it declines.
    [[nodiscard]] const TKivTabPainter* Painter() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class TKivPageControl : public QTabWidget, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(int TabIndex READ TabIndex WRITE SetTabIndex)

public:
    explicit TKivPageControl(QWidget* parent = nullptr);
    ~TKivPageControl() override;

    // A new page owned by the control, with that caption, after the last page.
    TKivTabSheet* AddTab(const QString& caption);
    [[nodiscard]] TKivTabBar* TabBar() const;

    // The active page's index, -1 without pages.
    [[nodiscard]] int TabIndex() const { return currentIndex(); }
    void SetTabIndex(int value) { setCurrentIndex(value); }
};
