/*
 * Tests TKivHexEditor, which edits bytes in a digit area and a text area. Content goes in through
 * SetAsBytes, LoadFromFile, typing or pasting and is read back with AsBytes, while TEditorEvents
 * counts the change events on the way. Tests that depend on rows, keys or pixels use
 * HexEditorView, which shows the editor with a client area of ten rows. A position is written as a
 * byte index and a digit, 0 for the high and 1 for the low one, and the caret may stand one place
 * behind the last byte.
 */
#include "Kiv.HexEditor.h"

#include "Kiv.System.StringBuilder.h"
#include "Kiv.System.TextFiles.h"

#include "TestPrinters.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Bytes of every value in a pattern that does not repeat every sixteen bytes.
QByteArray Pattern(qsizetype size)
{
    // Multiplying by the odd number 31 gives every value once in each full block of 256 bytes, and
    // the XOR with the block number makes neighbouring blocks differ. Byte 1 is 0x1F; byte 0 is
    // 0x00 but byte 256 is 0x01, so a block read from the wrong place shows up.
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 31) ^ (i >> 8));
    return bytes;
}

// Counts change events and records the keys the editor reports.
class TEditorEvents : public TObject
{
public:
    explicit TEditorEvents(TKivHexEditor& editor)
    {
        editor.SetOnChange(TNotifyEvent(this, &TEditorEvents::Changed));
        editor.SetOnKeyPress(TKeyPressEvent(this, &TEditorEvents::KeyPressed));
    }
    void Changed(TObject*) { ++Changes; }
    void KeyPressed(TObject*, QChar& key)
    {
        // The key is recorded before it may be swallowed, so Keys also holds those the editor
        // never acts on. Setting the key to a null character tells the editor to ignore it.
        Keys.append(key);
        if (key == Swallow)
            key = QChar();
    }

    int Changes = 0;
    QString Keys;
    QChar Swallow;
};

// A shown editor whose client area holds exactly ten rows.
class HexEditorView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Editor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Editor));
        const int rowHeight = Editor.RowHeight();
        // Twice: the horizontal scroll bar may leave once the content fits across.
        for (int i = 0; i < 2; ++i) {
            // The difference covers borders and any scroll bars visible at this moment. The first
            // pass may include a horizontal bar that vanishes after the resize, so the second pass
            // measures again to reach exactly ten rows.
            const QSize frame = Editor.size() - Editor.viewport()->size();
            Editor.resize(Editor.ContentWidth() + frame.width() + 40, 10 * rowHeight + frame.height());
            QApplication::processEvents();
        }
        ASSERT_EQ(Editor.viewport()->height(), 10 * rowHeight);
    }

    TKivHexEditor Editor;
};

struct TSizeCase
{
    const char* Name;
    qsizetype Size;
};

class HexEditorContent : public ::testing::TestWithParam<TSizeCase>
{};

} // namespace

