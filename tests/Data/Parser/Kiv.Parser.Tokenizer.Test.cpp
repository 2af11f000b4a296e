/*
 * Checks how a tokenizer splits SQL text into typed tokens with one-based positions. One table of
 * texts and expected tokens drives three parameterised tests: the token list itself, the spans of
 * the tokens in the text, and agreement with the stream that hands out tokens one by one. A second
 * table drives the keyword comparison. The remaining tests fix what callers rely on between calls:
 * how long token pointers last when the text is set again, what deleting does to the indexes, and
 * which error a bad index raises.
 */
#include "Kiv.Parser.Tokenizer.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// "kind:value" per token, where kind names the type (and "quoted" is a word that
// carries the identifier flag), so a whole token list compares as one list.
QStringList Describe(TTokenizer& tokenizer)
{
    // Indexed by the numeric value of TTokenType, so the order here must follow the enum; a new
    // enumerator needs its name at the same place.
    static const char* const Kinds[] = {"word", "pred",  "num",  "comma", "dot",
                                        "open", "close", "semi", "param", "lit"};
    QStringList result;
    for (int i = 0; i < tokenizer.TokenCount(); ++i) {
        const TToken* token = tokenizer.GetTokens(i);
        QString kind = QString::fromLatin1(Kinds[static_cast<int>(token->TokenType())]);
        if (token->TokenType() == TTokenType::ttUnknown && token->IsIdent())
            kind = QStringLiteral("quoted");
        // A literal is expected to carry the identifier flag as well. One without it gets a kind
        // that no expected list contains, so the list comparison fails.
        if (token->TokenType() == TTokenType::ttLiteral && !token->IsIdent())
            kind = QStringLiteral("lit-without-flag");
        // The value follows the first colon unchanged, so the parameter :p reads "param::p".
        result << kind + u':' + token->Value();
    }
    return result;
}

