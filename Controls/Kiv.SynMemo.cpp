/*
 * Adapts a Scintilla editor to lines and characters counted from 1, CR LF text and a set of option
 * flags. The editor itself works in UTF-8 byte positions; BytePosition and CoordOfBytePosition
 * convert, and the caret, selection and line comment code go through them. Options and gutter
 * settings are stored first and then pushed to the editor as a whole. Caret and selection
 * snapshots are stored under a token that travels through the undo history and comes back in
 * Modified when its step is undone.
 */
#include "Kiv.SynMemo.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRegularExpression>

#include <algorithm>
#include <climits>

namespace {

// Applied once, when the memo gets its first parent. eoScrollPastEol is absent, so vertical
// scrolling stops at the last line.
constexpr TKivSynMemo::TSynEditorOptions ParentOptions =
    TKivSynMemo::eoAltSetsColumnMode | TKivSynMemo::eoAutoIndent | TKivSynMemo::eoAutoSizeMaxScrollWidth |
    TKivSynMemo::eoDragDropEditing | TKivSynMemo::eoDropFiles | TKivSynMemo::eoEnhanceHomeKey |
    TKivSynMemo::eoEnhanceEndKey | TKivSynMemo::eoGroupUndo | TKivSynMemo::eoHideShowScrollbars |
    TKivSynMemo::eoKeepCaretX | TKivSynMemo::eoShowScrollHint | TKivSynMemo::eoSmartTabDelete |
    TKivSynMemo::eoSmartTabs | TKivSynMemo::eoTabIndent | TKivSynMemo::eoTabsToSpaces;

// Old undo selections are dropped beyond this many; undoing that far back then restores
// the text without the selection.
constexpr std::size_t MaxUndoSelections = 1000;

// Lets the line comment toggle work on the memo through an interface. Lines come in counted from 1
// and are lowered by one for Scintilla, which counts from 0.
class TMemoLineCommentEditor final : public ILineCommentEditor
{
public:
    explicit TMemoLineCommentEditor(TKivSynMemo& memo) : FMemo(memo) {}

    int LineCount() const override { return FMemo.lines(); }
    QString Line(int line) const override { return FMemo.LineText(line); }
    TBufferCoord BlockBegin() const override { return FMemo.BlockBegin(); }
    TBufferCoord BlockEnd() const override { return FMemo.BlockEnd(); }
    TBufferCoord CaretXY() const override { return FMemo.CaretXY(); }
    // Must be paired with EndChange: painting stays off and the undo group stays open until then.
    void BeginChange() override
    {
        FMemo.setUpdatesEnabled(false);
        FMemo.beginUndoAction();
    }
    void EndChange() noexcept override
    {
        FMemo.endUndoAction();
        FMemo.setUpdatesEnabled(true);
    }
    void RecordCaretAndSelection() override { FMemo.AddCaretAndSelectionUndo(); }
    void InsertAtLineStart(int line, const QString& text) override
    {
        const QByteArray bytes = text.toUtf8();
        FMemo.SendScintilla(QsciScintillaBase::SCI_INSERTTEXT,
                            FMemo.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line - 1),
                            bytes.constData());
    }
    void DeleteAtLineStart(int line, int length) override
    {
        const long start = FMemo.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, line - 1);
        const long end = FMemo.BytePosition(TBufferCoord{length + 1, line});
        FMemo.SendScintilla(QsciScintillaBase::SCI_DELETERANGE, start, end - start);
    }
    void SetCaretAndSelection(TBufferCoord caret, TBufferCoord blockBegin, TBufferCoord blockEnd) override
    {
        FMemo.SendScintilla(QsciScintillaBase::SCI_GOTOPOS, FMemo.BytePosition(caret));
        FMemo.SendScintilla(QsciScintillaBase::SCI_SETSEL, FMemo.BytePosition(blockBegin),
                            FMemo.BytePosition(blockEnd));
    }

private:
    TKivSynMemo& FMemo;
};

} // namespace