TEST_P(HexEditorContent, AsBytesReadsBackWhatWasWritten)
{
    const QByteArray bytes = Pattern(GetParam().Size);
    TKivHexEditor editor;
    editor.SetAsBytes(bytes);
    EXPECT_EQ(editor.AsBytes(), bytes);
    EXPECT_EQ(editor.Size(), bytes.size());
    // There are sixteen bytes to a row, and the caret position behind the last byte needs room
    // too. Sizes 0 and 1 give one row and 4097 gives 257; a size divisible by 16 gets an extra
    // empty row.
    EXPECT_EQ(editor.RowCount(), bytes.size() / 16 + 1);
    EXPECT_EQ(editor.SelEnd(), TKivHexSelection{});
    editor.SetAsBytes(QByteArray());
    EXPECT_TRUE(editor.AsBytes().isEmpty());
    EXPECT_EQ(editor.RowCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HexEditorContent,
                         ::testing::Values(TSizeCase{"Empty", 0}, TSizeCase{"OneByte", 1},
                                           TSizeCase{"PastOnePage", 4097},
                                           TSizeCase{"SixtyFourMiB", 64 << 20}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HexEditorView, RowsFollowTheContentAndTheClientArea)
{
    Editor.SetAsBytes(Pattern(4097));
    EXPECT_EQ(Editor.RowCount(), 257);
    EXPECT_EQ(Editor.VisibleRowCount(), 10);
    Editor.SetTopRow(100);
    EXPECT_EQ(Editor.TopRow(), 100);
    // With 257 rows and ten in view, the highest top row is 257 - 10 = 247, so 1000 is cut to
    // that.
    Editor.SetTopRow(1000);
    EXPECT_EQ(Editor.TopRow(), 247) << "the last rows still fill the view";
    Editor.SetTopRow(-5);
    EXPECT_EQ(Editor.TopRow(), 0);

    QTest::keyClick(&Editor, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Editor.SelEnd(), (TKivHexSelection{4097, 0}));
    EXPECT_EQ(Editor.TopRow(), 247);
    QTest::keyClick(&Editor, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(Editor.TopRow(), 0);
    // A page is ten rows of sixteen bytes, so the caret goes from 0 to 160 and the view moves
    // along by ten rows.
    QTest::keyClick(&Editor, Qt::Key_PageDown);
    EXPECT_EQ(Editor.TopRow(), 10);
    EXPECT_EQ(Editor.SelEnd().Index, 160);
    // From 4090 a page would lead to 4250, past the 4097 bytes, so the caret stops behind the last
    // byte. Page Up then counts from there: 4097 - 160 = 3937.
    Editor.SetSelection({4090, 0}, {4090, 0});
    QTest::keyClick(&Editor, Qt::Key_PageDown);
    EXPECT_EQ(Editor.SelEnd(), (TKivHexSelection{4097, 0})) << "a page past the end stops at the end";
    QTest::keyClick(&Editor, Qt::Key_PageUp);
    EXPECT_EQ(Editor.SelEnd().Index, 4097 - 160);

    // The new content is much shorter than the old one, so the top row has to come back into
    // range: 40 bytes make three rows, fewer than the ten that fit.
    Editor.SetAsBytes(Pattern(40));
    EXPECT_EQ(Editor.RowCount(), 3);
    EXPECT_EQ(Editor.TopRow(), 0);
    Editor.SetTopRow(2);
    EXPECT_EQ(Editor.TopRow(), 0) << "every row is in view";
}

// Keys are typed from the start of Before, in the digit area unless TextArea is set. Changes
// counts events and not bytes, since each digit that alters a byte fires on its own.
struct TTypingCase
{
    const char* Name;
    QByteArray Before;
    bool TextArea;
    const char* Keys;
    QByteArray After;
    TKivHexSelection Caret;
    int Changes;
};

class HexEditorTyping : public HexEditorView, public ::testing::WithParamInterface<TTypingCase>
{};

TEST_P(HexEditorTyping, OverwritesWhereTheCaretIs)
{
    const TTypingCase& c = GetParam();
    Editor.SetAsBytes(c.Before);
    // Attached after the content is set, so that loading it does not count as a change.
    TEditorEvents events(Editor);
    if (c.TextArea)
        QTest::keyClick(&Editor, Qt::Key_Tab);
    QTest::keyClicks(&Editor, QString::fromLatin1(c.Keys));
    EXPECT_EQ(Editor.AsBytes().toHex(' '), c.After.toHex(' '));
    EXPECT_EQ(Editor.SelEnd(), c.Caret);
    EXPECT_EQ(events.Changes, c.Changes);
}

// "41" on 00 passes through 40 to 41, which is two changes. On empty content "415" creates a byte
// 41 and then a byte 50, leaving the caret on the low digit of byte 1. Digits that equal the
// present ones move the caret without an event, and characters that are not digits do neither. The
// explicit lengths keep zero bytes that would otherwise end the literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, HexEditorTyping,
    ::testing::Values(
        TTypingCase{
            "HighThenLowDigit", QByteArray("\x00\xff", 2), false, "41", QByteArray("\x41\xff", 2), {1, 0}, 2},
        TTypingCase{"LowerCaseDigits", QByteArray("\x00", 1), false, "ab", QByteArray("\xab", 1), {1, 0}, 2},
        TTypingCase{"AppendsAtTheEnd", QByteArray(), false, "415", QByteArray("\x41\x50", 2), {1, 1}, 3},
        TTypingCase{
            "SameDigitsChangeNothing", QByteArray("\x41", 1), false, "41", QByteArray("\x41", 1), {1, 0}, 0},
        TTypingCase{"NotADigit", QByteArray("\x12", 1), false, "g-", QByteArray("\x12", 1), {0, 0}, 0},
        TTypingCase{
            "TextArea", QByteArray("\x00\x00\x00", 3), true, "Hi", QByteArray("Hi\x00", 3), {2, 0}, 2}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HexEditorView, CopiedSelectionPastesBackOverAnEdit)
{
    const QByteArray bytes = Pattern(40);
    Editor.SetAsBytes(bytes);
    // The end is exclusive: 18 to 22 covers bytes 18 to 21. For this pattern the clipboard text is
    // "2E 4D 6C 8B", in capitals and with blanks between the bytes.
    Editor.SetSelection({18, 0}, {22, 0});
    ASSERT_TRUE(Editor.CanCopy());
    Editor.Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromLatin1(bytes.mid(18, 4).toHex(' ').toUpper()));

    // An empty selection only places the caret. Eight zeros then overwrite exactly the four bytes
    // that were copied.
    Editor.SetSelection({18, 0}, {18, 0});
    QTest::keyClicks(&Editor, QStringLiteral("00000000"));
    ASSERT_EQ(Editor.AsBytes().mid(18, 4), QByteArray(4, '\0'));
    Editor.SetSelection({18, 0}, {22, 0});
    // Created after the typing, so only the paste is counted. Its four bytes arrive as one change,
    // unlike typed digits.
    TEditorEvents events(Editor);
    ASSERT_TRUE(Editor.CanPaste());
    Editor.Paste();
    EXPECT_EQ(Editor.AsBytes(), bytes);
    EXPECT_EQ(Editor.SelEnd(), (TKivHexSelection{22, 0}));
    EXPECT_EQ(events.Changes, 1);
    Editor.SetSelection({18, 0}, {22, 0});
    Editor.Paste();
    EXPECT_EQ(events.Changes, 1) << "the same bytes again change nothing";

    QApplication::clipboard()->setText(QStringLiteral("de ad\r\nBE EF"));
    // The caret is two bytes before the end of 40. DE AD replaces bytes 38 and 39, BE EF is
    // appended, and the content grows to 42 bytes. The line break in the clipboard text counts as
    // a blank.
    Editor.SetSelection({38, 0}, {38, 0});
    QTest::keyClick(&Editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor.AsBytes(), bytes.left(38) + QByteArray("\xde\xad\xbe\xef"))
        << "without a selection the paste overwrites and grows past the end";
}

TEST_F(HexEditorView, CopyWithoutSelectionLeavesTheClipboard)
{
    Editor.SetAsBytes(Pattern(8));
    QApplication::clipboard()->setText(QStringLiteral("kept"));
    EXPECT_FALSE(Editor.CanCopy());
    QTest::keyClick(&Editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("kept"));
}

struct TPasteTextCase
{
    const char* Name;
    const char* Text;
    bool Valid;
    QByteArray Bytes;
};

class HexEditorPasteText : public ::testing::TestWithParam<TPasteTextCase>
{};

TEST_P(HexEditorPasteText, OnlyHexadecimalPairsAreBytes)
{
    QByteArray bytes("unchanged");
    EXPECT_EQ(TKivHexEditor::ParseHexText(QString::fromUtf8(GetParam().Text), bytes), GetParam().Valid);
    if (GetParam().Valid) {
        EXPECT_EQ(bytes, GetParam().Bytes);
    }
}

// Blanks are skipped even inside a pair, so "4 1" is one byte. An odd number of digits is refused
// as a whole instead of keeping the complete pairs. "4é" has two characters, so a check of the
// length alone would accept it. Text of blanks only holds no byte and is refused too.
INSTANTIATE_TEST_SUITE_P(Cases, HexEditorPasteText,
                         ::testing::Values(TPasteTextCase{"Pairs", "41 42", true, "AB"},
                                           TPasteTextCase{"Packed", "4142", true, "AB"},
                                           TPasteTextCase{"BlanksAnywhere", "\t4 1\n", true, "A"},
                                           TPasteTextCase{"OddDigitCount", "414", false, {}},
                                           TPasteTextCase{"Letters", "hello", false, {}},
                                           TPasteTextCase{"Prefixed", "0x41", false, {}},
                                           TPasteTextCase{"NonAscii", "4é", false, {}},
                                           TPasteTextCase{"Empty", "  ", false, {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(HexEditorView, TextThatIsNotHexChangesNothing)
{
    const QByteArray bytes = Pattern(8);
    Editor.SetAsBytes(bytes);
    TEditorEvents events(Editor);
    QApplication::clipboard()->setText(QStringLiteral("not hex"));
    EXPECT_FALSE(Editor.CanPaste());
    // Called although CanPaste said no, to show that Paste checks the text itself and does not
    // rely on its caller.
    Editor.Paste();
    EXPECT_EQ(Editor.AsBytes(), bytes);
    EXPECT_EQ(events.Changes, 0);
}

TEST_F(HexEditorView, ReadOnlyRefusesTypingAndPasting)
{
    const QByteArray bytes = Pattern(8);
    Editor.SetAsBytes(bytes);
    Editor.SetReadOnly(true);
    TEditorEvents events(Editor);
    QTest::keyClicks(&Editor, QStringLiteral("41"));
    // "FF" is valid hexadecimal, so the refusal below can only come from the read-only state.
    QApplication::clipboard()->setText(QStringLiteral("FF"));
    EXPECT_FALSE(Editor.CanPaste());
    Editor.Paste();
    EXPECT_EQ(Editor.AsBytes(), bytes);
    EXPECT_EQ(events.Changes, 0);
    Editor.SetSelection({0, 0}, {2, 0});
    EXPECT_TRUE(Editor.CanCopy()) << "copying stays possible";
    // The caret stands at the end of the selection, the high digit of byte 2, and Right moves it
    // by one digit rather than one byte.
    QTest::keyClick(&Editor, Qt::Key_Right);
    EXPECT_EQ(Editor.SelEnd(), (TKivHexSelection{2, 1})) << "the caret still moves";
}

TEST(HexEditorFocus, TabSwitchesTheAreaInsteadOfLeavingTheEditor)
{
    QWidget form;
    // The form owns both editors and deletes them when it leaves scope. The second one is there to
    // receive the focus when Ctrl+Tab leaves the first.
    auto* editor = new TKivHexEditor(&form);
    auto* next = new TKivHexEditor(&form);
    editor->SetAsBytes(QByteArray(4, '\0'));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    editor->setFocus();
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_TRUE(editor->hasFocus());
    // "A" is a valid digit as well, so the result tells the areas apart: the text area stores the
    // character code 41, while the digit area would have made A0.
    QTest::keyClicks(editor, QStringLiteral("A"));
    EXPECT_EQ(editor->AsBytes(), QByteArray("A\0\0\0", 4)) << "typed in the text area";
    QTest::keyClick(editor, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(next->hasFocus());
}

TEST(HexEditorFiles, SaveAndLoadAreByteExact)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    // The tail holds CR LF, a zero and 1A, bytes that a text mode or zero-terminated transfer
    // would change or cut off. Together with the 256 single values, the file has 5260 bytes.
    bytes += Pattern(5000) + QByteArray("\r\n\x00\x1a", 4);
    TKivHexEditor editor;
    editor.SetAsBytes(bytes);
    const QString fileName = dir.filePath(QStringLiteral("blob.bin"));
    editor.SaveToFile(fileName);
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), bytes);

    TKivHexEditor loaded;
    TEditorEvents events(loaded);
    loaded.LoadFromFile(fileName);
    EXPECT_EQ(loaded.AsBytes(), bytes);
    EXPECT_EQ(events.Changes, 1);
}

TEST(HexEditorFiles, FailuresRaiseAndKeepTheContent)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray bytes = Pattern(32);
    TKivHexEditor editor;
    editor.SetAsBytes(bytes);
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    // Only the start of the message is compared, which leaves the rest of the text open. The
    // content is checked after the exception, because a failed load must not empty the editor.
    try {
        editor.LoadFromFile(missing);
        FAIL() << "a missing file loads";
    } catch (const EFOpenError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file \"%1\". ").arg(missing)))
            << e.Message().toStdString();
    }
    EXPECT_EQ(editor.AsBytes(), bytes);

    const QString noFolder = dir.filePath(QStringLiteral("no/such/folder.bin"));
    try {
        editor.SaveToFile(noFolder);
        FAIL() << "a file in a missing folder is written";
    } catch (const EFCreateError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(noFolder)))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(noFolder));
    EXPECT_EQ(editor.AsBytes(), bytes);
}

