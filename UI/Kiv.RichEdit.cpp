/*
 * Works out the caret's position in graphemes from Qt's position in UTF-16 units.
 */
#include "Kiv.RichEdit.h"

#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>

TKivRichEdit::TKivRichEdit(QWidget* parent) : QTextEdit(parent), TDockControl(static_cast<QWidget&>(*this)) {}

TKivRichEdit::~TKivRichEdit() = default;

QPoint TKivRichEdit::CharCaretPos() const
{
    if (document()->isEmpty())
        return {0, 0};
    const QTextCursor caret = textCursor();
    const QString line = caret.block().text();
    const int column = caret.positionInBlock();
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, line);
    int count = 0;
    // Each boundary up to the caret ends one character: after an e with a combining accent the
    // column is 2 but the count is 1.
    for (qsizetype at = graphemes.toNextBoundary(); at != -1 && at <= column; at = graphemes.toNextBoundary())
        ++count;
    return {count, caret.blockNumber()};
}
