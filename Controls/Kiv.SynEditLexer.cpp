#include "Kiv.SynEditLexer.h"

#include "SynEditHighlighter.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstring>

TKivSynLexer::TKivSynLexer(TSynCustomHighlighter* highlighter, QObject* parent)
    : QsciLexerCustom(parent), FHighlighter(highlighter)
{
    if (FHighlighter) {
        FLanguage = FHighlighter->GetLanguageName().toUtf8();
        connect(FHighlighter, &TSynCustomHighlighter::HighlightChanged, this,
                &TKivSynLexer::HighlightChanged);
    }
}

const char* TKivSynLexer::language() const
{
    return FLanguage.constData();
}

QString TKivSynLexer::description(int style) const
{
    if (FHighlighter && style >= 0 && style < FHighlighter->AttrCount())
        return FHighlighter->Attribute(style)->FriendlyName();
    return {};
}

// Tokens up to this many bytes are styled with one store of this size.
constexpr int ShortToken = 16;
// The styles of a run are handed to the editor in blocks of about this many bytes.
constexpr std::size_t FlushBytes = 32768;

// The position after the line break at lineEnd: CR, LF and CR LF each end a line, as in
// the editor; the text's end has none.
static long AfterLineBreak(const char* text, long first, long lineEnd, long length) noexcept
{
    if (lineEnd >= length)
        return length;
    if (text[lineEnd - first] == '\r' && lineEnd + 1 < length && text[lineEnd + 1 - first] == '\n')
        return lineEnd + 2;
    return lineEnd + 1;
}

int TKivSynLexer::Utf8Length(const QString& text, int position, int count) noexcept
{
    int bytes = 0;
    const QChar* data = text.constData() + position;
    for (int i = 0; i < count; ++i) {
        const char16_t c = data[i].unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c))
            bytes += 4;
        else if (!QChar::isLowSurrogate(c))
            bytes += 3;
    }
    return bytes;
}

// The style of the current token's kind, learned once per kind: a token kind always
// paints with the same attribute.
int TKivSynLexer::StyleOfKind(const TSynCustomHighlighter& highlighter, int spaceStyle)
{
    const int kind = highlighter.GetTokenKind();
    if (kind >= 0 && std::size_t(kind) < FKindStyles.size() && FKindStyles[std::size_t(kind)] >= 0)
        return FKindStyles[std::size_t(kind)];
    const TSynHighlighterAttributes* attribute = highlighter.GetTokenAttribute();
    int style = spaceStyle;
    for (int i = 0; i < highlighter.AttrCount(); ++i)
        if (highlighter.Attribute(i) == attribute) {
            style = i;
            break;
        }
    if (kind >= 0 && kind < 256) {
        if (std::size_t(kind) >= FKindStyles.size())
            FKindStyles.resize(std::size_t(kind) + 1, -1);
        FKindStyles[std::size_t(kind)] = style;
    }
    return style;
}

