/*
 * Tests text search and replace without a real editor or dialogs. TFakeEditor keeps the text and
 * selection in memory, and TDialogsDouble gives prepared answers and records what it was asked. A
 * test fills the options of TSynSearch, runs a search with both doubles, then reads the selection,
 * the text and the records. The search history, the wording of the confirm question and the place
 * of its dialog are plain functions and are tested directly.
 */
#include "Kiv.SynSearch.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <deque>

namespace {

// A text with a selection and an undo counter, measured in a fixed grid: each
// character 10 pixels wide, each line 20 high, the editor at (100, 50).
class TFakeEditor : public ISearchEditor
{
public:
    // The text is taken by value and moved into the member. Positions in it are UTF-16 units, as
    // QString counts them.
    explicit TFakeEditor(QString text) : FText(std::move(text)) {}

    QString Text() const override { return FText; }
    int SelStart() const override { return FStart; }
    int SelEnd() const override { return FEnd; }
    // The caret is passed separately because start and end do not tell at which side of the
    // selection it stands. The interface has no getter for it, so tests read the public field.
    void SetSelection(int start, int end, int caret) override
    {
        FStart = start;
        FEnd = end;
        Caret = caret;
    }
    // The selection stays as it was, even when the length of the text changes. The search has to
    // set it again after a replacement.
    void Replace(int start, int length, const QString& text) override { FText.replace(start, length, text); }
    // Only the start of a block is counted, which is enough to tell one block for a whole run from
    // one for each replacement.
    void BeginUndoBlock() override { ++UndoBlocks; }
    void EndUndoBlock() noexcept override {}
    QString TextAtCaret() const override { return FText.mid(FStart, FEnd - FStart); }
    QRect ScreenRect() const override { return {100, 50, 400, 300}; }
    QRect ScreenRectOfPosition(int position) const override
    {
        // The line is the number of \n before the position: position 4 of "ab\ncd" has one before
        // it, so its top is 50 + 20 = 70.
        const int line = int(FText.left(position).count(u'\n'));
        const int column = position - int(FText.lastIndexOf(u'\n', position - 1)) - 1;
        return {100 + column * 10, 50 + line * 20, 10, 20};
    }

    int Caret = 0;
    int UndoBlocks = 0;

private:
    QString FText;
    int FStart = 0;
    int FEnd = 0;
};

// Scripted answers; an unexpected question fails the test.
class TDialogsDouble : public ISearchDialogs
{
public:
    // The options are recorded before the answer overwrites them, so Shown holds what the caller
    // passed in. An empty DialogAnswer stands for a cancelled dialog and leaves the caller's
    // options untouched.
    bool ShowSearchDialog(TSynSearchOptions& options, bool replace) override
    {
        Shown.push_back(options);
        ShownReplace = replace;
        if (!DialogAnswer)
            return false;
        options = *DialogAnswer;
        return true;
    }
    TSynReplaceAction ConfirmReplace(const QRect&, int, int, int, const QString& foundText) override
    {
        Questions.push_back(foundText);
        // Cancel is returned along with the failure, so that a run with too few answers ends
        // instead of asking on.
        if (Answers.empty()) {
            ADD_FAILURE() << "unexpected question for " << foundText.toStdString();
            return TSynReplaceAction::raCancel;
        }
        const TSynReplaceAction answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void TextNotFound() override { ++NotFound; }

    std::optional<TSynSearchOptions> DialogAnswer;
    std::vector<TSynSearchOptions> Shown;
    bool ShownReplace = false;
    std::deque<TSynReplaceAction> Answers;
    QStringList Questions;
    int NotFound = 0;
};

class TextSearch : public ::testing::Test
{
protected:
    TSynSearch FSearch;
    TDialogsDouble FDialogs;

