// The program's text editor: the skinned memo with the editing options the program works
// with, its text as one CR LF string for binding by name, and positions in characters
// (UTF-16 units) from 1 as the views count them.
#pragma once

#include "Kiv.SynMemo.DX.h"
#include "SynEditLineComment.h"

#include "Kiv.System.Method.h"

#include <QFlags>
#include <QString>
#include <QStringList>

#include <map>

class TKivSynMemo : public TSynMemoDX, public TObject
{
    Q_OBJECT
    Q_PROPERTY(QString Text READ GetText WRITE SetText)
    Q_PROPERTY(bool SmartTabs READ GetSmartTabs WRITE SetSmartTabs)
    Q_PROPERTY(QStringList Lines READ GetLines WRITE SetLines)
    Q_PROPERTY(bool ReadOnly READ isReadOnly WRITE setReadOnly)
    Q_PROPERTY(int TabWidth READ tabWidth WRITE setTabWidth)
    Q_PROPERTY(bool WordWrap READ GetWordWrap WRITE SetWordWrap)
    Q_PROPERTY(TNotifyEvent OnChange READ OnChange WRITE SetOnChange)

public:
    enum TSynEditorOption
    {
        eoAltSetsColumnMode = 0x1,
        eoAutoIndent = 0x2,
        eoAutoSizeMaxScrollWidth = 0x4,
        eoDragDropEditing = 0x8,
        eoDropFiles = 0x10,
        eoEnhanceHomeKey = 0x20,
        eoEnhanceEndKey = 0x40,
        eoGroupUndo = 0x80,
        eoHideShowScrollbars = 0x100,
        eoKeepCaretX = 0x200,
        eoShowScrollHint = 0x400,
        eoSmartTabDelete = 0x800,
        eoSmartTabs = 0x1000,
        eoTabIndent = 0x2000,
        eoTabsToSpaces = 0x4000,
        eoScrollPastEol = 0x8000
    };
    Q_DECLARE_FLAGS(TSynEditorOptions, TSynEditorOption)

    explicit TKivSynMemo(QWidget* parent = nullptr);

    // The lines joined by CR LF, whatever line breaks the text holds.
    [[nodiscard]] QString GetText() const;
    void SetText(const QString& value);
    // The text's lines without line breaks; a text ending in a line break has no empty
    // last line.
    [[nodiscard]] QStringList GetLines() const;
    void SetLines(const QStringList& value);
    [[nodiscard]] bool GetWordWrap() const { return wrapMode() != WrapNone; }
    void SetWordWrap(bool value) { setWrapMode(value ? WrapWord : WrapNone); }
    // Fired after every change of the text, typed or set.
    [[nodiscard]] TNotifyEvent OnChange() const { return FOnChange; }
    void SetOnChange(const TNotifyEvent& value) { FOnChange = value; }

    // The gutter: shown or not, with line numbers or not, as wide as that many digits.
    [[nodiscard]] bool GutterVisible() const noexcept { return FGutterVisible; }
    void SetGutterVisible(bool value);
    [[nodiscard]] bool GutterShowLineNumbers() const noexcept { return FGutterShowLineNumbers; }
    void SetGutterShowLineNumbers(bool value);
    [[nodiscard]] int GutterDigitCount() const noexcept { return FGutterDigitCount; }
    void SetGutterDigitCount(int value);
    // The text that names the editor instance (for its saved state).
    [[nodiscard]] const QString& Ident() const noexcept { return FIdent; }
    void SetIdent(const QString& value) { FIdent = value; }

    [[nodiscard]] bool GetSmartTabs() const noexcept { return FOptions.testFlag(eoSmartTabs); }
    void SetSmartTabs(bool value);
    [[nodiscard]] TSynEditorOptions Options() const noexcept { return FOptions; }
    void SetOptions(TSynEditorOptions value);

    // Positions in characters, column and line from 1.
    [[nodiscard]] TBufferCoord CaretXY() const;
    [[nodiscard]] TBufferCoord BlockBegin() const;
    [[nodiscard]] TBufferCoord BlockEnd() const;
    [[nodiscard]] long BytePosition(TBufferCoord coord) const;
    [[nodiscard]] TBufferCoord CoordOfBytePosition(long position) const;
    // The line's text without its line break; line from 1.
    [[nodiscard]] QString LineText(int line) const;

    // Remembers caret and selection as one undo step of their own, restored when the
    // step is undone (right after the text it was grouped with).
    void AddCaretAndSelectionUndo();

    // The line comment with that prefix over the selected lines, as the free function
    // below; published so that commands reach it by name.
    Q_INVOKABLE void ToggleLineComment(const QString& prefix);

protected:
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    struct TSelectionState
    {
        long Anchor;
        long Caret;
    };

    void ApplyOptions();
    // The Tab key with smart tabs on and nothing selected: blanks up to the next word start
    // after the caret's column in the nearest line above that has one. False where no line
    // has, and the ordinary tab applies.
    bool SmartTab();
    void Modified(int position, int modificationType, const char* text, int length, int linesAdded, int line,
                  int foldNow, int foldPrev, int token, int annotationLinesAdded);

    void ApplyGutter();

    TSynEditorOptions FOptions;
    TNotifyEvent FOnChange;
    QString FIdent;
    bool FGutterVisible = true;
    bool FGutterShowLineNumbers = true;
    int FGutterDigitCount = 5;
    std::map<int, TSelectionState> FUndoSelections; // by undo token; bounded by MaxUndoSelections
    int FNextUndoToken = 1;
    bool FHadParent = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TKivSynMemo::TSynEditorOptions)

// The line comment over the editor's selection, one undo step.
void ToggleLineComment(TKivSynMemo& editor, const QString& prefix);
