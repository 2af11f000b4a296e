// The timing and shape of a data grid's cell hints, apart from the widgets: a hint shows
// after the hint pause, stays for a time that grows with its length, does not come back
// on a cell whose time ran out until the pointer has been on another one, and long lines
// are wrapped at blanks. Main thread only.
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

// A cell a hint belongs to: the record number and the column.
struct TCellHintKey
{
    int RecNo = -1;
    int Column = -1;
    friend bool operator==(const TCellHintKey&, const TCellHintKey&) = default;
};

// When a resting pointer's cell hint shows. The grid asks Request whenever the view asks
// for a hint and, when the timer it starts fires, stops it, calls TimerFired and makes the
// view ask again (a synthetic mouse move): the first request shows nothing, the one after
// the hint pause shows the wrapped hint, and once its display time is over that cell
// shows none until another cell was visited.
class TCellHintState
{
public:
    struct TAnswer
    {
        QString Text;          // what the hint shows now; empty for none
        int TimerInterval = 0; // start the hint timer with this interval; 0: leave it
    };
    [[nodiscard]] TAnswer Request(const TCellHintKey& cell, const QString& text, int hintPause,
                                  int hintHidePause);
    void TimerFired();

private:
    TCellHintKey FCurrent;  // the cell whose hint shows
    TCellHintKey FTimedOut; // the cell whose display time ran out last
    QString FLastText;
    bool FReady = false;
};
