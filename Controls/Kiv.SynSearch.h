// Find and replace in the text editors: one process-wide keeper of the last options,
// texts and histories, the search runs over the editor's text, and the rules of the
// confirm question (its text and its place beside the occurrence). Dialogs are reached
// through an interface so that runs work without a screen.
#pragma once

#include "Kiv.System.SysUtils.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

struct TSynSearchOptions
{
    bool gbSearchBackwards = false;
    bool gbSearchCaseSensitive = false;
    bool gbSearchFromCaret = false;
    bool gbSearchSelectionOnly = false;
    bool gbSearchTextAtCaret = false;
    bool gbSearchWholeWords = false;
    bool gbSearchRegex = false;
    QString gsSearchText;
    QString gsSearchTextHistory;
    QString gsReplaceText;
    QString gsReplaceTextHistory;
};

enum class TSynReplaceAction
{
    raCancel,
    raSkip,
    raReplace,
    raReplaceAll
};

// An invalid regular expression: "Invalid regular expression: <reason>".
class ESynSearchError : public Exception
{
public:
    using Exception::Exception;
};

// The editor a run works on. Positions are UTF-16 offsets into Text().
class ISearchEditor
{
public:
    [[nodiscard]] virtual QString Text() const = 0;
    [[nodiscard]] virtual int SelStart() const = 0;
    [[nodiscard]] virtual int SelEnd() const = 0;
    // Selects start to end with the caret at caret (one of the two).
    virtual void SetSelection(int start, int end, int caret) = 0;
    virtual void Replace(int start, int length, const QString& text) = 0;
    // Brackets the replacements of one run as one undo step.
    virtual void BeginUndoBlock() = 0;
    virtual void EndUndoBlock() noexcept = 0;
    // The text selected, when it lies on one line, else the word at the caret.
    [[nodiscard]] virtual QString TextAtCaret() const = 0;
    // Screen coordinates: the editor's client area, and the left, top and bottom of the
    // line of position.
    [[nodiscard]] virtual QRect ScreenRect() const = 0;
    [[nodiscard]] virtual QRect ScreenRectOfPosition(int position) const = 0;

protected:
    ~ISearchEditor() = default;
};

// What a run shows: the modal search or replace dialog, the per-occurrence question and
// the not-found notice. Replaced by a double in tests.
class ISearchDialogs
{
public:
    virtual ~ISearchDialogs() = default;
    // Shows the dialog preset from options; on OK writes the choices back (histories
    // updated) and answers true.
    virtual bool ShowSearchDialog(TSynSearchOptions& options, bool replace) = 0;
    virtual TSynReplaceAction ConfirmReplace(const QRect& editorRect, int x, int y1, int y2,
                                             const QString& foundText) = 0;
    // The beep and the "Text not found" warning.
    virtual void TextNotFound() = 0;
};

// Moves text to the top of a history held as CR LF lines, newest first, at most ten;
// an equal entry (exactly, or ignoring case) is removed first.
[[nodiscard]] QString AddToHistory(const QString& history, const QString& text, bool caseSensitive);

class TSynSearch
{
public:
    TSynSearchOptions SearchOptions;

    // The dialog road: preset, show, store on OK and run; afterwards Find Next continues
    // from the caret.
    void ShowSearchReplaceDialog(ISearchEditor& editor, ISearchDialogs& dialogs, bool replace);
    // One run with the stored options: answers the number of occurrences found. None
    // found: the notice, and the selection collapses toward the search direction.
    // Throws ESynSearchError for an invalid regular expression.
    int DoSearchReplaceText(ISearchEditor& editor, ISearchDialogs& dialogs, bool replace, bool backwards);
    // The decision for one occurrence: a replacement equal to the found text is skipped
    // without asking; otherwise the question beside the occurrence decides.
    static TSynReplaceAction SynEditorReplaceText(ISearchEditor& editor, ISearchDialogs& dialogs,
                                                  const QString& found, const QString& replacement,
                                                  int position);
};

// The question "Replace this occurrence of "text"?", shortened to room pixels as width()
// measures: the closing quote and mark are cut, the rest cut to its share of the room,
// and ..."? appended.
[[nodiscard]] QString ConfirmationText(const QString& text, int screenWidth,
                                       const std::function<int(const QString&)>& width);
// Where the question stands: beside the occurrence (x, y1 to y2), pulled left to end at
// the editor's right edge, centred when wider than the editor; above the line when the
// occurrence is in the lower third, below it otherwise.
[[nodiscard]] QPoint ConfirmDialogPosition(const QRect& editorRect, int x, int y1, int y2, QSize dialog);
