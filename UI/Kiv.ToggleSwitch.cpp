/*
 * Draws a two-state switch and sizes it from the font. SwitchSize gives the track, SwitchRect
 * places it in the control and ThumbBounds places the thumb in the track. sizeHint and paintEvent
 * share these helpers along with ContentOffset and TextGap, so a change to the layout in one has
 * to be matched in the other. The colour helpers are static and work from the palette and flags
 * passed in, with BlendPercent doing the mixing.
 */
#include "Kiv.ToggleSwitch.h"

#include "Kiv.UI.Scaling.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

// QAbstractButton is the first base, so the widget is already constructed when TDockControl
// receives the reference to it.
TKivToggleSwitch::TKivToggleSwitch(QWidget* parent)
    : QAbstractButton(parent), TDockControl(static_cast<QWidget&>(*this))
{
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    // Connected to toggled because clicked would miss changes made through SetChecked.
    connect(this, &QAbstractButton::toggled, this, [this] {
        if (FOnClick.Assigned())
            FOnClick(this);
    });
}

TKivToggleSwitch::~TKivToggleSwitch() = default;

QSize TKivToggleSwitch::SwitchSize(const QFont& font)
{
    const int height = QFontMetrics(font).height();
    return {MulDiv(height, 9, 5), height};
}

QRect TKivToggleSwitch::ThumbBounds(const QRect& s, TCheckBoxState state, int delta)
{
    const int height = s.height();
    // Height 25 gives 2.5, which rounds to the even 2; height 4 gives 0, raised to 1.
    const int margin = std::max(int(std::nearbyint(height / 10.0)), 1);
    const int d = height - 2 * margin;
    // Centring already gives the grayed position and the vertical place for all states; the other
    // cases only move the left edge. For a 36 x 20 track at left 1, margin is 2 and d is 16, so
    // the thumb's left is 3 unchecked, 11 grayed and 19 checked.
    QRect thumb(s.left() + (s.width() - d) / 2, s.top() + (height - d) / 2, d, d);
    // s.left() + s.width() is the first pixel past the track.
    switch (state) {
    case cbUnchecked:
        thumb.moveLeft(s.left() + margin + delta);
        break;
    case cbChecked:
        thumb.moveLeft(s.left() + s.width() - margin - d - delta);
        break;
    case cbGrayed:
        break;
    }
    return thumb;
}

QColor TKivToggleSwitch::BlendPercent(const QColor& a, const QColor& b, int percent)
{
    const auto channel = [percent](int x, int y) {
        // The terms are rounded apart, so their sum can pass 255: for 255 and 255 at 70 percent
        // they are 178.5 and 76.5, and rounding both up makes 256.
        return std::min(255, MulDiv(x, percent, 100) + MulDiv(y, 100 - percent, 100));
    };
    return {channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue())};
}

QColor TKivToggleSwitch::TrackColor(const QPalette& palette, bool checked, bool enabled)
{
    // The Active group is read even for a disabled switch; the dimming comes from the blend below
    // alone.
    const QColor control = palette.color(QPalette::Active, QPalette::Button);
    const QColor color = checked ? QColor(53, 132, 228)
                                 : BlendPercent(control, palette.color(QPalette::Active, QPalette::Text), 70);
    return enabled ? color : BlendPercent(color, control, 45);
}

QColor TKivToggleSwitch::ThumbColor(const QPalette& palette, bool enabled)
{
    return enabled ? QColor(Qt::white)
                   : BlendPercent(Qt::white, palette.color(QPalette::Active, QPalette::Button), 45);
}

QColor TKivToggleSwitch::ThumbOutlineColor(const QColor& thumb, const QColor& track)
{
    return BlendPercent(thumb, track, 80);
}

QMargins TKivToggleSwitch::ContentOffset()
{
    return {ScaleValue(1), 0, ScaleValue(1), 0};
}

int TKivToggleSwitch::TextGap()
{
    return ScaleValue(6);
}

int TKivToggleSwitch::NaturalWidth() const
{
    const QMargins offset = ContentOffset();
    int width = offset.left() + offset.right() + SwitchSize(font()).width();
    if (!text().isEmpty())
        width += TextGap() + fontMetrics().horizontalAdvance(text());
    return width;
}

QRect TKivToggleSwitch::SwitchRect() const
{
    const QSize size = SwitchSize(font());
    // In a control lower than the switch the top goes negative and both ends are cut: height 10
    // with a switch of 20 gives -5.
    return {ContentOffset().left(), (height() - size.height()) / 2, size.width(), size.height()};
}

void TKivToggleSwitch::SetCaption(const QString& value)
{
    setText(value);
    updateGeometry();
}

QSize TKivToggleSwitch::sizeHint() const
{
    return {NaturalWidth(), std::max(SwitchSize(font()).height(), fontMetrics().height())};
}

bool TKivToggleSwitch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void TKivToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const QRect s = SwitchRect();
    // QRect::right() is the last pixel inside, hence the + 1: left 1 and width 36 give right 36,
    // and the gap starts at 37.
    const QRect textRect(s.right() + 1 + TextGap(), 0, width() - s.right() - 1 - TextGap(), height());
    if (!text().isEmpty()) {
        painter.setPen(palette().color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }

    const QColor track = TrackColor(palette(), isChecked(), enabled);
    const qreal h = s.height();
    QPainterPath path;
    // Angles run counter-clockwise from three o'clock: the left arc goes from top to bottom, arcTo
    // then adds the lower edge by itself, the right arc climbs back to the top, and closing the
    // path draws the upper edge.
    path.arcMoveTo(QRectF(s.left(), s.top(), h, h), 90);
    path.arcTo(QRectF(s.left(), s.top(), h, h), 90, 180);
    path.arcTo(QRectF(s.left() + s.width() - h, s.top(), h, h), 270, 180);
    path.closeSubpath();
    painter.setPen(QPen(track, 1));
    painter.setBrush(track);
    painter.drawPath(path);

    const QColor thumb = ThumbColor(palette(), enabled);
    painter.setPen(QPen(ThumbOutlineColor(thumb, track), 1.0));
    painter.setBrush(thumb);
    painter.drawEllipse(ThumbBounds(s, isChecked() ? cbChecked : cbUnchecked));

    // The frame surrounds the caption, so a switch without one draws none.
    if (hasFocus() && !text().isEmpty()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = fontMetrics()
                          .boundingRect(textRect, Qt::AlignLeft | Qt::AlignVCenter, text())
                          .adjusted(-1, 0, 1, 0);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}
