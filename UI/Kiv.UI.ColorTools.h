// Colour decisions shared by skins and controls: whether a colour is dark, and blending.
// A TColor is 0x00BBGGRR, red in the lowest byte, or a system
// colour (0xFF000000 + index) that stands for the current palette's colour.
#pragma once

#include <QColor>

#include <cstdint>

using TColor = std::int32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clSystemColor = TColor(0xFF000000);

[[nodiscard]] constexpr TColor RGB(int red, int green, int blue)
{
    return TColor((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
[[nodiscard]] constexpr int GetRValue(TColor color)
{
    return color & 0xFF;
}
[[nodiscard]] constexpr int GetGValue(TColor color)
{
    return (color >> 8) & 0xFF;
}
[[nodiscard]] constexpr int GetBValue(TColor color)
{
    return (color >> 16) & 0xFF;
}

// A system colour as the application palette has it now (an unknown index is black); any
// other colour unchanged. Main thread once a QGuiApplication exists.
[[nodiscard]] TColor ColorToRGB(TColor color);
[[nodiscard]] QColor TColorToQColor(TColor color);
[[nodiscard]] TColor QColorToTColor(const QColor& color);

// True when 30 × red + 59 × green + 11 × blue is below 16500.
[[nodiscard]] bool IsDarkColor(TColor color);
// Each channel Round(A × channel1 + (1 − A) × channel2) with A = alpha / 255, half to
// even: 255 gives color1, 0 gives color2.
[[nodiscard]] TColor BlendColors(TColor color1, TColor color2, std::uint8_t alpha);
