/*
 * Runs find and replace over an editor and works out the wording and place of the confirm
 * question. A run copies the editor's text once, lets the matcher find occurrences in that copy,
 * and passes selections and replacements back to the editor. The dialog entry point stores the
 * accepted options first, because the run reads everything except its direction and mode from
 * them. Offsets found in the copy are valid in the editor only while both receive the same edits
 * in the same order.
 */
#include "Kiv.SynSearch.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <optional>

namespace {

constexpr int MaxHistory = 10;

// Letters and digits of any script count, as does the underscore; whole-word matching looks for a
// character outside this set on both sides.
bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

struct TMatch
{
    int Start;
    int Length;
};

// Finds occurrences of the options' search text in a text, forward from a position or
// backward before one, within [scopeStart, scopeEnd).
class TMatcher
{
public:
    // The matcher keeps a reference to the options, so they must outlive it and stay unchanged
    // during a run. A regular expression is compiled once here, and a bad one throws before any
    // search starts.
    explicit TMatcher(const TSynSearchOptions& options) : FOptions(options)
    {
        if (options.gbSearchRegex) {
            // With this option ^ and $ match at line breaks too, not just at the ends of the whole
            // text.
            QRegularExpression::PatternOptions flags = QRegularExpression::MultilineOption;
            if (!options.gbSearchCaseSensitive)
                flags |= QRegularExpression::CaseInsensitiveOption;
            FRegex.emplace(options.gsSearchText, flags);
            if (!FRegex->isValid())
                throw ESynSearchError(QStringLiteral("Invalid regular expression: ") + FRegex->errorString());
        }
    }

    std::optional<TMatch> Forward(const QString& text, int from, int scopeEnd) const
    {
        for (int position = from; position <= scopeEnd;) {
            const std::optional<TMatch> match = Raw(text, position);
            // Matches come in ascending order of start, so the first one that reaches past the
            // scope ends the search.
            if (!match || match->Start + match->Length > scopeEnd)
                return std::nullopt;
            if (WholeWordOk(text, *match))
                return match;
            // After a whole-word refusal the search resumes one character past the refused start,
            // not past its end, so that an overlapping candidate is still tried.
            position = match->Start + 1;
        }
        return std::nullopt;
    }

    // The last occurrence that ends at or before `before` and starts at or after scopeStart.
    std::optional<TMatch> Backward(const QString& text, int scopeStart, int before) const
    {
        std::optional<TMatch> last;
        // There is no reverse scan: matches are walked forward from scopeStart and the last that
        // fits is kept. For "ab" in "abab" with before 4, the walk finds 0, then 2, and answers 2;
        // with before 3 it answers 0. Each call therefore costs a scan from scopeStart.
        for (int position = scopeStart; position <= before;) {
            const std::optional<TMatch> match = Forward(text, position, before);
            if (!match)
                break;
            last = match;
            // An empty match has length 0, so the step is at least one character; otherwise the
            // loop would find it again forever.
            position = match->Start + std::max(match->Length, 1);
        }
        return last;
    }

private:
    std::optional<TMatch> Raw(const QString& text, int from) const
    {
        if (FRegex) {
            // The whole text is passed with an offset rather than a substring, so look-behinds and
            // ^ still see what precedes the start, and positions need no shifting.
            const QRegularExpressionMatch match = FRegex->match(text, from);
            if (!match.hasMatch())
                return std::nullopt;
            return TMatch{int(match.capturedStart()), int(match.capturedLength())};
        }
        const int index =
            int(text.indexOf(FOptions.gsSearchText, from,
                             FOptions.gbSearchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive));
        if (index < 0)
            return std::nullopt;
        return TMatch{index, int(FOptions.gsSearchText.size())};
    }

    bool WholeWordOk(const QString& text, const TMatch& match) const
    {
        if (!FOptions.gbSearchWholeWords)
            return true;
        const int end = match.Start + match.Length;
        // The ends of the text count as word boundaries, which also keeps both at() calls within
        // range.
        return (match.Start == 0 || !IsWordChar(text.at(match.Start - 1))) &&
               (end >= text.size() || !IsWordChar(text.at(end)));
    }

