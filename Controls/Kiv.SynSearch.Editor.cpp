/*
 * Connects text search to a Scintilla editor and to the dialogs that ask for its options. Search
 * code works with UTF-16 offsets from the start of the text, the same units as the string from
 * Text, and they are converted to and from byte positions at the calls to the editor. The dialogs
 * sit behind one shared, replaceable object, which is null until initialization or a call to
 * SetSearchDialogs provides it.
 */
#include "Kiv.SynSearch.Editor.h"

#include "Kiv.ConfirmReplace.h"
#include "Kiv.ReplaceText.h"
#include "Kiv.UI.Dialogs.Intf.h"

#include <Qsci/qsciscintilla.h>

#include <QApplication>

namespace {

std::shared_ptr<ISearchDialogs> GDialogs; // main thread only

} // namespace

QString TScintillaSearchEditor::Text() const
{
    return FEditor.text();
}

// In the text "aéb" offset 2 is byte 3, because the é takes two bytes. Passing an offset to the
// editor unconverted would go wrong from the first non-ASCII character on.
long TScintillaSearchEditor::BytePosition(int offset) const
{
    return FEditor.SendScintilla(QsciScintillaBase::SCI_POSITIONRELATIVECODEUNITS, 0UL, long(offset));
}

int TScintillaSearchEditor::Offset(long bytePosition) const
{
    return int(FEditor.SendScintilla(QsciScintillaBase::SCI_COUNTCODEUNITS, 0UL, bytePosition));
}

int TScintillaSearchEditor::SelStart() const
{
    return Offset(FEditor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART));
}

int TScintillaSearchEditor::SelEnd() const
{
    return Offset(FEditor.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND));
}

// The caret should be one of the two ends. SetSelection(4, 9, 4) puts the anchor at 9 and selects
// backwards; with caret 9 the anchor is 4. The view then scrolls to the caret.
void TScintillaSearchEditor::SetSelection(int start, int end, int caret)
{
    const long anchor = BytePosition(caret == start ? end : start);
    const long current = BytePosition(caret);
    FEditor.SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(anchor), current);
    FEditor.SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
}

// Both ends are converted while the old text is still in place. A length of 0 inserts and an empty
// text deletes. The target range is used, so the passage need not be selected first.
void TScintillaSearchEditor::Replace(int start, int length, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    FEditor.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE,
                          static_cast<unsigned long>(BytePosition(start)), BytePosition(start + length));
    FEditor.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(bytes.size()),
                          bytes.constData());
}

// Each call needs its EndUndoBlock; the replacements in between are undone together.
void TScintillaSearchEditor::BeginUndoBlock()
{
    FEditor.beginUndoAction();
}

void TScintillaSearchEditor::EndUndoBlock() noexcept
{
    FEditor.endUndoAction();
}

QString TScintillaSearchEditor::TextAtCaret() const
{
    int lineFrom = 0, indexFrom = 0, lineTo = 0, indexTo = 0;
    FEditor.getSelection(&lineFrom, &indexFrom, &lineTo, &indexTo);
    // A selection counts only within one line. One that spans lines is passed over in favour of
    // the word at the caret.
    if (FEditor.hasSelectedText() && lineFrom == lineTo)
        return FEditor.selectedText();
    int line = 0, index = 0;
    FEditor.getCursorPosition(&line, &index);
    return FEditor.wordAtLineIndex(line, index);
}

QRect TScintillaSearchEditor::ScreenRect() const
{
    const QWidget* viewport = FEditor.viewport();
    return {viewport->mapToGlobal(QPoint(0, 0)), viewport->size()};
}

// Gives a strip one pixel wide and one text line high. The editor reports the point relative to
// its viewport, hence the mapping to screen coordinates.
QRect TScintillaSearchEditor::ScreenRectOfPosition(int position) const
{
    const long bytes = BytePosition(position);
    const int x = int(FEditor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, bytes));
    const int y = int(FEditor.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, bytes));
    const int line = int(FEditor.SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, bytes));
    const int height = int(FEditor.SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, line));
    return {FEditor.viewport()->mapToGlobal(QPoint(x, y)), QSize(1, height)};
}

// The options fill the dialog and are written back only when it is accepted, so cancelling leaves
// them as they were. The replace dialog is a kind of search dialog, which lets both share this
// path.
bool TSynSearchDialogs::ShowSearchDialog(TSynSearchOptions& options, bool replace)
{
    std::unique_ptr<TfrmTextSearchDialog> dialog(replace ? new TfrmTextReplaceDialog
                                                         : new TfrmTextSearchDialog);
    dialog->SetSearchBackwards(options.gbSearchBackwards);
    dialog->SetSearchCaseSensitive(options.gbSearchCaseSensitive);
    dialog->SetSearchFromCursor(options.gbSearchFromCaret);
    dialog->SetSearchInSelectionOnly(options.gbSearchSelectionOnly);
    dialog->SetSearchWholeWords(options.gbSearchWholeWords);
    dialog->SetSearchRegularExpression(options.gbSearchRegex);
    dialog->SetSearchTextHistory(options.gsSearchTextHistory);
    dialog->SetSearchText(options.gsSearchText);
    // Null for a plain search, in which case the replace text and its history stay untouched in
    // the options.
    auto* replaceDialog = dynamic_cast<TfrmTextReplaceDialog*>(dialog.get());
    if (replaceDialog) {
        replaceDialog->SetReplaceTextHistory(options.gsReplaceTextHistory);
        replaceDialog->SetReplaceText(options.gsReplaceText);
    }
    if (dialog->exec() != QDialog::Accepted)
        return false;
    options.gbSearchBackwards = dialog->SearchBackwards();
    options.gbSearchCaseSensitive = dialog->SearchCaseSensitive();
    options.gbSearchFromCaret = dialog->SearchFromCursor();
    options.gbSearchSelectionOnly = dialog->SearchInSelectionOnly();
    options.gbSearchWholeWords = dialog->SearchWholeWords();
    options.gbSearchRegex = dialog->SearchRegularExpression();
    options.gsSearchText = dialog->SearchText();
    options.gsSearchTextHistory = dialog->SearchTextHistory();
    if (replaceDialog) {
        options.gsReplaceText = replaceDialog->ReplaceText();
        options.gsReplaceTextHistory = replaceDialog->ReplaceTextHistory();
    }
    return true;
}

// PrepareShow hands over the geometry and the found text before Ask returns the user's choice.
TSynReplaceAction TSynSearchDialogs::ConfirmReplace(const QRect& editorRect, int x, int y1, int y2,
                                                    const QString& foundText)
{
    TConfirmReplaceDialog dialog;
    dialog.PrepareShow(editorRect, x, y1, y2, foundText);
    return dialog.Ask();
}

void TSynSearchDialogs::TextNotFound()
{
    QApplication::beep();
    ShowMessageDialog(QObject::tr("Text not found"), mtWarning, {mbOK}, 0);
}

// The bare pointer does not keep the object alive: a later SetSearchDialogs may destroy it, so
// fetch it anew for each use and check for null.
ISearchDialogs* SearchDialogs() noexcept
{
    return GDialogs.get();
}

// Drops this module's hold on the previous dialogs, which live on only if someone else shares
// them. Null is accepted and is how finalization releases them.
void SetSearchDialogs(std::shared_ptr<ISearchDialogs> dialogs) noexcept
{
    GDialogs = std::move(dialogs);
}

void InitializeKivSynSearchDialogs()
{
    SetSearchDialogs(std::make_shared<TSynSearchDialogs>());
}

void FinalizeKivSynSearchDialogs() noexcept
{
    SetSearchDialogs(nullptr);
}