TKivSynMemo::TKivSynMemo(QWidget* parent) : TSynMemoDX(parent)
{
    connect(this, &QsciScintillaBase::SCN_MODIFIED, this, &TKivSynMemo::Modified);
    // Modified acts on container notifications alone, so their bit must be in the mask; the bits
    // already set are kept.
    SendScintilla(SCI_SETMODEVENTMASK, SendScintilla(SCI_GETMODEVENTMASK) | SC_MOD_CONTAINER);
    connect(this, &QsciScintilla::textChanged, this, [this] {
        if (FOnChange.Assigned())
            FOnChange(this);
    });
    // A parent passed here is set while the base class is being built, when this class's
    // changeEvent cannot be reached yet, so the options are applied directly. Without a parent
    // they wait for the first ParentChange event.
    if (parent) {
        FHadParent = true;
        SetOptions(ParentOptions);
    }
}

QString TKivSynMemo::GetText() const
{
    // The CR LF pair stands first so that it matches as one break. With a lone CR tried first,
    // each pair would turn into two breaks.
    static const QRegularExpression LineBreak(QStringLiteral("\r\n|\r|\n"));
    QString value = text();
    return value.replace(LineBreak, QStringLiteral("\r\n"));
}

QStringList TKivSynMemo::GetLines() const
{
    const QString value = GetText();
    if (value.isEmpty())
        return {};
    QStringList lines = value.split(QStringLiteral("\r\n"));
    // Only one empty entry is dropped: "a", CR LF, "b", CR LF gives two lines, while "a" followed
    // by two breaks gives "a" and one empty line. Writing the result back through SetLines
    // therefore loses a final line break.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TKivSynMemo::SetLines(const QStringList& value)
{
    SetText(value.join(QStringLiteral("\r\n")));
}

void TKivSynMemo::SetGutterVisible(bool value)
{
    FGutterVisible = value;
    ApplyGutter();
}

void TKivSynMemo::SetGutterShowLineNumbers(bool value)
{
    FGutterShowLineNumbers = value;
    ApplyGutter();
}

void TKivSynMemo::SetGutterDigitCount(int value)
{
    FGutterDigitCount = std::max(value, 1);
    ApplyGutter();
}

// The margin is as wide as a string of that many zeros, so 5 digits reserve the room of 00000.
// Without numbers the pixel width 0 closes it. The border margin of the base class is not touched.
void TKivSynMemo::ApplyGutter()
{
    const bool numbers = FGutterVisible && FGutterShowLineNumbers;
    setMarginLineNumbers(0, numbers);
    setMarginWidth(0, numbers ? QString(FGutterDigitCount, QLatin1Char('0')) : QString());
    if (!numbers)
        setMarginWidth(0, 0);
}

void TKivSynMemo::SetText(const QString& value)
{
    setText(value);
}

void TKivSynMemo::SetSmartTabs(bool value)
{
    SetOptions(value ? FOptions | eoSmartTabs : FOptions & ~TSynEditorOptions(eoSmartTabs));
}

// Replaces the whole set: a flag missing from value is switched off.
void TKivSynMemo::SetOptions(TSynEditorOptions value)
{
    FOptions = value;
    ApplyOptions();
}

// The options with a counterpart in the editor; the others only keep their flag.
void TKivSynMemo::ApplyOptions()
{
    setAutoIndent(FOptions.testFlag(eoAutoIndent));
    setIndentationsUseTabs(!FOptions.testFlag(eoTabsToSpaces));
    setTabIndents(FOptions.testFlag(eoTabIndent));
    setBackspaceUnindents(FOptions.testFlag(eoSmartTabDelete));
    SendScintilla(SCI_SETMOUSESELECTIONRECTANGULARSWITCH, FOptions.testFlag(eoAltSetsColumnMode));
    SendScintilla(SCI_SETSCROLLWIDTHTRACKING, FOptions.testFlag(eoAutoSizeMaxScrollWidth));
    SendScintilla(SCI_SETENDATLASTLINE, !FOptions.testFlag(eoScrollPastEol));
    SendScintilla(SCI_ASSIGNCMDKEY, SCK_HOME, FOptions.testFlag(eoEnhanceHomeKey) ? SCI_VCHOME : SCI_HOME);
    // The modifier sits in the upper 16 bits of the key code. Shift+Home gets the extending form
    // of the command Home has, so both stop at the same places.
    SendScintilla(SCI_ASSIGNCMDKEY, SCK_HOME | (SCMOD_SHIFT << 16),
                  FOptions.testFlag(eoEnhanceHomeKey) ? SCI_VCHOMEEXTEND : SCI_HOMEEXTEND);
}

void TKivSynMemo::changeEvent(QEvent* event)
{
    TSynMemoDX::changeEvent(event);
    // Only the first parent brings the default options. Moving the editor to another parent later
    // keeps the options as they are, while options set before the first parent are replaced.
    if (event->type() == QEvent::ParentChange && parentWidget() && !FHadParent) {
        FHadParent = true;
        SetOptions(ParentOptions);
    }
}

void TKivSynMemo::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier && SmartTab())
        return;
    TSynMemoDX::keyPressEvent(event);
}

