// The editor memo that follows the application skin: it applies the current editor
// theme on creation and whenever the skin changes, and colours its text through a
// highlighter.
#pragma once

#include "SynEditHighlighter.h"

#include <Qsci/qsciscintilla.h>

#include <QPointer>

class TKivSynLexer;

class TSynMemoDX : public QsciScintilla
{
    Q_OBJECT

public:
    explicit TSynMemoDX(QWidget* parent = nullptr);
    ~TSynMemoDX() override;

    // Observed, not owned; null for plain text.
    [[nodiscard]] TSynCustomHighlighter* Highlighter() const noexcept { return FHighlighter; }
    void SetHighlighter(TSynCustomHighlighter* highlighter);
    [[nodiscard]] TKivSynLexer* Lexer() const noexcept { return FLexer; }

    // Background, text, gutter and right-edge colours from the current editor theme, then
    // the theme on the highlighter; repaints. Main thread.
    void ApplyTheme();

    // Whether the theme asked for a gradient gutter; the editor paints the gutter plain.
    [[nodiscard]] bool GutterGradient() const noexcept { return FGutterGradient; }

private:
    QPointer<TSynCustomHighlighter> FHighlighter; // observed
    TKivSynLexer* FLexer = nullptr;               // child of this editor
    bool FGutterGradient = false;
};
