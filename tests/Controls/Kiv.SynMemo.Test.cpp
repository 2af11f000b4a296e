/*
 * Checks an SQL editor widget through what it holds and reports: the style number Scintilla keeps
 * for each byte, the text, the options, the caret and the selection. A shared fixture puts one
 * editor with its highlighter into a window. The colouring tests set a text, let StylesOf style
 * all of it and read the styles back, then compare them with the list that Expected builds from
 * runs of text and token kinds. Later tests drive keys, mouse, undo and line commenting through
 * the same editor, and the last one checks the range of a scroll bar without the fixture.
 */
#include "Kiv.SynMemo.h"

#include "Dorvane.SynHighlighters.h"
#include "EditorTestSupport.h"
#include "Kiv.SynEditLexer.h"
#include "Kiv.SynHighlighter.h"
#include "Kiv.SynHighlighterSQLite.h"
#include "Kiv.SynProposalScrollBar.h"
#include "Kiv.System.StringBuilder.h"
#include "Kiv.UI.EditorThemes.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

using TKind = TKivSynSQLSyn::TtkTokenKind;

// FWindow stands before FEditor because the initialiser of FEditor takes its address. The window
// is the editor's Qt parent and deletes it, so FEditor is a plain pointer with no delete here.
// Members are destroyed in reverse order: the highlighter goes first, then the window together
// with the editor.
class SQLEditor : public EditorModules
{
protected:
    QWidget FWindow;
    TKivSynSQLiteSyn FHighlighter;
    TKivSynMemo* FEditor = new TKivSynMemo(&FWindow);

    void SetUp() override
    {
        FWindow.resize(600, 400);
        FEditor->resize(600, 400);
        FEditor->SetHighlighter(&FHighlighter);
    }

    // The tests take an attribute's index in the highlighter's list as its Scintilla style number.
    // The search compares pointers, so two kinds that share one attribute object get the same
    // number. An attribute missing from the list gives -1, which then fails the comparison of
    // styles.
    int StyleOf(TKind kind) const
    {
        const TSynHighlighterAttributes* attribute = FHighlighter.AttributeOfKind(kind);
        for (int i = 0; i < FHighlighter.AttrCount(); ++i)
            if (FHighlighter.Attribute(i) == attribute)
                return i;
        return -1;
    }

    // Reads one style per byte, not per character, so the result has the length of the UTF-8
    // document. Pending events are delivered first, so that an update the editor has posted to
    // itself counts before the styles are read.
    static std::vector<int> StylesOf(TKivSynMemo& editor)
    {
        QCoreApplication::processEvents();
        // An end of -1 means the end of the document. Without this call Scintilla styles text only
        // when it needs it, such as for painting, and the bytes further down could still hold old
        // styles.
        editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0L, -1L);
        std::vector<int> styles;
        const long length = editor.SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
        for (long i = 0; i < length; ++i)
            styles.push_back(int(editor.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, i)));
        return styles;
    }

    // Styles by byte: each run of the given UTF-8 text gets its kind.
    std::vector<int> Expected(std::initializer_list<std::pair<const char*, TKind>> runs) const
    {
        // The length of a run comes from strlen, so it counts bytes: the euro sign "\xE2\x82\xAC"
        // adds three entries. A run cannot contain a zero byte, because strlen would stop there.
        std::vector<int> styles;
        for (const auto& [text, kind] : runs)
            styles.insert(styles.end(), std::strlen(text), StyleOf(kind));
        return styles;
    }
};

TEST_F(SQLEditor, BlockCommentOverFourLinesColoursExactlyItsBytes)
{
    // The three leading characters take 2, 3 and 4 bytes but only 1, 1 and 2 UTF-16 units. The
    // comment therefore starts at byte 10 but at unit 5, and a lexer that mixed up the two counts
    // would colour the wrong bytes. The empty third line checks that the open comment is carried
    // over a line with no text.
    FEditor->setText(
        QString::fromUtf8("\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80 /* one\r\ntwo\r\n\r\nfour */ x"));
    EXPECT_EQ(StylesOf(*FEditor), Expected({{"\xC3\x84", TKind::tkUnknown},
                                            {"\xE2\x82\xAC", TKind::tkUnknown},
                                            {"\xF0\x9F\x98\x80", TKind::tkUnknown},
                                            {" ", TKind::tkSpace},
                                            {"/* one\r\ntwo\r\n\r\nfour */", TKind::tkComment},
                                            {" ", TKind::tkSpace},
                                            {"x", TKind::tkIdentifier}}));
}

