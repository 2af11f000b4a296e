/*
 * Checks text and value helpers: reading grouped integers and floats, turning a key value into an
 * array, finding the longest line of a text and shortening a text to one line. Number reading and
 * shortening are table-driven: a case struct holds input and expected result, a PrintTo overload
 * makes a failing case readable, and a parameterized test body runs once per table entry. The
 * other helpers are checked with direct assertions on literal inputs.
 */
#include "Kiv.Data.Tools.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

namespace {

// The decimal separator comes first in the initializer, the reverse of the name: CommaPoint groups
// with a comma and reads "1,234.5" as 1234.5.
const TNumberFormatSettings CommaPoint{u'.', u','};
const TNumberFormatSettings PointComma{u',', u'.'};

// --- Numbers --------------------------------------------------------------------------

struct TIntCase
{
    QString Text;
    // Empty means the text must be rejected; the tables write this as {}.
    std::optional<std::int64_t> Expected;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the same namespace
// as the case type.
void PrintTo(const TIntCase& c, std::ostream* os)
{
    *os << '{' << c.Text.toStdString() << " -> " << (c.Expected ? std::to_string(*c.Expected) : "rejected")
        << '}';
}

class Int64GroupedTest : public ::testing::TestWithParam<TIntCase>
{};

TEST_P(Int64GroupedTest, ReadsGroupsOfThree)
{
    // 42 is a marker that no case expects as its result, so a write on the failure path shows up
    // below.
    std::int64_t value = 42;
    const bool ok = TryStrToInt64Grouped(GetParam().Text, value, CommaPoint);
    ASSERT_EQ(ok, GetParam().Expected.has_value());
    EXPECT_EQ(value, GetParam().Expected.value_or(42)) << "a rejected text must leave the value alone";
}

// Separators are optional, but once used, every group after the first needs exactly three digits:
// "1,234" passes, "12,34" and "1,2345" do not. Leading blanks are accepted, trailing ones are not.
// Both int64 limits must be read, while 9223372036854775808, one above the maximum, is rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, Int64GroupedTest,
    ::testing::Values(TIntCase{"1,234,567", 1234567}, TIntCase{"1,234", 1234}, TIntCase{"1234", 1234},
                      TIntCase{"-12,345", -12345}, TIntCase{"  77", 77}, TIntCase{"12,34", {}},
                      TIntCase{"1,2345", {}}, TIntCase{"1,23,456", {}}, TIntCase{"1,234,", {}},
                      TIntCase{"abc", {}}, TIntCase{"", {}}, TIntCase{"-", {}}, TIntCase{"12 ", {}},
                      TIntCase{"1.5", {}},
                      TIntCase{"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
                      TIntCase{"9,223,372,036,854,775,807", std::numeric_limits<std::int64_t>::max()},
                      TIntCase{"9223372036854775808", {}}, TIntCase{"0x10", {}}));

struct TFloatCase
{
    QString Text;
    TNumberFormatSettings Format;
    std::optional<double> Expected;
};

void PrintTo(const TFloatCase& c, std::ostream* os)
{
    *os << '{' << c.Text.toStdString() << " with " << QString(c.Format.DecimalSeparator).toStdString()
        << " -> " << (c.Expected ? std::to_string(*c.Expected) : "rejected") << '}';
}

class FloatGroupedTest : public ::testing::TestWithParam<TFloatCase>
{};

TEST_P(FloatGroupedTest, ReadsGroupsAndAccountingSigns)
{
    double value = 42;
    const bool ok = TryStrToFloatGrouped(GetParam().Text, value, GetParam().Format);
    // Stops the test on a mismatch, so a true ok below guarantees that Expected holds a value to
    // dereference. Unlike the integer test, nothing is required of value after a rejection.
    ASSERT_EQ(ok, GetParam().Expected.has_value()) << value;
    if (ok) {
        EXPECT_DOUBLE_EQ(value, *GetParam().Expected);
    }
}

// Parentheses negate, so "(1,234.50)" gives -1234.5, but they need a number inside. Blanks are
// accepted on both sides here, unlike for integers. "1e999" is beyond the range of double and is
// rejected, as are "nan" and "inf".
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatGroupedTest,
    ::testing::Values(TFloatCase{"(12.5)", CommaPoint, -12.5}, TFloatCase{"1,234.5", CommaPoint, 1234.5},
                      TFloatCase{"(1,234.50)", CommaPoint, -1234.5},
                      TFloatCase{"1,234,567", CommaPoint, 1234567}, TFloatCase{"abc", CommaPoint, {}},
                      TFloatCase{" 2.5e3 ", CommaPoint, 2500}, TFloatCase{"-0.25", CommaPoint, -0.25},
                      TFloatCase{"+7", CommaPoint, 7}, TFloatCase{"1.234,5", PointComma, 1234.5},
                      TFloatCase{"2,5", PointComma, 2.5},
                      // A point is no decimal separator here, and "1,5" is no badly grouped 15.
                      TFloatCase{"2.5", PointComma, {}}, TFloatCase{"1,5", CommaPoint, {}},
                      TFloatCase{"1,2,3.5", CommaPoint, {}}, TFloatCase{"()", CommaPoint, {}},
                      TFloatCase{"(abc)", CommaPoint, {}}, TFloatCase{"1e999", CommaPoint, {}},
                      TFloatCase{"nan", CommaPoint, {}}, TFloatCase{"inf", CommaPoint, {}}));

// --- Key values -------------------------------------------------------------------------

TEST(KeyValuesToArray, SpreadsArraysAndWrapsSingleValues)
{
    // A null on its own means no key values, whereas a null inside an array keeps its place as an
    // element, as the third entry below shows.
    EXPECT_TRUE(KeyValuesToArray(TVariant::Null()).empty());
    const auto single = KeyValuesToArray(TVariant(5));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_TRUE(single[0] == TVariant(5));
    const auto several =
        KeyValuesToArray(TVariant::FromArray({TVariant(1), TVariant("a"), TVariant::Null()}));
    ASSERT_EQ(several.size(), 3u);
    EXPECT_TRUE(several[0] == TVariant(1));
    EXPECT_TRUE(several[1] == TVariant("a"));
    EXPECT_TRUE(several[2].IsNull());
    EXPECT_TRUE(KeyValuesToArray(TVariant::FromArray({})).empty());
}

// --- Text -------------------------------------------------------------------------------

TEST(LongestLine, TakesTheFirstOfTheLongestLines)
{
    EXPECT_EQ(LongestLine("ab\r\ncdef\ngh"), "cdef");
    EXPECT_EQ(LongestLine("abc"), "abc");
    EXPECT_EQ(LongestLine(""), "");
    // A lone carriage return also ends a line, and of the equally long "xy" and "zw" the earlier
    // one wins.
    EXPECT_EQ(LongestLine("xy\rzw\nq"), "xy");
    EXPECT_EQ(LongestLine("\n\nabc"), "abc");
    EXPECT_EQ(LongestLine("\r\n"), "");
    EXPECT_EQ(LongestLine("abc\n"), "abc");
    EXPECT_EQ(LongestLine(QString(128, u'x') + "\nxy"), QString(128, u'x'));
    const QString wide(70000, u'x');
    // The last line has 70001 characters against 70000 for the second, so a single extra character
    // must decide, even at lengths beyond 16 bits.
    EXPECT_EQ(LongestLine("a\r" + wide + "\nb\r\n" + wide + "y"), wide + "y");
    EXPECT_EQ(LongestLine(wide), wide);
}

struct TAbbreviateCase
{
    QString Text;
    // Zero means no limit; blanks are still collapsed then.
    int MaxLength;
    QString Expected;
};

void PrintTo(const TAbbreviateCase& c, std::ostream* os)
{
    *os << '{' << c.Text.toStdString() << " in " << c.MaxLength << " -> " << c.Expected.toStdString() << '}';
}

class AbbreviateTextTest : public ::testing::TestWithParam<TAbbreviateCase>
{};

TEST_P(AbbreviateTextTest, FitsOneLine)
{
    const QString result = AbbreviateText(GetParam().Text, GetParam().MaxLength);
    EXPECT_EQ(result, GetParam().Expected);
    if (GetParam().MaxLength > 0) {
        EXPECT_LE(result.size(), GetParam().MaxLength);
    }
}

// Runs of blanks and line breaks become one space and the ends are trimmed before measuring, so
// "abc  " fits in 3. The dots count towards the limit: 11 characters in 10 keep 7 plus "...", and
// a limit of 2 leaves only "..". A blank just before the cut is dropped: "abcd efgh" in 8 keeps
// "abcd " and yields "abcd...", 7 characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, AbbreviateTextTest,
    ::testing::Values(TAbbreviateCase{"a  b", 0, "a b"}, TAbbreviateCase{"abcdefghijk", 10, "abcdefg..."},
                      TAbbreviateCase{"abcdefghij", 10, "abcdefghij"}, TAbbreviateCase{"abcdef", 2, ".."},
                      TAbbreviateCase{"abcdef", 3, "..."}, TAbbreviateCase{"abcdef", 4, "a..."},
                      TAbbreviateCase{"a b", 0, "a b"}, TAbbreviateCase{"\t a\r\n\r\nb \n", 0, "a b"},
                      TAbbreviateCase{"abc  ", 3, "abc"}, TAbbreviateCase{"abc def ghi", 8, "abc d..."},
                      TAbbreviateCase{"abcd efgh", 8, "abcd..."}, TAbbreviateCase{"", 5, ""},
                      TAbbreviateCase{"   ", 0, ""}, TAbbreviateCase{"line1\nline2", 60, "line1 line2"}));

} // namespace
