// Drives a highlighter from a QScintilla editor: one style per attribute, the range
// state of each line kept in the editor's line states, and the styles of a range written
// in one call. Byte and character positions meet here and nowhere else.
#pragma once

#include "SynEditHighlighter.h"

#include <Qsci/qscilexercustom.h>

#include <QByteArray>
#include <QFont>
#include <QPointer>
#include <QString>

#include <vector>

class TKivSynLexer : public QsciLexerCustom
{
    Q_OBJECT

public:
    // The highlighter is observed, not owned; the lexer forgets it when it is destroyed.
    TKivSynLexer(TSynCustomHighlighter* highlighter, QObject* parent);

    [[nodiscard]] TSynCustomHighlighter* Highlighter() const noexcept { return FHighlighter; }

    const char* language() const override;
    QString description(int style) const override;
    void styleText(int start, int end) override;

    // The font the styles take their family and size from.
    void SetBaseFont(const QFont& font);
    // Pushes the attributes' colours and styles into the editor's styles now.
    void ApplyStyles();
    // Restyles the visible part of the text now; the rest is restyled when it is needed.
    void Restyle();

    // UTF-8 length of count UTF-16 units of text from position.
    [[nodiscard]] static int Utf8Length(const QString& text, int position, int count) noexcept;

private:
    void HighlightChanged();
    [[nodiscard]] int StyleOfKind(const TSynCustomHighlighter& highlighter, int spaceStyle);

    QPointer<TSynCustomHighlighter> FHighlighter; // observed
    QByteArray FLanguage;
    QFont FBaseFont;
    std::vector<char> FStyles;    // reused buffer of one styling run
    std::vector<int> FKindStyles; // style by token kind, -1 while unknown
    bool FRefreshQueued = false;
};
