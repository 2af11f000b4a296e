/*
 * Checks how a format rule judges one cell value and how a list of rules picks the rule for a
 * column. The case table drives Matches directly on a single rule, while the list test goes
 * through SetRules and Match, where field name and order count as well. The list test changes the
 * process-wide default QLocale and sets the C locale at its end, because tests that run later in
 * the process would otherwise inherit the German one. A last test walks the whole condition enum
 * for its texts.
 */
#include "Kiv.DBGrid.CustomFormat.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

using enum TKivFormatCondition;

struct TMatchCase
{
    const char* Name;
    TKivFormatCondition Condition;
    // UTF-8 bytes, decoded with fromUtf8 in the test because one case holds umlauts.
    const char* RuleValue;
    QVariant Cell;
    bool IsBlob;
    bool Matches;
};

// Numbers compare as numbers on both sides, everything else as text without case; NULL
// and blobs meet only the NULL tests.
const TMatchCase MatchCases[] = {
    {"NumberAsNumber", Greater, "9", QVariant(10), false, true},
    {"NumberTextAsNumber", Greater, "9", QVariant(QStringLiteral("10")), false, true},
    {"TextAsText", Greater, "9", QVariant(QStringLiteral("10a")), false, false},
    {"RealEquality", Equal, "1.50", QVariant(1.5), false, true},
    {"LocaleCommaIsText", Equal, "1.5", QVariant(QStringLiteral("1,5")), false, false},
    {"TextWithoutCase", Equal, "abc", QVariant(QStringLiteral("ABC")), false, true},
    {"NotEqual", NotEqual, "abc", QVariant(QStringLiteral("abd")), false, true},
    {"LessOrEqualAtTheEdge", LessOrEqual, "-3", QVariant(qlonglong(-3)), false, true},
    {"GreaterOrEqualBelow", GreaterOrEqual, "100", QVariant(99.9), false, false},
    {"Less", Less, "b", QVariant(QStringLiteral("Apple")), false, true},
    {"Contains", Contains, "ÄÖ", QVariant(QStringLiteral("xäöy")), false, true},
    {"BeginsWith", BeginsWith, "line", QVariant(QStringLiteral("Line 1\nline 2")), false, true},
    {"NullMeetsNoComparison", NotEqual, "x", QVariant(), false, false},
    {"NullIsNull", IsNull, "", QVariant(), false, true},
    {"EmptyStringIsNotNull", IsNotNull, "", QVariant(QStringLiteral("")), false, true},
    {"BlobMeetsNoComparison", Contains, "b", QVariant(QStringLiteral("(blob)")), true, false},
    {"BlobIsNotNull", IsNotNull, "", QVariant(QStringLiteral("(blob)")), true, true},
};

class CellFormatRule : public ::testing::TestWithParam<TMatchCase>
{};

TEST_P(CellFormatRule, MatchesAsTheConditionReads)
{
    const TMatchCase& c = GetParam();
    // Matches is called with the column name "any" on a rule without a field name, so only
    // condition, value and cell decide the outcome.
    const TKivCellFormatRule rule{QString(), c.Condition, QString::fromUtf8(c.RuleValue), {}, {}, false};
    EXPECT_EQ(rule.Matches(QStringLiteral("any"), c.Cell, c.IsBlob), c.Matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, CellFormatRule, ::testing::ValuesIn(MatchCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(CellFormatRules, TheFirstRuleForTheColumnWinsAndOtherColumnsAreLeftAlone)
{
    // German reads "1.000,5" as 1000.5, which gives the last Match below something to get wrong:
    // as a number it would exceed both 100 and 10.
    QLocale::setDefault(QLocale(QLocale::German));
    TKivCellFormatRules rules;
    rules.SetRules({
        {QStringLiteral("Price"), Greater, QStringLiteral("100"), QColor(Qt::red), {}, false},
        {QString(), IsNull, QString(), {}, QColor(Qt::gray), false},
        {QStringLiteral("price"), Greater, QStringLiteral("10"), QColor(Qt::blue), {}, true},
    });
    const TKivCellFormatRule* high = rules.Match(QStringLiteral("PRICE"), QVariant(150), false);
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->TextColor, QColor(Qt::red)) << "field names compare without case";
    // 50 fails the first rule (> 100) and is not NULL, so the search has to go on to the third
    // rule (> 10), the only bold one.
    const TKivCellFormatRule* middle = rules.Match(QStringLiteral("price"), QVariant(50), false);
    ASSERT_NE(middle, nullptr);
    EXPECT_TRUE(middle->Bold);
    EXPECT_EQ(rules.Match(QStringLiteral("name"), QVariant(150), false), nullptr);
    const TKivCellFormatRule* null = rules.Match(QStringLiteral("name"), QVariant(), false);
    ASSERT_NE(null, nullptr) << "an empty field name is every column";
    EXPECT_EQ(null->BackgroundColor, QColor(Qt::gray));
    EXPECT_EQ(rules.Match(QStringLiteral("price"), QVariant(QStringLiteral("1.000,5")), false), nullptr)
        << "a number in the locale's form is text";
    QLocale::setDefault(QLocale::c());
}

TEST(CellFormatRules, EveryConditionHasItsOwnText)
{
    QStringList texts;
    // The cast needs the conditions to be numbered from 0 to KivFormatConditionCount - 1 without
    // gaps.
    for (int c = 0; c < KivFormatConditionCount; ++c) {
        const QString text = FormatConditionText(TKivFormatCondition(c));
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(texts.contains(text)) << text.toStdString();
        texts.append(text);
    }
    EXPECT_FALSE(FormatConditionTakesValue(IsNull));
    EXPECT_FALSE(FormatConditionTakesValue(IsNotNull));
    EXPECT_TRUE(FormatConditionTakesValue(BeginsWith));
}

} // namespace
