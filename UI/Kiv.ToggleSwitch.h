// The switch that stands for every on/off option in the option pages and dialogs: a rounded
// track with a round thumb that sits left when off and right when on, sized from the font's
// height, with its caption to the right.
#pragma once

#include "Kiv.UI.DockLayout.h"

#include "Kiv.System.Method.h"
#include "Kiv.System.SysUtils.h"

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <cstdint>

class QFont;
class QPalette;

enum TCheckBoxState : std::uint8_t
{
    cbUnchecked,
    cbChecked,
    cbGrayed
};

// Main thread only. Checked follows the button's checked state; OnClick is called once for
// every change of it, by the user or by code.
class TKivToggleSwitch : public QAbstractButton, public TObject, public TDockControl
{
    Q_OBJECT
    Q_PROPERTY(Vcl::TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Height READ Height WRITE SetHeight)
    Q_PROPERTY(bool Checked READ Checked WRITE SetChecked)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(TNotifyEvent OnClick READ OnClick WRITE SetOnClick)

public:
    explicit TKivToggleSwitch(QWidget* parent = nullptr);
    ~TKivToggleSwitch() override;

    // Height = the font's text height (ascent + descent), width = MulDiv(height, 9, 5).
    [[nodiscard]] static QSize SwitchSize(const QFont& font);
    // The thumb inside switch rectangle s: margin max(round(height / 10), 1) (halves to
    // even), a square of height - 2 × margin centred in s, then moved to the left end when
    // unchecked, the right end when checked, the middle when grayed; delta pushes it inwards.
    [[nodiscard]] static QRect ThumbBounds(const QRect& s, TCheckBoxState state, int delta = 0);
    // The track: RGB(53, 132, 228) when checked, else the palette's Button blended with its
    // Text at 70 %; disabled, that colour blended with Button at 45 %.
    [[nodiscard]] static QColor TrackColor(const QPalette& palette, bool checked, bool enabled);
    // White, or white blended with Button at 45 % when disabled.
    [[nodiscard]] static QColor ThumbColor(const QPalette& palette, bool enabled);
    // The thumb's outline: the thumb colour blended with the track colour at 80 %.
    [[nodiscard]] static QColor ThumbOutlineColor(const QColor& thumb, const QColor& track);
    // a × percent / 100 + b × (100 − percent) / 100 per channel, each term by MulDiv, at
    // most 255.
    [[nodiscard]] static QColor BlendPercent(const QColor& a, const QColor& b, int percent);
    // The space left and right of the switch, and between the switch and its caption.
    [[nodiscard]] static QMargins ContentOffset();
    [[nodiscard]] static int TextGap();

    // The offsets, the switch and, with a caption, the gap and the caption's width.
    [[nodiscard]] int NaturalWidth() const;
    // Where the switch is drawn in this control.
    [[nodiscard]] QRect SwitchRect() const;

    [[nodiscard]] bool Checked() const { return isChecked(); }
    void SetChecked(bool value) { setChecked(value); }
    [[nodiscard]] QString Caption() const { return text(); }
    void SetCaption(const QString& value);
    [[nodiscard]] TNotifyEvent OnClick() const { return FOnClick; }
    void SetOnClick(const TNotifyEvent& value) { FOnClick = value; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;

private:
    TNotifyEvent FOnClick;
};
