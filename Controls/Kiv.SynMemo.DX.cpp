#include "Kiv.SynMemo.DX.h"

#include "Kiv.SynEditLexer.h"
#include "Kiv.SynHighlighter.h"
#include "Kiv.UI.EditorThemes.h"
#include "Kiv.UI.SkinPainter.h"

namespace {

// The margin that draws the line between the gutter and the text.
constexpr int BorderMargin = 2;

} // namespace

TSynMemoDX::TSynMemoDX(QWidget* parent) : QsciScintilla(parent)
{
    setUtf8(true);
    // Keeps UTF-16 positions per line, so converting a character position is cheap.
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, long(SC_LINECHARACTERINDEX_UTF16));
    // Nothing listens for style or line-state changes, and the highlighter makes one of each
    // per line it styles: left out of the change signal, they cost no signal each.
    SendScintilla(SCI_SETMODEVENTMASK,
                  SendScintilla(SCI_GETMODEVENTMASK) & ~long(SC_MOD_CHANGESTYLE | SC_MOD_CHANGELINESTATE));
    setMarginLineNumbers(0, true);
    setMarginWidth(0, QStringLiteral("00000"));
    setMarginWidth(1, 0);
    SendScintilla(SCI_SETMARGINTYPEN, BorderMargin, long(SC_MARGIN_COLOUR));
    SendScintilla(SCI_SETMARGINWIDTHN, BorderMargin, 1L);
    setEdgeMode(EdgeLine);
    setEdgeColumn(80);
    if (TSkinPainterRegistry* registry = SkinPainterRegistry())
        connect(registry, &TSkinPainterRegistry::SkinChanged, this, &TSynMemoDX::ApplyTheme);
    ApplyTheme();
}

TSynMemoDX::~TSynMemoDX() = default;

void TSynMemoDX::SetHighlighter(TSynCustomHighlighter* highlighter)
{
    if (FHighlighter == highlighter && (FLexer || !highlighter))
        return;
    FHighlighter = highlighter;
    TKivSynLexer* old = FLexer;
    FLexer = highlighter ? new TKivSynLexer(highlighter, this) : nullptr;
    if (FLexer)
        FLexer->SetBaseFont(font());
    setLexer(FLexer);
    delete old;
    ApplyTheme();
}

void TSynMemoDX::ApplyTheme()
{
    const std::shared_ptr<IEditorTheme> theme = EditorTheme();
    if (!theme)
        return;
    const QColor background = TColorToQColor(theme->GetColor());
    const QColor text = TColorToQColor(theme->GetFontColor());
    setPaper(background);
    setColor(text);
    FGutterGradient = theme->GetGutterGradient();
    setMarginsBackgroundColor(TColorToQColor(theme->GetGutterColor()));
    setMarginsForegroundColor(TColorToQColor(theme->GetGutterFontColor()));
    SendScintilla(SCI_SETMARGINBACKN, BorderMargin, TColorToQColor(theme->GetGutterBorderColor()));
    setEdgeColor(TColorToQColor(theme->GetRightEdgeColor()));
    if (FLexer) {
        FLexer->setDefaultPaper(background);
        FLexer->setDefaultColor(text);
        FLexer->setPaper(background, QsciScintillaBase::STYLE_DEFAULT);
        if (FHighlighter)
            ApplyEditorTheme(*FHighlighter);
        FLexer->ApplyStyles();
        FLexer->Restyle();
    }
    viewport()->update();
}
