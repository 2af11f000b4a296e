/*
 * Carries out the find commands in three places: Scintilla editors through one shared TSynSearch,
 * rich text boxes through one shared modeless dialog, and the current grid's records through the
 * main view model's TDataSearch. Registered factories wrap a control in a target that observes it;
 * the target works on the shared objects, so search text and options carry over from one control
 * to the next. Initialization has to come first, and after finalization the search commands meet
 * null objects and return.
 */
#include "Dorvane.FindTarget.Vcl.h"

#include "Dorvane.FindTarget.h"
#include "Dorvane.MainViewModel.h"
#include "Kiv.DBGrid.h"
#include "Kiv.DataSearch.h"
#include "Kiv.DataSearchDialog.h"
#include "Kiv.SynSearch.Editor.h"

#include <Qsci/qsciscintilla.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

std::unique_ptr<TSynSearch> GSearch;      // main thread only
std::unique_ptr<TFindTextDialog> GDialog; // main thread only, freed before GSearch
// The dialog is made at its first use, not at start-up: programs without widgets (the
// benchmarks, command-line tools) run the same start-up list.
bool GModuleStarted = false;

class TSynMemoFindTarget final : public IFindTarget
{
public:
    explicit TSynMemoFindTarget(QsciScintilla* memo) : FMemo(memo) {}

    bool SearchesBeforeData() const override { return true; }
    bool CanFind() const override { return true; }
    // Asks the shared search, not this memo: a text searched for in one editor enables Find Next
    // in the others too.
    bool CanFindNext() const override { return GSearch && !GSearch->SearchOptions.gsSearchText.isEmpty(); }
    bool CanFindPrev() const override { return CanFindNext(); }
    bool CanReplace() const override { return FMemo && !FMemo->isReadOnly(); }
    void ShowFind() override { ShowDialog(false); }
    void FindNext() override { Run(false); }
    void FindPrev() override { Run(true); }
    void ShowReplace() override { ShowDialog(true); }

private:
    void ShowDialog(bool replace)
    {
        if (!FMemo || !GSearch || !SearchDialogs())
            return;
        // Made afresh for each command and gone at its end; it holds the memo by reference, so the
        // null test above must come first.
        TScintillaSearchEditor editor(*FMemo);
        GSearch->ShowSearchReplaceDialog(editor, *SearchDialogs(), replace);
    }
    void Run(bool backwards)
    {
        if (!FMemo || !GSearch || !SearchDialogs())
            return;
        TScintillaSearchEditor editor(*FMemo);
        GSearch->DoSearchReplaceText(editor, *SearchDialogs(), false, backwards);
    }

    QPointer<QsciScintilla> FMemo; // observed
};

class TRichEditFindTarget final : public IFindTarget
{
public:
    explicit TRichEditFindTarget(QTextEdit* edit) : FEdit(edit) {}

    bool SearchesBeforeData() const override { return false; }
    bool CanFind() const override { return true; }
    // Reads GDialog directly, not through SharedFindDialog, so that asking whether the command is
    // available does not create the dialog.
    bool CanFindNext() const override { return GDialog && !GDialog->FindText().isEmpty(); }
    // Direction comes from the dialog's Down box, which Find Next obeys, so there is no separate
    // backward command here.
    bool CanFindPrev() const override { return false; }
    bool CanReplace() const override { return false; }
    void ShowFind() override { Execute(false); }
    void FindNext() override { Execute(true); }
    void FindPrev() override {}
    void ShowReplace() override {}

private:
    // Find opens the dialog from the selection's start; Find Next searches on from the
    // selection at once (the dialog shows too), so the command does what its name says.
    void Execute(bool findNow)
    {
        TFindTextDialog* dialog = SharedFindDialog();
        if (!FEdit || !dialog)
            return;
        if (!findNow) {
            QTextCursor cursor = FEdit->textCursor();
            // Moves the anchor along with the position, which drops the selection. With characters
            // 5 to 9 selected the cursor lands on 5, so a forward search can hit the selected text
            // itself.
            cursor.setPosition(cursor.selectionStart());
            FEdit->setTextCursor(cursor);
        }
        // Must precede the handler's Find, which searches the box stored here.
        dialog->Execute(FEdit);
        if (findNow)
            TFindDialogHandler::Find(*dialog);
    }