TEST_F(SQLEditor, StringOverFourLinesColoursExactlyItsBytes)
{
    // The "--" stands inside the open string and must not start a comment. The two-byte letter on
    // the second line makes the string 14 bytes long but 13 UTF-16 units, so lengths must be
    // counted in bytes inside a token too, not just before it.
    FEditor->setText(QString::fromUtf8("\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80'a -- b\n\xC3\xA9\n\nd' x"));
    EXPECT_EQ(StylesOf(*FEditor), Expected({{"\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80", TKind::tkUnknown},
                                            {"'a -- b\n\xC3\xA9\n\nd'", TKind::tkString},
                                            {" ", TKind::tkSpace},
                                            {"x", TKind::tkIdentifier}}));
}

// Bytes put in as they stand, not UTF-8, keep their length: the text after them on the
// line and on the next line colours as before.
TEST_F(SQLEditor, BytesOutsideUtf8KeepTheirLength)
{
    // \xFF cannot occur in UTF-8, \xE2\x82 is a sequence cut short, and \x80 is a continuation
    // byte with no start. Decoding would put a replacement character in their place, which takes
    // three bytes in UTF-8, so measuring the decoded text would shift every later token.
    // SCI_SETTEXT takes the bytes directly, while setText would need a QString.
    const QByteArray bytes("a \xFF\xE2\x82 'x' /* \x80\nb */ c");
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETTEXT, 0UL, bytes.constData());
    EXPECT_EQ(StylesOf(*FEditor), Expected({{"a", TKind::tkIdentifier},
                                            {" ", TKind::tkSpace},
                                            {"\xFF\xE2\x82", TKind::tkUnknown},
                                            {" ", TKind::tkSpace},
                                            {"'x'", TKind::tkString},
                                            {" ", TKind::tkSpace},
                                            {"/* \x80\nb */", TKind::tkComment},
                                            {" ", TKind::tkSpace},
                                            {"c", TKind::tkIdentifier}}));
}

// A lone \r, a lone \n and the pair \r\n each end the line comment before them and are coloured as
// space themselves. If \r did not count as a break, "b" would still belong to the first comment.
TEST_F(SQLEditor, EveryLineBreakKindEndsALine)
{
    FEditor->setText(QStringLiteral("-- a\rb\n-- c\r\nd"));
    EXPECT_EQ(StylesOf(*FEditor), Expected({{"-- a", TKind::tkComment},
                                            {"\r", TKind::tkSpace},
                                            {"b", TKind::tkIdentifier},
                                            {"\n", TKind::tkSpace},
                                            {"-- c", TKind::tkComment},
                                            {"\r\n", TKind::tkSpace},
                                            {"d", TKind::tkIdentifier}}));
}

TEST_F(SQLEditor, ClosingTheCommentEarlierRecoloursTheLinesAfterIt)
{
    // All four lines are one comment at first. They are styled once before the edit, so that the
    // lines after it already hold comment styles which the second pass has to replace.
    FEditor->setText(QStringLiteral("/* a\nb\nc\nd */"));
    (void)StylesOf(*FEditor);
    FEditor->insertAt(QStringLiteral("*/"), 1, 1);
    EXPECT_EQ(StylesOf(*FEditor), Expected({{"/* a\nb*/", TKind::tkComment},
                                            {"\n", TKind::tkSpace},
                                            {"c", TKind::tkIdentifier},
                                            {"\n", TKind::tkSpace},
                                            {"d", TKind::tkIdentifier},
                                            {" ", TKind::tkSpace},
                                            {"*", TKind::tkSymbol},
                                            {"/", TKind::tkSymbol}}));
}

// A script far longer than one block of styles handed to the editor: every copy of the
// same lines colours the same, wherever a block ends (inside a comment, after an empty
// line in it, or in a string carried over a line break), and tokens longer than a short
// one keep their whole length.
TEST_F(SQLEditor, ALongScriptColoursEveryCopyOfItsLinesAlike)
{
    // One copy is 70 bytes, so the script has 140000. A block size that is not a multiple of 70
    // cuts successive copies at different offsets. The doubled quote in 'it''s belongs to the
    // string and does not end it.
    const char* const block =
        "/* long\r\n\r\n */ select 'it''s\r\nx' from a_rather_long_table_name_here;\r\n";
    const std::vector<int> one = Expected({{"/* long\r\n\r\n */", TKind::tkComment},
                                           {" ", TKind::tkSpace},
                                           {"select", TKind::tkKey},
                                           {" ", TKind::tkSpace},
                                           {"'it''s\r\nx'", TKind::tkString},
                                           {" ", TKind::tkSpace},
                                           {"from", TKind::tkKey},
                                           {" ", TKind::tkSpace},
                                           {"a_rather_long_table_name_here", TKind::tkIdentifier},
                                           {";", TKind::tkSymbol},
                                           {"\r\n", TKind::tkSpace}});
    constexpr int copies = 2000;
    QByteArray script;
    std::vector<int> expected;
    for (int i = 0; i < copies; ++i) {
        script += block;
        expected.insert(expected.end(), one.begin(), one.end());
    }
    FEditor->setText(QString::fromUtf8(script));
    EXPECT_EQ(StylesOf(*FEditor), expected);
}