struct TTokenCase
{
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* Name;
    QString Text;
    QStringList Tokens;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; failures then show the case's name.
void PrintTo(const TTokenCase& c, std::ostream* os)
{
    *os << c.Name;
}

class TokenizerCases : public ::testing::TestWithParam<TTokenCase>
{};

TEST_P(TokenizerCases, GivesTheTokens)
{
    TTokenizer tokenizer;
    tokenizer.SetText(GetParam().Text);
    EXPECT_EQ(Describe(tokenizer), GetParam().Tokens);
}

// Every token's value is its span of the text, spans ascend and never overlap.
TEST_P(TokenizerCases, TokensAreSpansOfTheText)
{
    TTokenizer tokenizer;
    tokenizer.SetText(GetParam().Text);
    // First position the next token may take. Positions count from 1, and gaps are allowed for
    // blanks and comments: in "SELECT 1 -- note" the word has start 1 and size 6, so end becomes 7
    // and the number starts at 8.
    int end = 1;
    for (int i = 0; i < tokenizer.TokenCount(); ++i) {
        const TToken* token = tokenizer.GetTokens(i);
        EXPECT_GE(token->StartPos(), end) << i;
        // mid() counts from 0, StartPos() from 1.
        EXPECT_EQ(token->Value(), GetParam().Text.mid(token->StartPos() - 1, token->Size())) << i;
        end = token->StartPos() + token->Size();
    }
}

// The stream the splitter walks reads the very tokens the tokenizer keeps.
TEST_P(TokenizerCases, StreamReadsTheSameTokens)
{
    TTokenizer tokenizer;
    tokenizer.SetText(GetParam().Text);
    TTokenStream stream(GetParam().Text);
    TToken token;
    int i = 0;
    for (; stream.Next(token); ++i) {
        // Stops the test when the stream yields too many tokens, before GetTokens raises its index
        // error.
        ASSERT_LT(i, tokenizer.TokenCount());
        const TToken* kept = tokenizer.GetTokens(i);
        EXPECT_EQ(token.TokenType(), kept->TokenType()) << i;
        EXPECT_EQ(token.IsIdent(), kept->IsIdent()) << i;
        EXPECT_EQ(token.Value(), kept->Value()) << i;
        EXPECT_EQ(token.StartPos(), kept->StartPos()) << i;
        EXPECT_EQ(token.Size(), kept->Size()) << i;
    }
    // The loop alone would pass if the stream ended early; this catches missing tokens.
    EXPECT_EQ(i, tokenizer.TokenCount());
}

// Rules that are easy to break: an opening quote or bracket without its end starts a plain word,
// so 'abc def gives 'abc and def. A minus ends the number or word before it and starts a new word,
// so 5-3 gives 5 and -3. Only a line feed ends a line comment, not a tab or a lone carriage
// return. An exclamation mark or an asterisk inside a word stays in it. Comparison signs run
// together into one token, but two slashes stay two.
const TTokenCase TokenCases[] = {
    {"Empty", QString(), {}},
    {"OnlyBlanksAndComments", QStringLiteral(" \t\r\n-- note\n/* block */ "), {}},
    {"Statement",
     QStringLiteral("SELECT a, b FROM t WHERE x = 1;"),
     {"word:SELECT", "word:a", "comma:,", "word:b", "word:FROM", "word:t", "word:WHERE", "word:x",
      "pred:=", "num:1", "semi:;"}},
    {"DoubledQuoteInString", QStringLiteral("'it''s'"), {"lit:'it''s'"}},
    {"DoubledQuoteInName", QStringLiteral("\"a\"\"b\""), {"quoted:\"a\"\"b\""}},
    {"BackQuotedName", QStringLiteral("`a;b` x"), {"quoted:`a;b`", "word:x"}},
    {"BracketName", QStringLiteral("[my table]"), {"quoted:[my table]"}},
    {"UnterminatedString", QStringLiteral("'abc"), {"word:'abc"}},
    {"UnterminatedStringAmongWords", QStringLiteral("x 'abc def"), {"word:x", "word:'abc", "word:def"}},
    {"UnterminatedBracket", QStringLiteral("[abc"), {"word:[abc"}},
    {"UnterminatedNameRestartsAfterQuote", QStringLiteral("\"a(b"), {"word:\"a", "open:(", "word:b"}},
    {"WordBeforeQuoteEnds", QStringLiteral("ab'c'"), {"word:ab", "lit:'c'"}},
    {"DottedName", QStringLiteral("a.b"), {"word:a", "dot:.", "word:b"}},
    {"DotBeforeDigit", QStringLiteral("t.5"), {"word:t", "num:.5"}},
    {"Numbers",
     QStringLiteral("1.5e-3 0x1F .5 1e .5.6"),
     {"num:1.5e-3", "num:0x1F", "num:.5", "num:1e", "num:.5.6"}},
    {"NumberThenWord", QStringLiteral("12abc"), {"num:12", "word:abc"}},
    {"DigitsJoinWords", QStringLiteral("t1 a0"), {"word:t1", "word:a0"}},
    {"MinusStartsWord", QStringLiteral("5-3"), {"num:5", "word:-3"}},
    {"MinusAlone", QStringLiteral("a - b"), {"word:a", "word:-", "word:b"}},
    {"MinusInsideWord", QStringLiteral("a-b"), {"word:a", "word:-b"}},
    {"LineComment", QStringLiteral("SELECT 1 -- note"), {"word:SELECT", "num:1"}},
    {"LineCommentRunsPastTab", QStringLiteral("a -- x\t; b\nc"), {"word:a", "word:c"}},
    {"LineCommentRunsPastLoneCR", QStringLiteral("a -- x\r; b\r\nc"), {"word:a", "word:c"}},
    {"BlockComment", QStringLiteral("SELECT /* x */ 1"), {"word:SELECT", "num:1"}},
    {"BlockCommentBetweenWords", QStringLiteral("a/*x*/b"), {"word:a", "word:b"}},
    {"UnterminatedBlockComment", QStringLiteral("a /* b; c"), {"word:a"}},
    {"Slash", QStringLiteral("a/b"), {"word:a", "pred:/", "word:b"}},
    {"DoubleSlashIsNoComment", QStringLiteral("a//b;"), {"word:a", "pred:/", "pred:/", "word:b", "semi:;"}},
    {"Params",
     QStringLiteral("? ?12 :p @p $p"),
     {"param:?", "param:?12", "param::p", "param:@p", "param:$p"}},
    {"ParamMarksInsideWords", QStringLiteral("x:y x$y"), {"word:x:y", "word:x$y"}},
    {"PredicateRuns", QStringLiteral("<> <= || =<"), {"pred:<>", "pred:<=", "pred:||", "pred:=<"}},
    {"BangJoinsWord", QStringLiteral("a!=b"), {"word:a!", "pred:=", "word:b"}},
    {"NoBlanksNoSplit", QStringLiteral("SELECT*FROM"), {"word:SELECT*FROM"}},
    {"Punctuation",
     QStringLiteral("f(a,b);"),
     {"word:f", "open:(", "word:a", "comma:,", "word:b", "close:)", "semi:;"}},
    {"FormFeedIsNoSeparator", QStringLiteral("a\fb c"), {"word:a\fb", "word:c"}},
    {"EmbeddedNulEndsScan", QStringLiteral("a b") + QChar(0) + QStringLiteral(" c"), {"word:a", "word:b"}},
};

INSTANTIATE_TEST_SUITE_P(Texts, TokenizerCases, ::testing::ValuesIn(TokenCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TokenizerPositions, CountUtf16CodeUnits)
{
    TTokenizer tokenizer;
    // U+1F600 is a surrogate pair: two code units, one character.
    tokenizer.SetText(QStringLiteral("x \U0001F600y \"\U0001F600\" z"));
    ASSERT_EQ(tokenizer.TokenCount(), 4);
    EXPECT_EQ(tokenizer.GetTokens(1)->Value(), QStringLiteral("\U0001F600y"));
    // x is 1 and the blank 2; the pair takes 3 and 4 and y takes 5, hence size 3. The quoted name
    // covers 7 to 10, its quotes included, which puts z at 12.
    EXPECT_EQ(tokenizer.GetTokens(1)->StartPos(), 3);
    EXPECT_EQ(tokenizer.GetTokens(1)->Size(), 3);
    EXPECT_EQ(tokenizer.GetTokens(2)->StartPos(), 7);
    EXPECT_EQ(tokenizer.GetTokens(2)->Size(), 4);
    EXPECT_EQ(tokenizer.GetTokens(3)->StartPos(), 12);
}

TEST(TokenizerLifecycle, SameTextKeepsTokensOtherTextRescans)
{
    TTokenizer tokenizer;
    tokenizer.SetText(QStringLiteral("a b"));
    const TToken* first = tokenizer.GetTokens(0);
    tokenizer.SetText(QStringLiteral("a b"));
    // Compares addresses, not values: setting an equal text must keep the token objects, so that
    // pointers a caller holds stay good.
    EXPECT_EQ(tokenizer.GetTokens(0), first);
    tokenizer.SetText(QStringLiteral("A b c"));
    EXPECT_EQ(tokenizer.TokenCount(), 3);
    EXPECT_EQ(tokenizer.GetTokens(0)->Value(), QStringLiteral("A"));
    tokenizer.SetText(QString());
    EXPECT_EQ(tokenizer.TokenCount(), 0);
}

// The scan stops at a text's own end, also when its buffer runs on and has no code 0.
TEST(TokenizerPositions, RawTextEndsAtItsSize)
{
    static const char16_t Buffer[] = {u'a', u' ', u'b', u' ', u'c', u'd'};
    // fromRawData does not copy, so the buffer must outlive the string. The size 3 covers "a b"; a
    // scan that ran on to look for a terminator would also find "cd".
    const QString raw = QString::fromRawData(reinterpret_cast<const QChar*>(Buffer), 3);
    TTokenizer tokenizer;
    tokenizer.SetText(raw);
    EXPECT_EQ(Describe(tokenizer), QStringList({"word:a", "word:b"}));
    TTokenStream stream(raw);
    TToken token;
    QStringList streamed;
    while (stream.Next(token))
        streamed << token.Value();
    EXPECT_EQ(streamed, QStringList({"a", "b"}));
}

TEST(TokenizerLifecycle, TokensStayReadableUntilTheNextScan)
{
    TTokenizer tokenizer;
    tokenizer.SetText(QStringLiteral("old text"));
    const TToken* old = tokenizer.GetTokens(1);
    tokenizer.SetText(QStringLiteral("new"));
    // Must come before the GetTokens call below: an old pointer is only promised to be readable
    // until the new text is scanned.
    EXPECT_EQ(old->Value(), QStringLiteral("text"));
    EXPECT_EQ(tokenizer.GetTokens(0)->Value(), QStringLiteral("new"));
}

struct TWordCase
{
    const char* Name;
    QString Text;
    // Plain ASCII, since it is handed over as Latin-1.
    const char* Word;
    bool Same;
};

void PrintTo(const TWordCase& c, std::ostream* os)
{
    *os << c.Name;
}

class TokenWords : public ::testing::TestWithParam<TWordCase>
{};

// Keywords fold ASCII letters only, as the engine reads them.
TEST_P(TokenWords, CompareAsKeywords)
{
    TTokenizer tokenizer;
    tokenizer.SetText(GetParam().Text);
    // Only token 0 is compared, so each text must form exactly one token.
    ASSERT_EQ(tokenizer.TokenCount(), 1);
    EXPECT_EQ(tokenizer.GetTokens(0)->IsWord(QLatin1StringView(GetParam().Word)), GetParam().Same);
}

// Unicode upper-casing turns the long s into S and the dotless i into I, so a comparison built on
// it would wrongly match these two. The longer and shorter texts rule out a match on a mere
// prefix.
const TWordCase WordCases[] = {
    {"SameCase", QStringLiteral("CASE"), "CASE", true},
    {"OtherCase", QStringLiteral("cAsE"), "CASE", true},
    {"LongSIsNoS", QStringLiteral("ca\u017Fe"), "CASE", false},
    {"DotlessIIsNoI", QStringLiteral("TR\u0131GGER"), "TRIGGER", false},
    {"Longer", QStringLiteral("CASES"), "CASE", false},
    {"Shorter", QStringLiteral("CAS"), "CASE", false},
    {"QuotedNameIsNoWord", QStringLiteral("\"END\""), "END", false},
};

INSTANTIATE_TEST_SUITE_P(Words, TokenWords, ::testing::ValuesIn(WordCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(TokenizerLifecycle, DeleteTokenRemovesOne)
{
    TTokenizer tokenizer;
    tokenizer.SetText(QStringLiteral("a b c"));
    tokenizer.DeleteToken(1);
    ASSERT_EQ(tokenizer.TokenCount(), 2);
    // c moves down from index 2 to 1. The text itself is unchanged, so reading tokens after a
    // deletion must not scan it again, or b would return.
    EXPECT_EQ(tokenizer.GetTokens(1)->Value(), QStringLiteral("c"));
}

TEST(TokenizerErrors, IndexOutOfRangeRaisesListIndexError)
{
    TTokenizer tokenizer;
    tokenizer.SetText(QStringLiteral("a b"));
    // The nearest indexes on either side of the valid range 0 to 1.
    for (int index : {-1, 2}) {
        try {
            (void)tokenizer.GetTokens(index);
            // Records the failure without leaving the loop, so the other index is still tried.
            ADD_FAILURE() << "no error for " << index;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("List index out of bounds (%1)").arg(index));
        }
    }
}

} // namespace
