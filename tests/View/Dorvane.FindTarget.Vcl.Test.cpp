#include "Dorvane.FindTarget.Vcl.h"

#include "Dorvane.Common.Modules.h"
#include "Dorvane.EditTarget.h"
#include "Dorvane.FindTarget.h"
#include "Dorvane.Views.Modules.h"
#include "Kiv.Controls.Modules.h"
#include "Kiv.Parser.Modules.h"
#include "Kiv.SynMemo.h"
#include "Kiv.SynSearch.Editor.h"
#include "Kiv.System.Modules.h"
#include "ModuleScope.h"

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
    bool ShowSearchDialog(TSynSearchOptions& options, bool replace) override
    {
        ++Shown;
        LastReplace = replace;
        options.gsSearchText = Text;
        return true;
    }
    TSynReplaceAction ConfirmReplace(const QRect&, int, int, int, const QString&) override
    {
        return TSynReplaceAction::raReplaceAll;
    }
    void TextNotFound() override { ++NotFound; }

    QString Text;
    int Shown = 0;
    bool LastReplace = false;
    int NotFound = 0;
};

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
    EXPECT_TRUE(two->CanFindNext());
    two->FindNext();
    two->FindNext();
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
    SharedFindDialog()->SetDown(false);
    GetFindTarget(&rich)->FindNext();
    EXPECT_EQ(FDialogs->NotFound, 1);
    EXPECT_FALSE(rich.textCursor().hasSelection());
    SharedFindDialog()->SetDown(true);
    SharedFindDialog()->hide();
}

} // namespace