// The function list is shared, and each editor has a highlighter of its own, so one Add must reach
// both. The first loop shows that the name was a plain identifier before, which makes the later
// colour an effect of Add. The expected numbers for both editors come from FHighlighter, as the
// two highlighters are of one class. The local editor is destroyed before its highlighter and
// before the window that is its parent.
TEST_F(SQLEditor, NewFunctionNamesColourInEveryLiveEditor)
{
    TKivSynSQLiteSyn secondHighlighter;
    TKivSynMemo second(&FWindow);
    second.SetHighlighter(&secondHighlighter);
    for (TKivSynMemo* editor : {FEditor, &second}) {
        editor->setText(QStringLiteral("my_fn"));
        EXPECT_EQ(StylesOf(*editor), Expected({{"my_fn", TKind::tkIdentifier}}));
    }
    SQLiteFunctionList()->Add(QStringLiteral("my_fn"));
    for (TKivSynMemo* editor : {FEditor, &second})
        EXPECT_EQ(StylesOf(*editor), Expected({{"my_fn", TKind::tkFunction}}));
}

TEST_F(SQLEditor, SkinChangeRecoloursAnOpenEditor)
{
    ResetDefaultHighlighters(*SyntaxHighlighters());
    // The cast is needed because SetPainter takes a pointer to a non-const painter. The events
    // must run before the colours are read, so that an update posted by the skin change has
    // reached the open editor.
    SkinPainterRegistry()->SetPainter(const_cast<TTestSkinPainter*>(&DarkPainter));
    QCoreApplication::processEvents();
    // The theme is fetched after the painter is set, so the colours compared below are those of
    // the new skin.
    const std::shared_ptr<IEditorTheme> theme = EditorTheme();
    EXPECT_EQ(FEditor->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, QsciScintillaBase::STYLE_DEFAULT),
              theme->GetColor());
    EXPECT_EQ(
        FEditor->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, QsciScintillaBase::STYLE_LINENUMBER),
        theme->GetGutterColor());
    EXPECT_EQ(
        FEditor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, QsciScintillaBase::STYLE_LINENUMBER),
        0xC0C0C0);
    EXPECT_EQ(FEditor->SendScintilla(QsciScintillaBase::SCI_GETEDGECOLOUR),
              DarkPainter.DefaultGridLineColor());
    const int keyStyle = StyleOf(TKind::tkKey);
    // Scintilla colours are written blue, green, red from the high byte down, so 0xFFFF00 is cyan.
    // The highlighter's attribute and the editor's style are checked separately, because the new
    // colour has to be copied from one to the other.
    EXPECT_EQ(FHighlighter.GetKeyAttri()->GetForeground(), 0xFFFF00);
    EXPECT_EQ(FEditor->SendScintilla(QsciScintillaBase::SCI_STYLEGETFORE, keyStyle), 0xFFFF00);
    EXPECT_EQ(FEditor->SendScintilla(QsciScintillaBase::SCI_STYLEGETBACK, keyStyle), theme->GetColor());
}

// Each kind of line break comes back as \r\n, whichever one the text was set with. The Qt property
// has to give the same joined text as the getter.
TEST_F(SQLEditor, TextJoinsLinesWithCrLf)
{
    FEditor->SetText(QStringLiteral("a\nb\rc\r\nd"));
    EXPECT_EQ(FEditor->GetText(), QStringLiteral("a\r\nb\r\nc\r\nd"));
    EXPECT_EQ(FEditor->property("Text").toString(), QStringLiteral("a\r\nb\r\nc\r\nd"));
}

