/*
 * Checks how edit and find commands reach the thing they act on, first for editors and text boxes,
 * then for the records of a grid. A widget is wrapped in a target that says what it can do, and
 * ChooseFindHandler decides between that target and the record search. Dialogs are replaced by
 * doubles that answer at once and count, so no test waits for a user. The editor search options
 * and the rich text find dialog are shared by all targets, so what one test or editor leaves in
 * them is seen by the next.
 */
#include "Dorvane.FindTarget.Vcl.h"

#include "Dorvane.Common.Modules.h"
#include "Dorvane.EditTarget.h"
#include "Dorvane.FindTarget.h"
#include "Dorvane.MainViewModel.h"
#include "Dorvane.Views.Modules.h"
#include "Kiv.Controls.Modules.h"
#include "Kiv.Controls.Views.Modules.h"
#include "Kiv.DBGrid.h"
#include "Kiv.DataSearch.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SynMemo.h"
#include "Kiv.SynSearch.Editor.h"
#include "Kiv.System.Modules.h"
#include "ModuleScope.h"
#include "SQLDataSetTestSupport.h"

#include "Kiv.SQLite3.Table.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTableView>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace {

// Scripted dialog answers: OK with the given text; notices are counted.
class TDialogsDouble : public ISearchDialogs
{
public:
    // Fills in the search text as if it had been typed and confirms. The replace text is left as
    // it is, so a test sets that in the options itself.
    bool ShowSearchDialog(TSynSearchOptions& options, bool replace) override
    {
        ++Shown;
        LastReplace = replace;
        options.gsSearchText = Text;
        return true;
    }
    TSynReplaceAction ConfirmReplace(const QRect&, int, int, int, const QString&) override
    {
        // One answer covers all the remaining hits, so replacing does not ask again.
        return TSynReplaceAction::raReplaceAll;
    }
    void TextNotFound() override { ++NotFound; }

    QString Text;
    int Shown = 0;
    bool LastReplace = false;
    int NotFound = 0;
};

// Keeps the modules that supply targets running for each test and puts the dialog double in place
// of the real dialogs until TearDown.
class Targets : public ::testing::Test
{
protected:
    TModuleScope FParser{DlParserModules(), {"Kiv.Parser.Keywords"}};
    TModuleScope FControls{KivControlsModules(), {"Kiv.UI.EditorThemes"}};
    TModuleScope FCommon{DorvaneCommonModules(), {"Dorvane.EditTarget", "Dorvane.FindTarget"}};
    TModuleScope FViews{DorvaneViewsModules(), {"Dorvane.EditTarget.Vcl", "Dorvane.FindTarget.Vcl"}};
    std::shared_ptr<TDialogsDouble> FDialogs = std::make_shared<TDialogsDouble>();
    QWidget FWindow;

    void SetUp() override { SetSearchDialogs(FDialogs); }
    void TearDown() override { SetSearchDialogs(nullptr); }
};

TEST_F(Targets, EditorsAndCellEditorsHaveEditTargetsGridsNone)
{
    TKivSynMemo memo(&FWindow);
    QLineEdit cellEditor(&FWindow);
    QTableView grid(&FWindow);
    EXPECT_NE(GetEditTarget(&memo), nullptr);
    EXPECT_NE(GetEditTarget(&cellEditor), nullptr);
    EXPECT_EQ(GetEditTarget(&grid), nullptr);
    EXPECT_EQ(GetEditTarget(nullptr), nullptr);
    EXPECT_EQ(GetFindTarget(&grid), nullptr);

    cellEditor.setText(QStringLiteral("abc"));
    const std::shared_ptr<IEditTarget> target = GetEditTarget(&cellEditor);
    target->SelectAll();
    target->CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("abc"));
    // Deletes the selected text, not just the selection, as the empty editor shows. The following
    // paste therefore brings "abc" back from the clipboard.
    target->ClearSelection();
    EXPECT_TRUE(cellEditor.text().isEmpty());
    target->PasteFromClipboard();
    EXPECT_EQ(cellEditor.text(), QStringLiteral("abc"));
}

