/*
 * Tests the string builder: how its capacity grows and shrinks, how length relates to stored
 * characters, and what each editing call accepts or rejects. Growth tests check exact capacities,
 * since these follow from fixed rules. Rejected calls run from a table against one known builder,
 * which must come out unchanged. Replacement has its own table, and the remaining tests chain
 * calls and compare the final text.
 */
#include "Kiv.System.StringBuilder.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <vector>

namespace {

QString Repeat(char c, int count)
{
    return QString(count, QChar::fromLatin1(c));
}

} // namespace

TEST(StringBuilderGrowth, DefaultBuilderDoublesFromSixteen)
{
    TStringBuilder builder;
    EXPECT_EQ(builder.Capacity(), 16);
    EXPECT_EQ(builder.MaxCapacity(), 2147483647);
    // 17 characters do not fit in 16, so the capacity doubles to 32. The next 16 make 33, which
    // doubles it again to 64.
    builder.Append(Repeat('x', 17));
    EXPECT_EQ(builder.Capacity(), 32);
    builder.Append(Repeat('x', 16));
    EXPECT_EQ(builder.Capacity(), 64);
}

TEST(StringBuilderGrowth, LongAppendJumpsToTwiceTheLength)
{
    TStringBuilder builder;
    builder.Append(Repeat('x', 100));
    // Doubling 16 gives only 32, too little for 100, so the capacity becomes twice the needed
    // length instead.
    EXPECT_EQ(builder.Capacity(), 200);
    EXPECT_EQ(builder.ToString(), Repeat('x', 100));
}

TEST(StringBuilderGrowth, GrowthStopsAtTheMaximum)
{
    // Starts with capacity 4 and maximum 10. Nine characters exceed the doubled 8, and twice the
    // length would be 18, so the capacity is held at 10.
    TStringBuilder builder(4, 10);
    builder.Append(Repeat('x', 9));
    EXPECT_EQ(builder.Capacity(), 10);
    builder.Append(QChar(u'y'));
    EXPECT_EQ(builder.ToString(), Repeat('x', 9) + u'y');
    try {
        // The builder is full with ten characters, so this one would need 11, the number given in
        // the message.
        builder.Append(QChar(u'z'));
        FAIL() << "appending past the maximum must raise";
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List capacity out of bounds (11)"));
    }
    EXPECT_EQ(builder.ToString(), Repeat('x', 9) + u'y');
}

TEST(StringBuilderGrowth, ClearReturnsToSixteen)
{
    TStringBuilder builder(1000);
    builder.Append(QStringLiteral("abc"));
    builder.Clear();
    // Clear drops the larger starting capacity as well as the text; it does not go back to the
    // 1000 asked for.
    EXPECT_EQ(builder.Capacity(), 16);
    EXPECT_EQ(builder.Length(), 0);
}

TEST(StringBuilderGrowth, RemoveShrinksByAtMostHalfWhenMostlyEmpty)
{
    TStringBuilder many(Repeat('x', 100), 128);
    many.Remove(0, 90);
    // Ten characters would fit in 16, but one removal takes the capacity down no further than half
    // of 128.
    EXPECT_EQ(many.Capacity(), 64);
    EXPECT_EQ(many.ToString(), Repeat('x', 10));

    TStringBuilder few(Repeat('x', 100), 128);
    few.Remove(0, 10);
    // The 90 characters left would not fit in 64, so the capacity stays.
    EXPECT_EQ(few.Capacity(), 128);
}

TEST(StringBuilderGrowth, MaximumIsNotComparedWithTheInitialCapacity)
{
    // A maximum below the initial capacity is accepted here and is only enforced by later changes.
    // Asking for 8 then fails because it is above 5, even though it is below the current 10.
    TStringBuilder builder(10, 5);
    EXPECT_EQ(builder.Capacity(), 10);
    EXPECT_EQ(builder.MaxCapacity(), 5);
    try {
        builder.SetCapacity(8);
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("List capacity out of bounds (8)"));
    }
}

