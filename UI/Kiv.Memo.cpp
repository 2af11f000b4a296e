/*
 * A plain-text box whose text is read and set whole or as lines; both setters end in one
 * comparison, so an equal text raises no change.
 */
#include "Kiv.Memo.h"

TKivMemo::TKivMemo(QWidget* parent) : QPlainTextEdit(parent), TDockControl(static_cast<QWidget&>(*this))
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (FOnChange.Assigned())
            FOnChange(this);
    });
}

TKivMemo::~TKivMemo() = default;

void TKivMemo::SetText(const QString& value)
{
    // Setting the same text again would still rebuild the document and announce it.
    if (value != toPlainText())
        setPlainText(value);
}

QStringList TKivMemo::Lines() const
{
    const QString text = toPlainText();
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb\n" splits into "a", "b" and an empty piece, which is dropped; "a\n\n" still keeps one
    // empty line.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TKivMemo::SetLines(const QStringList& value)
{
    SetText(value.join(QLatin1Char('\n')));
}

void TKivMemo::SetWordWrap(bool value)
{
    setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