TEST_F(Targets, FindPrefersTheFocusedEditorOverACurrentGrid)
{
    TKivSynMemo memo(&FWindow);
    const std::shared_ptr<IFindTarget> editor = GetFindTarget(&memo);
    ASSERT_NE(editor, nullptr);
    // The second argument says whether a grid could be searched. A code editor goes ahead of the
    // grid; a rich text box yields to it and gets the command when there is no grid, unless the
    // third argument rules that out.
    EXPECT_EQ(ChooseFindHandler(editor.get(), true), TFindHandler::Target);
    EXPECT_EQ(ChooseFindHandler(nullptr, true), TFindHandler::DataSearch);
    EXPECT_EQ(ChooseFindHandler(nullptr, false), TFindHandler::None);
    QTextEdit rich(&FWindow);
    const std::shared_ptr<IFindTarget> richTarget = GetFindTarget(&rich);
    EXPECT_EQ(ChooseFindHandler(richTarget.get(), true), TFindHandler::DataSearch);
    EXPECT_EQ(ChooseFindHandler(richTarget.get(), false), TFindHandler::Target);
    EXPECT_EQ(ChooseFindHandler(richTarget.get(), false, false), TFindHandler::None);
}

TEST_F(Targets, EditorSearchIsSharedAndReadOnlyCannotReplace)
{
    TKivSynMemo first(&FWindow);
    TKivSynMemo second(&FWindow);
    first.SetText(QStringLiteral("select x from t"));
    second.SetText(QStringLiteral("a, x, x"));
    const std::shared_ptr<IFindTarget> one = GetFindTarget(&first);
    EXPECT_FALSE(one->CanFindNext());
    EXPECT_TRUE(one->CanReplace());
    FDialogs->Text = QStringLiteral("x");
    one->ShowFind();
    EXPECT_EQ(FDialogs->Shown, 1);
    EXPECT_EQ(first.selectedText(), QStringLiteral("x"));
    const std::shared_ptr<IFindTarget> two = GetFindTarget(&second);
    // The second editor was never searched, yet it can go on at once, because the text entered for
    // the first lies in the shared search.
    EXPECT_TRUE(two->CanFindNext());
    two->FindNext();
    two->FindNext();
    // In "a, x, x" the hits start at 3 and 6, so two steps from the start end at 6.
    EXPECT_EQ(TScintillaSearchEditor(second).SelStart(), 6);
    second.setReadOnly(true);
    EXPECT_FALSE(GetFindTarget(&second)->CanReplace());
    SharedSynSearch()->SearchOptions.gsReplaceText = QStringLiteral("y");
    one->ShowReplace();
    EXPECT_TRUE(FDialogs->LastReplace);
    EXPECT_EQ(first.GetText(), QStringLiteral("select y from t"));
}

TEST_F(Targets, RichTextFindsForwardOnlyOnceATextWasEntered)
{
    QTextEdit rich(&FWindow);
    rich.setPlainText(QStringLiteral("one two one"));
    const std::shared_ptr<IFindTarget> target = GetFindTarget(&rich);
    ASSERT_NE(target, nullptr);
    EXPECT_FALSE(target->SearchesBeforeData());
    EXPECT_FALSE(target->CanFindPrev());
    EXPECT_FALSE(target->CanReplace());
    EXPECT_FALSE(target->CanFindNext());
    target->ShowFind();
    SharedFindDialog()->SetFindText(QStringLiteral("one"));
    EXPECT_TRUE(target->CanFindNext());
    target->FindNext();
    EXPECT_EQ(rich.textCursor().selectionStart(), 0);
    target->FindNext();
    EXPECT_EQ(rich.textCursor().selectionStart(), 8);
    // The third search finds nothing after the hit at 8. It does not wrap round to 0 but reports
    // the miss.
    target->FindNext();
    EXPECT_EQ(FDialogs->NotFound, 1);
    EXPECT_EQ(rich.textCursor().selectionStart(), 8) << "the selection stays";
    SharedFindDialog()->hide();
}

TEST_F(Targets, BackwardRichTextSearchFromTheStartFindsNothing)
{
    QTextEdit rich(&FWindow);
    rich.setPlainText(QStringLiteral("one two"));
    SharedFindDialog()->SetFindText(QStringLiteral("two"));
    // The caret is at 0 after the text is set, so nothing lies before it, although "two" does
    // occur further on. The direction is put back below because other tests use the same dialog.
    SharedFindDialog()->SetDown(false);
    GetFindTarget(&rich)->FindNext();
    EXPECT_EQ(FDialogs->NotFound, 1);
    EXPECT_FALSE(rich.textCursor().hasSelection());
    SharedFindDialog()->SetDown(true);
    SharedFindDialog()->hide();
}

