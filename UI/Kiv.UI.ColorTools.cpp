#include "Kiv.UI.ColorTools.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>
#include <cmath>

namespace {

struct TSystemColor
{
    int Index;
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role;
};

// The system colour indexes the program uses, and the palette colour each stands for.
constexpr std::array<TSystemColor, 14> SystemColors{{
    {1, QPalette::Active, QPalette::Window},           // desktop
    {4, QPalette::Active, QPalette::Window},           // menu
    {5, QPalette::Active, QPalette::Base},             // window
    {6, QPalette::Active, QPalette::Shadow},           // window frame
    {7, QPalette::Active, QPalette::WindowText},       // menu text
    {8, QPalette::Active, QPalette::Text},             // window text
    {13, QPalette::Active, QPalette::Highlight},       // highlight
    {14, QPalette::Active, QPalette::HighlightedText}, // highlighted text
    {15, QPalette::Active, QPalette::Button},          // button face
    {16, QPalette::Active, QPalette::Dark},            // button shadow
    {17, QPalette::Disabled, QPalette::Text},          // grey text
    {18, QPalette::Active, QPalette::ButtonText},      // button text
    {23, QPalette::Active, QPalette::ToolTipText},     // info text
    {24, QPalette::Active, QPalette::ToolTipBase},     // info background
}};

} // namespace

TColor ColorToRGB(TColor color)
{
    if ((color & clSystemColor) != clSystemColor)
        return color;
    const int index = color & 0xFF;
    for (const TSystemColor& system : SystemColors)
        if (system.Index == index)
            return QColorToTColor(QGuiApplication::palette().color(system.Group, system.Role));
    return clBlack;
}

QColor TColorToQColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor QColorToTColor(const QColor& color)
{
    return RGB(color.red(), color.green(), color.blue());
}

bool IsDarkColor(TColor color)
{
    const TColor rgb = ColorToRGB(color);
    return 30 * GetRValue(rgb) + 59 * GetGValue(rgb) + 11 * GetBValue(rgb) < 16500;
}

TColor BlendColors(TColor color1, TColor color2, std::uint8_t alpha)
{
    const float a = float(alpha) / 255.0f;
    const TColor rgb1 = ColorToRGB(color1);
    const TColor rgb2 = ColorToRGB(color2);
    // std::nearbyint rounds half to even in the default rounding mode.
    const auto blend = [a](int channel1, int channel2) {
        return int(std::nearbyint(double(a) * channel1 + double(1.0f - a) * channel2));
    };
    return RGB(blend(GetRValue(rgb1), GetRValue(rgb2)), blend(GetGValue(rgb1), GetGValue(rgb2)),
               blend(GetBValue(rgb1), GetBValue(rgb2)));
}
