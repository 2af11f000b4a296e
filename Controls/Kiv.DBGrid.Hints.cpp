/*
 * Breaks long hint texts into lines and answers hint requests with a text, a timer interval or
 * nothing. Request and TimerFired take turns through FReady: a new text clears it, the timer after
 * the pause sets it, and the timer after the display time clears it again. Both rely on the caller
 * starting its timer with the interval Request returned.
 */
#include "Kiv.DBGrid.Hints.h"

#include <algorithm>

QString WrapHintText(const QString& text)
{
    QString result = text;
    int counted = 0;
    qsizetype lastBlank = -1; // in the current line
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result[i];
        if (c == u'\r' || c == u'\n') {
            counted = 0;
            lastBlank = -1;
            continue;
        }
        if (c == u' ') {
            lastBlank = i;
            continue;
        }
        // A run of 100 characters without a blank stays whole; the first blank after it becomes
        // the break once another character follows.
        if (++counted <= HintWrapWidth || lastBlank < 0)
            continue;
        result.replace(lastBlank, 1, QStringLiteral("\r\n"));
        // The new line starts after the break; count what it holds so far.
        i = lastBlank + 1;
        counted = 0;
        lastBlank = -1;
    }
    return result;
}

int HintDisplayTime(int characters, int hintHidePause)
{
    const long long wanted = 100LL * std::max(characters, 0);
    const long long lowest = hintHidePause;
    const long long highest = 10LL * hintHidePause;
    // With a pause of 2500, 10 characters stay 2500 ms, 40 stay 4000 and 1000 stay 25000; min and
    // max keep the bounds ordered for a negative pause, as clamp needs.
    return int(std::clamp(wanted, std::min(lowest, highest), std::max(lowest, highest)));
}

TCellHintState::TAnswer TCellHintState::Request(const TCellHintKey& cell, const QString& text, int hintPause,
                                                int hintHidePause)
{
    if (cell == FTimedOut)
        return {};
    const QString wrapped = WrapHintText(text);
    if (wrapped != FLastText)
        FReady = false;
    FLastText = wrapped;
    if (!FReady)
        return {QString(), hintPause};
    FCurrent = cell;
    return {wrapped, HintDisplayTime(int(wrapped.size()), hintHidePause)};
}

void TCellHintState::TimerFired()
{
    FTimedOut = FCurrent;
    FReady = !FReady;
}
