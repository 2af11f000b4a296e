/*
 * Feeds short SQL texts to the scanner alone, without a parser, and checks the terminal numbers,
 * places and comments it gives. A table of texts runs through one parameterized test, where Scan
 * calls Get until the end of input and collects the numbers; the plain tests reuse Scan or step
 * through a text themselves. SetSource comes first, and each Get then moves to the next terminal,
 * whose place and text are read before the following Get. The last test checks the keyword table
 * without scanning.
 */
#include "Kiv.SQLite3.BaseParser.h"

#include "Kiv.Parser.Keywords.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

namespace {

struct TScanCase
{
    const char* Text;
    std::vector<int> Kinds; // up to and including the end of input
};

void PrintTo(const TScanCase& c, std::ostream* os)
{
    *os << '"' << c.Text << '"';
}

std::vector<int> Scan(TSQLiteBaseParserScanner& scanner, const QString& text)
{
    scanner.SetSource(text);
    std::vector<int> kinds;
    // The bound ends the loop if the scanner never reports the end of input, so the test fails on
    // a list of 100 numbers and does not hang.
    for (int i = 0; i < 100; ++i) {
        kinds.push_back(scanner.Get());
        if (kinds.back() == 0)
            break;
    }
    return kinds;
}

// Characters that form no token give 186 and scanning goes on behind them: x'0g' fails at the g, g
// is then a name (1), and the last quote, never closed, gives only the end of input, just as 'abc
// does.
const TScanCase ScanCases[] = {
    {"select", {133, 0}},
    {"SeLeCt", {133, 0}},
    {"[select]", {1, 0}},
    {"\"select\"", {1, 0}},
    {"`select`", {1, 0}},
    {"x'0aFF'", {5, 0}},
    {"x''", {5, 0}},
    {"x'abc'", {186, 0}},
    {"x'0g'", {186, 1, 0}},
    {"X'0aFF", {186, 0}},
    {"xyz", {1, 0}},
    {"0x1f", {2, 0}},
    {"1_000", {2, 0}},
    {"0xFF_FF", {2, 0}},
    {"1.5", {3, 0}},
    {"1.", {3, 0}},
    {".5", {3, 0}},
    {"1e10", {3, 0}},
    {"1.5E-3", {3, 0}},
    {"1_", {186, 0}},
    {"1E+", {186, 0}},
    {"?", {6, 0}},
    {"?12", {6, 0}},
    {":name", {6, 0}},
    {"@v", {6, 0}},
    {"$a::b(x y)", {6, 0}},
    {":1", {186, 2, 0}},
    // "#" needs a name; "!=" ends one but never starts one.
    {"#n", {6, 0}},
    {"#n!=1", {6, 152, 2, 0}},
    {"#!=1", {186, 152, 2, 0}},
    {"# !=1", {186, 152, 2, 0}},
    {"##n", {186, 6, 0}},
    {"a->>'$.x'", {1, 172, 4, 0}},
    {"a->b", {1, 171, 1, 0}},
    {"-- note\nSELECT", {133, 0}},
    {"/* a */ SELECT /* cut off", {133, 0}},
    {"- 1", {139, 2, 0}},
    {"'abc", {0}},
    {"\"abc", {0}},
    {"[abc", {0}},
    // As the engine reads them: a bracket inside brackets and line breaks in quotes are kept.
    {"[a[b]", {1, 0}},
    {"[[]", {1, 0}},
    {"\"a\nb\"", {1, 0}},
    {"[a\nb]", {1, 0}},
    {"'it''s'", {4, 0}},
    {"\"x\"\"y\"", {1, 0}},
    {"`q``r`", {1, 0}},
    {"a!=b", {1, 152, 1, 0}},
    {"!", {1, 0}},
    {"]", {186, 0}},
    {"a\x1a b", {1, 0}},
    {"= == != <> < <= > >= << >> & | / % || ~ * ( ) , ; . +",
     {100, 151, 152, 153, 160, 161, 162, 163, 164, 165, 166, 167,
      168, 169, 170, 147, 87,  18,  19,  66,  7,   13,  138, 0}},
    {"CURRENT_TIMESTAMP rowid Strict stored statement true false", {122, 70, 68, 45, 85, 40, 41, 0}},
};

class ScannerShapes : public ::testing::TestWithParam<TScanCase>
{
protected:
    void SetUp() override { InitializeKeywordLists(); }
};

TEST_P(ScannerShapes, GivesTheTerminalsOfEachShape)
{
    TSQLiteBaseParserScanner scanner;
    EXPECT_EQ(Scan(scanner, QString::fromUtf8(GetParam().Text)), GetParam().Kinds);
}

INSTANTIATE_TEST_SUITE_P(Texts, ScannerShapes, ::testing::ValuesIn(ScanCases));

// The engine reads a text up to its first NUL, also one inside a comment.
TEST(Scanner, ANulEndsTheTextWhereverItStands)
{
    InitializeKeywordLists();
    // A QString carries its length, so the NUL is an ordinary character here and the text behind
    // it does reach the scanner.
    const QString nul(QChar(0));
    const std::vector<int> word{1, 0};
    for (const QString& text : {QStringLiteral("a") + nul + QStringLiteral(" b"),
                                QStringLiteral("a -- c") + nul + QStringLiteral(" b\n c"),
                                QStringLiteral("a /* c") + nul + QStringLiteral(" */ b"),
                                QStringLiteral("a /* c *") + nul + QStringLiteral("/ b")}) {
        TSQLiteBaseParserScanner scanner;
        EXPECT_EQ(Scan(scanner, text), word) << text.toStdString();
    }
}

TEST(Scanner, RecordsCommentsWithTheirPlace)
{
    TSQLiteBaseParserScanner scanner;
    scanner.SetSource(QStringLiteral("-- note\n  /* two\nlines */ SELECT"));
    EXPECT_EQ(scanner.Get(), 133);
    ASSERT_EQ(scanner.LastCommentList().size(), 2u);
    EXPECT_EQ(scanner.LastCommentList()[0].Text, QStringLiteral("-- note\n"));
    EXPECT_EQ(scanner.LastCommentList()[0].Line, 1);
    EXPECT_EQ(scanner.LastCommentList()[0].Col, 1);
    EXPECT_EQ(scanner.LastCommentList()[1].Text, QStringLiteral("/* two\nlines */"));
    EXPECT_EQ(scanner.LastCommentList()[1].Line, 2);
    EXPECT_EQ(scanner.LastCommentList()[1].Col, 3);
    // The place is that of SELECT itself: the rest of the comment and a space fill the first nine
    // columns of the third line.
    EXPECT_EQ(scanner.NextSymbol().Line, 3);
    EXPECT_EQ(scanner.NextSymbol().Col, 10);
}

TEST(Scanner, CountsEachKindOfLineBreakOnce)
{
    TSQLiteBaseParserScanner scanner;
    scanner.SetSource(QStringLiteral("a\r\nb\rc\nd"));
    std::vector<int> lines;
    for (int i = 0; i < 4; ++i) {
        (void)scanner.Get();
        lines.push_back(scanner.NextSymbol().Line);
    }
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4}));
}