// Takes its stop from the text above. With "select name" above and the caret at column 3, the scan
// passes "ect" and the blank, stops at the n in column 7 and inserts 4 blanks. On the first line
// there is nothing above, so it returns false.
bool TKivSynMemo::SmartTab()
{
    if (!FOptions.testFlag(eoSmartTabs) || isReadOnly() || hasSelectedText())
        return false;
    const long caret = SendScintilla(SCI_GETCURRENTPOS);
    const long line = SendScintilla(SCI_LINEFROMPOSITION, caret);
    const long column = SendScintilla(SCI_GETCOLUMN, caret);
    // Looking at single bytes is enough, as a blank or tab byte never occurs inside a multi-byte
    // UTF-8 character. The loops below step by whole characters.
    const auto blank = [this](long position) {
        const long c = SendScintilla(SCI_GETCHARAT, position);
        return c == ' ' || c == '\t';
    };
    for (long above = line - 1; above >= 0; --above) {
        const long end = SendScintilla(SCI_GETLINEENDPOSITION, above);
        long position = SendScintilla(SCI_FINDCOLUMN, above, column);
        if (position >= end)
            continue; // ends before the caret's column
        // Over the rest of the word at the caret's column, then over the blanks after it.
        while (position < end && !blank(position))
            position = SendScintilla(SCI_POSITIONAFTER, position);
        while (position < end && blank(position))
            position = SendScintilla(SCI_POSITIONAFTER, position);
        if (position >= end)
            continue; // no word starts after the caret's column there
        // Columns are subtracted, not byte positions, so that tabs and multi-byte characters above
        // do not distort the distance. Adding the text also moves the caret behind it.
        const QByteArray blanks(int(SendScintilla(SCI_GETCOLUMN, position) - column), ' ');
        SendScintilla(SCI_ADDTEXT, blanks.size(), blanks.constData());
        return true;
    }
    return false;
}

// A right click takes the focus before the base class handles the press.
void TKivSynMemo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
        setFocus(Qt::MouseFocusReason);
    TSynMemoDX::mousePressEvent(event);
}

QString TKivSynMemo::LineText(int line) const
{
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line - 1);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, line - 1);
    if (start < 0 || end <= start)
        return {};
    // One byte longer than the text, because the editor writes a terminating null after the range.
    QByteArray bytes(int(end - start) + 1, '\0');
    SendScintilla(SCI_GETTEXTRANGE, static_cast<unsigned long>(start), end, bytes.data());
    return QString::fromUtf8(bytes.constData(), int(end - start));
}

