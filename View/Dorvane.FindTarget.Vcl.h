// Find targets for the editors (the shared text search) and rich text boxes (a small
// find dialog of their own), with the objects they share for the program's run; and the
// search of the current grid's records that the find commands fall back to.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTextEdit>

class IDataSearchDialogs;
class QCheckBox;
class QLineEdit;
class TDataSearch;
class TKivDBGrid;
class TSynSearch;

// The rich text boxes' modeless find dialog; it keeps its text and options between uses.
class TFindTextDialog : public QDialog
{
    Q_OBJECT

public:
    TFindTextDialog();

    [[nodiscard]] QString FindText() const;
    void SetFindText(const QString& text);
    [[nodiscard]] bool Down() const;
    void SetDown(bool value);
    [[nodiscard]] bool MatchCase() const;
    void SetMatchCase(bool value);
    [[nodiscard]] bool WholeWord() const;
    void SetWholeWord(bool value);

    // Shows the dialog for editor; the Find Next button searches it.
    void Execute(QTextEdit* editor);
    [[nodiscard]] QTextEdit* Editor() const noexcept { return FEditor; }

signals:
    void Find();

private:
    QLineEdit* FText;
    QCheckBox* FDown;
    QCheckBox* FMatchCase;
    QCheckBox* FWholeWord;
    QPointer<QTextEdit> FEditor; // observed
};

// The find dialog's top that keeps it off a found text's caret at caret (screen
// coordinates; the caret taken as 2 by 20 pixels): below the caret in the upper half of the
// screen, above it in the lower half; its own top while it does not cover the caret.
[[nodiscard]] int FindDialogTopOffCaret(QPoint caret, const QRect& dialog, int screenHeight);

// The dialog's Find Next: searches the box it was opened for from its selection, in the
// dialog's direction; selects the hit, or shows "Text not found" and keeps the selection.
class TFindDialogHandler
{
public:
    static void Find(TFindTextDialog& dialog);
};

// A find command's step on the records of grid's data set: Find asks through the dialog,
// Find Next and Find Previous go on with the stored options from the grid's focused field.
// A grid without an open data set is left alone.
enum class TRecordSearchStep
{
    Find,
    FindNext,
    FindPrev
};
void SearchGridRecords(TRecordSearchStep step, TDataSearch& search, TKivDBGrid& grid,
                       IDataSearchDialogs& dialogs);

// The shared objects; null outside the module's lifetime. The dialog is made at the first
// call, which needs a QApplication. Main thread.
[[nodiscard]] TSynSearch* SharedSynSearch() noexcept;
[[nodiscard]] TFindTextDialog* SharedFindDialog();

// Starting also installs the main view model's record search (SearchGridRecords on its
// current grid with the program's dialogs); finishing removes it.
void InitializeFindTargetVcl();
void FinalizeFindTargetVcl() noexcept;
