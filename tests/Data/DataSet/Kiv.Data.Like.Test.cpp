/*
 * Runs one table of LIKE cases through LikeMatch and, for rows without an escape character, again
 * through a prepared TLikePattern, so that the two ways of matching cannot drift apart. Like is
 * checked separately, because it also folds doubled quotes in the pattern and lets the caller
 * choose the wildcards.
 */
#include "Kiv.Data.Like.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

struct TLikeCase
{
    QString Text;
    QString Pattern;
    // A null character means the case has no escape. PrintTo then leaves out the ESCAPE part, and
    // the prepared pattern is checked as well.
    QChar Escape;
    bool Matches;
};

void PrintTo(const TLikeCase& c, std::ostream* os)
{
    *os << '{' << c.Text.toStdString() << " LIKE " << c.Pattern.toStdString();
    if (!c.Escape.isNull())
        *os << " ESCAPE " << QString(c.Escape).toStdString();
    *os << " -> " << (c.Matches ? "match" : "no match") << '}';
}

class LikeMatchTest : public ::testing::TestWithParam<TLikeCase>
{};

TEST_P(LikeMatchTest, MatchesWholeTextAgainstWholePattern)
{
    const TLikeCase& c = GetParam();
    EXPECT_EQ(LikeMatch(c.Text, c.Pattern, u'%', u'_', c.Escape), c.Matches);
    // A pattern made ready once answers the same, also where it takes the prefix path.
    if (c.Escape.isNull()) {
        EXPECT_EQ(TLikePattern(c.Pattern, u'%', u'_').Matches(c.Text), c.Matches);
    }
}

// In "%b%c" against "abxbc" the first any-run takes "a" and the second "xb". "%abd" against
// "abcabd" fails at the first "ab", so the matcher has to try again from a later start.
INSTANTIATE_TEST_SUITE_P(
    Cases, LikeMatchTest,
    ::testing::Values(TLikeCase{"abxbc", "%b%c", {}, true}, TLikeCase{"ac", "a_c", {}, false},
                      TLikeCase{"abc", "a_c", {}, true}, TLikeCase{"abc", "ABC", {}, true},
                      TLikeCase{"", "%", {}, true}, TLikeCase{"", "_", {}, false},
                      TLikeCase{"", "", {}, true}, TLikeCase{"a", "", {}, false},
                      TLikeCase{"abc", "ab", {}, false}, TLikeCase{"ab", "abc", {}, false},
                      TLikeCase{"abc", "%c%", {}, true}, TLikeCase{"abc", "a%%", {}, true},
                      TLikeCase{"abcabd", "%abd", {}, true}, TLikeCase{"abcab", "%abd", {}, false},
                      TLikeCase{"aaa", "%a", {}, true}, TLikeCase{"a%b", "a\\%b", u'\\', true},
                      TLikeCase{"axb", "a\\%b", u'\\', false}, TLikeCase{"a_b", "a\\_b", u'\\', true},
                      // A final any-run takes any rest, but not once escaped or unreached.
                      TLikeCase{"xylophone", "X%", {}, true}, TLikeCase{"yx", "x%", {}, false},
                      TLikeCase{"", "x%", {}, false}, TLikeCase{"x", "x%%", {}, true},
                      TLikeCase{"xa", "x%a%", {}, true}, TLikeCase{"xb", "x%a%", {}, false},
                      TLikeCase{"ab%", "ab\\%", u'\\', true}, TLikeCase{"abc", "ab\\%", u'\\', false},
                      // An escape as the last character is a literal itself.
                      TLikeCase{"a\\", "a\\", u'\\', true},
                      // Letters beyond ASCII compare by their single-character upper case.
                      TLikeCase{QString::fromUtf8("é"), QString::fromUtf8("É"), {}, true},
                      TLikeCase{QString::fromUtf8("Straße"), QString::fromUtf8("STRAßE"), {}, true},
                      TLikeCase{QString::fromUtf8("Straße"), "STRASSE", {}, false},
                      TLikeCase{QString::fromUtf8("éa"), QString::fromUtf8("É%"), {}, true},
                      TLikeCase{QString::fromUtf8("日本語"), QString::fromUtf8("日%"), {}, true}));

TEST(Like, TakesDoubledQuotesInThePatternAsOne)
{
    EXPECT_TRUE(Like("a'b", "a''b"));
    EXPECT_TRUE(Like("it's", "%''s"));
    // The pattern shrinks to "a'b" while the text keeps both of its quotes, so the text is one
    // character too long.
    EXPECT_FALSE(Like("a''b", "a''b"));
    // With '*' as the any-run the pattern matches a literal star as well as "zz".
    EXPECT_TRUE(Like("x*y", "x*y", u'*', u'?') && Like("xzzy", "x*y", u'*', u'?'));
}

} // namespace
