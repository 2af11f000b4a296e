// Line comments toggled over the selected lines, written against a small editor
// interface so that the rules hold for any editor and are tested without one.
#pragma once

#include <QString>

// A position in characters, column and line counted from 1.
struct TBufferCoord
{
    int Char = 1;
    int Line = 1;

    friend bool operator==(const TBufferCoord&, const TBufferCoord&) = default;
};

class ILineCommentEditor
{
public:
    [[nodiscard]] virtual int LineCount() const = 0;
    [[nodiscard]] virtual QString Line(int line) const = 0;
    [[nodiscard]] virtual TBufferCoord BlockBegin() const = 0;
    [[nodiscard]] virtual TBufferCoord BlockEnd() const = 0;
    [[nodiscard]] virtual TBufferCoord CaretXY() const = 0;
    // Opens and closes one undo step; nothing repaints until it closes.
    virtual void BeginChange() = 0;
    virtual void EndChange() noexcept = 0;
    // Records the caret and the selection as they are now, so that undoing the change
    // restores them.
    virtual void RecordCaretAndSelection() = 0;
    virtual void InsertAtLineStart(int line, const QString& text) = 0;
    virtual void DeleteAtLineStart(int line, int length) = 0;
    // Sets the caret, then the selection; a column past the line's end means its end.
    virtual void SetCaretAndSelection(TBufferCoord caret, TBufferCoord blockBegin, TBufferCoord blockEnd) = 0;

protected:
    ~ILineCommentEditor() = default;
};

// Adds prefix in column 1 of every selected line when the first of them does not begin
// with it, else removes it from the lines that begin with it; one undo step. Without a
// selection the caret moves to the start of the next line; with one, whole lines stay
// selected.
void ToggleLineComment(ILineCommentEditor& editor, const QString& prefix);