    const TSynSearchOptions& FOptions;
    std::optional<QRegularExpression> FRegex;
};

} // namespace

QString AddToHistory(const QString& history, const QString& text, bool caseSensitive)
{
    // Empty entries are dropped, and an empty text adds nothing, though the list is still cut to
    // its limit. Ignoring case, adding "bar" to "foo", "Bar" gives "bar", "foo".
    QStringList items = history.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!text.isEmpty()) {
        items.removeIf([&](const QString& item) {
            return QString::compare(item, text, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
        });
        items.prepend(text);
    }
    return items.mid(0, MaxHistory).join(QStringLiteral("\r\n"));
}

void TSynSearch::ShowSearchReplaceDialog(ISearchEditor& editor, ISearchDialogs& dialogs, bool replace)
{
    // The dialog edits a copy, so cancelling leaves the stored options as they were.
    TSynSearchOptions options = SearchOptions;
    if (options.gbSearchTextAtCaret)
        options.gsSearchText = editor.TextAtCaret();
    if (!dialogs.ShowSearchDialog(options, replace))
        return;
    // The choices are kept even when the search text is empty and no run follows.
    SearchOptions = options;
    if (SearchOptions.gsSearchText.isEmpty())
        return;
    DoSearchReplaceText(editor, dialogs, replace, SearchOptions.gbSearchBackwards);
    // Reached only when the run returns; an invalid expression throws past this line and leaves
    // the user's choice of starting point in place.
    SearchOptions.gbSearchFromCaret = true;
}

int TSynSearch::DoSearchReplaceText(ISearchEditor& editor, ISearchDialogs& dialogs, bool replace,
                                    bool backwards)
{
    const TSynSearchOptions& options = SearchOptions;
    // Built before the undo block opens, so an invalid expression leaves the editor untouched.
    const TMatcher matcher(options);
    QString text = editor.Text();
    const int selStart = editor.SelStart();
    const int selEnd = editor.SelEnd();
    int scopeStart = 0;
    int scopeEnd = int(text.size());
    // An empty selection leaves the scope at the whole text.
    if (options.gbSearchSelectionOnly && selStart != selEnd) {
        scopeStart = selStart;
        scopeEnd = selEnd;
    }
    // Selection-only takes precedence over the caret: the caret may stand at either end of the
    // selection, and starting there could skip the whole scope.
    const bool fromCaret = options.gbSearchFromCaret && !options.gbSearchSelectionOnly;
    int found = 0;
    if (!replace) {
        // Finding starts on the far side of the selection, so repeating it moves on instead of
        // finding the selected occurrence again.
        const std::optional<TMatch> match =
            backwards ? matcher.Backward(text, scopeStart, fromCaret ? selStart : scopeEnd)
                      : matcher.Forward(text, fromCaret ? selEnd : scopeStart, scopeEnd);
        if (match) {
            found = 1;
            editor.SetSelection(match->Start, match->Start + match->Length,
                                backwards ? match->Start : match->Start + match->Length);
        }
    } else {
        editor.BeginUndoBlock();
        // The destructor closes the undo block on every way out of this branch, exceptions
        // included. It is created after BeginUndoBlock so that only an opened block is closed.
        struct TEndUndo
        {
            ISearchEditor& Editor;
            ~TEndUndo() { Editor.EndUndoBlock(); }
        } endUndo{editor};
        bool askEach = true;
        // From the caret, the selected text is the first candidate: a replace after a find
        // replaces what the find selected.
        int position = backwards ? (fromCaret ? selEnd : scopeEnd) : (fromCaret ? selStart : scopeStart);
        for (;;) {
            const std::optional<TMatch> match = backwards ? matcher.Backward(text, scopeStart, position)
                                                          : matcher.Forward(text, position, scopeEnd);
            if (!match)
                break;
            // Counted before the question, so skipped and cancelled occurrences count as found and
            // do not bring up the not-found notice.
            ++found;
            const QString foundText = text.mid(match->Start, match->Length);
            TSynReplaceAction action = TSynReplaceAction::raReplace;
            if (askEach) {
                editor.SetSelection(match->Start, match->Start + match->Length, match->Start + match->Length);
                action =
                    SynEditorReplaceText(editor, dialogs, foundText, options.gsReplaceText, match->Start);
            }
            if (action == TSynReplaceAction::raCancel)
                break;
            // The current occurrence is replaced as well; later ones go through without selection
            // or question.
            if (action == TSynReplaceAction::raReplaceAll)
                askEach = false;
            int next = match->Start + match->Length;
            if (action != TSynReplaceAction::raSkip) {
                editor.Replace(match->Start, match->Length, options.gsReplaceText);
                // The copy gets the same edit as the editor, which keeps later offsets valid
                // without fetching the text again. The replacement is literal, also for regular
                // expressions.
                text.replace(match->Start, match->Length, options.gsReplaceText);
                const int delta = int(options.gsReplaceText.size()) - match->Length;
                // The scope's end moves with the text. Replacing "ab" at 4 by "xyz" gives delta 1,
                // so an end of 10 becomes 11 and the next search starts at 7, past the inserted
                // text, which is thus not searched again.
                scopeEnd += delta;
                next = match->Start + int(options.gsReplaceText.size());
            }
            if (backwards) {
                // Before the occurrence: an empty one moves one character back.
                position = match->Start - (match->Length == 0 ? 1 : 0);
                if (position < scopeStart)
                    break;
            } else {
                // An empty occurrence moves the next search one character on, so every
                // run ends.
                position = next + (match->Length == 0 ? 1 : 0);
                if (position > scopeEnd)
                    break;
            }
        }
    }
    if (found == 0) {
        dialogs.TextNotFound();
        const int start = editor.SelStart();
        const int end = editor.SelEnd();
        const int collapsed = backwards ? start : end;
        editor.SetSelection(collapsed, collapsed, collapsed);
    }
    return found;
}