TEST(FindDialogPlacement, StaysOffTheCaret)
{
    // The caret counts as 2 pixels wide and 20 high. At 281 it reaches row 300 and touches the
    // dialog, which moves to 281 + 40 = 321. At 449, past the middle of the 800 rows, the dialog
    // goes above instead: 449 - 20 - 150 = 279.
    const QRect dialog(100, 300, 400, 150); // rows 300..449
    const struct
    {
        QPoint Caret;
        int Top;
    } cases[] = {
        {{120, 100}, 300}, // not covered: stays
        {{120, 281}, 321}, // its lower end reaches the dialog, upper half: below the caret
        {{120, 449}, 279}, // covered, lower half: above it
        {{99, 350}, 390},  // 2 pixels wide: its right pixel is in the dialog
        {{98, 350}, 300},  {{120, 460}, 300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindDialogTopOffCaret(c.Caret, dialog, 800), c.Top) << c.Caret.x() << "," << c.Caret.y();
}

TEST_F(Targets, AHitUnderTheRichTextFindDialogMovesIt)
{
    FWindow.setGeometry(0, 0, 600, 400);
    QTextEdit rich(&FWindow);
    rich.setGeometry(0, 0, 600, 400);
    rich.setPlainText(QStringLiteral("x\n\n\nfound ä"));
    FWindow.show();
    const std::shared_ptr<IFindTarget> target = GetFindTarget(&rich);
    target->ShowFind();
    TFindTextDialog* dialog = SharedFindDialog();
    dialog->SetFindText(QStringLiteral("found"));
    // The document's find returns a cursor of its own and leaves the box's selection alone, so the
    // place of the hit is known before the search. The dialog is then laid over that line on
    // purpose.
    const QPoint line = rich.viewport()->mapToGlobal(
        rich.cursorRect(rich.document()->find(QStringLiteral("found"))).topLeft());
    dialog->move(line.x(), line.y() - 10);
    target->FindNext();
    ASSERT_EQ(rich.textCursor().selectedText(), QStringLiteral("found"));
    const QPoint caret = rich.viewport()->mapToGlobal(rich.cursorRect().topLeft());
    EXPECT_FALSE(dialog->frameGeometry().intersects(QRect(caret, QSize(2, 20))));
    EXPECT_EQ(dialog->frameGeometry().top(), caret.y() + 40) << "the upper half: below the caret";
    dialog->hide();
}

// --- The find commands on a grid's records ------------------------------------------------

class TRecordDialogsDouble : public IDataSearchDialogs
{
public:
    bool ShowDataSearchDialog(TSearchOptions& options, bool& fromCursor, const QStringList&,
                              const QStringList&) override
    {
        ++Shown;
        // Keeps the choice the dialog was offered, which tells whether the search regards the
        // focused cell as the place of its last hit.
        ShownFromCursor = fromCursor;
        options.gsSearchText = Text;
        return true;
    }
    void TextNotFound() override { ++NotFound; }

    QString Text;
    int Shown = 0;
    bool ShownFromCursor = false;
    int NotFound = 0;
};

// A real grid over a real table: five people with a non-ASCII name among them.
class GridRecordSearch : public SQLDataSetBase
{
protected:
    void SetUp() override
    {
        FDriver = EngineDriver(SystemEngine);
        if (!FDriver)
            GTEST_SKIP() << "the system engine cannot be loaded here";
        FDb = NewConnection(FDriver, Path(QStringLiteral("people.db")));
        FDb->CreateDatabase(0, 4096, QStringLiteral("UTF-8"));
        // "smith" occurs in the name of record 1, the city of record 3 and the name of record 4,
        // so hits change both record and column. Record 5 adds a NULL and an empty text.
        FDb->Execute(QStringLiteral("create table people(id integer primary key, name text, city text);"
                                    "insert into people values (1, 'Smithson', 'Leeds'), (2, 'Jörg', 'York'),"
                                    "(3, 'Brown', 'Smith Town'), (4, 'Smith', 'Bath'), (5, NULL, '');"));
        FTable.reset(new TDLTable);
        FTable->SetDatabase(FDb.get());
        FTable->SetTableName(QStringLiteral("people"));
        FTable->Open();
        FSource.SetDataSet(FTable.get());
        FGrid = std::make_unique<TKivDBGrid>();
        FGrid->SetDataSource(&FSource);
        // Set after opening, so that the scrolls of the setup are not counted.
        FTable->AfterScroll = [this](TDataSet*) { ++FScrolls; };
        FSearch.SearchOptions.gsFieldsText = QStringLiteral("name, city");
    }
    void TearDown() override
    {
        // The grid goes before the source it reads from, and the source lets go of the table
        // before either is destroyed.
        FGrid.reset();
        FSource.SetDataSet(nullptr);
    }

    void Run(TRecordSearchStep step) { SearchGridRecords(step, FSearch, *FGrid, FDialogs); }
    [[nodiscard]] int Id() const { return int(FTable->FieldByName(QStringLiteral("id"))->AsLargeInt()); }
    [[nodiscard]] QString Focused() const
    {
        return FGrid->SelectedField() ? FGrid->SelectedField()->FieldName() : QString();
    }

    TModuleScope FGridModules{KivControlsViewsModules(), {"Kiv.DBGrid.DX"}};
    TOwned<TDLTable> FTable;
    TDataSource FSource;
    std::unique_ptr<TKivDBGrid> FGrid;
    TDataSearch FSearch;
    TRecordDialogsDouble FDialogs;
    int FScrolls = 0;
};

TEST_F(GridRecordSearch, FindAsksThenNextAndPreviousGoOnFromTheFocusedCell)
{
    using TCommand = TRecordSearchStep;
    FDialogs.Text = QStringLiteral("smith");
    Run(TCommand::Find);
    EXPECT_EQ(FDialogs.Shown, 1);
    // Lower-case "smith" is found at the start of "Smithson", so neither case nor whole words
    // matter here.
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(Focused(), QStringLiteral("name")) << "the hit's column is focused in the grid";

    Run(TCommand::FindNext);
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(Focused(), QStringLiteral("city"));
    Run(TCommand::FindNext);
    EXPECT_EQ(Id(), 4);
    Run(TCommand::FindPrev);
    EXPECT_EQ(Id(), 3) << "backward from the focused cell";
    EXPECT_EQ(FDialogs.Shown, 1) << "only Find asks";

    Run(TCommand::Find);
    EXPECT_TRUE(FDialogs.ShownFromCursor) << "the grid and field of the last hit";

    FScrolls = 0;
    FSearch.SearchOptions.gsSearchText = QStringLiteral("jörg");
    FTable->SetRecNo(4);
    // Moving to record 4 scrolls the table too, so the count starts again after it.
    FScrolls = 0;
    FGrid->SetSelectedField(FTable->FieldByName(QStringLiteral("city")));
    Run(TCommand::FindNext);
    EXPECT_EQ(Id(), 2) << "another field than the last hit's starts at the first record";
    // One scroll in all: the table moves straight to the hit and does not step through the records
    // on the way.
    EXPECT_EQ(FScrolls, 1);
    Run(TCommand::FindNext);
    EXPECT_EQ(FDialogs.NotFound, 1);
    EXPECT_EQ(Id(), 2) << "a miss leaves the record";
    EXPECT_EQ(FScrolls, 1);
}

TEST_F(GridRecordSearch, AClosedDataSetIsLeftAlone)
{
    FTable->Close();
    FDialogs.Text = QStringLiteral("smith");
    Run(TRecordSearchStep::Find);
    Run(TRecordSearchStep::FindNext);
    EXPECT_EQ(FDialogs.Shown, 0);
    EXPECT_EQ(FDialogs.NotFound, 0);
}

TEST_F(Targets, TheModuleGivesTheFindCommandsTheirRecordSearch)
{
    // The runner can be looked at only by exchanging it, so it is taken out and then put back. The
    // check in between does not end the test when it fails, so the return still happens.
    TDorvaneMainViewModel::TDataSearchRunner runner = TDorvaneMainViewModel::SetDataSearchRunner(nullptr);
    EXPECT_TRUE(bool(runner)) << "installed while the module runs";
    TDorvaneMainViewModel::SetDataSearchRunner(std::move(runner));
}

} // namespace
