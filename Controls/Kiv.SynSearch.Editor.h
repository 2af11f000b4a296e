// The search runs' view of a QScintilla editor: its text as a string, positions as
// UTF-16 offsets converted to and from the editor's bytes, screen places of a position.
// Also the process-wide dialog service the editor's find commands show.
#pragma once

#include "Kiv.SynSearch.h"

#include <memory>

class QsciScintilla;

class TScintillaSearchEditor final : public ISearchEditor
{
public:
    explicit TScintillaSearchEditor(QsciScintilla& editor) : FEditor(editor) {}

    QString Text() const override;
    int SelStart() const override;
    int SelEnd() const override;
    void SetSelection(int start, int end, int caret) override;
    void Replace(int start, int length, const QString& text) override;
    void BeginUndoBlock() override;
    void EndUndoBlock() noexcept override;
    QString TextAtCaret() const override;
    QRect ScreenRect() const override;
    QRect ScreenRectOfPosition(int position) const override;

    // Offsets of UTF-16 units from the text's start, and the editor's byte positions.
    [[nodiscard]] long BytePosition(int offset) const;
    [[nodiscard]] int Offset(long bytePosition) const;

private:
    QsciScintilla& FEditor;
};

// The program's search dialogs: the search and replace dialogs, the question beside each
// occurrence (one per run) and the not-found warning.
class TSynSearchDialogs final : public ISearchDialogs
{
public:
    bool ShowSearchDialog(TSynSearchOptions& options, bool replace) override;
    TSynReplaceAction ConfirmReplace(const QRect& editorRect, int x, int y1, int y2,
                                     const QString& foundText) override;
    void TextNotFound() override;
};

// The dialogs the editors' find commands show; null until registered. Main thread.
[[nodiscard]] ISearchDialogs* SearchDialogs() noexcept;
void SetSearchDialogs(std::shared_ptr<ISearchDialogs> dialogs) noexcept;

// Registers the program's dialogs as the search dialogs.
void InitializeKivSynSearchDialogs();
void FinalizeKivSynSearchDialogs() noexcept;
