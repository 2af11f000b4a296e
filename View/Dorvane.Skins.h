// The program's own skins "DeepBlack" and "DeepWhite": a colour table on a dark or light
// base of our own, a 25-colour palette for buttons and scroll bars, rounded corners, and
// the Qt style that draws widgets from them (Fusion underneath). Also the darkness test
// that splits the skin list and the one-time colour overrides of each skin. Main thread.
#pragma once

#include "Kiv.UI.ColorTools.h"
#include "Kiv.UI.DX.h"
#include "Kiv.UI.SkinPainter.h"
#include "SynEditHighlighter.h"

#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>

#include <array>
#include <memory>

class QPainter;

// The colours a skin answers by name; what views paint themselves reads these.
struct TSkinColors
{
    TColor DefaultContentColor = clWhite;
    TColor DefaultContentTextColor = clBlack;
    TColor DefaultHeaderColor = clWhite;
    TColor DefaultHeaderTextColor = clBlack;
    TColor DefaultGridLineColor = clBlack;
    TColor DefaultControlColor = clWhite;
    TColor DefaultControlTextColor = clBlack;
    TColor DefaultSizeGripAreaColor = clWhite;
    TColor DefaultSelectionColor = clBlack;
    TColor DefaultSelectionTextColor = clWhite;
    TColor GridLikeControlContentColor = clWhite;
    TColor GridLikeControlContentEvenColor = clWhite;
    TColor GridLikeControlContentOddColor = clWhite;
    TColor GridLikeControlContentTextColor = clBlack;
    TColor ContentOddColor = clWhite;
    TColor ContentEvenColor = clWhite;
    TColor ContentTextColor = clBlack;
    TColor HeaderBackgroundTextColor = clBlack;
    TColor EditorsBackgroundColor = clWhite;
    TColor EditorsTextColor = clBlack;
    TColor ScrollContentColor = clWhite;
    TColor FormContentColor = clWhite;
    TColor GroupPanelNoBorderColor = clWhite;
    TColor TabHeaderTextColor = clBlack;
    TColor ButtonTextColor = clBlack;
    TColor BarTextColor = clBlack;
    TColor ProgressChunkColor = clBlack;
};

// Five groups of five (thumb, arrow button, arrow glyph, button fill, button border), each
// in the state order default, normal, hot, pressed, disabled; clNone is no colour.
using TSkinPalette = std::array<TColor, 25>;

// The skin button state that picks a palette entry within a group.
enum TSkinButtonState
{
    sbsDefault,
    sbsNormal,
    sbsHot,
    sbsPressed,
    sbsDisabled
};

// Each skin's overrides are the adjustment tables the UI framework passes: one definition.
using TSkinColorOverrides = TSkinColorAdjustments;
[[nodiscard]] inline const TSkinColorOverrides& DeepBlackColorOverrides()
{
    return DeepBlackAdjustments();
}
[[nodiscard]] inline const TSkinColorOverrides& DeepWhiteColorOverrides()
{
    return DeepWhiteAdjustments();
}

// Sides whose corners stay square when clipping to rounded corners.
enum TRoundedSide
{
    rsLeft = 1,
    rsTop = 2,
    rsRight = 4,
    rsBottom = 8,
    rsAll = 15
};

// The region of bounds with corners rounded by radius: sides named in pushOut are first
// moved out by twice the radius, so their corners stay square. Empty (clip nothing) when
// radius <= 0, bounds are empty or all sides are pushed out.
[[nodiscard]] QPainterPath RoundedClipPath(const QRect& bounds, int radius, int pushOut);

// A skin of ours: its colour table and palette, and the drawing steps the style runs.
class TOurSkinPainter : public ISkinPainter
{
public:
    virtual ~TOurSkinPainter() override = default;

    [[nodiscard]] virtual QString LookAndFeelName() const = 0;
    [[nodiscard]] virtual const TSkinPalette& SkinPalette() const = 0;
    [[nodiscard]] virtual bool RoundedCheckBoxes() const { return true; }

    [[nodiscard]] const TSkinColors& Colors() const noexcept { return FColors; }
    [[nodiscard]] TSkinColors& Colors() noexcept { return FColors; }
    // The Qt palette made from the table.
    [[nodiscard]] QPalette Palette() const;

    // ISkinPainter, for the controls that paint themselves.
    [[nodiscard]] TColor DefaultContentColor() const override { return FColors.DefaultContentColor; }
    [[nodiscard]] TColor DefaultContentTextColor() const override { return FColors.DefaultContentTextColor; }
    [[nodiscard]] TColor DefaultHeaderColor() const override { return FColors.DefaultHeaderColor; }
    [[nodiscard]] TColor DefaultGridLineColor() const override { return FColors.DefaultGridLineColor; }

