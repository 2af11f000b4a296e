// The timing and shape of a data grid's cell hints, apart from the widgets: a hint shows
// after the hint pause, stays for a time that grows with its length, and long lines are
// wrapped at blanks.
#pragma once

#include <QString>

// Characters (blanks not counted) after which a hint line is broken at its last blank.
inline constexpr int HintWrapWidth = 80;

// text with each line that runs past 80 characters other than blanks broken at its last
// blank so far (the blank becomes CR LF); lines without a blank stay long.
[[nodiscard]] QString WrapHintText(const QString& text);

// How long a hint of this many characters stays: 100 ms per character, at least the
// hint-hide pause and at most ten times it.
[[nodiscard]] int HintDisplayTime(int characters, int hintHidePause);
