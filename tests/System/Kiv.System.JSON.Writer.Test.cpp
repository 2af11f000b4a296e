/*
 * Checks how JSON values turn into text and how Qt's JSON types turn into those values. Two tables
 * drive the string and number checks, and each row becomes a test of its own, so a new case needs
 * only a new row. One sample tree is then printed in both styles, which makes the two expected
 * texts directly comparable. The last tests read a parsed Qt document into a value tree and call
 * accessors that do not fit the value's kind.
 */
#include "Kiv.System.JSON.Writer.h"

#include "Kiv.System.Collections.h"

#include "TestPrinters.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <limits>

namespace {

struct TTextCase
{
    const char* Name;
    QString Text;
    const char* Compact;
    const char* Indented;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failing case would be shown as raw bytes.
void PrintTo(const TTextCase& c, std::ostream* os)
{
    *os << c.Name;
}

class JSONStringEscapes : public ::testing::TestWithParam<TTextCase>
{};

TEST_P(JSONStringEscapes, EscapeAsTheirStyleSays)
{
    const TJSONValue value(GetParam().Text);
    EXPECT_EQ(TJSONWriter(TJSONWriter::TStyle::Compact).Write(value), QString::fromUtf8(GetParam().Compact));
    EXPECT_EQ(TJSONWriter(TJSONWriter::TStyle::Indented).Write(value),
              QString::fromUtf8(GetParam().Indented));
}

// Both styles escape the solidus, control characters and unpaired surrogates, with upper-case hex
// digits. They differ for valid text beyond ASCII: Compact writes UTF-16 escapes, Indented keeps
// the character. For U+1F600 the offset 0xF600 splits into 0x3D and 0x200, giving D83D and DE00.
// The surrogate rows check that only a high half directly followed by a low half counts as a pair.
const TTextCase TextCases[] = {
    {"Plain", QStringLiteral("abc ~"), R"("abc ~")", R"("abc ~")"},
    {"QuoteBackslashSolidus", QStringLiteral("\"\\/"), R"("\"\\\/")", R"("\"\\\/")"},
    {"ShortControls", QStringLiteral("\b\t\n\f\r"), R"("\b\t\n\f\r")", R"("\b\t\n\f\r")"},
    {"OtherControls", QStringLiteral("\x01\x1F"), R"("\u0001\u001F")", R"("\u0001\u001F")"},
    {"DeleteStaysRaw", QStringLiteral("\x7F"), "\"\x7F\"", "\"\x7F\""},
    {"AccentedLetter", QStringLiteral("caf\u00E9"), R"("caf\u00E9")", "\"caf\xC3\xA9\""},
    {"OutsideTheBasicPlane", QStringLiteral("\U0001F600"), R"("\uD83D\uDE00")", "\"\xF0\x9F\x98\x80\""},
    {"Empty", QString(), R"("")", R"("")"},
    {"LoneHighSurrogate", QString(QChar(0xD83D)) + u'x', R"("\uD83Dx")", R"("\uD83Dx")"},
    {"LoneLowSurrogate", u'x' + QString(QChar(0xDE00)), R"("x\uDE00")", R"("x\uDE00")"},
    {"SwappedPair", QString(QChar(0xDE00)) + QChar(0xD83D), R"("\uDE00\uD83D")", R"("\uDE00\uD83D")"},
    {"HighSurrogateAtTheEnd", QStringLiteral("\U0001F600") + QChar(0xD83D), R"("\uD83D\uDE00\uD83D")",
     "\"\xF0\x9F\x98\x80\\uD83D\""},
};
INSTANTIATE_TEST_SUITE_P(Cases, JSONStringEscapes, ::testing::ValuesIn(TextCases));

struct TFloatCase
{
    const char* Name;
    double Value;
    const char* Text;
};

void PrintTo(const TFloatCase& c, std::ostream* os)
{
    *os << c.Name;
}

class JSONFloatText : public ::testing::TestWithParam<TFloatCase>
{};

TEST_P(JSONFloatText, IsTheShortestExactTextInGeneralFormat)
{
    const QString text = TJSONWriter::FormatFloat(GetParam().Value);
    EXPECT_EQ(text, QString::fromLatin1(GetParam().Text));
    // Exact comparison is intended: the shortened text must still give back the very same double.
    EXPECT_EQ(text.toDouble(), GetParam().Value) << "does not read back";
}

const TFloatCase FloatCases[] = {
    {"Zero", 0.0, "0"},
    {"Whole", 100.0, "100"},
    {"Half", -2.5, "-2.5"},
    {"KeepsEveryDigitThatMatters", 0.1 + 0.2, "0.30000000000000004"},
    {"SmallestFixed", 0.00001, "0.00001"},
    {"BelowFixed", 0.000001, "1E-6"},
    {"BelowFixedWithDigits", -1.5e-7, "-1.5E-7"},
    {"FifteenDigitsBeforeThePoint", 123456789012345.0, "123456789012345"},
    {"SixteenDigitsBeforeThePoint", 1e15, "1E15"},
    {"LargeWithDigits", 1.25e300, "1.25E300"},
    {"Fraction", 45000.75, "45000.75"},
};
INSTANTIATE_TEST_SUITE_P(Cases, JSONFloatText, ::testing::ValuesIn(FloatCases));

// The names are deliberately out of alphabetical order, so a writer that sorted its members would
// fail both tests that use this tree.
TJSONValue Sample()
{
    TJSONValue inner = TJSONValue::Array();
    inner.Add(1);
    inner.Add(TJSONValue::Object());
    inner.Add(TJSONValue::Array());
    TJSONValue value = TJSONValue::Object();
    value.AddPair(QStringLiteral("z"), std::move(inner));
    value.AddPair(QStringLiteral("a"), nullptr);
    value.AddPair(QStringLiteral("m"), true);
    // JSON has no form for NaN; both expected texts show null here.
    value.AddPair(QStringLiteral("n"), std::numeric_limits<double>::quiet_NaN());
    // The magnitude of this minimum does not fit in a qint64, so writing it by negating first
    // would overflow.
    value.AddPair(QStringLiteral("i"), std::numeric_limits<qint64>::min());
    return value;
}

TEST(JSONWriter, CompactKeepsInsertionOrderWithoutBlanks)
{
    EXPECT_EQ(TJSONWriter().Write(Sample()),
              QStringLiteral(R"({"z":[1,{},[]],"a":null,"m":true,"n":null,"i":-9223372036854775808})"));
}

// Each level adds two blanks, empty containers stay closed on one line, and no line break follows
// the last brace.
TEST(JSONWriter, IndentedPutsEachMemberOnItsOwnCrLfLine)
{
    EXPECT_EQ(TJSONWriter(TJSONWriter::TStyle::Indented).Write(Sample()),
              QStringLiteral("{\r\n"
                             "  \"z\": [\r\n"
                             "    1,\r\n"
                             "    {},\r\n"
                             "    []\r\n"
                             "  ],\r\n"
                             "  \"a\": null,\r\n"
                             "  \"m\": true,\r\n"
                             "  \"n\": null,\r\n"
                             "  \"i\": -9223372036854775808\r\n"
                             "}"));
}

TEST(JSONValue, ReadsQtValuesKeepingIntegersExact)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; a detour through double would
    // yield 9007199254740992.
    const QJsonDocument document = QJsonDocument::fromJson(
        R"({"big":9007199254740993,"zero":0,"real":0.5,"whole":2.0,"list":["x",false,null]})");
    const TJSONValue value = TJSONValue::FromQJsonValue(document.object());
    EXPECT_EQ(value.Find(QStringLiteral("big"))->AsInteger(), 9007199254740993LL);
    EXPECT_EQ(value.Find(QStringLiteral("zero"))->Kind(), TJSONValue::TKind::Integer);
    EXPECT_EQ(value.Find(QStringLiteral("real"))->AsFloat(), 0.5);
    EXPECT_EQ(value.Find(QStringLiteral("whole"))->AsFloat(), 2.0);
    const auto& list = value.Find(QStringLiteral("list"))->Elements();
    // Must be fatal, because the lines below index the elements.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].AsString(), QStringLiteral("x"));
    EXPECT_FALSE(list[1].AsBoolean());
    EXPECT_TRUE(list[2].IsNull());
    EXPECT_EQ(value.Find(QStringLiteral("absent")), nullptr);
}

TEST(JSONValue, WrongKindIsAnInvalidCast)
{
    // The text looks like a number on purpose: AsInteger and AsFloat must refuse it rather than
    // convert it.
    const TJSONValue text(QStringLiteral("5"));
    for (const auto& access : std::initializer_list<std::function<void()>>{
             [&] { (void)text.AsInteger(); }, [&] { (void)text.AsFloat(); }, [&] { (void)text.AsBoolean(); },
             [&] { (void)text.Elements(); }, [&] { (void)text.Find(QStringLiteral("x")); }}) {
        try {
            access();
            // Records a failure without leaving the loop, so the remaining accessors are still
            // tried.
            ADD_FAILURE() << "nothing raised";
        } catch (const EInvalidCast& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid class typecast"));
        }
    }
}

} // namespace
