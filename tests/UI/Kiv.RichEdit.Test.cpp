/*
 * Checks that the caret position of the rich edit is a zero-based column and line counted in
 * visible characters, not in UTF-16 units.
 */
#include "Kiv.RichEdit.h"

#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

struct TCaretCase
{
    const char* Name;
    QString Text;
    int Caret; // UTF-16 position in the whole text
    QPoint Expected;
};

const TCaretCase CaretCases[] = {
    {"AfterAnEmoji", QStringLiteral("a😀b"), 3, {2, 0}},
    {"BeforeAnEmoji", QStringLiteral("a😀b"), 1, {1, 0}},
    {"AtTheEnd", QStringLiteral("a😀b"), 4, {3, 0}},
    {"CombiningAccentCountsOnce", QStringLiteral("e\u0301x"), 2, {1, 0}},
    {"SecondLine", QStringLiteral("ab\ncé"), 4, {1, 1}},
    {"StartOfALine", QStringLiteral("ab\ncé"), 3, {0, 1}},
    {"Empty", QString(), 0, {0, 0}},
};

class RichEditCaretTest : public ::testing::TestWithParam<TCaretCase>
{};

} // namespace

TEST_P(RichEditCaretTest, CountsCharactersAsReadersDo)
{
    TKivRichEdit edit;
    edit.setPlainText(GetParam().Text);
    // textCursor returns a copy, so the moved caret counts only after setTextCursor.
    QTextCursor caret = edit.textCursor();
    caret.setPosition(GetParam().Caret);
    edit.setTextCursor(caret);
    EXPECT_EQ(edit.CharCaretPos(), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RichEditCaretTest, ::testing::ValuesIn(CaretCases),
                         [](const auto& info) { return std::string(info.param.Name); });