TEST_F(SQLEditor, SmartTabsOffClearsOnlyItsOption)
{
    const TKivSynMemo::TSynEditorOptions before = FEditor->Options();
    ASSERT_TRUE(before.testFlag(TKivSynMemo::eoSmartTabs));
    ASSERT_TRUE(before.testFlag(TKivSynMemo::eoTabsToSpaces));
    // The option is set by its property name. A name the class did not declare would only create a
    // dynamic property and leave Options unchanged, which the next check would catch.
    FEditor->setProperty("SmartTabs", false);
    EXPECT_EQ(FEditor->Options(), before & ~TKivSynMemo::TSynEditorOptions(TKivSynMemo::eoSmartTabs));
    EXPECT_FALSE(FEditor->indentationsUseTabs());
}

TEST_F(SQLEditor, SmartTabsGoUnderTheNextWordOfALineAbove)
{
    // The caret (line and column from 1) when Tab is pressed, and its line's text after it.
    const struct
    {
        int Line;
        int Column;
        bool Smart;
        const char* After;
    } cases[] = {
        {3, 1, true, "        x"},         // under "ä": past the blank line and "select"
        {3, 2, true, "x       "},          // from inside "select": the rest of it is passed over
        {2, 4, true, "        "},          // the caret at the end of a line of blanks
        {5, 1, true, "   "},               // the tab above counts by its width: under "y"
        {1, 15, true, "select  ä,   b  "}, // no line above: the ordinary tab
        {4, 5, true, "\t yz   "},          // lines too short are passed over: under "ä"
        {3, 1, false, "  x"},              // smart tabs off: the ordinary tab
    };
    for (const auto& c : cases) {
        // The text is set again for each case because the key press before it changed the text.
        // Cases count from 1 and setCursorPosition from 0, hence the subtraction.
        FEditor->SetText(QStringLiteral("select  ä,   b\r\n   \r\nx\r\n\t yz\r\n"));
        FEditor->setTabWidth(2);
        FEditor->SetSmartTabs(c.Smart);
        FEditor->setCursorPosition(c.Line - 1, c.Column - 1);
        QTest::keyClick(FEditor, Qt::Key_Tab);
        EXPECT_EQ(FEditor->LineText(c.Line), QString::fromUtf8(c.After)) << c.Line << ":" << c.Column;
    }
    FEditor->SetSmartTabs(true);
    // Tab puts three blanks under "b" here. They must form a single undo step, not one for each
    // blank.
    FEditor->SetText(QStringLiteral("a  b\r\n"));
    FEditor->setCursorPosition(1, 0);
    QTest::keyClick(FEditor, Qt::Key_Tab);
    FEditor->undo();
    EXPECT_EQ(FEditor->LineText(2), QString()) << "one undo takes the blanks back";
}

// When the editor gets a parent, its options are replaced as a whole, not merged: the one set
// before is gone, and one that was not set is on. Options meant to last have to be set after the
// parent.
TEST_F(SQLEditor, OptionsAreReplacedWhenTheParentArrives)
{
    TKivSynMemo orphan;
    orphan.SetOptions(TKivSynMemo::eoScrollPastEol);
    orphan.setParent(&FWindow);
    EXPECT_FALSE(orphan.Options().testFlag(TKivSynMemo::eoScrollPastEol));
    EXPECT_TRUE(orphan.Options().testFlag(TKivSynMemo::eoAutoIndent));
}

TEST_F(SQLEditor, RightClickFocusesTheEditor)
{
    TKivSynMemo other(&FWindow);
    FWindow.show();
    // The focus is put elsewhere first, so that the click has something to change. The click goes
    // to the viewport, the child of a scroll area that receives its mouse events.
    other.setFocus();
    QTest::mouseClick(FEditor->viewport(), Qt::RightButton, {}, QPoint(20, 10));
    EXPECT_EQ(FWindow.focusWidget(), FEditor);
}

struct TCommentCase
{
    const char* Name;
    const char* Text;
    TBufferCoord SelStart, SelEnd;
    const char* Result;
    TBufferCoord NewStart, NewEnd;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class LineComment : public SQLEditor, public ::testing::WithParamInterface<TCommentCase>
{};

TEST_P(LineComment, TogglesThePrefixOverTheSelectedLines)
{
    const TCommentCase& c = GetParam();
    FEditor->SetText(QString::fromUtf8(c.Text));
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETSEL, FEditor->BytePosition(c.SelStart),
                           FEditor->BytePosition(c.SelEnd));
    ToggleLineComment(*FEditor, QStringLiteral("--"));
    EXPECT_EQ(FEditor->GetText(), QString::fromUtf8(c.Result));
    EXPECT_EQ(FEditor->BlockBegin(), c.NewStart);
    EXPECT_EQ(FEditor->BlockEnd(), c.NewEnd);
    EXPECT_EQ(FEditor->CaretXY(), c.NewEnd);
}