TEST(Scanner, PositionsCountUtf16Units)
{
    TSQLiteBaseParserScanner scanner;
    // The emoji takes two UTF-16 units, so the quoted name is four long and x stands in column 6,
    // after the space in column 5.
    scanner.SetSource(QStringLiteral("\"😀\" x"));
    EXPECT_EQ(scanner.Get(), 1);
    EXPECT_EQ(scanner.NextSymbol().Len, 4);
    EXPECT_EQ(scanner.GetTokenString(), QStringLiteral("\"😀\""));
    EXPECT_EQ(scanner.Get(), 1);
    EXPECT_EQ(scanner.NextSymbol().Col, 6);
    // GetTokenText gives the bare word in upper case, whereas GetTokenString above keeps the
    // quoted name as written.
    EXPECT_EQ(scanner.GetTokenText(), QStringLiteral("X"));
}

// The keyword table holds the built-in keyword list plus the six words only the grammar knows.
TEST(Scanner, KeywordTableCoversTheBuiltInKeywords)
{
    InitializeKeywordLists();
    ResetKeywordList();
    const QStringList words = KeywordList().Words();
    ASSERT_EQ(words.size(), 147);
    // Numbers 0 to 6 are the end of input and the terminals for names, literals and parameters, so
    // a keyword must lie above them.
    for (const QString& word : words)
        EXPECT_GT(TSQLiteBaseParserScanner::KeywordSymbol(word), 6) << word.toStdString();
    for (const char* word : {"FALSE", "ROWID", "STATEMENT", "STORED", "STRICT", "TRUE"})
        EXPECT_GT(TSQLiteBaseParserScanner::KeywordSymbol(QString::fromLatin1(word)), 6) << word;
    EXPECT_EQ(TSQLiteBaseParserScanner::KeywordSymbol(QStringLiteral("expressions")), -1);
}

} // namespace