void TKivSynLexer::styleText(int start, int end)
{
    QsciScintilla* ed = editor();
    if (!ed || !FHighlighter)
        return;
    TSynCustomHighlighter& highlighter = *FHighlighter;
    const int spaceStyle = [&highlighter] {
        const TSynHighlighterAttributes* space =
            highlighter.GetDefaultAttribute(TSynDefaultAttribute::Whitespace);
        for (int i = 0; i < highlighter.AttrCount(); ++i)
            if (highlighter.Attribute(i) == space)
                return i;
        return 0;
    }();
    const long length = ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const int lineCount = int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT));
    int line = int(ed->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, start));
    const long first = ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const char* text = static_cast<const char*>(reinterpret_cast<void*>(
        ed->SendScintilla(QsciScintillaBase::SCI_GETRANGEPOINTER, first, length - first)));
    if (!text)
        return;
    int range = line > 0 ? int(ed->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE, line - 1)) : 0;
    FStyles.clear();
    ed->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(first), 0L);
    char lastStyle = char(spaceStyle); // of the last byte styled in this run
    const bool utf8 = highlighter.ScansUtf8() &&
                      ed->SendScintilla(QsciScintillaBase::SCI_GETCODEPAGE) == QsciScintillaBase::SC_CP_UTF8;
    // Line ends are found in the bytes rather than asked of the editor line by line: the
    // next LF is looked for once for all the lines before it, a CR only up to it.
    long nextStart = first;
    long nextLf = first - 1; // the position of the next LF, length when there is none
    for (; line < lineCount; ++line) {
        const long lineStart = nextStart;
        if (nextLf < lineStart) {
            const void* lf = std::memchr(text + (lineStart - first), '\n', std::size_t(length - lineStart));
            nextLf = lf ? long(static_cast<const char*>(lf) - text) + first : length;
        }
        const void* cr = std::memchr(text + (lineStart - first), '\r', std::size_t(nextLf - lineStart));
        const long lineEnd = cr ? long(static_cast<const char*>(cr) - text) + first : nextLf;
        nextStart = AfterLineBreak(text, first, lineEnd, length);
        const int byteCount = int(lineEnd - lineStart);
        const char* lineBytes = text + (lineStart - first);
        const std::size_t lineFirst = FStyles.size();
        highlighter.SetRange(range);
        if (utf8) {
            // Tokens cover the line's bytes in order, so a token may write past its end what
            // the next one overwrites: most tokens are short and take one fixed-size store.
            // The slack after the line is cut off again below.
            FStyles.resize(lineFirst + std::size_t(byteCount) + ShortToken);
            char* styles = FStyles.data() + lineFirst;
            for (highlighter.SetLineUtf8(lineBytes, byteCount, line); !highlighter.GetEol();
                 highlighter.Next()) {
                const int kind = highlighter.GetTokenKind();
                const char style =
                    char(std::size_t(kind) < FKindStyles.size() && FKindStyles[std::size_t(kind)] >= 0
                             ? FKindStyles[std::size_t(kind)]
                             : StyleOfKind(highlighter, spaceStyle));
                char* at = styles + highlighter.GetTokenPos();
                const int count = highlighter.GetTokenLen();
                if (count <= ShortToken)
                    std::memset(at, style, ShortToken);
                else
                    std::memset(at, style, std::size_t(count));
            }
            FStyles.resize(lineFirst + std::size_t(byteCount));
        } else {
            const QString lineText = QString::fromUtf8(lineBytes, byteCount);
            const bool ascii = lineText.size() == byteCount;
            for (highlighter.SetLine(lineText, line); !highlighter.GetEol(); highlighter.Next()) {
                const int style = StyleOfKind(highlighter, spaceStyle);
                const int bytes =
                    ascii ? highlighter.GetTokenLen()
                          : Utf8Length(lineText, highlighter.GetTokenPos(), highlighter.GetTokenLen());
                FStyles.insert(FStyles.end(), std::size_t(bytes), char(style));
            }
            // Bytes that do not decode as UTF-8 change the length: the line keeps its bytes.
            FStyles.resize(lineFirst + std::size_t(byteCount), char(spaceStyle));
        }
        const int newRange = highlighter.GetRange();
        // The line break belongs to a comment or string that continues over it.
        if (FStyles.size() > lineFirst)
            lastStyle = FStyles.back();
        const char breakStyle = newRange == 0 ? char(spaceStyle) : lastStyle;
        FStyles.insert(FStyles.end(), std::size_t(nextStart - lineEnd), breakStyle);
        if (nextStart > lineEnd)
            lastStyle = breakStyle;
        // Setting a line's state answers the one it had: one call per line.
        const int oldRange = int(ed->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, line, newRange));
        range = newRange;
        if (nextStart >= end && oldRange == newRange)
            break;
        // Styles go out a block of lines at a time, while the block is still in the cache.
        if (FStyles.size() >= FlushBytes) {
            ed->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, FStyles.size(), FStyles.data());
            FStyles.clear();
        }
    }
    ed->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, FStyles.size(), FStyles.data());
}

void TKivSynLexer::SetBaseFont(const QFont& font)
{
    FBaseFont = font;
    ApplyStyles();
}

void TKivSynLexer::ApplyStyles()
{
    if (!FHighlighter)
        return;
    for (int i = 0; i < FHighlighter->AttrCount(); ++i) {
        const TSynHighlighterAttributes* attribute = FHighlighter->Attribute(i);
        if (attribute->GetForeground() != clNone)
            setColor(TColorToQColor(attribute->GetForeground()), i);
        if (attribute->GetBackground() != clNone)
            setPaper(TColorToQColor(attribute->GetBackground()), i);
        QFont font = FBaseFont;
        font.setBold(attribute->GetStyle().testFlag(TSynHighlighterAttributes::fsBold));
        font.setItalic(attribute->GetStyle().testFlag(TSynHighlighterAttributes::fsItalic));
        font.setUnderline(attribute->GetStyle().testFlag(TSynHighlighterAttributes::fsUnderline));
        font.setStrikeOut(attribute->GetStyle().testFlag(TSynHighlighterAttributes::fsStrikeOut));
        setFont(font, i);
        setEolFill(true, i);
    }
}

void TKivSynLexer::Restyle()
{
    QsciScintilla* ed = editor();
    if (!ed)
        return;
    const long firstLine = ed->SendScintilla(QsciScintillaBase::SCI_DOCLINEFROMVISIBLE,
                                             ed->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
    const long lastLine = firstLine + ed->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN) + 1;
    const long lineCount = ed->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
    const long end = lastLine + 1 < lineCount
                         ? ed->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, lastLine + 1)
                         : ed->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    ed->SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, end);
}

// A burst of attribute changes (a theme applies dozens) restyles once.
void TKivSynLexer::HighlightChanged()
{
    if (FRefreshQueued)
        return;
    FRefreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FRefreshQueued = false;
            ApplyStyles();
            Restyle();
        },
        Qt::QueuedConnection);
}