TEST(StringBuilderLength, ShorterThenLongerBringsTheCharactersBack)
{
    TStringBuilder builder(QStringLiteral("abcdef"));
    // Shortening moves only the length and leaves the characters in storage, so lengthening again
    // shows "def" once more.
    builder.SetLength(3);
    EXPECT_EQ(builder.ToString(), QStringLiteral("abc"));
    builder.SetLength(6);
    EXPECT_EQ(builder.ToString(), QStringLiteral("abcdef"));
}

TEST(StringBuilderLength, NeverUsedStorageReadsAsZeroCharacters)
{
    TStringBuilder builder(QStringLiteral("ab"));
    // Growing past the stored text fills the new places with zero characters: 2 from the text and
    // 38 zeros make 40.
    builder.SetLength(40);
    EXPECT_EQ(builder.ToString(), QStringLiteral("ab") + QString(38, QChar(0)));
}

TEST(StringBuilderLength, EmptyAppendAtFullCapacityChangesNothing)
{
    TStringBuilder builder(Repeat('x', 16));
    // Makes sure there is no free space, so any growth by an empty operation would show in the
    // capacity.
    ASSERT_EQ(builder.Length(), builder.Capacity());
    builder.Append(QString());
    builder.Append(std::span<const QChar>());
    // Index 16 equals the length, which is a valid place to insert.
    builder.Insert(16, QString());
    builder.Replace(QString(), QStringLiteral("y"));
    EXPECT_EQ(builder.Capacity(), 16);
    EXPECT_EQ(builder.ToString(), Repeat('x', 16));

    // Capacity 0 is allowed, and an empty append must not make it grow.
    TStringBuilder zero(0);
    zero.Append(QString());
    EXPECT_EQ(zero.Capacity(), 0);
}

TEST(StringBuilderLength, EnsureCapacityOnlyGrows)
{
    TStringBuilder builder;
    EXPECT_EQ(builder.EnsureCapacity(10), 16);
    // Returns the resulting capacity. A request of 40 gives exactly 40, while the smaller request
    // above leaves 16 in place.
    EXPECT_EQ(builder.EnsureCapacity(40), 40);
}

// Every rejected call: its whole message, and the content left as it was.
struct TRejectCase
{
    const char* Name;
    // Receives a builder holding "abcde" with capacity 16 and must make one call that raises
    // ERangeError.
    std::function<void(TStringBuilder&)> Call;
    const char* Message;
};

void PrintTo(const TRejectCase& c, std::ostream* os)
{
    *os << c.Name;
}

class StringBuilderRejects : public ::testing::TestWithParam<TRejectCase>
{};

TEST_P(StringBuilderRejects, WithItsMessageAndNothingChanged)
{
    // Five characters make 5 the first index past the end, which the indices in the table are
    // chosen around.
    TStringBuilder builder(QStringLiteral("abcde"), 16);
    try {
        GetParam().Call(builder);
        FAIL() << "no exception";
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), QString::fromUtf8(GetParam().Message));
    }
    // A rejected call must not leave a partial edit or a changed capacity behind.
    EXPECT_EQ(builder.ToString(), QStringLiteral("abcde"));
    EXPECT_EQ(builder.Capacity(), 16);
}

// Copies up to the terminating zero and leaves it out, so "xyz" gives an array of exactly three
// elements.
std::vector<QChar> Chars(const char* text)
{
    std::vector<QChar> chars;
    for (const char* p = text; *p; ++p)
        chars.push_back(QChar::fromLatin1(*p));
    return chars;
}