// Out-of-range input is clamped: a line past the last gives the end of the text, a column past the
// line's end gives that end, and values below 1 count as 1. For a line "aéb" starting at byte 10,
// Char 3 skips two units, which take three bytes, and gives 13.
long TKivSynMemo::BytePosition(TBufferCoord coord) const
{
    const int lineCount = lines();
    if (coord.Line > lineCount)
        return SendScintilla(SCI_GETLENGTH);
    const long start = SendScintilla(SCI_POSITIONFROMLINE, std::max(coord.Line, 1) - 1);
    const long end = SendScintilla(SCI_GETLINEENDPOSITION, std::max(coord.Line, 1) - 1);
    const long units = SendScintilla(SCI_COUNTCODEUNITS, start, end);
    // Checked before the conversion, which would otherwise count on through the line break into
    // the next line.
    if (coord.Char - 1 >= units)
        return end;
    return SendScintilla(SCI_POSITIONRELATIVECODEUNITS, start, long(std::max(coord.Char, 1) - 1));
}

// The reverse of BytePosition: byte 13 in its example lies two units after the line start and
// gives Char 3.
TBufferCoord TKivSynMemo::CoordOfBytePosition(long position) const
{
    const long line = SendScintilla(SCI_LINEFROMPOSITION, position);
    const long start = SendScintilla(SCI_POSITIONFROMLINE, line);
    return {int(SendScintilla(SCI_COUNTCODEUNITS, start, position)) + 1, int(line) + 1};
}

TBufferCoord TKivSynMemo::CaretXY() const
{
    return CoordOfBytePosition(SendScintilla(SCI_GETCURRENTPOS));
}

// The selection start is the smaller end whichever way the text was selected, so BlockBegin never
// lies after BlockEnd. With nothing selected both equal the caret.
TBufferCoord TKivSynMemo::BlockBegin() const
{
    return CoordOfBytePosition(SendScintilla(SCI_GETSELECTIONSTART));
}

TBufferCoord TKivSynMemo::BlockEnd() const
{
    return CoordOfBytePosition(SendScintilla(SCI_GETSELECTIONEND));
}

// Anchor and caret are stored apart, which keeps the direction of the selection. They are byte
// positions in the text as it is now, so call this at the point in the undo sequence whose text
// they belong to.
void TKivSynMemo::AddCaretAndSelectionUndo()
{
    const int token = FNextUndoToken++;
    FUndoSelections[token] = {SendScintilla(SCI_GETANCHOR), SendScintilla(SCI_GETCURRENTPOS)};
    // Tokens only grow, so the first key in the map is the oldest: storing token 1001 drops token
    // 1.
    while (FUndoSelections.size() > MaxUndoSelections)
        FUndoSelections.erase(FUndoSelections.begin());
    SendScintilla(SCI_ADDUNDOACTION, token, 0L);
}

// Redo also reports the container action but lacks the undo bit and is ignored. The snapshot stays
// in the map, so undoing again after a redo finds it once more.
void TKivSynMemo::Modified(int, int modificationType, const char*, int, int, int, int, int, int token, int)
{
    if (!(modificationType & SC_MOD_CONTAINER) || !(modificationType & SC_PERFORMED_UNDO))
        return;
    const auto it = FUndoSelections.find(token);
    if (it == FUndoSelections.end())
        return;
    // Copied, because the map entry may be dropped before the queued call runs.
    const TSelectionState state = it->second;
    // The editor sets its own caret once the undo is done; ours comes after it.
    QMetaObject::invokeMethod(
        this, [this, state] { SendScintilla(SCI_SETSEL, state.Anchor, state.Caret); }, Qt::QueuedConnection);
}

void ToggleLineComment(TKivSynMemo& editor, const QString& prefix)
{
    TMemoLineCommentEditor adapter(editor);
    ToggleLineComment(static_cast<ILineCommentEditor&>(adapter), prefix);
}

// The global qualifier is needed: inside the class the plain name finds this member and hides the
// free function.
void TKivSynMemo::ToggleLineComment(const QString& prefix)
{
    ::ToggleLineComment(*this, prefix);
}