    // Starts from the current options of FSearch, so a test states only what differs from them.
    TSynSearchOptions Options(const QString& text) const
    {
        TSynSearchOptions options = FSearch.SearchOptions;
        options.gsSearchText = text;
        return options;
    }
};

// The newest entry comes first, and a text already in the list moves to the front instead of
// appearing twice. When case does not matter, "X" takes the place of "x". An empty text leaves the
// history as it is.
TEST(SearchHistory, KeepsCaseVariantsOnlyWhenCaseMatters)
{
    const QString search =
        AddToHistory(AddToHistory(QString(), QStringLiteral("select"), true), QStringLiteral("Select"), true);
    EXPECT_EQ(search, QStringLiteral("Select\r\nselect"));
    const QString replace =
        AddToHistory(AddToHistory(QString(), QStringLiteral("x"), false), QStringLiteral("X"), false);
    EXPECT_EQ(replace, QStringLiteral("X"));
    EXPECT_EQ(AddToHistory(QStringLiteral("a\r\nb\r\nc"), QStringLiteral("c"), true),
              QStringLiteral("c\r\na\r\nb"));
    EXPECT_EQ(AddToHistory(QStringLiteral("a"), QString(), true), QStringLiteral("a"));
}

// The digits 0 to 9 fill the list with 9 in front. The eleventh entry pushes out the oldest, "0",
// so "1" is last.
TEST(SearchHistory, KeepsTheTenNewest)
{
    QString history;
    for (int i = 0; i < 10; ++i)
        history = AddToHistory(history, QString::number(i), true);
    history = AddToHistory(history, QStringLiteral("new"), true);
    const QStringList items = history.split(QStringLiteral("\r\n"));
    ASSERT_EQ(items.size(), 10);
    EXPECT_EQ(items.first(), QStringLiteral("new"));
    EXPECT_EQ(items.last(), QStringLiteral("1"));
}

// The matches start at 0, 3 and 6. The search from the dialog selects the first and switches on
// searching from the caret, so the next one finds 3. The last flag reverses the direction: from 3
// the search goes back to 0 and leaves the caret at the start of the match.
TEST_F(TextSearch, AfterAnOkSearchFindNextStartsAtTheCaret)
{
    TFakeEditor editor(QStringLiteral("ab ab ab"));
    FDialogs.DialogAnswer = Options(QStringLiteral("ab"));
    FSearch.ShowSearchReplaceDialog(editor, FDialogs, false);
    EXPECT_EQ(editor.SelStart(), 0);
    EXPECT_TRUE(FSearch.SearchOptions.gbSearchFromCaret);
    FSearch.DoSearchReplaceText(editor, FDialogs, false, false);
    EXPECT_EQ(editor.SelStart(), 3);
    FSearch.DoSearchReplaceText(editor, FDialogs, false, true);
    EXPECT_EQ(editor.SelStart(), 0);
    EXPECT_EQ(editor.Caret, 0);
    EXPECT_EQ(FDialogs.NotFound, 0);
}

// The options from a confirmed dialog are kept although its search finds nothing in "x". The
// second dialog is cancelled, as its only purpose is to record the options it was opened with.
TEST_F(TextSearch, DialogOpensWithTheOptionsLastLeft)
{
    TFakeEditor editor(QStringLiteral("x"));
    TSynSearchOptions answer = Options(QStringLiteral("nothing"));
    answer.gbSearchRegex = true;
    answer.gbSearchWholeWords = true;
    FDialogs.DialogAnswer = answer;
    FSearch.ShowSearchReplaceDialog(editor, FDialogs, false);
    FDialogs.DialogAnswer.reset();
    FSearch.ShowSearchReplaceDialog(editor, FDialogs, true);
    ASSERT_EQ(FDialogs.Shown.size(), 2u);
    EXPECT_TRUE(FDialogs.Shown[1].gbSearchRegex);
    EXPECT_TRUE(FDialogs.Shown[1].gbSearchWholeWords);
    EXPECT_EQ(FDialogs.Shown[1].gsSearchText, QStringLiteral("nothing"));
    EXPECT_TRUE(FDialogs.ShownReplace);
}

// With 1 to 4 selected, a failed forward search leaves the caret at 4 and a failed backward one at
// 1, so a further search goes on from the side it was heading for.
TEST_F(TextSearch, NotFoundCollapsesTheSelectionTowardTheDirection)
{
    TFakeEditor editor(QStringLiteral("abcdef"));
    FSearch.SearchOptions.gsSearchText = QStringLiteral("zz");
    editor.SetSelection(1, 4, 4);
    EXPECT_EQ(FSearch.DoSearchReplaceText(editor, FDialogs, false, false), 0);
    EXPECT_EQ(FDialogs.NotFound, 1);
    EXPECT_EQ(editor.SelStart(), 4);
    EXPECT_EQ(editor.SelEnd(), 4);
    editor.SetSelection(1, 4, 4);
    FSearch.DoSearchReplaceText(editor, FDialogs, false, true);
    EXPECT_EQ(editor.SelEnd(), 1);
    EXPECT_EQ(editor.Caret, 1);
}

// Both matches are counted, but nobody is asked, since replacing would change nothing. No answers
// are prepared, so a question would also fail the test.
TEST_F(TextSearch, SameTextReplacementNeverAsks)
{
    TFakeEditor editor(QStringLiteral("a b a"));
    FSearch.SearchOptions.gsSearchText = QStringLiteral("a");
    FSearch.SearchOptions.gsReplaceText = QStringLiteral("a");
    EXPECT_EQ(FSearch.DoSearchReplaceText(editor, FDialogs, true, false), 2);
    EXPECT_TRUE(FDialogs.Questions.isEmpty());
    EXPECT_EQ(editor.Text(), QStringLiteral("a b a"));
}

// The first answer replaces, the second skips, and the third replaces its match and the fourth
// without asking again. That makes three questions but a result of 4, because the skipped match
// counts too. The whole run is one undo block. Each "bb" moves the later matches by one, so the
// search has to go on from the changed text.
TEST_F(TextSearch, AnswersDecideEachOccurrence)
{
    TFakeEditor editor(QStringLiteral("a a a a"));
    FSearch.SearchOptions.gsSearchText = QStringLiteral("a");
    FSearch.SearchOptions.gsReplaceText = QStringLiteral("bb");
    FDialogs.Answers = {TSynReplaceAction::raReplace, TSynReplaceAction::raSkip,
                        TSynReplaceAction::raReplaceAll};
    EXPECT_EQ(FSearch.DoSearchReplaceText(editor, FDialogs, true, false), 4);
    EXPECT_EQ(editor.Text(), QStringLiteral("bb a bb bb"));
    EXPECT_EQ(FDialogs.Questions.size(), 3);
    EXPECT_EQ(editor.UndoBlocks, 1);
    FDialogs.Answers = {TSynReplaceAction::raCancel};
    FSearch.DoSearchReplaceText(editor, FDialogs, true, false);
    EXPECT_EQ(editor.Text(), QStringLiteral("bb a bb bb"));
}

// "^" matches without taking up any characters, so a loop that went on from the end of the match
// would find the same place for ever. The empty middle line gets its prefix before its \r\n, and
// nothing is inserted between \r and \n.
TEST_F(TextSearch, ReplacingAnEmptyMatchPrefixesEachLineOnceAndEnds)
{
    TFakeEditor editor(QStringLiteral("select 1;\r\n\r\nselect 2;"));
    FSearch.SearchOptions.gsSearchText = QStringLiteral("^");
    FSearch.SearchOptions.gsReplaceText = QStringLiteral("-- ");
    FSearch.SearchOptions.gbSearchRegex = true;
    FDialogs.Answers = {TSynReplaceAction::raReplaceAll};
    EXPECT_EQ(FSearch.DoSearchReplaceText(editor, FDialogs, true, false), 3);
    EXPECT_EQ(editor.Text(), QStringLiteral("-- select 1;\r\n-- \r\n-- select 2;"));
}

// The unclosed bracket raises before anything is searched. The same object is used again with only
// the pattern changed, to show that the failure leaves no state behind: "b." then matches "bc" at
// 1.
TEST_F(TextSearch, InvalidPatternRaisesAndTheNextRunWorks)
{
    TFakeEditor editor(QStringLiteral("abc"));
    FSearch.SearchOptions.gsSearchText = QStringLiteral("(a");
    FSearch.SearchOptions.gbSearchRegex = true;
    EXPECT_THROW(FSearch.DoSearchReplaceText(editor, FDialogs, false, false), ESynSearchError);
    FSearch.SearchOptions.gsSearchText = QStringLiteral("b.");
    EXPECT_EQ(FSearch.DoSearchReplaceText(editor, FDialogs, false, false), 1);
    EXPECT_EQ(editor.SelStart(), 1);
}

struct TFindCase
{
    const char* Name;
    const char* Text;
    const char* Search;
    bool CaseSensitive, WholeWords, Regex;
    int Start; // -1: not found
};

class FindTest : public TextSearch, public ::testing::WithParamInterface<TFindCase>
{};

TEST_P(FindTest, FindsTheFirstOccurrence)
{
    const TFindCase& c = GetParam();
    TFakeEditor editor(QString::fromUtf8(c.Text));
    FSearch.SearchOptions.gsSearchText = QString::fromUtf8(c.Search);
    FSearch.SearchOptions.gbSearchCaseSensitive = c.CaseSensitive;
    FSearch.SearchOptions.gbSearchWholeWords = c.WholeWords;
    FSearch.SearchOptions.gbSearchRegex = c.Regex;
    const int found = FSearch.DoSearchReplaceText(editor, FDialogs, false, false);
    // The call returns the number of matches, so 0 is turned into the -1 of the table. Otherwise
    // the start of the untouched selection would look like a match at 0.
    EXPECT_EQ(found ? editor.SelStart() : -1, c.Start);
}

// In "selected select" the first word only contains the search text, so the whole-word match
// starts at 9. The emoji takes two UTF-16 units, which puts "b" at 3. Its literal is split because
// "ab" would otherwise be read as more hex digits of the last escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTest,
    ::testing::Values(TFindCase{"IgnoringCase", "a SELECT", "select", false, false, false, 2},
                      TFindCase{"MatchingCase", "SELECT select", "select", true, false, false, 7},
                      TFindCase{"WholeWordSkipsPart", "selected select", "select", false, true, false, 9},
                      TFindCase{"WholeWordNone", "selected", "select", false, true, false, -1},
                      TFindCase{"Pattern", "x = 42", "[0-9]+", false, false, true, 4},
                      TFindCase{"AfterEmoji",
                                "\xF0\x9F\x98\x80"
                                "ab",
                                "b", false, false, false, 3}),
    [](const auto& info) { return std::string(info.param.Name); });

// Each character counts as 10 pixels. The short question has 33 characters, or 330 pixels, and
// stays whole. The long one keeps 28 characters of lead-in and 68 of the text, 960 pixels or three
// quarters of 1280, and the 5 added are the dots, the closing quote and the question mark.
TEST(ConfirmQuestion, LongTextIsCutWithAnEllipsis)
{
    const auto width = [](const QString& text) { return int(text.size()) * 10; };
    EXPECT_EQ(ConfirmationText(QStringLiteral("abc"), 1280, width),
              QStringLiteral("Replace this occurrence of \"abc\"?"));
    const QString cut = ConfirmationText(QString(500, u'x'), 1280, width);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("x...\"?"))) << cut.toStdString();
    EXPECT_EQ(cut.size(), 96 + 5);
}