    QPointer<QTextEdit> FEdit; // observed
};

} // namespace

TFindTextDialog::TFindTextDialog()
    : FText(new QLineEdit(this)), FDown(new QCheckBox(tr("Down"), this)),
      FMatchCase(new QCheckBox(tr("Match case"), this)),
      FWholeWord(new QCheckBox(tr("Match whole word only"), this))
{
    setWindowTitle(tr("Find"));
    // Modeless, so the text box stays usable while the dialog is open.
    setModal(false);
    FDown->setChecked(true);
    auto* findNext = new QPushButton(tr("Find Next"), this);
    // Lets Enter in the text field start the search.
    findNext->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(FText);
    row->addWidget(findNext);
    layout->addLayout(row);
    layout->addWidget(FWholeWord);
    layout->addWidget(FMatchCase);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(FDown);
    bottom->addStretch();
    bottom->addWidget(cancel);
    layout->addLayout(bottom);
    connect(findNext, &QPushButton::clicked, this, &TFindTextDialog::Find);
    // Hides without destroying, so text and options are still there at the next use.
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
    // The button's click raises the Find signal and this connection runs the search, so anything
    // else that emits the signal searches in the same way.
    connect(this, &TFindTextDialog::Find, this, [this] { TFindDialogHandler::Find(*this); });
}

QString TFindTextDialog::FindText() const
{
    return FText->text();
}

void TFindTextDialog::SetFindText(const QString& text)
{
    FText->setText(text);
}

bool TFindTextDialog::Down() const
{
    return FDown->isChecked();
}

void TFindTextDialog::SetDown(bool value)
{
    FDown->setChecked(value);
}

bool TFindTextDialog::MatchCase() const
{
    return FMatchCase->isChecked();
}

void TFindTextDialog::SetMatchCase(bool value)
{
    FMatchCase->setChecked(value);
}

bool TFindTextDialog::WholeWord() const
{
    return FWholeWord->isChecked();
}

void TFindTextDialog::SetWholeWord(bool value)
{
    FWholeWord->setChecked(value);
}

void TFindTextDialog::Execute(QTextEdit* editor)
{
    // Replaces the box of an earlier use: one dialog serves the rich text boxes in turn.
    FEditor = editor;
    show();
    raise();
}

int FindDialogTopOffCaret(QPoint caret, const QRect& dialog, int screenHeight)
{
    const QRect caretRect(caret, QSize(2, 20));
    if (!caretRect.intersects(dialog))
        return dialog.top();
    // On a screen 1080 high, a covered caret at y 300 gives top 340, which is 20 below the caret's
    // lower edge at 320. A caret at y 800 with a dialog 200 high gives 580, so the dialog ends 20
    // above the caret. A height of 0 sends a caret at y 0 or lower on the screen to the second
    // case.
    return caret.y() < screenHeight / 2 ? caret.y() + 40 : caret.y() - dialog.height() - 20;
}

void TFindDialogHandler::Find(TFindTextDialog& dialog)
{
    QTextEdit* editor = dialog.Editor();
    // Editor() is null before the first Execute and once the box has been destroyed; an empty text
    // has nothing to find.
    if (!editor || dialog.FindText().isEmpty())
        return;
    QTextDocument::FindFlags flags;
    if (!dialog.Down())
        flags |= QTextDocument::FindBackward;
    if (dialog.MatchCase())
        flags |= QTextDocument::FindCaseSensitively;
    if (dialog.WholeWord())
        flags |= QTextDocument::FindWholeWords;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // A search from a cursor with a selection starts after its end, or before its start when going
    // backwards, so repeated calls step from hit to hit. It does not wrap round: past the last hit
    // the result is null.
    const QTextCursor found = editor->document()->find(dialog.FindText(), editor->textCursor(), flags);
    // Restored before the result is tested, so the wait cursor is gone when the "not found"
    // message shows.
    QGuiApplication::restoreOverrideCursor();
    if (found.isNull()) {
        if (SearchDialogs())
            SearchDialogs()->TextNotFound();
        return;
    }
    editor->setFocus();
    editor->setTextCursor(found);
    // Window positions are the window manager's on Wayland; X11 and offscreen follow them.
    const QPoint caret = editor->viewport()->mapToGlobal(editor->cursorRect().topLeft());
    const QScreen* screen = dialog.screen() ? dialog.screen() : QGuiApplication::primaryScreen();
    // The frame includes the title bar, and move() places the frame's corner as well, so both tops
    // are measured alike.
    const QRect frame = dialog.frameGeometry();
    if (const int top = FindDialogTopOffCaret(caret, frame, screen ? screen->geometry().height() : 0);
        top != frame.top())
        dialog.move(frame.left(), top);
}

