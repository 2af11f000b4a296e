/*
 * Wraps a vertical scroll bar behind plain getters and setters and turns its signals and focus
 * events into callbacks. The parent widget owns the bar and the wrapper only observes it, so the
 * other methods may be called only while the bar exists.
 */
#include "Kiv.SynProposalScrollBar.h"

#include "Kiv.System.StringBuilder.h"

#include <QEvent>

namespace {

// Calls a handler when the bar receives the focus.
class TEnterFilter : public QObject
{
public:
    TEnterFilter(QObject* parent, std::function<void()> handler)
        : QObject(parent), FHandler(std::move(handler))
    {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && FHandler)
            FHandler();
        // The base class returns false, so the bar still receives the event.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> FHandler;
};

} // namespace

TKivProposalScrollBar::TKivProposalScrollBar(QWidget* parent) : FBar(new QScrollBar(Qt::Vertical, parent))
{
    FBar->setFocusPolicy(Qt::NoFocus);
}

bool TKivProposalScrollBar::Enabled() const
{
    return FBar->isEnabled();
}

void TKivProposalScrollBar::SetEnabled(bool value)
{
    FBar->setEnabled(value);
}

int TKivProposalScrollBar::Max() const
{
    return FBar->maximum();
}

void TKivProposalScrollBar::SetMax(int value)
{
    FBar->setMaximum(value);
}

int TKivProposalScrollBar::Position() const
{
    return FBar->value();
}

void TKivProposalScrollBar::SetPosition(int value)
{
    FBar->setValue(value);
}

int TKivProposalScrollBar::Width() const
{
    return FBar->width();
}

void TKivProposalScrollBar::SetHeight(int value)
{
    FBar->resize(FBar->width(), value);
}

void TKivProposalScrollBar::SetKind(Qt::Orientation value)
{
    FBar->setOrientation(value);
}

// Writes the same page step as SetPageSize, so the later call wins. Outside the range, as with 0
// or 32768, it throws before the bar is touched.
void TKivProposalScrollBar::SetLargeChange(int value)
{
    if (value < 1 || value > 32767)
        throw ERangeError(QStringLiteral("Range check error"));
    FBar->setPageStep(value);
}

void TKivProposalScrollBar::SetLeft(int value)
{
    FBar->move(value, FBar->y());
}

void TKivProposalScrollBar::SetPageSize(int value)
{
    FBar->setPageStep(value);
}

void TKivProposalScrollBar::SetTop(int value)
{
    FBar->move(FBar->x(), value);
}

void TKivProposalScrollBar::SetVisible(bool value)
{
    FBar->setVisible(value);
}

void TKivProposalScrollBar::SetOnChange(std::function<void()> handler)
{
    // Changes made by code are reported too: at position 50, SetMax(20) pulls the value down to 20
    // and calls the handler.
    QObject::connect(FBar, &QScrollBar::valueChanged, FBar, [handler = std::move(handler)](int) {
        if (handler)
            handler();
    });
}

void TKivProposalScrollBar::SetOnEnter(std::function<void()> handler)
{
    FBar->installEventFilter(new TEnterFilter(FBar, std::move(handler)));
}

void TKivProposalScrollBar::SetOnScroll(std::function<void(int)> handler)
{
    // The signal comes before the new value is taken over, so Position still returns the old value
    // inside the handler.
    QObject::connect(FBar, &QScrollBar::actionTriggered, FBar, [handler = std::move(handler)](int action) {
        if (handler)
            handler(action);
    });
}