TEST(HexEditorEvents, ChangeFiresOncePerChangeOfTheContent)
{
    TKivHexEditor editor;
    TEditorEvents events(editor);
    editor.SetAsBytes(QByteArray("ab"));
    EXPECT_EQ(events.Changes, 1);
    // Setting equal bytes is no change and fires nothing, just as clearing an editor that is
    // already empty does below.
    editor.SetAsBytes(QByteArray("ab"));
    EXPECT_EQ(events.Changes, 1);
    editor.Clear();
    EXPECT_EQ(events.Changes, 2);
    editor.Clear();
    EXPECT_EQ(events.Changes, 2);
}

TEST_F(HexEditorView, KeyPressHandlerSeesAndMaySwallowKeys)
{
    Editor.SetAsBytes(QByteArray(2, '\0'));
    TEditorEvents events(Editor);
    // The 4 is swallowed before it can reach the byte or move the caret, so the 1 lands on the
    // high digit and gives 10 rather than 41. Escape arrives as the character 1B and is recorded
    // as well.
    events.Swallow = QLatin1Char('4');
    QTest::keyClicks(&Editor, QStringLiteral("41"));
    QTest::keyClick(&Editor, Qt::Key_Escape);
    EXPECT_EQ(events.Keys, QStringLiteral("41\x1b"));
    EXPECT_EQ(Editor.AsBytes(), QByteArray("\x10\x00", 2)) << "the swallowed 4 did not reach the byte";
}