// Negative arguments are mostly reported by parameter name and ranges past the end by index. For a
// range in the builder the index is its last position: removing 3 from index 3 reports 3 + 3 - 1 =
// 5. Appending part of a text reports the start instead, so start 2 with count 2 in "xyz" gives 2.
// An insert index is checked even when the repeat count is 0.
const TRejectCase RejectCases[] = {
    {"NegativeLength", [](TStringBuilder& b) { b.SetLength(-1); },
     "Parameter Value cannot be a negative value"},
    {"CapacityBelowLength", [](TStringBuilder& b) { b.SetCapacity(4); }, "List capacity out of bounds (4)"},
    {"NegativeEnsure", [](TStringBuilder& b) { b.EnsureCapacity(-1); }, "List index out of bounds (-1)"},
    {"InsertPastLength", [](TStringBuilder& b) { b.Insert(6, QStringLiteral("x")); },
     "List index out of bounds (6)"},
    {"InsertNegative", [](TStringBuilder& b) { b.Insert(-1, QStringLiteral("x")); },
     "Parameter Index cannot be a negative value"},
    {"InsertRepeatedPastLength", [](TStringBuilder& b) { b.Insert(9, QStringLiteral("x"), 0); },
     "List index out of bounds (9)"},
    {"InsertCharsPastArray",
     [](TStringBuilder& b) {
         // Start 2 and count 2 would need four elements, but the array has three.
         const auto chars = Chars("xyz");
         b.Insert(0, chars, 2, 2);
     },
     "Input buffer exceeded for StartIndex = 2, CharCount = 2"},
    {"InsertCharsBadIndex",
     [](TStringBuilder& b) {
         // The array range is valid here, so the message can only come from the insert index.
         const auto chars = Chars("xyz");
         b.Insert(7, chars, 0, 1);
     },
     "List index out of bounds (7)"},
    {"InsertCharsNegativeCount",
     [](TStringBuilder& b) {
         const auto chars = Chars("xyz");
         b.Insert(0, chars, 0, -1);
     },
     "Parameter CharCount cannot be a negative value"},
    {"AppendPartPastText", [](TStringBuilder& b) { b.Append(QStringLiteral("xyz"), 2, 2); },
     "List index out of bounds (2)"},
    {"AppendPartNegativeStart", [](TStringBuilder& b) { b.Append(QStringLiteral("xyz"), -1, 1); },
     "List index out of bounds (-1)"},
    {"AppendPartNegativeCount", [](TStringBuilder& b) { b.Append(QStringLiteral("xyz"), 1, -1); },
     "Parameter Count cannot be a negative value"},
    {"RemoveAtLength", [](TStringBuilder& b) { b.Remove(5, 1); }, "List index out of bounds (5)"},
    {"RemovePastEnd", [](TStringBuilder& b) { b.Remove(3, 3); }, "List index out of bounds (5)"},
    {"RemoveNegativeStart", [](TStringBuilder& b) { b.Remove(-1, 1); },
     "Parameter StartIndex cannot be a negative value"},
    {"RemoveNegativeLength", [](TStringBuilder& b) { b.Remove(0, -1); },
     "Parameter RemLength cannot be a negative value"},
    {"ReplaceTextPastEnd",
     [](TStringBuilder& b) { b.Replace(QStringLiteral("a"), QStringLiteral("b"), 3, 3); },
     "Input buffer exceeded for StartIndex = 3, Count = 3"},
    {"ReplaceTextNegativeCount",
     [](TStringBuilder& b) { b.Replace(QStringLiteral("a"), QStringLiteral("b"), 0, -2); },
     "Parameter Count cannot be a negative value"},
    {"ReplaceCharPastEnd", [](TStringBuilder& b) { b.Replace(u'a', u'b', 4, 2); },
     "List index out of bounds (5)"},
    {"ToStringPastEnd", [](TStringBuilder& b) { (void)b.ToString(2, 4); }, "List index out of bounds (5)"},
    {"ToStringNegativeLength", [](TStringBuilder& b) { (void)b.ToString(0, -1); },
     "Parameter StrLength cannot be a negative value"},
    {"GetCharsAtLength", [](TStringBuilder& b) { (void)b.GetChars(5); }, "List index out of bounds (5)"},
    {"SetCharsNegative", [](TStringBuilder& b) { b.SetChars(-3, u'x'); },
     "Parameter Index cannot be a negative value"},
    {"CopyToPastDestination",
     [](TStringBuilder& b) {
         // Writing two characters from index 2 would need room for four.
         std::vector<QChar> out(3);
         b.CopyTo(0, out, 2, 2);
     },
     "Input buffer exceeded for DestinationIndex = 2, Count = 2"},
    {"CopyToPastSource",
     [](TStringBuilder& b) {
         // The destination has ample room, so only the source range 4 to 5 is out of bounds.
         std::vector<QChar> out(10);
         b.CopyTo(4, out, 0, 2);
     },
     "List index out of bounds (5)"},
    {"CopyToNegativeDestination",
     [](TStringBuilder& b) {
         std::vector<QChar> out(10);
         b.CopyTo(0, out, -1, 2);
     },
     "Parameter DestinationIndex cannot be a negative value"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StringBuilderRejects, ::testing::ValuesIn(RejectCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// With a count of zero the start index does not matter for reading or copying, even at 5 or 99 in
// an empty builder. This differs from inserting, where a bad index still raises.
TEST(StringBuilderEdit, NothingToDoIsNoError)
{
    TStringBuilder empty;
    empty.Remove(0, 0);
    empty.Replace(u'a', u'b');
    empty.Replace(QStringLiteral("a"), QStringLiteral("b"));
    EXPECT_EQ(empty.ToString(5, 0), QString());
    std::vector<QChar> out;
    empty.CopyTo(99, out, 0, 0);
    EXPECT_EQ(empty.Length(), 0);
}

TEST(StringBuilderEdit, InsertAtLengthAppends)
{
    TStringBuilder builder(QStringLiteral("abc"));
    // The text goes from "abc" to "abcd", then ">abcd", and the three dashes at index 2 give the
    // result below.
    builder.Insert(3, QStringLiteral("d")).Insert(0, QChar(u'>')).Insert(2, QStringLiteral("-"), 3);
    EXPECT_EQ(builder.ToString(), QStringLiteral(">a---bcd"));
}

TEST(StringBuilderEdit, RepeatedInsertPastTheLargestLengthRaises)
{
    TStringBuilder builder(QStringLiteral("abc"));
    try {
        // Two characters times 2^30 is 2147483648, one more than a 32-bit int can hold. This
        // raises EIntOverflow, not the range error used for exceeding the maximum.
        builder.Insert(1, QStringLiteral("xy"), 1 << 30);
        FAIL();
    } catch (const EIntOverflow& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Integer overflow"));
    }
    EXPECT_EQ(builder.ToString(), QStringLiteral("abc"));
}

TEST(StringBuilderEdit, InsertAndAppendCharacterArrays)
{
    // The zero in the middle tells apart the calls that stop at it from those that take an
    // explicit range.
    const std::vector<QChar> withZero{u'x', u'y', QChar(0), u'z'};
    TStringBuilder builder(QStringLiteral("ab"));
    // Without a range the array is read up to its first zero, so the z is not appended.
    builder.Append(withZero);
    EXPECT_EQ(builder.ToString(), QStringLiteral("abxy"));
    // An explicit range can reach past the zero: start 3, count 1 inserts the z. The append then
    // adds the first two elements.
    builder.Insert(1, withZero, 3, 1).Append(withZero, 0, 2);
    EXPECT_EQ(builder.ToString(), QStringLiteral("azbxyxy"));
}

struct TReplaceCase
{
    const char* Name;
    const char* Text;
    const char* OldValue;
    const char* NewValue;
    const char* Expected;
};

void PrintTo(const TReplaceCase& c, std::ostream* os)
{
    *os << c.Name;
}

class StringBuilderReplace : public ::testing::TestWithParam<TReplaceCase>
{};

TEST_P(StringBuilderReplace, LeftToRightWithoutRescanning)
{
    const TReplaceCase& c = GetParam();
    TStringBuilder builder(QString::fromUtf8(c.Text));
    builder.Replace(QString::fromUtf8(c.OldValue), QString::fromUtf8(c.NewValue));
    EXPECT_EQ(builder.ToString(), QString::fromUtf8(c.Expected));
}

// Replacing "aa" with "a" in "aaaa" gives "aa"; scanning the result again would shorten it to "a".
// In the second case rescanning would keep finding the newly written a. The growing case ends with
// 21 characters, more than the starting 16.
const TReplaceCase ReplaceCases[] = {
    {"Shorter", "aaaa", "aa", "a", "aa"},
    {"LongerIsNotScannedAgain", "aa", "a", "aa", "aaaa"},
    {"SameLength", "a-b-c", "-", "+", "a+b+c"},
    {"ToNothing", "xaxbx", "x", "", "ab"},
    {"GrowsPastCapacity", "ab", "b", "0123456789abcdefghij", "a0123456789abcdefghij"},
    {"CaseSensitive", "Aa", "a", "b", "Ab"},
    {"OccurrenceAtTheEnd", "xyz", "yz", "Q", "xQ"},
    {"NoOccurrence", "abc", "abcd", "x", "abc"},
};

INSTANTIATE_TEST_SUITE_P(Cases, StringBuilderReplace, ::testing::ValuesIn(ReplaceCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(StringBuilderEdit, ReplaceWithinARange)
{
    TStringBuilder text(QStringLiteral("aaaaaa"));
    // The range is a start and a count, so only positions 2 and 3 change although the whole text
    // matches.
    text.Replace(QStringLiteral("a"), QStringLiteral("b"), 2, 2);
    EXPECT_EQ(text.ToString(), QStringLiteral("aabbaa"));
    text.Replace(u'a', u'c', 4, 2);
    EXPECT_EQ(text.ToString(), QStringLiteral("aabbcc"));
}

TEST(StringBuilderValues, AppendsTheTextOfEachValueType)
{
    TStringBuilder builder;
    // Each call returns the builder, so the chain works on one text. The 8-bit value must come out
    // as a number and not as a character, the narrow string is decoded as UTF-8, and the scaled
    // currency 12345 stands for 1.2345.
    builder.Append(true)
        .Append(u',')
        .Append(std::int8_t{-8})
        .Append(u',')
        .Append(std::uint64_t{18446744073709551615ULL})
        .Append(u',')
        .Append(std::int64_t{std::numeric_limits<std::int64_t>::min()})
        .Append(u',')
        .Append(1.5)
        .Append(u',')
        .Append(Currency::FromScaled(12345))
        .Append(u',')
        .Append("na\xC3\xAFve")
        .Append(u'-', 3)
        .AppendFormat(QStringLiteral("%d%%"), {42})
        .AppendLine(QStringLiteral("!"));
    // AppendLine ends the line with a carriage return and a newline.
    EXPECT_EQ(builder.ToString(),
              QStringLiteral("True,-8,18446744073709551615,-9223372036854775808,1.5,1.2345,"
                             "na\u00EFve---42%!\r\n"));
}

TEST(StringBuilderValues, ConstructsFromAPartCutAtTheEnd)
{
    // Start 4 and count 10 run past the six characters, so the part is cut to "ef" instead of
    // being rejected. The last argument is the capacity.
    TStringBuilder builder(QStringLiteral("abcdef"), 4, 10, 8);
    EXPECT_EQ(builder.ToString(), QStringLiteral("ef"));
    EXPECT_EQ(builder.Capacity(), 8);
}

TEST(StringBuilderValues, ReadsWritesAndCopiesCharacters)
{
    TStringBuilder builder(QStringLiteral("abcde"));
    builder.SetChars(1, u'B');
    EXPECT_EQ(builder.GetChars(1), QChar(u'B'));
    EXPECT_EQ(builder.ToString(1, 3), QStringLiteral("Bcd"));
    std::vector<QChar> out(4, QChar(u'.'));
    // Takes two characters from index 3 and writes them from index 1, leaving the dots on both
    // sides untouched.
    builder.CopyTo(3, out, 1, 2);
    EXPECT_EQ(QString(out.data(), 4), QStringLiteral(".de."));
}

TEST(StringBuilderValues, EqualsComparesLengthMaximumAndContent)
{
    TStringBuilder a(QStringLiteral("abc"), 64);
    TStringBuilder b(QStringLiteral("abc"), 16);
    // The capacities 64 and 16 differ but do not count.
    EXPECT_TRUE(a.Equals(&b));
    EXPECT_FALSE(a.Equals(nullptr));
    b.SetChars(2, u'C');
    EXPECT_FALSE(a.Equals(&b));
    TStringBuilder limited(16, 100);
    limited.Append(QStringLiteral("abc"));
    // The text is the same, so the maximum of 100 alone makes the two unequal.
    EXPECT_FALSE(a.Equals(&limited));
}
