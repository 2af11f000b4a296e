// Find targets for the editors (the shared text search) and rich text boxes (a small
// find dialog of their own), with the objects they share for the program's run.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QTextEdit>

class QCheckBox;
class QLineEdit;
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

// The dialog's Find Next: searches the box it was opened for from its selection, in the
// dialog's direction; selects the hit, or shows "Text not found" and keeps the selection.
class TFindDialogHandler
{
public:
    static void Find(TFindTextDialog& dialog);
};

// The shared objects; null outside the module's lifetime. The dialog is made at the first
// call, which needs a QApplication. Main thread.
[[nodiscard]] TSynSearch* SharedSynSearch() noexcept;
[[nodiscard]] TFindTextDialog* SharedFindDialog();

void InitializeFindTargetVcl();
void FinalizeFindTargetVcl() noexcept;