TEST_F(HexEditorView, MouseSetsTheCaretAndDragSelects)
{
    Editor.SetAsBytes(Pattern(64));
    const qreal cw = Editor.CharWidth();
    const int row = Editor.RowHeight();
    // Byte 5 of the second row: its low digit in the digit area, then the text area.
    QTest::mouseClick(Editor.viewport(), Qt::LeftButton, {},
                      QPointF((11 + 15 + 1) * cw + cw / 2, row + row / 2).toPoint());
    EXPECT_EQ(Editor.SelEnd(), (TKivHexSelection{21, 1}));
    // The text area starts at column 61 with one column per byte. The drag begins at byte 2 of the
    // first row and ends at byte 9 of the third, index 2 * 16 + 9 = 41.
    QTest::mousePress(Editor.viewport(), Qt::LeftButton, {},
                      QPointF((61 + 2) * cw + cw / 2, row / 2).toPoint());
    QTest::mouseMove(Editor.viewport(), QPointF((61 + 9) * cw + cw / 2, 2 * row + row / 2).toPoint());
    QTest::mouseRelease(Editor.viewport(), Qt::LeftButton, {},
                        QPointF((61 + 9) * cw + cw / 2, 2 * row + row / 2).toPoint());
    EXPECT_EQ(Editor.SelStart().Index, 2);
    EXPECT_EQ(Editor.SelEnd().Index, 41);
}