// The first selected line decides for all: without a prefix at its very start, every selected line
// gets one, so "--b" becomes "----b"; with one, it is taken off where present. Afterwards the
// selection runs from column 1 of the first line to the end of the last, so "--c" ends at {4, 3}.
// Columns count characters: "--é" also ends in column 4, although it has 4 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineComment,
    ::testing::Values(
        TCommentCase{"FirstLineUncommentedAddsEverywhere",
                     "a\r\n--b\r\nc",
                     {1, 1},
                     {2, 3},
                     "--a\r\n----b\r\n--c",
                     {1, 1},
                     {4, 3}},
        TCommentCase{
            "FirstLineCommentedRemoves", "--a\r\nb\r\n--c", {2, 1}, {1, 3}, "a\r\nb\r\nc", {1, 1}, {2, 3}},
        TCommentCase{
            "EndInColumnOneCountsItsLine", "a\r\nb\r\nc", {1, 1}, {1, 2}, "--a\r\n--b\r\nc", {1, 1}, {4, 2}},
        TCommentCase{
            "IndentedPrefixIsNoComment", "  --a\r\nb", {1, 1}, {2, 2}, "--  --a\r\n--b", {1, 1}, {4, 2}},
        TCommentCase{"NoSelectionMovesToTheNextLine",
                     "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7",
                     {1, 5},
                     {1, 5},
                     "1\r\n2\r\n3\r\n4\r\n--5\r\n6\r\n7",
                     {1, 6},
                     {1, 6}},
        TCommentCase{"CharactersOutsideTheBasicPlane",
                     "\xF0\x9F\x98\x80x\r\n\xC3\xA9",
                     {2, 1},
                     {1, 2},
                     "--\xF0\x9F\x98\x80x\r\n--\xC3\xA9",
                     {1, 1},
                     {4, 2}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SQLEditor, RepeatedCommentWalksDownTheLines)
{
    FEditor->SetText(QStringLiteral("a\r\nb\r\nc"));
    FEditor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
    ToggleLineComment(*FEditor, QStringLiteral("--"));
    ToggleLineComment(*FEditor, QStringLiteral("--"));
    EXPECT_EQ(FEditor->GetText(), QStringLiteral("--a\r\n--b\r\nc"));
    EXPECT_EQ(FEditor->CaretXY(), (TBufferCoord{1, 3}));
}

TEST_F(SQLEditor, OneUndoRestoresTextCaretAndSelection)
{
    FEditor->SetText(QStringLiteral("select a\r\nfrom t\r\nwhere x"));
    // Setting the text must not remain as an undo step, or the last check could not tell whether
    // the toggle took one step or several.
    FEditor->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    // The anchor is byte 2. The caret is byte 11: 10 bytes for the first line with its break, and
    // one more.
    const long anchor = FEditor->BytePosition({3, 1});
    const long caret = FEditor->BytePosition({2, 2});
    FEditor->SendScintilla(QsciScintillaBase::SCI_SETSEL, anchor, caret);
    ToggleLineComment(*FEditor, QStringLiteral("--"));
    ASSERT_EQ(FEditor->GetText(), QStringLiteral("--select a\r\n--from t\r\nwhere x"));
    FEditor->undo();
    // Events are delivered before the selection is read, so a restore that is left to the event
    // loop counts as well.
    QCoreApplication::processEvents();
    EXPECT_EQ(FEditor->GetText(), QStringLiteral("select a\r\nfrom t\r\nwhere x"));
    EXPECT_EQ(FEditor->SendScintilla(QsciScintillaBase::SCI_GETANCHOR), anchor);
    EXPECT_EQ(FEditor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), caret);
    EXPECT_FALSE(FEditor->isUndoAvailable());
}

// The accepted values run from 1 to 32767, and both ends are tried along with their neighbours
// outside. The Qt scroll bar is a child of the given parent itself, and it takes no focus, so
// using it leaves the focus where it was.
TEST(ProposalScrollBar, LargeChangeOutsideItsRangeRaises)
{
    QWidget parent;
    TKivProposalScrollBar bar(&parent);
    for (int value : {0, 32768, -1})
        EXPECT_THROW(bar.SetLargeChange(value), ERangeError) << value;
    bar.SetLargeChange(32767);
    bar.SetLargeChange(1);
    EXPECT_EQ(bar.Bar()->pageStep(), 1);
    EXPECT_EQ(bar.Bar()->parentWidget(), &parent);
    EXPECT_EQ(bar.Bar()->focusPolicy(), Qt::NoFocus);
}

} // namespace