void SearchGridRecords(TRecordSearchStep step, TDataSearch& search, TKivDBGrid& grid,
                       IDataSearchDialogs& dialogs)
{
    // Null when the grid has no source, the source has no data set, or the data set is of another
    // class; each of these ends the step quietly.
    auto* dataSet = grid.DataSource() ? dynamic_cast<TDLDataSet*>(grid.DataSource()->DataSet()) : nullptr;
    if (!dataSet || !dataSet->Active())
        return;
    TField* field = grid.SelectedField();
    switch (step) {
    case TRecordSearchStep::Find:
        search.ShowSearchDialog(dataSet, &grid, field, dialogs);
        break;
    case TRecordSearchStep::FindNext:
        search.SearchNext(dataSet, &grid, field, dialogs);
        break;
    case TRecordSearchStep::FindPrev:
        search.SearchPrev(dataSet, &grid, field, dialogs);
        break;
    }
}

namespace {

void RunRecordSearch(TDorvaneMainViewModel::TDataSearchCommand command, TDorvaneMainViewModel& model)
{
    // Null when there is no current grid or the object is of another class.
    auto* grid = qobject_cast<TKivDBGrid*>(model.CurrentGrid());
    if (!grid || !model.DataSearch())
        return;
    using TCommand = TDorvaneMainViewModel::TDataSearchCommand;
    // Any command other than Find and FindNext counts as FindPrev, so a command added to the enum
    // needs its own case here.
    const TRecordSearchStep step = command == TCommand::Find       ? TRecordSearchStep::Find
                                   : command == TCommand::FindNext ? TRecordSearchStep::FindNext
                                                                   : TRecordSearchStep::FindPrev;
    TDataSearchDialogs dialogs;
    SearchGridRecords(step, *model.DataSearch(), *grid, dialogs);
    // A first search text enables Find Next and Find Previous.
    model.EnableActions();
}

} // namespace

TSynSearch* SharedSynSearch() noexcept
{
    return GSearch.get();
}

// Creation depends on GModuleStarted, so a call before start-up or after shutdown returns null and
// does not leave a new dialog behind.
TFindTextDialog* SharedFindDialog()
{
    if (!GDialog && GModuleStarted)
        GDialog = std::make_unique<TFindTextDialog>();
    return GDialog.get();
}

void InitializeFindTargetVcl()
{
    GSearch = std::make_unique<TSynSearch>();
    GModuleStarted = true;
    TDorvaneMainViewModel::SetDataSearchRunner(RunRecordSearch);
    // The factories hand out a fresh target per call and return null for controls of another
    // class.
    RegisterFindTargetFactory([](QObject* control) -> std::shared_ptr<IFindTarget> {
        if (auto* memo = qobject_cast<QsciScintilla*>(control))
            return std::make_shared<TSynMemoFindTarget>(memo);
        return nullptr;
    });
    RegisterFindTargetFactory([](QObject* control) -> std::shared_ptr<IFindTarget> {
        if (auto* edit = qobject_cast<QTextEdit*>(control))
            return std::make_shared<TRichEditFindTarget>(edit);
        return nullptr;
    });
}

void FinalizeFindTargetVcl() noexcept
{
    // Cleared first, so that SharedFindDialog cannot make the dialog again once it is freed. The
    // runner goes before the objects, and the dialog before the search.
    GModuleStarted = false;
    TDorvaneMainViewModel::SetDataSearchRunner(nullptr);
    GDialog.reset();
    GSearch.reset();
}