TSynReplaceAction TSynSearch::SynEditorReplaceText(ISearchEditor& editor, ISearchDialogs& dialogs,
                                                   const QString& found, const QString& replacement,
                                                   int position)
{
    // The comparison is exact, so a replacement that differs only in case is still asked about.
    if (found == replacement)
        return TSynReplaceAction::raSkip;
    const QRect line = editor.ScreenRectOfPosition(position);
    // QRect::bottom() is the last row inside the rectangle, so adding 1 gives the edge below the
    // line: top 100 and height 20 give 119, passed as 120.
    return dialogs.ConfirmReplace(editor.ScreenRect(), line.left(), line.top(), line.bottom() + 1, found);
}

QString ConfirmationText(const QString& text, int screenWidth,
                         const std::function<int(const QString&)>& width)
{
    QString label = QStringLiteral("Replace this occurrence of \"%1\"?").arg(text);
    // On a screen 1080 wide the room is (1080 - 80) * 8 / 10 = 800.
    const int room = (screenWidth - 80) * 8 / 10;
    const int textWidth = width(label);
    if (textWidth > room && textWidth > 0) {
        label.chop(2);
        // The cut goes by character count, as if all characters were equally wide. With room 800,
        // a measured width of 1000 and 98 characters left after the chop, 78 remain before the
        // ending is added.
        label.truncate(int(std::lround(double(label.size()) * room / textWidth)));
        label += QStringLiteral("...\"?");
    }
    return label;
}

QPoint ConfirmDialogPosition(const QRect& editorRect, int x, int y1, int y2, QSize dialog)
{
    int left;
    if (dialog.width() < editorRect.width()) {
        left = x;
        // With the editor at left 100 and 800 wide, a dialog of 300 at x 700 would end at 1000,
        // past 900, so it moves to 600.
        if (left + dialog.width() > editorRect.left() + editorRect.width())
            left = editorRect.left() + editorRect.width() - dialog.width();
    } else
        left = editorRect.left() + (editorRect.width() - dialog.width()) / 2;
    // In an editor with top 0 and height 600 the limit is 400: a line from 400 to 420 puts a
    // dialog 150 high at 246, while a line ending at 400 puts it at 404. The 4 pixels keep the
    // occurrence's line uncovered.
    const int top = y2 > editorRect.top() + editorRect.height() * 2 / 3 ? y1 - dialog.height() - 4 : y2 + 4;
    return {left, top};
}
