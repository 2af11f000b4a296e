/*
 * Stores Min, Max and Position as given and derives Qt's range, value and the percent text from
 * them in Update, which the setters call after storing.
 */
#include "Kiv.ProgressBar.h"

#include <algorithm>
#include <cmath>

TKivProgressBar::TKivProgressBar(QWidget* parent)
    : QProgressBar(parent), TDockControl(static_cast<QWidget&>(*this))
{
    setTextVisible(false);
    Update();
}

TKivProgressBar::~TKivProgressBar() = default;

void TKivProgressBar::SetMin(int value)
{
    FMin = value;
    Update();
}

void TKivProgressBar::SetMax(int value)
{
    FMax = value;
    Update();
}

void TKivProgressBar::SetPosition(double value)
{
    FPosition = value;
    Update();
}

void TKivProgressBar::SetMarquee(bool value)
{
    if (value == FMarquee)
        return;
    FMarquee = value;
    Update();
}

void TKivProgressBar::SetPercentText(bool value)
{
    FPercentText = value;
    setTextVisible(value);
    Update();
}

QString TKivProgressBar::text() const
{
    return isTextVisible() ? FText : QString();
}

void TKivProgressBar::Update()
{
    if (FMarquee) {
        setRange(0, 0);
    } else {
        // A Max below Min is raised to Min here, because std::clamp needs its lower bound not to
        // exceed the upper.
        setRange(FMin, std::max(FMin, FMax));
        setValue(int(std::lround(std::clamp(FPosition, double(FMin), double(std::max(FMin, FMax))))));
    }
    const int range = FMax - FMin;
    if (FMarquee || range <= 0) {
        FText.clear();
    } else {
        // lrint rounds half to even in the default rounding mode.
        const long percent = std::lrint((FPosition - FMin) * 100 / range);
        FText = QString::number(percent) + u'%';
    }
    // The text can change while Qt's value does not: in 0..10, going from 5.1 to 5.2 keeps the
    // value 5 but turns 51% into 52%.
    update();
}
