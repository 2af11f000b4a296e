/*
 * Adds or removes a line prefix over the selected lines in one change: the first line decides the
 * direction for them all, then the caret or selection is set anew.
 */
#include "SynEditLineComment.h"

#include <climits>

void ToggleLineComment(ILineCommentEditor& editor, const QString& prefix)
{
    editor.BeginChange();
    struct TEnd
    {
        // The destructor closes the change on every way out, an exception included.
        ILineCommentEditor& Editor;
        ~TEnd() { Editor.EndChange(); }
    } end{editor};

    const TBufferCoord blockBegin = editor.BlockBegin();
    const TBufferCoord blockEnd = editor.BlockEnd();
    const TBufferCoord caret = editor.CaretXY();
    editor.RecordCaretAndSelection();

    const bool add = !editor.Line(blockBegin.Line).startsWith(prefix);
    for (int line = blockBegin.Line; line <= blockEnd.Line && line <= editor.LineCount(); ++line)
        if (add)
            editor.InsertAtLineStart(line, prefix);
        else if (editor.Line(line).startsWith(prefix))
            editor.DeleteAtLineStart(line, int(prefix.size()));

    if (blockBegin == blockEnd) {
        const TBufferCoord next{1, caret.Line + 1};
        editor.SetCaretAndSelection(next, next, next);
    } else {
        // INT_MAX reaches the end of the last line, whatever length the edit gave it.
        const TBufferCoord newEnd{INT_MAX, blockEnd.Line};
        editor.SetCaretAndSelection(newEnd, TBufferCoord{1, blockBegin.Line}, newEnd);
    }
}
