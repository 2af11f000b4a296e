/*
 * Turns the screen density into a scale percent and icon sizes. The functions taking a dpi are
 * pure lookups; the others feed them the density that ScreenDPI() caches.
 */
#include "Kiv.UI.Scaling.h"

#include <QGuiApplication>
#include <QScreen>

#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

constexpr int DefaultDPI = 96;

// Upper bounds of density and the percent up to each; above the last, 300.
constexpr std::array<std::pair<int, int>, 8> ScaleSteps{{
    {96, 100},
    {120, 125},
    {144, 150},
    {168, 175},
    {192, 200},
    {216, 225},
    {240, 250},
    {264, 275},
}};

} // namespace

int MulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = std::int64_t(number) * numerator;
    // Adding half the denominator before dividing rounds the magnitude: 10 × 125 / 100 gives (1250
    // + 50) / 100 = 13, and -10 gives -13.
    const std::int64_t magnitude =
        (std::llabs(product) + std::llabs(denominator) / 2) / std::llabs(denominator);
    return int((product < 0) != (denominator < 0) ? -magnitude : magnitude);
}

int UIScalePercent(int dpi)
{
    // The first bound not below dpi wins, so the steps must stay ascending: 110 passes 96 and
    // stops at 120, giving 125.
    for (const auto& [upTo, percent] : ScaleSteps)
        if (dpi <= upTo)
            return percent;
    return 300;
}

int SmallIconSize(int dpi)
{
    return dpi <= 96 ? 16 : dpi <= 120 ? 24 : 32;
}

int LargeIconSize(int dpi)
{
    return dpi <= 96 ? 24 : dpi <= 120 ? 32 : 48;
}

int ScreenDPI()
{
    // Runs once: if there is no screen at the first call, 96 stays for the run.
    static const int dpi = [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? int(std::lround(screen->logicalDotsPerInchX())) : DefaultDPI;
    }();
    return dpi;
}

int ScaleValue(int n)
{
    return MulDiv(n, UIScalePercent(ScreenDPI()), 100);
}

int GetSmallIconSize()
{
    return SmallIconSize(ScreenDPI());
}

int GetLargeIconSize()
{
    return LargeIconSize(ScreenDPI());
}