    // Corner radius at the current UI scale.
    [[nodiscard]] static int CornerRadius();
    // A button: fill palette[15 + state] unless a colour is asked for, border
    // palette[20 + state] (the fill where the entry is none or no border is wanted).
    void DrawScaledButton(QPainter& p, const QRect& r, TSkinButtonState state, bool toolButton,
                          TColor color = clDefault, bool border = true) const;
    // A header cell: the header colour with a grid-line border right and bottom.
    void DrawScaledHeader(QPainter& p, const QRect& r) const;
    // A scroll-bar thumb (part 0) or arrow button (part 1, 2 = the other direction) in
    // bar r of the given orientation.
    enum TScrollPart
    {
        spThumb,
        spArrowBack,
        spArrowForward
    };
    void DrawScaledScrollBarPart(QPainter& p, const QRect& r, TScrollPart part, TSkinButtonState state,
                                 Qt::Orientation orientation) const;
    [[nodiscard]] static int ScaledScrollBarMinimalThumbSize(int inherited);
    // Whether a check box of that size is drawn with rounded corners.
    [[nodiscard]] bool RoundsCheckBox(const QRect& box) const;

    static constexpr TColor clDefault = 0x20000000;

protected:
    TSkinColors FColors;
};

class TDeepBlackPainter : public TOurSkinPainter
{
public:
    TDeepBlackPainter();
    [[nodiscard]] QString LookAndFeelName() const override { return QStringLiteral("DeepBlack"); }
    [[nodiscard]] const TSkinPalette& SkinPalette() const override;
};

class TDeepWhitePainter : public TOurSkinPainter
{
public:
    TDeepWhitePainter();
    [[nodiscard]] QString LookAndFeelName() const override { return QStringLiteral("DeepWhite"); }
    [[nodiscard]] const TSkinPalette& SkinPalette() const override;
    [[nodiscard]] bool RoundedCheckBoxes() const override { return false; }
};

// The Qt style of one of our skins: Fusion, with buttons, check boxes, scroll bars,
// progress bars, group boxes and headers drawn by the painter. Does not own the painter.
class TOurSkinStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit TOurSkinStyle(const TOurSkinPainter* painter);

    [[nodiscard]] const TOurSkinPainter* Painter() const noexcept { return FPainter; }

    void polish(QPalette& palette) override;
    using QProxyStyle::polish;
    [[nodiscard]] QPalette standardPalette() const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    [[nodiscard]] int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                                  const QWidget* widget = nullptr) const override;

private:
    const TOurSkinPainter* FPainter;
};

// The painter of one of our skins by name (letter case ignored), or null.
[[nodiscard]] TOurSkinPainter* FindOurSkinPainter(const QString& name);
// The colours of any look-and-feel: ours from their tables, the others from their palette.
[[nodiscard]] TSkinColors SkinColorsOf(const QString& name);

// (30 red + 59 green + 11 blue) div 100 of the colour resolved to RGB.
[[nodiscard]] int ColorBrightness(TColor color);
// True for a registered skin whose content colour has a brightness under 128; the plain
// look-and-feels and unknown names are never dark.
[[nodiscard]] bool IsDarkSkin(const QString& name);
// Applies the overrides to that skin once per run: false for a name without a skin of
// ours, or when it was patched already (nothing changes then).
bool ApplySkinColors(const QString& name, const TSkinColorOverrides& overrides);
// Whether the application's look-and-feel is one of our skins.
[[nodiscard]] bool IsOurSkinActive();
// The application's look-and-feel: its style and palette, and the painter the editors and
// grids read. Names without a style of ours get Fusion (or the platform style for
// "Native") with its standard palette.
void ActivateSkin(const QString& name);
[[nodiscard]] QString ActiveSkinName();
// A new style for the named look-and-feel; the caller owns it.
[[nodiscard]] QStyle* CreateSkinStyle(const QString& name);

// The theme chosen in the settings, before the first window: the skin for the theme mode
// (a first start follows the desktop) prepared and made the application's.
void ApplyThemeAtStartup();
// After the desktop changed its light or dark preference: read it again and re-apply the
// "System" mode; other modes stay.
void ReapplySystemThemeMode();

// Module steps: register both skins with the painters registry, hand the darkness test and
// overrides to the UI framework, and the corner radius to tabs and tree lists; finalization
// removes the hooks and the painters.
void InitializeSkins();
void FinalizeSkins();