TEST_F(HexEditorView, PaintsTheSelectionInItsColour)
{
    Editor.SetAsBytes(Pattern(64));
    TKivHexEditorColors colors = Editor.Colors();
    // Both colours are set alike, so the result does not depend on whether the editor has the
    // focus.
    colors.SelBkGnd = colors.SelBkGndFocused = QColor(200, 10, 10);
    Editor.SetColors(colors);
    Editor.SetSelection({16, 0}, {20, 0});
    const QImage image = Editor.viewport()->grab().toImage();
    const qreal cw = Editor.CharWidth();
    const int row = Editor.RowHeight();
    // The selection covers the first four bytes of the second row, so column 1 of its text area
    // lies inside and column 6 outside. The sample point sits close to the cell's top left corner
    // to meet the background and not the character.
    const QPoint selectedTextCell(int((61 + 1) * cw) + 2, row + 1);
    const QPoint plainTextCell(int((61 + 6) * cw) + 2, row + 1);
    // The grabbed image is in device pixels, while the cell positions are in logical ones, so the
    // point is scaled first.
    EXPECT_EQ(image.pixelColor(selectedTextCell * image.devicePixelRatio()), QColor(200, 10, 10));
    EXPECT_EQ(image.pixelColor(plainTextCell * image.devicePixelRatio()), colors.TextBkgnd);
}

TEST(HexEditorColors, ThemeColoursFollowThePalette)
{
    TKivHexEditor editor;
    const TKivHexEditorColors initial = editor.Colors();
    editor.SetDefaultThemeColors();
    EXPECT_EQ(editor.Colors(), initial) << "an unchanged palette changes no colour";

    QPalette dark = editor.palette();
    dark.setColor(QPalette::Text, QColor(240, 240, 240));
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    dark.setColor(QPalette::Highlight, QColor(53, 132, 228));
    editor.setPalette(dark);
    // The new palette is taken over by this explicit call. The even digits are mixed from the text
    // colour: 240 * 3 / 4 = 180 with black.
    editor.SetDefaultThemeColors();
    EXPECT_EQ(editor.Colors().DigitTextOdd, QColor(240, 240, 240));
    EXPECT_EQ(editor.Colors().DigitTextEven, QColor(180, 180, 180)) << "a light colour mixes 3:1 with black";
    EXPECT_EQ(editor.Colors().TextBkgnd, QColor(20, 20, 20));
    EXPECT_EQ(editor.Colors().SelBkGnd, QColor(53, 132, 228));

    // For a dark text colour the mix is with white, rounded down: (3 * 0 + 255) / 4 = 63 for red
    // and green, and (3 * 100 + 255) / 4 = 138 for blue.
    dark.setColor(QPalette::Text, QColor(0, 0, 100));
    editor.setPalette(dark);
    editor.SetDefaultThemeColors();
    EXPECT_EQ(editor.Colors().DigitTextEven, QColor(63, 63, 138)) << "a dark colour mixes 3:1 with white";
}