// X is the left edge of the occurrence, Y1 its top and Y2 its bottom, in the same coordinates as
// the editor's rectangle.
struct TPlaceCase
{
    const char* Name;
    int X, Y1, Y2;
    QSize Dialog;
    QPoint Expected;
};

class ConfirmPlacement : public ::testing::TestWithParam<TPlaceCase>
{};

TEST_P(ConfirmPlacement, StandsBesideTheOccurrence)
{
    const TPlaceCase& c = GetParam();
    EXPECT_EQ(ConfirmDialogPosition(QRect(100, 50, 400, 300), c.X, c.Y1, c.Y2, c.Dialog), c.Expected);
}

// The editor spans 100 to 500 across and 50 to 350 down. Below the occurrence the dialog starts 4
// pixels under it, 90 + 4 = 94; above, it ends 4 pixels over it, 260 - 4 - 80 = 176. At 450 a
// width of 200 would pass the right edge, so it moves to 500 - 200 = 300. A dialog wider than the
// editor is centred on it: 100 + (400 - 500) / 2 = 50.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfirmPlacement,
    ::testing::Values(TPlaceCase{"BelowInTheUpperPart", 150, 70, 90, {200, 80}, {150, 94}},
                      TPlaceCase{"AboveInTheLowerThird", 150, 260, 280, {200, 80}, {150, 176}},
                      TPlaceCase{"PulledLeftAtTheRightEdge", 450, 70, 90, {200, 80}, {300, 94}},
                      TPlaceCase{"CentredWhenWider", 450, 70, 90, {500, 80}, {50, 94}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
